// convertInterfileToDicom: definitions, header, object, codecs, output.
#include "convert.h"

#include <optional>
#include <string>
#include <utility>

#include "velmor_support/same_file.h"

namespace quenby {

namespace {

// Reads the error from the shared record, so it must be called before another Interfile call can
// replace it.
std::string interfile_reason() { return interfile_error(&interfile_record()); }

// The output must not be one of the run's own inputs: writing it would
// replace the study it is made from. (The log is never the output: that is
// refused before the log starts.)
std::string output_clash(const toolframe::ToolState &state, const InterfileNode *tree) {
    const std::string &output = *state.output_name;
    // A header may name no data file; the null becomes an empty optional, which the loop skips.
    const char *data_file = interfile_data_file(tree);
    const std::pair<const char *, std::optional<std::string>> inputs[] = {
        {"the Interfile header", state.input_name},
        {"the image data file", data_file ? std::optional<std::string>(data_file) : std::nullopt},
    };
    for (const auto &[what, name] : inputs)
        if (name && velmor_support::same_file(output, *name))
            return output + ": is " + what + " " + *name + "; the DICOM file is not written over it";
    return std::string();
}

}  // namespace

// Built on the first call and shared from then on: main's hooks initialise it, give it the log and
// release it, while the conversion fills it with definitions.
IAppData &interfile_record() {
    static IAppData record;
    return record;
}

void registerCodecLibraries(AppData *app) {
    native_LibraryInit(app, nullptr);
    interfile_LibraryInit(app, nullptr);
    png_LibraryInit(app, nullptr);
}

// Needs the input and output names set and the Interfile record already initialised. The steps
// depend on each other: definitions, then the header tree, then the object compiled from that
// tree.
int16_t convertInterfileToDicom(toolframe::ToolState &state) {
    AppData *app = &state.app;
    IAppData &iapp = interfile_record();
    const LogHandle log = state.log_handle();
    if (InitTagDef(app, 0) != 0) toolframe::abort_with_reason(app, "Error while parsing DICOM Tag definition files.");
    if (InitINTERFILEdef(&iapp) != 0)
        toolframe::abort_with_reason(log, "Error while parsing INTERFILE definition file.", interfile_reason());

    InterfileNode *tree = nullptr;
    if (readinterfileheader(&iapp, &tree, state.input_name->c_str()) != 0)
        toolframe::abort_with_reason(log, "Error while reading INTERFILE.", interfile_reason());
    if (checkinterfileheader(tree) != 0)
        toolframe::abort_with_reason(log, "Error while checking INTERFILE.", interfile_reason());

    IOObject io;
    init_IOObject(&io);
    // The run's write settings go in after init_IOObject has set up the structure and before the
    // object is opened.
    io.meta_ts_write = state.meta_ts_write;
    io.dataset_ts_write = state.dataset_ts_write;
    io.meta_header = state.meta_header;
    io.copy_pixel_data = state.copy_pixel_data;
    if (DO_openObject(&io) != 0) toolframe::abort_with_reason(log, "Error while creating DICOM object.", "");
    if (QUENBY_compile(app, io.object, tree) != 0)
        toolframe::abort_with_reason(app, "Error while translating INTERFILE to DICOM.");
    registerCodecLibraries(app);

    // The data file's name comes from the tree, so this test has to wait for the header, but it
    // must precede the copy, which writes the output.
    const std::string clash = output_clash(state, tree);
    if (!clash.empty()) toolframe::abort_with_reason(log, "Error while storing DICOM object.", clash);
    if (DO_copyObjectToFile(app, &io, state.output_name->c_str()) != 0)
        toolframe::abort_with_reason(app, "Error while storing DICOM object.");

    // Reached only on success, as each failure above ends the run. The tree goes before the
    // definitions it was read with; the record itself is left for main's end_calls hook.
    DO_closeObject(&io);
    doneinterfile(&tree);
    DoneTagDef(app);
    DoneINTERFILEdef(&iapp);
    return 0;
}

}  // namespace quenby

// Converting one object: import, image attributes, codec, picture.
#include "convert_object.h"

#include "codec_setup.h"
#include "options.h"
#include "velmor_support/output_file.h"
#include "velmor_support/same_file.h"

namespace sivrek {

// The write defaults go into `io` before the import call, which receives them with it. Success
// needs both a zero status and an object, because convert_imported uses `io.object` without a
// test.
Outcome ImportedObject::import(toolframe::ToolState &state, const std::string &path) {
    io.meta_ts_write = state.meta_ts_write;
    io.dataset_ts_write = state.dataset_ts_write;
    io.meta_header = state.meta_header;
    if (DO_importObjectFromFile(&state.app, path.c_str(), &io) != 0 || !io.object) {
        // The library's message may be null or empty; the path then stands in, so the reason is
        // never blank.
        const char *why = last_error_AppData(&state.app);
        return Failure{kOpenFailureText,
                       why && *why ? std::string(why) : path + ": cannot be read as a DICOM file"};
    }
    return std::nullopt;
}

// The steps run from cheap to costly: an object without the needed attributes fails before any
// codec is loaded. The transfer syntax must be read before the codec set-up, which looks it up,
// and the codec must be ready before the frame is stored.
Outcome convert_imported(toolframe::ToolState &state, ImportedObject &object,
                         const std::string &input_name, PictureTarget &target,
                         ImageAttributes &attributes, bool &run_failure) {
    run_failure = false;
    if (auto missing = readImageAttributes(&state.app, object.io.object, attributes))
        return Failure{kStoreFailureText, input_name + ": no " + *missing + ", so no image to show"};
    const std::string uid = object_transfer_syntax(&state.app, object.io);
    if (Outcome failure = set_up_codec(&state.app, object.io, uid, input_name, run_failure))
        return failure;
    return storeFrameAsPicture(&state.app, object.io, attributes, picture_options(), input_name,
                               target);
}

// Without -o the extension is added to the whole input name, not put in place of its old one:
// "scan.dcm" with extension "gif" gives "scan.dcm.gif". The input name must be set in that case.
std::string single_picture_name(const toolframe::ToolState &state) {
    return state.output_name ? *state.output_name : *state.input_name + "." + picture_options().extension();
}

Outcome convert_single_file(toolframe::ToolState &state) {
    const std::string input = *state.input_name;
    PictureTarget target;
    target.name = single_picture_name(state);
    // The input is read after the output is opened: a picture must never be
    // written over the file it is made from.
    if (velmor_support::same_file(input, target.name))
        return Failure{"Error in commandline mode.",
                       target.name + ": is the input file; the picture is not written over it"};
    ImportedObject object;
    if (Outcome failure = object.import(state, input)) return failure;
    ImageAttributes attributes;
    // Not looked at afterwards: with a single file every failure ends the run anyway.
    bool run_failure = false;
    return convert_imported(state, object, input, target, attributes, run_failure);
}

}  // namespace sivrek

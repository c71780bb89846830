// Opening, closing and saving the main object; the second object that
// `SearchTag` reads values from.
#include <cstring>

#include "dicom_subcommands.h"
#include "tcl_text.h"
#include "value_text.h"

namespace scrivel {
namespace {

// Imports `file` into `io`; false (with `io` released) when it cannot.
bool import_object(AppData *app, const char *file, IOObject &io) {
    init_IOObject(&io);
    // A zero status is not enough: the state tells an open object by a non-null io.object, so an
    // import that yields none counts as failed.
    if (DO_importObjectFromFile(app, file, &io) == 0 && io.object) return true;
    // A failed import can leave an object behind; the caller gets false and does not release io,
    // so it is closed here.
    if (io.object) DO_closeObject(&io);
    io = IOObject{};
    return false;
}

// The failure of an import: the fixed text, then why, as the core keeps it.
int fail_import(const DicomCall &call, const AppData *app) {
    std::string reason = last_error_AppData(app);
    if (reason.empty()) reason = std::string(call.argv[2]) + ": not a DICOM file that can be read";
    return call.fail({"Error at opening object. ", reason});
}

}  // namespace

// Record and object are built in locals and reach the state only after the last step that can
// fail. The old object is closed before the first of them, so a failed open leaves no main object
// open.
int dicom_open(const DicomCall &call) {
    DicomState &state = call.state;
    if (state.main_open()) {
        append_message(call.interp, {call.command(), ": DICOM object already opened, ", " closing"});
    }
    state.close_main();

    auto record = std::make_shared<AppRecord>();
    if (!record->start()) return call.fail({"Error at opening tag definition file."});
    IOObject io{};
    if (!import_object(record->app(), call.argv[2], io)) return fail_import(call, record->app());
    // io is not in the state yet, so close_main would not reach it: this failure has to close the
    // object itself, while the record is still alive.
    if (InitUABCDef(record->app(), io.object, 0) != 0) {
        DO_closeObject(&io);
        return call.fail({"Error at opening DICOM tables."});
    }
    native_LibraryInit(record->app(), nullptr);
    interfile_LibraryInit(record->app(), nullptr);
    png_LibraryInit(record->app(), nullptr);

    state.main_record = std::move(record);
    state.main = io;
    return TCL_OK;
}

int dicom_close(const DicomCall &call) {
    call.state.close_main();
    return TCL_OK;
}

int dicom_save_as(const DicomCall &call) {
    DicomState &state = call.state;
    const char *file = call.argv[2];
    if (DO_copyObjectToFile(state.app(), &state.main, file) == 0) return TCL_OK;
    // The library writes the whole file or leaves the old one as it was.
    std::string reason = last_error_AppData(state.app());
    if (reason.empty()) reason = std::string(file) + ": not written";
    return call.fail({call.command(), " save_as: ", reason});
}

// Only the exact word "1" gives the second object a record of its own; with another flag it shares
// the main one. The old second object is closed before the flag is looked at, so a refused call
// also leaves none open.
int dicom_second_open(const DicomCall &call) {
    DicomState &state = call.state;
    if (state.second_open()) {
        append_message(call.interp, {call.command(), ": SDICOM object already openend, ", " closing"});
    }
    state.close_second();

    std::shared_ptr<AppRecord> record;
    if (std::strcmp(call.argv[3], "1") == 0) {
        record = std::make_shared<AppRecord>();
        if (!record->start()) return call.fail({"Error at opening tag definition file."});
    } else if (state.main_open()) {
        // The copied shared_ptr keeps the dictionary alive after close_main, until the second
        // object is closed too.
        record = state.main_record;
    } else {
        return call.fail({call.command(), " Sopen: no DICOM object open whose dictionary the second "
                          "object could share; give the flag 1 for a dictionary of its own"});
    }
    IOObject io{};
    if (!import_object(record->app(), call.argv[2], io)) return fail_import(call, record->app());
    state.second_record = std::move(record);
    state.second = io;
    return TCL_OK;
}

int dicom_second_close(const DicomCall &call) {
    // The record goes with the last object that uses it, whatever the flag.
    call.state.close_second();
    return TCL_OK;
}

int dicom_search_tag(const DicomCall &call) {
    DicomState &state = call.state;
    if (!state.second_open())
        return call.fail({call.command(), " SearchTag: no second object open, use \"",
                          call.command(), " Sopen filename flag\" first"});
    uint16_t group = 0, element = 0;
    if (!read_hex_word(call.argv[2], group) || !read_hex_word(call.argv[3], element))
        return call.fail({call.command(), " SearchTag: group and element must be hexadecimal "
                          "numbers of up to four digits"});
    // Not state.app(): the second object may have its own dictionary, and with the main object
    // closed state.app() is null.
    AppData *app = state.second_record->app();
    DicomObject *object = state.second.object;
    DE_search(app, object, &state.second_cursor, 0xFFFF, 0xFFFF, 0);
    // The status is not checked, so a tag that is not found raises no Tcl error.
    DE_search(app, object, &state.second_cursor, group, element, 0);
    std::string text;
    element_script_text(app, state.second_cursor, text);
    append_message(call.interp, {text});
    return TCL_OK;
}

}  // namespace scrivel

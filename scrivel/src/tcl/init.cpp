// The module's entry point: registers both commands in every interpreter that
// loads it. The commands' state is process-wide; it is released when the last
// of those interpreters is deleted, and at exit.
#include <cstdlib>

#include "command_state.h"
#include "scrivel.h"

namespace {

int interpreters_loaded = 0;

void release_all_state() {
    scrivel::release_dicom_state();
    scrivel::release_acr_state();
}

void interpreter_deleted(ClientData, Tcl_Interp *) {
    if (interpreters_loaded > 0 && --interpreters_loaded == 0) release_all_state();
}

}  // namespace

extern "C" int Scrivel_Init(Tcl_Interp *interp) {
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) return TCL_ERROR;
    static bool exit_handler_set = false;
    if (!exit_handler_set) {
        std::atexit(release_all_state);
        exit_handler_set = true;
    }
    Tcl_CreateCommand(interp, "PACS_Dicom", PACS_DICOMCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "PACS_Acr", PACS_AcrCmd, nullptr, nullptr);
    Tcl_CallWhenDeleted(interp, interpreter_deleted, nullptr);
    ++interpreters_loaded;
    Tcl_PkgProvide(interp, "scrivel", "1.0");
    return TCL_OK;
}

// The PACS_Dicom command.
#include "command_state.h"
#include "scrivel.h"

namespace scrivel {

void release_dicom_state() {}

}  // namespace scrivel

extern "C" int PACS_DICOMCmd(ClientData, Tcl_Interp *, int, const char *[]) {
    return TCL_OK;
}

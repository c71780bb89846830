// The PACS_Acr command.
#include "command_state.h"
#include "scrivel.h"

namespace scrivel {

void release_acr_state() {}

}  // namespace scrivel

extern "C" int PACS_AcrCmd(ClientData, Tcl_Interp *, int, const char *[]) {
    return TCL_OK;
}

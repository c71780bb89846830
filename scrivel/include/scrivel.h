/* scrivel: the Tcl extension's exports. A Tcl interpreter that loads the
 * module calls Scrivel_Init, which registers the commands "PACS_Dicom" and
 * "PACS_Acr"; the two command procedures are exported under their own names
 * as well. */
#ifndef SCRIVEL_H
#define SCRIVEL_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SCRIVEL_EXPORT __attribute__((visibility("default")))

SCRIVEL_EXPORT int Scrivel_Init(Tcl_Interp *interp);
SCRIVEL_EXPORT int PACS_DICOMCmd(ClientData client_data, Tcl_Interp *interp, int argc,
                                 const char *argv[]);
SCRIVEL_EXPORT int PACS_AcrCmd(ClientData client_data, Tcl_Interp *interp, int argc,
                               const char *argv[]);

#ifdef __cplusplus
}
#endif

#endif

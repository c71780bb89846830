// What the module's entry point needs of the two commands: each keeps its
// state process-wide and releases it here (when the last interpreter that
// loaded the module is deleted, and at exit).
#pragma once

namespace scrivel {

void release_dicom_state();
void release_acr_state();

}  // namespace scrivel

// The module tables an object may carry for a row view of its elements.
// No table is made yet, so releasing them finds nothing to free.
#include "velmor.h"

extern "C" int16_t DoneABCDef(DicomObject *object) { return object ? 0 : 1; }

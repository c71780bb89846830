// The exported part of the directory walk that only velmor1 offers.
#include "shared/shared.h"

extern "C" VELMOR_EXPORT uint32_t dir_getfiletype(void) {
    return velmor_shared::current_entry_attributes();
}

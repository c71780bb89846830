// The exported part of the directory walk that only velmor1 offers.
#include "directory.h"
#include "velmor1.h"

extern "C" VELMOR_EXPORT uint32_t dir_getfiletype(void) {
    return velmor_codec_map::current_entry_attributes();
}

// The other-data section (objects that are not NM images of a known kind)
// and the closing key. None of these keys reads the object.
#include "header_keys.h"

namespace tarvik {

const HeaderKey OTHER_DATA_KEYS[5] = {
    {"!OTHER DATA", empty_value},
    {"!matrix size[1]", empty_value},
    {"!matrix size[2]", empty_value},
    {"!number format", empty_value},
    {"!number of bytes per pixel", empty_value},
};

const HeaderKey END_KEY[1] = {
    {"!END OF INTERFILE", empty_value},
};

}  // namespace tarvik

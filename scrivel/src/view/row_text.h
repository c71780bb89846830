// The displayed forms of a module-table row: one row as the script sees it,
// and the row information of `getinfo`.
#pragma once

#include <cstdint>
#include <string>

namespace scrivel {

struct RowText {
    char tag[10] = {};           // "GGGG EEEE": group and element, upper-case hex
    const char *name = "";       // the row's attribute name (the table's, not copied)
    const char *type = "";       // the row's short type text (the table's)
    std::string value;           // the value text as the script sees it (UTF-8)
    int16_t element_flag = 0;    // 1 when the object holds the row's element
};

struct RowInfo {
    std::string vr;              // VR text
    std::string vm;              // VM text ("1", "1-n", "n", "1-3", ...)
    const char *text = "";       // the row's second text
    std::string type;            // the dictionary's type text for the tag
};

}  // namespace scrivel

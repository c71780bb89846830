// Names of parameterised cases, for the test list and the output: the case's
// index and the text that tells it apart ("3_c_9_i_1" for row 3, "c=9,i=1").
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace velmor_testing {

// The index, then the letters and digits of `text` with every run of other
// characters made one '_'. Unique within a suite whatever the texts are, and
// a name even for a row without a text (null or empty: the index alone).
inline std::string case_name(size_t index, const char *text) {
    std::string name = std::to_string(index);
    bool separator = true;
    for (const char *c = text ? text : ""; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            if (separator) name += '_';
            name += *c;
            separator = false;
        } else {
            separator = true;
        }
    }
    return name;
}

inline std::string case_name(size_t index, const std::string &text) { return case_name(index, text.c_str()); }

}  // namespace velmor_testing

// Where the library's definition files (tag dictionary, codec maps, ACR-NEMA
// and Interfile definitions) are found.
#pragma once

#include <string>

namespace velmor {

// The full path of a definition file, or an empty string when there is none.
// With VELMOR_DEF_PATH set (and not empty) only that directory is looked at;
// otherwise the data directory installed beside the library (<libdir>/../
// share/velmor), or the source tree's for a library in the build tree.
std::string find_definition_file(const std::string &name);

}  // namespace velmor

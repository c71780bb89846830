// Whether two names lead to one file, for tools that refuse an output (or a
// log) that names their input.
#pragma once

#include <string>

namespace velmor_support {

// True when both names exist and lead (through symbolic links) to the same
// file: equal device and inode. Two equal names are the same file even
// before it exists.
bool same_file(const std::string &first, const std::string &second);

}  // namespace velmor_support

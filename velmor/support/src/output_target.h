// What an output name leads to, and the names of temporary files beside it.
#pragma once

#include <sys/types.h>

#include <string>

namespace velmor_support {

// The name with every symbolic link followed to the name it finally leads
// to, which need not exist yet (a link to a file still to be made). False,
// with errno set, for a loop of links or a link that cannot be read.
bool follow_links(const std::string &name, std::string *final_name);

// The directory part of a path ("." when it has none) and the file name.
std::string directory_of(const std::string &path);
std::string file_name_of(const std::string &path);

// A mkstemp template ("XXXXXX" at the end) for a temporary file standing in
// for the file `base` in `directory`: hidden, and shortened where needed so
// that the name is a valid file name wherever `base` is one.
std::string temporary_template(const std::string &directory, const std::string &base);

// The mode bits a newly created file gets from the process's umask.
mode_t new_file_mode();

}  // namespace velmor_support

// Where the library finds its plug-ins and definition files: beside its own
// file, in the places the install puts them (<libdir>/velmor for plug-ins,
// <libdir>/../share/velmor for data), so an install works from whatever
// prefix it was copied to, DESTDIR included. A library still in the build
// tree uses the build's plug-in directory and the source tree's data.
#pragma once

#include <string>

#include "hidden.h"

namespace velmor_codec_map VELMOR_CODEC_MAP_HIDDEN {

// The directory of the shared library (or program) this code was linked into;
// empty when it cannot be told.
std::string own_directory();
// True when that directory lies inside the build tree this code was built in.
bool running_from_build_tree();

// The plug-in and data directories of an install, found from own_directory();
// empty when it cannot be told.
std::string installed_plugin_directory();
std::string installed_data_directory();
// The build tree's plug-in directory and the source tree's data directory.
std::string build_plugin_directory();
std::string build_data_directory();

}  // namespace velmor_codec_map

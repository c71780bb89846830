// The codec registry behind an AppData: registered coders, decoders and codec
// libraries. Lookups by UID and name ignore case; the latest registration wins.
#pragma once

#include <string>

#include "application/app_state.h"
#include "velmor.h"

namespace velmor {

// The latest registered coder (is_coder true) or decoder serving the UID, or null.
const CodecDescriptor *find_codec(const AppData *app, const std::string &uid, bool is_coder);
// The latest registered library of that name, or null.
const CodecLibraryDescriptor *find_codec_library(const AppData *app, const std::string &name);

}  // namespace velmor

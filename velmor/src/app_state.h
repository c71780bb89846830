// The library's part of an AppData record: what init_AppData sets up and
// done_AppData releases.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velmor.h"

namespace velmor {
class Dictionary;
}

struct VelmorAppState {
    std::string name;
    std::string version;

    // Loaded by InitTagDef, dropped by DoneTagDef.
    std::shared_ptr<const velmor::Dictionary> dictionary;

    // Codec registry, in registration order; lookups take the latest match.
    std::vector<CodecDescriptor> codecs;
    // Owned library records; AppData::codec_libraries points at this array.
    std::vector<CodecLibraryDescriptor *> libraries;
};

namespace velmor {
// The state of an AppData, or null for a record that init_AppData never saw.
inline VelmorAppState *app_state(const AppData *app) { return app ? app->state : nullptr; }
}  // namespace velmor

namespace velmor {
// Runs each registered library's free operation and empties the registry.
void release_codec_registry(VelmorAppState &state);
}  // namespace velmor

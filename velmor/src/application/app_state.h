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

    // Why the last failed import, dictionary load or write failed; empty
    // after a success (last_error_AppData).
    std::string last_error;

    // Codec registry, in registration order; lookups take the latest match.
    std::vector<CodecDescriptor> codecs;
    // Owned library records; AppData::codec_libraries points at this array.
    std::vector<CodecLibraryDescriptor *> libraries;
};

namespace velmor {
// The state of an AppData, or null for a record that init_AppData never saw.
inline VelmorAppState *app_state(const AppData *app) { return app ? app->state : nullptr; }
// Records the outcome of a call that can fail: its reason, "" for a success.
inline void set_last_error(const AppData *app, const std::string &reason) {
    if (VelmorAppState *state = app_state(app)) state->last_error = reason;
}
}  // namespace velmor

namespace velmor {
// Runs each registered library's free operation and empties the registry.
void release_codec_registry(VelmorAppState &state);
}  // namespace velmor

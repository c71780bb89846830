// The application record: set up once per program, released at its end.
#include <string>
#include <cstring>
#include <new>

#include "app_state.h"

extern "C" {

// Clears the record without reading it, so a live one must go through done_AppData first.
int16_t init_AppData(AppData *app, const char *name, const char *version, char *version_line) {
    if (!app) return 1;
    std::memset(app, 0, sizeof *app);
    auto *state = new (std::nothrow) VelmorAppState;
    if (!state) return 1;
    state->name = name ? name : "";
    state->version = version ? version : "";
    app->state = state;
    if (version_line) {
        // Callers' buffers hold at least 64 bytes.
        std::string line = state->name + " version " + state->version;
        // With the terminator this fills 64 bytes at most: a 70-character line is cut to 63, and
        // 64 bytes are copied.
        if (line.size() > 63) line.resize(63);
        std::memcpy(version_line, line.c_str(), line.size() + 1);
    }
    return 0;
}

// The text belongs to the state: a later set_last_error may invalidate the pointer, and
// done_AppData does.
const char *last_error_AppData(const AppData *app) {
    const VelmorAppState *state = velmor::app_state(app);
    return state ? state->last_error.c_str() : "";
}

void done_AppData(AppData *app) {
    if (!app || !app->state) return;
    // Must precede the delete, since the registry lives inside the state.
    velmor::release_codec_registry(*app->state);
    delete app->state;
    // The null makes a second done_AppData return early.
    app->state = nullptr;
    app->codec_libraries = nullptr;
    app->codec_library_count = 0;
}

}  // extern "C"

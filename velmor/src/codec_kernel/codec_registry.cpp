// Registration of codecs and codec libraries, and their release at the end of
// a run. The AppData's public count and array mirror the registry so callers
// can walk the libraries in registration order.
#include "codec_registry.h"

#include <cstring>
#include <new>

#include "element_tree/pixel_source.h"

namespace velmor {
namespace {

// Room reserved for the library array: callers copy the AppData by value, so
// the array should not move while a normal run registers its few libraries.
constexpr size_t kLibrarySlots = 64;

void sync_public_fields(AppData *app, VelmorAppState &state) {
    app->codec_library_count = uint16_t(state.libraries.size());
    app->codec_libraries = state.libraries.empty() ? nullptr : state.libraries.data();
}

// Copies a text field so that it always ends with a zero byte.
template <size_t N>
void terminate_field(char (&field)[N]) {
    field[N - 1] = '\0';
}

}  // namespace

const CodecDescriptor *find_codec(const AppData *app, const std::string &uid, bool is_coder) {
    const VelmorAppState *state = app_state(app);
    if (!state || uid.empty()) return nullptr;
    for (auto it = state->codecs.rbegin(); it != state->codecs.rend(); ++it) {
        if ((it->is_coder != 0) != is_coder) continue;
        if (same_text(field_text(it->uid, sizeof it->uid), uid)) return &*it;
    }
    return nullptr;
}

const CodecLibraryDescriptor *find_codec_library(const AppData *app, const std::string &name) {
    const VelmorAppState *state = app_state(app);
    if (!state || name.empty()) return nullptr;
    for (auto it = state->libraries.rbegin(); it != state->libraries.rend(); ++it)
        if (same_text(field_text((*it)->name, sizeof (*it)->name), name)) return *it;
    return nullptr;
}

void release_codec_registry(VelmorAppState &state) {
    for (CodecLibraryDescriptor *library : state.libraries) {
        if (library->free_private && library->library_private)
            library->free_private(library->library_private);
        delete library;
    }
    state.libraries.clear();
    state.codecs.clear();
}

}  // namespace velmor

extern "C" {

int16_t RegisterCodec(AppData *app, CodecDescriptor *codec) {
    VelmorAppState *state = velmor::app_state(app);
    if (!state || !codec) return 1;
    try {
        CodecDescriptor copy = *codec;
        velmor::terminate_field(copy.library);
        velmor::terminate_field(copy.kind);
        velmor::terminate_field(copy.uid);
        // A coder without its process operation could never run; a decoder
        // likewise. Refuse it instead of failing later on a null call.
        if ((copy.is_coder && !copy.process.code) || (!copy.is_coder && !copy.process.decode))
            return 1;
        state->codecs.push_back(copy);
    } catch (const std::bad_alloc &) {
        return 1;
    }
    return 0;
}

int16_t RegisterCodecLibrary(AppData *app, CodecLibraryDescriptor *library) {
    VelmorAppState *state = velmor::app_state(app);
    if (!state || !library) return 1;
    try {
        if (state->libraries.capacity() < velmor::kLibrarySlots)
            state->libraries.reserve(velmor::kLibrarySlots);
        auto *copy = new CodecLibraryDescriptor(*library);
        velmor::terminate_field(copy->name);
        try {
            state->libraries.push_back(copy);
        } catch (...) {
            delete copy;
            throw;
        }
    } catch (const std::bad_alloc &) {
        return 1;
    }
    velmor::sync_public_fields(app, *state);
    return 0;
}

}  // extern "C"

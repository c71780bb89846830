// The codec-library loader: for each codec name, the library word of the
// codec map is loaded as a plug-in (lib<word>.so or <word>.so) and its
// LibraryInit registers the codecs with the core library.
//
// Plug-ins are looked for only in VELMOR_USER_CODEC_PATH and in the plug-in
// directory of the build or the install, never in the working directory, and
// a library word that holds a path is refused: a codec map lying in the
// working directory must not be able to load code from an arbitrary place.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_libraries.h"
#include "codec_map.h"
#include "codec_params.h"
#include "install_layout.h"
#include "text_compare.h"
#include "velmor.h"

namespace velmor_codec_map {
namespace {

using LibraryInitFunction = int16_t (*)(AppData *, const char *);

constexpr int32_t kMissingName = 1;
constexpr int32_t kNotInMap = 1000;
constexpr int32_t kNotLoadable = 2000;
constexpr int32_t kNotLoadableFromDirectory = 3000;
constexpr int32_t kInitFailed = 4000;

// A plug-in this process has loaded, so that a directory run does not run its
// LibraryInit again for every file: what it registered, and for which AppData.
struct LoadedPlugin {
    std::string word;
    LibraryInitFunction init = nullptr;
    const VelmorAppState *app_state = nullptr;
    std::vector<std::string> libraries;  // codec libraries its LibraryInit registered
};

std::vector<LoadedPlugin> &loaded_plugins() {
    static std::vector<LoadedPlugin> plugins;
    return plugins;
}

LoadedPlugin *find_loaded(const char *word) {
    for (LoadedPlugin &plugin : loaded_plugins()) {
        if (equal_ignoring_case(plugin.word.c_str(), word)) return &plugin;
    }
    return nullptr;
}

bool still_registered(const AppData *app, const LoadedPlugin &plugin) {
    if (plugin.app_state != app->state) return false;
    for (const std::string &library : plugin.libraries) {
        if (library_position(app, library.c_str()) == 0) return false;
    }
    return true;
}

// Runs LibraryInit and remembers the plug-in with the libraries it registered.
int16_t run_library_init(AppData *app, const char *word, LibraryInitFunction init,
                         const char *parameters) {
    const uint16_t before = app->codec_library_count;
    const int16_t status = init(app, parameters);
    if (status != 0) return status;
    LoadedPlugin *plugin = find_loaded(word);
    if (!plugin) {
        loaded_plugins().push_back(LoadedPlugin{});
        plugin = &loaded_plugins().back();
        plugin->word = word;
    }
    plugin->init = init;
    plugin->app_state = app->state;
    plugin->libraries.clear();
    for (uint16_t i = before; i < app->codec_library_count && app->codec_libraries; ++i) {
        if (const CodecLibraryDescriptor *library = app->codec_libraries[i]) {
            plugin->libraries.emplace_back(library->name, strnlen(library->name, sizeof library->name));
        }
    }
    return 0;
}

// The directories the build or the install put the plug-ins in: an installed
// library looks only in the install's, a library in the build tree first in
// the build's.
std::vector<std::string> plugin_directories() {
    std::vector<std::string> directories;
    if (running_from_build_tree() && !build_plugin_directory().empty())
        directories.push_back(build_plugin_directory());
    const std::string installed = installed_plugin_directory();
    if (!installed.empty()) directories.push_back(installed);
    return directories;
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// LibraryInit of the first candidate file that exists and provides it.
LibraryInitFunction find_library_init(const std::vector<std::string> &candidates) {
    for (const std::string &path : candidates) {
        if (!file_exists(path)) continue;
        if (void *function = dyn_lib_function(path.c_str(), "LibraryInit", nullptr)) {
            return reinterpret_cast<LibraryInitFunction>(function);
        }
    }
    return nullptr;
}

std::vector<std::string> candidates_in(const std::string &directory, const std::string &word,
                                       bool bare_name_first) {
    std::string base = directory;
    if (!base.empty() && base.back() != '/') base += '/';
    const std::string with_prefix = base + "lib" + word + ".so";
    const std::string bare = base + word + ".so";
    if (bare_name_first) return {bare, with_prefix};
    return {with_prefix, bare};
}

bool holds_path(const char *word) {
    return std::strchr(word, '/') != nullptr || std::strchr(word, '\\') != nullptr;
}

// Steps 6 and 7 for one library word: 0, or the failure code without i.
int32_t load_plugin(AppData *app, const char *word, const char *parameters,
                    const char *directory) {
    if (*word == '\0' || holds_path(word)) return kNotLoadable;

    std::vector<std::string> candidates;
    const char *user_directory = std::getenv("VELMOR_USER_CODEC_PATH");
    if (user_directory && *user_directory) {
        for (std::string &path : candidates_in(user_directory, word, false)) {
            candidates.push_back(std::move(path));
        }
    }
    for (const std::string &plugin_directory : plugin_directories()) {
        for (std::string &path : candidates_in(plugin_directory, word, false)) {
            candidates.push_back(std::move(path));
        }
    }

    int32_t result = kNotLoadable;
    if (LibraryInitFunction init = find_library_init(candidates)) {
        result = run_library_init(app, word, init, parameters) == 0 ? 0 : kInitFailed;
    }
    if (result != 0 && directory) {
        LibraryInitFunction init = find_library_init(candidates_in(directory, word, true));
        if (!init) return kNotLoadableFromDirectory;
        result = run_library_init(app, word, init, parameters) == 0 ? 0 : kInitFailed;
    }
    return result;
}

}  // namespace
}  // namespace velmor_codec_map

using namespace velmor_codec_map;

extern "C" VELMOR_EXPORT int32_t init_DynamicCodecLibraries(AppData *app, const CodecMap *map,
                                                            const char *const *codecs,
                                                            const char *const *parameters,
                                                            int32_t n, const char *directory) {
    int32_t i = 0;
    try {
        for (; i < n; ++i) {
            const char *codec = codecs ? codecs[i] : nullptr;
            if (!codec) return kMissingName;
            const char *codec_parameters = parameters ? parameters[i] : nullptr;

            // The built-in PNG codec takes its settings from the parameter string.
            if (equal_ignoring_case(codec, "png")) {
                pass_parameters_to_codec(app, codec, codec_parameters);
                continue;
            }
            const char *word = map_lookup(map, MapField::codec, codec, MapField::library);
            if (!word) return kNotInMap + i;
            if (equal_ignoring_case(word, "builtin")) continue;
            if (library_position(app, word) > 0) continue;
            if (!app) return kInitFailed + i;

            // Loaded before by this process: registered already, or (for a new
            // AppData) registered again without loading the file again.
            if (LoadedPlugin *plugin = find_loaded(word)) {
                if (still_registered(app, *plugin)) continue;
                if (run_library_init(app, word, plugin->init, codec_parameters) != 0) {
                    return kInitFailed + i;
                }
                continue;
            }
            const int32_t result = load_plugin(app, word, codec_parameters, directory);
            if (result != 0) return result + i;
        }
        return 0;
    } catch (...) {
        return kInitFailed + i;  // out of memory while handling codec i
    }
}

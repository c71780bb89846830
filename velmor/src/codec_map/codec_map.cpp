// The codec map: transfer-syntax UID -> codec name -> library, read from
// "defcodec.map" (the definition directory) and "usrcodec.map" (the user's).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec_map.h"

#include "text_compare.h"

namespace velmor_codec_map {
namespace {

constexpr int kLineSize = 500;  // at most 499 characters a line
constexpr size_t kWordSize = 127;

void free_entry(CodecMapEntry *entry) {
    if (!entry) return;
    std::free(entry->uid);
    std::free(entry->codec);
    std::free(entry->library);
    std::free(entry->fourth);
    std::free(entry);
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The next line that is not a comment; false at the end of the file. Longer
// lines come in pieces of 499 characters, each read as a line of its own.
bool next_entry_line(std::FILE *file, char *line) {
    while (std::fgets(line, kLineSize, file)) {
        if (line[0] != '#') return true;
    }
    return false;
}

// The words of a line, separated by blanks, tabs, carriage returns (and the
// line feed that ends it); each cut to 127 characters.
std::vector<std::string> split_words(const char *line) {
    std::vector<std::string> words;
    const char *p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
        if (*p == '\0') break;
        const char *start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '\v' &&
               *p != '\f') {
            ++p;
        }
        words.emplace_back(start, std::min(static_cast<size_t>(p - start), kWordSize));
    }
    return words;
}

const char *field_of(const CodecMapEntry *entry, MapField field) {
    switch (field) {
        case MapField::uid: return entry->uid;
        case MapField::codec: return entry->codec;
        case MapField::library: return entry->library;
    }
    return nullptr;
}

}  // namespace

int32_t add_to_codec_map(CodecMap *map, const char *uid, const char *codec, const char *library,
                         const char *fourth) {
    if (!map) return -1;
    auto **grown = static_cast<CodecMapEntry **>(
        std::realloc(map->entries, (static_cast<size_t>(map->count) + 1) * sizeof(CodecMapEntry *)));
    if (!grown) return -1;
    map->entries = grown;
    auto *entry = static_cast<CodecMapEntry *>(std::calloc(1, sizeof(CodecMapEntry)));
    if (!entry) return -2;
    entry->uid = malloc_copy(uid);
    entry->codec = malloc_copy(codec);
    entry->library = malloc_copy(library);
    entry->fourth = malloc_copy(fourth);
    if (!entry->uid || !entry->codec || !entry->library || !entry->fourth) {
        free_entry(entry);
        return -2;
    }
    map->entries[map->count++] = entry;
    return 0;
}

int32_t load_codec_map_file(CodecMap *map, const char *path) {
    if (!map || !path) return -1;
    File file(std::fopen(path, "rb"));
    if (!file) return -1;
    char line[kLineSize];
    if (!next_entry_line(file.get(), line)) return -2;
    do {
        const std::vector<std::string> words = split_words(line);
        // The first short line (an empty one too) ends the map.
        if (words.size() < 4) return 0;
        if (add_to_codec_map(map, words[0].c_str(), words[1].c_str(), words[2].c_str(),
                             words[3].c_str()) != 0) {
            return -4;
        }
    } while (next_entry_line(file.get(), line));
    return 0;
}

const char *map_lookup(const CodecMap *map, MapField key, const char *text, MapField want) {
    if (!map || !text || !map->entries) return nullptr;
    for (int32_t i = 0; i < map->count; ++i) {
        const CodecMapEntry *entry = map->entries[i];
        if (entry && equal_ignoring_case(field_of(entry, key), text)) return field_of(entry, want);
    }
    return nullptr;
}

}  // namespace velmor_codec_map

using namespace velmor_codec_map;

extern "C" {

VELMOR_EXPORT void initCodecMap(CodecMap *map) {
    if (!map) return;
    map->entries = nullptr;
    map->count = 0;
}

VELMOR_EXPORT void freeCodecMap(CodecMap *map) {
    if (!map) return;
    if (map->entries) {
        for (int32_t i = 0; i < map->count; ++i) free_entry(map->entries[i]);
    }
    std::free(map->entries);
    map->entries = nullptr;
    map->count = 0;
}

VELMOR_EXPORT int32_t loadCodecMap(CodecMap *map) {
    if (!map) return 2;
    int32_t result = 0;
    try {
        // The default map: VELMOR_DEF_PATH when set, else the definition
        // directory of the install or the build, like every definition file.
        char path[4096];
        if (getDICOMdeffilefromenvpath("defcodec.map", path, static_cast<int>(sizeof path)) != 0 ||
            load_codec_map_file(map, path) != 0) {
            result = 2;
        }
        // The user's map only adds: every lookup takes the first match.
        const char *user_directory = std::getenv("VELMOR_USER_CODEC_PATH");
        const std::string user_map = user_directory && *user_directory
                                         ? std::string(user_directory) + "/usrcodec.map"
                                         : std::string("usrcodec.map");
        load_codec_map_file(map, user_map.c_str());
    } catch (...) {
        return 2;
    }
    return result;
}

VELMOR_EXPORT const char *getNameForUID(const CodecMap *map, const char *uid) {
    return map_lookup(map, MapField::uid, uid, MapField::codec);
}

}  // extern "C"

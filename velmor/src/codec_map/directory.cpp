// File masks from a list of extensions, and a walk over the entries of one
// directory that match a wildcard mask.
//
// The walk takes a sorted snapshot of the matching names when it starts, so
// it is deterministic and does not see files created while it runs (a tool
// that writes its pictures into the directory it walks never meets them).
// Masks ignore case and "*.*" matches every name, with or without a dot.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "directory.h"

#include "text_compare.h"
#include "velmor.h"

namespace velmor_codec_map {
namespace {

struct Entry {
    std::string name;
    uint32_t attributes = 0;
};

// The one walk of the library.
struct Walk {
    std::vector<Entry> entries;
    size_t next = 0;          // entry that dir_next looks at first
    bool has_current = false;
    Entry current;
};

Walk &walk() {
    static Walk state;
    return state;
}

int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// '*' any run of characters, '?' any one character; case is ignored.
bool wildcard_match(const char *pattern, const char *name) {
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern != '\0' && lower(*pattern) == lower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

// As the directory search of the platform the masks come from: a mask that
// ends in ".*" also matches names without any extension ("*.*" matches all).
bool mask_matches(const std::string &mask, const char *name) {
    if (wildcard_match(mask.c_str(), name)) return true;
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0) {
        return wildcard_match(mask.substr(0, mask.size() - 2).c_str(), name);
    }
    return false;
}

// The excluded suffix: its first occurrence in the name ends at the name's end.
bool ends_with_suffix(const char *name, const std::string &suffix) {
    const char *found = find_ignoring_case(name, suffix.c_str());
    return found && std::strlen(found) == suffix.size();
}

bool wanted(const Entry &entry, int32_t type, bool has_suffix, const std::string &suffix) {
    const bool is_directory = (entry.attributes & kAttributeDirectory) != 0;
    if (type == DIR_FILES && is_directory) return false;
    if (type == DIR_DIRECTORIES && !is_directory) return false;
    return !(has_suffix && ends_with_suffix(entry.name.c_str(), suffix));
}

uint32_t attributes_of(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) return kAttributeNormal;
    return S_ISDIR(info.st_mode) ? kAttributeDirectory : kAttributeNormal;
}

// Sorted names of the directory that match the mask and are wanted.
std::vector<Entry> snapshot(const std::string &directory, const std::string &mask, int32_t type,
                            const char *excluded_suffix) {
    std::vector<Entry> entries;
    DIR *handle = opendir(directory.empty() ? "." : directory.c_str());
    if (!handle) return entries;
    const bool has_suffix = excluded_suffix != nullptr;
    const std::string suffix = has_suffix ? excluded_suffix : "";
    while (const dirent *item = readdir(handle)) {
        const char *name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!mask_matches(mask, name)) continue;
        Entry entry;
        entry.name = name;
        entry.attributes = attributes_of((directory.empty() ? std::string() : directory + "/") + name);
        if (wanted(entry, type, has_suffix, suffix)) entries.push_back(std::move(entry));
    }
    closedir(handle);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.name < b.name;
    });
    return entries;
}

const char *advance() {
    Walk &state = walk();
    if (state.next >= state.entries.size()) {
        state.has_current = false;
        state.current = Entry{};
        return nullptr;
    }
    state.current = state.entries[state.next++];
    state.has_current = true;
    return state.current.name.c_str();
}

}  // namespace

uint32_t current_entry_attributes() {
    const Walk &state = walk();
    return state.has_current ? state.current.attributes : 0;
}

}  // namespace velmor_codec_map

using namespace velmor_codec_map;

extern "C" {

VELMOR_EXPORT int32_t nextfilemask(char *mask, const char *base, char **cursor, char separator) {
    if (!mask) return 1;
    if (!cursor || !*cursor || **cursor == '\0') return 2;
    const char *base_text = base ? base : "";
    std::strcpy(mask, base_text);
    char *item = *cursor;
    char *end = std::strchr(item, separator);
    if (separator != '\0' && end) {
        *end = '\0';  // the list is cut up in place
        *cursor = end + 1;
    } else {
        *cursor = item + std::strlen(item);
    }
    if (item[0] != '.') std::strcat(mask, ".");
    std::strcat(mask, item);
    return 0;
}

VELMOR_EXPORT char *dir_concat(char *directory, const char *name) {
    if (!directory || !name) return nullptr;
    size_t length = std::strlen(directory);
    // One trailing '/' goes, from the caller's text too; the root stays "/".
    if (length > 1 && directory[length - 1] == '/') directory[--length] = '\0';
    std::string joined;
    try {
        if (length == 0) {
            joined = name;
        } else if (std::strcmp(directory, "/") == 0) {
            joined = std::string("/") + name;
        } else {
            joined = std::string(directory) + "/" + name;
        }
    } catch (...) {
        return nullptr;
    }
    char *result = static_cast<char *>(std::malloc(joined.size() + 1));
    if (result) std::memcpy(result, joined.c_str(), joined.size() + 1);
    return result;
}

VELMOR_EXPORT const char *dir_open(char *directory, const char *mask, const char *excluded_suffix,
                                   int32_t type) {
    Walk &state = walk();
    state = Walk{};
    if (!directory || !mask) return nullptr;
    try {
        char *path = dir_concat(directory, mask);
        if (!path) return nullptr;
        // The mask is what follows the last '/' of the joined path.
        std::string joined = path;
        std::free(path);
        const size_t slash = joined.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : joined.substr(0, slash);
        const std::string pattern = slash == std::string::npos ? joined : joined.substr(slash + 1);
        state.entries = snapshot(folder, pattern, type, excluded_suffix);
    } catch (...) {
        state = Walk{};
        return nullptr;
    }
    return advance();
}

VELMOR_EXPORT const char *dir_next(void) { return advance(); }

VELMOR_EXPORT void dir_close(void) { walk() = Walk{}; }

}  // extern "C"

// Support shared by the fuzz targets that hand the fuzzer's bytes to code that
// reads files: one scratch directory per fuzzing process, made on first use
// and removed with everything in it when the process exits.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

inline std::string &scratch_path() {
    static std::string path;
    return path;
}

inline int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return std::remove(path);
}

inline void remove_scratch() {
    if (!scratch_path().empty())
        nftw(scratch_path().c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
}

// The process's scratch directory, "/tmp/<name>.XXXXXX".
inline const std::string &scratch_directory(const char *name) {
    std::string &path = scratch_path();
    if (path.empty()) {
        std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        path = pattern;
        std::atexit(remove_scratch);
    }
    return path;
}

// Writes the fuzzer's bytes to `path`; false when they could not be written.
inline bool write_input(const std::string &path, const uint8_t *data, size_t size) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace fuzz_support

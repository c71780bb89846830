// A stdio file closed when it goes out of scope.
#pragma once

#include <cstdio>
#include <memory>

namespace velmor1 {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File open_file(const char *path, const char *mode) {
    return File(path ? std::fopen(path, mode) : nullptr);
}

}  // namespace velmor1

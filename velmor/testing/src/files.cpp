/*
 * Reads and writes whole files as bytes, lists directories and splits text into lines. Failure
 * shows in the result: a file that cannot be opened reads as empty, a directory that cannot be
 * listed gives no names, and a failed write returns false.
 */
#include "velmor_testing/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velmor_testing {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const std::string &path) {
    const std::string bytes = read_file(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so the stream is tested only afterwards; otherwise a write that
    // fails at the flush would pass as a success.
    out.close();
    return bool(out);
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    return write_file(path, std::string(bytes.begin(), bytes.end()));
}

bool file_exists(const std::string &path) {
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link counts even when its target is missing.
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> names_in(const std::string &directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Steps over the line feed. A final one ends the last line and starts no empty line after
        // it.
        start = end + 1;
    }
    return lines;
}

}  // namespace velmor_testing

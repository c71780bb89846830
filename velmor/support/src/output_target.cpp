#include "output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velmor_support {
namespace {

// Linux follows at most 40 links in one path; so does this.
constexpr int kMostLinks = 40;
// The longest file name (one path component) of Linux file systems.
constexpr size_t kLongestName = 255;

// The umask as Linux reports it (since 4.7), without changing it: umask()
// can only be read by setting it, which races with other threads creating files.
bool read_umask(mode_t *mask) {
    FILE *status = std::fopen("/proc/self/status", "re");
    if (!status) return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            *mask = mode_t(value);
            found = true;
        }
    }
    std::fclose(status);
    return found;
}

}  // namespace

bool follow_links(const std::string &name, std::string *final_name) {
    std::string path = name;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        if (links == kMostLinks) {
            errno = ELOOP;
            return false;
        }
        std::vector<char> text(size_t(info.st_size > 0 ? info.st_size : 4095) + 1);
        const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
        if (length < 0) return false;
        if (size_t(length) >= text.size()) {  // changed since lstat
            errno = ELOOP;
            return false;
        }
        const std::string link(text.data(), size_t(length));
        if (!link.empty() && link[0] == '/') {
            path = link;
        } else {
            const size_t slash = path.rfind('/');
            path = slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
        }
    }
    *final_name = path;
    return true;
}

std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string file_name_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporary_template(const std::string &directory, const std::string &base) {
    const std::string suffix = ".XXXXXX";
    std::string name = "." + base;
    if (name.size() + suffix.size() > kLongestName) name.resize(kLongestName - suffix.size());
    return directory + "/" + name + suffix;
}

mode_t new_file_mode() {
    mode_t mask = 0;
    if (!read_umask(&mask)) {
        mask = ::umask(0);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

}  // namespace velmor_support

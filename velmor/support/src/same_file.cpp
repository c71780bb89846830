#include "velmor_support/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace velmor_support {

namespace {

// Links followed before a name is taken to lead nowhere (the kernel's own limit).
constexpr int kMostLinks = 40;

FileIdentity identity_of(const struct stat &info, std::string last_component = std::string()) {
    return FileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino), std::move(last_component)};
}

// The folder part of a path ("." for a bare name) and its last component,
// trailing slashes dropped.
void split_path(std::string path, std::string &folder, std::string &last) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        last = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        last = path.substr(slash + 1);
    }
}

// The name a dangling link (or a chain of them) finally leads to; the name
// itself when it is no link.
std::string final_name(std::string name) {
    for (int followed = 0; followed < kMostLinks; ++followed) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        std::string target(size_t(info.st_size > 0 ? info.st_size : 0) + 256, '\0');
        const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size()) return name;
        target.resize(size_t(length));
        if (target.empty()) return name;
        if (target[0] != '/') {
            std::string folder, last;
            split_path(name, folder, last);
            target = folder + "/" + target;
        }
        name = target;
    }
    return name;
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::string &name) {
    if (name.empty()) return std::nullopt;
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) return identity_of(info);
    std::string folder, last;
    split_path(final_name(name), folder, last);
    if (last.empty() || last == "." || last == ".." || ::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    return identity_of(info, last);
}

NamedFile::NamedFile(std::string name) : name(std::move(name)), identity(file_identity(this->name)) {}

bool NamedFile::same_as(const NamedFile &other) const {
    if (!identity || !other.identity) return name == other.name;
    return *identity == *other.identity;
}

bool same_file(const std::string &first, const std::string &second) {
    return NamedFile(first).same_as(NamedFile(second));
}

const RunFile *find_same_file(const std::string &name, const std::vector<RunFile> &files) {
    const NamedFile named(name);
    for (const RunFile &file : files)
        if (!file.name.empty() && named.same_as(NamedFile(file.name))) return &file;
    return nullptr;
}

}  // namespace velmor_support

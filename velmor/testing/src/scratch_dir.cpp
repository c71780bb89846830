/*
 * Makes uniquely named directories and removes them with their content when their owner ends. An
 * empty path_ means "owns nothing": it follows a failed creation, a move or a removal, and makes
 * remove() do nothing. Failures to create or write mark the running test as failed, while errors
 * in cleaning up are ignored.
 */
#include "velmor_testing/scratch_dir.h"

#include "velmor_testing/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace velmor_testing {

std::string temporary_root() {
    const char *base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

ScratchDir::ScratchDir(const std::string &prefix) {
    std::string pattern = temporary_root() + "/" + prefix + "_XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) path_ = name.data();
    else ADD_FAILURE() << "cannot make a scratch directory " << pattern << ": " << std::strerror(errno);
}

ScratchDir::ScratchDir(ScratchDir &&other) noexcept : path_(std::move(other.path_)) {
    // A moved-from string may still hold its text; clearing it leaves a single owner to remove the
    // directory.
    other.path_.clear();
}

ScratchDir &ScratchDir::operator=(ScratchDir &&other) noexcept {
    if (this != &other) {
        // The directory held so far goes first, or its path would be lost and it would stay
        // behind.
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

ScratchDir::~ScratchDir() { remove(); }

namespace {

// Gives the owner full access to every directory below `directory` (a test
// may have left one read-only), without following symbolic links out.
void open_up(const fs::path &directory) {
    std::error_code error;
    if (fs::symlink_status(directory, error).type() != fs::file_type::directory) return;
    ::chmod(directory.c_str(), S_IRWXU);
    // Listed only after the chmod, since a directory without read permission could not be listed.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (it->symlink_status(error).type() == fs::file_type::directory) open_up(it->path());
    }
}

}  // namespace

void ScratchDir::remove() {
    if (path_.empty()) return;
    open_up(path_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    path_.clear();
}

ScratchFile::ScratchFile(const std::string &name, const std::string &bytes)
    : dir_("velmor_file"), path_(dir_.file(name)) {
    // If there is no directory, ScratchDir has already reported the failure.
    if (dir_.ok() && !write_file(path_, bytes)) ADD_FAILURE() << "cannot write " << path_;
}

ScratchFile::ScratchFile(const std::string &name, const std::vector<uint8_t> &bytes)
    : ScratchFile(name, std::string(bytes.begin(), bytes.end())) {}

}  // namespace velmor_testing

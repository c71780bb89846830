#include "listing_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace lorvat {

namespace {

// Only a plain file (or none yet) may be replaced by renaming: a device, a
// pipe or a symbolic link must keep being what it is, and a file we may not
// write must not be replaced behind its owner's back.
bool replaceable(const std::string &path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return true;
    return S_ISREG(info.st_mode) && access(path.c_str(), W_OK) == 0;
}

FILE *open_temporary_beside(const std::string &target, std::string &temporary) {
    std::vector<char> name(target.begin(), target.end());
    for (char c : std::string(".XXXXXX")) name.push_back(c);
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) return nullptr;
    // mkstemp makes the file private; a listing gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(descriptor, 0666 & ~mask) != 0) {
        // Keeps the private mode; the listing is still written.
    }
    FILE *stream = fdopen(descriptor, "w");
    if (!stream) {
        close(descriptor);
        unlink(name.data());
        return nullptr;
    }
    temporary = name.data();
    return stream;
}

}  // namespace

ListingOutput::ListingOutput(const char *target) {
    if (!target) return;
    target_ = target;
    FILE *stream = nullptr;
    if (replaceable(target_)) stream = open_temporary_beside(target_, temporary_);
    if (!stream) stream = std::fopen(target, "w");
    // A listing file that cannot be created leaves the listing on the
    // standard output stream.
    if (stream) {
        stream_ = stream;
        to_file_ = true;
    }
}

ListingOutput::~ListingOutput() {
    if (to_file_ && stream_) std::fclose(stream_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

const char *ListingOutput::shown_name() const {
    return to_file_ ? target_.c_str() : "standard output";
}

bool ListingOutput::finish() {
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    if (!to_file_) return ok;
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    if (ok && !temporary_.empty()) {
        ok = std::rename(temporary_.c_str(), target_.c_str()) == 0;
        if (ok) temporary_.clear();
    }
    return ok;
}

}  // namespace lorvat

// One way to write an output file, for every file a tool produces.
//
// The name given is followed through symbolic links to the file it finally
// names, and that file is written by its type:
// - a regular file (or nothing yet): the bytes go to a temporary file in the
//   same directory (a fresh name, never through a link, never over anything),
//   which takes the name at commit(), with the mode of the file it replaces
//   (a new file gets the usual mode the umask leaves). The old file stays whole
//   until that rename, so a failed write, an abandoned one or a crash leaves
//   it untouched, a link keeps pointing at the new file, and a file the bytes
//   are copied from can be the target. A SIGINT, SIGTERM or SIGHUP that ends
//   the process removes the temporary file (see removed_on_signal.h);
// - a character or block device or a pipe: written in place;
// - a directory, a regular file the user may not write, or anything else: refused
//   by open(), like a file that cannot be created.
// Every failure is kept in error() as "<name>: what was wrong".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>
#include <memory>
#include <string>
#include <vector>

#include "velmor_support/removed_on_signal.h"

namespace velmor_support {

struct OutputOptions {
    // A file name (no directory) for the temporary file, used only when
    // nothing at all exists under it in the target's directory; otherwise a
    // fresh unique name is made.
    std::string preferred_temporary_name;
    // The caller will patch() bytes already written. A device or a pipe
    // cannot be written twice at one place, so for such a target the bytes
    // are gathered in an unnamed scratch file (in TMPDIR) and go out at
    // commit(). Without this, patch() on a device or pipe fails.
    bool patchable = false;
    // The output claims a name that nothing holds yet and never replaces
    // anything: whatever the name holds (a file, a link, a device) is left
    // alone, and commit() works like commit_without_replacing().
    bool new_name_only = false;
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();  // abandons the write unless it was committed

    // Decides how `target` is written and creates the temporary file (or
    // opens the device or pipe). False, with error(), when it cannot be.
    bool open(const std::string &target, const OutputOptions &options = OutputOptions());

    // Buffered writes; false once any write failed.
    bool write(const void *bytes, size_t length);
    // Overwrites bytes already written, `position` counted from the start.
    bool patch(uint64_t position, const void *bytes, size_t length);
    // Writes `length` bytes of the open file `fd` from `position` on.
    bool copy_from(int fd, uint64_t position, uint64_t length);
    // Bytes written so far (also through stream()).
    uint64_t tell();
    // A stdio stream into this output, for text written with fprintf and the
    // like; it is this object's, closed by commit() and abandon(). write(),
    // patch(), copy_from() and tell() see the text written before them.
    FILE *stream();

    // Puts the bytes under the target's name (a regular target is renamed
    // over the old file; a device or pipe gets the gathered bytes, if any).
    // False, with error(), when anything failed: the temporary file is gone
    // and the old target untouched.
    bool commit();
    // Like commit(), but only when nothing exists under `name` (the name
    // given to open() when empty; another name must be in the same
    // directory): otherwise false with error_number() EEXIST, and the bytes
    // are kept so that another name can be tried. Not for a device or pipe.
    bool commit_without_replacing(const std::string &name = std::string());
    // Drops what was written: the temporary file is removed and the target
    // stays as it was (a device or pipe keeps what it was sent).
    void abandon();

    // Opened, and neither committed nor abandoned yet.
    bool is_open() const { return fd_ >= 0 || !temporary_.empty(); }
    // The name given to open().
    const std::string &name() const { return name_; }
    // The file written: the name with symbolic links followed.
    const std::string &path() const { return path_; }
    // The temporary file while it exists; empty when written in place.
    const std::string &temporary_path() const { return temporary_; }
    // A regular file stood under the name when the output was opened.
    bool replaces_existing() const { return replaces_existing_; }
    // A device or pipe is written in place.
    bool in_place() const { return in_place_; }
    // True when `file` is the regular file this output replaces.
    bool is_original_target(const std::string &file) const;

    bool failed() const { return !error_.empty(); }
    const std::string &error() const { return error_; }
    // The errno value of the failure (0 when there was none).
    int error_number() const { return error_number_; }
    // Marks the output failed (the first reason is kept); commit() then fails.
    void fail(const std::string &message, int error_number = 0);

private:
    bool open_in_place();
    bool create_temporary(const std::string &directory, const std::string &base);
    bool append(const void *bytes, size_t length);
    bool flush_buffer();
    bool sync_stream();
    void close_stream();
    bool finish_bytes();
    bool finish_temporary();
    bool deliver_in_place();
    void fail_errno(const std::string &what);
    static ssize_t stream_write(void *cookie, const char *bytes, size_t length);

    OutputOptions options_;
    std::string name_;
    std::string path_;
    std::string temporary_;
    RemovedOnSignal temporary_on_signal_;  // holds temporary_ while it exists
    int fd_ = -1;         // the temporary file, the device or pipe, or the gathering file
    int device_fd_ = -1;  // the device or pipe while its bytes are gathered
    bool in_place_ = false;
    bool replaces_existing_ = false;
    bool committed_ = false;
    bool abandoning_ = false;
    bool name_taken_ = false;  // the last commit_without_replacing() found its name taken
    unsigned mode_ = 0644;
    uint64_t owner_ = 0, group_ = 0;
    uint64_t target_device_ = 0, target_inode_ = 0;
    // Left uninitialised: a small file touches only the pages it fills.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffer_size_ = 0;
    size_t used_ = 0;
    uint64_t position_ = 0;
    FILE *stream_ = nullptr;
    std::vector<char> stream_buffer_;
    std::string error_;
    int error_number_ = 0;
};

}  // namespace velmor_support

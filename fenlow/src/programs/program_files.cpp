/*
 * Carries a converter program from its command line to its exit status: the arguments give two
 * paths, the input is read whole into memory, a callback converts it, and the result is written
 * out. Each step runs only if the one before succeeded, and the first failure supplies the single
 * message printed to standard error.
 */
#include "program_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "velmor_support/output_file.h"

namespace fenlow {
namespace {

// Call this straight after the failing system call, since a later call may change errno.
std::string system_error(const std::string &path) { return path + ": " + std::strerror(errno); }

// Closes its descriptor at the end of the scope, so early returns need no cleanup. A negative
// value stands for a failed open and is not closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

bool parse_program_arguments(int argc, char **argv, ProgramPaths *paths, std::string *error) {
    bool have_input = false, have_output = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The path is joined to its option: "-ia.pgm" gives "a.pgm". A bare "-i" is too short, and
        // a second "-i" finds the flag set; both end in the error branch.
        if (argument.size() > 2 && argument.compare(0, 2, "-i") == 0 && !have_input) {
            paths->input = argument.substr(2);
            have_input = true;
        } else if (argument.size() > 2 && argument.compare(0, 2, "-o") == 0 && !have_output) {
            paths->output = argument.substr(2);
            have_output = true;
        } else {
            *error = "unexpected argument \"" + argument + "\"; usage: -i<input> -o<output>";
            return false;
        }
    }
    if (!have_input || !have_output) {
        *error = "usage: -i<input> -o<output>";
        return false;
    }
    return true;
}

bool read_whole_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        *error = system_error(path);
        return false;
    }
    // The buffer is sized from st_size, which gives a content length for regular files but not for
    // pipes or devices.
    if (!S_ISREG(info.st_mode)) {
        *error = path + ": not a regular file";
        return false;
    }
    try {
        bytes->resize(size_t(info.st_size));
    } catch (const std::bad_alloc &) {
        *error = path + ": too large to read into memory";
        return false;
    }
    // One read may return fewer bytes than asked for, so the loop continues from the count so far.
    // A result of 0 means the file shrank after its size was taken. An empty file skips the loop
    // and succeeds with no bytes.
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::read(file.get(), bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            *error = got < 0 ? system_error(path) : path + ": shorter than its size";
            return false;
        }
        done += size_t(got);
    }
    return true;
}

bool write_output_file(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error) {
    velmor_support::OutputFile output;
    // The chain stops at the first failure, so commit is reached only once all bytes were
    // accepted.
    if (!output.open(path) || !output.write(bytes.data(), bytes.size()) || !output.commit()) {
        *error = output.error();
        return false;
    }
    return true;
}

int run_program(const char *program, int argc, char **argv,
                bool (*convert)(std::vector<uint8_t> in, std::vector<uint8_t> *out, std::string *error)) {
    ProgramPaths paths;
    std::string error;
    std::vector<uint8_t> input, output;
    bool ok = parse_program_arguments(argc, argv, &paths, &error) &&
              read_whole_file(paths.input, &input, &error);
    if (ok) {
        try {
            // The input is moved, so the callback owns the bytes and can release them before it
            // builds its output. Running out of memory inside it becomes an ordinary error
            // message.
            ok = convert(std::move(input), &output, &error);
            if (!ok) error = paths.input + ": " + error;
        } catch (const std::bad_alloc &) {
            ok = false;
            error = paths.input + ": out of memory";
        }
    }
    // After an earlier failure the output path is not touched and the earlier message is kept.
    ok = ok && write_output_file(paths.output, output, &error);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace fenlow

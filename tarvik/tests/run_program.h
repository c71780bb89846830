// Running the tarvik program (and helper scripts) from tests: exit status,
// standard output and standard error, and scratch directories.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarvik::testing {

struct RunResult {
    int status = -1;  // exit status, 0..255
    std::string out, err;
};

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when every line of `lines` appears in `text`, in this order (other
// lines may come between them).
inline bool has_lines_in_order(const std::string &text, const std::vector<std::string> &lines) {
    size_t at = 0;
    for (const std::string &line : lines) {
        size_t found = text.find(line, at);
        if (found == std::string::npos) return false;
        at = found + line.size();
    }
    return true;
}

// The messages of the image data file writer: none may show in a conversion
// that succeeds.
inline bool has_image_message(const std::string &text) {
    for (const char *message :
         {"No Image in the DICOM IOD", "Could not", "Not supported", "No codec", "holds no image"})
        if (text.find(message) != std::string::npos) return true;
    return false;
}

inline bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

inline std::string quote(const std::string &word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A scratch directory removed with its files at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        char name[] = "/tmp/tarvik_test_XXXXXX";
        if (mkdtemp(name)) path_ = name;
    }
    ~ScratchDir() {
        if (!path_.empty()) std::system(("rm -rf " + quote(path_)).c_str());
    }
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs `program` with `args` through the shell, capturing both streams into
// files of `scratch`.
inline RunResult run(const ScratchDir &scratch, const std::string &program,
                     const std::vector<std::string> &args) {
    std::string command = quote(program);
    for (const std::string &a : args) command += " " + quote(a);
    const std::string out = scratch / ".stdout", err = scratch / ".stderr";
    command += " >" + quote(out) + " 2>" + quote(err);
    int raw = std::system(command.c_str());
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out);
    result.err = read_file(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return result;
}

inline RunResult run_tarvik(const ScratchDir &scratch, const std::vector<std::string> &args) {
    return run(scratch, TARVIK_PROGRAM, args);
}

inline std::string fixture(const std::string &name) {
    return std::string(TARVIK_FIXTURE_DIR) + "/" + name;
}

}  // namespace tarvik::testing

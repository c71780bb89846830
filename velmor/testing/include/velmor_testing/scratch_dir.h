// A fresh directory for one test, made under $TMPDIR (else /tmp) and removed
// with everything in it at the end. Only the directory it made is ever removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmor_testing {

class ScratchDir {
public:
    explicit ScratchDir(const std::string &prefix = "velmor");
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    ScratchDir(ScratchDir &&other) noexcept;
    ScratchDir &operator=(ScratchDir &&other) noexcept;

    // False when no directory could be made: path() is then empty, and the
    // running test has been marked failed with the reason.
    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    void remove();
    std::string path_;
};

// One file of the given bytes in a scratch directory of its own, removed
// with it: for a test that feeds a file to a reader.
class ScratchFile {
public:
    ScratchFile(const std::string &name, const std::string &bytes);
    ScratchFile(const std::string &name, const std::vector<uint8_t> &bytes);
    const std::string &path() const { return path_; }

private:
    ScratchDir dir_;
    std::string path_;
};

// The directory scratch directories are made in: $TMPDIR when set, else /tmp.
std::string temporary_root();

}  // namespace velmor_testing

// A private directory for the files of one frame: made with mkdtemp in
// TMPDIR (else /tmp) and removed with its files when it goes out of scope, or
// when a SIGINT, SIGTERM or SIGHUP ends the process, so no file a user keeps
// is ever touched, parallel runs never share a name and none is left behind.
#pragma once

#include <string>

#include "velmor_support/removed_on_signal.h"

namespace codec_plugin {

class ScratchDirectory {
public:
    ScratchDirectory() = default;
    ~ScratchDirectory() { remove(); }
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    // False with *error set when the directory cannot be made.
    bool make(std::string *error);
    // The path of a file in the directory.
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Removes the files in the directory and the directory; done again by the
    // destructor, and safe to call before a path that does not return.
    void remove();

private:
    std::string path_;
    velmor_support::RemovedOnSignal on_signal_;
};

}  // namespace codec_plugin

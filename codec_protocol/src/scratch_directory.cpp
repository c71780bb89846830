/*
 * Makes and removes the directory for one frame's files. make() first clears any directory the
 * object still has, then creates one and hands its path to the signal guard; remove() undoes both,
 * and an empty path means there is nothing to remove.
 */
#include "codec_plugin/scratch_directory.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace codec_plugin {

bool ScratchDirectory::make(std::string *error) {
    remove();
    const char *root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/velmor-codec.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Held until the function returns, so no signal falls between making the directory and
    // registering it.
    const velmor_support::SignalsHeldBack made_and_held;
    if (!::mkdtemp(name.data())) {
        *error = "cannot make a private directory like " + pattern + ": " + std::strerror(errno);
        return false;
    }
    path_ = name.data();
    on_signal_.hold(path_, true);
    return true;
}

void ScratchDirectory::remove() {
    if (path_.empty()) return;
    // Only the programs and this plug-in write here, and only plain files.
    if (DIR *directory = ::opendir(path_.c_str())) {
        while (const dirent *entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") ::unlink(file(name).c_str());
        }
        ::closedir(directory);
    }
    ::rmdir(path_.c_str());
    // Released only after rmdir, so a signal during the removal still finds the path registered.
    on_signal_.release();
    path_.clear();
}

}  // namespace codec_plugin

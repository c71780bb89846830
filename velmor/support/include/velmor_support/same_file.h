// Whether two names lead to one file, for tools that refuse an output (or a
// log) that names a file their run reads or writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor_support {

// The file a name leads to once symbolic links are followed. A name that
// exists is its file's device and inode; a name that does not exist yet is
// the device and inode of the folder it would be made in and its last
// component, so that "./x.dcm", "x.dcm" and "alias/x.dcm" (alias a link to
// the folder) are one file before it is made, and "sub/x.dcm" is another.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string last_component;  // empty for a name that exists

    bool operator==(const FileIdentity &other) const {
        return device == other.device && inode == other.inode && last_component == other.last_component;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// What `name` leads to; nothing when neither the name nor the folder it
// would be made in can be examined (such a name is compared as a text).
std::optional<FileIdentity> file_identity(const std::string &name);

// A name with the file it leads to, looked up once: for comparing one name
// with many.
struct NamedFile {
    NamedFile() = default;
    explicit NamedFile(std::string name);
    std::string name;
    std::optional<FileIdentity> identity;

    // Both lead to the same file; when either cannot be examined, the two
    // are the same only when their texts are.
    bool same_as(const NamedFile &other) const;
};

// True when both names lead to the same file (NamedFile::same_as).
bool same_file(const std::string &first, const std::string &second);

// A file one run reads or writes, with the role it plays in the run as a
// message names it ("input file", "log file").
struct RunFile {
    std::string role;
    std::string name;
};

// The first of `files` that `name` leads to, or null. The one check every
// tool makes before it creates, empties or replaces a file: the file must be
// none of the others its run reads or writes.
const RunFile *find_same_file(const std::string &name, const std::vector<RunFile> &files);

}  // namespace velmor_support

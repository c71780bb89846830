#include "output_clash.h"

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "velmor_support/same_file.h"

namespace brenlo {

namespace {

using velmor_support::NamedFile;
using velmor_support::RunFile;

// Files of earlier conversions, found by the file a name leads to. Each is
// looked up once, when the check after its own conversion needs it: by then
// its conversion has made (or replaced) it, so a command file of many lines
// costs one look-up per file, not one per file and line.
class EarlierFiles {
public:
    void add(std::string role, std::string name) { pending_.push_back({std::move(role), std::move(name)}); }

    // The earlier file `named` leads to (by NamedFile::same_as), or null.
    const RunFile *find(const NamedFile &named) {
        resolve_pending();
        if (named.identity) {
            const auto found = by_identity_.find(key_of(*named.identity));
            if (found != by_identity_.end()) return &found->second;
            const auto unknown = unidentified_by_text_.find(named.name);
            return unknown != unidentified_by_text_.end() ? &unknown->second : nullptr;
        }
        const auto found = by_text_.find(named.name);
        return found != by_text_.end() ? &found->second : nullptr;
    }

private:
    using Key = std::tuple<uint64_t, uint64_t, std::string>;
    static Key key_of(const velmor_support::FileIdentity &identity) {
        return {identity.device, identity.inode, identity.last_component};
    }
    void resolve_pending() {
        for (RunFile &file : pending_) {
            const NamedFile named(file.name);
            by_text_.emplace(file.name, file);
            if (named.identity) by_identity_.emplace(key_of(*named.identity), file);
            else unidentified_by_text_.emplace(file.name, file);
        }
        pending_.clear();
    }

    std::vector<RunFile> pending_;
    std::map<Key, RunFile> by_identity_;
    std::map<std::string, RunFile> by_text_;               // every file
    std::map<std::string, RunFile> unidentified_by_text_;  // those that could not be examined
};

// The logs of earlier conversions, and every other file they read or wrote.
EarlierFiles &earlier_logs() {
    static EarlierFiles files;
    return files;
}
EarlierFiles &earlier_others() {
    static EarlierFiles files;
    return files;
}

std::string clash_message(const std::string &name, const char *role, const RunFile &other) {
    return name + " and " + other.name + ": the " + role + " and the " + other.role +
           " are the same file; nothing converted\n";
}

}  // namespace

std::string find_output_clash(const ConversionFiles &files) {
    const struct {
        const std::string *name;
        const char *role;
    } roles[] = {{&files.input, "input file"},
                 {&files.command_file, "command file"},
                 {&files.output, "output file"},
                 {&files.log, "log file"}};
    for (size_t i = 0; i < std::size(roles); ++i) {
        const std::string &name = *roles[i].name;
        if (name.empty()) continue;
        std::vector<RunFile> later;
        for (size_t j = i + 1; j < std::size(roles); ++j) later.push_back({roles[j].role, *roles[j].name});
        if (const RunFile *same = velmor_support::find_same_file(name, later))
            return clash_message(name, roles[i].role, *same);
    }
    // A log may be named again by a later line (the stream moves back to
    // it), but it must not be a file an earlier line read or wrote, nor may
    // an output be an earlier line's log.
    if (!files.log.empty())
        if (const RunFile *same = earlier_others().find(NamedFile(files.log)))
            return clash_message(files.log, "log file", *same);
    if (!files.output.empty())
        if (const RunFile *same = earlier_logs().find(NamedFile(files.output)))
            return clash_message(files.output, "output file", *same);
    return std::string();
}

void remember_conversion_files(const ConversionFiles &files) {
    if (!files.log.empty()) earlier_logs().add("log file of an earlier line", files.log);
    for (const auto &[name, role] : {std::make_pair(&files.input, "input file of an earlier line"),
                                     std::make_pair(&files.output, "output file of an earlier line")})
        if (!name->empty()) earlier_others().add(role, *name);
}

void remember_kept_pixel_copy(const std::string &copy) {
    earlier_others().add("pixel data copy of an earlier line", copy);
}

}  // namespace brenlo

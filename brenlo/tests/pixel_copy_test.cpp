// The '_' pixel copy never replaces a file: it goes under its own name when
// nothing is there, is the file already there when that holds exactly its
// bytes, and otherwise goes under a fresh name for the one conversion. No
// conversion is refused for the copy's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "brenlo_run.h"

using namespace brenlo_test;
using namespace velmor_testing;

namespace {

// The little-endian samples every copy of ct16 holds: those of type 2.
std::string ct16_copy() {
    const std::string little = read_file(fixture("ct16_type2.acr"));
    return little.substr(little.size() - 5 * 4 * 2);
}

struct Stamp {
    ino_t inode = 0;
    int64_t modified = 0;
};

bool is_link(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

Stamp stamp_of(const std::string &path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};
    return {info.st_ino, int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// What stands at the copy's name before the run.
enum class Before { nothing, earlier_copy, unrelated_file, copy_of_another_input, link };

struct CopyCase {
    const char *name;
    const char *fixture;             // the input's bytes
    const char *input;               // its name in the folder
    std::vector<std::string> rest;   // the other arguments, names in the folder
    const char *copy;                // the copy's name
    Before before;
    bool copy_stays;  // the copy's name holds this input's copy after the run
    bool warns;       // the copy went under a fresh name, with a warning
};

TEST(PixelCopy, NeverReplacesAFileNorRefusesAConversion) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    const CopyCase cases[] = {
        {"nothing_there", "ct16_type3.acr", "sw.acr", {"-o", "out.dcm"}, "_w.acr", Before::nothing, true, false},
        {"earlier_copy_reused", "ct16_type3.acr", "sw.acr", {"-o", "out.dcm"}, "_w.acr", Before::earlier_copy,
         true, false},
        {"unrelated_file", "ct16_type3.acr", "sw.acr", {"-o", "out.dcm"}, "_w.acr", Before::unrelated_file, false,
         true},
        {"copy_of_another_input", "ct16_type1.acr", "1.acr", {"-o", "1.dcm"}, "_.acr",
         Before::copy_of_another_input, false, true},
        {"link", "ct16_type3.acr", "sw.acr", {"-o", "out.dcm"}, "_w.acr", Before::link, false, true},
        {"output_named_like_the_copy", "ct16_type1.acr", "zz.acr", {"-o", "_z.acr"}, "_z.acr", Before::nothing,
         false, true},
        {"log_named_like_the_copy", "ct16_type3.acr", "sw.acr", {"-o", "out.dcm", "-l", "_w.acr"}, "_w.acr",
         Before::nothing, false, true},
        {"input_named_like_its_copy", "ct16_type3.acr", "_w.acr", {"-o", "out.dcm"}, "_w.acr", Before::nothing,
         false, true},
        // Big endian with 16-bit cells needs no copy at all.
        {"big_endian_input_named_like_a_copy", "ct16_type0.acr", "_c0.acr", {"-o", "x.dcm"}, "_c0.acr",
         Before::nothing, false, false},
        {"big_endian_output_named_like_a_copy", "ct16_type0.acr", "zz.acr", {"-o", "_z.acr"}, "_z.acr",
         Before::nothing, false, false},
    };
    for (const CopyCase &c : cases) {
        ScratchDir dir("brenlo");
        ASSERT_TRUE(dir.ok());
        const std::string input = copy_fixture(dir, c.fixture, c.input);
        const std::string copy = dir.file(c.copy);
        switch (c.before) {
        case Before::nothing: break;
        case Before::earlier_copy: write_file(copy, ct16_copy()); break;
        case Before::unrelated_file: write_file(copy, "precious\n"); break;
        case Before::copy_of_another_input: {
            const std::string other = copy_fixture(dir, "mr16_type1.acr", "2.acr");
            ASSERT_EQ(run_brenlo({"-i", other, "-o", dir.file("2.dcm")}).status, 0) << c.name;
            ASSERT_TRUE(file_exists(copy)) << c.name;
            break;
        }
        case Before::link:
            write_file(dir.file("victim"), "victim\n");
            ASSERT_EQ(::symlink("victim", copy.c_str()), 0);
            break;
        }
        std::map<std::string, std::string> files_before;
        for (const std::string &name : velmor_testing::names_in(dir.path()))
            files_before[name] = read_file(dir.file(name));
        const Stamp copy_before = stamp_of(copy);

        std::vector<std::string> arguments{"-i", input};
        for (const std::string &a : c.rest) arguments.push_back(a[0] == '-' ? a : dir.file(a));
        const RunResult run = run_brenlo(arguments);
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        const std::string output = arguments[3];
        const std::string log = c.rest.size() > 3 ? dir.file(c.rest[3]) : std::string();
        const std::string messages = log.empty() ? run.err : read_file(log);

        // The output holds the input's samples; no file was replaced.
        const RunResult pixels = run_check({"pixels", fixture(c.fixture), output});
        EXPECT_EQ(pixels.status, 0) << c.name << "\n" << pixels.out << pixels.err;
        for (const auto &[name, bytes] : files_before) {
            EXPECT_EQ(read_file(dir.file(name)), bytes) << c.name << ": " << name;
        }
        if (c.before == Before::link) {
            EXPECT_TRUE(is_link(copy)) << c.name;
        }

        // Nothing left behind but the output, the log and a copy that stays.
        std::vector<std::string> expected_names;
        for (const auto &entry : files_before) expected_names.push_back(entry.first);
        for (const std::string &made : {output, log, c.copy_stays ? copy : std::string()})
            if (!made.empty()) expected_names.push_back(made.substr(dir.path().size() + 1));
        std::sort(expected_names.begin(), expected_names.end());
        expected_names.erase(std::unique(expected_names.begin(), expected_names.end()), expected_names.end());
        EXPECT_EQ(velmor_testing::names_in(dir.path()), expected_names) << c.name;

        if (c.copy_stays) {
            EXPECT_EQ(read_file(copy), ct16_copy()) << c.name;
        }
        if (c.before == Before::earlier_copy) {
            const Stamp after = stamp_of(copy);
            EXPECT_TRUE(after.inode == copy_before.inode && after.modified == copy_before.modified)
                << c.name << ": the earlier copy is reused, not written again";
        }
        const std::string warning = "Warning: " + copy + " is taken by another file; the pixel data copy goes to " +
                                    copy + ".";
        EXPECT_EQ(messages.find(warning) != std::string::npos, c.warns) << c.name << "\n" << messages;
        EXPECT_EQ(messages.find("the same file"), std::string::npos) << c.name << "\n" << messages;
    }
}

// A copy under a fresh name goes also when the conversion fails.
TEST(PixelCopy, FreshCopyIsRemovedWhenTheConversionFails) {
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    const std::string input = copy_fixture(dir, "ct16_type3.acr", "sw.acr");
    write_file(dir.file("_w.acr"), "precious\n");
    const RunResult run = run_brenlo({"-i", input, "-o", dir.file("no/such/folder/out.dcm")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Fatal error at writing DICOM file: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the pixel data copy goes to " + dir.file("_w.acr.")), std::string::npos) << run.err;
    EXPECT_EQ(velmor_testing::names_in(dir.path()), (std::vector<std::string>{"_w.acr", "sw.acr"}));
    EXPECT_EQ(read_file(dir.file("_w.acr")), "precious\n");
}

}  // namespace

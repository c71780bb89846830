// One table of output cases, run against every tool that writes an output
// file (the writers of writers.cpp): new files, replaced files and their
// modes, symbolic links (also to the file the output is made from), devices,
// pipes, places the user may not write, the longest names, a write that fails
// half-way, temporary names already taken, and logs named like a file of the
// run. What a writer writes is
// compared with its output at a plain new name in another folder, made from
// the same input: the cases test where the bytes go, not what they are (each
// tool's own tests check that).
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <set>
#include <string>

#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"
#include "writers.h"

namespace output_cases {
namespace {

using velmor_testing::read_file;
using velmor_testing::write_file;

constexpr uid_t kNobody = 65534;
constexpr int kCannotDropPrivileges = 125;

// How the writer's process is set up before it writes.
struct ChildSetup {
    mode_t umask = 022;
    rlim_t file_size_limit = 0;  // bytes; 0 for none
    bool unprivileged = false;   // run as nobody when the test runs as root
};

std::set<std::string> names_in(const std::string &directory) {
    std::set<std::string> names;
    if (DIR *dir = opendir(directory.c_str())) {
        while (dirent *entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

mode_t mode_of(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// The reading end of a pipe for one writer's run. Both ends are held open
// while the writer runs, so it never waits for a reader nor sees the pipe
// closed; the outputs are small enough to fit the pipe's buffer. What was
// sent is read once the writer has ended (nothing, if it never opened the
// pipe), so a writer that replaces the pipe cannot leave the test waiting.
class PipeReader {
public:
    explicit PipeReader(const std::string &path)
        : read_end_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          write_end_(read_end_ >= 0 ? ::open(path.c_str(), O_WRONLY | O_CLOEXEC) : -1) {}
    ~PipeReader() {
        if (read_end_ >= 0) ::close(read_end_);
        if (write_end_ >= 0) ::close(write_end_);
    }
    bool ok() const { return read_end_ >= 0 && write_end_ >= 0; }
    std::string received() const {
        std::string bytes;
        char block[65536];
        for (ssize_t got; (got = ::read(read_end_, block, sizeof block)) > 0;) bytes.append(block, size_t(got));
        return bytes;
    }

private:
    int read_end_, write_end_;
};

// One writer in one case: a scratch folder "case" holding the input, and the
// writer's runs in child processes.
class CaseRun {
public:
    explicit CaseRun(const Writer &writer) : writer(writer) {
        dir = scratch.file("case");
        if (scratch.ok() && ::mkdir(dir.c_str(), 0755) == 0) input = writer.make_input(dir);
        log = scratch.file("log");
    }

    bool ready() const { return !input.empty(); }
    std::string at(const std::string &name) const { return dir + "/" + name; }

    // Runs the writer for the output `name` in the case folder; its exit status.
    int write(const std::string &name, const ChildSetup &setup = ChildSetup()) {
        return run(at(name), setup);
    }
    // The same with the log file `log` (a path).
    int write_logged(const std::string &name, const std::string &log_file) {
        return run(at(name), ChildSetup(), log_file);
    }

    // What the writer writes, from the same input, at the same name in a
    // folder of its own.
    std::string reference(const std::string &name) {
        const std::string folder = scratch.file("reference" + std::to_string(references_++));
        if (::mkdir(folder.c_str(), 0755) != 0) return std::string();
        return run(folder + "/" + name, ChildSetup()) == 0 ? read_file(folder + "/" + name)
                                                           : std::string();
    }

    // The case folder holds nothing but the input, the target, the files a
    // run writes beside it and `extra`: no temporary file was left behind.
    void expect_only(const std::string &target, std::set<std::string> extra = {}) const {
        extra.insert(target);
        extra.insert(input.substr(input.rfind('/') + 1));
        for (const std::string &companion : writer.companions(target)) extra.insert(companion);
        for (const std::string &name : names_in(dir))
            EXPECT_TRUE(extra.count(name)) << "left behind: " << name;
    }

    std::string log_text() const { return read_file(log); }

    // Makes the scratch folders passable for nobody, who runs the unprivileged cases.
    void open_to_others() const {
        ::chmod(scratch.path().c_str(), 0755);
        ::chmod(dir.c_str(), 0755);
    }

    const Writer &writer;
    velmor_testing::ScratchDir scratch{"output_cases"};
    std::string dir, input, log;

private:
    int run(const std::string &target, const ChildSetup &setup, const std::string &log_file = std::string()) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const int nothing = ::open("/dev/null", O_RDONLY);
            if (out < 0 || nothing < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::dup2(nothing, 0) < 0)
                ::_exit(126);
            ::alarm(60);  // a writer stuck on a pipe ends, failing the case
            ::umask(setup.umask);
            if (setup.file_size_limit) {
                // Writes past the limit fail with EFBIG instead of ending the process.
                std::signal(SIGXFSZ, SIG_IGN);
                const struct rlimit limit = {setup.file_size_limit, setup.file_size_limit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
            }
            if (setup.unprivileged && ::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(kCannotDropPrivileges);
            ::_exit((log_file.empty() ? writer.write(input, target)
                                      : writer.write_logged(input, target, log_file)) &
                    0xFF);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    int references_ = 0;
};

// The output's name for a case: `stem` with the writer's ending.
std::string target_of(const Writer &writer, const std::string &stem = "out") {
    return writer.target_name(stem);
}

void new_file(CaseRun &run) {
    const std::string target = target_of(run.writer);
    const std::string expected = run.reference(target);
    ASSERT_FALSE(expected.empty()) << run.log_text();
    ChildSetup setup;
    setup.umask = 027;
    ASSERT_EQ(run.write(target, setup), 0) << run.log_text();
    EXPECT_TRUE(same_output(run.writer, read_file(run.at(target)), expected));
    EXPECT_EQ(mode_of(run.at(target)) & 07777, 0640u) << "the mode the umask leaves";
    run.expect_only(target);
}

void replaced_file_keeps_its_mode(CaseRun &run) {
    const std::string target = target_of(run.writer);
    const std::string expected = run.reference(target);
    ASSERT_TRUE(write_file(run.at(target), "old"));
    ASSERT_EQ(::chmod(run.at(target).c_str(), 0600), 0);
    ASSERT_EQ(run.write(target), 0) << run.log_text();
    if (run.writer.never_replaces) {
        EXPECT_EQ(read_file(run.at(target)), "old");
    } else {
        EXPECT_TRUE(same_output(run.writer, read_file(run.at(target)), expected));
    }
    EXPECT_EQ(mode_of(run.at(target)) & 07777, 0600u);
    run.expect_only(target);
}

// A link to a file (`existing`) or to a name still free: the link stays, the
// file it names gets the bytes (or, for an output that never replaces a
// file, stays as it was).
void link_case(CaseRun &run, bool existing) {
    const std::string target = target_of(run.writer);
    const std::string expected = run.reference(target);
    ASSERT_EQ(::mkdir(run.at("real").c_str(), 0755), 0);
    if (existing) {
        ASSERT_TRUE(write_file(run.at("real/" + target), "old"));
        ASSERT_EQ(::chmod(run.at("real/" + target).c_str(), 0600), 0);
    }
    ASSERT_EQ(::symlink(("real/" + target).c_str(), run.at(target).c_str()), 0);
    ASSERT_EQ(run.write(target), 0) << run.log_text();
    EXPECT_TRUE(S_ISLNK(mode_of(run.at(target)))) << "the link stays a link";
    if (run.writer.never_replaces) {
        // The link holds the name: nothing is written through it.
        EXPECT_EQ(names_in(run.at("real")), existing ? std::set<std::string>{target} : std::set<std::string>{});
        if (existing) {
            EXPECT_EQ(read_file(run.at("real/" + target)), "old");
        }
    } else {
        EXPECT_TRUE(same_output(run.writer, read_file(run.at("real/" + target)), expected));
        EXPECT_EQ(names_in(run.at("real")), std::set<std::string>{target});
    }
    if (existing) {
        EXPECT_EQ(mode_of(run.at("real/" + target)) & 07777, 0600u);
    }
    run.expect_only(target, {"real"});
}

void link_to_a_file(CaseRun &run) { link_case(run, true); }
void link_to_a_new_file(CaseRun &run) { link_case(run, false); }

// The output names, through a link, the file its bytes are read from: a
// save over its own source works; an output that never replaces a file goes
// elsewhere; any other tool refuses and keeps it.
void link_to_the_input(CaseRun &run) {
    const std::string target = target_of(run.writer);
    const std::string expected = run.reference(target);
    const std::string original = read_file(run.input);
    ASSERT_EQ(::symlink(run.input.c_str(), run.at(target).c_str()), 0);
    const int status = run.write(target);
    EXPECT_TRUE(S_ISLNK(mode_of(run.at(target))));
    if (run.writer.writes_over_its_input) {
        EXPECT_EQ(status, 0) << run.log_text();
        EXPECT_TRUE(same_output(run.writer, read_file(run.input), expected));
    } else if (run.writer.never_replaces) {
        EXPECT_EQ(status, 0) << run.log_text();
        EXPECT_TRUE(read_file(run.input) == original);
    } else {
        EXPECT_NE(status, 0);
        EXPECT_TRUE(read_file(run.input) == original);
    }
    run.expect_only(target);
}

void device(CaseRun &run) {
    if (run.writer.read_back_beside_input)
        GTEST_SKIP() << "the output is read back as the pixel data of the run's other output; a device cannot "
                        "hand back what was written to it";
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    const std::string target = target_of(run.writer);
    // The null device, under a name of the scratch folder.
    const dev_t null_device = makedev(1, 3);
    ASSERT_EQ(::mknod(run.at(target).c_str(), S_IFCHR | 0666, null_device), 0);
    ASSERT_EQ(run.write(target), 0) << run.log_text();
    struct stat info {};
    ASSERT_EQ(::lstat(run.at(target).c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device node stays";
    EXPECT_EQ(info.st_rdev, null_device);
    run.expect_only(target);
}

void pipe(CaseRun &run) {
    if (run.writer.read_back_beside_input)
        GTEST_SKIP() << "the output is read back as the pixel data of the run's other output; a pipe cannot "
                        "hand back what was written to it";
    const std::string target = target_of(run.writer);
    const std::string expected = run.reference(target);
    ASSERT_LT(expected.size(), 65536u) << "more than a pipe holds";
    ASSERT_EQ(::mkfifo(run.at(target).c_str(), 0644), 0);
    PipeReader pipe_end(run.at(target));
    ASSERT_TRUE(pipe_end.ok());
    ASSERT_EQ(run.write(target), 0) << run.log_text();
    const std::string bytes = pipe_end.received();
    EXPECT_TRUE(same_output(run.writer, bytes, expected)) << bytes.size() << " bytes through the pipe";
    EXPECT_TRUE(S_ISFIFO(mode_of(run.at(target))));
    run.expect_only(target);
}

// Run as a user who may not write there (nobody, when the test runs as root).
int write_unprivileged(CaseRun &run, const std::string &target) {
    ChildSetup setup;
    setup.unprivileged = true;
    run.open_to_others();
    return run.write(target, setup);
}

void expect_refused(CaseRun &run, int status) {
    if (run.writer.refusal_fails) {
        EXPECT_NE(status, 0) << run.log_text();
    } else {
        EXPECT_EQ(status, 0) << run.log_text();
    }
}

void unwritable_directory(CaseRun &run) {
    if (run.writer.read_back_beside_input)
        GTEST_SKIP() << "the output goes to its input's folder, and the writer's user cannot place an input in a "
                        "folder it may not write";
    const std::string target = target_of(run.writer);
    ASSERT_EQ(::mkdir(run.at("locked").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(run.at("locked").c_str(), 0555), 0);
    const int status = write_unprivileged(run, "locked/" + target);
    if (status == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as nobody";
    if (status == kCannotStartProgram)
        GTEST_SKIP() << "nobody cannot start the writer's program (a folder above the build is closed to others)";
    expect_refused(run, status);
    EXPECT_EQ(names_in(run.at("locked")), std::set<std::string>{});
    run.expect_only(target, {"locked"});
}

void read_only_file(CaseRun &run) {
    const std::string target = target_of(run.writer);
    ASSERT_TRUE(write_file(run.at(target), "old"));
    ASSERT_EQ(::chmod(run.at(target).c_str(), 0444), 0);
    // The folder is open to all: only the file's own mode stands in the way.
    const int status = write_unprivileged(run, target);
    ASSERT_EQ(::chmod(run.dir.c_str(), 0777), 0);
    if (status == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as nobody";
    if (status == kCannotStartProgram)
        GTEST_SKIP() << "nobody cannot start the writer's program (a folder above the build is closed to others)";
    expect_refused(run, status);
    EXPECT_EQ(read_file(run.at(target)), "old");
    EXPECT_EQ(mode_of(run.at(target)) & 07777, 0444u);
    run.expect_only(target);
}

void longest_name(CaseRun &run) {
    if (target_of(run.writer, "a") == target_of(run.writer, "b"))
        GTEST_SKIP() << "the writer's output has a fixed name";
    if (run.writer.read_back_beside_input)
        GTEST_SKIP() << "the output is named from its input, whose path then passes the 255 characters the "
                        "ACR-NEMA reader's pixel reference holds, so the input is refused";
    // 255 bytes, the longest file name Linux file systems take.
    const std::string target =
        target_of(run.writer, std::string(255 - target_of(run.writer, "").size(), 'n'));
    ASSERT_EQ(target.size(), 255u);
    const std::string expected = run.reference(target);
    ASSERT_FALSE(expected.empty()) << run.log_text();
    ASSERT_TRUE(write_file(run.at(target), "old"));
    ASSERT_EQ(run.write(target), 0) << run.log_text();
    EXPECT_TRUE(same_output(run.writer, read_file(run.at(target)), expected));
    run.expect_only(target);
}

void failed_write_keeps_the_old_file(CaseRun &run) {
    const std::string target = target_of(run.writer);
    constexpr rlim_t kLimit = 64;
    ASSERT_GT(run.reference(target).size(), kLimit) << "the output must outgrow the limit";
    ASSERT_TRUE(write_file(run.at(target), "old"));
    ChildSetup setup;
    setup.file_size_limit = kLimit;  // writes past it fail (EFBIG), a real failed write
    EXPECT_NE(run.write(target, setup), 0) << run.log_text();
    EXPECT_EQ(read_file(run.at(target)), "old");
    run.expect_only(target);
}

// What may stand under a name a writer would like for its temporary file
// ("_" in place of the first character, the ACR-NEMA save's): left alone.
void temporary_name_taken(CaseRun &run, const std::string &holder) {
    const std::string target = target_of(run.writer);
    if (target[0] == '_')
        GTEST_SKIP() << "the output's own name starts with '_': it is itself the name taken";
    const std::string expected = run.reference(target);
    const std::string taken = "_" + target.substr(1);
    ASSERT_TRUE(write_file(run.at(target), "old"));
    ASSERT_TRUE(write_file(run.at("victim"), "victim"));
    const bool made = holder == "file"        ? write_file(run.at(taken), "unrelated")
                      : holder == "directory" ? ::mkdir(run.at(taken).c_str(), 0755) == 0
                                              : ::symlink("victim", run.at(taken).c_str()) == 0;
    ASSERT_TRUE(made) << holder;
    ASSERT_EQ(run.write(target), 0) << run.log_text();
    EXPECT_TRUE(same_output(run.writer, read_file(run.at(target)), expected));
    EXPECT_EQ(read_file(run.at("victim")), "victim");
    const mode_t kind = mode_of(run.at(taken));
    EXPECT_TRUE(holder == "file"        ? S_ISREG(kind) && read_file(run.at(taken)) == "unrelated"
                : holder == "directory" ? S_ISDIR(kind)
                                        : S_ISLNK(kind))
        << "what held the name is left as it was";
    run.expect_only(target, {taken, "victim"});
}

void temporary_name_is_a_file(CaseRun &run) { temporary_name_taken(run, "file"); }
void temporary_name_is_a_directory(CaseRun &run) { temporary_name_taken(run, "directory"); }
void temporary_name_is_a_link(CaseRun &run) { temporary_name_taken(run, "link"); }

// A log is created (or emptied) when it starts, so it is checked first: it
// may be none of the files the run reads or writes, under any of their
// names. The run fails and every file stays as it was; none is made.
enum class LogName { input, output, further_input, output_spelt_another_way };

void log_over_a_file_of_the_run(CaseRun &run, LogName which) {
    if (!run.writer.write_logged) GTEST_SKIP() << "the writer keeps no log";
    if (which == LogName::further_input && !run.writer.further_input)
        GTEST_SKIP() << "the writer reads no further file";
    if ((which == LogName::output || which == LogName::output_spelt_another_way) && run.writer.never_replaces)
        GTEST_SKIP() << "the output yields its name to any file, a log among them";
    const std::string target = target_of(run.writer);
    std::set<std::string> extra;
    std::string log_file;
    switch (which) {
    case LogName::input:
        log_file = run.input;
        break;
    case LogName::output:
        ASSERT_TRUE(write_file(run.at(target), "old"));
        log_file = run.at(target);
        break;
    case LogName::further_input:
        log_file = run.writer.further_input(run.input);
        break;
    case LogName::output_spelt_another_way:
        // A name not made yet, reached through a link to its folder.
        ASSERT_EQ(::symlink(".", run.at("alias").c_str()), 0);
        extra.insert("alias");
        log_file = run.at("alias/" + target);
        break;
    }
    const std::set<std::string> names = names_in(run.dir);
    std::map<std::string, std::string> before;
    for (const std::string &name : names)
        if (S_ISREG(mode_of(run.at(name)))) before[name] = read_file(run.at(name));
    EXPECT_NE(run.write_logged(target, log_file), 0) << run.log_text();
    for (const auto &[name, bytes] : before) EXPECT_EQ(read_file(run.at(name)), bytes) << name;
    EXPECT_EQ(names_in(run.dir), names) << "a file was made";
    run.expect_only(target, extra);
}

void log_named_like_the_input(CaseRun &run) { log_over_a_file_of_the_run(run, LogName::input); }
void log_named_like_the_output(CaseRun &run) { log_over_a_file_of_the_run(run, LogName::output); }
void log_named_like_a_further_input(CaseRun &run) { log_over_a_file_of_the_run(run, LogName::further_input); }
void log_named_like_the_output_spelt_another_way(CaseRun &run) {
    log_over_a_file_of_the_run(run, LogName::output_spelt_another_way);
}

struct Case {
    const char *name;
    void (*run)(CaseRun &);
};

const Case kCases[] = {
    {"new_file", new_file},
    {"replaced_file_keeps_its_mode", replaced_file_keeps_its_mode},
    {"link_to_a_file", link_to_a_file},
    {"link_to_a_new_file", link_to_a_new_file},
    {"link_to_the_input", link_to_the_input},
    {"device", device},
    {"pipe", pipe},
    {"unwritable_directory", unwritable_directory},
    {"read_only_file", read_only_file},
    {"longest_name", longest_name},
    {"failed_write_keeps_the_old_file", failed_write_keeps_the_old_file},
    {"temporary_name_is_a_file", temporary_name_is_a_file},
    {"temporary_name_is_a_directory", temporary_name_is_a_directory},
    {"temporary_name_is_a_link", temporary_name_is_a_link},
    {"log_named_like_the_input", log_named_like_the_input},
    {"log_named_like_the_output", log_named_like_the_output},
    {"log_named_like_a_further_input", log_named_like_a_further_input},
    {"log_named_like_the_output_spelt_another_way", log_named_like_the_output_spelt_another_way},
};

class OutputCase : public ::testing::TestWithParam<std::tuple<Writer, Case>> {};

TEST_P(OutputCase, Holds) {
    CaseRun run(std::get<0>(GetParam()));
    ASSERT_TRUE(run.ready()) << "the writer's input could not be made";
    std::get<1>(GetParam()).run(run);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWriter, OutputCase, ::testing::Combine(::testing::ValuesIn(writers()), ::testing::ValuesIn(kCases)),
    [](const ::testing::TestParamInfo<OutputCase::ParamType> &info) {
        return std::string(std::get<0>(info.param).name) + "__" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace output_cases

// The option scanner: letters in order, arguments attached or in the next
// word, unknown letters, argument files, and the raw mode of the lister.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "velmor.h"
#include "velmor_testing/scratch_dir.h"

namespace {

struct Scan {
    std::vector<std::string> results;  // "x" or "x=arg"; "!" for GETOPT1_UNKNOWN
    int optind = 0;
};

Scan scan(std::vector<std::string> words, const char *options) {
    words.insert(words.begin(), "prog");
    std::vector<char *> argv;
    for (auto &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    Getopt1State state;
    initgetopt1(&state);
    Scan result;
    int c;
    while ((c = getopt1(&state, int(words.size()), argv.data(), options)) != -1) {
        std::string entry = c == GETOPT1_UNKNOWN ? "!" : std::string(1, char(c));
        if (state.optarg) entry += "=" + std::string(state.optarg);
        result.results.push_back(entry);
    }
    result.optind = state.optind;
    EXPECT_EQ(getopt1(&state, int(words.size()), argv.data(), options), -1)
        << "a finished scan stays finished";
    return result;
}

struct Case {
    std::vector<std::string> words;
    const char *options;
    std::vector<std::string> expected;
    int optind;
};

TEST(OptionScanner, TableOfCommandLines) {
    const std::vector<Case> cases = {
        {{"-ia.dcm", "-o", "b.hdr"}, "i:o:d:h", {"i=a.dcm", "o=b.hdr"}, 4},
        {{"-h", "-i"}, "i:h", {"h", "!"}, 3},                 // missing argument
        {{"-x", "-?"}, "?hV", {"!", "?"}, 3},                 // unknown letter is not '?'
        {{"-V", "-h"}, "?hV", {"V", "h"}, 3},
        {{"-sp"}, "sp", {"s", "p"}, 2},                       // grouped letters
        {{"-ia", "extra"}, "i:", {"i=a"}, 2},                 // a word left over
        {{"-ia", "--", "-ob"}, "i:o:", {"i=a"}, 3},
        {{"-v31", "-lrun.log"}, "v:l:", {"v=31", "l=run.log"}, 3},
        {{}, "i:", {}, 1},
        {{"-"}, "i:", {}, 1},                                 // a lone dash is a word
    };
    for (const Case &c : cases) {
        const Scan result = scan(c.words, c.options);
        EXPECT_EQ(result.results, c.expected) << "options " << c.options;
        EXPECT_EQ(result.optind, c.optind) << "options " << c.options;
    }
}

TEST(OptionScanner, RawModeReturnsEachWordsLetterAndRest) {
    // The lister reads "-f -gc -ec -DE" by switching to the empty option string.
    std::vector<std::string> words = {"prog", "-f", "-gc", "-ec", "-DE", "-x"};
    std::vector<char *> argv;
    for (auto &word : words) argv.push_back(word.data());
    Getopt1State state;
    initgetopt1(&state);
    ASSERT_EQ(getopt1(&state, int(argv.size()), argv.data(), "?hVi:o:v:l:f"), 'f');
    std::vector<std::string> seen;
    int c;
    while ((c = getopt1(&state, int(argv.size()), argv.data(), "")) != -1)
        seen.push_back(std::string(1, char(c)) + state.optarg);
    EXPECT_EQ(seen, (std::vector<std::string>{"gc", "ec", "DE", "x"}));
    EXPECT_EQ(state.optind, int(argv.size()));
}

TEST(OptionScanner, ArgumentFilesExpandInPlace) {
    const velmor_testing::ScratchDir scratch;
    const std::string path = scratch.file("velmor_args.txt");
    {
        std::ofstream file(path);
        file << "-ia.dcm -ob.txt\n\n  -v3  \n\"-lmy log.txt\"\n";
    }
    const Scan result = scan({"-V", "@" + path, "-h"}, "?hVi:o:v:l:");
    EXPECT_EQ(result.results, (std::vector<std::string>{"V", "i=a.dcm", "o=b.txt", "v=3",
                                                        "l=my log.txt", "h"}));
    EXPECT_EQ(result.optind, 4);

    // A word left over inside an argument file is still a word left over.
    {
        std::ofstream file(path);
        file << "-ia.dcm stray\n";
    }
    const Scan leftover = scan({"@" + path}, "i:");
    EXPECT_LT(leftover.optind, 2);
    std::remove(path.c_str());
}

TEST(OptionScanner, UnreadableArgumentFileIsAnUnknownOption) {
    const Scan result = scan({"@/nonexistent/args.txt", "-h"}, "h");
    EXPECT_EQ(result.results, (std::vector<std::string>{"!", "h"}));
}

TEST(OptionScanner, ArgumentFilesThatCannotBeReadWholeAreUnknownOptions) {
    // A directory, a device without end and a file past the size bound: each
    // is one unknown option, read without an exception and without hanging.
    const velmor_testing::ScratchDir scratch;
    const std::string big = scratch.file("velmor_big_args.txt");
    {
        std::ofstream file(big);
        const std::string line(1023, 'x');
        for (int i = 0; i < 1100; ++i) file << line << '\n';  // just over 1 MiB
    }
    for (const std::string &word : {std::string("@/"), std::string("@/dev/zero"), "@" + big}) {
        const Scan result = scan({word, "-h"}, "h");
        EXPECT_EQ(result.results, (std::vector<std::string>{"!", "h"})) << word;
    }
    std::remove(big.c_str());
}

TEST(OptionScanner, ArgumentFilesNamingEachOtherManyTimesEnd) {
    // Each file names itself 200 times: without a bound on what is read in
    // all, the expansion would grow as 200 to the power of the depth.
    const velmor_testing::ScratchDir scratch;
    const std::string path = scratch.file("velmor_fanout.txt");
    {
        std::ofstream file(path);
        for (int i = 0; i < 200; ++i) file << "@" << path << "\n";
    }
    const Scan result = scan({"@" + path, "-h"}, "h");
    ASSERT_FALSE(result.results.empty());
    EXPECT_EQ(result.results.front(), "!");
    std::remove(path.c_str());
}

TEST(OptionScanner, SelfReferencingArgumentFileEnds) {
    const velmor_testing::ScratchDir scratch;
    const std::string path = scratch.file("velmor_loop.txt");
    {
        std::ofstream file(path);
        file << "-h @" << path << "\n";
    }
    const Scan result = scan({"@" + path}, "h");
    ASSERT_FALSE(result.results.empty());
    EXPECT_EQ(result.results.back(), "!");
    std::remove(path.c_str());
}

}  // namespace

namespace {

// Callers keep option arguments as pointers (classic getopt style) and use
// them after the scan: they must stay valid once getopt1 has returned -1.
TEST(OptionScanner, ArgumentsStayValidAfterTheScanEnds) {
    const velmor_testing::ScratchDir scratch;
    const std::string path = scratch.file("velmor_kept_args.txt");
    {
        std::ofstream file(path);
        file << "-ofrom_file.txt\n";
    }
    std::vector<std::string> words = {"prog", "-ia.dcm", "-l", "run.log", "@" + path};
    std::vector<char *> argv;
    for (auto &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    Getopt1State state;
    initgetopt1(&state);
    const char *input = nullptr, *log = nullptr, *output = nullptr;
    int c;
    while ((c = getopt1(&state, int(words.size()), argv.data(), "i:o:l:")) != -1) {
        if (c == 'i') input = state.optarg;
        if (c == 'l') log = state.optarg;
        if (c == 'o') output = state.optarg;
    }
    std::remove(path.c_str());
    ASSERT_NE(input, nullptr);
    ASSERT_NE(log, nullptr);
    ASSERT_NE(output, nullptr);
    // Words typed on the command line are handed out in place.
    EXPECT_EQ(input, argv[1] + 2);
    EXPECT_EQ(log, argv[3]);
    EXPECT_STREQ(input, "a.dcm");
    EXPECT_STREQ(log, "run.log");
    EXPECT_STREQ(output, "from_file.txt");
}

}  // namespace

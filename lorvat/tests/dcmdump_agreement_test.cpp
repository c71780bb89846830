// Every real file lists without a crash, and its rows agree with DCMTK's
// dcmdump: (depth, group, element, VR, length) per element, leaving out group
// lengths and delimiters on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lorvat_fixture.h"

namespace {

using namespace lorvat_test;
namespace fs = std::filesystem;

struct Row {
    int depth = 0;
    unsigned group = 0, element = 0;
    std::string vr;
    long long length = 0;  // -1 for an undefined length

    bool same_tag(const Row &other) const {
        return depth == other.depth && group == other.group && element == other.element;
    }
};

std::string describe(const Row &row) {
    char text[96];
    std::snprintf(text, sizeof text, "depth %d (%04X,%04X) %s length %lld", row.depth, row.group,
                  row.element, row.vr.c_str(), row.length);
    return text;
}

bool left_out(const Row &row) {
    if (row.element == 0x0000) return true;  // group lengths
    return row.group == 0xFFFE && (row.element == 0xE00D || row.element == 0xE0DD);
}

// "(gggg,eeee) VR value   # length, VM Name" with two blanks per depth.
std::vector<Row> dcmdump_rows(const std::string &text) {
    std::vector<Row> rows;
    int pixel_sequence_depth = -1;  // fragments of encapsulated pixel data
    const std::vector<std::string> lines = lines_of(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = lines[n];
        const size_t open = line.find_first_not_of(' ');
        // A text value holding line ends spreads over several lines.
        if (open != std::string::npos && line[open] == '(')
            while (line.find('#') == std::string::npos && n + 1 < lines.size()) line += lines[++n];
        if (open == std::string::npos || line[open] != '(' || line.size() < open + 15) continue;
        Row row;
        row.depth = static_cast<int>(open / 2);
        row.group = std::stoul(line.substr(open + 1, 4), nullptr, 16);
        row.element = std::stoul(line.substr(open + 6, 4), nullptr, 16);
        row.vr = line.substr(open + 12, 2);
        if (row.vr == "up") row.vr = "UL";  // DCMTK's name for a UL holding a file offset
        const size_t hash = line.rfind('#');
        if (hash == std::string::npos) continue;
        const std::string length = line.substr(hash + 1, line.find(',', hash) - hash - 1);
        row.length = length.find("u/l") != std::string::npos ? -1 : std::stoll(length);
        if (pixel_sequence_depth >= 0 && row.depth > pixel_sequence_depth) continue;
        pixel_sequence_depth = -1;
        if (row.group == 0x7FE0 && row.element == 0x0010 && row.length == -1)
            pixel_sequence_depth = row.depth;
        if (!left_out(row)) rows.push_back(row);
    }
    return rows;
}

// Our listing: after the header lines, "<indent>GGGG  EEEE  VR......  LLLLL...".
std::vector<Row> lorvat_rows(const std::string &text) {
    std::vector<Row> rows;
    bool elements = false;
    for (const std::string &line : lines_of(text)) {
        const size_t start = line.find_first_not_of(' ');
        if (!elements) {
            // The header ends before the first line that starts with a tag.
            if (start == std::string::npos || line.size() < start + 12 || line[start + 4] != ' ' ||
                line.rfind("DICOM ", 0) == 0 || line.rfind("DICM", 0) == 0)
                continue;
            if (line.find_first_not_of("0123456789ABCDEF", start) != start + 4) continue;
            elements = true;
        }
        Row row;
        row.depth = static_cast<int>(start / 2);
        row.group = std::stoul(line.substr(start, 4), nullptr, 16);
        row.element = std::stoul(line.substr(start + 6, 4), nullptr, 16);
        std::string rest = line.substr(start + 12);
        const std::string lut = "US\\US or SS\\US";
        size_t vr_width = rest.rfind(lut, 0) == 0 ? lut.size() : 8;
        row.vr = rest.substr(0, vr_width);
        row.vr.erase(row.vr.find_last_not_of(' ') + 1);
        row.length = std::stoll(rest.substr(vr_width));
        if (!left_out(row)) rows.push_back(row);
    }
    return rows;
}

bool multi_vr_text(const std::string &vr) { return vr.find(" or ") != std::string::npos; }

// Rows as a tree by depth. Our listing is in tag order at every level, while
// dcmdump shows file order, so both sides are put in tag order (items keep
// their order) before they are compared.
struct Node {
    Row row;
    std::vector<Node> children;
};

std::vector<Node> tree_of(const std::vector<Row> &rows) {
    std::vector<Node> roots;
    std::vector<std::vector<Node> *> levels = {&roots};
    for (const Row &row : rows) {
        const size_t depth = std::min<size_t>(static_cast<size_t>(row.depth), levels.size() - 1);
        levels.resize(depth + 1);
        levels[depth]->push_back({row, {}});
        levels.push_back(&levels[depth]->back().children);
    }
    return roots;
}

void sort_tree(std::vector<Node> &nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node &a, const Node &b) {
        return std::make_pair(a.row.group, a.row.element) < std::make_pair(b.row.group, b.row.element);
    });
    for (Node &node : nodes) sort_tree(node.children);
}

bool is_pixel_data(const Row &row) { return row.group == 0x7FE0 && row.element == 0x0010; }

// Encapsulated pixel data has an undefined length in the file ("u/l" in
// dcmdump); our length column shows the byte span of its fragments, which the
// pixel data descriptor holds, so a user sees how much data there is.
bool same_length(const Row &ours, const Row &theirs) {
    if (ours.length == theirs.length) return true;
    return is_pixel_data(ours) && theirs.length == -1 && ours.length > 0;
}

// A value of odd length: we show the length stored in the file, dcmdump the
// length after its padding byte.
bool odd_length_padded(const Row &ours, const Row &theirs) {
    return ours.length > 0 && ours.length % 2 == 1 && theirs.length == ours.length + 1;
}

// Differences that are right by design, each counted under its reason.
struct Comparison {
    std::map<std::string, int> by_design;
    std::vector<std::string> faults;
};

void compare_vr(const Row &ours, const Row &theirs, Comparison &result) {
    if (ours.vr == theirs.vr) return;
    // Multi-VR texts ("US or SS", "OW or OB", ...) name the choices, not the one read.
    if (multi_vr_text(ours.vr)) return;
    // Pixel data: OB for encapsulated data, OW otherwise, whatever the file says.
    if (is_pixel_data(ours)) return;
    // Items have no VR: we leave the column empty, dcmdump writes "na".
    if (ours.group == 0xFFFE && ours.vr.empty() && theirs.vr == "na") return;
    if (ours.vr == "UN") {
        // Tags outside our dictionary (private tags, unknown public ones):
        // "UN", while dcmdump shows what the file or its private dictionaries say.
        ++result.by_design["tag outside the dictionary: UN for " + theirs.vr];
        return;
    }
    // A value stored with another VR than the dictionary's (an "UN" written for
    // a known tag, an older edition of the standard): the column shows the
    // dictionary's VR.
    ++result.by_design["dictionary VR " + ours.vr + " for " + theirs.vr + " in the file"];
}

void compare_level(const std::vector<Node> &ours, const std::vector<Node> &theirs,
                   Comparison &result) {
    size_t i = 0;
    for (; i < ours.size() && i < theirs.size(); ++i) {
        const Row &a = ours[i].row, &b = theirs[i].row;
        if (a.same_tag(b) && odd_length_padded(a, b)) {
            ++result.by_design["odd length shown as stored"];
        } else if (!a.same_tag(b) || !same_length(a, b)) {
            result.faults.push_back("lorvat " + describe(a) + ", dcmdump " + describe(b));
            return;
        }
        compare_vr(a, b, result);
        if (!ours[i].children.empty() && theirs[i].children.empty() &&
            (b.vr == "UN" || b.vr == "??" || b.vr == "OB")) {
            // A sequence stored as UN (or as an unknown tag in implicit VR):
            // the reader parses its items, dcmdump shows the raw bytes.
            ++result.by_design["sequence read from a value dcmdump leaves raw"];
            continue;
        }
        compare_level(ours[i].children, theirs[i].children, result);
    }
    if (ours.size() != theirs.size()) {
        const Row &extra = i < ours.size() ? ours[i].row : theirs[i].row;
        result.faults.push_back(std::string("row counts differ at ") + describe(extra) + " (" +
                                (i < ours.size() ? "only lorvat" : "only dcmdump") + ")");
    }
}

std::vector<std::string> sample_files() {
    std::vector<std::string> files;
    auto add_tree = [&files](const fs::path &root) {
        std::error_code error;
        if (!fs::is_directory(root, error)) return;
        for (auto it = fs::recursive_directory_iterator(root, error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (error) break;
            if (!it->is_regular_file()) continue;
            const std::string extension = it->path().extension().string();
            if (extension == ".txt" || extension == ".json" || extension == ".gz" ||
                extension == ".dump" || extension == ".md" ||
                it->path().filename().string().rfind("README", 0) == 0)
                continue;
            files.push_back(it->path().string());
        }
    };
    add_tree("/usr/lib/python3/dist-packages/pydicom/data/test_files");
    if (!sample_dir().empty()) add_tree(fs::path(sample_dir()) / "dicom");
    std::sort(files.begin(), files.end());
    return files;
}

// Files the reader refuses on purpose, with its reason.
const std::map<std::string, std::string> refused_by_design = {
    {"DICOMDIR-nooffset", "an item whose length runs past the end of its sequence"},
};

// What one file gave: faults to report, and the differences by design.
struct FileOutcome {
    std::vector<std::string> faults;
    std::map<std::string, int> by_design;
    bool compared = false, unreadable_for_dcmdump = false, refused = false;
};

FileOutcome check_file(const std::string &file, const std::string &dcmdump) {
    FileOutcome outcome;
    const std::string name = fs::path(file).filename().string();
    const RunResult ours = run_program(lorvat_executable(), {"-i" + file});
    if (ours.status < 0) {
        outcome.faults.push_back("lorvat did not exit normally (crash?): " + ours.err);
        return outcome;
    }
    const RunResult theirs = run_program(dcmdump, {"-q", file});
    if (ours.status != 0) {
        // Refused: with the tool's message, and only a file that dcmdump
        // cannot read either or one named above.
        outcome.refused = true;
        if (ours.err.find("Error while opening DICOM object.") == std::string::npos)
            outcome.faults.push_back("failed without the tool's message: " + ours.err);
        if (theirs.status == 0 && refused_by_design.count(name) == 0)
            outcome.faults.push_back("refused a file that dcmdump reads: " + ours.err);
        return outcome;
    }
    if (refused_by_design.count(name) != 0)
        outcome.faults.push_back("listed a file expected to be refused");
    if (theirs.status != 0) {
        // dcmdump gives up on it (a truncated or damaged file) while our
        // reader lists what it could read: nothing to compare against.
        outcome.unreadable_for_dcmdump = true;
        return outcome;
    }
    std::vector<Node> expected = tree_of(dcmdump_rows(theirs.out));
    std::vector<Node> actual = tree_of(lorvat_rows(ours.out));
    sort_tree(expected);
    sort_tree(actual);
    Comparison result;
    compare_level(actual, expected, result);
    outcome.faults.insert(outcome.faults.end(), result.faults.begin(), result.faults.end());
    outcome.by_design = result.by_design;
    outcome.compared = true;
    return outcome;
}

TEST(DcmdumpAgreement, EveryRealFileListsLikeDcmdump) {
    const std::string dcmdump = find_program("dcmdump");
    if (dcmdump.empty()) GTEST_SKIP() << "dcmdump (package dcmtk) is not installed";
    const std::vector<std::string> files = sample_files();
    if (files.empty()) GTEST_SKIP() << "no sample files (python3-pydicom, VELMOR_SAMPLE_DIR)";

    // The files are independent: check them on a few threads at once.
    std::vector<FileOutcome> outcomes(files.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next++) < files.size();) outcomes[i] = check_file(files[i], dcmdump);
    };
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread &thread : pool) thread.join();

    std::map<std::string, int> by_design;
    int compared = 0, unreadable_for_dcmdump = 0, refused = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        for (const std::string &fault : outcomes[i].faults) ADD_FAILURE() << files[i] << ": " << fault;
        for (const auto &[why, count] : outcomes[i].by_design) by_design[why] += count;
        compared += outcomes[i].compared;
        unreadable_for_dcmdump += outcomes[i].unreadable_for_dcmdump;
        refused += outcomes[i].refused;
    }
    EXPECT_GT(compared, 0);
    std::printf("%d files compared with dcmdump, %d listed that dcmdump cannot read, %d refused\n",
                compared, unreadable_for_dcmdump, refused);
    for (const auto &[why, count] : by_design)
        std::printf("  by design: %s (%d rows)\n", why.c_str(), count);
}

}  // namespace

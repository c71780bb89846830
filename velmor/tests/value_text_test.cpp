// print_element_value on hand-built nodes of every VR class, and its bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "element_tree/tree.h"
#include "velmor.h"

namespace {

// A node with a tag, an optional VR as read from an explicit-VR file and a
// value; freed at the end of the scope.
class Node {
public:
    // The length decides whether a value is set at all: with 0 the node keeps the state new_node
    // gave it. A null vr_text likewise leaves the VR unset, which makes the printer fall back on
    // the dictionary.
    Node(uint16_t group, uint16_t element, const char *vr_text, const void *bytes, size_t length)
        : node_(velmor::new_node(group, element)) {
        if (vr_text) std::strncpy(node_->vr_text, vr_text, sizeof node_->vr_text - 1);
        if (length) velmor::set_value_copy(node_, bytes, uint32_t(length));
    }
    // Passes data and size on, so zero bytes inside the string become part of the value instead of
    // ending it.
    Node(uint16_t group, uint16_t element, const char *vr_text, const std::string &bytes)
        : Node(group, element, vr_text, bytes.data(), bytes.size()) {}
    // Frees the children too, so nodes appended below this one must not be freed separately.
    ~Node() { velmor::free_subtree(node_); }
    // A copy would hold the same pointer and free the tree twice.
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;
    ElementNode *get() { return node_; }

private:
    ElementNode *node_;
};

// Appends the bytes of each value as they lie in memory, which gives host order. Callers name T
// explicitly: {512, 1} would otherwise be deduced as int and yield 8 bytes instead of the 4 of two
// US values.
template <typename T>
std::string bytes_of(std::initializer_list<T> values) {
    std::string bytes;
    for (T value : values) bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    return bytes;
}

class ValueText : public ::testing::Test {
protected:
    // The dictionary is loaded into an AppData that is already set up, and TearDown releases them
    // in the reverse order. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(init_AppData(&app, "value_text_test", "1", nullptr), 0);
        ASSERT_EQ(InitTagDef(&app, 0), 0);
    }
    void TearDown() override {
        DoneTagDef(&app);
        done_AppData(&app);
    }
    // The line must start as an empty string because print_element_value appends to what is there.
    // The result therefore holds only the text of this node, including the two blanks put before
    // the value.
    std::string text_of(Node &node) {
        char line[1280] = "";
        EXPECT_EQ(print_element_value(&app, node.get(), line, sizeof line), 0);
        return line;
    }
    AppData app{};
};

struct Case {
    const char *what;
    uint16_t group, element;
    const char *vr_text;  // as read from the file, or null
    // A std::string, so that binary values may contain zero bytes; such literals need their length
    // given, as in the padded UI case, where 18 counts the 17 characters and one zero.
    std::string bytes;
    const char *expected;
};

TEST_F(ValueText, EachVrClassReadsAsExpected) {
    // 40 bytes exceed the 16 that are shown, so the expected text has sixteen times 5a and then
    // three dots.
    const std::string long_ob(40, '\x5a');
    const Case cases[] = {
        // Text: padding trimmed, backslashes kept, control characters harmless.
        {"PN", 0x0010, 0x0010, "PN", "Doe^John ", "  Doe^John"},
        {"UI padded with zero", 0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2\0", 18),
         "  1.2.840.10008.1.2"},
        {"CS multi-valued", 0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY", "  ORIGINAL\\PRIMARY"},
        {"DS from the dictionary", 0x0020, 0x0032, nullptr, "-12.5\\0\\3.25", "  -12.5\\0\\3.25"},
        {"LT with line ends", 0x0020, 0x4000, "LT", "line one\r\nline\ttwo\x1b", "  line one..line.two."},
        {"leading blanks kept", 0x0008, 0x1030, "LO", "  study ", "    study"},
        {"UT read as text", 0x0040, 0xA160, "UT", "finding", "  finding"},
        {"UC from the dictionary", 0x0008, 0x0119, nullptr, "CODE", "  CODE"},
        {"text of blanks only", 0x0010, 0x0020, "LO", "    ", "  "},
        // Binary numbers in host order.
        {"US two values", 0x0028, 0x0010, "US", bytes_of<uint16_t>({512, 1}), "  512\\1"},
        {"US from the dictionary", 0x0028, 0x0011, nullptr, bytes_of<uint16_t>({65535}), "  65535"},
        {"SS", 0x0028, 0x0106, "SS", bytes_of<int16_t>({-5, 7}), "  -5\\7"},
        {"US or SS without VR reads unsigned", 0x0028, 0x0106, nullptr, bytes_of<uint16_t>({40000}),
         "  40000"},
        {"LUT descriptor", 0x0028, 0x3002, nullptr, bytes_of<uint16_t>({256, 0, 16}), "  256\\0\\16"},
        {"UL", 0x0002, 0x0000, "UL", bytes_of<uint32_t>({4000000000u}), "  4000000000"},
        {"SL", 0x0018, 0x6020, "SL", bytes_of<int32_t>({-70000}), "  -70000"},
        {"FL", 0x0018, 0x9087, "FL", bytes_of<float>({0.5f, -1.25f}), "  0.5\\-1.25"},
        {"FD shortest text", 0x0018, 0x9327, "FD", bytes_of<double>({0.1, 1e-300}), "  0.1\\1e-300"},
        {"AT", 0x0028, 0x0009, "AT", bytes_of<uint16_t>({0x0054, 0x0010, 0x7FE0, 0x0010}),
         "  (0054,0010)\\(7FE0,0010)"},
        {"SV", 0x0072, 0x0082, "SV", bytes_of<int64_t>({-5000000000LL}), "  -5000000000"},
        {"UV", 0x0072, 0x0083, "UV", bytes_of<uint64_t>({18000000000000000000ULL}),
         "  18000000000000000000"},
        {"retired US keeps its real VR", 0x0028, 0x0005, nullptr, bytes_of<uint16_t>({2}), "  2"},
        {"UN of a known tag reads as its VR", 0x0028, 0x0010, "UN", bytes_of<uint16_t>({64}), "  64"},
        {"trailing odd byte left out", 0x0028, 0x0010, "US", std::string("\x02\x00\x07", 3), "  2"},
        // Byte and word strings in hexadecimal.
        {"OB", 0x0002, 0x0001, "OB", std::string("\x00\x01\xff", 3), "  00\\01\\ff"},
        {"OW", 0x0028, 0x1201, "OW", bytes_of<uint16_t>({0x1234, 0xABCD}), "  1234\\abcd"},
        {"OB or OW read as words", 0x6000, 0x3000, nullptr, bytes_of<uint16_t>({0x00FF}), "  00ff"},
        {"OB or OW of odd length read as bytes", 0x6000, 0x3000, nullptr, std::string("\x01\x02\x03", 3),
         "  01\\02\\03"},
        {"long OB cut", 0x0042, 0x0011, "OB", long_ob,
         "  5a\\5a\\5a\\5a\\5a\\5a\\5a\\5a\\5a\\5a\\5a\\5a\\5a\\5a\\5a\\5a..."},
        {"private without VR", 0x0029, 0x1010, nullptr, "AB", "  41\\42"},
        {"private with VR read", 0x0029, 0x1010, "LO", "private text", "  private text"},
        {"unknown public tag", 0x1234, 0x5678, nullptr, std::string("\x10", 1), "  10"},
        {"private creator", 0x0029, 0x0010, nullptr, "SIEMENS CSA HEADER", "  SIEMENS CSA HEADER"},
        // No value.
        {"empty value", 0x0010, 0x0010, "PN", "", "  "},
    };
    // A new node is built for each row and freed at the end of the pass, so no case depends on an
    // earlier one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Node node(c.group, c.element, c.vr_text, c.bytes);
        EXPECT_EQ(text_of(node), c.expected);
    }
}

TEST_F(ValueText, SequencesAndItemsShowNoValue) {
    Node sequence(0x0008, 0x1140, "SQ", "", 0);
    // The undefined length is a marker and not a byte count; there is no value behind it, and the
    // printer must not try to read one.
    sequence.get()->length = VELMOR_UNDEFINED_LENGTH;
    ElementNode *item = velmor::new_node(0xFFFE, 0xE000);
    // From here the sequence owns the item, and the item its child, so the destructor of sequence
    // frees all three.
    velmor::append_child(sequence.get(), item);
    velmor::append_child(item, velmor::new_node(0x0008, 0x1150));
    EXPECT_EQ(text_of(sequence), "  ");
    // Starting with "x" shows that an item also gets the two blanks appended after existing text.
    char line[64] = "x";
    EXPECT_EQ(print_element_value(&app, item, line, sizeof line), 0);
    EXPECT_STREQ(line, "x  ");
}

// Without a VR read from the file, "US or SS" takes the pixels' sign.
TEST_F(ValueText, UsOrSsFollowsThePixelRepresentation) {
    // The same two bytes are printed under both signs: -5 is stored as 0xFFFB, which reads as
    // 65531 when unsigned (65536 - 5).
    for (uint16_t representation : {0, 1}) {
        SCOPED_TRACE(representation);
        ElementNode *root = velmor::new_root();
        ElementNode *sign = velmor::new_node(0x0028, 0x0103);
        velmor::set_value_copy(sign, &representation, 2);
        // Both elements hang under one root because the printer receives only the value node and
        // has to find the pixel representation among its relatives in the tree.
        velmor::append_child(root, sign);
        const int16_t smallest = -5;
        ElementNode *value = velmor::new_node(0x0028, 0x0106);
        velmor::set_value_copy(value, &smallest, 2);
        velmor::append_child(root, value);
        char line[64] = "";
        EXPECT_EQ(print_element_value(&app, value, line, sizeof line), 0);
        EXPECT_STREQ(line, representation ? "  -5" : "  65531");
        // Frees sign and value along with the root.
        velmor::free_subtree(root);
    }
}

TEST_F(ValueText, LongValuesAreCut) {
    // Of the 100 values, the first 16 (0 to 15) are printed and the dots stand for the other 84.
    std::vector<uint16_t> many(100);
    for (size_t i = 0; i < many.size(); ++i) many[i] = uint16_t(i);
    Node numbers(0x0028, 0x3006, "US", many.data(), many.size() * 2);
    EXPECT_EQ(text_of(numbers), "  0\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15...");

    // Text has its own limit of 256 characters. The line then holds 2 blanks, 256 letters and 3
    // dots, 261 characters, well below the 1280 of text_of, so the cut comes from the limit and
    // not from the buffer.
    const std::string text(300, 'a');
    Node comment(0x0020, 0x4000, "LT", text);
    EXPECT_EQ(text_of(comment), "  " + std::string(256, 'a') + "...");
}

TEST_F(ValueText, AppendsWithinTheBufferAndAlwaysTerminates) {
    Node name(0x0010, 0x0010, "PN", "Doe^John");
    struct Bound {
        size_t size;
        const char *expected;
    };
    // "ABC" plus two blanks and "Doe^John" make 13 characters, so size 14 just fits with the
    // terminator and 13 loses the last letter. Size 5 has room for one blank, and size 4 for
    // nothing new.
    const Bound bounds[] = {
        {32, "ABC  Doe^John"}, {14, "ABC  Doe^John"}, {13, "ABC  Doe^Joh"},
        {8, "ABC  Do"},        {5, "ABC "},           {4, "ABC"},
    };
    for (const Bound &bound : bounds) {
        SCOPED_TRACE(bound.size);
        char buffer[40];
        // The filler makes a write at or past the given size visible, since the loop below expects
        // '#' from there to the end of the array.
        std::memset(buffer, '#', sizeof buffer);
        // Four bytes, so that the terminator is copied as well and the printer finds the end of
        // the existing text.
        std::memcpy(buffer, "ABC", 4);
        // A cut text is still a success: the status is 0 for the small sizes too.
        EXPECT_EQ(print_element_value(&app, name.get(), buffer, bound.size), 0);
        EXPECT_STREQ(buffer, bound.expected);
        for (size_t i = bound.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << i;
    }
    // A line with no terminator inside the size is ended at its last byte.
    char full[8];
    // Nothing in the array ends the string, so the printer has to stop its search at the given
    // size. It replaces the eighth Z by the terminator, leaving seven and no room for the value.
    std::memset(full, 'Z', sizeof full);
    print_element_value(&app, name.get(), full, sizeof full);
    EXPECT_EQ(std::string(full), "ZZZZZZZ");
    // Bad arguments: a status, no write.
    char one[1] = {'Q'};
    // With size 0 not even a terminator may be written, so the single byte must keep its Q.
    EXPECT_NE(print_element_value(&app, name.get(), one, 0), 0);
    EXPECT_EQ(one[0], 'Q');
    EXPECT_NE(print_element_value(&app, name.get(), nullptr, 10), 0);
    char line[8] = "";
    // The line stays empty: the two leading blanks must not be written before the node has been
    // checked.
    EXPECT_NE(print_element_value(&app, nullptr, line, sizeof line), 0);
    EXPECT_STREQ(line, "");
}

TEST_F(ValueText, PixelDescriptorNamesItsFile) {
    ElementNode *node = velmor::new_node(0x7FE0, 0x0010);
    // The descriptor takes the place of the pixel bytes as the node's value. It is allocated with
    // room for one piece, and calloc leaves the fields not set below at zero.
    auto *descriptor = static_cast<PixelDataDescriptor *>(std::calloc(1, PIXEL_DESCRIPTOR_SIZE(1)));
    ASSERT_NE(descriptor, nullptr);
    descriptor->size = PIXEL_DESCRIPTOR_SIZE(1);
    descriptor->file_name = strdup("study.dcm");
    descriptor->offset = 1234;
    descriptor->length = 4096;
    descriptor->pieces = 1;
    node->value = descriptor;
    // This is the size of the descriptor itself, not the 4096 bytes of pixel data it points to in
    // the file.
    node->length = descriptor->size;
    // Marks the value as a descriptor, so that it is read as a structure and not as raw pixel
    // bytes.
    node->flags |= velmor::NODE_PIXEL_DESCRIPTOR;
    char line[128] = "";
    EXPECT_EQ(print_element_value(&app, node, line, sizeof line), 0);
    EXPECT_STREQ(line, "  Data in file study.dcm, offset=1234, 1 piece(s)");
    velmor::free_subtree(node);
}

// Without InitTagDef the library's default dictionary serves.
TEST(ValueTextDefault, WorksWithoutInitTagDef) {
    // The node has neither a VR nor a parent, so reading its two bytes as the number 256 depends
    // on the dictionary knowing the tag.
    ElementNode *node = velmor::new_node(0x0028, 0x0010);
    const uint16_t rows = 256;
    velmor::set_value_copy(node, &rows, sizeof rows);
    char line[32] = "";
    EXPECT_EQ(print_element_value(nullptr, node, line, sizeof line), 0);
    EXPECT_STREQ(line, "  256");
    velmor::free_subtree(node);
}

// Real files: the value text of every top-level text and number element
// equals what pydicom reads from the same file.
namespace fs = std::filesystem;

// Splits at backslashes and keeps empty values. std::getline reports no last empty piece after a
// closing separator, so it is added by hand: "1\2\" gives "1", "2" and "", while an empty text
// gives no values at all.
std::vector<std::string> split_values(const std::string &text) {
    std::vector<std::string> values;
    std::stringstream in(text);
    for (std::string value; std::getline(in, value, '\\');) values.push_back(value);
    if (!text.empty() && text.back() == '\\') values.push_back("");
    return values;
}

std::string hex_of(const std::string &text) {
    std::string hex;
    char byte[3];
    // Unsigned, because a negative char would be widened with its sign and print more than two
    // digits.
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
    }
    return hex;
}

// Tries equal text first, which also settles two empty values, then compares as numbers. This lets
// "1.0" match "1" and tolerates different rounding of the same float.
bool numbers_match(const std::string &ours, const std::string &theirs) {
    if (ours == theirs) return true;
    char *end_ours = nullptr, *end_theirs = nullptr;
    const double a = std::strtod(ours.c_str(), &end_ours);
    const double b = std::strtod(theirs.c_str(), &end_theirs);
    // Both texts must be consumed to their ends, so "12abc" is no number. The empty check is
    // needed since strtod stops at once on an empty string, where the end pointer also sees a
    // zero.
    if (*end_ours || *end_theirs || ours.empty() || theirs.empty()) return false;
    // The tolerance is relative to the larger magnitude: around 1000 it is 0.001. Zero therefore
    // matches only zero.
    return std::fabs(a - b) <= 1e-6 * std::fmax(std::fabs(a), std::fabs(b));
}

// One imported file and its top-level nodes by tag.
struct ImportedFile {
    IOObject io;
    // Points into the tree held by io, so the entries are valid only until the destructor closes
    // it.
    std::map<uint32_t, const ElementNode *> nodes;
    ~ImportedFile() { DO_closeObject(&io); }
};

// Imports all files first, then runs the Python script once over them and checks its output line
// by line against the imported trees. It returns void because the ASSERT macros leave the function
// with a plain return.
void compare_with_pydicom(AppData *app, const std::vector<fs::path> &files) {
    std::map<std::string, std::unique_ptr<ImportedFile>> imported;
    std::string command = "/usr/bin/python3 '" +
        (fs::path(__FILE__).parent_path() / "tools" / "pydicom_value_text.py").string() + "'";
    for (const fs::path &file : files) {
        auto entry = std::make_unique<ImportedFile>();
        // Must come before anything that can return early, since the destructor closes io in any
        // case.
        init_IOObject(&entry->io);
        ASSERT_EQ(DO_importObjectFromFile(app, file.c_str(), &entry->io), 0) << file;
        // Only the children of the root are visited, not the contents of sequences. emplace keeps
        // the first node if a tag occurs twice.
        for (const ElementNode *node = entry->io.object->root->child; node; node = node->next)
            entry->nodes.emplace(velmor::tag_key(node), node);
        // The key is the path exactly as it is passed on the command line, because the script's
        // header lines are looked up by it.
        imported[file.string()] = std::move(entry);
        command += " '" + file.string() + "'";
    }
    // Error messages of the script are dropped; a file it could not read shows up in the counts at
    // the end.
    command += " 2>/dev/null";
    // With pclose as the deleter, the pipe is closed on the early returns of the ASSERT macros as
    // well.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    char buffer[4096];
    const ImportedFile *current = nullptr;
    std::string current_name;
    std::map<std::string, int> compared;
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // A line starting with "# " names the file that the following element lines belong to,
        // until the next such line.
        if (line.rfind("# ", 0) == 0) {
            current_name = line.substr(2);
            auto found = imported.find(current_name);
            ASSERT_NE(found, imported.end()) << line;
            current = found->second.get();
            continue;
        }
        ASSERT_NE(current, nullptr) << line;
        // An element line has three fields parted by tabs: the tag in hexadecimal, the kind and
        // the expected value. If the first tab is missing, tab1 + 1 wraps to 0 and the second
        // search fails too, so checking tab2 covers both.
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const uint32_t tag = uint32_t(std::stoul(line.substr(0, tab1), nullptr, 16));
        const std::string kind = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string expected = line.substr(tab2 + 1);
        SCOPED_TRACE(current_name + ": " + line);
        auto found = current->nodes.find(tag);
        ASSERT_NE(found, current->nodes.end());
        char text[1280] = "";
        ASSERT_EQ(print_element_value(app, found->second, text, sizeof text), 0);
        // Checks the two leading blanks before they are skipped, so that ours starts at the value
        // itself.
        ASSERT_EQ(std::string(text, 2), "  ");
        const std::string ours = text + 2;
        // Text comes as hexadecimal, so tabs, line ends and bytes outside ASCII cannot disturb the
        // line format; "AB" is compared as "4142". Other kinds are compared value by value as
        // numbers.
        if (kind == "text") {
            EXPECT_EQ(hex_of(ours), expected) << ours;
        } else {
            const std::vector<std::string> a = split_values(ours), b = split_values(expected);
            // Fatal, because the loop below uses one index for both lists.
            ASSERT_EQ(a.size(), b.size()) << ours;
            for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(numbers_match(a[i], b[i])) << ours;
        }
        ++compared[current_name];
    }
    // Guards against a silent pass when the script fails or skips a file: a file it never named is
    // counted as 0 here and fails, as does one with ten or fewer compared elements.
    for (const fs::path &file : files) EXPECT_GT(compared[file.string()], 10) << file;
}

TEST_F(ValueText, RealFilesReadAsPydicomReadsThem) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 not installed";
    const fs::path pydicom_files = "/usr/lib/python3/dist-packages/pydicom/data/test_files";
    std::vector<fs::path> files;
    // Files that are not installed are left out, and the test is skipped only when none is left.
    // The names include big endian and implicit VR files, for which the host order and the
    // dictionary matter.
    for (const char *name : {"CT_small.dcm", "MR_small_bigendian.dcm", "MR_small_implicit.dcm",
                             "rtdose.dcm", "ExplVR_BigEnd.dcm", "waveform_ecg.dcm"}) {
        if (fs::exists(pydicom_files / name)) files.push_back(pydicom_files / name);
    }
    // getenv gives null when the variable is not set; the pydicom files are then compared alone.
    if (const char *samples = std::getenv("VELMOR_SAMPLE_DIR")) {
        for (const char *name : {"dicom/nm/NM-MONO2-16-13x-heart.dcm", "dicom/nm/Jaszack.dcm"}) {
            if (fs::exists(fs::path(samples) / name)) files.push_back(fs::path(samples) / name);
        }
    }
    if (files.empty()) GTEST_SKIP() << "no pydicom test files (package python3-pydicom)";
    compare_with_pydicom(&app, files);
}

}  // namespace

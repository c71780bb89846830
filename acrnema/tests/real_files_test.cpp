// The real ACR-NEMA files of the shared sample folder, checked against the
// independent readers: dcdump (dicom3tools, both byte orders), dcmdump
// (DCMTK, little endian) and pydicom with numpy for the pixel data.
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace acrtest;

namespace {

// The loop in BothByteOrdersAgreeWithDcdump compares the pointer with kBig, not the text, so it
// has to run over these same constants.
const char *const kLittle = "CT_Implicit_Little_Headless_Retired.dcm";
const char *const kBig = "CT-lomb-an2_ACRNEMA2_bigendian.ima";

// Returns an empty string when there is no sample folder and when the file reads as empty, so
// callers have one condition to test before they skip.
std::string real_file(const char *name) {
    const std::string dir = sample_dir();
    if (dir.empty()) return "";
    const std::string path = dir + "/acrnema/" + name;
    return read_bytes(path).empty() ? "" : path;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper. It also declares the variable in the caller's scope. Used in a loop, it
// ends the whole test and not just that round.
#define REAL_FILE_OR_SKIP(var, name)                                                      \
    const std::string var = real_file(name);                                              \
    if (var.empty()) GTEST_SKIP() << "sample folder (VELMOR_SAMPLE_DIR) not present: " << name

// What an independent reader prints, both streams, as a terminal shows them.
std::string output_of(const std::string &program, const std::vector<std::string> &arguments) {
    // The error stream follows the normal output instead of being mixed into it, and the exit
    // status is dropped, so callers must judge by the text.
    const RunResult run = run_program(program, arguments);
    return run.out + run.err;
}

// Group in the high half, element in the low: (0028,0010) gives 0x00280010. The cast comes before
// the shift because a group from 0x8000 up would not fit in a signed int once shifted.
uint32_t key(uint16_t group, uint16_t element) { return (uint32_t(group) << 16) | element; }

// The pointers lead into the object's own nodes, so the map must not be used after the object is
// freed. If a group and element occur twice, the later one wins.
std::map<uint32_t, const AcrElement *> index(const AcrObject *object) {
    std::map<uint32_t, const AcrElement *> out;
    for (const AcrNode *node = object->root->first_child; node; node = node->next)
        out[key(node->element.group, node->element.element)] = &node->element;
    return out;
}

// Strips blanks and zero bytes from the end only; leading blanks stay.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Text as dcdump shows it: up to the first zero byte, every value of a
// multi-valued text trimmed of blanks.
std::string normalised(const std::string &text) {
    // Without a zero byte, find gives npos and substr keeps the whole text.
    const std::string cut = text.substr(0, text.find('\0'));
    std::string out, value;
    std::istringstream values(cut);
    bool first = true;
    while (std::getline(values, value, '\\')) {
        const size_t start = value.find_first_not_of(' ');
        const size_t end = value.find_last_not_of(' ');
        out += (first ? "" : "\\") + (start == std::string::npos ? "" : value.substr(start, end - start + 1));
        first = false;
    }
    return out;
}

// The length is a parameter because dcmdump may report an odd length, one less than the element's
// own. It must not be greater than element.length. Zero bytes inside the text are kept.
std::string text_of(const AcrElement &element, uint32_t length) {
    std::string text(static_cast<const char *>(element.value), length);
    return text;
}

// Reads values in the host's order, as the object holds them. ACR_VR_BD gives one 32-bit number
// and needs at least 4 bytes; anything else is read as 16-bit numbers, and an odd last byte is
// left out. memcpy avoids any need for alignment.
std::vector<uint32_t> numbers_of(const AcrElement &element) {
    std::vector<uint32_t> out;
    const auto *bytes = static_cast<const unsigned char *>(element.value);
    if (element.vr == ACR_VR_BD) {
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        out.push_back(v);
    } else {
        for (uint32_t i = 0; i + 1 < element.length; i += 2) {
            uint16_t v;
            std::memcpy(&v, bytes + i, 2);
            out.push_back(v);
        }
    }
    return out;
}

// Every element dcdump lists (lengths aside) is in our object with the same
// length and value.
void agree_with_dcdump(const std::string &path, const AcrObject *object, int *compared) {
    // Returns void because the ASSERT macros need it, so the count goes out through a pointer. A
    // failed ASSERT leaves this function only, and the caller goes on with the count reached so
    // far.
    const std::string dump = output_of("dcdump", {path});
    const auto elements = index(object);
    std::istringstream lines(dump);
    std::string text;
    *compared = 0;
    while (std::getline(lines, text)) {
        unsigned group_number = 0, element_number = 0;
        // A line counts as an element only if it starts with a tag and has a length field; other
        // lines, such as messages, are passed over.
        const size_t vl = text.find("VL=<0x");
        if (std::sscanf(text.c_str(), "(0x%4x,0x%4x)", &group_number, &element_number) != 2 ||
            vl == std::string::npos)
            continue;
        const uint16_t group = uint16_t(group_number);
        const uint16_t number = uint16_t(element_number);
        char *end = nullptr;
        // Skips the six characters of "VL=<0x" and reads hexadecimal digits up to the '>'. What
        // follows that is the value; for any other end the value is taken as empty.
        const uint32_t length = uint32_t(std::strtoul(text.c_str() + vl + 6, &end, 16));
        std::string value = (end && *end == '>') ? std::string(end + 1) : std::string();
        value.erase(0, value.find_first_not_of(' '));
        if (number == 0 || number == 1) continue;  // computed anew by the save
        const auto found = elements.find(key(group, number));
        ASSERT_NE(found, elements.end()) << text;
        const AcrElement &ours = *found->second;
        // Counts each element found, including those whose value has neither form below and is
        // checked for presence alone.
        ++*compared;
        if (group == 0x7FE0 && number == 0x0010) {
            ASSERT_EQ(ours.pixel_reference, 1);
            EXPECT_EQ(static_cast<const AcrPixelRef *>(ours.value)->length, length);
            continue;
        }
        while (!value.empty() && value.back() == ' ') value.pop_back();
        if (value.size() >= 2 && value.front() == '<' && value.back() == '>') {
            // dcdump shows texts trimmed and reports the trimmed length.
            EXPECT_EQ(normalised(text_of(ours, ours.length)),
                      normalised(value.substr(1, value.size() - 2)))
                << text;
        } else if (value.size() >= 2 && value.front() == '[') {
            // Collects the number after each "0x": [0x0200,0x0010] gives 512 and 16.
            std::vector<uint32_t> expected;
            for (size_t at = value.find("0x"); at != std::string::npos; at = value.find("0x", at + 2))
                expected.push_back(uint32_t(std::strtoul(value.c_str() + at + 2, nullptr, 16)));
            EXPECT_EQ(ours.length, length) << text;
            EXPECT_EQ(numbers_of(ours), expected) << text;
        }
    }
}

class RealFiles : public DictionaryTest {};

TEST_F(RealFiles, BothByteOrdersAgreeWithDcdump) {
    if (!have_program("dcdump")) GTEST_SKIP() << "dcdump (dicom3tools) not installed";
    for (const char *name : {kLittle, kBig}) {
        REAL_FILE_OR_SKIP(path, name);
        AcrObject *object = nullptr;
        ASSERT_EQ(acr_object_read(path.c_str(), &object), 0) << path;
        EXPECT_EQ(acr_get_type(nullptr), name == kBig ? 0 : 2);
        int compared = 0;
        agree_with_dcdump(path, object, &compared);
        // With an empty dump, or one in another layout, the helper's loop would check nothing and
        // pass. The lower bound rules that out.
        EXPECT_GT(compared, 40) << name;
        acr_object_free(&object);
    }
}

TEST_F(RealFiles, LittleEndianAgreesWithDcmdump) {
    if (!have_program("dcmdump")) GTEST_SKIP() << "dcmdump (DCMTK) not installed";
    REAL_FILE_OR_SKIP(path, kLittle);
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(path.c_str(), &object), 0);
    const auto elements = index(object);
    const std::string dump = output_of("dcmdump", {"-q", "-M", "+L", path});
    std::istringstream lines(dump);
    std::string text;
    int compared = 0;
    while (std::getline(lines, text)) {
        unsigned group_number = 0, element_number = 0;
        // Room for the two characters that %2s may store and the closing zero.
        char vr_text[3] = {};
        // The last '#' starts the length column; searching from the end passes over a '#' inside
        // the value.
        const size_t hash = text.rfind('#');
        if (std::sscanf(text.c_str(), "(%4x,%4x) %2s", &group_number, &element_number, vr_text) != 3 ||
            hash == std::string::npos || text.size() < 15)
            continue;
        const uint16_t group = uint16_t(group_number);
        const uint16_t number = uint16_t(element_number);
        if (number == 0 || number == 1 || (group == 0x7FE0 && number == 0x10)) continue;
        const std::string vr = vr_text;
        // "(gggg,eeee) VR " takes 15 characters, so the value starts at column 15 and runs up to
        // the '#'. The size test above keeps substr within the line.
        std::string value = text.substr(15, hash - 15);
        value.erase(value.find_last_not_of(' ') + 1);
        const uint32_t length = uint32_t(std::strtoul(text.c_str() + hash + 1, nullptr, 10));
        const auto found = elements.find(key(group, number));
        ASSERT_NE(found, elements.end()) << text;
        const AcrElement &ours = *found->second;
        // The reader rounds an odd length up to even: 5 in the dump is 6 in the object.
        EXPECT_EQ(ours.length, length + (length & 1)) << text;
        ++compared;
        if (!value.empty() && value.front() == '[') {
            // Uses dcmdump's length, which leaves out the byte added for an odd one.
            EXPECT_EQ(trimmed(text_of(ours, length)), trimmed(value.substr(1, value.size() - 2))) << text;
        } else if (vr == "US" || vr == "UL") {
            // Joins the numbers with backslashes as dcmdump prints them. Elements of other kinds
            // are checked by their length only.
            std::ostringstream shown;
            const std::vector<uint32_t> numbers = numbers_of(ours);
            for (size_t i = 0; i < numbers.size(); ++i) shown << (i ? "\\" : "") << numbers[i];
            EXPECT_EQ(shown.str(), value) << text;
        }
    }
    EXPECT_GT(compared, 50);
    acr_object_free(&object);
}

TEST_F(RealFiles, SameOrderSaveReproducesTheBigEndianFile) {
    REAL_FILE_OR_SKIP(path, kBig);
    ScratchDir dir;
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(path.c_str(), &object), 0);
    // No call to acr_set_type: the save keeps the order that the read found.
    ASSERT_EQ(acr_object_write(object, dir.file("same.ima").c_str(), 2), 0);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole files.
    EXPECT_TRUE(read_bytes(dir.file("same.ima")) == read_bytes(path));
    acr_object_free(&object);
}

TEST_F(RealFiles, SameOrderSaveFixesTheLittleEndianGroupLength) {
    // The file's (0008,0000) counts a (0008,0001) that it lacks; the save
    // adds the length to end, which makes the group length right.
    REAL_FILE_OR_SKIP(path, kLittle);
    ScratchDir dir;
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(path.c_str(), &object), 0);
    const std::string out = dir.file("fixed.dcm");
    ASSERT_EQ(acr_object_write(object, out.c_str(), 2), 0);
    acr_object_free(&object);
    const std::vector<unsigned char> original = read_bytes(path);
    // The first 12 bytes are the whole (0008,0000) element, an 8-byte header and 4 bytes of value,
    // which stays as it is.
    std::vector<unsigned char> expected(original.begin(), original.begin() + 12);
    put_element(expected, 0x0008, 0x0001, 4, {}, 2);
    // Everything after the new element is the original without its first 12 bytes, so that is the
    // length to end. The saved file is 12 bytes longer than the original.
    put32(expected, uint32_t(original.size() - 12), 2);
    expected.insert(expected.end(), original.begin() + 12, original.end());
    EXPECT_TRUE(read_bytes(out) == expected);
    if (have_program("dcdump")) {
        const std::string before = output_of("dcdump", {path});
        const std::string after = output_of("dcdump", {out});
        // Shows that dcdump does complain about the original; without this, finding no complaint
        // after the save would prove little.
        EXPECT_NE(before.find("Bad group length"), std::string::npos);
        EXPECT_EQ(after.find("Bad group length"), std::string::npos);
    }
}

TEST_F(RealFiles, BigEndianSavedLittleEndianReadsInPydicom) {
    REAL_FILE_OR_SKIP(path, kBig);
    // Tries the imports first, so that a missing module skips the test instead of failing it.
    if (run_program(python(), {"-c", "import pydicom, numpy; print(1)"}).out != "1\n")
        GTEST_SKIP() << "pydicom and numpy not available for " << python();
    ScratchDir dir;
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(path.c_str(), &object), 0);
    acr_set_type(2);
    const std::string out = dir.file("le.dcm");
    ASSERT_EQ(acr_object_write(object, out.c_str(), 2), 0);
    acr_object_free(&object);
    const std::string script = dir.file("check.py");
    // The file has no DICOM header, so the script forces the read and sets the transfer syntax
    // itself. The expected pixels are the last rows * cols * 2 bytes of the original, read as
    // big-endian 16-bit numbers; this relies on the pixel data ending that file.
    write_file(script,
               "import sys, numpy, pydicom\n"
               "ds = pydicom.dcmread(sys.argv[1], force=True)\n"
               "ds.file_meta = pydicom.dataset.FileMetaDataset()\n"
               "ds.file_meta.TransferSyntaxUID = pydicom.uid.ImplicitVRLittleEndian\n"
               "if 'PhotometricInterpretation' not in ds:\n"
               "    ds.PhotometricInterpretation = 'MONOCHROME2'  # ACR-NEMA files predate it\n"
               "rows, cols = int(ds.Rows), int(ds.Columns)\n"
               "raw = open(sys.argv[2], 'rb').read()[-rows * cols * 2:]\n"
               "big = numpy.frombuffer(raw, dtype='>u2').reshape(rows, cols)\n"
               "ok = numpy.array_equal(ds.pixel_array, big)\n"
               "print(rows, cols, str(ds.Modality), int(ds[0x00080000].value), ok)\n");
    const RunResult result = run_program(python(), {script, out, path});
    EXPECT_EQ(result.status, 0) << result.err;
    // Rows, columns, modality, the computed length of group 0008, and whether the pixels match.
    // For 512 by 512 the script compares the last 524288 bytes of the original.
    EXPECT_EQ(result.out, "512 512 CT 216 True\n");
}

}  // namespace

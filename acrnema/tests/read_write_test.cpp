// Reading the generated files in the four byte orders and saving them back
// with group lengths: every order read gives the same tree, every save gives
// exactly the generator's bytes for the order written.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

using namespace acrtest;

namespace {

// An element copied out by value, so a tree can still be compared after its object is freed.
// EveryOrderReadsIntoTheSameTree keeps the tree of type 0 this way while it reads types 1 to 3.
struct Flat {
    uint16_t group, element;
    uint32_t length;
    int32_t vr;
    std::vector<unsigned char> value;
};

// Walks the root's children in list order, so two equal results also mean the same order of
// elements. An element with a null value keeps its length and gets an empty value.
std::vector<Flat> flatten(const AcrObject *object) {
    std::vector<Flat> out;
    for (const AcrNode *node = object->root->first_child; node; node = node->next) {
        const AcrElement &e = node->element;
        Flat flat{e.group, e.element, e.length, e.vr, {}};
        // A pixel element's own length is sizeof(AcrPixelRef) and its value is that struct, which
        // names its source file, so neither can be compared between files. The length of the pixel
        // data stands in, and the value becomes three bytes: the sample size and the low 16 bits
        // of the offset. An offset of 0x0256 with 2-byte samples gives {2, 0x56, 0x02}.
        if (e.pixel_reference) {
            const auto *ref = static_cast<const AcrPixelRef *>(e.value);
            flat.length = ref->length;  // the reference's file and order differ by file
            flat.value = {uint8_t(ref->bytes_per_sample), uint8_t(ref->offset), uint8_t(ref->offset >> 8)};
        } else if (e.value) {
            const auto *bytes = static_cast<const unsigned char *>(e.value);
            flat.value.assign(bytes, bytes + e.length);
        }
        out.push_back(flat);
    }
    return out;
}

// Lets the == of std::vector compare whole trees. A field added to Flat has to be added here too,
// or differences in it go unseen.
bool operator==(const Flat &a, const Flat &b) {
    return a.group == b.group && a.element == b.element && a.length == b.length && a.vr == b.vr &&
           a.value == b.value;
}

// Returns the first match in list order, or nullptr. The node belongs to the object, so the
// pointer must not be used after acr_object_free.
const AcrNode *find(const AcrObject *object, uint16_t group, uint16_t element) {
    for (const AcrNode *node = object->root->first_child; node; node = node->next)
        if (node->element.group == group && node->element.element == element) return node;
    return nullptr;
}

class ReadWrite : public DictionaryTest {};

TEST_F(ReadWrite, EveryOrderReadsIntoTheSameTree) {
    for (int bits : {16, 8}) {
        // Declared inside the loop over bits: the two depths differ in sample size and pixel
        // length, so each needs its own reference tree.
        std::vector<Flat> reference_tree;
        for (int type = 0; type < 4; ++type) {
            AcrObject *object = nullptr;
            ASSERT_EQ(acr_object_read(sample(bits, type).c_str(), &object), 0) << sample(bits, type);
            // A successful read leaves the file's byte order as the current type. A later
            // acr_object_write uses it unless acr_set_type changes it first.
            EXPECT_EQ(acr_get_type(nullptr), type);
            // Group lengths and lengths to end are not kept.
            EXPECT_EQ(find(object, 0x0008, 0x0000), nullptr);
            EXPECT_EQ(find(object, 0x0008, 0x0001), nullptr);
            const AcrNode *pixels = find(object, 0x7FE0, 0x0010);
            ASSERT_NE(pixels, nullptr);
            // The tree holds a reference and not the pixels: the element's length is the size of
            // the struct, and the byte count of the pixel data is in ref->length.
            ASSERT_EQ(pixels->element.pixel_reference, 1);
            ASSERT_EQ(pixels->element.length, sizeof(AcrPixelRef));
            const auto *ref = static_cast<const AcrPixelRef *>(pixels->element.value);
            EXPECT_STREQ(ref->file, sample(bits, type).c_str());
            EXPECT_EQ(ref->byte_order, type);
            EXPECT_EQ(ref->bytes_per_sample, bits / 8);
            // Both depths hold 12 samples: 24 bytes at two bytes each, 12 bytes at one.
            EXPECT_EQ(ref->length, bits == 16 ? 24u : 12u);
            // Binary values are held in the host's order whatever the file's.
            const AcrNode *rows = find(object, 0x0028, 0x0010);
            ASSERT_NE(rows, nullptr);
            EXPECT_EQ(*static_cast<const uint16_t *>(rows->element.value), 4);
            const AcrNode *frequency = find(object, 0x0018, 0x6030);
            // Four different bytes, so each kind of wrong order shows: swapped bytes give
            // 0x02010403, swapped halves 0x03040102, and both together 0x04030201.
            EXPECT_EQ(*static_cast<const uint32_t *>(frequency->element.value), 0x01020304u);
            const AcrNode *origin = find(object, 0x6002, 0x0050);
            // -300 is 0xFED4; with its bytes swapped it would read as 0xD4FE, which is -11010.
            EXPECT_EQ(static_cast<const int16_t *>(origin->element.value)[0], -300);
            // Taken before acr_object_free below, because the nodes go with the object.
            const std::vector<Flat> tree = flatten(object);
            if (type == 0)
                reference_tree = tree;
            else
                EXPECT_TRUE(tree == reference_tree) << "type " << type << " bits " << bits;
            acr_object_free(&object);
        }
    }
}

TEST_F(ReadWrite, SixteenPairsGiveTheGeneratorsBytes) {
    ScratchDir dir;
    // Each pair reads its source anew, so none depends on what an earlier save left in the object.
    // The 32 saves share one file name, so after the first each one replaces an existing file.
    for (int bits : {16, 8}) {
        for (int from = 0; from < 4; ++from) {
            for (int to = 0; to < 4; ++to) {
                AcrObject *object = nullptr;
                ASSERT_EQ(acr_object_read(sample(bits, from).c_str(), &object), 0);
                // Has to follow the read, which sets the type to the source's order. Set before
                // it, the save would come out in the order "from" instead of "to".
                acr_set_type(to);
                const std::string out = dir.file("out.acr");
                ASSERT_EQ(acr_object_write(object, out.c_str(), 2), 0);
                EXPECT_EQ(read_bytes(out), read_bytes(sample(bits, to)))
                    << bits << " bits, type " << from << " saved as " << to;
                // The saved object holds no group length or length to end.
                for (const AcrNode *n = object->root->first_child; n; n = n->next)
                    EXPECT_GT(n->element.element, 1) << std::hex << n->element.group;
                acr_object_free(&object);
            }
        }
    }
}

TEST_F(ReadWrite, DcmtkReadsOurLittleEndianSave) {
    if (!have_program("dcmdump")) GTEST_SKIP() << "dcmdump (DCMTK) not installed";
    ScratchDir dir;
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(sample(16, 0).c_str(), &object), 0);
    // The object came from a type 0 file, so this save has to convert the binary values and the
    // pixel data to little endian.
    acr_set_type(2);
    const std::string out = dir.file("le.acr");
    ASSERT_EQ(acr_object_write(object, out.c_str(), 0), 0);
    acr_object_free(&object);
    const RunResult run = run_program("dcmdump", {"-q", "+L", out});
    const std::string dump = run.out + run.err;
    EXPECT_EQ(run.status, 0) << dump;
    EXPECT_NE(dump.find("(0008,0000) UL 112"), std::string::npos) << dump;
    // The length to end counts what follows its own value. The two leading length elements take 12
    // bytes each, so the whole file is 24 + 598 = 622 bytes.
    EXPECT_NE(dump.find("(0008,0001) UL 598"), std::string::npos) << dump;
    // 16909060 is 0x01020304 in decimal, the value that the reading test expects for this element.
    EXPECT_NE(dump.find("(0018,6030) UL 16909060"), std::string::npos) << dump;
    EXPECT_NE(dump.find("(6002,0050) SS -300\\2"), std::string::npos) << dump;
    // The 8-byte header of (7FE0,0010) plus its 24 bytes of pixel data.
    EXPECT_NE(dump.find("(7fe0,0000) UL 32"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("W:"), std::string::npos) << dump;
}

TEST_F(ReadWrite, GroupLengthsOfAnEditedObject) {
    // (0008,0010) of length 12 and (0008,0020) of length 8, with (0008,0001)
    // in the dictionary: (0008,0000) is 12 + 20 + 16 = 48.
    AcrObject *object = nullptr;
    acr_object_new(&object);
    // 0020 goes in before 0010, while the expected bytes below have them in ascending order.
    ASSERT_EQ(acr_modify_text(object, "0008 0020", "19960524"), 0);
    ASSERT_EQ(acr_modify_text(object, "0008 0010", "ACR-NEMA 2.0"), 0);
    ASSERT_EQ(acr_modify_text(object, "0010 0010", "Doe^John"), 0);
    // A length typed in by hand is replaced by the computed one.
    ASSERT_EQ(acr_modify_text(object, "0010 0000", "999"), 0);
    // The object is built in memory, so no read in this test has set a byte order for the save.
    acr_set_type(2);
    ScratchDir dir;
    const std::string out = dir.file("edited.acr");
    ASSERT_EQ(acr_object_write(object, out.c_str(), 0), 0);
    std::vector<unsigned char> expected;
    // With an empty value, put_element adds just the 8-byte header announcing 4 bytes; put32 then
    // adds the number in the same byte order. The other expected lengths are built the same way,
    // each taking 12 bytes.
    put_element(expected, 0x0008, 0x0000, 4, {}, 2);
    put32(expected, 48, 2);
    put_element(expected, 0x0008, 0x0001, 4, {}, 2);
    put32(expected, 20 + 16 + 12 + 16, 2);  // from its end: two data elements and group 0010
    put_element(expected, 0x0008, 0x0010, 12, text_bytes("ACR-NEMA 2.0"), 2);
    put_element(expected, 0x0008, 0x0020, 8, text_bytes("19960524"), 2);
    put_element(expected, 0x0010, 0x0000, 4, {}, 2);
    // The header and value of (0010,0010), 8 + 8. The length to (0010,0000) itself is not counted,
    // and the typed 999 is gone.
    put32(expected, 16, 2);
    put_element(expected, 0x0010, 0x0010, 8, text_bytes("Doe^John"), 2);
    EXPECT_EQ(read_bytes(out), expected);
    acr_object_free(&object);
}

TEST_F(ReadWrite, InterleavedGroupsGetWholeGroupLengths) {
    std::vector<unsigned char> bytes;
    // The groups come as 0008, 0010, 0008, 0010. The save has to bring each group together under
    // one length, and the 4 given here is not carried over.
    put_element(bytes, 0x0008, 0x0000, 4, {4, 0, 0, 0}, 2);
    put_element(bytes, 0x0010, 0x0010, 4, text_bytes("Doe "), 2);
    put_element(bytes, 0x0008, 0x0060, 2, text_bytes("CT"), 2);
    put_element(bytes, 0x0010, 0x0020, 2, text_bytes("12"), 2);
    ScratchDir dir;
    write_file(dir.file("in.acr"), bytes);
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("in.acr").c_str(), &object), 0);
    // Without a call to acr_set_type the save uses the order that the read found, type 2.
    ASSERT_EQ(acr_object_write(object, dir.file("out.acr").c_str(), 0), 0);
    std::vector<unsigned char> expected;
    put_element(expected, 0x0008, 0x0000, 4, {}, 2);
    // The CT element is 8 + 2 bytes, and the group length also counts the 12 bytes of (0008,0001).
    put32(expected, 10 + 12, 2);
    put_element(expected, 0x0008, 0x0001, 4, {}, 2);
    // From the end of (0008,0001): 10 bytes of the CT element, 12 of (0010,0000) and 22 of the two
    // elements after it, 44 in all.
    put32(expected, 10 + 12 + 22, 2);
    put_element(expected, 0x0008, 0x0060, 2, text_bytes("CT"), 2);
    put_element(expected, 0x0010, 0x0000, 4, {}, 2);
    // The two elements of group 0010 take 8 + 4 and 8 + 2 bytes.
    put32(expected, 22, 2);
    put_element(expected, 0x0010, 0x0010, 4, text_bytes("Doe "), 2);
    put_element(expected, 0x0010, 0x0020, 2, text_bytes("12"), 2);
    EXPECT_EQ(read_bytes(dir.file("out.acr")), expected);
    acr_object_free(&object);
}

TEST_F(ReadWrite, OddLengthsAndTrailingBytes) {
    // An odd text length reads one more byte; bytes after the pixel data are
    // not pixel data; a file may end right after its pixel data.
    std::vector<unsigned char> bytes;
    put_element(bytes, 0x0008, 0x0000, 4, {0, 0, 0, 0}, 2);
    // The header says 5 but six bytes follow. If the reader took only five, the next header would
    // start one byte early and the pixel data would not be found.
    put_element(bytes, 0x0010, 0x0010, 5, {'S', 'm', 'i', 't', 'h', 0}, 2);
    put_element(bytes, 0x7FE0, 0x0010, 4, {1, 2, 3, 4}, 2);
    put_element(bytes, 0x7FE1, 0x0010, 2, {9, 9}, 2);
    ScratchDir dir;
    write_file(dir.file("odd.acr"), bytes);
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("odd.acr").c_str(), &object), 0);
    const AcrNode *name = find(object, 0x0010, 0x0010);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->element.length, 6u);
    ASSERT_NE(find(object, 0x7FE1, 0x0010), nullptr);
    ASSERT_EQ(acr_object_write(object, dir.file("out.acr").c_str(), 0), 0);
    const std::vector<unsigned char> out = read_bytes(dir.file("out.acr"));
    // (7FE0,0010) holds exactly its 4 bytes, then group 7FE1 follows.
    const std::vector<unsigned char> tail = {0xE0, 0x7F, 0x10, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_GT(out.size(), tail.size());
    // The 12 bytes must stand in one run: the header with length 4, then the four pixel bytes. The
    // lengths that the save computes elsewhere in the file are not checked here.
    const auto at = std::search(out.begin(), out.end(), tail.begin(), tail.end());
    EXPECT_NE(at, out.end());
    acr_object_free(&object);
}

TEST_F(ReadWrite, BytesPerSampleWithoutBitsAllocated) {
    std::vector<unsigned char> bytes;
    put_element(bytes, 0x0008, 0x0000, 4, {0, 0, 0, 0}, 2);
    put_element(bytes, 0x0028, 0x0100, 0, {}, 2);  // no 16-bit number: as absent
    put_element(bytes, 0x7FE0, 0x0010, 2, {1, 2}, 2);
    ScratchDir dir;
    write_file(dir.file("p.acr"), bytes);
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("p.acr").c_str(), &object), 0);
    const auto *ref = static_cast<const AcrPixelRef *>(find(object, 0x7FE0, 0x0010)->element.value);
    // Without a usable (0028,0100) the reader falls back to two bytes per sample, so the two pixel
    // bytes here count as one sample.
    EXPECT_EQ(ref->bytes_per_sample, 2);
    acr_object_free(&object);
}

TEST_F(ReadWrite, TemporaryNameAndSavingOverTheSource) {
    ScratchDir dir;
    // Kept in memory as the expected result, since the copy on disk is replaced by each save
    // below.
    const std::vector<unsigned char> original = read_bytes(sample(16, 2));
    // A target whose name begins with '_' and that is also the pixel source.
    const std::string target = dir.file("_mg.acr");
    write_file(target, original);
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(target.c_str(), &object), 0);
    acr_set_type(0);
    // Putting '_' in place of the first character would give the target's own name, so another
    // temporary name is needed. The object holds only a reference into this file: writing straight
    // into it would destroy the pixels before they are copied.
    ASSERT_EQ(acr_object_write(object, target.c_str(), 2), 0);
    EXPECT_EQ(read_bytes(target), read_bytes(sample(16, 0)));
    // The reference follows the file it was saved over: a second save in
    // another order copies the right bytes.
    const auto *ref = static_cast<const AcrPixelRef *>(find(object, 0x7FE0, 0x0010)->element.value);
    EXPECT_EQ(ref->byte_order, 0);
    acr_set_type(3);
    ASSERT_EQ(acr_object_write(object, target.c_str(), 2), 0);
    EXPECT_EQ(read_bytes(target), read_bytes(sample(16, 3)));
    acr_set_type(2);
    // The third conversion in a row, from 2 to 0 to 3 and back to 2. A reference left with an old
    // byte order at one of these steps would end in other pixel bytes than the original's.
    ASSERT_EQ(acr_object_write(object, target.c_str(), 2), 0);
    EXPECT_EQ(read_bytes(target), original);
    acr_object_free(&object);
    // No temporary file is left behind.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"_mg.acr"}));

    // "dir/img.acr" would be written through "dir/_mg.acr", but a file of
    // that name exists (the one just saved): it is left alone and a fresh
    // temporary name serves.
    write_file(dir.file("src.acr"), original);
    ASSERT_EQ(acr_object_read(dir.file("src.acr").c_str(), &object), 0);
    acr_set_type(2);
    ASSERT_EQ(acr_object_write(object, dir.file("img.acr").c_str(), 2), 0);
    EXPECT_EQ(read_bytes(dir.file("img.acr")), original);
    EXPECT_EQ(read_bytes(dir.file("_mg.acr")), original);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"_mg.acr", "img.acr", "src.acr"}));
    // With nothing under it, "dir/_mg.acr" serves, and is renamed away.
    ASSERT_EQ(std::remove(dir.file("_mg.acr").c_str()), 0);
    ASSERT_EQ(acr_object_write(object, dir.file("img.acr").c_str(), 2), 0);
    EXPECT_EQ(read_bytes(dir.file("img.acr")), original);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"img.acr", "src.acr"}));

    // A link where the temporary file would go is left alone, and so is the
    // file it leads to.
    write_file(dir.file("victim"), text_bytes("keep"));
    // Opening this name for writing in the plain way would follow the link and overwrite victim.
    // The link itself must stay as well, so _mg.acr is still in the list below.
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("_mg.acr").c_str()), 0);
    ASSERT_EQ(acr_object_write(object, dir.file("img.acr").c_str(), 2), 0);
    EXPECT_EQ(read_bytes(dir.file("victim")), text_bytes("keep"));
    EXPECT_EQ(read_bytes(dir.file("img.acr")), original);
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"_mg.acr", "img.acr", "src.acr", "victim"}));
    acr_object_free(&object);
}

TEST_F(ReadWrite, FailedSavesKeepTheTargetAndTheObject) {
    ScratchDir dir;
    const std::string source = dir.file("src.acr");
    const std::string target = dir.file("target.acr");
    write_file(source, read_bytes(sample(16, 2)));
    write_file(target, text_bytes("precious"));
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(source.c_str(), &object), 0);
    // Only the number of elements is compared after a failure, not their contents.
    const size_t before = flatten(object).size();

    // The pixel source shrinks below the pixel length.
    std::vector<unsigned char> shorter = read_bytes(source);
    shorter.resize(shorter.size() - 3);
    write_file(source, shorter);
    // The object does not hold the pixels, so the save has to read them from the source again and
    // finds three bytes too few.
    EXPECT_EQ(acr_object_write(object, target.c_str(), 0), 1);
    EXPECT_EQ(read_bytes(target), text_bytes("precious"));
    EXPECT_EQ(flatten(object).size(), before);
    // The pixel source is gone.
    std::remove(source.c_str());
    EXPECT_EQ(acr_object_write(object, target.c_str(), 0), 1);
    EXPECT_EQ(read_bytes(target), text_bytes("precious"));
    // No byte order after a failed read.
    AcrObject *none = nullptr;
    // A failed read also clears the current type, which the read of src.acr had set, so the next
    // save has no order to write in.
    EXPECT_EQ(acr_object_read(dir.file("missing.acr").c_str(), &none), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(acr_get_type(nullptr), -1);
    // Puts the source back whole, so that the missing byte order is the one reason left for the
    // next save to fail.
    write_file(source, read_bytes(sample(16, 2)));
    EXPECT_EQ(acr_object_write(object, target.c_str(), 0), 1);
    EXPECT_EQ(read_bytes(target), text_bytes("precious"));
    // The temporary file cannot be created: the directory is not writable.
    acr_set_type(2);
    // The directory no/such is not created under the scratch directory, so there is no place for a
    // temporary file.
    EXPECT_EQ(acr_object_write(object, (dir.path() + "/no/such/dir.acr").c_str(), 0), 1);
    // A write that fails half-way (the file size limit is reached).
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again. The little-endian save
    // takes 622 bytes, so a limit of 100 stops it part-way.
    small.rlim_cur = 100;
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // an error that the save can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int16_t result = acr_object_write(object, target.c_str(), 0);
    // The limit goes back before the signal's old action, so no write can meet the low limit with
    // the default action in force. The result is checked only after both, so that the test's own
    // output is not limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_bytes(target), text_bytes("precious"));
    EXPECT_EQ(flatten(object).size(), before);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"src.acr", "target.acr"}));
    acr_object_free(&object);
}

// An object without a data element would be saved as an empty file that
// nothing reads: the save refuses it, whatever lengths the object holds.
TEST_F(ReadWrite, AnObjectWithoutElementsIsNotSaved) {
    ScratchDir dir;
    write_file(dir.file("kept.acr"), text_bytes("precious"));
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_new(&object), 0);
    acr_set_type(2);
    // The first pass saves an object with nothing in it, the second one that holds only a group
    // length.
    for (int lengths = 0; lengths < 2; ++lengths) {
        if (lengths == 1) {
            // A group length alone is no data: it is computed anew at a save.
            uint32_t value = 0;
            AcrElement length{&value, 0x0008, 0x0000, 4, 2, ACR_VR_BD, 0};
            ASSERT_EQ(acr_object_append(object, &length), 0);
        }
        // One target exists and the other does not: the checks after this loop would show both an
        // overwritten file and a newly created one.
        for (const char *name : {"kept.acr", "new.acr"}) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(acr_object_write(object, dir.file(name).c_str(), 2), 1) << name;
            // Kept for the caller, not printed.
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(acr_write_last_error(), dir.file(name) + ": the object holds no element; it is not saved");
        }
        EXPECT_EQ(read_bytes(dir.file("kept.acr")), text_bytes("precious"));
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"kept.acr"}));
    }
    acr_object_free(&object);
}

}  // namespace

namespace {

// The other tests take the committed samples as the exact bytes that a save must give. A change to
// the generator without new samples, or the reverse, fails here.
TEST(Samples, CommittedFilesAreTheGeneratorsOutput) {
    ScratchDir dir;
    const RunResult run =
        run_program(python(), {source_dir() + "/acrnema/tools/make_acr_samples.py", dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int bits : {16, 8})
        for (int type = 0; type < 4; ++type) {
            const std::string name = "sample" + std::to_string(bits) + "_type" + std::to_string(type) + ".acr";
            EXPECT_EQ(read_bytes(dir.file(name)), read_bytes(sample(bits, type))) << name;
        }
}

}  // namespace

namespace {

class SaveNames : public DictionaryTest {};

// The directories do not exist, so each save fails when it opens its temporary file, and the
// message shows which name it tried.
TEST_F(SaveNames, TemporaryNameReplacesTheFirstCharacterOfTheFileName) {
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(sample(8, 2).c_str(), &object), 0);
    // A backslash also ends the directory part when the temporary name is formed: sub\img.acr
    // gives sub\_mg.acr. The last case is a relative path, so the working directory must not
    // contain a nonexistent_acr_dir.
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent_acr_dir/img.acr", "/nonexistent_acr_dir/_mg.acr"},
        {"/nonexistent_acr_dir/sub\\img.acr", "/nonexistent_acr_dir/sub\\_mg.acr"},
        {"nonexistent_acr_dir/img.acr", "nonexistent_acr_dir/_mg.acr"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(acr_object_write(object, c.first.c_str(), 2), 1) << c.first;
        // The fixed text, then the reason, kept for the caller and not printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The directory named in the reason ends at the last '/', unlike the temporary name: for
        // the case with a backslash it is /nonexistent_acr_dir, without sub.
        EXPECT_EQ(acr_write_last_error(), "Fatal error at opening tempfile: " + c.second + ": " + c.first +
                                              ": cannot create a file in " +
                                              c.first.substr(0, c.first.rfind('/')) + ": No such file or directory");
    }
    acr_object_free(&object);
}

TEST(SaveDictionary, WithoutLengthToEndEntriesOnlyGroupLengthsAreWritten) {
    ScratchDir dir;
    // Just two entries and none for (0008,0001): this is what keeps the length to end out of the
    // saved file.
    write_file(dir.file("acr.def"), "{0x00280010, \"Rows\", \"BI\", \"S\", \"\", \"\"},\n"
                                    "{0x00280100, \"Bits Allocated\", \"BI\", \"S\", \"\", \"\"},\n");
    setenv("VELMOR_DEF_PATH", dir.path().c_str(), 1);
    // Drops a dictionary loaded earlier, so that the load below starts afresh from the scratch
    // directory.
    acr_def_free();
    ASSERT_EQ(acr_def_load(0), 0);
    std::vector<unsigned char> bytes;
    put_element(bytes, 0x0008, 0x0000, 4, {4, 0, 0, 0}, 2);
    put_element(bytes, 0x0008, 0x0010, 4, text_bytes("ACR "), 2);
    put_element(bytes, 0x0028, 0x0010, 2, {4, 0}, 2);
    put_element(bytes, 0x7FE0, 0x0010, 4, {1, 2, 3, 4}, 2);
    write_file(dir.file("in.acr"), bytes);
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("in.acr").c_str(), &object), 0);
    acr_set_type(0);
    ASSERT_EQ(acr_object_write(object, dir.file("out.acr").c_str(), 0), 0);
    std::vector<unsigned char> expected;
    put_element(expected, 0x0008, 0x0000, 4, {}, 0);
    // The 8 + 4 bytes of (0008,0010) alone; with a length to end the group would count 24.
    put32(expected, 12, 0);
    put_element(expected, 0x0008, 0x0010, 4, text_bytes("ACR "), 0);
    put_element(expected, 0x0028, 0x0000, 4, {}, 0);
    put32(expected, 10, 0);
    put_element(expected, 0x0028, 0x0010, 2, {0, 4}, 0);
    put_element(expected, 0x7FE0, 0x0000, 4, {}, 0);
    put32(expected, 12, 0);  // (7FE0,0000) is the pixel length + 8
    // The bytes are swapped in pairs: the input has no (0028,0100), so its samples count as two
    // bytes wide.
    put_element(expected, 0x7FE0, 0x0010, 4, {2, 1, 4, 3}, 0);
    EXPECT_EQ(read_bytes(dir.file("out.acr")), expected);
    acr_object_free(&object);
    // Frees the small dictionary, so that it does not stay loaded for a later test in the same
    // process.
    acr_def_free();
}

}  // namespace

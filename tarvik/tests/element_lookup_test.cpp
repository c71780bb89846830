// The header's element lookups go through the core library's search, which
// indexes wide levels: they find what a walk of the tree finds, and a level
// of two hundred thousand elements read once per energy window does not make a
// header take hours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classify.h"
#include "frame_counts.h"
#include "frame_index.h"
#include "header_object.h"
#include "header_writer.h"
#include "key_value.h"
#include "velmor_object.h"

namespace tarvik {
namespace {

using testing::HeaderObject;
using testing::ItemStep;

// A plain walk of the tree, step by step, as the oracle: the top level
// first; an entered item is the next level; an element found without an
// item leaves the next step among its siblings.
const ElementNode *walk_the_tree(IOObject *io, const std::vector<PathStep> &path) {
    const ElementNode *root = io->object->root;
    const ElementNode *cursor = root;
    for (const PathStep &step : path) {
        const bool item = cursor->group == 0xFFFE && cursor->element == 0xE000;
        // From the root or an item the search goes down; from another element it restarts at the
        // first child of the parent. After (0008,0060), a step to (0010,0010) is therefore looked
        // up in the top level again.
        const ElementNode *level = cursor == root || item ? cursor : cursor->parent;
        const ElementNode *found = nullptr;
        // Stops at the first match, so of repeated tags the first one counts.
        for (const ElementNode *node = level->child; node && !found; node = node->next)
            if (node->group == step.group && node->element == step.element) found = node;
        if (!found) return nullptr;
        // The same limit as in search_path: item 40000 is above 32767 and gives null.
        if (step.item > uint32_t(INT16_MAX)) return nullptr;
        // Item 0 means the element itself; items count from 1.
        if (step.item > 0) {
            uint32_t count = 0;
            const ElementNode *entered = nullptr;
            // The count goes up only after both tag comparisons hold, so other children are not
            // numbered. For item 2, the second item node is taken.
            for (const ElementNode *node = found->child; node && !entered; node = node->next)
                if (node->group == 0xFFFE && node->element == 0xE000 && ++count == step.item)
                    entered = node;
            found = entered;
        }
        // Reached with null when the sequence has fewer items than asked for.
        if (!found) return nullptr;
        cursor = found;
    }
    return cursor;
}

const ElementNode *search_with_the_core(HeaderObject &object, const std::vector<PathStep> &path) {
    // Left empty; they are here only to complete the context.
    StaticImages static_images;
    FrameTallies tallies;
    const KeyContext context{object.app(), object.io(), object.counts, object.kind, object.index,
                             object.header_name, static_images, tallies};
    // Each path length is written out as its own braced list. A path of four steps would return
    // null here, so adding one to the table needs a new case.
    switch (path.size()) {
    case 1: return find_element(context, {path[0]});
    case 2: return find_element(context, {path[0], path[1]});
    case 3: return find_element(context, {path[0], path[1], path[2]});
    default: return nullptr;
    }
}

TEST(ElementLookup, FindsWhatAWalkOfTheTreeFinds) {
    // Energy window item 2 holds (0054,0014) and item 1 holds (0054,0018) instead, so a search
    // that strays into a neighbouring item returns a node where the walk returns null.
    HeaderObject object;
    // Wider than the levels the core walks without an index.
    for (uint16_t e = 0x1000; e < 0x1040; ++e) object.text(0x0007, e, "x");
    object.text(0x0008, 0x0060, "NM");
    object.text(0x0010, 0x0010, "Doe^J");
    object.add({{0x0054, 0x0012, 2}}, 0x0054, 0x0014, "140 ");
    object.add({{0x0054, 0x0012, 2}, {0x0054, 0x0013, 1}}, 0x0054, 0x0015, "126 ");
    object.add({{0x0054, 0x0012, 1}}, 0x0054, 0x0018, "TC99M ");
    const std::vector<std::vector<PathStep>> paths = {
        {{0x0008, 0x0060}},
        {{0x0010, 0x0010}},
        {{0x0010, 0x0020}},                                      // absent
        {{0x0054, 0x0012, 1}},                                   // an item
        {{0x0054, 0x0012, 2}, {0x0054, 0x0014}},                 // inside item 2
        {{0x0054, 0x0012, 1}, {0x0054, 0x0014}},                 // not in item 1
        {{0x0054, 0x0012, 3}, {0x0054, 0x0014}},                 // no item 3
        {{0x0054, 0x0012, 2}, {0x0054, 0x0013, 1}, {0x0054, 0x0015}},
        {{0x0008, 0x0060}, {0x0010, 0x0010}},                    // a sibling step
        {{0x0054, 0x0012, 40000}},                               // past 16-bit items
    };
    for (const std::vector<PathStep> &path : paths) {
        const ElementNode *expected = walk_the_tree(object.io(), path);
        // Compares node addresses, not values: both must reach the very same node, or both null.
        EXPECT_EQ(search_with_the_core(object, path), expected)
            << "path of " << path.size() << " steps from (" << std::hex << path[0].group << ","
            << path[0].element << ")";
    }
}

// Explicit VR little endian bytes.
struct FileBytes {
    std::vector<uint8_t> bytes;
    void u16(uint16_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    // The low half goes first: 2 is written as 02 00 00 00.
    void u32(uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
    void element(uint16_t group, uint16_t element, const char *vr, const std::string &value) {
        u16(group);
        u16(element);
        bytes.insert(bytes.end(), vr, vr + 2);
        // In explicit VR, OW has two reserved bytes and a 32-bit length, while the other VRs used
        // here have a 16-bit length. A test that adds another long-form VR, such as OB or SQ, must
        // extend this condition.
        if (std::strcmp(vr, "OW") == 0) {
            u16(0);
            u32(uint32_t(value.size()));
        } else {
            u16(uint16_t(value.size()));
        }
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    void number(uint16_t group, uint16_t element, uint16_t value) {
        element_of(group, element, value);
    }

private:
    void element_of(uint16_t group, uint16_t element, uint16_t value) {
        std::string text(2, '\0');
        std::memcpy(&text[0], &value, 2);
        // "this->" is needed because the parameter named element hides the method.
        this->element(group, element, "US", text);
    }
};

TEST(ElementLookup, WideLevelAndManyWindowsMakeAHeader) {
    FileBytes file;
    // A DICOM file starts with a 128-byte preamble and then the letters DICM.
    file.bytes.assign(128, 0);
    file.bytes.insert(file.bytes.end(), {'D', 'I', 'C', 'M'});
    const std::string syntax = "1.2.840.10008.1.2.1";
    // The group length counts the bytes after this element: 8 of header plus 20 of padded UID make
    // 28, or 0x1c. The explicit size 4 keeps the NUL bytes in the string.
    file.element(0x0002, 0x0000, "UL", std::string("\x1c\0\0\0", 4));
    file.element(0x0002, 0x0010, "UI", syntax + std::string(1, '\0'));
    // Two hundred thousand private elements ahead of every element a key reads.
    for (uint32_t i = 0; i < 200000; ++i) file.element(0x0007, uint16_t(0x1000 + i % 0xE000), "LO", "");
    file.element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\STATIC ");
    file.element(0x0008, 0x0016, "UI", std::string("1.2.840.10008.5.1.4.1.1.20") + '\0');
    // One row and one column of 16 bits, which the two bytes of pixel data below fill exactly.
    file.number(0x0028, 0x0010, 1);
    file.number(0x0028, 0x0011, 1);
    file.number(0x0028, 0x0100, 16);
    file.number(0x0028, 0x0103, 0);
    // The largest number of energy windows a US value can hold. The header gets a section for
    // each, and their lookups search the wide level again and again.
    file.number(0x0054, 0x0011, 65535);
    file.element(0x7FE0, 0x0010, "OW", std::string(2, '\1'));

    // The process id keeps test runs that share the directory from using the same file.
    const std::string path = ::testing::TempDir() + "tarvik_wide_" + std::to_string(getpid()) + ".dcm";
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
    std::fclose(out);

    AppData *app = testing::dictionary_app();
    IOObject io;
    init_IOObject(&io);
    ASSERT_EQ(DO_importObjectFromFile(app, path.c_str(), &io), 0);
    std::remove(path.c_str());
    StudyKind kind;
    EnergyWindowCounts counts;
    NmFrameIndex index;
    VelmorObject object(app, &io);
    // The order matters: the kind found here steers collect_frame_index, which fills the counts
    // and the index that the later steps take.
    classify_nm_study(object, &kind);
    collect_frame_index(object, kind, &counts, &index);
    ::testing::internal::CaptureStderr();
    compute_frame_counts(object, &index);
    FILE *header = std::tmpfile();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(write_interfile_header(header, app, &io, counts, kind, index, "wide.hdr"));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(counts.windows, 65535u);
    // The last window's section is there.
    std::fseek(header, 0, SEEK_END);
    // Reads just the last 4096 bytes, or the whole header if it is shorter, because the section of
    // window 65535 stands near the end.
    const long size = std::ftell(header);
    std::string text(size_t(std::min<long>(size, 4096)), '\0');
    std::fseek(header, size - long(text.size()), SEEK_SET);
    EXPECT_EQ(std::fread(&text[0], 1, text.size(), header), text.size());
    std::fclose(header);
    EXPECT_NE(text.find("energy window[65535]"), std::string::npos);
    // Closed last, since object and the header writer both work on io.
    DO_closeObject(&io);
}

}  // namespace
}  // namespace tarvik

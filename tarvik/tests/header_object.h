// An object built in memory with the core library, for the header key
// tests: elements at the top level or inside sequence items, and the
// records the header writer reads.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "header_keys.h"
#include "velmor.h"

namespace tarvik::testing {

// The application record with the tag dictionary, loaded once per process.
inline AppData *dictionary_app() {
    static AppData app;
    static bool loaded = [] {
        char version[68] = {0};
        init_AppData(&app, "tarvik_tests", "0.1", version);
        return InitTagDef(&app, 0) == 0;
    }();
    EXPECT_TRUE(loaded) << "tag dictionary not loaded";
    return &app;
}

struct ItemStep {
    uint16_t group, element;
    int16_t item;
};

class HeaderObject {
public:
    HeaderObject() {
        init_IOObject(&io_);
        DO_openObject(&io_);
    }
    ~HeaderObject() {
        if (io_.object) DO_closeObject(&io_);
    }
    HeaderObject(const HeaderObject &) = delete;
    HeaderObject &operator=(const HeaderObject &) = delete;

    // Adds an element with these value bytes, inside the items of `path`
    // (made as needed), or at the top level for an empty path.
    void add(const std::vector<ItemStep> &path, uint16_t group, uint16_t element,
             const std::string &bytes) {
        for (size_t depth = 0; depth < path.size(); ++depth) make_item(path, depth);
        walk(path, path.size());
        DicomElement e{};
        e.group = group;
        e.element = element;
        e.value = const_cast<char *>(bytes.data());
        e.length = uint32_t(bytes.size());
        DOU_defXVRTypeByTags(app(), group, element, &e.vr);
        ASSERT_EQ(DE_add(app(), io_.object, &e), 0);
    }
    void text(uint16_t group, uint16_t element, const std::string &value) {
        add({}, group, element, value);
    }
    void u16(uint16_t group, uint16_t element, std::vector<uint16_t> numbers) {
        std::string bytes(numbers.size() * 2, '\0');
        if (!numbers.empty()) std::memcpy(&bytes[0], numbers.data(), bytes.size());
        add({}, group, element, bytes);
    }

    AppData *app() { return dictionary_app(); }
    IOObject *io() { return &io_; }

    EnergyWindowCounts counts;
    StudyKind kind;
    NmFrameIndex index;
    std::string header_name = "dir/study.hdr";

    // The value of `key` (its text in `table`) for energy window i and loop
    // number j; what the key printed on the standard error stream goes to *err.
    template <size_t N>
    std::string value(const HeaderKey (&table)[N], const std::string &key, uint32_t i = 1,
                      uint32_t j = 1, std::string *err = nullptr) {
        StaticImages static_images;
        FrameTallies tallies;
        const KeyContext context{app(), &io_, counts, kind, index, header_name, static_images,
                                 tallies};
        for (const HeaderKey &k : table) {
            if (key != k.text) continue;
            ::testing::internal::CaptureStderr();
            std::string result = k.value(context, i, j);
            std::string printed = ::testing::internal::GetCapturedStderr();
            if (err) *err = printed;
            return result;
        }
        ADD_FAILURE() << "no key " << key;
        return std::string();
    }

private:
    void walk(const std::vector<ItemStep> &path, size_t steps) {
        ElementNode *cursor = nullptr;
        DE_search(app(), io_.object, &cursor, 0xFFFF, 0xFFFF, 0);
        for (size_t s = 0; s < steps; ++s)
            ASSERT_EQ(DE_search(app(), io_.object, &cursor, path[s].group, path[s].element,
                                path[s].item),
                      0);
    }
    // Makes the sequence of step `depth` and its items up to the one named.
    void make_item(const std::vector<ItemStep> &path, size_t depth) {
        const ItemStep &step = path[depth];
        ElementNode *cursor = nullptr;
        walk(path, depth);
        cursor = io_.object->current;
        if (DE_search(app(), io_.object, &cursor, step.group, step.element, 0) != 0) {
            walk(path, depth);
            DicomElement sequence{};
            sequence.group = step.group;
            sequence.element = step.element;
            sequence.vr = VR_SQ;
            ASSERT_EQ(DE_add(app(), io_.object, &sequence), 0);
        }
        for (;;) {
            walk(path, depth);
            cursor = io_.object->current;
            if (DE_search(app(), io_.object, &cursor, step.group, step.element, step.item) == 0)
                return;
            walk(path, depth);
            cursor = io_.object->current;
            ASSERT_EQ(DE_search(app(), io_.object, &cursor, step.group, step.element, -1), 0);
        }
    }

    IOObject io_{};
};

}  // namespace tarvik::testing

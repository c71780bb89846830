// "US or SS" values take their sign from the Pixel Representation of their
// own level, looked up once per level: the listing of a level of many such
// values stays linear, and every level still gets its own sign.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "listing.h"
#include "lorvat_fixture.h"

namespace {

using namespace lorvat_test;

class PixelSign : public ::testing::Test {
protected:
    void SetUp() override {
        char version[68] = {0};
        init_AppData(&app_, "lorvat", "2.3", version);
        if (InitTagDef(&app_, 0) != 0) GTEST_SKIP() << "tag dictionary not found";
        loaded_ = true;
    }
    void TearDown() override {
        if (loaded_) DoneTagDef(&app_);
        done_AppData(&app_);
    }

    // The listing of a file with these data set bytes.
    std::string listing(const std::string &data_set) {
        ScratchDir scratch;
        const std::string path = scratch.file("sign.dcm");
        const std::string file = lorvat_test::dicom_file(
            "", "1.2.840.10008.5.1.4.1.1.20", "1.2.3", "1.2.840.10008.1.2.1", data_set);
        if (!write_file(path, file)) return {};
        IOObject io;
        init_IOObject(&io);
        EXPECT_EQ(DO_importObjectFromFile(&app_, path.c_str(), &io), 0);
        char *text = nullptr;
        size_t size = 0;
        FILE *memory = open_memstream(&text, &size);
        lorvat::ListingContext context;
        context.app = &app_;
        context.io = &io;
        context.out = memory;
        lorvat::listObject(context, "-gc -vr -vl -de");
        std::fclose(memory);
        std::string result(text, size);
        std::free(text);
        DO_closeObject(&io);
        return result;
    }

    AppData app_{};
    bool loaded_ = false;
};

// Smallest Image Pixel Value 0xFFFF, stored as UN so the dictionary's
// "US or SS" decides how it reads.
void smallest_value(DicomBytes &w) { w.explicit_element(0x0028, 0x0106, "UN", le16(0xFFFF)); }
// Largest Image Pixel Value 0xFFFF, "US or SS" too.
void largest_value(DicomBytes &w) { w.explicit_element(0x0028, 0x0107, "UN", le16(0xFFFF)); }

TEST_F(PixelSign, EachLevelReadsItsOwnRepresentation) {
    DicomBytes items;
    // Item 1: signed pixels. Item 2: no representation, read unsigned.
    // Item 3: unsigned pixels.
    const size_t sequence = items.begin_sequence(0x0008, 0x1140, false);
    size_t item = items.begin_item(false);
    items.explicit_us(0x0028, 0x0103, {1});
    smallest_value(items);
    items.end_item(item, false);
    item = items.begin_item(false);
    smallest_value(items);
    items.end_item(item, false);
    item = items.begin_item(false);
    items.explicit_us(0x0028, 0x0103, {0});
    smallest_value(items);
    items.end_item(item, false);
    items.end_sequence(sequence, false);

    DicomBytes top;
    top.explicit_us(0x0028, 0x0103, {1});
    smallest_value(top);
    largest_value(top);
    const std::string text = listing(items.str() + top.str());
    // Sorted: the sequence (0008,1140) comes before the top level's own values.
    const std::vector<std::string> expected = {"0106  -1", "0106  65535", "0106  65535",
                                               "0106  -1", "0107  -1"};
    size_t at = 0;
    for (const std::string &line : expected) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing " << line << " after offset " << at
                                            << " in\n" << text;
        at = found + line.size();
    }
}

TEST_F(PixelSign, AWideLevelOfSignedValuesIsListedWhole) {
    // A level holds a tag once: 50000 private elements make it wide, and its
    // "US or SS" values before and after them read with its representation.
    DicomBytes w;
    smallest_value(w);
    for (int i = 0; i < 50000; ++i) w.explicit_element(0x0009, uint16_t(0x1000 + i), "UN", le16(0x2A2A));
    largest_value(w);
    w.explicit_us(0x0028, 0x0103, {1});
    const std::string text = listing(w.str());
    size_t count = 0;
    for (size_t at = text.find("2a\\2a"); at != std::string::npos; at = text.find("2a\\2a", at + 1))
        ++count;
    EXPECT_EQ(count, 50000u);
    EXPECT_NE(text.find("\n  0106  -1"), std::string::npos);
    EXPECT_NE(text.find("\n  0107  -1"), std::string::npos);
}

TEST_F(PixelSign, ManyItemsEachHoldTheirOwnLevel) {
    // Item after item of one sequence: the listing goes from the sequence's
    // level to each item's and back, and each level is looked at once.
    DicomBytes w;
    const size_t sequence = w.begin_sequence(0x0008, 0x1140, true);
    for (int i = 0; i < 20000; ++i) {
        const size_t item = w.begin_item(true);
        if (i == 0) w.explicit_us(0x0028, 0x0103, {1});
        smallest_value(w);
        w.end_item(item, true);
    }
    w.end_sequence(sequence, true);
    const std::string text = listing(w.str());
    size_t negative = 0, positive = 0;
    for (size_t at = text.find("0106  -1"); at != std::string::npos; at = text.find("0106  -1", at + 1))
        ++negative;
    for (size_t at = text.find("0106  65535"); at != std::string::npos;
         at = text.find("0106  65535", at + 1))
        ++positive;
    EXPECT_EQ(negative, 1u);
    EXPECT_EQ(positive, 19999u);
}

}  // namespace

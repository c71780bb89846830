// Why a read failed, in one line naming the file (acr_read_last_error), and
// files of several images one after the other: the first image is read, the
// count is kept, and an object read from such a file is saved to no file.
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace acrtest;

namespace {

using Bytes = std::vector<unsigned char>;

// One image: the head and 4 pixel bytes, 36 bytes in all.
Bytes image() { return with(head(), 0x7FE0, 0x0010, 4, {1, 2, 3, 4}); }

Bytes images(int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        const Bytes one = image();
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

size_t top_level_count(const AcrObject *object) {
    size_t count = 0;
    for (const AcrNode *n = object->root->first_child; n; n = n->next) ++count;
    return count;
}

class ReadReasons : public DictionaryTest {};

TEST_F(ReadReasons, EachFailureNamesTheFileAndWhy) {
    ScratchDir dir;
    Bytes inside_length = head();
    inside_length.insert(inside_length.end(), {0x10, 0, 0x10, 0, 8, 0});
    const struct {
        const char *what;
        Bytes bytes;  // empty: no file is written
        std::string reason;
    } cases[] = {
        {"missing", {}, "No such file or directory"},
        {"too short to detect", Bytes{8, 0, 0, 0, 4, 0},
         "too short to be an ACR-NEMA file (6 bytes)"},
        {"no length 4 first", Bytes{8, 0, 0, 0, 7, 0, 0, 0, 1, 2, 3, 4},
         "byte order cannot be detected (the first element's length is not 4)"},
        {"value past the end", with(head(), 0x0010, 0x0010, 100, text_bytes("Doe ")),
         "cut short at byte 36: element (0010,0010) at byte 24 claims 100 bytes of value"},
        {"pixel data past the end", with(head(), 0x7FE0, 0x0010, 1000, {1, 2, 3, 4}),
         "cut short at byte 36: element (7FE0,0010) at byte 24 claims 1000 bytes of value"},
        {"end inside a length", inside_length,
         "cut short at byte 30, inside the length of the element at byte 24"},
        {"undefined length", with(head(), 0x0010, 0x0010, 0xFFFFFFFFu, {}),
         "element (0010,0010) at byte 24 has an undefined length"},
    };
    for (const auto &c : cases) {
        const std::string path = dir.file(std::string(c.what) + ".acr");
        if (!c.bytes.empty()) write_file(path, c.bytes);
        AcrObject *object = nullptr;
        EXPECT_EQ(acr_object_read(path.c_str(), &object), 1) << c.what;
        EXPECT_EQ(acr_read_last_error(), path + ": " + c.reason) << c.what;
        acr_object_free(&object);
    }

    EXPECT_EQ(acr_object_read(dir.path().c_str(), nullptr), 1);
    AcrObject *object = nullptr;
    EXPECT_EQ(acr_object_read(dir.path().c_str(), &object), 1);
    EXPECT_EQ(acr_read_last_error(), dir.path() + ": is a directory");
    const std::string long_path = dir.path() + "/" + std::string(300, 'a') + ".acr";
    EXPECT_EQ(acr_object_read(long_path.c_str(), &object), 1);
    EXPECT_EQ(acr_read_last_error(), long_path + ": name longer than 255 characters");

    write_file(dir.file("good.acr"), image());
    EXPECT_EQ(acr_object_read(dir.file("good.acr").c_str(), &object), 0);
    EXPECT_STREQ(acr_read_last_error(), "");
    EXPECT_EQ(object->source_images, 1);
    EXPECT_EQ(std::string(object->source_file), dir.file("good.acr"));
    acr_object_free(&object);
}

TEST_F(ReadReasons, SeveralImagesReadTheFirstAndCountThem) {
    ScratchDir dir;
    for (int count : {2, 3}) {
        const std::string path = dir.file("images" + std::to_string(count) + ".acr");
        write_file(path, images(count));
        AcrObject *object = nullptr;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(acr_object_read(path.c_str(), &object), 0) << count;
        // The library prints nothing; the reader keeps the warning.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(std::string(acr_read_last_warning()),
                  path + " holds " + std::to_string(count) + " images one after the other; only the first is read.");
        EXPECT_EQ(object->source_images, count);
        // (0008,0010) and the pixel data of the first image, which lie at byte 32.
        ASSERT_EQ(top_level_count(object), 2u);
        const AcrElement &pixels = object->root->last_child->element;
        ASSERT_EQ(pixels.pixel_reference, 1);
        EXPECT_EQ(static_cast<const AcrPixelRef *>(pixels.value)->offset, 32);
        acr_object_free(&object);
    }
    // Elements out of order within one image are no second image.
    write_file(dir.file("unsorted.acr"), with(with(head(), 0x0010, 0x0010, 4, text_bytes("Doe ")),
                                              0x0009, 0x0010, 2, text_bytes("X ")));
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("unsorted.acr").c_str(), &object), 0);
    EXPECT_EQ(object->source_images, 1);
    EXPECT_EQ(top_level_count(object), 3u);
    acr_object_free(&object);
}

// Zero bytes after the last element fill an archive's block: the file is one
// image, and the read says how many bytes it passed over. Other bytes there
// are read as before.
TEST_F(ReadReasons, TrailingZeroBytesArePadding) {
    ScratchDir dir;
    const struct {
        Bytes trailing;
        int16_t result;
        std::string warning;  // "" for none
        std::string error;    // "" for none
    } cases[] = {
        {Bytes(1, 0), 0, "1 zero bytes", ""},
        {Bytes(3, 0), 0, "3 zero bytes", ""},
        {Bytes(4, 0), 0, "4 zero bytes", ""},
        {Bytes(7, 0), 0, "7 zero bytes", ""},
        {Bytes(8, 0), 0, "8 zero bytes", ""},
        {Bytes(1024, 0), 0, "1024 zero bytes", ""},
        {Bytes(5000, 0), 0, "5000 zero bytes", ""},
        {Bytes{0, 1}, 0, "", ""},
        {Bytes{0, 0, 0, 0, 1}, 1, "", "cut short at byte 41, inside the length of the element at byte 36"},
    };
    for (const auto &c : cases) {
        const std::string path = dir.file("padded.acr");
        Bytes bytes = image();
        bytes.insert(bytes.end(), c.trailing.begin(), c.trailing.end());
        write_file(path, bytes);
        AcrObject *object = nullptr;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(acr_object_read(path.c_str(), &object), c.result) << c.trailing.size();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.trailing.size();
        const std::string warning =
            c.warning.empty() ? "" : path + ": " + c.warning + " after the last element, at byte 36, are taken for padding";
        EXPECT_EQ(acr_read_last_warning(), warning) << c.trailing.size();
        EXPECT_EQ(acr_read_last_error(), c.error.empty() ? "" : path + ": " + c.error) << c.trailing.size();
        if (c.result == 0) {
            EXPECT_EQ(object->source_images, 1) << c.trailing.size();
            EXPECT_EQ(top_level_count(object), 2u) << c.trailing.size();
            const AcrElement &pixels = object->root->last_child->element;
            ASSERT_EQ(pixels.pixel_reference, 1);
            EXPECT_EQ(static_cast<const AcrPixelRef *>(pixels.value)->length, 4u);
        }
        acr_object_free(&object);
    }
    // The next read starts without a warning.
    write_file(dir.file("good.acr"), image());
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("good.acr").c_str(), &object), 0);
    EXPECT_STREQ(acr_read_last_warning(), "");
    acr_object_free(&object);
}

// An object read from a file of several images holds the first only: it is
// saved to no file, the one read or another, and the message says so.
TEST_F(ReadReasons, NoSaveOfAnObjectFromAFileOfSeveralImages) {
    ScratchDir dir;
    for (int count : {2, 3}) {
        const std::string path = dir.file("images" + std::to_string(count) + ".acr");
        write_file(path, images(count));
        const std::string link = dir.file("link" + std::to_string(count) + ".acr");
        ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
        AcrObject *object = nullptr;
        ASSERT_EQ(acr_object_read(path.c_str(), &object), 0);
        acr_set_type(2);
        for (const std::string &target : {path, link, dir.file("copy.acr")}) {
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(acr_object_write(object, target.c_str(), 0), 1) << target;
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(std::string(acr_write_last_error()),
                      path + " holds " + std::to_string(count) +
                          " images one after the other and the object has only the first; it is not saved "
                          "(to " + target + " or any file), which would lose the others");
            EXPECT_EQ(read_bytes(path), images(count)) << target;
        }
        EXPECT_NE(access(dir.file("copy.acr").c_str(), F_OK), 0);
        acr_object_free(&object);
    }
    // A file of one image saves as before.
    write_file(dir.file("one.acr"), images(1));
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("one.acr").c_str(), &object), 0);
    EXPECT_EQ(acr_object_write(object, dir.file("one_copy.acr").c_str(), 0), 0) << acr_write_last_error();
    acr_object_free(&object);
}

}  // namespace

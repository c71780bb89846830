// Why a read failed, in one line naming the file (acr_read_last_error).
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace acrtest;

namespace {

using Bytes = std::vector<unsigned char>;

// (0008,0000) and (0008,0010): bytes 0 to 23.
Bytes head() {
    Bytes bytes;
    put_element(bytes, 0x0008, 0x0000, 4, {0, 0, 0, 0}, 2);
    put_element(bytes, 0x0008, 0x0010, 4, text_bytes("ACR "), 2);
    return bytes;
}

Bytes with(Bytes bytes, uint16_t group, uint16_t element, uint32_t length, const Bytes &value) {
    put_element(bytes, group, element, length, value, 2);
    return bytes;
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

    write_file(dir.file("good.acr"), with(head(), 0x7FE0, 0x0010, 4, {1, 2, 3, 4}));
    EXPECT_EQ(acr_object_read(dir.file("good.acr").c_str(), &object), 0);
    EXPECT_STREQ(acr_read_last_error(), "");
    acr_object_free(&object);
}

}  // namespace

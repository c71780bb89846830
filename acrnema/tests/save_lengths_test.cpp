// Which groups a save gives a length to end, with a dictionary of our own.
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

using namespace acrtest;

namespace {

// The pixel data group closes the file: it has a group length, never a
// length to end, even when the dictionary knows (7FE0,0001).
TEST(SaveLengthToEnd, PixelGroupGetsNoneEvenWhenTheDictionaryKnowsIt) {
    ScratchDir dir;
    write_file(dir.file("acr.def"),
               "{0x00080001, \"Length to End\", \"BD\", \"S\", \"\", \"\"},\n"
               "{0x00080010, \"Recognition Code\", \"AT\", \"S\", \"\", \"\"},\n"
               "{0x7fe00001, \"Pixel Length to End\", \"BD\", \"S\", \"\", \"\"},\n"
               "{0x7fe00010, \"Pixel Data\", \"BI\", \"S\", \"\", \"\"},\n");
    setenv("VELMOR_DEF_PATH", dir.path().c_str(), 1);
    acr_def_free();
    ASSERT_EQ(acr_def_load(0), 0);

    std::vector<unsigned char> bytes;
    put_element(bytes, 0x0008, 0x0000, 4, {4, 0, 0, 0}, 2);
    put_element(bytes, 0x0008, 0x0010, 4, text_bytes("ACR "), 2);
    put_element(bytes, 0x7FE0, 0x0010, 4, {1, 2, 3, 4}, 2);
    write_file(dir.file("in.acr"), bytes);
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_read(dir.file("in.acr").c_str(), &object), 0);
    acr_set_type(2);
    ASSERT_EQ(acr_object_write(object, dir.file("out.acr").c_str(), 0), 0);

    std::vector<unsigned char> expected;
    put_element(expected, 0x0008, 0x0000, 4, {}, 2);
    put32(expected, 12 + 12, 2);  // (0008,0010) and (0008,0001)
    put_element(expected, 0x0008, 0x0001, 4, {}, 2);
    put32(expected, 12 + 12 + 12, 2);  // (0008,0010), (7FE0,0000), (7FE0,0010)
    put_element(expected, 0x0008, 0x0010, 4, text_bytes("ACR "), 2);
    put_element(expected, 0x7FE0, 0x0000, 4, {}, 2);
    put32(expected, 12, 2);  // the pixel length + 8
    put_element(expected, 0x7FE0, 0x0010, 4, {1, 2, 3, 4}, 2);
    EXPECT_EQ(read_bytes(dir.file("out.acr")), expected);
    acr_object_free(&object);
    acr_def_free();
}

}  // namespace

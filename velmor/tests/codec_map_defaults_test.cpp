// The default codec map the library ships: the uncompressed syntaxes and the
// deflated one (whose pixel bytes the reader hands out inflated, as explicit
// VR little endian) go to the built-in native codec, so a tool that maps the
// file's (0002,0010) to a codec finds one for every file it can read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "velmor.h"

namespace {

TEST(DefaultCodecMap, UncompressedAndDeflatedSyntaxesUseTheNativeCodec) {
    const char *source = std::getenv("VELMOR_SOURCE_DIR");
    if (!source || !*source) GTEST_SKIP() << "VELMOR_SOURCE_DIR not set";
    const char *previous = std::getenv("VELMOR_DEF_PATH");
    const std::string saved = previous ? previous : "";
    ::setenv("VELMOR_DEF_PATH", (std::string(source) + "/velmor/data").c_str(), 1);
    ::setenv("VELMOR_USER_CODEC_PATH", "/nonexistent", 1);
    CodecMap map;
    initCodecMap(&map);
    const int32_t status = loadCodecMap(&map);
    if (previous) ::setenv("VELMOR_DEF_PATH", saved.c_str(), 1);
    else ::unsetenv("VELMOR_DEF_PATH");
    ::unsetenv("VELMOR_USER_CODEC_PATH");
    ASSERT_EQ(status, 0);
    for (const char *uid : {"1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2",
                            "1.2.840.10008.1.2.1.99"}) {
        const char *name = getNameForUID(&map, uid);
        ASSERT_NE(name, nullptr) << uid;
        EXPECT_STREQ(name, "native") << uid;
    }
    freeCodecMap(&map);
}

}  // namespace

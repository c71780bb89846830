// The pixel data element of real DICOM files, checked against pydicom.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "test_support.h"
#include "velmor1.h"

using velmor1_test::TempDir;
using velmor1_test::write_file;

namespace {

const char *kPydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

struct Facts {
    bool has_pixels = false;
    int rows = 0, columns = 0;
    std::string uid;
    long long length = 0;
};

// What pydicom reads from the file (velmor1/tests/tools/pixel_facts.py).
bool pydicom_facts(const std::string &path, Facts *facts) {
    const char *python = std::getenv("VELMOR_PYTHON");
    const char *source = std::getenv("VELMOR_SOURCE_DIR");
    if (!python || !source) return false;
    const std::string command = std::string(python) + " " + source +
                                "/velmor1/tests/tools/pixel_facts.py '" + path + "'";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pclose(pipe) != 0) return false;
    if (output.rfind("none", 0) == 0) return true;
    std::istringstream in(output);
    facts->has_pixels = true;
    return bool(in >> facts->rows >> facts->columns >> facts->uid >> facts->length);
}

struct App {
    AppData app{};
    App() {
        init_AppData(&app, "velmor1_tests", "1.0", nullptr);
        InitTagDef(&app, 0);
    }
    ~App() {
        DoneTagDef(&app);
        done_AppData(&app);
    }
};

class RealFile : public ::testing::TestWithParam<const char *> {};

TEST_P(RealFile, DescriptorAndLengthAgreeWithPydicom) {
    std::string path = GetParam();
    if (path.rfind("sample:", 0) == 0) {
        const char *samples = std::getenv("VELMOR_SAMPLE_DIR");
        if (!samples) GTEST_SKIP() << "VELMOR_SAMPLE_DIR is not set";
        path = std::string(samples) + "/" + path.substr(7);
    } else {
        path = std::string(kPydicomFiles) + "/" + path;
    }
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not here";
    Facts facts;
    ASSERT_TRUE(pydicom_facts(path, &facts)) << "pydicom could not read " << path;

    App app;
    IOObject io;
    init_IOObject(&io);
    ASSERT_EQ(DO_importObjectFromFile(&app.app, path.c_str(), &io), 0) << path;
    const PixelDataDescriptor *descriptor = get_ppds(&app.app, io.object);
    const char *uid = GetPixelTransferSyntax(&app.app, io.object);
    if (facts.has_pixels) {
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->image.rows, facts.rows);
        EXPECT_EQ(descriptor->image.columns, facts.columns);
        ASSERT_NE(uid, nullptr);
        EXPECT_EQ(uid, facts.uid);
        EXPECT_EQ(uid, descriptor->ts_uid);  // the object's own text
        EXPECT_EQ(get_ppds(&app.app, io.object), descriptor);
    } else {
        EXPECT_EQ(descriptor, nullptr);
        EXPECT_EQ(uid, nullptr);
    }
    DO_closeObject(&io);

    EXPECT_EQ(getDCMFileImageDataLength(&app.app, path.c_str()), facts.has_pixels ? facts.length : 0);
}

INSTANTIATE_TEST_SUITE_P(Files, RealFile,
                         ::testing::Values("CT_small.dcm", "MR_small_bigendian.dcm", "rtdose.dcm",
                                           "SC_rgb_small_odd.dcm", "JPEG2000.dcm",
                                           "SC_rgb_rle_2frame.dcm", "SC_rgb_jpeg_gdcm.dcm",
                                           "rtplan.dcm", "sample:dicom/nm/NM-MONO2-16-13x-heart.dcm"));

TEST(PixelData, FileThatIsNoDicomGivesMinusOne) {
    TempDir dir;
    write_file(dir.file("text.dcm"), "this is not a DICOM file at all");
    App app;
    EXPECT_EQ(getDCMFileImageDataLength(&app.app, dir.file("text.dcm").c_str()), -1);
    EXPECT_EQ(getDCMFileImageDataLength(&app.app, dir.file("missing.dcm").c_str()), -1);
    EXPECT_EQ(get_ppds(&app.app, nullptr), nullptr);
    EXPECT_EQ(GetPixelTransferSyntax(&app.app, nullptr), nullptr);
}

}  // namespace

// The pixel data element of real DICOM files, checked against pydicom.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "velmor_testing/case_name.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"
#include "velmor1.h"

using velmor_testing::ScratchDir;
using velmor_testing::write_file;

namespace {

// Compares what the library finds in a DICOM file (descriptor, transfer syntax, data length) with
// what pydicom reports for the same file. Each parameterised case runs a Python script in a
// separate process, parses its answer into Facts, then imports the file and queries the resulting
// object. Those queries come before the object is closed, while the length is asked for afterwards
// by path alone. The last test covers unreadable input and null objects.
const char *kPydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

struct Facts {
    bool has_pixels = false;
    int rows = 0, columns = 0;
    std::string uid;
    long long length = 0;
};

// What pydicom reads from the file (velmor1/tests/tools/pixel_facts.py).
bool pydicom_facts(const std::string &path, Facts *facts) {
    const velmor_testing::RunResult run = velmor_testing::run_program(
        velmor_testing::python(),
        {velmor_testing::source_dir() + "/velmor1/tests/tools/pixel_facts.py", path});
    // A failed script must not pass for a file without pixels, so it returns false and the
    // caller's assertion ends the test.
    if (run.status != 0) return false;
    const std::string &output = run.out;
    // "none" is a successful answer: the defaults stay, with has_pixels false.
    if (output.rfind("none", 0) == 0) return true;
    std::istringstream in(output);
    facts->has_pixels = true;
    // The stream converts to true only if all four values were read, in this order; a truncated
    // line therefore counts as failure.
    return bool(in >> facts->rows >> facts->columns >> facts->uid >> facts->length);
}

struct App {
    AppData app{};
    App() {
        init_AppData(&app, "velmor1_tests", "1.0", nullptr);
        InitTagDef(&app, 0);
    }
    // Tears down in the reverse order of the constructor, since the tag definitions were set up on
    // an initialised AppData.
    ~App() {
        DoneTagDef(&app);
        done_AppData(&app);
    }
};

class RealFile : public ::testing::TestWithParam<const char *> {};

TEST_P(RealFile, DescriptorAndLengthAgreeWithPydicom) {
    std::string path = GetParam();
    // Matches only at position 0. The prefix is 7 characters long, so "sample:dicom/nm/x.dcm"
    // becomes "dicom/nm/x.dcm" below the sample directory.
    if (path.rfind("sample:", 0) == 0) {
        VELMOR_SKIP_WITHOUT_SAMPLES();
        path = velmor_testing::sample_dir() + "/" + path.substr(7);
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
        // Asking again must give the same pointer, not a new descriptor.
        EXPECT_EQ(get_ppds(&app.app, io.object), descriptor);
    } else {
        EXPECT_EQ(descriptor, nullptr);
        EXPECT_EQ(uid, nullptr);
    }
    DO_closeObject(&io);

    // A readable file without pixel data gives 0, which keeps it distinct from the -1 for a file
    // that cannot be read.
    EXPECT_EQ(getDCMFileImageDataLength(&app.app, path.c_str()), facts.has_pixels ? facts.length : 0);
}

INSTANTIATE_TEST_SUITE_P(Files, RealFile,
                         ::testing::Values("CT_small.dcm", "MR_small_bigendian.dcm", "rtdose.dcm",
                                           "SC_rgb_small_odd.dcm", "JPEG2000.dcm",
                                           "SC_rgb_rle_2frame.dcm", "SC_rgb_jpeg_gdcm.dcm",
                                           "rtplan.dcm", "sample:dicom/nm/NM-MONO2-16-13x-heart.dcm"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return velmor_testing::case_name(info.index, info.param);
                         });

TEST(PixelData, FileThatIsNoDicomGivesMinusOne) {
    ScratchDir dir;
    write_file(dir.file("text.dcm"), "this is not a DICOM file at all");
    App app;
    EXPECT_EQ(getDCMFileImageDataLength(&app.app, dir.file("text.dcm").c_str()), -1);
    EXPECT_EQ(getDCMFileImageDataLength(&app.app, dir.file("missing.dcm").c_str()), -1);
    EXPECT_EQ(get_ppds(&app.app, nullptr), nullptr);
    EXPECT_EQ(GetPixelTransferSyntax(&app.app, nullptr), nullptr);
}

}  // namespace

// quenby on the real Interfile samples: medcon's studies convert frame for
// frame; the STIR header is refused (its data file is the header itself),
// and with a float data file of whole numbers it gives 120 TOMO frames.
#include <cstring>

#include "quenby_fixture.h"

using namespace quenby_test;
using velmor_testing::ScratchDir;

namespace {

// Converts real Interfile samples with the quenby executable and checks the results with
// independent readers. The tests are skipped where no samples are installed. The sample headers
// are read where they lie and outputs go to a scratch folder; the last test instead patches a copy
// of the STIR header and generates the data it names.
std::string sample(const std::string &name) { return velmor_testing::sample_dir() + "/interfile/" + name; }

TEST(QuenbySamples, MedconStudiesConvertFrameForFrame) {
    VELMOR_SKIP_WITHOUT_SAMPLES();
    struct Case {
        const char *header;
        // Handed unchanged to the conversion script as its command-line options.
        std::vector<std::string> checks;
    } cases[] = {
        {"NM-MONO2-16-13x-heart.h33", {"--derived", "--image-type", "RECON TOMO", "--pointer", "80", "--frames", "13",
                                       "--count", "81=13", "--vector", "80=1/2/3/4/5/6/7/8/9/10/11/12/13"}},
        {"barphantom.h33", {"--image-type", "STATIC", "--pointer", "10,20", "--frames", "1", "--count", "11=1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        ScratchDir dir("quenby");
        const auto run = run_quenby({"-i" + sample(c.header), "-o" + dir.file("out.dcm")});
        ASSERT_EQ(run.status, 0) << run.err;
        // This check and the next pass when their program is not installed; the comparison of the
        // frames below does not depend on them.
        EXPECT_TRUE(dcmdump_reads(dir.file("out.dcm")));
        EXPECT_EQ(dciodvfy_errors(dir.file("out.dcm")), "");
        EXPECT_EQ(check_conversion(dir.file("out.dcm"), sample(c.header), c.checks), "");
    }
}

TEST(QuenbySamples, StirHeaderWithoutItsDataIsRefused) {
    VELMOR_SKIP_WITHOUT_SAMPLES();
    ScratchDir dir("quenby");
    const auto run = run_quenby({"-i" + sample("SPECT_Interfile_header.hs"), "-o" + dir.file("out.dcm")});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Error while checking INTERFILE.\n"), std::string::npos) << run.err;
    // The header names itself as data file, so the file is found but its size is wrong, and the
    // message says what it holds.
    EXPECT_NE(run.err.find("\"SPECT_Interfile_header.hs\" holds"), std::string::npos) << run.err;
    EXPECT_FALSE(velmor_testing::file_exists(dir.file("out.dcm")));
}

// The STIR header names 120 projections of 128 x 64 little-endian floats.
TEST(QuenbySamples, StirHeaderWithWholeFloatsGives120TomoFrames) {
    VELMOR_SKIP_WITHOUT_SAMPLES();
    ScratchDir dir("quenby");
    std::string header = velmor_testing::read_file(sample("SPECT_Interfile_header.hs"));
    const std::string key = "name of data file := SPECT_Interfile_header.hs";
    const size_t at = header.find(key);
    // If the sample's wording changed, the replacement would have nothing to work on, so the test
    // stops here.
    ASSERT_NE(at, std::string::npos);
    header.replace(at, key.size(), "name of data file := projections.f32");
    ASSERT_TRUE(velmor_testing::write_file(dir.file("stir.hs"), header));
    std::string data;
    for (uint32_t i = 0; i < 120u * 64 * 128; ++i) {
        // Values run from -1000 to 2000 and then repeat. A frame has 8192 samples, no multiple of
        // 3001, so frame two starts at 1190 and not at -1000, and swapped frames would show. The
        // cast to int comes first because the unsigned subtraction would wrap for small i.
        const float value = float(int(i % 3001) - 1000);
        char bytes[4];
        // Copies the host's byte order, which matches the header on a little-endian machine.
        std::memcpy(bytes, &value, 4);
        data.append(bytes, 4);
    }
    ASSERT_TRUE(velmor_testing::write_file(dir.file("projections.f32"), data));
    const auto run = run_quenby({"-i" + dir.file("stir.hs"), "-o" + dir.file("out.dcm")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dciodvfy_errors(dir.file("out.dcm")), "");
    EXPECT_EQ(check_conversion(dir.file("out.dcm"), dir.file("stir.hs"),
                               {"--image-type", "TOMO", "--pointer", "10,20,50,90", "--frames", "120", "--count",
                                "21=1"}),
              "");
    const auto shape = velmor_testing::run_program(
        velmor_testing::python(),
        {"-c", "import sys, pydicom\nd = pydicom.dcmread(sys.argv[1])\n"
               "print(d.Rows, d.Columns, d.BitsAllocated, d.PixelRepresentation, "
               "max(d.AngularViewVector), len(d.RotationInformationSequence))",
         dir.file("out.dcm")});
    // No time per projection: the rotation is not described (no item).
    EXPECT_EQ(shape.out, "64 128 16 1 120 0\n") << shape.err;
}

}  // namespace

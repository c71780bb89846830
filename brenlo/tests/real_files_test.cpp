// Real ACR-NEMA files: the shared samples and files that medcon writes from
// pydicom's CT and MR samples, in little and big endian. The converted
// samples equal those of the source.
#include <gtest/gtest.h>

#include <dirent.h>

#include "brenlo_run.h"

using namespace brenlo_test;
using velmor_testing::ScratchDir;

namespace {

// Converts every file of the sample folder, whatever its name, so a file added there is tested
// without a change here.
TEST(RealFiles, SharedAcrNemaSamplesKeepEverySample) {
    VELMOR_SKIP_WITHOUT_SAMPLES();
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    const std::string folder = velmor_testing::sample_dir() + "/acrnema";
    DIR *listing = ::opendir(folder.c_str());
    // A missing folder skips the test, while a folder that is there but empty fails it below.
    if (!listing) GTEST_SKIP() << folder << " is absent";
    std::vector<std::string> names;
    // Names with a leading dot are left out, which drops "." and ".." along with hidden files.
    while (dirent *entry = ::readdir(listing))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    ::closedir(listing);
    // Without this an empty folder would pass with nothing converted.
    ASSERT_FALSE(names.empty());
    ScratchDir dir("brenlo");
    ASSERT_TRUE(dir.ok());
    for (const std::string &name : names) {
        // The whole source name is kept in front of ".dcm", so sources that differ only in their
        // extension get different outputs.
        const std::string output = dir.file(name + ".dcm");
        const RunResult run = run_brenlo({"-i", folder + "/" + name, "-o", output});
        ASSERT_EQ(run.status, 0) << name << "\n" << run.err;
        // run_check compares the source with the output; its status is an EXPECT, so the remaining
        // samples are still tried after a mismatch.
        const RunResult pixels = run_check({"pixels", folder + "/" + name, output});
        EXPECT_EQ(pixels.status, 0) << name << "\n" << pixels.out << pixels.err;
    }
}

// pydicom's own reading of the source is the reference here; no text value
// of the output holds the zero bytes medcon ends its values with.
TEST(RealFiles, MedconAcrNemaFilesOfPydicomSamples) {
    // medcon makes the input and dcmconv is called inside the Python script below, so both must be
    // there.
    VELMOR_SKIP_WITHOUT_PROGRAM("medcon");
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    // Asks Python where its pydicom package keeps its data, because the folder depends on the
    // installation.
    const RunResult where = velmor_testing::run_program(
        velmor_testing::python(), {"-c", "import pydicom.data as d, os; print(os.path.dirname(d.__file__))"});
    ASSERT_EQ(where.status, 0) << where.err;
    // Cuts the printed path at its first newline before the folder name is added.
    const std::string samples = where.out.substr(0, where.out.find('\n')) + "/test_files/";
    for (const char *source : {"CT_small.dcm", "MR_small.dcm"}) {
        // The empty string stands for medcon's default order and adds no argument; together with
        // the two sources this gives four conversions.
        for (const char *order : {"", "-big"}) {
            ScratchDir dir("brenlo");
            ASSERT_TRUE(dir.ok());
            std::vector<std::string> arguments{"-c", "acr"};
            if (*order) arguments.push_back(order);
            arguments.insert(arguments.end(), {"-f", samples + source, "-o", dir.file("medcon")});
            // medcon runs inside the scratch directory, so anything it writes under a relative
            // name is removed with it.
            RunOptions in_folder;
            in_folder.cwd = dir.path();
            const RunResult made = velmor_testing::run_program("medcon", arguments, in_folder);
            ASSERT_EQ(made.status, 0) << made.err;
            // medcon is given the name "medcon" and adds ".ima" itself.
            const std::string acr = dir.file("medcon.ima");
            ASSERT_TRUE(velmor_testing::file_exists(acr)) << made.out;
            const RunResult run = run_brenlo({"-i", acr, "-o", dir.file("out.dcm")});
            ASSERT_EQ(run.status, 0) << source << order << "\n" << run.err;
            // The script gets the pydicom source and the converted file. dcmconv rewrites the
            // output as explicit little endian before its pixels are read, and both arrays are
            // compared as int, so a different sample type with equal values passes. Text values
            // are taken raw through get_item, before pydicom could strip anything; for UI the last
            // byte is exempt, because DICOM pads UI values with one zero byte. It exits with 0
            // only when the samples agree and no text value holds a zero byte.
            const RunResult compare = velmor_testing::run_program(
                velmor_testing::python(),
                {"-c",
                 "import sys, subprocess, numpy, pydicom\n"
                 "subprocess.run(['dcmconv', '+te', sys.argv[2], sys.argv[2] + '.le'], check=True)\n"
                 "a = pydicom.dcmread(sys.argv[1]).pixel_array\n"
                 "b = pydicom.dcmread(sys.argv[2] + '.le').pixel_array\n"
                 "same = a.shape == b.shape and numpy.array_equal(a.astype(int), b.astype(int))\n"
                 "# medcon ends text values with a zero byte and stray bytes; DICOM text holds none\n"
                 "text = {'AE', 'AS', 'CS', 'DA', 'DS', 'DT', 'IS', 'LO', 'LT', 'PN', 'SH', 'ST', 'TM', 'UI', 'UT'}\n"
                 "ds = pydicom.dcmread(sys.argv[2])\n"
                 "zeros = []\n"
                 "for tag in list(ds.keys()):\n"
                 "    value = ds.get_item(tag).value or b''\n"
                 "    vr = pydicom.datadict.dictionary_VR(tag) if pydicom.datadict.dictionary_has_tag(tag) else ''\n"
                 "    if vr in text and isinstance(value, bytes) and b'\\0' in (value[:-1] if vr == 'UI' else value):\n"
                 "        zeros.append(str(tag))\n"
                 "print('zero bytes in', zeros)\n"
                 "sys.exit(0 if same and not zeros else 1)\n",
                 samples + source, dir.file("out.dcm")});
            // The script's output names the tags with zero bytes, so it is printed with a failure.
            EXPECT_EQ(compare.status, 0) << source << order << "\n" << compare.out << compare.err;
        }
    }
}

}  // namespace

// Studies of every type that tarvik and medcon write as Interfile, back to
// DICOM with quenby: dcmdump reads them, dciodvfy finds no error, every frame
// equals the image at its place in the data file, and for tarvik's studies
// every frame's vectors equal those of its source frame.
#include "quenby_fixture.h"

using namespace quenby_test;
using velmor_testing::ScratchDir;

namespace {

// The generated NM studies (tests/tools/make_studies.py), made once.
const std::string &studies() {
    static ScratchDir dir("quenby_studies");
    static bool made = false;
    if (!made) {
        made = true;
        const auto run = velmor_testing::run_program(
            velmor_testing::python(), {std::string(QUENBY_TEST_TOOLS) + "/make_studies.py", dir.path()});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
    return dir.path();
}

struct Study {
    const char *name;   // file name without ".dcm"
    const char *value3; // Image Type
    const char *pointer;
};

const Study kStudies[] = {
    {"static", "STATIC", "10,20"},
    {"static_s16", "STATIC", "10,20"},
    {"static_u8", "STATIC", "10,20"},
    {"dynamic", "DYNAMIC", "10,20,30,100"},
    {"gated", "GATED", "10,20,60,70"},
    {"spect", "TOMO", "10,20,50,90"},
    {"gated_spect", "GATED TOMO", "10,20,50,60,70,90"},
    {"recon_spect", "RECON TOMO", "80"},
    {"recon_gated_spect", "RECON GATED TOMO", "60,70,80"},
};

std::vector<std::string> checks_of(const Study &study) {
    std::vector<std::string> checks = {"--image-type", study.value3, "--pointer", study.pointer};
    if (std::string(study.value3).find("RECON") == 0) checks.push_back("--derived");
    return checks;
}

void convert_and_check(const std::string &header, const std::string &output, std::vector<std::string> checks) {
    const auto run = run_quenby({"-i" + header, "-o" + output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(dcmdump_reads(output));
    EXPECT_EQ(dciodvfy_errors(output), "");
    EXPECT_EQ(check_conversion(output, header, checks), "");
}

TEST(QuenbyRoundTrip, TarvikStudiesOfEveryType) {
    const std::string tarvik = TARVIK_EXECUTABLE;
    for (const Study &study : kStudies)
        for (const char *syntax : {"ile", "ele", "ebe"}) {
            const std::string name = std::string(study.name) + "_" + syntax;
            SCOPED_TRACE(name);
            ScratchDir dir("quenby");
            const std::string source = studies() + "/" + name + ".dcm";
            const auto made = velmor_testing::run_program(tarvik, {"-i" + source, "-o" + dir.file("s.hdr")});
            ASSERT_EQ(made.status, 0) << made.err;
            std::vector<std::string> checks = checks_of(study);
            checks.insert(checks.end(), {"--source", source});
            convert_and_check(dir.file("s.hdr"), dir.file("out.dcm"), checks);
        }
}

TEST(QuenbyRoundTrip, TarvikNmSamples) {
    VELMOR_SKIP_WITHOUT_SAMPLES();
    const struct {
        const char *name;
        const char *value3;
        const char *pointer;
    } samples[] = {
        {"NM-MONO2-16-13x-heart", "RECON TOMO", "80"},
        {"Jaszack", "RECON TOMO", "80"},
        {"barphantom", "STATIC", "10,20"},
        {"UNIFORMIDAD_1", "STATIC", "10,20"},
        {"WB_scanspeed", "STATIC", "10,20"},
    };
    for (const auto &sample : samples) {
        SCOPED_TRACE(sample.name);
        ScratchDir dir("quenby");
        const std::string source = velmor_testing::sample_dir() + "/dicom/nm/" + sample.name + ".dcm";
        const auto made = velmor_testing::run_program(TARVIK_EXECUTABLE, {"-i" + source, "-o" + dir.file("s.hdr")});
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<std::string> checks = {"--image-type", sample.value3, "--pointer", sample.pointer};
        if (std::string(sample.value3).find("RECON") == 0) checks.push_back("--derived");
        // Real frames may repeat: vectors are compared on the generated studies.
        convert_and_check(dir.file("s.hdr"), dir.file("out.dcm"), checks);
    }
}

// medcon's Interfile of a DICOM file, written into dir with `option` (or
// none): the header's path, "" when medcon failed or wrote none.
std::string medcon_interfile(const std::string &source, const ScratchDir &dir, const std::string &option) {
    std::vector<std::string> arguments = {"-f", source, "-c", "intf", "-o", dir.file("m")};
    if (!option.empty()) arguments.push_back(option);
    const auto made = velmor_testing::run_program("medcon", arguments);
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    for (const std::string &name : velmor_testing::names_in(dir.path()))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".h33") == 0) return dir.file(name);
    return std::string();
}

// medcon's Interfile: its byte orders (host, -big) and 8-bit samples (-b8).
TEST(QuenbyRoundTrip, MedconStudies) {
    VELMOR_SKIP_WITHOUT_PROGRAM("medcon");
    std::vector<std::pair<std::string, Study>> sources;
    for (const Study &study : kStudies) sources.push_back({studies() + "/" + study.name + "_ele.dcm", study});
    if (!velmor_testing::sample_dir().empty()) {
        sources.push_back({velmor_testing::sample_dir() + "/dicom/nm/Jaszack.dcm", {"Jaszack", "RECON TOMO", "80"}});
        sources.push_back({velmor_testing::sample_dir() + "/dicom/nm/WB_scanspeed.dcm", {"WB", "STATIC", "10,20"}});
    }
    for (const auto &[source, study] : sources)
        for (const char *option : {"", "-big", "-b8"}) {
            SCOPED_TRACE(std::string(study.name) + " " + option);
            ScratchDir dir("quenby");
            const std::string header = medcon_interfile(source, dir, option);
            ASSERT_FALSE(header.empty());
            convert_and_check(header, dir.file("out.dcm"), checks_of(study));
        }
}

// Reconstructed gated SPECT studies keep their time slots and their frame
// order through tarvik and medcon, although the two fill "number of images in
// time window" differently (tarvik with the slices of one slot, medcon with
// the slots). medcon writes the nesting "Gated" whatever the frame order, so
// only tarvik carries a study whose slots vary fastest.
TEST(QuenbyRoundTrip, ReconGatedTomoKeepsItsTimeSlots) {
    const struct {
        const char *name;
        bool medcon;
    } cases[] = {
        {"recon_gated_4x5", true},
        {"recon_gated_2x3x4", true},
        {"recon_gated_4x5_slots_inner", false},
    };
    const bool have_medcon = velmor_testing::have_program("medcon");
    for (const auto &c : cases) {
        const std::string source = studies() + "/" + c.name + "_ele.dcm";
        const std::vector<std::string> checks = {"--derived", "--image-type", "RECON GATED TOMO", "--pointer",
                                                 "60,70,80",  "--same-as",    source};
        {
            SCOPED_TRACE(std::string(c.name) + " tarvik");
            ScratchDir dir("quenby");
            const auto made = velmor_testing::run_program(TARVIK_EXECUTABLE, {"-i" + source, "-o" + dir.file("s.hdr")});
            ASSERT_EQ(made.status, 0) << made.err;
            convert_and_check(dir.file("s.hdr"), dir.file("out.dcm"), checks);
        }
        if (c.medcon && have_medcon) {
            SCOPED_TRACE(std::string(c.name) + " medcon");
            ScratchDir dir("quenby");
            const std::string header = medcon_interfile(source, dir, "");
            ASSERT_FALSE(header.empty());
            convert_and_check(header, dir.file("out.dcm"), checks);
        }
    }
}

}  // namespace

// End to end: every uncompressed sample file is imported and written in each
// of the three native transfer syntaxes, with and without meta header (those
// whose pixel data are shorter than their frames are refused); pydicom
// must read every output with the input's element values and pixel frames,
// dcmdump must parse it, and dciodvfy must report no error that it did not
// already report on the input.
#include <set>

#include "writer_test_support.h"

using namespace writer_test;

namespace {

struct Written {
    std::string input, output;
    int code, meta;
    bool deflated;  // dciodvfy cannot read the input's data set
};

// Directories (DICOMDIR) are left out: their records point at byte offsets of
// the file, which any re-encoding moves.
bool is_directory(IOObject *io) {
    return velmor::find_child(io->object->root, 0x0004, 0x1220) != nullptr;
}

bool is_uncompressed_input(IOObject *io) {
    if (is_directory(io)) return false;
    if (io->dataset_ts_read < 0 || io->dataset_ts_read > 2) return false;
    const PixelDataDescriptor *d = top_pixel_descriptor(io->object);
    return !d || (d->ts_code >= 0 && d->ts_code <= 2);
}

std::set<std::string> dciodvfy_errors(const std::string &path) {
    const RunResult run = run_program("dciodvfy", {path});
    const std::string output = run.out + run.err;
    std::set<std::string> errors;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Error", 0) == 0) errors.insert(line);
    return errors;
}

class WriterRoundTrip : public ::testing::Test {
protected:
    App app;
    ScratchDir scratch;
    std::vector<Written> written;

    // The sample files whose pixel data are shorter than their frames, as
    // pydicom measures them (MR_truncated.dcm): no native pixel data are
    // written short. Those with bytes to spare are written whole
    // (MR_small_padded.dcm, and badVR.dcm, which counts one frame of fifteen).
    std::set<std::string> short_pixel_data() {
        std::vector<std::string> arguments = {tool_script("short_pixel_data.py")};
        for (const std::string &input : sample_files()) arguments.push_back(input);
        const RunResult run = run_program(python(), arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        std::set<std::string> paths;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) paths.insert(line);
        return paths;
    }

    void write_all_syntaxes() {
        const std::set<std::string> refused = short_pixel_data();
        int index = 0;
        for (const std::string &input : sample_files()) {
            Object object;
            if (!object.import(app.get(), input) || !is_uncompressed_input(object.io())) continue;
            ++index;
            if (refused.count(input)) {
                const std::string output = scratch.file(std::to_string(index) + "_refused.dcm");
                EXPECT_NE(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0) << input;
                EXPECT_FALSE(file_exists(output)) << input;
                continue;
            }
            const bool deflated = std::string(object.io()->ts_uid) == "1.2.840.10008.1.2.1.99";
            for (int meta = 1; meta >= 0; --meta) {
                for (int code = 0; code <= 2; ++code) {
                    object.io()->meta_header = int16_t(meta);
                    object.io()->dataset_ts_write = code;
                    object.io()->meta_ts_write = -1;
                    object.io()->copy_pixel_data = 1;
                    const std::string output = scratch.file(std::to_string(index) + "_" +
                                                            std::to_string(code) + "_" +
                                                            std::to_string(meta) + ".dcm");
                    EXPECT_EQ(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0)
                        << input << " code " << code << " meta " << meta;
                    written.push_back({input, output, code, meta, deflated});
                }
            }
        }
    }
};

TEST_F(WriterRoundTrip, PydicomReadsEveryOutputWithEqualValuesAndFrames) {
    write_all_syntaxes();
    ASSERT_GT(written.size(), 60u) << "too few uncompressed sample files were imported";
    const std::string manifest = scratch.file("manifest.txt");
    {
        std::ofstream out(manifest);
        for (const Written &w : written)
            out << w.input << '\t' << w.output << '\t' << w.code << '\t' << w.meta << '\n';
    }
    std::string report;
    const int status =
        run_python({tool_script("compare_roundtrip.py"), manifest}, &report);
    EXPECT_EQ(status, 0) << report;

    VELMOR_SKIP_WITHOUT_PROGRAM("dcmdump");
    for (const Written &w : written) {
        // A raw data set needs its syntax spelled out.
        static const char *const raw_syntaxes[] = {"-ti", "-te", "-tb"};
        std::vector<std::string> arguments = {"-q"};
        if (!w.meta) arguments.insert(arguments.end(), {"-f", raw_syntaxes[w.code]});
        arguments.push_back(w.output);
        const RunResult dump = run_program("dcmdump", arguments);
        EXPECT_EQ(dump.status, 0) << w.output << "\n" << dump.out << dump.err;
    }
}

TEST_F(WriterRoundTrip, DciodvfyFindsNoNewErrors) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dciodvfy");
    write_all_syntaxes();
    for (const Written &w : written) {
        if (!w.meta || w.code != 1 || w.deflated) continue;  // one output per input keeps this quick
        const std::set<std::string> before = dciodvfy_errors(w.input);
        for (const std::string &error : dciodvfy_errors(w.output))
            EXPECT_TRUE(before.count(error)) << w.input << " -> " << w.output << ": " << error;
    }
}

}  // namespace

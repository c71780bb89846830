// 8-bit pixel data of VR OW: in big endian every pair of samples lies swapped
// in its 16-bit word. Frames are handed out and files written with the
// samples in order; pydicom on a little-endian file made by DCMTK is the
// reference, whose +tb gives the big-endian one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmor.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace {

// A little-endian 8-bit OW file of `frames` frames of rows x columns, and the
// samples pydicom reads from it.
const char *const kMakeFile = R"(
import sys, numpy, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
path, rows, columns, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ds = Dataset()
ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = pydicom.uid.ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = "1.2.3.4"
ds.Rows, ds.Columns, ds.NumberOfFrames, ds.SamplesPerPixel = rows, columns, frames, 1
ds.PhotometricInterpretation = "MONOCHROME2"
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
samples = ((numpy.arange(rows * columns * frames) * 37 + 5) % 256).astype(numpy.uint8).tobytes()
ds.PixelData = samples + b"\0" * (len(samples) % 2)
ds["PixelData"].VR = "OW"
ds.is_little_endian, ds.is_implicit_VR = True, False
ds.save_as(path, write_like_original=False)
open(path + ".samples", "wb").write(pydicom.dcmread(path).pixel_array.tobytes())
)";

const char *const kReadSamples = R"(
import sys, pydicom
sys.stdout.buffer.write(pydicom.dcmread(sys.argv[1]).pixel_array.tobytes())
)";

struct Loaded {
    AppData app{};
    IOObject io{};
    Loaded() {
        init_AppData(&app, "pixel_words_test", "1.0", nullptr);
        InitTagDef(&app, 0);
        native_LibraryInit(&app, nullptr);
        init_IOObject(&io);
    }
    ~Loaded() {
        DO_closeObject(&io);
        DoneTagDef(&app);
        done_AppData(&app);
    }
    PixelDataDescriptor *pixels() {
        ElementNode *node = io.object->root;
        if (DE_search(&app, io.object, &node, 0x7FE0, 0x0010, 0) != 0) return nullptr;
        return static_cast<PixelDataDescriptor *>(node->value);
    }
};

struct WordCase {
    int rows, columns, frames;
};

class PixelWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(PixelWords, BigEndianFramesAndRewritesKeepTheSampleOrder) {
    VELMOR_SKIP_WITHOUT_PROGRAM("dcmconv");
    const WordCase c = GetParam();
    velmor_testing::ScratchDir dir("pixel_words");
    ASSERT_TRUE(dir.ok());
    const std::string little = dir.file("le.dcm"), big = dir.file("be.dcm");
    const auto made = velmor_testing::run_program(
        velmor_testing::python(), {"-c", kMakeFile, little, std::to_string(c.rows), std::to_string(c.columns),
                                   std::to_string(c.frames)});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(velmor_testing::run_program("dcmconv", {"+tb", little, big}).status, 0);
    const std::string samples = velmor_testing::read_file(little + ".samples");
    const size_t frame_length = size_t(c.rows) * c.columns;
    ASSERT_EQ(samples.size(), frame_length * c.frames);

    Loaded loaded;
    ASSERT_EQ(DO_importObjectFromFile(&loaded.app, big.c_str(), &loaded.io), 0);
    PixelDataDescriptor *d = loaded.pixels();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->word_samples, 1);
    KernelPrivate *handle = nullptr;
    ASSERT_EQ(init_kernelprivate(&handle, &loaded.app, &loaded.io, d), 0);
    for (int n = 1; n <= c.frames; ++n) {
        FrameBuffer *frame = nullptr;
        ASSERT_EQ(GetDecodedFrame(handle, &frame, n), 0) << "frame " << n;
        const std::string got(reinterpret_cast<const char *>(frame->buffer + frame->offset), frame->length);
        EXPECT_EQ(got, samples.substr((n - 1) * frame_length, frame_length)) << "frame " << n;
    }
    done_kernelprivate(&handle);

    // Written in each native syntax, the samples read back in order.
    for (int32_t code : {TS_IMPLICIT_VR_LITTLE_ENDIAN, TS_EXPLICIT_VR_LITTLE_ENDIAN, TS_EXPLICIT_VR_BIG_ENDIAN}) {
        const std::string written = dir.file("out" + std::to_string(code) + ".dcm");
        loaded.io.dataset_ts_write = code;
        ASSERT_EQ(DO_copyObjectToFile(&loaded.app, &loaded.io, written.c_str()), 0);
        const std::string readable = written + ".le";
        ASSERT_EQ(velmor_testing::run_program("dcmconv", {"+te", written, readable}).status, 0);
        const auto read = velmor_testing::run_program(velmor_testing::python(), {"-c", kReadSamples, readable});
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, samples) << "written with code " << code;
        if (code == TS_EXPLICIT_VR_BIG_ENDIAN) {
            const auto dump = velmor_testing::run_program("dcmdump", {written});
            EXPECT_NE(dump.out.find("(7fe0,0010) OW"), std::string::npos) << dump.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelWords,
                         ::testing::Values(WordCase{4, 4, 1}, WordCase{3, 3, 1}, WordCase{3, 3, 3},
                                           WordCase{1, 5, 4}),
                         [](const ::testing::TestParamInfo<WordCase> &info) {
                             const WordCase &c = info.param;
                             return "rows" + std::to_string(c.rows) + "_columns" + std::to_string(c.columns) +
                                    "_frames" + std::to_string(c.frames);
                         });

}  // namespace

// Writes that fail lose nothing: a non-zero status, no half-written file, and
// an existing target left as it was. Writing over the file the pixels come
// from works and keeps the object usable.
#include "writer_test_support.h"

using namespace writer_test;

namespace {

std::string sample(const char *name) { return std::string(kPydicomTestFiles) + "/" + name; }

size_t files_in(const std::string &directory) {
    std::vector<std::string> files;
    list_files(directory, &files);
    return files.size();
}

class WriterFailure : public ::testing::Test {
protected:
    App app;
    ScratchDir scratch;
    Object object;

    // An imported copy of a sample whose pixel source is a file of our own.
    void import_copy(const char *name, const std::string &copy) {
        write_file(copy, read_file(sample(name)));
        ASSERT_TRUE(object.import(app.get(), copy));
    }
    int16_t write(const std::string &path) {
        return DO_copyObjectToFile(app.get(), object.io(), path.c_str());
    }
};

TEST_F(WriterFailure, UnwritablePathsReturnNonZeroAndCreateNothing) {
    import_copy("MR_small.dcm", scratch.file("source.dcm"));
    write_file(scratch.file("plain_file"), "x");
    ::mkdir(scratch.file("a_directory").c_str(), 0755);
    const std::string cases[] = {
        scratch.file("missing_directory/out.dcm"),  // directory missing
        scratch.file("plain_file/out.dcm"),         // a file where a directory should be
        scratch.file("a_directory"),                // the target is a directory
        "",                                          // no name
    };
    for (const std::string &path : cases) {
        EXPECT_NE(write(path), 0) << "'" << path << "'";
    }
    EXPECT_EQ(files_in(scratch.path()), 2u);
    EXPECT_EQ(read_file(scratch.file("plain_file")), "x");
    EXPECT_NE(DO_copyObjectToFile(app.get(), nullptr, scratch.file("x.dcm").c_str()), 0);
}

TEST_F(WriterFailure, MissingOrShortPixelSourceKeepsTheExistingTarget) {
    const std::string source = scratch.file("source.dcm");
    const std::string target = scratch.file("target.dcm");
    for (int variant = 0; variant < 2; ++variant) {
        import_copy("CT_small.dcm", source);
        write_file(target, "the old target");
        if (variant == 0) {
            ::unlink(source.c_str());  // pixel source removed
        } else {
            const std::string bytes = read_file(source);
            write_file(source, bytes.substr(0, bytes.size() / 2));  // pixel source cut short
        }
        EXPECT_NE(write(target), 0) << "variant " << variant;
        EXPECT_EQ(read_file(target), "the old target") << "variant " << variant;
        EXPECT_EQ(files_in(scratch.path()), variant == 0 ? 1u : 2u) << "a temporary file was left";
    }
}

TEST_F(WriterFailure, InconsistentDescriptorIsRefused) {
    Object built;
    ASSERT_EQ(DO_openObject(built.io()), 0);
    std::vector<uint8_t> block(PIXEL_DESCRIPTOR_SIZE(1), 0);
    auto *d = reinterpret_cast<PixelDataDescriptor *>(block.data());
    d->size = PIXEL_DESCRIPTOR_SIZE(1);
    d->pieces = 3;  // three pieces do not fit a one-piece size word
    DicomElement pixel{};
    pixel.group = 0x7FE0;
    pixel.element = 0x0010;
    pixel.value = d;
    pixel.length = d->size;
    EXPECT_NE(DO_addElement(app.get(), built.object(), &pixel), 0);
    d->pieces = 1;
    EXPECT_EQ(DO_addElement(app.get(), built.object(), &pixel), 0);
}

TEST_F(WriterFailure, WritingOverThePixelSourceWorksAndKeepsTheObjectTrue) {
    const std::string source = scratch.file("self.dcm");
    import_copy("MR_small_bigendian.dcm", source);
    const std::string reference = scratch.file("reference.dcm");
    object.io()->dataset_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    ASSERT_EQ(write(reference), 0);
    // Over the file the pixels are read from, in another byte order...
    object.io()->dataset_ts_write = TS_IMPLICIT_VR_LITTLE_ENDIAN;
    ASSERT_EQ(write(source), 0);
    EXPECT_EQ(files_in(scratch.path()), 2u);
    // ...and the object still reads its pixels right from the new file.
    const std::string again = scratch.file("again.dcm");
    object.io()->dataset_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    ASSERT_EQ(write(again), 0);
    EXPECT_TRUE(read_file(again) == read_file(reference)) << "pixels read from the replaced file";
    std::ofstream manifest(scratch.file("manifest.txt"));
    manifest << sample("MR_small_bigendian.dcm") << '\t' << source << "\t0\t1\n";
    manifest.close();
    std::string report;
    EXPECT_EQ(run_python({tool_script("compare_roundtrip.py"), scratch.file("manifest.txt")}, &report), 0)
        << report;
}

TEST_F(WriterFailure, ExistingTargetKeepsItsPermissions) {
    import_copy("MR_small.dcm", scratch.file("source.dcm"));
    const std::string target = scratch.file("target.dcm");
    write_file(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_EQ(write(target), 0);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_GT(info.st_size, 1000);
}

}  // namespace

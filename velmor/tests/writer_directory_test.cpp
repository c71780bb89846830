// Media storage directories (DICOMDIR) written by the core keep their record
// offsets true: every directory among pydicom's test files that the core
// reads is written in the three native syntaxes, with and without meta
// header, unchanged and after edits that move the records (a longer value
// before them, an element added inside the first record). pydicom must find
// each offset naming the record the input's named (check_directory.py), and
// dcdirdmp must show the same tree as for the input, with no offset invalid.
#include "writer_test_support.h"

using namespace writer_test;

namespace {

constexpr const char *kDirectoryClass = "1.2.840.10008.1.3.10";

bool is_directory(DicomObject *object) {
    const ElementNode *sop_class = velmor::find_child(object->root, 0x0002, 0x0002);
    return sop_class && sop_class->value &&
           std::string(static_cast<const char *>(sop_class->value)).rfind(kDirectoryClass, 0) == 0;
}

// An edit of the object and the record elements it changes (hex tags that
// the check leaves out).
struct Edit {
    const char *name;
    bool (*apply)(AppData *app, DicomObject *object);
    std::vector<std::string> changed_tags;
};

bool unchanged(AppData *, DicomObject *) { return true; }

// A longer file-set ID: everything after it moves.
bool longer_file_set_id(AppData *app, DicomObject *object) {
    DicomElement id = text_element(0x0004, 0x1130, "LONGER_FILESET_1");
    return DO_addElement(app, object, &id) == 0;
}

// An element added inside the first record: every later record moves.
bool first_record_grows(AppData *app, DicomObject *object) {
    ElementNode *cursor = nullptr;
    if (DE_search(app, object, &cursor, 0xFFFF, 0xFFFF, 0) != 0) return false;
    if (DE_search(app, object, &cursor, 0x0004, 0x1220, 1) != 0) return true;  // no records
    DicomElement charset = text_element(0x0008, 0x0005, "ISO_IR 100");
    return DE_add(app, object, &charset) == 0;
}

const Edit kEdits[] = {
    {"unchanged", unchanged, {}},
    {"longer_file_set_id", longer_file_set_id, {}},
    {"first_record_grows", first_record_grows, {"00080005"}},
};

std::string dcdirdmp(const std::string &path) {
    const RunResult run = run_program("dcdirdmp", {path});
    return run.out + run.err;
}

TEST(WriterDirectory, RecordOffsetsNameTheRecordsTheyNamedAsRead) {
    App app;
    ScratchDir scratch;
    std::vector<std::string> directories;
    for (const std::string &input : sample_files()) {
        Object object;
        if (object.import(app.get(), input) && is_directory(object.object())) directories.push_back(input);
    }
    // dicomdirtests: DICOMDIR, -bigEnd, -empty, -implicit, -nopatient,
    // -reordered and TINY_ALPHA (-nooffset has an item that runs past the
    // end of the file, and is refused).
    if (directories.size() < 7) GTEST_SKIP() << "pydicom's directory test files are not installed";
    const bool have_dcdirdmp = have_program("dcdirdmp");
    const std::string manifest = scratch.file("manifest.txt");
    std::ofstream lines(manifest);
    int index = 0;
    for (const std::string &input : directories) {
        const std::string input_listing = have_dcdirdmp ? dcdirdmp(input) : std::string();
        for (const Edit &edit : kEdits) {
            for (int meta = 1; meta >= 0; --meta) {
                for (int code = 0; code <= 2; ++code) {
                    Object object;
                    ASSERT_TRUE(object.import(app.get(), input)) << input;
                    ASSERT_TRUE(edit.apply(app.get(), object.object())) << input << " " << edit.name;
                    object.io()->meta_header = int16_t(meta);
                    object.io()->dataset_ts_write = code;
                    const std::string output = scratch.file(std::to_string(++index) + "_" + edit.name + ".dcm");
                    const std::string what = input + " " + edit.name + " code " + std::to_string(code) +
                                             " meta " + std::to_string(meta);
                    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0) << what;
                    lines << input << '\t' << output;
                    for (const std::string &tag : edit.changed_tags) lines << '\t' << tag;
                    lines << '\n';
                    // dcdirdmp reads only directories with their meta header.
                    if (!have_dcdirdmp || !meta) continue;
                    const std::string listing = dcdirdmp(output);
                    EXPECT_EQ(listing.find("offset invalid"), std::string::npos) << what << "\n" << listing;
                    EXPECT_EQ(listing, input_listing) << what;
                }
            }
        }
    }
    lines.close();
    std::string report;
    EXPECT_EQ(run_python({tool_script("check_directory.py"), manifest}, &report), 0) << report;
}

}  // namespace

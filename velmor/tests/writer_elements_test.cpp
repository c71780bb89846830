// Building objects element by element: DO_addElement keeps the top level
// sorted and replaces equal tags, DO_deleteElement removes, DE_add and
// DE_delete work at the search position (inside items too); values and
// descriptors are copied. A built object is written and read back by pydicom.
#include "writer_test_support.h"

using namespace writer_test;

namespace {

std::vector<uint32_t> top_tags(DicomObject *object) {
    std::vector<uint32_t> tags;
    for (ElementNode *node = object->root->child; node; node = node->next)
        tags.push_back(velmor::tag_key(node));
    return tags;
}

TEST(WriterElements, AddKeepsOrderReplacesAndCopies) {
    App app;
    Object object;
    ASSERT_EQ(DO_openObject(object.io()), 0);
    std::string name = "Doe^John";
    std::vector<std::pair<uint16_t, uint16_t>> order = {{0x0020, 0x000D}, {0x0008, 0x0060}, {0x0010, 0x0010}, {0x0008, 0x0016}};
    for (auto [group, element] : order) {
        DicomElement e = text_element(group, element, name);
        ASSERT_EQ(DO_addElement(app.get(), object.object(), &e), 0);
    }
    name[0] = 'X';  // the object kept its own copy
    EXPECT_EQ(top_tags(object.object()),
              (std::vector<uint32_t>{0x00080016, 0x00080060, 0x00100010, 0x0020000D}));
    DicomElement replacement = text_element(0x0010, 0x0010, "Roe^Jane");
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &replacement), 0);
    DicomElement found{};
    found.group = 0x0010;
    found.element = 0x0010;
    ASSERT_EQ(DO_searchForElement(object.object(), &found), 0);
    EXPECT_EQ(std::string(static_cast<char *>(found.value), found.length), "Roe^Jane");
    D_Free(&found);
    EXPECT_EQ(top_tags(object.object()).size(), 4u);

    DicomElement gone{};
    gone.group = 0x0008;
    gone.element = 0x0060;
    EXPECT_EQ(DO_deleteElement(app.get(), object.object(), &gone), 0);
    EXPECT_NE(DO_deleteElement(app.get(), object.object(), &gone), 0);
    EXPECT_EQ(top_tags(object.object()).size(), 3u);
}

TEST(WriterElements, BuiltObjectWithSequencesIsWrittenAndReadBack) {
    App app;
    ScratchDir scratch;
    Object object;
    object.io()->meta_header = 1;
    object.io()->copy_pixel_data = 1;
    ASSERT_EQ(DO_openObject(object.io()), 0);
    DicomObject *o = object.object();
    for (auto e : {text_element(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7"),
                   text_element(0x0008, 0x0018, "2.25.42"), text_element(0x0010, 0x0010, "Doe^John"),
                   text_element(0x0008, 0x1115, "")}) {  // Referenced Series Sequence, empty
        ASSERT_EQ(DO_addElement(app.get(), o, &e), 0);
    }
    // Two items in the sequence, each with an element added at the search position.
    ElementNode *cursor = nullptr;
    for (int item = 1; item <= 2; ++item) {
        ASSERT_EQ(DE_search(app.get(), o, &cursor, 0xFFFF, 0xFFFF, 0), 0);
        ASSERT_EQ(DE_search(app.get(), o, &cursor, 0x0008, 0x1115, -1), 0) << "item " << item;
        DicomElement uid = text_element(0x0020, 0x000E, item == 1 ? "2.25.1" : "2.25.22");
        ASSERT_EQ(DE_add(app.get(), o, &uid), 0);
        DicomElement extra = text_element(0x0008, 0x1155, "1.2.3");
        ASSERT_EQ(DE_add(app.get(), o, &extra), 0);
    }
    // DE_delete in item 2 removes only there.
    ASSERT_EQ(DE_search(app.get(), o, &cursor, 0xFFFF, 0xFFFF, 0), 0);
    ASSERT_EQ(DE_search(app.get(), o, &cursor, 0x0008, 0x1115, 2), 0);
    DicomElement extra{};
    extra.group = 0x0008;
    extra.element = 0x1155;
    ASSERT_EQ(DE_delete(app.get(), o, &extra), 0);

    for (int code = 0; code <= 2; ++code) {
        object.io()->dataset_ts_write = code;
        const std::string path = scratch.file("built" + std::to_string(code) + ".dcm");
        ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), path.c_str()), 0);
        const std::string script =
            "import pydicom,sys\n"
            "ds=pydicom.dcmread(sys.argv[1])\n"
            "s=ds.ReferencedSeriesSequence\n"
            "assert len(s)==2, len(s)\n"
            "assert s[0].SeriesInstanceUID=='2.25.1' and s[0].ReferencedSOPInstanceUID=='1.2.3'\n"
            "assert s[1].SeriesInstanceUID=='2.25.22' and 'ReferencedSOPInstanceUID' not in s[1]\n"
            "assert ds.PatientName=='Doe^John'\n"
            "m=ds.file_meta\n"
            "assert m.MediaStorageSOPClassUID=='1.2.840.10008.5.1.4.1.1.7'\n"
            "assert m.MediaStorageSOPInstanceUID=='2.25.42'\n"
            "assert m.TransferSyntaxUID==['1.2.840.10008.1.2','1.2.840.10008.1.2.1','1.2.840.10008.1.2.2'][" +
            std::to_string(code) + "]\n"
            "assert m.ImplementationClassUID.startswith('2.25.')\n"
            "assert m.FileMetaInformationVersion==b'\\x00\\x01'\n"
            "raw=open(sys.argv[1],'rb').read()\n"
            "assert raw[128:132]==b'DICM' and len(raw)%2==0\n";
        write_file(scratch.file("check.py"), script);
        std::string report;
        EXPECT_EQ(run_python({scratch.file("check.py"), path}, &report), 0)
            << report;
    }
}

// Odd lengths are padded by VR, group lengths are recomputed, and a caller's
// stale (0002,0010) never survives.
TEST(WriterElements, PaddingGroupLengthsAndTransferSyntax) {
    App app;
    ScratchDir scratch;
    Object object;
    object.io()->meta_header = 1;
    ASSERT_EQ(DO_openObject(object.io()), 0);
    DicomObject *o = object.object();
    uint32_t wrong_length = 12345;
    DicomElement group_length{};
    group_length.group = 0x0010;
    group_length.value = &wrong_length;
    group_length.length = 4;
    for (auto e : {text_element(0x0008, 0x0016, "1.2.3"), text_element(0x0008, 0x0018, "1.2.34"),
                   text_element(0x0010, 0x0010, "Odd"), text_element(0x0010, 0x0020, "12345"),
                   text_element(0x0002, 0x0010, "1.2.840.10008.1.2.4.50"), group_length}) {
        ASSERT_EQ(DO_addElement(app.get(), o, &e), 0);
    }
    object.io()->dataset_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    const std::string path = scratch.file("padded.dcm");
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), path.c_str()), 0);
    const std::string script =
        "import pydicom,sys\n"
        "ds=pydicom.dcmread(sys.argv[1])\n"
        "assert ds.file_meta.TransferSyntaxUID=='1.2.840.10008.1.2.1', ds.file_meta.TransferSyntaxUID\n"
        "raw=open(sys.argv[1],'rb').read()\n"
        "assert b'Odd ' in raw and b'12345 ' in raw and b'1.2.3\\x00' in raw\n"
        "gl=ds[0x00100000].value\n"
        "# (0010,0010) 8+4 bytes and (0010,0020) 8+6 bytes follow the group length\n"
        "assert gl==26, gl\n";
    write_file(scratch.file("check.py"), script);
    std::string report;
    EXPECT_EQ(run_python({scratch.file("check.py"), path}, &report), 0) << report;
    if (have_program("dcmdump")) {
        EXPECT_EQ(run_program("dcmdump", {"-q", path}).status, 0);
    }
}

TEST(WriterElements, NoPixelDataWhenTheCopyFlagIsOff) {
    App app;
    ScratchDir scratch;
    Object object;
    ASSERT_TRUE(object.import(app.get(), std::string(kPydicomTestFiles) + "/MR_small.dcm"));
    object.io()->copy_pixel_data = 0;
    const std::string path = scratch.file("nopixels.dcm");
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), path.c_str()), 0);
    Object reread;
    ASSERT_TRUE(reread.import(app.get(), path));
    EXPECT_EQ(velmor::find_child(reread.object()->root, 0x7FE0, 0x0010), nullptr);
    EXPECT_NE(velmor::find_child(reread.object()->root, 0x0028, 0x0010), nullptr);
}

}  // namespace

namespace {

// An implicit VR little endian element of a raw data set.
std::string implicit_element(uint16_t group, uint16_t element, const std::string &value) {
    std::string bytes;
    for (uint16_t word : {group, element}) {
        bytes += char(word & 0xFF);
        bytes += char(word >> 8);
    }
    const uint32_t length = uint32_t(value.size());
    for (int i = 0; i < 4; ++i) bytes += char((length >> (8 * i)) & 0xFF);
    return bytes + value;
}

// A file that lists its elements out of order: adding an element of a tag it
// holds replaces that element instead of adding a second one.
TEST(WriterElements, AddReplacesEqualTagsOfAFileListedOutOfOrder) {
    App app;
    ScratchDir scratch;
    const std::string path = scratch.file("unordered.dcm");
    write_file(path, implicit_element(0x0008, 0x0016, std::string("1.2.3\0", 6)) +
                         implicit_element(0x0010, 0x0010, "A^B ") +
                         implicit_element(0x0008, 0x0020, "20200101"));
    Object object;
    ASSERT_TRUE(object.import(app.get(), path));
    ASSERT_EQ(top_tags(object.object()), (std::vector<uint32_t>{0x00080016, 0x00100010, 0x00080020}));

    DicomElement date = text_element(0x0008, 0x0020, "20210101");
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &date), 0);
    DicomElement time = text_element(0x0008, 0x0030, "101010");
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &time), 0);
    const std::vector<uint32_t> tags = top_tags(object.object());
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 0x00080020u), 1);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 0x00080030u), 1);
    EXPECT_EQ(tags.size(), 4u);
    DicomElement found{};
    found.group = 0x0008;
    found.element = 0x0020;
    ASSERT_EQ(DO_searchForElement(object.object(), &found), 0);
    EXPECT_EQ(std::string(static_cast<char *>(found.value), found.length), "20210101");
    D_Free(&found);
}


// The same on a level wide enough to be indexed: a tag it holds before its
// last element is replaced there, not appended after the last one.
TEST(WriterElements, AddReplacesEqualTagsOfAWideLevelListedOutOfOrder) {
    App app;
    ScratchDir scratch;
    const std::string path = scratch.file("unordered_wide.dcm");
    std::string bytes = implicit_element(0x0010, 0x0010, "A^B ");
    for (uint16_t e = 0x1000; e < 0x1040; ++e) bytes += implicit_element(0x0009, e, "pv");
    bytes += implicit_element(0x0008, 0x0020, "20200101");
    write_file(path, bytes);
    Object object;
    ASSERT_TRUE(object.import(app.get(), path));

    // The first add looks past the level's first elements, which indexes it;
    // the second is of a tag above the last element's, held at the front.
    DicomElement type = text_element(0x0008, 0x0008, "ORIGINAL");
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &type), 0);
    DicomElement name = text_element(0x0010, 0x0010, "C^D ");
    ASSERT_EQ(DO_addElement(app.get(), object.object(), &name), 0);
    const std::vector<uint32_t> tags = top_tags(object.object());
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 0x00100010u), 1);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 0x00080008u), 1);
    EXPECT_EQ(tags.size(), 67u);
    DicomElement found{};
    found.group = 0x0010;
    found.element = 0x0010;
    ASSERT_EQ(DO_searchForElement(object.object(), &found), 0);
    EXPECT_EQ(std::string(static_cast<char *>(found.value), found.length), "C^D ");
    D_Free(&found);
}

}  // namespace

namespace {

// Written in ascending tag order, whatever order the file read had, so that a
// group length covers its whole group.
TEST(WriterElements, ElementsReadOutOfOrderAreWrittenInOrder) {
    App app;
    ScratchDir scratch;
    const std::string path = scratch.file("unordered.dcm");
    const std::string group_length("\x0C\0\0\0", 4);  // as the file claims: (0010,0010) alone
    write_file(path, implicit_element(0x0008, 0x0016, std::string("1.2.3\0", 6)) +
                         implicit_element(0x0010, 0x0000, group_length) +
                         implicit_element(0x0010, 0x0010, "A^B ") +
                         implicit_element(0x0008, 0x0020, "20200101") +
                         implicit_element(0x0010, 0x0020, "ID"));
    Object object;
    ASSERT_TRUE(object.import(app.get(), path));
    ASSERT_EQ(object.io()->dataset_ts_write, TS_IMPLICIT_VR_LITTLE_ENDIAN);
    const std::string output = scratch.file("ordered.dcm");
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), output.c_str()), 0);
    // Implicit VR little endian, no meta header: the elements as the standard lays them out.
    EXPECT_EQ(read_file(output), implicit_element(0x0008, 0x0016, std::string("1.2.3\0", 6)) +
                                     implicit_element(0x0008, 0x0020, "20200101") +
                                     implicit_element(0x0010, 0x0000, std::string("\x16\0\0\0", 4)) +
                                     implicit_element(0x0010, 0x0010, "A^B ") +
                                     implicit_element(0x0010, 0x0020, "ID"));
}

}  // namespace

// An element of undefined length without value is an empty sequence (what a
// script's sequence tag with any text parses to): it takes items and is
// written as one, and nothing of four gigabytes is ever copied for it. Any
// other element of undefined length has no bytes and is refused.
TEST(WriterElements, UndefinedLengthWithoutValueIsAnEmptySequence) {
    App app;
    ScratchDir scratch;
    Object object;
    object.io()->meta_header = 1;
    ASSERT_EQ(DO_openObject(object.io()), 0);
    DicomObject *o = object.object();
    DicomElement sop = text_element(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.7");
    ASSERT_EQ(DO_addElement(app.get(), o, &sop), 0);
    DicomElement sequence{};
    sequence.group = 0x0008;
    sequence.element = 0x1115;
    sequence.vr = VR_SQ;
    sequence.length = VELMOR_UNDEFINED_LENGTH;
    ASSERT_EQ(DO_addElement(app.get(), o, &sequence), 0);
    ElementNode *cursor = nullptr;
    ASSERT_EQ(DE_search(app.get(), o, &cursor, 0xFFFF, 0xFFFF, 0), 0);
    ASSERT_EQ(DE_search(app.get(), o, &cursor, 0x0008, 0x1115, -1), 0);

    DicomElement not_sequence = sequence;
    not_sequence.element = 0x0060;
    not_sequence.vr = VR_CS;
    EXPECT_NE(DO_addElement(app.get(), o, &not_sequence), 0);
    DicomElement with_value = sequence;
    with_value.element = 0x1140;
    with_value.value = const_cast<char *>("x");
    EXPECT_NE(DO_addElement(app.get(), o, &with_value), 0);

    const std::string path = scratch.file("sequence.dcm");
    ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), path.c_str()), 0);
    write_file(scratch.file("check.py"),
               "import pydicom,sys\n"
               "d=pydicom.dcmread(sys.argv[1])\n"
               "assert len(d.ReferencedSeriesSequence)==1 and len(d.ReferencedSeriesSequence[0])==0\n"
               "assert 'Modality' not in d and 'ReferencedImageSequence' not in d\n");
    std::string report;
    EXPECT_EQ(run_python({scratch.file("check.py"), path}, &report), 0) << report;
}

namespace {

// The meta header names the SOP class and instance of the data set written,
// whatever (0002,0002) and (0002,0003) the object held before an edit; only a
// data set without them keeps the meta header's own.
struct MetaUidCase {
    const char *name;
    bool imported;          // a read file (its meta header holds both), else a built object
    const char *meta_class, *meta_instance;        // put into (0002,0002) / (0002,0003), or null
    const char *dataset_class, *dataset_instance;  // put into (0008,0016) / (0008,0018), or null
    const char *want_class, *want_instance;        // expected in the meta header written
};

const MetaUidCase kMetaUidCases[] = {
    // pydicom's CT_small.dcm: CT Image Storage, instance 1.3.6.1.4.1.5962.1.1.1.1.1.20040119072730.12322.
    {"new instance UID", true, nullptr, nullptr, nullptr, "2.25.1234567",
     "1.2.840.10008.5.1.4.1.1.2", "2.25.1234567"},
    {"new class and instance UID", true, nullptr, nullptr, "1.2.840.10008.5.1.4.1.1.7", "2.25.99",
     "1.2.840.10008.5.1.4.1.1.7", "2.25.99"},
    {"built, stale meta elements", false, "1.2.840.10008.5.1.4.1.1.20", "2.25.5",
     "1.2.840.10008.5.1.4.1.1.7", "2.25.6", "1.2.840.10008.5.1.4.1.1.7", "2.25.6"},
    {"built, data set without them", false, "1.2.840.10008.5.1.4.1.1.20", "2.25.5", nullptr,
     nullptr, "1.2.840.10008.5.1.4.1.1.20", "2.25.5"},
};

TEST(WriterElements, MetaHeaderNamesTheDataSetsSopClassAndInstance) {
    const std::string input = std::string(kPydicomTestFiles) + "/CT_small.dcm";
    if (!file_exists(input)) GTEST_SKIP() << input << " is absent (pydicom's test files)";
    App app;
    ScratchDir scratch;
    write_file(scratch.file("check.py"),
               "import pydicom,sys\n"
               "ds=pydicom.dcmread(sys.argv[1])\n"
               "m=ds.file_meta\n"
               "got=(m.MediaStorageSOPClassUID,m.MediaStorageSOPInstanceUID)\n"
               "assert got==(sys.argv[2],sys.argv[3]), got\n"
               "if 'SOPClassUID' in ds: assert ds.SOPClassUID==m.MediaStorageSOPClassUID\n"
               "if 'SOPInstanceUID' in ds: assert ds.SOPInstanceUID==m.MediaStorageSOPInstanceUID\n");
    for (const MetaUidCase &c : kMetaUidCases) {
        Object object;
        if (c.imported) {
            ASSERT_TRUE(object.import(app.get(), input));
        } else {
            object.io()->meta_header = 1;
            ASSERT_EQ(DO_openObject(object.io()), 0);
            DicomElement name = text_element(0x0010, 0x0010, "Doe^John");
            ASSERT_EQ(DO_addElement(app.get(), object.object(), &name), 0);
        }
        const std::pair<uint16_t, const char *> edits[] = {{0x0002, c.meta_class}, {0x0003, c.meta_instance}};
        for (auto [element, uid] : edits) {
            if (!uid) continue;
            DicomElement e = text_element(0x0002, element, uid);
            ASSERT_EQ(DO_addElement(app.get(), object.object(), &e), 0) << c.name;
        }
        const std::pair<uint16_t, const char *> dataset[] = {{0x0016, c.dataset_class}, {0x0018, c.dataset_instance}};
        for (auto [element, uid] : dataset) {
            if (!uid) continue;
            DicomElement e = text_element(0x0008, element, uid);
            ASSERT_EQ(DO_addElement(app.get(), object.object(), &e), 0) << c.name;
        }
        for (int code = 0; code <= 2; ++code) {
            object.io()->dataset_ts_write = code;
            const std::string path = scratch.file(std::string(c.name) + std::to_string(code) + ".dcm");
            ASSERT_EQ(DO_copyObjectToFile(app.get(), object.io(), path.c_str()), 0) << c.name;
            std::string report;
            EXPECT_EQ(run_python({scratch.file("check.py"), path, c.want_class, c.want_instance}, &report), 0)
                << c.name << ", code " << code << ": " << report;
            if (c.imported && have_program("dciodvfy")) {
                const RunResult run = run_program("dciodvfy", {path});
                EXPECT_EQ((run.out + run.err).find("MediaStorageSOP"), std::string::npos)
                    << c.name << ", code " << code << ": " << run.out << run.err;
            }
        }
    }
}

}  // namespace

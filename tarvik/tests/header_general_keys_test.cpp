// Keys of the general data, general image data and energy-window blocks, on
// objects built in memory: element present, missing, empty, multi-valued,
// and the messages on the standard error stream.
#include <gtest/gtest.h>

#include "header_object.h"

namespace tarvik {
namespace {

using testing::HeaderObject;

// Asks for header values by key and compares the text, on objects that hold only the elements a
// test adds. Each lookup goes through HeaderObject::value() with one of the key tables, the key
// and, where it matters, a window number; messages are captured in a string and compared whole.
// Some values come from elements, others from the study kind, the frame index or the header name
// set directly on the object, and the preamble values need none of these.
struct Case {
    const char *key;
    const char *value;  // the element's value, or null for no element
    const char *expected;
    const char *err = "";
};

// Compared character for character with the captured output, wording and final newline included,
// so a change of text in the program has to be made here as well.
const char PATIENT_ID_MESSAGE[] = "Error: DICOM IOD does not contains the Patient ID tag.\n";
const char STUDY_ID_MESSAGE[] = "Error: DICOM IOD does not contains the study id information.\n";
const char FRAMES_MESSAGE[] = "Error: DICOM IOD does not contains the number of frames.\n";

// Keys that read one top-level text element.
TEST(HeaderGeneralKeys, TextElements) {
    // Adds the tag to the shared fields. Each row therefore has inner braces for the Case part,
    // and a row that leaves out the message expects silence.
    struct TextCase : Case {
        uint16_t group, element;
    };
    // A null value means the element is missing, "" that it is there but empty. The two differ for
    // the patient ID: missing prints the message, empty prints nothing. Dates are accepted with or
    // without dots, and fractions of a second are cut off, not rounded.
    const TextCase cases[] = {
        {{"patient name", "DOE^JANE ", "DOE JANE"}, 0x0010, 0x0010},
        {{"patient name", nullptr, ""}, 0x0010, 0x0010},
        {{"patient name", "", ""}, 0x0010, 0x0010},
        {{"!patient ID", "ID 42", "ID 42"}, 0x0010, 0x0020},
        {{"!patient ID", nullptr, "", PATIENT_ID_MESSAGE}, 0x0010, 0x0020},
        {{"!patient ID", "", ""}, 0x0010, 0x0020},
        {{"patient dob", "19700102", "1970:01:02"}, 0x0010, 0x0030},
        {{"patient dob", "1970.01.02", "1970:01:02"}, 0x0010, 0x0030},
        {{"patient dob", nullptr, ""}, 0x0010, 0x0030},
        {{"patient sex", "O ", "Unknown"}, 0x0010, 0x0040},
        {{"patient sex", "F ", "F"}, 0x0010, 0x0040},
        {{"patient sex", "M ", "M"}, 0x0010, 0x0040},
        {{"patient sex", nullptr, ""}, 0x0010, 0x0040},
        {{"exam type", "Bone scan ", "Bone scan"}, 0x0008, 0x1030},
        {{"exam type", nullptr, ""}, 0x0008, 0x1030},
        {{"study date", "20240131", "2024:01:31"}, 0x0008, 0x0020},
        {{"study time", "142530.25 ", "14:25:30"}, 0x0008, 0x0030},
        {{"study time", "14:25:30.123456", "14:25:30"}, 0x0008, 0x0030},
        // Partial times: missing minutes or seconds are 0.
        {{"study time", "0930", "09:30:00"}, 0x0008, 0x0030},
        {{"study time", "0930 ", "09:30:00"}, 0x0008, 0x0030},
        {{"study time", "09", "09:00:00"}, 0x0008, 0x0030},
        {{"study time", "09:30", "09:30:00"}, 0x0008, 0x0030},
        {{"study time", "", ""}, 0x0008, 0x0030},
        {{"study time", nullptr, ""}, 0x0008, 0x0030},
        {{"number of energy windows", nullptr, "1"}, 0x0054, 0x0011},
    };
    for (const TextCase &c : cases) {
        HeaderObject object;
        if (c.value) object.text(c.group, c.element, c.value);
        std::string err;
        const std::string key = c.key;
        // Picks the key table from the key's name. The study date, study time and window count
        // rows fall through to the image data table, so a new row for another general data key
        // needs this condition extended.
        const bool general = key.find("patient") != std::string::npos || key == "exam type";
        std::string value = general ? object.value(GENERAL_DATA_KEYS, c.key, 1, 1, &err)
                                    : object.value(GENERAL_IMAGE_DATA_KEYS, c.key, 1, 1, &err);
        EXPECT_EQ(value, c.expected) << c.key << " " << (c.value ? c.value : "(none)");
        EXPECT_EQ(err, c.err) << c.key;
    }
}

TEST(HeaderGeneralKeys, NumberOfEnergyWindows) {
    HeaderObject object;
    object.u16(0x0054, 0x0011, {2});
    EXPECT_EQ(object.value(GENERAL_IMAGE_DATA_KEYS, "number of energy windows"), "2");
    HeaderObject short_value;
    // One byte is too short for a 16-bit number, so the value 2 in it is ignored and the default
    // of 1 applies.
    short_value.add({}, 0x0054, 0x0011, std::string(1, '\2'));
    EXPECT_EQ(short_value.value(GENERAL_IMAGE_DATA_KEYS, "number of energy windows"), "1");
}

TEST(HeaderGeneralKeys, StudyId) {
    struct {
        // The study ID wins when it has text; a missing or empty one falls back to the UID. The
        // message is expected only when the UID is missing too.
        const char *study_id, *uid, *expected, *err;
    } cases[] = {
        {"S7", "2.25.77", "S7", ""},
        {"", "2.25.77", "2.25.77", ""},
        {nullptr, "2.25.77", "2.25.77", ""},
        {nullptr, nullptr, "", STUDY_ID_MESSAGE},
        {"", nullptr, "", STUDY_ID_MESSAGE},
    };
    for (const auto &c : cases) {
        HeaderObject object;
        if (c.study_id) object.text(0x0020, 0x0010, c.study_id);
        if (c.uid) object.text(0x0020, 0x000D, c.uid);
        std::string err;
        EXPECT_EQ(object.value(GENERAL_DATA_KEYS, "!study ID", 1, 1, &err), c.expected);
        EXPECT_EQ(err, c.err);
    }
}

TEST(HeaderGeneralKeys, NameOfDataFile) {
    // The directory is dropped and only the last extension is replaced: ./a.b.hdr gives a.b.img.
    // The dot in dir.x belongs to the directory and must not be taken for the start of an
    // extension.
    const std::pair<const char *, const char *> cases[] = {
        {"dir/study.hdr", "study.img"}, {"study", "study.img"}, {"dir.x/study", "study.img"},
        {"./a.b.hdr", "a.b.img"},
    };
    for (const auto &[header, expected] : cases) {
        HeaderObject object;
        object.header_name = header;
        EXPECT_EQ(object.value(GENERAL_DATA_KEYS, "!name of data file"), expected) << header;
    }
}

TEST(HeaderGeneralKeys, TypeOfData) {
    const std::pair<int16_t, const char *> cases[] = {
        {STUDY_STATIC, "Static"}, {STUDY_DYNAMIC, "Dynamic"}, {STUDY_GATED, "Gated"},
        {STUDY_SPECT, "Tomographic"}, {STUDY_GATED_SPECT, "GSPECT"}, {STUDY_OTHER, "Other"},
        {STUDY_UNKNOWN, "Other"},
    };
    for (const auto &[type, expected] : cases) {
        HeaderObject object;
        // No element is added, so the text has to come from the study type alone.
        object.kind.study_type = type;
        EXPECT_EQ(object.value(GENERAL_IMAGE_DATA_KEYS, "!type of data"), expected);
    }
}

TEST(HeaderGeneralKeys, TotalNumberOfImages) {
    // Static: frames of the selected detector, over every energy window.
    HeaderObject stat;
    stat.text(0x0028, 0x0008, "3 ");
    stat.kind.study_type = STUDY_STATIC;
    stat.index.frames = 3;
    // Detector 1 has frames 1 and 3, so the answer is 2 and not the 3 of the Number of Frames
    // text.
    stat.index.detector = {true, {1, 2, 1}};
    EXPECT_EQ(stat.value(GENERAL_IMAGE_DATA_KEYS, "!total number of images"), "2");
    stat.index.selected_detector = 2;
    EXPECT_EQ(stat.value(GENERAL_IMAGE_DATA_KEYS, "!total number of images"), "1");
    // A detector vector shorter than the frames counts only its own entries.
    stat.index.selected_detector = 1;
    // Far more frames than the three vector entries; the 39997 without an entry match no detector,
    // so the count stays 2.
    stat.index.frames = 40000;
    EXPECT_EQ(stat.value(GENERAL_IMAGE_DATA_KEYS, "!total number of images"), "2");
    // No detector vector: 0.
    stat.index.detector = {};
    EXPECT_EQ(stat.value(GENERAL_IMAGE_DATA_KEYS, "!total number of images"), "0");

    // SPECT: the text of Number of Frames whatever the detectors.
    HeaderObject spect;
    spect.text(0x0028, 0x0008, "64");
    spect.kind.study_type = STUDY_SPECT;
    // No detector vector is set, which would give 0 in a static study; here the element's text is
    // used as it is.
    spect.index.frames = 64;
    EXPECT_EQ(spect.value(GENERAL_IMAGE_DATA_KEYS, "!total number of images"), "64");

    // No Number of Frames: the message, then empty (SPECT) or the count (0 frames).
    HeaderObject missing;
    std::string err;
    missing.kind.study_type = STUDY_GATED_SPECT;
    EXPECT_EQ(missing.value(GENERAL_IMAGE_DATA_KEYS, "!total number of images", 1, 1, &err), "");
    EXPECT_EQ(err, FRAMES_MESSAGE);
    missing.kind.study_type = STUDY_STATIC;
    // The same string is passed again and one message is expected, not two, so value() leaves only
    // the output of its latest call in it.
    EXPECT_EQ(missing.value(GENERAL_IMAGE_DATA_KEYS, "!total number of images", 1, 1, &err), "0");
    EXPECT_EQ(err, FRAMES_MESSAGE);
}

TEST(HeaderGeneralKeys, EnergyWindows) {
    HeaderObject object;
    const uint16_t SEQ = 0x0012;
    object.add({{0x0054, SEQ, 1}}, 0x0054, 0x0018, "TC99M ");
    // The path names each enclosing sequence and the item in it, counted from 1, from the outside
    // in: the levels sit in item 1 of a range sequence inside item 1 of the window sequence.
    object.add({{0x0054, SEQ, 1}, {0x0054, 0x0013, 1}}, 0x0054, 0x0014, "126.0 ");
    object.add({{0x0054, SEQ, 1}, {0x0054, 0x0013, 1}}, 0x0054, 0x0015, "154.0 ");
    // Item 2 has a name but no range sequence.
    object.add({{0x0054, SEQ, 2}}, 0x0054, 0x0018, "SCATTER ");
    const auto &keys = ENERGY_WINDOW_NUMBERED_KEYS;
    // The [%d] is part of the key as stored in the table; the window is chosen by the number
    // passed after it.
    EXPECT_EQ(object.value(keys, "energy window[%d]", 1), "TC99M");
    EXPECT_EQ(object.value(keys, "energy window lower level[%d]", 1), "126.0");
    EXPECT_EQ(object.value(keys, "energy window upper level[%d]", 1), "154.0");
    EXPECT_EQ(object.value(keys, "energy window[%d]", 2), "SCATTER");
    EXPECT_EQ(object.value(keys, "energy window lower level[%d]", 2), "");
    EXPECT_EQ(object.value(keys, "energy window upper level[%d]", 2), "");
    // Window 3 has no item: every key empty, no message.
    std::string err;
    EXPECT_EQ(object.value(keys, "energy window[%d]", 3, 1, &err), "");
    EXPECT_EQ(err, "");
    // Windows past the library's item numbers are no items either.
    EXPECT_EQ(object.value(keys, "energy window[%d]", 65535), "");
}

TEST(HeaderGeneralKeys, Corrections) {
    // A backslash separates the values of one element. UNIF anywhere in the list sets the flood
    // flag and DECY the decay flag, each on its own; with other values or no element, both are N.
    struct {
        const char *corrected, *flood, *decay;
    } cases[] = {
        {"UNIF\\DECY", "Y", "Y"}, {"DECY\\ATTN", "N", "Y"}, {"UNIF", "Y", "N"},
        {"COR ", "N", "N"},       {nullptr, "N", "N"},
    };
    for (const auto &c : cases) {
        HeaderObject object;
        if (c.corrected) object.text(0x0028, 0x0051, c.corrected);
        // The element sits at the top level and not in a window item, so both windows must give
        // the same answer.
        for (uint32_t window : {1u, 2u}) {
            EXPECT_EQ(object.value(ENERGY_WINDOW_CORRECTION_KEYS, "flood corrected", window),
                      c.flood);
            EXPECT_EQ(object.value(ENERGY_WINDOW_CORRECTION_KEYS, "decay corrected", window),
                      c.decay);
        }
    }
}

TEST(HeaderGeneralKeys, PreambleConstants) {
    HeaderObject object;
    // The object stays empty, so these texts cannot depend on any element; an empty string is the
    // expected value for the keys that act as headings.
    const std::pair<const char *, const char *> cases[] = {
        {"!INTERFILE", ""},
        {"!imaging modality", "nucmed"},
        {"!originating system", "VELMOR conversion"},
        {"!version of keys", "3.31"},
        {"date of keys", "1993:01:01"},
        {"conversion program", "tarvik"},
        {"program version", "0.1"},
        {"program date", "2000:10:02"},
        {"!GENERAL DATA", ""},
        {"data description", "Converted data from DICOM NM IOD"},
        {"!data starting block", "0"},
        {"!data offset in bytes", "0"},
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(object.value(PREAMBLE_KEYS, key), expected) << key;
    // These two are fixed texts as well but live in other tables, so the loop above cannot cover
    // them.
    EXPECT_EQ(object.value(GENERAL_DATA_KEYS, "data compression"), "none");
    EXPECT_EQ(object.value(GENERAL_IMAGE_DATA_KEYS, "imagedata byte order"), "BIGENDIAN");
}

// Stand-in texts of the value text never become values.
TEST(HeaderGeneralKeys, ValueTextErrorsGoToStandardError) {
    HeaderObject object;
    // Longer than the value text can hold. The key must come out empty, with the error on the
    // error stream and not in the header.
    object.text(0x0008, 0x1030, std::string(5000, 'E'));
    std::string err;
    EXPECT_EQ(object.value(GENERAL_DATA_KEYS, "exam type", 1, 1, &err), "");
    EXPECT_EQ(err, "Error: temp buffer overrun. Contact with program author!\n");
    // 4094 characters are a value like any other.
    object.text(0x0010, 0x0010, std::string(4094, 'P'));
    // The string still holds the message from the call before, so the empty err expected next also
    // shows that it is replaced on each call.
    EXPECT_EQ(object.value(GENERAL_DATA_KEYS, "patient name", 1, 1, &err), std::string(4094, 'P'));
    EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace tarvik

// Preamble, general data, general image data and the keys that open each
// energy window.
#include <cstring>

#include "header_keys.h"
#include "image_path.h"

#ifndef TARVIK_PROGRAM_AUTHOR
// A build may define these three macros itself. Each must expand to a string literal, because it
// initialises a char array below.
#define TARVIK_PROGRAM_AUTHOR "unknown"
#endif
#ifndef TARVIK_ORIGINAL_INSTITUTION
#define TARVIK_ORIGINAL_INSTITUTION "unknown"
#endif
#ifndef TARVIK_CONTACT_PERSON
#define TARVIK_CONTACT_PERSON "unknown"
#endif

namespace tarvik {
namespace {

// A string literal cannot be a template argument, so each text needs a named array with static
// storage, such as those below. Every distinct text then yields its own function with the
// signature the key tables expect.
template <const char *TEXT>
std::string constant(const KeyContext &, uint32_t, uint32_t) {
    return TEXT;
}

constexpr char NUCMED[] = "nucmed";
constexpr char ORIGINATING_SYSTEM[] = "VELMOR conversion";
constexpr char KEYS_VERSION[] = "3.31";
constexpr char KEYS_DATE[] = "1993:01:01";
constexpr char PROGRAM[] = "tarvik";
constexpr char AUTHOR[] = TARVIK_PROGRAM_AUTHOR;
constexpr char PROGRAM_VERSION[] = "0.1";
constexpr char PROGRAM_DATE[] = "2000:10:02";
constexpr char INSTITUTION[] = TARVIK_ORIGINAL_INSTITUTION;
constexpr char CONTACT[] = TARVIK_CONTACT_PERSON;
constexpr char DESCRIPTION[] = "Converted data from DICOM NM IOD";
// Serves both the starting block and the byte offset: the pixel data begins at the very start of
// the data file.
constexpr char ZERO[] = "0";
constexpr char NONE[] = "none";
// Fixed text that is not derived from the object, so whatever writes the image data must store
// multi-byte pixels with the high byte first.
constexpr char BIGENDIAN[] = "BIGENDIAN";

// --- general data -------------------------------------------------------

std::string name_of_data_file(const KeyContext &c, uint32_t, uint32_t) {
    // The name is derived from the header's own name through make_image_path. Keep using that
    // function, so that the header and the data file are named by one rule.
    return make_image_path(c.header_name).data_file_name;
}

std::string patient_name(const KeyContext &c, uint32_t, uint32_t) {
    return element_text_or_empty(c, {{0x0010, 0x0010}});
}

std::string patient_id(const KeyContext &c, uint32_t, uint32_t) {
    std::optional<std::string> text = element_text(c, {{0x0010, 0x0020}});
    // Only an absent element is reported; an empty text passes silently. In both cases the key is
    // still written, with an empty value.
    if (!text) report("Error: DICOM IOD does not contains the Patient ID tag.\n");
    return text.value_or(std::string());
}

std::string patient_dob(const KeyContext &c, uint32_t, uint32_t) {
    return element_text_or_empty(c, {{0x0010, 0x0030}});
}

std::string patient_sex(const KeyContext &c, uint32_t, uint32_t) {
    std::string text = element_text_or_empty(c, {{0x0010, 0x0040}});
    // The emptiness test comes first, so the first character is read only when there is one. Any
    // text starting with O becomes "Unknown"; other texts, such as M or F, pass unchanged.
    return !text.empty() && text[0] == 'O' ? std::string("Unknown") : text;
}

// Falls back to the Study Instance UID when the Study ID is absent or empty. The error is reported
// only if the UID is absent too.
std::string study_id(const KeyContext &c, uint32_t, uint32_t) {
    std::string text = element_text_or_empty(c, {{0x0020, 0x0010}});
    if (!text.empty()) return text;
    std::optional<std::string> uid = element_text(c, {{0x0020, 0x000D}});
    if (!uid) report("Error: DICOM IOD does not contains the study id information.\n");
    return uid.value_or(std::string());
}

// The exam type is the text of Study Description.
std::string exam_type(const KeyContext &c, uint32_t, uint32_t) {
    return element_text_or_empty(c, {{0x0008, 0x1030}});
}

// --- general image data -------------------------------------------------

std::string type_of_data(const KeyContext &c, uint32_t, uint32_t) {
    switch (c.kind.study_type) {
    case STUDY_STATIC: return "Static";
    case STUDY_DYNAMIC: return "Dynamic";
    case STUDY_GATED: return "Gated";
    case STUDY_SPECT: return "Tomographic";
    case STUDY_GATED_SPECT: return "GSPECT";
    // Also catches a study type added later, which needs its own case here to be named in the
    // header.
    default: return "Other";
    }
}

std::string total_number_of_images(const KeyContext &c, uint32_t, uint32_t) {
    // Read before the study type is looked at, so an absent Number of Frames is reported even for
    // studies whose count comes from the detector vector.
    std::optional<std::string> frames = element_text(c, {{0x0028, 0x0008}});
    if (!frames) report("Error: DICOM IOD does not contains the number of frames.\n");
    // Tomographic studies give the element's text as it stands, covering all detectors.
    if (c.kind.study_type == STUDY_SPECT || c.kind.study_type == STUDY_GATED_SPECT)
        return frames.value_or(std::string());
    // Images of the selected detector, over every energy window.
    const NmFrameIndex &index = c.index;
    // With two detectors and two energy windows of 10 frames per detector, the object has 40
    // frames and this counts 20. Frame numbers start at 1, hence the inclusive bound.
    uint32_t images = 0;
    const uint32_t frames_known = frames_with_entries(index, {&index.detector});
    for (uint32_t n = 1; n <= frames_known; ++n)
        if (index.detector.matches(n, index.selected_detector)) ++images;
    return decimal(images);
}

std::string study_date(const KeyContext &c, uint32_t, uint32_t) {
    return element_text_or_empty(c, {{0x0008, 0x0020}});
}

// A time without seconds ("0930") or minutes reads as "image start time"
// reads the content time: the missing fields are 0, never a dangling ':'.
std::string study_time(const KeyContext &c, uint32_t, uint32_t) {
    std::string text = element_text_or_empty(c, {{0x0008, 0x0030}});
    constexpr size_t whole_time = 8;  // hh:mm:ss
    // Eight characters or more are taken as a complete time and returned unchanged. A shorter text
    // that cannot be read as a clock time is also returned as it is, not dropped.
    if (text.empty() || text.size() >= whole_time) return text;
    std::optional<ClockTime> time = read_clock_time(text);
    return time ? clock_time_text(*time) : text;
}

std::string number_of_energy_windows(const KeyContext &c, uint32_t, uint32_t) {
    // A missing value, or one too short for a number, is the one window the
    // loops then describe.
    std::string text = element_text_or_empty(c, {{0x0054, 0x0011}});
    return text.empty() ? std::string("1") : text;
}

// --- energy window ------------------------------------------------------

std::string energy_window_name(const KeyContext &c, uint32_t i, uint32_t) {
    return element_text_or_empty(c, {{0x0054, 0x0012, i}, {0x0054, 0x0018}});
}

// Both limits come from item 1 of the Energy Window Range Sequence, so a window made of several
// ranges is described by its first. The upper limit must use the same item, or the pair would not
// belong together.
std::string energy_window_lower(const KeyContext &c, uint32_t i, uint32_t) {
    return element_text_or_empty(c, {{0x0054, 0x0012, i}, {0x0054, 0x0013, 1}, {0x0054, 0x0014}});
}

std::string energy_window_upper(const KeyContext &c, uint32_t i, uint32_t) {
    return element_text_or_empty(c, {{0x0054, 0x0012, i}, {0x0054, 0x0013, 1}, {0x0054, 0x0015}});
}

// Whether the value bytes of Corrected Image hold `word` anywhere.
std::string corrected(const KeyContext &c, const char *word) {
    // Corrected Image can hold several values separated by backslashes, so the whole value is
    // searched instead of one entry. An absent element or one without bytes counts as not
    // corrected.
    const ElementNode *node = find_element(c, {{0x0028, 0x0051}});
    if (!node || !node->value) return "N";
    const char *bytes = static_cast<const char *>(node->value);
    const size_t length = node->length, size = std::strlen(word);
    // The bytes need not end in a zero, so the bound keeps each comparison inside the value. In
    // the 9 bytes of DECY\UNIF, "UNIF" is found at offset 5, the last one allowed (5 + 4 = 9). A
    // value shorter than the word never enters the loop.
    for (size_t at = 0; at + size <= length; ++at)
        if (std::memcmp(bytes + at, word, size) == 0) return "Y";
    return "N";
}

std::string flood_corrected(const KeyContext &c, uint32_t, uint32_t) {
    return corrected(c, "UNIF");
}

std::string decay_corrected(const KeyContext &c, uint32_t, uint32_t) {
    return corrected(c, "DECY");
}

}  // namespace

// No row reads the object: each value is empty or a text fixed at build time.
const HeaderKey PREAMBLE_KEYS[15] = {
    {"!INTERFILE", empty_value},
    {"!imaging modality", constant<NUCMED>},
    {"!originating system", constant<ORIGINATING_SYSTEM>},
    {"!version of keys", constant<KEYS_VERSION>},
    {"date of keys", constant<KEYS_DATE>},
    {"conversion program", constant<PROGRAM>},
    {"program author", constant<AUTHOR>},
    {"program version", constant<PROGRAM_VERSION>},
    {"program date", constant<PROGRAM_DATE>},
    {"!GENERAL DATA", empty_value},
    {"original institution", constant<INSTITUTION>},
    {"contact person", constant<CONTACT>},
    {"data description", constant<DESCRIPTION>},
    {"!data starting block", constant<ZERO>},
    {"!data offset in bytes", constant<ZERO>},
};

const HeaderKey GENERAL_DATA_KEYS[9] = {
    {"!name of data file", name_of_data_file},
    {"patient name", patient_name},
    {"!patient ID", patient_id},
    {"patient dob", patient_dob},
    {"patient sex", patient_sex},
    {"!study ID", study_id},
    {"exam type", exam_type},
    {"data compression", constant<NONE>},
    {"data encode", constant<NONE>},
};

const HeaderKey GENERAL_IMAGE_DATA_KEYS[7] = {
    {"!GENERAL IMAGE DATA", empty_value},
    {"!type of data", type_of_data},
    {"!total number of images", total_number_of_images},
    {"study date", study_date},
    {"study time", study_time},
    {"imagedata byte order", constant<BIGENDIAN>},
    {"number of energy windows", number_of_energy_windows},
};

// These texts contain %d for the energy window number and must be formatted before writing. Other
// tables hold plain texts, and "% R-R cycles acquired this window" has a bare percent sign, so
// they must not be used as format strings.
const HeaderKey ENERGY_WINDOW_NUMBERED_KEYS[3] = {
    {"energy window[%d]", energy_window_name},
    {"energy window lower level[%d]", energy_window_lower},
    {"energy window upper level[%d]", energy_window_upper},
};

// Kept apart from the numbered keys because the texts take no window number. The values come from
// one element of the object, so they are the same for each energy window.
const HeaderKey ENERGY_WINDOW_CORRECTION_KEYS[2] = {
    {"flood corrected", flood_corrected},
    {"decay corrected", decay_corrected},
};

}  // namespace tarvik

// QUENBY_compile: an NM Image Storage object from a checked Interfile study.
// The pixel data stay in the data file: the object describes them, and the
// writer copies them frame by frame in file order.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "application/app_state.h"
#include "interfile_dates.h"
#include "interfile_header.h"
#include "interfile_object.h"
#include "interfile_samples.h"
#include "interfile_study.h"
#include "interfile_text.h"

namespace velmor {

namespace {

// Turns a described study into the elements of an NM image, then attaches a descriptor that points
// at the samples in the data file instead of holding them. QUENBY_compile gets the study described
// if that has not been done yet, and a Translator then runs a fixed chain of steps, where the
// first one to return false ends the chain. The steps share the builder that receives the elements
// and the signedness found by the sample check. A missing header value leaves an element empty or
// out, while unusable samples or an element that cannot be added fail the whole run.
constexpr const char *kNmImageStorage = "1.2.840.10008.5.1.4.1.1.20";

// A decimal string (DS) of at most 16 characters.
std::string decimal_text(double value) {
    char text[32];
    // Drops one significant digit at a time until the text fits. Ten digits nearly always do:
    // "-1.234567891e-05" has exactly 16 characters, but with the exponent e-100 it has 17 and is
    // printed again with nine digits.
    for (int digits = 10; digits > 0; --digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strlen(text) <= 16) break;
    }
    return text;
}

// Seconds as whole milliseconds (IS).
std::string milliseconds(const std::optional<double> &seconds) {
    // An empty result stands for "no usable time", and callers test for it. The limit of 2,000,000
    // seconds keeps the milliseconds within 2,000,000,000, which fits the 32-bit range of an IS
    // value.
    if (!seconds || std::fabs(*seconds) > 2e9 / 1000) return std::string();
    return std::to_string(std::llround(*seconds * 1000.0));
}

// Only the first letter counts, in either case, so "female" gives "F". Any other start gives an
// empty value, not an error.
std::string sex_text(const std::string &value) {
    const std::string text = trim_blanks(value);
    if (text.empty()) return std::string();
    switch (std::toupper(static_cast<unsigned char>(text[0]))) {
    case 'M': return "M";
    case 'F': return "F";
    case 'O': return "O";
    default: return std::string();
    }
}

// Holds the state of one translation. It keeps references and pointers to the study, the
// application and the object, so all of them must outlive it.
class Translator {
public:
    Translator(AppData *app, DicomObject *object, VelmorInterfileHeader &header, InterfileStudy &study)
        : study_(study),
          build_(app, object, header.log, header.path), app_(app), object_(object) {}

    bool run(std::string *error) {
        error_ = error;
        // The order matters: check_samples settles signed_ before image_pixels and pixel_data read
        // it, and it refuses unsuitable samples before the first element is added. A step that
        // returns false without calling fail leaves the error text empty, and QUENBY_compile then
        // supplies a general one.
        return check_samples() && identity() && patient_and_study() && image_pixels() && nm_image() &&
               energy_windows() && detectors() && phases() && rotations() && reconstruction() && pixel_data();
    }

private:
    // Writes through error_, which is null until run sets it, so it may be called only from the
    // steps of a run. Returning false lets a step report and stop in one statement.
    bool fail(const std::string &text) {
        *error_ = text;
        return false;
    }

    // An absent key reads as "" and so gives nullopt, the same as a value that is no number.
    // Callers cannot tell the two apart.
    std::optional<double> number(const char *key, uint32_t index = 0) const {
        return number_value(study_.value(key, index));
    }

    // A number of a part of the header.
    std::optional<double> number_in(const KeyValues &values, const char *key) const {
        const InterfileNode *line = values.find(study_.key(key));
        return line ? number_value(line->value) : std::nullopt;
    }

    // Samples of more than two bytes have no direct place in the 8 or 16 bits written here, so
    // they take the converting path in check_samples and pixel_data.
    bool wide() const { return study_.layout.bytes > 2; }

    // Names the stored form of wide samples, for both the check and the descriptor, so that the
    // two read the bytes in the same way. Integers of one or two bytes keep the frame width flag,
    // and the byte order bit is added only for the wide forms.
    int sample_flag() const {
        const SampleLayout &layout = study_.layout;
        int flag = INTERFILE_SAMPLES_FRAME_WIDTH;
        if (layout.format == NumberFormat::floating) flag = layout.bytes == 8 ? INTERFILE_SAMPLES_FLOAT64 : INTERFILE_SAMPLES_FLOAT32;
        else if (layout.bytes == 4) flag = layout.format == NumberFormat::signed_integer ? INTERFILE_SAMPLES_INT32 : INTERFILE_SAMPLES_UINT32;
        if (flag != INTERFILE_SAMPLES_FRAME_WIDTH && layout.little_endian) flag |= INTERFILE_SAMPLES_LITTLE_ENDIAN;
        return flag;
    }

    // Wide samples convert only when each is a whole number within 16 bits:
    // the data file is read once, block by block, to know before writing.
    bool check_samples() {
        // For narrow samples the header's number format decides the sign. For wide ones this is
        // provisional and is replaced at the end by what the values themselves need.
        signed_ = study_.layout.format == NumberFormat::signed_integer;
        if (!wide()) return true;
        const int flag = sample_flag();
        const size_t width = study_.layout.bytes;
        const int fd = ::open(study_.data_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail("the data file \"" + study_.data_name + "\" cannot be opened");
        const uint64_t total = study_.layout.frame_bytes() * study_.images;
        std::vector<uint8_t> block(size_t(1) << 20);
        SampleSpan span;
        uint64_t done = 0;
        bool ok = true;
        while (done < total && ok) {
            // The block size and the total are both multiples of the sample width (4 or 8), so a
            // full read never splits a sample.
            const size_t want = size_t(std::min<uint64_t>(block.size(), total - done));
            const ssize_t got = ::pread(fd, block.data(), want, off_t(study_.data_offset + done));
            // A result of zero means the file ends before the last image. A shorter read that
            // still ends on a sample boundary is accepted, and the loop goes on from there.
            if (got <= 0 || size_t(got) % width != 0) {
                ok = got > 0 && size_t(got) == want;
                if (!ok) break;
            }
            // The last argument is the index of the block's first sample within all images, which
            // is what lets first_bad be turned into an image and a position below.
            span.add(block.data(), size_t(got) / width, flag, size_t(done / width));
            done += uint64_t(got);
        }
        ::close(fd);
        if (!ok) return fail("the data file \"" + study_.data_name + "\" cannot be read whole");
        if (!span.fits_16_bits()) {
            const uint64_t frame_samples = uint64_t(study_.layout.rows) * study_.layout.columns;
            std::string what;
            // Both numbers are shown counting from 1. With 128 x 128 images a frame has 16384
            // samples, so index 16384 is reported as sample 1 of image 2.
            if (span.first_bad) {
                what = "sample " + std::to_string(*span.first_bad % frame_samples + 1) + " of image " +
                       std::to_string(*span.first_bad / frame_samples + 1) + " is " + decimal_text(span.bad_value) +
                       ", not a whole number";
            } else {
                what = "its samples run from " + decimal_text(span.minimum) + " to " + decimal_text(span.maximum);
            }
            return fail("the data file \"" + study_.data_name + "\": " + what + "; samples of \"number format\" " +
                        study_.value("number format") + " convert only when every one is a whole number " +
                        "within 16 bits");
        }
        // The range found in the data decides the sign here, whatever the number format said, and
        // Pixel Representation must agree with it.
        signed_ = span.is_signed();
        return true;
    }

    bool identity() {
        // One stamp is made first and passed to all three UID calls, so the study, series and
        // instance UIDs of a run come from the same stamp.
        UidStamp stamp{};
        char study_uid[72] = {}, series_uid[72] = {}, instance_uid[72] = {};
        if (gen_stamp(app_, object_, &stamp) != 0 || genUID(app_, object_, 1, study_uid, &stamp) != 0 ||
            genUID(app_, object_, 3, series_uid, &stamp) != 0 || genUID(app_, object_, 7, instance_uid, &stamp) != 0)
            return fail("no UID could be made");
        return build_.text(0x0008, 0x0016, kNmImageStorage) && build_.text(0x0008, 0x0018, instance_uid) &&
               build_.text(0x0020, 0x000D, study_uid) && build_.text(0x0020, 0x000E, series_uid);
    }

    // A message at the warning level, about the header.
    void warn(const std::string &text) const {
        log_message(study_.log, (study_.header_path + ": " + text).c_str(), LOG_WARNING);
    }

    // The DICOM value of a date or time key. A value that cannot be read
    // leaves the element empty, and the user is told.
    std::string date_value(const char *key, const char *element) const {
        return read_or_warn(key, dicom_date, "a date (yyyy:mm:dd)", element);
    }
    std::string time_value(const char *key, const char *element) const {
        return read_or_warn(key, dicom_time, "a time (hh:mm:ss)", element);
    }
    // Shared by dates and times, which differ only in the reading function and the wording. A
    // value that cannot be read costs a warning and an empty element, and the run goes on.
    std::string read_or_warn(const char *key, std::optional<std::string> (*read)(const std::string &),
                             const char *form, const char *element) const {
        const std::string value = study_.value(key);
        const std::optional<std::string> text = read(value);
        if (!text)
            warn(std::string("\"") + key + "\" \"" + value + "\" cannot be read as " + form + ": " + element +
                 " is left empty");
        return text.value_or(std::string());
    }

    // Elements that DICOM wants present even when nothing is known are added with an empty value
    // or as a sequence without items. Leaving them out would be a different statement from leaving
    // them empty.
    bool patient_and_study() {
        return build_.text(0x0008, 0x0020, date_value("study date", "Study Date (0008,0020)")) &&
               build_.text(0x0008, 0x0030, time_value("study time", "Study Time (0008,0030)")) &&
               build_.text(0x0008, 0x0050, "") &&  // Accession Number
               build_.text(0x0008, 0x0060, "NM") &&
               build_.text(0x0008, 0x0070, "") &&  // Manufacturer
               build_.text(0x0008, 0x0090, "") &&  // Referring Physician's Name
               build_.text(0x0008, 0x1030, study_.value("exam type")) &&
               build_.text(0x0010, 0x0010, study_.value("patient name")) &&
               build_.text(0x0010, 0x0020, study_.value("patient ID")) &&
               build_.text(0x0010, 0x0030, date_value("patient dob", "Patient's Birth Date (0010,0030)")) &&
               build_.text(0x0010, 0x0040, sex_text(study_.value("patient sex"))) &&
               build_.text(0x0020, 0x0010, study_.value("study ID")) &&
               build_.text(0x0020, 0x0011, "") &&  // Series Number
               build_.text(0x0020, 0x0013, "") &&  // Instance Number
               build_.text(0x0020, 0x0020, "") &&  // Patient Orientation
               build_.text(0x0020, 0x0060, "") &&  // Laterality
               build_.sequence(0x0054, 0x0410) &&  // Patient Orientation Code Sequence
               build_.sequence(0x0054, 0x0414);    // Patient Gantry Relationship Code Sequence
    }

    // Wide samples count as 16 bits because check_samples has already shown that each one fits.
    // The descriptor uses the same figure, so the elements and the pixel data agree.
    uint16_t bits() const { return study_.layout.bytes == 1 ? 8 : 16; }

    bool image_pixels() {
        const FramePlan &plan = study_.plan;
        const std::optional<double> column_size = number("scaling factor (mm/pixel) [1]");
        const std::optional<double> row_size = number("scaling factor (mm/pixel) [2]");
        // Pixel Spacing gives the distance between rows first, so the factor of axis [2] precedes
        // that of [1]: factors of 2.4 for [1] and 3.6 for [2] give "3.6\2.4". If either is missing
        // the value stays empty, as half a pair has no meaning.
        const std::string spacing =
            row_size && column_size ? decimal_text(*row_size) + "\\" + decimal_text(*column_size) : std::string();
        const uint16_t b = bits();
        return build_.us(0x0028, 0x0002, {1}) && build_.text(0x0028, 0x0004, "MONOCHROME2") &&
               build_.text(0x0028, 0x0008, std::to_string(study_.images)) &&
               build_.tags(0x0028, 0x0009, 0x0054, plan.pointer) &&
               build_.us(0x0028, 0x0010, {uint16_t(study_.layout.rows)}) &&
               build_.us(0x0028, 0x0011, {uint16_t(study_.layout.columns)}) &&
               build_.text(0x0028, 0x0030, spacing) && build_.us(0x0028, 0x0100, {b}) &&
               build_.us(0x0028, 0x0101, {b}) && build_.us(0x0028, 0x0102, {uint16_t(b - 1)}) &&
               build_.us(0x0028, 0x0103, {uint16_t(signed_ ? 1 : 0)});
    }

    bool nm_image() {
        const FramePlan &plan = study_.plan;
        std::string type = std::string(plan.reconstructed ? "DERIVED" : "ORIGINAL") + "\\PRIMARY\\" + plan.value3 +
                           "\\EMISSION";
        bool ok = build_.text(0x0008, 0x0008, type) && build_.text(0x0018, 0x0070, "");  // Counts Accumulated
        // pointer[i] is the element number under which vectors[i] is stored, so both lists must
        // have the same length and order. These are the elements that Frame Increment Pointer
        // names in image_pixels.
        for (size_t i = 0; ok && i < plan.pointer.size(); ++i) ok = build_.us(0x0054, plan.pointer[i], plan.vectors[i]);
        ok = ok && build_.us(0x0054, 0x0011, {plan.energy_windows}) && build_.us(0x0054, 0x0021, {plan.detectors});
        // A count of 0 means that the study has no such dimension, and the element is then left
        // out instead of being written as 0.
        if (plan.phases) ok = ok && build_.us(0x0054, 0x0031, {plan.phases});
        if (plan.intervals) ok = ok && build_.us(0x0054, 0x0061, {plan.intervals});
        if (plan.time_slots) ok = ok && build_.us(0x0054, 0x0071, {plan.time_slots});
        if (plan.slices) ok = ok && build_.us(0x0054, 0x0081, {plan.slices});
        if (plan.time_slices) ok = ok && build_.us(0x0054, 0x0101, {plan.time_slices});
        // Studies of type other are treated like static ones here. The duration comes from the
        // first group of the first section, or from the whole header when there is no such group,
        // and it stands for all frames.
        if (study_.type == StudyType::static_study || study_.type == StudyType::other) {
            const KeyValues *first = study_.sections.empty() || study_.sections[0].groups.empty()
                                         ? &study_.all
                                         : &study_.sections[0].groups[0];
            const std::string duration = milliseconds(number_in(*first, "image duration (sec)"));
            if (!duration.empty()) ok = ok && build_.text(0x0018, 0x1242, duration);
            else warn_no_duration(*first);
        }
        // A substring test, so gated tomographic values of Image Type match as well as plain gated
        // ones.
        if (plan.value3.find("GATED") != std::string::npos) {
            ok = ok && build_.text(0x0018, 0x1080, "");  // Beat Rejection Flag
            ok = ok && build_.sequence(0x0054, 0x0062);  // Gated Information Sequence
        }
        return ok && build_.sequence(0x0054, 0x0016);  // Radiopharmaceutical Information Sequence
    }

    // NM images of type STATIC must have an Actual Frame Duration: the
    // written file lacks it, and the user learns why.
    void warn_no_duration(const KeyValues &values) const {
        // Separates a key that is absent or blank from one whose value gave no duration, so that
        // the message quotes what the header really says.
        const InterfileNode *line = values.find(study_.key("image duration (sec)"));
        const std::string given = line && *line->value ? std::string(" \"") + line->value + "\" is no duration"
                                                       : std::string(" is not given");
        warn("\"image duration (sec)\"" + given +
             ": the DICOM file lacks Actual Frame Duration (0018,1242), which STATIC NM images must have");
    }

    // Adds an item for each window of the plan even when the header tells nothing about it,
    // because the number of items has to match Number of Energy Windows and the window vector
    // refers to them by position.
    bool energy_windows() {
        if (!build_.sequence(0x0054, 0x0012)) return false;
        for (uint32_t k = 1; k <= study_.plan.energy_windows; ++k) {
            if (!build_.item(0x0054, 0x0012)) return false;
            const std::string name = study_.value("energy window", k);
            if (!name.empty() && !build_.text(0x0054, 0x0018, name)) return false;
            const auto lower = number("energy window lower level", k);
            const auto upper = number("energy window upper level", k);
            // The range item is opened only when there is a level to put in it. With one level
            // known, the item holds that one alone.
            if (!lower && !upper) continue;
            if (!build_.nested_item(0x0054, 0x0013)) return false;
            if (lower && !build_.text(0x0054, 0x0014, decimal_text(*lower))) return false;
            if (upper && !build_.text(0x0054, 0x0015, decimal_text(*upper))) return false;
        }
        build_.top();
        return true;
    }

    // As with the energy windows, there is one item per detector counted in the plan, here with
    // empty values throughout.
    bool detectors() {
        if (!build_.sequence(0x0054, 0x0022)) return false;
        for (uint32_t k = 1; k <= study_.plan.detectors; ++k) {
            if (!build_.item(0x0054, 0x0022)) return false;
            // Type 2 elements of each detector: not known from an Interfile header.
            for (uint16_t element : {0x1181, 0x1182, 0x1183, 0x1184})
                if (!build_.text(0x0018, element, "")) return false;
            if (!build_.text(0x0020, 0x0032, "") || !build_.text(0x0020, 0x0037, "")) return false;
        }
        build_.top();
        return true;
    }

    // One item per frame group of the section with the most groups, when the
    // header gives all of their type 1 values; otherwise the sequence holds
    // no item rather than items with empty values.
    bool phases() {
        if (study_.type != StudyType::dynamic) return true;
        if (!build_.sequence(0x0054, 0x0032)) return false;
        const StudySection *most = nullptr;
        // The strict comparison keeps the first of several sections with equally many groups.
        for (const StudySection &section : study_.sections)
            if (!most || section.groups.size() > most->groups.size()) most = &section;
        // When the sections did not add up, their groups do not describe the frames as planned, so
        // the sequence stays without items.
        if (!most || study_.plan.one_group) return true;
        struct Phase {
            std::string delay, duration, pause;
            uint16_t frames;
        };
        std::vector<Phase> items;
        // All groups are read before any item is added. One group without a usable delay, duration
        // or pause can therefore still end the step with an empty sequence, not a partly filled
        // one.
        for (const KeyValues &group : most->groups) {
            const auto images = number_in(group, "number of images this frame group");
            Phase phase{milliseconds(number_in(group, "pause between frame groups (sec)")),
                        milliseconds(number_in(group, "image duration (sec)")),
                        milliseconds(number_in(group, "pause between images (sec)")),
                        uint16_t(images && *images >= 0 && *images <= 65535 ? *images : 0)};
            if (phase.delay.empty() || phase.duration.empty() || phase.pause.empty()) return true;
            items.push_back(phase);
        }
        for (const Phase &phase : items)
            if (!build_.item(0x0054, 0x0032) || !build_.text(0x0054, 0x0036, phase.delay) ||
                !build_.text(0x0018, 0x1242, phase.duration) || !build_.text(0x0054, 0x0038, phase.pause) ||
                !build_.us(0x0054, 0x0033, {phase.frames}))
                return false;
        build_.top();
        return true;
    }

    // Tomographic studies: one rotation, described when all its facts are known.
    bool rotations() {
        const std::string &value3 = study_.plan.value3;
        // Matches each tomographic value of Image Type, gated or reconstructed ones included.
        // Other studies get no rotation elements at all.
        if (value3.find("TOMO") == std::string::npos) return true;
        if (!build_.us(0x0054, 0x0051, {1}) || !build_.sequence(0x0054, 0x0052)) return false;
        const auto start = number("start angle");
        const auto extent = number("extent of rotation");
        const auto per_projection = number("time per projection (sec)");
        const uint32_t views = study_.plan.frames_in_rotation;
        const std::string direction = study_.value("direction of rotation");
        std::string rotation;
        // DICOM writes counter-clockwise as "CC", so "CCW" is mapped to it and "CC" is taken too.
        // Other words leave rotation empty, which below keeps the item out.
        if (same_word(direction, "CW")) rotation = "CW";
        else if (same_word(direction, "CCW") || same_word(direction, "CC")) rotation = "CC";
        // With any fact missing, the study still states one rotation but its sequence has no item.
        // The test for zero views also guards the division that follows.
        if (!start || !extent || !per_projection || views == 0 || views > 65535 || rotation.empty()) return true;
        const bool ok = build_.item(0x0054, 0x0052) && build_.text(0x0054, 0x0200, decimal_text(*start)) &&
                        build_.text(0x0018, 0x1144, decimal_text(*extent / views)) &&
                        build_.text(0x0018, 0x1140, rotation) && build_.text(0x0018, 0x1143, decimal_text(*extent)) &&
                        build_.text(0x0018, 0x1242, milliseconds(per_projection)) &&
                        build_.us(0x0054, 0x0053, {uint16_t(views)});
        build_.top();
        return ok;
    }

    bool reconstruction() {
        if (!study_.plan.reconstructed) return true;
        const auto pixel = number("scaling factor (mm/pixel) [1]");
        const auto thickness = number("slice thickness (pixels)");
        const auto separation = number("centre-centre slice separation (pixels)");
        // The header gives these lengths in pixels and DICOM wants millimetres: 2 pixels at 4.8 mm
        // per pixel become "9.6". Without either factor the element is written empty.
        auto millimetres = [&](const std::optional<double> &pixels) {
            return pixel && pixels ? decimal_text(*pixels * *pixel) : std::string();
        };
        return build_.text(0x0018, 0x0050, millimetres(thickness)) &&
               build_.text(0x0018, 0x0088, millimetres(separation));
    }

    bool pixel_data() {
        const SampleLayout &layout = study_.layout;
        const uint32_t images = study_.images;
        // The descriptor's size depends on the number of images, as it ends in one piece per
        // frame. The buffer starts as zeros, so the strncpy calls that stop one byte short leave
        // their texts terminated.
        std::vector<uint8_t> storage(PIXEL_DESCRIPTOR_SIZE(images));
        auto *d = reinterpret_cast<PixelDataDescriptor *>(storage.data());
        d->size = PIXEL_DESCRIPTOR_SIZE(images);
        ImageDescription &image = d->image;
        std::strncpy(image.photometric, "MONOCHROME2", sizeof image.photometric - 1);
        image.rows = uint16_t(layout.rows);
        image.columns = uint16_t(layout.columns);
        image.bits_allocated = image.bits_stored = bits();
        image.high_bit = uint16_t(bits() - 1);
        image.pixel_representation = signed_ ? 1 : 0;
        image.frames = uint16_t(images);
        // The length of a frame as the object presents it, after any conversion. For 128 x 128
        // samples of four bytes this is 32768, while in_frame, its length in the data file, is
        // 65536.
        d->frame_length = layout.rows * layout.columns * (bits() / 8);
        // Borrows the study's string instead of copying it, so data_path must neither change nor
        // go away while this pointer is in use.
        d->file_name = const_cast<char *>(study_.data_path.c_str());
        d->offset = uint32_t(study_.data_offset);
        const uint64_t in_frame = layout.frame_bytes();
        d->length = uint32_t(in_frame * images);
        d->pieces = uint16_t(images);
        const int flag = sample_flag();
        const char *uid = UID_VELMOR_INTERFILE_RAW;
        // Wide samples cannot be passed on as they are, so they are announced as encapsulated
        // under Velmor's own UID, and each piece carries the flag that tells their stored form.
        if (wide()) {
            d->ts_code = TS_ENCAPSULATED;
        } else {
            // Native samples are copied (and swapped) straight from the data file.
            d->ts_code = layout.little_endian || layout.bytes == 1 ? TS_EXPLICIT_VR_LITTLE_ENDIAN
                                                                   : TS_EXPLICIT_VR_BIG_ENDIAN;
            uid = d->ts_code == TS_EXPLICIT_VR_BIG_ENDIAN ? UID_EXPLICIT_VR_BIG_ENDIAN : UID_EXPLICIT_VR_LITTLE_ENDIAN;
        }
        std::strncpy(d->ts_uid, uid, sizeof d->ts_uid - 1);
        // Frames follow each other without gaps in the data file. With an offset of 2048 and
        // frames of 65536 bytes, the third piece starts at 133120.
        for (uint32_t n = 0; n < images; ++n) {
            d->piece[n].frame = uint16_t(n + 1);
            d->piece[n].flag = uint16_t(wide() ? flag : 0);
            d->piece[n].position = uint32_t(study_.data_offset + in_frame * n);
            d->piece[n].length = uint32_t(in_frame);
        }
        return build_.raw(0x7FE0, 0x0010, bits() > 8 ? VR_OW : VR_OB, d, d->size);
    }

    InterfileStudy &study_;
    ObjectBuilder build_;
    AppData *app_;
    DicomObject *object_;
    // The caller's string, set at the start of run and not owned.
    std::string *error_ = nullptr;
    bool signed_ = false;
};

}  // namespace

}  // namespace velmor

using namespace velmor;

// Returns 0 on success and 1 on any failure. The tree must be a header node, as only then is its
// header member used.
extern "C" int16_t QUENBY_compile(AppData *app, DicomObject *object, InterfileNode *tree) {
    VelmorInterfileHeader *header = tree && tree->kind == INTERFILE_NODE_HEADER ? tree->header : nullptr;
    if (!app || !object || !object->root || !header) return 1;
    try {
        // Clears the reasons left by an earlier call, so that what callers read afterwards belongs
        // to this one.
        header->link->error.clear();
        set_last_error(app, "");
        std::string error;
        // The description is kept in the header, so a second call on the same tree reuses it.
        // After a failure the pointer stays null, and the next call tries again.
        if (!header->study) header->study = describe_study(*header, &error);
        if (header->study) {
            Translator translator(app, object, *header, *header->study);
            if (translator.run(&error)) return 0;
            // Translator errors lack the header's path, so it is put in front here. Errors from
            // describe_study name the file already and pass unchanged.
            error = header->path + ": " + (error.empty() ? "an element could not be added" : error);
        }
        // The record's reason too: callers print it as they print a failed import's.
        interfile_failure(*header, error);
        set_last_error(app, error);
        return 1;
    } catch (const std::bad_alloc &) {
        interfile_failure(*header, header->path + ": out of memory");
        // No exception may leave a function with C linkage that C callers use, so running out of
        // memory becomes an ordinary failure with its reason in the record.
        return 1;
    } catch (...) {
        return 1;
    }
}

/*
 * Fills in the file meta information and settles the object's modality and SOP class.
 * add_meta_information runs one small step per element, in tag order. Among them add_sop_class
 * reads the modality, defaults it where needed, and maps it to a UID through sop_class_of.
 */
#include "meta_information.h"

#include <cstdio>

namespace brenlo {

namespace {

// Serves both as the table's entry for "OT" and as the fallback for modalities outside the table.
constexpr const char *kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";

void add_meta_version(const Target &target) {
    const uint8_t version[2] = {0x00, 0x01};
    add_bytes(target, 0x0002, 0x0001, version, sizeof version);
}

void add_transfer_syntax_uid(const Target &target) {
    // The UID of Implicit VR Little Endian.
    add_text(target, 0x0002, 0x0010, "1.2.840.10008.1.2");
}

void add_implementation_uid(const Target &target) {
    add_text(target, 0x0002, 0x0012, "1.2.840.10008.1.11111");
}

void add_implementation_version(const Target &target) {
    add_text(target, 0x0002, 0x0013, pad_even("1996.24.05"));
}

void add_source_title(const Target &target) {
    std::fputs("DEBUG: 0002 0016\n", stdout);
    add_text(target, 0x0002, 0x0016, pad_even("BRENLO"));
}

void add_private_creator(const Target &target) {
    add_text(target, 0x0002, 0x0100, "1.2.840.10008.2.11110");
}

}  // namespace

// The match is exact, so "CT " or "ct" finds nothing; callers trim first. CR and DS share one
// class.
std::string sop_class_of(const std::string &modality) {
    static const struct {
        const char *modality;
        const char *uid;
    } table[] = {{"CR", "1.2.840.10008.5.1.4.1.1.1"}, {"CT", "1.2.840.10008.5.1.4.1.1.2"},
                 {"DS", "1.2.840.10008.5.1.4.1.1.1"}, {"MR", "1.2.840.10008.5.1.4.1.1.4"},
                 {"NM", "1.2.840.10008.5.1.4.1.1.20"}, {"OT", kSecondaryCapture},
                 {"US", "1.2.840.10008.5.1.4.1.1.6"}};
    for (const auto &row : table)
        if (modality == row.modality) return row.uid;
    return std::string();
}

std::string add_sop_class(const Target &target) {
    std::string modality;
    {
        // The inner block releases the value found before the same tag may be added below.
        const FoundValue found(target.object, 0x0008, 0x0060);
        // At most four characters count, without their padding: "CT  " becomes "CT".
        if (found.has_value()) modality = trim_trailing(found.text().substr(0, 4));
    }
    // This covers an absent element, an empty one and one of blanks only.
    if (modality.empty()) {
        add_text(target, 0x0008, 0x0060, "OT");
        modality = "OT";
    }
    std::string uid = sop_class_of(modality);
    if (uid.empty()) {
        // An empty SOP class would make a file no reader accepts.
        std::fprintf(stderr, "  Warning: modality %s has no SOP class; converted as Secondary Capture!\n",
                     modality.c_str());
        uid = kSecondaryCapture;
    }
    add_text(target, 0x0002, 0x0002, uid);
    add_text(target, 0x0008, 0x0016, uid);
    // The object's own modality is returned even when the class fell back to Secondary Capture.
    return modality;
}

std::string add_meta_information(const Target &target) {
    add_meta_version(target);
    const std::string modality = add_sop_class(target);
    add_transfer_syntax_uid(target);
    add_implementation_uid(target);
    add_implementation_version(target);
    add_source_title(target);
    add_private_creator(target);
    return modality;
}

}  // namespace brenlo

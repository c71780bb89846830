/*
 * Judges an edit by its tag, and a replacement by the length of its value, and answers with the
 * reason for a refusal or an empty text. Adding and deleting share one set of refusals, to which
 * adding puts further groups. The replacement check is separate and does not repeat the tag
 * checks, so a caller needs both. Nothing here changes the object.
 */
#include "edit_rules.h"

#include <cstdio>
#include <cstring>

namespace scrivel {
namespace {

constexpr uint16_t kMetaGroup = 0x0002;
constexpr uint16_t kItemGroup = 0xFFFE;

std::string tag_text(uint16_t group, uint16_t element) {
    // Nine characters and the closing zero: a 16-bit number never needs more than four hex digits.
    char text[10];
    std::snprintf(text, sizeof text, "%04X %04X", unsigned(group), unsigned(element));
    return text;
}

// The meta elements the save writes whatever the object holds.
const char *written_by_the_save(uint16_t element) {
    // Null lets the edit through: 0002 0016, for example, is not listed and stays editable.
    switch (element) {
    case 0x0000: return "is the meta header's length, which the save computes";
    case 0x0001: return "is the meta header's version, which the save writes";
    case 0x0002: return "is taken by the save from 0008 0016 (SOP Class UID): edit that instead";
    case 0x0003: return "is taken by the save from 0008 0018 (SOP Instance UID): edit that instead";
    case 0x0010: return "is the transfer syntax the save writes in, which it sets itself";
    case 0x0012:
    case 0x0013: return "names the implementation that writes the file, which the save sets itself";
    default: return nullptr;
    }
}

// The size of one value of a binary VR, 1 for texts and byte strings.
uint32_t value_size(const std::string &vr) {
    // The result is the divisor for a value's length, so a VR that falls through to 1 accepts
    // every length.
    if (vr == "US" || vr == "SS" || vr == "OW") return 2;
    if (vr == "UL" || vr == "SL" || vr == "FL" || vr == "AT" || vr == "OF" || vr == "OL") return 4;
    if (vr == "FD" || vr == "OD" || vr == "SV" || vr == "UV" || vr == "OV") return 8;
    return 1;
}

// Shared by both directions: what the save would undo, and items.
std::string refusal_to_edit(uint16_t group, uint16_t element) {
    if (group == kMetaGroup)
        if (const char *why = written_by_the_save(element)) return tag_text(group, element) + " " + why;
    if (group == kItemGroup)
        return tag_text(group, element) +
               " is an item or delimiter, no element: items are added with additem and upappend";
    return std::string();
}

}  // namespace

std::string refusal_to_add(uint16_t group, uint16_t element) {
    // The shared refusals come first, so their reason is the one reported. The groups tested below
    // are refused for adding only.
    std::string why = refusal_to_edit(group, element);
    if (!why.empty()) return why;
    if (group == 0x0000)
        return tag_text(group, element) + " is a command element: group 0000 belongs to messages, "
                                          "not to data sets";
    // DICOM reserves these odd groups (PS 3.5, 7.8.1): neither standard nor private.
    if (group == 0x0001 || group == 0x0003 || group == 0x0005 || group == 0x0007 || group == 0xFFFF)
        return tag_text(group, element) + " lies in group " + tag_text(group, element).substr(0, 4) +
               ", which DICOM reserves: no data set may hold it";
    return std::string();
}

std::string refusal_to_delete(uint16_t group, uint16_t element) { return refusal_to_edit(group, element); }

std::string refusal_to_replace(const ElementNode *held, const DicomElement &element) {
    // With any other VR in the new element, the length is not checked here.
    const bool read_as_bytes = element.vr == VR_UNKNOWN || element.vr == VR_RETIRED || element.vr == VR_OW_OR_OB;
    if (!held || !read_as_bytes || !held->vr_text[0]) return std::string();
    // The read is bounded by the array, so a VR text that fills it needs no closing zero.
    const std::string vr(held->vr_text, strnlen(held->vr_text, sizeof held->vr_text));
    const uint32_t size = value_size(vr);
    // For a held US, 3 bytes leave a remainder of 1 and are refused, while 4 bytes make two values
    // and pass. An empty value passes too, since 0 divides evenly.
    if (size < 2 || element.length % size == 0) return std::string();
    return tag_text(element.group, element.element) + " keeps the VR " + vr + " it was read with: " +
           std::to_string(size) + " bytes a value";
}

}  // namespace scrivel

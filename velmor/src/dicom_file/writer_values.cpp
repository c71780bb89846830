// Element headers, value representations and values as the writer encodes them.
#include <cstring>

#include "dictionary/dictionary.h"
#include "element_tree/pixel_source.h"
#include "element_tree/tree.h"
#include "dictionary/value_representation.h"
#include "writer.h"

namespace velmor {
namespace {

// The VR codes 1..23 as letters (0, AE, is what a zeroed record holds, so it
// does not count as a choice).
const char *const kCodeLetters[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL",
                                    "FD", "IS", "LO", "LT", "OB", "OW", "PN", "SH",
                                    "SL", "SQ", "SS", "ST", "TM", "UI", "UL", "US"};

bool is_text_vr(const std::string &vr) {
    static const char *const texts[] = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO",
                                        "LT", "PN", "SH", "ST", "TM", "UC", "UR", "UT"};
    for (const char *text : texts)
        if (vr == text) return true;
    return false;
}

// The size is checked first because is_known_vr compares just two letters: "USX" would otherwise
// pass as US.
bool known(const std::string &vr) { return vr.size() == 2 && is_known_vr(vr.c_str()); }

// Letters that are no known VR come back as an empty string, which resolve_vr takes as nothing
// read. The bounded length allows for a vr_text without a terminator.
std::string read_vr(const ElementNode *node) {
    std::string vr(node->vr_text, strnlen(node->vr_text, sizeof node->vr_text));
    return known(vr) ? vr : std::string();
}

// Splits "US or SS or OW" into its two-letter choices ("US\US or SS\US" gives US, SS).
std::vector<std::string> vr_choices(const std::string &text) {
    std::vector<std::string> choices;
    size_t start = 0;
    while (start < text.size()) {
        // In "US or SS or OW" the separators are found at 2 and 8, so the parts start at 0, 6 and
        // 12. An empty text gives no choices.
        size_t end = text.find(" or ", start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.size() >= 2) choices.push_back(part.substr(0, 2));
        if (end == std::string::npos) break;
        start = end + 4;
    }
    return choices;
}

bool contains(const std::vector<std::string> &choices, const char *vr) {
    for (const std::string &choice : choices)
        if (choice == vr) return true;
    return false;
}

}  // namespace

// The node's length bounds the read, so the value needs no terminator; anything after an embedded
// zero byte is dropped.
std::string trimmed_text(const ElementNode *node) {
    if (!node || !node->value) return std::string();
    std::string text(static_cast<const char *>(node->value),
                     strnlen(static_cast<const char *>(node->value), node->length));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

void write_failed(WriteContext &ctx, const std::string &message) { ctx.out->fail(message); }

bool write_u16(WriteContext &ctx, uint16_t value) {
    uint8_t bytes[2];
    if (ctx.encoding.big_endian) {
        bytes[0] = uint8_t(value >> 8);
        bytes[1] = uint8_t(value);
    } else {
        bytes[0] = uint8_t(value);
        bytes[1] = uint8_t(value >> 8);
    }
    return ctx.out->write(bytes, 2);
}

namespace {
void encode_u32(const WriteContext &ctx, uint32_t value, uint8_t bytes[4]) {
    for (int i = 0; i < 4; ++i) {
        // 0x12345678 goes out as 12 34 56 78 in big-endian (shifts 24, 16, 8, 0) and as 78 56 34
        // 12 in little-endian, whatever the machine's own byte order.
        const int shift = ctx.encoding.big_endian ? 24 - 8 * i : 8 * i;
        bytes[i] = uint8_t(value >> shift);
    }
}
}  // namespace

bool write_u32(WriteContext &ctx, uint32_t value) {
    uint8_t bytes[4];
    encode_u32(ctx, value, bytes);
    return ctx.out->write(bytes, 4);
}

// Encodes as write_u32 does, so ctx.encoding must still have the byte order the field was first
// written in.
bool patch_u32(WriteContext &ctx, uint64_t position, uint32_t value) {
    uint8_t bytes[4];
    encode_u32(ctx, value, bytes);
    return ctx.out->patch(position, bytes, 4);
}

// Group and element are swapped separately: (7FE0,0010) in little-endian is E0 7F 10 00.
bool write_tag(WriteContext &ctx, uint16_t group, uint16_t element) {
    return write_u16(ctx, group) && write_u16(ctx, element);
}

bool write_element_header(WriteContext &ctx, uint16_t group, uint16_t element, const char *vr,
                          uint32_t length) {
    if (!write_tag(ctx, group, element)) return false;
    // Implicit VR has no room for the letters: the tag is followed by a 32-bit length. A null vr
    // asks for the same form inside an explicit-VR file.
    if (!ctx.encoding.explicit_vr || !vr) return write_u32(ctx, length);
    if (!ctx.out->write(vr, 2)) return false;
    // The long form puts two zero bytes between the letters and a 32-bit length, 12 bytes in all
    // against 8 for the short form.
    if (has_long_length(vr)) return write_u16(ctx, 0) && write_u32(ctx, length);
    // The cast keeps the low 16 bits, so the caller must not pass more than 0xFFFF here;
    // write_value_element switches to UN before that happens.
    return write_u16(ctx, uint16_t(length));
}

std::string resolve_vr(const WriteContext &ctx, const ElementNode *node, const LevelFacts &facts) {
    if (node->child) return "SQ";  // whatever the tag, it holds items
    if (node->element == 0x0000) return "UL";  // group length
    const std::string as_read = read_vr(node);
    if (const TagEntry *entry = lookup_tag(ctx.app, tag_key(node))) {
        const std::vector<std::string> choices = vr_choices(entry->vr);
        // A single dictionary choice wins over the letters that were read; those count only where
        // the dictionary leaves a choice or has no usable VR.
        if (choices.size() == 1 && known(choices[0])) return choices[0];
        if (choices.size() > 1) {
            if (!as_read.empty() && contains(choices, as_read.c_str())) return as_read;
            // This also settles "US or SS or OW", so it has to come before the OW test, which
            // would match that text too.
            if (contains(choices, "US") && contains(choices, "SS"))
                return facts.pixel_representation ? "SS" : "US";
            // "OB or OW" and "US or OW": words when the level's samples are
            // wider than a byte; without bits allocated, the narrow choice.
            if (contains(choices, "OW") && (contains(choices, "OB") || contains(choices, "US")))
                return facts.bits_allocated > 8 ? "OW" : contains(choices, "OB") ? "OB" : "US";
            if (known(choices[0])) return choices[0];
        }
    }
    if (!as_read.empty()) return as_read;
    // Codes above VR_US stand for choices or states rather than one VR and would index past the
    // letters, so they end as UN.
    if (node->vr >= 1 && node->vr <= VR_US) return kCodeLetters[node->vr];
    return "UN";
}

bool write_value_element(WriteContext &ctx, const ElementNode *node, const std::string &resolved) {
    std::string vr = resolved;
    const uint32_t length = node->value ? node->length : 0;
    // Summed in 64 bits: an odd 0xFFFFFFFF becomes 0x100000000 and is refused below, where 32 bits
    // would wrap to 0.
    const uint64_t padded = uint64_t(length) + (length & 1u);
    // A value too long for a 16-bit length field is kept as UN, which has a
    // 32-bit one, rather than cut.
    if (ctx.encoding.explicit_vr && !has_long_length(vr.c_str()) && padded > 0xFFFF) vr = "UN";
    if (padded > 0xFFFFFFFEu) {
        write_failed(ctx, "element value too long to write");
        return false;
    }
    if (!write_element_header(ctx, node->group, node->element, vr.c_str(), uint32_t(padded)))
        return false;
    if (length == 0) return true;
    const auto *bytes = static_cast<const uint8_t *>(node->value);
    const unsigned width = swap_width(vr.c_str());
    const bool swap = width > 1 && ctx.encoding.big_endian != (bigendian() != 0);
    if (swap) {
        // The swap is done on a copy so that the tree keeps its value in the order it had.
        ctx.scratch.assign(bytes, bytes + length);
        swap_value(ctx.scratch.data(), length, width);
        bytes = ctx.scratch.data();
    }
    if (!ctx.out->write(bytes, length)) return false;
    // The header already announced the even length, so the missing byte must follow: a 5-byte LO
    // value is announced as 6 and ends in a space.
    if (length & 1u) {
        const uint8_t pad = (vr == "UI" || !is_text_vr(vr)) ? 0 : ' ';
        return ctx.out->write(&pad, 1);
    }
    return true;
}

}  // namespace velmor

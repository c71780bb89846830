// Elements and dictionary entries as text rows, for script front ends:
// walking, showing, editing and deleting elements by tag text and value text.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "acr_internal.h"

using namespace acrnema;

namespace {

const char *const kNoValue = "No Value specified.";
const char *const kPixelRowText = "Do not edit!";

// "%4hX %4hX": up to four hex digits, white space, up to four hex digits; a
// part that does not scan counts as 0, and so does every part after it.
void parse_tag_text(const char *text, uint16_t &group, uint16_t &element) {
    group = element = 0;
    if (!text) return;
    const char *p = text;
    auto hex_part = [&p](uint16_t &out) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        unsigned value = 0;
        int digits = 0;
        while (digits < 4 && std::isxdigit(static_cast<unsigned char>(*p))) {
            const char c = *p++;
            value = value * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c))
                                              ? c - '0'
                                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
            ++digits;
        }
        out = uint16_t(value);
        return digits > 0;
    };
    if (hex_part(group)) hex_part(element);
}

void format_tag(uint16_t group, uint16_t element, char tag[10]) {
    std::snprintf(tag, 10, "%04X %04X", unsigned(group), unsigned(element));
}

std::string hex_bytes(const unsigned char *bytes, uint32_t length) {
    std::string text;
    char piece[4];
    for (uint32_t i = 0; i < length; ++i) {
        std::snprintf(piece, sizeof piece, i + 1 < length ? "%02X\\" : "%02X", unsigned(bytes[i]));
        text += piece;
    }
    return text;
}

// The sign of a BI element's 16-bit numbers. ACR-NEMA gives BI none, but
// the dictionary's text keeps the VR of the DICOM dictionary each entry was
// made from: US numbers are unsigned, SS ones signed, and "US or SS" (DCMTK's
// "xs") ones follow the object's Pixel Representation (0028,0103). A
// three-valued "US or SS" is a lookup table descriptor, whose first and third
// values (entries, bits) are unsigned whatever the pixels. Numbers of other
// BI elements (AT, OW, no text) are signed, as BI numbers always read.
enum class BiKind { Unlisted, Unsigned, Signed, ByPixels, Descriptor };

struct BiSigns {
    BiKind kind = BiKind::Unlisted;
    bool pixels_signed = false;

    bool is_signed(size_t index, size_t count) const {
        switch (kind) {
        case BiKind::Unsigned: return false;
        case BiKind::ByPixels: return pixels_signed;
        case BiKind::Descriptor: return pixels_signed && index != 0 && index + 1 != count;
        default: return true;
        }
    }

    // What a text of this element must hold, for messages.
    std::string rule() const {
        const char *pixels = pixels_signed ? "-32768 to 32767" : "0 to 65535";
        const std::string by_pixels = std::string(" (US or SS, ") + (pixels_signed ? "signed" : "unsigned") +
                                      " by Pixel Representation (0028,0103))";
        switch (kind) {
        case BiKind::Unsigned: return "whole numbers of 0 to 65535 (US)";
        case BiKind::Signed: return "whole numbers of -32768 to 32767 (SS)";
        case BiKind::ByPixels: return std::string("whole numbers of ") + pixels + by_pixels;
        case BiKind::Descriptor:
            return std::string("whole numbers of 0 to 65535") +
                   (pixels_signed ? std::string(", the second of ") + pixels : std::string()) + by_pixels;
        default: return "whole numbers of -32768 to 32767";
        }
    }
};

BiKind bi_kind(uint16_t group, uint16_t element) {
    const char *text = nullptr;
    acr_def_text5(group, element, &text);
    std::vector<std::string> words;
    for (const char *p = text ? text : ""; *p;) {
        while (*p == ' ') ++p;
        const char *start = p;
        while (*p && *p != ' ') ++p;
        if (p > start) words.emplace_back(start, p);
    }
    if (words.size() < 2) return BiKind::Unlisted;
    // "<source> <VR or VRs joined by 'or'> <VM>": the VRs stand before the VM.
    bool us = false, ss = false;
    for (size_t i = words.size() - 1; i-- > 0;) {
        const std::string &word = words[i];
        if (word == "or") continue;
        if (word.size() != 2) break;
        us = us || word == "US" || word == "xs";
        ss = ss || word == "SS" || word == "xs";
    }
    if (us && ss) return words.back() == "3" ? BiKind::Descriptor : BiKind::ByPixels;
    if (us) return BiKind::Unsigned;
    return ss ? BiKind::Signed : BiKind::Unlisted;
}

const AcrNode *top_level_node(const AcrObject *object, uint16_t group, uint16_t element) {
    if (!object || !object->root) return nullptr;
    for (const AcrNode *node = object->root->first_child; node; node = node->next)
        if (node->element.group == group && node->element.element == element) return node;
    return nullptr;
}

// Without an object the pixels count as unsigned, as without (0028,0103).
BiSigns bi_signs(const AcrObject *object, uint16_t group, uint16_t element) {
    BiSigns signs;
    signs.kind = bi_kind(group, element);
    if (const AcrNode *node = top_level_node(object, 0x0028, 0x0103)) {
        uint16_t representation = 0;
        if (node->element.value && node->element.length >= 2) {
            std::memcpy(&representation, node->element.value, 2);
            signs.pixels_signed = representation != 0;
        }
    }
    return signs;
}

// The value text of an element; pixel_text is what pixel data shows.
std::string value_text(const AcrElement &element, const char *pixel_text, const BiSigns &signs) {
    if (element.group == kPixelGroup && element.element == kPixelElement) return pixel_text;
    if (element.length == 0 || !element.value) return kNoValue;
    const auto *bytes = static_cast<const unsigned char *>(element.value);
    switch (element.vr) {
    case ACR_VR_BI: {
        const uint32_t count = element.length / 2;
        if (count == 0) return kNoValue;
        std::string text;
        char piece[16];
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t number;
            std::memcpy(&number, bytes + 2 * i, 2);
            const int shown = signs.is_signed(i, count) ? int(int16_t(number)) : int(number);
            std::snprintf(piece, sizeof piece, i + 1 < count ? "%d\\" : "%d", shown);
            text += piece;
        }
        return text;
    }
    case ACR_VR_BD: {
        if (element.length < 4) return kNoValue;
        uint32_t number;
        std::memcpy(&number, bytes, 4);
        char piece[16];
        std::snprintf(piece, sizeof piece, "%" PRIu32, number);
        return piece;
    }
    case ACR_VR_AT:
    case ACR_VR_AN: {
        // As a C text: it ends at the first zero byte, if any.
        const void *zero = std::memchr(bytes, 0, element.length);
        const size_t size = zero ? size_t(static_cast<const unsigned char *>(zero) - bytes)
                                 : size_t(element.length);
        return std::string(reinterpret_cast<const char *>(bytes), size);
    }
    default:
        return hex_bytes(bytes, element.length);
    }
}

// Why the last acr_modify_text failed; "" after one that succeeded.
std::string &modify_error() {
    static std::string *const text = new std::string;
    return *text;
}

// Records the reason, "<lead><tag>: <what>", and gives the failure status.
int16_t fail_modify(const char *lead, uint16_t group, uint16_t element, const std::string &what) {
    char tag[10];
    format_tag(group, element, tag);
    modify_error() = std::string(lead) + tag + ": " + what;
    return 1;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A whole decimal number: blanks around it, an optional sign (a minus only
// when `negative_allowed`), digits and nothing else. The tail of a number text
// that a scanner would ignore ("12abc", "0x10", "1.5") is refused: it would
// be stored as another number than the one written.
bool parse_whole_number(std::string_view text, bool negative_allowed, int64_t lowest, int64_t highest,
                        int64_t &value) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (negative_allowed && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    int64_t number = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        number = number * 10 + (c - '0');
        if (number > highest + 1) return false;  // far out of range; no overflow
    }
    if (negative) number = -number;
    if (number < lowest || number > highest) return false;
    value = number;
    return true;
}

// BI: 16-bit numbers joined by backslashes, each in the range its sign
// gives, as the row shows them back.
bool parse_bi_text(const std::string &text, const BiSigns &signs, std::vector<uint16_t> &numbers) {
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;) {
        const size_t end = text.find('\\', start);
        pieces.push_back(
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool is_signed = signs.is_signed(i, pieces.size());
        int64_t number = 0;
        if (!parse_whole_number(pieces[i], is_signed, is_signed ? INT16_MIN : 0, is_signed ? INT16_MAX : UINT16_MAX,
                                number))
            return false;
        numbers.push_back(uint16_t(number));
    }
    return true;
}

std::string without_trailing_blanks(std::string text) {
    while (!text.empty() && is_blank(text.back())) text.pop_back();
    return text;
}

// The fewest characters the row of an element can show: a text shorter
// than that differs from it without the row's text being made, which for a
// long value may take more memory than there is.
size_t shortest_text(const AcrElement &element) {
    if (element.group == kPixelGroup && element.element == kPixelElement) return 0;
    if (element.length == 0 || !element.value) return 0;
    switch (element.vr) {
    case ACR_VR_BI: return element.length / 2 ? element.length / 2 * 2 - 1 : 0;
    case ACR_VR_BD:
    case ACR_VR_AT:
    case ACR_VR_AN: return 0;
    default: return size_t(element.length) * 3 - 1;
    }
}

// True when the object holds the element and its row shows this text
// (trailing padding aside): writing back what a row shows changes nothing.
bool shows_text(const AcrObject *object, uint16_t group, uint16_t element, const char *text) {
    const AcrNode *node = top_level_node(object, group, element);
    if (!node || !text) return false;
    const std::string wanted = without_trailing_blanks(text);
    if (wanted.size() < shortest_text(node->element)) return false;
    const std::string shown = value_text(node->element, kPixelRowText, bi_signs(object, group, element));
    return without_trailing_blanks(shown) == wanted;
}

// BD: one unsigned 32-bit number.
bool parse_bd_text(const char *text, uint32_t &value) {
    int64_t number = 0;
    if (!parse_whole_number(text, false, 0, UINT32_MAX, number)) return false;
    value = uint32_t(number);
    return true;
}

}  // namespace

extern "C" int16_t acr_first_element(AcrObject *object, AcrElement **element) {
    if (element) *element = nullptr;
    if (!object) return 1;
    try {
        sort_object(object);
    } catch (...) {
        return 1;
    }
    AcrNode *first = object->root->first_child;
    if (element) *element = first ? &first->element : nullptr;
    object->cursor = first ? first->next : nullptr;
    return 0;
}

extern "C" int16_t acr_next_element(AcrObject *object, AcrElement **element) {
    if (element) *element = nullptr;
    if (!object) return 1;
    AcrNode *at = object->cursor;
    if (element) *element = at ? &at->element : nullptr;
    object->cursor = at ? at->next : nullptr;
    return 0;
}

extern "C" int16_t acr_object_element_text(const AcrObject *object, const AcrElement *element, AcrRow *row) {
    if (!element || !row) return 1;
    try {
        const std::string text = value_text(*element, kPixelRowText, bi_signs(object, element->group, element->element));
        char *value = static_cast<char *>(std::malloc(text.size() + 1));
        if (!value) return 1;
        std::memcpy(value, text.c_str(), text.size() + 1);
        format_tag(element->group, element->element, row->tag);
        acr_def_name(element->group, element->element, &row->name);
        row->value = value;
    } catch (...) {
        return 1;
    }
    return 0;
}

extern "C" int16_t acr_element_text(const AcrElement *element, AcrRow *row) {
    return acr_object_element_text(nullptr, element, row);
}

extern "C" int16_t acr_element_shows_text(const AcrObject *object, const char *tag_text, const char *value_text) {
    uint16_t group = 0, element = 0;
    parse_tag_text(tag_text, group, element);
    try {
        return shows_text(object, group, element, value_text) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int16_t acr_delete_text(AcrObject *object, const char *tag_text) {
    if (!object) return 1;
    AcrElement element = {};
    parse_tag_text(tag_text, element.group, element.element);
    object->cursor = object->root->first_child;
    acr_object_remove(object, &element);
    return 0;  // also when nothing was removed
}

extern "C" int16_t acr_modify_text(AcrObject *object, const char *tag_text, const char *value_text) {
    modify_error().clear();
    if (!object) {
        modify_error() = "no object";
        return 1;
    }
    object->cursor = object->root->first_child;
    AcrElement element = {};
    parse_tag_text(tag_text, element.group, element.element);
    acr_def_vr(element.group, element.element, &element.vr);
    std::vector<uint16_t> numbers;
    uint32_t number = 0;
    try {
        // What the row shows is what the object holds: kept as it is, even
        // where a new text would be refused.
        if (shows_text(object, element.group, element.element, value_text)) return 0;
        if (value_text && element.vr == ACR_VR_BI) {
            const BiSigns signs = bi_signs(object, element.group, element.element);
            if (!parse_bi_text(value_text, signs, numbers))
                return fail_modify("Error at adding BI type. ", element.group, element.element,
                                   "\"" + std::string(value_text) + "\" is not BI: " + signs.rule() +
                                       ", several joined by \\");
            element.value = numbers.data();
            element.length = uint32_t(numbers.size() * 2);
        } else if (value_text && element.vr == ACR_VR_BD) {
            if (!parse_bd_text(value_text, number))
                return fail_modify("Error at adding BD type. ", element.group, element.element,
                                   "\"" + std::string(value_text) + "\" is not BD: one whole number of 0 to 4294967295");
            element.value = &number;
            element.length = 4;
        } else if (value_text && (element.vr == ACR_VR_AT || element.vr == ACR_VR_AN)) {
            const size_t length = std::strlen(value_text);
            if (length >= UINT32_MAX) return fail_modify("", element.group, element.element, "value too long");
            element.value = const_cast<char *>(value_text);
            element.length = uint32_t(length);
        } else if (value_text) {
            // Without a value representation the text cannot become bytes;
            // storing the element without value would lose the one it has.
            return fail_modify("", element.group, element.element,
                               "not in the ACR-NEMA dictionary, so its value cannot be set from text");
        }
        // A missing value text gives an element without value.
    } catch (...) {
        return fail_modify("", element.group, element.element, "out of memory");
    }
    if (acr_object_put(object, &element) != 0)
        return fail_modify("", element.group, element.element, "the element cannot be stored");
    return 0;
}

extern "C" const char *acr_modify_last_error(void) { return modify_error().c_str(); }

extern "C" int16_t acr_is_multi(const char *tag_text) {
    uint16_t group, element;
    parse_tag_text(tag_text, group, element);
    const char *multiplicity = nullptr;
    acr_def_multiplicity(group, element, &multiplicity);
    return multiplicity && multiplicity[0] == 'M' ? 1 : 0;
}

extern "C" int32_t acr_vr_of_text(const char *tag_text) {
    uint16_t group, element;
    parse_tag_text(tag_text, group, element);
    int32_t vr = ACR_VR_UNKNOWN;
    acr_def_vr(group, element, &vr);
    return vr;
}

extern "C" int32_t acr_def_count(void) { return acr_def_main_table()->count; }

extern "C" int16_t acr_def_entry_text(int32_t index, AcrRow *row) {
    const AcrDefTable *table = acr_def_main_table();
    if (!row || index < 0 || index >= table->count) return 1;
    const AcrDefEntry &entry = table->entries[index];
    *row = AcrRow{};
    format_tag(uint16_t(entry.tag >> 16), uint16_t(entry.tag & 0xFFFF), row->tag);
    row->name = entry.name;
    row->value = nullptr;
    return 0;
}

extern "C" int32_t acr_get_type(const char *path) {
    if (path) current_byte_order() = acr_byte_order(path);
    return current_byte_order();
}

extern "C" void acr_set_type(int32_t type) {
    if (type >= 0 && type <= 3) current_byte_order() = type;
}

extern "C" void acr_print_element(const AcrElement *element) {
    if (!element) return;
    std::string line;
    char piece[16];
    std::snprintf(piece, sizeof piece, "%04X", unsigned(element->group));
    line += piece;
    std::snprintf(piece, sizeof piece, "  %04X  ", unsigned(element->element));
    line += piece;
    line += value_text(*element, "Pixel Data", bi_signs(nullptr, element->group, element->element));
    std::printf("%s\n", line.c_str());
}

extern "C" void acr_print_object(AcrObject *object) {
    if (!object) return;
    try {
        for (AcrNode *node = object->root->first_child; node; node = node->next)
            acr_print_element(&node->element);
    } catch (...) {
    }
}

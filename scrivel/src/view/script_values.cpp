// Values as the script sees and types them: UTF-8 texts, in and out of the
// character set of the element's level. What an element already shows is
// taken back without a check: files in the field hold values PS 3.5 does not
// allow (dates with points, over-long names, UIDs with leading zeros), and a
// script that writes back what it was shown must not fail on them.
#include <cstdio>

#include "row_links.h"
#include "value_charset.h"
#include "value_text.h"
#include "value_vr.h"

namespace scrivel {
namespace {

// The texts a sequence shows: its value text, and its row's.
constexpr const char *kSequenceTexts[] = {"SQ tag. Click double to view the items of sequence!",
                                          "SQ tag. Double click to edit!"};

std::string_view without_trailing_blanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Byte strings show as two hexadecimal digits a byte, joined by backslashes.
bool shows_as_hex_bytes(AppData *app, const ElementNode *held) {
    if (held->group == 0x7FE0 && held->element == 0x0010) return false;  // a fixed text
    switch (value_vr(app, uint32_t(held->group) << 16 | held->element, held->parent).code) {
    case VR_UNKNOWN: case VR_OB: case VR_OW: case VR_RETIRED: case VR_OW_OR_OB: return true;
    default: return false;
    }
}

bool shows(AppData *app, const ElementNode *held, std::string_view script_text) {
    const std::string_view typed = without_trailing_blanks(script_text);
    if (is_sequence_element(held)) {
        for (const char *shown : kSequenceTexts)
            if (typed == shown) return true;
    }
    // A large byte string is not shown only to learn that a text of another
    // length differs from it.
    if (held->value && held->length > 0 && held->length != VELMOR_UNDEFINED_LENGTH &&
        shows_as_hex_bytes(app, held) && typed.size() != size_t(held->length) * 3 - 1)
        return false;
    std::string shown;
    element_script_text(app, held, shown);
    return typed == without_trailing_blanks(shown);
}

}  // namespace

int16_t element_script_text(AppData *app, const ElementNode *node, std::string &text) {
    std::string bytes;
    const int16_t status = element_value_text(app, node, bytes);
    text = script_text_of(bytes, charset_of_level(node ? node->parent : nullptr));
    return status;
}

int16_t element_from_script_text(AppData *app, const ElementNode *level, const char *tag_text,
                                 std::string_view script_text, ParsedElement &out,
                                 const ElementNode *context) {
    out = ParsedElement{};
    if (level || !context) context = level;
    unsigned short group = 0, element = 0;
    if (tag_text) std::sscanf(tag_text, "%4hX %4hX", &group, &element);
    const ElementNode *held = level_element(level, group, element);
    if (held && shows(app, held, script_text)) {
        out.element.group = group;
        out.element.element = element;
        getVR(app, (uint32_t(group) << 16) | element, &out.element.vr);
        out.unchanged = true;
        return 0;
    }
    const ValueCharset charset = charset_of_level(context);
    std::string bytes;
    const bool crossed = value_bytes_of(script_text, charset, bytes);
    if (!crossed || bytes.find('\0') != std::string::npos) {
        // The record still names the tag, for the caller's own checks.
        const int16_t status = element_from_text(app, tag_text, "", out, context);
        if (status != 0) return status;
        out.problem = crossed ? "no value holds a zero character (U+0000)"
                              : "the value holds a character that " + charset_name(charset) + " cannot hold";
        return 1;
    }
    return element_from_text(app, tag_text, bytes.c_str(), out, context);
}

}  // namespace scrivel

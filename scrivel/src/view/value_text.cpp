// An element's value as one display text, chosen by the VR the dictionary
// gives for its tag (not the VR it was read with: the script edits by tag).
#include "value_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "value_numbers.h"
#include "value_vr.h"

namespace scrivel {

const VrLimit kVrTable[kVrTableSize] = {
    {"AE", 16}, {"AS", 4},  {"AT", 4},  {"CS", 16},    {"DA", 8},  {"DS", 16}, {"DT", 26},
    {"FL", 4},  {"FD", 8},  {"IS", 12}, {"LO", 64},    {"LT", 10240}, {"OB", 0}, {"OW", 0},
    {"PN", 64}, {"SH", 16}, {"SL", 4},  {"SQ", 0},     {"SS", 2},  {"ST", 1024}, {"TM", 16},
    {"UI", 64}, {"UL", 4},  {"US", 2},  {"RE", 0},     {"XS", 2},  {"XU", 4},  {"OX", 0},
    {"XX", -1}, {"na", 0},  {"??", 0},
};

namespace {

constexpr const char *kPixelDataText = "Pixel Data. You can not edit this tag.";
constexpr const char *kSequenceText = "SQ tag. Click double to view the items of sequence!";

template <typename T>
T value_at(const unsigned char *bytes, size_t index) {
    T value;
    std::memcpy(&value, bytes + index * sizeof value, sizeof value);
    return value;
}

// Whole values only: the bytes after the last whole value are not shown.
template <typename Format>
void append_values(std::string &text, size_t count, Format format) {
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += '\\';
        format(text, i);
    }
}

void append_hex_bytes(std::string &text, const unsigned char *bytes, size_t length) {
    static constexpr char digits[] = "0123456789ABCDEF";
    text.reserve(length * 3);
    append_values(text, length, [&](std::string &out, size_t i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    });
}

template <typename T>
void append_decimal(std::string &text, const unsigned char *bytes, size_t count) {
    append_values(text, count, [&](std::string &out, size_t i) {
        out += std::to_string(value_at<T>(bytes, i));
    });
}

template <typename T>
void append_real(std::string &text, const unsigned char *bytes, size_t count) {
    append_values(text, count, [&](std::string &out, size_t i) {
        out += real_text(value_at<T>(bytes, i));
    });
}

void append_tags(std::string &text, const unsigned char *bytes, size_t count) {
    append_values(text, count, [&](std::string &out, size_t i) {
        char tag[9];
        std::snprintf(tag, sizeof tag, "%04X%04X", unsigned(value_at<uint16_t>(bytes, 2 * i)),
                      unsigned(value_at<uint16_t>(bytes, 2 * i + 1)));
        out += tag;
    });
}

void append_value_text(std::string &text, int32_t vr, const unsigned char *bytes, size_t length) {
    switch (vr) {
    case VR_UNKNOWN:
    case VR_OB:
    case VR_OW:
    case VR_RETIRED:
    case VR_OW_OR_OB:
        append_hex_bytes(text, bytes, length);
        break;
    case VR_AT:
        append_tags(text, bytes, length / 4);
        break;
    case VR_FL:
        append_real<float>(text, bytes, length / 4);
        break;
    case VR_FD:
        append_real<double>(text, bytes, length / 8);
        break;
    case VR_SL:
        append_decimal<int32_t>(text, bytes, length / 4);
        break;
    case VR_SS:
        append_decimal<int16_t>(text, bytes, length / 2);
        break;
    case VR_UL:
        append_decimal<uint32_t>(text, bytes, length / 4);
        break;
    case VR_US:
    case VR_US_OR_SS:
        append_decimal<uint16_t>(text, bytes, length / 2);
        break;
    case VR_LUT_DESCRIPTOR:
        // A descriptor is three words: entries, first mapped value, bits.
        append_decimal<uint16_t>(text, bytes, std::min<size_t>(3, length / 2));
        break;
    case VR_SQ:
        text = kSequenceText;
        break;
    case VR_AE: case VR_AS: case VR_CS: case VR_DA: case VR_DS: case VR_DT: case VR_IS:
    case VR_LO: case VR_LT: case VR_PN: case VR_SH: case VR_ST: case VR_TM: case VR_UI: {
        // As stored, up to the first zero byte (the pad of a UID).
        const char *chars = reinterpret_cast<const char *>(bytes);
        text.assign(chars, strnlen(chars, length));
        break;
    }
    default:
        // Items, delimiters and "na" tags have no value to show.
        break;
    }
}

// A sequence read from a file holds its items as children and no value of
// its own, whatever length the file gave it.
bool holds_items(const ElementNode *node) {
    const ElementNode *child = node->child;
    return child && child->group == 0xFFFE && child->element == 0xE000;
}

}  // namespace

int16_t element_value_text(AppData *app, const ElementNode *node, std::string &text) {
    text.clear();
    if (node && holds_items(node)) {
        text = kSequenceText;
        return 0;
    }
    if (!node || !node->value || node->length == 0) return 1;
    if (node->group == 0x7FE0 && node->element == 0x0010) {
        text = kPixelDataText;
        return 0;
    }
    const int32_t vr = value_vr(app, (uint32_t(node->group) << 16) | node->element, node->parent).code;
    if (node->length == VELMOR_UNDEFINED_LENGTH) {
        // Only a sequence's length is undefined: no bytes to read otherwise.
        if (vr != VR_SQ) return 1;
        text = kSequenceText;
        return 0;
    }
    try {
        append_value_text(text, vr, static_cast<const unsigned char *>(node->value), node->length);
    } catch (const std::bad_alloc &) {
        // No room for the text of a huge value: shown as if it had none.
        std::string().swap(text);
        return 1;
    }
    return 0;
}

}  // namespace scrivel

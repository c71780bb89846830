// A tag text and a value text back into an element record, by the VR the
// dictionary gives for the tag. Numbers are read strictly: a piece that is
// not wholly one number of its VR's range fails the whole value, so a typing
// slip never stores a value other than the one typed. Texts of the text VRs
// are held to their VR's form and length in the same way (text_value_rules.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "text_value_rules.h"
#include "value_charset.h"
#include "value_numbers.h"
#include "value_text.h"
#include "value_vr.h"

namespace scrivel {
namespace {

// The largest value length an element can have (FFFFFFFF means undefined).
constexpr size_t kMaxValueLength = 0xFFFFFFFEu;

enum class Parsed { Done, Unreadable };

// Calls `read(piece, index)` for each piece between backslashes. The value
// is sized for `count` pieces of `size` bytes before the first read.
template <typename Read>
Parsed read_pieces(std::string_view text, size_t size, std::vector<unsigned char> &value,
                   Read read) {
    size_t count = 1;
    for (char c : text) count += c == '\\';
    if (count > kMaxValueLength / size) return Parsed::Unreadable;
    value.assign(count * size, 0);
    size_t index = 0;
    for (size_t start = 0;; ++index) {
        const size_t end = std::min(text.find('\\', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        if (!read(piece, value.data() + index * size))
            return Parsed::Unreadable;
        if (end == text.size()) break;
        start = end + 1;
    }
    return Parsed::Done;
}

template <typename T>
void store(unsigned char *at, T number) {
    std::memcpy(at, &number, sizeof number);
}

// Decimal integers of `T`'s width within [min, max], in host order.
template <typename T>
Parsed read_integers(std::string_view text, int64_t min, int64_t max,
                     std::vector<unsigned char> &value) {
    return read_pieces(text, sizeof(T), value, [&](std::string_view piece, unsigned char *at) {
        int64_t number = 0;
        if (!read_integer_piece(piece, min, max, number)) return false;
        store(at, T(number));
        return true;
    });
}

template <typename Real>
Parsed read_reals(std::string_view text, std::vector<unsigned char> &value) {
    return read_pieces(text, sizeof(Real), value, [](std::string_view piece, unsigned char *at) {
        Real number{};
        if (!read_real_piece(piece, number)) return false;
        store(at, number);
        return true;
    });
}

Parsed read_hex_bytes(std::string_view text, std::vector<unsigned char> &value) {
    return read_pieces(text, 1, value, [](std::string_view piece, unsigned char *at) {
        return read_hex_byte_piece(piece, *at);
    });
}

Parsed read_tags(std::string_view text, std::vector<unsigned char> &value) {
    return read_pieces(text, 4, value, [](std::string_view piece, unsigned char *at) {
        uint16_t group = 0, element = 0;
        if (!read_tag_piece(piece, group, element)) return false;
        store(at, group);
        store(at + 2, element);
        return true;
    });
}

// The text as it stands, made even with one pad byte.
Parsed store_text(std::string_view text, char pad, std::vector<unsigned char> &value) {
    if (text.size() > kMaxValueLength) return Parsed::Unreadable;
    value.assign(text.begin(), text.end());
    if (value.size() % 2 != 0) value.push_back(static_cast<unsigned char>(pad));
    return Parsed::Done;
}

Parsed read_value(const ValueVr &vr, ValueCharset::Kind charset, std::string_view text,
                  std::vector<unsigned char> &value) {
    switch (vr.code) {
    case VR_AT: return read_tags(text, value);
    case VR_UL: return read_integers<uint32_t>(text, 0, UINT32_MAX, value);
    case VR_SL: return read_integers<int32_t>(text, INT32_MIN, INT32_MAX, value);
    case VR_SS: return read_integers<int16_t>(text, INT16_MIN, INT16_MAX, value);
    case VR_US: return read_integers<uint16_t>(text, 0, UINT16_MAX, value);
    // LUT data ("US or OW", "US or SS or OW"): 16-bit words, either reading.
    case VR_US_OR_SS: return read_integers<uint16_t>(text, INT16_MIN, UINT16_MAX, value);
    // LUT descriptors are 16-bit words whatever the table's size says.
    case VR_LUT_DESCRIPTOR: return read_integers<uint16_t>(text, 0, UINT16_MAX, value);
    case VR_FL: return read_reals<float>(text, value);
    case VR_FD: return read_reals<double>(text, value);
    // Byte strings, retired tags and tags outside the dictionary (shown as
    // their bytes: what is shown reads back as the same bytes) and "OW or OB".
    case VR_UNKNOWN:
    case VR_OB:
    case VR_OW:
    case VR_RETIRED:
    case VR_OW_OR_OB: return read_hex_bytes(text, value);
    case VR_NA: return Parsed::Unreadable;
    default:
        if (is_text_vr(vr.code) && !text_value_problem(vr.letters, text, charset).empty())
            return Parsed::Unreadable;
        return store_text(text, vr.code == VR_UI ? '\0' : ' ', value);
    }
}

// A resolved "US or SS" names the Pixel Representation it follows.
std::string pixel_sign_rule(const ValueVr &vr) {
    const std::string range = vr.code == VR_SS ? "-32768 to 32767" : "0 to 65535";
    return vr.letters + " (\"US or SS\" by Pixel Representation " + std::to_string(vr.pixel_representation) +
           ") takes whole numbers of " + range;
}

// The rule a refused value text broke, named by its VR.
std::string rule_of(const ValueVr &vr, ValueCharset::Kind charset, std::string_view text) {
    if (vr.by_pixel_representation) return pixel_sign_rule(vr);
    switch (vr.code) {
    case VR_AT: return "AT takes tags as eight hexadecimal digits, the group then the element";
    case VR_UL: return "UL takes whole numbers of 0 to 4294967295";
    case VR_SL: return "SL takes whole numbers of -2147483648 to 2147483647";
    case VR_SS: return "SS takes whole numbers of -32768 to 32767";
    case VR_US: return "US takes whole numbers of 0 to 65535";
    case VR_US_OR_SS: return "US or SS takes whole numbers of -32768 to 65535";
    case VR_LUT_DESCRIPTOR: return "US\\US or SS\\US takes whole numbers of 0 to 65535";
    case VR_FL: return "FL takes decimal numbers that a 32-bit float holds";
    case VR_FD: return "FD takes decimal numbers that a 64-bit float holds";
    case VR_OB:
    case VR_OW:
    case VR_RETIRED:
    case VR_OW_OR_OB:
        return std::string(vr.code == VR_RETIRED ? "a retired tag" : kVrTable[vr.code].code) +
               " takes bytes as hexadecimal numbers of up to two digits, joined by backslashes";
    case VR_UNKNOWN:
        return "a tag outside the dictionary takes bytes as two hexadecimal digits each, joined by backslashes";
    case VR_NA: return "the tag takes no value";
    default: break;
    }
    std::string problem = text_value_problem(vr.letters, text, charset);
    if (problem.empty()) problem = vr.letters + " takes at most 4294967294 bytes an element";
    return problem;
}

}  // namespace

int16_t element_from_text(AppData *app, const char *tag_text, const char *value_text,
                          ParsedElement &out, const ElementNode *level) {
    out = ParsedElement{};
    unsigned short group = 0, element = 0;
    if (tag_text) std::sscanf(tag_text, "%4hX %4hX", &group, &element);
    out.element.group = group;
    out.element.element = element;
    int32_t vr = VR_UNKNOWN;
    getVR(app, (uint32_t(group) << 16) | element, &vr);
    out.element.vr = vr;
    const ValueVr value_vr_here = value_vr(app, (uint32_t(group) << 16) | element, level);
    const ValueCharset::Kind charset = charset_of_level(level).kind;

    const std::string_view text = value_text ? value_text : "";
    if (text.empty()) return 0;
    if (vr == VR_SQ) {
        // The items are added one by one later.
        out.element.length = VELMOR_UNDEFINED_LENGTH;
        return 0;
    }
    try {
        if (read_value(value_vr_here, charset, text, out.value) != Parsed::Done) {
            std::vector<unsigned char>().swap(out.value);
            out.problem = rule_of(value_vr_here, charset, text);
            return 1;
        }
    } catch (const std::bad_alloc &) {
        std::vector<unsigned char>().swap(out.value);
        return 2;
    }
    out.element.length = uint32_t(out.value.size());
    out.element.value = out.value.empty() ? nullptr : out.value.data();
    return 0;
}

}  // namespace scrivel

/*
 * Formats one value of a DICOM element as header text. format_value_text settles empty values,
 * pixel data and binary types first, then sends text types to text_value, which picks a
 * backslash-separated field and reshapes names, dates and times. Numeric types are located by
 * index and width and printed by number_text. When a fixed text stands in for the value, the kind
 * says so, while the status tells separately whether the result counts as usable.
 */
#include "value_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tarvik {
namespace {

const char BINARY_TEXT[] = "There is no mean to fill it. These are binary data.";
const char PIXEL_DATA_TEXT[] = "Pixel Data. You can not edit this tag.";
const char OVERRUN_TEXT[] = "Error: temp buffer overrun. Contact with program author!";

template <typename... Args>
std::string printf_text(const char *format, Args... args) {
    char text[128];
    // snprintf ends the text within the buffer, so results are cut at 127 characters.
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

ValueText message(std::string text, int16_t status) {
    return ValueText{std::move(text), status, ValueTextKind::message};
}

std::string less_than_index(uint16_t group, uint16_t element, int index) {
    return printf_text("Error: (%04hX, %04hX) tag VM less than index = %hd", group, element,
                       static_cast<short>(index));
}

bool is_text_vr(int32_t vr) {
    switch (vr) {
    case VR_AE: case VR_AS: case VR_CS: case VR_DA: case VR_DS: case VR_DT: case VR_IS:
    case VR_LO: case VR_LT: case VR_PN: case VR_SH: case VR_ST: case VR_TM: case VR_UI:
        return true;
    default:
        return false;
    }
}

// Width in bytes of one number of a numeric VR, 0 for others.
uint32_t number_width(int32_t vr) {
    // These widths must agree with the types number_text reads, because the caller's length check
    // rests on them alone. AT is 4 bytes wide as a pair of 16-bit numbers.
    switch (vr) {
    case VR_AT: case VR_FL: case VR_SL: case VR_UL: return 4;
    case VR_FD: return 8;
    case VR_SS: case VR_US: case VR_US_OR_SS: return 2;
    default: return 0;
    }
}

template <typename T>
T read_number(const uint8_t *at) {
    T number;
    // The n-th number may start at any address, so it is copied out instead of read through a cast
    // pointer.
    std::memcpy(&number, at, sizeof number);
    return number;
}

std::string number_text(int32_t vr, const uint8_t *at) {
    switch (vr) {
    case VR_AT:
        // Group first, then element: 0x0054 and 0x0010 print as 00540010.
        return printf_text("%04hX%04hX", read_number<uint16_t>(at), read_number<uint16_t>(at + 2));
    case VR_FL: return printf_text("%f", static_cast<double>(read_number<float>(at)));
    case VR_FD: return printf_text("%lf", read_number<double>(at));
    case VR_SL: return printf_text("%" PRId32, read_number<int32_t>(at));
    case VR_UL: return printf_text("%" PRIu32, read_number<uint32_t>(at));
    case VR_SS: return printf_text("%hd", read_number<int16_t>(at));
    default: return printf_text("%hu", read_number<uint16_t>(at));
    }
}

std::string trim_blanks(const std::string &text) {
    size_t first = text.find_first_not_of(' ');
    // Text of blanks only ends here, so the search for the last non-blank below always finds one.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Copies characters of `text` into the template by (from, to) positions; a
// text that ends early carries its end into the template, which ends there.
std::string fill_template(const char *pattern, const std::string &text,
                          const std::pair<int, int> *moves, size_t move_count) {
    std::string result = pattern;
    for (size_t m = 0; m < move_count; ++m) {
        auto [from, to] = moves[m];
        // The cut is at the target position, so separators already passed remain: the date 202403
        // becomes "2024:03:" and the time 1230 becomes "12:30:".
        if (static_cast<size_t>(from) >= text.size()) return result.substr(0, to);
        result[to] = text[from];
    }
    return result;
}

std::string date_text(const std::string &text, uint32_t length) {
    // This is the byte length of the whole element value, not of the trimmed text. Ten bytes are
    // taken as a date that already has separators, so 2024.03.15 becomes 2024:03:15.
    if (length == 10) {
        std::string result = text;
        for (char &c : result)
            if (c == '.') c = ':';
        return result;
    }
    static const std::pair<int, int> moves[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3},
                                                {4, 5}, {5, 6}, {6, 8}, {7, 9}};
    return fill_template("    :  :  ", text, moves, std::size(moves));
}

std::string time_text(const std::string &text) {
    // Eight characters cover hh:mm:ss, which drops a fraction. The template below does the same by
    // moving only six digits: 123045.5 gives 12:30:45.
    if (text.find(':') != std::string::npos) return text.substr(0, 8);
    static const std::pair<int, int> moves[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 6}, {5, 7}};
    return fill_template("  :  :  ", text, moves, std::size(moves));
}

ValueText text_value(int32_t vr, int32_t vm, uint16_t group, uint16_t element,
                     const uint8_t *bytes, uint32_t length, int index) {
    const void *nul = std::memchr(bytes, 0, length);
    size_t size = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - bytes) : length;
    std::string value(reinterpret_cast<const char *>(bytes), size);

    ValueText result;
    result.status = 0;
    if (index <= 1) {
        size_t backslash = value.find('\\');
        // With a multiplicity of 1 a backslash is ordinary text and the value stays whole;
        // otherwise only the first field is taken.
        std::string field = (vm != 1 && backslash != std::string::npos)
                                ? value.substr(0, backslash)
                                : value;
        // A field of exactly VALUE_TEXT_SIZE is already too long, since the terminator needs the
        // last byte. The test comes before trimming, so blanks count.
        if (field.size() >= VALUE_TEXT_SIZE) return message(OVERRUN_TEXT, 1);
        result.text = field;
    } else {
        if (vm == 1)
            return message(printf_text("Warning: (%04hX, %04hX) tag VM = 1 by definition", group,
                                       element),
                           1);
        size_t start = 0;
        int field_number = 1;
        // Steps over one backslash per field and stops early when they run out. For A\B and index
        // 3 it ends at field 2, which is how the shortfall is noticed below.
        while (field_number < index) {
            size_t backslash = value.find('\\', start);
            if (backslash == std::string::npos) break;
            start = backslash + 1;
            ++field_number;
        }
        if (field_number < index) {
            // The stand-in text still goes through the rules below.
            result.text = less_than_index(group, element, index);
            result.kind = ValueTextKind::message;
        } else {
            size_t end = value.find('\\', start);
            std::string field =
                value.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (field.size() >= VALUE_TEXT_SIZE) return message(OVERRUN_TEXT, 1);
            result.text = field;
        }
    }

    // Trimming has to come before the date and time rules, because they pick characters by
    // position and a leading blank would shift every digit.
    result.text = trim_blanks(result.text);
    if (vr == VR_PN) {
        for (char &c : result.text)
            if (c == '^') c = ' ';
    } else if (vr == VR_DA) {
        result.text = date_text(result.text, length);
    } else if (vr == VR_TM) {
        result.text = time_text(result.text);
    }
    return result;
}

}  // namespace

ValueText format_value_text(int32_t vr, int32_t vm, uint16_t group, uint16_t element,
                            const void *value, uint32_t length, int index) {
    // A default ValueText carries status 1, which tells the caller that there is nothing usable.
    if (!value || length == 0) return ValueText{};
    // Tested before the VR, so pixel data gets its fixed text whichever type the dictionary gives.
    if (group == 0x7FE0 && element == 0x0010) return message(PIXEL_DATA_TEXT, 0);
    const uint8_t *bytes = static_cast<const uint8_t *>(value);

    if (vr == VR_LUT_DESCRIPTOR) return ValueText{std::string(), 0, ValueTextKind::value};
    // Text types accept an index below 1 and return the first field; numeric types refuse it
    // further down.
    if (is_text_vr(vr)) return text_value(vr, vm, group, element, bytes, length, index);
    uint32_t width = number_width(vr);
    if (width == 0) return message(BINARY_TEXT, 0);

    // A value shorter than one number has no value at all.
    if (length < width || index < 1) return ValueText{};
    // Counts the bytes up to the end of the wanted number, in 64 bits so that a large index cannot
    // wrap. For 2-byte numbers in 6 bytes, index 3 needs 6 and reads at offset 4, while index 4
    // needs 8 and gets the message.
    uint64_t needed = uint64_t(index) * width;
    if (index > 1 && needed > length) return message(less_than_index(group, element, index), 0);
    return ValueText{number_text(vr, bytes + (needed - width)), 0, ValueTextKind::value};
}

}  // namespace tarvik

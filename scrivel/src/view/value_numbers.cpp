/*
 * Reads one number from a piece of text and writes floating-point values as text. The readers
 * first trim blanks, then demand that everything left belongs to the number, and they set their
 * outputs only on success. An overlong piece is trimmed to nothing, which each reader refuses as
 * empty. shown_real checks its own output through read_real, so the two directions depend on each
 * other: a change in what is read can change what is shown.
 */
#include "value_numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace scrivel {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The piece without its blanks; empty when it is too long to be one number.
std::string_view trim_blanks(std::string_view piece) {
    // Measured before trimming, so blanks count towards the limit.
    if (piece.size() > kMaxPieceLength) return {};
    while (!piece.empty() && is_blank(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_blank(piece.back())) piece.remove_suffix(1);
    return piece;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of a run of hexadecimal digits, saturated at `limit + 1`; false
// when the run is empty or holds anything else.
bool read_hex_digits(std::string_view digits, uint32_t limit, uint32_t &value) {
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        const int digit = hex_digit(c);
        if (digit < 0) return false;
        // Growth stops once the limit is passed, so long runs can't wrap: with limit FF, "1FF"
        // reaches 511 and later digits are checked but not added. Callers still have to compare
        // the result with their limit.
        if (value <= limit) value = value * 16 + uint32_t(digit);
    }
    return true;
}

template <typename Real>
bool read_real(std::string_view piece, Real &value) {
    piece = trim_blanks(piece);
    // from_chars takes no '+' (the C readers did); and a sign after it is no number.
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
        if (!piece.empty() && piece.front() == '-') return false;
    }
    if (piece.empty()) return false;
    Real read{};
    const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), read);
    // The end pointer must be reached, or "1.5x" would pass as 1.5. The error code catches numbers
    // out of range, such as 1e999.
    if (result.ec != std::errc() || result.ptr != piece.data() + piece.size()) return false;
    value = read;
    return true;
}

template <typename Real>
std::string shown_real(Real value) {
    char text[512];
    auto fixed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (fixed.ec == std::errc()) {
        const std::string_view shown(text, size_t(fixed.ptr - text));
        // A NaN may read back with other bits, so it skips the comparison.
        if (std::isnan(value)) return std::string(shown);
        Real back{};
        // Bits are compared so that -0.0 and 0.0 stay distinct. 1e-7 gives "0.000000", which reads
        // back as 0, so the shortest form "1e-07" is used. Fixed texts longer than kMaxPieceLength
        // fail in read_real and take that path too.
        if (read_real(shown, back) && std::memcmp(&back, &value, sizeof value) == 0)
            return std::string(shown);
    }
    const auto shortest = std::to_chars(text, text + sizeof text, value);
    return std::string(text, size_t(shortest.ptr - text));
}

}  // namespace

bool read_integer_piece(std::string_view piece, int64_t min, int64_t max, int64_t &value) {
    piece = trim_blanks(piece);
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) return false;
    // Saturates past any 32-bit range: leading zeros are fine, long digit
    // runs are out of range rather than wrapped.
    constexpr int64_t saturated = int64_t(1) << 40;
    int64_t magnitude = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return false;
        // The last step starts below 2^40, so the magnitude stays under about 1.1e13 and fits. The
        // range test below refuses it as long as min and max lie well inside 2^40.
        if (magnitude < saturated) magnitude = magnitude * 10 + (c - '0');
    }
    const int64_t read = negative ? -magnitude : magnitude;
    if (read < min || read > max) return false;
    value = read;
    return true;
}

bool read_hex_byte_piece(std::string_view piece, uint8_t &value) {
    piece = trim_blanks(piece);
    // A bare "0x" keeps its prefix and then fails on the x.
    if (piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X'))
        piece.remove_prefix(2);
    uint32_t read = 0;
    if (!read_hex_digits(piece, 0xFF, read) || read > 0xFF) return false;
    value = uint8_t(read);
    return true;
}

bool read_tag_piece(std::string_view piece, uint16_t &group, uint16_t &element) {
    piece = trim_blanks(piece);
    if (piece.size() != 8) return false;
    uint32_t high = 0, low = 0;
    // Four digits can't exceed FFFF, so no range test follows. "7FE00010" gives group 7FE0 and
    // element 0010.
    if (!read_hex_digits(piece.substr(0, 4), 0xFFFF, high) ||
        !read_hex_digits(piece.substr(4), 0xFFFF, low))
        return false;
    group = uint16_t(high);
    element = uint16_t(low);
    return true;
}

bool read_real_piece(std::string_view piece, float &value) { return read_real(piece, value); }
bool read_real_piece(std::string_view piece, double &value) { return read_real(piece, value); }

// Kept apart from the double overload because the read-back must happen at float width: 0.1f shows
// as "0.100000", but widened to double it would show as 0.10000000149011612.
std::string real_text(float value) { return shown_real(value); }
std::string real_text(double value) { return shown_real(value); }

}  // namespace scrivel

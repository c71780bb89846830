// One number of a multi-valued text, read strictly, and the display text of
// a floating-point value. Used by the value texts in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel {

// A piece is read when it holds one number, blanks around it allowed, and
// nothing else; a number outside the stated range is not read, nor a piece
// longer than this.
constexpr size_t kMaxPieceLength = 255;

// A decimal integer with an optional sign, within [min, max].
bool read_integer_piece(std::string_view piece, int64_t min, int64_t max, int64_t &value);
// Hexadecimal digits (an optional "0x"), at most FF: one byte of OB and OW.
bool read_hex_byte_piece(std::string_view piece, uint8_t &value);
// An attribute tag as it is shown: exactly eight hexadecimal digits, the
// group then the element.
bool read_tag_piece(std::string_view piece, uint16_t &group, uint16_t &element);
// A decimal or exponent number that the type holds (no overflow or
// underflow to zero); "inf" and "nan" as they are shown.
bool read_real_piece(std::string_view piece, float &value);
bool read_real_piece(std::string_view piece, double &value);

// "%f" when that text reads back as the same value, else the shortest text
// that does (tiny and huge-precision values would lose their digits in "%f").
std::string real_text(float value);
std::string real_text(double value);

}  // namespace scrivel

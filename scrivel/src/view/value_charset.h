// How the texts of an object's values cross to the script and back. Tcl's
// strings are UTF-8; the values are bytes in the character set the data set
// names in (0008,0005) Specific Character Set. Under ISO_IR 192 the bytes are
// UTF-8 themselves. With no set named, and under ISO_IR 100, they are
// ISO 8859-1, one character a byte: files in the field hold Latin-1 without
// naming it. Any other set keeps that one-byte crossing, so its bytes reach
// the script and come back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "velmor.h"

namespace scrivel {

struct ValueCharset {
    enum class Kind { unnamed, latin1, utf8, other };
    Kind kind = Kind::unnamed;
    std::string declared;  // the value of (0008,0005), blanks trimmed
};

// The character set of the values at `level` (the root or an item): its own
// (0008,0005), else the nearest level above's; unnamed for no level.
ValueCharset charset_of_level(const ElementNode *level);

// The script's text of value bytes. Under ISO_IR 192 a byte that is no part
// of a UTF-8 character shows as the ISO 8859-1 character of that byte, so
// every value shows; a zero byte becomes C0 80, Tcl's form of U+0000.
std::string script_text_of(std::string_view bytes, const ValueCharset &charset);
// The value bytes of a script's text; false when the text holds a character
// the set cannot hold.
bool value_bytes_of(std::string_view script_text, const ValueCharset &charset, std::string &bytes);
// The set as a message names it: "ISO_IR 192 (UTF-8)", "ISO_IR 100
// (ISO 8859-1)", "ISO 8859-1 (no Specific Character Set)".
std::string charset_name(const ValueCharset &charset);

// The characters of value bytes one by one, as the set reads them: Unicode
// code points under ISO_IR 192 (an invalid byte counts as one character of
// its own value), else one character a byte.
class CharacterReader {
public:
    CharacterReader(std::string_view bytes, bool utf8) : bytes_(bytes), utf8_(utf8) {}
    // False at the end; else the next character.
    bool next(uint32_t &character);

private:
    std::string_view bytes_;
    bool utf8_;
    size_t at_ = 0;
};

// The number of characters of value bytes as the set reads them.
size_t character_count(std::string_view bytes, bool utf8);

}  // namespace scrivel

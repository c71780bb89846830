/*
 * Turns value bytes into script text and back, and steps through or counts their characters. A
 * caller takes a ValueCharset from charset_of_level and hands it to script_text_of or
 * value_bytes_of, which ask only whether the kind is utf8; the other kinds share the one-byte
 * conversion. Both directions and CharacterReader rely on utf8_length for what a UTF-8 character
 * is, so they share one definition. Conversion towards the script accepts any bytes, while the way
 * back can fail and then leaves the UTF-8 result untouched.
 */
#include "value_charset.h"

#include "list_text.h"
#include "row_links.h"

namespace scrivel {
namespace {

constexpr uint16_t kCharsetGroup = 0x0008;
constexpr uint16_t kCharsetElement = 0x0005;

// Trims zero bytes as well as spaces, since charset_of_level compares names exactly and a padded
// name would end up as kind other. The result still points into the caller's bytes.
std::string_view without_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at `at` (no overlong forms,
// no surrogates, nothing past U+10FFFF), 0 when there is none.
size_t utf8_length(std::string_view bytes, size_t at, uint32_t &character) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    // Read before any length check, so `at` must lie below the size. `character` is written only
    // when a length is returned.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    size_t length = 0;
    // `least` is the smallest code point that needs this length. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong; two-byte overlongs never get here because leads C0 and C1
    // are excluded.
    uint32_t value = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07, least = 0x10000;
    else return 0;
    // A character cut off by the end of the bytes must be refused before its continuation bytes
    // are read.
    if (at + length > bytes.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i))) return 0;
        value = value << 6 | (byte(i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    character = value;
    return length;
}

void append_utf8(std::string &out, uint32_t character) {
    if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | character >> 6);
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        out += static_cast<char>(0xE0 | character >> 12);
        out += static_cast<char>(0x80 | (character >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | character >> 18);
        out += static_cast<char>(0x80 | (character >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (character >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

// A surrogate as Tcl 8.6 writes one half of a character past U+FFFF: three
// bytes ED A0..BF xx. 0 when there is none at `at`.
uint32_t surrogate_at(std::string_view text, size_t at) {
    if (at + 3 > text.size()) return 0;
    const auto c0 = static_cast<unsigned char>(text[at]), c1 = static_cast<unsigned char>(text[at + 1]),
               c2 = static_cast<unsigned char>(text[at + 2]);
    if (c0 != 0xED || c1 < 0xA0 || c1 > 0xBF || !is_continuation(c2)) return 0;
    // The low six bits of c1 run from 0x20 to 0x3F, so the result lies in D800..DFFF and can't be
    // mistaken for the 0 that means none. ED A0 BD gives D83D.
    return 0xD000 | (c1 & 0x3F) << 6 | (c2 & 0x3F);
}

std::string utf8_script_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        uint32_t character = 0;
        const size_t length = utf8_length(bytes, at, character);
        if (length > 0 && character != 0) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            // A zero byte, or a byte no UTF-8 character begins with.
            out += latin1_to_utf8(bytes.substr(at, 1));
            // Only one byte is passed over, so the next one gets a fresh try: a lone E2 followed
            // by "A" shows as two characters and the "A" survives.
            ++at;
        }
    }
    return out;
}

bool utf8_value_bytes(std::string_view text, std::string &bytes) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        // Tested first because utf8_length refuses C0 80 as overlong, which would fail the whole
        // text.
        if (text.compare(at, 2, "\xC0\x80") == 0) {
            out += '\0';
            at += 2;
            continue;
        }
        const uint32_t high = surrogate_at(text, at);
        if (high) {
            const uint32_t low = surrogate_at(text, at + 3);
            // Halves count only as a pair, high then low. A missing second half comes back as 0
            // and fails the same test.
            if (high > 0xDBFF || low < 0xDC00) return false;
            // ED A0 BD ED B8 80 holds D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // stored as four bytes in place of six.
            append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
            at += 6;
            continue;
        }
        uint32_t character = 0;
        const size_t length = utf8_length(text, at, character);
        if (length == 0) return false;
        out.append(text.substr(at, length));
        at += length;
    }
    // Assigned only once the whole text has converted, so a failure halfway leaves the caller's
    // bytes as they were.
    bytes = std::move(out);
    return true;
}

}  // namespace

ValueCharset charset_of_level(const ElementNode *level) {
    ValueCharset charset;
    const ElementNode *node = nearest_level_element(level, kCharsetGroup, kCharsetElement);
    // The length serves as a byte count below, so the undefined marker has to be ruled out before
    // the view is built.
    if (!node || !node->value || node->length == 0 || node->length == VELMOR_UNDEFINED_LENGTH) return charset;
    const std::string_view declared =
        without_blanks(std::string_view(static_cast<const char *>(node->value), node->length));
    charset.declared = std::string(declared);
    // A value of nothing but blanks counts as no set named. A value listing several sets matches
    // neither name and becomes other.
    if (declared.empty()) charset.kind = ValueCharset::Kind::unnamed;
    else if (declared == "ISO_IR 192") charset.kind = ValueCharset::Kind::utf8;
    else if (declared == "ISO_IR 100") charset.kind = ValueCharset::Kind::latin1;
    else charset.kind = ValueCharset::Kind::other;
    return charset;
}

std::string script_text_of(std::string_view bytes, const ValueCharset &charset) {
    if (charset.kind == ValueCharset::Kind::utf8) return utf8_script_text(bytes);
    return latin1_to_utf8(bytes);
}

bool value_bytes_of(std::string_view script_text, const ValueCharset &charset, std::string &bytes) {
    if (charset.kind == ValueCharset::Kind::utf8) return utf8_value_bytes(script_text, bytes);
    return utf8_to_latin1(script_text, bytes);
}

std::string charset_name(const ValueCharset &charset) {
    switch (charset.kind) {
    case ValueCharset::Kind::utf8: return "ISO_IR 192 (UTF-8)";
    case ValueCharset::Kind::latin1: return "ISO_IR 100 (ISO 8859-1)";
    case ValueCharset::Kind::unnamed: return "ISO 8859-1 (no Specific Character Set)";
    case ValueCharset::Kind::other: break;
    }
    // Only kind other gets here, the one case where the declared name is needed to tell the user
    // which set was found.
    return "ISO 8859-1 (in which values of Specific Character Set " + charset.declared + " cross)";
}

// Callers must go by the return value, not by `character`: a zero byte yields 0 with true, and at
// the end `character` keeps its old value.
bool CharacterReader::next(uint32_t &character) {
    if (at_ >= bytes_.size()) return false;
    if (utf8_) {
        const size_t length = utf8_length(bytes_, at_, character);
        if (length > 0) {
            at_ += length;
            return true;
        }
    }
    // Serves one-byte sets and also invalid UTF-8, so each call that returns true moves at least
    // one byte on and a loop over the reader ends.
    character = static_cast<unsigned char>(bytes_[at_++]);
    return true;
}

// The bytes E2 82 AC 41 count as 2 under UTF-8 and as 4 otherwise. Without the last two, E2 82
// counts as 2, one for each invalid byte.
size_t character_count(std::string_view bytes, bool utf8) {
    if (!utf8) return bytes.size();
    CharacterReader reader(bytes, utf8);
    size_t count = 0;
    for (uint32_t character = 0; reader.next(character);) ++count;
    return count;
}

}  // namespace scrivel

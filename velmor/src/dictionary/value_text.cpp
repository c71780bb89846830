// print_element_value: a readable text of an element's value, appended to a
// listing line.
//
// Text values are shown as stored, without their padding; binary numbers as
// decimal numbers (tags as "(gggg,eeee)") separated by '\'; byte and word
// strings as their first values in hexadecimal. Long values are cut and end
// with "...", so the description column of a listing stays in sight.
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "dictionary.h"
#include "element_tree/tree.h"
#include "velmor.h"

namespace velmor {
namespace {

constexpr size_t MAX_TEXT_CHARACTERS = 256;
constexpr size_t MAX_BINARY_VALUES = 16;
constexpr const char *CUT_MARK = "...";

template <typename T>
T read_at(const unsigned char *bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Appends to a C string in a buffer of fixed size: never writes past the
// buffer and always leaves it terminated.
class LineAppender {
public:
    LineAppender(char *line, size_t size) : line_(line), size_(size) {
        length_ = strnlen(line, size);
        if (length_ == size) {
            // No terminator in the buffer: end it at its last byte.
            length_ = size - 1;
            line_[length_] = '\0';
        }
    }
    void append(const char *text, size_t count) {
        const size_t room = size_ - 1 - length_;
        if (count > room) count = room;
        std::memcpy(line_ + length_, text, count);
        length_ += count;
        line_[length_] = '\0';
    }
    void append(const std::string &text) { append(text.data(), text.size()); }
    void append(const char *text) { append(text, std::strlen(text)); }

private:
    char *line_;
    size_t size_;
    size_t length_;
};

enum class ValueKind {
    None,      // sequences, items, delimiters
    Text,      // character strings
    Unsigned,  // US, UL, UV and the US/SS forms read as unsigned
    Signed,    // SS, SL, SV
    Float,     // FL, OF
    Double,    // FD, OD
    Tag,       // AT
    HexBytes,  // OB, UN and values of unknown VR
    HexWords,  // OW, OL, OV
};

struct ValueFormat {
    ValueKind kind;
    unsigned width;  // bytes per value for the binary kinds
};

ValueFormat format_of_vr(const std::string &vr, uint32_t length) {
    struct Row {
        const char *vr;
        ValueKind kind;
        unsigned width;
    };
    static constexpr Row ROWS[] = {
        {"AE", ValueKind::Text, 1},     {"AS", ValueKind::Text, 1},
        {"CS", ValueKind::Text, 1},     {"DA", ValueKind::Text, 1},
        {"DS", ValueKind::Text, 1},     {"DT", ValueKind::Text, 1},
        {"IS", ValueKind::Text, 1},     {"LO", ValueKind::Text, 1},
        {"LT", ValueKind::Text, 1},     {"PN", ValueKind::Text, 1},
        {"SH", ValueKind::Text, 1},     {"ST", ValueKind::Text, 1},
        {"TM", ValueKind::Text, 1},     {"UI", ValueKind::Text, 1},
        {"UT", ValueKind::Text, 1},     {"UC", ValueKind::Text, 1},
        {"UR", ValueKind::Text, 1},     {"US", ValueKind::Unsigned, 2},
        {"UL", ValueKind::Unsigned, 4}, {"UV", ValueKind::Unsigned, 8},
        {"SS", ValueKind::Signed, 2},   {"SL", ValueKind::Signed, 4},
        {"SV", ValueKind::Signed, 8},   {"FL", ValueKind::Float, 4},
        {"OF", ValueKind::Float, 4},    {"FD", ValueKind::Double, 8},
        {"OD", ValueKind::Double, 8},   {"AT", ValueKind::Tag, 4},
        {"OB", ValueKind::HexBytes, 1}, {"UN", ValueKind::HexBytes, 1},
        {"OW", ValueKind::HexWords, 2}, {"OL", ValueKind::HexWords, 4},
        {"OV", ValueKind::HexWords, 8}, {"SQ", ValueKind::None, 0},
        {"", ValueKind::None, 0},
        // Without the pixel representation the sign is unknown: unsigned.
        {"US or SS", ValueKind::Unsigned, 2},
        {"US\\US or SS\\US", ValueKind::Unsigned, 2},
        {"US or SS or OW", ValueKind::Unsigned, 2},
        {"US or OW", ValueKind::Unsigned, 2},
    };
    for (const Row &row : ROWS) {
        if (vr == row.vr) return {row.kind, row.width};
    }
    if (vr == "OB or OW" || vr == "OW or OB") {
        // As read from an implicit-VR file: words when the length allows.
        return length % 2 == 0 ? ValueFormat{ValueKind::HexWords, 2}
                               : ValueFormat{ValueKind::HexBytes, 1};
    }
    return {ValueKind::HexBytes, 1};
}

// The VR that decides how the value reads: the letters read from an
// explicit-VR file, else the dictionary's (the real VR of retired tags).
std::string vr_of_node(const AppData *app, const ElementNode *node) {
    const std::string read(node->vr_text, strnlen(node->vr_text, sizeof node->vr_text));
    const TagEntry *entry = lookup_tag(app, tag_key(node));
    // A value stored as UN whose tag the dictionary knows reads as the real VR
    // (its bytes are little endian, as is the host).
    if (!read.empty() && !(read == "UN" && entry && entry->vr != "SQ" && !entry->vr.empty()))
        return read;
    if (entry) return entry->vr;
    return "UN";
}

// Values of "US or SS" (smallest and largest pixel value, padding value)
// share the sign of the pixels: the pixel representation beside them says it.
bool signed_pixels(const ElementNode *node) {
    const ElementNode *representation = node->parent ? find_child(node->parent, 0x0028, 0x0103)
                                                     : nullptr;
    if (!representation || !representation->value || representation->length < 2) return false;
    return read_at<uint16_t>(static_cast<const unsigned char *>(representation->value)) == 1;
}

void append_text_value(LineAppender &out, const unsigned char *bytes, size_t length) {
    while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == '\0')) --length;
    const bool cut = length > MAX_TEXT_CHARACTERS;
    if (cut) length = MAX_TEXT_CHARACTERS;
    std::string text(reinterpret_cast<const char *>(bytes), length);
    // Control characters (line ends, escapes, zeros) would break the line or
    // the terminal showing it.
    for (char &c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '.';
    }
    out.append(text);
    if (cut) out.append(CUT_MARK);
}

std::string number_text(ValueKind kind, unsigned width, const unsigned char *bytes) {
    char text[64];
    switch (kind) {
    case ValueKind::Unsigned: {
        const uint64_t value = width == 2   ? read_at<uint16_t>(bytes)
                               : width == 4 ? read_at<uint32_t>(bytes)
                                            : read_at<uint64_t>(bytes);
        std::snprintf(text, sizeof text, "%" PRIu64, value);
        break;
    }
    case ValueKind::Signed: {
        const int64_t value = width == 2   ? read_at<int16_t>(bytes)
                              : width == 4 ? read_at<int32_t>(bytes)
                                           : read_at<int64_t>(bytes);
        std::snprintf(text, sizeof text, "%" PRId64, value);
        break;
    }
    case ValueKind::Float:
    case ValueKind::Double: {
        // The shortest text that reads back as the same number.
        const auto result = kind == ValueKind::Float
                                ? std::to_chars(text, text + sizeof text - 1, read_at<float>(bytes))
                                : std::to_chars(text, text + sizeof text - 1, read_at<double>(bytes));
        *result.ptr = '\0';
        break;
    }
    case ValueKind::Tag:
        std::snprintf(text, sizeof text, "(%04X,%04X)", read_at<uint16_t>(bytes),
                      read_at<uint16_t>(bytes + 2));
        break;
    case ValueKind::HexBytes:
        std::snprintf(text, sizeof text, "%02x", bytes[0]);
        break;
    case ValueKind::HexWords:
        if (width == 2) std::snprintf(text, sizeof text, "%04x", read_at<uint16_t>(bytes));
        else if (width == 4) std::snprintf(text, sizeof text, "%08x", read_at<uint32_t>(bytes));
        else std::snprintf(text, sizeof text, "%016" PRIx64, read_at<uint64_t>(bytes));
        break;
    default:
        text[0] = '\0';
    }
    return text;
}

void append_binary_value(LineAppender &out, const ValueFormat &format,
                         const unsigned char *bytes, size_t length) {
    const size_t count = length / format.width;
    const size_t shown = count < MAX_BINARY_VALUES ? count : MAX_BINARY_VALUES;
    std::string text;
    for (size_t i = 0; i < shown; ++i) {
        if (i) text += '\\';
        text += number_text(format.kind, format.width, bytes + i * format.width);
    }
    out.append(text);
    if (shown < count) out.append(CUT_MARK);
}

void append_pixel_descriptor(LineAppender &out, const PixelDataDescriptor *descriptor) {
    char text[96];
    std::snprintf(text, sizeof text, "offset=%" PRIu32 ", %u piece(s)", descriptor->offset,
                  unsigned(descriptor->pieces));
    out.append("Data in file ");
    out.append(descriptor->file_name ? descriptor->file_name : "");
    out.append(", ");
    out.append(text);
}

}  // namespace
}  // namespace velmor

extern "C" int16_t print_element_value(AppData *app, const ElementNode *node, char *line,
                                       size_t size) {
    using namespace velmor;
    if (!line || size == 0) return 1;
    LineAppender out(line, size);
    if (!node) return 1;
    try {
        out.append("  ");
        if (const PixelDataDescriptor *descriptor = pixel_descriptor(node)) {
            append_pixel_descriptor(out, descriptor);
            return 0;
        }
        if (node->group == ITEM_GROUP || !node->value || node->length == 0 ||
            node->length == VELMOR_UNDEFINED_LENGTH)
            return 0;
        const auto *bytes = static_cast<const unsigned char *>(node->value);
        const std::string vr = vr_of_node(app, node);
        ValueFormat format = format_of_vr(vr, node->length);
        if (vr == "US or SS" && signed_pixels(node)) format.kind = ValueKind::Signed;
        switch (format.kind) {
        case ValueKind::None:
            break;
        case ValueKind::Text:
            append_text_value(out, bytes, node->length);
            break;
        default:
            append_binary_value(out, format, bytes, node->length);
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

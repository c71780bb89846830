// One line of the listing: group, element, VR, length, value, description.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "listing.h"

namespace lorvat {

namespace {

constexpr uint32_t undefined_length = 0xFFFFFFFFu;
constexpr uint16_t pixel_data_group = 0x7FE0, pixel_data_element = 0x0010;

// Appends to a fixed line buffer, cutting whatever does not fit into size - 1.
class LineWriter {
public:
    LineWriter(char *line, std::size_t size) : line_(line), size_(size) {
        if (size_ > 0) line_[0] = '\0';
    }

    std::size_t length() const { return size_ > 0 ? std::strlen(line_) : 0; }

    void append(const char *text) {
        if (size_ == 0 || !text) return;
        std::size_t used = length();
        while (*text && used + 1 < size_) line_[used++] = *text++;
        line_[used] = '\0';
    }

    template <typename... Args>
    void appendf(const char *format, Args... args) {
        char piece[128];
        const int needed = std::snprintf(piece, sizeof piece, format, args...);
        if (needed < 0) return;
        if (static_cast<std::size_t>(needed) < sizeof piece) {
            append(piece);
            return;
        }
        // A long piece (a long file name): format it in full, then cut.
        std::string long_piece(static_cast<std::size_t>(needed) + 1, '\0');
        std::snprintf(&long_piece[0], long_piece.size(), format, args...);
        append(long_piece.c_str());
    }

    void blanks(std::size_t count) {
        if (size_ == 0) return;
        std::size_t used = length();
        while (count-- > 0 && used + 1 < size_) line_[used++] = ' ';
        line_[used] = '\0';
    }

private:
    char *line_;
    std::size_t size_;
};

// The length column: five characters wide for lengths up to 99999, -1 for an
// undefined length, the full number otherwise.
void append_length(LineWriter &line, uint32_t length) {
    if (length <= 99999u)
        line.appendf("  %5lu", static_cast<unsigned long>(length));
    else if (length == undefined_length)
        line.appendf("  %5ld", static_cast<long>(static_cast<int32_t>(length)));
    else
        line.appendf("  %lu", static_cast<unsigned long>(length));
}

const char *vr_column_text(const ListingContext &context, const ElementNode *node, int32_t code,
                           const char *dictionary_text) {
    // Pixel data and curve data (a retired tag, so its own code says
    // "retired") show the one VR they are written with: OB inside
    // encapsulated data, OW otherwise.
    const bool pixel_or_curve_data =
        (node->group == pixel_data_group && node->element == pixel_data_element) ||
        (node->group == 0x5000 && node->element == 0x3000);
    if (pixel_or_curve_data && (code == VR_OW_OR_OB || code == VR_RETIRED))
        return context.io && context.io->dataset_ts_write == TS_ENCAPSULATED ? "OB" : "OW";
    switch (code) {
    case VR_US_OR_SS:
        return "US or SS";
    case VR_LUT_DESCRIPTOR:
        return "US\\US or SS\\US";
    case VR_OW_OR_OB:
        return "OW or OB";
    case VR_NONE:
        return "";
    default:
        return dictionary_text ? dictionary_text : "";
    }
}

bool holds_pixel_descriptor(const ElementNode *node) {
    return node->group == pixel_data_group && node->element == pixel_data_element &&
           node->length != 0 && node->value && node->length >= PIXEL_DESCRIPTOR_HEAD_SIZE;
}

void append_pixel_columns(const ListingContext &context, LineWriter &line,
                          const PixelDataDescriptor &pixels) {
    if (field_on(context.switches, FIELD_VALUE_LENGTH)) append_length(line, pixels.length);
    if (field_on(context.switches, FIELD_VALUE)) {
        line.appendf("  Data in file %s, offset=0x%lX(%lu)",
                     pixels.file_name ? pixels.file_name : "",
                     static_cast<unsigned long>(pixels.offset),
                     static_cast<unsigned long>(pixels.offset));
        if (pixels.length == undefined_length)
            line.append(", length=(\?\?\?\?\?)");
        else
            line.appendf(", length=0x%lX(%lu)", static_cast<unsigned long>(pixels.length),
                         static_cast<unsigned long>(pixels.length));
    }
}

}  // namespace

void formatElementLine(const ListingContext &context, const ElementNode *node, char *line,
                       std::size_t size) {
    LineWriter writer(line, size);
    const uint32_t tag = (uint32_t(node->group) << 16) | node->element;
    int32_t code = VR_UNKNOWN;
    const char *vr_text = nullptr;
    const char *description = nullptr;
    getVRandName(context.app, tag, &code, &vr_text, &description);

    writer.blanks(2u * (context.sequence_depth + context.item_depth));
    if (field_on(context.switches, FIELD_GROUP_CODE))
        writer.appendf("%04hX", static_cast<unsigned short>(node->group));
    if (field_on(context.switches, FIELD_ELEMENT_CODE))
        writer.appendf("  %04hX", static_cast<unsigned short>(node->element));
    if (field_on(context.switches, FIELD_VR)) {
        const char *text = vr_column_text(context, node, code, vr_text);
        writer.append("  ");
        writer.append(text);
        const std::size_t width = std::strlen(text);
        if (width < 8) writer.blanks(8 - width);
    }

    if (holds_pixel_descriptor(node)) {
        append_pixel_columns(context, writer,
                             *static_cast<const PixelDataDescriptor *>(node->value));
    } else {
        if (field_on(context.switches, FIELD_VALUE_LENGTH)) append_length(writer, node->length);
        // The core finds the level's Pixel Representation, which signs "US or
        // SS" values, through its index of the level.
        if (field_on(context.switches, FIELD_VALUE))
            print_element_value(context.app, node, line, size);
    }
    writer.append("  ");

    if (field_on(context.switches, FIELD_DESCRIPTION)) {
        // The description starts at column 55, or the next multiple of 5
        // past a longer line.
        const std::size_t used = writer.length();
        std::size_t column = 55;
        while (column <= used) column += 5;
        writer.blanks(column - used);
        writer.append("# ");
        writer.append(description ? description : "");
    }
}

}  // namespace lorvat

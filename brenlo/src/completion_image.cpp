// Completion of the image plane and image pixel modules, shared by several
// modalities, with the aspect ratio derived from Pixel Spacing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "completion.h"
#include "moved_value.h"

namespace brenlo {

void complete_image_plane(const Target &target) {
    if (move_value(target, 0x0020, 0x0035, 0x0020, 0x0037))
        std::fputs("  Warning: (0020,0037) respect to equipment!\n", stderr);
    else
        std::fputs("  Add (0020,0037) group element!\n", stderr);
    if (move_value(target, 0x0020, 0x0030, 0x0020, 0x0032))
        std::fputs("  Warning: (0020,0032) respect to equipment!\n", stderr);
    else
        std::fputs("  Add (0020,0032) group element!\n", stderr);
    if (is_without_value(target, 0x0018, 0x0050)) add_empty(target, 0x0018, 0x0050);
}

namespace {

bool has_palette(const Target &target) {
    for (uint16_t element : {0x1101, 0x1102, 0x1103})
        if (!is_without_value(target, 0x0028, element)) return true;
    return false;
}

// A spacing as a positive finite number; none when the text does not read so.
bool read_spacing(const std::string &text, double *value) {
    char *end = nullptr;
    const char *start = text.c_str();
    *value = std::strtod(start, &end);
    return end != start && std::isfinite(*value) && *value > 0;
}

bool is_whole(double value) {
    // As a signed 32-bit truncation sees it: larger values never count as whole.
    return value < 2147483648.0 && value == double(int32_t(value));
}

}  // namespace

std::string aspect_ratio_text(const std::string &pixel_spacing) {
    const std::string value = pixel_spacing.substr(0, 255);
    const size_t backslash = value.find('\\');
    if (backslash == std::string::npos) return std::string();
    double rows = 0, columns = 0;
    if (!read_spacing(value.substr(0, std::min<size_t>(backslash, 16)), &rows) ||
        !read_spacing(value.substr(backslash + 1, 16), &columns))
        return std::string();
    if (rows == columns) return std::string();
    constexpr double kLimit = 4294967295.0;
    // Positive values grow tenfold each turn, so the loop ends within a few
    // hundred turns even for the smallest doubles.
    while (rows < kLimit && columns < kLimit) {
        if (is_whole(rows) && is_whole(columns)) {
            char text[48];
            std::snprintf(text, sizeof text, "%lu\\%lu", static_cast<unsigned long>(rows),
                          static_cast<unsigned long>(columns));
            return pad_even(text);
        }
        rows *= 10;
        columns *= 10;
    }
    return std::string();
}

void complete_image_pixel(const Target &target) {
    add_u16(target, 0x0028, 0x0002, 1);
    // A MONOCHROME1 image stays one: made MONOCHROME2, its picture would invert.
    const std::string photometric = trim_trailing(FoundValue(target.object, 0x0028, 0x0004).text());
    if (has_palette(target))
        add_text(target, 0x0028, 0x0004, pad_even("PALETTE COLOR"));
    else if (photometric != "MONOCHROME1")
        add_text(target, 0x0028, 0x0004, pad_even("MONOCHROME2"));
    const struct {
        uint16_t element;
        uint16_t value;
    } bit_defaults[] = {{0x0100, 16}, {0x0101, 16}, {0x0102, 15}, {0x0103, 1}};
    for (const auto &bit : bit_defaults)
        if (is_without_value(target, 0x0028, bit.element)) add_u16(target, 0x0028, bit.element, bit.value);

    const FoundValue spacing(target.object, 0x0028, 0x0030);
    if (!spacing.has_value()) return;
    const std::string ratio = aspect_ratio_text(spacing.text());
    if (!ratio.empty()) add_text(target, 0x0028, 0x0034, ratio);
}

}  // namespace brenlo

/*
 * Works out how many bytes an image needs from its ACR-NEMA elements, and uses that to explain why
 * a file cannot be converted. The refusal returns at the first check that fails, and the order
 * matters: the layout puts defaults in place of absent elements, so rows, columns and bits are
 * checked in the object itself before the layout is computed. The pixel length is compared last,
 * once the cell size is known to be usable.
 */
#include "pixel_layout.h"

#include <cstdlib>

#include "acr_values.h"

namespace brenlo {

PixelLayout pixel_layout_of(const AcrObject *object, int32_t byte_order) {
    PixelLayout layout;
    if (auto rows = acr_u16(object, 0x0028, 0x0010)) layout.rows = *rows;
    if (auto columns = acr_u16(object, 0x0028, 0x0011)) layout.columns = *columns;
    if (auto bits = acr_u16(object, 0x0028, 0x0100)) layout.bits_allocated = *bits;
    // The division drops a remainder, so 12 bits count as one byte. The length means something
    // only for whole-byte cells, which is why refusal_reason checks the cell size before it uses
    // needed.
    layout.frame_length = uint64_t(layout.rows) * layout.columns * (layout.bits_allocated / 8);
    layout.words = layout.bits_allocated == 8 &&
                   (byte_order == ACR_ORDER_BIG || byte_order == ACR_ORDER_BYTES_SWAPPED);
    // An odd frame takes one byte more: 3 x 5 cells of 8 bits are 15 bytes, and in words they need
    // 16.
    layout.needed = layout.frame_length + (layout.words ? layout.frame_length & 1u : 0);
    return layout;
}

std::string refusal_reason(const AcrObject *object) {
    // The reader reads the first of several images written back to back.
    if (object && object->source_images > 1)
        return "holds " + std::to_string(object->source_images) +
               " images back to back; one image per file is converted";
    const std::string compression = acr_text(object, 0x0028, 0x0060);
    if (!compression.empty() && compression != "NONE")
        return "compressed pixel data (compression code \"" + compression + "\") cannot be converted";

    const std::string frames = acr_text(object, 0x0028, 0x0008);
    if (!frames.empty()) {
        // Text without a leading number gives 0 and passes like a single frame; only a count above
        // 1 is refused.
        const long count = std::strtol(frames.c_str(), nullptr, 10);
        if (count > 1)
            return "holds " + std::to_string(count) +
                   " frames; one image per file is converted (Number of Frames (0028,0008))";
    }

    if (auto location = acr_u16(object, 0x0028, 0x0200); location && *location != 0x7FE0)
        return "pixel data lie in group " + std::to_string(*location) +
               " (Image Location (0028,0200)), not in (7FE0,0010)";
    // A DICOM image needs its pixels and its size; the descriptor's
    // defaults of 2 rows and 1 column describe no image of the file.
    if (!find_acr_element(object, 0x7FE0, 0x0010))
        return "holds no pixel data (7FE0,0010); there is no image to convert";
    const AcrPixelRef *pixels = acr_pixel_reference(object);
    if (!pixels) return "pixel data (7FE0,0010) are empty; there is no image to convert";
    const struct {
        uint16_t element;
        const char *name;
    } sizes[] = {{0x0010, "Rows (0028,0010)"}, {0x0011, "Columns (0028,0011)"}};
    for (const auto &size : sizes) {
        const auto value = acr_u16(object, 0x0028, size.element);
        if (!value) return std::string("holds no ") + size.name + "; the image has no size";
        if (*value == 0) return std::string(size.name) + " is 0; the image has no size";
    }
    // An absent element is accepted, since the layout then takes 16 bits. One that is present but
    // unreadable would get the same default unnoticed, so it is refused.
    const AcrElement *bits = find_acr_element(object, 0x0028, 0x0100);
    if (bits && !acr_u16(object, 0x0028, 0x0100))
        return "Bits Allocated (0028,0100) holds no 16-bit number";
    const PixelLayout layout = pixel_layout_of(object, pixels->byte_order);
    const uint16_t cell = layout.bits_allocated;
    if (cell != 8 && cell != 16 && cell != 32)
        return "pixel cells of " + std::to_string(cell) +
               " bits allocated cannot be converted (8, 16 or 32 can)";
    // 0xFFFFFFFE is the largest even 32-bit length, and DICOM reserves 0xFFFFFFFF for an undefined
    // length.
    if (layout.needed > 0xFFFFFFFEu)
        return "an image of " + std::to_string(layout.frame_length) + " bytes is too large for one DICOM file";
    if (pixels->length < layout.needed)
        return "pixel data hold " + std::to_string(pixels->length) + " bytes, but " +
               std::to_string(layout.rows) + " x " + std::to_string(layout.columns) + " cells of " +
               std::to_string(cell) + " bits need " + std::to_string(layout.needed);
    return std::string();
}

}  // namespace brenlo

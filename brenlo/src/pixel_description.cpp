/*
 * Builds the pixel data descriptor in two steps. The first fills a zeroed buffer that says only
 * where the pixel bytes lie. The second needs that descriptor to stand already in the object under
 * (7FE0,0010): it looks it up, fills in the image from the object's group 0028 elements, cuts the
 * length to what the layout needs and adds the element back.
 */
#include "pixel_description.h"

#include <cstring>
#include <vector>

namespace brenlo {

namespace {

constexpr uint32_t kDescriptorSize = PIXEL_DESCRIPTOR_SIZE(1);

uint16_t image_u16(const Target &target, uint16_t element, uint16_t fallback) {
    return FoundValue(target.object, 0x0028, element).first_u16().value_or(fallback);
}

}  // namespace

std::vector<uint8_t> first_descriptor(const PixelPlace &place) {
    std::vector<uint8_t> bytes(kDescriptorSize, 0);
    auto *d = reinterpret_cast<PixelDataDescriptor *>(bytes.data());
    d->size = kDescriptorSize;
    // The descriptor borrows these characters instead of copying them, so the PixelPlace must
    // outlive the returned bytes and keep its file name unchanged.
    d->file_name = const_cast<char *>(place.file.c_str());
    d->offset = place.offset;
    d->length = place.length;
    d->ts_code = place.ts_code;
    d->pieces = 0;
    std::strncpy(d->ts_uid, place.ts_uid, sizeof d->ts_uid - 1);
    d->word_samples = place.words ? 1 : 0;
    return bytes;
}

bool complete_descriptor(const Target &target, const PixelLayout &layout) {
    DicomElement pixels{};
    pixels.group = 0x7FE0;
    pixels.element = 0x0010;
    if (DO_searchForElement(target.object, &pixels) != 0) return false;
    struct Release {
        DicomElement *element;
        ~Release() { D_Free(element); }
    } release{&pixels};
    if (!pixels.value || pixels.length < kDescriptorSize) return false;
    auto *d = static_cast<PixelDataDescriptor *>(pixels.value);
    if (d->size < kDescriptorSize) return false;

    ImageDescription &image = d->image;
    image.kind = 1;
    std::memset(image.photometric, 0, sizeof image.photometric);
    const std::string photometric = FoundValue(target.object, 0x0028, 0x0004).text().substr(0, 16);
    std::memcpy(image.photometric, photometric.data(), photometric.size());
    image.word2 = 1;
    image.frames = 1;
    image.rows = image_u16(target, 0x0010, 2);
    image.columns = image_u16(target, 0x0011, 1);
    image.bits_allocated = image_u16(target, 0x0100, 1);
    image.bits_stored = image_u16(target, 0x0101, 1);
    image.high_bit = image_u16(target, 0x0102, 1);
    image.pixel_representation = image_u16(target, 0x0103, 1);
    image.pixel_padding = image_u16(target, 0x0120, 0);
    // Every row is kept: an odd number of 8-bit samples gets the pad byte
    // when written.
    const uint64_t frame_length = uint64_t(image.rows) * image.columns * (image.bits_allocated / 8);
    // The product is taken in 64 bits because the descriptor's field has 32: 65535 x 65535 cells
    // of 16 bits give 8589672450 bytes, which fail here instead of wrapping.
    if (frame_length > 0xFFFFFFFFu) return false;
    d->frame_length = uint32_t(frame_length);
    // The pixel bytes are the image, no more (words kept whole).
    if (layout.needed <= d->length) d->length = uint32_t(layout.needed);
    d->pieces = 1;
    // The single piece spans the frame without its pad byte: 3 x 5 cells of 8 bits in words give
    // 15 here, while d->length may be 16.
    d->piece[0] = {1, 0, d->offset, d->frame_length};

    pixels.length = d->size;
    if (d->word_samples) pixels.vr = VR_OW;
    else DOU_defXVRTypeByTags(target.app, 0x7FE0, 0x0010, &pixels.vr);
    return DO_addElement(target.app, target.object, &pixels) == 0;
}

}  // namespace brenlo

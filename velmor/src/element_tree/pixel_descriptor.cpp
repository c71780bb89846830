// Pixel data descriptors: built from what the reader found, and copied for
// callers of DO_searchForElement.
#include "pixel_descriptor.h"
#include "transfer_syntax.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tree.h"

namespace velmor {
namespace {

constexpr uint16_t IMAGE_GROUP = 0x0028;

// On false, *out is left untouched, so the caller's preset value stands. Only the first two bytes
// count: a longer value gives its first number. A node holding a pixel descriptor is refused,
// since its bytes are a struct and not element data.
bool read_u16(const ElementNode *level, uint16_t element, uint16_t *out) {
    const ElementNode *node = find_child(level, IMAGE_GROUP, element);
    if (!node || !node->value || node->length < 2 || pixel_descriptor(node)) return false;
    std::memcpy(out, node->value, 2);
    return true;
}

// The text of a string element without its padding blanks and zero bytes.
std::string read_text(const ElementNode *level, uint16_t group, uint16_t element) {
    const ElementNode *node = find_child(level, group, element);
    if (!node || !node->value || pixel_descriptor(node)) return {};
    // Built with an explicit length because the stored value need not end in a zero byte and may
    // hold zeros inside.
    std::string text(static_cast<const char *>(node->value), node->length);
    // The count of 2 puts the zero byte into the set; without it the literal would end at the
    // blank. A value of blanks and zeros alone gives npos and is erased whole.
    const size_t end = text.find_last_not_of(std::string(" \0", 2));
    text.erase(end == std::string::npos ? 0 : end + 1);
    const size_t begin = text.find_first_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin);
}

// The result lies in 1 to 65535, so callers need not handle zero frames. Absent, non-numeric or
// non-positive text counts as 1, trailing text after the digits is ignored, and 70000 becomes
// 65535.
uint16_t number_of_frames(const ElementNode *level) {
    const std::string text = read_text(level, IMAGE_GROUP, 0x0008);
    if (text.empty()) return 1;
    char *end = nullptr;
    const long frames = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || frames < 1) return 1;
    return uint16_t(std::min<long>(frames, std::numeric_limits<uint16_t>::max()));
}

// True when the basic offset table can be believed: one entry per frame,
// starting at 0, rising strictly, and every entry the start of a fragment's
// item. Devices write tables that miss the item starts by a few bytes; used
// as they stand, frames would show their successors' pixels.
bool offset_table_is_sound(const PixelSource &source, uint16_t frames) {
    const std::vector<uint32_t> &table = source.offset_table;
    // front() needs a non-empty table, which holds here because the caller tests for it before
    // calling.
    if (table.size() != frames || table.front() != 0) return false;
    size_t fragment = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i > 0 && table[i] <= table[i - 1]) return false;
        // Both lists rise, so one walk over the fragments checks every entry.
        while (fragment < source.fragments.size() && source.fragments[fragment].item_offset < table[i])
            ++fragment;
        // The walk stopped at the first item at or after the entry, so anything but equality means
        // that no item starts there. With items at 0, 60 and 100, the table {0, 100} passes and
        // {0, 98} fails.
        if (fragment == source.fragments.size() || source.fragments[fragment].item_offset != table[i])
            return false;
    }
    return true;
}

// Frame numbers of the fragments of encapsulated pixel data (see the header).
std::vector<uint16_t> fragment_frames(const PixelSource &source, uint16_t frames) {
    const size_t count = source.fragments.size();
    // Frame numbers are 1-based, and this initial 1 is the final answer when there is a single
    // frame.
    std::vector<uint16_t> numbers(count, 1);
    if (!source.offset_table.empty() && offset_table_is_sound(source, frames)) {
        // A fragment belongs to the last frame whose offset is at or before it.
        size_t frame = 0;
        // The count of offsets passed so far is itself the 1-based frame number. For the table {0,
        // 100} and items at 0, 60 and 100, the numbers are 1, 1, 2.
        for (size_t i = 0; i < count; ++i) {
            while (frame < source.offset_table.size() &&
                   source.offset_table[frame] <= source.fragments[i].item_offset)
                ++frame;
            numbers[i] = uint16_t(std::clamp<size_t>(frame, 1, 0xFFFF));
        }
        return numbers;
    }
    if (count == frames) {
        for (size_t i = 0; i < count; ++i) numbers[i] = uint16_t(i + 1);
        return numbers;
    }
    if (frames <= 1) return numbers;
    size_t starts = 0;
    for (const PixelFragment &fragment : source.fragments) starts += fragment.starts_image;
    // The first fragment must start an image, or the fragments ahead of the first start would get
    // frame number 0. front() is reached only when starts equals frames, which is at least 2 here,
    // so the list is not empty.
    if (starts == frames && source.fragments.front().starts_image) {
        uint16_t frame = 0;
        for (size_t i = 0; i < count; ++i) {
            if (source.fragments[i].starts_image) ++frame;
            numbers[i] = frame;
        }
        return numbers;
    }
    // With 5 fragments and 3 frames this gives 1, 2, 3, 3, 3. With fewer fragments than frames,
    // the last frames get no fragment.
    for (size_t i = 0; i < count; ++i) numbers[i] = uint16_t(std::min<size_t>(i + 1, frames));
    return numbers;
}

}  // namespace

void describe_image(const ElementNode *level, ImageDescription *image) {
    // Zeroing comes first because read_u16 skips absent elements, which therefore read as 0. It
    // also ends the photometric text, as strncpy below leaves the last byte alone.
    std::memset(image, 0, sizeof *image);
    const std::string photometric = read_text(level, IMAGE_GROUP, 0x0004);
    std::strncpy(image->photometric, photometric.c_str(), sizeof image->photometric - 1);
    read_u16(level, 0x0010, &image->rows);
    read_u16(level, 0x0011, &image->columns);
    read_u16(level, 0x0100, &image->bits_allocated);
    read_u16(level, 0x0101, &image->bits_stored);
    read_u16(level, 0x0102, &image->high_bit);
    read_u16(level, 0x0103, &image->pixel_representation);
    read_u16(level, 0x0120, &image->pixel_padding);
    image->frames = number_of_frames(level);
}

// Native 4:2:2 colour stores two luminance samples and one pair of chrominance
// samples for every two pixels: two samples per pixel, not three.
bool is_native_422(const ImageDescription &image, bool encapsulated) {
    const std::string photometric = image.photometric;
    return !encapsulated && (photometric == "YBR_FULL_422" || photometric == "YBR_PARTIAL_422");
}

uint32_t frame_length_of(const ImageDescription &image, uint16_t samples_per_pixel,
                         bool encapsulated) {
    // For 4 x 2 pixels of 8 bits this gives 16 bytes per frame instead of 24.
    if (samples_per_pixel == 3 && is_native_422(image, encapsulated)) samples_per_pixel = 2;
    // Widening the first factor makes the whole product 64-bit; four 16-bit factors cannot
    // overflow it.
    const uint64_t bits = uint64_t(image.rows) * image.columns * samples_per_pixel * image.bits_allocated;
    // Rounds up to whole bytes: 10 x 10 pixels of 1 bit are 100 bits, hence 13 bytes.
    const uint64_t bytes = (bits + 7) / 8;
    return bytes > std::numeric_limits<uint32_t>::max() ? 0 : uint32_t(bytes);
}

ImageFacts image_facts(const ElementNode *level) {
    ImageFacts facts;
    facts.level = level;
    describe_image(level, &facts.image);
    // An absent or zero sample count becomes 1; a zero would make the frame length 0 and lose the
    // division into frames.
    if (!read_u16(level, 0x0002, &facts.samples_per_pixel) || facts.samples_per_pixel == 0)
        facts.samples_per_pixel = 1;
    return facts;
}

bool attach_pixel_descriptor(const PixelSource &source, const std::string &file_name,
                             std::string *error) {
    // The facts come from the level that holds the pixel element, so the node must already be
    // linked to its parent.
    return attach_pixel_descriptor(source, image_facts(source.node->parent), file_name, error);
}

bool attach_pixel_descriptor(const PixelSource &source, const ImageFacts &facts,
                             const std::string &file_name, std::string *error) {
    ElementNode *node = source.node;
    const ImageDescription image = facts.image;
    const uint32_t frame_length =
        frame_length_of(image, facts.samples_per_pixel, source.encapsulated);

    // This must come before the casts to uint32_t below, which would silently drop the high bits
    // of a large offset.
    if (source.offset + std::min<uint64_t>(source.length, VELMOR_UNDEFINED_LENGTH) >
        std::numeric_limits<uint32_t>::max()) {
        *error = "pixel data lie beyond 4 GiB in the file, which a descriptor cannot name";
        return false;
    }

    std::vector<PixelPiece> pieces;
    if (source.encapsulated) {
        // The descriptor stores its piece count in 16 bits. Native data need no such test, as the
        // frame count is itself 16 bits wide.
        if (source.fragments.size() > 0xFFFF) {
            *error = "encapsulated pixel data hold more than 65535 fragments";
            return false;
        }
        const std::vector<uint16_t> frames = fragment_frames(source, image.frames);
        for (size_t i = 0; i < source.fragments.size(); ++i)
            pieces.push_back({frames[i], 0, uint32_t(source.fragments[i].position),
                              source.fragments[i].length});
    } else if (frame_length == 0) {
        pieces.push_back({1, 0, uint32_t(source.offset), uint32_t(source.length)});
    } else {
        for (uint32_t frame = 0; frame < image.frames; ++frame) {
            // Clamping start to the value's length keeps the subtraction on the next line from
            // wrapping. With a frame length of 100, 3 frames and 250 bytes, the pieces are 100,
            // 100 and 50 long; with 150 bytes they are 100, 50 and 0.
            const uint64_t start = std::min<uint64_t>(uint64_t(frame) * frame_length, source.length);
            const uint64_t length = std::min<uint64_t>(frame_length, source.length - start);
            pieces.push_back({uint16_t(frame + 1), 0, uint32_t(source.offset + start), uint32_t(length)});
        }
    }

    const size_t size = PIXEL_DESCRIPTOR_SIZE(pieces.size());
    auto *descriptor = static_cast<PixelDataDescriptor *>(std::calloc(1, size + 1));
    char *name = static_cast<char *>(std::malloc(file_name.size() + 1));
    // Either allocation may have failed alone, so both are freed; free accepts null.
    if (!descriptor || !name) {
        std::free(descriptor);
        std::free(name);
        *error = "out of memory for the pixel data descriptor";
        return false;
    }
    std::memcpy(name, file_name.c_str(), file_name.size() + 1);
    descriptor->size = uint32_t(size);
    descriptor->image = image;
    descriptor->frame_length = frame_length;
    descriptor->file_name = name;
    descriptor->offset = uint32_t(source.offset);
    descriptor->length = source.length >= VELMOR_UNDEFINED_LENGTH ? VELMOR_UNDEFINED_LENGTH
                                                                 : uint32_t(source.length);
    descriptor->ts_code = source.ts_code;
    descriptor->pieces = uint16_t(pieces.size());
    // 8-bit samples read as OW in big endian lie in swapped pairs.
    descriptor->word_samples = !source.encapsulated && is_big_endian_code(source.ts_code) &&
                               image.bits_allocated == 8 && std::strncmp(node->vr_text, "OW", 2) == 0;
    std::strncpy(descriptor->ts_uid, source.ts_uid.c_str(), sizeof descriptor->ts_uid - 1);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!pieces.empty()) std::memcpy(descriptor->piece, pieces.data(), pieces.size() * sizeof(PixelPiece));

    // The old value goes only now that the new one is complete: every failure above returns with
    // the node unchanged.
    free_value(node);
    node->value = descriptor;
    // The length must equal the descriptor's size word, because looks_like_descriptor in
    // elements_edit.cpp recognises a descriptor by that match.
    node->length = uint32_t(size);
    node->flags |= NODE_PIXEL_DESCRIPTOR;
    return true;
}

PixelDataDescriptor *copy_pixel_descriptor(const PixelDataDescriptor *descriptor) {
    const size_t size = std::max<size_t>(descriptor->size, sizeof(PixelDataDescriptor));
    const char *name = descriptor->file_name ? descriptor->file_name : "";
    const size_t name_size = std::strlen(name) + 1;
    auto *copy = static_cast<PixelDataDescriptor *>(std::malloc(size + name_size));
    if (!copy) return nullptr;
    std::memcpy(copy, descriptor, size);
    char *name_copy = reinterpret_cast<char *>(copy) + size;
    std::memcpy(name_copy, name, name_size);
    // Must follow the copying of the struct, which brought over the source's pointer; left so, the
    // copy would depend on the lifetime of the source's name.
    copy->file_name = name_copy;
    return copy;
}

}  // namespace velmor

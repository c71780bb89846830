// The built-in PNG codec: every frame one PNG picture under our private
// transfer syntax. Grey 8 and 16-bit and RGB 8 and 16-bit (interleaved
// samples) frames are coded; the settings come from the "png" library's
// PNGPrivate record, each field falling back to its default when it holds a
// value PNG does not accept.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec_kernel/codec_registry.h"
#include "codec_kernel/kernel_state.h"
#include "element_tree/pixel_source.h"

using namespace velmor;

namespace {

constexpr int16_t kDefaultFilterFlags = 128;
constexpr int16_t kDefaultCompression = 4;

struct PngSettings {
    int filter_flags = kDefaultFilterFlags;
    int compression = kDefaultCompression;
    bool interlace = false;
};

// Each field is judged by itself. A record with filter_flags 24, compression_level 12 and
// interlace 1 gives 128, 4 and interlaced, as 24 is not in the list and 12 is above 9. Without a
// record all the defaults hold.
PngSettings settings_from(const PNGPrivate *record) {
    PngSettings settings;
    if (!record) return settings;
    // Single flags or all of them together: 248 is 8 + 16 + 32 + 64 + 128. Other combinations are
    // not accepted.
    static const int16_t accepted_filters[] = {0, 8, 16, 32, 64, 128, 248};
    for (int16_t flags : accepted_filters)
        if (record->filter_flags == flags) settings.filter_flags = flags;
    if (record->compression_level >= 0 && record->compression_level <= 9)
        settings.compression = record->compression_level;
    settings.interlace = record->interlace == 1;
    return settings;
}

// Filled by frame_shape and shared by coder and decoder, so both work out row sizes from the same
// numbers.
struct FrameShape {
    uint32_t width = 0, height = 0;
    int channels = 0;   // 1 grey, 3 RGB
    int bit_depth = 0;  // 8 or 16
};

// The shape of the handle's frames, or false when PNG cannot hold them.
bool frame_shape(const PixelDataDescriptor *d, FrameShape *shape) {
    const ImageDescription &image = d->image;
    if (image.bits_allocated != 8 && image.bits_allocated != 16) return false;
    const uint64_t samples = uint64_t(image.rows) * image.columns;
    // Also guards the divisions below against zero.
    if (samples == 0) return false;
    const uint64_t bytes_per_sample = image.bits_allocated / 8;
    if (d->frame_length % (samples * bytes_per_sample) != 0) return false;
    // The channel count comes from the frame length. With 512 rows, 512 columns and 16 bits, one
    // channel takes 524288 bytes, so a frame of 1572864 bytes has 3. A 3 by 3 frame of 8-bit
    // samples padded to 10 bytes leaves a remainder and is refused.
    const uint64_t channels = d->frame_length / (samples * bytes_per_sample);
    if (channels != 1 && channels != 3) return false;
    shape->width = image.columns;
    shape->height = image.rows;
    shape->channels = int(channels);
    shape->bit_depth = image.bits_allocated;
    return true;
}

// Called by libpng, whose C code no C++ exception may cross. A failed insert therefore becomes a
// libpng error, which jumps back to the setjmp in encode_png.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

// Memory needs no flushing, but a null function here would make libpng fall back on its default,
// which treats the io pointer as a FILE.
void no_flush(png_structp) {}

// Codes one frame (host-order samples) as a PNG stream appended to `out`.
bool encode_png(const uint8_t *pixels, const FrameShape &shape, const PngSettings &settings,
                std::vector<png_bytep> &rows, std::vector<uint8_t> &out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng errors after this point come back here as a nonzero setjmp. The jump runs no
    // destructors, which is why the vectors are owned by the caller and passed in by reference.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, shape.width, shape.height, shape.bit_depth,
                 shape.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 settings.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filter_flags);
    png_set_compression_level(png, settings.compression);
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first, so a little-endian host has them swapped. The
    // call belongs after png_write_info and before the first row.
    if (shape.bit_depth == 16 && !bigendian()) png_set_swap(png);
    const size_t row_bytes = size_t(shape.width) * shape.channels * (shape.bit_depth / 8);
    // `rows` must already hold at least shape.height elements; png_code sizes it once for all
    // frames.
    for (uint32_t y = 0; y < shape.height; ++y) rows[y] = const_cast<uint8_t *>(pixels) + y * row_bytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Position never passes length, which the check in read_bytes relies on.
struct MemoryReader {
    const uint8_t *data;
    size_t length;
    size_t position;
};

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto *reader = static_cast<MemoryReader *>(png_get_io_ptr(png));
    // Comparing with what is left, rather than adding to the position, cannot overflow. png_error
    // does not return, so the copy below runs only for a request that fits.
    if (length > reader->length - reader->position) png_error(png, "PNG data ends early");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

// Decodes a PNG stream into `pixels` (host order); false unless it has exactly
// the frame's shape.
bool decode_png(const uint8_t *data, size_t length, const FrameShape &shape, uint8_t *pixels,
                std::vector<png_bytep> &rows) {
    // The length test keeps the signature check within the data. The check consumes nothing: the
    // reader still starts at 0, and libpng reads the signature again itself.
    if (length < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{data, length, 0};
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, read_bytes);
    png_read_info(png, info);
    const int expected_type = shape.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    // Tested before a pixel is written, because the output buffer fits just this shape. Palette
    // pictures and those with alpha fail on the colour type, as no conversion is asked for.
    if (png_get_image_width(png, info) != shape.width ||
        png_get_image_height(png, info) != shape.height ||
        png_get_bit_depth(png, info) != shape.bit_depth ||
        png_get_color_type(png, info) != expected_type) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (shape.bit_depth == 16 && !bigendian()) png_set_swap(png);
    // Has to come before png_read_update_info, which fixes the transformations. png_read_image
    // then runs all the passes of an interlaced picture.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t row_bytes = size_t(shape.width) * shape.channels * (shape.bit_depth / 8);
    // The rows below are spaced row_bytes apart, so a longer row would run into the next one and,
    // at the last, past the buffer.
    if (png_get_rowbytes(png, info) != row_bytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (uint32_t y = 0; y < shape.height; ++y) rows[y] = pixels + y * row_bytes;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a stream broken after its last row still fails. `pixels` may
    // therefore have been overwritten even when false is returned.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Each failure has its own status: 1 no descriptor, 2 a shape PNG cannot hold, 3 no decoded frame,
// 4 coding failed, 5 out of memory, 6 fragment refused.
int16_t png_code(KernelPrivate *handle) {
    if (!handle || !handle->descriptor) return 1;
    const PixelDataDescriptor *d = handle->descriptor;
    FrameShape shape;
    if (!frame_shape(d, &shape)) return 2;
    const PngSettings settings = settings_from(static_cast<const PNGPrivate *>(GetCoderLibraryPrivate(handle)));
    try {
        std::vector<png_bytep> rows(shape.height);
        std::vector<uint8_t> coded;
        for (int32_t n = 1; n <= d->image.frames; ++n) {
            FrameBuffer *frame = nullptr;
            if (GetDecodedFrame(handle, &frame, n) != 0) return 3;
            // append_bytes adds to what is there, so without this each frame's stream would follow
            // the ones before it. Clearing keeps the capacity for the next frame.
            coded.clear();
            if (!encode_png(frame->buffer + frame->offset, shape, settings, rows, coded)) return 4;
            auto *buffer = static_cast<uint8_t *>(std::malloc(coded.size()));
            if (!buffer) return 5;
            std::memcpy(buffer, coded.data(), coded.size());
            CodedFragment fragment{};
            fragment.frame_number = uint16_t(n);
            fragment.length = uint32_t(coded.size());
            fragment.capacity = uint32_t(coded.size());
            fragment.buffer = buffer;
            if (PutCodedFragment(handle, &fragment) != 0) return 6;
        }
    } catch (...) {
        return 5;
    }
    return 0;
}

// The frame must have exactly the descriptor's length, since the shape worked out from that
// descriptor decides how many bytes decode_png writes.
int16_t png_decode(KernelPrivate *handle, FrameBuffer *frame) {
    if (!handle || !handle->descriptor || !frame) return 1;
    FrameShape shape;
    if (!frame_shape(handle->descriptor, &shape) || frame->length != handle->descriptor->frame_length)
        return 2;
    FrameBuffer *coded = nullptr;
    if (GetCodedFrame(handle, &coded, uint16_t(frame->frame_number)) != 0) return 3;
    try {
        std::vector<png_bytep> rows(shape.height);
        if (!decode_png(coded->buffer + coded->offset, coded->length, shape, frame->buffer, rows))
            return 4;
    } catch (...) {
        return 5;
    }
    frame->offset = 0;
    return 0;
}

// Pairs with the calloc in png_LibraryInit, so a record released through this function must come
// from malloc storage.
int16_t free_png_private(void *record) {
    std::free(record);
    return 0;
}

void copy_text(char (&field)[65], const char *text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

}  // namespace

// Both codecs are registered on each call, while the settings record is made only if no "png"
// library is known yet.
extern "C" int16_t png_LibraryInit(AppData *app, const char *) {
    if (!app || !app->state) return 1;
    CodecDescriptor codec{};
    copy_text(codec.library, "png");
    copy_text(codec.uid, UID_VELMOR_PNG);
    copy_text(codec.kind, "coder");
    codec.is_coder = 1;
    codec.process.code = png_code;
    int16_t status = RegisterCodec(app, &codec);
    copy_text(codec.kind, "decoder");
    codec.is_coder = 0;
    codec.process.decode = png_decode;
    status |= RegisterCodec(app, &codec);

    // One settings record per run: a second registration keeps the first, so
    // the settings a caller already passed stay in force.
    if (find_codec_library(app, "png")) return status;
    auto *settings = static_cast<PNGPrivate *>(std::calloc(1, sizeof(PNGPrivate)));
    if (!settings) return 1;
    settings->mode = 0;
    settings->filter_flags = kDefaultFilterFlags;
    settings->reserved = 0;
    settings->compression_level = kDefaultCompression;
    settings->interlace = 0;
    CodecLibraryDescriptor library{};
    copy_text(library.name, "png");
    library.library_private = settings;
    library.free_private = free_png_private;
    // After a refused registration the record is still ours to free. Otherwise its release is left
    // to free_png_private.
    if (RegisterCodecLibrary(app, &library) != 0) {
        std::free(settings);
        return 1;
    }
    return status;
}

// Encoding a grey picture. GIF pictures carry the grey ramp 0..255 as their
// colour map, so every index is its own grey value; PNG pictures are 8-bit
// grey (colour type 0) with the same values.
#include "picture_encoding.h"

#include <png.h>

#include <array>
#include <numeric>

namespace sivrek {
namespace {

bool encode_gif(const Picture &picture, gifwr::ByteSink &sink, std::string &error) {
    std::array<uint8_t, 256> ramp{};
    std::iota(ramp.begin(), ramp.end(), 0);
    gifwr::GifPicture gif;
    gif.pixels = picture.pixels.data();
    gif.width = picture.width;
    gif.height = picture.height;
    gif.red = gif.green = gif.blue = ramp.data();
    gif.colours = 256;
    gif.colour_style = 1;
    if (gifwr::write_gif(sink, gif) != 0) {
        error = gifwr::error_text();
        return false;
    }
    return true;
}

struct PngTarget {
    gifwr::ByteSink *sink;
    bool failed;
};

void png_write_bytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto *target = static_cast<PngTarget *>(png_get_io_ptr(png));
    if (!target->sink->write(bytes, length)) target->failed = true;
}

void png_flush_nothing(png_structp) {}

// libpng reports its errors by a long jump back here, so nothing that needs a
// destructor lives in this function.
bool encode_png_rows(const Picture &picture, PngTarget &target, const char **error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "no memory for the PNG writer";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "the PNG writer failed";
        return false;
    }
    png_set_write_fn(png, &target, png_write_bytes, png_flush_nothing);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.pixels.data() + size_t(y) * picture.width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encode_picture(const Picture &picture, PictureKind kind, gifwr::ByteSink &sink,
                    std::string &error) {
    if (kind == PictureKind::gif) return encode_gif(picture, sink, error);
    PngTarget target{&sink, false};
    const char *png_error = nullptr;
    if (!encode_png_rows(picture, target, &png_error)) {
        error = png_error;
        return false;
    }
    if (target.failed) {
        error = "unable to write PNG file";
        return false;
    }
    return true;
}

}  // namespace sivrek

// Fuzz target: image attributes, switches and frame bytes from the input,
// made into a picture and encoded as GIF and PNG in memory. Whatever the
// values, the picture is refused or made within its frame.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame_picture.h"
#include "picture_encoding.h"

namespace {

class NullSink : public gifwr::ByteSink {
public:
    bool write(const uint8_t *, size_t length) override {
        written += length;
        return true;
    }
    size_t written = 0;
};

uint16_t take16(const uint8_t *&data, size_t &size) {
    uint16_t value = 0;
    if (size >= 2) {
        std::memcpy(&value, data, 2);
        data += 2;
        size -= 2;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 24) return 0;
    sivrek::ImageAttributes a;
    // Sizes stay small so that a run is quick; every other value is free.
    a.rows = take16(data, size) % 300;
    a.columns = take16(data, size) % 300;
    a.bits_allocated = take16(data, size) % 20;
    a.bits_stored = take16(data, size) % 20;
    a.high_bit = take16(data, size) % 20;
    a.pixel_representation = take16(data, size) % 3;
    const uint16_t flags = take16(data, size);
    a.photometric = (flags & 1) ? "MONOCHROME1" : "MONOCHROME2";
    a.has_window_center = a.has_window_width = (flags & 2) != 0;
    a.window_center = float(int16_t(take16(data, size))) * ((flags & 4) ? 1e20f : 1.0f);
    a.window_width = float(take16(data, size));
    a.rescale = (flags & 8) != 0;
    a.rescale_slope = float(int16_t(take16(data, size))) / 64.0f;
    a.rescale_intercept = float(int16_t(take16(data, size)));

    // Switches: a few words of text after a length byte.
    const size_t text_length = std::min<size_t>(data[0], size - 1);
    std::string text(reinterpret_cast<const char *>(data + 1), text_length);
    data += 1 + text_length;
    size -= 1 + text_length;
    sivrek::PictureOptions options;
    for (size_t start = 0; start + 1 < text.size();) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (word.size() >= 1 && std::strchr("mMwXYxy#", word[0])) {
            sivrek::apply_option(options, word[0], word.c_str() + 1);
        }
        start = end + 1;
    }
    // Keep enlarged pictures small enough to make quickly.
    if (options.size_x > 2000) options.size_x = 2000;
    if (options.size_y > 2000) options.size_y = 2000;

    sivrek::Picture picture;
    if (sivrek::make_picture(a, options, data, size, picture)) return 0;
    NullSink sink;
    std::string error;
    sivrek::encode_picture(picture, sivrek::PictureKind::gif, sink, error);
    sivrek::encode_picture(picture, sivrek::PictureKind::png, sink, error);
    return 0;
}

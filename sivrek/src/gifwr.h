// gifwr: writes one picture of 8-bit colour indices with its colour map as a
// GIF file (GIF87a, or GIF89a when it carries a comment), the image data in
// GIF's variable-length-code LZW compression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace gifwr {

// Where the encoded bytes go. write() returns false when the bytes could not
// be stored; the writer then goes on to the end and reports the failure.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const uint8_t *bytes, size_t length) = 0;
};

struct GifPicture {
    const uint8_t *pixels = nullptr;  // width x height indices, rows from the top
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t *red = nullptr;     // `colours` entries each
    const uint8_t *green = nullptr;
    const uint8_t *blue = nullptr;
    int colours = 0;
    int colour_style = 0;             // 1: each colour written as its grey value
    const char *comment = nullptr;    // null or empty: GIF87a
};

// 0 written; 1 refused before anything was written (a picture of no pixel or
// wider or higher than a GIF can say, more than 256 or no colours); -1 the
// sink failed. The reason is in error_text().
int write_gif(ByteSink &sink, const GifPicture &picture);

// The text of the last error of this module.
const char *error_text();

}  // namespace gifwr

// The writer as the picture tool's C interface gives it: the picture goes to
// `stream`; with `free_flag` 1 the writer frees `pixels` (malloc'd) at the end.
// 0 on success, 1 when the stream is null or the picture is refused (nothing
// written), -1 when the stream's error indicator is set after writing.
int WriteGIF(FILE *stream, uint8_t *pixels, int free_flag, int width, int height,
             const uint8_t *red, const uint8_t *green, const uint8_t *blue, int colours,
             int colour_style, const char *comment);

// Frames as binary PGM ("P5") files: the form in which frames travel to and
// from the external lossless JPEG programs. Two things differ from common
// PGM, and both are the contract with those programs: the dimension line
// holds the rows before the columns, and 16-bit samples are stored least
// significant byte first.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "file_handle.h"
#include "velmor1.h"

using velmor1::File;
using velmor1::open_file;

namespace {

constexpr int kLineSize = 500;  // header lines of at most 499 characters

constexpr int32_t kBadArguments = -1;
constexpr int32_t kCannotCreate = -2;
constexpr int32_t kCannotOpen = -2;
constexpr int32_t kNotP5 = -3;
constexpr int32_t kSizeDiffers = -4;
constexpr int32_t kRowNotWritten = -4;
constexpr int32_t kTooDeep = -5;

bool host_is_big_endian() {
    const uint16_t probe = 1;
    uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

void swap_sample_bytes(uint8_t *bytes, size_t samples) {
    for (size_t i = 0; i < samples; ++i) std::swap(bytes[2 * i], bytes[2 * i + 1]);
}

// Reads a non-negative decimal number at *p and moves past it.
bool read_number(const char **p, long *number) {
    while (**p == ' ' || **p == '\t') ++*p;
    char *end = nullptr;
    const long value = std::strtol(*p, &end, 10);
    if (end == *p || value < 0) return false;
    *number = value;
    *p = end;
    return true;
}

// Reads the header and checks it against the expected size. Returns 0 with
// the maximum sample value, or -3 (not a P5 header, also one that ends early
// or holds no numbers), -4 (other size), -5 (16-bit samples not allowed).
int32_t read_header(std::FILE *file, long rows, long columns, bool allow_two_bytes,
                    long *maximum) {
    char line[kLineSize];
    if (!std::fgets(line, kLineSize, file) || std::strncmp(line, "P5", 2) != 0) return kNotP5;
    do {
        if (!std::fgets(line, kLineSize, file)) return kNotP5;
    } while (line[0] == '#');
    const char *p = line;
    long file_rows = 0;
    long file_columns = 0;
    if (!read_number(&p, &file_rows) || !read_number(&p, &file_columns)) return kSizeDiffers;
    if (file_rows != rows || file_columns != columns) return kSizeDiffers;
    if (!std::fgets(line, kLineSize, file)) return kNotP5;
    p = line;
    long value = 0;
    if (!read_number(&p, &value) || value < 1 || value > 65535) return kNotP5;
    if (value > 255 && !allow_two_bytes) return kTooDeep;
    *maximum = value;
    return 0;
}

// Widens n one-byte samples at the start of `bytes` to 16-bit samples, least
// significant byte first, in place.
void widen_in_place(uint8_t *bytes, size_t samples) {
    for (size_t i = samples; i-- > 0;) {
        bytes[2 * i] = bytes[i];
        bytes[2 * i + 1] = 0;
    }
}

}  // namespace

extern "C" {

VELMOR_EXPORT int32_t saveFrameInPGM(const ImageDescription *image, const FrameBuffer *frame,
                                     const char *path, void *, int32_t) {
    if (!image || !frame) return kBadArguments;
    // Only 8- and 16-bit samples have a PGM form here, and the frame must hold
    // every sample the header announces.
    if (image->bits_allocated != 8 && image->bits_allocated != 16) return kBadArguments;
    const size_t bytes_per_sample = image->bits_allocated / 8u;
    const size_t row_bytes = size_t(image->columns) * bytes_per_sample;
    const size_t frame_bytes = row_bytes * image->rows;
    if (frame_bytes > 0 && (!frame->buffer || frame->length < frame_bytes)) return kBadArguments;

    std::FILE *file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) return kCannotCreate;
    bool ok = std::fprintf(file, "P5\n%d %d\n%ld\n", int(image->rows), int(image->columns),
                           bytes_per_sample == 1 ? 255L : 65535L) > 0;
    const uint8_t *samples = frame->buffer ? frame->buffer + frame->offset : nullptr;
    const bool swap = bytes_per_sample == 2 && host_is_big_endian();
    std::vector<uint8_t> row(swap ? row_bytes : 0);
    for (size_t r = 0; ok && r < image->rows; ++r) {
        const uint8_t *source = samples + r * row_bytes;
        if (swap) {
            std::memcpy(row.data(), source, row_bytes);
            swap_sample_bytes(row.data(), image->columns);
            source = row.data();
        }
        ok = std::fwrite(source, 1, row_bytes, file) == row_bytes;
    }
    if (std::fclose(file) != 0) ok = false;
    return ok ? 0 : kRowNotWritten;
}

VELMOR_EXPORT int32_t loadFrameFromPGMFile(const ImageDescription *image, FrameBuffer *frame,
                                           const char *path) {
    if (!image || !frame) return kBadArguments;
    if (image->bits_allocated < 1 || image->bits_allocated > 16) return kBadArguments;
    const size_t frame_bytes_per_sample = (image->bits_allocated - 1u) / 8u + 1u;
    const size_t samples = size_t(image->rows) * image->columns;
    if (samples > 0 && (!frame->buffer || frame->length < samples * frame_bytes_per_sample)) {
        return kBadArguments;
    }

    File file = open_file(path, "rb");
    if (!file) return kCannotOpen;
    long maximum = 0;
    if (const int32_t status = read_header(file.get(), image->rows, image->columns,
                                           frame_bytes_per_sample == 2, &maximum)) {
        return status;
    }
    const size_t file_bytes_per_sample = maximum > 255 ? 2 : 1;
    const size_t file_bytes = samples * file_bytes_per_sample;
    if (std::fread(frame->buffer, 1, file_bytes, file.get()) != file_bytes) return kSizeDiffers;

    if (file_bytes_per_sample == 1 && frame_bytes_per_sample == 2) {
        // One-byte samples into a deeper frame: each byte is a 16-bit sample.
        widen_in_place(frame->buffer, samples);
    }
    if (frame_bytes_per_sample == 2 && host_is_big_endian()) {
        swap_sample_bytes(frame->buffer, samples);
    }
    return 0;
}

VELMOR_EXPORT int32_t savePGM(FILE *raw_in, FILE *pgm_out, int32_t bytes_per_sample, int32_t swap,
                              int32_t rows, int32_t samples_per_row, void *row_buffer) {
    if (!raw_in || !pgm_out) return -1;
    if (!row_buffer) return -2;
    if (bytes_per_sample < 1 || bytes_per_sample > 2 || rows < 0 || samples_per_row < 0) return -1;
    if (std::fprintf(pgm_out, "P5\n%d %d\n%ld\n", rows, samples_per_row,
                     bytes_per_sample == 1 ? 255L : 65535L) <= 0) {
        return -3;
    }
    auto *row = static_cast<uint8_t *>(row_buffer);
    const size_t row_bytes = size_t(samples_per_row) * size_t(bytes_per_sample);
    for (int32_t r = 0; r < rows; ++r) {
        if (std::fread(row, 1, row_bytes, raw_in) != row_bytes) return -4;
        if (bytes_per_sample == 2 && swap) swap_sample_bytes(row, size_t(samples_per_row));
        if (std::fwrite(row, 1, row_bytes, pgm_out) != row_bytes) return -3;
    }
    return 0;
}

VELMOR_EXPORT int32_t loadPGM(FILE *pgm_in, FILE *raw_out, int32_t bytes_per_sample, int32_t swap,
                              int32_t rows, int32_t samples_per_row, void *row_buffer) {
    if (!pgm_in || !raw_out) return -1;
    if (!row_buffer) return -2;
    if (bytes_per_sample < 1 || bytes_per_sample > 2 || rows < 0 || samples_per_row < 0) return -1;
    long maximum = 0;
    if (const int32_t status =
            read_header(pgm_in, rows, samples_per_row, bytes_per_sample == 2, &maximum)) {
        return status;
    }
    const size_t file_bytes_per_sample = maximum > 255 ? 2 : 1;
    auto *row = static_cast<uint8_t *>(row_buffer);
    const size_t samples = size_t(samples_per_row);
    const size_t file_row_bytes = samples * file_bytes_per_sample;
    const size_t row_bytes = samples * size_t(bytes_per_sample);
    for (int32_t r = 0; r < rows; ++r) {
        if (std::fread(row, 1, file_row_bytes, pgm_in) != file_row_bytes) return -4;
        if (file_bytes_per_sample == 1 && bytes_per_sample == 2) widen_in_place(row, samples);
        if (bytes_per_sample == 2 && swap) swap_sample_bytes(row, samples);
        if (std::fwrite(row, 1, row_bytes, raw_out) != row_bytes) return -3;
    }
    return 0;
}

}  // extern "C"

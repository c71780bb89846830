/*
 * Turns the bytes of a binary PGM file into a GreyImage and back. parse_pgm walks the header with
 * a HeaderScanner, checks the ranges, and takes the samples from where the scanner stopped.
 * pgm_bytes writes a header that parse_pgm accepts for sizes and maxima in range, then appends the
 * samples. Both take the sample width from bytes_per_sample(), so a maximum of 255 means one byte
 * and 256 means two in either direction.
 */
#include "grey_image.h"

#include <cctype>
#include <cstring>

namespace fenlow {
namespace {

// Copies out the lowest-addressed byte of a 16-bit 1, which is 1 only when the least significant
// byte comes first.
bool host_is_little_endian() {
    const uint16_t one = 1;
    uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Reads the header's numbers: white space and '#' comments to the line end
// separate them.
class HeaderScanner {
public:
    // Keeps a reference, so the bytes must outlive the scanner.
    explicit HeaderScanner(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}

    bool number(uint64_t *out) {
        skip_space_and_comments();
        uint64_t value = 0;
        size_t digits = 0;
        while (at_ < bytes_.size() && std::isdigit(bytes_[at_])) {
            value = value * 10 + (bytes_[at_++] - '0');
            // Stopping at the tenth digit keeps the value below 1000000000, so it cannot overflow;
            // leading zeros count too.
            if (++digits > 9) return false;  // no PGM size or maximum needs more
        }
        *out = value;
        return digits > 0;
    }
    // The single white-space byte that ends the header.
    bool end_of_header() {
        // Takes one byte and no more, because a first sample of 0x20 or 0x0A would otherwise pass
        // for white space.
        if (at_ >= bytes_.size() || !std::isspace(bytes_[at_])) return false;
        ++at_;
        return true;
    }
    size_t position() const { return at_; }
    void skip(size_t n) { at_ += n; }

private:
    void skip_space_and_comments() {
        while (at_ < bytes_.size()) {
            if (bytes_[at_] == '#') {
                while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
            } else if (std::isspace(bytes_[at_])) {
                ++at_;
            } else {
                return;
            }
        }
    }
    const std::vector<uint8_t> &bytes_;
    size_t at_ = 0;
};

}  // namespace

bool parse_pgm(const std::vector<uint8_t> &bytes, GreyImage *image, std::string *error) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') {
        *error = "not a binary PGM file (no \"P5\" at its start)";
        return false;
    }
    HeaderScanner scan(bytes);
    scan.skip(2);
    uint64_t rows = 0, columns = 0, max_value = 0;
    if (!scan.number(&rows) || !scan.number(&columns) || !scan.number(&max_value) ||
        !scan.end_of_header()) {
        *error = "PGM header without rows, columns and maximum value";
        return false;
    }
    if (rows == 0 || columns == 0 || rows > 65535 || columns > 65535) {
        *error = "PGM size " + std::to_string(rows) + " x " + std::to_string(columns) +
                 " is outside 1 to 65535";
        return false;
    }
    if (max_value == 0 || max_value > 65535) {
        *error = "PGM maximum value " + std::to_string(max_value) + " is outside 1 to 65535";
        return false;
    }
    image->rows = uint32_t(rows);
    image->columns = uint32_t(columns);
    image->max_value = uint32_t(max_value);
    // At most 65535 x 65535 samples of two bytes, 8589672450 bytes, hence the 64-bit product.
    const uint64_t count = rows * columns;
    const size_t width = size_t(image->bytes_per_sample());
    const size_t start = scan.position();
    // The scanner never passes the end, so the subtraction cannot wrap. Bytes beyond the last
    // sample are ignored.
    if (bytes.size() - start < count * width) {
        *error = "PGM file holds " + std::to_string(bytes.size() - start) + " sample bytes, " +
                 std::to_string(count * width) + " expected";
        return false;
    }
    image->samples.resize(size_t(count));
    const uint8_t *in = bytes.data() + start;
    if (width == 1) {
        for (size_t i = 0; i < count; ++i) image->samples[i] = in[i];
    } else {
        // The bytes 0x34 0x12 give 0x1234 on any host.
        for (size_t i = 0; i < count; ++i) image->samples[i] = uint16_t(in[2 * i] | in[2 * i + 1] << 8);
    }
    return true;
}

std::vector<uint8_t> pgm_bytes(const GreyImage &image) {
    const std::string header = "P5\n" + std::to_string(image.rows) + " " +
                               std::to_string(image.columns) + "\n" +
                               std::to_string(image.max_value) + "\n";
    const size_t width = size_t(image.bytes_per_sample());
    std::vector<uint8_t> bytes(header.begin(), header.end());
    const size_t start = bytes.size();
    // For 2 rows, 3 columns and maximum 255 the header takes 11 bytes and the whole file 17.
    bytes.resize(start + image.samples.size() * width);
    uint8_t *out = bytes.data() + start;
    if (width == 1) {
        // Keeps the low byte only, so samples must not exceed max_value here.
        for (size_t i = 0; i < image.samples.size(); ++i) out[i] = uint8_t(image.samples[i]);
    } else if (host_is_little_endian()) {
        // The samples already lie in memory as the file holds them.
        std::memcpy(out, image.samples.data(), image.samples.size() * 2);
    } else {
        for (size_t i = 0; i < image.samples.size(); ++i) {
            out[2 * i] = uint8_t(image.samples[i]);
            out[2 * i + 1] = uint8_t(image.samples[i] >> 8);
        }
    }
    return bytes;
}

}  // namespace fenlow

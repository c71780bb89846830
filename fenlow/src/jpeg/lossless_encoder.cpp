#include "lossless_encoder.h"

#include <cstddef>

#include "huffman.h"
#include "jpeg_markers.h"

namespace fenlow {
namespace {

// Entropy-coded bits, with a zero byte stuffed after every 0xFF byte.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : out_(out) {}

    void put(uint32_t bits, int count) {
        accumulator_ = accumulator_ << count | (bits & ((1u << count) - 1));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            const uint8_t byte = uint8_t(accumulator_ >> pending_);
            out_.push_back(byte);
            if (byte == 0xFF) out_.push_back(0x00);
        }
    }
    // Fills the last byte with one bits.
    void flush() {
        if (pending_ > 0) put(0x7F, 8 - pending_);
    }

private:
    std::vector<uint8_t> &out_;
    uint64_t accumulator_ = 0;
    int pending_ = 0;
};

// The difference category of a difference in -32767..32768.
inline int category_of(int32_t difference) {
    if (difference == 32768) return 16;
    uint32_t magnitude = uint32_t(difference < 0 ? -difference : difference);
    int category = 0;
    while (magnitude) ++category, magnitude >>= 1;
    return category;
}

void put_u16(std::vector<uint8_t> &out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void put_marker(std::vector<uint8_t> &out, uint8_t marker) {
    out.push_back(0xFF);
    out.push_back(marker);
}

// Calls `use` with the difference of every sample from predictor 1 (the
// sample to the left; above it in the first column; 2^(P-1) for the very
// first), modulo 2^16, row after row. Made again for each pass rather than
// kept: a frame's differences would take twice the memory of its samples.
template <typename Use>
void for_each_difference(const GreyImage &image, int precision, Use use) {
    const uint32_t rows = image.rows, columns = image.columns;
    const uint16_t *samples = image.samples.data();
    for (uint32_t y = 0; y < rows; ++y) {
        const uint16_t *row = samples + size_t(y) * columns;
        for (uint32_t x = 0; x < columns; ++x) {
            const uint32_t prediction = x > 0   ? row[x - 1]
                                        : y > 0 ? row[-ptrdiff_t(columns)]
                                                : 1u << (precision - 1);
            int32_t difference = int32_t((row[x] - prediction) & 0xFFFF);
            if (difference > 32768) difference -= 65536;
            use(difference);
        }
    }
}

}  // namespace

std::vector<uint8_t> encode_lossless(const GreyImage &image) {
    const int precision = image.bytes_per_sample() == 1 ? 8 : 16;
    const uint32_t rows = image.rows, columns = image.columns;

    std::array<uint32_t, kCategories> frequencies{};
    for_each_difference(image, precision,
                        [&](int32_t difference) { ++frequencies[size_t(category_of(difference))]; });
    const HuffmanSpec table = optimal_table(frequencies);
    const HuffmanCodes codes = codes_of(table);

    std::vector<uint8_t> out;
    out.reserve(image.samples.size() * size_t(precision) / 4 + 1024);
    put_marker(out, kSOI);
    put_marker(out, kSOF3);
    put_u16(out, 11);
    out.push_back(uint8_t(precision));
    put_u16(out, rows);
    put_u16(out, columns);
    out.insert(out.end(), {1, 1, 0x11, 0});  // one component, 1x1 sampling, no quantiser
    put_marker(out, kDHT);
    put_u16(out, uint32_t(2 + 1 + 16 + table.symbols.size()));
    out.push_back(0x00);  // DC class, table 0
    out.insert(out.end(), table.counts.begin() + 1, table.counts.end());
    out.insert(out.end(), table.symbols.begin(), table.symbols.end());
    put_marker(out, kSOS);
    put_u16(out, 8);
    out.insert(out.end(), {1, 1, 0x00, 1, 0, 0x00});  // component 1 with table 0; predictor 1, Pt 0

    BitWriter bits(out);
    for_each_difference(image, precision, [&](int32_t difference) {
        const int category = category_of(difference);
        bits.put(codes.code[size_t(category)], codes.length[size_t(category)]);
        if (category > 0 && category < 16)
            bits.put(uint32_t(difference < 0 ? difference - 1 : difference), category);
    });
    bits.flush();
    put_marker(out, kEOI);
    return out;
}

}  // namespace fenlow

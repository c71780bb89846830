// Bits of one entropy-coded segment of lossless JPEG (stuffing already
// removed), most significant first. The reader holds up to 64 bits and
// refills eight bytes at a time while eight remain; bits wanted past the end
// read as zeros and are counted, so the caller can tell a sample the data
// cannot give. Nothing is ever read past the segment's last byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace fenlow {

class BitReader {
public:
    BitReader() = default;
    BitReader(const uint8_t *begin, const uint8_t *end) : next_(begin), end_(end) {}

    // Makes sure at least 32 bits are held: enough for the longest code (16
    // bits) and its extra bits (at most 15) without a further check.
    void ensure32() {
        if (held_ < 32) refill();
    }
    // The next 16 bits, the first in the top bit.
    uint32_t peek16() const { return uint32_t(accumulator_ >> 48); }
    // The next count bits (1 to 16) as a number; they stay held.
    uint32_t peek(int count) const { return uint32_t(accumulator_ >> (64 - count)); }
    void skip(int count) {
        accumulator_ <<= count;
        held_ -= count;
    }
    // True once a bit past the end of the segment has been taken.
    bool overran() const { return held_ < padded_bits_; }

private:
    void refill() {
        if (end_ - next_ >= 8) {
            uint64_t word;
            std::memcpy(&word, next_, 8);
            word = __builtin_bswap64(word);
            // Whole bytes are counted; the bits of a byte only partly taken
            // in are the same bits the next refill puts there again.
            accumulator_ |= word >> held_;
            next_ += (63 - held_) >> 3;
            held_ |= 56;
            return;
        }
        while (held_ <= 56) {
            uint64_t byte = 0;
            if (next_ < end_) {
                byte = *next_++;
            } else {
                padded_bits_ += 8;
            }
            accumulator_ |= byte << (56 - held_);
            held_ += 8;
        }
    }

    const uint8_t *next_ = nullptr;
    const uint8_t *end_ = nullptr;
    uint64_t accumulator_ = 0;
    int held_ = 0;         // bits of the accumulator that count
    int padded_bits_ = 0;  // zero bits put in after the segment's end
};

}  // namespace fenlow

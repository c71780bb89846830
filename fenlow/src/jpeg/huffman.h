// Huffman tables of lossless JPEG: the DC-table form (code counts per length
// 1 to 16, then the symbols), built optimally for a frame when coding and
// checked and turned into lookup tables when decoding. Symbols are the
// difference categories 0 to 16.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fenlow {

constexpr int kCategories = 17;  // difference categories 0..16

// A table as a DHT segment holds it.
struct HuffmanSpec {
    std::array<uint8_t, 17> counts{};  // counts[l]: codes of length l (1..16)
    std::vector<uint8_t> symbols;      // in code order
};

// The optimal table for the category frequencies, code lengths at most 16 and
// no code of all one bits (the JPEG rule that keeps codes apart from markers).
HuffmanSpec optimal_table(const std::array<uint32_t, kCategories> &frequencies);

// Code and length of every category of a table.
struct HuffmanCodes {
    std::array<uint16_t, kCategories> code{};
    std::array<uint8_t, kCategories> length{};  // 0: category not in the table
};
HuffmanCodes codes_of(const HuffmanSpec &spec);

// A table made ready for decoding.
class HuffmanDecoder {
public:
    static constexpr int kLookupBits = 9;

    // False with *error set when the counts do not form a prefix code or a
    // symbol is no difference category.
    bool build(const HuffmanSpec &spec, std::string *error);

    // For the next 16 bits of the stream (most significant first): the
    // symbol and its code length, or length 0 when no code matches.
    void decode(uint32_t next16, int *symbol, int *length) const {
        const uint16_t entry = lookup_[next16 >> (16 - kLookupBits)];
        if (entry) {
            *symbol = entry & 0xFF;
            *length = entry >> 8;
            return;
        }
        decode_long(next16, symbol, length);
    }

    // For the next kLookupBits bits: when they hold a whole code and its
    // extra bits, the difference they give times 256 plus the bits they
    // take; else 0.
    int32_t short_difference(uint32_t next_bits) const { return short_differences_[next_bits]; }

private:
    void decode_long(uint32_t next16, int *symbol, int *length) const;

    std::array<uint16_t, 1u << kLookupBits> lookup_{};  // (length << 8) | symbol
    std::array<int32_t, 1u << kLookupBits> short_differences_{};
    std::array<int32_t, 18> max_code_{};   // largest code of each length, -1 none
    std::array<int32_t, 17> first_index_{};  // symbols index minus first code of each length
    std::vector<uint8_t> symbols_;
};

}  // namespace fenlow

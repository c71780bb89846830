#include "huffman.h"

#include <algorithm>

namespace fenlow {

HuffmanSpec optimal_table(const std::array<uint32_t, kCategories> &frequencies) {
    // The procedure of the JPEG standard's annex K: one reserved symbol of
    // frequency 1 makes sure no real code is all ones; lengths past 16 are
    // then folded back, and the reserved code is taken away.
    constexpr int kSymbols = kCategories + 1;
    constexpr int kMaxLength = 32;
    std::array<uint64_t, kSymbols> frequency{};
    std::array<int, kSymbols> code_size{};
    std::array<int, kSymbols> others;
    others.fill(-1);
    std::copy(frequencies.begin(), frequencies.end(), frequency.begin());
    frequency[kCategories] = 1;

    while (true) {
        // The two smallest non-zero frequencies; ties go to the larger symbol.
        int c1 = -1, c2 = -1;
        uint64_t v1 = UINT64_MAX, v2 = UINT64_MAX;
        for (int i = 0; i < kSymbols; ++i)
            if (frequency[i] && frequency[i] <= v1) v1 = frequency[i], c1 = i;
        for (int i = 0; i < kSymbols; ++i)
            if (frequency[i] && frequency[i] <= v2 && i != c1) v2 = frequency[i], c2 = i;
        if (c2 < 0) break;
        frequency[c1] += frequency[c2];
        frequency[c2] = 0;
        ++code_size[c1];
        while (others[c1] >= 0) c1 = others[c1], ++code_size[c1];
        others[c1] = c2;
        ++code_size[c2];
        while (others[c2] >= 0) c2 = others[c2], ++code_size[c2];
    }

    std::array<int, kMaxLength + 1> bits{};
    for (int i = 0; i < kSymbols; ++i)
        if (code_size[i]) ++bits[std::min(code_size[i], kMaxLength)];
    for (int i = kMaxLength; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0) --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    int longest = 16;
    while (longest > 0 && bits[longest] == 0) --longest;
    if (longest > 0) --bits[longest];  // the reserved symbol's code

    HuffmanSpec spec;
    for (int l = 1; l <= 16; ++l) spec.counts[size_t(l)] = uint8_t(bits[size_t(l)]);
    for (int l = 1; l <= kMaxLength; ++l)
        for (int i = 0; i < kCategories; ++i)
            if (code_size[i] == l) spec.symbols.push_back(uint8_t(i));
    // The symbols keep their order by original length when lengths were
    // folded; the reserved symbol, last of the longest, is not among them.
    return spec;
}

HuffmanCodes codes_of(const HuffmanSpec &spec) {
    HuffmanCodes codes;
    uint32_t code = 0;
    size_t k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int n = 0; n < spec.counts[size_t(l)] && k < spec.symbols.size(); ++n, ++k) {
            const uint8_t symbol = spec.symbols[k];
            if (symbol < kCategories) {
                codes.code[symbol] = uint16_t(code);
                codes.length[symbol] = uint8_t(l);
            }
            ++code;
        }
        code <<= 1;
    }
    return codes;
}

bool HuffmanDecoder::build(const HuffmanSpec &spec, std::string *error) {
    size_t total = 0;
    for (int l = 1; l <= 16; ++l) total += spec.counts[size_t(l)];
    if (total == 0 || total > spec.symbols.size()) {
        *error = "Huffman table with " + std::to_string(total) + " codes for " +
                 std::to_string(spec.symbols.size()) + " symbols";
        return false;
    }
    for (uint8_t symbol : spec.symbols)
        if (symbol >= kCategories) {
            *error = "Huffman table holds symbol " + std::to_string(symbol) +
                     ", which no lossless difference category is";
            return false;
        }
    symbols_.assign(spec.symbols.begin(), spec.symbols.begin() + long(total));
    lookup_.fill(0);
    max_code_.fill(-1);
    int32_t code = 0;
    size_t k = 0;
    for (int l = 1; l <= 16; ++l) {
        const int count = spec.counts[size_t(l)];
        first_index_[size_t(l)] = int32_t(k) - code;
        for (int n = 0; n < count; ++n, ++k, ++code) {
            // A code that no longer fits its length: the counts are no prefix code.
            if (code >= (1 << l)) {
                *error = "Huffman table whose code counts overflow " + std::to_string(l) + "-bit codes";
                return false;
            }
            if (l <= kLookupBits) {
                const int shift = kLookupBits - l;
                const uint32_t first = uint32_t(code) << shift;
                for (uint32_t fill = 0; fill < (1u << shift); ++fill)
                    lookup_[first + fill] = uint16_t(l << 8 | symbols_[k]);
            }
        }
        if (count) max_code_[size_t(l)] = code - 1;
        code <<= 1;
    }
    // Most samples of a smooth image have a short code and few extra bits:
    // their difference is read off in one step.
    for (uint32_t bits = 0; bits < lookup_.size(); ++bits) {
        const uint16_t entry = lookup_[bits];
        const int length = entry >> 8, symbol = entry & 0xFF;
        int32_t difference = 0;
        if (entry == 0 || (symbol < 16 && length + symbol > kLookupBits)) {
            short_differences_[bits] = 0;
            continue;
        }
        if (symbol == 16) {
            difference = 32768;
        } else if (symbol > 0) {
            const int32_t value = int32_t(bits >> (kLookupBits - length - symbol)) & ((1 << symbol) - 1);
            difference = value < (1 << (symbol - 1)) ? value - (1 << symbol) + 1 : value;
        }
        const int taken = symbol == 16 ? length : length + symbol;
        short_differences_[bits] = difference * 256 + taken;
    }
    return true;
}

void HuffmanDecoder::decode_long(uint32_t next16, int *symbol, int *length) const {
    for (int l = kLookupBits + 1; l <= 16; ++l) {
        const int32_t code = int32_t(next16 >> (16 - l));
        if (code <= max_code_[size_t(l)]) {
            *symbol = symbols_[size_t(first_index_[size_t(l)] + code)];
            *length = l;
            return;
        }
    }
    *symbol = 0;
    *length = 0;
}

}  // namespace fenlow

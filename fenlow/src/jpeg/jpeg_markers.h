// The JPEG markers the lossless programs write or meet.
#pragma once

#include <cstdint>

namespace fenlow {

constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kSOS = 0xDA;
constexpr uint8_t kDQT = 0xDB;
constexpr uint8_t kDNL = 0xDC;
constexpr uint8_t kDRI = 0xDD;
constexpr uint8_t kDHT = 0xC4;
constexpr uint8_t kSOF3 = 0xC3;  // lossless, Huffman
constexpr uint8_t kDAC = 0xCC;
constexpr uint8_t kCOM = 0xFE;
constexpr uint8_t kRST0 = 0xD0;

inline bool is_app(uint8_t marker) { return marker >= 0xE0 && marker <= 0xEF; }
inline bool is_rst(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }
// Start-of-frame markers: C0..CF except DHT (C4), JPG (C8) and DAC (CC).
inline bool is_sof(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != kDHT && marker != 0xC8 && marker != kDAC;
}

}  // namespace fenlow

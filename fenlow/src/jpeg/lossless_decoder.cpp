#include "lossless_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "huffman.h"
#include "jpeg_markers.h"

namespace fenlow {
namespace {

std::string hex(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

// Bits of one entropy-coded segment (stuffing already removed), most
// significant first. Bits wanted past the end read as zeros and are counted,
// so the caller can tell a sample the data cannot give.
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t> &bytes)
        : next_(bytes.data()), end_(bytes.data() + bytes.size()), available_(uint64_t(bytes.size()) * 8) {}

    uint32_t peek16() {
        if (held_ < 16) fill();
        return uint32_t(accumulator_ >> 48);
    }
    void skip(int count) {
        accumulator_ <<= count;
        held_ -= count;
        consumed_ += uint64_t(count);
    }
    uint32_t take(int count) {
        if (held_ < count) fill();
        const uint32_t value = uint32_t(accumulator_ >> (64 - count));
        skip(count);
        return value;
    }
    bool overran() const { return consumed_ > available_; }

private:
    void fill() {
        while (held_ <= 56) {
            const uint64_t byte = next_ < end_ ? *next_++ : 0;
            accumulator_ |= byte << (56 - held_);
            held_ += 8;
        }
    }
    const uint8_t *next_;
    const uint8_t *end_;
    uint64_t accumulator_ = 0;
    int held_ = 0;
    uint64_t consumed_ = 0;
    uint64_t available_;
};

struct Frame {
    int precision = 0;
    uint32_t rows = 0, columns = 0;
    uint8_t component = 0;
};

struct Scan {
    int predictor = 0;
    int point_transform = 0;
    int table = 0;
};

class Decoder {
public:
    Decoder(const std::vector<uint8_t> &bytes, GreyImage *image, std::string *error)
        : bytes_(bytes), image_(image), error_(error) {}

    bool run();

private:
    bool fail(const std::string &what) {
        *error_ = what;
        return false;
    }
    bool next_marker(uint8_t *marker);
    bool segment_length(size_t *length);
    bool read_frame_header(size_t length);
    bool read_tables(size_t length);
    bool read_restart_interval(size_t length);
    bool read_scan(size_t length);
    int marker_after_segment(std::vector<uint8_t> *segment);
    bool decode_scan(const Scan &scan);

    const std::vector<uint8_t> &bytes_;
    GreyImage *image_;
    std::string *error_;
    size_t at_ = 0;
    std::optional<Frame> frame_;
    std::array<std::optional<HuffmanSpec>, 4> tables_;
    uint32_t restart_interval_ = 0;
    bool scanned_ = false;
};

// The next marker: fill bytes 0xFF are passed over, and so is anything that
// stands between segments (as other decoders do, with a warning).
bool Decoder::next_marker(uint8_t *marker) {
    while (at_ < bytes_.size() && bytes_[at_] != 0xFF) ++at_;
    while (at_ < bytes_.size() && bytes_[at_] == 0xFF) ++at_;
    if (at_ >= bytes_.size()) return fail("the data end before the end-of-image marker");
    *marker = bytes_[at_++];
    return true;
}

bool Decoder::segment_length(size_t *length) {
    if (bytes_.size() - at_ < 2) return fail("a segment is cut short");
    *length = size_t(bytes_[at_] << 8 | bytes_[at_ + 1]);
    if (*length < 2 || *length > bytes_.size() - at_) return fail("a segment is cut short");
    return true;
}

bool Decoder::read_frame_header(size_t length) {
    if (frame_) return fail("a second frame header");
    const uint8_t *p = bytes_.data() + at_;
    if (length < 8) return fail("the frame header is cut short");
    Frame frame;
    frame.precision = p[2];
    frame.rows = uint32_t(p[3] << 8 | p[4]);
    frame.columns = uint32_t(p[5] << 8 | p[6]);
    const int components = p[7];
    if (frame.precision < 2 || frame.precision > 16)
        return fail("sample precision " + std::to_string(frame.precision) + " is outside 2 to 16");
    if (components != 1)
        return fail("the image has " + std::to_string(components) +
                    " components; only grey (one component) is read");
    if (length < 11) return fail("the frame header is cut short");
    if (frame.rows == 0) return fail("the number of lines is left to a DNL marker, which is not read");
    if (frame.columns == 0) return fail("the image has no columns");
    frame.component = p[8];
    frame_ = frame;
    return true;
}

bool Decoder::read_tables(size_t length) {
    size_t at = 2;
    const uint8_t *p = bytes_.data() + at_;
    while (at < length) {
        if (length - at < 17) return fail("a Huffman table is cut short");
        const int table_class = p[at] >> 4, slot = p[at] & 15;
        if (table_class > 1 || slot > 3) return fail("Huffman table class or number " + hex(p[at]) + " is invalid");
        HuffmanSpec spec;
        size_t total = 0;
        for (int l = 1; l <= 16; ++l) total += spec.counts[size_t(l)] = p[at + size_t(l)];
        at += 17;
        if (total > 256 || total > length - at)
            return fail("a Huffman table has " + std::to_string(total) + " codes but " +
                        std::to_string(std::min<size_t>(length - at, 256)) + " symbols");
        spec.symbols.assign(p + at, p + at + total);
        at += total;
        if (table_class == 0) tables_[size_t(slot)] = std::move(spec);  // AC tables play no part
    }
    return true;
}

bool Decoder::read_restart_interval(size_t length) {
    if (length != 4) return fail("the restart interval segment has the wrong length");
    restart_interval_ = uint32_t(bytes_[at_ + 2] << 8 | bytes_[at_ + 3]);
    return true;
}

bool Decoder::read_scan(size_t length) {
    if (!frame_) return fail("a scan before the frame header");
    if (scanned_) return fail("a second scan; lossless grey images have one");
    const uint8_t *p = bytes_.data() + at_;
    if (length < 3 || length != size_t(6 + 2 * p[2])) return fail("the scan header has the wrong length");
    if (p[2] != 1) return fail("the scan holds " + std::to_string(p[2]) + " components");
    if (p[3] != frame_->component) return fail("the scan names a component the frame does not have");
    Scan scan;
    scan.table = p[4] >> 4;
    scan.predictor = p[5];
    scan.point_transform = p[7] & 15;
    if (scan.predictor < 1 || scan.predictor > 7)
        return fail("predictor " + std::to_string(scan.predictor) + " is outside 1 to 7");
    if (scan.point_transform >= frame_->precision)
        return fail("point transform " + std::to_string(scan.point_transform) + " is not below the precision");
    if (scan.table > 3 || !tables_[size_t(scan.table)])
        return fail("the scan uses Huffman table " + std::to_string(scan.table) + ", which is not defined");
    at_ += length;
    scanned_ = true;
    return decode_scan(scan);
}

// Takes the entropy-coded bytes from the current position up to the next
// marker, without their stuffing. Returns that marker (and leaves the
// position on its 0xFF), or -1 when the data end first.
int Decoder::marker_after_segment(std::vector<uint8_t> *segment) {
    segment->clear();
    const size_t size = bytes_.size();
    segment->reserve(size - at_);
    while (at_ < size) {
        const uint8_t byte = bytes_[at_];
        if (byte != 0xFF) {
            segment->push_back(byte);
            ++at_;
            continue;
        }
        size_t next = at_ + 1;
        if (next < size && bytes_[next] == 0x00) {
            segment->push_back(0xFF);
            at_ += 2;
            continue;
        }
        while (next < size && bytes_[next] == 0xFF) ++next;
        if (next >= size) break;
        at_ = next - 1;
        return bytes_[next];
    }
    at_ = size;
    return -1;
}

bool Decoder::decode_scan(const Scan &scan) {
    const Frame &frame = *frame_;
    const uint64_t total = uint64_t(frame.rows) * frame.columns;
    // Every sample takes at least one bit: a claim beyond that is refused
    // before any memory is taken for it.
    if (total > uint64_t(bytes_.size() - at_) * 8)
        return fail("the image claims " + std::to_string(frame.rows) + " x " + std::to_string(frame.columns) +
                    " samples, more than its " + std::to_string(bytes_.size() - at_) + " coded bytes can hold");
    HuffmanDecoder huffman;
    if (!huffman.build(*tables_[size_t(scan.table)], error_)) return false;

    const int shift = scan.point_transform;
    const uint32_t columns = frame.columns;
    const int32_t initial = int32_t(1) << (frame.precision - shift - 1);
    image_->rows = frame.rows;
    image_->columns = columns;
    image_->max_value = (1u << frame.precision) - 1;
    image_->samples.clear();
    // Bounded above by the coded bytes (one bit a sample at least).
    image_->samples.reserve(size_t(total));
    std::vector<int32_t> previous(columns), current(columns);

    std::vector<uint8_t> segment;
    int marker = marker_after_segment(&segment);
    BitReader bits(segment);
    const uint64_t interval = restart_interval_ ? restart_interval_ : total;
    uint64_t left_in_interval = interval;
    int expected_restart = 0;
    bool restart_row = true;      // this row started an interval: it is predicted as a first row
    uint32_t restart_column = 0;  // where in the row the interval started

    uint64_t index = 0;
    for (uint32_t y = 0; y < frame.rows; ++y) {
        if (y > 0) restart_row = false;
        for (uint32_t x = 0; x < columns; ++x, ++index) {
            if (left_in_interval == 0) {
                if (marker != kRST0 + expected_restart)
                    return fail("restart marker " + std::to_string(expected_restart) + " missing before sample " +
                                std::to_string(index + 1));
                at_ += 2;
                expected_restart = (expected_restart + 1) & 7;
                marker = marker_after_segment(&segment);
                bits = BitReader(segment);
                left_in_interval = interval;
                restart_row = true;
                restart_column = x;
            }
            --left_in_interval;

            int32_t prediction;
            if (restart_row) {
                prediction = x == restart_column ? initial : current[x - 1];
            } else if (x == 0) {
                prediction = previous[0];
            } else {
                const int32_t a = current[x - 1], b = previous[x], c = previous[x - 1];
                switch (scan.predictor) {
                case 1: prediction = a; break;
                case 2: prediction = b; break;
                case 3: prediction = c; break;
                case 4: prediction = a + b - c; break;
                case 5: prediction = a + ((b - c) >> 1); break;
                case 6: prediction = b + ((a - c) >> 1); break;
                default: prediction = (a + b) >> 1; break;
                }
            }

            int symbol = 0, length = 0;
            huffman.decode(bits.peek16(), &symbol, &length);
            if (length == 0) return fail("no Huffman code matches the data at sample " + std::to_string(index + 1));
            bits.skip(length);
            int32_t difference = 0;
            if (symbol == 16) {
                difference = 32768;
            } else if (symbol > 0) {
                const int32_t value = int32_t(bits.take(symbol));
                difference = value < (1 << (symbol - 1)) ? value - (1 << symbol) + 1 : value;
            }
            if (bits.overran())
                return fail("the coded data end at sample " + std::to_string(index + 1) + " of " +
                            std::to_string(total));
            current[x] = (prediction + difference) & 0xFFFF;
        }
        const size_t start = image_->samples.size();
        image_->samples.resize(start + columns);
        uint16_t *out = image_->samples.data() + start;
        // Damaged data can reconstruct values past the precision; the output
        // keeps within the maximum it announces.
        const int32_t mask = int32_t(image_->max_value);
        for (uint32_t x = 0; x < columns; ++x) out[x] = uint16_t((current[x] << shift) & mask);
        std::swap(previous, current);
    }
    return true;
}

bool Decoder::run() {
    if (bytes_.size() < 2 || bytes_[0] != 0xFF || bytes_[1] != kSOI)
        return fail("not a JPEG stream (no start-of-image marker)");
    at_ = 2;
    while (true) {
        uint8_t marker = 0;
        if (!next_marker(&marker)) return false;
        if (marker == kEOI) {
            if (!scanned_) return fail("the stream ends without image data");
            return true;
        }
        if (marker == kSOI) return fail("a second start-of-image marker");
        if (is_rst(marker) || marker == 0x01) continue;  // no segment follows these
        if (marker == kDAC) return fail("arithmetic coding is not read, only Huffman coding");
        if (is_sof(marker) && marker != kSOF3)
            return fail("frame type " + hex(marker) + " is not lossless Huffman JPEG (SOF3)");
        size_t length = 0;
        if (!segment_length(&length)) return false;
        bool ok = true;
        if (marker == kSOF3) ok = read_frame_header(length);
        else if (marker == kDHT) ok = read_tables(length);
        else if (marker == kDRI) ok = read_restart_interval(length);
        else if (marker == kSOS) {
            if (!read_scan(length)) return false;
            continue;  // the scan has moved the position to the marker after it
        }
        if (!ok) return false;
        at_ += length;  // APPn, COM, DQT, DNL and others are passed over
    }
}

}  // namespace

bool decode_lossless(const std::vector<uint8_t> &bytes, GreyImage *image, std::string *error) {
    return Decoder(bytes, image, error).run();
}

}  // namespace fenlow

#include "lossless_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "bit_reader.h"
#include "huffman.h"
#include "jpeg_markers.h"

namespace fenlow {
namespace {

std::string hex(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

// How the prediction of a sample is made from its reconstructed neighbours:
// a to the left, b above, c above left (predictors 1 to 7).
template <int Predictor>
inline int32_t predict(int32_t a, int32_t b, int32_t c) {
    switch (Predictor) {
    case 1: return a;
    case 2: return b;
    case 3: return c;
    case 4: return a + b - c;
    case 5: return a + ((b - c) >> 1);
    case 6: return b + ((a - c) >> 1);
    default: return (a + b) >> 1;
    }
}

// Why decoding stopped before the end of a run of samples.
enum class SampleFault { kNone, kNoCode, kDataEnd };

// The difference of the next sample: a Huffman-coded category and as many
// extra bits. False with *fault set when no code matches or the data end.
__attribute__((always_inline)) inline bool next_difference(BitReader &bits, const HuffmanDecoder &huffman, int32_t *difference,
                                                            SampleFault *fault) {
    bits.ensure32();
    const int32_t short_difference = huffman.short_difference(bits.peek(HuffmanDecoder::kLookupBits));
    if (short_difference) {
        bits.skip(short_difference & 0xFF);
        *difference = short_difference >> 8;
        if (!bits.overran()) return true;
        *fault = SampleFault::kDataEnd;
        return false;
    }
    int symbol = 0, length = 0;
    huffman.decode(bits.peek16(), &symbol, &length);
    if (length == 0) {
        *fault = SampleFault::kNoCode;
        return false;
    }
    bits.skip(length);
    if (symbol == 16) {
        *difference = 32768;
    } else if (symbol > 0) {
        const int32_t value = int32_t(bits.peek(symbol));
        bits.skip(symbol);
        *difference = value < (1 << (symbol - 1)) ? value - (1 << symbol) + 1 : value;
    } else {
        *difference = 0;
    }
    if (bits.overran()) {
        *fault = SampleFault::kDataEnd;
        return false;
    }
    return true;
}

// Decodes the samples from..to-1 of a row, each predicted from its
// neighbours in the current and previous rows. Returns the column it stopped
// at: to, or the column of the sample that could not be decoded.
template <int Predictor>
uint32_t decode_run(BitReader &bits, const HuffmanDecoder &huffman, int32_t *current, const int32_t *previous,
                    uint32_t from, uint32_t to, SampleFault *fault) {
    for (uint32_t x = from; x < to; ++x) {
        int32_t difference;
        if (!next_difference(bits, huffman, &difference, fault)) return x;
        const int32_t b = Predictor == 1 ? 0 : previous[x];
        const int32_t c = Predictor == 1 ? 0 : previous[x - 1];
        current[x] = (predict<Predictor>(current[x - 1], b, c) + difference) & 0xFFFF;
    }
    return to;
}

uint32_t decode_run(int predictor, BitReader &bits, const HuffmanDecoder &huffman, int32_t *current,
                    const int32_t *previous, uint32_t from, uint32_t to, SampleFault *fault) {
    switch (predictor) {
    case 1: return decode_run<1>(bits, huffman, current, previous, from, to, fault);
    case 2: return decode_run<2>(bits, huffman, current, previous, from, to, fault);
    case 3: return decode_run<3>(bits, huffman, current, previous, from, to, fault);
    case 4: return decode_run<4>(bits, huffman, current, previous, from, to, fault);
    case 5: return decode_run<5>(bits, huffman, current, previous, from, to, fault);
    case 6: return decode_run<6>(bits, huffman, current, previous, from, to, fault);
    default: return decode_run<7>(bits, huffman, current, previous, from, to, fault);
    }
}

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
    bool sample_fault(SampleFault fault, uint64_t index, uint64_t total) {
        if (fault == SampleFault::kNoCode)
            return fail("no Huffman code matches the data at sample " + std::to_string(index + 1));
        return fail("the coded data end at sample " + std::to_string(index + 1) + " of " + std::to_string(total));
    }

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
    const uint8_t *data = bytes_.data();
    while (at_ < size) {
        // Coded bytes up to the next 0xFF go over whole.
        const auto *mark = static_cast<const uint8_t *>(std::memchr(data + at_, 0xFF, size - at_));
        const size_t stop = mark ? size_t(mark - data) : size;
        segment->insert(segment->end(), data + at_, data + stop);
        at_ = stop;
        if (at_ >= size) break;
        size_t next = at_ + 1;
        if (next < size && data[next] == 0x00) {
            segment->push_back(0xFF);
            at_ += 2;
            continue;
        }
        while (next < size && data[next] == 0xFF) ++next;
        if (next >= size) break;
        at_ = next - 1;
        return data[next];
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
    BitReader bits(segment.data(), segment.data() + segment.size());
    const uint64_t interval = restart_interval_ ? restart_interval_ : total;
    uint64_t left_in_interval = interval;
    int expected_restart = 0;
    bool restart_row = true;  // this row started an interval: it is predicted as a first row

    uint64_t row_start = 0;  // index of the row's first sample
    for (uint32_t y = 0; y < frame.rows; ++y, row_start += columns) {
        if (y > 0) restart_row = false;
        uint32_t x = 0;
        while (x < columns) {
            if (left_in_interval == 0) {
                if (marker != kRST0 + expected_restart)
                    return fail("restart marker " + std::to_string(expected_restart) + " missing before sample " +
                                std::to_string(row_start + x + 1));
                at_ += 2;
                expected_restart = (expected_restart + 1) & 7;
                marker = marker_after_segment(&segment);
                bits = BitReader(segment.data(), segment.data() + segment.size());
                left_in_interval = interval;
                restart_row = true;
            }
            // The samples up to the row's end or the next restart, whichever
            // comes first. A run starts where an interval starts (predicted
            // from the initial value) or at the start of a row that continues
            // an interval (predicted from the sample above).
            const uint32_t end = uint32_t(std::min<uint64_t>(columns, x + left_in_interval));
            SampleFault fault = SampleFault::kNone;
            int32_t difference = 0;
            if (!next_difference(bits, huffman, &difference, &fault)) return sample_fault(fault, row_start + x, total);
            current[x] = ((restart_row ? initial : previous[0]) + difference) & 0xFFFF;
            // Rows that start an interval are predicted from the left only.
            const uint32_t stop = restart_row
                                      ? decode_run<1>(bits, huffman, current.data(), previous.data(), x + 1, end, &fault)
                                      : decode_run(scan.predictor, bits, huffman, current.data(), previous.data(),
                                                   x + 1, end, &fault);
            if (stop != end) return sample_fault(fault, row_start + stop, total);
            left_in_interval -= end - x;
            x = end;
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

// The GIF writer: colour table, header blocks and the LZW-coded image data.
//
// The LZW coder is the classic one of the GIF encoders: a 5003-slot open hash
// of (pixel, prefix) strings with a secondary probe, code widths growing from
// the initial width up to 12 bits, a clear code once 4096 codes are in use,
// and the codes packed into sub-blocks of 254 bytes.
#include "gifwr.h"

#include <array>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace gifwr {
namespace {

// Encodes indexed pixels as a GIF byte stream. WriteGIF wraps a FILE in a sink and fills a
// GifPicture; write_gif checks it, merges equal colours, writes the header and colour table, then
// runs the LZW coder. Coded bytes pass from the coder's packet through BufferedOutput to the sink.
// A failing sink does not stop the encoding: the failure is remembered and reported at the end.
// This string is shared by all calls and keeps the latest failure, since success does not clear
// it.
std::string last_error;

// A prime above 4096, so the table never fills and a probe with any nonzero step below it reaches
// every slot.
constexpr int kHashSize = 5003;
constexpr int kMaxBits = 12;
constexpr int kMaxMaxCode = 1 << kMaxBits;  // 4096
constexpr int kHashShift = 4;                // 8 minus the doublings from 5003 to 65536
// A sub-block's length is written as one byte, so this may not exceed 255.
constexpr size_t kPacketLimit = 254;
constexpr size_t kOutputBlock = 1 << 16;

// Collects bytes and hands them to the sink in large blocks.
class BufferedOutput {
public:
    explicit BufferedOutput(ByteSink &sink) : sink_(sink) { buffer_.reserve(kOutputBlock); }

    void put(uint8_t byte) {
        buffer_.push_back(byte);
        if (buffer_.size() >= kOutputBlock) flush();
    }
    void put(const uint8_t *bytes, size_t length) {
        buffer_.insert(buffer_.end(), bytes, bytes + length);
        if (buffer_.size() >= kOutputBlock) flush();
    }
    void put_text(const char *text) { put(reinterpret_cast<const uint8_t *>(text), std::strlen(text)); }
    // The low byte, then the high byte of a 16-bit value.
    void put_word(uint32_t value) {
        put(uint8_t(value & 0xFF));
        put(uint8_t((value >> 8) & 0xFF));
    }
    // The buffer is emptied even when the sink fails, so memory stays bounded and later writes
    // still go through; failed_ is never reset. There is no flush on destruction: the owner must
    // call this last, or the tail is lost.
    void flush() {
        if (!buffer_.empty() && !sink_.write(buffer_.data(), buffer_.size())) failed_ = true;
        buffer_.clear();
    }
    bool failed() const { return failed_; }

private:
    ByteSink &sink_;
    std::vector<uint8_t> buffer_;
    bool failed_ = false;
};

// Which written table index each input colour gets: equal colours share the
// index of the first of them.
struct ColourTable {
    std::array<uint8_t, 256> red{}, green{}, blue{};
    // Starts as zeros, so a pixel value at or beyond the number of colours is written as index 0.
    std::array<uint8_t, 256> index_map{};
    int count = 0;
    int bits = 1;  // the table holds 2^bits entries
};

// Numbers the distinct colours in order of first appearance. Colours A, A, B, B give the map 0, 0,
// 1, 1 and a count of 2. Expects 1 to 256 colours, which refusal() ensures.
ColourTable build_colour_table(const GifPicture &picture) {
    ColourTable table;
    for (int i = 0; i < picture.colours; ++i) {
        int found = -1;
        for (int j = 0; j < i; ++j) {
            if (picture.red[j] == picture.red[i] && picture.green[j] == picture.green[i] &&
                picture.blue[j] == picture.blue[i]) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            // The position found is an input index, not a table index: for the second B above it
            // is 2, while the written index is 1.
            table.index_map[i] = table.index_map[found];
        } else {
            table.index_map[i] = uint8_t(table.count);
            table.red[table.count] = picture.red[i];
            table.green[table.count] = picture.green[i];
            table.blue[table.count] = picture.blue[i];
            ++table.count;
        }
    }
    // Takes the smallest power of two that holds the count: 5 colours need 3 bits, and more than
    // 128 keep the 8 set here.
    table.bits = 8;
    for (int b = 1; b <= 7; ++b) {
        if ((1 << b) >= table.count) {
            table.bits = b;
            break;
        }
    }
    return table;
}

// The LZW coder with its bit packer and packet buffer.
class LzwCoder {
public:
    LzwCoder(BufferedOutput &out, const std::array<uint8_t, 256> &index_map)
        : out_(out), index_map_(index_map) {}

    // Extends the current string while the table knows it, else writes its code and stores the
    // longer string. Needs at least one pixel. With 3 initial bits, pixels 1, 1, 1, 1 give clear
    // 4, then 1, 6 (the pair 1 1), 1 and end 5.
    void compress(int initial_bits, const uint8_t *pixels, size_t count) {
        init_bits_ = initial_bits;
        n_bits_ = initial_bits;
        max_code_ = (1 << n_bits_) - 1;
        clear_code_ = 1 << (initial_bits - 1);
        eof_code_ = clear_code_ + 1;
        free_code_ = clear_code_ + 2;
        clear_flag_ = false;
        accumulator_ = 0;
        pending_bits_ = 0;
        packet_count_ = 0;
        code_table_.fill(0);

        int prefix = index_map_[pixels[0]];
        // Must precede the first lookup: the array starts as zeros, and 0 is the valid key of
        // pixel 0 after prefix 0. Empty slots hold -1.
        clear_hash();
        output_code(clear_code_);
        for (size_t p = 1; p < count; ++p) {
            const int c = index_map_[pixels[p]];
            const int32_t key = (int32_t(c) << kMaxBits) + prefix;
            // Both operands stay below 4096, so their exclusive or does too and is a valid slot
            // without a modulo.
            int i = (c << kHashShift) ^ prefix;
            if (hash_[i] == key) {
                prefix = code_table_[i];
                continue;
            }
            if (hash_[i] >= 0) {
                // Slot 0 needs its own step, as 5003 would lead back to the same slot.
                const int displacement = i == 0 ? 1 : kHashSize - i;
                bool found = false;
                do {
                    i -= displacement;
                    if (i < 0) i += kHashSize;
                    if (hash_[i] == key) {
                        found = true;
                        break;
                    }
                } while (hash_[i] >= 0);
                if (found) {
                    prefix = code_table_[i];
                    continue;
                }
            }
            output_code(prefix);
            prefix = c;
            // Here i is the empty slot where the search ended, so the new string can be stored
            // there directly.
            if (free_code_ < kMaxMaxCode) {
                code_table_[i] = uint16_t(free_code_++);
                hash_[i] = key;
            } else {
                clear_block();
            }
        }
        output_code(prefix);
        output_code(eof_code_);
    }

private:
    // Packs the code above the bits still waiting, lowest bit first. At most 7 bits wait on entry,
    // so with a 12-bit code 19 of the 32 are used.
    void output_code(int code) {
        accumulator_ &= (pending_bits_ >= 32 ? 0xFFFFFFFFu : ((1u << pending_bits_) - 1u));
        if (pending_bits_ > 0)
            accumulator_ |= uint32_t(code) << pending_bits_;
        else
            accumulator_ = uint32_t(code);
        pending_bits_ += n_bits_;
        while (pending_bits_ >= 8) {
            put_packet_byte(uint8_t(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            pending_bits_ -= 8;
        }
        // The width changes only after the code is packed, because a decoder's table runs one
        // entry behind. Starting at 3 bits, free_code_ goes from 6 to 8 with two stored strings;
        // the next code still takes 3 bits and later ones 4.
        if (free_code_ > max_code_ || clear_flag_) {
            if (clear_flag_) {
                n_bits_ = init_bits_;
                max_code_ = (1 << n_bits_) - 1;
                clear_flag_ = false;
            } else {
                ++n_bits_;
                // At 12 bits the limit is 4096, which free_code_ can reach but not pass, so the
                // width never becomes 13.
                max_code_ = n_bits_ == kMaxBits ? kMaxMaxCode : (1 << n_bits_) - 1;
            }
        }
        // The last partial byte goes out padded with zero bits, followed by the unfinished packet.
        if (code == eof_code_) {
            while (pending_bits_ > 0) {
                put_packet_byte(uint8_t(accumulator_ & 0xFF));
                accumulator_ >>= 8;
                pending_bits_ = pending_bits_ > 8 ? pending_bits_ - 8 : 0;
            }
            flush_packet();
        }
    }

    // The flag is set before the call so that the clear code itself still goes out at the old
    // width and the reset follows it.
    void clear_block() {
        clear_hash();
        free_code_ = clear_code_ + 2;
        clear_flag_ = true;
        output_code(clear_code_);
    }

    void clear_hash() { hash_.fill(-1); }

    void put_packet_byte(uint8_t byte) {
        packet_[packet_count_++] = byte;
        if (packet_count_ >= kPacketLimit) flush_packet();
    }

    void flush_packet() {
        if (packet_count_ == 0) return;
        out_.put(uint8_t(packet_count_));
        out_.put(packet_.data(), packet_count_);
        packet_count_ = 0;
    }

    BufferedOutput &out_;
    const std::array<uint8_t, 256> &index_map_;
    std::array<int32_t, kHashSize> hash_{};
    std::array<uint16_t, kHashSize> code_table_{};
    int init_bits_ = 0, n_bits_ = 0, max_code_ = 0;
    int clear_code_ = 0, eof_code_ = 0, free_code_ = 0;
    bool clear_flag_ = false;
    uint32_t accumulator_ = 0;
    int pending_bits_ = 0;
    std::array<uint8_t, 256> packet_{};
    size_t packet_count_ = 0;
};

// Returns the first reason against the picture, or null. The size limit comes from the 16-bit
// fields of the header.
const char *refusal(const GifPicture &picture) {
    if (picture.width == 0 || picture.height == 0) return "WriteGIF: picture has no pixel";
    if (picture.width > 0xFFFF || picture.height > 0xFFFF)
        return "WriteGIF: picture wider or higher than 65535 pixels";
    if (picture.colours < 1 || picture.colours > 256)
        return "WriteGIF: number of colours not between 1 and 256";
    if (!picture.pixels || !picture.red || !picture.green || !picture.blue)
        return "WriteGIF: no picture given";
    return nullptr;
}

}  // namespace

// All checks come before the first byte, so status 1 leaves the sink untouched.
int write_gif(ByteSink &sink, const GifPicture &picture) {
    if (const char *reason = refusal(picture)) {
        last_error = reason;
        return 1;
    }
    const ColourTable table = build_colour_table(picture);
    // GIF allows no code size below 2, so a two-colour table still uses 2. The coder gets one bit
    // more, for the clear and end codes.
    const int initial_code_size = table.bits == 1 ? 2 : table.bits;
    const bool has_comment = picture.comment && picture.comment[0] != '\0';

    BufferedOutput out(sink);
    out.put_text(has_comment ? "GIF89a" : "GIF87a");
    out.put_word(picture.width);
    out.put_word(picture.height);
    // Colour table present, 8 bits per primary, and the table size less one: 3 bits give 0xF2.
    out.put(uint8_t(0x80 | 0x70 | (table.bits - 1)));
    out.put(0);  // background colour index
    out.put(0);  // pixel aspect ratio
    for (int i = 0; i < (1 << table.bits); ++i) {
        if (i >= table.count) {
            const uint8_t black[3] = {0, 0, 0};
            out.put(black, 3);
        } else if (picture.colour_style == 1) {
            // The weights add up to 32, so the shift by 5 keeps white at 255; pure red becomes 87.
            const uint8_t grey =
                uint8_t((11 * table.red[i] + 16 * table.green[i] + 5 * table.blue[i]) >> 5);
            const uint8_t entry[3] = {grey, grey, grey};
            out.put(entry, 3);
        } else {
            const uint8_t entry[3] = {table.red[i], table.green[i], table.blue[i]};
            out.put(entry, 3);
        }
    }
    if (has_comment) {
        out.put(0x21);
        out.put(0xFE);
        const auto *text = reinterpret_cast<const uint8_t *>(picture.comment);
        // A comment of 600 bytes is split into 255, 255 and 90; the zero byte after the loop ends
        // it.
        for (size_t left = std::strlen(picture.comment); left > 0;) {
            const size_t n = left > 255 ? 255 : left;
            out.put(uint8_t(n));
            out.put(text, n);
            text += n;
            left -= n;
        }
        out.put(0);
    }
    out.put(0x2C);
    out.put_word(0);
    out.put_word(0);
    out.put_word(picture.width);
    out.put_word(picture.height);
    out.put(0x00);
    out.put(uint8_t(initial_code_size));

    auto coder = std::make_unique<LzwCoder>(out, table.index_map);
    // The largest product, 65535 squared, still fits in 32 bits.
    coder->compress(initial_code_size + 1, picture.pixels,
                    size_t(picture.width) * size_t(picture.height));
    out.put(0x00);
    out.put(0x3B);
    out.flush();
    if (out.failed()) {
        last_error = "unable to write GIF file";
        return -1;
    }
    return 0;
}

// The pointer holds only until the next error changes the string.
const char *error_text() { return last_error.c_str(); }

}  // namespace gifwr

namespace {

class StreamSink : public gifwr::ByteSink {
public:
    explicit StreamSink(FILE *stream) : stream_(stream) {}
    bool write(const uint8_t *bytes, size_t length) override {
        return std::fwrite(bytes, 1, length, stream_) == length;
    }

private:
    FILE *stream_;
};

}  // namespace

int WriteGIF(FILE *stream, uint8_t *pixels, int free_flag, int width, int height,
             const uint8_t *red, const uint8_t *green, const uint8_t *blue, int colours,
             int colour_style, const char *comment) {
    // Declared before the first return so that the pixels are freed on every path, refusals
    // included.
    struct FreeAtEnd {
        uint8_t *pixels;
        bool owned;
        ~FreeAtEnd() {
            if (owned) std::free(pixels);
        }
    } release{pixels, free_flag == 1};
    if (!stream) {
        gifwr::last_error = "WriteGIF: file not open for writing";
        return 1;
    }
    gifwr::GifPicture picture;
    picture.pixels = pixels;
    // Negative sizes become 0 and are refused, instead of wrapping to huge unsigned values.
    picture.width = width > 0 ? uint32_t(width) : 0;
    picture.height = height > 0 ? uint32_t(height) : 0;
    picture.red = red;
    picture.green = green;
    picture.blue = blue;
    picture.colours = colours;
    picture.colour_style = colour_style;
    picture.comment = comment;
    StreamSink sink(stream);
    const int status = gifwr::write_gif(sink, picture);
    if (status == 1) return 1;
    // The stream may hold bytes back, so a write error can first show here.
    std::fflush(stream);
    if (status != 0 || std::ferror(stream)) {
        gifwr::last_error = "unable to write GIF file";
        return -1;
    }
    return 0;
}

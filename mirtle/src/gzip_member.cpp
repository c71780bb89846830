/*
 * Inflates one gzip member from a file straight into a frame buffer and sorts the result into a
 * single outcome. The first two bytes are tested before zlib sees them; a loop then feeds inflate
 * piece by piece until the stream ends, fails or yields more than the frame holds. Bytes behind
 * the member are counted only once it has proved complete and of the right size, so an earlier
 * failure hides trailing data.
 */
#include "gzip_member.h"

#include <zlib.h>

#include <vector>

namespace mirtle {
namespace {

// An inflate stream that takes only gzip members and checks their trailers.
class GzipInflater {
public:
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer; the zeroed stream_
    // selects its default allocator.
    GzipInflater() { ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
    ~GzipInflater() {
        if (ok_) inflateEnd(&stream_);
    }
    // A copy would share zlib's internal state, and both destructors would end it.
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;
    bool ok() const { return ok_; }
    z_stream &stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

// The bytes of the file after its current position.
uint64_t bytes_left(std::FILE *file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file);
    return end > here ? uint64_t(end - here) : 0;
}

}  // namespace

MemberReading read_member(std::FILE *file, uint8_t *frame, uint32_t length, uint32_t piece) {
    MemberReading reading;
    std::vector<uint8_t> input(piece);
    size_t got = std::fread(input.data(), 1, input.size(), file);
    // zlib would only say "incorrect header check" of bytes that are no gzip data.
    if (got < 2 || input[0] != 0x1F || input[1] != 0x8B) {
        reading.outcome = std::ferror(file) ? MemberReading::kUnreadable : MemberReading::kNoGzip;
        return reading;
    }
    GzipInflater inflater;
    if (!inflater.ok()) {
        reading.outcome = MemberReading::kUnreadable;
        return reading;
    }
    z_stream &stream = inflater.stream();
    stream.next_in = input.data();
    stream.avail_in = uInt(got);
    stream.next_out = frame;
    stream.avail_out = length;
    // Once the frame is full, inflate goes on into one spare byte: the
    // trailer still has to be read, and any byte landing there is one too many.
    uint8_t spare = 0;
    bool into_spare = false;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            got = std::fread(input.data(), 1, input.size(), file);
            // A read error and the end of the data both arrive here; the ferror test after the
            // loop must come first to tell them apart.
            if (got == 0) break;
            stream.next_in = input.data();
            stream.avail_in = uInt(got);
        }
        if (stream.avail_out == 0 && !into_spare) {
            stream.next_out = &spare;
            stream.avail_out = 1;
            into_spare = true;
        }
        status = inflate(&stream, Z_NO_FLUSH);
        reading.produced = stream.total_out;
        // total_out counts the spare byte too, so a 100-byte frame stops at 101, which is not the
        // member's full size.
        if (reading.produced > length) {
            reading.outcome = MemberReading::kLong;
            return reading;
        }
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
            reading.zlib_message = stream.msg ? stream.msg : "";
            if (status == Z_MEM_ERROR) {
                reading.outcome = MemberReading::kUnreadable;
            } else if (reading.produced == length && stream.msg &&
                       (reading.zlib_message == "incorrect data check" ||
                        reading.zlib_message == "incorrect length check")) {
                reading.outcome = MemberReading::kCheckFailed;
            } else {
                // Also reached with the frame full when zlib reports something other than a
                // trailer mismatch; damaged marks that case.
                reading.outcome = MemberReading::kShort;
                reading.damaged = true;
            }
            return reading;
        }
    }
    if (std::ferror(file)) {
        reading.outcome = MemberReading::kUnreadable;
        return reading;
    }
    if (status != Z_STREAM_END) {
        reading.outcome = reading.produced < length ? MemberReading::kShort : MemberReading::kNoTrailer;
        return reading;
    }
    if (reading.produced < length) {
        reading.outcome = MemberReading::kShort;
        return reading;
    }
    const uint64_t member_length = stream.total_in;
    uint64_t after = stream.avail_in;
    uint8_t first_after = after > 0 ? stream.next_in[0] : 0;
    if (after == 0) {
        // The padding test needs this byte's value, and reading it moves the file on, so
        // bytes_left does not count it again.
        const int next = std::fgetc(file);
        if (next != EOF) first_after = uint8_t(next), after = 1;
    }
    after += bytes_left(file);
    // A 101-byte member plus one zero byte passes; after a 100-byte member the same zero is
    // trailing data.
    const bool padding = after == 1 && first_after == 0 && member_length % 2 == 1;
    if (after > 0 && !padding) {
        reading.outcome = MemberReading::kTrailing;
        reading.trailing = after;
    }
    return reading;
}

}  // namespace mirtle

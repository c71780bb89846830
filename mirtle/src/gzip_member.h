// One frame's coded data as exactly one gzip member: inflated from a file
// into the frame and checked whole, trailer included.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace mirtle {

// What reading a member into a frame found.
struct MemberReading {
    enum Outcome {
        kExact,        // the frame's bytes, CRC and length verified, nothing after
        kNoGzip,       // the data do not start a gzip member
        kShort,        // fewer bytes than the frame (produced says how many)
        kLong,         // more bytes than the frame
        kNoTrailer,    // the frame's bytes, but the data end before the member's CRC and length
        kCheckFailed,  // the CRC or the length in the trailer does not match
        kTrailing,     // more data after the member (trailing says how many bytes)
        kUnreadable,   // the file could not be read, or zlib had no memory
    };
    Outcome outcome = kExact;
    uint64_t produced = 0;   // bytes the member gave, as far as it was read
    uint64_t trailing = 0;   // bytes after the member
    bool damaged = false;    // kShort: zlib found the deflate data broken
    std::string zlib_message;
};

// Inflates the gzip member that fills `file` (read in pieces of `piece`
// bytes) into `frame`, which holds `length` bytes. One zero byte after a
// member of odd length is the padding of a DICOM item and is allowed.
MemberReading read_member(std::FILE *file, uint8_t *frame, uint32_t length, uint32_t piece);

}  // namespace mirtle

// Reading DICOM files into element trees.
//
// Accepted inputs: a 128-byte preamble with "DICM" and a file meta header;
// "DICM" and a meta header without preamble; a raw data set without either
// (ACR-NEMA style), whose encoding is found from its first element. The meta
// header is explicit VR little endian (implicit VR is tolerated). The data set
// is read in the transfer syntax that (0002,0010) names: implicit VR little
// endian, explicit VR little or big endian, or any encapsulated syntax
// (explicit VR little endian). When the first data set element shows the
// other VR form than the one named, the data set is read in the form it has.
// A deflated data set is inflated into a temporary file that the object owns
// and removes when freed (at once when no pixel data refer to it); the tree
// and its pixel bytes are then explicit VR little endian.
//
// The tree: meta elements and data set elements at the top level in file
// order; sequences hold item nodes (FFFE,E000) that hold their elements;
// delimiters are not kept. Every value is a malloc'd copy in host byte order
// (big-endian files swapped by VR) followed by one zero byte. A node's `vr` is
// the dictionary code of its tag (-1 when unknown), `vr_text` the two letters
// read in explicit VR, or "SQ" for a sequence found in implicit VR. Sequence
// and item nodes keep the length read (0xFFFFFFFF undefined, also flagged
// NODE_UNDEFINED_LENGTH) and have no value. Sequences are recognised by their
// VR, by the dictionary (implicit VR), and by an undefined length (UN or
// implicit VR: the items are read as implicit VR little endian for UN). A
// defined-length value of a tag whose VR the dictionary does not know stays
// bytes in implicit VR, even when they start like an item: it is written back
// byte for byte, as other toolkits do. Pixel data at any depth get a
// descriptor (see pixel_descriptor.h).
//
// One file, one data set. Messages may follow each other in a file (ACR-NEMA
// images written one after the other): the next one begins with its command
// group (0000) or identifying group (0008), either after the image's pixel
// data or, as that group's length, after a higher group. Only the first is
// read. Zero bytes from some top-level element position to the end of the
// file are padding. No level holds two elements of one tag: of a tag repeated
// within a message the later element is kept. Each of these is a warning.
//
// Limits against hostile files: every length is checked against the bytes
// that remain before anything is allocated or read; sequences nest at most
// MAX_SEQUENCE_DEPTH deep; a failure leaves no object behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velmor.h"

namespace velmor {

constexpr int MAX_SEQUENCE_DEPTH = 64;
// Elements and items one read may build. Each costs about a hundred bytes of
// memory for as little as eight bytes of file, and a deflated data set of a
// few hundred kilobytes can inflate to millions of empty elements; no real
// object comes near this many.
constexpr size_t MAX_ELEMENTS = size_t(1) << 22;
// Pieces (native frames and fragments) of all pixel data descriptors of one
// read. One real image holds at most 65535; a hostile file could otherwise
// put a pixel data element claiming 65535 frames into each of thousands of
// items, at 12 bytes a piece.
constexpr size_t MAX_PIXEL_PIECES = size_t(1) << 20;

struct ReadResult {
    DicomObject *object = nullptr; // owned by the caller on success
    bool has_meta_header = false;
    int32_t meta_ts = -1;          // -1 without meta header
    int32_t dataset_ts = -1;
    std::string ts_uid;            // as read from (0002,0010), else the syntax found
    std::string error;             // why the read failed
    // What the read passed over or merged (a second message, padding, a
    // repeated tag): for the log, at warning level.
    std::vector<std::string> warnings;
};

// Reads the bytes of a whole file. `file_name` is what descriptors name. A
// file of more than `max_elements` elements and items fails.
bool read_dicom_bytes(const AppData *app, const uint8_t *data, size_t size,
                      const std::string &file_name, ReadResult *result,
                      size_t max_elements = MAX_ELEMENTS);

// Maps the file and reads it.
bool read_dicom_file(const AppData *app, const char *path, ReadResult *result);

}  // namespace velmor

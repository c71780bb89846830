// The value of a pixel data element (7FE0,0010): a PixelDataDescriptor that
// names where the pixel bytes lie in the file instead of holding them.
//
// What an imported object's descriptors hold:
// - file_name: the path the object was imported from, as the caller gave it.
// - Native pixel data: offset and length of the value in the file; one piece
//   per frame (position offset + (n-1) x frame length, length frame length,
//   cut at the end of the value; a frame wholly past the end is a piece of
//   length 0). Without a usable frame length (rows, columns or bits missing)
//   there is one piece holding the whole value.
// - Encapsulated pixel data: offset of the first item (the basic offset
//   table) and length of the whole encapsulated value up to and including
//   its sequence delimiter, so a writer can copy it verbatim; one piece per
//   fragment (item header excluded). Fragment frame numbers come from the
//   basic offset table when it holds one entry per frame, starts at 0, rises
//   strictly and names only item starts; otherwise from the count when
//   there are as many fragments as frames (one each) or one frame (all in
//   frame 1); otherwise a fragment that starts with a JPEG or JPEG 2000 start
//   marker starts the next frame, and when those starts do not number the
//   frames exactly, fragments are numbered one per frame with the last frame
//   taking the rest.
// - Pixel data of defined length under a compressed syntax: in an item (an
//   icon) native explicit VR little endian bytes, described as above; at the
//   top level under the compressed syntax with no piece at all, so that no
//   frame is read from them (their bytes are neither fragments nor samples).
// - The element node's length is the descriptor's size (136 + 12 x pieces);
//   the number of pixel bytes is the descriptor's `length`.
// - image: filled from the data set (or item) that holds the pixel data;
//   `kind` and `word2` are 0, frames is 1 when (0028,0008) is absent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmor.h"

namespace velmor {

struct PixelFragment {
    uint64_t position = 0;    // first byte of the fragment's data in the file
    uint32_t length = 0;
    uint64_t item_offset = 0; // its item tag, counted from the first fragment's item tag
    bool starts_image = false; // begins with a JPEG / JPEG 2000 start marker
};

// Where the pixel bytes of one (7FE0,0010) element were found while reading.
struct PixelSource {
    ElementNode *node = nullptr;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool encapsulated = false;
    std::vector<uint32_t> offset_table; // basic offset table entries
    std::vector<PixelFragment> fragments;
    int32_t ts_code = TS_IMPLICIT_VR_LITTLE_ENDIAN;
    std::string ts_uid;
};

// Builds the descriptor for `source` and makes it the node's value.
// Returns false with *error set when it cannot be described.
bool attach_pixel_descriptor(const PixelSource &source, const std::string &file_name,
                             std::string *error);

// What a data set level says about its image: described once per level.
struct ImageFacts {
    const ElementNode *level = nullptr;
    ImageDescription image{};
    uint16_t samples_per_pixel = 1;
};
ImageFacts image_facts(const ElementNode *level);
bool attach_pixel_descriptor(const PixelSource &source, const ImageFacts &facts,
                             const std::string &file_name, std::string *error);

// A copy of a descriptor in one malloc'd block: pieces and file name live in
// the same block, so one free() (D_Free) releases all. Null when memory runs out.
PixelDataDescriptor *copy_pixel_descriptor(const PixelDataDescriptor *descriptor);

// Fills an ImageDescription from the elements of one data set level.
void describe_image(const ElementNode *level, ImageDescription *image);

// rows x columns x samples per pixel x bits allocated / 8 (rounded up for
// bit-packed data), 0 when it is not known or does not fit in 32 bits.
uint32_t frame_length_of(const ImageDescription &image, uint16_t samples_per_pixel,
                         bool encapsulated = false);

}  // namespace velmor

// Writing an element tree as a DICOM file: the state of one write and the
// steps that the writer's files share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velmor.h"
#include "velmor_support/output_file.h"

namespace velmor {

// The encoding the elements are written in at the moment (meta header or data set).
struct Encoding {
    bool explicit_vr = false;
    bool big_endian = false;
};

// What the pixel-related elements of one data set level say; nested levels
// inherit what they do not say themselves.
struct LevelFacts {
    uint16_t bits_allocated = 0;
    uint16_t pixel_representation = 0;
};

// Where a pixel data element's bytes went in the new file: when the file
// replaced is the one the object reads its pixels from, the object's
// descriptor is pointed at the new bytes after the write.
struct Relocation {
    ElementNode *node = nullptr;
    int32_t code = 0;
    std::string uid;
    uint64_t offset = 0;
    uint64_t length = 0;
    std::vector<PixelPiece> pieces;
};

struct WriteContext;

// The record offsets of a media storage directory being written
// (writer_directory.cpp): which record each offset named as read, where each
// record's item now starts, and where each offset's value went.
class DirectoryLayout {
public:
    // Null when the object is no media storage directory.
    static std::unique_ptr<DirectoryLayout> of(const DicomObject *object);
    // An item about to be written at `position`.
    void note_item(const ElementNode *item, uint64_t position);
    // An element just written, ending at `end`.
    void note_element(const ElementNode *node, uint64_t end);
    // Writes each offset noted as the position of the record it names.
    bool patch(WriteContext &ctx) const;

private:
    struct Patch {
        uint64_t position;         // of the 4-byte value
        const ElementNode *target; // the record named, or null
    };
    std::unordered_map<const ElementNode *, uint64_t> record_positions_;
    std::unordered_map<const ElementNode *, const ElementNode *> targets_;
    std::vector<Patch> patches_;
};

struct WriteContext {
    AppData *app = nullptr;
    IOObject *io = nullptr;
    DicomObject *object = nullptr;
    velmor_support::OutputFile *out = nullptr;
    Encoding encoding;
    int32_t dataset_code = 0;   // 0, 1, 2, or 3 encapsulated
    std::string target_uid;     // the transfer syntax written into (0002,0010)
    std::vector<uint8_t> scratch;
    std::vector<Relocation> relocations;
    DirectoryLayout *directory = nullptr;  // set while a directory is written
};

// Element headers and values in the current encoding.
bool write_tag(WriteContext &ctx, uint16_t group, uint16_t element);
bool write_u16(WriteContext &ctx, uint16_t value);
bool write_u32(WriteContext &ctx, uint32_t value);
// Overwrites four bytes written earlier with a 32-bit value.
bool patch_u32(WriteContext &ctx, uint64_t position, uint32_t value);
// Tag, VR (explicit VR only) and length. `vr` is two letters, or null for
// items and delimiters.
bool write_element_header(WriteContext &ctx, uint16_t group, uint16_t element, const char *vr,
                          uint32_t length);
// The two letters a node is written with in explicit VR.
std::string resolve_vr(const WriteContext &ctx, const ElementNode *node, const LevelFacts &facts);
// A whole non-sequence element: host-order value converted and padded to even.
bool write_value_element(WriteContext &ctx, const ElementNode *node, const std::string &vr);

// The pixel data element of a descriptor node, by the write's data-set code.
bool write_pixel_element(WriteContext &ctx, const ElementNode *node, const LevelFacts &facts);

// Remembers where a descriptor's bytes went, when its file is the target.
void note_relocation(WriteContext &ctx, Relocation relocation);
// Points the descriptors of the replaced file at their bytes in the new one.
void apply_relocations(WriteContext &ctx);

// A text value without its trailing blanks and zero bytes (empty for none).
std::string trimmed_text(const ElementNode *node);

// Reports a failure of the write (logged once by the caller).
void write_failed(WriteContext &ctx, const std::string &message);

}  // namespace velmor

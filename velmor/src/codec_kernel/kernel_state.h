// The library's side of a codec handle (KernelPrivate) and the kernel calls
// that the writer and the built-in codecs use beyond the public ones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velmor.h"

namespace velmor {

// Receives each coded fragment of a coding run (frame number, bytes, length);
// returns false to fail the run.
using FragmentSink = std::function<bool(uint16_t frame, const uint8_t *bytes, uint32_t length)>;

struct CodedPiece {
    uint16_t frame = 0;
    std::vector<uint8_t> bytes;
};

// Opens a handle on a copy of the descriptor. With `coder_uid` null the handle's
// codec is the latest decoder of the pixel bytes' UID; otherwise it is the
// latest coder of `coder_uid` (a coding run). `fallback_uid` names the pixel
// bytes' syntax when the descriptor names none. Returns 0 on success (also when
// no codec serves: the handle's codec is then null).
int16_t open_kernel(KernelPrivate **handle, const AppData *app,
                    const PixelDataDescriptor *descriptor, const std::string &fallback_uid,
                    const std::string *coder_uid);

// Where PutCodedFragment sends fragments; without a sink they are collected.
void set_fragment_sink(KernelPrivate *handle, FragmentSink sink);
// The fragments collected so far (no sink set).
const std::vector<CodedPiece> &collected_fragments(const KernelPrivate *handle);

// Reads the raw (file-order) bytes of native frame n into `out` (frame length
// bytes); false when the frame lies beyond the pixel bytes or the file.
bool read_native_frame_raw(KernelPrivate *handle, int32_t n, uint8_t *out);
// Reads native frame n in host order into `out` (frame length bytes).
bool read_native_frame_host(KernelPrivate *handle, int32_t n, uint8_t *out);
// The first piece of frame n of the handle's descriptor, or null.
const PixelPiece *first_piece_of_frame(const KernelPrivate *handle, uint16_t n);
// The transfer-syntax code and UID of the handle's pixel bytes.
int32_t kernel_source_code(const KernelPrivate *handle);
const std::string &kernel_source_uid(const KernelPrivate *handle);

// Largest frame the kernel hands out; larger frames are refused rather than
// allocated, whatever a file claims.
constexpr uint32_t kMaxFrameBytes = 1u << 30;

}  // namespace velmor

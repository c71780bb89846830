// Deflated data sets: the data set after the meta header is one raw deflate
// stream. It is inflated into a temporary file, so that the reader can map it
// like any file and pixel descriptors can name where their bytes lie; the
// object that refers to it removes the file when it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velmor_support/removed_on_signal.h"

namespace velmor {

// Largest inflated data set accepted (offsets in descriptors are 32-bit).
constexpr uint64_t MAX_INFLATED_SIZE = uint64_t(2) << 30;

// Inflates `size` bytes of raw deflate data into a new temporary file and
// sets *path to it; `on_signal` holds the name from the moment the file is
// made. Returns false with *error set (and no file left) when the stream is
// damaged, too large, or the file cannot be written.
bool inflate_to_temporary_file(const uint8_t *data, size_t size, std::string *path,
                               velmor_support::RemovedOnSignal *on_signal, std::string *error);

}  // namespace velmor

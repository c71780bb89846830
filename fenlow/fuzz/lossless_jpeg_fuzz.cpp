// The lossless JPEG decoder on arbitrary streams, and the coder on whatever
// it decodes: a stream is refused or decoded, never read out of bounds, and a
// decoded image codes and decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lossless_decoder.h"
#include "lossless_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    fenlow::GreyImage image;
    std::string error;
    if (!fenlow::decode_lossless(bytes, &image, &error)) return 0;
    if (image.max_value > 255 && image.max_value != 65535) image.max_value = 65535;
    const std::vector<uint8_t> coded = fenlow::encode_lossless(image);
    fenlow::GreyImage back;
    if (!fenlow::decode_lossless(coded, &back, &error) || back.samples != image.samples) std::abort();
    return 0;
}

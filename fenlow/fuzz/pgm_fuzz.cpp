// The PGM reader of the lossless JPEG coder on arbitrary files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grey_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fenlow::GreyImage image;
    std::string error;
    if (fenlow::parse_pgm(std::vector<uint8_t>(data, data + size), &image, &error) &&
        fenlow::pgm_bytes(image).size() < image.samples.size())
        __builtin_trap();
    return 0;
}

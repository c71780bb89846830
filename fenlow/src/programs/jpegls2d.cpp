// jpegls2d -i<jpeg> -o<pgm>: decodes a lossless JPEG grey frame into a PGM file.
#include "grey_image.h"
#include "lossless_decoder.h"
#include "program_files.h"

namespace {

bool decode(std::vector<uint8_t> in, std::vector<uint8_t> *out, std::string *error) {
    fenlow::GreyImage image;
    if (!fenlow::decode_lossless(in, &image, error)) return false;
    *out = fenlow::pgm_bytes(image);
    return true;
}

}  // namespace

int main(int argc, char **argv) { return fenlow::run_program("jpegls2d", argc, argv, decode); }

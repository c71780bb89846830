// jpegls2e -i<pgm> -o<jpeg>: codes a grey PGM frame as lossless JPEG.
#include "grey_image.h"
#include "lossless_encoder.h"
#include "program_files.h"

namespace {

bool encode(std::vector<uint8_t> in, std::vector<uint8_t> *out, std::string *error) {
    fenlow::GreyImage image;
    if (!fenlow::parse_pgm(in, &image, error)) return false;
    // The file's bytes are not needed beside the samples while coding.
    std::vector<uint8_t>().swap(in);
    *out = fenlow::encode_lossless(image);
    return true;
}

}  // namespace

int main(int argc, char **argv) { return fenlow::run_program("jpegls2e", argc, argv, encode); }

// Fuzzes the parsers of velmor1 that read untrusted text: codec map files,
// PGM frame files and streams, and option strings. The first input byte
// chooses the parser; the rest is its input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "velmor1.h"

namespace {

// A relative name, so the file lies in the working directory; each input that goes through it
// replaces the one before.
const char *kFile = "velmor1_fuzz_input.tmp";

bool write_input(const uint8_t *data, size_t size) {
    std::FILE *file = std::fopen(kFile, "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    // Closing comes first so that a short write still releases the file; its result counts because
    // buffered bytes may fail only when flushed.
    return std::fclose(file) == 0 && ok;
}

void fuzz_codec_map(const uint8_t *data, size_t size) {
    if (!write_input(data, size)) return;
    CodecMap map;
    initCodecMap(&map);
    loadCodecMapFile(&map, kFile);
    // Looks up the UIDs and codec names just parsed, so the lookups run on loaded text too.
    for (int32_t i = 0; i < map.count; ++i) {
        getNameForUID(&map, map.entries[i]->uid);
        getLibForName(&map, map.entries[i]->codec);
    }
    freeCodecMap(&map);
}

void fuzz_pgm(const uint8_t *data, size_t size) {
    if (size < 3) return;
    ImageDescription image{};
    // The remainder keeps both sizes within 0..16, so empty images occur as well.
    image.rows = data[0] % 17;
    image.columns = data[1] % 17;
    const uint16_t bits[] = {1, 8, 12, 16, 32};
    image.bits_allocated = bits[data[2] % 5];
    // The third byte serves twice: 0x83 (131) gives 131 % 5 = 1, so 8 bits, and its top bit sets
    // swap to 1.
    const int32_t swap = data[2] >> 7;
    data += 3;
    size -= 3;
    if (!write_input(data, size)) return;
    // A frame exactly as large as the description asks: any overrun is a finding.
    const size_t bytes_per_sample = image.bits_allocated > 8 ? 2 : 1;
    std::vector<uint8_t> buffer(size_t(image.rows) * image.columns * bytes_per_sample + 1);
    FrameBuffer frame{};
    frame.buffer = buffer.data();
    frame.length = uint32_t(buffer.size() - 1);
    loadFrameFromPGMFile(&image, &frame, kFile);

    // Parses the same file again through the stream interface, row by row, discarding the output.
    std::FILE *in = std::fopen(kFile, "rb");
    std::FILE *out = std::fopen("/dev/null", "wb");
    if (in && out) {
        std::vector<uint8_t> row(size_t(image.columns) * bytes_per_sample + 1);
        loadPGM(in, out, int32_t(bytes_per_sample), swap, image.rows, image.columns,
                row.data());
    }
    if (in) std::fclose(in);
    if (out) std::fclose(out);
}

void fuzz_options(const uint8_t *data, size_t size) {
    if (size < 1) return;
    const bool command_line = data[0] & 1;
    // The copy adds the terminator that raw input lacks; a zero byte inside the text ends it
    // early.
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    OPTS table;
    // Success returns the table's address, so only a negative result is a failure.
    if (command_line ? initOPTS_L1(&table, "abcmfi") < 0 : initOPTS_L2(&table, "mfci") < 0) return;
    reinitOPTS(&table);
    char **names = nullptr;
    char **values = nullptr;
    const int32_t count = buildoptstable(&table, text.c_str(), &names, &values);
    // The joined text is the caller's to free, while names and values belong to the table and must
    // be used before freeOPTS.
    if (count > 0) std::free(gettabbedoptsstr(names, values, count, nullptr, nullptr));
    freeOPTS(&table);
    PNGPrivate settings;
    setPNGPrivate(&settings, text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    // A first byte of 4 gives 4 % 3 = 1, the PGM parsers, which need three more bytes for their
    // description.
    switch (data[0] % 3) {
        case 0: fuzz_codec_map(data + 1, size - 1); break;
        case 1: fuzz_pgm(data + 1, size - 1); break;
        default: fuzz_options(data + 1, size - 1); break;
    }
    return 0;
}

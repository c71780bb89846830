// libFuzzer target: any bytes parsed as an ACR-NEMA definition file, then
// looked up and listed as rows, and the dictionary freed again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "acrnema.h"

namespace {

std::string input_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    input_path = "/tmp/acr_def_fuzz_" + std::to_string(getpid()) + ".def";
    std::atexit([] { std::remove(input_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = std::fopen(input_path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    acr_def_parse(input_path.c_str(), int16_t(size % 2));
    const int32_t count = acr_def_count();
    for (int32_t i = 0; i < count; ++i) {
        AcrRow row = {};
        if (acr_def_entry_text(i, &row) == 0) {
            int32_t vr;
            acr_def_vr(uint16_t(acr_def_main_table()->entries[i].tag >> 16),
                       uint16_t(acr_def_main_table()->entries[i].tag), &vr);
            (void)acr_is_multi(row.tag);
        }
    }
    acr_def_free();
    return 0;
}

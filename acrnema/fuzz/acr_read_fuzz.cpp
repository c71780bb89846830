// libFuzzer target: any bytes read as an ACR-NEMA file. A file read is also
// walked as text rows and saved in the byte order the first byte chooses, so
// the tree, the text access and the save see every object the reader builds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "acrnema.h"

#ifndef ACRNEMA_DEF_FILE
#define ACRNEMA_DEF_FILE "acr.def"
#endif

namespace {

std::string input_path;
std::string output_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    acr_def_parse(ACRNEMA_DEF_FILE, 1);
    const std::string base = "/tmp/acr_read_fuzz_" + std::to_string(getpid());
    input_path = base + ".acr";
    output_path = base + "_out.acr";
    std::atexit([] { std::remove(input_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = std::fopen(input_path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    AcrObject *object = nullptr;
    if (acr_object_read(input_path.c_str(), &object) == 0 && object) {
        AcrElement *element = nullptr;
        acr_first_element(object, &element);
        while (element) {
            AcrRow row = {};
            if (acr_element_text(element, &row) == 0) std::free(row.value);
            acr_next_element(object, &element);
        }
        acr_set_type(size ? data[0] & 3 : 2);
        acr_object_write(object, output_path.c_str(), 0);
        acr_modify_text(object, "0028 0010", "1\\2");
        acr_delete_text(object, "0008 0010");
    }
    acr_object_free(&object);
    std::remove(output_path.c_str());
    return 0;
}

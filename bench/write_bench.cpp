// Benchmark driver: imports a DICOM file and writes it in another transfer
// syntax (0 implicit VR little endian, 1 explicit VR little endian, 2 explicit
// VR big endian), with meta header. Exit status 0 on success.
#include <cstdio>
#include <cstdlib>

#include "velmor.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_bench <input> <output> <0|1|2>\n");
        return 2;
    }
    AppData app{};
    IOObject io;
    init_AppData(&app, "write_bench", "1", nullptr);
    InitTagDef(&app, 0);
    native_LibraryInit(&app, nullptr);
    init_IOObject(&io);
    if (DO_importObjectFromFile(&app, argv[1], &io) != 0) return 1;
    io.meta_header = 1;
    io.copy_pixel_data = 1;
    io.dataset_ts_write = std::atoi(argv[3]);
    const int status = DO_copyObjectToFile(&app, &io, argv[2]);
    DO_closeObject(&io);
    DoneTagDef(&app);
    done_AppData(&app);
    return status == 0 ? 0 : 1;
}

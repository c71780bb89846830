// Imports one DICOM file through the core library and exits: the whole
// process that bench/import_bench.sh times against dcmdump.
#include <cstdio>

#include "velmor.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: import_bench <file>\n");
        return 2;
    }
    AppData app{};
    init_AppData(&app, "import_bench", "1", nullptr);
    if (InitTagDef(&app, 0) != 0) return 3;
    IOObject io;
    init_IOObject(&io);
    const int status = DO_importObjectFromFile(&app, argv[1], &io);
    DO_closeObject(&io);
    DoneTagDef(&app);
    done_AppData(&app);
    return status ? 1 : 0;
}

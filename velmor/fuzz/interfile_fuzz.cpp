// libFuzzer target: any bytes read as an Interfile header, checked, translated
// and written, beside a small image data file "d.img" (4096 bytes) that the
// header may name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "velmor.h"

namespace {

struct Records {
    AppData app{};
    IAppData iapp{};
    // init_AppData comes first because the calls after it work on the record it sets up.
    Records() {
        init_AppData(&app, "fuzz", "2.3", nullptr);
        InitTagDef(&app, 0);
        native_LibraryInit(&app, nullptr);
        interfile_LibraryInit(&app, nullptr);
        init_IAppData(&iapp, "fuzz", "2.3", nullptr);
        if (InitINTERFILEdef(&iapp) != 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Built on the first input and kept for all later ones, so the definitions load once per
    // process.
    static Records records;
    const std::string &dir = fuzz_support::scratch_directory("interfile_fuzz");
    static bool data_written = false;
    if (!data_written) {
        std::vector<uint8_t> image(4096);
        // The cast keeps the low byte: index 37 gives 259, stored as 3.
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
        if (!fuzz_support::write_input(dir + "/d.img", image.data(), image.size())) std::abort();
        data_written = true;
    }
    // The header is rewritten for each input in the directory of d.img, since a data file is
    // looked for beside its header.
    const std::string header = dir + "/h.hdr";
    if (!fuzz_support::write_input(header, data, size)) return 0;

    InterfileNode *tree = nullptr;
    // The order matters: the check finds the data file that the compile step reads, and a failed
    // read skips both.
    if (readinterfileheader(&records.iapp, &tree, header.c_str()) == 0 && checkinterfileheader(tree) == 0) {
        IOObject io;
        init_IOObject(&io);
        if (DO_openObject(&io) == 0 && QUENBY_compile(&records.app, io.object, tree) == 0)
            DO_copyObjectToFile(&records.app, &io, (dir + "/out.dcm").c_str());
        DO_closeObject(&io);
    }
    // Reached after a failed read or check as well, so tree starts as null.
    doneinterfile(&tree);
    return 0;
}

// libFuzzer target: any bytes imported as a DICOM file, then listed whole
// (sorting, every element line, every value text) into /dev/null, with all
// columns and with some switched off, and each value also printed into a
// line buffer far too small for it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing.h"
#include "fuzz_scratch.h"
#include "velmor.h"

namespace {

struct Session {
    AppData app{};
    std::string directory;
    std::string input;
    FILE *sink = nullptr;
};


Session *session_instance = nullptr;


// One dictionary, one scratch directory and one sink per fuzzing process.
Session &session() {
    if (!session_instance) {
        auto *s = new Session;
        init_AppData(&s->app, "listing_fuzz", "1", nullptr);
        if (InitTagDef(&s->app, 0) != 0) std::abort();
        s->directory = fuzz_support::scratch_directory("listing_fuzz");
        s->input = s->directory + "/input.dcm";
        s->sink = std::fopen("/dev/null", "w");
        if (!s->sink) std::abort();
        session_instance = s;
    }
    return *session_instance;
}

void print_small(AppData *app, const ElementNode *level, std::size_t size) {
    char line[64];
    for (const ElementNode *node = level->child; node; node = node->next) {
        line[0] = '\0';
        print_element_value(app, node, line, size);
        print_small(app, node, size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Session &s = session();
    if (!fuzz_support::write_input(s.input, data, size)) return 0;

    IOObject io;
    init_IOObject(&io);
    if (DO_importObjectFromFile(&s.app, s.input.c_str(), &io) != 0) return 0;

    lorvat::ListingContext context;
    context.app = &s.app;
    context.io = &io;
    context.out = s.sink;
    lorvat::listObject(context, "");
    lorvat::listObject(context, "-gc -vl -un");
    if (io.object && io.object->root) {
        const std::size_t small = size ? 1 + data[size - 1] % 48 : 1;
        print_small(&s.app, io.object->root, small);
    }
    DO_closeObject(&io);
    return 0;
}

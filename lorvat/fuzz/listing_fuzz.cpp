// libFuzzer target: any bytes imported as a DICOM file, then listed whole
// (sorting, every element line, every value text) into /dev/null, with all
// columns and with some switched off, and each value also printed into a
// line buffer far too small for it.
#include <ftw.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing.h"
#include "velmor.h"

namespace {

struct Session {
    AppData app{};
    std::string directory;
    std::string input;
    FILE *sink = nullptr;
};

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return std::remove(path);
}

Session *session_instance = nullptr;

void remove_directory() {
    if (session_instance && !session_instance->directory.empty())
        nftw(session_instance->directory.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
}

// One dictionary, one scratch directory and one sink per fuzzing process.
Session &session() {
    if (!session_instance) {
        auto *s = new Session;
        init_AppData(&s->app, "listing_fuzz", "1", nullptr);
        if (InitTagDef(&s->app, 0) != 0) std::abort();
        char pattern[] = "/tmp/listing_fuzz.XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        s->directory = pattern;
        s->input = s->directory + "/input.dcm";
        s->sink = std::fopen("/dev/null", "w");
        if (!s->sink) std::abort();
        session_instance = s;
        std::atexit(remove_directory);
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
    FILE *file = std::fopen(s.input.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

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

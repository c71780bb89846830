// Timing helper of bench/acr_bench.sh: reads an ACR-NEMA file and optionally
// saves it in a byte-order type; prints the milliseconds of each step and the
// peak resident memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "acrnema.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: acr_bench <in> [<out> <type>]\n");
        return 2;
    }
    using clock = std::chrono::steady_clock;
    acr_def_load(0);
    const auto start = clock::now();
    AcrObject *object = nullptr;
    if (acr_object_read(argv[1], &object) != 0) {
        std::fprintf(stderr, "read failed: %s\n", argv[1]);
        return 1;
    }
    const auto read = clock::now();
    if (argc >= 4) {
        acr_set_type(std::atoi(argv[3]));
        if (acr_object_write(object, argv[2], 0) != 0) {
            std::fprintf(stderr, "save failed: %s\n", argv[2]);
            return 1;
        }
    }
    const auto saved = clock::now();
    acr_object_free(&object);
    acr_def_free();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](auto a, auto b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::printf("%.1f %.1f %ld\n", ms(start, read), ms(read, saved), usage.ru_maxrss);
    return 0;
}

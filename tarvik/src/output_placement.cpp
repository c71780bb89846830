#include "output_placement.h"

#include <cstdio>
#include <cstring>

namespace tarvik {

bool place_output(velmor_support::OutputFile &file, const char *what, const std::string &name,
                  bool run_failed) {
    // A file that could not be opened was reported by the step that opened it.
    if (!file.is_open()) return !file.failed();
    if (run_failed && file.replaces_existing() && !file.failed()) {
        file.abandon();
        std::fprintf(stderr, "%s: left as it was, since the run failed\n", name.c_str());
        return true;
    }
    if (file.commit()) return true;
    std::fprintf(stderr, "Error: Could not write output %s file %s: %s\n", what, name.c_str(),
                 std::strerror(file.error_number()));
    return false;
}

}  // namespace tarvik

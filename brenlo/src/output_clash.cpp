#include "output_clash.h"

#include <vector>

#include "velmor_support/same_file.h"

namespace brenlo {

std::string find_output_clash(const ConversionFiles &files) {
    const struct {
        const std::string *name;
        const char *role;
    } roles[] = {{&files.input, "input file"},
                 {&files.command_file, "command file"},
                 {&files.output, "output file"},
                 {&files.log, "log file"}};
    for (size_t i = 0; i < std::size(roles); ++i) {
        for (size_t j = i + 1; j < std::size(roles); ++j) {
            const std::string &a = *roles[i].name;
            const std::string &b = *roles[j].name;
            if (a.empty() || b.empty() || !velmor_support::same_file(a, b)) continue;
            return a + ": the " + roles[i].role + " and the " + roles[j].role +
                   " are the same file; nothing converted\n";
        }
    }
    return std::string();
}

}  // namespace brenlo

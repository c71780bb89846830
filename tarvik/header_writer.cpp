#include "header_writer.h"

namespace tarvik {
namespace {

void write_line(FILE *stream, const char *key, const std::string &value) {
    std::fprintf(stream, "%s := %s\n", key, value.c_str());
}

}  // namespace

void write_interfile_header(FILE *stream, AppData *app, IOObject *io,
                            const EnergyWindowCounts &counts, const StudyKind &kind,
                            const NmFrameIndex &index, const std::string &header_name) {
    (void)app;
    (void)io;
    (void)counts;
    (void)kind;
    (void)index;
    (void)header_name;
    // The key sections between the first and the last line are still to come.
    write_line(stream, "!INTERFILE", "");
    write_line(stream, "!END OF INTERFILE", "");
}

}  // namespace tarvik

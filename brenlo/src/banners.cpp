/*
 * Writes the start and end texts of a conversion to stderr and can point that stream at a log
 * file. The redirection replaces the descriptor itself, so the banners need not know whether a log
 * is in use. It has to come before the start banner if that banner is to be in the log.
 */
#include "banners.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace brenlo {

namespace {

// The local time as asctime writes it, without its line end.
std::string local_time_text() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[512] = {0};
    if (localtime_r(&now, &parts) && asctime_r(&parts, text)) {
        const size_t length = std::strlen(text);
        if (length && text[length - 1] == '\n') text[length - 1] = '\0';
    }
    return text;
}

const char *or_null(const std::optional<std::string> &name) { return name ? name->c_str() : "(null)"; }

}  // namespace

void redirect_error_stream(const std::string &log) {
    // O_TRUNC empties an existing log, so redirecting to the same name again drops its earlier
    // text.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "Cannot create log file %s: %s\n", log.c_str(), std::strerror(errno));
        return;
    }
    // Flushed first so that buffered text still reaches the old target.
    std::fflush(stderr);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

void print_start_banner(const ConversionRequest &request) {
    std::fprintf(stderr, "*** brenlo program started at %s ***\n", local_time_text().c_str());
    std::fprintf(stderr, "The command line was:\n  brenlo -i %s -o %s -l %s\n", or_null(request.input),
                 or_null(request.output), or_null(request.log));
    std::fprintf(stderr, "Input file name:  %s\n", or_null(request.input));
    std::fprintf(stderr, "Output file name: %s\n", or_null(request.output));
    std::fprintf(stderr, "Log file name:    %s\n\n", or_null(request.log));
}

void print_end_banner() {
    std::fprintf(stderr, "*** brenlo program ended at %s ***\n", local_time_text().c_str());
}

}  // namespace brenlo

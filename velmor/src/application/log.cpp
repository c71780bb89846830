// The run's log: messages by level to the standard error stream and to an
// optional log file, filtered by a verbosity mask.
//
// The mask's high nibble is the highest level shown on the standard error
// stream, its low nibble the highest level written to the log file
// (0 nothing, 1 errors, 2 and warnings, 3 and information).
#include <cstdio>
#include <cstdlib>
#include <new>

#include "velmor.h"

struct VelmorLog {
    FILE *file = nullptr;
    uint16_t mask = 0;
};

namespace {

int stderr_level(uint16_t mask) { return (mask >> 4) & 0x0F; }
int file_level(uint16_t mask) { return mask & 0x0F; }

void write_line(FILE *stream, const char *text) {
    std::fputs(text, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

extern "C" {

LogHandle log_start(AppData *app, const char *log_file, const char *, uint16_t mask, int, int,
                    char **) {
    auto *log = new (std::nothrow) VelmorLog;
    if (!log) return nullptr;
    log->mask = mask;
    if (log_file && *log_file) {
        log->file = std::fopen(log_file, "w");
        if (!log->file) std::fprintf(stderr, "Cannot open log file %s\n", log_file);
    }
    if (app) app->log_handle = log;
    return log;
}

void log_mask(LogHandle handle, uint16_t mask) {
    if (handle) handle->mask = mask;
}

void log_message(LogHandle handle, const char *text, int level) {
    if (!text) return;
    if (!handle) {
        // Before the log is started only errors are worth interrupting for.
        if (level <= LOG_ERROR) write_line(stderr, text);
        return;
    }
    if (level <= stderr_level(handle->mask)) write_line(stderr, text);
    if (handle->file && level <= file_level(handle->mask)) write_line(handle->file, text);
}

void log_abort(LogHandle handle, const char *text) {
    // The reason a run stops is always shown, whatever the mask: a silent
    // non-zero exit would leave the user guessing.
    if (text && *text) {
        write_line(stderr, text);
        if (handle && handle->file && file_level(handle->mask) >= LOG_ERROR)
            write_line(handle->file, text);
    }
    if (handle && handle->file) std::fclose(handle->file);
    std::fflush(stdout);
    std::exit(EXIT_FAILURE);
}

void log_end(LogHandle *handle, AppData *app) {
    if (!handle || !*handle) return;
    // `handle` is usually the address of the AppData's own field: take the
    // log out of both before it is released.
    VelmorLog *log = *handle;
    *handle = nullptr;
    if (app && app->log_handle == log) app->log_handle = nullptr;
    if (log->file) std::fclose(log->file);
    delete log;
}

}  // extern "C"

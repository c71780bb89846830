// A chronometer of wall-clock milliseconds from a monotonic clock, counted
// from the start of the process (processor time would not measure waiting).
#include <chrono>
#include <cstdio>

#include "velmor1.h"

namespace {

// Adds up elapsed time over spans that can be stopped and resumed. CHRONO_start notes the current
// millisecond, CHRONO_stop adds the span to the accumulated total, and CHRONO_read includes a span
// still open without closing it. CHRONO_init comes first: it zeroes the total and sets the mark
// that CHRONO_read requires.
const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

int32_t now_ms() {
    const auto elapsed = std::chrono::steady_clock::now() - kProcessStart;
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

extern "C" {

VELMOR_EXPORT void CHRONO_warn(const char *text) {
    if (!text) return;
    std::fputs(text, stdout);
}

VELMOR_EXPORT void CHRONO_init(Chronometer *chrono) {
    if (!chrono) return;
    chrono->start = 0;
    chrono->accumulated = 0;
    chrono->running = 0;
    chrono->initialised = 1;
}

VELMOR_EXPORT void CHRONO_start(Chronometer *chrono) {
    if (!chrono) return;
    if (chrono->initialised != 1) CHRONO_warn("chronometer not init'd !");
    // Starting again would overwrite the start time and lose the open span, so a running
    // chronometer is left as it is.
    if (chrono->initialised == 1 && chrono->running) {
        CHRONO_warn("chronometer already on!");
        return;
    }
    chrono->start = now_ms();
    chrono->running = 1;
}

VELMOR_EXPORT void CHRONO_stop(Chronometer *chrono) {
    if (!chrono) return;
    if (!chrono->running) {
        CHRONO_warn("chronometer not started !");
        return;
    }
    chrono->accumulated += now_ms() - chrono->start;
    chrono->running = 0;
}

VELMOR_EXPORT float CHRONO_read(Chronometer *chrono) {
    if (!chrono || chrono->initialised != 1) {
        CHRONO_warn("chronometer not initialized !");
        return -1.0f;
    }
    // With 1500 ms accumulated, a start at 4000 and the clock now at 4250, this gives 1750 ms,
    // returned as 1.75 seconds.
    const int32_t ms = chrono->running ? now_ms() - chrono->start + chrono->accumulated
                                       : chrono->accumulated;
    return static_cast<float>(ms) / 1000.0f;
}

// Drops the accumulated time and begins a new span, so the result is close to 0. For null, only
// the final read reacts: it warns and returns -1.
VELMOR_EXPORT float CHRONO_restart(Chronometer *chrono) {
    CHRONO_init(chrono);
    CHRONO_start(chrono);
    return CHRONO_read(chrono);
}

}  // extern "C"

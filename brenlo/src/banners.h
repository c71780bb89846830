// The texts around a conversion on the standard error stream (or the log).
#pragma once

#include "request.h"

namespace brenlo {

// Points the standard error stream at the log file, for this conversion and
// every later one; a log that cannot be created is reported on the stream
// as it is, which stays in use.
void redirect_error_stream(const std::string &log);

void print_start_banner(const ConversionRequest &request);
void print_end_banner();

}  // namespace brenlo

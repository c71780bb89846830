// The verbosity mask given as "-v[<E>[<F>]]".
#pragma once

#include <cstdint>

namespace toolframe {

// Reads the argument of "-v" into `mask`: the high nibble from E (the level
// shown on the standard error stream), the low nibble from F (the level written
// to the log file), F defaulting to E. Returns the number of errors (0 or 1).
// An empty argument keeps the mask; a non-digit E or F is an error. With
// `clear_first` the mask is set to 0 before E is read (sivrek).
int parse_verbosity_mask(const char *argument, uint16_t &mask, bool clear_first = false);

}  // namespace toolframe

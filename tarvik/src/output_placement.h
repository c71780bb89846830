// The end of an output file of a run: the new file takes the name, unless
// the run failed and a good file of an earlier run stands there.
#pragma once

#include <string>

#include "velmor_support/output_file.h"

namespace tarvik {

// Puts `file` (opened for the output `name`, "header" or "image" for the
// message) in place. After a failed run an existing file is kept and the new
// one dropped; where there was none, what the run wrote stays, so the user
// sees how far it got. False, after the message, when the file could not be
// written.
bool place_output(velmor_support::OutputFile &file, const char *what, const std::string &name,
                  bool run_failed);

}  // namespace tarvik

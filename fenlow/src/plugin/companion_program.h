// The lossless JPEG programs that sit beside the plug-in: found through the
// plug-in's own file (never through PATH or the working directory) and run
// without a shell, their standard output discarded.
#pragma once

#include <string>

namespace fenlow {

// Runs `<plug-in directory>/<program> -i<input> -o<output>` to its end. True
// when it exited with status 0; else false with *error saying why (it could
// not start, exited non-zero or was killed).
bool run_companion_program(const std::string &program, const std::string &input, const std::string &output,
                           std::string *error);

}  // namespace fenlow

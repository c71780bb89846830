// Per-object codec set-up: the transfer-syntax UID of the object, its codec
// through the codec map, and the codec's plug-in loaded when it is not built in.
#pragma once

#include <string>

#include "failure.h"
#include "velmor.h"

namespace sivrek {

// The transfer-syntax UID of the imported object: the meta header's
// (0002,0010), else the one the reader found.
std::string object_transfer_syntax(AppData *app, IOObject &io);

// Finds and loads the codec of `uid`. A codec map that cannot be loaded is a
// failure of the whole run (`run_failure` set); an unknown syntax or a codec
// that does not load fails this object only.
Outcome set_up_codec(AppData *app, const IOObject &io, const std::string &uid,
                     const std::string &input_name, bool &run_failure);

}  // namespace sivrek

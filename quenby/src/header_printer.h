// printInterfileTree: the keys of the header read last, one line each.
#pragma once

#include "velmor.h"

namespace quenby {

// Writes every key with a value of the tree the record holds to the standard
// output stream as "key := value", each node before its children; of the
// branches of a selecting key only the one its value selects. Energy window
// keys carry their index: "energy window[2] := ...".
void printInterfileTree(IAppData *iapp);

}  // namespace quenby

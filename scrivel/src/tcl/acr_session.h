// What PACS_Acr keeps between calls, process-wide: the one open ACR-NEMA
// object and the file name a save without a name writes to. The ACR-NEMA
// dictionary lives in the library; it is loaded by an open and freed by a
// close, like the object.
#pragma once

#include <string>

#include "acrnema.h"

namespace scrivel {

// The longest name of a file the library reads (its name fields hold 255
// characters and the ending zero).
constexpr size_t kLongestAcrFileName = ACR_PIXEL_FILE_SIZE - 1;

struct AcrSession {
    AcrObject *object = nullptr;
    std::string remembered_file;  // empty: none
};

AcrSession &acr_session();

// Frees the object and the dictionary and forgets the file name.
void close_acr_session();

}  // namespace scrivel

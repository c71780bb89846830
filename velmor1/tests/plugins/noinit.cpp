// A shared library without the LibraryInit entry: the loader must refuse it.
#include "velmor.h"

extern "C" VELMOR_EXPORT int16_t NotLibraryInit(AppData *, const char *) { return 0; }

// A small codec plug-in for the loader tests. LibraryInit registers a coder,
// a decoder and the library "testcodec" for a test UID, and counts its calls;
// the parameter string "fail" makes it return 1 without registering.
#include <cstring>

#include "velmor.h"

namespace {
int g_init_calls = 0;

int16_t no_op_init(KernelPrivate *, ImageDescription *) { return 0; }
int16_t no_op_free(KernelPrivate *) { return 0; }
int16_t no_op_code(KernelPrivate *) { return 0; }
int16_t no_op_decode(KernelPrivate *, FrameBuffer *) { return 0; }
int16_t free_library(void *) { return 0; }
}  // namespace

extern "C" {

VELMOR_EXPORT int testcodec_init_calls(void) { return g_init_calls; }

VELMOR_EXPORT int16_t LibraryInit(AppData *app, const char *parameters) {
    ++g_init_calls;
    if (parameters && std::strcmp(parameters, "fail") == 0) return 1;

    CodecDescriptor codec;
    std::memset(&codec, 0, sizeof codec);
    std::strncpy(codec.library, "testcodec", sizeof codec.library - 1);
    std::strncpy(codec.kind, "coder", sizeof codec.kind - 1);
    std::strncpy(codec.uid, "1.2.826.0.1.3680043.9.7777.1", sizeof codec.uid - 1);
    codec.is_coder = 1;
    codec.initPrivate = no_op_init;
    codec.freePrivate = no_op_free;
    codec.process.code = no_op_code;
    RegisterCodec(app, &codec);

    std::memset(codec.kind, 0, sizeof codec.kind);
    std::strncpy(codec.kind, "decoder", sizeof codec.kind - 1);
    codec.is_coder = 0;
    codec.process.decode = no_op_decode;
    RegisterCodec(app, &codec);

    CodecLibraryDescriptor library;
    std::memset(&library, 0, sizeof library);
    std::strncpy(library.name, "testcodec", sizeof library.name - 1);
    library.library_private = nullptr;
    library.free_private = free_library;
    RegisterCodecLibrary(app, &library);
    return 0;
}

}  // extern "C"

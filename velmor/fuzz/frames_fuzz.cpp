// libFuzzer target: any bytes imported as a DICOM file, then every frame of
// its pixel data decoded by the native codec (and the frame numbers just
// outside the range asked for too). Every byte of each delivered frame is
// read, so a frame shorter than its stated length shows up.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "element_tree/tree.h"
#include "fuzz_scratch.h"
#include "velmor.h"

namespace {

struct Session {
    AppData app{};
    std::string directory;
    std::string input;
};

Session *session_instance = nullptr;



Session &session() {
    if (!session_instance) {
        auto *s = new Session;
        init_AppData(&s->app, "frames_fuzz", "1", nullptr);
        native_LibraryInit(&s->app, nullptr);
        s->directory = fuzz_support::scratch_directory("frames_fuzz");
        s->input = s->directory + "/input.dcm";
        session_instance = s;
    }
    return *session_instance;
}

void decode_every_frame(AppData *app, IOObject *io) {
    PixelDataDescriptor *descriptor =
        velmor::pixel_descriptor(velmor::find_child(io->object->root, 0x7FE0, 0x0010));
    KernelPrivate *handle = nullptr;
    if (!descriptor || init_kernelprivate(&handle, app, io, descriptor) != 0 || !handle) return;
    if (handle->codec && handle->codec->initPrivate)
        handle->codec->initPrivate(handle, &handle->descriptor->image);
    volatile uint32_t sum = 0;
    const int32_t frames = descriptor->image.frames;
    for (int32_t n = 0; n <= frames + 1; ++n) {
        FrameBuffer *frame = nullptr;
        if (GetDecodedFrame(handle, &frame, n) != 0 || !frame || !frame->buffer) continue;
        const uint8_t *bytes = frame->buffer + frame->offset;
        for (uint32_t i = 0; i < frame->length; ++i) sum = sum + bytes[i];
    }
    if (handle->codec && handle->codec->freePrivate) handle->codec->freePrivate(handle);
    done_kernelprivate(&handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Session &s = session();
    if (!fuzz_support::write_input(s.input, data, size)) return 0;

    IOObject io;
    init_IOObject(&io);
    if (DO_importObjectFromFile(&s.app, s.input.c_str(), &io) != 0) return 0;
    if (io.object && io.object->root) decode_every_frame(&s.app, &io);
    DO_closeObject(&io);
    return 0;
}

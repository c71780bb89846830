// libFuzzer target: any bytes read as a DICOM file, then written back in every
// native transfer syntax and as encapsulated data, and each frame of its pixel
// data handed out by the codec kernel. Whatever the tree holds, writing and
// decoding must fail cleanly or succeed, never crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "element_tree/tree.h"
#include "velmor.h"

namespace {

AppData *application() {
    static AppData app{};
    static bool ready = false;
    if (!ready) {
        init_AppData(&app, "writer_fuzz", "1", nullptr);
        native_LibraryInit(&app, nullptr);
        png_LibraryInit(&app, nullptr);
        interfile_LibraryInit(&app, nullptr);
        ready = true;
    }
    return &app;
}

void decode_frames(AppData *app, IOObject *io) {
    PixelDataDescriptor *d =
        velmor::pixel_descriptor(velmor::find_child(io->object->root, 0x7FE0, 0x0010));
    KernelPrivate *handle = nullptr;
    if (!d || init_kernelprivate(&handle, app, io, d) != 0) return;
    const int frames = d->image.frames < 4 ? d->image.frames : 4;
    for (int n = 0; n <= frames + 1; ++n) {
        FrameBuffer *frame = nullptr;
        GetDecodedFrame(handle, &frame, n);
        GetCodedFrame(handle, &frame, uint16_t(n));
    }
    done_kernelprivate(&handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The writer reads pixel bytes from the file the object came from.
    const char *input = "writer_fuzz_input.dcm";
    const char *output = "writer_fuzz_output.dcm";
    FILE *file = std::fopen(input, "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    AppData *app = application();
    IOObject io;
    init_IOObject(&io);
    if (DO_importObjectFromFile(app, input, &io) == 0) {
        decode_frames(app, &io);
        for (int code = 0; code <= 3; ++code) {
            io.dataset_ts_write = code;
            io.meta_header = int16_t(code & 1);
            if (code == 3) {
                DicomElement uid{};
                uid.group = 0x0002;
                uid.element = 0x0010;
                uid.value = const_cast<char *>(UID_VELMOR_PNG);
                uid.length = uint32_t(std::strlen(UID_VELMOR_PNG));
                DO_addElement(app, io.object, &uid);
            }
            DO_copyObjectToFile(app, &io, output);
        }
        DO_closeObject(&io);
    }
    ::unlink(output);
    return 0;
}

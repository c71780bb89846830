// The pixel data element (7FE0,0010) of a DICOM object: its descriptor, the
// transfer syntax of its bytes and their length in a file.
#include <cstdint>

#include "velmor1.h"

namespace {

// The descriptor is read where the object holds it (a search would hand out
// a copy for the caller to free): it and its texts live as long as the object.
PixelDataDescriptor *object_pixel_descriptor(const DicomObject *object) {
    if (!object || !object->root) return nullptr;
    for (const ElementNode *node = object->root->child; node; node = node->next) {
        if (node->group != 0x7FE0 || node->element != 0x0010) continue;
        auto *descriptor = static_cast<PixelDataDescriptor *>(node->value);
        // Only a value that is a whole descriptor is one.
        if (!descriptor || node->length < PIXEL_DESCRIPTOR_HEAD_SIZE ||
            descriptor->size != node->length ||
            descriptor->size != PIXEL_DESCRIPTOR_SIZE(descriptor->pieces)) {
            return nullptr;
        }
        return descriptor;
    }
    return nullptr;
}

int64_t pixel_data_length(const PixelDataDescriptor &descriptor) {
    const uint16_t pieces = descriptor.pieces;
    if (pieces == 0) return 0;
    if (descriptor.ts_code != TS_ENCAPSULATED) {
        int64_t total = 0;
        for (uint16_t i = 0; i < pieces; ++i) total += descriptor.piece[i].length;
        return total;
    }
    // Fragments from the first to the end of the last, with one item tag and
    // length per frame and the offset table's and delimiter's headers.
    const PixelPiece &first = descriptor.piece[0];
    const PixelPiece &last = descriptor.piece[pieces - 1];
    return int64_t(last.position) - int64_t(first.position) + int64_t(last.length) +
           4 * int64_t(descriptor.image.frames) + 24;
}

}  // namespace

extern "C" {

VELMOR_EXPORT PixelDataDescriptor *get_ppds(AppData *, DicomObject *object) {
    return object_pixel_descriptor(object);
}

VELMOR_EXPORT const char *GetPixelTransferSyntax(AppData *, DicomObject *object) {
    const PixelDataDescriptor *descriptor = object_pixel_descriptor(object);
    return descriptor ? descriptor->ts_uid : nullptr;
}

VELMOR_EXPORT int64_t getDCMFileImageDataLength(AppData *app, const char *path) {
    IOObject io;
    init_IOObject(&io);
    io.meta_ts_write = -1;
    io.dataset_ts_write = -1;
    io.meta_header = 1;
    if (!path || DO_importObjectFromFile(app, path, &io) != 0) {
        if (io.object) DO_closeObject(&io);
        return -1;
    }
    const PixelDataDescriptor *descriptor = object_pixel_descriptor(io.object);
    const int64_t length = descriptor ? pixel_data_length(*descriptor) : 0;
    DO_closeObject(&io);
    return length;
}

}  // extern "C"

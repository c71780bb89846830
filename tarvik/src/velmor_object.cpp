/*
 * Reads elements, the pixel data descriptor and frames out of an object imported by the core
 * library. Single lookups go through top_level to search_path, which moves one cursor along the
 * steps. pixel_data checks the pixel data node before handing out its descriptor, and open_frames
 * turns such a descriptor into a frame source. Element bytes and descriptors are pointers into the
 * imported tree, so that tree must outlive them.
 */
#include "velmor_object.h"

#include <climits>
#include <cstring>

#include "frame_access.h"
#include "transfer_syntax.h"

namespace tarvik {
namespace {

class KernelFrames : public FrameSource {
public:
    KernelFrames(KernelPrivate *handle, const PixelDataDescriptor &descriptor)
        : handle_(handle),
          native_(velmor::is_native_code(descriptor.ts_code)),
          frame_length_(descriptor.frame_length),
          pixel_bytes_(descriptor.length) {}
    // This object owns the handle from construction on; copying is deleted below because a second
    // copy would close the same handle again.
    ~KernelFrames() override { close_frame_access(&handle_); }
    KernelFrames(const KernelFrames &) = delete;
    KernelFrames &operator=(const KernelFrames &) = delete;

    // Frames count from 1, so frame n ends at byte n * frame_length_: with 24-byte frames in 48
    // bytes, frame 2 passes and frame 3 gives null. The product is taken in 64 bits so that it
    // cannot wrap.
    const uint8_t *frame(uint32_t number) override {
        // The core call takes a signed 32-bit number, so a larger one must be refused before the
        // cast.
        if (number > uint32_t(INT32_MAX)) return nullptr;
        // Uncompressed frames that the pixel bytes cannot hold are not asked
        // for: a file may claim frames far larger than its pixel data.
        if (native_ && pixel_bytes_ != VELMOR_UNDEFINED_LENGTH &&
            uint64_t(number) * frame_length_ > pixel_bytes_)
            return nullptr;
        const uint8_t *pixels = nullptr;
        return get_frame_pixels(handle_, int32_t(number), &pixels) == 0 ? pixels : nullptr;
    }

private:
    KernelPrivate *handle_;
    bool native_;
    uint32_t frame_length_;
    uint32_t pixel_bytes_;
};

}  // namespace

const ElementNode *search_path(AppData *app, IOObject *io, ItemPath path) {
    if (!io || !io->object || !io->object->root) return nullptr;
    ElementNode *cursor = nullptr;
    // Called with the cursor still null, before the first step; each search below then goes on
    // from the cursor the previous call left.
    DE_search(app, io->object, &cursor, 0xFFFF, 0xFFFF, 0);
    for (const PathStep &step : path) {
        // The library numbers items with 16 bits; a larger item is no item.
        if (step.item > uint32_t(INT16_MAX)) return nullptr;
        if (DE_search(app, io->object, &cursor, step.group, step.element, int16_t(step.item)) != 0)
            return nullptr;
    }
    return cursor;
}

const ElementNode *VelmorObject::top_level(uint16_t group, uint16_t element) const {
    return search_path(app_, io_, {{group, element}});
}

std::optional<ElementValue> VelmorObject::find(uint16_t group, uint16_t element) const {
    const ElementNode *node = top_level(group, element);
    if (!node) return std::nullopt;
    ElementValue value;
    value.bytes = static_cast<const uint8_t *>(node->value);
    // A node without a value is found but has length 0, so a caller never gets a length with null
    // bytes.
    value.length = node->value ? node->length : 0;
    return value;
}

PixelData VelmorObject::pixel_data() const {
    PixelData result;
    const ElementNode *node = top_level(0x7FE0, 0x0010);
    if (!node) return result;
    result.state = PixelDataState::no_descriptor;
    // A descriptor's node is as long as the descriptor says it is.
    const auto *descriptor = static_cast<const PixelDataDescriptor *>(node->value);
    // The length test comes first: size may be read only when the node is long enough to hold the
    // descriptor's head.
    if (descriptor && node->length >= PIXEL_DESCRIPTOR_HEAD_SIZE &&
        descriptor->size == node->length) {
        result.state = PixelDataState::present;
        result.descriptor = descriptor;
    }
    return result;
}

std::unique_ptr<FrameSource> VelmorObject::open_frames(const PixelDataDescriptor &descriptor,
                                                       std::string *error) {
    KernelPrivate *handle = nullptr;
    auto *writable = const_cast<PixelDataDescriptor *>(&descriptor);
    if (open_frame_access(app_, io_, writable, &handle) != 0) {
        // strnlen stops at the end of the array, since a UID that fills it has no NUL. If the
        // descriptor names no UID, the object's own is used for the message.
        std::string uid(descriptor.ts_uid, strnlen(descriptor.ts_uid, sizeof descriptor.ts_uid));
        if (uid.empty()) uid.assign(io_->ts_uid, strnlen(io_->ts_uid, sizeof io_->ts_uid));
        *error = "Error: No codec can decode the pixel data of transfer syntax " +
                 (uid.empty() ? std::string("(unknown)") : uid) + ".";
        return nullptr;
    }
    // The handle passes to KernelFrames here, and its destructor closes it.
    return std::make_unique<KernelFrames>(handle, descriptor);
}

}  // namespace tarvik

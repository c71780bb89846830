// Keeping an object's pixel descriptors true after the object was written over
// the very file they read from: the old bytes are gone once the new file takes
// the name, so each descriptor is pointed at its bytes in the new file.
#include <cstdlib>
#include <cstring>

#include "element_tree/pixel_source.h"
#include "element_tree/tree.h"
#include "writer.h"

namespace velmor {

void note_relocation(WriteContext &ctx, Relocation relocation) {
    const PixelDataDescriptor *d = pixel_descriptor(relocation.node);
    if (!d || !d->file_name || !ctx.out->is_original_target(d->file_name)) return;
    ctx.relocations.push_back(std::move(relocation));
}

void apply_relocations(WriteContext &ctx) {
    for (const Relocation &r : ctx.relocations) {
        auto *old = pixel_descriptor(r.node);
        if (!old || r.pieces.size() > 0xFFFF || r.offset > 0xFFFFFFFFu || r.length > 0xFFFFFFFFu) continue;
        const uint32_t size = PIXEL_DESCRIPTOR_SIZE(r.pieces.size());
        auto *moved = static_cast<PixelDataDescriptor *>(std::calloc(size_t(size) + 1, 1));
        if (!moved) continue;
        std::memcpy(moved, old, PIXEL_DESCRIPTOR_HEAD_SIZE);
        moved->size = size;
        moved->offset = uint32_t(r.offset);
        moved->length = uint32_t(r.length);
        moved->ts_code = r.code;
        std::memset(moved->ts_uid, 0, sizeof moved->ts_uid);
        std::strncpy(moved->ts_uid, r.uid.c_str(), sizeof moved->ts_uid - 1);
        moved->pieces = uint16_t(r.pieces.size());
        if (!r.pieces.empty())
            std::memcpy(moved->piece, r.pieces.data(), r.pieces.size() * sizeof(PixelPiece));
        // The file name passes to the new record; the old block goes.
        old->file_name = nullptr;
        std::free(old);
        r.node->value = moved;
        r.node->length = size;
    }
    ctx.relocations.clear();
}

}  // namespace velmor

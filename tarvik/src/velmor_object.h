// The converter's view of an object imported by the core library.
#pragma once

#include "nm_object.h"

namespace tarvik {

// The element at the end of an item path, found with the core library's
// DE_search from the top level of the object (an entered item is the next
// step's level; an element found without an item leaves the next step among
// its siblings); null when a step finds nothing. The core indexes wide
// levels, so a header's many lookups never walk a level each.
const ElementNode *search_path(AppData *app, IOObject *io, ItemPath path);

class VelmorObject : public NmObject {
public:
    VelmorObject(AppData *app, IOObject *io) : app_(app), io_(io) {}
    std::optional<ElementValue> find(uint16_t group, uint16_t element) const override;
    PixelData pixel_data() const override;
    std::unique_ptr<FrameSource> open_frames(const PixelDataDescriptor &descriptor,
                                             std::string *error) override;

private:
    const ElementNode *top_level(uint16_t group, uint16_t element) const;

    AppData *app_;
    IOObject *io_;
};

}  // namespace tarvik

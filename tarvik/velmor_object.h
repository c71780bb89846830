// The converter's view of an object imported by the core library.
#pragma once

#include "nm_object.h"

namespace tarvik {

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

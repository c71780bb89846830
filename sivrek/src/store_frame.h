// storeFrameAsPicture: the chosen frame of an imported object, decoded
// through the codec kernel, made into a grey picture and written.
#pragma once

#include <functional>
#include <string>

#include "failure.h"
#include "frame_picture.h"
#include "image_attributes.h"
#include "options.h"
#include "velmor.h"

namespace sivrek {

// Where the picture goes.
struct PictureTarget {
    std::string name;
    // Directory mode: the picture never replaces anything; when its name was
    // taken while it was made, next_name() gives the next one to try, and
    // `name` ends as the name used.
    bool claim_new_name = false;
    std::function<std::string()> next_name;
};

// Writes the picture of frame options.frame_number (from 0). A frame number
// beyond the object's frames fails with "Requested frame (no. %d) does not
// exist!"; every other failure with "Error in storing picture data.". The
// existing output stays as it was on any failure.
Outcome storeFrameAsPicture(AppData *app, IOObject &io, const ImageAttributes &attributes,
                            const PictureOptions &options, const std::string &input_name,
                            PictureTarget &target);

}  // namespace sivrek

// convertObjectToPicture and its steps: import, attributes, codec set-up and
// the picture of the chosen frame.
#pragma once

#include <string>

#include "failure.h"
#include "image_attributes.h"
#include "store_frame.h"
#include "toolframe/frame.h"

namespace sivrek {

// An imported object, closed at the end of its scope.
class ImportedObject {
public:
    ImportedObject() { init_IOObject(&io); }
    ~ImportedObject() {
        if (io.object) DO_closeObject(&io);
    }
    ImportedObject(const ImportedObject &) = delete;
    ImportedObject &operator=(const ImportedObject &) = delete;

    // Imports the file with the run's write defaults; fails with
    // "Error in opening DICOM object.".
    Outcome import(toolframe::ToolState &state, const std::string &path);

    IOObject io{};
};

// Reads the attributes, sets up the codec and writes the picture of the
// imported object. `run_failure` is set when the failure ends the whole run
// (the codec map cannot be loaded).
Outcome convert_imported(toolframe::ToolState &state, ImportedObject &object,
                         const std::string &input_name, PictureTarget &target,
                         ImageAttributes &attributes, bool &run_failure);

// The single-file run: the picture of the -i file under the -o name (or the
// input name with the format's extension).
Outcome convert_single_file(toolframe::ToolState &state);

// The picture's name in the single-file run: -o, or the input name with the
// format's extension.
std::string single_picture_name(const toolframe::ToolState &state);

}  // namespace sivrek

// libFuzzer target: any bytes imported as a DICOM file and run through every
// conversion step: classification, frame index, frame counts, the Interfile
// header and the image data file. Outputs go to a scratch directory of this
// process, removed at exit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "classify.h"
#include "frame_counts.h"
#include "frame_index.h"
#include "header_writer.h"
#include "image_file.h"
#include "image_path.h"
#include "velmor_support/output_file.h"
#include "fuzz_scratch.h"
#include "velmor.h"
#include "velmor_object.h"

namespace {

struct Session {
    AppData app{};
    std::string directory;
    std::string input;
    std::string header;
    std::string image;
};

Session *session_instance = nullptr;



Session &session() {
    if (!session_instance) {
        auto *s = new Session;
        init_AppData(&s->app, "convert_fuzz", "1", nullptr);
        if (InitTagDef(&s->app, 0) != 0) std::abort();
        native_LibraryInit(&s->app, nullptr);
        png_LibraryInit(&s->app, nullptr);
        s->directory = fuzz_support::scratch_directory("convert_fuzz");
        s->input = s->directory + "/input.dcm";
        s->header = s->directory + "/study.hdr";
        s->image = tarvik::make_image_path(s->header).path;
        session_instance = s;
    }
    return *session_instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace tarvik;
    Session &s = session();
    if (!fuzz_support::write_input(s.input, data, size)) return 0;

    IOObject io;
    init_IOObject(&io);
    if (DO_importObjectFromFile(&s.app, s.input.c_str(), &io) == 0) {
        {
            StudyKind kind;
            EnergyWindowCounts counts;
            NmFrameIndex index;
            // The last byte picks the detector, as -d would.
            index.selected_detector = size ? uint16_t(1 + data[size - 1] % 3) : 1;
            VelmorObject object(&s.app, &io);
            classify_nm_study(object, &kind);
            collect_frame_index(object, kind, &counts, &index);
            compute_frame_counts(object, &index);
            velmor_support::OutputFile header;
            if (header.open(s.header) && header.stream()) {
                write_interfile_header(header.stream(), &s.app, &io, counts, kind, index,
                                       s.header);
                header.commit();
            }
            write_image_file(object, counts, kind, index, s.header);
        }
        DO_closeObject(&io);
    }
    ::unlink(s.header.c_str());
    ::unlink(s.image.c_str());
    return 0;
}

// tarvik: converts one DICOM Nuclear Medicine object into an Interfile 3.3
// header and, beside it, an image data file with the extension ".img".
//
// This file is the command line and the run order; each step lives in its
// own file.
#include <cstdio>
#include <new>
#include <string>

#include "classify.h"
#include "command_line.h"
#include "frame_counts.h"
#include "frame_index.h"
#include "header_writer.h"
#include "image_file.h"
#include "image_path.h"
#include "output_clash.h"
#include "output_placement.h"
#include "velmor.h"
#include "velmor_object.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = -1;

// The application record lives for the whole process (the run never calls
// done_AppData).
AppData application;

// Releases the object and the dictionary on every way out of the run.
struct LoadedObject {
    IOObject io{};
    bool dictionary_loaded = false;
    ~LoadedObject() {
        if (io.object) DO_closeObject(&io);
        if (dictionary_loaded) DoneTagDef(&application);
    }
};

// The reason the core library gave for its last failure, on the line after
// the fixed text that names the step.
void print_reason(const AppData &app) {
    const char *reason = last_error_AppData(&app);
    if (reason && *reason) std::fprintf(stderr, "%s\n", reason);
}

}  // namespace

namespace {

int run(int argc, char **argv) {
    using namespace tarvik;

    Options options;
    switch (parse_command_line(argc, argv, &options)) {
    case CommandLine::help: return EXIT_OK;
    case CommandLine::bad_detector:
    case CommandLine::usage_error: return EXIT_FAILED;
    case CommandLine::run: break;
    }

    const std::string image_path = make_image_path(options.header).path;
    std::string clash = find_output_clash(options.input, options.header, image_path);
    if (!clash.empty()) {
        std::fputs(clash.c_str(), stderr);
        return EXIT_FAILED;
    }

    // A conversion that did not happen must not end as a success, but the
    // run still goes as far as it can so the header shows what was found.
    bool failed = false;

    char version_line[68] = {0};
    init_AppData(&application, "tarvik", "0.1", version_line);

    LoadedObject loaded;
    loaded.dictionary_loaded = true;
    if (InitTagDef(&application, 0) != 0) {
        std::fputs("Error while parsing DICOM Tag definition files.\n", stderr);
        print_reason(application);
        failed = true;
    }

    init_IOObject(&loaded.io);
    if (DO_importObjectFromFile(&application, options.input.c_str(), &loaded.io) != 0) {
        std::fputs("Error while opening DICOM object.\n", stderr);
        print_reason(application);
        return EXIT_FAILED;
    }
    native_LibraryInit(&application, nullptr);
    png_LibraryInit(&application, nullptr);

    velmor_support::OutputFile header;
    if (!header.open(options.header)) {
        std::fputs("Could not create output header file.\n", stderr);
        std::fputs("Program exit.\n", stderr);
        return EXIT_FAILED;
    }

    StudyKind kind;
    EnergyWindowCounts counts;
    NmFrameIndex index;
    VelmorObject object(&application, &loaded.io);

    classify_nm_study(object, &kind);
    index.selected_detector = options.detector;
    collect_frame_index(object, kind, &counts, &index);
    if (compute_frame_counts(object, &index) != 0) failed = true;

    FILE *header_stream = header.stream();
    if (!header_stream || !write_interfile_header(header_stream, &application, &loaded.io, counts,
                                                  kind, index, options.header))
        failed = true;
    velmor_support::OutputFile image;
    if (write_image_data(object, counts, kind, index, options.header, image) != 0) failed = true;

    // Both files take their names only now: a run that failed leaves the
    // files of an earlier run as they were.
    if (!place_output(header, "header", options.header, failed)) failed = true;
    if (!place_output(image, "image", image_path, failed)) failed = true;

    return failed ? EXIT_FAILED : EXIT_OK;
}

}  // namespace

int main(int argc, char **argv) {
    // Running out of memory anywhere ends the run with a message, never with
    // an abort; unfinished output files are removed on the way out.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fputs("Error: Out of memory.\n", stderr);
        return EXIT_FAILED;
    }
}

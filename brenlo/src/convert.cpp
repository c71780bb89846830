// One conversion, in its fixed order: banners, the two dictionaries, reading
// the ACR-NEMA file, the conversion proper, writing the DICOM file, releases.
#include <cstdio>

#include "acr_to_dicom.h"
#include "acrnema.h"
#include "banners.h"
#include "output_clash.h"
#include "pixel_copy.h"
#include "pixel_layout.h"
#include "request.h"
#include "velmor.h"

namespace brenlo {

namespace {

// The run's records, reused by every conversion of a command file.
AppData application;
IOObject io_object;

// What a conversion holds, released in the fixed order on every way out.
class Holdings {
public:
    Holdings() = default;
    // A copy would release the same records a second time.
    Holdings(const Holdings &) = delete;
    Holdings &operator=(const Holdings &) = delete;
    ~Holdings() { release(); }
    // Each part is released only if it was reached, since a conversion can return after any step.
    // The DICOM object goes before the tag dictionary and the application record, and the ACR-NEMA
    // dictionary goes last. Pointer and flags are cleared at the end, so the destructor does not
    // repeat those releases after an explicit call.
    void release() {
        if (acr_) acr_object_free(&acr_);
        // The object pointer serves as its own flag here.
        if (io_object.object) {
            DoneABCDef(io_object.object);
            DO_closeObject(&io_object);
        }
        if (tags_) DoneTagDef(&application);
        if (application_) done_AppData(&application);
        if (acr_dictionary_) acr_def_free();
        acr_ = nullptr;
        tags_ = application_ = acr_dictionary_ = false;
    }
    bool acr_dictionary_ = false;
    AcrObject *acr_ = nullptr;
    bool application_ = false;
    bool tags_ = false;
};

void print_reason(const char *reason) {
    // Null and empty reasons print nothing, not even a blank line.
    if (reason && *reason) std::fprintf(stderr, "%s\n", reason);
}

// Input and output are dereferenced unchecked, so has_file_names must have returned true for this
// request. A log or command file that is not given stays "", which the clash check takes as none.
ConversionFiles files_of(const ConversionRequest &request, const char *command_file) {
    ConversionFiles files;
    files.input = *request.input;
    files.output = *request.output;
    if (request.log) files.log = *request.log;
    if (command_file) files.command_file = command_file;
    return files;
}

}  // namespace

// Reports only the first name that is missing, input before output.
bool has_file_names(const ConversionRequest &request) {
    if (!request.input) {
        std::fputs("No input file specified\n", stderr);
        return false;
    }
    if (!request.output) {
        std::fputs("No outputfile specified\n", stderr);
        return false;
    }
    return true;
}

// Returns 0 when the DICOM file was written and 1 on every refusal or failure; the early returns
// leave the cleanup to the destructors of `held` and `pixel_copy`.
int convert_acr_file(const ConversionRequest &request, const char *command_file) {
    const ConversionFiles files = files_of(request, command_file);
    // The check comes before the error stream is redirected, so a log name that clashes is never
    // opened, and the refusal goes to the stream in use until then.
    const std::string clash = find_output_clash(files);
    if (!clash.empty()) {
        std::fputs(clash.c_str(), stderr);
        return 1;
    }
    // Remembered only after the check, or the conversion would clash with its own files. They stay
    // remembered even if a later step fails.
    remember_conversion_files(files);
    if (request.log) redirect_error_stream(*request.log);
    print_start_banner(request);

    // Declared first, so that a temporary pixel copy outlives everything
    // that reads from it and goes only after the DICOM file is written.
    PixelCopy pixel_copy;
    Holdings held;
    // Set before the load, so that acr_def_free also runs after a load that failed partway.
    held.acr_dictionary_ = true;
    if (acr_def_load(0) != 0) {
        std::fputs("Error while parsing ACR-NEMA 2.0 definition file\n", stderr);
        print_reason(acr_def_last_error());
        return 1;
    }
    if (acr_object_read(files.input.c_str(), &held.acr_) != 0) {
        std::fprintf(stderr, "Error at opening %s ACR-NEMA file.\n", files.input.c_str());
        print_reason(acr_read_last_error());
        return 1;
    }
    // A warning does not stop the conversion; an empty text means there is none.
    if (*acr_read_last_warning()) std::fprintf(stderr, "Warning: %s\n", acr_read_last_warning());
    const std::string refusal = refusal_reason(held.acr_);
    if (!refusal.empty()) {
        std::fprintf(stderr, "%s: %s\n", files.input.c_str(), refusal.c_str());
        return 1;
    }

    init_AppData(&application, "brenlo", "1.0", nullptr);
    held.application_ = true;
    // Set ahead of InitTagDef for the same reason as the ACR-NEMA flag: a failed start is released
    // too.
    held.tags_ = true;
    if (InitTagDef(&application, 0) != 0) {
        std::fputs("Error while parsing DICOM definition file\n", stderr);
        return 1;
    }
    init_IOObject(&io_object);
    if (DO_openObject(&io_object) != 0) {
        std::fputs("Cannot make an empty DICOM object\n", stderr);
        return 1;
    }
    native_LibraryInit(&application, nullptr);

    std::fputs("Warning messages:\n", stderr);
    ConversionSettings settings;
    settings.skip_retired = request.skip_retired;
    // This points into the request's own string, which must outlive `settings`.
    settings.nm_letter = request.nm_letter ? request.nm_letter->c_str() : nullptr;
    settings.copy_name = pixel_copy_name(files.input);
    // Log and command file may be "" here; place_pixel_copy skips empty names.
    settings.names_in_use = {files.input, files.output, files.log, files.command_file};
    settings.copy = &pixel_copy;
    const std::string failure = acr_to_dicom(&application, held.acr_, &io_object, settings);
    // Done before the failure check, because a copy kept under its own name stays on disk even
    // when the conversion fails. A temporary one is removed by PixelCopy and need not be
    // remembered.
    if (!pixel_copy.file.empty() && !pixel_copy.temporary) remember_kept_pixel_copy(pixel_copy.file);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n*** brenlo program ended in correctly ***\n", failure.c_str());
        return 1;
    }
    std::fputs("\nACR succesfully converted to DICOM object.\n", stderr);
    if (DO_copyObjectToFile(&application, &io_object, files.output.c_str()) != 0) {
        std::fprintf(stderr, "Fatal error at writing DICOM file: %s\n", files.output.c_str());
        std::fputs("*** brenlo program ended in correctly ***\n", stderr);
        return 1;
    }
    // Released by hand so that everything held is gone before the end banner is printed.
    held.release();
    print_end_banner();
    return 0;
}

}  // namespace brenlo

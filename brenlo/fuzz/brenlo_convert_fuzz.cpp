// libFuzzer target: any bytes as the ACR-NEMA input of a conversion. A file
// the reader accepts and the converter does not refuse is converted (pixel
// copy included) and written as a DICOM file, so the element transfer, the
// completion, the pixel description and the writer see every object.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "acr_to_dicom.h"
#include "acrnema.h"
#include "fuzz_scratch.h"
#include "pixel_copy.h"
#include "pixel_layout.h"
#include "velmor.h"

namespace {

AppData application;
std::string input_path, output_path;
int quiet = -1;

// The conversion's warnings are the program's, not the fuzzer's: they go
// nowhere while one input runs.
class Silence {
public:
    Silence() {
        std::fflush(stderr);
        std::fflush(stdout);
        saved_err_ = ::dup(STDERR_FILENO);
        saved_out_ = ::dup(STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::dup2(quiet, STDOUT_FILENO);
    }
    ~Silence() {
        std::fflush(stderr);
        std::fflush(stdout);
        ::dup2(saved_err_, STDERR_FILENO);
        ::dup2(saved_out_, STDOUT_FILENO);
        ::close(saved_err_);
        ::close(saved_out_);
    }

private:
    int saved_err_ = -1, saved_out_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    ::setenv("VELMOR_DEF_PATH", VELMOR_DEF_DIR, 1);
    if (acr_def_load(0) != 0) std::abort();
    init_AppData(&application, "brenlo_fuzz", "1.0", nullptr);
    if (InitTagDef(&application, 0) != 0) std::abort();
    native_LibraryInit(&application, nullptr);
    const std::string &dir = fuzz_support::scratch_directory("brenlo_convert_fuzz");
    input_path = dir + "/input.acr";
    output_path = dir + "/output.dcm";
    quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz_support::write_input(input_path, data, size)) return 0;
    Silence silence;
    AcrObject *acr = nullptr;
    if (acr_object_read(input_path.c_str(), &acr) == 0 && acr && brenlo::refusal_reason(acr).empty()) {
        IOObject io;
        init_IOObject(&io);
        if (DO_openObject(&io) == 0) {
            brenlo::ConversionSettings settings;
            settings.skip_retired = size && (data[0] & 1);
            settings.copy_name = brenlo::pixel_copy_name(input_path);
            settings.names_in_use = {input_path, output_path};
            brenlo::PixelCopy copy;
            settings.copy = &copy;
            if (brenlo::acr_to_dicom(&application, acr, &io, settings).empty())
                DO_copyObjectToFile(&application, &io, output_path.c_str());
            DoneABCDef(io.object);
        }
        DO_closeObject(&io);
    }
    if (acr) acr_object_free(&acr);
    return 0;
}

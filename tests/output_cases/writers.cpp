// The table of tools that write output files. A new tool adds one row: a
// function that writes an output at a given name from an input made by one
// of the input makers below (or its own), e.g. for a program:
//
//   int write_with_mytool(const std::string &input, const std::string &target) {
//       return exec_program(MYTOOL_PROGRAM, {"-i" + input, "-o" + target});
//   }
//   {"mytool", make_nm_study, write_with_mytool, plain_name, no_companions, false, true, nullptr},
//
// and its program's path as a compile definition in CMakeLists.txt. Every
// case of output_cases_test.cpp then runs against it.
#include "writers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "acrnema.h"
#include "velmor.h"
#include "velmor_testing/dicom_bytes.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace output_cases {
namespace {

using velmor_testing::DicomBytes;
using velmor_testing::le16;

// Replaces the child process by a program; returns only when it cannot start.
int exec_program(const std::string &program, const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return kCannotStartProgram;
}

// Runs `work` in a child of the writer's process and waits for it: the
// status the child exits with, 2 when it could not run or did not exit.
template <typename Work>
int in_child(Work work) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work());
    int wait_status = 0;
    if (child > 0 && ::waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    return 2;
}

// A static NM study of two 16x16 frames, explicit VR little endian: what
// tarvik converts, and a DICOM file with pixel data for the others.
std::string make_nm_study(const std::string &directory) {
    const std::string nm_storage = "1.2.840.10008.5.1.4.1.1.20";
    DicomBytes file = velmor_testing::meta_header("1.2.840.10008.1.2.1", true, nm_storage, "2.25.7");
    std::vector<uint8_t> pixels;
    for (unsigned i = 0; i < 2 * 16 * 16; ++i) {
        const std::vector<uint8_t> sample = le16(uint16_t(i * 37));
        pixels.insert(pixels.end(), sample.begin(), sample.end());
    }
    auto us = [](std::initializer_list<uint16_t> values) {
        std::vector<uint8_t> bytes;
        for (uint16_t value : values) {
            const std::vector<uint8_t> sample = le16(value);
            bytes.insert(bytes.end(), sample.begin(), sample.end());
        }
        return bytes;
    };
    file.explicit_padded(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\STATIC\\EMISSION")
        .explicit_padded(0x0008, 0x0016, "UI", nm_storage)
        .explicit_padded(0x0008, 0x0018, "UI", "2.25.7")
        .explicit_padded(0x0008, 0x0060, "CS", "NM")
        .explicit_padded(0x0010, 0x0010, "PN", "OUTPUT^CASES")
        .explicit_padded(0x0010, 0x0020, "LO", "CASES")
        .explicit_padded(0x0020, 0x0010, "SH", "1")
        .explicit_element(0x0028, 0x0002, "US", us({1}))
        .explicit_padded(0x0028, 0x0004, "CS", "MONOCHROME2")
        .explicit_padded(0x0028, 0x0008, "IS", "2")
        .explicit_element(0x0028, 0x0010, "US", us({16}))
        .explicit_element(0x0028, 0x0011, "US", us({16}))
        .explicit_element(0x0028, 0x0100, "US", us({16}))
        .explicit_element(0x0028, 0x0101, "US", us({16}))
        .explicit_element(0x0028, 0x0102, "US", us({15}))
        .explicit_element(0x0028, 0x0103, "US", us({0}))
        .explicit_element(0x0054, 0x0010, "US", us({1, 1}))
        .explicit_element(0x0054, 0x0011, "US", us({1}))
        .explicit_element(0x0054, 0x0020, "US", us({1, 1}))
        .explicit_element(0x0054, 0x0021, "US", us({1}))
        .explicit_element(0x7FE0, 0x0010, "OW", pixels);
    const std::string path = directory + "/input.dcm";
    return velmor_testing::write_file(path, file.bytes()) ? path : std::string();
}

// A 16-bit ACR-NEMA file of the library's own samples.
std::string make_acr_nema_file(const std::string &directory) {
    const std::string path = directory + "/input.acr";
    const std::string bytes =
        velmor_testing::read_file(velmor_testing::source_dir() + "/acrnema/tests/data/sample16_type2.acr");
    return !bytes.empty() && velmor_testing::write_file(path, bytes) ? path : std::string();
}

// An 8 x 8 16-bit ACR-NEMA CT image in the byte order of `type`, written by
// acrnema's generator of test files.
std::string make_acr_nema_ct(const std::string &directory, int type) {
    const std::string path = directory + "/input.acr";
    const velmor_testing::RunResult made = velmor_testing::run_program(
        velmor_testing::python(),
        {velmor_testing::source_dir() + "/acrnema/tools/make_acr_samples.py", "--output-case", path,
         std::to_string(type)});
    return made.status == 0 ? path : std::string();
}

// A little-endian one, which brenlo converts without a pixel copy.
std::string make_little_endian_acr_nema(const std::string &directory) { return make_acr_nema_ct(directory, 2); }
// A type-1 one (the bytes of each 16-bit number swapped), which needs the copy.
std::string make_swapped_acr_nema(const std::string &directory) { return make_acr_nema_ct(directory, 1); }

// A static Interfile study of two 16x16 images: the header "input.h33" and
// its image data "input.i33" beside it.
std::string make_interfile_study(const std::string &directory) {
    const std::string header =
        "!INTERFILE :=\n!name of data file := input.i33\n!type of data := Static\n"
        "!total number of images := 2\nimagedata byte order := BIGENDIAN\n!STATIC STUDY (General) :=\n"
        "number of images/energy window := 2\n!matrix size [1] := 16\n!matrix size [2] := 16\n"
        "!number format := unsigned integer\n!number of bytes per pixel := 2\n"
        "image duration (sec) := 10\n!END OF INTERFILE :=\n";
    std::string data;
    for (unsigned i = 0; i < 2 * 16 * 16; ++i) data += {char((i * 37) >> 8), char(i * 37)};
    const std::string path = directory + "/input.h33";
    return velmor_testing::write_file(directory + "/input.i33", data) && velmor_testing::write_file(path, header)
               ? path
               : std::string();
}

int write_with_core(const std::string &input, const std::string &target) {
    AppData app{};
    init_AppData(&app, "output_cases", "1.0", nullptr);
    if (InitTagDef(&app, 0) != 0) return 2;
    native_LibraryInit(&app, nullptr);
    IOObject io;
    init_IOObject(&io);
    if (DO_importObjectFromFile(&app, input.c_str(), &io) != 0) return 2;
    const int status = DO_copyObjectToFile(&app, &io, target.c_str());
    DO_closeObject(&io);
    DoneTagDef(&app);
    return status;
}

int write_with_tarvik(const std::string &input, const std::string &target) {
    // The header's name gives the image's: "x.img" comes from "-o x.hdr".
    std::string header = target;
    const std::string image_ending = ".img";
    if (header.size() > image_ending.size() &&
        header.compare(header.size() - image_ending.size(), image_ending.size(), image_ending) == 0)
        header.replace(header.size() - image_ending.size(), image_ending.size(), ".hdr");
    return exec_program(TARVIK_PROGRAM, {"-i", input, "-o", header});
}

// The -l switch of the small tools, or nothing.
std::vector<std::string> log_switch(const std::string &log) {
    return log.empty() ? std::vector<std::string>{} : std::vector<std::string>{"-l" + log};
}

// The small tools' arguments: -i, -o and the log when there is one.
std::vector<std::string> tool_arguments(const std::string &input, const std::string &target,
                                        const std::string &log) {
    std::vector<std::string> arguments = {"-i" + input, "-o" + target};
    for (const std::string &word : log_switch(log)) arguments.push_back(word);
    return arguments;
}

int write_logged_with_lorvat(const std::string &input, const std::string &target, const std::string &log) {
    return exec_program(LORVAT_PROGRAM, tool_arguments(input, target, log));
}
int write_with_lorvat(const std::string &input, const std::string &target) {
    return write_logged_with_lorvat(input, target, "");
}

int write_logged_with_sivrek(const std::string &input, const std::string &target, const std::string &log) {
    return exec_program(SIVREK_PROGRAM, tool_arguments(input, target, log));
}
int write_with_sivrek(const std::string &input, const std::string &target) {
    return write_logged_with_sivrek(input, target, "");
}

// The list file of a directory run: "files.lst" in the target's folder. The
// run reads a folder of its own holding a link to the input, and writes
// through a link to the target's folder, so that the list's lines (which name
// the picture and the input) are the same wherever the target lies.
int write_logged_sivrek_list(const std::string &input, const std::string &target, const std::string &log) {
    std::string pattern = velmor_testing::temporary_root() + "/sivrek_list_XXXXXX";
    if (!::mkdtemp(pattern.data())) return 2;
    const std::string folder = pattern;
    const std::string link_to_input = folder + "/nm_study_of_the_table_of_output_cases.dcm";
    const std::string link_to_output = folder + "/out";
    const std::string target_folder = target.substr(0, target.rfind('/'));
    int status = 2;
    if (::symlink(input.c_str(), link_to_input.c_str()) == 0 &&
        ::symlink(target_folder.c_str(), link_to_output.c_str()) == 0) {
        status = in_child([&folder, &log] {
            std::vector<std::string> arguments = {"-I.", "-Oout"};
            for (const std::string &word : log_switch(log)) arguments.push_back(word);
            return ::chdir(folder.c_str()) == 0 ? exec_program(SIVREK_PROGRAM, arguments) : 2;
        });
    }
    ::unlink(link_to_input.c_str());
    ::unlink(link_to_output.c_str());
    ::rmdir(folder.c_str());
    return status;
}

int write_sivrek_list(const std::string &input, const std::string &target) {
    return write_logged_sivrek_list(input, target, "");
}

int write_with_acr_nema_save(const std::string &input, const std::string &target) {
    ::setenv("VELMOR_DEF_PATH", velmor_testing::definition_dir().c_str(), 1);
    if (acr_def_load(0) != 0) return 2;
    AcrObject *object = nullptr;
    if (acr_object_read(input.c_str(), &object) != 0) return 2;
    const int status = acr_object_write(object, target.c_str(), 2);
    acr_object_free(&object);
    return status;
}

int write_logged_with_quenby(const std::string &input, const std::string &target, const std::string &log) {
    ::setenv("VELMOR_DEF_PATH", velmor_testing::definition_dir().c_str(), 1);
    return exec_program(QUENBY_PROGRAM, tool_arguments(input, target, log));
}
int write_with_quenby(const std::string &input, const std::string &target) {
    return write_logged_with_quenby(input, target, "");
}

int write_logged_with_brenlo(const std::string &input, const std::string &target, const std::string &log) {
    ::setenv("VELMOR_DEF_PATH", velmor_testing::definition_dir().c_str(), 1);
    std::vector<std::string> arguments = {"-i", input, "-o", target};
    if (!log.empty()) arguments.insert(arguments.end(), {"-l", log});
    return exec_program(BRENLO_PROGRAM, arguments);
}
int write_with_brenlo(const std::string &input, const std::string &target) {
    return write_logged_with_brenlo(input, target, "");
}

// PACS_Acr's save, run by tclsh with a script that opens the input and
// saves it under the target's name.
int write_with_pacs_acr(const std::string &input, const std::string &target) {
    ::setenv("VELMOR_DEF_PATH", velmor_testing::definition_dir().c_str(), 1);
#ifdef TCLSH_PRELOAD
    ::setenv("LD_PRELOAD", TCLSH_PRELOAD, 1);
    ::setenv("LSAN_OPTIONS", TCLSH_LSAN_OPTIONS, 1);
#endif
    return exec_program(TCLSH_PROGRAM, {PACS_ACR_SAVE_SCRIPT, SCRIVEL_MODULE, input, target});
}

// brenlo's pixel copy of a swapped input is named from the input's: its
// first character becomes '_', in the input's folder. The input is placed,
// as a link, in the target's folder under the name whose copy is the
// target ("x_out" gives "_out"); the DICOM file goes to a folder of its own.
// Neither is left behind.
int write_logged_brenlo_copy(const std::string &input, const std::string &target, const std::string &log) {
    const size_t slash = target.rfind('/');
    const std::string name = target.substr(slash + 1);
    if (name.empty() || name[0] != '_') return 2;
    const std::string placed_input = target.substr(0, slash + 1) + "x" + name.substr(1);
    std::string pattern = velmor_testing::temporary_root() + "/brenlo_copy_XXXXXX";
    if (!::mkdtemp(pattern.data())) return 2;
    const std::string dicom = pattern + "/out.dcm";
    int status = 2;
    if (::symlink(input.c_str(), placed_input.c_str()) == 0) {
        status = in_child([&] { return write_logged_with_brenlo(placed_input, dicom, log); });
        ::unlink(placed_input.c_str());
    }
    ::unlink(dicom.c_str());
    ::rmdir(pattern.c_str());
    return status;
}

int write_brenlo_copy(const std::string &input, const std::string &target) {
    return write_logged_brenlo_copy(input, target, "");
}

// Every quenby run makes fresh UIDs, so two outputs differ there (and in
// the lengths around them); they hold the same DICOM file otherwise, and
// the same pixel data at their end.
// Two DICOM files of about the same size ending in the same `pixel_bytes`.
bool same_dicom_but_uids(const std::string &a, const std::string &b, size_t pixel_bytes) {
    auto dicom = [&](const std::string &bytes) {
        return bytes.size() > 132 + pixel_bytes && bytes.compare(128, 4, "DICM") == 0;
    };
    const size_t difference = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    return dicom(a) && dicom(b) && difference < 32 &&
           a.compare(a.size() - pixel_bytes, pixel_bytes, b, b.size() - pixel_bytes, pixel_bytes) == 0;
}

bool same_quenby_output(const std::string &a, const std::string &b) {
    return same_dicom_but_uids(a, b, 2 * 16 * 16 * 2);
}

// brenlo also makes fresh UIDs every run; its input has 8 x 8 16-bit samples.
bool same_brenlo_output(const std::string &a, const std::string &b) {
    return same_dicom_but_uids(a, b, 8 * 8 * 2);
}

std::string plain_name(const std::string &stem) { return stem; }
std::string pixel_copy_name(const std::string &stem) { return "_" + stem; }
std::string header_name(const std::string &stem) { return stem + ".hdr"; }
std::string image_name(const std::string &stem) { return stem + ".img"; }
std::string list_name(const std::string &) { return "files.lst"; }

std::vector<std::string> no_companions(const std::string &) { return {}; }
// quenby's input has a second file, its image data, that stays beside it.
std::vector<std::string> interfile_data(const std::string &) { return {"input.i33"}; }
std::string interfile_data_path(const std::string &header) {
    return header.substr(0, header.rfind('/') + 1) + "input.i33";
}
std::vector<std::string> tarvik_companions(const std::string &target) {
    const std::string stem = target.substr(0, target.size() - 4);
    return {stem + ".hdr", stem + ".img"};
}
// The picture of the directory run's one object (it has no Instance Number).
std::vector<std::string> list_companions(const std::string &) { return {"00000001.gif"}; }

}  // namespace

const std::vector<Writer> &writers() {
    static const std::vector<Writer> table = {
        // name, input, write, output name, other outputs, writes over its input, refusal fails,
        // same output, read back beside its input, write with a log, further input, never replaces
        {"core_writer", make_nm_study, write_with_core, plain_name, no_companions, true, true, nullptr},
        {"tarvik_header", make_nm_study, write_with_tarvik, header_name, tarvik_companions, false, true, nullptr},
        {"tarvik_image", make_nm_study, write_with_tarvik, image_name, tarvik_companions, false, true, nullptr},
        {"quenby", make_interfile_study, write_with_quenby, plain_name, interfile_data, false, true,
         same_quenby_output, false, write_logged_with_quenby, interfile_data_path},
        {"lorvat_listing", make_nm_study, write_with_lorvat, plain_name, no_companions, false, false, nullptr,
         false, write_logged_with_lorvat},
        {"sivrek_picture", make_nm_study, write_with_sivrek, plain_name, no_companions, false, true, nullptr,
         false, write_logged_with_sivrek},
        {"sivrek_list", make_nm_study, write_sivrek_list, list_name, list_companions, false, true, nullptr,
         false, write_logged_sivrek_list},
        {"acr_nema_save", make_acr_nema_file, write_with_acr_nema_save, plain_name, no_companions, true,
         true, nullptr},
        {"pacs_acr_save", make_acr_nema_file, write_with_pacs_acr, plain_name, no_companions, true, true,
         nullptr},
        {"brenlo", make_little_endian_acr_nema, write_with_brenlo, plain_name, no_companions, false, true,
         same_brenlo_output, false, write_logged_with_brenlo},
        {"brenlo_pixel_copy", make_swapped_acr_nema, write_brenlo_copy, pixel_copy_name, no_companions, false,
         true, nullptr, true, write_logged_brenlo_copy, nullptr, true},
    };
    return table;
}

bool same_output(const Writer &writer, const std::string &a, const std::string &b) {
    return writer.same_output ? writer.same_output(a, b) : a == b;
}

}  // namespace output_cases

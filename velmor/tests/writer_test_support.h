// Shared helpers of the writer and kernel tests: an application record with
// the built-in codecs, importing and writing, the sample files, and running
// the independent python readers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <set>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include "element_tree/tree.h"
#include "velmor.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"
#include "velmor_testing/scratch_dir.h"

namespace writer_test {

using namespace velmor_testing;

inline std::string tool_script(const std::string &name) {
    return source_dir() + "/velmor/tests/tools/" + name;
}

// Runs a python check with Debian's python3: its exit status, and in *report
// what it printed on both streams.
inline int run_python(const std::vector<std::string> &arguments, std::string *report = nullptr) {
    const RunResult run = run_program(python(), arguments);
    if (report) *report = run.out + run.err;
    return run.status;
}

// The pixel data bytes of a file as pydicom reads them: the value as it lies
// in the file, pad byte included (pydicom keeps OW bytes raw in either byte
// order).
inline std::string pixel_data_bytes(const std::string &path) {
    static const char *const script =
        "import sys, pydicom\n"
        "sys.stdout.buffer.write(pydicom.dcmread(sys.argv[1]).PixelData)\n";
    const RunResult run = run_program(python(), {"-c", script, path});
    EXPECT_EQ(run.status, 0) << path << ": " << run.err;
    return run.out;
}

// An element holding `text`; the texts outlive the records that point at them.
inline DicomElement text_element(uint16_t group, uint16_t element, const std::string &text) {
    static std::deque<std::string> texts;
    texts.push_back(text);
    DicomElement e{};
    e.group = group;
    e.element = element;
    e.value = const_cast<char *>(texts.back().data());
    e.length = uint32_t(texts.back().size());
    return e;
}

// An AppData with the dictionary and the built-in codecs.
class App {
public:
    App() {
        init_AppData(&app_, "writer_test", "1.0", nullptr);
        InitTagDef(&app_, 0);
        native_LibraryInit(&app_, nullptr);
        png_LibraryInit(&app_, nullptr);
        interfile_LibraryInit(&app_, nullptr);
    }
    ~App() {
        DoneTagDef(&app_);
        done_AppData(&app_);
    }
    AppData *get() { return &app_; }

private:
    AppData app_{};
};

// An IOObject that closes its object.
class Object {
public:
    Object() { init_IOObject(&io_); }
    ~Object() { DO_closeObject(&io_); }
    bool import(AppData *app, const std::string &path) {
        DO_closeObject(&io_);
        init_IOObject(&io_);
        return DO_importObjectFromFile(app, path.c_str(), &io_) == 0;
    }
    IOObject *io() { return &io_; }
    DicomObject *object() { return io_.object; }

private:
    IOObject io_{};
};

// Regular files below a directory (recursively), sorted.
inline void list_files(const std::string &directory, std::vector<std::string> *out) {
    DIR *dir = ::opendir(directory.c_str());
    if (!dir) return;
    while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = directory + "/" + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) list_files(path, out);
        else if (S_ISREG(info.st_mode)) out->push_back(path);
    }
    ::closedir(dir);
}

constexpr const char *kPydicomTestFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

// The DICOM files the round-trip tests use: pydicom's test files and the
// project's samples (when the sample directory is present).
inline std::vector<std::string> sample_files() {
    std::vector<std::string> files;
    list_files(kPydicomTestFiles, &files);
    const std::string samples = sample_dir();
    if (!samples.empty()) list_files(samples + "/dicom", &files);
    std::vector<std::string> dicom;
    for (const std::string &file : files) {
        const std::string lower = file.substr(file.rfind('/') + 1);
        if (lower.find(".dcm") != std::string::npos || lower.find('.') == std::string::npos ||
            file.find("/dicom/") != std::string::npos)
            dicom.push_back(file);
    }
    std::sort(dicom.begin(), dicom.end());
    return dicom;
}

// The top-level pixel data descriptor of an object, or null.
inline PixelDataDescriptor *top_pixel_descriptor(DicomObject *object) {
    if (!object || !object->root) return nullptr;
    return velmor::pixel_descriptor(velmor::find_child(object->root, 0x7FE0, 0x0010));
}

}  // namespace writer_test

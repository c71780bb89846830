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
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include "tree.h"
#include "velmor.h"

namespace writer_test {

inline std::string env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

inline std::string python() {
    std::string path = env("VELMOR_PYTHON");
    return path.empty() ? "/usr/bin/python3" : path;
}

inline std::string tool_script(const std::string &name) {
    const std::string source = env("VELMOR_SOURCE_DIR");
    if (!source.empty()) return source + "/velmor/tests/tools/" + name;
    const std::string here = __FILE__;  // .../velmor/tests/writer_test_support.h
    return here.substr(0, here.rfind('/')) + "/tools/" + name;
}

// A fresh scratch directory, removed with its files at the end.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/velmor-writer-XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~ScratchDir() {
        if (path_ != "/tmp") std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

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

inline bool file_exists(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Runs a command; returns its exit status and its standard output.
inline int run(const std::string &command, std::string *output = nullptr) {
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool have_tool(const std::string &name) {
    return run("command -v " + name + " >/dev/null 2>&1") == 0;
}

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
    const std::string samples = env("VELMOR_SAMPLE_DIR");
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

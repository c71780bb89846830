// Real objects for the row view's tests: an application record with the tag
// dictionary, an object imported with its module tables, and pydicom's view
// of a file to check against.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "velmor.h"
#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/run_program.h"

namespace row_view_test {

class DictionaryApp {
public:
    DictionaryApp() {
        init_AppData(&app_, "row_view_test", "1.0", nullptr);
        loaded_ = InitTagDef(&app_, 0) == 0;
    }
    ~DictionaryApp() {
        DoneTagDef(&app_);
        done_AppData(&app_);
    }
    DictionaryApp(const DictionaryApp &) = delete;
    DictionaryApp &operator=(const DictionaryApp &) = delete;
    bool loaded() const { return loaded_; }
    AppData *get() { return &app_; }

private:
    AppData app_{};
    bool loaded_ = false;
};

// An imported object with its module tables, closed at the end.
class TabledObject {
public:
    TabledObject() { init_IOObject(&io_); }
    ~TabledObject() { DO_closeObject(&io_); }
    TabledObject(const TabledObject &) = delete;
    TabledObject &operator=(const TabledObject &) = delete;
    bool open(AppData *app, const std::string &path) {
        return DO_importObjectFromFile(app, path.c_str(), &io_) == 0 && InitUABCDef(app, io_.object, 0) == 0;
    }
    IOObject *io() { return &io_; }
    DicomObject *object() { return io_.object; }
    AbcClass *table() { return io_.object ? io_.object->modules : nullptr; }

private:
    IOObject io_{};
};

// Runs Debian's python3 on a script with arguments; its standard output, and
// a test failure with its error output when it does not succeed.
inline std::string python_output(const std::string &script, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-c", script});
    const velmor_testing::RunResult run = velmor_testing::run_program(velmor_testing::python(), arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// Runs Debian's python3 on a script file.
inline std::string python_file_output(const std::string &script, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), script);
    const velmor_testing::RunResult run = velmor_testing::run_program(velmor_testing::python(), arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// pydicom's own test file of that name; empty when pydicom is not installed.
inline std::string pydicom_file(const std::string &name) {
    const velmor_testing::RunResult run = velmor_testing::run_program(
        velmor_testing::python(),
        {"-c", "import sys, pydicom.data; print(pydicom.data.get_testdata_file(sys.argv[1]))", name});
    std::string path = run.status == 0 ? run.out : "";
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return velmor_testing::file_exists(path) ? path : "";
}

}  // namespace row_view_test

// The image data file is known only once the header is read and checked,
// which the run does after its log has started; the log must be checked
// before that, so the header is looked at once more here, on a record of its
// own and without a word: a header that cannot be read or checked names no
// file here, and the conversion then fails on it with its log.
#include "run_files.h"

#include <string>

namespace quenby {

namespace {

// An Interfile record, its definitions, its tree and a log that shows
// nothing, released together.
class QuietHeaderLook {
public:
    QuietHeaderLook() {
        init_IAppData(&record_, "quenby", toolframe::tool_version, nullptr);
        record_.log_handle = quiet_log_ = log_start(nullptr, nullptr, "", 0x00, 0, 0, nullptr);
    }
    ~QuietHeaderLook() {
        doneinterfile(&tree_);
        DoneINTERFILEdef(&record_);
        done_IAppData(&record_);
        log_end(&quiet_log_, nullptr);
    }
    QuietHeaderLook(const QuietHeaderLook &) = delete;
    QuietHeaderLook &operator=(const QuietHeaderLook &) = delete;

    // The data file of the header at `path`; empty when it cannot be told.
    std::string data_file(const std::string &path) {
        if (InitINTERFILEdef(&record_) != 0 || readinterfileheader(&record_, &tree_, path.c_str()) != 0 ||
            checkinterfileheader(tree_) != 0)
            return std::string();
        const char *data = interfile_data_file(tree_);
        return data ? data : "";
    }

private:
    IAppData record_{};
    LogHandle quiet_log_ = nullptr;
    InterfileNode *tree_ = nullptr;
};

}  // namespace

void run_files(const toolframe::ToolState &state, std::vector<velmor_support::RunFile> &files) {
    if (!state.input_name) return;
    const std::string data = QuietHeaderLook().data_file(*state.input_name);
    if (!data.empty()) files.push_back({"image data file", data});
}

}  // namespace quenby

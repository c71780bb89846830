// The directory run. Pictures never replace a file: a number whose name is
// taken (by anything, even a dangling link) is passed over, and a name taken
// while the picture was made is given up for the next number. The list file
// and the run's own pictures are never read as inputs.
#include "directory_run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "convert_object.h"
#include "options.h"
#include "velmor_support/output_file.h"
#include "velmor_support/same_file.h"

namespace sivrek {
namespace {

// The Instance Number (0020,0013) of the object; `number` stays as it was
// when the value does not read as a 32-bit unsigned number, and becomes 1
// when the object has none.
void read_instance_number(AppData *app, DicomObject *object, uint32_t &number) {
    DicomElement element{};
    element.group = 0x0020;
    element.element = 0x0013;
    DOU_defXVRTypeByTags(app, 0x0020, 0x0013, &element.vr);
    if (DO_searchForElement(object, &element) != 0 || !element.value) {
        number = 1;
        D_Free(&element);
        return;
    }
    const char *bytes = static_cast<const char *>(element.value);
    const std::string text(bytes, strnlen(bytes, element.length < 12 ? element.length : 12));
    D_Free(&element);
    unsigned long value = 0;
    if (std::sscanf(text.c_str(), "%lu", &value) == 1 && value <= 0xFFFFFFFFul &&
        text.find('-') == std::string::npos)
        number = uint32_t(value);
}

// Device and inode of a file; zeros when it cannot be examined.
std::pair<uint64_t, uint64_t> file_identity(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {0, 0};
    return {uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

bool name_taken(const std::string &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A window value of the list, cut to a 32-bit integer.
std::string list_window_value(bool present, float value) {
    if (!present) return "\t";
    const float limit = 2147483520.0f;  // the largest float below 2^31
    const float clamped = value > limit ? limit : value < -limit ? -limit : value;
    return "\t" + std::to_string(int32_t(clamped));
}

class DirectoryRun {
public:
    explicit DirectoryRun(toolframe::ToolState &state) : state_(state) {}

    void run();

private:
    void convert(const std::string &input);
    std::string picture_name(uint32_t number) const {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08lu", static_cast<unsigned long>(number));
        return output_dir_ + "/" + digits + "." + picture_options().extension();
    }
    // The files to convert: the walk's names without the list and its temporary file.
    std::vector<std::string> walk_inputs();
    void skip(const Failure &failure);
    // Ends the run at once; the list's temporary file goes first.
    [[noreturn]] void abort_run(const std::string &lines) {
        list_.abandon();
        log_abort(state_.log_handle(), lines.c_str());
    }
    // Ends the run because the list cannot be made, and why.
    [[noreturn]] void abort_list(const std::string &reason) {
        abort_run("Cannot create listfile: " + list_path_ + "\n" + reason);
    }

    toolframe::ToolState &state_;
    std::vector<char> input_dir_;  // dir_open and dir_concat cut a trailing '/' from it
    std::string output_dir_;
    std::string list_path_;
    velmor_support::OutputFile list_;
    std::set<std::pair<uint64_t, uint64_t>> pictures_;  // device and inode
    uint32_t number_ = 1;
    unsigned converted_ = 0;
    unsigned skipped_ = 0;
};

void DirectoryRun::skip(const Failure &failure) {
    ++skipped_;
    const std::string lines = failure.text + "\n" + failure.reason;
    // Shown on the standard error stream whatever the mask; the log file
    // takes it as its mask says.
    log_message(state_.log_handle(), lines.c_str(), LOG_ERROR);
    if (((state_.verbosity_mask >> 4) & 0x0F) < LOG_ERROR) {
        std::fputs((lines + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
}

std::vector<std::string> DirectoryRun::walk_inputs() {
    const bool list_among_inputs = velmor_support::same_file(input_dir_.data(), output_dir_);
    char mask_list[] = ".*";
    char *cursor = mask_list;
    char mask[16];
    const PictureOptions &options = picture_options();
    const char *excluded = options.has_excluded_extension ? options.excluded_extension.c_str() : nullptr;
    std::vector<std::string> inputs;
    while (nextfilemask(mask, "*", &cursor, ',') == 0) {
        // The walk's names are a snapshot taken when it starts, so pictures
        // written meanwhile are never met; the list file and its temporary
        // file may be.
        std::vector<std::string> names;
        for (const char *name = dir_open(input_dir_.data(), mask, excluded, DIR_FILES); name;
             name = dir_next())
            names.emplace_back(name);
        dir_close();
        for (const std::string &name : names) {
            std::unique_ptr<char, decltype(&std::free)> path(dir_concat(input_dir_.data(), name.c_str()),
                                                             &std::free);
            if (!path) continue;
            const std::string input = path.get();
            if (list_among_inputs && name == "files.lst") continue;  // an earlier run's list
            if (!list_.temporary_path().empty() &&
                velmor_support::same_file(input, list_.temporary_path()))
                continue;
            // A list that leads (through a link) to a file to convert would
            // replace it.
            if (velmor_support::same_file(input, list_path_))
                abort_list(list_path_ + ": is the input file " + input + "; it is not written over");
            inputs.push_back(input);
        }
    }
    return inputs;
}

void DirectoryRun::convert(const std::string &input) {
    ImportedObject object;
    if (Outcome failure = object.import(state_, input)) return skip(*failure);
    read_instance_number(&state_.app, object.io.object, number_);
    while (name_taken(picture_name(number_))) ++number_;

    PictureTarget target;
    target.name = picture_name(number_);
    target.claim_new_name = true;
    target.next_name = [this] {
        do ++number_;
        while (name_taken(picture_name(number_)));
        return picture_name(number_);
    };
    ImageAttributes attributes;
    bool run_failure = false;
    if (Outcome failure = convert_imported(state_, object, input, target, attributes, run_failure)) {
        if (run_failure) abort_run(failure->text + "\n" + failure->reason);
        return skip(*failure);
    }
    pictures_.insert(file_identity(target.name));
    ++converted_;

    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "\t%hu\t%hu\t%hu\t%lu", attributes.columns,
                  attributes.rows, attributes.bits_stored, static_cast<unsigned long>(number_));
    const std::string line = target.name + "\t" + input + numbers +
                             list_window_value(attributes.has_window_center, attributes.window_center) +
                             list_window_value(attributes.has_window_width, attributes.window_width) +
                             "\n";
    list_.write(line.data(), line.size());
    ++number_;
}

void DirectoryRun::run() {
    const std::string &input_dir = *state_.input_dir_name;
    input_dir_.assign(input_dir.begin(), input_dir.end());
    input_dir_.push_back('\0');
    output_dir_ = state_.output_dir_name ? *state_.output_dir_name : input_dir;
    if (output_dir_.size() > 1 && output_dir_.back() == '/') output_dir_.pop_back();
    list_path_ = output_dir_ + "/files.lst";
    if (!list_.open(list_path_)) abort_list(list_.error());

    for (const std::string &input : walk_inputs())
        if (pictures_.count(file_identity(input)) == 0) convert(input);

    // A run that converted nothing but skipped files keeps the list of the
    // run before; otherwise the list names this run's pictures.
    if (converted_ == 0 && skipped_ > 0) {
        list_.abandon();
    } else if (!list_.commit()) {
        abort_list(list_.error());
    }
    if (skipped_ > 0) {
        const std::string summary = "Error in commandline mode.\n" + input_dir + ": " +
                                    std::to_string(skipped_) + " of " +
                                    std::to_string(skipped_ + converted_) +
                                    " files could not be converted and were skipped";
        log_abort(state_.log_handle(), summary.c_str());
    }
}

}  // namespace

void run_directory(toolframe::ToolState &state) { DirectoryRun(state).run(); }

}  // namespace sivrek

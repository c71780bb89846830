// The directory run. Pictures never replace a file: a number whose name is
// taken (by anything, even a dangling link) is passed over, and a name taken
// while the picture was made is given up for the next number; numbers passed
// over are remembered for the rest of the run. The list file, the run's own
// pictures and its log are never read as inputs.
#include "directory_run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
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
std::pair<uint64_t, uint64_t> device_and_inode(const velmor_support::NamedFile &file) {
    if (!file.identity || !file.identity->last_component.empty()) return {0, 0};
    return {file.identity->device, file.identity->inode};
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

// Why the input folder cannot be walked, or "" when it can: a name that is
// no folder, or a folder that cannot be read, fails the run; an empty
// folder does not.
std::string unreadable_folder(const std::string &folder) {
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) return folder + ": the input folder cannot be read: " + std::strerror(errno);
    ::closedir(dir);
    return std::string();
}

// The files a walk of `input_dir` meets, by their names in the folder and
// their paths. The names are a snapshot taken when the walk starts, so
// pictures written meanwhile are never met. dir_open and dir_concat may cut
// a trailing '/' from the folder's name.
std::vector<std::pair<std::string, std::string>> walk_folder(std::vector<char> &input_dir) {
    char mask_list[] = ".*";
    char *cursor = mask_list;
    char mask[16];
    const PictureOptions &options = picture_options();
    const char *excluded = options.has_excluded_extension ? options.excluded_extension.c_str() : nullptr;
    std::vector<std::pair<std::string, std::string>> files;
    while (nextfilemask(mask, "*", &cursor, ',') == 0) {
        std::vector<std::string> names;
        for (const char *name = dir_open(input_dir.data(), mask, excluded, DIR_FILES); name;
             name = dir_next())
            names.emplace_back(name);
        dir_close();
        for (const std::string &name : names) {
            std::unique_ptr<char, decltype(&std::free)> path(dir_concat(input_dir.data(), name.c_str()),
                                                             &std::free);
            if (path) files.emplace_back(name, path.get());
        }
    }
    return files;
}

std::vector<char> folder_buffer(const std::string &folder) {
    std::vector<char> buffer(folder.begin(), folder.end());
    buffer.push_back('\0');
    return buffer;
}

class DirectoryRun {
public:
    explicit DirectoryRun(toolframe::ToolState &state) : state_(state) {}

    void run();

private:
    void convert(const velmor_support::NamedFile &input);
    // The first number from `number` on whose picture name nothing holds.
    uint32_t first_free_number(uint32_t number);
    std::string picture_name(uint32_t number) const {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08lu", static_cast<unsigned long>(number));
        return output_dir_ + "/" + digits + "." + picture_options().extension();
    }
    // The files to convert: the walk's names without the list, its
    // temporary file and the run's log.
    std::vector<velmor_support::NamedFile> walk_inputs();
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
    // Numbers whose picture names were found taken (by this run's pictures
    // or by files already there), each with a number to look at next: when
    // many objects share an Instance Number, none looks at those names again.
    std::unordered_map<uint32_t, uint32_t> passed_;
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

std::vector<velmor_support::NamedFile> DirectoryRun::walk_inputs() {
    using velmor_support::NamedFile;
    const bool list_among_inputs = velmor_support::same_file(input_dir_.data(), output_dir_);
    const NamedFile list(list_path_);
    const NamedFile list_temporary(list_.temporary_path());
    const NamedFile log(state_.log_name ? *state_.log_name : std::string());
    std::vector<NamedFile> inputs;
    for (const auto &[name, path] : walk_folder(input_dir_)) {
        NamedFile input(path);
        if (list_among_inputs && name == "files.lst") continue;  // an earlier run's list
        // The list's temporary file and a log made in the input folder are
        // this run's own files.
        if (!list_temporary.name.empty() && input.same_as(list_temporary)) continue;
        if (!log.name.empty() && input.same_as(log)) continue;
        // A list that leads (through a link) to a file to convert would
        // replace it.
        if (input.same_as(list)) abort_list(list_path_ + ": is the input file " + path + "; it is not written over");
        inputs.push_back(std::move(input));
    }
    return inputs;
}

uint32_t DirectoryRun::first_free_number(uint32_t number) {
    std::vector<uint32_t> passed_over;
    for (;;) {
        const auto known = passed_.find(number);
        if (known != passed_.end()) {
            passed_over.push_back(number);
            number = known->second;
        } else if (name_taken(picture_name(number))) {
            passed_over.push_back(number);
            ++number;
        } else {
            break;
        }
    }
    // Every number passed over leads straight to the free one from now on.
    for (uint32_t passed : passed_over) passed_[passed] = number;
    return number;
}

void DirectoryRun::convert(const velmor_support::NamedFile &named_input) {
    const std::string &input = named_input.name;
    ImportedObject object;
    if (Outcome failure = object.import(state_, input)) return skip(*failure);
    read_instance_number(&state_.app, object.io.object, number_);
    number_ = first_free_number(number_);

    PictureTarget target;
    target.name = picture_name(number_);
    target.claim_new_name = true;
    target.next_name = [this] {
        // Taken while the picture was made.
        passed_[number_] = number_ + 1;
        number_ = first_free_number(number_ + 1);
        return picture_name(number_);
    };
    ImageAttributes attributes;
    bool run_failure = false;
    if (Outcome failure = convert_imported(state_, object, input, target, attributes, run_failure)) {
        if (run_failure) abort_run(failure->text + "\n" + failure->reason);
        return skip(*failure);
    }
    pictures_.insert(device_and_inode(velmor_support::NamedFile(target.name)));
    passed_[number_] = number_ + 1;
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
    const std::string unreadable = unreadable_folder(input_dir);
    if (!unreadable.empty()) log_abort(state_.log_handle(), ("Error in commandline mode.\n" + unreadable).c_str());
    input_dir_ = folder_buffer(input_dir);
    output_dir_ = output_folder(state_);
    list_path_ = list_file_path(state_);
    if (!list_.open(list_path_)) abort_list(list_.error());

    for (const velmor_support::NamedFile &input : walk_inputs())
        if (pictures_.count(device_and_inode(input)) == 0) convert(input);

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

std::string output_folder(const toolframe::ToolState &state) {
    std::string folder = state.output_dir_name ? *state.output_dir_name : *state.input_dir_name;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string list_file_path(const toolframe::ToolState &state) { return output_folder(state) + "/files.lst"; }

std::vector<std::string> folder_inputs(const std::string &input_dir) {
    std::vector<char> buffer = folder_buffer(input_dir);
    std::vector<std::string> paths;
    for (const auto &name_and_path : walk_folder(buffer)) paths.push_back(name_and_path.second);
    return paths;
}

void run_directory(toolframe::ToolState &state) { DirectoryRun(state).run(); }

}  // namespace sivrek

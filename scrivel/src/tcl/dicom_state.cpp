#include "dicom_state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "command_state.h"
#include "row_view.h"
#include "tcl_text.h"

namespace scrivel {

AppRecord::~AppRecord() {
    if (dictionary_loaded_) DoneTagDef(&app_);
    log_end(&app_.log_handle, &app_);
    if (initialised_) done_AppData(&app_);
}

bool AppRecord::start() {
    initialised_ = init_AppData(&app_, "libvestra", "1.0", nullptr) == 0;
    if (!initialised_) return false;
    // A log that shows nothing: what the library would print about a failure
    // (a save that cannot be written) reaches the script through
    // last_error_AppData in the error message, never the process's streams.
    app_.log_handle = log_start(&app_, nullptr, nullptr, 0, 0, 0, nullptr);
    dictionary_loaded_ = InitTagDef(&app_, 0) == 0;
    return dictionary_loaded_;
}

void DicomState::clear_cursors() {
    module_cursor = nullptr;
    element_cursor = nullptr;
    module_start = nullptr;
    current_row = nullptr;
    row_lost = false;
    sequence_cursor = nullptr;
    object_cursor = nullptr;
    // The last row a walk passed lies in the tables about to go.
    last_row() = nullptr;
}

void DicomState::close_main() {
    clear_cursors();
    if (main.object) {
        DoneABCDef(main.object);
        DO_closeObject(&main);
    }
    main = IOObject{};
    // Kept alive by the second object when it shares the record.
    main_record.reset();
}

void DicomState::close_second() {
    second_cursor = nullptr;
    if (second.object) DO_closeObject(&second);
    second = IOObject{};
    second_record.reset();
}

DicomState &dicom_state() {
    // Never destroyed: the exit handler that releases it may run after the
    // destructors of function-local statics.
    static DicomState *state = new DicomState;
    return *state;
}

void release_dicom_state() {
    DicomState &state = dicom_state();
    state.close_second();
    state.close_main();
}

int DicomCall::fail(std::initializer_list<std::string_view> parts) const {
    append_message(interp, parts);
    return TCL_ERROR;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The word without the blanks around it.
std::string_view trimmed(const char *word) {
    std::string_view text = word ? word : "";
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool all_of(std::string_view text, int (*accept)(int)) {
    if (text.empty()) return false;
    for (char c : text)
        if (!accept(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool read_row_number(const char *word, unsigned long &n) {
    std::string text(trimmed(word));
    if (!all_of(text, isdigit)) return false;
    errno = 0;
    n = std::strtoul(text.c_str(), nullptr, 10);
    return errno == 0;
}

bool read_item_number(const char *word, int16_t &n) {
    std::string text(trimmed(word));
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    if (!all_of(digits, isdigit) || digits.size() > 6) return false;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < INT16_MIN || value > INT16_MAX) return false;
    n = static_cast<int16_t>(value);
    return true;
}

bool read_hex_word(const char *word, uint16_t &value) {
    std::string text(trimmed(word));
    if (text.size() > 4 || !all_of(text, isxdigit)) return false;
    value = static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

bool read_tag_text(const char *word, std::string &tag) {
    uint16_t group = 0, element = 0;
    return argument_bytes(word, tag) && read_tag_text(tag.c_str(), group, element);
}

bool read_tag_text(const char *word, uint16_t &group, uint16_t &element) {
    const std::string tag = word ? word : "";
    const size_t blank = tag.find(' ');
    return blank != std::string::npos && read_hex_word(tag.substr(0, blank).c_str(), group) &&
           read_hex_word(tag.substr(blank + 1).c_str(), element);
}

}  // namespace scrivel

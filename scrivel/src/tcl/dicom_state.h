// The PACS_Dicom command's state between calls: the main object with its
// module tables and walk cursors, and the second object that `SearchTag` reads.
// One state per process, as the command serves one interpreter at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <tcl.h>

#include "velmor.h"

namespace scrivel {

// An application record with its tag dictionary loaded. The main object owns
// one; the second object shares it, or owns its own when opened with "1". A
// record is released when the last object using it is closed.
class AppRecord {
public:
    AppRecord() = default;
    ~AppRecord();
    AppRecord(const AppRecord &) = delete;
    AppRecord &operator=(const AppRecord &) = delete;

    // init_AppData and InitTagDef; false when the dictionary cannot be loaded.
    bool start();
    AppData *app() { return &app_; }

private:
    AppData app_{};
    bool initialised_ = false;
    bool dictionary_loaded_ = false;
};

struct DicomState {
    // An object is open while its IOObject holds one.
    std::shared_ptr<AppRecord> main_record;
    IOObject main{};

    std::shared_ptr<AppRecord> second_record;
    IOObject second{};

    AbcModule *module_cursor = nullptr;
    AbcRow *element_cursor = nullptr;
    AbcRow *module_start = nullptr;
    AbcRow *current_row = nullptr;
    // Set by a setFirstRow that found no item: the current row is then where
    // the script does not think it is, so edits there are refused until a
    // walk (firstelem, firstseq, setFirstRow, setFirstUp, initFirstRow) sets
    // the position again.
    bool row_lost = false;
    AbcRow *sequence_cursor = nullptr;
    ElementNode *object_cursor = nullptr;
    ElementNode *second_cursor = nullptr;

    AppData *app() { return main_record ? main_record->app() : nullptr; }
    bool main_open() const { return main.object != nullptr; }
    bool second_open() const { return second.object != nullptr; }
    // The main object's module tables: made at open, kept until close.
    const AbcClass *class_table() const { return main.object ? main.object->modules : nullptr; }
    // Forgets every cursor into the main object's tables and elements.
    void clear_cursors();
    void close_main();
    void close_second();
};

DicomState &dicom_state();

// The words of a call, after the command name and the subcommand.
struct DicomCall {
    Tcl_Interp *interp;
    int argc;
    const char **argv;
    DicomState &state;

    const char *command() const { return argv[0]; }
    // Fails the call with a message made of the parts (UTF-8).
    int fail(std::initializer_list<std::string_view> parts) const;
};

// Reading the number and tag words of the command line. Each accepts only a
// whole word that fits its C type: no number is read from a word that is not one.
bool read_row_number(const char *word, unsigned long &n);   // "%lu": 0 and up
bool read_item_number(const char *word, int16_t &n);        // "%hd"
bool read_hex_word(const char *word, uint16_t &value);      // "%4hX": one to four hex digits
// A tag text: group and element as such hex words, separated by blanks.
bool read_tag_text(const char *word, std::string &tag);
bool read_tag_text(const char *word, uint16_t &group, uint16_t &element);

}  // namespace scrivel

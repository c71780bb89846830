// The module tables of DICOM PS 3.3 as read from the definition file
// modules.def: IODs with their modules, module and macro tables, and the SOP
// class to IOD map. Read once a process and shared. A module's attributes are
// expanded from its table and macros the first time an object needs them
// (most objects use a few dozen of the file's hundreds of modules), once,
// and never change after.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velmor.h"

namespace velmor {

// One attribute of a module, macros expanded, with its sequence children.
struct AttributeTemplate {
    std::string tag;   // eight hex digits, 'x' for any digit ("60xx0010")
    std::string type;  // "1", "1C", "2", "2C", "3" or empty
    std::string name;
    std::string text;  // first sentence of the description
    std::vector<AttributeTemplate> children;

    bool matches(uint32_t key) const;
    // The key the row stands for when the object lacks the element: 'x' as 0.
    uint32_t base_key() const;
};

struct ModuleTemplate {
    std::string table;  // "C.7-1"
    // Filled by ModuleTableData::attributes_of, under `expanded`.
    mutable std::vector<AttributeTemplate> attributes;
    mutable std::once_flag expanded;
    mutable bool expandable = false;  // false: its includes nest without end
};

// The file's records, kept for expanding modules on demand.
struct ModuleTableSource;

struct IodModule {
    std::string name;                  // as the IOD names it ("General Study")
    const ModuleTemplate *module;      // null when no table matched
};

struct IodTemplate {
    std::string name;                  // "NM Image"
    std::vector<IodModule> modules;
};

struct ModuleTableData {
    std::map<std::string, ModuleTemplate> modules;  // by table number
    std::map<std::string, IodTemplate> iods;        // by table number
    std::map<std::string, std::string> sop_classes; // UID -> IOD table
    // The modules of an object whose class is unknown.
    IodTemplate fallback;

    ModuleTableData();
    ~ModuleTableData();
    ModuleTableData(const ModuleTableData &) = delete;
    ModuleTableData &operator=(const ModuleTableData &) = delete;

    // The attributes of one of this data's modules, expanded on first use
    // (safe from several threads); null when its includes nest without end.
    // Throws std::bad_alloc when memory runs out (a later call tries again).
    const std::vector<AttributeTemplate> *attributes_of(const ModuleTemplate &module) const;

    std::unique_ptr<const ModuleTableSource> source;
};

// The tables of the definition file modules.def; null (with a reason) when it
// cannot be found or read.
std::shared_ptr<const ModuleTableData> module_table_data(std::string &reason);

// Parses the text of a modules.def file and expands every module; null with
// a reason when it is not one.
std::shared_ptr<const ModuleTableData> parse_module_tables(const std::string &text, std::string &reason);

// InitUABCDef with the given tables in place of those of modules.def
// (module_tables.cpp): 0, or 1 when there are no tables or memory runs out.
int16_t make_module_tables(AppData *app, DicomObject *object, const std::shared_ptr<const ModuleTableData> &data);

}  // namespace velmor

// The module tables of DICOM PS 3.3 as read from the definition file
// modules.def: IODs with their modules, module and macro tables, and the SOP
// class to IOD map. Read once a process and shared, never changed.
#pragma once

#include <map>
#include <memory>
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
    std::vector<AttributeTemplate> attributes;
};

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
};

// The tables of the definition file modules.def; null (with a reason) when it
// cannot be found or read.
std::shared_ptr<const ModuleTableData> module_table_data(std::string &reason);

// Parses the text of a modules.def file; null with a reason when it is not one.
std::shared_ptr<const ModuleTableData> parse_module_tables(const std::string &text, std::string &reason);

// InitUABCDef with the given tables in place of those of modules.def
// (module_tables.cpp): 0, or 1 when there are no tables or memory runs out.
int16_t make_module_tables(AppData *app, DicomObject *object, const std::shared_ptr<const ModuleTableData> &data);

}  // namespace velmor

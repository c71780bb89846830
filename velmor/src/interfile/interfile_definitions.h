// The Interfile key definitions ("interfile.def"): which keys the reader
// knows, how each one places its line in the header tree, and the index that
// getinterkey answers for.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmor {

enum class KeyRole {
    key,      // a key with a value
    indexed,  // "energy window [n]"
    section,  // a section heading
    select,   // its value selects a branch
    study,    // a study section heading: starts a branch of the top selecting key
    status,   // starts a branch of a nested selecting key
    end,      // "END OF INTERFILE"
};

struct KeyDefinition {
    std::string text;        // as printed
    KeyRole role = KeyRole::key;
    std::string branch;      // study, status: the branch; select: its parent or "-"
};

class KeyDefinitions {
public:
    // Reads a definition file; false with *error set when it cannot be read
    // or a line is not a definition.
    bool load(const std::string &path, std::string *error);

    // Index from 1 of the key (in comparable form), or 0.
    uint16_t find(const std::string &comparable) const;
    // Index of an indexed key's base name (comparable form), or 0.
    uint16_t find_indexed(const std::string &comparable_base) const;
    const KeyDefinition *at(uint16_t index) const;
    // Index of a key by its printed text; 0 when the file lacks it.
    uint16_t index_of(const std::string &text) const;

private:
    std::vector<KeyDefinition> keys_;
    std::unordered_map<std::string, uint16_t> by_name_;
    // By the comparable form of the printed text, indexed keys alike: the
    // first key of the file that has it.
    std::unordered_map<std::string, uint16_t> by_text_;
};

}  // namespace velmor

// Loading "interfile.def".
#include "interfile_definitions.h"

#include <fstream>
#include <sstream>

#include "interfile_text.h"

namespace velmor {

namespace {

// Words match exactly, case included. An unknown word returns false and leaves *role as it was.
bool role_of(const std::string &word, KeyRole *role) {
    static const struct {
        const char *word;
        KeyRole role;
    } roles[] = {{"key", KeyRole::key},       {"indexed", KeyRole::indexed},
                 {"section", KeyRole::section}, {"select", KeyRole::select},
                 {"study", KeyRole::study},   {"status", KeyRole::status},
                 {"end", KeyRole::end}};
    for (const auto &entry : roles)
        if (word == entry.word) {
            *role = entry.role;
            return true;
        }
    return false;
}

// A key as the comparison sees it, kept apart for indexed keys so that
// "energy window" does not answer for "energy window [1]" spelled as a key.
std::string indexed_name(const std::string &comparable) { return comparable + "[]"; }

}  // namespace

// Both maps are rebuilt from scratch. On a bad line the load stops there, and keys from earlier
// lines stay in place, so use the object only after true.
bool KeyDefinitions::load(const std::string &path, std::string *error) {
    keys_.clear();
    by_name_.clear();
    by_text_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The stream is binary, so a CRLF line still ends in its '\r' here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = trim_blanks(line);
        if (text.empty() || text[0] == '#') continue;
        const size_t open = text.find('"');
        // A missing opening quote makes close npos as well, so the test below covers both quotes.
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        KeyDefinition key;
        if (close == std::string::npos || !role_of(trim_blanks(text.substr(0, open)), &key.role)) {
            *error = path + ": line " + std::to_string(number) + " is not a key definition";
            return false;
        }
        key.text = text.substr(open + 1, close - open - 1);
        key.branch = trim_blanks(text.substr(close + 1));
        const bool needs_branch = key.role == KeyRole::study || key.role == KeyRole::status ||
                                  key.role == KeyRole::select;
        // The equality rejects both a missing branch for study, status or select and a stray one
        // after any other role. The size limit keeps every index within uint16_t, with 0 left free
        // to mean "not found".
        if (key.text.empty() || needs_branch == key.branch.empty() || keys_.size() >= 0xFFFE) {
            *error = path + ": line " + std::to_string(number) + " is not a key definition";
            return false;
        }
        const std::string comparable = comparable_key(key.text);
        const std::string name = key.role == KeyRole::indexed ? indexed_name(comparable) : comparable;
        keys_.push_back(std::move(key));
        // The size after push_back is the index from 1: the first key gets 1 and sits at keys_[0].
        // emplace keeps an existing entry, so for a repeated name the first line answers, and the
        // later one is reachable only through at().
        by_name_.emplace(name, uint16_t(keys_.size()));
        by_text_.emplace(comparable, uint16_t(keys_.size()));
    }
    if (keys_.empty()) {
        *error = path + ": holds no key";
        return false;
    }
    return true;
}

uint16_t KeyDefinitions::find(const std::string &comparable) const {
    const auto found = by_name_.find(comparable);
    return found == by_name_.end() ? 0 : found->second;
}

uint16_t KeyDefinitions::find_indexed(const std::string &comparable_base) const {
    return find(indexed_name(comparable_base));
}

const KeyDefinition *KeyDefinitions::at(uint16_t index) const {
    // Index 0, the "not found" of the lookups, gives null. The pointer refers into keys_ and is
    // valid until the next load().
    return index >= 1 && index <= keys_.size() ? &keys_[index - 1] : nullptr;
}

uint16_t KeyDefinitions::index_of(const std::string &text) const {
    const auto found = by_text_.find(comparable_key(text));
    return found == by_text_.end() ? 0 : found->second;
}

}  // namespace velmor

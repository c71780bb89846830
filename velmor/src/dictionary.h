// The DICOM tag dictionary: one entry per tag of the standard's data dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "velmor.h"

namespace velmor {

struct TagEntry {
    uint32_t tag = 0;      // group << 16 | element (repeating groups at their base, 5000/6000)
    std::string vr;        // the standard's VR text: "US", "US or SS", "OB or OW", ...
    int32_t vr_code = VR_UNKNOWN;  // the code callers see (0..29)
    std::string vm;        // "1", "1-n", "2-2n", ...
    int32_t vm_code = 1;   // VM 0 is n, -1 is 1-n, -v is 1-v
    std::string name;
    std::string keyword;
    bool retired = false;
};

class Dictionary {
public:
    // Reads a dictionary file written by velmor/tools/make_dictionary.py.
    // Returns null and sets *error on failure.
    static std::shared_ptr<const Dictionary> load(const std::string &path, std::string *error);

    // The entry of a tag: repeating groups (50xx, 60xx, 7Fxx), generic group
    // lengths (gggg,0000) and private creators (odd gggg,0010-00FF) resolve.
    // Null for a tag outside the dictionary.
    const TagEntry *find(uint32_t tag) const;

    size_t size() const { return entries_.size(); }

private:
    std::unordered_map<uint32_t, TagEntry> entries_;
};

// The dictionary of this AppData after InitTagDef; otherwise the process-wide
// default dictionary from the definition directory (loaded once, lazily), so
// the reader and writer know VRs even for callers that skipped InitTagDef.
// Null when no dictionary can be loaded.
std::shared_ptr<const Dictionary> dictionary_for(const AppData *app);

// Shorthand: the entry of a tag, or null.
const TagEntry *lookup_tag(const AppData *app, uint32_t tag);

}  // namespace velmor

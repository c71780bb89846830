// The DICOM tag dictionary: one entry per tag of the standard's data dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velmor.h"

namespace velmor {

struct TagEntry {
    uint32_t tag = 0;      // group << 16 | element (repeating groups at their base, 5000/6000)
    std::string vr;        // the standard's VR text: "US", "US or SS", "OB or OW", ...
    int32_t vr_code = VR_UNKNOWN;  // the code callers see (0..29)
    // The code of the VR itself, retirement aside: what encodes the value
    // (a retired US tag has vr_code 24 and value_vr_code 23).
    int32_t value_vr_code = VR_UNKNOWN;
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
    struct Repeater {
        uint32_t mask;   // bits that must match; 0 where the tag has an 'x'
        uint32_t value;  // the tag with its 'x' digits 0
        bool any_group;  // the group has an 'x': matches only even groups
        TagEntry entry;
    };
    std::unordered_map<uint32_t, TagEntry> entries_;
    std::vector<Repeater> repeaters_;
};

// The code of a VR text: "US" 23; "US or SS" 25, or 26 with VM "3" (the LUT
// and palette descriptors, "US\US or SS\US"); the LUT-data forms "US or SS
// or OW" and "US or OW" 25; "OB or OW" 27; "NONE" or an empty text 28; the
// later VRs their nearest old code ("UT" 11, "UC" 10, "UR" 19, "UN" and the
// other new binary VRs 12); VR_UNKNOWN for a text that is no VR. Callers pass
// the two letters read from an explicit-VR file as well as the dictionary's
// texts.
int32_t vr_code_of_text(const std::string &vr_text, const std::string &vm = std::string());

// The code of a VM text: "n" 0, "1-n" -1, "1-v" -v, "v" v; other open forms
// ("2-n", "2-2n", "3-3n") 0 like "n"; a bounded range "a-b" -b. 1 when empty.
int32_t vm_code_of_text(const std::string &vm_text);

// The dictionary of this AppData after InitTagDef; otherwise the process-wide
// default dictionary from the definition directory (loaded once, lazily), so
// the reader and writer know VRs even for callers that skipped InitTagDef.
// Null when no dictionary can be loaded.
std::shared_ptr<const Dictionary> dictionary_for(const AppData *app);

// Shorthand: the entry of a tag, or null.
const TagEntry *lookup_tag(const AppData *app, uint32_t tag);

}  // namespace velmor

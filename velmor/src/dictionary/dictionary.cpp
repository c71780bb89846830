// The tag dictionary: loading the dictionary file and looking tags up.
#include "dictionary.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "application/app_state.h"
#include "application/definition_files.h"

namespace velmor {

namespace {

struct VrName {
    const char *text;
    int32_t code;
};

// Every VR text of the dictionary and of explicit-VR files. VRs that came
// after the old code table take the nearest old code; the entry keeps the
// real letters for writing and listing.
constexpr VrName VR_NAMES[] = {
    {"AE", VR_AE}, {"AS", VR_AS}, {"AT", VR_AT}, {"CS", VR_CS}, {"DA", VR_DA},
    {"DS", VR_DS}, {"DT", VR_DT}, {"FL", VR_FL}, {"FD", VR_FD}, {"IS", VR_IS},
    {"LO", VR_LO}, {"LT", VR_LT}, {"OB", VR_OB}, {"OW", VR_OW}, {"PN", VR_PN},
    {"SH", VR_SH}, {"SL", VR_SL}, {"SQ", VR_SQ}, {"SS", VR_SS}, {"ST", VR_ST},
    {"TM", VR_TM}, {"UI", VR_UI}, {"UL", VR_UL}, {"US", VR_US},
    {"UT", VR_LT}, {"UC", VR_LO}, {"UR", VR_ST},
    {"OF", VR_OB}, {"OD", VR_OB}, {"OL", VR_OB}, {"OV", VR_OB},
    {"SV", VR_OB}, {"UV", VR_OB}, {"UN", VR_OB},
    {"US or SS", VR_US_OR_SS},
    {"US\\US or SS\\US", VR_LUT_DESCRIPTOR},
    // LUT data: 16-bit values whatever the VR, so read like "US or SS".
    {"US or SS or OW", VR_US_OR_SS},
    {"US or OW", VR_US_OR_SS},
    {"OB or OW", VR_OW_OR_OB},
    {"OW or OB", VR_OW_OR_OB},
    {"NONE", VR_NONE},
    {"", VR_NONE},
};

bool parse_hex_u32(const std::string &text, uint32_t *value) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t result = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return false;
        result = (result << 4) | uint32_t(digit);
    }
    *value = result;
    return true;
}

// A tag text of eight characters, hexadecimal digits or 'x' for any digit.
bool parse_tag_pattern(std::string_view text, uint32_t *value, uint32_t *mask) {
    if (text.size() != 8) return false;
    std::string digits(text);
    uint32_t m = 0;
    for (size_t i = 0; i < 8; ++i) {
        m <<= 4;
        if (digits[i] == 'x' || digits[i] == 'X') {
            digits[i] = '0';
        } else {
            m |= 0xF;
        }
    }
    if (!parse_hex_u32(digits, value)) return false;
    *mask = m;
    return true;
}

TagEntry make_fixed_entry(uint32_t tag, const char *vr, const char *name, const char *keyword) {
    TagEntry entry;
    entry.tag = tag;
    entry.vr = vr;
    entry.vm = "1";
    entry.vm_code = 1;
    entry.name = name;
    entry.keyword = keyword;
    entry.value_vr_code = vr_code_of_text(entry.vr);
    entry.vr_code = entry.value_vr_code;
    return entry;
}

// Group lengths of groups the dictionary does not list, and the private
// creator elements of every private group.
const TagEntry &group_length_entry() {
    static const TagEntry entry = make_fixed_entry(0, "UL", "Group Length", "GroupLength");
    return entry;
}

const TagEntry &private_creator_entry() {
    static const TagEntry entry =
        make_fixed_entry(0x00000010, "LO", "Private Creator", "PrivateCreator");
    return entry;
}

bool is_private_group(uint16_t group) {
    // Odd groups 0001-0007 and FFFF are not for private use.
    return (group & 1) && group > 0x0008 && group != 0xFFFF;
}

}  // namespace

int32_t vr_code_of_text(const std::string &vr_text, const std::string &vm) {
    for (const VrName &vr : VR_NAMES) {
        if (vr_text == vr.text) {
            // A palette or LUT descriptor: three values, the middle one
            // signed or unsigned, the others unsigned.
            if (vr.code == VR_US_OR_SS && vr_text == "US or SS" && vm == "3")
                return VR_LUT_DESCRIPTOR;
            return vr.code;
        }
    }
    return VR_UNKNOWN;
}

int32_t vm_code_of_text(const std::string &vm_text) {
    if (vm_text.empty()) return 1;
    if (vm_text == "n") return 0;
    const size_t dash = vm_text.find('-');
    if (dash == std::string::npos) {
        char *end = nullptr;
        const long value = std::strtol(vm_text.c_str(), &end, 10);
        return (end && *end == '\0' && value > 0 && value < 0x7FFF) ? int32_t(value) : 1;
    }
    const std::string low = vm_text.substr(0, dash);
    const std::string high = vm_text.substr(dash + 1);
    if (!high.empty() && high.back() == 'n') {
        // "1-n" is the one open form with its own code; "2-n", "2-2n",
        // "3-3n" and the like read as any number.
        return (low == "1" && high == "n") ? -1 : 0;
    }
    char *end = nullptr;
    const long upper = std::strtol(high.c_str(), &end, 10);
    if (!end || *end != '\0' || upper < 1 || upper >= 0x7FFF) return 0;
    return upper == 1 ? 1 : -int32_t(upper);
}

std::shared_ptr<const Dictionary> Dictionary::load(const std::string &path, std::string *error) {
    auto fail = [&](const std::string &why) -> std::shared_ptr<const Dictionary> {
        if (error) *error = why;
        return nullptr;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(path + ": cannot open the tag dictionary: " + std::strerror(errno));
    // One read and views into it: programs load the dictionary at every start.
    std::string text;
    {
        std::ostringstream buffer;
        buffer << in.rdbuf();
        if (in.bad()) return fail(path + ": read error");
        text = buffer.str();
    }

    auto dictionary = std::make_shared<Dictionary>();
    dictionary->entries_.reserve(6000);
    const std::string_view all(text);
    unsigned long line_number = 0;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;

        auto bad_line = [&](const char *what) {
            return fail(path + ": line " + std::to_string(line_number) + ": " + what);
        };
        // Six fields; the last (the name) runs to the end of the line.
        std::array<std::string_view, 6> fields;
        size_t count = 0;
        while (count < 5) {
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos) break;
            fields[count++] = line.substr(0, tab);
            line.remove_prefix(tab + 1);
        }
        if (count != 5) return bad_line("expected six tab-separated fields");
        fields[5] = line;

        uint32_t value = 0, mask = 0;
        if (!parse_tag_pattern(fields[0], &value, &mask)) return bad_line("bad tag");
        TagEntry entry;
        entry.tag = value;
        entry.vr = fields[1] == "NONE" ? std::string() : std::string(fields[1]);
        entry.vm = fields[2];
        entry.retired = fields[3] == "R";
        entry.keyword = fields[4] == "-" ? std::string() : std::string(fields[4]);
        entry.name = fields[5];
        entry.value_vr_code = vr_code_of_text(entry.vr, entry.vm);
        if (entry.value_vr_code == VR_UNKNOWN) return bad_line("unknown value representation");
        entry.vr_code = entry.retired ? VR_RETIRED : entry.value_vr_code;
        entry.vm_code = vm_code_of_text(entry.vm);

        if (mask == 0xFFFFFFFFu) {
            dictionary->entries_[value] = std::move(entry);
        } else {
            const bool any_group = (mask & 0xFFFF0000u) != 0xFFFF0000u;
            dictionary->repeaters_.push_back({mask, value, any_group, std::move(entry)});
        }
    }
    if (dictionary->entries_.empty()) return fail(path + ": no entries in the tag dictionary");
    return dictionary;
}

const TagEntry *Dictionary::find(uint32_t tag) const {
    auto exact = entries_.find(tag);
    if (exact != entries_.end()) return &exact->second;

    const uint16_t group = uint16_t(tag >> 16);
    const uint16_t element = uint16_t(tag & 0xFFFF);
    if (element == 0x0000) return &group_length_entry();
    if (is_private_group(group)) {
        if (element >= 0x0010 && element <= 0x00FF) return &private_creator_entry();
        return nullptr;
    }
    for (const Repeater &repeater : repeaters_) {
        // Repeating groups (curves, overlays, variable pixel data) are even.
        if (repeater.any_group && (group & 1)) continue;
        if ((tag & repeater.mask) == repeater.value) return &repeater.entry;
    }
    return nullptr;
}

namespace {

std::shared_ptr<const Dictionary> load_default_dictionary() {
    try {
        const std::string path = find_definition_file("dicom.dic");
        if (path.empty()) return nullptr;
        std::string error;
        return Dictionary::load(path, &error);
    } catch (...) {
        // Out of memory: the lookups answer "unknown", they do not throw.
        return nullptr;
    }
}

}  // namespace

std::shared_ptr<const Dictionary> dictionary_for(const AppData *app) {
    if (const VelmorAppState *state = app_state(app)) {
        if (state->dictionary) return state->dictionary;
    }
    // Loaded once for the process; a failed load is not retried.
    static const std::shared_ptr<const Dictionary> fallback = load_default_dictionary();
    return fallback;
}

const TagEntry *lookup_tag(const AppData *app, uint32_t tag) {
    // The app's dictionary lives as long as the app state; the default one
    // for the whole process. Either outlives the returned pointer's users.
    if (const VelmorAppState *state = app_state(app)) {
        if (state->dictionary) return state->dictionary->find(tag);
    }
    const std::shared_ptr<const Dictionary> dictionary = dictionary_for(app);
    return dictionary ? dictionary->find(tag) : nullptr;
}

}  // namespace velmor

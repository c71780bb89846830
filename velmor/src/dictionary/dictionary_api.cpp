// The exported tag-dictionary calls: loading, VR and VM codes, names.
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

#include "application/app_state.h"
#include "application/definition_files.h"
#include "dictionary.h"
#include "element_tree/tree.h"
#include "velmor.h"

namespace velmor {
namespace {

// Texts for tags outside the dictionary: callers print them as they are.
constexpr const char *UNKNOWN_VR_TEXT = "UN";
constexpr const char *UNKNOWN_NAME = "Unknown Element";
constexpr const char *UNKNOWN_PRIVATE_NAME = "Private Element";
constexpr const char *UNKNOWN_TYPE = "unknown";

const char *unknown_name(uint32_t tag) {
    return ((tag >> 16) & 1) ? UNKNOWN_PRIVATE_NAME : UNKNOWN_NAME;
}

// The storage type of a value of the given VR text, as a C programmer reads
// it: what getCStype hands out.
const char *storage_type_of(const TagEntry &entry) {
    struct TypeName {
        const char *vr;
        const char *type;
    };
    static constexpr TypeName TYPES[] = {
        {"AT", "tag"},       {"FL", "float"},      {"FD", "double"},
        {"SL", "int32"},     {"SS", "int16"},      {"UL", "uint32"},
        {"US", "uint16"},    {"SV", "int64"},      {"UV", "uint64"},
        {"OB", "uint8[]"},   {"UN", "uint8[]"},    {"OW", "uint16[]"},
        {"OF", "float[]"},   {"OD", "double[]"},   {"OL", "uint32[]"},
        {"OV", "uint64[]"},  {"SQ", "sequence"},   {"", "none"},
        {"US or SS", "uint16 or int16"},
        {"US\\US or SS\\US", "uint16 or int16"},
        {"US or SS or OW", "uint16 or int16"},
        {"US or OW", "uint16"},
        {"OB or OW", "uint8[] or uint16[]"},
        {"OW or OB", "uint8[] or uint16[]"},
    };
    for (const TypeName &type : TYPES) {
        if (entry.vr == type.vr) return type.type;
    }
    // AE AS CS DA DS DT IS LO LT PN SH ST TM UI UT UC UR
    return "string";
}

// What tells a dictionary file's contents apart without reading them.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t seconds = 0;
    long nanoseconds = 0;

    bool operator==(const FileIdentity &other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
};

bool identity_of(const std::string &path, FileIdentity &identity) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    identity = {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    return true;
}

// The dictionary of a file, parsed once while the file stays as it was: a
// program that opens object after object (the Tcl extension loads it at every
// open) does not parse thousands of lines each time. A changed file is read
// again; a failed read is never kept.
std::shared_ptr<const Dictionary> load_shared(const std::string &path, std::string *error) {
    struct Cached {
        FileIdentity identity;
        std::shared_ptr<const Dictionary> dictionary;
    };
    static std::mutex lock;
    static std::map<std::string, Cached> *const cache = new std::map<std::string, Cached>;
    FileIdentity identity;
    const bool known = identity_of(path, identity);
    std::lock_guard<std::mutex> guard(lock);
    const auto found = cache->find(path);
    if (known && found != cache->end() && found->second.identity == identity) return found->second.dictionary;
    std::shared_ptr<const Dictionary> dictionary = Dictionary::load(path, error);
    FileIdentity after;
    // Kept only when the file did not change while it was read.
    if (dictionary && known && identity_of(path, after) && after == identity)
        (*cache)[path] = Cached{identity, dictionary};
    else
        cache->erase(path);
    return dictionary;
}

}  // namespace
}  // namespace velmor

using velmor::lookup_tag;
using velmor::TagEntry;

extern "C" {

int16_t InitTagDef(AppData *app, int /*flags*/) {
    VelmorAppState *state = velmor::app_state(app);
    if (!state) return 1;
    try {
        const std::string path = velmor::find_definition_file("dicom.dic");
        if (path.empty()) {
            state->last_error = "dicom.dic: not found in the definition directories "
                                "(VELMOR_DEF_PATH)";
            return 1;
        }
        std::string error;
        std::shared_ptr<const velmor::Dictionary> dictionary =
            velmor::load_shared(path, &error);
        if (!dictionary) {
            state->last_error = error.empty() ? path + ": cannot be read" : error;
            return 1;
        }
        state->dictionary = std::move(dictionary);
        state->last_error.clear();
        return 0;
    } catch (...) {
        state->last_error = "dicom.dic: out of memory";
        return 1;
    }
}

void DoneTagDef(AppData *app) {
    if (VelmorAppState *state = velmor::app_state(app)) state->dictionary.reset();
}

int16_t getVR(AppData *app, uint32_t tag, int32_t *vr) {
    const TagEntry *entry = lookup_tag(app, tag);
    if (vr) *vr = entry ? entry->vr_code : VR_UNKNOWN;
    return entry ? 0 : 1;
}

int16_t getVM(AppData *app, uint32_t tag, int32_t *vm) {
    const TagEntry *entry = lookup_tag(app, tag);
    // An unknown tag reads as one value: callers that ignore the status
    // then treat it as a plain single value.
    if (vm) *vm = entry ? entry->vm_code : 1;
    return entry ? 0 : 1;
}

int16_t getVRandName(AppData *app, uint32_t tag, int32_t *vr, const char **vr_text,
                     const char **name) {
    const TagEntry *entry = lookup_tag(app, tag);
    if (vr) *vr = entry ? entry->vr_code : VR_UNKNOWN;
    if (vr_text) *vr_text = entry ? entry->vr.c_str() : velmor::UNKNOWN_VR_TEXT;
    if (name) *name = entry ? entry->name.c_str() : velmor::unknown_name(tag);
    return entry ? 0 : 1;
}

int16_t getVRtext(AppData *app, uint32_t tag, int32_t *vr, const char **vr_text) {
    return getVRandName(app, tag, vr, vr_text, nullptr);
}

int16_t getCStype(AppData *app, uint32_t tag, const char **type_text) {
    const TagEntry *entry = lookup_tag(app, tag);
    if (type_text) *type_text = entry ? velmor::storage_type_of(*entry) : velmor::UNKNOWN_TYPE;
    return entry ? 0 : 1;
}

int16_t DOU_defXVRTypeByTags(AppData *app, uint16_t group, uint16_t element, int32_t *vr) {
    return getVR(app, velmor::tag_key(group, element), vr);
}

int16_t SortCodes(ElementNode *root) {
    if (!root) return 1;
    velmor::sort_tree(root);
    return 0;
}

}  // extern "C"

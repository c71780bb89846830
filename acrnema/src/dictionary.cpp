// The ACR-NEMA dictionary: two process-wide tables filled from "acr.def" and
// "acr2.def", their texts in one string pool. Only the main table answers
// lookups; the second is loaded and held alongside it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "acrnema.h"
#include "dstrbuf.h"
#include "parsedef.h"
#include "velmor.h"

namespace {

constexpr int32_t kPoolChunkSize = 4096;
constexpr int32_t kMaxStringLength = 2005;
constexpr int16_t kTableStep = 20;
// The largest multiple of the step that a signed 16-bit capacity holds.
constexpr int32_t kMaxCapacity = (INT16_MAX / kTableStep) * kTableStep;

AcrDefTable main_table = {nullptr, 0, 0};
AcrDefTable second_table = {nullptr, 0, 0};
DStrBuf *pool = nullptr;
std::string last_error;
bool index_stale = true;  // the lookup index no longer matches the main table

const char *const kErrorLeftBrace = "'{' (left brace) expected";
const char *const kErrorHex = "hexadecimal value with 0x prefix expected";
const char *const kErrorComma = "',' (comma) expected";
const char *const kErrorString = "character string between \"s (double quote) expected";
const char *const kErrorRightBrace = "'}' (right brace) expected";
const char *const kErrorMemory = "out of memory";
const char *const kErrorTableFull = "too many entries";

void free_table(AcrDefTable &table) {
    index_stale = true;
    std::free(table.entries);
    table = {nullptr, 0, 0};
}

// Adds one entry, growing the array by the step; on failure the table keeps
// its previous entries and an array that matches them.
const char *store(AcrDefTable &table, const AcrDefEntry &entry) {
    if (table.count >= table.capacity) {
        const int32_t capacity = int32_t(table.capacity) + kTableStep;
        if (capacity > kMaxCapacity) return kErrorTableFull;
        void *grown = std::realloc(table.entries, size_t(capacity) * sizeof(AcrDefEntry));
        if (!grown) return kErrorMemory;
        table.entries = static_cast<AcrDefEntry *>(grown);
        table.capacity = int16_t(capacity);
    }
    table.entries[table.count] = entry;
    ++table.count;
    index_stale = true;
    return nullptr;
}

// Reads one of the five strings of a record into text and stores it in the pool.
const char *read_text(DefScanner *scanner, std::vector<char> &text, const char **stored) {
    if (parsedef_string(scanner, text.data(), kMaxStringLength) != 1) return kErrorString;
    *stored = dstrbuf_add(pool, text.data());  // null when the pool refuses it
    return nullptr;
}

const char *expect(DefScanner *scanner, int c, const char *error) {
    return parsedef_expect(scanner, c) == 1 ? nullptr : error;
}

// The records of one file; returns the first error text, or null.
const char *parse_records(DefScanner *scanner, AcrDefTable &table) {
    std::vector<char> text(kMaxStringLength + 1);
    for (;;) {
        const int16_t open = parsedef_expect(scanner, '{');
        if (open < 0) return nullptr;  // the end of the file between records
        if (open == 0) return kErrorLeftBrace;
        AcrDefEntry entry = {};
        if (parsedef_hex(scanner, &entry.tag) != 1) return kErrorHex;
        const char *error = expect(scanner, ',', kErrorComma);
        if (!error) error = read_text(scanner, text, &entry.name);
        if (!error) error = expect(scanner, ',', kErrorComma);
        if (!error) {
            if (parsedef_string(scanner, text.data(), kMaxStringLength) != 1)
                error = kErrorString;
            else
                entry.vr = acr_vr_index(text.data());
        }
        if (!error) error = expect(scanner, ',', kErrorComma);
        if (!error) error = read_text(scanner, text, &entry.multiplicity);
        if (!error) error = expect(scanner, ',', kErrorComma);
        if (!error) error = read_text(scanner, text, &entry.text4);
        if (!error) error = expect(scanner, ',', kErrorComma);
        if (!error) error = read_text(scanner, text, &entry.text5);
        if (!error) error = expect(scanner, '}', kErrorRightBrace);
        if (error) return error;
        const int16_t comma = parsedef_expect(scanner, ',');
        if (comma < 0) return nullptr;  // a last record without comma is not stored
        if (comma == 0) return kErrorComma;
        if (const char *full = store(table, entry)) return full;
    }
}

uint32_t lookup_key(uint16_t group, uint16_t element) {
    // All overlay groups share the entries of group 6000.
    if (group >= 0x6000 && group <= 0x60FF) group = 0x6000;
    return (uint32_t(group) << 16) | element;
}

// An index over the main table, rebuilt whenever the table has changed, so
// that a file of many elements does not pay a pass over the table for each.
// The first entry of a tag is the one indexed, as a linear search would find.
std::unordered_map<uint32_t, const AcrDefEntry *> table_index;

const AcrDefEntry *linear_find(uint32_t key) {
    for (int16_t i = 0; i < main_table.count; ++i)
        if (main_table.entries[i].tag == key) return &main_table.entries[i];
    return nullptr;
}

const AcrDefEntry *find(uint16_t group, uint16_t element) {
    const uint32_t key = lookup_key(group, element);
    if (index_stale) {
        try {
            table_index.clear();
            for (int16_t i = main_table.count; i-- > 0;)
                table_index[main_table.entries[i].tag] = &main_table.entries[i];
            index_stale = false;
        } catch (...) {
            table_index.clear();
            return linear_find(key);
        }
    }
    const auto found = table_index.find(key);
    return found == table_index.end() ? nullptr : found->second;
}

}  // namespace

extern "C" int32_t acr_vr_index(const char *text) {
    static const char *const codes[] = {"BI", "BD", "AT", "AN"};
    if (!text) return ACR_VR_UNKNOWN;
    for (int32_t i = 0; i < 4; ++i)
        if (std::strncmp(text, codes[i], 2) == 0) return i;
    return ACR_VR_UNKNOWN;
}

extern "C" int16_t acr_def_parse(const char *path, int16_t selector) {
    const bool main = selector == 1;
    FILE *stream = path ? std::fopen(path, "r") : nullptr;
    if (!stream) return main ? -1 : 0;
    if (!pool) pool = dstrbuf_new(kPoolChunkSize);
    DefScanner *scanner = pool ? parsedef_open(stream) : nullptr;
    if (!scanner) {
        std::fclose(stream);
        last_error = kErrorMemory;
        return -1;
    }
    const char *error = nullptr;
    try {
        error = parse_records(scanner, main ? main_table : second_table);
    } catch (...) {
        error = kErrorMemory;
    }
    parsedef_close(&scanner);
    std::fclose(stream);
    last_error = error ? error : "";
    return error ? -1 : 0;
}

extern "C" int16_t acr_def_load(int16_t flag) {
    char path[256];
    path[0] = '\0';
    getDICOMdeffilefromenvpath("acr.def", path, sizeof path);
    if (path[0] == '\0') return -1;
    const int16_t result = acr_def_parse(path, 1);
    if (result != 0 || flag != 0) return result;
    path[0] = '\0';
    getDICOMdeffilefromenvpath("acr2.def", path, sizeof path);
    if (path[0] == '\0') return 0;
    return acr_def_parse(path, 0);
}

extern "C" void acr_def_free(void) {
    free_table(main_table);
    free_table(second_table);
    dstrbuf_free(&pool);
}

extern "C" void acr_def_vr(uint16_t group, uint16_t element, int32_t *vr) {
    const AcrDefEntry *entry = find(group, element);
    if (vr) *vr = entry ? entry->vr : ACR_VR_UNKNOWN;
}

extern "C" void acr_def_name(uint16_t group, uint16_t element, const char **name) {
    const AcrDefEntry *entry = find(group, element);
    if (name) *name = entry ? entry->name : nullptr;
}

extern "C" void acr_def_multiplicity(uint16_t group, uint16_t element, const char **text) {
    const AcrDefEntry *entry = find(group, element);
    if (text) *text = entry ? entry->multiplicity : nullptr;
}

extern "C" void acr_def_text4(uint16_t group, uint16_t element, const char **text) {
    const AcrDefEntry *entry = find(group, element);
    if (text) *text = entry ? entry->text4 : nullptr;
}

extern "C" void acr_def_text5(uint16_t group, uint16_t element, const char **text) {
    const AcrDefEntry *entry = find(group, element);
    if (text) *text = entry ? entry->text5 : nullptr;
}

extern "C" const AcrDefTable *acr_def_main_table(void) { return &main_table; }
extern "C" const AcrDefTable *acr_def_second_table(void) { return &second_table; }
extern "C" const char *acr_def_last_error(void) { return last_error.c_str(); }

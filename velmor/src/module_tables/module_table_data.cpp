// Reading modules.def (written by velmor/tools/make_module_tables.py, which
// describes the format). The file is data from outside: every field is
// checked, includes are expanded to a bounded depth, and a file that is not
// one gives a reason instead of tables.
//
// Every record is checked when the file is read, but only as views into the
// kept text: the first object of a process then pays for one pass over the
// file and for expanding the modules of its own IOD, not for all of them.
#include "module_table_data.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "application/definition_files.h"

namespace velmor {

namespace {

constexpr int MAX_DEPTH = 16;          // sequence nesting in a table
constexpr int MAX_INCLUDE_DEPTH = 12;  // macros including macros
constexpr size_t MAX_ROWS_PER_MODULE = 20000;
// Lines a module's expansion may go through, includes among them: includes
// of tables that add few rows can still nest into very many visits.
constexpr size_t MAX_LINES_PER_MODULE = 200000;

// A record of a table, its fields views into the file's text.
struct Line {
    bool include = false;
    int depth = 0;
    std::string_view tag, type, name, description, table;
};

// A line of a table as a module expands it: the line, at its depth there.
// Expanding copies no text; the attributes made from it do, once.
struct ExpandedLine {
    const Line *line;
    int depth;
};

struct RawTable {
    std::vector<Line> lines;
};

// The fields of a record; more than `most` fields count as most + 1, which
// no record kind takes.
size_t split_tabs(std::string_view line, std::string_view *fields, size_t most) {
    size_t count = 0;
    for (;;) {
        const size_t tab = line.find('\t');
        if (count == most) return most + 1;
        fields[count++] = line.substr(0, tab);
        if (tab == std::string_view::npos) return count;
        line.remove_prefix(tab + 1);
    }
}

bool read_depth(std::string_view text, int &depth) {
    if (text.empty() || text.size() > 2) return false;
    depth = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        depth = depth * 10 + (c - '0');
    }
    return depth <= MAX_DEPTH;
}

bool valid_tag(std::string_view tag) {
    if (tag.size() != 8) return false;
    for (char c : tag)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == 'x')) return false;
    return true;
}

std::string_view first_sentence(std::string_view text) {
    if (text == "-") return {};
    for (size_t at = text.find(". "); at != std::string_view::npos; at = text.find(". ", at + 1)) {
        // "e.g. " and "See C.7.6. " are no sentence ends: a sentence ends
        // after a word of more than one letter.
        if (at >= 2 && std::isalpha(static_cast<unsigned char>(text[at - 1])) &&
            std::isalpha(static_cast<unsigned char>(text[at - 2])))
            return text.substr(0, at + 1);
    }
    return text;
}

using TableMap = std::unordered_map<std::string_view, RawTable>;

// Expands a table into attribute lines at a base depth. A table that
// includes itself, directly or through others (the recursive content items of
// structured reports), is expanded once on each path: the repeated include
// stands for "and so on" and adds no rows. `lines_left` counts down the lines
// gone through.
bool expand(const TableMap &tables, const RawTable &table, int base,
            std::vector<const RawTable *> &path, std::vector<ExpandedLine> &out, size_t &lines_left) {
    if (path.size() > MAX_INCLUDE_DEPTH) return false;
    path.push_back(&table);
    for (const Line &line : table.lines) {
        if (out.size() > MAX_ROWS_PER_MODULE || lines_left == 0) return false;
        --lines_left;
        const int depth = base + line.depth;
        if (depth > MAX_DEPTH) continue;
        if (!line.include) {
            out.push_back({&line, depth});
            continue;
        }
        const auto found = tables.find(line.table);
        if (found == tables.end()) continue;  // names no table of the file
        if (std::find(path.begin(), path.end(), &found->second) != path.end()) continue;
        if (!expand(tables, found->second, depth, path, out, lines_left)) return false;
    }
    path.pop_back();
    return true;
}

// Nests expanded lines by depth: a line of depth d belongs to the last line of
// a smaller depth before it. An attribute that two macros of one list both
// bring (the Referenced SOP Sequence of several content item macros) is one
// row: the first keeps its type and text, and the later one's attributes
// join its children.
void nest(const std::vector<ExpandedLine> &lines, size_t &at, int depth, std::vector<AttributeTemplate> &out) {
    std::unordered_map<std::string, size_t> position_of_tag;
    for (size_t i = 0; i < out.size(); ++i) position_of_tag.emplace(out[i].tag, i);
    while (at < lines.size() && lines[at].depth >= depth) {
        const Line &line = *lines[at].line;
        if (lines[at].depth > depth && !out.empty()) {
            nest(lines, at, lines[at].depth, out.back().children);
            continue;
        }
        const std::string tag(line.tag);
        const auto same = position_of_tag.find(tag);
        if (same != position_of_tag.end()) {
            ++at;
            if (at < lines.size() && lines[at].depth > depth)
                nest(lines, at, depth + 1, out[same->second].children);
            continue;
        }
        position_of_tag.emplace(tag, out.size());
        AttributeTemplate attribute;
        attribute.tag = tag;
        attribute.type = line.type == "-" ? std::string_view() : line.type.substr(0, 3);
        attribute.name = line.name == "-" ? std::string_view() : line.name;
        attribute.text = first_sentence(line.description);
        out.push_back(std::move(attribute));
        ++at;
    }
}

const char *const FALLBACK_MODULES[] = {"Patient", "General Study", "General Series", "General Equipment",
                                       "General Image", "Image Pixel", "SOP Common"};

}  // namespace

bool AttributeTemplate::matches(uint32_t key) const {
    // A repeating group ("60xx") stands for the even groups xx = 00 to 1E
    // only; the odd ones between are private groups like any other.
    if (tag.compare(2, 2, "xx") == 0) {
        const unsigned repeat = (key >> 16) & 0xFF;
        if ((repeat & 1) || repeat > 0x1E) return false;
    }
    for (int i = 0; i < 8; ++i) {
        const unsigned digit = (key >> (28 - 4 * i)) & 0xF;
        const char c = tag[size_t(i)];
        if (c == 'x') continue;
        const unsigned want = c <= '9' ? unsigned(c - '0') : unsigned(c - 'A' + 10);
        if (digit != want) return false;
    }
    return true;
}

uint32_t AttributeTemplate::base_key() const {
    uint32_t key = 0;
    for (char c : tag) key = key * 16 + (c == 'x' ? 0 : c <= '9' ? unsigned(c - '0') : unsigned(c - 'A' + 10));
    return key;
}

struct ModuleTableSource {
    std::string text;  // the file; every view of `tables` points into it
    TableMap tables;   // by table number
};

ModuleTableData::ModuleTableData() = default;
ModuleTableData::~ModuleTableData() = default;

const std::vector<AttributeTemplate> *ModuleTableData::attributes_of(const ModuleTemplate &module) const {
    std::call_once(module.expanded, [&] {
        const auto table = source->tables.find(module.table);
        if (table == source->tables.end()) return;
        std::vector<ExpandedLine> lines;
        std::vector<const RawTable *> path;
        size_t lines_left = MAX_LINES_PER_MODULE;
        if (!expand(source->tables, table->second, 0, path, lines, lines_left)) return;
        std::vector<AttributeTemplate> attributes;
        size_t at = 0;
        nest(lines, at, 0, attributes);
        module.attributes = std::move(attributes);
        module.expandable = true;
    });
    return module.expandable ? &module.attributes : nullptr;
}

namespace {

// Reads the records of a modules.def text; the modules are expanded later,
// as they are asked for.
std::shared_ptr<ModuleTableData> read_module_tables(std::string text, std::string &reason) {
    auto data = std::make_shared<ModuleTableData>();
    auto source = std::make_unique<ModuleTableSource>();
    source->text = std::move(text);  // views are taken only after this move
    TableMap &tables = source->tables;
    std::vector<std::string_view> module_order;
    struct RawIod {
        std::string_view table, name;
        std::vector<std::pair<std::string_view, std::string_view>> entries;  // module table, name
    };
    std::vector<RawIod> iods;
    RawTable *current = nullptr;
    std::string_view rest = source->text;
    size_t number = 0;
    auto fail = [&](const std::string &why) {
        reason = "line " + std::to_string(number) + ": " + why;
        return nullptr;
    };
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::string_view f[6];
        const size_t fields = split_tabs(line, f, 6);
        const std::string_view kind = f[0];
        if (kind == "T" && fields == 4) {
            const auto added = tables.try_emplace(f[1]);
            if (!added.second) return fail("table " + std::string(f[1]) + " twice");
            current = &added.first->second;
            if (f[2] == "M") module_order.push_back(f[1]);
        } else if (kind == "A" && fields == 6 && current) {
            Line entry;
            if (!read_depth(f[1], entry.depth) || !valid_tag(f[2])) return fail("bad attribute");
            entry.tag = f[2];
            entry.type = f[3];
            entry.name = f[4];
            entry.description = f[5];
            current->lines.push_back(entry);
        } else if (kind == "N" && fields == 4 && current) {
            Line entry;
            entry.include = true;
            if (!read_depth(f[1], entry.depth)) return fail("bad include");
            entry.table = f[2];
            current->lines.push_back(entry);
        } else if (kind == "I" && fields == 3) {
            iods.push_back({f[1], f[2], {}});
            current = nullptr;
        } else if (kind == "E" && fields == 4 && !iods.empty()) {
            iods.back().entries.emplace_back(f[1], f[3]);
        } else if (kind == "S" && fields == 3) {
            data->sop_classes[std::string(f[1])] = std::string(f[2]);
        } else {
            return fail("not a module-table record");
        }
    }
    for (const std::string_view table : module_order) {
        ModuleTemplate &module = data->modules[std::string(table)];
        module.table = std::string(table);
    }
    for (const RawIod &raw : iods) {
        IodTemplate &iod = data->iods[std::string(raw.table)];
        iod.name = std::string(raw.name);
        for (const auto &[table, name] : raw.entries) {
            const auto found = data->modules.find(std::string(table));
            iod.modules.push_back({std::string(name), found == data->modules.end() ? nullptr : &found->second});
        }
    }
    if (data->iods.empty() || data->modules.empty()) {
        reason = "no IOD or no module";
        return nullptr;
    }
    // The fallback: the common modules, taken from the first IOD naming each.
    data->fallback.name = "Unknown";
    for (const char *name : FALLBACK_MODULES) {
        for (const auto &entry : data->iods) {
            const IodModule *match = nullptr;
            for (const IodModule &module : entry.second.modules)
                if (module.module && module.name == name) match = &module;
            if (match) {
                data->fallback.modules.push_back(*match);
                break;
            }
        }
    }
    data->source = std::move(source);
    return data;
}

bool read_file(const std::string &path, std::string &text) {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    char buffer[1 << 16];
    for (;;) {
        const size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, count);
        if (count < sizeof buffer) return !std::ferror(file.get());
    }
}

}  // namespace

std::shared_ptr<const ModuleTableData> parse_module_tables(const std::string &text, std::string &reason) {
    auto data = read_module_tables(text, reason);
    if (!data) return nullptr;
    for (const auto &[table, module] : data->modules) {
        if (!data->attributes_of(module)) {
            reason = "table " + table + " expands without end";
            return nullptr;
        }
    }
    return data;
}

std::shared_ptr<const ModuleTableData> module_table_data(std::string &reason) {
    // Kept for the process, per file path (VELMOR_DEF_PATH may point elsewhere later).
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const ModuleTableData>> cache;
    const std::string path = find_definition_file("modules.def");
    if (path.empty()) {
        reason = "modules.def not found";
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock);
    const auto found = cache.find(path);
    if (found != cache.end()) return found->second;
    std::string text;
    if (!read_file(path, text)) {
        reason = path + ": cannot be read";
        return nullptr;
    }
    auto data = read_module_tables(std::move(text), reason);
    if (!data) {
        reason = path + ": " + reason;
        return nullptr;
    }
    cache[path] = data;
    return data;
}

}  // namespace velmor

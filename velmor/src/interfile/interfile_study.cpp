// The check of a header: study type, image layout, data file and its size.
#include "interfile_study.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "interfile_text.h"

namespace velmor {

namespace {

// Matrix sizes and image counts fit the 16-bit DICOM fields they become.
constexpr uint64_t kMaxCount = 65535;
// Pixel positions in a descriptor are 32-bit.
constexpr uint64_t kMaxPixelBytes = 0xFFFFFFFEull;

bool is_regular_file(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

uint64_t file_size(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

// "/a/b.hdr" gives "/a", "/b.hdr" gives "/" and "b.hdr" gives ".". The result is never empty,
// which joined() relies on when it looks at the last character.
std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string &folder, const std::string &name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The data file named by the header, looked for in the header's folder only:
// as written when that is a plain relative name found there, else by its last
// component (writers put the name they were given, "/dir/x.i33" or
// "../x.i33", into the header).
std::optional<std::string> find_data_file(const std::string &header_path, const std::string &written) {
    // Backslashes become slashes first, so that the checks and the search for the last component
    // see one kind of separator.
    std::string name = written;
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string folder = folder_of(header_path);
    bool plain = !name.empty() && name[0] != '/' &&
                 !(name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
    // Goes through the components between slashes; one that is exactly ".." ends the loop with
    // `plain` false. A name such as "a..b" passes.
    for (size_t start = 0; plain && start <= name.size();) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) plain = false;
        start = end + 1;
    }
    // "sub/x.i33" is first tried below the header's folder as written. If it is not there, the
    // last component "x.i33" is tried in the folder itself.
    if (plain && is_regular_file(joined(folder, name))) return joined(folder, name);
    const std::string last = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    // After a trailing slash nothing is left to look for, and a name such as "C:x" still carries a
    // drive letter.
    if (last.empty() || last == "." || last == ".." || last.find(':') == 1) return std::nullopt;
    if (is_regular_file(joined(folder, last))) return joined(folder, last);
    return std::nullopt;
}

class Checker {
public:
    Checker(const VelmorInterfileHeader &header, InterfileStudy &study, std::string *error)
        : header_(header), study_(study), error_(error) {}

    // The order matters: gather fills study_.all, from which the next steps read, and check_size
    // needs the layout, the data file and the image count, which plan_frames may have to supply.
    // The first failing step sets the error and stops the rest.
    bool run() {
        return gather() && read_type() && read_layout() && read_data_file() && read_images() &&
               plan_frames(study_, error_) && check_size();
    }

private:
    bool fail(const std::string &text) {
        *error_ = header_.path + ": " + text;
        return false;
    }

    std::string quoted(const char *key) const { return std::string("\"") + key + "\""; }

    // Splits the lines into the sections of the study.
    bool gather() {
        const KeyDefinitions &keys = *header_.keys;
        // The root is the front node of the header. The study keeps pointers to these lines, so
        // the header must outlive it.
        for (const InterfileNode *line : header_lines(header_.nodes.empty() ? nullptr : &header_.nodes.front())) {
            study_.all.add(line);
            const KeyDefinition *definition = keys.at(line->key);
            if (definition && definition->role == KeyRole::study) {
                // The study line opens a section but is itself found only in study_.all, like the
                // lines before the first section.
                study_.sections.emplace_back();
                continue;
            }
            // A section line whose definition contains "(each" starts a new group for the lines
            // after it. If no study line came before, a section is made to hold the group.
            if (definition && definition->role == KeyRole::section &&
                comparable_key(definition->text).find("(each") != std::string::npos) {
                if (study_.sections.empty()) study_.sections.emplace_back();
                study_.sections.back().groups.emplace_back();
                continue;
            }
            if (study_.sections.empty()) continue;
            study_.sections.back().values.add(line);
            // A line goes both to its section and to the group opened last, so a lookup in the
            // section finds the first group's value where groups repeat a key.
            if (!study_.sections.back().groups.empty()) study_.sections.back().groups.back().add(line);
        }
        return true;
    }

    bool read_type() {
        const std::string type = study_.value("type of data");
        static const struct {
            const char *word;
            StudyType type;
        } types[] = {{"Static", StudyType::static_study},   {"Dynamic", StudyType::dynamic},
                     {"Gated", StudyType::gated},           {"Tomographic", StudyType::tomographic},
                     {"GSPECT", StudyType::gated_tomographic}, {"Other", StudyType::other},
                     {"", StudyType::other}};
        // A missing or empty "type of data" arrives as "" and matches the last entry, so it counts
        // as Other.
        for (const auto &entry : types)
            if (same_word(type, entry.word)) {
                study_.type = entry.type;
                return true;
            }
        if (same_word(type, "Curve") || same_word(type, "ROI"))
            return fail("\"type of data\" is " + type + ": only image data convert (not Curve or ROI data)");
        return fail("\"type of data\" has the unknown value \"" + type + "\"");
    }

    // Every line of a layout key must say the same.
    bool one_value(const char *key, bool required, std::string *value) {
        const uint16_t index = study_.key(key);
        const InterfileNode *first = nullptr;
        // All lines of the key are compared, not just the first: one with 128 and a later one with
        // 64 fail with both line numbers. Lines with an index are left out.
        for (const InterfileNode *line : study_.all.lines()) {
            if (line->key != index || line->index) continue;
            if (!first) first = line;
            else if (!same_word(first->value, line->value))
                return fail(quoted(key) + " is \"" + first->value + "\" on line " + std::to_string(first->line) +
                            " but \"" + line->value + "\" on line " + std::to_string(line->line) +
                            ": mixed image layouts do not convert");
        }
        if (!first && required) return fail(quoted(key) + " is missing");
        *value = first ? first->value : "";
        return true;
    }

    bool count_value(const char *key, const std::string &text, uint64_t maximum, uint64_t *out) {
        // *out is written only on success.
        std::string problem;
        const auto number = whole_value(text, maximum, &problem);
        if (!number) return fail(quoted(key) + " \"" + text + "\" " + problem);
        *out = *number;
        return true;
    }

    bool read_layout() {
        std::string columns, rows, bytes, format, order;
        if (!one_value("matrix size [1]", true, &columns) || !one_value("matrix size [2]", true, &rows) ||
            !one_value("number of bytes per pixel", true, &bytes) || !one_value("number format", true, &format) ||
            !one_value("imagedata byte order", false, &order))
            return false;
        uint64_t number = 0;
        // A size of 0 passes count_value, so it is refused separately; later steps rely on frames
        // that are not empty.
        if (!count_value("matrix size [1]", columns, kMaxCount, &number)) return false;
        if (number == 0) return fail("\"matrix size [1]\" is 0");
        study_.layout.columns = uint32_t(number);
        if (!count_value("matrix size [2]", rows, kMaxCount, &number)) return false;
        if (number == 0) return fail("\"matrix size [2]\" is 0");
        study_.layout.rows = uint32_t(number);
        if (!count_value("number of bytes per pixel", bytes, 8, &number)) return false;
        study_.layout.bytes = uint32_t(number);

        SampleLayout &layout = study_.layout;
        // Set per number format below, so that format and width are judged together: 4 bytes go
        // with integers and "float", 8 only with "long float". A width of 0 or 3 passes the limit
        // above but fits no format.
        bool fits = false;
        if (same_word(format, "signed integer") || same_word(format, "unsigned integer")) {
            layout.format = same_word(format, "signed integer") ? NumberFormat::signed_integer
                                                                : NumberFormat::unsigned_integer;
            fits = layout.bytes == 1 || layout.bytes == 2 || layout.bytes == 4;
        } else if (same_word(format, "float") || same_word(format, "short float")) {
            layout.format = NumberFormat::floating;
            fits = layout.bytes == 4;
        } else if (same_word(format, "long float")) {
            layout.format = NumberFormat::floating;
            fits = layout.bytes == 8;
        } else {
            return fail("\"number format\" has the unknown value \"" + format + "\"");
        }
        if (!fits)
            return fail("\"number of bytes per pixel\" " + bytes + " does not go with \"number format\" " + format);
        // Without a byte order the data count as big-endian.
        if (order.empty() || same_word(order, "BIGENDIAN")) layout.little_endian = false;
        else if (same_word(order, "LITTLEENDIAN")) layout.little_endian = true;
        else return fail("\"imagedata byte order\" has the unknown value \"" + order + "\"");
        return true;
    }

    bool read_data_file() {
        const InterfileNode *name = study_.all.find(study_.key("name of data file"));
        if (!name || !*name->value) return fail("\"name of data file\" is missing");
        study_.data_name = name->value;
        const auto path = find_data_file(header_.path, study_.data_name);
        if (!path)
            return fail("the data file \"" + study_.data_name + "\" (\"name of data file\") is not found in " +
                        "the header's folder " + folder_of(header_.path));
        study_.data_path = *path;

        uint64_t offset = 0;
        const InterfileNode *bytes = study_.all.find(study_.key("data offset in bytes"));
        const InterfileNode *block = study_.all.find(study_.key("data starting block"));
        // A byte offset wins over a starting block when both have a value; with neither, the data
        // start at 0.
        if (bytes && *bytes->value) {
            if (!count_value("data offset in bytes", bytes->value, kMaxPixelBytes, &offset)) return false;
        } else if (block && *block->value) {
            // Blocks are 2048 bytes, counted from 0, so block 2 means offset 4096. The limit is
            // divided by 2048 beforehand, so the largest block, 2097151, gives 4294965248 and
            // stays within kMaxPixelBytes.
            if (!count_value("data starting block", block->value, kMaxPixelBytes / 2048, &offset)) return false;
            offset *= 2048;
        }
        study_.data_offset = offset;
        return true;
    }

    bool read_images() {
        const InterfileNode *total = study_.all.find(study_.key("total number of images"));
        // An empty total counts as missing and leaves the image count to the frame plan, while a
        // written 0 is an error.
        if (total && *total->value) {
            uint64_t images = 0;
            if (!count_value("total number of images", total->value, kMaxCount, &images)) return false;
            if (images == 0) return fail("\"total number of images\" is 0: there is no image to convert");
            study_.images = uint32_t(images);
        }
        // Without a total the frame plan counts the sections' images.
        return true;
    }

    bool check_size() {
        // Catches a frame plan that counted no images, as read_images refuses only a written 0.
        if (study_.images == 0) return fail("\"total number of images\" is 0: there is no image to convert");
        const SampleLayout &layout = study_.layout;
        const uint64_t in_bytes = layout.frame_bytes() * study_.images;
        // One-byte samples stay one byte and wider ones become two: 60 images of 128 x 128 with
        // 4-byte samples need 1966080 bytes. The cast comes first so that the product is formed in
        // 64 bits.
        const uint64_t out_bytes = uint64_t(layout.rows) * layout.columns * (layout.bytes == 1 ? 1 : 2) * study_.images;
        if (out_bytes > kMaxPixelBytes || study_.data_offset + in_bytes > 0xFFFFFFFFull)
            return fail("the image data (" + std::to_string(study_.images) + " images of " +
                        std::to_string(layout.columns) + " x " + std::to_string(layout.rows) +
                        ") do not fit in 4 GiB");
        const uint64_t needed = study_.data_offset + in_bytes;
        const uint64_t size = file_size(study_.data_path);
        // A longer file is accepted. file_size gives 0 when stat fails, which ends here too,
        // because `needed` is above 0.
        if (size < needed)
            return fail("the data file \"" + study_.data_name + "\" holds " + std::to_string(size) +
                        " bytes, fewer than the " + std::to_string(needed) +
                        " that \"data offset in bytes\" + images x \"matrix size\" x \"number of bytes per "
                        "pixel\" need");
        return true;
    }

    const VelmorInterfileHeader &header_;
    InterfileStudy &study_;
    std::string *error_;
};

}  // namespace

namespace {

// The key takes the upper 32 bits and the index the lower, so no two pairs share a number: key 3
// with index 2 gives 12884901890.
uint64_t key_and_index(uint16_t key, uint32_t index) { return uint64_t(key) << 32 | index; }

}  // namespace

void KeyValues::add(const InterfileNode *line) {
    lines_.push_back(line);
    // emplace keeps the first line of a repeated key and index; later ones are reached only
    // through lines(). Key 0, an unknown key, is not entered.
    if (line->key) first_.emplace(key_and_index(line->key, line->index), line);
}

const InterfileNode *KeyValues::find(uint16_t key, uint32_t index) const {
    // Unknown keys all share number 0, so a lookup with it finds nothing.
    if (!key) return nullptr;
    const auto found = first_.find(key_and_index(key, index));
    return found == first_.end() ? nullptr : found->second;
}

uint16_t InterfileStudy::key(const char *text) const { return keys->index_of(text); }

// A missing line and a line without a value both give ""; use find() to tell them apart.
std::string InterfileStudy::value(const char *text, uint32_t index) const {
    const InterfileNode *line = all.find(key(text), index);
    return line ? line->value : "";
}

// Returns null with *error set when a check fails, and the half-filled study is freed. The result
// borrows the header's keys and nodes, so it must not be used after the header is gone.
std::unique_ptr<InterfileStudy> describe_study(const VelmorInterfileHeader &header, std::string *error) {
    auto study = std::make_unique<InterfileStudy>();
    study->header_path = header.path;
    study->keys = header.keys.get();
    study->log = header.log;
    Checker checker(header, *study, error);
    if (!checker.run()) return nullptr;
    return study;
}

}  // namespace velmor

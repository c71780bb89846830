// The DICOM reader: bytes of a file to an element tree (see reader.h).
#include "reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "dictionary/dictionary.h"
#include "inflated_file.h"
#include "mapped_file.h"
#include "element_tree/object_state.h"
#include "element_tree/pixel_descriptor.h"
#include "transfer_syntax.h"
#include "element_tree/tree.h"
#include "dictionary/value_representation.h"

namespace velmor {
namespace {

constexpr uint32_t PIXEL_DATA_TAG = 0x7FE00010;
constexpr size_t PREAMBLE_SIZE = 128;

struct Syntax {
    bool explicit_vr = true;
    bool little_endian = true;
    int32_t code = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    std::string uid = UID_EXPLICIT_VR_LITTLE_ENDIAN;
};

Syntax syntax_of(const TransferSyntax &known) {
    return {known.explicit_vr, known.little_endian, known.code, known.uid};
}

// The uncompressed syntax of that VR form and byte order. Implicit VR big
// endian has no UID of its own: it is reported by explicit VR big endian's
// code and UID.
Syntax native_syntax(bool explicit_vr, bool little_endian) {
    const TransferSyntax *named = native_transfer_syntax(explicit_vr, little_endian);
    if (!named) named = native_transfer_syntax(true, little_endian);
    Syntax syntax = syntax_of(*named);
    syntax.explicit_vr = explicit_vr;
    return syntax;
}

Syntax implicit_little() { return native_syntax(false, true); }

struct ElementHeader {
    uint16_t group = 0;
    uint16_t element = 0;
    char vr[3] = {0, 0, 0}; // read in explicit VR, else empty
    uint32_t length = 0;
    size_t value_position = 0;
};

struct NodeDeleter {
    void operator()(ElementNode *node) const { free_subtree(node); }
};
using NodePtr = std::unique_ptr<ElementNode, NodeDeleter>;

// Appends a node to a level whose last child is *last: levels can hold
// very many elements, so the level is never walked to find its end.
void link_child(ElementNode *parent, ElementNode **last, ElementNode *node) {
    forget_index(parent);
    node->parent = parent;
    node->next = nullptr;
    if (*last) (*last)->next = node;
    else parent->child = node;
    *last = node;
}

ElementNode *last_child(const ElementNode *parent) {
    ElementNode *last = parent->child;
    while (last && last->next) last = last->next;
    return last;
}

bool is_vr_letter(uint8_t c) { return c >= 'A' && c <= 'Z'; }

std::string tag_text(uint16_t group, uint16_t element) {
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", group, element);
    return text;
}

// Messages may follow each other in one file (ACR-NEMA images written one
// after the other, as some converters write a study). The next one begins
// with its command group (0000) or identifying group (0008): an element of
// those groups after the image's pixel data, or the length of such a group
// after a higher group (as the ACR-NEMA library decides). A data set may
// start with either group, so the first element never begins another.
bool starts_next_message(uint16_t previous_group, bool after_pixels, const ElementHeader &header) {
    if (header.group > 0x0008) return false;
    return after_pixels || (header.element == 0x0000 && header.group < previous_group);
}

// The tags read so far at one level, to find an element repeated there.
// A level read in ascending tag order (every well-formed one) needs no index.
struct LevelTags {
    uint32_t highest = 0;
    bool any = false;
    bool indexed = false;
    bool superseded = false;  // some element of the level has a later one of its tag
    std::unordered_map<uint32_t, ElementNode *> nodes;
};

// The repeated tags reported one by one; more are counted.
constexpr size_t REPEATS_REPORTED = 10;

bool looks_explicit(const uint8_t *at) {
    const char vr[2] = {char(at[4]), char(at[5])};
    return is_vr_letter(at[4]) && is_vr_letter(at[5]) && is_known_vr(vr);
}

// A top-level directory record sequence: its items are the records that
// the directory's offsets name.
bool holds_directory_records(const ElementNode *sequence) {
    return sequence->group == 0x0004 && sequence->element == 0x1220 && sequence->parent &&
           (sequence->parent->flags & NODE_ROOT);
}

std::string trimmed_uid(const ElementNode *node) {
    if (!node || !node->value) return {};
    std::string uid(static_cast<const char *>(node->value), node->length);
    while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) uid.pop_back();
    return uid;
}

class DicomReader {
public:
    DicomReader(const AppData *app, const uint8_t *data, size_t size, std::string file_name,
                size_t max_elements)
        : app_(app), data_(data), size_(size), file_name_(std::move(file_name)),
          max_elements_(max_elements) {}

    bool read(ReadResult *result);
    // Reads a data set (no meta header) into `root` in the given syntax.
    bool read_data_set(ElementNode *root, const Syntax &syntax);
    const std::string &error() const { return error_; }

private:
    bool fail(size_t at, const std::string &what) {
        if (error_.empty()) error_ = file_name_ + ": " + what + " at offset " + std::to_string(at);
        return false;
    }

    uint16_t u16(size_t at, bool little) const {
        return little ? uint16_t(data_[at] | data_[at + 1] << 8) : uint16_t(data_[at] << 8 | data_[at + 1]);
    }
    uint32_t u32(size_t at, bool little) const {
        const uint32_t a = data_[at], b = data_[at + 1], c = data_[at + 2], d = data_[at + 3];
        return little ? (a | b << 8 | c << 16 | d << 24) : (a << 24 | b << 16 | c << 8 | d);
    }

    bool read_header(size_t position, size_t end, const Syntax &syntax, ElementHeader *header);
    bool read_meta_header(ElementNode *root, size_t *position, int32_t *meta_code);
    bool detect_raw_syntax(size_t position, Syntax *syntax);
    void correct_vr_form(size_t position, Syntax *syntax) const;

    // Reads elements into `parent` from *position up to `end`. With
    // `until_delimiter` the level ends at an item delimiter (consumed) and
    // reaching `end` first is an error.
    bool read_elements(ElementNode *parent, size_t *position, size_t end, const Syntax &syntax,
                       int depth, bool until_delimiter, bool top_level);
    // After `node` was read into `level` from offset `at`: an earlier element
    // of its tag is superseded (the later one is kept, as the ACR-NEMA library
    // merges repeated tags and other readers keep the last), and leaves the
    // level when sweep_superseded runs at the level's end.
    void note_tag(ElementNode *level, ElementNode *node, LevelTags &tags, size_t at);
    void sweep_superseded(ElementNode *level, LevelTags &tags);
    // True when every byte from `position` to `end` is zero, a top-level
    // element position: archives pad files to whole blocks that way.
    bool zero_padding(size_t position, size_t end);
    void warn(const std::string &what) { warnings_.push_back(what); }
    // The warnings as the log shows them, each naming the file.
    std::vector<std::string> take_warnings() {
        for (std::string &warning : warnings_) warning = file_name_ + ": " + warning;
        return std::move(warnings_);
    }
    bool read_element(ElementNode *parent, ElementNode **last, const ElementHeader &header,
                      size_t *position, size_t end, const Syntax &syntax, int depth);
    bool read_sequence(ElementNode *sequence, size_t *position, size_t end, uint32_t length,
                       const Syntax &syntax, int depth);
    // Tries to read a defined-length value as a sequence; on failure nothing
    // of the attempt remains and the value is read as bytes instead.
    bool try_sequence(ElementNode *node, size_t position, uint32_t length, const Syntax &syntax,
                      int depth);
    bool read_value(ElementNode *node, const ElementHeader &header, size_t end, const Syntax &syntax);
    bool read_native_pixels(ElementNode *node, const ElementHeader &header, size_t end,
                            const Syntax &syntax);
    bool read_encapsulated_pixels(ElementNode *node, size_t *position, const Syntax &syntax);
    bool read_deflated(DicomObject *object, size_t position);

    bool over_budget() const { return elements_ > max_elements_; }

    // True for a node within an element that a later one of its tag replaced.
    static bool within_superseded(const ElementNode *node) {
        for (; node; node = node->parent)
            if (node->flags & NODE_SUPERSEDED) return true;
        return false;
    }

    // Hands the read offsets of the directory records to the object; records
    // of a replaced directory sequence are freed with the reader, so they are
    // left out.
    void keep_record_offsets(DicomObject *object) const {
        for (const auto &record : records_)
            if (record.second <= 0xFFFFFFFFu && !within_superseded(record.first))
                object->state->record_offsets[record.first] = uint32_t(record.second);
    }

    bool count_element(size_t position) {
        if (++elements_ <= max_elements_) return true;
        return fail(position, "more than " + std::to_string(max_elements_) + " elements");
    }

    bool attach_descriptors() {
        if (repeats_ > REPEATS_REPORTED)
            warn(std::to_string(repeats_ - REPEATS_REPORTED) + " more repeated elements; the later of each is kept");
        // Pixel data within a superseded element are not described.
        if (!dropped_.empty())
            pixels_.erase(std::remove_if(pixels_.begin(), pixels_.end(),
                                         [](const PixelSource &source) { return within_superseded(source.node); }),
                          pixels_.end());
        // Each level is described once, however many pixel data elements a
        // (hostile) file puts on it.
        std::unordered_map<const ElementNode *, ImageFacts> levels;
        size_t pieces = 0;
        for (const PixelSource &source : pixels_) {
            const ElementNode *level = source.node->parent;
            auto found = levels.find(level);
            if (found == levels.end()) found = levels.emplace(level, image_facts(level)).first;
            std::string error;
            if (!attach_pixel_descriptor(source, found->second, file_name_, &error))
                return fail(source.offset, error);
            pieces += pixel_descriptor(source.node)->pieces;
            if (pieces > MAX_PIXEL_PIECES)
                return fail(source.offset, "pixel data of more than " + std::to_string(MAX_PIXEL_PIECES) +
                                               " frames and fragments in all");
        }
        return true;
    }

    const TagEntry *entry_of(uint16_t group, uint16_t element) const {
        return lookup_tag(app_, tag_key(group, element));
    }

    const AppData *app_;
    const uint8_t *data_;
    size_t size_;
    std::string file_name_;
    std::string error_;
    Syntax dataset_syntax_;
    std::vector<PixelSource> pixels_;
    size_t max_elements_;
    size_t elements_ = 0; // elements and items built so far
    // Directory records and the file offsets of their item tags; offsets in
    // an inflated data set count from where the deflated one starts.
    std::vector<std::pair<const ElementNode *, uint64_t>> records_;
    size_t offset_base_ = 0;
    std::vector<std::string> warnings_;
    LevelTags root_tags_;            // the meta header's and the data set's level
    std::vector<NodePtr> dropped_;   // superseded elements, freed with the reader
    size_t repeats_ = 0;
    size_t nonzero_at_ = 0;          // a non-zero byte lies there (or before it: unknown)
};

bool DicomReader::read_header(size_t position, size_t end, const Syntax &syntax,
                              ElementHeader *header) {
    if (end - position < 8) return fail(position, "element header runs past the end of its data");
    const bool little = syntax.little_endian;
    header->group = u16(position, little);
    header->element = u16(position + 2, little);
    header->vr[0] = 0;
    if (header->group == ITEM_GROUP || !syntax.explicit_vr) {
        // Items and delimiters have no VR in any syntax.
        header->length = u32(position + 4, little);
        header->value_position = position + 8;
        return true;
    }
    const uint8_t *vr = data_ + position + 4;
    // A VR that is not two capital letters is kept as unknown (empty text).
    if (is_vr_letter(vr[0]) && is_vr_letter(vr[1])) {
        header->vr[0] = char(vr[0]);
        header->vr[1] = char(vr[1]);
    }
    // VRs we do not know, and bytes that are no VR, are read with a 16-bit
    // length, as other readers (DCMTK, pydicom) do.
    if (has_long_length(header->vr)) {
        if (end - position < 12) return fail(position, "element header runs past the end of its data");
        header->length = u32(position + 8, little);
        header->value_position = position + 12;
    } else {
        header->length = u16(position + 6, little);
        header->value_position = position + 8;
    }
    return true;
}

bool DicomReader::read_meta_header(ElementNode *root, size_t *position, int32_t *meta_code) {
    Syntax meta;
    // Some writers put the meta header in implicit VR; read it as it is.
    if (size_ - *position >= 8 && !looks_explicit(data_ + *position)) meta = implicit_little();
    *meta_code = meta.code;
    size_t declared_end = 0; // from the group length (0002,0000), when present
    ElementNode *last = last_child(root);
    while (size_ - *position >= 8 && u16(*position, true) == 0x0002) {
        ElementHeader header;
        if (!read_header(*position, size_, meta, &header)) return false;
        const size_t start = *position;
        if (!read_element(root, &last, header, position, size_, meta, 0)) return false;
        note_tag(root, last, root_tags_, start);
        if (header.element == 0x0000 && header.length == 4)
            declared_end = *position + u32(header.value_position, true);
    }
    if (declared_end > size_) return fail(*position, "file meta header cut short");
    sweep_superseded(root, root_tags_);
    return true;
}

// A data set without preamble and meta header: find its byte order and VR
// form from the first element, whose group must be a small one.
bool DicomReader::detect_raw_syntax(size_t position, Syntax *syntax) {
    if (size_ - position < 8) return fail(position, "too short to be a DICOM file");
    const uint16_t group_little = u16(position, true);
    const uint16_t group_big = u16(position, false);
    bool little;
    if (group_little == group_big) {
        // Group 0000: tell the byte order by the smaller element number.
        little = u16(position + 2, true) <= u16(position + 2, false);
    } else {
        little = group_little < group_big;
    }
    const uint16_t group = little ? group_little : group_big;
    if (group > 0x00FF) return fail(position, "not a DICOM file (no preamble, no \"DICM\", no data set)");
    const bool explicit_vr = looks_explicit(data_ + position);
    if (!explicit_vr) {
        const uint32_t length = u32(position + 4, little);
        if (length != VELMOR_UNDEFINED_LENGTH && length > size_ - position - 8)
            return fail(position, "not a DICOM file (first element does not fit in the file)");
    }
    *syntax = native_syntax(explicit_vr, little);
    return true;
}

// Files whose data set is written in the other VR form than their transfer
// syntax names exist in the wild; the first element tells which form it is.
void DicomReader::correct_vr_form(size_t position, Syntax *syntax) const {
    if (size_ - position < 8) return;
    const bool explicit_vr = looks_explicit(data_ + position);
    if (explicit_vr == syntax->explicit_vr) return;
    syntax->explicit_vr = explicit_vr;
    if (syntax->code != TS_ENCAPSULATED && syntax->little_endian) *syntax = native_syntax(explicit_vr, true);
}

bool DicomReader::read_elements(ElementNode *parent, size_t *position, size_t end,
                                const Syntax &syntax, int depth, bool until_delimiter,
                                bool top_level) {
    ElementNode *last = last_child(parent);
    LevelTags item_tags;
    LevelTags &tags = top_level ? root_tags_ : item_tags;
    uint16_t previous_group = 0;  // of the data set's previous top-level element
    bool after_pixels = false;
    bool delimited = false;  // the item's delimiter (or its sequence's) reached
    while (*position < end) {
        if (top_level && end - *position < 8) {
            // A few trailing bytes after the last element: padding, ignored.
            *position = end;
            break;
        }
        if (top_level && zero_padding(*position, end)) {
            warn(std::to_string(end - *position) + " zero bytes after the last element, at offset " +
                 std::to_string(*position) + ", are taken for padding");
            *position = end;
            break;
        }
        ElementHeader header;
        if (!read_header(*position, end, syntax, &header)) return false;
        if (top_level && starts_next_message(previous_group, after_pixels, header)) {
            warn("another message begins at offset " + std::to_string(*position) + " with " +
                 tag_text(header.group, header.element) + "; only the first is read");
            *position = end;
            break;
        }
        if (header.group == ITEM_GROUP) {
            if (header.element == ITEM_DELIMITER) {
                *position = header.value_position;
                if (until_delimiter) {
                    delimited = true;
                    break;
                }
                continue; // a stray delimiter carries nothing
            }
            if (header.element == SEQUENCE_DELIMITER && until_delimiter) {
                // An item closed by its sequence's delimiter: leave that to the sequence.
                delimited = true;
                break;
            }
            if (header.element == SEQUENCE_DELIMITER) {
                *position = header.value_position;
                continue;
            }
            return fail(*position, "item outside a sequence");
        }
        const size_t start = *position;
        if (!read_element(parent, &last, header, position, end, syntax, depth)) return false;
        note_tag(parent, last, tags, start);
        previous_group = header.group;
        after_pixels = tag_key(header.group, header.element) == PIXEL_DATA_TAG;
    }
    if (until_delimiter && !top_level && !delimited)
        return fail(*position, "item without its delimiter before the end of its data");
    sweep_superseded(parent, tags);
    return true;
}

void DicomReader::note_tag(ElementNode *level, ElementNode *node, LevelTags &tags, size_t at) {
    const uint32_t key = tag_key(node);
    if (!tags.indexed) {
        if (!tags.any || key > tags.highest) {
            tags.any = true;
            tags.highest = key;
            return;
        }
        for (ElementNode *earlier = level->child; earlier && earlier != node; earlier = earlier->next)
            tags.nodes[tag_key(earlier)] = earlier;
        tags.indexed = true;
    }
    auto [found, inserted] = tags.nodes.try_emplace(key, node);
    if (inserted) return;
    ElementNode *earlier = found->second;
    found->second = node;
    earlier->flags |= NODE_SUPERSEDED;
    tags.superseded = true;
    if (++repeats_ <= REPEATS_REPORTED)
        warn(tag_text(node->group, node->element) + " repeated at offset " + std::to_string(at) +
             "; the later element is kept");
}

void DicomReader::sweep_superseded(ElementNode *level, LevelTags &tags) {
    if (!tags.superseded) return;
    tags.superseded = false;
    forget_index(level);
    for (ElementNode **link = &level->child; *link;) {
        ElementNode *node = *link;
        if (!(node->flags & NODE_SUPERSEDED)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        node->next = nullptr;
        node->parent = nullptr;
        dropped_.emplace_back(node);
    }
}

bool DicomReader::zero_padding(size_t position, size_t end) {
    if (position < nonzero_at_) return false;
    const uint8_t *from = data_ + position;
    const uint8_t *nonzero = std::find_if(from, data_ + end, [](uint8_t byte) { return byte != 0; });
    if (nonzero == data_ + end) return true;
    // Each stretch of zero bytes is looked through once.
    nonzero_at_ = size_t(nonzero - data_);
    return false;
}

bool DicomReader::read_element(ElementNode *parent, ElementNode **last, const ElementHeader &header,
                               size_t *position, size_t end, const Syntax &syntax, int depth) {
    if (!count_element(*position)) return false;
    NodePtr node(new_node(header.group, header.element));
    if (!node) return fail(*position, "out of memory");
    const TagEntry *entry = entry_of(header.group, header.element);
    node->vr = entry ? entry->vr_code : VR_UNKNOWN;
    std::memcpy(node->vr_text, header.vr, 3);
    node->length = header.length;
    const uint32_t tag = tag_key(header.group, header.element);
    const bool dictionary_sq = entry && entry->vr.compare(0, 2, "SQ") == 0;
    const std::string vr(header.vr);
    ElementNode *raw = node.get();
    link_child(parent, last, node.release());

    if (tag == PIXEL_DATA_TAG && header.length == VELMOR_UNDEFINED_LENGTH) {
        *position = header.value_position;
        return read_encapsulated_pixels(raw, position, syntax);
    }
    if (tag == PIXEL_DATA_TAG && vr != "SQ") {
        *position = header.value_position;
        if (!read_native_pixels(raw, header, end, syntax)) return false;
        *position += header.length;
        return true;
    }
    if (header.length == VELMOR_UNDEFINED_LENGTH) {
        // Only sequences may have an undefined length here; the items of an
        // undefined-length UN are implicit VR little endian.
        if (vr.empty()) std::memcpy(raw->vr_text, "SQ", 3);
        *position = header.value_position;
        const Syntax inner = (vr == "UN") ? implicit_little() : syntax;
        return read_sequence(raw, position, end, header.length, inner, depth);
    }
    if (header.length > end - header.value_position)
        return fail(*position, "value length " + std::to_string(header.length) +
                                   " runs past the end of the file");
    *position = header.value_position + header.length;
    if (vr == "SQ") {
        *position = header.value_position;
        return read_sequence(raw, position, end, header.length, syntax, depth);
    }
    const bool starts_with_item = header.length >= 8 && u16(header.value_position, syntax.little_endian) == ITEM_GROUP &&
                                  u16(header.value_position + 2, syntax.little_endian) == ITEM_ELEMENT;
    if (!syntax.explicit_vr && dictionary_sq)
        return try_sequence(raw, header.value_position, header.length, syntax, depth) ||
               (!over_budget() && read_value(raw, header, end, syntax));
    if (vr == "UN" && dictionary_sq && starts_with_item)
        return try_sequence(raw, header.value_position, header.length, implicit_little(), depth) ||
               (!over_budget() && read_value(raw, header, end, syntax));
    return read_value(raw, header, end, syntax);
}

bool DicomReader::try_sequence(ElementNode *node, size_t position, uint32_t length,
                               const Syntax &syntax, int depth) {
    const size_t pixels_before = pixels_.size();
    const size_t records_before = records_.size();
    const size_t elements_before = elements_;
    const std::string error_before = error_;
    const size_t warnings_before = warnings_.size();
    const size_t repeats_before = repeats_;
    size_t inner = position;
    if (read_sequence(node, &inner, position + length, length, syntax, depth)) {
        if (!node->vr_text[0]) std::memcpy(node->vr_text, "SQ", 3);
        return true;
    }
    // Not a sequence after all: drop what the attempt built.
    ElementNode *child = node->child;
    while (child) {
        ElementNode *next = child->next;
        free_subtree(child);
        child = next;
    }
    forget_index(node);
    node->child = nullptr;
    node->flags &= ~uint32_t(NODE_UNDEFINED_LENGTH);
    pixels_.resize(pixels_before);
    records_.resize(records_before);
    // Too many elements is no reason to read the value as bytes: the read
    // fails with that error.
    if (over_budget()) return false;
    elements_ = elements_before;
    error_ = error_before;
    // Nor was anything repeated in it.
    warnings_.resize(warnings_before);
    repeats_ = repeats_before;
    return false;
}

bool DicomReader::read_sequence(ElementNode *sequence, size_t *position, size_t end,
                                uint32_t length, const Syntax &syntax, int depth) {
    if (depth >= MAX_SEQUENCE_DEPTH)
        return fail(*position, "sequences nested deeper than " + std::to_string(MAX_SEQUENCE_DEPTH) + " levels");
    const bool undefined = length == VELMOR_UNDEFINED_LENGTH;
    if (undefined) sequence->flags |= NODE_UNDEFINED_LENGTH;
    const size_t limit = undefined ? end : *position + length;
    ElementNode *last = last_child(sequence);
    while (true) {
        if (!undefined && *position == limit) return true;
        if (limit - *position < 8)
            return fail(*position, undefined ? "sequence without its delimiter before the end of the file"
                                             : "sequence item runs past the end of its sequence");
        const uint16_t group = u16(*position, syntax.little_endian);
        const uint16_t element = u16(*position + 2, syntax.little_endian);
        const uint32_t item_length = u32(*position + 4, syntax.little_endian);
        const size_t item_start = *position;
        *position += 8;
        if (group == ITEM_GROUP && element == SEQUENCE_DELIMITER) {
            if (undefined) return true;
            continue; // a delimiter inside a defined length: nothing to keep
        }
        if (group != ITEM_GROUP || element != ITEM_ELEMENT)
            return fail(item_start, "sequence holds something other than an item");
        if (!count_element(item_start)) return false;
        ElementNode *item = new_node(ITEM_GROUP, ITEM_ELEMENT);
        if (!item) return fail(item_start, "out of memory");
        item->vr = VR_NONE;
        item->length = item_length;
        link_child(sequence, &last, item);
        if (holds_directory_records(sequence)) records_.emplace_back(item, offset_base_ + item_start);
        if (item_length == VELMOR_UNDEFINED_LENGTH) {
            item->flags |= NODE_UNDEFINED_LENGTH;
            if (!read_elements(item, position, limit, syntax, depth + 1, true, false)) return false;
        } else {
            // An item may run past a sequence length that was not updated when
            // the item grew; other readers accept that, so the item is read to
            // its own end (within the enclosing data) and ends the sequence.
            const bool overruns = item_length > limit - *position;
            if (item_length > end - *position)
                return fail(item_start, "item length " + std::to_string(item_length) +
                                            " runs past the end of its data");
            if (!read_elements(item, position, *position + item_length, syntax, depth + 1, false, false))
                return false;
            if (overruns) return true;
        }
    }
}

bool DicomReader::read_value(ElementNode *node, const ElementHeader &header, size_t end,
                             const Syntax &syntax) {
    if (header.length > end - header.value_position)
        return fail(header.value_position, "value length " + std::to_string(header.length) +
                                               " runs past the end of the file");
    if (!set_value_copy(node, data_ + header.value_position, header.length))
        return fail(header.value_position, "out of memory");
    if (!syntax.little_endian) {
        char vr[2] = {header.vr[0], header.vr[1]};
        if (!header.vr[0]) {
            const TagEntry *entry = entry_of(header.group, header.element);
            if (entry && entry->vr.size() >= 2) {
                vr[0] = entry->vr[0];
                vr[1] = entry->vr[1];
            }
        }
        swap_value(static_cast<uint8_t *>(node->value), node->length, swap_width(vr));
    }
    return true;
}

bool DicomReader::read_native_pixels(ElementNode *node, const ElementHeader &header, size_t end,
                                     const Syntax &syntax) {
    if (header.length > end - header.value_position)
        return fail(header.value_position, "pixel data length " + std::to_string(header.length) +
                                               " runs past the end of the file");
    PixelSource source;
    source.node = node;
    source.offset = header.value_position;
    source.length = header.length;
    source.ts_code = syntax.code;
    source.ts_uid = dataset_syntax_.uid;
    if (syntax.code == TS_ENCAPSULATED && node->parent && (node->parent->flags & NODE_ROOT)) {
        // The image itself under a compressed syntax must be encapsulated: a
        // defined length holds bytes of no known form (coded data without
        // their fragments, or native samples under a wrong syntax). They are
        // described under their syntax without a single fragment, so that no
        // frame is ever read from them and no writer takes them for samples.
        source.encapsulated = true;
    } else if (syntax.code == TS_ENCAPSULATED) {
        // A defined length in a compressed syntax (an icon's pixel data, say)
        // means native bytes, which compressed syntaxes keep little endian.
        const TransferSyntax *native = native_transfer_syntax(true, true);
        source.ts_code = native->code;
        source.ts_uid = native->uid;
    }
    pixels_.push_back(std::move(source));
    return true;
}

bool DicomReader::read_encapsulated_pixels(ElementNode *node, size_t *position, const Syntax &syntax) {
    node->flags |= NODE_UNDEFINED_LENGTH;
    PixelSource source;
    source.node = node;
    source.offset = *position;
    source.encapsulated = true;
    source.ts_code = TS_ENCAPSULATED;
    source.ts_uid = dataset_syntax_.uid;
    bool first_item = true;
    size_t first_fragment_item = 0;
    while (true) {
        if (size_ - *position < 8)
            return fail(*position, "encapsulated pixel data without their delimiter before the end of the file");
        const uint16_t group = u16(*position, syntax.little_endian);
        const uint16_t element = u16(*position + 2, syntax.little_endian);
        const uint32_t length = u32(*position + 4, syntax.little_endian);
        const size_t item_start = *position;
        *position += 8;
        if (group == ITEM_GROUP && element == SEQUENCE_DELIMITER) break;
        if (group != ITEM_GROUP || element != ITEM_ELEMENT)
            return fail(item_start, "encapsulated pixel data hold something other than an item");
        if (length > size_ - *position)
            return fail(item_start, "pixel data item length " + std::to_string(length) +
                                        " runs past the end of the file");
        const uint8_t *bytes = data_ + *position;
        if (first_item) {
            // The basic offset table: one 32-bit offset per frame. Frames are
            // numbered with 16 bits, so offsets past the 65536th change no
            // frame number and are not kept.
            const uint32_t entries = std::min<uint32_t>(length / 4, 0x10000);
            source.offset_table.reserve(entries);
            for (uint32_t i = 0; i < entries; ++i)
                source.offset_table.push_back(u32(*position + 4 * size_t(i), syntax.little_endian));
            first_item = false;
        } else {
            // A descriptor names at most 65535 pieces; stop before a file of
            // millions of empty items fills the memory.
            if (source.fragments.size() == 0xFFFF)
                return fail(item_start, "encapsulated pixel data hold more than 65535 fragments");
            if (source.fragments.empty()) first_fragment_item = item_start;
            PixelFragment fragment;
            fragment.position = *position;
            fragment.length = length;
            fragment.item_offset = item_start - first_fragment_item;
            fragment.starts_image =
                (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) ||
                (length >= 4 && bytes[0] == 0xFF && bytes[1] == 0x4F && bytes[2] == 0xFF && bytes[3] == 0x51) ||
                (length >= 8 && std::memcmp(bytes, "\0\0\0\x0CjP  ", 8) == 0);
            source.fragments.push_back(fragment);
        }
        *position += length;
    }
    source.length = *position - source.offset;
    pixels_.push_back(std::move(source));
    return true;
}

bool DicomReader::read_data_set(ElementNode *root, const Syntax &syntax) {
    dataset_syntax_ = syntax;
    size_t position = 0;
    return read_elements(root, &position, size_, syntax, 0, false, true) && attach_descriptors();
}

// The data set after the meta header is inflated into a temporary file that
// the object owns; its elements and pixel descriptors come from that file.
bool DicomReader::read_deflated(DicomObject *object, size_t position) {
    std::string path, error;
    if (!inflate_to_temporary_file(data_ + position, size_ - position, &path,
                                   &object->state->temporary_file_on_signal, &error))
        return fail(position, error);
    object->state->temporary_file = path; // removed with the object, also on failure
    MappedFile inflated;
    if (!inflated.open(path.c_str(), &error)) return fail(position, error);
    DicomReader inner(app_, inflated.data(), inflated.size(), path, max_elements_);
    inner.offset_base_ = position;
    if (!inner.read_data_set(object->root, Syntax{})) {
        error_ = file_name_ + " (inflated data set): " + inner.error();
        return false;
    }
    for (const std::string &warning : inner.warnings_) warn("inflated data set: " + warning);
    if (!object->root->child) return fail(position, "no elements");
    inner.keep_record_offsets(object);
    if (inner.pixels_.empty()) {
        // Nothing refers to the inflated file: it need not outlive the read.
        ::unlink(path.c_str());
        object->state->temporary_file.clear();
        object->state->temporary_file_on_signal.release();
    }
    return true;
}

bool DicomReader::read(ReadResult *result) {
    std::unique_ptr<DicomObject, void (*)(DicomObject *)> object(new_object(), free_object);
    if (!object) return fail(0, "out of memory");
    object->state->source_path = file_name_;
    object->state->imported = true;
    ElementNode *root = object->root;

    size_t position = 0;
    bool has_meta = false;
    if (size_ >= PREAMBLE_SIZE + 4 && std::memcmp(data_ + PREAMBLE_SIZE, "DICM", 4) == 0) {
        std::memcpy(object->preamble, data_, PREAMBLE_SIZE);
        position = PREAMBLE_SIZE + 4;
        has_meta = true;
    } else if (size_ >= 4 && std::memcmp(data_, "DICM", 4) == 0) {
        position = 4;
        has_meta = true;
    }

    Syntax syntax;
    std::string ts_uid;
    int32_t meta_code = -1;
    if (has_meta) {
        if (!read_meta_header(root, &position, &meta_code)) return false;
        ts_uid = trimmed_uid(find_child(root, 0x0002, 0x0010));
        if (ts_uid.empty()) {
            // No transfer syntax named: find it from the data set, if there is one.
            if (size_ - position >= 8 && !detect_raw_syntax(position, &syntax)) return false;
        } else if (const TransferSyntax *known = find_transfer_syntax(ts_uid); known && known->deflated) {
            if (!read_deflated(object.get(), position)) return false;
            result->object = object.release();
            result->has_meta_header = true;
            result->meta_ts = meta_code;
            // The tree and its pixel bytes are held inflated, in the code the
            // table gives (explicit VR little endian).
            result->dataset_ts = known->code;
            result->ts_uid = ts_uid;
            result->warnings = take_warnings();
            return true;
        } else if (known) {
            syntax = syntax_of(*known);
        } else {
            // A syntax the toolkit does not know: compressed pixel data in
            // an explicit VR little endian data set, for a codec to decode.
            syntax = {true, true, TS_ENCAPSULATED, ts_uid};
        }
        if (!ts_uid.empty()) syntax.uid = ts_uid;
        correct_vr_form(position, &syntax);
    } else {
        if (!detect_raw_syntax(position, &syntax)) return false;
    }
    dataset_syntax_ = syntax;

    if (!read_elements(root, &position, size_, syntax, 0, false, true)) return false;
    if (!root->child) return fail(position, "no elements");
    if (!attach_descriptors()) return false;
    keep_record_offsets(object.get());

    result->object = object.release();
    result->has_meta_header = has_meta;
    result->meta_ts = meta_code;
    result->dataset_ts = syntax.code;
    result->ts_uid = ts_uid.empty() ? syntax.uid : ts_uid;
    result->warnings = take_warnings();
    return true;
}

}  // namespace

bool read_dicom_bytes(const AppData *app, const uint8_t *data, size_t size,
                      const std::string &file_name, ReadResult *result, size_t max_elements) {
    *result = ReadResult{};
    try {
        DicomReader reader(app, data, size, file_name, max_elements);
        if (size == 0) {
            result->error = file_name + ": empty file";
            return false;
        }
        if (reader.read(result)) return true;
        result->error = reader.error();
        return false;
    } catch (const std::bad_alloc &) {
        result->error = file_name + ": out of memory";
        return false;
    }
}

bool read_dicom_file(const AppData *app, const char *path, ReadResult *result) {
    *result = ReadResult{};
    MappedFile file;
    if (!file.open(path, &result->error)) return false;
    return read_dicom_bytes(app, file.data(), file.size(), path, result);
}

}  // namespace velmor

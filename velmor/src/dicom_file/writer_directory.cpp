// The record offsets of a media storage directory (DICOMDIR): the offset of
// the first and of the last root record (0004,1200) and (0004,1202), and in
// each record the offset of the next record (0004,1400) and of its first
// lower-level record (0004,1420). Each is the position in the file of a
// record's item tag, counted from the file's first byte, or 0 for none.
//
// Once the meta header, the item lengths or any value before a record change
// length, the offsets read name the wrong bytes. The links themselves are
// kept: each offset read is turned into the record read at that offset
// (the reader keeps those), the records are written, and each offset is
// patched to where its record now starts. An offset that named no record
// read is written 0, naming nothing (a record added since was read at no
// offset, so nothing names it).
#include <cstring>

#include "element_tree/object_state.h"
#include "element_tree/tree.h"
#include "writer.h"

namespace velmor {
namespace {

constexpr const char *kMediaStorageDirectoryClass = "1.2.840.10008.1.3.10";
constexpr uint16_t kDirectoryGroup = 0x0004;
constexpr uint16_t kRecordSequence = 0x1220;
constexpr uint16_t kRootOffsets[] = {0x1200, 0x1202};    // first and last root record
constexpr uint16_t kRecordOffsets[] = {0x1400, 0x1420};  // next and lower-level record

bool is_media_storage_directory(const ElementNode *root) {
    const ElementNode *sop_class = find_child(root, 0x0002, 0x0002);
    if (!sop_class) sop_class = find_child(root, 0x0008, 0x0016);
    return trimmed_text(sop_class) == kMediaStorageDirectoryClass;
}

}  // namespace

std::unique_ptr<DirectoryLayout> DirectoryLayout::of(const DicomObject *object) {
    const ElementNode *root = object->root;
    if (!root || !is_media_storage_directory(root)) return nullptr;
    std::unique_ptr<DirectoryLayout> layout(new DirectoryLayout());
    // The records of the object as it stands, by the offset they were read at.
    std::unordered_map<uint32_t, const ElementNode *> read_records;
    const ElementNode *records = find_child(root, kDirectoryGroup, kRecordSequence);
    for (const ElementNode *item = records ? records->child : nullptr; item; item = item->next) {
        if (!is_item(item)) continue;
        layout->record_positions_[item] = 0;
        if (!object->state) continue;
        const auto read = object->state->record_offsets.find(item);
        if (read != object->state->record_offsets.end()) read_records.emplace(read->second, item);
    }
    auto link = [&](const ElementNode *level, uint16_t element) {
        const ElementNode *offset = find_child(level, kDirectoryGroup, element);
        // Only a single UL value can be patched in place; anything else is
        // written as it stands.
        if (!offset || !offset->value || offset->length != 4 || offset->child) return;
        uint32_t read_offset;
        std::memcpy(&read_offset, offset->value, 4);
        const auto record = read_records.find(read_offset);
        layout->targets_[offset] = record == read_records.end() ? nullptr : record->second;
    };
    for (uint16_t element : kRootOffsets) link(root, element);
    for (const auto &record : layout->record_positions_)
        for (uint16_t element : kRecordOffsets) link(record.first, element);
    return layout;
}

void DirectoryLayout::note_item(const ElementNode *item, uint64_t position) {
    const auto record = record_positions_.find(item);
    if (record != record_positions_.end()) record->second = position;
}

void DirectoryLayout::note_element(const ElementNode *node, uint64_t end) {
    const auto target = targets_.find(node);
    if (target != targets_.end()) patches_.push_back({end - 4, target->second});
}

bool DirectoryLayout::patch(WriteContext &ctx) const {
    for (const Patch &patch : patches_) {
        uint64_t offset = 0;
        if (patch.target) {
            const auto record = record_positions_.find(patch.target);
            if (record != record_positions_.end()) offset = record->second;
        }
        if (offset > 0xFFFFFFFFu) {
            write_failed(ctx, "directory record at offset " + std::to_string(offset) +
                                  " lies beyond what a record offset can name");
            return false;
        }
        if (!patch_u32(ctx, patch.position, uint32_t(offset))) return false;
    }
    return true;
}

}  // namespace velmor

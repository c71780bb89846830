// DO_copyObjectToFile: writes an object as a DICOM file (preamble, "DICM" and
// meta header when asked for, then the data set) in the transfer syntax its
// IOObject asks for.
//
// Which syntax is written:
// - meta header: the IOObject's meta code, -1 meaning explicit VR little endian;
// - data set: its data-set code, -1 meaning the code read (imported objects)
//   or implicit VR little endian (new objects);
// - code 3 (encapsulated) names no syntax by itself: the target is the first
//   compressed (non-native) UID among (0002,0010) in the object, the IOObject's
//   ts_uid, and the pixel data's own UID. (0002,0010) is always rewritten to
//   the syntax actually written.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "application/app_state.h"
#include "element_tree/object_state.h"
#include "element_tree/pixel_source.h"
#include "element_tree/tree.h"
#include "writer.h"

namespace velmor {
namespace {

// Our implementation's identity in the meta header.
constexpr const char *kImplementationClassUid = "2.25.7136119420458302909691176100695314976";
constexpr const char *kImplementationVersion = "VELMOR_2.3";

constexpr uint16_t kMetaGroup = 0x0002;
constexpr uint16_t kPixelGroup = 0x7FE0;
constexpr uint16_t kPixelElement = 0x0010;

uint16_t first_u16(const ElementNode *node) {
    if (!node || !node->value || node->length < 2) return 0;
    uint16_t value;
    std::memcpy(&value, node->value, 2);
    return value;
}

// What a level's elements of several VRs are written by: its own bits
// allocated (a waveform item's Waveform Bits Allocated (5400,1004), which sizes its
// waveform data, before an image's (0028,0100)), else the enclosing level's.
LevelFacts facts_of(const ElementNode *level, LevelFacts inherited) {
    if (const ElementNode *bits = find_child(level, 0x5400, 0x1004))
        inherited.bits_allocated = first_u16(bits);
    else if (const ElementNode *bits = find_child(level, 0x0028, 0x0100))
        inherited.bits_allocated = first_u16(bits);
    if (const ElementNode *representation = find_child(level, 0x0028, 0x0103))
        inherited.pixel_representation = first_u16(representation);
    return inherited;
}

bool is_pixel_data(const ElementNode *node) {
    return node->group == kPixelGroup && node->element == kPixelElement;
}

bool write_level(WriteContext &ctx, const ElementNode *level, const LevelFacts &inherited, bool top);

bool write_sequence(WriteContext &ctx, const ElementNode *node, const LevelFacts &facts) {
    if (!write_element_header(ctx, node->group, node->element, "SQ", VELMOR_UNDEFINED_LENGTH))
        return false;
    for (const ElementNode *item = node->child; item; item = item->next) {
        if (!is_item(item)) continue;
        if (ctx.directory) ctx.directory->note_item(item, ctx.out->tell());
        if (!write_element_header(ctx, ITEM_GROUP, ITEM_ELEMENT, nullptr, VELMOR_UNDEFINED_LENGTH))
            return false;
        if (!write_level(ctx, item, facts, false)) return false;
        if (!write_element_header(ctx, ITEM_GROUP, ITEM_DELIMITER, nullptr, 0)) return false;
    }
    return write_element_header(ctx, ITEM_GROUP, SEQUENCE_DELIMITER, nullptr, 0);
}

// A group length being written: its value is filled in when the group ends.
struct OpenGroupLength {
    bool open = false;
    uint16_t group = 0;
    uint64_t value_position = 0;
    uint64_t start = 0;
};

bool close_group_length(WriteContext &ctx, OpenGroupLength &pending) {
    if (!pending.open) return true;
    pending.open = false;
    const uint64_t length = ctx.out->tell() - pending.start;
    if (length > 0xFFFFFFFFu) return true;  // cannot be said; leave 0
    return patch_u32(ctx, pending.value_position, uint32_t(length));
}

// Of a sorted run of equal keys only the last stays: a data set never holds
// one tag twice, and the later element is the one a reader keeps.
template <typename T, typename Key>
size_t keep_last_of_each(std::vector<T> &sorted, Key key) {
    size_t kept = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i + 1 < sorted.size() && key(sorted[i + 1]) == key(sorted[i])) continue;
        if (kept != i) sorted[kept] = std::move(sorted[i]);
        ++kept;
    }
    const size_t dropped = sorted.size() - kept;
    sorted.resize(kept);
    return dropped;
}

// The elements of a level in ascending tag order, as a data set must hold
// them: a file read with its elements out of order is written in order (and
// its group lengths then cover whole groups). Equal tags keep their order.
std::vector<const ElementNode *> in_tag_order(const ElementNode *level) {
    std::vector<const ElementNode *> nodes;
    bool sorted = true;
    for (const ElementNode *node = level->child; node; node = node->next) {
        if (!nodes.empty() && tag_key(node) < tag_key(nodes.back())) sorted = false;
        nodes.push_back(node);
    }
    if (!sorted)
        std::stable_sort(nodes.begin(), nodes.end(), [](const ElementNode *a, const ElementNode *b) {
            return tag_key(a) < tag_key(b);
        });
    return nodes;
}

// What a level writes: its elements in tag order, each tag once.
std::vector<const ElementNode *> elements_to_write(WriteContext &ctx, const ElementNode *level) {
    std::vector<const ElementNode *> nodes = in_tag_order(level);
    if (keep_last_of_each(nodes, [](const ElementNode *node) { return tag_key(node); }) > 0)
        log_message(ctx.app ? ctx.app->log_handle : nullptr,
                    "Elements held twice at one level: only the later of each is written.", LOG_WARNING);
    return nodes;
}

bool write_level(WriteContext &ctx, const ElementNode *level, const LevelFacts &inherited, bool top) {
    const LevelFacts facts = facts_of(level, inherited);
    OpenGroupLength pending;
    bool warned = false;
    for (const ElementNode *node : elements_to_write(ctx, level)) {
        if (node->group == ITEM_GROUP) continue;  // stray items or delimiters
        if (top && node->group == kMetaGroup) continue;  // written in the meta header
        if (pending.open && node->group != pending.group && !close_group_length(ctx, pending))
            return false;
        if (top && is_pixel_data(node) && !ctx.io->copy_pixel_data) {
            if (!warned)
                log_message(ctx.app ? ctx.app->log_handle : nullptr,
                            "Pixel data not written: the copy-pixel-data flag is off.", LOG_WARNING);
            warned = true;
            continue;
        }
        bool ok;
        if (node->element == 0x0000) {
            ok = write_element_header(ctx, node->group, 0x0000, "UL", 4);
            pending = {true, node->group, ctx.out->tell(), ctx.out->tell() + 4};
            ok = ok && write_u32(ctx, 0);
        } else if (pixel_descriptor(node)) {
            ok = write_pixel_element(ctx, node, facts);
        } else {
            const std::string vr = resolve_vr(ctx, node, facts);
            ok = vr == "SQ" ? write_sequence(ctx, node, facts) : write_value_element(ctx, node, vr);
            if (ok && ctx.directory) ctx.directory->note_element(node, ctx.out->tell());
        }
        if (!ok) return false;
    }
    return close_group_length(ctx, pending);
}

// One element of the meta header to write.
struct MetaElement {
    uint16_t element;
    std::string vr;
    std::vector<uint8_t> value;
};

std::vector<uint8_t> text_bytes(const std::string &text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool write_meta_header(WriteContext &ctx, const ElementNode *root) {
    const bool imported = ctx.object->state && ctx.object->state->imported;
    std::vector<MetaElement> elements;
    auto value_of = [](const ElementNode *node) {
        const auto *bytes = static_cast<const uint8_t *>(node->value);
        return bytes ? std::vector<uint8_t>(bytes, bytes + node->length) : std::vector<uint8_t>();
    };
    auto present = [&](uint16_t element) {
        const ElementNode *node = find_child(root, kMetaGroup, element);
        return node && node->value && node->length ? node : nullptr;
    };
    elements.push_back({0x0001, "OB", {0x00, 0x01}});
    // The SOP class and instance the meta header names are the data set's:
    // an edited (0008,0016) or (0008,0018) carries its meta element along.
    // A meta value that names the same UID keeps its bytes, and a data set
    // without the UID leaves the meta header's own.
    auto sop_uid = [&](uint16_t meta_element, uint16_t dataset_element) {
        const ElementNode *dataset = find_child(root, 0x0008, dataset_element);
        const ElementNode *meta = present(meta_element);
        const bool dataset_names_one = dataset && dataset->value && !trimmed_text(dataset).empty();
        const ElementNode *node = meta;
        if (dataset_names_one && (!meta || trimmed_text(meta) != trimmed_text(dataset))) node = dataset;
        else if (!meta && dataset && dataset->value) node = dataset;
        if (node) elements.push_back({meta_element, "UI", value_of(node)});
    };
    sop_uid(0x0002, 0x0016);
    sop_uid(0x0003, 0x0018);
    elements.push_back({0x0010, "UI", text_bytes(ctx.target_uid)});
    // A built object keeps the identity its maker put there; a read one was
    // written by another implementation, and now we write it.
    const ElementNode *class_uid = present(0x0012);
    const ElementNode *version = present(0x0013);
    elements.push_back({0x0012, "UI",
                        !imported && class_uid ? value_of(class_uid) : text_bytes(kImplementationClassUid)});
    elements.push_back({0x0013, "SH",
                        !imported && version ? value_of(version) : text_bytes(kImplementationVersion)});
    for (const ElementNode *node = root->child; node; node = node->next) {
        if (node->group != kMetaGroup) continue;
        switch (node->element) {
        case 0x0000: case 0x0001: case 0x0002: case 0x0003:
        case 0x0010: case 0x0012: case 0x0013:
            continue;
        default:
            break;
        }
        MetaElement extra{node->element, std::string(), value_of(node)};
        elements.push_back(std::move(extra));
    }
    std::stable_sort(elements.begin(), elements.end(),
                     [](const MetaElement &a, const MetaElement &b) { return a.element < b.element; });
    keep_last_of_each(elements, [](const MetaElement &meta) { return meta.element; });

    if (!ctx.out->write(ctx.object->preamble, sizeof ctx.object->preamble) || !ctx.out->write("DICM", 4))
        return false;
    if (!write_element_header(ctx, kMetaGroup, 0x0000, "UL", 4)) return false;
    const uint64_t length_position = ctx.out->tell();
    if (!write_u32(ctx, 0)) return false;
    const uint64_t start = ctx.out->tell();
    for (const MetaElement &meta : elements) {
        ElementNode node{};
        node.group = kMetaGroup;
        node.element = meta.element;
        node.value = const_cast<uint8_t *>(meta.value.data());
        node.length = uint32_t(meta.value.size());
        if (meta.value.empty()) node.value = nullptr;
        std::string vr = meta.vr;
        if (vr.empty()) {
            const ElementNode *original = find_child(root, kMetaGroup, meta.element);
            if (original) std::memcpy(node.vr_text, original->vr_text, sizeof node.vr_text);
            node.vr = original ? original->vr : VR_UNKNOWN;
            vr = resolve_vr(ctx, &node, LevelFacts{});
        }
        if (!write_value_element(ctx, &node, vr)) return false;
    }
    return patch_u32(ctx, length_position, uint32_t(ctx.out->tell() - start));
}

// The first compressed syntax that the object, the IOObject or the pixel data names.
std::string encapsulated_target(const IOObject *io, const ElementNode *root) {
    std::vector<std::string> candidates;
    candidates.push_back(trimmed_text(find_child(root, kMetaGroup, 0x0010)));
    std::string read_uid = field_text(io->ts_uid, sizeof io->ts_uid);
    while (!read_uid.empty() && read_uid.back() == ' ') read_uid.pop_back();
    candidates.push_back(read_uid);
    if (const PixelDataDescriptor *d = pixel_descriptor(find_child(root, kPixelGroup, kPixelElement)))
        if (!is_native_code(d->ts_code)) candidates.push_back(descriptor_uid(d));
    for (const std::string &uid : candidates)
        if (!uid.empty() && native_code_of_uid(uid) < 0) return uid;
    return std::string();
}

bool choose_syntaxes(WriteContext &ctx, Encoding *meta, std::string *error) {
    const IOObject *io = ctx.io;
    const int32_t meta_code = io->meta_ts_write == -1 ? TS_EXPLICIT_VR_LITTLE_ENDIAN : io->meta_ts_write;
    const TransferSyntax *meta_syntax = native_transfer_syntax(meta_code);
    if (!meta_syntax) {
        *error = "meta header transfer-syntax code " + std::to_string(io->meta_ts_write) + " cannot be written";
        return false;
    }
    meta->explicit_vr = meta_syntax->explicit_vr;
    meta->big_endian = !meta_syntax->little_endian;

    int32_t code = io->dataset_ts_write;
    if (code == -1) {
        const bool imported = ctx.object->state && ctx.object->state->imported;
        code = imported && io->dataset_ts_read >= 0 ? io->dataset_ts_read : TS_IMPLICIT_VR_LITTLE_ENDIAN;
    }
    if (!is_data_set_code(code)) {
        *error = "data set transfer-syntax code " + std::to_string(code) + " cannot be written";
        return false;
    }
    ctx.dataset_code = code;
    if (code == TS_ENCAPSULATED) {
        ctx.target_uid = encapsulated_target(io, ctx.object->root);
        if (ctx.target_uid.empty()) {
            *error = "encapsulated writing needs a compressed transfer-syntax UID in (0002,0010)";
            return false;
        }
        // Compressed syntaxes keep an explicit VR little endian data set.
        const TransferSyntax *known = find_transfer_syntax(ctx.target_uid);
        // A deflated data set is read, but never written: a file labelled
        // deflated whose data set is not would be one that no reader opens.
        if (known && known->deflated) {
            *error = "a deflated data set (" + ctx.target_uid + ") cannot be written";
            return false;
        }
        ctx.encoding = known ? Encoding{known->explicit_vr, !known->little_endian} : Encoding{true, false};
    } else {
        const TransferSyntax *target = native_transfer_syntax(code);
        ctx.target_uid = target->uid;
        ctx.encoding = {target->explicit_vr, !target->little_endian};
    }
    return true;
}

int16_t copy_object_to_file(AppData *app, IOObject *io, const char *path) {
    if (!path || !*path) {
        set_last_error(app, "no output file name");
        return 1;
    }
    if (!io || !io->object || !io->object->root) {
        set_last_error(app, std::string(path) + ": not written: no object");
        return 1;
    }
    velmor_support::OutputFile out;
    // Group lengths and the offset table are filled in once their bytes are
    // written: a device or pipe target gets the finished file at the end.
    velmor_support::OutputOptions options;
    options.patchable = true;
    WriteContext ctx;
    ctx.app = app;
    ctx.io = io;
    ctx.object = io->object;
    ctx.out = &out;
    Encoding meta;
    std::string error;
    bool ok = choose_syntaxes(ctx, &meta, &error) && out.open(path, options);
    if (ok && io->meta_header) {
        const Encoding dataset = ctx.encoding;
        ctx.encoding = meta;
        ok = write_meta_header(ctx, io->object->root);
        ctx.encoding = dataset;
    }
    // A directory's record offsets are filled in once its records are written.
    const std::unique_ptr<DirectoryLayout> directory = ok ? DirectoryLayout::of(io->object) : nullptr;
    ctx.directory = directory.get();
    ok = ok && write_level(ctx, io->object->root, LevelFacts{}, true) &&
         (!directory || directory->patch(ctx)) && out.commit();
    if (ok) {
        apply_relocations(ctx);
        set_last_error(app, std::string());
        return 0;
    }
    if (error.empty()) error = out.error();
    const std::string reason = std::string(path) + ": not written: " + error;
    set_last_error(app, reason);
    log_message(app ? app->log_handle : nullptr, reason.c_str(), LOG_ERROR);
    return 1;
}

}  // namespace
}  // namespace velmor

extern "C" int16_t DO_copyObjectToFile(AppData *app, IOObject *io, const char *path) {
    try {
        return velmor::copy_object_to_file(app, io, path);
    } catch (...) {
        return 1;
    }
}

// A canonical text dump of an element tree, the same as
// tools/pydicom_dump.py prints for a file, so the two can be compared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "element_tree/tree.h"
#include "velmor.h"

namespace reader_test {

inline uint64_t fnv1a(const uint8_t *data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

inline std::string hex(const uint8_t *data, size_t size) {
    std::string text;
    char byte[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        text += byte;
    }
    return text;
}

inline std::string value_text(const uint8_t *data, size_t size) {
    if (size <= 64) return hex(data, size);
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(data, size)));
    return hex(data, 32) + ".." + hash;
}

inline uint32_t crc32_update(uint32_t crc, const uint8_t *data, size_t size) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// CRC-32 of the bytes the descriptor names: the whole value for native data,
// the fragments in order for encapsulated data. Reads the file itself.
inline uint32_t pixel_crc(const PixelDataDescriptor *d, bool encapsulated) {
    FILE *file = std::fopen(d->file_name, "rb");
    if (!file) return 0;
    uint32_t crc = 0;
    std::vector<uint8_t> bytes;
    auto add = [&](uint32_t position, uint32_t length) {
        bytes.resize(length);
        if (std::fseek(file, long(position), SEEK_SET) == 0 &&
            std::fread(bytes.data(), 1, length, file) == length)
            crc = crc32_update(crc, bytes.data(), length);
    };
    if (encapsulated) {
        for (unsigned i = 0; i < d->pieces; ++i) add(d->piece[i].position, d->piece[i].length);
    } else {
        add(d->offset, d->length);
    }
    std::fclose(file);
    return crc;
}

inline void dump_level(const ElementNode *level, int depth, std::string &out);

inline void dump_node(const ElementNode *node, int depth, std::string &out) {
    char head[32];
    std::snprintf(head, sizeof head, "%d %04X,%04X", depth, node->group, node->element);
    if (const PixelDataDescriptor *d = velmor::pixel_descriptor(node)) {
        uint64_t total = d->length;
        if (node->flags & velmor::NODE_UNDEFINED_LENGTH) {
            total = 0;
            for (unsigned i = 0; i < d->pieces; ++i) total += d->piece[i].length;
        }
        const bool encapsulated = node->flags & velmor::NODE_UNDEFINED_LENGTH;
        char line[256];
        std::snprintf(line, sizeof line,
                      " PIXEL rows=%u columns=%u frames=%u bits=%u frame_length=%u pieces=%u total=%llu crc=%08x",
                      d->image.rows, d->image.columns, d->image.frames, d->image.bits_allocated,
                      d->frame_length, d->pieces, static_cast<unsigned long long>(total),
                      pixel_crc(d, encapsulated));
        out += head;
        out += line;
        out += '\n';
        return;
    }
    if (!node->value) {
        // A sequence: its items, or an empty value when it has none.
        int items = 0;
        for (const ElementNode *item = node->child; item; item = item->next) ++items;
        if (items == 0) {
            out += std::string(head) + " V 0 \n";
            return;
        }
        out += std::string(head) + " SQ " + std::to_string(items) + "\n";
        int n = 0;
        for (const ElementNode *item = node->child; item; item = item->next) {
            out += std::to_string(depth + 1) + " ITEM " + std::to_string(++n) + "\n";
            dump_level(item, depth + 2, out);
        }
        return;
    }
    out += std::string(head) + " V " + std::to_string(node->length) + " " +
           value_text(static_cast<const uint8_t *>(node->value), node->length) + "\n";
}

inline void dump_level(const ElementNode *level, int depth, std::string &out) {
    std::vector<const ElementNode *> nodes;
    for (const ElementNode *node = level->child; node; node = node->next) nodes.push_back(node);
    std::stable_sort(nodes.begin(), nodes.end(), [](const ElementNode *a, const ElementNode *b) {
        return velmor::tag_key(a) < velmor::tag_key(b);
    });
    for (const ElementNode *node : nodes) dump_node(node, depth, out);
}

inline std::string dump_object(const DicomObject *object) {
    std::string out;
    dump_level(object->root, 0, out);
    return out;
}

}  // namespace reader_test

// The library's part of a DicomObject.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "velmor.h"
#include "velmor_support/removed_on_signal.h"

struct VelmorObjectState {
    // The file an imported object was read from; pixel descriptors name it.
    std::string source_path;
    bool imported = false;
    // A file the object owns and removes when it is freed: the inflated data
    // set of a deflated file, which its pixel descriptors name.
    std::string temporary_file;
    velmor_support::RemovedOnSignal temporary_file_on_signal;
    // The records of a media storage directory (items of a top-level
    // (0004,1220)) by the file offset of their item tag, as read: the record
    // offsets the directory holds name records by these, and the writer links
    // the records anew through them (writer_directory.cpp).
    std::unordered_map<const ElementNode *, uint32_t> record_offsets;
};

namespace velmor {
// A new empty object (zero preamble, a root node); null when memory runs out.
DicomObject *new_object();
// Frees the object with its tree, state and module tables.
void free_object(DicomObject *object);
// Frees the module tables of an object (module_tables.cpp).
void release_module_tables(DicomObject *object);
// Disposes of a node an edit took out of the object's tree. While the object
// has module tables, their rows, and the cursors and nodes a caller took from
// them, may still point into it: it is kept until the tables are released or
// the object is freed. Otherwise it is freed at once.
void retire_node(DicomObject *object, ElementNode *node);
// Forgets the read offsets of a directory record, or of the records of a
// sequence, that leave the tree: its memory may later hold another node.
void forget_record_offsets(DicomObject *object, const ElementNode *node);
}  // namespace velmor

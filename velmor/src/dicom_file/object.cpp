// Objects: creation, import from a file, release; and the IOObject record.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "application/app_state.h"
#include "element_tree/object_state.h"
#include "reader.h"
#include "element_tree/tree.h"

namespace velmor {

DicomObject *new_object() {
    // Zeroed, so that free_object finds a null state, and no file to remove, when only part of the
    // object could be made.
    auto *object = static_cast<DicomObject *>(std::calloc(1, sizeof(DicomObject)));
    if (!object) return nullptr;
    object->root = new_root();
    object->state = new (std::nothrow) VelmorObjectState();
    if (!object->root || !object->state) {
        free_object(object);
        return nullptr;
    }
    object->current = object->root;
    return object;
}

// Takes a null or half-built object. The temporary file's name lives in the state, so the file is
// unlinked before the state is deleted.
void free_object(DicomObject *object) {
    if (!object) return;
    release_module_tables(object);
    free_subtree(object->root);
    if (object->state && !object->state->temporary_file.empty())
        ::unlink(object->state->temporary_file.c_str());
    delete object->state;
    std::free(object);
}

// Drops the offsets kept for a node and its direct children, so it serves both a single record
// item and the sequence holding them. The map is keyed by node address: call this while the nodes
// still exist, or a new node at a reused address could inherit an old offset.
void forget_record_offsets(DicomObject *object, const ElementNode *node) {
    if (!object || !object->state || object->state->record_offsets.empty() || !node) return;
    auto &offsets = object->state->record_offsets;
    offsets.erase(node);
    for (const ElementNode *child = node->child; child; child = child->next) offsets.erase(child);
}

}  // namespace velmor

using namespace velmor;

extern "C" {

// Overwrites the whole record without freeing an object it holds, so close that first. The code -1
// means not set.
void init_IOObject(IOObject *io) {
    if (!io) return;
    std::memset(io, 0, sizeof *io);
    io->meta_ts_read = -1;
    io->dataset_ts_read = -1;
    io->meta_ts_write = -1;
    io->dataset_ts_write = -1;
    io->meta_header = 1;
    io->copy_pixel_data = 1;
}

int16_t DO_importObjectFromFile(AppData *app, const char *path, IOObject *io) {
    if (!io || !path) return 1;
    try {
        ReadResult result;
        // The caller shows the reason (last_error_AppData) under its own text.
        if (!read_dicom_file(app, path, &result)) {
            set_last_error(app, result.error);
            return 1;
        }
        set_last_error(app, std::string());
        for (const std::string &warning : result.warnings)
            log_message(app ? app->log_handle : nullptr, warning.c_str(), LOG_WARNING);
        // The old object goes only once the new one is read; a failed read leaves the record as it
        // was.
        free_object(io->object);
        io->object = result.object;
        io->meta_ts_read = result.meta_ts;
        io->dataset_ts_read = result.dataset_ts;
        std::memset(io->ts_uid, 0, sizeof io->ts_uid);
        // Copies at most one byte less than the field, so the zeroed last byte ends even a cut
        // UID.
        std::strncpy(io->ts_uid, result.ts_uid.c_str(), sizeof io->ts_uid - 1);
        if (!result.has_meta_header) io->meta_header = 0;
        // Write codes left at the default follow the file as read.
        if (io->meta_ts_write == -1) io->meta_ts_write = result.meta_ts;
        // A second import through the same record keeps the first one's write code, as it is no
        // longer -1.
        if (io->dataset_ts_write == -1) io->dataset_ts_write = result.dataset_ts;
        return 0;
    } catch (...) {
        // No exception may cross into C callers.
        set_last_error(app, std::string(path) + ": out of memory");
        return 1;
    }
}

int16_t DO_openObject(IOObject *io) {
    if (!io) return 1;
    DicomObject *object = new_object();
    if (!object) return 1;
    // Freed only after its replacement exists, so failure keeps the old object.
    free_object(io->object);
    io->object = object;
    // A new object is what an implicit VR little endian file would give; the
    // writer's defaults apply to the write codes left at -1.
    io->meta_ts_read = io->meta_header ? TS_EXPLICIT_VR_LITTLE_ENDIAN : -1;
    io->dataset_ts_read = TS_IMPLICIT_VR_LITTLE_ENDIAN;
    std::memset(io->ts_uid, 0, sizeof io->ts_uid);
    std::strncpy(io->ts_uid, UID_IMPLICIT_VR_LITTLE_ENDIAN, sizeof io->ts_uid - 1);
    return 0;
}

int16_t DO_closeObject(IOObject *io) {
    if (!io) return 1;
    free_object(io->object);
    // Cleared so that a second close, or a later import, doesn't free it again.
    io->object = nullptr;
    return 0;
}

}  // extern "C"

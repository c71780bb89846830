// The exported Interfile functions: the IAppData record, the key definitions,
// reading, checking and releasing header trees.
#include <cstring>
#include <new>

#include "application/definition_files.h"
#include "interfile_header.h"
#include "interfile_study.h"

// Offers Interfile headers through C functions whose int16_t results are 0 for success and 1 for
// failure. init_IAppData comes first, InitINTERFILEdef loads the key texts, readinterfileheader
// builds a tree, and checkinterfileheader adds the study that interfile_data_file needs. Record
// and header both reach a link holding the last error and a pointer back to the record, which is
// cleared when the record ends before the tree.
VelmorInterfileHeader::~VelmorInterfileHeader() = default;

namespace velmor {

void interfile_failure(InterfileRecordLink &link, LogHandle log, const std::string &text) {
    link.error = text;
    log_message(log, text.c_str(), LOG_ERROR);
}

}  // namespace velmor

using namespace velmor;

namespace {

VelmorInterfileHeader *header_of(const InterfileNode *tree) {
    // Only a header node leads to the header, so the functions taking a tree refuse null and other
    // kinds of node.
    return tree && tree->kind == INTERFILE_NODE_HEADER ? tree->header : nullptr;
}

}  // namespace

extern "C" {

int16_t init_IAppData(IAppData *iapp, const char *name, const char *version, void *) {
    if (!iapp) return 1;
    // Whatever the caller set in the record earlier, its log handle included, is lost here.
    std::memset(iapp, 0, sizeof *iapp);
    try {
        auto *state = new VelmorInterfileState;
        state->name = name ? name : "";
        state->version = version ? version : "";
        state->link->iapp = iapp;
        iapp->state = state;
    } catch (...) {
        return 1;
    }
    return 0;
}

void done_IAppData(IAppData *iapp) {
    if (!iapp || !iapp->state) return;
    // A tree still held keeps its definitions, but no longer names the record.
    iapp->state->link->iapp = nullptr;
    delete iapp->state;
    iapp->state = nullptr;
    // Only the pointer is dropped; the tree itself is still released with doneinterfile.
    iapp->tree = nullptr;
}

int16_t InitINTERFILEdef(IAppData *iapp) {
    if (!iapp || !iapp->state) return 1;
    try {
        InterfileRecordLink &link = *iapp->state->link;
        link.error.clear();
        const std::string path = find_definition_file("interfile.def");
        if (path.empty()) {
            interfile_failure(link, iapp->log_handle,
                              "interfile.def: not found in the definition directory (VELMOR_DEF_PATH)");
            return 1;
        }
        // Loaded aside and installed only on success, so a failed load leaves the earlier
        // definitions in use.
        auto keys = std::make_shared<KeyDefinitions>();
        std::string error;
        if (!keys->load(path, &error)) {
            interfile_failure(link, iapp->log_handle, error);
            return 1;
        }
        iapp->state->keys = std::move(keys);
        return 0;
    } catch (...) {
        return 1;
    }
}

void DoneINTERFILEdef(IAppData *iapp) {
    // Gives up the record's share only; getinterkey returns null from here until definitions are
    // loaded again.
    if (iapp && iapp->state) iapp->state->keys.reset();
}

int16_t readinterfileheader(IAppData *iapp, InterfileNode **tree, const char *path) {
    // Cleared before the checks, so a failed call leaves no old pointer with the caller.
    if (tree) *tree = nullptr;
    if (!iapp || !iapp->state || !tree || !path) return 1;
    try {
        InterfileNode *root = read_interfile_header(iapp, path);
        if (!root) return 1;
        *tree = root;
        // Remembers the latest tree only; one read earlier is not freed and stays the caller's to
        // release.
        iapp->tree = root;
        return 0;
    } catch (const std::bad_alloc &) {
        interfile_failure(*iapp->state->link, iapp->log_handle, std::string(path) + ": out of memory");
        return 1;
    } catch (...) {
        return 1;
    }
}

int16_t checkinterfileheader(InterfileNode *tree) {
    VelmorInterfileHeader *header = header_of(tree);
    if (!header) return 1;
    try {
        header->link->error.clear();
        std::string error;
        auto study = describe_study(*header, &error);
        if (!study) {
            interfile_failure(*header, error);
            return 1;
        }
        // Replaced only after a successful description, so a failed check keeps the study of an
        // earlier one.
        header->study = std::move(study);
        return 0;
    } catch (const std::bad_alloc &) {
        interfile_failure(*header, header->path + ": out of memory");
        return 1;
    } catch (...) {
        return 1;
    }
}

void doneinterfile(InterfileNode **tree) {
    if (!tree || !*tree) return;
    VelmorInterfileHeader *header = header_of(*tree);
    if (header) {
        IAppData *iapp = header->link->iapp;
        // The record may be gone already, or may name a tree read later, which has to stay.
        if (iapp && iapp->tree == *tree) iapp->tree = nullptr;
        delete header;  // owns the nodes, the root among them
    }
    *tree = nullptr;
}

const char *getinterkey(IAppData *iapp, uint16_t key) {
    if (!iapp || !iapp->state || !iapp->state->keys) return nullptr;
    // The text returned belongs to the definitions, so it should not be kept past a reload or
    // DoneINTERFILEdef.
    const KeyDefinition *definition = iapp->state->keys->at(key);
    return definition ? definition->text.c_str() : nullptr;
}

const char *interfile_data_file(const InterfileNode *tree) {
    const VelmorInterfileHeader *header = header_of(tree);
    // Null until a check has succeeded; the text belongs to the study, so fetch it again after
    // another check.
    return header && header->study ? header->study->data_path.c_str() : nullptr;
}

const char *interfile_error(const IAppData *iapp) {
    if (!iapp || !iapp->state) return "";
    // Points into the link's own string, which later calls clear or overwrite.
    return iapp->state->link->error.c_str();
}

}  // extern "C"

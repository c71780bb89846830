// libFuzzer target: any bytes read as a DICOM file. The object found is
// walked (every value touched, searches run, module tables bound and walked)
// so bad trees show up too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "element_tree/object_state.h"
#include "dicom_file/reader.h"
#include "element_tree/tree.h"
#include "velmor.h"

namespace {

size_t touch(const ElementNode *level) {
    size_t sum = 0;
    for (const ElementNode *node = level->child; node; node = node->next) {
        if (const PixelDataDescriptor *d = velmor::pixel_descriptor(node)) {
            sum += d->size + d->image.rows + std::strlen(d->file_name);
            for (unsigned i = 0; i < d->pieces; ++i) sum += d->piece[i].length;
        } else if (node->value) {
            const auto *bytes = static_cast<const uint8_t *>(node->value);
            for (uint32_t i = 0; i <= node->length; ++i) sum += bytes[i];
        }
        sum += touch(node);
    }
    return sum;
}

size_t touch_rows(const AbcRow *row) {
    size_t sum = 0;
    for (; row; row = row->next) {
        sum += std::strlen(row->name) + std::strlen(row->text) + row->tag;
        if (row->node) sum += row->node->length;
        sum += touch_rows(row->child);
    }
    return sum;
}

size_t touch_rows(const DicomObject *object) {
    size_t sum = 0;
    for (const AbcModule *module = object->modules->modules; module; module = module->next)
        sum += std::strlen(module->name) + touch_rows(module->rows);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    velmor::ReadResult result;
    if (!velmor::read_dicom_bytes(nullptr, data, size, "fuzz.dcm", &result)) return 0;
    DicomObject *object = result.object;
    volatile size_t sum = touch(object->root);
    (void)sum;
    DicomElement element;
    std::memset(&element, 0, sizeof element);
    element.group = 0x7FE0;
    element.element = 0x0010;
    if (DO_searchForElement(object, &element) == 0) D_Free(&element);
    ElementNode *cursor = nullptr;
    DE_search(nullptr, object, &cursor, 0xFFFF, 0xFFFF, 0);
    DE_search(nullptr, object, &cursor, 0x0054, 0x0016, 1);
    DE_search(nullptr, object, &cursor, 0x0018, 0x1071, 0);
    // The module tables bind whatever tree the file gave (they skip when
    // modules.def is not found).
    if (InitUABCDef(nullptr, object, 0) == 0) {
        volatile size_t rows = touch_rows(object);
        (void)rows;
        DoneABCDef(object);
    }
    velmor::free_object(object);
    return 0;
}

// Saving an object as an ACR-NEMA 2.0 file in the current byte-order type,
// with group lengths and lengths to end computed anew. The file is written
// as every output of the toolkit is (velmor_support::OutputFile): under a
// temporary name in the target's directory, renamed over the target at the
// end, so a failed save never harms the target or the pixel source.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "acr_internal.h"
#include "velmor_support/output_file.h"

using namespace acrnema;

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr uint32_t kElementHead = 8;   // tag and length
constexpr uint32_t kAddedElement = 12; // head and a 4-byte value

// One element as it goes to the file: an element of the object, or a group
// length / length to end computed here.
struct OutputElement {
    const AcrElement *source = nullptr;  // null for a computed one
    uint16_t group = 0;
    uint16_t element = 0;
    int32_t vr = ACR_VR_BD;
    uint32_t computed = 0;
};

// The temporary name the save prefers: the target with the first character
// of its file name replaced by '_' ("dir/img.acr" gives "dir/_mg.acr"). It
// serves only when nothing exists under it; otherwise a fresh name does.
std::string preferred_temporary_name(const std::string &target) {
    const size_t slash = target.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (start >= target.size()) return std::string();
    std::string name = target;
    name[start] = '_';
    return name;
}

// Computes the group lengths and lengths to end over the sorted data
// elements in file order, walking them from the last to the first.
bool plan_output(AcrObject *object, std::vector<OutputElement> &plan) {
    std::vector<const AcrNode *> data;
    std::set<uint16_t> groups_with_length_to_end;
    // Nodes in file order: each node, then what lies below it (items that a
    // file nests are written back, not lost).
    std::vector<const AcrNode *> pending;
    for (const AcrNode *node = object->root->last_child; node; node = node->previous)
        pending.push_back(node);
    while (!pending.empty()) {
        const AcrNode *node = pending.back();
        pending.pop_back();
        for (const AcrNode *child = node->last_child; child; child = child->previous)
            pending.push_back(child);
        const AcrElement &element = node->element;
        if (element.element == 0x0000 || element.element == 0x0001) {
            // Lengths already in the object are never data: they are replaced
            // by computed ones; a length to end the object had is kept as one.
            if (element.element == 0x0001) groups_with_length_to_end.insert(element.group);
            continue;
        }
        data.push_back(node);
    }
    uint64_t group_length = 0;
    uint64_t length_to_end = 0;
    std::vector<OutputElement> reversed;
    reversed.reserve(data.size() * 2);
    for (size_t i = data.size(); i-- > 0;) {
        const AcrElement &element = data[i]->element;
        if (element.length == 0xFFFFFFFFu || (element.length != 0 && !element.value)) return false;
        const uint64_t value_length = holds_pixel_reference(element)
            ? static_cast<const AcrPixelRef *>(element.value)->length
            : element.length;
        group_length += kElementHead + value_length;
        length_to_end += kElementHead + value_length;
        OutputElement out;
        out.source = &element;
        reversed.push_back(out);
        const bool first_of_group = i == 0 || data[i - 1]->element.group != element.group;
        if (!first_of_group) continue;
        if (element.group != kItemGroup) {
            // The pixel data group closes the file: it gets a group length
            // but no length to end, whatever the dictionary knows.
            int32_t vr = ACR_VR_UNKNOWN;
            if (element.group != kPixelGroup) acr_def_vr(element.group, 0x0001, &vr);
            if (vr != ACR_VR_UNKNOWN || groups_with_length_to_end.count(element.group)) {
                OutputElement to_end;
                to_end.group = element.group;
                to_end.element = 0x0001;
                to_end.vr = vr == ACR_VR_UNKNOWN ? ACR_VR_BD : vr;
                to_end.computed = uint32_t(length_to_end);
                reversed.push_back(to_end);
                group_length += kAddedElement;
                length_to_end += kAddedElement;
            }
            OutputElement length;
            length.group = element.group;
            length.element = 0x0000;
            length.computed = uint32_t(group_length);
            reversed.push_back(length);
            length_to_end += kAddedElement;
        }
        group_length = 0;
        // Lengths are 32-bit fields: a larger object cannot be described.
        if (length_to_end > UINT32_MAX) return false;
    }
    plan.assign(reversed.rbegin(), reversed.rend());
    return true;
}

class Writer {
public:
    Writer(velmor_support::OutputFile &out, int32_t type)
        : out_(out), type_(type), host_(acr_host_order()) {}

    bool head(uint16_t group, uint16_t element, uint32_t length) {
        unsigned char bytes[8];
        std::memcpy(bytes, &group, 2);
        std::memcpy(bytes + 2, &element, 2);
        std::memcpy(bytes + 4, &length, 4);
        acr_swap_value(bytes, ACR_VR_BI, 2, host_, type_);
        acr_swap_value(bytes + 2, ACR_VR_BI, 2, host_, type_);
        acr_swap_value(bytes + 4, ACR_VR_BD, 4, host_, type_);
        return put(bytes, sizeof bytes);
    }

    bool value(const AcrElement &element) {
        if (element.length == 0) return true;
        if (element.vr != ACR_VR_BI && element.vr != ACR_VR_BD)
            return put(element.value, element.length);
        std::vector<unsigned char> converted(static_cast<unsigned char *>(element.value),
                                             static_cast<unsigned char *>(element.value) +
                                                 element.length);
        acr_swap_value(converted.data(), element.vr, element.length, host_, type_);
        return put(converted.data(), converted.size());
    }

    bool number(uint32_t value, int32_t vr) {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        acr_swap_value(bytes, vr, 4, host_, type_);
        return put(bytes, sizeof bytes);
    }

    // Copies the pixel bytes from their file, converting 16-bit words only.
    bool pixels(const AcrPixelRef &reference, std::vector<unsigned char> &block) {
        FILE *source = std::fopen(reference.file, "rb");
        if (!source) return false;
        bool ok = reference.offset >= 0 && fseeko(source, reference.offset, SEEK_SET) == 0;
        uint32_t left = reference.length;
        while (ok && left > 0) {
            const size_t size = left < block.size() ? left : block.size();
            if (std::fread(block.data(), 1, size, source) != size) {
                ok = false;  // the source ends before the pixel length
                break;
            }
            acr_swap_value(block.data(), ACR_VR_BI, uint32_t(size), reference.byte_order, type_);
            ok = put(block.data(), size);
            left -= uint32_t(size);
        }
        std::fclose(source);
        return ok;
    }

    uint64_t position() { return out_.tell(); }

private:
    bool put(const void *bytes, size_t size) { return size == 0 || out_.write(bytes, size); }

    velmor_support::OutputFile &out_;
    int32_t type_;
    int32_t host_;
};

// Why the last save failed; "" after one that succeeded.
std::string &write_error() {
    static std::string *const text = new std::string;
    return *text;
}

int16_t fail_write(const std::string &reason) {
    write_error() = reason;
    return 1;
}

struct PixelUpdate {
    AcrPixelRef *reference;
    uint64_t offset;
};

int16_t write_object(AcrObject *object, const std::string &target) {
    const int32_t type = current_byte_order();
    if (type < 0 || type > 3)
        return fail_write(target + ": no byte-order type to write in (the last read did not find one)");

    sort_object(object);
    std::vector<OutputElement> plan;
    if (!plan_output(object, plan))
        return fail_write(target + ": the object's lengths do not fit the 32-bit length fields");

    // An object without a data element would give an empty file that
    // nothing reads.
    bool holds_data = false;
    for (const OutputElement &out : plan) holds_data = holds_data || out.source;
    if (!holds_data) return fail_write(target + ": the object holds no element; it is not saved");

    const std::string temporary = preferred_temporary_name(target);
    if (temporary.empty()) return fail_write(target + ": not a file name");
    velmor_support::OutputOptions options;
    options.preferred_temporary_name = temporary.substr(temporary.find_last_of('/') + 1);
    velmor_support::OutputFile output;
    if (!output.open(target, options))
        return fail_write("Fatal error at opening tempfile: " + temporary + ": " + output.error());

    Writer writer(output, type);
    std::vector<unsigned char> block(kBlockSize);
    std::vector<PixelUpdate> updates;
    bool ok = true;
    std::string failed_copy;
    for (const OutputElement &out : plan) {
        if (!out.source) {
            ok = writer.head(out.group, out.element, 4) && writer.number(out.computed, out.vr);
        } else if (holds_pixel_reference(*out.source)) {
            auto *reference = static_cast<AcrPixelRef *>(out.source->value);
            ok = writer.head(out.source->group, out.source->element, reference->length);
            const uint64_t offset = writer.position();
            ok = ok && offset <= INT32_MAX && writer.pixels(*reference, block);
            if (!ok && !output.failed())
                failed_copy = std::string(reference->file) + ": its " + std::to_string(reference->length) +
                              " pixel bytes from byte " + std::to_string(reference->offset) +
                              " cannot be read";
            // The reference is moved to the new file once it has replaced the
            // file the reference named.
            if (ok && output.is_original_target(reference->file)) updates.push_back({reference, offset});
        } else {
            ok = writer.head(out.source->group, out.source->element, out.source->length) &&
                 writer.value(*out.source);
        }
        if (!ok) break;
    }
    if (!ok || !output.commit()) {
        if (output.failed()) return fail_write(output.error());
        return fail_write(target + ": not written: " + (failed_copy.empty() ? "an element cannot be written" : failed_copy));
    }

    for (const PixelUpdate &update : updates) {
        update.reference->offset = int32_t(update.offset);
        update.reference->byte_order = type;
        if (target.size() < ACR_PIXEL_FILE_SIZE) {
            std::memset(update.reference->file, 0, ACR_PIXEL_FILE_SIZE);
            std::memcpy(update.reference->file, target.data(), target.size());
        }
    }

    // The saved object holds no group length or length to end.
    AcrNode *after = nullptr;
    for (AcrNode *node = object->root->first_child; node;) {
        AcrNode *next = node->next;
        if (node->element.element == 0x0000 || node->element.element == 0x0001) {
            remove_node(object, node);
            after = next;
        }
        node = next;
    }
    object->cursor = after;
    write_error().clear();
    return 0;
}

}  // namespace

extern "C" const char *acr_write_last_error(void) { return write_error().c_str(); }

extern "C" int16_t acr_object_write(AcrObject *object, const char *path, int16_t) {
    if (!object) return fail_write("no object to save");
    if (!path || !*path) return fail_write("no file name to save to");
    // Only the first image of such a file was read: a save over it would
    // lose the others, and a save elsewhere would pass for a copy that it
    // is not. Whatever the name, nothing is written.
    if (object->source_images > 1)
        return fail_write(std::string(object->source_file) + " holds " + std::to_string(object->source_images) +
                          " images one after the other and the object has only the first; it is not saved "
                          "(to " + path + " or any file), which would lose the others");
    try {
        return write_object(object, path);
    } catch (...) {
        return fail_write(std::string(path) + ": out of memory");
    }
}

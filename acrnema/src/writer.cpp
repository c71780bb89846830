// Saving an object as an ACR-NEMA 2.0 file in the current byte-order type,
// with group lengths and lengths to end computed anew. The file is written
// under a temporary name in the target's directory and then renamed over the
// target, so a failed save never harms the target or the pixel source.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "acr_internal.h"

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

// The temporary file while it is written. Left open (an exception on the
// way), it is closed and removed, so no half-written file stays behind.
struct Output {
    FILE *stream = nullptr;
    std::string path;
    ~Output() {
        if (!stream) return;
        std::fclose(stream);
        std::remove(path.c_str());
    }
};

bool same_file(const std::string &a, const std::string &b) {
    if (a == b) return true;
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool exists(const std::string &path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The temporary name: the target with the first character of its file name
// replaced by '_' ("dir/img.acr" gives "dir/_mg.acr"); when that would be the
// target itself or the pixel source, a fresh name in the same directory.
std::string temporary_name(const std::string &target, const std::vector<std::string> &sources) {
    const size_t slash = target.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (start >= target.size()) return std::string();
    auto usable = [&](const std::string &name) {
        // Never write through a link: it could lead into any file.
        struct stat info;
        if (::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
        if (same_file(name, target)) return false;
        for (const std::string &source : sources)
            if (same_file(name, source)) return false;
        return true;
    };
    std::string name = target;
    name[start] = '_';
    if (usable(name)) return name;
    const std::string directory = target.substr(0, start);
    const std::string file = target.substr(start);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = directory + "_" + file + ".tmp";
        if (attempt > 0) candidate += std::to_string(attempt);
        if (!exists(candidate) && usable(candidate)) return candidate;
    }
    return std::string();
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
    Writer(FILE *stream, int32_t type) : stream_(stream), type_(type), host_(acr_host_order()) {}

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

    off_t position() const { return ftello(stream_); }

private:
    bool put(const void *bytes, size_t size) {
        return size == 0 || std::fwrite(bytes, 1, size, stream_) == size;
    }

    FILE *stream_;
    int32_t type_;
    int32_t host_;
};

struct PixelUpdate {
    AcrPixelRef *reference;
    off_t offset;
};

int16_t write_object(AcrObject *object, const std::string &target) {
    const int32_t type = current_byte_order();
    if (type < 0 || type > 3) return 1;

    sort_object(object);
    std::vector<OutputElement> plan;
    if (!plan_output(object, plan)) return 1;

    std::vector<std::string> sources;
    for (const OutputElement &out : plan)
        if (out.source && holds_pixel_reference(*out.source))
            sources.emplace_back(static_cast<const AcrPixelRef *>(out.source->value)->file);
    const std::string temporary = temporary_name(target, sources);
    if (temporary.empty()) return 1;

    // The stream's buffer outlives the stream: closing flushes through it.
    std::vector<char> stream_buffer(kBlockSize);
    Output output;
    output.path = temporary;
    output.stream = std::fopen(temporary.c_str(), "wb");
    if (!output.stream) {
        std::fprintf(stderr, "Fatal error at opening tempfile: %s\n", temporary.c_str());
        return 1;
    }
    std::setvbuf(output.stream, stream_buffer.data(), _IOFBF, stream_buffer.size());

    Writer writer(output.stream, type);
    std::vector<unsigned char> block(kBlockSize);
    std::vector<PixelUpdate> updates;
    bool ok = true;
    for (const OutputElement &out : plan) {
        if (!out.source) {
            ok = writer.head(out.group, out.element, 4) && writer.number(out.computed, out.vr);
        } else if (holds_pixel_reference(*out.source)) {
            auto *reference = static_cast<AcrPixelRef *>(out.source->value);
            ok = writer.head(out.source->group, out.source->element, reference->length);
            const off_t offset = writer.position();
            ok = ok && offset >= 0 && offset <= INT32_MAX && writer.pixels(*reference, block);
            // The reference is moved to the new file once it has replaced a
            // file the reference named.
            if (ok && same_file(reference->file, target)) updates.push_back({reference, offset});
        } else {
            ok = writer.head(out.source->group, out.source->element, out.source->length) &&
                 writer.value(*out.source);
        }
        if (!ok) break;
    }
    const bool flushed = ok && std::fflush(output.stream) == 0 && !std::ferror(output.stream);
    const bool closed = std::fclose(output.stream) == 0;
    output.stream = nullptr;
    if (!flushed || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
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
    return 0;
}

}  // namespace

extern "C" int16_t acr_object_write(AcrObject *object, const char *path, int16_t) {
    if (!object || !path || !*path) return 1;
    try {
        return write_object(object, path);
    } catch (...) {
        return 1;
    }
}

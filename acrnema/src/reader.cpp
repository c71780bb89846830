// Reading an ACR-NEMA 2.0 file into an object. Every length is checked
// against what remains of the file before anything is allocated or
// referenced; the pixel data stays in the file, referenced by position.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acr_internal.h"

using namespace acrnema;

namespace {

struct File {
    FILE *stream = nullptr;
    ~File() {
        if (stream) std::fclose(stream);
    }
};

uint16_t read_u16(const unsigned char *bytes, int32_t from, int32_t host) {
    unsigned char copy[2] = {bytes[0], bytes[1]};
    acr_swap_value(copy, ACR_VR_BI, 2, from, host);
    uint16_t value;
    std::memcpy(&value, copy, 2);
    return value;
}

uint32_t read_u32(const unsigned char *bytes, int32_t from, int32_t host) {
    unsigned char copy[4];
    std::memcpy(copy, bytes, 4);
    acr_swap_value(copy, ACR_VR_BD, 4, from, host);
    uint32_t value;
    std::memcpy(&value, copy, 4);
    return value;
}

// Bytes per pixel sample from (0028,0100) read so far; 2 when it is absent
// or holds no 16-bit number.
int16_t bytes_per_sample(const AcrObject *object) {
    for (const AcrNode *node = object->root->first_child; node; node = node->next) {
        if (!is_tag(node, 0x0028, 0x0100)) continue;
        if (!node->element.value || node->element.length < 2) return 2;
        uint16_t bits;
        std::memcpy(&bits, node->element.value, 2);
        return int16_t(bits / 8);
    }
    return 2;
}

enum class Step { next, fail };

// The read has checked that the pixel bytes lie within the file.
Step read_pixel_data(AcrObject *object, AcrElement &element, FILE *stream, const char *path,
                     off_t position, int32_t file_type) {
    // Pixel bytes beyond what a reference can address are refused rather
    // than referenced.
    const uint32_t pixel_length = element.length;
    if (position > INT32_MAX) return Step::fail;
    auto *reference = static_cast<AcrPixelRef *>(std::calloc(1, sizeof(AcrPixelRef)));
    if (reference) {
        // The read refuses longer names, so the name fits with its zero.
        std::memcpy(reference->file, path, std::strlen(path) + 1);
        reference->offset = int32_t(position);
        reference->length = pixel_length;
        reference->bytes_per_sample = bytes_per_sample(object);
        reference->byte_order = file_type;
        element.value = reference;
        element.length = sizeof(AcrPixelRef);
        element.pixel_reference = 1;
    } else {
        element.length = 0;  // kept without value; the bytes are skipped all the same
    }
    try {
        append_node(object, make_node(element));
    } catch (...) {
        std::free(element.value);
        return Step::fail;
    }
    if (fseeko(stream, position + off_t(pixel_length), SEEK_SET) != 0) return Step::fail;
    return Step::next;
}

// The reason of the last failed read, "" after a read that succeeded.
std::string &read_error() {
    static std::string text;
    return text;
}

// What the last read passed over without failing, "" when nothing.
std::string &read_warning() {
    static std::string text;
    return text;
}

int16_t fail_read(const std::string &path, const std::string &why) {
    read_error() = path + ": " + why;
    return 1;
}

std::string tag_text(uint16_t group, uint16_t element) {
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", group, element);
    return text;
}

// Why the byte order of a file could not be detected.
std::string undetectable_order(const char *path) {
    FILE *file = std::fopen(path, "rb");
    if (!file) return std::strerror(errno);
    std::fclose(file);
    struct stat info {};
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return "is a directory";
    if (stat(path, &info) == 0 && info.st_size < 8)
        return "too short to be an ACR-NEMA file (" + std::to_string(info.st_size) + " bytes)";
    return "byte order cannot be detected (the first element's length is not 4)";
}

// Images follow each other in a file as whole messages: a message begins
// with the group length of the command group (0000) or of the identifying
// group (0008), after elements of a higher group.
bool starts_next_image(uint16_t previous_group, uint16_t group, uint16_t element) {
    return element == 0x0000 && group <= 0x0008 && group < previous_group;
}

// Counts the images from the current position on (the one starting there
// included), skipping values; a file that ends early counts what it began.
int32_t count_images(FILE *stream, int32_t file_type, int32_t host, uint16_t group) {
    int32_t images = 1;
    uint16_t previous = group;
    for (;;) {
        unsigned char head[8];
        if (std::fread(head, 1, sizeof head, stream) != sizeof head) break;
        const uint16_t next_group = read_u16(head, file_type, host);
        const uint16_t next_element = read_u16(head + 2, file_type, host);
        const uint32_t length = read_u32(head + 4, file_type, host);
        if (starts_next_image(previous, next_group, next_element)) ++images;
        previous = next_group;
        if (length == 0xFFFFFFFFu || fseeko(stream, off_t(length), SEEK_CUR) != 0) break;
    }
    return images;
}

// The position of the first non-zero byte from `from` on; -1 when every
// byte up to the end of the file is zero. A file that cannot be read there
// counts as holding one at `from`.
off_t first_nonzero_byte(FILE *stream, off_t from) {
    if (fseeko(stream, from, SEEK_SET) != 0) return from;
    unsigned char block[4096];
    for (off_t at = from;;) {
        const size_t got = std::fread(block, 1, sizeof block, stream);
        for (size_t i = 0; i < got; ++i)
            if (block[i] != 0) return at + off_t(i);
        at += off_t(got);
        if (got < sizeof block) return std::ferror(stream) ? from : -1;
    }
}

bool all_zero(const unsigned char *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

}  // namespace

extern "C" const char *acr_read_last_error(void) { return read_error().c_str(); }

extern "C" const char *acr_read_last_warning(void) { return read_warning().c_str(); }

extern "C" int16_t acr_object_read(const char *path_text, AcrObject **object) {
    int32_t &current = current_byte_order();
    read_error().clear();
    read_warning().clear();
    if (!path_text || !object) {
        current = ACR_ORDER_UNKNOWN;
        read_error() = "no file name";
        return 1;
    }
    if (std::strlen(path_text) >= ACR_PIXEL_FILE_SIZE) {
        // The pixel reference could not name the file.
        current = ACR_ORDER_UNKNOWN;
        return fail_read(path_text, "name longer than " + std::to_string(ACR_PIXEL_FILE_SIZE - 1) +
                                        " characters");
    }
    // A copy: the name may lie in the object that this read replaces.
    char path[ACR_PIXEL_FILE_SIZE];
    std::strcpy(path, path_text);
    const int32_t file_type = acr_byte_order(path);
    current = file_type;
    if (file_type == ACR_ORDER_UNKNOWN) return fail_read(path, undetectable_order(path));
    const int32_t host = acr_host_order();

    File file;
    file.stream = std::fopen(path, "rb");
    if (!file.stream) {
        current = ACR_ORDER_UNKNOWN;
        return fail_read(path, std::strerror(errno));
    }
    FILE *stream = file.stream;
    const int64_t file_length = acr_file_length(stream);
    if (file_length < 0) return fail_read(path, "length cannot be read");
    if (acr_object_new(object) != 0) return fail_read(path, "out of memory");
    AcrObject *target = *object;
    std::memcpy(target->source_file, path, std::strlen(path) + 1);
    target->source_images = 1;
    auto out_of_memory = [&path](off_t at) {
        return fail_read(path, "out of memory at byte " + std::to_string(at));
    };

    uint16_t previous_group = 0;
    off_t nonzero_at = 0;  // a non-zero byte known to lie there, unless -1
    for (;;) {
        const off_t element_start = ftello(stream);
        unsigned char head[8];
        const size_t got = std::fread(head, 1, sizeof head, stream);
        // Archives pad a file to whole blocks with zero bytes after its last
        // element; such bytes are no element and no second image.
        if (got > 0 && all_zero(head, got)) {
            // Each stretch of zero bytes is looked through once: a later
            // zero element before the non-zero byte found needs no look.
            if (element_start >= nonzero_at)
                nonzero_at = first_nonzero_byte(stream, element_start + off_t(got));
            if (nonzero_at < 0) {
                read_warning() = std::string(path) + ": " +
                                 std::to_string(file_length - int64_t(element_start)) +
                                 " zero bytes after the last element, at byte " +
                                 std::to_string(element_start) + ", are taken for padding";
                break;
            }
            if (fseeko(stream, element_start + off_t(got), SEEK_SET) != 0)
                return fail_read(path, "position cannot be set");
        }
        if (got < 4) break;           // no further tag
        if (got < sizeof head)
            return fail_read(path, "cut short at byte " + std::to_string(file_length) +
                                       ", inside the length of the element at byte " +
                                       std::to_string(element_start));
        AcrElement element = {};
        element.byte_order = file_type;
        element.group = read_u16(head, file_type, host);
        element.element = read_u16(head + 2, file_type, host);
        acr_def_vr(element.group, element.element, &element.vr);
        element.length = read_u32(head + 4, file_type, host);
        const std::string what = "element " + tag_text(element.group, element.element) +
                                 " at byte " + std::to_string(element_start);

        // The next image of a file of several: only the first is read.
        if (starts_next_image(previous_group, element.group, element.element)) {
            if (fseeko(stream, element_start, SEEK_SET) == 0)
                target->source_images = count_images(stream, file_type, host, previous_group);
            // Said through the kept warning, never printed: the Tcl extension
            // reads files too and prints nothing while a script runs.
            read_warning() = std::string(path) + " holds " + std::to_string(target->source_images) +
                             " images one after the other; only the first is read.";
            break;
        }
        previous_group = element.group;

        const off_t position = ftello(stream);
        if (position < 0) return fail_read(path, "position cannot be read");
        const off_t remaining = off_t(file_length) - position;
        if (element.length == 0xFFFFFFFFu) return fail_read(path, what + " has an undefined length");
        // Values that run past the end end the read; only the pad byte of
        // an odd length may be missing at the very end.
        if (off_t(element.length) > remaining)
            return fail_read(path, "cut short at byte " + std::to_string(file_length) + ": " +
                                       what + " claims " + std::to_string(element.length) +
                                       " bytes of value");

        if (element.group == kPixelGroup && element.element == kPixelElement &&
            element.length != 0) {
            const Step step =
                read_pixel_data(target, element, stream, path, position, file_type);
            if (step == Step::fail) return fail_read(path, what + ": pixel data cannot be referenced");
            continue;
        }

        void *value = nullptr;
        if (element.length != 0) {
            value = acr_value_alloc(&element);  // an odd length becomes even
            if (!value) return out_of_memory(element_start);
            const size_t wanted = size_t(element.length);
            const size_t available = size_t(remaining) < wanted ? size_t(remaining) : wanted;
            if (std::fread(value, 1, available, stream) != available) {
                std::free(value);
                return fail_read(path, what + ": value cannot be read");
            }
            element.value = value;
            acr_swap_value(value, element.vr, element.length, file_type, host);
        }
        // Group lengths and lengths to end are computed anew by the save.
        if (element.element == 0x0000 || element.element == 0x0001) {
            std::free(value);
            continue;
        }
        try {
            append_node(target, make_node(element));
        } catch (...) {
            std::free(value);
            return out_of_memory(element_start);
        }
    }
    return 0;
}

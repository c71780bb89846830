// The codec of an object's transfer syntax, found through the codec map and
// loaded by the codec-library loader. The map is read anew for every object.
#include "codec_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sivrek {
namespace {

// The codec map of one object, released at the end of the set-up.
struct ObjectCodecMap {
    CodecMap map{};
    // The destructor pairs with this, so the map is freed on every return of set_up_codec, also
    // after a failed load.
    ObjectCodecMap() { initCodecMap(&map); }
    ~ObjectCodecMap() { freeCodecMap(&map); }
    ObjectCodecMap(const ObjectCodecMap &) = delete;
    ObjectCodecMap &operator=(const ObjectCodecMap &) = delete;
};

// At most 100 characters of the value are shown, so an overlong name or UID cannot crowd out the
// rest of the line; snprintf ends the text within the buffer.
std::string quoted(const char *text, const std::string &value) {
    char line[400];
    std::snprintf(line, sizeof line, "%s \"%.100s\"", text, value.c_str());
    return line;
}

// The tests run from the highest range down, so 3004 stops at the user-defined text and 2004 at
// the built-in one. Whatever is below 2000, negative results included, counts as an unknown
// syntax.
const char *loader_text(int32_t result) {
    if (result >= 4000) return "No \"LibraryInit\" function found in codec library for transfer syntax:";
    if (result >= 3000) return "Problems while loading library for (user-defined) transfer syntax:";
    if (result >= 2000) return "Problems while loading library for (built-in) transfer syntax:";
    return "Unknown transfer syntax:";
}

// strnlen keeps the read inside `length` bytes, since a UID that fills its field has no
// terminator. Trailing spaces are then cut, so padded and unpadded values look up the same map
// entry.
std::string trimmed_uid(const char *bytes, size_t length) {
    std::string uid(bytes, strnlen(bytes, length));
    while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0')) uid.pop_back();
    return uid;
}

}  // namespace

std::string object_transfer_syntax(AppData *app, IOObject &io) {
    DicomObject *object = io.object;
    ElementNode *cursor = nullptr;
    DE_search(app, object, &cursor, 0xFFFF, 0xFFFF, 0);
    // Without a usable meta header value, the UID the reader found is returned and the pixel data
    // descriptor is left alone.
    if (DE_search(app, object, &cursor, 0x0002, 0x0010, 0) != 0 || !cursor || !cursor->value)
        return trimmed_uid(io.ts_uid, sizeof io.ts_uid);
    const size_t length = cursor->length < 64 ? cursor->length : 64;
    const std::string uid = trimmed_uid(static_cast<const char *>(cursor->value), length);
    // The pixel data's own UID text ends where the meta header's value ends:
    // it may carry the value's padding otherwise. Only padding is cut.
    if (DE_search(app, object, &cursor, 0x7FE0, 0x0010, 0) == 0 && cursor && cursor->value &&
        cursor->length >= PIXEL_DESCRIPTOR_HEAD_SIZE) {
        // The length test above makes this cast usable. For example, a 19-character UID padded to
        // 20 bytes gives `length` 20, so the terminator goes to index 20 and the pad at index 19
        // stays. A descriptor that starts with another UID is not touched.
        auto *descriptor = static_cast<PixelDataDescriptor *>(cursor->value);
        if (std::strncmp(descriptor->ts_uid, uid.c_str(), uid.size()) == 0 &&
            length < sizeof descriptor->ts_uid)
            descriptor->ts_uid[length] = '\0';
    }
    return uid;
}

Outcome set_up_codec(AppData *app, const IOObject &io, const std::string &uid,
                     const std::string &input_name, bool &run_failure) {
    run_failure = false;
    ObjectCodecMap codecs;
    if (loadCodecMap(&codecs.map) != 0) {
        run_failure = true;
        return Failure{"Cannot load  (at least) default codec mapfile defcodec.map from VELMOR_DEF_PATH",
                       "defcodec.map: not found or unreadable in the definition directory"};
    }
    const char *codec = getNameForUID(&codecs.map, uid.c_str());
    if (!codec) {
        // The text shows the reader's UID, the reason the one that was looked up; they can differ
        // when the meta header supplied the latter.
        return Failure{quoted("Unknown input transfer syntax UID:",
                              trimmed_uid(io.ts_uid, sizeof io.ts_uid)),
                       input_name + ": no codec map entry for transfer syntax " + uid};
    }
    // An own copy, used both for the loader's list and for the failure text after the loader has
    // worked on the map.
    const std::string codec_name = codec;
    const char *codec_list[] = {codec_name.c_str()};
    const char *parameter_list[] = {nullptr};
    const char *user_path = std::getenv("VELMOR_USER_CODEC_PATH");
    const int32_t result =
        init_DynamicCodecLibraries(app, &codecs.map, codec_list, parameter_list, 1, user_path);
    if (result != 0) {
        return Failure{quoted(loader_text(result), codec_name),
                       input_name + ": the codec \"" + codec_name + "\" for transfer syntax " + uid +
                           " cannot be loaded (loader status " + std::to_string(result) + ")"};
    }
    return std::nullopt;
}

}  // namespace sivrek

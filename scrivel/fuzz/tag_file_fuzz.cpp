// A tag file comes from the user: any bytes give two lists of nine entries,
// never a read past a line or a slot.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "row_view.h"
#include "velmor.h"

namespace {

// Feeds arbitrary bytes as a tag file to scrivel::fill_win and traps when the two texts it returns
// break their limits. The fixture loads the dictionary and imports one small object a single time,
// and every input then reuses them. For each input only the tag file is rewritten. A fixture that
// could not be set up traps at first use, so a broken setup is not taken for a passing run.
void put16(std::string &out, uint16_t value) {
    out += char(value & 0xFF);
    out += char(value >> 8);
}

// Explicit VR little endian, no meta header: Patient's Name and Study Date.
std::string small_object() {
    std::string bytes;
    // Adds no padding, so values must have even length; both values here have eight characters.
    auto text = [&](uint16_t group, uint16_t element, const char *vr, const std::string &value) {
        put16(bytes, group);
        put16(bytes, element);
        bytes += vr;
        put16(bytes, uint16_t(value.size()));
        bytes += value;
    };
    text(0x0008, 0x0020, "DA", "20240102");
    text(0x0010, 0x0010, "PN", "DOE^JOHN");
    return bytes;
}

struct Fixture {
    AppData app{};
    IOObject io{};
    std::string folder;
    std::string tag_file;
    bool ready = false;

    Fixture() {
        setenv("VELMOR_DEF_PATH", VELMOR_BUILD_DATA_DIR, 0);
        init_AppData(&app, "tag_file_fuzz", "1", nullptr);
        // Each early return leaves ready false, which fixture() checks.
        if (InitTagDef(&app, 0) != 0) return;
        char made[] = "/tmp/tag_file_fuzz.XXXXXX";
        if (!mkdtemp(made)) return;
        folder = made;
        const std::string object_file = folder + "/object.dcm";
        tag_file = folder + "/tags.txt";
        if (!write(object_file, small_object())) return;
        init_IOObject(&io);
        ready = DO_importObjectFromFile(&app, object_file.c_str(), &io) == 0;
        std::remove(object_file.c_str());
    }

    ~Fixture() {
        // An empty folder name means that setup ended before the folder was made.
        if (folder.empty()) return;
        std::remove(tag_file.c_str());
        rmdir(folder.c_str());
    }

    static bool write(const std::string &path, const std::string &bytes) {
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose comes first so that the file is closed even after a short write; it also reports
        // errors that show up only when the buffer is flushed.
        return std::fclose(file) == 0 && whole;
    }
};

Fixture &fixture() {
    static Fixture made;
    if (!made.ready) __builtin_trap();
    return made;
}

size_t list_entries(const std::string &list) {
    size_t entries = 0;
    // "{a} {b} " counts as 2. A value that itself contains "} " adds to the count, so the caller
    // can test only for too few entries.
    for (size_t at = list.find("} "); at != std::string::npos; at = list.find("} ", at + 2)) ++entries;
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Fixture &made = fixture();
    // A failed write says nothing about fill_win, so the input is skipped instead of trapping.
    if (!Fixture::write(made.tag_file, std::string(reinterpret_cast<const char *>(data), size))) return 0;
    std::string names, values;
    if (scrivel::fill_win(&made.app, made.io.object, made.tag_file.c_str(), names, values) != 0) __builtin_trap();
    // Nine entries allow at most 576 bytes of values and 360 of names.
    if (values.size() > 9 * 64 || names.size() > 9 * 40) __builtin_trap();
    if (list_entries(values) < 9) __builtin_trap();
    return 0;
}

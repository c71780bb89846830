// Two fixed views of the main object: the patient and study values a
// radiology information system matches on, and the values of up to nine tags
// named in a text file.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>

#include "list_text.h"
#include "row_view.h"
#include "value_text.h"

namespace scrivel {
namespace {

struct Tag {
    uint16_t group;
    uint16_t element;
};

// Patient's Name, Sex, Birth Date and ID; Referring Physician's Name, Study
// Date, Institution Name and Performing Physician's Name.
constexpr std::array<Tag, 8> kPatientStudyTags{{{0x0010, 0x0010},
                                                {0x0010, 0x0040},
                                                {0x0010, 0x0030},
                                                {0x0010, 0x0020},
                                                {0x0008, 0x0092},
                                                {0x0008, 0x0020},
                                                {0x0008, 0x0080},
                                                {0x0008, 0x1050}}};

constexpr int kWindowSlots = 9;
constexpr size_t kSlotLength = 9;   // a tag text, "GGGG EEEE"
constexpr size_t kPieceLength = 119;

// Looks elements up without moving the object's own search position, which
// the script's path walk and its additions go on from.
class KeptSearchPosition {
public:
    explicit KeptSearchPosition(DicomObject *object) : object_(object), current_(object ? object->current : nullptr) {}
    ~KeptSearchPosition() {
        if (object_) object_->current = current_;
    }
    KeptSearchPosition(const KeptSearchPosition &) = delete;
    KeptSearchPosition &operator=(const KeptSearchPosition &) = delete;

private:
    DicomObject *object_;
    ElementNode *current_;
};

// The value text of a top-level element, empty when the object lacks it.
std::string top_level_value(AppData *app, DicomObject *object, uint16_t group, uint16_t element) {
    ElementNode *cursor = nullptr;
    std::string text;
    DE_search(app, object, &cursor, 0xFFFF, 0xFFFF, 0);
    if (DE_search(app, object, &cursor, group, element, 0) == 0) element_script_text(app, cursor, text);
    return text;
}

void append_entry(std::string &list, const std::string &text) {
    append_list_element(list, text);
    list += ' ';
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// The next piece of a line: at most 119 characters, with its line end when
// that fits. The rest of a longer line is skipped, so it is never read as a
// line of its own. False at the end of the file or on a read error.
bool read_piece(std::FILE *file, std::string &piece) {
    piece.clear();
    int c = 0;
    while (piece.size() < kPieceLength && (c = std::getc(file)) != EOF) {
        piece += static_cast<char>(c);
        if (c == '\n') return true;
    }
    if (piece.size() == kPieceLength) {
        while ((c = std::getc(file)) != EOF && c != '\n') {
        }
    }
    return !piece.empty();
}

}  // namespace

int16_t fill_ris(AppData *app, DicomObject *object, std::string &list) {
    list.clear();
    KeptSearchPosition kept(object);
    for (const Tag &tag : kPatientStudyTags)
        append_entry(list, top_level_value(app, object, tag.group, tag.element));
    return 0;
}

int16_t fill_win(AppData *app, DicomObject *object, const char *file, std::string &names,
                 std::string &values) {
    if (!file) return 1;
    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file, "r"));
    if (!stream) return 1;
    // A folder, or a device whose line never ends (/dev/zero): not a list of tags.
    struct stat info {};
    if (fstat(fileno(stream.get()), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
    std::array<std::string, kWindowSlots> slots;
    int filled = 0;
    std::string piece;
    while (filled < kWindowSlots && read_piece(stream.get(), piece)) {
        if (piece[0] == ';') continue;
        // A slot is a C text: it ends at a zero byte, as the line's text does.
        std::string slot = piece.substr(0, kSlotLength);
        slots[filled++] = slot.substr(0, slot.find('\0'));
    }
    if (std::ferror(stream.get())) return 1;
    names.clear();
    values.clear();
    KeptSearchPosition kept(object);
    for (const std::string &slot : slots) {
        append_entry(names, latin1_to_utf8(slot));
        unsigned short group = 0, element = 0;
        if (slot.empty() || std::sscanf(slot.c_str(), "%hX %hX", &group, &element) != 2) {
            append_entry(values, "");
            continue;
        }
        append_entry(values, top_level_value(app, object, group, element));
    }
    return 0;
}

}  // namespace scrivel

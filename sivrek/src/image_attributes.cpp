// Reading the image attributes: the six required numbers as stored, the
// window and rescale values from their text.
#include "image_attributes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace sivrek {
namespace {

// One element of the object's top level, as a caller's copy freed at the end.
class FoundElement {
public:
    FoundElement(AppData *app, DicomObject *object, uint16_t group, uint16_t element) {
        value_.group = group;
        value_.element = element;
        DOU_defXVRTypeByTags(app, group, element, &value_.vr);
        found_ = DO_searchForElement(object, &value_) == 0;
    }
    ~FoundElement() { D_Free(&value_); }
    FoundElement(const FoundElement &) = delete;
    FoundElement &operator=(const FoundElement &) = delete;

    bool found() const { return found_ && value_.value; }
    // The first two bytes as a 16-bit number; false when there are fewer.
    bool read_u16(uint16_t &out) const {
        if (!found() || value_.length < 2) return false;
        std::memcpy(&out, value_.value, 2);
        return true;
    }
    // The value text, at most `limit` characters.
    std::string text(size_t limit) const {
        if (!found()) return std::string();
        const char *bytes = static_cast<const char *>(value_.value);
        const size_t length = strnlen(bytes, value_.length < limit ? value_.length : limit);
        return std::string(bytes, length);
    }
    // The first value of a decimal text read with "%f"; false when it does not
    // read as a finite number.
    bool read_float(float &out) const {
        const std::string value = text(19);
        float read = 0.0f;
        if (!found() || std::sscanf(value.c_str(), "%f", &read) != 1 || !std::isfinite(read))
            return false;
        out = read;
        return true;
    }

private:
    DicomElement value_{};
    bool found_ = false;
};

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

}  // namespace

std::optional<std::string> readImageAttributes(AppData *app, DicomObject *object,
                                               ImageAttributes &attributes) {
    attributes = ImageAttributes{};
    const struct {
        uint16_t element;
        uint16_t *field;
        const char *name;
    } required[] = {
        {0x0010, &attributes.rows, "Rows (0028,0010)"},
        {0x0011, &attributes.columns, "Columns (0028,0011)"},
        {0x0100, &attributes.bits_allocated, "Bits Allocated (0028,0100)"},
        {0x0101, &attributes.bits_stored, "Bits Stored (0028,0101)"},
        {0x0102, &attributes.high_bit, "High Bit (0028,0102)"},
        {0x0103, &attributes.pixel_representation, "Pixel Representation (0028,0103)"},
    };
    for (const auto &item : required) {
        if (!FoundElement(app, object, 0x0028, item.element).read_u16(*item.field)) return item.name;
    }

    FoundElement(app, object, 0x0028, 0x0002).read_u16(attributes.samples_per_pixel);
    attributes.photometric = trimmed(FoundElement(app, object, 0x0028, 0x0004).text(16));

    // A multi-valued text gives its first value; a text that reads as no
    // number counts as absent.
    attributes.has_window_center =
        FoundElement(app, object, 0x0028, 0x1050).read_float(attributes.window_center);
    attributes.has_window_width =
        FoundElement(app, object, 0x0028, 0x1051).read_float(attributes.window_width);
    if (!attributes.has_window_width) attributes.window_width = -1.0f;
    if (!FoundElement(app, object, 0x0028, 0x1052).read_float(attributes.rescale_intercept))
        attributes.rescale_intercept = 0.0f;
    attributes.rescale = FoundElement(app, object, 0x0028, 0x1053).read_float(attributes.rescale_slope);
    if (!attributes.rescale) attributes.rescale_slope = 1.0f;
    return std::nullopt;
}

}  // namespace sivrek

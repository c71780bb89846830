// Elements and dictionary entries as text rows, for script front ends:
// walking, showing, editing and deleting elements by tag text and value text.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acr_internal.h"

using namespace acrnema;

namespace {

const char *const kNoValue = "No Value specified.";

// "%4hX %4hX": up to four hex digits, white space, up to four hex digits; a
// part that does not scan counts as 0, and so does every part after it.
void parse_tag_text(const char *text, uint16_t &group, uint16_t &element) {
    group = element = 0;
    if (!text) return;
    const char *p = text;
    auto hex_part = [&p](uint16_t &out) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        unsigned value = 0;
        int digits = 0;
        while (digits < 4 && std::isxdigit(static_cast<unsigned char>(*p))) {
            const char c = *p++;
            value = value * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c))
                                              ? c - '0'
                                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
            ++digits;
        }
        out = uint16_t(value);
        return digits > 0;
    };
    if (hex_part(group)) hex_part(element);
}

void format_tag(uint16_t group, uint16_t element, char tag[10]) {
    std::snprintf(tag, 10, "%04X %04X", unsigned(group), unsigned(element));
}

std::string hex_bytes(const unsigned char *bytes, uint32_t length) {
    std::string text;
    char piece[4];
    for (uint32_t i = 0; i < length; ++i) {
        std::snprintf(piece, sizeof piece, i + 1 < length ? "%02X\\" : "%02X", unsigned(bytes[i]));
        text += piece;
    }
    return text;
}

// The value text of an element; pixel_text is what pixel data shows.
std::string value_text(const AcrElement &element, const char *pixel_text) {
    if (element.group == kPixelGroup && element.element == kPixelElement) return pixel_text;
    if (element.length == 0 || !element.value) return kNoValue;
    const auto *bytes = static_cast<const unsigned char *>(element.value);
    switch (element.vr) {
    case ACR_VR_BI: {
        const uint32_t count = element.length / 2;
        if (count == 0) return kNoValue;
        std::string text;
        char piece[16];
        for (uint32_t i = 0; i < count; ++i) {
            int16_t number;
            std::memcpy(&number, bytes + 2 * i, 2);
            std::snprintf(piece, sizeof piece, i + 1 < count ? "%d\\" : "%d", int(number));
            text += piece;
        }
        return text;
    }
    case ACR_VR_BD: {
        if (element.length < 4) return kNoValue;
        uint32_t number;
        std::memcpy(&number, bytes, 4);
        char piece[16];
        std::snprintf(piece, sizeof piece, "%" PRIu32, number);
        return piece;
    }
    case ACR_VR_AT:
    case ACR_VR_AN: {
        // As a C text: it ends at the first zero byte, if any.
        const void *zero = std::memchr(bytes, 0, element.length);
        const size_t size = zero ? size_t(static_cast<const unsigned char *>(zero) - bytes)
                                 : size_t(element.length);
        return std::string(reinterpret_cast<const char *>(bytes), size);
    }
    default:
        return hex_bytes(bytes, element.length);
    }
}

// One BI piece: optional blanks, a signed decimal number, anything after it
// ignored. Numbers outside -32768..65535 do not fit a 16-bit value.
bool parse_bi_piece(const std::string &piece, uint16_t &value) {
    const char *p = piece.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long number = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        number = number * 10 + (*p++ - '0');
        if (number > 65536) return false;
    }
    if (negative) number = -number;
    if (number < -32768 || number > 65535) return false;
    value = uint16_t(number);
    return true;
}

bool parse_bd(const char *text, uint32_t &value) {
    const char *p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    uint64_t number = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        number = number * 10 + uint64_t(*p++ - '0');
        if (number > UINT32_MAX) return false;
    }
    value = uint32_t(number);
    return true;
}

}  // namespace

extern "C" int16_t acr_first_element(AcrObject *object, AcrElement **element) {
    if (element) *element = nullptr;
    if (!object) return 1;
    try {
        sort_object(object);
    } catch (...) {
        return 1;
    }
    AcrNode *first = object->root->first_child;
    if (element) *element = first ? &first->element : nullptr;
    object->cursor = first ? first->next : nullptr;
    return 0;
}

extern "C" int16_t acr_next_element(AcrObject *object, AcrElement **element) {
    if (element) *element = nullptr;
    if (!object) return 1;
    AcrNode *at = object->cursor;
    if (element) *element = at ? &at->element : nullptr;
    object->cursor = at ? at->next : nullptr;
    return 0;
}

extern "C" int16_t acr_element_text(const AcrElement *element, AcrRow *row) {
    if (!element || !row) return 1;
    try {
        const std::string text = value_text(*element, "Do not edit!");
        char *value = static_cast<char *>(std::malloc(text.size() + 1));
        if (!value) return 1;
        std::memcpy(value, text.c_str(), text.size() + 1);
        format_tag(element->group, element->element, row->tag);
        acr_def_name(element->group, element->element, &row->name);
        row->value = value;
    } catch (...) {
        return 1;
    }
    return 0;
}

extern "C" int16_t acr_delete_text(AcrObject *object, const char *tag_text) {
    if (!object) return 1;
    AcrElement element = {};
    parse_tag_text(tag_text, element.group, element.element);
    object->cursor = object->root->first_child;
    acr_object_remove(object, &element);
    return 0;  // also when nothing was removed
}

extern "C" int16_t acr_modify_text(AcrObject *object, const char *tag_text, const char *value_text) {
    if (!object) return 1;
    object->cursor = object->root->first_child;
    AcrElement element = {};
    parse_tag_text(tag_text, element.group, element.element);
    acr_def_vr(element.group, element.element, &element.vr);
    std::vector<uint16_t> numbers;
    uint32_t number = 0;
    try {
        if (value_text && element.vr == ACR_VR_BI) {
            const std::string text = value_text;
            size_t start = 0;
            for (;;) {
                const size_t end = text.find('\\', start);
                uint16_t piece;
                if (!parse_bi_piece(text.substr(start, end - start), piece)) {
                    std::fputs("Error at adding BI type.\n", stderr);
                    return 1;
                }
                numbers.push_back(piece);
                if (end == std::string::npos) break;
                start = end + 1;
            }
            element.value = numbers.data();
            element.length = uint32_t(numbers.size() * 2);
        } else if (value_text && element.vr == ACR_VR_BD) {
            if (!parse_bd(value_text, number)) {
                std::fputs("Error at adding BD type.\n", stderr);
                return 1;
            }
            element.value = &number;
            element.length = 4;
        } else if (value_text && (element.vr == ACR_VR_AT || element.vr == ACR_VR_AN)) {
            const size_t length = std::strlen(value_text);
            if (length >= UINT32_MAX) return 1;
            element.value = const_cast<char *>(value_text);
            element.length = uint32_t(length);
        }
        // Unknown tags and a missing value text give an element without value.
    } catch (...) {
        return 1;
    }
    return acr_object_put(object, &element);
}

extern "C" int16_t acr_is_multi(const char *tag_text) {
    uint16_t group, element;
    parse_tag_text(tag_text, group, element);
    const char *multiplicity = nullptr;
    acr_def_multiplicity(group, element, &multiplicity);
    return multiplicity && multiplicity[0] == 'M' ? 1 : 0;
}

extern "C" int32_t acr_vr_of_text(const char *tag_text) {
    uint16_t group, element;
    parse_tag_text(tag_text, group, element);
    int32_t vr = ACR_VR_UNKNOWN;
    acr_def_vr(group, element, &vr);
    return vr;
}

extern "C" int32_t acr_def_count(void) { return acr_def_main_table()->count; }

extern "C" int16_t acr_def_entry_text(int32_t index, AcrRow *row) {
    const AcrDefTable *table = acr_def_main_table();
    if (!row || index < 0 || index >= table->count) return 1;
    const AcrDefEntry &entry = table->entries[index];
    *row = AcrRow{};
    format_tag(uint16_t(entry.tag >> 16), uint16_t(entry.tag & 0xFFFF), row->tag);
    row->name = entry.name;
    row->value = nullptr;
    return 0;
}

extern "C" int32_t acr_get_type(const char *path) {
    if (path) current_byte_order() = acr_byte_order(path);
    return current_byte_order();
}

extern "C" void acr_set_type(int32_t type) {
    if (type >= 0 && type <= 3) current_byte_order() = type;
}

extern "C" void acr_print_element(const AcrElement *element) {
    if (!element) return;
    std::string line;
    char piece[16];
    std::snprintf(piece, sizeof piece, "%04X", unsigned(element->group));
    line += piece;
    std::snprintf(piece, sizeof piece, "  %04X  ", unsigned(element->element));
    line += piece;
    line += value_text(*element, "Pixel Data");
    std::printf("%s\n", line.c_str());
}

extern "C" void acr_print_object(AcrObject *object) {
    if (!object) return;
    try {
        for (AcrNode *node = object->root->first_child; node; node = node->next)
            acr_print_element(&node->element);
    } catch (...) {
    }
}

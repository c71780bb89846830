// Value texts come from scripts and value bytes from files: any tag, any
// text and any bytes give a status, never a read past the bytes held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "value_text.h"
#include "velmor.h"

namespace {

AppData *dictionary_app() {
    static AppData app{};
    static const bool loaded = [] {
        setenv("VELMOR_DEF_PATH", VELMOR_BUILD_DATA_DIR, 0);
        init_AppData(&app, "value_text_fuzz", "1", nullptr);
        return InitTagDef(&app, 0) == 0;
    }();
    if (!loaded) __builtin_trap();
    return &app;
}

uint16_t word_at(const uint8_t *data) { return uint16_t(data[0] << 8 | data[1]); }

}  // namespace

// Input: group and element (two big-endian words), then the value: shown as
// the bytes of a node, and parsed as a text after the tag's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    AppData *app = dictionary_app();
    if (size < 4) return 0;
    const uint16_t group = word_at(data), element = word_at(data + 2);
    // Exactly the bytes held, so a read past them is caught.
    std::vector<uint8_t> bytes(data + 4, data + size);

    ElementNode node{};
    node.group = group;
    node.element = element;
    node.value = bytes.empty() ? nullptr : bytes.data();
    node.length = uint32_t(bytes.size());
    std::string text;
    const int16_t shown = scrivel::element_value_text(app, &node, text);
    if (shown != 0 && shown != 1) __builtin_trap();
    if (shown == 1 && !text.empty()) __builtin_trap();

    char tag_text[16];
    std::snprintf(tag_text, sizeof tag_text, "%04X %04X", group, element);
    std::string value_text(bytes.begin(), bytes.end());
    value_text.resize(std::strlen(value_text.c_str()));  // a C text ends at its first zero
    scrivel::ParsedElement parsed;
    const int16_t status = scrivel::element_from_text(app, tag_text, value_text.c_str(), parsed);
    if (status != 0) {
        if (status != 1 && status != 2) __builtin_trap();
        if (parsed.element.value || parsed.element.length) __builtin_trap();
    } else if (parsed.element.value) {
        if (parsed.element.length != parsed.value.size()) __builtin_trap();
        // What was read shows again and reads back to the same bytes.
        ElementNode again{};
        again.group = group;
        again.element = element;
        again.value = parsed.element.value;
        again.length = parsed.element.length;
        std::string shown_again;
        if (scrivel::element_value_text(app, &again, shown_again) != 0) __builtin_trap();
        // The shown text reads back to the same bytes, except where showing
        // is not meant to be undone: items, pixel data, descriptors past
        // three words and NaNs.
        const int32_t vr = parsed.element.vr;
        const bool real = vr == VR_FL || vr == VR_FD;
        const bool undone = vr != VR_NONE &&
                            !(group == 0x7FE0 && element == 0x0010) &&
                            !(vr == VR_LUT_DESCRIPTOR && parsed.element.length > 6) &&
                            !(real && shown_again.find("nan") != std::string::npos);
        if (undone) {
            scrivel::ParsedElement reparsed;
            if (scrivel::element_from_text(app, tag_text, shown_again.c_str(), reparsed) != 0 ||
                reparsed.value != parsed.value)
                __builtin_trap();
        }
    }
    return 0;
}

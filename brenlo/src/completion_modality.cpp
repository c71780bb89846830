// Completion steps of single modalities: CR series, CT and MR image,
// US region and image, secondary capture equipment and image.
#include <cstdio>

#include "completion.h"
#include "moved_value.h"

namespace brenlo {

void complete_cr_series(const Target &target) {
    // Both elements are added without a look at the object, so a value already there gives way to
    // an empty one.
    add_empty(target, 0x0018, 0x0015);
    add_empty(target, 0x0018, 0x5101);
}

void complete_ct_image(const Target &target, const CutTexts &cut) {
    // An image type that already has a value is kept; the image number is looked up only when one
    // has to be chosen.
    if (is_without_value(target, 0x0008, 0x0008)) {
        const FoundValue number(target.object, 0x0020, 0x0013);
        // "1" cut from "1", a zero byte and stray bytes was padded to "1 " on
        // its way into the object; the image number is still exactly "1".
        const auto cut_number = cut.find(0x00200013);
        std::string type;
        if (!number.has_value()) {
            type = "ORIGINAL\\PRIMARY";
            std::fputs("Correct (0008,0008) group element!\n", stderr);
        } else if ((cut_number != cut.end() ? cut_number->second : number.text()) == "1") {
            type = "ORIGINAL\\PRIMARY\\LOCALIZER";
        } else {
            type = "ORIGINAL\\PRIMARY\\AXIAL";
        }
        // The three texts are 16, 26 and 22 characters long, so padding changes nothing until one
        // of them is edited.
        add_text(target, 0x0008, 0x0008, pad_even(type));
    }
    // Intercept 0 and slope 1 leave the stored pixel values as they are; each is added only when
    // missing, so a real rescale survives.
    if (is_without_value(target, 0x0028, 0x1052)) add_text(target, 0x0028, 0x1052, pad_even("0"));
    if (is_without_value(target, 0x0028, 0x1053)) add_text(target, 0x0028, 0x1053, pad_even("1"));
    if (is_without_value(target, 0x0018, 0x0060)) add_empty(target, 0x0018, 0x0060);
    // Without a value in (0018,0020) nothing moves, and an empty (0018,0020) stays in the object.
    move_value(target, 0x0018, 0x0020, 0x0018, 0x0022);
}

void complete_mr_image(const Target &target) {
    if (is_without_value(target, 0x0008, 0x0008)) {
        add_text(target, 0x0008, 0x0008, pad_even("ORIGINAL\\PRIMARY"));
        std::fputs("Correct (0008, 0008) group element!\n", stderr);
    }
    if (is_without_value(target, 0x0018, 0x0020)) std::fputs("  Add (0018,0020) group element!\n", stderr);
    // "NONE" has an even length already and needs no padding.
    if (is_without_value(target, 0x0018, 0x0021)) add_text(target, 0x0018, 0x0021, "NONE");
    add_empty(target, 0x0018, 0x0022);
    add_empty(target, 0x0018, 0x0023);
}

// Only reports the eight elements; the object is not touched, hence the unnamed parameter.
void complete_us_region(const Target &) {
    for (const char *element : {"6018", "601A", "601C", "601E", "6024", "6026", "602C", "602E"})
        std::fprintf(stderr, "  Add (0018,%s) group element!\n", element);
}

void complete_us_image(const Target &target) {
    add_empty(target, 0x0008, 0x0008);
    std::fputs("Correct (0008, 2124) group element!\n", stderr);
    std::fputs("Correct (0008, 212A) group element!\n", stderr);
}

void complete_sc_equipment(const Target &target) {
    // The trailing blank makes the text four bytes, an even length, without pad_even.
    if (is_without_value(target, 0x0008, 0x0064)) add_text(target, 0x0008, 0x0064, "WSD ");
    std::fputs("Correct (0008, 0064) group element!\n", stderr);
}

void complete_sc_image(const Target &target) {
    if (is_without_value(target, 0x0018, 0x1012)) std::fputs("  Add (0018,1012) group element!\n", stderr);
    if (is_without_value(target, 0x0018, 0x1014)) std::fputs("  Add (0018,1014) group element!\n", stderr);
}

}  // namespace brenlo

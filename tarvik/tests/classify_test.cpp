// Study classification from SOP Class UID, Image Type and Corrected Image.
#include <gtest/gtest.h>

#include "classify.h"
#include "fake_object.h"

namespace tarvik {
namespace {

// The UID of Nuclear Medicine Image Storage. Classification compares it whole: the table's last
// row appends ".1" and gets type 8, as secondary capture does.
const char NM[] = "1.2.840.10008.5.1.4.1.1.20";

struct Case {
    const char *name;
    // nullopt stands for an absent element, which differs from an empty value: with the NM class,
    // no Image Type gives type 8, while an empty third value gives 0.
    std::optional<std::string> sop;
    std::optional<std::string> image_type;
    std::optional<std::string> corrected;
    // Chosen by the third value of Image Type: 1 static or whole body, 2 dynamic, 3 gated, 4 tomo,
    // 5 gated tomo, and 0 when that value is not recognised.
    int16_t type;
    // 1 for TOMO and GATED TOMO, 2 for their RECON forms, 0 for the other rows.
    int16_t tomo;
    // 1 needs both COR among the corrections and an acquired tomo: "UNIF\COR" gives 1 with TOMO
    // but 0 with RECON TOMO.
    int16_t cor;
};

TEST(Classify, TableOfCases) {
    // Blanks around the third value are ignored but case counts. It must match as a whole, because
    // RECON GATED TOMO also contains GATED TOMO and TOMO, which have other results.
    const Case cases[] = {
        {"no SOP class", std::nullopt, "ORIGINAL\\PRIMARY\\STATIC", std::nullopt, 0, 0, 0},
        {"secondary capture", "1.2.840.10008.5.1.4.1.1.7", "ORIGINAL\\PRIMARY\\STATIC",
         std::nullopt, 8, 0, 0},
        {"NM without Image Type", NM, std::nullopt, std::nullopt, 8, 0, 0},
        {"Image Type one value", NM, "ORIGINAL", std::nullopt, 0, 0, 0},
        {"Image Type two values", NM, "ORIGINAL\\PRIMARY", std::nullopt, 8, 0, 0},
        {"static with padding", NM, "ORIGINAL\\PRIMARY\\STATIC ", std::nullopt, 1, 0, 0},
        {"static lower case", NM, "ORIGINAL\\PRIMARY\\static", std::nullopt, 0, 0, 0},
        {"whole body", NM, "ORIGINAL\\PRIMARY\\WHOLE BODY\\EMISSION", std::nullopt, 1, 0, 0},
        {"dynamic", NM, "ORIGINAL\\PRIMARY\\DYNAMIC\\EMISSION", std::nullopt, 2, 0, 0},
        {"gated", NM, "ORIGINAL\\PRIMARY\\GATED\\EMISSION", std::nullopt, 3, 0, 0},
        {"tomo with COR", NM, "ORIGINAL\\PRIMARY\\TOMO\\EMISSION", "UNIF\\COR", 4, 1, 1},
        {"recon tomo ignores COR", NM, "ORIGINAL\\PRIMARY\\RECON TOMO\\EMISSION", "UNIF\\COR", 4,
         2, 0},
        {"tomo DECY ATTN", NM, "ORIGINAL\\PRIMARY\\TOMO\\EMISSION", "DECY\\ATTN", 4, 1, 0},
        {"gated tomo", NM, "ORIGINAL\\PRIMARY\\GATED TOMO\\EMISSION", std::nullopt, 5, 1, 0},
        {"recon gated tomo", NM, "DERIVED\\PRIMARY\\RECON GATED TOMO\\EMISSION", std::nullopt, 5,
         2, 0},
        {"blanks on both ends", NM, "ORIGINAL\\PRIMARY\\  GATED \\EMISSION", std::nullopt, 3, 0,
         0},
        {"unknown third value", NM, "ORIGINAL\\PRIMARY\\LOCALIZER", std::nullopt, 0, 0, 0},
        {"empty third value", NM, "ORIGINAL\\PRIMARY\\", std::nullopt, 0, 0, 0},
        {"third value too long", NM, "A\\B\\" + std::string(66, 'S'), std::nullopt, 0, 0, 0},
        {"UID differs", "1.2.840.10008.5.1.4.1.1.20.1", "ORIGINAL\\PRIMARY\\STATIC",
         std::nullopt, 8, 0, 0},
    };
    for (const Case &c : cases) {
        StudyKind kind = classify_values(c.sop, c.image_type, c.corrected);
        EXPECT_EQ(kind.study_type, c.type) << c.name;
        EXPECT_EQ(kind.tomo_kind, c.tomo) << c.name;
        EXPECT_EQ(kind.centre_of_rotation, c.cor) << c.name;
    }
}

// Goes through the object instead of ready strings, so it also covers which tags are read: SOP
// Class UID, Image Type and Corrected Image.
TEST(Classify, ReadsTheObjectsElements) {
    testing::FakeObject object;
    // UIDs are padded with a NUL byte to even length.
    object.set(0x0008, 0x0016, testing::text_bytes(std::string(NM) + '\0'));
    object.set_text(0x0008, 0x0008, "ORIGINAL\\PRIMARY\\TOMO\\EMISSION");
    // The blank pads the value to even length, and COR must still be recognised.
    object.set_text(0x0028, 0x0051, "COR ");
    StudyKind kind;
    EXPECT_EQ(classify_nm_study(object, &kind), 0);
    EXPECT_EQ(kind.study_type, STUDY_SPECT);
    EXPECT_EQ(kind.tomo_kind, TOMO_ACQUIRED);
    EXPECT_EQ(kind.centre_of_rotation, 1);
}

}  // namespace
}  // namespace tarvik

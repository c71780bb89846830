// The texts that editing by value text writes, on the stream they go to.
#include <cstdlib>
#include <string>

#include "test_support.h"

using namespace acrtest;

namespace {

class EditMessages : public DictionaryTest {};

std::string shown_value(AcrObject *object) {
    AcrElement *element = nullptr;
    acr_first_element(object, &element);
    if (!element) return "<none>";
    AcrRow row = {};
    if (acr_element_text(element, &row) != 0) return "<failed>";
    const std::string text = row.value;
    std::free(row.value);
    return text;
}

TEST_F(EditMessages, UnreadableBiPieceIsReportedOnStandardErrorAndChangesNothing) {
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_new(&object), 0);
    ASSERT_EQ(acr_modify_text(object, "0028 0010", "512"), 0);
    const char *const unreadable[] = {"1\\x\\3", "x", "7\\-"};
    for (const char *value : unreadable) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(acr_modify_text(object, "0028 0010", value), 1) << value;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error at adding BI type.\n") << value;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << value;
        EXPECT_EQ(shown_value(object), "512") << value;
    }
    acr_object_free(&object);
}

}  // namespace

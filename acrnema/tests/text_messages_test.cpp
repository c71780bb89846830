// Why an edit by value text or a save failed: kept for the caller, never printed.
#include <cstdlib>
#include <string>

#include "test_support.h"

using namespace acrtest;

namespace {

// Provokes refused value edits and failed saves, and checks that each returns 1, prints nothing
// and leaves its reason to be fetched through acr_modify_last_error or acr_write_last_error. The
// fixture loads the dictionary before each test, because the expected reasons quote the number
// range that follows from a tag's entry. A helper reads back the first element, so the edit test
// can also see that a refusal left the object alone.
class EditMessages : public DictionaryTest {};

// Copies the text before freeing row.value, which the caller owns after a successful
// acr_element_text.
std::string shown_value(AcrObject *object) {
    AcrElement *element = nullptr;
    acr_first_element(object, &element);
    // An empty object sets the element pointer to null.
    if (!element) return "<none>";
    AcrRow row = {};
    if (acr_element_text(element, &row) != 0) return "<failed>";
    const std::string text = row.value;
    std::free(row.value);
    return text;
}

TEST_F(EditMessages, RefusedValuesAreKeptForTheCallerNotPrinted) {
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_new(&object), 0);
    // The value that must survive every refusal below; a successful edit also leaves the message
    // empty.
    ASSERT_EQ(acr_modify_text(object, "0028 0010", "512"), 0);
    EXPECT_STREQ(acr_modify_last_error(), "");
    struct Case {
        const char *tag;
        const char *value;
        const char *reason;
    };
    // The object has no (0028,0103), so "US or SS" tags take the unsigned range and -1 is refused.
    // Each "\\" here is one backslash in the text.
    const Case cases[] = {
        {"0028 0010", "1\\x\\3",
         "Error at adding BI type. 0028 0010: \"1\\x\\3\" is not BI: whole numbers of 0 to 65535 (US), "
         "several joined by \\"},
        {"0028 0010", "x", "Error at adding BI type. 0028 0010: \"x\" is not BI: whole numbers of 0 to 65535 (US), "
                           "several joined by \\"},
        {"0028 0010", "7\\-", "Error at adding BI type. 0028 0010: \"7\\-\" is not BI: whole numbers of 0 "
                              "to 65535 (US), several joined by \\"},
        {"0018 9219", "40000", "Error at adding BI type. 0018 9219: \"40000\" is not BI: whole numbers of -32768 "
                               "to 32767 (SS), several joined by \\"},
        {"0028 0009", "40000", "Error at adding BI type. 0028 0009: \"40000\" is not BI: whole numbers of -32768 "
                               "to 32767, several joined by \\"},
        {"0028 0106", "-1", "Error at adding BI type. 0028 0106: \"-1\" is not BI: whole numbers of 0 to 65535 "
                            "(US or SS, unsigned by Pixel Representation (0028,0103)), several joined by \\"},
        {"0028 3002", "-1\\0\\16", "Error at adding BI type. 0028 3002: \"-1\\0\\16\" is not BI: whole numbers "
                                    "of 0 to 65535 (US or SS, unsigned by Pixel Representation (0028,0103)), "
                                    "several joined by \\"},
        {"0018 6030", "1.5", "Error at adding BD type. 0018 6030: \"1.5\" is not BD: one whole number of 0 to "
                             "4294967295"},
        {"0009 1001", "hello", "0009 1001: not in the ACR-NEMA dictionary, so its value cannot be set from text"},
    };
    for (const Case &c : cases) {
        // Both captures must be fetched before the next pass, since the test library allows one
        // open capture per stream.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(acr_modify_text(object, c.tag, c.value), 1) << c.value;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.value;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.value;
        EXPECT_STREQ(acr_modify_last_error(), c.reason) << c.value;
        // Elements are kept in tag order, so a wrongly stored 0018 9219 would come before 0028
        // 0010 and show up here instead of 512.
        EXPECT_EQ(shown_value(object), "512") << c.value;
    }
    acr_object_free(&object);
}

TEST_F(EditMessages, FailedSaveIsKeptForTheCallerNotPrinted) {
    AcrObject *object = nullptr;
    ASSERT_EQ(acr_object_new(&object), 0);
    testing::internal::CaptureStderr();
    // The folder is missing too, but the reason names the empty object, so that check comes first.
    EXPECT_EQ(acr_object_write(object, "/nonexistent-folder/out.acr", 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(acr_write_last_error(), "/nonexistent-folder/out.acr: the object holds no element; it is not saved");

    // With one element the save gets as far as creating the file.
    ASSERT_EQ(acr_modify_text(object, "0010 0010", "Doe^John"), 0);
    acr_set_type(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(acr_object_write(object, "/nonexistent-folder/out.acr", 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Matches only part of the message, leaving what follows "cannot create" open.
    EXPECT_NE(std::string(acr_write_last_error()).find("/nonexistent-folder/out.acr: cannot create"),
              std::string::npos)
        << acr_write_last_error();
    acr_object_free(&object);
}

}  // namespace

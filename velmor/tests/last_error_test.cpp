// last_error_AppData: the reason of the last failed import, dictionary load
// or write, "" after a success and for a record no call has used.
#include <gtest/gtest.h>

#include <string>

#include "velmor.h"
#include "velmor_testing/dicom_bytes.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scratch_dir.h"

namespace {

// One application record goes through a failing import, a good one, a failing write and a good
// write, and the error text is read after each step. The order matters: each success follows a
// failure, so an empty text shows that the success cleared the old reason and not just that none
// was ever set. The object read by the good import is the one both writes use.
TEST(LastError, FollowsTheLastCall) {
    velmor_testing::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    AppData app;
    char version[68] = {0};
    ASSERT_EQ(init_AppData(&app, "test", "1", version), 0);
    EXPECT_STREQ(last_error_AppData(&app), "");
    EXPECT_STREQ(last_error_AppData(nullptr), "");
    ASSERT_EQ(InitTagDef(&app, 0), 0);
    EXPECT_STREQ(last_error_AppData(&app), "");

    const std::string missing = dir.file("missing.dcm");
    IOObject io;
    init_IOObject(&io);
    EXPECT_NE(DO_importObjectFromFile(&app, missing.c_str(), &io), 0);
    EXPECT_EQ(last_error_AppData(&app), missing + ": No such file or directory");

    velmor_testing::DicomBytes good;
    good.explicit_padded(0x0010, 0x0010, "PN", "DOE^J");
    const std::string path = dir.file("good.dcm");
    ASSERT_TRUE(velmor_testing::write_file(path, good.bytes()));
    EXPECT_EQ(DO_importObjectFromFile(&app, path.c_str(), &io), 0);
    EXPECT_STREQ(last_error_AppData(&app), "");

    const std::string unwritable = dir.file("no/such/folder/out.dcm");
    EXPECT_NE(DO_copyObjectToFile(&app, &io, unwritable.c_str()), 0);
    // rfind with position 0 matches only at the start, so the path and the fixed words are pinned
    // while the system's own reason after them stays open.
    EXPECT_EQ(std::string(last_error_AppData(&app)).rfind(unwritable + ": not written: ", 0), 0u)
        << last_error_AppData(&app);
    EXPECT_EQ(DO_copyObjectToFile(&app, &io, dir.file("out.dcm").c_str()), 0);
    EXPECT_STREQ(last_error_AppData(&app), "");

    DO_closeObject(&io);
    DoneTagDef(&app);
    done_AppData(&app);
}

}  // namespace

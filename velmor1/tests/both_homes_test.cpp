// The codec-map, loader and directory functions are exported by the core
// library and by velmor1 from one implementation: both copies behave alike,
// also where they find plug-ins without any variable set.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "velmor_testing/environment.h"
#include "velmor_testing/files.h"
#include "velmor_testing/scoped_env.h"
#include "velmor_testing/scratch_dir.h"
#include "velmor1.h"

using velmor_testing::ScopedEnv;
using velmor_testing::ScratchDir;
using velmor_testing::write_file;

namespace {

// The library exporting the functions under test.
class BothHomes : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so the tests
        // reach the copy in use and never load another. It still takes a reference, which TearDown
        // gives back.
        handle_ = dlopen(GetParam(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle_, nullptr) << GetParam() << " is not loaded: " << dlerror();
    }
    void TearDown() override {
        // TearDown runs even after the assertion in SetUp has failed, and then the handle is null.
        if (handle_) dlclose(handle_);
    }
    template <typename Function>
    Function get(const char *name) {
        void *address = dlsym(handle_, name);
        // This check only records the failure and lets the null pointer through; each test stops
        // at its ASSERT_TRUE before calling anything.
        EXPECT_NE(address, nullptr) << name << " is not exported by " << GetParam();
        return reinterpret_cast<Function>(address);
    }

    void *handle_ = nullptr;
};

TEST_P(BothHomes, CodecMapAndLoader) {
    auto init_map = get<void (*)(CodecMap *)>("initCodecMap");
    auto load_map = get<int32_t (*)(CodecMap *)>("loadCodecMap");
    auto name_for_uid = get<const char *(*)(const CodecMap *, const char *)>("getNameForUID");
    auto free_map = get<void (*)(CodecMap *)>("freeCodecMap");
    auto loader = get<int32_t (*)(AppData *, const CodecMap *, const char *const *,
                                  const char *const *, int32_t, const char *)>(
        "init_DynamicCodecLibraries");
    ASSERT_TRUE(init_map && load_map && name_for_uid && free_map && loader);

    const std::string binary_dir = velmor_testing::binary_dir();
    ScratchDir user;
    // The process ID and part of the handle's address go into the word, to keep parallel runs and
    // the two libraries from sharing a plug-in file name.
    const std::string word = "velmor1_home_" + std::to_string(getpid()) + "_" +
                             std::to_string(reinterpret_cast<uintptr_t>(handle_) % 100000);
    write_file(user.file("usrcodec.map"), "9.9.9 homecodec " + word + " x\n");
    const std::string plugin = binary_dir + "/plugins/lib" + word + ".so";
    std::filesystem::create_directories(binary_dir + "/plugins");
    std::filesystem::copy_file(std::string(VELMOR1_TEST_PLUGIN_DIR) + "/libvelmor1_testcodec.so",
                               plugin, std::filesystem::copy_options::overwrite_existing);

    {
        ScopedEnv def("VELMOR_DEF_PATH", std::nullopt);
        ScopedEnv env("VELMOR_USER_CODEC_PATH", user.path());
        CodecMap map;
        init_map(&map);
        EXPECT_EQ(load_map(&map), 0);
        // The user's file has only 9.9.9, so this entry must come from the default map, found here
        // with VELMOR_DEF_PATH unset.
        EXPECT_STREQ(name_for_uid(&map, "1.2.840.10008.1.2.1"), "native");
        EXPECT_STREQ(name_for_uid(&map, "9.9.9"), "homecodec");

        // The user's directory lacks the plug-in: it is found in the build's.
        AppData app{};
        init_AppData(&app, "velmor1_tests", "1.0", nullptr);
        const char *codecs[] = {"homecodec", "native"};
        // The null array stands for no parameters for any codec. "native" needs no plug-in file,
        // so the copied plug-in serves "homecodec" alone.
        EXPECT_EQ(loader(&app, &map, codecs, nullptr, 2, user.path().c_str()), 0);
        EXPECT_GT(isLibraryLoaded(&app, "testcodec"), 0);
        const char *unknown[] = {"native", "nothing"};
        // The last digits give the index of the failing codec: "native" at 0 passes, "nothing" at
        // 1 has no map entry, so 1000 + 1.
        EXPECT_EQ(loader(&app, &map, unknown, nullptr, 2, nullptr), 1001);
        done_AppData(&app);
        free_map(&map);
    }
    // Only non-fatal checks lie between the copy and this line, so a failed one does not leave the
    // file behind in the build's plug-in directory.
    std::filesystem::remove(plugin);
}

TEST_P(BothHomes, DirectoryWalk) {
    auto concat = get<char *(*)(char *, const char *)>("dir_concat");
    auto open = get<const char *(*)(char *, const char *, const char *, int32_t)>("dir_open");
    auto next = get<const char *(*)()>("dir_next");
    auto close = get<void (*)()>("dir_close");
    auto mask = get<int32_t (*)(char *, const char *, char **, char)>("nextfilemask");
    ASSERT_TRUE(concat && open && next && close && mask);

    ScratchDir dir;
    write_file(dir.file("b.DCM"), "x");
    write_file(dir.file("a"), "x");
    std::string list = ".*";
    // The cursor points into the list's own storage, so the string has to outlive the call.
    char *cursor = list.data();
    char buffer[16];
    // The expected mask is the prefix "*" followed by the list's single element ".*".
    ASSERT_EQ(mask(buffer, "*", &cursor, ','), 0);
    EXPECT_STREQ(buffer, "*.*");
    std::string path = dir.path() + "/";
    // "a" was created after "b.DCM" but is expected first, so the walk must not depend on creation
    // order.
    EXPECT_STREQ(open(path.data(), buffer, nullptr, DIR_FILES), "a");
    // No walk object is passed, so the library keeps the position between calls, and dir_open has
    // to come before dir_next.
    EXPECT_STREQ(next(), "b.DCM");
    EXPECT_EQ(next(), nullptr);
    close();
    char *joined = concat(path.data(), "b.DCM");
    EXPECT_EQ(std::string(joined), dir.file("b.DCM"));
    // The joined path is the caller's to release with free.
    std::free(joined);
}

INSTANTIATE_TEST_SUITE_P(Homes, BothHomes,
                         ::testing::Values("libvelmor.so", "libvelmor1.so"),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // library's file name with its dot cannot serve directly.
                             return std::string(std::strcmp(info.param, "libvelmor1.so") == 0 ? "velmor1"
                                                                                             : "core");
                         });

}  // namespace

// The codec-library loader, with the two test plug-ins built beside the tests:
// libvelmor1_testcodec.so (LibraryInit registers the library "testcodec" and
// fails for the parameter string "fail") and libvelmor1_noinit.so (no
// LibraryInit).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "velmor_testing/environment.h"
#include "velmor_testing/scoped_env.h"
#include "velmor_testing/scratch_dir.h"
#include "velmor1.h"

using velmor_testing::ScopedCwd;
using velmor_testing::ScopedEnv;
using velmor_testing::ScratchDir;

namespace {

// Runs the loader against real plug-ins and checks its result codes, how often a plug-in is
// initialised, and where it is searched for. The fixtures pair a fresh application record with a
// map whose entries each lead to one outcome, while an environment variable or a directory
// argument steers the search. Application records start empty, but a loaded plug-in and its call
// counter belong to the process, so tests compare counts instead of expecting fixed ones. The last
// tests call the library functions and registration lookups directly.
const std::string kPluginDir = VELMOR1_TEST_PLUGIN_DIR;

struct App {
    AppData app{};
    App() { init_AppData(&app, "velmor1_tests", "1.0", nullptr); }
    ~App() { done_AppData(&app); }
};

// Each entry leads the loader down a different path: a plug-in that works, one without
// LibraryInit, one with no file, and the built-in word that needs none.
struct Map {
    CodecMap map{};
    Map() {
        initCodecMap(&map);
        addCodecToCodecMap(&map, "9.1", "test", "velmor1_testcodec", "x");
        addCodecToCodecMap(&map, "9.2", "noinit", "velmor1_noinit", "x");
        addCodecToCodecMap(&map, "9.3", "missing", "velmor1_nosuchlibrary", "x");
        addCodecToCodecMap(&map, "9.4", "native", "BUILTIN", "x");
        // This word names an existing plug-in by its full path, so a refusal comes from the
        // separators in it and not from a missing file.
        addCodecToCodecMap(&map, "9.5", "path", (kPluginDir + "/libvelmor1_testcodec").c_str(), "x");
        addCodecToCodecMap(&map, "9.6", "backslash", "..\\velmor1_testcodec", "x");
        // Differs from the plug-in's registered name "testcodec" only in case, and no file bears
        // this word. It can thus succeed only through an earlier registration.
        addCodecToCodecMap(&map, "9.7", "registered", "TestCodec", "x");
    }
    ~Map() { freeCodecMap(&map); }
};

// How many times the test plug-in's LibraryInit ran in this process.
int init_calls() {
    // RTLD_NOLOAD keeps the question from loading the plug-in itself: one that is not in the
    // process counts as 0 runs.
    void *handle = dlopen((kPluginDir + "/libvelmor1_testcodec.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return 0;
    auto calls = reinterpret_cast<int (*)()>(dlsym(handle, "testcodec_init_calls"));
    // -1 tells a plug-in that lacks the counter function from one that was never initialised.
    const int result = calls ? calls() : -1;
    // Gives back the reference taken by dlopen above, so that asking does not change how long the
    // plug-in stays loaded.
    dlclose(handle);
    return result;
}

struct LoaderCase {
    const char *name;
    std::vector<const char *> codecs;
    const char *parameter;          // the same for every codec
    std::optional<std::string> env; // VELMOR_USER_CODEC_PATH
    bool directory;                 // pass the plug-in directory to the loader
    // Thousands name the failure and the rest is the codec's index: 1000 for no map entry, 2000
    // for no usable library, 3000 for the same when a directory was passed, 4000 for a failed
    // LibraryInit. So {"native", "missing"} gives 2001, or 3001 with a directory. A null name
    // gives plain 1.
    int32_t result;
};

class Loader : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(Loader, ResultCode) {
    const LoaderCase &c = GetParam();
    // An empty optional stands for the variable being unset, so a setting from outside the test
    // cannot lead the loader to a plug-in.
    ScopedEnv env("VELMOR_USER_CODEC_PATH", c.env);
    App app;
    Map map;
    // The array has one element per codec even when the parameter is null, so these cases cover
    // null elements; other tests pass a null array.
    const std::vector<const char *> parameters(c.codecs.size(), c.parameter);
    EXPECT_EQ(init_DynamicCodecLibraries(&app.app, &map.map, c.codecs.data(), parameters.data(),
                                         int32_t(c.codecs.size()),
                                         c.directory ? kPluginDir.c_str() : nullptr),
              c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loader,
    ::testing::Values(
        LoaderCase{"NullName", {nullptr}, nullptr, std::nullopt, false, 1},
        LoaderCase{"NotInMap", {"unknown"}, nullptr, std::nullopt, false, 1000},
        LoaderCase{"Builtin", {"native"}, nullptr, std::nullopt, false, 0},
        LoaderCase{"NotFound", {"missing"}, nullptr, std::nullopt, false, 2000},
        LoaderCase{"NotFoundInDirectory", {"missing"}, nullptr, std::nullopt, true, 3000},
        LoaderCase{"NoLibraryInit", {"noinit"}, nullptr, kPluginDir, false, 2000},
        LoaderCase{"NoLibraryInitInDirectory", {"noinit"}, nullptr, std::nullopt, true, 3000},
        LoaderCase{"InitFails", {"test"}, "fail", kPluginDir, false, 4000},
        LoaderCase{"InitFailsAgainFromDirectory", {"test"}, "fail", std::nullopt, true, 4000},
        LoaderCase{"FoundThroughVariable", {"test"}, nullptr, kPluginDir, false, 0},
        LoaderCase{"FoundInDirectory", {"test"}, nullptr, std::nullopt, true, 0},
        LoaderCase{"PathWordRefused", {"path"}, nullptr, kPluginDir, true, 2000},
        LoaderCase{"BackslashWordRefused", {"backslash"}, nullptr, kPluginDir, true, 2000},
        LoaderCase{"SecondNotInMap", {"native", "unknown"}, nullptr, std::nullopt, false, 1001},
        LoaderCase{"SecondNotFound", {"native", "missing"}, nullptr, std::nullopt, false, 2001},
        LoaderCase{"SecondNotInDirectory", {"native", "missing"}, nullptr, std::nullopt, true, 3001},
        LoaderCase{"SecondInitFails", {"native", "test"}, "fail", kPluginDir, false, 4001},
        LoaderCase{"FirstFailureStops", {"missing", "unknown"}, nullptr, std::nullopt, false, 2000},
        // "png" is built in: its parameters go to the core's PNG library, and
        // no map entry is needed.
        LoaderCase{"Png", {"PNG"}, "c=9", std::nullopt, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LoaderRuns, LibraryInitRunsOncePerProcessAndAppData) {
    ScopedEnv env("VELMOR_USER_CODEC_PATH", kPluginDir);
    Map map;
    const char *codecs[] = {"test"};
    {
        App app;
        ASSERT_EQ(init_DynamicCodecLibraries(&app.app, &map.map, codecs, nullptr, 1, nullptr), 0);
        // Earlier tests in the same process may already have run LibraryInit, so later checks
        // compare with this count and not with 1.
        const int calls = init_calls();
        ASSERT_GT(calls, 0);
        const int32_t position = isLibraryLoaded(&app.app, "TESTCODEC");
        // Positions count from 1, which leaves 0 free to mean that the library is not registered.
        EXPECT_GT(position, 0);
        // A directory run asks again for every file: nothing runs again.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(init_DynamicCodecLibraries(&app.app, &map.map, codecs, nullptr, 1, nullptr), 0);
        }
        EXPECT_EQ(init_calls(), calls);
        EXPECT_EQ(isLibraryLoaded(&app.app, "testcodec"), position);
        // A map word equal to the registered library's name is skipped too.
        const char *registered[] = {"registered"};
        EXPECT_EQ(init_DynamicCodecLibraries(&app.app, &map.map, registered, nullptr, 1, nullptr), 0);
        EXPECT_EQ(init_calls(), calls);
    }
    // A new application record gets the plug-in's codecs registered again.
    App app;
    // The plug-in has already been initialised for the earlier record, yet this one starts without
    // it: registration belongs to the AppData, not to the process.
    EXPECT_EQ(isLibraryLoaded(&app.app, "testcodec"), 0);
    const int before = init_calls();
    ASSERT_EQ(init_DynamicCodecLibraries(&app.app, &map.map, codecs, nullptr, 1, nullptr), 0);
    // Exactly one more run: the new record needs its own registration even though the plug-in was
    // used before.
    EXPECT_EQ(init_calls(), before + 1);
    EXPECT_GT(isLibraryLoaded(&app.app, "testcodec"), 0);
}

// The same map word succeeds in the test above because "testcodec" is registered there. Here the
// record is fresh, so the search for a file decides, and it fails.
TEST(LoaderRuns, RegisteredNameWithoutPluginFileIsNotLoadable) {
    ScopedEnv env("VELMOR_USER_CODEC_PATH", kPluginDir);
    App app;
    Map map;
    const char *registered[] = {"registered"};  // "TestCodec": no libTestCodec.so anywhere
    EXPECT_EQ(init_DynamicCodecLibraries(&app.app, &map.map, registered, nullptr, 1, nullptr), 2000);
}

// Copies the test plug-in under a new library word into a directory.
std::string install_copy(const std::string &directory, const std::string &word) {
    std::filesystem::create_directories(directory);
    const std::string target = directory + "/lib" + word + ".so";
    // Overwriting lets a run succeed where an interrupted one with the same word left its file.
    std::filesystem::copy_file(kPluginDir + "/libvelmor1_testcodec.so", target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
}

TEST(LoaderRuns, FindsPluginsInTheBuildPluginDirectoryWithoutVariables) {
    const std::string binary_dir = velmor_testing::binary_dir();
    ScopedEnv env("VELMOR_USER_CODEC_PATH", std::nullopt);
    // The process ID keeps parallel test runs from overwriting or removing each other's copy in
    // the shared build directory.
    const std::string word = "velmor1_buildtree_" + std::to_string(getpid());
    const std::string copy = install_copy(binary_dir + "/plugins", word);
    App app;
    CodecMap map;
    initCodecMap(&map);
    addCodecToCodecMap(&map, "9.8", "copied", word.c_str(), "x");
    const char *codecs[] = {"copied"};
    EXPECT_EQ(init_DynamicCodecLibraries(&app.app, &map, codecs, nullptr, 1, nullptr), 0);
    EXPECT_GT(isLibraryLoaded(&app.app, "testcodec"), 0);
    freeCodecMap(&map);
    // The build directory outlives the test, so the copy is removed by hand. On Linux a library
    // that is still mapped keeps working after its file is unlinked.
    std::filesystem::remove(copy);
}

TEST(LoaderRuns, NeverLoadsFromTheWorkingDirectory) {
    ScopedEnv env("VELMOR_USER_CODEC_PATH", std::nullopt);
    ScratchDir work;
    const std::string word = "velmor1_workdir";
    install_copy(work.path(), word);
    // Puts the plug-in there both with and without the "lib" prefix, so that neither spelling can
    // be picked up unnoticed.
    std::filesystem::copy_file(work.file("lib" + word + ".so"), work.file(word + ".so"));
    // Declared after the scratch directory and so destroyed before it: the process leaves the
    // directory before it is deleted.
    ScopedCwd cwd(work.path());
    App app;
    CodecMap map;
    initCodecMap(&map);
    addCodecToCodecMap(&map, "9.9", "here", word.c_str(), "x");
    const char *codecs[] = {"here"};
    EXPECT_EQ(init_DynamicCodecLibraries(&app.app, &map, codecs, nullptr, 1, nullptr), 2000);
    EXPECT_EQ(isLibraryLoaded(&app.app, "testcodec"), 0);
    freeCodecMap(&map);
}

TEST(LoaderRuns, PngParametersReachThePngLibrary) {
    App app;
    // The PNG library has to be registered first, since its settings record is looked up in the
    // application's list below.
    ASSERT_EQ(png_LibraryInit(&app.app, nullptr), 0);
    const int32_t position = isLibraryLoaded(&app.app, "png");
    ASSERT_GT(position, 0);
    // The position counts from 1 and the array from 0; the assertion above keeps a 0 from indexing
    // before the array.
    auto *settings = static_cast<PNGPrivate *>(app.app.codec_libraries[position - 1]->library_private);
    ASSERT_NE(settings, nullptr);
    Map map;
    const char *codecs[] = {"png"};
    const char *parameters[] = {"c=9,i=1"};
    // The settings pointer was taken before this call, so the checks below show that the
    // parameters change the existing record: "c=9" sets the compression level and "i=1" the
    // interlace field.
    EXPECT_EQ(init_DynamicCodecLibraries(&app.app, &map.map, codecs, parameters, 1, nullptr), 0);
    EXPECT_EQ(settings->compression_level, 9);
    EXPECT_EQ(settings->interlace, 1);
}

TEST(DynamicLibraries, LoadLookUpAndFree) {
    const std::string path = kPluginDir + "/libvelmor1_testcodec.so";
    void *handle = nullptr;
    EXPECT_NE(getDynLibFunc(path.c_str(), "LibraryInit", &handle), nullptr);
    EXPECT_NE(handle, nullptr);
    freeDynLib(handle);
    // Any non-null value will do here: it shows that the failed lookup itself clears the handle.
    handle = &handle;
    EXPECT_EQ(getDynLibFunc(path.c_str(), "NoSuchFunction", &handle), nullptr);
    EXPECT_EQ(handle, nullptr);
    // The handle argument is optional; null is accepted.
    EXPECT_EQ(getDynLibFunc("/nonexistent/libnothing.so", "LibraryInit", nullptr), nullptr);

    void *function = nullptr;
    EXPECT_EQ(loadDynLibFunc(path.c_str(), "LibraryInit", &handle, &function), 0);
    EXPECT_NE(function, nullptr);
    freeDynLib(handle);
    // 1 means the library could not be loaded. The function pointer still holds the earlier
    // result, so the null below proves that it is reset.
    EXPECT_EQ(loadDynLibFunc("/nonexistent/libnothing.so", "LibraryInit", &handle, &function), 1);
    EXPECT_EQ(function, nullptr);
    // 2 means the library loads but lacks the function. The handle comes back null, so the caller
    // has nothing to release.
    EXPECT_EQ(loadDynLibFunc((kPluginDir + "/libvelmor1_noinit.so").c_str(), "LibraryInit", &handle,
                             &function),
              2);
    EXPECT_EQ(handle, nullptr);
    freeDynLib(nullptr);
}

TEST(DynamicLibraries, ListOfPairs) {
    DynLibList list;
    initDynLibList(&list);
    EXPECT_EQ(addDynLibToList(&list, "gzip", "mirtle"), 0);
    EXPECT_EQ(addDynLibToList(&list, "ljpeg1", "fenlow"), 0);
    ASSERT_EQ(list.count, 2);
    // The two arrays run in parallel: index 1 holds the second pair, "ljpeg1" with "fenlow".
    EXPECT_STREQ(list.first[1], "ljpeg1");
    EXPECT_STREQ(list.second[0], "mirtle");
    freeDynLibList(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.first, nullptr);
}

TEST(Registrations, LatestMatchWinsAndCaseIsIgnored) {
    CodecDescriptor first{}, second{}, decoder{};
    std::strcpy(first.uid, "1.2.3.A");
    first.is_coder = 1;
    std::strcpy(second.uid, "1.2.3.a");
    second.is_coder = 1;
    std::strcpy(decoder.uid, "1.2.3.a");
    decoder.is_coder = 0;
    CodecDescriptor *codecs[] = {&first, &decoder, &second};
    const CodecList codec_list{3, codecs};
    // Entries 0 and 2 both match when case is ignored; the later one is expected, although the
    // first matches the spelling exactly.
    EXPECT_EQ(get_codec(&codec_list, "1.2.3.A", 1), &second);
    // The last argument selects on is_coder, so the decoder is found although a coder with the
    // same UID follows it.
    EXPECT_EQ(get_codec(&codec_list, "1.2.3.a", 0), &decoder);
    EXPECT_EQ(get_codec(&codec_list, "1.2.4", 1), nullptr);

    CodecLibraryDescriptor a{}, b{};
    std::strcpy(a.name, "gzip");
    std::strcpy(b.name, "GZIP");
    CodecLibraryDescriptor *libraries[] = {&a, &b};
    const CodecLibraryList library_list{2, libraries};
    EXPECT_EQ(get_codeclib(&library_list, "Gzip"), &b);
    EXPECT_EQ(get_codeclib(&library_list, "png"), nullptr);
    EXPECT_EQ(get_codeclib(nullptr, "png"), nullptr);

    // A null record gives the same 0 as a library that is not registered.
    EXPECT_EQ(isLibraryLoaded(nullptr, "png"), 0);
}

}  // namespace

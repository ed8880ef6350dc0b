// The loaded M.Command module: the named objects it holds from load to
// unload, and its pictures reached the way its registration names them.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "client/command/command_ids.h"
#include "client/command/module_bitmaps.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/guid.h"
#include "platform/host_dl.h"
#include "platform/host_ipc.h"
#include "platform/settings.h"

using namespace zvk;
using namespace zvk::command;

namespace {

namespace fs = std::filesystem;

// The named objects and the settings of each test in a folder of its own,
// for this process and the module's own copy of the host layer alike.
class ModuleTest : public ::testing::Test {
  protected:
    // The process id keeps test programs that run at once apart, and removing the folder first
    // drops what an earlier process with the same id left behind.
    void SetUp() override {
        base = fs::temp_directory_path() / ("zvk_olemod_" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "settings");
        fs::create_directories(base / "ipc");
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) old_runtime = old;
        // Unset and empty are told apart, so TearDown can put back exactly what was there. The
        // value was copied above because a later setenv may invalidate the pointer from getenv.
        had_runtime = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", (base / "ipc").c_str(), 1);
        // Reaches only the settings code linked into this program; the module's own copy finds the
        // folder through the environment variable set next.
        settings_set_root((base / "settings").string());
        ::setenv("ZVK_SETTINGS", (base / "settings").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ZVK_SETTINGS");
        settings_set_root("");
        if (had_runtime)
            ::setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(base);
    }
    fs::path base;
    std::string old_runtime;
    bool had_runtime = false;
};

TEST_F(ModuleTest, LoadingMakesTheMutexAndSemaphoreAndUnloadingClosesThem) {
    ipc_mutex m;
    ipc_semaphore s;
    // Both names must be absent first, otherwise the opens after loading could succeed on objects
    // the module did not make.
    ASSERT_EQ(ipc_mutex_open(&m, kStartMutex), ENOENT);
    ASSERT_EQ(ipc_semaphore_open(&s, kModuleSemaphore), ENOENT);

    std::string why;
    void* lib = host_dl_open(ZVKOLE_MODULE, &why, nullptr);
    ASSERT_NE(lib, nullptr) << why;
    ASSERT_EQ(ipc_mutex_open(&m, kStartMutex), 0);
    ASSERT_EQ(ipc_semaphore_open(&s, kModuleSemaphore), 0);
    // The module holds the mutex without owning it, so a start can take it.
    EXPECT_TRUE(ipc_mutex_try(&m));
    // No counts, at most one.
    EXPECT_EQ(s.maximum, 1);
    // The count starts at 0, so taking fails. One release brings it to 1, the second is refused at
    // the maximum, and the last take brings it back to 0.
    EXPECT_FALSE(ipc_semaphore_try(&s));
    EXPECT_TRUE(ipc_semaphore_release(&s));
    EXPECT_FALSE(ipc_semaphore_release(&s));
    EXPECT_TRUE(ipc_semaphore_try(&s));
    // The module still holds both: closing ours leaves them.
    EXPECT_FALSE(ipc_mutex_close(&m));
    EXPECT_FALSE(ipc_semaphore_close(&s));

    host_dl_close(lib);
    // The test closed its own handles before the unload, so the module was the last holder and the
    // names go with it.
    EXPECT_EQ(ipc_mutex_open(&m, kStartMutex), ENOENT);
    EXPECT_EQ(ipc_semaphore_open(&s, kModuleSemaphore), ENOENT);
}

TEST_F(ModuleTest, TheRegisteredToolboxPictureAndTheFaceComeFromTheModule) {
    // Registration writes the module's path and a picture number into the settings; from here on
    // the test finds both only by that text.
    ASSERT_EQ(com::register_server_library(ZVKOLE_MODULE, false), com::S_OK);
    std::string key = com::kClassesKey;
    key += "\\CLSID\\";
    key += com::guid_format(kCommandClsid);
    key += "\\ToolboxBitmap32";
    std::string value;
    ASSERT_TRUE(settings_get_string(key, "", value));
    // "module, number", as a container reads it.
    const size_t comma = value.rfind(',');
    // The last comma is the separator, so a path with commas of its own stays whole. stoul skips
    // blanks before the number.
    ASSERT_NE(comma, std::string::npos);
    const std::string path = value.substr(0, comma);
    const uint32_t id = uint32_t(std::stoul(value.substr(comma + 1)));
    EXPECT_EQ(id, kToolboxBitmap);

    std::string why;
    void* lib = host_dl_open(path.c_str(), &why, nullptr);
    ASSERT_NE(lib, nullptr) << why;
    using BitmapFn = const char* const* (*)(uint32_t);
    auto bitmap = reinterpret_cast<BitmapFn>(host_dl_symbol(lib, "zvk_module_bitmap"));
    ASSERT_NE(bitmap, nullptr);
    struct Case {
        uint32_t id;
        int side;  // 0: the module has no such picture
    };
    for (const Case& c : {Case{id, 16}, Case{kFaceBitmap, 24}, Case{203, 0}, Case{1, 0}}) {
        SCOPED_TRACE(c.id);
        const char* const* rows = bitmap(c.id);
        if (c.side == 0) {
            EXPECT_EQ(rows, nullptr);
            continue;
        }
        std::optional<Bitmap> b = decode_xpm(rows);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->width, c.side);
        EXPECT_EQ(b->height, c.side);
    }
    host_dl_close(lib);
}

TEST(XpmReader, RefusesImagesThatAreNotWhole) {
    // The head reads width, height, colours and characters per pixel, so this one promises two
    // colour lines and one row of two characters. No null ends the array: the reader must not look
    // beyond what the head promises.
    static const char* const good[] = {"2 1 2 1", "a c #FF0000", ". c None", "a."};
    std::optional<Bitmap> b = decode_xpm(good);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->at(0, 0), 0xFF0000u);
    EXPECT_EQ(b->at(1, 0), Bitmap::kTransparent);

    // The first two end in null and hold less than the head promises: one character for a width of
    // 2, one row for a height of 2. The others fail on a pixel without a colour line, a colour
    // without hex digits, a head that is not four numbers and a width far beyond its row.
    static const char* const short_row[] = {"2 1 1 1", "a c #FF0000", "a", nullptr};
    static const char* const missing_row[] = {"2 2 1 1", "a c #FF0000", "aa", nullptr};
    static const char* const unknown_key[] = {"2 1 1 1", "a c #FF0000", "ab"};
    static const char* const bad_colour[] = {"1 1 1 1", "a c red", "a"};
    static const char* const bad_head[] = {"1 x 1 1", "a c #000000", "a"};
    static const char* const huge[] = {"99999 1 1 1", "a c #000000", "a"};
    for (const char* const* rows : {short_row, missing_row, unknown_key, bad_colour, bad_head, huge})
        EXPECT_FALSE(decode_xpm(rows)) << rows[0];
    EXPECT_FALSE(decode_xpm(nullptr));
}

}  // namespace

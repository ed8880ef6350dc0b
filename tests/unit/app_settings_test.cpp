// The application's settings: the six built-in defaults, the product's
// machine key over them and the application profile over both, the
// profile's registry and INI modes written and read back, the names'
// limit, and a damaged or unusable settings tree, which gives defaults and
// a clear reason instead of a crash.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "automation/profile.h"
#include "platform/settings.h"
#include "platform/settings_health.h"
#include "shell/app.h"
#include "shell/fonts/terminal_fonts.h"

namespace zvk {
namespace {

constexpr const char* kMachine = "HKEY_LOCAL_MACHINE\\Software\\Brendlewick\\Zorvantis";

struct AppSettings : ::testing::Test {
    std::string dir;
    CMApp app;
    void SetUp() override {
        char tmpl[] = "/tmp/zvk-app-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        settings_set_root(dir + "/root");
        profile_forget_for_test();
    }
    void TearDown() override {
        profile_forget_for_test();
        settings_set_root("");
        chmod((dir + "/root").c_str(), 0700);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string slot(int n) {
        app.ForgetRegistryDefaultsForTest();
        return app.GetRegistryDefault(n);
    }
    void registry_mode() {
        app.SetAppName("App");
        app.SetRegistryKey("Maker");
    }
};

TEST_F(AppSettings, BuiltInDefaultsFillTheSixSlots) {
    const char* expected[] = {"System",         "FixedSys",
                              "MS Sans Serif",  "MS Serif",
                              "Lucida Console", "5,6,7,8,10,12,14,16,20,24,28,36,72"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(slot(i), expected[i]) << "slot " << i;
    EXPECT_EQ(slot(6), "");
    EXPECT_EQ(slot(-1), "");
    EXPECT_TRUE(app.RegistryDefaultsLoaded());
}

TEST_F(AppSettings, TheMachineKeyOverridesTheDefaultAndTheUserProfileOverridesBoth) {
    registry_mode();
    const std::string user = "HKEY_CURRENT_USER\\Software\\Maker\\App\\%MTerm";
    struct Case {
        const char* what;
        const char* machine;  // null: none
        const char* user;
        const char* read;
    } cases[] = {
        {"neither", nullptr, nullptr, "Lucida Console"},
        {"a machine value", "Machine Mono", nullptr, "Machine Mono"},
        {"both", "Machine Mono", "User Mono", "User Mono"},
        {"a user value alone", nullptr, "User Mono", "User Mono"},
    };
    for (const Case& c : cases) {
        settings_delete_key(std::string(kMachine) + "\\%MTerm");
        settings_delete_key(user);
        if (c.machine) ASSERT_TRUE(settings_set_string(std::string(kMachine) + "\\%MTerm", "TTFace", c.machine));
        if (c.user) ASSERT_TRUE(settings_set_string(user, "TTFace", c.user));
        EXPECT_EQ(slot(4), c.read) << c.what;
    }
    // A machine number is taken as its text.
    ASSERT_TRUE(settings_set_number(std::string(kMachine) + "\\%Font", "Fixed", 12));
    EXPECT_EQ(slot(1), "12");
    // The values are read once: a later change is not seen until the next
    // process.
    ASSERT_TRUE(settings_set_string(std::string(kMachine) + "\\%Font", "Fixed", "Later"));
    EXPECT_EQ(app.GetRegistryDefault(1), "12");
}

TEST_F(AppSettings, TheTerminalFontsReadTheTerminalSectionOfTheProgramsSettings) {
    // The program's application object is the one that answers them.
    CMApp& program = CMApp::Get();
    registry_mode();
    const std::string user = "HKEY_CURRENT_USER\\Software\\Maker\\App\\%MTerm";
    ASSERT_TRUE(settings_set_string(user, "TTFace", "User Mono"));
    ASSERT_TRUE(settings_set_string(user, "TTSize", "9,11"));
    program.ForgetRegistryDefaultsForTest();
    const terminal_font_settings read = current_terminal_font_settings();
    EXPECT_EQ(read.face, "User Mono");
    EXPECT_EQ(read.sizes, "9,11");
    settings_delete_key(user);
    program.ForgetRegistryDefaultsForTest();
}

TEST_F(AppSettings, AnIniProfileOverridesTheDefaults) {
    app.SetProfileName("zvkapp.ini");
    ASSERT_FALSE(profile_registry_mode());
    mkdir((dir + "/root").c_str(), 0700);
    std::ofstream(dir + "/root/zvkapp.ini") << "[%Font]\r\nSans = Ini Sans\r\n";
    EXPECT_EQ(slot(2), "Ini Sans");
    EXPECT_EQ(slot(3), "MS Serif");
}

TEST_F(AppSettings, ProfileValuesRoundTripInBothModes) {
    for (bool registry : {false, true}) {
        profile_forget_for_test();
        if (registry) registry_mode();
        else app.SetProfileName("trip.ini");
        const char* mode = registry ? "registry" : "INI";
        EXPECT_EQ(app.GetProfileValue(kRootCurrentUser, "Win", "Size", nullptr), "") << mode;
        EXPECT_EQ(app.GetProfileValue(kRootCurrentUser, "Win", "Size", "80x25"), "80x25") << mode;
        EXPECT_TRUE(app.WriteProfileValue(kRootCurrentUser, "Win", "Size", "132x50")) << mode;
        EXPECT_TRUE(app.WriteProfileValue(kRootCurrentUser, "Win", "Font", "Mono")) << mode;
        EXPECT_EQ(app.GetProfileValue(kRootCurrentUser, "WIN", "size", nullptr), "132x50") << mode;
        // The machine profile is its own in registry mode; an INI file has
        // only the one.
        EXPECT_TRUE(app.WriteProfileValue(kRootLocalMachine, "Win", "Size", "machine")) << mode;
        EXPECT_EQ(app.GetProfileValue(kRootCurrentUser, "Win", "Size", nullptr), registry ? "132x50" : "machine")
            << mode;
        // A null value deletes the entry, a null entry the section.
        EXPECT_TRUE(app.WriteProfileValue(kRootCurrentUser, "Win", "Size", nullptr)) << mode;
        EXPECT_EQ(app.GetProfileValue(kRootCurrentUser, "Win", "Size", "gone"), "gone") << mode;
        EXPECT_EQ(app.GetProfileValue(kRootCurrentUser, "Win", "Font", nullptr), "Mono") << mode;
        EXPECT_TRUE(app.WriteProfileValue(kRootCurrentUser, "Win", nullptr, nullptr)) << mode;
        EXPECT_EQ(app.GetProfileValue(kRootCurrentUser, "Win", "Font", "gone"), "gone") << mode;
    }
    // Registry mode: deleting what is not there reports failure and makes
    // nothing.
    EXPECT_FALSE(app.WriteProfileValue(kRootCurrentUser, "Nothing", nullptr, nullptr));
    std::vector<std::string> keys;
    settings_list_keys("HKEY_CURRENT_USER\\Software\\Maker\\App", keys);
    EXPECT_TRUE(keys.empty());
}

TEST_F(AppSettings, NamesKeepTheirFirst127CharactersAndTheRegistryKeyNamesTheProfile) {
    const std::string long_name(200, 'n');
    app.SetAppName(long_name);
    EXPECT_EQ(profile_app_name(), long_name.substr(0, 127));
    app.SetAppName("Short");
    app.SetProfileName("x.ini");
    EXPECT_FALSE(profile_registry_mode());
    app.SetRegistryKey("Vendor");
    EXPECT_TRUE(profile_registry_mode());
    EXPECT_EQ(profile_name(), "Short") << "the registry key makes the application name the profile name";
    app.SetProfileName("y.ini");
    EXPECT_TRUE(profile_registry_mode()) << "once set, registry mode stays";
}

TEST_F(AppSettings, ADamagedOrUnusableTreeGivesDefaultsAndAClearReason) {
    registry_mode();
    // Damaged: a value file without its type and name, a file where a key's
    // folder should be.
    ASSERT_TRUE(settings_set_string(std::string(kMachine) + "\\%Font", "Default", "Machine"));
    const std::string font_dir = dir + "/root/hkey_local_machine/software/brendlewick/zorvantis/%25font";
    std::ofstream(font_dir + "/v.default", std::ios::trunc) << "garbage";
    const std::string mterm_dir = dir + "/root/hkey_local_machine/software/brendlewick/zorvantis/%25mterm";
    std::ofstream(mterm_dir) << "not a folder";
    EXPECT_EQ(slot(0), "System");
    EXPECT_EQ(slot(4), "Lucida Console");
    std::string why;
    EXPECT_TRUE(settings_usable(&why)) << why;

    // The root a file: every write fails, reads give defaults, and the
    // reason names it.
    std::string cmd = "rm -rf '" + dir + "/root'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::ofstream(dir + "/root") << "a file";
    EXPECT_FALSE(settings_usable(&why));
    EXPECT_EQ(why, dir + "/root is not a folder");
    EXPECT_FALSE(app.WriteProfileValue(kRootCurrentUser, "Win", "Size", "1"));
    EXPECT_EQ(slot(5), "5,6,7,8,10,12,14,16,20,24,28,36,72");
    std::remove((dir + "/root").c_str());

    // A root not made yet is fine while its parent can take it.
    EXPECT_TRUE(settings_usable(&why)) << why;
    if (geteuid() != 0) {
        // A folder this process may not write.
        mkdir((dir + "/root").c_str(), 0500);
        EXPECT_FALSE(settings_usable(&why));
        EXPECT_EQ(why.rfind(dir + "/root cannot be written: ", 0), 0u) << why;
        EXPECT_FALSE(app.WriteProfileValue(kRootCurrentUser, "Win", "Size", "1"));
    }
}

}  // namespace
}  // namespace zvk

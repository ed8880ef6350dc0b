// The settings tree: typed values, names matched without regard to case,
// files written by hand, listings, deletes, and key paths that cannot
// leave the root.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace zvk {
namespace {

struct SettingsTree : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/zvk-settings-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        settings_set_root(dir + "/root");
    }
    void TearDown() override {
        settings_set_root("");
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
};

TEST_F(SettingsTree, ValuesAreTypedAndMatchedWithoutCase) {
    std::string s;
    uint32_t n = 0;
    EXPECT_FALSE(settings_get_string("Devices/COM1", "Device", s));
    ASSERT_TRUE(settings_set_string("Devices/COM1", "Device", "/dev/ttyS0"));
    ASSERT_TRUE(settings_set_number("Devices\\com1", "Baud", 9600));
    ASSERT_TRUE(settings_get_string("DEVICES/Com1", "device", s));
    EXPECT_EQ(s, "/dev/ttyS0");
    ASSERT_TRUE(settings_get_number("devices/COM1", "BAUD", n));
    EXPECT_EQ(n, 9600u);
    ASSERT_TRUE(settings_get_string("devices/COM1", "Baud", s));  // a number reads as text
    EXPECT_EQ(s, "9600");
    EXPECT_FALSE(settings_get_number("devices/COM1", "Device", n));  // text that is no number
    ASSERT_TRUE(settings_set_string("Devices/COM1", "Mask", "0x1F"));
    ASSERT_TRUE(settings_get_number("Devices/COM1", "mask", n));
    EXPECT_EQ(n, 0x1Fu);
    // Data keeps every byte, new lines and zeros included.
    std::string odd("a\nb\0c", 5);
    ASSERT_TRUE(settings_set_string("k", "odd", odd));
    ASSERT_TRUE(settings_get_string("K", "ODD", s));
    EXPECT_EQ(s, odd);
}

// Files made by hand, as a text editor or echo writes them: a line end
// after the data and after a key's name is no part of them, and numbers
// are decimal unless they start with 0x.
TEST_F(SettingsTree, HandWrittenFilesReadAsTheyShow) {
    struct row {
        const char* file;  // the value file's bytes
        bool is_string;
        const char* text;  // settings_get_string
        bool is_number;
        uint32_t number;   // settings_get_number
    };
    const row rows[] = {
        {"string\nDevice\n/dev/ttyUSB0\n", true, "/dev/ttyUSB0", false, 0},
        {"string\nDevice\n/dev/ttyUSB0", true, "/dev/ttyUSB0", false, 0},
        {"number\nPort\n7000\n", true, "7000", true, 7000},
        {"number\nPort\n7000", true, "7000", true, 7000},
        {"string\nPort\n0x219d\n", true, "0x219d", true, 0x219d},
        {"number\nPort\n010\n", true, "010", true, 10},
        {"number\nPort\n08\n", true, "08", true, 8},
        {"string\nLines\nA\nB\n\n", true, "A\nB\n", false, 0},
        {"number\nPort\n\n", true, "", false, 0},
        {"number\nPort\n7000\n\n", true, "7000\n", false, 0},
        {"text\nPort\n7\n", false, "", false, 0},
    };
    ASSERT_EQ(mkdir((dir + "/root").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/root/hand").c_str(), 0700), 0);
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        FILE* f = fopen((dir + "/root/hand/v.x").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(r.file, f);
        fclose(f);
        std::string s;
        uint32_t n = 0;
        EXPECT_EQ(settings_get_string("Hand", "X", s), r.is_string);
        if (r.is_string) EXPECT_EQ(s, r.text);
        EXPECT_EQ(settings_get_number("Hand", "X", n), r.is_number);
        if (r.is_number) EXPECT_EQ(n, r.number);
    }
    // A key's name as created, from its ".name" file.
    ASSERT_EQ(mkdir((dir + "/root/hand/srv").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/root/hand/cli").c_str(), 0700), 0);
    FILE* f = fopen((dir + "/root/hand/srv/.name").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("SRV\n", f);
    fclose(f);
    std::vector<std::string> names;
    ASSERT_TRUE(settings_list_keys("hand", names));
    EXPECT_EQ(names, (std::vector<std::string>{"cli", "SRV"}));
    // A key's own value: the file "v." with an empty name line.
    std::string s;
    f = fopen((dir + "/root/hand/srv/v.").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("string\n\n{12345678-9ABC-DEF0-1234-56789ABCDEF0}\n", f);
    fclose(f);
    ASSERT_TRUE(settings_get_string("Hand/SRV", "", s));
    EXPECT_EQ(s, "{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
    ASSERT_TRUE(settings_list_values("hand/srv", names));
    EXPECT_EQ(names, (std::vector<std::string>{""}));
    // What the functions write reads back the same, a last line end included.
    ASSERT_TRUE(settings_set_string("Hand/New", "Text", "two\nlines\n"));
    ASSERT_TRUE(settings_get_string("hand/new", "text", s));
    EXPECT_EQ(s, "two\nlines\n");
    ASSERT_TRUE(settings_list_keys("hand", names));
    EXPECT_EQ(names, (std::vector<std::string>{"cli", "New", "SRV"}));
}

TEST_F(SettingsTree, ListingsKeepTheCaseOfCreationAndDeletesWork) {
    ASSERT_TRUE(settings_set_string("Net/Systems/Alpha", "Address", "127.0.0.1"));
    ASSERT_TRUE(settings_set_number("Net/Systems/beta", "Port", 7000));
    ASSERT_TRUE(settings_set_number("Net/Systems/BETA", "Retry", 3));
    std::vector<std::string> names;
    ASSERT_TRUE(settings_list_keys("net/systems", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta"}));
    ASSERT_TRUE(settings_list_values("Net/Systems/Beta", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Port", "Retry"}));
    EXPECT_FALSE(settings_list_keys("Net/None", names));
    ASSERT_TRUE(settings_delete_value("net/systems/beta", "port"));
    ASSERT_TRUE(settings_list_values("Net/Systems/Beta", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Retry"}));
    ASSERT_TRUE(settings_delete_key("Net/Systems"));
    ASSERT_TRUE(settings_list_keys("Net", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(settings_delete_key(""));  // never the whole root
}

// A read opens the value file straight away: whatever stands in the way
// (a file where a key's folder should be, a folder where the value file
// should be, nothing at all) reads as no value, and a long value reads whole.
TEST_F(SettingsTree, AReadFindsAValueOnlyWhereItsFolderAndFileAre) {
    const std::string long_text(10000, 'L');
    ASSERT_TRUE(settings_set_string("Shapes/Long", "Text", long_text));
    ASSERT_TRUE(settings_set_string("Shapes/Plain", "Name", "x"));
    FILE* f = fopen((dir + "/root/shapes/file").c_str(), "wb");  // a file, not a key's folder
    ASSERT_NE(f, nullptr);
    fputs("string\nName\nhidden\n", f);
    fclose(f);
    ASSERT_EQ(mkdir((dir + "/root/shapes/plain/v.folder").c_str(), 0700), 0);
    struct Case {
        const char* key;
        const char* name;
        bool found;
    } cases[] = {
        {"Shapes/Plain", "Name", true},       {"Shapes/Plain", "None", false},
        {"Shapes/None", "Name", false},       {"Shapes/File", "Name", false},
        {"Shapes/File/Under", "Name", false}, {"Shapes/Plain", "Folder", false},
        {"Shapes/Plain/..", "Name", false},   {"", "Name", false},
    };
    std::string s;
    for (const Case& c : cases)
        EXPECT_EQ(settings_get_string(c.key, c.name, s), c.found) << c.key << " " << c.name;
    ASSERT_TRUE(settings_get_string("shapes/long", "text", s));
    EXPECT_EQ(s, long_text);
}

TEST_F(SettingsTree, KeyPathsStayInsideTheRoot) {
    std::string s;
    using namespace std::string_view_literals;
    for (std::string_view key : {".."sv, "a/../.."sv, "./x"sv, "a\0b"sv})
        EXPECT_FALSE(settings_set_string(key, "v", "x")) << key;
    // Odd characters in names become part of one file name, never a path.
    ASSERT_TRUE(settings_set_string("a/b", "../../escape", "x"));
    ASSERT_TRUE(settings_get_string("a/b", "../../ESCAPE", s));
    EXPECT_EQ(s, "x");
    struct stat st;
    EXPECT_NE(stat((dir + "/escape").c_str(), &st), 0);
    EXPECT_FALSE(settings_set_string("a", "two\nlines", "x"));
}

}  // namespace
}  // namespace zvk

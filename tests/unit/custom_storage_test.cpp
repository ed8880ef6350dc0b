// The custom storage of MWAPI: its file's bytes, elements listed, tested,
// copied and deleted, the storage in memory, files that are no storage,
// and the lock that keeps a second opener out.
#include "shell/custom_storage.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zvk {
namespace {

class CustomStorage : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("custom_storage_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        custom_storage_close();
        std::filesystem::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    static std::string Bytes(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> out;
        if (custom_storage_enum_start() != -1) return out;
        for (std::string n = custom_storage_enum_next(); !n.empty(); n = custom_storage_enum_next())
            out.push_back(n);
        return out;
    }
    std::filesystem::path dir_;
};

TEST_F(CustomStorage, FileBytesAreTheDocumentedLayout) {
    const std::string names[] = {"Contents", "x"};
    const std::string data[] = {"abc", ""};
    const std::string image = custom_storage_image(names, data, 2);
    const std::string expected = std::string("ZVKSTG1\0", 8) + std::string("\x02\0\0\0", 4) +
                                 std::string("\x01\x08\0Contents\x03\0\0\0abc", 3 + 8 + 4 + 3) +
                                 std::string("\x01\x01\0x\0\0\0\0", 8);
    EXPECT_EQ(image, expected);
    ASSERT_EQ(custom_storage_create(Path("new.stg")), 0);
    custom_storage_close();
    EXPECT_EQ(Bytes(Path("new.stg")), std::string("ZVKSTG1\0\0\0\0\0", 12));
}

TEST_F(CustomStorage, ElementsAreListedTestedCopiedAndDeleted) {
    const std::string names[] = {"Contents", "Props"};
    const std::string data[] = {"state", "p"};
    Write(Path("a.stg"), custom_storage_image(names, data, 2));
    ASSERT_EQ(custom_storage_open(Path("a.stg"), false), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Contents", "Props"}));
    EXPECT_EQ(custom_storage_is_stream("Contents"), 0);
    EXPECT_EQ(custom_storage_is_stream("contents"), 1);  // names compare exactly
    // A copy goes into another file (made when missing) under its new name.
    EXPECT_EQ(custom_storage_copy_to("Contents", Path("b.stg"), "Saved"), 0);
    EXPECT_EQ(custom_storage_copy_to("Contents", Path("b.stg"), "Saved"), 0);  // replaced, not doubled
    EXPECT_EQ(custom_storage_copy_to("Nothing", Path("b.stg"), "X"), 1);
    EXPECT_EQ(custom_storage_delete("Props"), 0);
    EXPECT_EQ(custom_storage_delete("Props"), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"Contents"});
    custom_storage_close();
    EXPECT_EQ(custom_storage_enum_start(), 0);  // nothing open
    const std::string one[] = {"Contents"};
    const std::string state[] = {"state"};
    EXPECT_EQ(Bytes(Path("a.stg")), custom_storage_image(one, state, 1));  // the delete was written
    const std::string saved[] = {"Saved"};
    EXPECT_EQ(Bytes(Path("b.stg")), custom_storage_image(saved, state, 1));
    // Read only: listed, never changed.
    ASSERT_EQ(custom_storage_open(Path("a.stg"), true), 0);
    EXPECT_EQ(custom_storage_delete("Contents"), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"Contents"});
}

TEST_F(CustomStorage, TheEmptyNameIsAStorageInMemory) {
    ASSERT_EQ(custom_storage_create(""), 0);
    EXPECT_EQ(custom_storage_enum_start(), -1);
    EXPECT_EQ(custom_storage_enum_next(), "");
    EXPECT_EQ(custom_storage_is_stream("x"), 1);
}

TEST_F(CustomStorage, FilesThatAreNoStorageAreRefusedAndKept) {
    const std::string names[] = {"Contents"};
    const std::string data[] = {"0123456789"};
    const std::string good = custom_storage_image(names, data, 1);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"text", "just some text in a file"},
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"a longer count", good.substr(0, 8) + std::string("\x02\0\0\0", 4) + good.substr(12)},
        {"trailing bytes", good + "x"},
        {"a data length past the end", good.substr(0, 23) + std::string("\xFF\xFF\0\0", 4) + good.substr(27)},
        {"a bad kind", good.substr(0, 12) + "\x07" + good.substr(13)},
    };
    for (const Case& c : cases) {
        Write(Path("bad.stg"), c.bytes);
        EXPECT_EQ(custom_storage_open(Path("bad.stg"), false), 11) << c.what;
        EXPECT_EQ(custom_storage_enum_start(), 0) << c.what;
        EXPECT_EQ(Bytes(Path("bad.stg")), c.bytes) << c.what;
    }
    // A copy into a file that is no storage leaves that file alone.
    Write(Path("good.stg"), good);
    Write(Path("other.txt"), "keep me");
    ASSERT_EQ(custom_storage_open(Path("good.stg"), true), 0);
    EXPECT_EQ(custom_storage_copy_to("Contents", Path("other.txt"), "C"), 1);
    EXPECT_EQ(Bytes(Path("other.txt")), "keep me");
    EXPECT_EQ(custom_storage_open(Path("missing.stg"), false), 2);
}

TEST_F(CustomStorage, AnOpenStorageIsLockedAgainstAnotherWriter) {
    ASSERT_EQ(custom_storage_create(Path("a.stg")), 0);
    // Copying into the open file itself needs its lock: refused.
    EXPECT_EQ(custom_storage_copy_to("x", Path("a.stg"), "y"), 1);
    const std::string names[] = {"s"};
    const std::string data[] = {"d"};
    Write(Path("src.stg"), custom_storage_image(names, data, 1));
    custom_storage_close();
    ASSERT_EQ(custom_storage_open(Path("src.stg"), true), 0);
    EXPECT_EQ(custom_storage_copy_to("s", Path("a.stg"), "t"), 0);  // now closed: allowed
}

}  // namespace
}  // namespace zvk

// Host file-system operations on names: wild-card searches, renames that
// never replace, attributes, and search handles that are given back.
#include "platform/host_fs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"

namespace zvk {
namespace {

// Runs the host file calls against real files in a scratch directory that each test gets for
// itself. A test creates files with put, calls the host functions on full names built by path, and
// compares the returned codes and entries with what the disk then holds. Names go to the host as
// pointer and length. The count of open searches is noted in SetUp and compared in TearDown, so a
// test must close every search it opens before it ends.
class HostFs : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk_hostfs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        open_before_ = host_find_open_count();
    }
    void TearDown() override {
        // EXPECT rather than ASSERT, so the directory is still removed when the counts differ.
        EXPECT_EQ(host_find_open_count(), open_before_) << "a search was left open";
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the next host call looks at it.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Every name a pattern finds, sorted; the search is closed at its end.
    std::vector<std::string> find(const std::string& pattern) const {
        std::vector<std::string> names;
        std::string p = path(pattern);
        host_find_entry e;
        uint32_t h = 0;
        uint32_t err = host_find_first(p.data(), p.size(), &h, &e);
        // A search that fails to start gives an empty list and is not closed; the count in
        // TearDown would show a handle left behind.
        if (err != 0) return names;
        // The first entry is already in e when the search opens, so it is stored before
        // host_find_next overwrites it.
        do names.push_back(e.name);
        while (host_find_next(h, &e) == 0);
        // Read before the close, so that the code is still the one that ended the loop.
        EXPECT_EQ(host_last_error(), HERR_NO_MORE_FILES);
        host_find_close(h);
        // A directory has no promised order; sorting by byte value puts \"ABC\" before \"a.b.c\"
        // in the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir_;
    size_t open_before_ = 0;
};

TEST_F(HostFs, WildCardsMatchWholeNames) {
    for (const char* n : {"abc", "abXc", "ab", "a.b.c", "ABC", "x[1]"}) put(n, "");
    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        V names;
    } const cases[] = {
        {"a*c", {"a.b.c", "abXc", "abc"}},
        {"ab?", {"abc"}},
        {"ab??", {"abXc"}},
        {"ab*", {"ab", "abXc", "abc"}},
        {"*.*", {".", "..", "ABC", "a.b.c", "ab", "abXc", "abc", "x[1]"}},
        {"*.c", {"a.b.c"}},
        {"abc", {"abc"}},          // case counts
        {"x[1]", {"x[1]"}},        // brackets are plain characters
        {"*b*c*", {"a.b.c", "abXc", "abc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.pattern), c.names) << c.pattern;
}

TEST_F(HostFs, SearchFailuresNameTheirCause) {
    // The third name ends in a slash: its directory exists but the name part is empty, which
    // counts as a file not found, not a path not found.
    std::string none = path("nothing*"), nodir = path("nodir/*"), empty = dir_ + "/";
    host_find_entry e;
    uint32_t h = 0;
    EXPECT_EQ(host_find_first(none.data(), none.size(), &h, &e), HERR_FILE_NOT_FOUND);
    EXPECT_EQ(host_find_first(nodir.data(), nodir.size(), &h, &e), HERR_PATH_NOT_FOUND);
    EXPECT_EQ(host_find_first(empty.data(), empty.size(), &h, &e), HERR_FILE_NOT_FOUND);
    EXPECT_EQ(host_find_next(0x7FFFFFF0u, &e), HERR_INVALID_HANDLE);
    host_find_close(0x7FFFFFF0u);  // closing a handle that is not open does nothing
}

TEST_F(HostFs, EntryCarriesSizeAttributesAndTime) {
    put("f.txt", "hello");
    std::string p = path("f.txt");
    host_find_entry e;
    uint32_t h = 0;
    ASSERT_EQ(host_find_first(p.data(), p.size(), &h, &e), 0u);
    host_find_close(h);
    EXPECT_EQ(e.name, "f.txt");
    EXPECT_EQ(e.size, 5u);
    EXPECT_EQ(e.attrs, uint32_t(HOST_FA_ARCHIVE));
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(e.mtime, int64_t(st.st_mtime));
}

TEST_F(HostFs, RenameNeverReplaces) {
    put("a", "A");
    put("b", "B");
    std::string a = path("a"), b = path("b"), c = path("c");
    EXPECT_EQ(host_fs_rename(a.data(), a.size(), b.data(), b.size()), HERR_ALREADY_EXISTS);
    // The refused rename must leave the target's content alone.
    EXPECT_EQ(std::ifstream(b).get(), 'B');
    EXPECT_EQ(host_fs_rename(a.data(), a.size(), c.data(), c.size()), 0u);
    EXPECT_FALSE(std::filesystem::exists(a));
    // The source is gone and the target exists; the missing source is what gets reported.
    EXPECT_EQ(host_fs_rename(a.data(), a.size(), c.data(), c.size()), HERR_FILE_NOT_FOUND);
}

TEST_F(HostFs, NamesWithAZeroByteNeverReachTheHost) {
    put("a", "A");
    const char name[] = {'a', '\0', 'x'};
    // Cut at the zero byte, this name would be that of the existing file \"a\", which the remove
    // would then delete.
    std::string full = dir_ + "/" + std::string(name, sizeof name);
    uint32_t attrs = 0;
    EXPECT_EQ(host_fs_remove(full.data(), full.size()), HERR_INVALID_NAME);
    EXPECT_EQ(host_fs_attributes(full.data(), full.size(), &attrs), HERR_INVALID_NAME);
    EXPECT_TRUE(std::filesystem::exists(path("a")));
}

TEST_F(HostFs, ReadOnlyAttributeFollowsTheOwnersWritePermission) {
    put("r", "");
    std::string r = path("r");
    uint32_t attrs = 0;
    ASSERT_EQ(host_fs_set_attributes(r.data(), r.size(), HOST_FA_READONLY), 0u);
    ASSERT_EQ(host_fs_attributes(r.data(), r.size(), &attrs), 0u);
    // Only the read-only bit was set, yet the archive bit is reported with it, as for any plain
    // file here.
    EXPECT_EQ(attrs, uint32_t(HOST_FA_READONLY | HOST_FA_ARCHIVE));
    struct stat st;
    ASSERT_EQ(stat(r.c_str(), &st), 0);
    // Write permission is gone for owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(host_fs_set_attributes(r.data(), r.size(), 0), 0u);
    ASSERT_EQ(host_fs_attributes(r.data(), r.size(), &attrs), 0u);
    EXPECT_EQ(attrs, uint32_t(HOST_FA_ARCHIVE));
}

TEST_F(HostFs, DirectoriesAndTheirErrors) {
    std::string d = path("d"), f = path("d/f");
    EXPECT_EQ(host_fs_mkdir(d.data(), d.size()), 0u);
    EXPECT_EQ(host_fs_mkdir(d.data(), d.size()), HERR_ALREADY_EXISTS);
    put("d/f", "");
    EXPECT_EQ(host_fs_rmdir(d.data(), d.size()), HERR_DIR_NOT_EMPTY);
    EXPECT_EQ(host_fs_remove(d.data(), d.size()), HERR_ACCESS_DENIED);
    EXPECT_EQ(host_fs_remove(f.data(), f.size()), 0u);
    EXPECT_EQ(host_fs_rmdir(d.data(), d.size()), 0u);
    // A missing last component gives file not found, as its parent directory still exists.
    EXPECT_EQ(host_fs_rmdir(d.data(), d.size()), HERR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace zvk

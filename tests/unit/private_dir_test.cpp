// Folders of the user's own: made for the owner only, and one that is there
// used only when it is a real folder of this user that nobody else may
// enter; what is refused is named in the reason.
#include "platform/private_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zvk {
namespace {

class PrivateDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk-private-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf " + dir_;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir_;
};

unsigned mode_of(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST_F(PrivateDir, OnlyARealFolderOfOursClosedToOthersIsUsed) {
    const bool root = geteuid() == 0;
    const std::string mine = dir_ + "/mine";
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;  // false: the case cannot be made here
        int err;              // what host_private_dir answers
        const char* reason;   // the reason after the folder's name
        unsigned mode_after;  // the mode then (0: not looked at)
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) { return true; }, 0, "", 0700},
        {"ours", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, 0, "", 0700},
        {"narrow", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0 && chmod(p.c_str(), 0500) == 0; },
         0, "", 0700},
        {"open", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0 && chmod(p.c_str(), 0777) == 0; },
         EACCES, " has mode 0777 and so is open to other users (it must be 0700), remove it and try again", 0777},
        {"group", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0 && chmod(p.c_str(), 0750) == 0; },
         EACCES, " has mode 0750 and so is open to other users (it must be 0700), remove it and try again", 0750},
        {"link", [&](const std::string& p) { return symlink(mine.c_str(), p.c_str()) == 0; }, EACCES,
         " is a symbolic link, not a folder of this user's own, remove it and try again", 0},
        {"file", [](const std::string& p) { return close(creat(p.c_str(), 0600)) == 0; }, EACCES,
         " is not a folder, remove it and try again", 0600},
        {"theirs",
         [&](const std::string& p) { return root && mkdir(p.c_str(), 0700) == 0 && chown(p.c_str(), 65534, 65534) == 0; },
         EACCES,
         " belongs to user 65534, not to this user (0), remove it and try again", 0700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/" + c.name;
        if (!c.make(path)) {
            ASSERT_FALSE(root) << "the case could not be made";
            continue;  // another user's folder needs root to make
        }
        std::string why = "untouched";
        EXPECT_EQ(host_private_dir(path, &why), c.err);
        if (c.err == 0)
            EXPECT_EQ(why, "untouched");
        else
            EXPECT_EQ(why, "the folder " + path + c.reason);
        if (c.mode_after) EXPECT_EQ(mode_of(path), c.mode_after);
    }
    // The link was not followed: the folder it points to is as it was.
    EXPECT_EQ(mode_of(mine), 0700u);
    // A folder that cannot be made says so; no reason is asked for here.
    std::string why;
    EXPECT_EQ(host_private_dir(dir_ + "/no/such", &why), ENOENT);
    EXPECT_EQ(why, "the folder " + dir_ + "/no/such cannot be made (No such file or directory)");
    EXPECT_EQ(host_private_dir(dir_ + "/no/such", nullptr), ENOENT);
}

}  // namespace
}  // namespace zvk

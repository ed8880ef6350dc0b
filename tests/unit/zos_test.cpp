// $ZOS's search result beyond what a transcript can pin down: the packed
// local date and time of the last write, the low 32 bits of a large size,
// and the search a halted job leaves open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "engine/job/jobs.h"
#include "job_fixture.h"
#include "platform/host_fs.h"

using namespace zvk;

namespace {

class ZosTest : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        char tmpl[] = "/tmp/zvk_zos_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (job_.searchhandle != -1) host_find_close(uint32_t(job_.searchhandle));
        job_.searchhandle = -1;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        JobFixture::TearDown();
    }
    // A file of `size` bytes (sparse) last written at the local time given.
    std::string make(const char* name, off_t size, int year, int mon, int day, int h, int m, int s) {
        std::string p = dir_ + "/" + name;
        int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, size), 0);
        close(fd);
        tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = mon - 1;
        t.tm_mday = day;
        t.tm_hour = h;
        t.tm_min = m;
        t.tm_sec = s;
        t.tm_isdst = -1;
        utimbuf u{};
        u.actime = u.modtime = mktime(&t);
        EXPECT_EQ(utime(p.c_str(), &u), 0);
        return p;
    }
    std::string dir_;
};

// The state's time word at offset 22, date word at 24 and size at 26.
TEST_F(ZosTest, SearchStateHoldsPackedLocalTimeAndLowSize) {
    struct Case {
        const char* name;
        off_t size;
        int y, mo, d, h, mi, s;
        unsigned time, date, low_size;
    } const cases[] = {
        {"a", 5, 2024, 3, 5, 14, 37, 59, (14u << 11) | (37u << 5) | 29u, (44u << 9) | (3u << 5) | 5u, 5},
        {"b", (off_t(1) << 32) + 7, 1980, 1, 1, 0, 0, 0, 0, (1u << 5) | 1u, 7},
        {"c", 0, 1975, 6, 1, 12, 0, 0, 0, 0, 0},  // before 1980: no packed form
    };
    for (const Case& c : cases) {
        std::string p = make(c.name, c.size, c.y, c.mo, c.d, c.h, c.mi, c.s);
        std::string line = "S X=$ZOS(12,\"" + p +
                           "\",0),S=$E(X,$L(X)-31,$L(X)) W $A(S,23)+($A(S,24)*256),\",\",$A(S,25)+($A(S,26)*256),\",\","
                           "$A(S,27)+($A(S,28)*256)+($A(S,29)*65536)+($A(S,30)*16777216),\",\",$P(X,\"^\")";
        EXPECT_EQ(direct(line), std::to_string(c.time) + "," + std::to_string(c.date) + "," +
                                    std::to_string(c.low_size) + "," + c.name)
            << c.name;
    }
}

TEST_F(ZosTest, TheJobsWorkAreasGiveBackItsSearch) {
    make("a", 1, 2024, 1, 1, 0, 0, 0);
    make("b", 1, 2024, 1, 1, 0, 0, 0);
    size_t before = host_find_open_count();
    EXPECT_EQ(direct("S X=$ZOS(12,\"" + dir_ + "/*\",0) W $L(X)>32"), "1");
    EXPECT_EQ(host_find_open_count(), before + 1);
    EXPECT_EQ(direct("S X=$ZOS(12,\"" + dir_ + "/*\",0) W $L(X)>32"), "1");  // the new search closes the old
    EXPECT_EQ(host_find_open_count(), before + 1);
    job_areas_free(&job_);
    EXPECT_EQ(host_find_open_count(), before);
    EXPECT_EQ(job_.searchhandle, -1);
}

}  // namespace

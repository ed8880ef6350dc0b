// Named areas, mutexes, semaphores and events of the host layer, and the channel client
// library's handling of areas that are not what they should be.
#include "platform/host_ipc.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "client/channel/zvkchan.h"

namespace zvk {
namespace {

// Each test gets a folder of its own for the named files and names of its
// own for the areas.
class HostIpc : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk-ipc-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_old_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        prefix_ = "ut" + std::to_string(getpid()) + "_";
    }
    void TearDown() override {
        if (had_old_)
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::string cmd = "rm -rf " + dir_;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string name(const char* n) const { return prefix_ + n; }
    std::string folder() const { return dir_ + "/zvk-ipc"; }

    std::string dir_, old_, prefix_;
    bool had_old_ = false;
};

TEST_F(HostIpc, AnAreaLivesWhileAHolderHasItOpen) {
    ipc_area a, b, c;
    bool existed = true;
    ASSERT_EQ(ipc_area_create(&a, name("area"), 100, &existed), 0);
    EXPECT_FALSE(existed);
    static_cast<unsigned char*>(a.view)[7] = 42;
    ASSERT_EQ(ipc_area_create(&b, name("area"), 100, &existed), 0);
    EXPECT_TRUE(existed);
    EXPECT_EQ(static_cast<unsigned char*>(b.view)[7], 42);
    // An existing area shorter than asked is refused rather than mapped
    // past its end.
    EXPECT_EQ(ipc_area_open(&c, name("area"), 5000), EINVAL);
    ipc_area_close(&a);
    ipc_area_close(&b);
    EXPECT_EQ(ipc_area_open(&c, name("area"), 100), ENOENT);
}

TEST_F(HostIpc, AnAreaLeftByADeadHolderIsMadeAfresh) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ipc_area a;
        bool existed;
        if (ipc_area_create(&a, name("left"), 64, &existed) != 0) _exit(1);
        std::memset(a.view, 0x5A, 64);
        _exit(0);  // dies holding it: the name stays, its holder does not
    }
    int st = 0;
    waitpid(child, &st, 0);
    ASSERT_EQ(WEXITSTATUS(st), 0);
    ipc_area a;
    EXPECT_EQ(ipc_area_open(&a, name("left"), 64), ENOENT);
    bool existed = true;
    ASSERT_EQ(ipc_area_create(&a, name("left"), 64, &existed), 0);
    EXPECT_FALSE(existed);
    EXPECT_EQ(static_cast<unsigned char*>(a.view)[10], 0);
    ipc_area_close(&a);
}

TEST_F(HostIpc, TheServerMarkOfAnAreaIsSeenByOthersHandles) {
    ipc_area a, b;
    bool existed;
    ASSERT_EQ(ipc_area_create(&a, name("srv"), 32, &existed), 0);
    ASSERT_EQ(ipc_area_open(&b, name("srv"), 32), 0);
    EXPECT_FALSE(ipc_area_served_elsewhere(b));
    ASSERT_TRUE(ipc_area_serve(&a));
    EXPECT_TRUE(ipc_area_served_elsewhere(b));
    EXPECT_FALSE(ipc_area_served_elsewhere(a));
    EXPECT_FALSE(ipc_area_serve(&b));
    ipc_area_close(&a);
    EXPECT_FALSE(ipc_area_served_elsewhere(b));
    ipc_area_close(&b);
}

// Areas are named objects where every user may make one: an object of an
// area's name that is not our own plain object is refused, stays as it
// is, and the refusal names its file and says why; our own area is none.
TEST_F(HostIpc, AnAreaNameTakenByAnotherUsersObjectIsRefusedWithItsFile) {
    struct taken_case {
        const char* name;
        bool needs_root;
        int (*make)(const std::string& file);
        const char* why;
    };
    const taken_case cases[] = {
        {"a folder", false, [](const std::string& f) { return mkdir(f.c_str(), 0700); }, "is not a regular file"},
        {"another user's object open to all", true,
         [](const std::string& f) {
             int fd = open(f.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
             if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, 4096) != 0 || fchown(fd, 65534, 65534) != 0)
                 return -1;
             return close(fd);
         },
         "belongs to another user"},
    };
    for (const taken_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && geteuid() != 0) continue;
        const std::string area = name("taken");
        std::string file;
        EXPECT_EQ(ipc_area_refusal(area, &file), nullptr);   // nothing there yet
        ASSERT_EQ(file, "/dev/shm/zvk-" + std::to_string(geteuid()) + "-" + area);
        ASSERT_EQ(c.make(file), 0);
        ipc_area a;
        bool existed = false;
        EXPECT_NE(ipc_area_create(&a, area, 64, &existed), 0);
        EXPECT_EQ(a.view, nullptr);
        std::string named;
        EXPECT_STREQ(ipc_area_refusal(area, &named), c.why);
        EXPECT_EQ(named, file);
        struct stat st;
        EXPECT_EQ(lstat(file.c_str(), &st), 0) << "the other object was removed";
        if (rmdir(file.c_str()) != 0) unlink(file.c_str());
    }
    // Our own area is never refused.
    ipc_area a;
    bool existed = false;
    ASSERT_EQ(ipc_area_create(&a, name("ours"), 64, &existed), 0);
    std::string file;
    EXPECT_EQ(ipc_area_refusal(name("ours"), &file), nullptr);
    ipc_area_close(&a);
}

TEST_F(HostIpc, AMutexIsOneHandlesAtATimeAndADeadOwnerFreesIt) {
    ipc_mutex a, b;
    bool existed = true;
    ASSERT_EQ(ipc_mutex_create(&a, name("mx"), true, &existed), 0);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(a.owned);
    ASSERT_EQ(ipc_mutex_create(&b, name("mx"), true, &existed), 0);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(b.owned);
    EXPECT_FALSE(ipc_mutex_try(&b));
    EXPECT_TRUE(ipc_mutex_held_elsewhere(b));
    ipc_mutex_release(&a);
    EXPECT_TRUE(ipc_mutex_try(&b));
    EXPECT_FALSE(ipc_mutex_try(&a));
    ipc_mutex_release(&b);

    // A process that dies owning the mutex leaves it free.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ipc_mutex m;
        if (ipc_mutex_open(&m, name("mx")) != 0 || !ipc_mutex_try(&m)) _exit(1);
        _exit(0);
    }
    int st = 0;
    waitpid(child, &st, 0);
    ASSERT_EQ(WEXITSTATUS(st), 0);
    EXPECT_TRUE(ipc_mutex_try(&a));
    EXPECT_FALSE(ipc_mutex_close(&b));  // a still holds it open: the file stays
    EXPECT_TRUE(ipc_mutex_close(&a));
    EXPECT_EQ(ipc_mutex_open(&b, name("mx")), ENOENT);
}

TEST_F(HostIpc, ASemaphoreCountsUpToItsMaximumAcrossHandlesAndGoesWithItsLastHolder) {
    ipc_semaphore a, b;
    bool existed = true;
    for (auto [initial, maximum] : {std::pair{0, 0}, {-1, 1}, {2, 1}})
        EXPECT_EQ(ipc_semaphore_create(&a, name("sm"), initial, maximum, &existed), EINVAL);
    ASSERT_EQ(ipc_semaphore_create(&a, name("sm"), 0, 1, &existed), 0);
    EXPECT_FALSE(existed);
    // A second creator shares the counts and keeps the first maximum.
    ASSERT_EQ(ipc_semaphore_create(&b, name("sm"), 5, 9, &existed), 0);
    EXPECT_TRUE(existed);
    EXPECT_EQ(b.maximum, 1);
    EXPECT_FALSE(ipc_semaphore_try(&b));
    EXPECT_TRUE(ipc_semaphore_release(&a));
    EXPECT_FALSE(ipc_semaphore_release(&b));  // at its maximum
    EXPECT_TRUE(ipc_semaphore_try(&b));
    EXPECT_FALSE(ipc_semaphore_try(&a));
    EXPECT_FALSE(ipc_semaphore_close(&b));  // a still holds it open
    EXPECT_TRUE(ipc_semaphore_close(&a));
    EXPECT_EQ(ipc_semaphore_open(&b, name("sm")), ENOENT);

    // A holder that dies leaves nothing behind: the next creator starts
    // from its own count, not the dead one's.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ipc_semaphore s;
        bool e = false;
        if (ipc_semaphore_create(&s, name("sm"), 1, 1, &e) != 0) _exit(1);
        _exit(0);
    }
    int st = 0;
    waitpid(child, &st, 0);
    ASSERT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(ipc_semaphore_open(&b, name("sm")), ENOENT);
    ASSERT_EQ(ipc_semaphore_create(&a, name("sm"), 0, 1, &existed), 0);
    EXPECT_FALSE(existed);
    EXPECT_FALSE(ipc_semaphore_try(&a));
    EXPECT_TRUE(ipc_semaphore_close(&a));
}

// Two folders are two sets of objects: one folder's last holder going
// leaves the other folder's semaphore of the same name working.
TEST_F(HostIpc, SemaphoresOfOneNameInTwoFoldersAreApart) {
    char tmpl[] = "/tmp/zvk-ipc-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string other = tmpl;
    ipc_semaphore a, b, b2;
    bool existed = true;
    ASSERT_EQ(ipc_semaphore_create(&a, name("two"), 0, 1, &existed), 0);
    setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    ASSERT_EQ(ipc_semaphore_create(&b, name("two"), 1, 1, &existed), 0);
    EXPECT_FALSE(existed);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    EXPECT_FALSE(ipc_semaphore_try(&a));
    EXPECT_TRUE(ipc_semaphore_close(&a));
    setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    ASSERT_EQ(ipc_semaphore_open(&b2, name("two")), 0);
    EXPECT_TRUE(ipc_semaphore_try(&b2));
    EXPECT_TRUE(ipc_semaphore_release(&b));
    EXPECT_FALSE(ipc_semaphore_close(&b2));
    EXPECT_TRUE(ipc_semaphore_close(&b));
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    std::string cmd = "rm -rf " + other;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(HostIpc, AnEventIsAutoResetAndWaitsWithATimeLimit) {
    ipc_event a, b;
    ASSERT_EQ(ipc_event_create(&a, name("ev")), 0);
    ASSERT_EQ(ipc_event_open(&b, name("ev")), 0);
    EXPECT_FALSE(ipc_event_take(a));
    ipc_event_signal(b);
    ipc_event_signal(b);  // signals do not add up
    EXPECT_TRUE(ipc_event_take(a));
    EXPECT_FALSE(ipc_event_take(a));
    EXPECT_FALSE(ipc_event_wait(a, 20));
    std::thread t([&] {
        usleep(20000);
        ipc_event_signal(b);
    });
    EXPECT_TRUE(ipc_event_wait(a, 5000));
    t.join();
    // A fresh create of a signalled event starts reset.
    ipc_event_signal(b);
    ipc_event c;
    ASSERT_EQ(ipc_event_create(&c, name("ev")), 0);
    EXPECT_FALSE(ipc_event_take(a));
    ipc_event_close(&c, false);
    ipc_event_close(&b, false);
    ipc_event_close(&a, true);
    EXPECT_EQ(ipc_event_open(&a, name("ev")), ENOENT);
}

TEST_F(HostIpc, ObjectsOfTheWrongKindOrOutsideTheFolderAreRefused) {
    std::string f;
    ASSERT_EQ(ipc_folder(&f), 0);
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A plain file where an event's FIFO should be; a link to elsewhere.
    int fd = open((f + "/" + name("plain")).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(symlink("/etc/passwd", (f + "/" + name("link")).c_str()), 0);
    ipc_event e;
    ipc_mutex m;
    bool existed;
    EXPECT_EQ(ipc_event_open(&e, name("plain")), EINVAL);
    EXPECT_NE(ipc_mutex_create(&m, name("link"), false, &existed), 0);
    // A name cannot climb out of the folder.
    ASSERT_EQ(ipc_mutex_create(&m, "../" + name("up"), false, &existed), 0);
    EXPECT_NE(access((dir_ + "/" + name("up")).c_str(), F_OK), 0);
    ipc_mutex_close(&m);
    EXPECT_EQ(access((f + "/" + name("plain")).c_str(), F_OK), 0);
}

// ---- the client library against areas that break the rules --------------

// A stand-in server of the local API channel: the area and events made
// here, the reply written by a thread.
struct FakeApiServer {
    ipc_mutex mutex;
    ipc_area area;
    ipc_event server, client;
    unsigned char* bytes() { return static_cast<unsigned char*>(area.view); }
    void make(const std::string& base, uint16_t header, uint32_t capacity) {
        bool existed;
        ASSERT_EQ(ipc_mutex_create(&mutex, base + "_ZVKAPI_ChanMutex", false, &existed), 0);
        ASSERT_EQ(ipc_area_create(&area, base + "_ZVKAPI_MapFile", kApiAreaSize, &existed), 0);
        ASSERT_TRUE(ipc_area_serve(&area));
        ASSERT_EQ(ipc_event_create(&server, base + "_ZVKAPI_IpcEventS"), 0);
        ASSERT_EQ(ipc_event_create(&client, base + "_ZVKAPI_IpcEventC"), 0);
        std::memcpy(bytes(), &header, 2);
        uint16_t in_use = 1;
        std::memcpy(bytes() + 2, &in_use, 2);
        std::memcpy(bytes() + 8, &capacity, 4);
    }
    ~FakeApiServer() {
        ipc_event_close(&server, true);
        ipc_event_close(&client, true);
        ipc_area_close(&area);
        ipc_mutex_close(&mutex);
    }
};

TEST_F(HostIpc, TheApiClientChecksTheAreaAndTheReplyLength) {
    zvkchan_api* c = nullptr;
    EXPECT_EQ(zvkchan_api_open(name("none").c_str(), &c), ZVKCHAN_NOT_FOUND);
    EXPECT_EQ(zvkchan_api_open("", &c), ZVKCHAN_BAD_ARGUMENT);
    {
        FakeApiServer bad;
        bad.make(name("shape"), 16, 1 << 20);
        EXPECT_EQ(zvkchan_api_open(name("shape").c_str(), &c), ZVKCHAN_BAD_AREA);
    }
    FakeApiServer s;
    s.make(name("api"), 16, 4096);
    ASSERT_EQ(zvkchan_api_open(name("api").c_str(), &c), ZVKCHAN_OK);
    char big[4097] = {};
    char reply[16];
    size_t n = 99;
    EXPECT_EQ(zvkchan_api_request(c, big, sizeof big, reply, sizeof reply, &n, 1000), ZVKCHAN_TOO_LONG);
    EXPECT_FALSE(ipc_event_take(s.server));  // nothing was sent

    // Replies: a length beyond the data area, then a good one longer than
    // the caller's buffer.
    struct Case {
        uint32_t length;
        int result;
        size_t reply_len;
    };
    for (const Case& k : {Case{5000, ZVKCHAN_BAD_REPLY, 0}, Case{40, ZVKCHAN_OK, 40}}) {
        std::thread server([&] {
            ASSERT_TRUE(ipc_event_wait(s.server, 5000));
            std::memset(s.bytes() + 16, 'r', 40);
            std::memcpy(s.bytes() + 12, &k.length, 4);
            // The reply answers the request whose number the client wrote.
            ipc_release32(s.bytes(), kApiOffReplySeq, ipc_acquire32(s.bytes(), kApiOffRequestSeq));
            ipc_event_signal(s.client);
        });
        std::memset(reply, 0, sizeof reply);
        EXPECT_EQ(zvkchan_api_request(c, "X", 1, reply, sizeof reply, &n, 5000), k.result) << k.length;
        EXPECT_EQ(n, k.reply_len) << k.length;
        server.join();
    }
    EXPECT_EQ(std::string(reply, sizeof reply), std::string(16, 'r'));

    // No reply: a time-out, then the server's end is seen.
    EXPECT_EQ(zvkchan_api_request(c, "X", 1, reply, sizeof reply, &n, 100), ZVKCHAN_TIMEOUT);
    ipc_area_close(&s.area);
    EXPECT_EQ(zvkchan_api_request(c, "X", 1, reply, sizeof reply, &n, 5000), ZVKCHAN_GONE);
    zvkchan_api_close(c);
}

}  // namespace
}  // namespace zvk

// The platform File interface: host files (errors, transfers, size, locks)
// and the two test file systems, the one failing the Nth call and the one
// simulating a crash.
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/host.h"

using namespace zvk;

namespace {

constexpr uint32_t kReadWrite = HOST_GENERIC_READ | HOST_GENERIC_WRITE;
constexpr uint32_t kShareAll = HOST_SHARE_READ | HOST_SHARE_WRITE;

class FileTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/zvkfileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    std::string path(const char* name) const { return dir + "/" + name; }

    std::unique_ptr<File> open(FileSystem& fs, const char* name, uint32_t disposition = HOST_OPEN_ALWAYS) {
        file_status st;
        std::unique_ptr<File> f = fs.open(path(name).c_str(), kReadWrite, kShareAll, disposition, 0, &st);
        EXPECT_TRUE(f) << name << ": host error " << st.error;
        return f;
    }
    // The file's bytes as the host has them.
    std::string on_disk(const char* name) {
        std::unique_ptr<File> f = open(host_file_system(), name, HOST_OPEN_EXISTING);
        uint64_t size = 0;
        EXPECT_TRUE(f->size(&size).ok());
        std::string s(size, '\0');
        uint32_t done = 0;
        EXPECT_TRUE(f->read_at(0, s.data(), uint32_t(size), &done).ok());
        EXPECT_EQ(done, size);
        EXPECT_TRUE(f->close().ok());
        return s;
    }
    void put(File& f, uint64_t at, const std::string& s) {
        ASSERT_TRUE(f.write_at(at, s.data(), uint32_t(s.size())).ok());
    }
    std::string get(File& f, uint64_t at, uint32_t len) {
        std::string s(len, '\0');
        uint32_t done = 0;
        EXPECT_TRUE(f.read_at(at, s.data(), len, &done).ok());
        s.resize(done);
        return s;
    }
};

}  // namespace

// ---- host files ----

TEST_F(FileTest, HostOpenFailuresCarryTheHostErrorNumbers) {
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    { auto f = open(host_file_system(), "there"); }
    struct Case {
        std::string name;
        uint32_t disposition;
        uint32_t error;
    } cases[] = {
        {path("missing"), HOST_OPEN_EXISTING, HERR_FILE_NOT_FOUND},
        {path("nodir/missing"), HOST_OPEN_EXISTING, HERR_PATH_NOT_FOUND},
        {path("there"), HOST_CREATE_NEW, HERR_FILE_EXISTS},
        {path("sub"), HOST_OPEN_EXISTING, HERR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file_status st;
        host_set_last_error(0);
        EXPECT_EQ(host_file_system().open(c.name.c_str(), kReadWrite, kShareAll, c.disposition, 0, &st),
                  nullptr);
        EXPECT_EQ(st.error, c.error);
        EXPECT_EQ(host_last_error(), c.error);
    }
    EXPECT_TRUE(host_file_system().exists(path("there").c_str()));
    EXPECT_TRUE(host_file_system().remove(path("there").c_str()).ok());
    EXPECT_FALSE(host_file_system().exists(path("there").c_str()));
    EXPECT_EQ(host_file_system().remove(path("there").c_str()).error, HERR_FILE_NOT_FOUND);
}

TEST_F(FileTest, HostTransfersSizeTruncateAndClose) {
    auto f = open(host_file_system(), "data");
    put(*f, 4096, "tail");
    uint64_t size = 0;
    ASSERT_TRUE(f->size(&size).ok());
    EXPECT_EQ(size, 4100u);
    EXPECT_EQ(get(*f, 0, 2), std::string(2, '\0'));  // the hole reads as zeros
    EXPECT_EQ(get(*f, 4098, 100), "il");             // short at the end
    EXPECT_EQ(get(*f, 9000, 10), "");                // past the end
    EXPECT_TRUE(f->sync().ok());
    ASSERT_TRUE(f->truncate(4097).ok());
    EXPECT_EQ(get(*f, 4096, 10), "t");
    EXPECT_NE(f->native_handle(), HOST_NO_HANDLE);
    EXPECT_TRUE(f->close().ok());
    EXPECT_EQ(f->native_handle(), HOST_NO_HANDLE);
    EXPECT_FALSE(f->close().ok());
}

TEST_F(FileTest, HostLocksConflictBetweenOpensUntilReleased) {
    auto a = open(host_file_system(), "locked");
    auto b = open(host_file_system(), "locked");
    struct Step {
        File* file;
        file_lock how;
        uint32_t error;
    } steps[] = {
        {a.get(), file_lock::shared, 0},
        {b.get(), file_lock::shared, 0},  // readers share
        {b.get(), file_lock::exclusive, HERR_LOCK_VIOLATION},
        {a.get(), file_lock::none, 0},
        {b.get(), file_lock::exclusive, 0},  // the only holder now
        {a.get(), file_lock::shared, HERR_LOCK_VIOLATION},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(steps[i].file->lock(steps[i].how).error, steps[i].error);
    }
    EXPECT_TRUE(b->close().ok());  // closing releases the lock
    EXPECT_TRUE(a->lock(file_lock::exclusive).ok());
}

// The exclusive lock of a process that updates a file: another process's
// lock and its open for writing are refused and name that process; a
// reader may still open the file; the host drops the lock when the holder
// dies, without any close.
TEST_F(FileTest, ExclusiveLockNamesItsHolderAndDiesWithIt) {
    std::string p = path("held");
    { auto f = open(host_file_system(), "held"); }
    int up[2];
    ASSERT_EQ(pipe(up), 0);
    pid_t child = fork();
    if (child == 0) {
        close(up[0]);
        file_status st;
        auto f = host_file_system().open(p.c_str(), kReadWrite, HOST_SHARE_READ, HOST_OPEN_EXISTING, 0, &st);
        char c = f && f->lock(file_lock::exclusive).ok() ? 'y' : 'n';
        if (write(up[1], &c, 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    close(up[1]);
    char c = 0;
    ASSERT_EQ(read(up[0], &c, 1), 1);
    close(up[0]);
    ASSERT_EQ(c, 'y');

    struct Probe {
        const char* what;
        uint32_t access, share;
        uint32_t error;  // of the open, else of the exclusive lock
    } probes[] = {
        {"reader sharing writes", HOST_GENERIC_READ, kShareAll, 0},
        {"writer sharing writes", kReadWrite, kShareAll, HERR_SHARING_VIOLATION},
        {"reader denying writes", HOST_GENERIC_READ, HOST_SHARE_READ, HERR_SHARING_VIOLATION},
    };
    for (const Probe& pr : probes) {
        SCOPED_TRACE(pr.what);
        file_status st;
        auto f = host_file_system().open(p.c_str(), pr.access, pr.share, HOST_OPEN_EXISTING, 0, &st);
        EXPECT_EQ(st.error, pr.error);
        if (!f) {
            EXPECT_EQ(st.holder, child);
            continue;
        }
        file_status shared = f->lock(file_lock::shared);
        EXPECT_EQ(shared.error, uint32_t(HERR_LOCK_VIOLATION));
        EXPECT_EQ(shared.holder, child);
    }
    // A writer that slipped past the share modes (a plain host open) still
    // cannot take the lock.
    int holder = -1;
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(host_file_lock_exclusive(fd, &holder));
    EXPECT_EQ(host_last_error(), uint32_t(HERR_LOCK_VIOLATION));
    EXPECT_EQ(holder, child);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(host_file_lock_exclusive(fd, &holder));
    EXPECT_EQ(holder, 0);
    EXPECT_EQ(host_file_lock_holder(fd), 0);  // our own mark is not "another"
    host_file_unlock(fd);
    ::close(fd);
    auto after = open(host_file_system(), "held", HOST_OPEN_EXISTING);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->lock(file_lock::exclusive).ok());
}

// The holder another process sees: its shared lock of the file is refused,
// naming the holder (-1 when the lock was not refused).
int holder_seen_elsewhere(const std::string& p) {
    int up[2];
    if (pipe(up) != 0) return -2;
    pid_t child = fork();
    if (child == 0) {
        close(up[0]);
        file_status st;
        auto f = host_file_system().open(p.c_str(), HOST_GENERIC_READ, kShareAll, HOST_OPEN_EXISTING, 0, &st);
        int holder = -1;
        if (f) {
            file_status l = f->lock(file_lock::shared);
            if (l.error == HERR_LOCK_VIOLATION) holder = l.holder;
        }
        _exit(write(up[1], &holder, sizeof holder) == sizeof holder ? 0 : 1);
    }
    close(up[1]);
    int holder = -3;
    if (read(up[0], &holder, sizeof holder) != sizeof holder) holder = -3;
    close(up[0]);
    waitpid(child, nullptr, 0);
    return holder;
}

// The holder's id stays told when the holding process opens and closes
// other handles of the file (which drops a process's marks on the host),
// and an open refused in the holding process itself names that process.
TEST_F(FileTest, HolderStaysNamedThroughOtherHandlesOfTheFile) {
    std::string p = path("mine");
    { auto f = open(host_file_system(), "mine"); }
    file_status st;
    auto a = host_file_system().open(p.c_str(), kReadWrite, HOST_SHARE_READ, HOST_OPEN_EXISTING, 0, &st);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->lock(file_lock::exclusive).ok());
    int me = int(getpid());
    EXPECT_EQ(holder_seen_elsewhere(p), me);
    {
        auto reader = host_file_system().open(p.c_str(), HOST_GENERIC_READ, kShareAll, HOST_OPEN_EXISTING, 0, &st);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(reader->close().ok());
    }
    EXPECT_EQ(holder_seen_elsewhere(p), me);
    auto writer = host_file_system().open(p.c_str(), kReadWrite, kShareAll, HOST_OPEN_EXISTING, 0, &st);
    EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(st.error, uint32_t(HERR_SHARING_VIOLATION));
    EXPECT_EQ(st.holder, me);
    EXPECT_EQ(holder_seen_elsewhere(p), me);  // the refused open's close took nothing
    EXPECT_TRUE(a->lock(file_lock::none).ok());
    EXPECT_EQ(holder_seen_elsewhere(p), -1);
}

// ---- the failing file system ----

TEST_F(FileTest, FaultFileSystemFailsTheNthCallOnceOrForGood) {
    struct Case {
        file_call call;
        uint64_t nth;
        bool persistent;
        int err;
        const char* outcome;  // of four calls: 'o' done, 'x' failed
        uint32_t error;
    } cases[] = {
        {file_call::write, 1, false, EIO, "xooo", HERR_IO_DEVICE},
        {file_call::write, 3, false, ENOSPC, "ooxo", HERR_DISK_FULL},
        {file_call::write, 2, true, ENOSPC, "oxxx", HERR_DISK_FULL},
        {file_call::read, 2, false, EIO, "oxoo", HERR_IO_DEVICE},
        {file_call::sync, 4, true, EIO, "ooox", HERR_IO_DEVICE},
        {file_call::size, 1, true, EIO, "xxxx", HERR_IO_DEVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.call)) + " at " + std::to_string(c.nth));
        FaultFileSystem faults(host_file_system());
        auto f = open(faults, "faulty");
        put(*f, 0, std::string(8, '.'));
        faults.arm(c.call, c.nth, c.err, c.persistent);
        std::string got;
        for (int i = 0; i < 4; ++i) {
            char byte = char('0' + i);
            uint32_t done = 0;
            uint64_t size = 0;
            file_status st;
            switch (c.call) {
            case file_call::write: st = f->write_at(uint64_t(i), &byte, 1); break;
            case file_call::read: st = f->read_at(uint64_t(i), &byte, 1, &done); break;
            case file_call::sync: st = f->sync(); break;
            default: st = f->size(&size); break;
            }
            got += st.ok() ? 'o' : 'x';
            if (!st.ok()) {
                EXPECT_EQ(st.error, c.error);
                EXPECT_EQ(st.sys_errno, c.err);
                EXPECT_EQ(host_last_error(), c.error);
            }
        }
        EXPECT_EQ(got, c.outcome);
        EXPECT_EQ(faults.fired(), uint64_t(std::count(got.begin(), got.end(), 'x')));
        // A failed write wrote nothing.
        if (c.call == file_call::write) {
            std::string want = "0123....";
            for (int i = 0; i < 4; ++i)
                if (c.outcome[i] == 'x') want[size_t(i)] = '.';
            EXPECT_EQ(get(*f, 0, 8), want);
        }
        faults.disarm();
        EXPECT_TRUE(f->sync().ok());
        EXPECT_TRUE(f->close().ok());
    }
    // Opens count and fail as the other calls do.
    FaultFileSystem faults(host_file_system());
    faults.arm(file_call::open, 1, EACCES);
    file_status st;
    EXPECT_EQ(faults.open(path("x").c_str(), kReadWrite, kShareAll, HOST_OPEN_ALWAYS, 0, &st), nullptr);
    EXPECT_EQ(st.error, HERR_ACCESS_DENIED);
    EXPECT_NE(faults.open(path("x").c_str(), kReadWrite, kShareAll, HOST_OPEN_ALWAYS, 0, &st), nullptr);
    EXPECT_EQ(faults.calls(file_call::open), 2u);
}

// ---- the crash ----

TEST_F(FileTest, CrashFileSystemHoldsWritesUntilSync) {
    CrashFileSystem crash(host_file_system(), 1);
    auto f = open(crash, "held");
    put(*f, 0, "synced");
    ASSERT_TRUE(f->sync().ok());
    put(*f, 2, "XY");
    put(*f, 10, "far");
    EXPECT_EQ(crash.pending_writes(), 2u);
    // The file shows its writes; the disk does not have them yet.
    EXPECT_EQ(get(*f, 0, 64), std::string("syXYed\0\0\0\0far", 13));
    uint64_t size = 0;
    ASSERT_TRUE(f->size(&size).ok());
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(on_disk("held"), "synced");
    EXPECT_EQ(f->native_handle(), HOST_NO_HANDLE);
    ASSERT_TRUE(f->sync().ok());
    EXPECT_EQ(crash.pending_writes(), 0u);
    EXPECT_EQ(on_disk("held"), std::string("syXYed\0\0\0\0far", 13));
    // A truncate reaches the disk at once and cuts held writes.
    put(*f, 4, "LONGER");
    ASSERT_TRUE(f->truncate(6).ok());
    EXPECT_EQ(get(*f, 0, 64), "syXYLO");
    // A file closed without a crash keeps its writes.
    EXPECT_TRUE(f->close().ok());
    EXPECT_EQ(on_disk("held"), "syXYLO");
}

TEST_F(FileTest, CrashKeepsSomeWritesLosesOthersAndTearsBlocks) {
    constexpr int kBlocks = 8;
    int kept = 0, lost = 0, torn = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string name = "crash" + std::to_string(seed);
        CrashFileSystem crash(host_file_system(), seed);
        auto f = open(crash, name.c_str());
        put(*f, 0, std::string(kBlocks * 1024, 'o'));
        ASSERT_TRUE(f->sync().ok());
        // One write of two blocks and single-block writes.
        put(*f, 0, std::string(2048, 'A'));
        for (int b = 2; b < kBlocks; ++b) put(*f, uint64_t(b) * 1024, std::string(1024, char('A' + b)));
        crash.crash();
        uint32_t done = 0;
        char byte;
        EXPECT_EQ(f->read_at(0, &byte, 1, &done).error, HERR_IO_DEVICE);
        EXPECT_EQ(f->write_at(0, &byte, 1).error, HERR_IO_DEVICE);
        EXPECT_EQ(f->sync().error, HERR_IO_DEVICE);
        EXPECT_EQ(crash.pending_writes(), 0u);
        std::string disk = on_disk(name.c_str());
        ASSERT_EQ(disk.size(), size_t(kBlocks) * 1024);
        std::string states;  // per block: 'k' kept, 'l' lost, 't' torn
        for (int b = 0; b < kBlocks; ++b) {
            std::string block = disk.substr(size_t(b) * 1024, 1024);
            char fresh = b < 2 ? 'A' : char('A' + b);
            if (block == std::string(1024, fresh))
                states += 'k';
            else if (block == std::string(1024, 'o'))
                states += 'l';
            else if (block == std::string(512, fresh) + std::string(512, 'o'))
                states += 't';
            else
                ADD_FAILURE() << "block " << b << " is neither old, new nor torn";
        }
        kept += int(std::count(states.begin(), states.end(), 'k'));
        lost += int(std::count(states.begin(), states.end(), 'l'));
        torn += int(std::count(states.begin(), states.end(), 't'));
        // The blocks of one write reach the disk together, one of them
        // perhaps torn.
        std::string pair = states.substr(0, 2);
        EXPECT_TRUE(pair == "kk" || pair == "ll" || pair == "tk" || pair == "kt") << pair;
        EXPECT_TRUE(f->close().ok());
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(lost, 0);
    EXPECT_GT(torn, 0);
}

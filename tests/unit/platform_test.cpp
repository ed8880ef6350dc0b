// The host layer: low memory and the readability probe, owner-only shared
// memory and the removal of what dead processes left of it, and the
// wake-up waits.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/host_codepage.h"
#include "platform/host_memory.h"
#include "platform/host_process.h"
#include "platform/host_shm.h"
#include "platform/host_thread.h"
#include "platform/wake.h"

namespace zvk {
namespace {

using steady = std::chrono::steady_clock;

// Two pages: the first readable, the second not.
struct GuardedPages {
    size_t page = size_t(getpagesize());
    char* base = nullptr;
    GuardedPages() {
        void* p = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        if (base) mprotect(base + page, page, PROT_NONE);
    }
    ~GuardedPages() {
        if (base) munmap(base, 2 * page);
    }
};

// Names match with ASCII letters in either case; no other byte folds,
// neither the punctuation 32 apart from another nor a letter past ASCII.
TEST(HostCodepage, NamesMatchWithoutRegardToTheCaseOfAsciiLettersAlone) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Name", "nAME", true}, {"a1_Z", "A1_z", true}, {"", "", true},          {"Name", "Names", false},
        {"[", "{", false},      {"@", "`", false},      {"\xE9", "\xC9", false}, {"x\xE9", "X\xE9", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zvk::host_equal_any_case(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(zvk::host_equal_any_case(c.b, c.a), c.same) << c.b << " " << c.a;
    }
}

// UTF-8 is read a character at a time; a byte that starts no valid
// sequence is one character of its own, the replacement character.
TEST(HostCodepage, Utf8IsReadACharacterAtATimeAndABrokenByteIsOneCharacter) {
    struct Case {
        const char* text;
        std::size_t length;  // of the first character
        char32_t cp;
    } cases[] = {
        {"A", 1, U'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xA9x", 1, 0xFFFD},             // a stray continuation byte
        {"\xC3", 1, 0xFFFD},              // cut short at the end
        {"\xC3x", 1, 0xFFFD},             // cut short by another character
        {"\xC0\x80", 1, 0xFFFD},          // overlong
        {"\xE0\x80\x80", 1, 0xFFFD},      // overlong
        {"\xED\xA0\x80", 1, 0xFFFD},      // a surrogate
        {"\xF4\x90\x80\x80", 1, 0xFFFD},  // past U+10FFFF
        {"\xE9", 1, 0xFFFD},              // a byte of the ANSI code page
    };
    for (const Case& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(zvk::host_utf8_step(c.text, 0, &cp), c.length) << c.text;
        EXPECT_EQ(cp, c.cp) << c.text;
    }
    // "Kraków" is six characters in seven bytes; the fifth starts at byte 4.
    EXPECT_EQ(zvk::host_utf8_length("Krak\xC3\xB3w"), 6u);
    EXPECT_EQ(zvk::host_utf8_offset("Krak\xC3\xB3w", 5), 6u);
    EXPECT_EQ(zvk::host_utf8_offset("Krak\xC3\xB3w", 9), 7u);
    EXPECT_EQ(zvk::host_utf8_length("Krak\xC3"), 5u);
}

TEST(HostMemory, ReadableAnswersForBothEndsOfTheRangeWithoutAFault) {
    GuardedPages g;
    ASSERT_NE(g.base, nullptr);
    char local[16] = {};
    struct Case {
        const char* what;
        const void* p;
        size_t n;
        bool readable;
    } cases[] = {
        {"a stack buffer", local, sizeof local, true},
        {"the last readable byte", g.base + g.page - 1, 1, true},
        {"a whole readable page", g.base, g.page, true},
        {"the guarded page", g.base + g.page, 8, false},
        {"a range running into the guarded page", g.base + g.page - 4, 8, false},
        {"a range beginning in the guarded page", g.base + g.page + 4, 2, false},
        {"address zero", nullptr, 4, false},
    };
    for (const Case& c : cases) EXPECT_EQ(host_readable(c.p, c.n), c.readable) << c.what;
}

TEST(HostMemory, LowBlocksAreWholeZeroedPagesBelow4GB) {
    for (size_t n : {size_t(1), size_t(4096), size_t(8193), size_t(1) << 20}) {
        auto* p = static_cast<unsigned char*>(host_alloc_low(n));
        ASSERT_NE(p, nullptr) << n;
        auto a = reinterpret_cast<uintptr_t>(p);
        EXPECT_EQ(a % size_t(getpagesize()), 0u) << n;
        EXPECT_LE(uint64_t(a) + n, uint64_t(1) << 32) << n;
        EXPECT_EQ(p[0], 0) << n;
        EXPECT_EQ(p[n - 1], 0) << n;
        p[n - 1] = 0x5A;  // writable to the last byte asked for
    }
    EXPECT_EQ(host_alloc_low(0), nullptr);
    EXPECT_EQ(host_alloc_low(size_t(1) << 33), nullptr);
}

// Which of the pages from p on are present, one flag a page.
std::vector<bool> pages_present(const void* p, size_t pages) {
    std::vector<unsigned char> v(pages);
    EXPECT_EQ(mincore(const_cast<void*>(p), pages * size_t(getpagesize()), v.data()), 0);
    std::vector<bool> present;
    for (unsigned char c : v) present.push_back(c & 1);
    return present;
}

// Whether this kernel maps a range in one call (Linux 5.14); without it the
// populating calls leave the pages to be faulted in as before.
bool kernel_populates() {
    const size_t page = size_t(getpagesize());
    void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool ok = p != MAP_FAILED && madvise(p, page, 23 /* MADV_POPULATE_WRITE */) == 0;
    if (p != MAP_FAILED) munmap(p, page);
    return ok;
}

// Zero-initialised and never touched by anything but the test below, page
// aligned so that its pages are its own; and an initialised value beside.
alignas(65536) char untouched_static_storage[8 * 65536];
int initialised_static_value = 0x5A5A;

TEST(HostMemory, PopulatingMakesWholePagesPresentAndKeepsWhatTheyHold) {
    if (!kernel_populates()) GTEST_SKIP() << "the kernel maps no range in one call";
    const size_t page = size_t(getpagesize());
    auto* p = static_cast<char*>(
        mmap(nullptr, 8 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(p, MAP_FAILED);
    p[2 * page + 7] = 'x';
    // A range that starts and ends inside pages takes those whole pages.
    host_populate(p + page + 100, 3 * page);
    const std::vector<bool> want = {false, true, true, true, true, false, false, false};
    EXPECT_EQ(pages_present(p, 8), want);
    EXPECT_EQ(p[2 * page + 7], 'x');
    EXPECT_EQ(p[page + 99], 0);
    host_populate(p, 0);  // nothing
    EXPECT_FALSE(pages_present(p, 1)[0]);
    munmap(p, 8 * page);

    // The program's zero-initialised storage is present after the start's
    // call, and its data keep their values.
    const size_t n = sizeof untouched_static_storage / page;
    const std::vector<bool> before = pages_present(untouched_static_storage, n);
    host_populate_program();
    EXPECT_EQ(pages_present(untouched_static_storage, n), std::vector<bool>(n, true))
        << "present before: " << std::count(before.begin(), before.end(), true) << " of " << n;
    EXPECT_EQ(untouched_static_storage[0], 0);
    EXPECT_EQ(untouched_static_storage[sizeof untouched_static_storage - 1], 0);
    EXPECT_EQ(initialised_static_value, 0x5A5A);
}

// What a function run on a thread of its own saw of its stack.
struct StackSeen {
    size_t reported = 0;        // host_thread_stack_size on the thread
    char* first_frame = nullptr;
    bool top_present = false;   // a page below the first frame, not yet used
    bool deep_ok = false;       // a recursion through most of the stack
};

// Uses about `bytes` of stack below its caller.
size_t recurse(size_t bytes) {
    volatile char pad[4096];
    pad[0] = char(bytes);
    return bytes <= sizeof pad ? pad[0] : recurse(bytes - sizeof pad) + pad[0];
}

TEST(HostThread, TheThreadGetsTheStackAskedForItsTopPresentAndGoneAfterTheJoin) {
    constexpr size_t kStack = 4 << 20;
    StackSeen seen;
    ASSERT_TRUE(host_run_on_thread(kStack, [](void* p) {
        auto* s = static_cast<StackSeen*>(p);
        char here;
        s->reported = host_thread_stack_size();
        s->first_frame = &here;
        const size_t page = size_t(getpagesize());
        char* page_of_here = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(&here) & ~(page - 1));
        // Two pages below the first frame: not yet reached by any call.
        if (kernel_populates()) {
            s->top_present = pages_present(page_of_here - 2 * page, 1)[0];
        } else {
            s->top_present = true;
        }
        s->deep_ok = recurse(kStack * 3 / 4) != size_t(-1);
    }, &seen));
    EXPECT_EQ(seen.reported, kStack);
    EXPECT_TRUE(seen.top_present);
    EXPECT_TRUE(seen.deep_ok);
    EXPECT_EQ(host_thread_stack_size(), 0u) << "the calling thread has no stack of ours";
    // The stack went with the thread: nothing keeps 4 MB for a later one.
    EXPECT_FALSE(host_readable(seen.first_frame, 1));
}

TEST(HostThread, WhatTheFunctionThrowsIsThrownAgainOnTheCaller) {
    EXPECT_THROW(host_run_on_thread(1 << 20, [](void*) { throw std::runtime_error("from the thread"); }, nullptr),
                 std::runtime_error);
    // A size under the thread library's least is raised to it.
    bool ran = false;
    EXPECT_TRUE(host_run_on_thread(1, [](void* p) { *static_cast<bool*>(p) = true; }, &ran));
    EXPECT_TRUE(ran);
}

// A name of this process's own, removed again at the end of each test.
struct ShmName {
    std::string name;
    explicit ShmName(const char* tag) {
        name = "/zvk_test_" + std::string(tag) + "_" + std::to_string(host_pid());
    }
    ~ShmName() { shm_unlink(name.c_str()); }
};

TEST(HostShm, MadeForTheOwnerOnlyWhateverTheUmask) {
    ShmName n("mode");
    mode_t old = umask(0777);  // would leave no permission at all
    shm_view v = host_shm_create(n.name.c_str(), 1204);
    umask(old);
    ASSERT_EQ(v.failed, shm_failure::none);
    ASSERT_NE(v.view, nullptr);
    static_cast<char*>(v.view)[1203] = 7;

    int fd = shm_open(n.name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 1204);
    munmap(v.view, 1204);
}

TEST(HostShm, AStaleObjectOfOursIsMadeAnewAndRemovalIsOnce) {
    ShmName n("stale");
    // Left over from a dead process with our pid: readable by all, with data.
    int fd = shm_open(n.name.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64), 0);
    ASSERT_EQ(write(fd, "old", 3), 3);
    close(fd);

    shm_view v = host_shm_create(n.name.c_str(), 4096);
    ASSERT_EQ(v.failed, shm_failure::none);
    EXPECT_EQ(std::memcmp(v.view, "\0\0\0", 3), 0);  // nothing of the old object
    munmap(v.view, 4096);

    EXPECT_TRUE(host_shm_remove(n.name.c_str()));
    EXPECT_FALSE(host_shm_remove(n.name.c_str()));
}

TEST(HostShm, ABadNameFailsAtCreation) {
    shm_view v = host_shm_create("/no/such/dir/name", 64);
    EXPECT_EQ(v.view, nullptr);
    EXPECT_EQ(v.failed, shm_failure::create);
    EXPECT_NE(v.err, 0);
}

// Objects named for a process that is gone go; those of a live process, of
// this process, of another user and of names without a process id stay.
TEST(HostShm, OrphansOfProcessesThatAreGoneAreRemoved) {
    const std::string prefix = "/zvk_test_orphans_" + std::to_string(host_pid()) + "_";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    long pid_max = 0;
    if (FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
        if (std::fscanf(f, "%ld", &pid_max) != 1) pid_max = 0;
        std::fclose(f);
    }
    ASSERT_GT(pid_max, 0);
    struct Case {
        std::string tail;
        bool theirs;  // made another user's (needs root)
        bool gone;    // removed by the sweep
    };
    const Case cases[] = {
        {std::to_string(child), false, true},          // a process that ended
        {std::to_string(pid_max + 1), false, true},    // an id no process can have
        {std::to_string(host_pid()), false, false},    // this process
        {std::to_string(getppid()), false, false},     // a live process
        {std::to_string(pid_max + 2), true, false},    // another user's
        {"", false, false},
        {"12x", false, false},
        {"0", false, false},
    };
    const bool root = geteuid() == 0;
    int want = 0;
    std::vector<std::string> made;
    for (const Case& c : cases) {
        if (c.theirs && !root) continue;
        std::string name = prefix + c.tail;
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        if (c.theirs) EXPECT_EQ(fchown(fd, 65534, 65534), 0);
        close(fd);
        made.push_back(name);
        if (c.gone) ++want;
    }
    EXPECT_EQ(host_shm_remove_orphans(prefix.c_str()), want);
    size_t i = 0;
    for (const Case& c : cases) {
        if (c.theirs && !root) continue;
        const std::string& name = made[i++];
        int fd = shm_open(name.c_str(), O_RDONLY, 0);
        EXPECT_EQ(fd < 0, c.gone) << name;
        if (fd >= 0) close(fd);
        shm_unlink(name.c_str());
    }
}

// The mutex in a shared file keeps another process out while it holds it,
// and a holder that dies holding it leaves it usable, the next taker told.
TEST(HostShm, AFileMutexExcludesAnotherProcessAndOutlivesAHolderThatDies) {
    char dir[] = "/tmp/shmmutexXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/m";
    shm_file f = host_shm_file_attach(path.c_str(), 4096);
    ASSERT_NE(f.view, nullptr);
    char* base = static_cast<char*>(f.view);
    void* mu = base + 1024;
    volatile char* gone = base + 8;   // set by the child just before it ends
    ASSERT_TRUE(host_shm_mutex_ready(f, mu));
    // A second attach finds it made and leaves it as it is.
    shm_file g = host_shm_file_attach(path.c_str(), 4096);
    ASSERT_NE(g.view, nullptr);
    ASSERT_TRUE(host_shm_mutex_ready(g, static_cast<char*>(g.view) + 1024));
    host_shm_file_detach(&g);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        shm_file c = host_shm_file_attach(path.c_str(), 4096);
        if (!c.view || host_shm_mutex_lock(static_cast<char*>(c.view) + 1024) != shm_lock::taken) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        usleep(100 * 1000);
        static_cast<volatile char*>(c.view)[8] = 1;
        _exit(0);   // ends holding it
    }
    close(ready[1]);
    char x;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    close(ready[0]);
    EXPECT_EQ(host_shm_mutex_lock(mu), shm_lock::holder_died);
    EXPECT_EQ(*gone, 1);
    host_shm_mutex_unlock(mu);
    EXPECT_EQ(host_shm_mutex_lock(mu), shm_lock::taken);
    host_shm_mutex_unlock(mu);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    host_shm_file_detach(&f);
    std::remove(path.c_str());
    rmdir(dir);
}

// A shared file that is not our own regular file (planted by another user
// who may write the folder) is refused with the reason, before and at the
// attach, and nothing is made through a link; our own file is taken.
TEST(HostShm, AFileThatIsNotOurOwnRegularFileIsRefusedWithTheReason) {
    char dir[] = "/tmp/shmplantXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/t.lck", target = std::string(dir) + "/target";
    struct plant_case {
        const char* name;
        int (*make)(const std::string& path, const std::string& target);
        const char* why;   // null: taken
    };
    const plant_case cases[] = {
        {"nothing there", [](const std::string&, const std::string&) { return 0; }, nullptr},
        {"a file of ours", [](const std::string& p, const std::string&) { return close(creat(p.c_str(), 0666)); },
         nullptr},
        {"a link to nowhere", [](const std::string& p, const std::string& t) { return symlink(t.c_str(), p.c_str()); },
         "is a symbolic link"},
        {"a folder", [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0700); },
         "is not a regular file"},
        {"a pipe", [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0600); },
         "is not a regular file"},
        {"another user's file open to all",
         [](const std::string& p, const std::string&) {
             if (geteuid() != 0) return -2;
             int fd = creat(p.c_str(), 0666);
             if (fd < 0 || fchmod(fd, 0666) != 0 || fchown(fd, 65534, 65534) != 0) return -1;
             return close(fd);
         },
         "belongs to another user"},
    };
    for (const plant_case& c : cases) {
        SCOPED_TRACE(c.name);
        int made = c.make(path, target);
        if (made == -2) continue;   // another user needs root
        ASSERT_EQ(made, 0);
        const char* before = host_shm_file_refusal(path.c_str());
        shm_file f = host_shm_file_attach(path.c_str(), 4096);
        if (c.why) {
            EXPECT_STREQ(before, c.why);
            EXPECT_EQ(f.view, nullptr);
            EXPECT_STREQ(f.why, c.why);
        } else {
            EXPECT_EQ(before, nullptr);
            EXPECT_NE(f.view, nullptr);
            EXPECT_EQ(f.why, nullptr);
        }
        host_shm_file_detach(&f);
        EXPECT_NE(access(target.c_str(), F_OK), 0) << "made through the link";
        if (rmdir(path.c_str()) != 0) unlink(path.c_str());
    }
    rmdir(dir);
}

TEST(Wake, APostBeforeTheWaitIsTakenOnce) {
    while (wake_take()) {}
    wake_post();
    EXPECT_TRUE(wake_take());
    EXPECT_FALSE(wake_take());
    // A post from another thread ends a poll early.
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wake_post();
    });
    auto t0 = steady::now();
    while (!wake_take()) wake_poll(2000);
    poster.join();
    EXPECT_LT(steady::now() - t0, std::chrono::milliseconds(1500));
}

TEST(Wake, TimedWaitCountsWholeSecondsAndTheStopWordCutsItShort) {
    struct Case {
        int seconds;
        int stop_at_start;
        int left;
    } cases[] = {
        {0, 0, 0},  // nothing to wait
        {-3, 0, 0},
        {5, 1, 5},  // stopped before it began: nothing waited
    };
    for (const Case& c : cases) {
        volatile int stop = c.stop_at_start;
        auto t0 = steady::now();
        EXPECT_EQ(wake_timed_wait(c.seconds, &stop), c.left) << c.seconds;
        EXPECT_LT(steady::now() - t0, std::chrono::milliseconds(200)) << c.seconds;
    }

    auto t0 = steady::now();
    EXPECT_EQ(wake_timed_wait(1, nullptr), 0);
    EXPECT_GE(steady::now() - t0, std::chrono::milliseconds(900));

    // Stopped by another thread after a moment: the seconds not waited come back.
    volatile int stop = 0;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        stop = 1;
    });
    t0 = steady::now();
    EXPECT_EQ(wake_timed_wait(10, &stop), 10);
    stopper.join();
    EXPECT_LT(steady::now() - t0, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace zvk

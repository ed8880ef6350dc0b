// The host file layer: buffered byte routines against a model of the file,
// system calls per buffer, host error numbers, share modes, volume-group
// names and the invalid function.
#include "devices/hostfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/host.h"
#include "platform/host_file.h"
#include "platform/ui_alert.h"

namespace zvk {
namespace {

constexpr uint32_t kRead = HOST_GENERIC_READ;
constexpr uint32_t kWrite = HOST_GENERIC_WRITE;
constexpr uint32_t kReadWrite = HOST_GENERIC_READ | HOST_GENERIC_WRITE;
constexpr uint32_t kShareAll = HOST_SHARE_READ | HOST_SHARE_WRITE;

// The alert handler is a plain function pointer and cannot capture a fixture, so the texts are
// gathered in a global. SetUp empties it before each test, which lets a test count on its own
// alerts alone.
std::vector<std::string> g_alerts;
void record_alert(const char* text, const char*) { g_alerts.push_back(text); }

// The alert handler and the injected I/O faults belong to the whole process, not to one handle, so
// the fixture sets the handler up and puts both back around each test. The files live in a new
// folder per test, so fixed names such as out.txt cannot meet another run's files.
class HostFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk_hostfile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // mkdtemp makes the folder with mode 0700. The permission test opens a file here as user
        // 65534, who has to be able to pass through the folder; otherwise the refusal would come
        // from the folder and say nothing about the file's own mode.
        chmod(dir_.c_str(), 0755);
        g_alerts.clear();
        previous_alert_ = ui_set_alert_handler(record_alert);
    }
    void TearDown() override {
        // A failed ASSERT leaves a test at once, before its own clearing call. Clearing here as
        // well keeps an armed fault from failing the reads and writes of the next test.
        host_io_clear_faults();
        ui_set_alert_handler(previous_alert_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file is closed before put returns. Any earlier content of the file is replaced.
    void put(const char* name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Reads through a stream of its own, so it sees what has reached the system and not what still
    // waits in an hfile's buffer. The write tests rely on that difference. A file that cannot be
    // opened also gives an empty string.
    std::string get(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The last argument, 1, asks for a buffered record; CreationDispositions checks that such a
    // handle has the flags HF_BUFFERED. Sharing is left fully open so that this handle conflicts
    // only with a handle that itself denies something.
    hfile* open_rw(const char* name, uint32_t disposition = HOST_OPEN_ALWAYS) const {
        return ntFOpen(path(name).c_str(), kReadWrite, kShareAll, disposition, HOST_ATTR_NORMAL, 1);
    }

    std::string dir_;
    ui_alert_fn previous_alert_ = nullptr;
};

// The i / 13 term shifts the letters every 13 bytes, so the text repeats only after 338 bytes.
// Bytes 2048 apart always differ, by 11 or 12 letters modulo 26, so a buffer loaded from the wrong
// block cannot pass for the right one. For example, byte 0 is 'a' and byte 13 is (91 + 1) % 26 =
// 14, 'o'.
std::string pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 13) % 26);
    return s;
}

TEST_F(HostFile, ByteReadsTouchTheSystemOncePerBuffer) {
    const std::string content = pattern(5000);
    put("in.txt", content);
    hfile* f = ntFOpen(path("in.txt").c_str(), kRead, kShareAll, HOST_OPEN_EXISTING,
                       HOST_FLAG_SEQUENTIAL_SCAN, 1);
    ASSERT_NE(f, nullptr);
    uint64_t reads0 = host_io_calls(host_io_op::read);
    std::string got;
    std::vector<size_t> read_at;  // byte index at which a system read happened
    for (;;) {
        // The counter is sampled around every single byte, and got.size() is still the index of
        // the byte being asked for. The list therefore shows where in the file each refill
        // happened, not just how many there were.
        uint64_t before = host_io_calls(host_io_op::read);
        int c = ntFGetc(f);
        if (host_io_calls(host_io_op::read) != before) read_at.push_back(got.size());
        if (c < 0) {
            EXPECT_EQ(c, -1);
            break;
        }
        got.push_back(char(c));
        EXPECT_EQ(f->position, int64_t(got.size()));
    }
    EXPECT_EQ(got, content);
    // 5000 bytes are two full buffers of 2048 and a rest of 904. The read at 4096 brings that
    // rest, and the one at index 5000 finds the end of the file, which makes four system reads for
    // 5001 calls.
    EXPECT_EQ(read_at, (std::vector<size_t>{0, 2048, 4096, 5000}));
    EXPECT_EQ(host_io_calls(host_io_op::read) - reads0, 4u);
    EXPECT_EQ(ntFGetc(f), -1);
    EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);
}

TEST_F(HostFile, ByteWritesGoOutWhenTheBufferIsFullAndAtFlushSeekOrClose) {
    enum Finish { kFlush, kSeek, kClose };
    for (Finish finish : {kFlush, kSeek, kClose}) {
        hfile* f = ntFOpen(path("out.txt").c_str(), kWrite, kShareAll, HOST_CREATE_ALWAYS,
                           HOST_ATTR_NORMAL, 1);
        ASSERT_NE(f, nullptr);
        // One byte more than the buffer holds: 2048 bytes fill it without any system write, and
        // byte 2049 needs room and pushes them out. That last byte is then pending, and each way
        // of finishing has to deliver it.
        const std::string content = pattern(2049);
        uint64_t writes0 = host_io_calls(host_io_op::write);
        for (size_t i = 0; i < 2048; ++i) ASSERT_EQ(ntFPutc(content[i], f), (unsigned char)content[i]);
        EXPECT_EQ(host_io_calls(host_io_op::write), writes0);
        EXPECT_EQ(get("out.txt"), "");
        ntFPutc(content[2048], f);
        EXPECT_EQ(host_io_calls(host_io_op::write), writes0 + 1);
        EXPECT_EQ(get("out.txt"), content.substr(0, 2048));
        switch (finish) {
            case kFlush: EXPECT_EQ(ntFFlush(f), 0); break;
            // A move of 0 from the current position goes nowhere, yet it still has to write the
            // pending byte. The result is the position, 2049, which counts that byte.
            case kSeek: EXPECT_EQ(ntFSeek(f, 0, 1), 2049); break;
            case kClose:
                EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);
                // Closing frees the record, so the pointer is dropped to keep the common close
                // after the switch from using it again.
                f = nullptr;
                break;
        }
        EXPECT_EQ(get("out.txt"), content) << "finish " << finish;
        if (f) ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE);
    }
}

// Random mixes of every buffered and direct operation, checked step by step
// against a string holding what the file must contain.
TEST_F(HostFile, MixedOperationsMatchAModelAcrossBufferBoundaries) {
    // The seeds are fixed and std::mt19937 gives the same sequence everywhere, so the seed and
    // step named in a failure are enough to repeat it.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::string model = pattern(5000);
        put("mix.bin", model);
        hfile* f = open_rw("mix.bin", HOST_OPEN_EXISTING);
        ASSERT_NE(f, nullptr);
        std::mt19937 rng(seed);
        int64_t pos = 0;
        // Picks an offset within span bytes of 0, 2048, 4096 or 6144, where buffer handling is
        // most likely to go wrong. With span 40 and base 2048 the result lies in 2008 to 2088;
        // below 0 it is cut to 0. Offsets around 6144 lie past the initial 5000 bytes, so gaps
        // after the end are tried too.
        auto near_boundary = [&](int64_t span) {
            int64_t base = int64_t(rng() % 4) * 2048;
            return std::max<int64_t>(0, base + int64_t(rng() % (2 * span + 1)) - span);
        };
        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            switch (rng() % 8) {
                case 0:
                case 1: {  // runs of single bytes in
                    for (int n = int(rng() % 300); n > 0; --n) {
                        // At or past the end the model's position stays where it is and -1 is
                        // wanted, so a failed byte read must not move the file's position either.
                        // The cast keeps bytes above 127 from being taken for negative results.
                        int want = pos < int64_t(model.size()) ? (unsigned char)model[size_t(pos++)] : -1;
                        ASSERT_EQ(ntFGetc(f), want);
                    }
                    break;
                }
                case 2:
                case 3: {  // runs of single bytes out
                    for (int n = int(rng() % 300); n > 0; --n) {
                        char c = char('A' + rng() % 26);
                        ASSERT_EQ(ntFPutc(c, f), (unsigned char)c);
                        // An earlier seek may have left the position past the end. The gap is
                        // filled with zero bytes, as the system does for a hole: writing at 6100
                        // in a file of 5000 makes the model 6101 bytes long.
                        if (pos >= int64_t(model.size())) model.resize(size_t(pos) + 1, '\0');
                        model[size_t(pos++)] = c;
                    }
                    break;
                }
                case 4: {  // seek from any origin
                    int origin = int(rng() % 3);
                    int64_t target = near_boundary(40);
                    int64_t base = origin == 0 ? 0 : origin == 1 ? pos : int64_t(model.size());
                    // The target is absolute and the distance is worked out from the origin: from
                    // position 3000 to 2060 with origin 1 it is -940. For origin 2 the model's
                    // size includes bytes still in the buffer, so the layer has to count them as
                    // part of the file.
                    ASSERT_EQ(ntFSeek(f, target - base, origin), target);
                    pos = target;
                    break;
                }
                case 5: {  // direct read at the current position
                    char buf[3000];
                    uint32_t len = rng() % 3000;
                    // The position can lie past the end, where the difference is negative; the cut
                    // to 0 makes such a read expect 0 bytes. The check of want below is needed for
                    // the same case, because substr throws when its start is past the end of the
                    // string.
                    int64_t avail = std::max<int64_t>(0, int64_t(model.size()) - pos);
                    int want = int(std::min<int64_t>(len, avail));
                    ASSERT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, buf, len, 0, 0, HF_REQ_HOSTFILE, HF_READ), want);
                    if (want > 0) {
                        ASSERT_EQ(std::string(buf, size_t(want)), model.substr(size_t(pos), size_t(want)));
                    }
                    pos += want;
                    break;
                }
                case 6: {  // direct write at an explicit offset
                    int64_t at = near_boundary(30);
                    std::string data = pattern(rng() % 100);
                    // The model applies operations in the order of the calls, so bytes put earlier
                    // and still pending must not land on top of this data later. Bytes read ahead
                    // before this write must not be handed out afterwards where it has changed
                    // them.
                    ASSERT_EQ(ntFIO(f, uint32_t(at), 0, data.data(), uint32_t(data.size()), 0, 0,
                                    HF_REQ_HOSTFILE, HF_WRITE),
                              int(data.size()));
                    if (at + int64_t(data.size()) > int64_t(model.size())) model.resize(size_t(at) + data.size(), '\0');
                    model.replace(size_t(at), data.size(), data);
                    pos = at + int64_t(data.size());
                    break;
                }
                case 7: ASSERT_EQ(ntFFlush(f), 0); break;
            }
            // Comparing the position after every step catches a slip at the operation that caused
            // it. The content is compared only after the close, since until then part of it may
            // still be in the buffer.
            ASSERT_EQ(f->position, pos);
        }
        ASSERT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);
        ASSERT_EQ(get("mix.bin"), model) << "seed " << seed;
    }
}

TEST_F(HostFile, SeekEdges) {
    hfile* f = open_rw("seek.txt", HOST_CREATE_ALWAYS);
    ASSERT_NE(f, nullptr);
    // Ten bytes are far below a full buffer, so all of them are pending. That makes the write
    // counter and write_next usable as signs of whether a seek has touched them.
    for (char c : std::string("0123456789")) ntFPutc(c, f);
    uint64_t writes0 = host_io_calls(host_io_op::write);

    // A bad origin changes nothing: pending output stays pending.
    EXPECT_EQ(ntFSeek(f, 0, 3), -1);
    EXPECT_EQ(f->position, 10);
    EXPECT_EQ(host_io_calls(host_io_op::write), writes0);
    EXPECT_NE(f->write_next, nullptr);

    // Before the start of the file: refused, position kept.
    EXPECT_EQ(ntFSeek(f, -11, 1), -1);
    EXPECT_EQ(f->last_error, HERR_NEGATIVE_SEEK);
    EXPECT_EQ(f->position, 10);

    // The end counts the output still in the buffer.
    EXPECT_EQ(ntFSeek(f, 0, 0), 0);
    EXPECT_EQ(ntFSeek(f, 0, 2), 10);
    ntFPutc('Z', f);
    // With the buffered 'Z' the file has 11 bytes, so -3 from the end is 8. A result of 7 would
    // mean that only the 10 bytes already written were counted. The byte read next also checks the
    // change from writing to reading on one handle.
    EXPECT_EQ(ntFSeek(f, -3, 2), 8);
    EXPECT_EQ(ntFGetc(f), '8');
    EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);
    EXPECT_EQ(get("seek.txt"), "0123456789Z");
}

TEST_F(HostFile, OffsetsAboveFourGigabytes) {
    hfile* f = open_rw("big.bin", HOST_CREATE_ALWAYS);
    ASSERT_NE(f, nullptr);
    char out[] = "far";
    // The offset comes in two halves, low then high: 5 and 1 mean 2^32 + 5, and three bytes leave
    // the position at 2^32 + 8. If the high half were lost the text would land at offset 5, and
    // the later reads with high half 1 would not be tested by it.
    ASSERT_EQ(ntFIO(f, 5, 1, out, 3, 0, 0, HF_REQ_DATABASE, HF_WRITE), 3);
    EXPECT_EQ(f->position, (int64_t(1) << 32) + 8);
    char in[4] = {};
    EXPECT_EQ(ntFIO(f, 5, 1, in, 3, 0, 0, HF_REQ_DATABASE, HF_READ), 3);
    EXPECT_STREQ(in, "far");
    // Nothing was ever written at the start, so the hole reads as zero bytes. They are compared as
    // a string of explicit length, because a C string comparison would stop at the first zero.
    EXPECT_EQ(ntFIO(f, 0, 0, in, 3, 0, 0, HF_REQ_DATABASE, HF_READ), 3);
    EXPECT_EQ(std::string(in, 3), std::string(3, '\0'));
    // Reading at the end of the file is 0 bytes, not a failure.
    EXPECT_EQ(ntFIO(f, 8, 1, in, 3, 0, 0, HF_REQ_DATABASE, HF_READ), 0);
    EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_DATABASE, HF_CLOSE), 0);
}

TEST_F(HostFile, OpenFailuresGiveHostErrorNumbers) {
    put("exists.txt", "x");
    mkdir(path("sub").c_str(), 0755);
    struct Case {
        std::string name;
        uint32_t access, disposition, expected;
    } cases[] = {
        {path("missing.txt"), kRead, HOST_OPEN_EXISTING, HERR_FILE_NOT_FOUND},
        {path("nodir/missing.txt"), kRead, HOST_OPEN_EXISTING, HERR_PATH_NOT_FOUND},
        {path("nodir/new.txt"), kReadWrite, HOST_CREATE_ALWAYS, HERR_PATH_NOT_FOUND},
        {path("exists.txt/x"), kRead, HOST_OPEN_EXISTING, HERR_PATH_NOT_FOUND},
        {"", kRead, HOST_OPEN_EXISTING, HERR_PATH_NOT_FOUND},
        {path("sub"), kRead, HOST_OPEN_EXISTING, HERR_ACCESS_DENIED},
        {path("sub"), kReadWrite, HOST_OPEN_ALWAYS, HERR_ACCESS_DENIED},
        {path("exists.txt"), kReadWrite, HOST_CREATE_NEW, HERR_FILE_EXISTS},
        {path("exists.txt"), kRead, HOST_TRUNCATE_EXISTING, HERR_INVALID_PARAMETER},
        {path("exists.txt"), kRead, 9, HERR_INVALID_PARAMETER},
        {"***VG1x", kRead, HOST_OPEN_EXISTING, HERR_FILE_NOT_FOUND},
        {"***VG1.", kRead, HOST_OPEN_EXISTING, HERR_FILE_NOT_FOUND},
        {"***VG123.0", kRead, HOST_OPEN_EXISTING, HERR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Clearing the error first means that the number found afterwards was set by this open and
        // is not left over from the case before.
        host_set_last_error(0);
        EXPECT_EQ(ntFOpen(c.name.c_str(), c.access, kShareAll, c.disposition, 0, 1), nullptr) << c.name;
        EXPECT_EQ(host_last_error(), c.expected) << c.name;
    }
    // Several of the refused opens aim at this file with dispositions that create or truncate. Its
    // content shows that the refusal came before any change.
    EXPECT_EQ(get("exists.txt"), "x");
}

TEST_F(HostFile, OpenWithoutPermissionIsAccessDenied) {
    put("secret.txt", "s");
    chmod(path("secret.txt").c_str(), 0);
    // Root passes every permission check: try as an ordinary user in a child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to go first: once the user is no longer root the process may not change
        // its group. Exit status 100 means that the change failed and 101 that the file opened
        // after all; other values are the error number, which fits in the 8 bits of an exit
        // status.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        hfile* f = ntFOpen(path("secret.txt").c_str(), kRead, kShareAll, HOST_OPEN_EXISTING, 0, 1);
        // _exit skips the fixture's TearDown and the exit handlers, so the child neither removes
        // the folder its parent still uses nor prints test output a second time.
        _exit(f ? 101 : int(host_last_error()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(HERR_ACCESS_DENIED));
}

TEST_F(HostFile, CreationDispositions) {
    struct Case {
        bool exists;
        uint32_t disposition;
        const char* content_after;   // null: the open fails
        uint32_t last_error;
    } cases[] = {
        {false, HOST_CREATE_NEW, "", 0},
        {false, HOST_CREATE_ALWAYS, "", 0},
        {true, HOST_CREATE_ALWAYS, "", HERR_ALREADY_EXISTS},
        {false, HOST_OPEN_EXISTING, nullptr, HERR_FILE_NOT_FOUND},
        {true, HOST_OPEN_EXISTING, "old", 0},
        {false, HOST_OPEN_ALWAYS, "", 0},
        {true, HOST_OPEN_ALWAYS, "old", HERR_ALREADY_EXISTS},
        {false, HOST_TRUNCATE_EXISTING, nullptr, HERR_FILE_NOT_FOUND},
        {true, HOST_TRUNCATE_EXISTING, "", 0},
    };
    for (const Case& c : cases) {
        std::remove(path("d.txt").c_str());
        if (c.exists) put("d.txt", "old");
        hfile* f = open_rw("d.txt", c.disposition);
        // The error is read before any other call can replace it. A successful open also sets it:
        // the existing file opened with HOST_OPEN_EXISTING expects 0 although the case before it
        // failed with HERR_FILE_NOT_FOUND and nothing here resets the number.
        EXPECT_EQ(host_last_error(), c.last_error) << c.disposition << " " << c.exists;
        if (c.content_after == nullptr) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        // The record keeps an error of its own, which starts as HF_NO_ERROR_YET even when the open
        // has just left HERR_ALREADY_EXISTS in the general last error.
        EXPECT_EQ(f->last_error, HF_NO_ERROR_YET);
        EXPECT_EQ(f->flags, HF_BUFFERED);
        EXPECT_EQ(get("d.txt"), c.content_after);
        ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE);
    }
}

TEST_F(HostFile, ShareModesRefuseConflictingHandles) {
    put("s.dat", "keep");
    // The check runs both ways: the second's access must be allowed by the first's share mode, and
    // the first's access by the second's. In the fourth case the first lets others read, but the
    // second shares reading only while the first already holds write access, so it is refused.
    struct Case {
        uint32_t access1, share1, access2, share2;
        bool second_opens;
    } cases[] = {
        {kRead, HOST_SHARE_READ, kRead, HOST_SHARE_READ, true},
        {kReadWrite, HOST_SHARE_READ, kReadWrite, HOST_SHARE_READ, false},  // writer vs. deny-write
        {kReadWrite, HOST_SHARE_READ, kRead, kShareAll, true},
        {kReadWrite, HOST_SHARE_READ, kRead, HOST_SHARE_READ, false},       // second denies the first's writing
        {kRead, HOST_SHARE_READ, kReadWrite, kShareAll, false},
        {kRead, 0, kRead, kShareAll, false},
        {kReadWrite, kShareAll, kReadWrite, kShareAll, true},
        {kWrite, kShareAll, kRead, HOST_SHARE_WRITE, true},
        {kWrite, kShareAll, kWrite, HOST_SHARE_READ, false},
    };
    for (const Case& c : cases) {
        hfile* first = ntFOpen(path("s.dat").c_str(), c.access1, c.share1, HOST_OPEN_EXISTING, 0, 0);
        ASSERT_NE(first, nullptr);
        hfile* second = ntFOpen(path("s.dat").c_str(), c.access2, c.share2, HOST_OPEN_EXISTING, 0, 0);
        EXPECT_EQ(second != nullptr, c.second_opens)
            << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
        if (second) {
            ntFIO(second, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE);
        } else {
            EXPECT_EQ(host_last_error(), HERR_SHARING_VIOLATION);
        }
        ntFIO(first, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE);
        // Once the first is closed the second is free to open.
        second = ntFOpen(path("s.dat").c_str(), c.access2, c.share2, HOST_OPEN_EXISTING, 0, 0);
        // This also shows that a refused open leaves no claim on the file behind, since the same
        // request succeeds as soon as the first handle is gone.
        ASSERT_NE(second, nullptr);
        ntFIO(second, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE);
    }
    // A refused CREATE_ALWAYS leaves the protected file whole.
    hfile* guard = ntFOpen(path("s.dat").c_str(), kRead, HOST_SHARE_READ, HOST_OPEN_EXISTING, 0, 0);
    ASSERT_NE(guard, nullptr);
    // HOST_CREATE_ALWAYS empties an existing file, so the share check has to come before the
    // truncation. Otherwise the open would be refused with the content already lost.
    EXPECT_EQ(open_rw("s.dat", HOST_CREATE_ALWAYS), nullptr);
    EXPECT_EQ(host_last_error(), HERR_SHARING_VIOLATION);
    EXPECT_EQ(get("s.dat"), "keep");
    ntFIO(guard, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE);
}

TEST_F(HostFile, VolumeGroupNamesReachTheGroupsHandles) {
    put("vol.dat", "BLOCKDATA");
    host_handle vol = host_file_open(path("vol.dat").c_str(), kReadWrite, kShareAll, HOST_OPEN_EXISTING, 0);
    ASSERT_NE(vol, HOST_NO_HANDLE);
    // Group 1, file 0 is what the name ***VG1.0 stands for. A record opened by that name borrows
    // this handle instead of opening a file, so the test stays its owner and must close it itself.
    hf_vg_register(1, 0, vol);

    hfile* f = ntFOpen("***VG1.0", kRead, kShareAll, HOST_OPEN_EXISTING, HOST_FLAG_OVERLAPPED, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->handle, vol);
    EXPECT_EQ(f->flags, HF_SHARED);
    char buf[6] = {};
    EXPECT_EQ(ntFIO(f, 5, 0, buf, 4, 0, 0, HF_REQ_HOSTFILE, HF_READ), 4);
    EXPECT_STREQ(buf, "DATA");
    EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);
    // The group's file is still open.
    uint32_t done = 0;
    EXPECT_TRUE(host_file_read_at(vol, 0, buf, 5, &done));
    EXPECT_EQ(std::string(buf, done), "BLOCK");

    // A name of another group, or after the group let go of its file, is an
    // ordinary file name: here one that exists in the current directory.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // These names have no folder part and are looked up in the current directory. That directory
    // is shared by the whole process, so it is put back before the test ends and the folder is
    // removed.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    put("***VG40.0", "plain");
    put("***VG1.0", "plain too");
    struct Case {
        const char* name;
        const char* content;  // null: not found
    } cases[] = {{"***VG40.0", "plain"}, {"***VG1.1", nullptr}, {"***VG1.0x", nullptr}};
    hf_vg_forget_group(1);
    for (const Case& c : cases) {
        hfile* h = ntFOpen(c.name, kRead, kShareAll, HOST_OPEN_EXISTING, 0, 1);
        if (!c.content) {
            EXPECT_EQ(h, nullptr) << c.name;
            EXPECT_EQ(host_last_error(), HERR_FILE_NOT_FOUND) << c.name;
            continue;
        }
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(h->flags, HF_BUFFERED);
        char text[16] = {};
        EXPECT_EQ(ntFIO(h, 0, 0, text, sizeof text - 1, 0, 0, HF_REQ_HOSTFILE, HF_READ), int(strlen(c.content)));
        EXPECT_STREQ(text, c.content);
        ntFIO(h, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE);
    }
    hfile* h = ntFOpen("***VG1.0", kRead, kShareAll, HOST_OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, nullptr);
    // vol is still open here, so its handle value cannot have been given out again and a different
    // value proves that the file itself was opened. Closing vol earlier would make this comparison
    // meaningless.
    EXPECT_NE(h->handle, vol);
    ntFIO(h, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(host_file_close(vol));

    // A registered handle that is no longer valid: invalid handle (6).
    hf_vg_register(2, 3, 9999);
    hfile* stale = ntFOpen("***VG2.3", kRead, kShareAll, HOST_OPEN_EXISTING, 0, 0);
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(ntFIO(stale, 0, 0, buf, 1, 0, 0, HF_REQ_DATABASE, HF_READ), -1);
    EXPECT_EQ(stale->last_error, HERR_INVALID_HANDLE);
    ntFIO(stale, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_DATABASE, HF_CLOSE);
    hf_vg_register(2, 3, HOST_NO_HANDLE);
}

TEST_F(HostFile, InvalidFunctionIsLoggedAndRaised) {
    hfile* f = open_rw("inv.txt", HOST_CREATE_ALWAYS);
    ASSERT_NE(f, nullptr);
    ntFPutc('p', f);
    for (int function : {7, 0, -1}) {
        // The logged text includes the last error, so it is set to a known 0 to make the whole
        // alert comparable.
        host_set_last_error(0);
        try {
            ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, function);
            ADD_FAILURE() << "no error for function " << function;
        } catch (const MError& e) {
            EXPECT_EQ(e.cls, 0);
            EXPECT_EQ(e.code, 10007);
            EXPECT_EQ(e.extra, std::to_string(function));
        }
    }
    ASSERT_EQ(g_alerts.size(), 3u);
    EXPECT_EQ(g_alerts[0], "System error: ntFIO: Invalid function code, code=10007, GetLastError=0, job=0\n");
    // Pending output was written out before the function was looked at.
    EXPECT_EQ(get("inv.txt"), "p");
    EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);
}

TEST_F(HostFile, FailuresAreReportedByResult) {
    // Disk full on a real device.
    hfile* full = ntFOpen("/dev/full", kWrite, kShareAll, HOST_OPEN_EXISTING, 0, 0);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(ntFIO(full, 0, 0, (void*)"abc", 3, 0, 0, HF_REQ_HOSTFILE, HF_WRITE), -1);
    EXPECT_EQ(full->last_error, HERR_DISK_FULL);
    EXPECT_EQ(ntFIO(full, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);

    // Pending output that cannot be written: every call but close stops at
    // once with -2; close frees the record and reports -2 with the error.
    hfile* f = open_rw("fail.txt", HOST_CREATE_ALWAYS);
    ASSERT_NE(f, nullptr);
    ntFPutc('a', f);
    // The fourth argument keeps the fault in force for every later write, so each call below meets
    // the same undeliverable byte. Without it a fault strikes once, and the next call would write
    // the byte and succeed.
    host_io_fail(host_io_op::write, 1, EIO, true);
    EXPECT_EQ(ntFFlush(f), -1);
    EXPECT_EQ(f->last_error, HERR_IO_DEVICE);
    char buf[4];
    EXPECT_EQ(ntFIO(f, 0, 0, buf, 1, 0, 0, HF_REQ_HOSTFILE, HF_READ), -2);
    EXPECT_EQ(ntFGetc(f), -2);
    EXPECT_EQ(ntFSeek(f, 0, 0), -1);
    EXPECT_EQ(ntFFlushBuf(f), -2);
    // The system close must happen even though the pending byte could not be written, or the
    // handle would leak. The record is gone after the call, so the error is taken from
    // host_last_error and not from f.
    uint64_t closes = host_io_calls(host_io_op::close);
    EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), -2);
    EXPECT_EQ(host_io_calls(host_io_op::close), closes + 1);
    EXPECT_EQ(host_last_error(), HERR_IO_DEVICE);
    host_io_clear_faults();

    // A full buffer that cannot be written makes the next byte fail.
    f = open_rw("fail.txt", HOST_CREATE_ALWAYS);
    for (uint32_t i = 0; i < HF_BUFSIZE; ++i) ntFPutc('b', f);
    host_io_fail(host_io_op::write, 1, ENOSPC);
    // The byte is not taken when the buffer cannot be emptied, and the full buffer is kept for the
    // next try. The caller has to offer the same byte again, and the final content shows a single
    // 'c' after the block.
    EXPECT_EQ(ntFPutc('c', f), -2);
    EXPECT_EQ(f->last_error, HERR_DISK_FULL);
    EXPECT_EQ(ntFPutc('c', f), 'c');  // the fault was once: the buffer went out
    // The seek writes out the pending 'c' but reads nothing, so the armed fault waits for the byte
    // read after it. That read gives -2, which keeps a device error apart from the -1 of the end
    // of the file.
    host_io_fail(host_io_op::read, 1, EIO);
    EXPECT_EQ(ntFSeek(f, 0, 0), 0);
    EXPECT_EQ(ntFGetc(f), -2);
    EXPECT_EQ(ntFGetc(f), 'b');
    // A seek with origin 2 has to ask the system for the file's size, so a failure there fails the
    // seek.
    host_io_fail(host_io_op::size, 1, EIO);
    EXPECT_EQ(ntFSeek(f, 0, 2), -1);
    // No output is pending at this point, yet the flush fails, because ntFFlush passes the request
    // on to the system even with an empty buffer.
    host_io_fail(host_io_op::flush, 1, EIO);
    EXPECT_EQ(ntFFlush(f), -1);
    host_io_fail(host_io_op::close, 1, EIO);
    EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), -2);
    host_io_clear_faults();
    EXPECT_EQ(get("fail.txt"), std::string(HF_BUFSIZE, 'b') + "c");
}

// Opening a FIFO waits for its other end; a bounded open gives up when its
// time is over, and one whose other end is there opens at once.
TEST_F(HostFile, FifoOpensWaitForTheOtherEndOnlyWithinTheirBound) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        uint32_t access, disposition;
        int peer;   // how the test holds the other end: -1 not at all, else open flags
        bool opens;
    } cases[] = {
        {"reader, no writer", kRead, HOST_OPEN_EXISTING, -1, false},
        {"writer, no reader", kWrite, HOST_CREATE_ALWAYS, -1, false},
        {"appending writer, no reader", kWrite, HOST_OPEN_ALWAYS, -1, false},
        {"reader and writer in one", kReadWrite, HOST_OPEN_EXISTING, -1, true},
        {"reader, a writer there", kRead, HOST_OPEN_EXISTING, O_RDWR, true},
        {"writer, a reader there", kWrite, HOST_CREATE_ALWAYS, O_RDONLY | O_NONBLOCK, true},
    };
    for (const Case& c : cases) {
        // The test must take its end without waiting itself. Linux opens a FIFO with O_RDWR at
        // once, and O_RDONLY with O_NONBLOCK does not wait for a writer; O_WRONLY with O_NONBLOCK
        // would fail with no reader there.
        int peer = c.peer < 0 ? -1 : open(fifo.c_str(), c.peer);
        if (c.peer >= 0) ASSERT_GE(peer, 0) << c.what;
        host_set_last_error(0);
        hfile* f = ntFOpenBounded(fifo.c_str(), c.access, kShareAll, c.disposition, 0, 1, 100);
        if (c.opens) {
            EXPECT_NE(f, nullptr) << c.what;
        } else {
            EXPECT_EQ(f, nullptr) << c.what;
            EXPECT_EQ(host_last_error(), HERR_TIMEOUT) << c.what;
        }
        if (f) EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);
        // The other end is closed before the next case, which would otherwise find it and open
        // where a time-out is expected.
        if (peer >= 0) close(peer);
    }
    // A plain file is opened as ever under a bound.
    put("plain.txt", "p");
    // The bound is 0 here and the open still succeeds, so the limit applies to waiting for another
    // end and not to the open as such.
    hfile* f = ntFOpenBounded(path("plain.txt").c_str(), kRead, kShareAll, HOST_OPEN_EXISTING, 0, 1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ntFGetc(f), 'p');
    EXPECT_EQ(ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE), 0);
}

}  // namespace
}  // namespace zvk

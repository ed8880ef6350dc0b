// The two back ends of platform/tape.h: a host tape drive driven through
// the magnetic-tape requests of the host, and a tape image file.
#include "platform/tape.h"

#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mtio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace zvk {

namespace {

// ---- the host tape drive ------------------------------------------------------

// Blocks are written at their own lengths (variable-block mode), so that a
// short last block and 80-byte labels keep their sizes on the tape.
class drive_tape final : public tape_drive {
public:
    drive_tape(int fd, bool read_only) : fd_(fd), read_only_(read_only) {
        mtop op{};
        op.mt_op = MTSETBLK;
        op.mt_count = 0;
        (void)ioctl(fd_, MTIOCTOP, &op);
    }
    ~drive_tape() override { ::close(fd_); }

    tape_rc read(void* buf, uint32_t cap, uint32_t* got) override {
        *got = 0;
        ssize_t n;
        do n = ::read(fd_, buf, cap);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            *got = uint32_t(n);
            return tape_rc::ok;
        }
        if (n == 0) return zero_read();
        if (errno == ENOMEM) return tape_rc::bad_block_length;  // the block was longer than cap
        return failure(errno);
    }

    tape_rc write(const void* buf, uint32_t n) override {
        if (read_only_) return tape_rc::write_protected;
        ssize_t w;
        do w = ::write(fd_, buf, n);
        while (w < 0 && errno == EINTR);
        if (w == ssize_t(n)) return tape_rc::ok;
        if (w >= 0) return tape_rc::end_of_medium;  // a short write: the tape is full
        return failure(errno);
    }

    tape_rc write_mark() override {
        if (read_only_) return tape_rc::write_protected;
        return op(MTWEOF, 1);
    }
    tape_rc space_blocks(int count) override {
        return count < 0 ? op(MTBSR, -count) : count > 0 ? op(MTFSR, count) : tape_rc::ok;
    }
    tape_rc space_marks(int count) override {
        return count < 0 ? op(MTBSF, -count) : count > 0 ? op(MTFSF, count) : tape_rc::ok;
    }
    tape_rc rewind() override { return op(MTREW, 1); }
    tape_rc erase() override {
        if (read_only_) return tape_rc::write_protected;
        return op(MTERASE, 0);  // a count of 0 asks for the short erase
    }
    tape_rc retension() override { return op(MTRETEN, 1); }
    tape_rc end_of_data() override { return op(MTEOM, 1); }
    tape_rc unload() override { return op(MTOFFL, 1); }

    tape_rc status() override {
        mtget g{};
        if (ioctl(fd_, MTIOCGET, &g) < 0) return failure(errno);
        if (!GMT_ONLINE(g.mt_gstat) || GMT_DR_OPEN(g.mt_gstat)) return tape_rc::no_medium;
        if (GMT_BOT(g.mt_gstat)) return tape_rc::load_point;
        return tape_rc::ok;
    }

private:
    int fd_;
    bool read_only_;

    tape_rc op(short code, int count) {
        mtop o{};
        o.mt_op = code;
        o.mt_count = count;
        if (ioctl(fd_, MTIOCTOP, &o) == 0) return tape_rc::ok;
        return failure(errno);
    }

    // A read of 0 bytes: a tape mark, or the end of the recorded data when
    // the drive says so.
    tape_rc zero_read() {
        mtget g{};
        if (ioctl(fd_, MTIOCGET, &g) == 0 && GMT_EOD(g.mt_gstat)) return tape_rc::end_of_data;
        return tape_rc::tape_mark;
    }

    // A failed request: the drive's state tells what was met.
    tape_rc failure(int err) {
        switch (err) {
        case ENOMEDIUM: return tape_rc::no_medium;
        case EROFS:
        case EACCES: return tape_rc::write_protected;
        case ENOSPC: return tape_rc::end_of_medium;
        default: break;
        }
        mtget g{};
        if (ioctl(fd_, MTIOCGET, &g) == 0) {
            if (GMT_EOF(g.mt_gstat)) return tape_rc::tape_mark;
            if (GMT_EOD(g.mt_gstat)) return tape_rc::end_of_data;
            if (GMT_BOT(g.mt_gstat)) return tape_rc::load_point;
            if (GMT_EOT(g.mt_gstat)) return tape_rc::end_of_medium;
            if (!GMT_ONLINE(g.mt_gstat)) return tape_rc::no_medium;
        }
        return tape_rc::other;
    }
};

// ---- the tape image -----------------------------------------------------------
//
// The file starts with an 8-byte header, then holds the tape's entries in
// order; the end of the file is the end of the recorded data.
//
//   header   "ZVKTAPE" and one byte: 'W' writable, 'R' write-protected
//   block    length n (1 to 0xFFFFFF, 32-bit little-endian), n bytes, n again
//   mark     0 (32-bit), 0 again
//
// The length after an entry lets the tape space backwards.  A position is
// the file offset of the next entry; the load point is offset 8.

constexpr char kMagic[7] = {'Z', 'V', 'K', 'T', 'A', 'P', 'E'};
constexpr int64_t kLoadPoint = 8;
constexpr uint32_t kMaxBlock = 0xFFFFFF;

// Where each image was left when it was last closed in this process: like
// a tape in a drive, it is not rewound by closing it.  The file's size and
// change time are kept with the position: an image changed since then by
// anything else starts at its load point.
struct saved_position {
    int64_t pos, size, mtime_sec, mtime_nsec;
};
std::mutex g_positions_mu;
std::map<std::string, saved_position> g_positions;

class image_tape final : public tape_drive {
public:
    image_tape(int fd, bool read_only, std::string path)
        : fd_(fd), read_only_(read_only), path_(std::move(path)) {
        std::lock_guard<std::mutex> lock(g_positions_mu);
        auto it = g_positions.find(path_);
        saved_position now = where();
        if (it != g_positions.end() && it->second.size == now.size &&
            it->second.mtime_sec == now.mtime_sec && it->second.mtime_nsec == now.mtime_nsec &&
            it->second.pos >= kLoadPoint && it->second.pos <= now.size)
            pos_ = it->second.pos;
    }
    ~image_tape() override {
        saved_position now = where();
        ::close(fd_);
        std::lock_guard<std::mutex> lock(g_positions_mu);
        if (now.size >= 0) g_positions[path_] = now;
    }

    tape_rc read(void* buf, uint32_t cap, uint32_t* got) override {
        *got = 0;
        uint32_t n;
        tape_rc rc = entry_at(pos_, &n);
        if (rc != tape_rc::ok) return rc;
        if (n == 0) {
            pos_ += 8;
            return tape_rc::tape_mark;
        }
        uint32_t take = n < cap ? n : cap;
        if (!pread_all(buf, take, pos_ + 4)) return tape_rc::other;
        *got = take;
        pos_ += int64_t(n) + 8;
        return n > cap ? tape_rc::bad_block_length : tape_rc::ok;
    }

    tape_rc write(const void* buf, uint32_t n) override {
        if (read_only_) return tape_rc::write_protected;
        if (n == 0 || n > kMaxBlock) return tape_rc::other;
        uint8_t len[4];
        put32(len, n);
        if (!pwrite_all(len, 4, pos_) || !pwrite_all(buf, n, pos_ + 4) ||
            !pwrite_all(len, 4, pos_ + 4 + n))
            return write_failed();
        pos_ += int64_t(n) + 8;
        return cut();
    }

    tape_rc write_mark() override {
        if (read_only_) return tape_rc::write_protected;
        uint8_t zero[8] = {};
        if (!pwrite_all(zero, 8, pos_)) return write_failed();
        pos_ += 8;
        return cut();
    }

    tape_rc space_blocks(int count) override {
        for (; count > 0; --count) {
            uint32_t n;
            tape_rc rc = entry_at(pos_, &n);
            if (rc != tape_rc::ok) return rc;
            pos_ += int64_t(n) + 8;
            if (n == 0) return tape_rc::tape_mark;
        }
        for (; count < 0; ++count) {
            uint32_t n;
            tape_rc rc = entry_before(pos_, &n);
            if (rc != tape_rc::ok) return rc;
            pos_ -= int64_t(n) + 8;
            if (n == 0) return tape_rc::tape_mark;  // now on the load-point side of the mark
        }
        return tape_rc::ok;
    }

    tape_rc space_marks(int count) override {
        for (; count > 0; --count) {
            for (;;) {
                uint32_t n;
                tape_rc rc = entry_at(pos_, &n);
                if (rc != tape_rc::ok) return rc;
                pos_ += int64_t(n) + 8;
                if (n == 0) break;
            }
        }
        for (; count < 0; ++count) {
            for (;;) {
                uint32_t n;
                tape_rc rc = entry_before(pos_, &n);
                if (rc != tape_rc::ok) return rc;
                pos_ -= int64_t(n) + 8;
                if (n == 0) break;
            }
        }
        return tape_rc::ok;
    }

    tape_rc rewind() override {
        pos_ = kLoadPoint;
        return tape_rc::ok;
    }
    tape_rc erase() override {
        if (read_only_) return tape_rc::write_protected;
        return cut();
    }
    tape_rc retension() override { return rewind(); }
    tape_rc end_of_data() override {
        int64_t size = file_size();
        if (size < 0) return tape_rc::other;
        pos_ = size;
        return tape_rc::ok;
    }
    tape_rc unload() override { return rewind(); }
    tape_rc status() override { return pos_ == kLoadPoint ? tape_rc::load_point : tape_rc::ok; }

private:
    int fd_;
    bool read_only_;
    std::string path_;
    int64_t pos_ = kLoadPoint;

    static void put32(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    static uint32_t get32(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    saved_position where() const {
        struct stat st{};
        if (fstat(fd_, &st) != 0) return {pos_, -1, 0, 0};
        return {pos_, int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
    }

    int64_t file_size() const {
        uint64_t n = 0;
        return host_file_size(fd_, &n) ? int64_t(n) : -1;
    }

    // Whole transfers only: a short read (the end of the file) fails.
    bool pread_all(void* buf, size_t n, int64_t at) const {
        uint32_t done = 0;
        return host_file_read_at(fd_, uint64_t(at), buf, uint32_t(n), &done) && done == n;
    }
    bool pwrite_all(const void* buf, size_t n, int64_t at) const {
        uint32_t done = 0;
        return host_file_write_at(fd_, uint64_t(at), buf, uint32_t(n), &done) && done == n;
    }

    // A block or mark that could not be written whole: the image is cut
    // back to the position, so no torn entry is left behind, and a full
    // file system (or file size limit) is the end of the medium.
    tape_rc write_failed() {
        int e = errno;
        if (ftruncate(fd_, off_t(pos_)) != 0) return tape_rc::other;
        return (e == ENOSPC || e == EFBIG || e == EDQUOT) ? tape_rc::end_of_medium : tape_rc::other;
    }

    // Writing ends the recorded data at the position.
    tape_rc cut() {
        if (ftruncate(fd_, off_t(pos_)) != 0) return tape_rc::other;
        return tape_rc::ok;
    }

    // The length of the entry at p (0 a mark); end_of_data at the end of
    // the file, other for an entry that the file does not hold whole.
    tape_rc entry_at(int64_t p, uint32_t* n) const {
        int64_t size = file_size();
        if (size < 0) return tape_rc::other;
        if (p >= size) return tape_rc::end_of_data;
        uint8_t b[4], e[4];
        if (!pread_all(b, 4, p)) return tape_rc::other;
        *n = get32(b);
        if (*n > kMaxBlock || p + int64_t(*n) + 8 > size) return tape_rc::other;
        if (!pread_all(e, 4, p + 4 + *n) || get32(e) != *n) return tape_rc::other;
        return tape_rc::ok;
    }

    // The length of the entry that ends at p; load_point at the beginning.
    tape_rc entry_before(int64_t p, uint32_t* n) const {
        if (p <= kLoadPoint) return tape_rc::load_point;
        uint8_t e[4];
        if (p - kLoadPoint < 8 || !pread_all(e, 4, p - 4)) return tape_rc::other;
        *n = get32(e);
        if (*n > kMaxBlock || p - int64_t(*n) - 8 < kLoadPoint) return tape_rc::other;
        uint32_t check;
        if (entry_at(p - int64_t(*n) - 8, &check) != tape_rc::ok || check != *n)
            return tape_rc::other;
        return tape_rc::ok;
    }
};

}  // namespace

bool tape_path_is_drive(const std::string& path) { return path.rfind("/dev/", 0) == 0; }

std::unique_ptr<tape_drive> tape_open(const std::string& path, int* host_errno) {
    *host_errno = 0;
    bool read_only = false;
    if (tape_path_is_drive(path)) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            read_only = true;
        }
        if (fd < 0) {
            *host_errno = errno;
            return nullptr;
        }
        return std::make_unique<drive_tape>(fd, read_only);
    }
    // A tape image holds backups of the database: a new one is for its
    // owner only, whatever the umask.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        read_only = true;
    }
    if (fd < 0) {
        *host_errno = errno;
        return nullptr;
    }
    char head[8];
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n == 0 && !read_only) {
        // A new (empty) image: a writable blank tape.
        const char fresh[8] = {'Z', 'V', 'K', 'T', 'A', 'P', 'E', 'W'};
        if (::pwrite(fd, fresh, 8, 0) != 8) {
            *host_errno = errno ? errno : EIO;
            ::close(fd);
            return nullptr;
        }
    } else if (n != 8 || std::memcmp(head, kMagic, sizeof kMagic) != 0 ||
               (head[7] != 'W' && head[7] != 'R')) {
        // Not a tape image: never written over.
        ::close(fd);
        *host_errno = EINVAL;
        return nullptr;
    } else if (head[7] == 'R') {
        read_only = true;
    }
    return std::make_unique<image_tape>(fd, read_only, path);
}

}  // namespace zvk

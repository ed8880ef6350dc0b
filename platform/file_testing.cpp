// The test file systems: the one that fails the Nth call and the one that
// simulates a crash by holding writes until a sync.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/host.h"

namespace zvk {

// ---- failing the Nth call ----

namespace {

// Wraps files of an inner file system to provoke two kinds of trouble: a chosen call that fails,
// and a power loss. For the first, each file asks its file system's counter before passing a call
// on, so the count runs over all files together. For the second, writes stay in a list per file,
// reads lay them over the disk's content, and sync or close writes them out in order. A crash
// instead writes a random part of each list and makes the files unusable. Open crash files
// register with their file system by pointer and must leave that list before they go.
class FaultFile final : public File {
  public:
    FaultFile(FaultFileSystem& fs, std::unique_ptr<File> inner) : fs_(fs), inner_(std::move(inner)) {}

    file_status read_at(uint64_t offset, void* buf, uint32_t len, uint32_t* done) override {
        *done = 0;
        // The call is counted whether or not it fails, and a failing one does not reach the inner
        // file.
        if (int e = fs_.count(file_call::read)) return file_fail_errno(e);
        return inner_->read_at(offset, buf, len, done);
    }
    file_status write_at(uint64_t offset, const void* buf, uint32_t len) override {
        if (int e = fs_.count(file_call::write)) return file_fail_errno(e);
        return inner_->write_at(offset, buf, len);
    }
    file_status truncate(uint64_t size) override {
        if (int e = fs_.count(file_call::truncate)) return file_fail_errno(e);
        return inner_->truncate(size);
    }
    file_status sync() override {
        if (int e = fs_.count(file_call::sync)) return file_fail_errno(e);
        return inner_->sync();
    }
    file_status size(uint64_t* out) override {
        *out = 0;
        if (int e = fs_.count(file_call::size)) return file_fail_errno(e);
        return inner_->size(out);
    }
    file_status lock(file_lock how) override {
        if (int e = fs_.count(file_call::lock)) return file_fail_errno(e);
        return inner_->lock(how);
    }
    // Closing has no kind of its own, so it is neither counted nor made to fail.
    file_status close() override { return inner_->close(); }
    host_handle native_handle() const override { return inner_->native_handle(); }
    bool identity(host_file_id* out) const override { return inner_->identity(out); }

  private:
    FaultFileSystem& fs_;
    std::unique_ptr<File> inner_;
};

}  // namespace

void FaultFileSystem::arm(file_call call, uint64_t nth, int err, bool persistent) {
    armed_call_ = call;
    // Turned into an absolute call number: with 5 writes counted so far, nth = 1 arms the 6th.
    // Arming again replaces the earlier fault, as there is only one.
    armed_at_ = calls_[int(call)] + nth;
    armed_err_ = err;
    persistent_ = persistent;
    fired_ = 0;
}

// Counters and fired_ keep their values, so a test can still read them afterwards.
void FaultFileSystem::disarm() { armed_at_ = 0; }

int FaultFileSystem::count(file_call call) {
    uint64_t n = ++calls_[int(call)];
    if (armed_at_ == 0 || call != armed_call_ || n < armed_at_) return 0;
    // A one-time fault hits exactly its call number; a persistent one also hits each later call of
    // that kind.
    if (n != armed_at_ && !persistent_) return 0;
    ++fired_;
    return armed_err_;
}

std::unique_ptr<File> FaultFileSystem::open(const char* path, uint32_t access, uint32_t share,
                                            uint32_t disposition, uint32_t flags, file_status* status) {
    if (int e = count(file_call::open)) {
        file_status st = file_fail_errno(e, path);
        if (status) *status = st;
        return nullptr;
    }
    std::unique_ptr<File> inner = inner_.open(path, access, share, disposition, flags, status);
    // The inner open has already filled in *status.
    if (!inner) return nullptr;
    return std::make_unique<FaultFile>(*this, std::move(inner));
}

// ---- the crash ----

class CrashFileSystem::CrashFile final : public File {
  public:
    CrashFile(CrashFileSystem* fs, std::unique_ptr<File> inner) : fs_(fs), inner_(std::move(inner)) {
        // The file system keeps a plain pointer and the caller owns the file, hence the detach in
        // both close and the destructor.
        fs_->open_.push_back(this);
    }
    ~CrashFile() override { detach(); }

    file_status read_at(uint64_t offset, void* buf, uint32_t len, uint32_t* done) override {
        *done = 0;
        if (crashed_) return file_fail_errno(EIO);
        uint32_t got = 0;
        if (file_status st = inner_->read_at(offset, buf, len, &got); !st.ok()) return st;
        // What the disk does not hold reads as zeros up to the held writes.
        auto* out = static_cast<uint8_t*>(buf);
        // Example: the disk holds 100 bytes, one write of 50 bytes at 200 is held, and 300 bytes
        // are read from 0. Bytes 100 to 299 are zeroed, 200 to 249 are then laid over, and *done
        // becomes 250.
        std::memset(out + got, 0, len - got);
        uint64_t end = offset + got;
        // Walked oldest first, so where held writes overlap the latest one wins, as it would on a
        // real file.
        for (const held& w : held_) {
            uint64_t w_end = w.offset + w.bytes.size();
            end = std::max(end, w_end);
            // The part shared by the read and this write; from >= to means they do not touch.
            uint64_t from = std::max(offset, w.offset), to = std::min(offset + len, w_end);
            if (from < to) std::memcpy(out + (from - offset), w.bytes.data() + (from - w.offset), to - from);
        }
        *done = uint32_t(std::min<uint64_t>(len, end > offset ? end - offset : 0));
        return {};
    }
    file_status write_at(uint64_t offset, const void* buf, uint32_t len) override {
        if (crashed_) return file_fail_errno(EIO);
        const auto* p = static_cast<const uint8_t*>(buf);
        // The bytes are copied, as the caller may reuse its buffer at once. Success here says
        // nothing about the disk; its errors appear at sync or close.
        held_.push_back(held{offset, std::vector<uint8_t>(p, p + len)});
        return {};
    }
    // Changes of size are not held back: they reach the disk at once.
    file_status truncate(uint64_t size) override {
        if (crashed_) return file_fail_errno(EIO);
        // Held writes are cut as well, or a later sync would write past the new end and grow the
        // file again. Cut to 100, a write of 50 bytes at 80 keeps 20.
        for (held& w : held_) {
            if (w.offset >= size)
                w.bytes.clear();
            else if (w.offset + w.bytes.size() > size)
                w.bytes.resize(size_t(size - w.offset));
        }
        return inner_->truncate(size);
    }
    file_status sync() override {
        if (crashed_) return file_fail_errno(EIO);
        // The inner sync must come second, since it covers only what has already been written to
        // the inner file.
        if (file_status st = write_held(); !st.ok()) return st;
        return inner_->sync();
    }
    file_status size(uint64_t* out) override {
        *out = 0;
        if (crashed_) return file_fail_errno(EIO);
        uint64_t n = 0;
        if (file_status st = inner_->size(&n); !st.ok()) return st;
        for (const held& w : held_)
            if (!w.bytes.empty()) n = std::max<uint64_t>(n, w.offset + w.bytes.size());
        *out = n;
        return {};
    }
    file_status lock(file_lock how) override {
        if (crashed_) return file_fail_errno(EIO);
        return inner_->lock(how);
    }
    // A file closed without a crash keeps what was written, as the host's
    // cache would write it out in time.
    file_status close() override {
        // After a crash nothing more may reach the disk, so only the inner file is closed.
        file_status st = crashed_ ? file_status{} : write_held();
        detach();
        file_status closed = inner_->close();
        // The inner file is closed in either case, but a failure to write the held data is the one
        // reported.
        return st.ok() ? closed : st;
    }
    // No handle is given out, since reads and writes through it would bypass the held writes.
    host_handle native_handle() const override { return HOST_NO_HANDLE; }
    bool identity(host_file_id* out) const override { return inner_->identity(out); }

    size_t held_count() const { return held_.size(); }

    void crash(std::mt19937& random) {
        // The order is mixed too, so of two overlapping writes the older may end up on top.
        std::shuffle(held_.begin(), held_.end(), random);
        for (const held& w : held_) {
            // Each write has an even chance of being lost whole.
            if (w.bytes.empty() || random() % 2 == 0) continue;
            size_t len = w.bytes.size();
            // One block of the write may come out torn: its first half only.
            size_t torn = len;
            // One surviving write in four gets a torn block. For 2500 bytes there are 3 blocks, so
            // torn is 0, 1 or 2; otherwise it stays at len, an index no block reaches.
            if (random() % 4 == 0) torn = size_t(random() % ((len + 1023) / 1024));
            for (size_t at = 0; at < len; at += 1024) {
                size_t n = std::min<size_t>(1024, len - at);
                // A last block of 512 bytes or fewer comes out whole even when chosen: in the
                // 2500-byte case block 2 has only 452.
                if (at / 1024 == torn && n > 512) n = 512;
                (void)inner_->write_at(w.offset + at, w.bytes.data() + at, uint32_t(n));
            }
        }
        held_.clear();
        crashed_ = true;
    }
    void detach() {
        // May run several times, from close, the destructor and the file system's destructor;
        // after the first it does nothing.
        if (!fs_) return;
        auto& v = fs_->open_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        fs_ = nullptr;
    }

  private:
    struct held {
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };

    file_status write_held() {
        for (const held& w : held_) {
            if (w.bytes.empty()) continue;
            // The cast loses nothing, as each held write came in with a 32-bit length and can only
            // shrink.
            file_status st = inner_->write_at(w.offset, w.bytes.data(), uint32_t(w.bytes.size()));
            // The list is kept whole on failure, so the next sync starts again from the first
            // write; repeating a write at its fixed offset does no harm.
            if (!st.ok()) return st;
        }
        held_.clear();
        return {};
    }

    // Not owned; null once the file has left the open list.
    CrashFileSystem* fs_;
    std::unique_ptr<File> inner_;
    std::vector<held> held_;
    bool crashed_ = false;
};

// Each detach removes its file from open_, which ends the loop. Files still alive then no longer
// point to this object.
CrashFileSystem::~CrashFileSystem() {
    while (!open_.empty()) open_.back()->detach();
}

void CrashFileSystem::crash() {
    // All files draw from one generator, so the same seed and the same calls give the same crash.
    // Files already closed are not affected.
    for (CrashFile* f : open_) f->crash(random_);
}

size_t CrashFileSystem::pending_writes() const {
    size_t n = 0;
    // Counts list entries, including those that truncate has emptied.
    for (const CrashFile* f : open_) n += f->held_count();
    return n;
}

std::unique_ptr<File> CrashFileSystem::open(const char* path, uint32_t access, uint32_t share,
                                            uint32_t disposition, uint32_t flags, file_status* status) {
    std::unique_ptr<File> inner = inner_.open(path, access, share, disposition, flags, status);
    if (!inner) return nullptr;
    return std::make_unique<CrashFile>(this, std::move(inner));
}

}  // namespace zvk

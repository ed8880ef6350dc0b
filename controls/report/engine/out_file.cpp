// Output files written under a temporary name and renamed when complete.
#include "controls/report/engine/out_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zvk::prneng {

namespace {
FileSystem* g_fs = nullptr;
// Atomic, so files opened at once on several threads of one process get different temporary names;
// the process id in the name keeps processes apart.
std::atomic<unsigned> g_counter{0};
// A threshold, not a cap: 65,000 bytes buffered plus a write of 1,000 go out as one block of
// 66,000.
constexpr size_t kChunk = 65536;

std::string describe(const char* what, const std::string& path, const file_status& st) {
    std::string s = what;
    s += " ";
    s += path;
    if (st.sys_errno) {
        s += ": ";
        s += std::strerror(st.sys_errno);
    }
    return s;
}
}  // namespace

FileSystem& engine_file_system() { return g_fs ? *g_fs : host_file_system(); }
void set_engine_file_system(FileSystem* fs) { g_fs = fs; }

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, std::string* error) {
    abandon();
    failed_ = false;
    error_.clear();
    // An embedded NUL would end the name early once it is passed on through c_str().
    if (path.empty() || path.find('\0') != std::string::npos) {
        error_ = "No output file name.";
        if (error) *error = error_;
        return false;
    }
    path_ = path;
    // The temporary file shares the destination's directory because rename cannot cross file
    // systems. For "/tmp/a.txt" in process 42, the first name is "/tmp/.a.txt.42-1.part".
    std::string dir = ".";
    auto slash = path.rfind('/');
    std::string base = path;
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
    temp_ = dir;
    if (temp_.back() != '/') temp_ += '/';
    temp_ += ".";
    temp_ += base;
    temp_ += ".";
    temp_ += std::to_string(getpid());
    temp_ += "-";
    temp_ += std::to_string(++g_counter);
    temp_ += ".part";
    file_status st;
    file_ = engine_file_system().open(temp_.c_str(), HOST_GENERIC_READ | HOST_GENERIC_WRITE, 0,
                                      HOST_CREATE_NEW, HOST_ATTR_NORMAL, &st);
    if (!file_) {
        error_ = describe("Cannot create", path, st);
        // Cleared so that a later abandon() does not remove a file this object never created.
        temp_.clear();
        failed_ = true;
        if (error) *error = error_;
        return false;
    }
    offset_ = 0;
    buffer_.clear();
    return true;
}

bool OutputFile::flush() {
    if (failed_ || !file_) return false;
    if (buffer_.empty()) return true;
    file_status st = file_->write_at(offset_, buffer_.data(), uint32_t(buffer_.size()));
    if (!st.ok()) {
        error_ = describe("Cannot write", path_, st);
        abandon();
        // Stays set until the next open(), so later writes and commit() fail too; abandon() leaves
        // it and error_ alone.
        failed_ = true;
        return false;
    }
    offset_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    if (failed_ || !file_) return false;
    buffer_.append(bytes);
    if (buffer_.size() >= kChunk) return flush();
    return true;
}

bool OutputFile::commit(std::string* error) {
    bool ok = flush();
    if (ok) {
        // Synced before the rename, so the destination's name is not given to data still waiting
        // to reach the disk.
        file_status st = file_->sync();
        if (st.ok()) st = file_->close();
        // Released even when the close failed, so abandon() below does not close it again.
        file_.reset();
        if (!st.ok()) {
            error_ = describe("Cannot write", path_, st);
            ok = false;
        } else if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
            file_status rs;
            // Taken before the message is built, since later calls may change errno.
            rs.sys_errno = errno;
            error_ = describe("Cannot replace", path_, rs);
            ok = false;
        } else {
            // The temporary name is gone now; with temp_ empty, the destructor has nothing to
            // remove.
            temp_.clear();
        }
    }
    if (!ok) {
        abandon();
        failed_ = true;
        if (error) *error = error_;
    }
    return ok;
}

// Harmless to repeat, as each step empties what it acts on.
void OutputFile::abandon() {
    if (file_) {
        (void)file_->close();
        file_.reset();
    }
    if (!temp_.empty()) {
        (void)engine_file_system().remove(temp_.c_str());
        temp_.clear();
    }
    buffer_.clear();
}

}  // namespace zvk::prneng

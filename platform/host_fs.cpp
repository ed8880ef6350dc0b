// Host file-system operations on names and directory searches.
#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/host.h"

namespace zvk {

namespace {

// Every result passes through the last error, 0 included, so a success also clears what an earlier
// failure left there.
uint32_t done(uint32_t err) {
    host_set_last_error(err);
    return err;
}

// Reads errno, so it has to run before any other call that could change it.
uint32_t failed(const std::string& path) { return host_set_last_errno(errno, path.c_str()); }

// The name as a C string; false (and the last error set) when it holds a
// zero byte, which the host would take as its end.
bool c_name(const char* name, size_t len, std::string* out) {
    // Callers return HERR_INVALID_NAME directly on false, because the last error is already set
    // here. An empty name passes and is left for the host to judge.
    if (std::memchr(name, 0, len) != nullptr) {
        host_set_last_error(HERR_INVALID_NAME);
        return false;
    }
    out->assign(name, len);
    return true;
}

// The name decides the hidden bit alone; the rest comes from st. A regular file ".rc" with mode
// 0444 gives 0x20 | 0x01 | 0x02 = 0x23, while "." and ".." are never hidden.
uint32_t attrs_of(const std::string& base, const struct stat& st) {
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= HOST_FA_DIRECTORY;
    else if (S_ISREG(st.st_mode)) a |= HOST_FA_ARCHIVE;
    else a |= HOST_FA_SYSTEM;
    if (!(st.st_mode & S_IWUSR)) a |= HOST_FA_READONLY;
    if (base.size() > 1 && base[0] == '.' && base != "..") a |= HOST_FA_HIDDEN;
    return a ? a : HOST_FA_NORMAL;
}

// The last component without trailing slashes: "/a/b/" gives "b". For "/" the result is empty,
// since the loop keeps the first character and the slash found there ends the directory part.
std::string base_name(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    size_t slash = path.rfind('/', end - 1);
    size_t from = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(from, end - from);
}

uint32_t clamp32(unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

// "*" any run of characters, "?" any one character; every other character
// stands for itself.
bool wild_match(const char* p, const char* s) {
    // On a mismatch the latest "*" takes one more character and matching restarts behind it. With
    // "a*bc" against "abbc", the "*" first takes nothing, "c" fails on the second "b", then the
    // "*" takes the first "b" and the rest fits.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*s) {
        // "*" is kept out of the literal comparison so that it still acts as a wild card when the
        // name itself holds a "*".
        if (*p == '?' || (*p && *p != '*' && *p == *s)) {
            ++p;
            ++s;
        } else if (*p == '*') {
            star = p++;
            resume = s;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    // The name is used up; trailing stars may stand for nothing, so "a*" matches "a", but any
    // other pattern character left over is a mismatch.
    return *p == 0;
}

// Copies share one DIR and there is no destructor: whoever holds the search last must call
// closedir exactly once.
struct search {
    DIR* dir;
    std::string dirpath;   // with a trailing "/" unless empty (the current directory)
    std::string pattern;
};

std::map<uint32_t, search>& searches() {
    static std::map<uint32_t, search> m;
    return m;
}
uint32_t g_next_handle = 1;

// The next matching entry of a search; false at the end.
bool next_match(search& s, host_find_entry* out) {
    // "*.*" needs its own case, as wild_match would demand a dot and pass over a name such as
    // "README".
    bool all = s.pattern == "*" || s.pattern == "*.*";
    for (;;) {
        errno = 0;
        struct dirent* d = readdir(s.dir);
        if (d == nullptr) return false;
        if (!all && !wild_match(s.pattern.c_str(), d->d_name)) continue;
        std::string full = s.dirpath + d->d_name;
        // stat describes the target of a symbolic link; for a dangling link lstat steps in, so the
        // link is still listed, with the system attribute.
        struct stat st;
        // An entry that went away between the read and the stat is passed over.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
        out->name = d->d_name;
        out->attrs = attrs_of(out->name, st);
        out->mtime = int64_t(st.st_mtime);
        out->size = uint64_t(st.st_size);
        return true;
    }
}

}  // namespace

uint32_t host_fs_remove(const char* name, size_t len) {
    std::string p;
    if (!c_name(name, len, &p)) return HERR_INVALID_NAME;
    // lstat does not follow links, so a symbolic link to a directory is not refused and the link
    // itself is removed. When lstat fails, unlink below supplies the error.
    struct stat st;
    // Removing a directory is refused as by the host's file removal.
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return done(HERR_ACCESS_DENIED);
    if (unlink(p.c_str()) != 0) return failed(p);
    return done(0);
}

uint32_t host_fs_rename(const char* from, size_t from_len, const char* to, size_t to_len) {
    std::string a, b;
    if (!c_name(from, from_len, &a) || !c_name(to, to_len, &b)) return HERR_INVALID_NAME;
    // The host tests for the new name and renames in one step, so no file created in between can
    // be replaced.
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return done(0);
    if (errno == EEXIST) return done(HERR_ALREADY_EXISTS);
    if (errno != EINVAL && errno != ENOSYS) return failed(a);
    // A file system without the no-replace form: test first.
    struct stat st;
    // lstat makes a dangling symbolic link count as an existing name too.
    if (lstat(b.c_str(), &st) == 0) return done(HERR_ALREADY_EXISTS);
    if (rename(a.c_str(), b.c_str()) != 0) return failed(a);
    return done(0);
}

uint32_t host_fs_mkdir(const char* name, size_t len) {
    std::string p;
    if (!c_name(name, len, &p)) return HERR_INVALID_NAME;
    // The process's umask takes its bits away from 0777.
    if (mkdir(p.c_str(), 0777) != 0) {
        if (errno == EEXIST) return done(HERR_ALREADY_EXISTS);
        return failed(p);
    }
    return done(0);
}

uint32_t host_fs_rmdir(const char* name, size_t len) {
    std::string p;
    if (!c_name(name, len, &p)) return HERR_INVALID_NAME;
    if (rmdir(p.c_str()) != 0) {
        // POSIX lets a host report a directory that is not empty with either of these errno
        // values.
        if (errno == EEXIST || errno == ENOTEMPTY) return done(HERR_DIR_NOT_EMPTY);
        return failed(p);
    }
    return done(0);
}

uint32_t host_fs_chdir(const char* name, size_t len) {
    std::string p;
    if (!c_name(name, len, &p)) return HERR_INVALID_NAME;
    if (chdir(p.c_str()) != 0) {
        // A missing directory is a missing path.
        if (errno == ENOENT) return done(HERR_PATH_NOT_FOUND);
        return failed(p);
    }
    return done(0);
}

uint32_t host_fs_getcwd(std::string* out) {
    // With a null buffer the C library allocates one of the needed length, which must be freed
    // here.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return host_set_last_errno(errno);
    out->assign(cwd);
    std::free(cwd);
    return done(0);
}

uint32_t host_fs_attributes(const char* name, size_t len, uint32_t* attrs) {
    std::string p;
    if (!c_name(name, len, &p)) return HERR_INVALID_NAME;
    struct stat st;
    // The bits describe a link's target, but the hidden bit follows the name as given.
    if (stat(p.c_str(), &st) != 0) return failed(p);
    *attrs = attrs_of(base_name(p), st);
    return done(0);
}

uint32_t host_fs_set_attributes(const char* name, size_t len, uint32_t attrs) {
    std::string p;
    if (!c_name(name, len, &p)) return HERR_INVALID_NAME;
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return failed(p);
    // Keeps the permission, set-id and sticky bits and drops the file type, which chmod does not
    // take.
    mode_t mode = st.st_mode & 07777;
    // Setting read-only removes write permission for everyone; clearing it gives it back to the
    // owner alone. Mode 0664 becomes 0444 and then 0644.
    if (attrs & HOST_FA_READONLY) mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else if (!(mode & S_IWUSR)) mode |= S_IWUSR;
    // An unchanged mode skips chmod, so a request that changes nothing succeeds even where the
    // caller may not change the mode.
    if (mode != (st.st_mode & 07777) && chmod(p.c_str(), mode) != 0) return failed(p);
    return done(0);
}

uint32_t host_fs_free_space(const char* name, size_t len, host_fs_space* out) {
    std::string p;
    if (!c_name(name, len, &p)) return HERR_INVALID_NAME;
    struct statvfs v;
    if (statvfs(p.c_str(), &v) != 0) return failed(p);
    // statvfs counts blocks in fragments, so the cluster size must come from f_frsize; f_bsize
    // stands in when that is 0.
    unsigned long frag = v.f_frsize ? v.f_frsize : v.f_bsize;
    out->bytes_per_sector = 512;
    // A 4096-byte fragment gives 4096 / 512 = 8 sectors; one below 512 bytes is reported as 1,
    // never 0.
    out->sectors_per_cluster = frag >= 512 ? clamp32(frag / 512) : 1;
    // f_bavail is what unprivileged users can still get, without the blocks reserved for root.
    out->free_clusters = clamp32(v.f_bavail);
    out->total_clusters = clamp32(v.f_blocks);
    return done(0);
}

void host_os_version(unsigned* major, unsigned* minor) {
    *major = 0;
    *minor = 0;
    // A release "6.8.0-generic" gives 6 and 8. Both stay 0 when uname fails or the release does
    // not start with a number.
    struct utsname u;
    if (uname(&u) != 0) return;
    const char* r = u.release;
    char* end = nullptr;
    unsigned long a = std::strtoul(r, &end, 10);
    if (end == r) return;
    *major = unsigned(a);
    if (*end == '.') *minor = unsigned(std::strtoul(end + 1, nullptr, 10));
}

uint32_t host_find_first(const char* pattern, size_t len, uint32_t* handle, host_find_entry* out) {
    std::string p;
    if (!c_name(pattern, len, &p)) return HERR_INVALID_NAME;
    search s;
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        s.pattern = p;
    } else {
        s.dirpath = p.substr(0, slash + 1);
        s.pattern = p.substr(slash + 1);
    }
    if (s.pattern.empty()) return done(HERR_FILE_NOT_FOUND);
    s.dir = opendir(s.dirpath.empty() ? "." : s.dirpath.c_str());
    if (s.dir == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) return done(HERR_PATH_NOT_FOUND);
        return host_set_last_errno(errno);
    }
    // The first match is sought before a handle is given out, so a search that finds nothing
    // leaves nothing open.
    if (!next_match(s, out)) {
        closedir(s.dir);
        return done(HERR_FILE_NOT_FOUND);
    }
    auto& m = searches();
    // The counter can wrap around, so 0 and handles still in use are skipped.
    uint32_t h = g_next_handle;
    while (h == 0 || m.count(h)) ++h;
    g_next_handle = h + 1;
    // The stored copy takes over the open directory; from here host_find_close has to close it.
    m.emplace(h, s);
    *handle = h;
    return done(0);
}

uint32_t host_find_next(uint32_t handle, host_find_entry* out) {
    auto& m = searches();
    auto it = m.find(handle);
    if (it == m.end()) return done(HERR_INVALID_HANDLE);
    // Reaching the end does not close the search; the handle stays valid until host_find_close.
    if (!next_match(it->second, out)) return done(HERR_NO_MORE_FILES);
    return done(0);
}

void host_find_close(uint32_t handle) {
    auto& m = searches();
    auto it = m.find(handle);
    if (it == m.end()) return;
    // Must come before the erase, which drops the last pointer to the directory stream.
    closedir(it->second.dir);
    m.erase(it);
}

size_t host_find_open_count() { return searches().size(); }

}  // namespace zvk

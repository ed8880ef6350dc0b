// $ZOS(op[,a[,b]]): the host's file-system operations for M code: remove,
// rename, attributes, directories, the current directory, free space, the
// host version and a directory search kept per job.
//
// Names are POSIX paths used as given.  The host has no drive letters: a
// letter (with or without its colon) names a drive that does not exist, and
// the one root of the file system is "/".  Host failures come back as minus
// the host error number (platform/host.h); only a bad operation, argument
// count or a foreign search result raise M errors.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/function_table.h"
#include "engine/job/job.h"
#include "engine/vm/vm.h"
#include "platform/host.h"
#include "platform/host_fs.h"
#include "platform/host_time.h"

namespace zvk::fn {

namespace {

constexpr size_t kMaxName = 260;      // longer names give -1
constexpr size_t kStateBytes = 32;    // the search state after "name^"

// Allowed argument counts (the operation included) per operation 1-17, as a
// bit mask of counts; 0 for a code that is not an operation.
constexpr uint8_t kArgCounts[18] = {
    0,
    1u << 2, 1u << 2, 1u << 3, 1u << 1, 1u << 3, 1u << 2, 1u << 2, 1u << 2, 1u << 2,
    1u << 2, (1u << 1) | (1u << 2), 1u << 3, 1u << 2, 1u << 1, 0, 1u << 2, 1u << 1,
};

bool bad_name(const mval& s) { return s.len == 0 || s.len > kMaxName; }

void put_text(mval* out, const char* p, size_t n) {
    char* d = stap_push(n);
    if (n) std::memcpy(d, p, n);
    out->set_str(d, uint16_t(n));
}

void put_empty(mval* out) { out->set_str(stap, 0); }

// Empty string on success, minus the host error otherwise.
void put_status(mval* out, uint32_t err) {
    if (err == 0) put_empty(out);
    else out->set_int(-int32_t(err));
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive in the host's drive notation: a letter, or a letter and a colon.
bool drive_letter(const mval& s) {
    return (s.len == 1 && is_letter(s.str[0])) ||
           (s.len == 2 && is_letter(s.str[0]) && s.str[1] == ':');
}

// The job's search handle, 0 when none is open.
uint32_t job_search() {
    intptr_t h = cur_job->searchhandle;
    return h == -1 ? 0 : uint32_t(h);
}

void close_search() {
    uint32_t h = job_search();
    if (h) host_find_close(h);
    cur_job->searchhandle = -1;
}

void put_le(char* p, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = char(uint8_t(v >> (8 * i)));
}

uint32_t get_le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// The last-write time in the host's packed local date and time: 0 for both
// when the time has no date between 1980 and 2107.
void dos_time(int64_t t, uint16_t* date, uint16_t* time) {
    *date = 0;
    *time = 0;
    tm lt{};
    if (!host_local_time(time_t(t), &lt)) return;
    int year = lt.tm_year + 1900;
    if (year < 1980 || year > 2107) return;
    *date = uint16_t(((year - 1980) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
    *time = uint16_t((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
}

// An entry passes when the filter asks for archive files only if the entry
// is one, and each of directory, system, hidden and read-only the entry has
// is allowed by the filter.
bool passes(uint32_t attrs, uint32_t filter) {
    if ((filter & HOST_FA_ARCHIVE) && !(attrs & HOST_FA_ARCHIVE)) return false;
    constexpr uint32_t kExclusive =
        HOST_FA_DIRECTORY | HOST_FA_SYSTEM | HOST_FA_HIDDEN | HOST_FA_READONLY;
    return (attrs & kExclusive & ~filter) == 0;
}

// "name^" and the 32 bytes of search state.
void put_entry(mval* out, uint32_t handle, uint32_t filter, const host_find_entry& e) {
    size_t n = e.name.size() + 1 + kStateBytes;
    char* d = stap_push(n);
    std::memcpy(d, e.name.data(), e.name.size());
    d[e.name.size()] = '^';
    char* s = d + e.name.size() + 1;
    std::memset(s, 0, kStateBytes);
    put_le(s, handle, 4);
    put_le(s + 4, filter, 4);
    s[21] = char(uint8_t(e.attrs));
    uint16_t date, time;
    dos_time(e.mtime, &date, &time);
    put_le(s + 22, time, 2);
    put_le(s + 24, date, 2);
    put_le(s + 26, uint32_t(e.size), 4);
    out->set_str(d, uint16_t(n));
}

// Moves the search on to the next entry that passes the filter; false (the
// search closed) at the end or on a failure, whose host error is left in err.
bool next_passing(uint32_t handle, uint32_t filter, host_find_entry* e, uint32_t* err) {
    for (;;) {
        *err = host_find_next(handle, e);
        if (*err != 0) {
            close_search();
            return false;
        }
        if (passes(e->attrs, filter)) return true;
    }
}

void find_first(const mval& pattern, const mval& filter_text, mval* out) {
    close_search();
    if (bad_name(pattern)) return out->set_int(-1);
    uint32_t filter = uint32_t(str_to_int(&filter_text));
    host_find_entry e;
    uint32_t handle = 0;
    uint32_t err = host_find_first(pattern.str, pattern.len, &handle, &e);
    if (err == HERR_FILE_NOT_FOUND || err == HERR_NO_MORE_FILES) return put_empty(out);
    if (err != 0) return out->set_int(-int32_t(err));
    cur_job->searchhandle = intptr_t(handle);
    if (!passes(e.attrs, filter) && !next_passing(handle, filter, &e, &err)) {
        if (err == HERR_NO_MORE_FILES) return put_empty(out);
        return out->set_int(-int32_t(err));
    }
    put_entry(out, handle, filter, e);
}

void find_next(const mval& prev, mval* out) {
    uint32_t handle = job_search();
    if (handle == 0) return out->set_int(-13);
    // The state is the last 32 bytes, with or without its "name^" head.
    if (prev.len < kStateBytes) err_raise(err::FUNCT_2_6);
    const char* s = prev.str + prev.len - kStateBytes;
    if (get_le32(s) != handle) err_raise(err::FUNCT_2_6);
    uint32_t filter = get_le32(s + 4);
    host_find_entry e;
    uint32_t err = 0;
    if (!next_passing(handle, filter, &e, &err)) {
        if (err == HERR_NO_MORE_FILES) return put_empty(out);
        return out->set_int(-int32_t(err));
    }
    put_entry(out, handle, filter, e);
}

void free_space(const mval& drive, mval* out) {
    if (drive.len == 0 || drive.len > kMaxName - 1) return out->set_int(-1);
    if (drive.len <= 2 && !drive_letter(drive)) return out->set_int(-1);
    if (drive_letter(drive)) return out->set_int(-int32_t(HERR_INVALID_DRIVE));
    host_fs_space sp{};
    uint32_t err = host_fs_free_space(drive.str, drive.len, &sp);
    if (err != 0) return out->set_int(-int32_t(err));
    char buf[64];
    size_t n = 0;
    const uint32_t parts[4] = {sp.sectors_per_cluster, sp.free_clusters, sp.bytes_per_sector,
                               sp.total_clusters};
    for (int i = 0; i < 4; ++i) {
        if (i) buf[n++] = '^';
        n += size_t(std::snprintf(buf + n, sizeof buf - n, "%u", parts[i]));
    }
    put_text(out, buf, n);
}

void current_directory(mval* out) {
    std::string cwd;
    uint32_t err = host_fs_getcwd(&cwd);
    if (err != 0) return out->set_int(-int32_t(err));
    put_text(out, cwd.data(), cwd.size());
}

// Operation 11 with a drive: the current directory when the drive is the
// root of this host's one file system, empty for a drive that has no root.
void drive_directory(const mval& drive, mval* out) {
    if (drive.len == 0 || drive.str[0] != '/') return put_empty(out);
    current_directory(out);
}

void os_version(mval* out) {
    unsigned major = 0, minor = 0;
    host_os_version(&major, &minor);
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%u.%u", major, minor);
    put_text(out, buf, size_t(n));
}

}  // namespace

void fn_zos(uint16_t w, mval* out) {
    unsigned nargs = w >> 8;
    int32_t op = opnd_int();
    mval a{}, b{};
    a.set_str(stap, 0);
    b.set_str(stap, 0);
    if (nargs >= 2) opnd_str(&a);
    if (nargs >= 3) opnd_str(&b);
    if (op < 1 || op > 17 || kArgCounts[op] == 0) err_raise(err::FUNCT_2_6);
    if (nargs > 7 || !(kArgCounts[op] & (1u << nargs))) err_raise(err::SYNTX_4_12);
    stap_need(300);
    switch (op) {
    case 1:
        close_search();
        if (a.len == 0 || a.len > kMaxName) return out->set_int(-1);
        if (drive_letter(a)) return out->set_int(-int32_t(HERR_INVALID_DRIVE));
        return out->set_int(-int32_t(host_fs_chdir(a.str, a.len)));
    case 2:
        if (bad_name(a)) return out->set_int(-1);
        return put_status(out, host_fs_remove(a.str, a.len));
    case 3:
        if (bad_name(a) || bad_name(b)) return out->set_int(-1);
        return put_status(out, host_fs_rename(a.str, a.len, b.str, b.len));
    case 4:
        return os_version(out);
    case 5:
        if (bad_name(a)) return out->set_int(-1);
        return put_status(out, host_fs_set_attributes(a.str, a.len, uint32_t(str_to_int(&b))));
    case 6:
        if (bad_name(a)) return out->set_int(-1);
        return put_status(out, host_fs_mkdir(a.str, a.len));
    case 7:
        if (bad_name(a)) return out->set_int(-1);
        return put_status(out, host_fs_rmdir(a.str, a.len));
    case 8:
        close_search();
        if (a.len == 0) return put_empty(out);
        if (a.len > kMaxName) return out->set_int(-1);
        return put_status(out, host_fs_chdir(a.str, a.len));
    case 9:
        return free_space(a, out);
    case 10: {
        if (bad_name(a)) return out->set_int(-1);
        uint32_t attrs = 0;
        uint32_t err = host_fs_attributes(a.str, a.len, &attrs);
        return out->set_int(err ? -int32_t(err) : int32_t(attrs));
    }
    case 11:
        if (nargs == 1) return current_directory(out);
        return drive_directory(a, out);
    case 12:
        return find_first(a, b, out);
    case 13:
        return find_next(a, out);
    case 14:
        // The drive letter or server prefix of the current directory: a
        // POSIX path has neither.
        return put_empty(out);
    case 16:
        close_search();
        return out->set_int(0);
    case 17: {
        // The roots, each followed by a zero byte: this host has one.
        static const char kRoots[] = {'/', '\0'};
        return put_text(out, kRoots, sizeof kRoots);
    }
    default:
        err_raise(err::FUNCT_2_6);
    }
}

}  // namespace zvk::fn

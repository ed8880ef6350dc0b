// VIEW and $VIEW: whole blocks between the database and the VIEW buffer
// (device 63), and reading and writing bytes of the job's and the
// system's records, addressed by an offset within an address space.
//
// Address spaces (the second argument):
//   omitted or negative (not -4, -5)  absolute address (below)
//   -4   the system area, byte offset
//   -5   the system area's word table, word index (x 4); -1 gives the cell
//        that holds the system area's address
//   0    the VIEW buffer's pages (the job must own device 63)
//   n>0  the record of job n (a job that does not exist: no address)
//
// Absolute addresses are handed out by this file, never taken from real
// pointers: 44 is a 4-byte cell holding the system area's address
// (kSysBase); the system area lies at kSysBase; the record of job n at
// kJobBase + (n - 1) * kJobStride.  Any other address cannot be read:
// (5,6) <MXMEM>.
//
// System area (kSysSize bytes, little-endian):
//   0   u16  layout version (1)
//   2   u8   bit 7: VIEW protection on                      writable
//   3   u8   bit 1: call the memory-access hooks            writable
//   4   u16  job slots (1)
//   6   u16  job number of the console job
//   8   u16  word-table offset (64)
//   10  u16  default size of $VIEW and VIEW integers (4)    writable
//   16  u32  block size (1024)
//   20  u32  longest string of the job
//   24  u16  VIEW buffer device number (63)
//   26  u16  volume groups (32)
//   42  u16  performance counters per job (300)
//   48  u32  address of the profile table, 0 = profiler off   writable
//   52  u32  address of the READ response histogram, 0 = none writable
//            (both name memory from $ZZVK code 1, checked when written:
//            engine/job/jobs.h gives the layouts)
//   64  word table, 4-byte words: 0 the system area's address, 1 the
//       address of job record 1, 2 the size of a job record, 3 the
//       distance between job records
//
// Job record (kJobSize bytes, little-endian):
//   0   u16  job flags              writable (the engine's own bits kept)
//   2   u16  UCI/volume word        writable (moves the job)
//   4   u16  reserved: reads 0, writes are ignored (so that a VIEW of
//            the default size at offset 2 sets the UCI word alone)
//   6   u16  job number
//   8   u16  $IO
//   10  u16  error-state word       writable: bit 4 (VIEW without probe) only
//   12  u16  $TEST
//   14  u16  DO/XECUTE level
//   16  u8   the job's block group
//   18  u16  job options word
//   20  u32  commands run
//   24  u32  longest string
//   28  u32  string area size
//   32  u16  $PRINCIPAL
// Memory that $ZZVK code 1 handed out lies from kMemBase up, each block at
// the address it was given, readable and writable within its size (not
// while the profiler uses it).
// Writing a byte that is not writable raises (5,10) <MXMEM>.
#include <cstring>

#include "base/errors.h"
#include "base/perfcount.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "database/database.h"
#include "database/volume.h"
#include "devices/io.h"
#include "engine/commands/commands.h"
#include "engine/commands/cmd_pending.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"

namespace zvk {

namespace {

enum : uint16_t { VF_OFFSET = 1, VF_SPACE = 2, VF_VALUE = 4, VF_LENGTH = 8, VF_MODE = 16 };

constexpr uint32_t kSysCell = 44;
constexpr uint32_t kSysBase = 0x00010000;
constexpr uint32_t kSysSize = 96;
constexpr uint32_t kWordTable = 64;
constexpr uint32_t kJobBase = 0x00020000;
constexpr uint32_t kJobStride = 0x100;
constexpr uint32_t kJobSize = 64;
constexpr int32_t kBlockZeroWrite = 16777216;

constexpr uint16_t kEngineOwnedFlags = JF_BREAK | JF_PENDING | JF_ENGINE_CALL;

// The system area's own bytes: the writable fields live here, the others
// are filled from the running system on every access.
struct system_area {
    uint8_t protection = 0;  // byte 2
    uint8_t hooks = 0;       // byte 3
    uint16_t default_size = 4;
} sys;

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void sys_image(uint8_t* a) {
    std::memset(a, 0, kSysSize);
    put16(a + 0, 1);
    a[2] = sys.protection;
    a[3] = sys.hooks;
    put16(a + 4, 1);
    put16(a + 6, cur_job ? cur_job->jobno : 0);
    put16(a + 8, kWordTable);
    put16(a + 10, sys.default_size);
    put32(a + 16, 1024);
    put32(a + 20, cur_job ? cur_job->maxstr : 0);
    put16(a + 24, kViewDevice);
    put16(a + 26, 32);
    put16(a + 42, kPerfCounters);
    put32(a + 48, prof_installed());
    put32(a + 52, hist_installed());
    uint8_t* w = a + kWordTable;
    put32(w + 0, kSysBase);
    put32(w + 4, kJobBase);
    put32(w + 8, kJobSize);
    put32(w + 12, kJobStride);
}
constexpr bool sys_writable(uint32_t off) {
    return off == 2 || off == 3 || off == 10 || off == 11 || (off >= 48 && off < 56);
}
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16; }

void job_image(const job_rec* j, uint8_t* a) {
    std::memset(a, 0, kJobSize);
    put16(a + 0, j->flags);
    put16(a + 2, j->ucivol);
    put16(a + 6, j->jobno);
    put16(a + 8, j->curdev);
    put16(a + 10, j->errstate);
    put16(a + 12, j->test);
    put16(a + 14, uint16_t(j->dstack));
    a[16] = j->vgacc;
    put16(a + 18, j->jobopts);
    put32(a + 20, j->commands);
    put32(a + 24, j->maxstr);
    put32(a + 28, j->strsize);
    put16(a + 32, j->prindev);
}
constexpr bool job_writable(uint32_t off) { return off <= 5 || off == 10 || off == 11; }

// The job of a job number, null when there is none.
job_rec* job_of(int64_t n) {
    if (!cur_job || n <= 0 || n != cur_job->jobno) return nullptr;
    return cur_job;
}

enum class region { none, cell, system, job, mem };

// The region holding the whole range [addr, addr + len); the job record
// when it is one; the byte offset within the region.
region region_of(uint32_t addr, uint32_t len, job_rec** job, uint32_t* off) {
    uint64_t end = uint64_t(addr) + (len ? len : 1);
    if (addr >= kSysCell && end <= kSysCell + 4) {
        *off = addr - kSysCell;
        return region::cell;
    }
    if (addr >= kSysBase && end <= kSysBase + kSysSize) {
        *off = addr - kSysBase;
        return region::system;
    }
    if (addr >= kMemBase) return mmem_at(addr, len) ? (*off = 0, region::mem) : region::none;
    if (addr >= kJobBase) {
        uint32_t n = (addr - kJobBase) / kJobStride + 1;
        uint32_t o = (addr - kJobBase) % kJobStride;
        if (o + (end - addr) <= kJobSize) {
            if (job_rec* j = job_of(n)) {
                *job = j;
                *off = o;
                return region::job;
            }
        }
    }
    return region::none;
}

// ---- the address descriptor ----------------------------------------------

struct view_addr {
    bool buffer = false;  // in the VIEW buffer (page below)
    uint8_t* page = nullptr;
    uint32_t addr = 0;    // absolute address otherwise
    bool invalid = false; // a job that does not exist
    int32_t length = 0;
    int32_t mode = 0;
};

[[noreturn]] void bad(long value) { err_raise(err::SYNTX_5_11, value); }

// Offset, space and length resolved; length < 0: not given.
view_addr resolve(int32_t offset, bool has_space, int32_t space, int32_t length) {
    view_addr a;
    a.length = length;
    if (!has_space || (space < 0 && space != -4 && space != -5)) {
        a.addr = uint32_t(offset);
        return a;
    }
    if (space == -4) {
        if (offset < 0) bad(offset);
        a.addr = kSysBase + uint32_t(offset);
        return a;
    }
    if (space == -5) {
        if (offset < -1) bad(offset);
        a.addr = offset == -1 ? kSysCell : kSysBase + kWordTable + 4 * uint32_t(offset);
        return a;
    }
    if (space == 0) {
        vbuf_rec* v = vbuf_owned();
        if (!v) err_raise(err::NOPEN_5_5, long(kViewDevice));
        if (offset < 0) bad(offset);
        int32_t len = length < 0 ? 2 : length;
        int32_t last = offset + (len ? len : 1) - 1;
        if (offset / kViewPage != last / kViewPage) bad(last);
        if (offset / kViewPage >= v->inuse) bad(offset);
        a.buffer = true;
        a.page = vbuf_addr(v, offset);
        a.length = len;
        return a;
    }
    if (offset < 0) bad(offset);
    if (!job_of(space)) {
        a.invalid = true;
        return a;
    }
    a.addr = kJobBase + uint32_t(space - 1) * kJobStride + uint32_t(offset);
    return a;
}

// Reads len bytes at the address: false when it cannot be read.
bool mem_read(const view_addr& a, uint8_t* out, int32_t len) {
    if (a.buffer) {
        std::memcpy(out, a.page, size_t(len));
        return true;
    }
    job_rec* j = nullptr;
    uint32_t off = 0;
    uint8_t image[kSysSize > kJobSize ? kSysSize : kJobSize];
    switch (region_of(a.addr, uint32_t(len), &j, &off)) {
    case region::cell: {
        uint8_t cell[4];
        put32(cell, kSysBase);
        std::memcpy(out, cell + off, size_t(len));
        return true;
    }
    case region::system: sys_image(image); break;
    case region::job: job_image(j, image); break;
    case region::mem: std::memcpy(out, mmem_at(a.addr, uint32_t(len)), size_t(len)); return true;
    case region::none: return false;
    }
    std::memcpy(out, image + off, size_t(len));
    return true;
}

// Writes len bytes at the address.
void mem_write(const view_addr& a, const uint8_t* in, int32_t len) {
    if (len <= 0) return;
    if (a.buffer) {
        std::memcpy(a.page, in, size_t(len));
        return;
    }
    job_rec* j = nullptr;
    uint32_t off = 0;
    region r = region_of(a.addr, uint32_t(len), &j, &off);
    uint8_t image[kSysSize > kJobSize ? kSysSize : kJobSize];
    if (r == region::none) err_raise(err::MXMEM_5_6);
    if (r == region::cell) err_raise(err::MXMEM_5_10);
    if (r == region::mem) {
        if (prof_busy(a.addr, uint32_t(len))) err_raise(err::MXMEM_5_10);
        std::memcpy(mmem_at(a.addr, uint32_t(len)), in, size_t(len));
        return;
    }
    for (int32_t i = 0; i < len; ++i) {
        uint32_t o = off + uint32_t(i);
        if (r == region::system ? !sys_writable(o) : !job_writable(o)) err_raise(err::MXMEM_5_10);
    }
    if (r == region::system) {
        sys_image(image);
        std::memcpy(image + off, in, size_t(len));
        // The profiler cells: an address that names no fitting table
        // changes nothing.
        uint32_t table = get32(image + 48), hist = get32(image + 52);
        if (hist != hist_installed() && !hist_install(hist)) err_raise(err::MXMEM_5_10);
        if (table != prof_installed() && !prof_install(table)) err_raise(err::MXMEM_5_10);
        sys.protection = image[2];
        sys.hooks = image[3];
        sys.default_size = get16(image + 10);
        return;
    }
    job_image(j, image);
    std::memcpy(image + off, in, size_t(len));
    // The UCI word first: a word that names no UCI refuses the whole write.
    uint16_t uci = get16(image + 2);
    if (uci != j->ucivol) gref_job_uci(uci);
    uint16_t flags = get16(image + 0);
    j->flags = uint16_t((flags & ~kEngineOwnedFlags) | (j->flags & kEngineOwnedFlags));
    uint16_t es = get16(image + 10);
    j->errstate = uint16_t((j->errstate & ~ES_VIEW_NOPROBE) | (es & ES_VIEW_NOPROBE));
}

// The probe of the first and the last byte of the range.
void probe(const view_addr& a, int32_t len) {
    if (a.buffer) return;
    uint8_t scratch[8];
    view_addr first = a, last = a;
    last.addr = a.addr + uint32_t(len > 0 ? len - 1 : 0);
    if (!mem_read(first, scratch, 1) || !mem_read(last, scratch, 1)) err_raise(err::MXMEM_5_6);
}

// The memory-access hooks: empty operations in this system.
void access_hook() {}

// ---- VIEW of blocks ----------------------------------------------------

// The volume group a place ("G" or "S" and a group number) names.  Empty: the job's own.
int place_group(const mval& place) {
    if (place.len == 0) return (cur_job->ucivol >> 5) & 31;
    if (place.len == 1) err_raise(err::SYNTX_5_11);
    char c = char(place.str[0] | 0x20);
    if (place.len > 3 || (c != 'g' && c != 's')) err_raise(err::SYNTX_5_11);
    int g = 0;
    for (uint16_t i = 1; i < place.len; ++i) {
        char d = place.str[i];
        if (d < '0' || d > '9') err_raise(err::SYNTX_5_11);
        g = g * 10 + (d - '0');
    }
    uint8_t state = 0;
    uint16_t owner = 0;
    if (g > 31 || vg_access(g, &state, &owner) < 0) err_raise(err::SYNTX_5_11, g);
    if (state != VGS_MOUNTED && state != VGS_MOUNTED_JOB && owner != cur_job->jobno) err_raise(err::SYNTX_5_11, g);
    return g;
}

void view_block(int32_t n, const mval& place) {
    vbuf_rec* v = vbuf_owned();
    if (!v) err_raise(err::NOPEN_5_5, long(kViewDevice));
    bool write = n < 0 || n == kBlockZeroWrite;
    int32_t block = n == kBlockZeroWrite ? 0 : (n < 0 ? -n : n);
    if (n == INT32_MIN) err_raise(err::SYNTX_5_11, long(n));
    if (!write) v->block = block;
    if (write && block == 0 && !(v->mode & kVbufZ)) err_raise(err::SYNTX_5_11);
    if (place.len > 3) {
        // A raw block of a volume file ("DB/n"): a failure's status is kept
        // as the device's status.
        for (uint16_t p = 0; p < v->inuse; ++p) {
            int status = blk_view_raw(write ? 'W' : 'R', block + p, place.str, place.len,
                                      vbuf_addr(v, int32_t(p) * kViewPage));
            if (status != 0) {
                v->status = status;
                if (!(v->mode & kVbufT)) err_raise(err::SYNTX_5_11, status);
                return;
            }
        }
        v->status = 0;
        v->holds = true;
        v->block = block;
        return;
    }
    int g = place_group(place);
    cur_job->vgacc = uint8_t(g);
    uint8_t state = 0;
    uint16_t owner = 0;
    int access = vg_access(g, &state, &owner);
    uint16_t need = write ? VGA_VIEW_WRITE : VGA_VIEW;
    if (access < 0 || !(access & need)) err_raise(err::PROT_4_15);
    if (vg_tab[g]->type & VGT_REMOTE) err_raise(err::DSTDB_6_8);
    for (uint16_t p = 0; p < v->inuse; ++p) {
        uint8_t* page = vbuf_addr(v, int32_t(p) * kViewPage);
        int32_t b = block + p;
        if (!write) {
            blk_view_read(b, g, page);
            continue;
        }
        int32_t own = int32_t(uint32_t(page[1016] | (page[1017] << 8) | (page[1018] << 16)));
        if (own != b) err_raise(err::DKSER_7_35, long(b));
        blk_view_write(b, g, page);
    }
    v->holds = true;
    if (write) v->block = block;
}

// Access control of VIEW when the system area's protection bit is set.
void check_protection() {
    if (!(sys.protection & 0x80)) return;
    if (!job_privileged(cur_job)) err_raise(err::PROT_4_34);
}

int32_t int_of(mval v) {
    val_to_int(&v);
    return v.u.i;
}

// VIEW offset:space:value[:length[:mode]].
void view_memory(int32_t offset, bool has_space, int32_t space, mval value, int32_t length, int32_t mode) {
    if (length < -1) bad(length);
    if (mode < 0 || mode > 10) bad(mode);
    // The default length by the value: an integer the default size, a
    // decimal 8, a string its length.
    view_addr a0 = resolve(offset, has_space, space, length);
    if (a0.invalid) err_raise(err::MXMEM_5_10);
    if (length < 0) {
        if (value.type == MV_INT)
            length = a0.buffer ? 2 : sys.default_size;
        else if (value.type == MV_DEC)
            length = 8;
        else
            length = value.type == MV_STR ? value.len : 0;
        a0 = resolve(offset, has_space, space, length);
    }
    if (mode == 2 || mode == 3) bad(mode);
    if (mode == 0 || mode == 8) {
        int32_t len = length == 0 ? 4 : length;
        view_addr a = resolve(offset, has_space, space, len);
        if (!(cur_job->errstate & ES_VIEW_NOPROBE)) probe(a, len);
        char* buf = stap_push(size_t(len));
        auto* out = reinterpret_cast<uint8_t*>(buf);
        int32_t v = int_of(value);
        if (len == 8) {
            put32(out, uint32_t(v));
            put32(out + 4, 0);
        } else {
            int64_t x = v;
            for (int32_t i = 0; i < len; ++i) {
                int32_t at = (len % 2 == 0) ? i : len - 1 - i;
                out[at] = uint8_t(x & 0xff);
                x >>= 8;
            }
        }
        if (sys.hooks & 2) access_hook();
        mem_write(a, out, len);
        if (sys.hooks & 2) access_hook();
        return;
    }
    if (mode == 4) {
        if (length == 0) return;
        if (length != 8) bad(length);
        view_addr a = resolve(offset, has_space, space, 8);
        if (!(cur_job->errstate & ES_VIEW_NOPROBE)) probe(a, 8);
        mval d = value;
        val_to_dec(&d);
        uint8_t out[8];
        put32(out, d.u.r.lo);
        put32(out + 4, d.u.r.hi);
        mem_write(a, out, 8);
        return;
    }
    // Text: at most length bytes of the value's text.
    if (length == 0) return;
    mval s = value;
    val_to_str(&s);
    int32_t n = s.len < length ? s.len : length;
    if (n == 0) return;
    view_addr a = resolve(offset, has_space, space, n);
    if (!(cur_job->errstate & ES_VIEW_NOPROBE)) probe(a, n);
    mem_write(a, reinterpret_cast<const uint8_t*>(s.str), n);
}

}  // namespace

int cmd_view(uint16_t) {
    uint16_t form = *pcodep++;
    if (!(form & (VF_VALUE | VF_LENGTH | VF_MODE))) {
        // VIEW block[:place]
        mval n;
        opnd_num(&n);
        mval place;
        place.set_str(nullptr, 0);
        if (form & VF_SPACE) {
            opnd_val(&place);
            val_to_str(&place);
        }
        int32_t block = int_of(n);
        view_block(block, place);
        return LR_CONTINUE;
    }
    check_protection();
    int32_t offset = opnd_int();
    bool has_space = (form & VF_SPACE) != 0;
    int32_t space = 0;
    if (has_space) {
        mval sp;
        opnd_val(&sp);
        space = int_of(sp);
    }
    mval value;
    value.set_str(nullptr, 0);
    if (form & VF_VALUE) opnd_val(&value);
    int32_t length = (form & VF_LENGTH) ? opnd_int() : -1;
    int32_t mode = (form & VF_MODE) ? opnd_int() : 0;
    if (length < 0 && (form & VF_LENGTH)) bad(length);
    // Writing the system's records and the memory of $ZZVK code 1 is for
    // privileged jobs, protection on or off; the job's own VIEW buffer
    // (space 0) is its device's.
    if (!(has_space && space == 0) && !job_privileged(cur_job)) err_raise(err::PROT_4_34);
    view_memory(offset, has_space, space, value, length, mode);
    return LR_CONTINUE;
}

void view_fetch(const mval* args, int n, mval* out) {
    int32_t offset = int_of(args[0]);
    bool has_space = n >= 2;
    int32_t space = has_space ? int_of(args[1]) : 0;
    int32_t length = n >= 3 ? int_of(args[2]) : -1;
    int32_t mode = n >= 4 ? int_of(args[3]) : 0;
    if (n >= 3 && length < 0) bad(length);
    if (mode < 0 || mode > 10 || mode == 7) bad(mode);
    view_addr a = resolve(offset, has_space, space, length);
    if (a.invalid) {
        static char nothing[1] = {0};
        out->set_str(nothing, 0, MF_STORE_CODE);
        return;
    }
    if (length < 0) length = a.buffer ? 2 : sys.default_size;
    if (mode == 8) length = sys.default_size;
    int32_t len = length;
    if ((mode == 0 || mode == 8 || mode == 2) && len == 0) len = 4;
    if (mode == 4 && len == 0) len = 8;
    if ((mode == 0 || mode == 8) && len != 1 && len != 2 && len != 3 && len != 4 && len != 8) bad(len);
    if (mode == 4 && len != 8) bad(len);
    a = resolve(offset, has_space, space, len);
    if (!(cur_job->errstate & ES_VIEW_NOPROBE)) probe(a, len);
    size_t room = mode == 2 ? size_t(len) * 2 : mode == 3 ? size_t(len) * 8 : size_t(len);
    if (room > 65535) err_raise(err::STKOV_6_5);
    stap_need(room + size_t(len) + 16);
    auto* bytes = reinterpret_cast<uint8_t*>(stap_push(size_t(len)));
    if (sys.hooks & 2) access_hook();
    if (len > 0 && !mem_read(a, bytes, len)) err_raise(err::MXMEM_5_6);
    if (sys.hooks & 2) access_hook();
    if (mode == 0 || mode == 8) {
        if (len == 8 || mode == 4) {
            mreal r;
            r.lo = uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | uint32_t(bytes[3]) << 24;
            r.hi = uint32_t(bytes[4] | bytes[5] << 8 | bytes[6] << 16) | uint32_t(bytes[7]) << 24;
            out->set_dec(r);
            num_narrow(out);
            return;
        }
        int32_t v = 0;
        if (len == 1) v = bytes[0];
        if (len == 2) v = get16(bytes);
        if (len == 3) v = bytes[0] << 16 | bytes[1] << 8 | bytes[2];
        if (len == 4) v = int32_t(uint32_t(get16(bytes)) | uint32_t(get16(bytes + 2)) << 16);
        out->set_int(v);
        return;
    }
    if (mode == 4) {
        mreal r;
        r.lo = uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | uint32_t(bytes[3]) << 24;
        r.hi = uint32_t(bytes[4] | bytes[5] << 8 | bytes[6] << 16) | uint32_t(bytes[7]) << 24;
        out->set_dec(r);
        num_narrow(out);
        return;
    }
    if (mode == 2) {
        static const char hex[] = "0123456789ABCDEF";
        char* t = stap_push(size_t(len) * 2);
        for (int32_t i = 0; i < len; ++i) {
            t[2 * i] = hex[bytes[i] >> 4];
            t[2 * i + 1] = hex[bytes[i] & 15];
        }
        out->set_str(t, uint16_t(len * 2));
        return;
    }
    if (mode == 3) {
        char* t = stap_push(size_t(len) * 8);
        for (int32_t i = 0; i < len; ++i)
            for (int b = 0; b < 8; ++b) t[8 * i + b] = (bytes[i] >> (7 - b)) & 1 ? '1' : '0';
        out->set_str(t, uint16_t(len * 8));
        return;
    }
    out->set_str(reinterpret_cast<char*>(bytes), uint16_t(len));
}

uint8_t* view_block_page() {
    vbuf_rec* v = vbuf_owned();
    if (!v || !v->holds) err_raise(err::NOPEN_5_5, long(kViewDevice));
    return vbuf_addr(v, 0);
}

int view_jrnlmark(int on) {
    vbuf_rec* v = vbuf_owned();
    if (!v) err_raise(err::VWERR_5_17);
    uint8_t* h = vbuf_addr(v, 0);
    // Backup history block: +8 current backup number, +50 mark flag, +51
    // flags (bit 1: a journal mark requested through VIEW), +308 the ring
    // of 40 entries of 16 bytes {day, seconds, letter, result}.
    if (on == 0) {
        h[51] = uint8_t(h[51] & ~2);
        h[50] = 0;
        return 0;
    }
    h[51] = uint8_t(h[51] | 2);
    // No logical journal runs in this build: there is no mark to write.
    h[50] = 0;
    uint32_t current = uint32_t(h[8] | h[9] << 8 | h[10] << 16) | uint32_t(h[11]) << 24;
    uint8_t* e = h + 308 + 16 * ((current + 1) % 40);
    int64_t day = 0, sec = 0;
    if (db_svc.clock) db_svc.clock(&day, &sec);
    put32(e, uint32_t(day));
    put32(e + 4, uint32_t(sec));
    e[8] = 'F';
    e[9] = 'N';
    return 0;
}

}  // namespace zvk

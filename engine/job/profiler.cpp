// The profiler: commands counted per routine level and references per
// global in a table that other code installs in the profile cell, and the
// READ response histogram that hangs off the table's header.  The engine
// only reads and counts: it never creates or frees either table.
#include <cstring>

#include "base/errors.h"
#include "database/database.h"
#include "devices/io.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"

namespace zvk {

prof_table* prof_cell = nullptr;

namespace {

// What M code installed: the addresses (0 = none) and the table's capacity
// as checked then.  A table installed by other code (tests) sets its own.
uint32_t prof_addr = 0;
uint32_t hist_addr = 0;
resp_hist* hist_mem = nullptr;
uint16_t installed_capacity = 0;

// The pending READ measurement of each device: its start (seconds of the
// day, 0 = none) and the job's command count at that moment.
struct resp_mark {
    int32_t start;
    uint32_t commands;
};
resp_mark g_resp[kDeviceCount + 1];

// Orders keys: kind, first key part, second key part, then the name (a
// name that is a prefix of the other comes first).
int key_compare(const prof_entry& e, uint8_t kind, uint16_t k1, uint16_t k2, const char* name,
                uint8_t len) {
    if (e.kind != kind) return e.kind < kind ? -1 : 1;
    if (e.key1 != k1) return e.key1 < k1 ? -1 : 1;
    if (e.key2 != k2) return e.key2 < k2 ? -1 : 1;
    uint8_t n = e.namelen < len ? e.namelen : len;
    int c = std::memcmp(e.name, name, n);
    if (c != 0) return c < 0 ? -1 : 1;
    if (e.namelen != len) return e.namelen < len ? -1 : 1;
    return 0;
}

// Credits a key: a hit adds to the entry; a miss takes the next entry while
// there is room (*index receives its insertion number), else counts in the
// miss counter of its kind.
void credit(prof_table* t, uint8_t kind, uint16_t k1, uint16_t k2, const char* name, uint8_t len,
            uint32_t count, uint32_t second, int16_t* index) {
    if (len > kProfNameMax) len = kProfNameMax;
    prof_entry** sorted = t->sorted();
    unsigned lo = 0, hi = t->count;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        int c = key_compare(*sorted[mid], kind, k1, k2, name, len);
        if (c == 0) {
            sorted[mid]->count += count;
            sorted[mid]->second += second;
            return;
        }
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    if (t->count >= t->capacity || t->capacity != installed_capacity) {
        if (kind == 0) t->miss_commands += count;
        else t->miss_refs += count;
        return;
    }
    prof_entry* e = t->entries() + t->count;
    std::memset(e, 0, sizeof *e);
    e->count = count;
    e->second = second;
    e->namelen = len;
    e->kind = kind;
    e->key1 = k1;
    e->key2 = k2;
    std::memcpy(e->name, name, len);
    std::memmove(sorted + lo + 1, sorted + lo, (t->count - lo) * sizeof *sorted);
    sorted[lo] = e;
    t->order()[t->count] = e;
    ++t->count;
    if (index) *index = int16_t(t->count);
}

void sample_level(prof_table* t, lvframe* f) {
    ++t->samples;
    uint32_t now = prof_commands_now();
    if (f->profindex < 0) {
        f->profmark = int32_t(now);
        f->profindex = 0;
        f->profrefs = 0;
        return;
    }
    uint32_t n = now - uint32_t(f->profmark);
    f->profmark = int32_t(now);
    if (n == 0) return;
    uint32_t refs = f->profrefs;
    f->profrefs = 0;
    if (f->profindex > 0 && f->profindex <= t->count) {
        prof_entry* e = t->order()[f->profindex - 1];
        e->count += n;
        e->second += refs;
        ++t->direct;
        return;
    }
    const lvframe* r = f->rtnframe ? f->rtnframe : f;
    if (rtn_source(r) != XD_RTN_NONE) {
        size_t len = strnlen(r->rtnname, sizeof r->rtnname - 1);
        credit(t, 0, r->rtnloc[0], r->rtnloc[1], r->rtnname, uint8_t(len), n, refs, &f->profindex);
    } else {
        uint16_t uv = cur_job->ucivol;
        credit(t, 0, uint16_t(uv & 31), uint16_t(uv >> 5), "", 0, n, refs, &f->profindex);
    }
}

void count_global(prof_table* t, const naked_ind* g) {
    uint16_t k1, k2;
    if (g->sysnum != 0) {
        k1 = g->ucinum;
        k2 = g->sysnum;
    } else {
        k1 = uint16_t(g->ucinum & 31);
        k2 = uint16_t(g->ucinum >> 5);
    }
    // The name part of the key ends with its 0x00.
    uint8_t len = g->namelen > 0 ? uint8_t(g->namelen - 1) : 0;
    credit(t, 1, k1, k2, reinterpret_cast<const char*>(g->text), len, 1, 0, nullptr);
}

// The first bound at least v; a value above every bound counts with the
// last bound, so that no measurement is lost.
unsigned bound_index(const uint32_t* bounds, unsigned n, uint32_t v) {
    for (unsigned i = 0; i < n; ++i)
        if (bounds[i] >= v) return i;
    return n - 1;
}

}  // namespace

size_t prof_table_size(uint16_t capacity) {
    return sizeof(prof_table) + 2 * sizeof(prof_entry*) * capacity + sizeof(prof_entry) * capacity;
}

prof_table* prof_table_init(void* memory, uint16_t capacity) {
    std::memset(memory, 0, prof_table_size(capacity));
    auto* t = static_cast<prof_table*>(memory);
    t->capacity = capacity;
    installed_capacity = capacity;
    return t;
}

namespace {

// Every level of the job starts afresh: remembered entry indexes belong to
// the table they were made in.
void levels_restart() {
    if (!cur_job) return;
    for (lvframe* f = cur_job->curframe; f; f = f->parent) f->profindex = -1;
}

}  // namespace

bool prof_install(uint32_t addr) {
    if (addr == 0) {
        prof_cell = nullptr;
        prof_addr = 0;
        return true;
    }
    const mmem_block* b = mmem_find(addr);
    if (!b || b->size < sizeof(prof_table)) return false;
    auto* t = static_cast<prof_table*>(b->p);
    uint16_t cap = t->capacity;
    if (cap == 0 || prof_table_size(cap) > b->size || t->count > cap) return false;
    prof_cell = nullptr;
    if (t->count == 0) {
        prof_table_init(t, cap);
    } else {
        // The entries stay; the pointer arrays are the engine's own and
        // are made again from them.
        prof_entry** order = t->order();
        prof_entry** sorted = t->sorted();
        for (unsigned i = 0; i < t->count; ++i) {
            prof_entry* e = t->entries() + i;
            if (e->namelen > kProfNameMax) e->namelen = kProfNameMax;
            order[i] = e;
            unsigned at = i;
            while (at > 0 && key_compare(*sorted[at - 1], e->kind, e->key1, e->key2, e->name, e->namelen) > 0) {
                sorted[at] = sorted[at - 1];
                --at;
            }
            sorted[at] = e;
        }
        installed_capacity = cap;
    }
    t->hist = hist_mem;
    levels_restart();
    prof_addr = addr;
    prof_cell = t;
    return true;
}

bool hist_install(uint32_t addr) {
    resp_hist* h = nullptr;
    if (addr != 0) {
        const mmem_block* b = mmem_find(addr);
        if (!b || b->size < sizeof(resp_hist)) return false;
        h = static_cast<resp_hist*>(b->p);
        if (h->ncmd == 0 || h->ntime == 0 || resp_hist_size(h->ncmd, h->ntime) > b->size) return false;
    }
    hist_mem = h;
    hist_addr = addr;
    if (prof_cell && prof_addr) prof_cell->hist = h;
    return true;
}

uint32_t prof_installed() { return prof_addr; }
uint32_t hist_installed() { return hist_addr; }

bool prof_busy(uint32_t addr, uint32_t len) {
    uint64_t end = uint64_t(addr) + (len ? len : 1);
    for (uint32_t a : {prof_addr, hist_addr}) {
        if (a == 0) continue;
        const mmem_block* b = mmem_find(a);
        if (b && addr < a + b->size && end > a) return true;
    }
    return false;
}

void prof_forget(uint32_t addr) {
    if (addr == 0) return;
    if (addr == hist_addr) hist_install(0);
    if (addr == prof_addr) prof_install(0);
}

size_t resp_hist_size(uint16_t ncmd, uint16_t ntime) {
    return sizeof(resp_hist) + sizeof(uint32_t) * (ncmd + ntime + size_t(ncmd) * ntime);
}

resp_hist* resp_hist_init(void* memory, uint16_t ncmd, const uint32_t* cmd_bounds, uint16_t ntime,
                          const uint32_t* time_bounds) {
    std::memset(memory, 0, resp_hist_size(ncmd, ntime));
    auto* h = static_cast<resp_hist*>(memory);
    h->ncmd = ncmd;
    h->ntime = ntime;
    std::memcpy(h->cmd_bounds(), cmd_bounds, sizeof(uint32_t) * ncmd);
    std::memcpy(h->time_bounds(), time_bounds, sizeof(uint32_t) * ntime);
    return h;
}

uint32_t prof_commands_now() {
    uint32_t in_slice = uint32_t(int32_t(slice_start) - int32_t(slice_cnt));
    return (cur_job ? cur_job->commands : 0) + in_slice;
}

void prof_count(void* record, int kind) {
    prof_table* t = prof_cell;
    if (!t || !record || !cur_job) return;
    if (kind == 0) sample_level(t, static_cast<lvframe*>(record));
    else count_global(t, static_cast<const naked_ind*>(record));
}

void prof_resume(lvframe* f) {
    if (f->profindex >= 0) {
        f->profmark = int32_t(prof_commands_now());
        f->profrefs = 0;
    }
}

void prof_level_start(lvframe* P, lvframe* F) {
    prof_count(P, 0);
    prof_count(F, 0);
}

void prof_level_end(lvframe* F, lvframe* P) {
    prof_count(F, 0);
    prof_resume(P);
}

void resp_stats_at(int flag, int32_t now, uint32_t commands) {
    prof_table* t = prof_cell;
    resp_hist* h = t ? t->hist : nullptr;
    if (!h || !cur_job || cur_job->curdev == 0 || cur_job->curdev > kDeviceCount) return;
    resp_mark& m = g_resp[cur_job->curdev];
    if (flag == 0 && m.start != 0 && h->ncmd != 0 && h->ntime != 0) {
        int32_t secs = now - m.start;
        if (secs < 0) secs = ((secs % 86400) + 86400) % 86400;
        uint32_t cmds = commands - m.commands;
        if (int32_t(cmds) < 0) cmds = 0;
        unsigned row = bound_index(h->time_bounds(), h->ntime, uint32_t(secs));
        unsigned col = bound_index(h->cmd_bounds(), h->ncmd, cmds);
        ++h->counters()[size_t(row) * h->ncmd + col];
    }
    m.start = now;
    m.commands = commands;
}

void resp_stats(int flag) {
    horolog_refresh();
    resp_stats_at(flag, horolog_sec, prof_commands_now());
}

void resp_stats_reset(int device) {
    prof_table* t = prof_cell;
    if (!t || !t->hist || device < 0 || device > kDeviceCount) return;
    g_resp[device].start = 0;
}

}  // namespace zvk

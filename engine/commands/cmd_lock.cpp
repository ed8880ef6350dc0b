// LOCK, ZALLOCATE and ZDEALLOCATE: building the names of one command's
// arguments and claiming or releasing them in the lock table
// (lock_table.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/syslog.h"
#include "base/values.h"
#include "database/database.h"
#include "database/network.h"
#include "engine/commands/cmd_lock.h"
#include "engine/commands/commands.h"
#include "engine/commands/lock_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/pcode.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"
#include "platform/host_shm.h"

namespace zvk {

using namespace pcode;

namespace {

// Target flags of a lock name given through name indirection: a local or a
// global, locals without the compiled-name table.
constexpr unsigned kIndLock = 0x03 | TF_NO_TABLE;

// The file of the shared lock table: beside the first volume file, none
// for the built-in image.
std::string table_file() {
    const char* vol = db_file_name();
    if (!vol || !*vol || std::strcmp(vol, "internal") == 0) return {};
    return lock_table_file(vol);
}

std::string refusal_text(const std::string& path, const char* why) {
    return "the lock table " + path + " " + why +
           ": it is not used, for each process would lock alone; remove it and try again";
}

// The lock table is attached on the first lock command.  A file there that
// is refused (lock_table.h) fails the command, and every later one, naming
// the file: the process never locks in a table of its own meanwhile.
void table_ready() {
    static bool attached = false;
    if (attached) return;
    const std::string path = table_file();
    const char* refused = nullptr;
    if (!path.empty() && !lock_table_attach(path.c_str(), &refused) && refused) {
        ntLog(LOG_LEVEL_ERROR, "%s\n", refusal_text(path, refused).c_str());
        err_raise_text(err::NODEV_4_5, path.data(), path.size());
    }
    attached = true;
}

void put_bytes(lock_name& n, const void* p, size_t len) {
    if (n.len + len > kLockNameMax) err_raise(err::SBSCR_5_13);
    std::memcpy(n.bytes + n.len, p, len);
    n.len = uint8_t(n.len + len);
}

// The text of a compiled-name slot of the running level.
size_t slot_name(uint16_t index, char* out) {
    const uint8_t* t = cur_clvntab;
    if (!t) err_internal(9917);
    uint16_t count;
    std::memcpy(&count, t, 2);
    if (index >= count) err_internal(9917);
    const uint8_t* e = t + 4 + 4 * size_t(index);
    uint16_t off;
    std::memcpy(&off, e + 2, 2);
    size_t len = e[1];
    std::memcpy(out, t + off, len);
    return len;
}

// A local's name: its name, 0x00, then each subscript as a 16-bit length
// (high byte first) and its canonic text.
void local_name(lock_name& n) {
    varref* ref = varref_fetch();
    char text[64];
    size_t len = ref->kind == REF_SLOT ? slot_name(ref->index, text) : lvname_text(ref->name, ref->namelen, text);
    put_bytes(n, text, len);
    const uint8_t zero = 0;
    put_bytes(n, &zero, 1);
    mval* subs = ref->subs();
    for (unsigned i = 0; i < ref->nsubs; ++i) {
        mval s = subs[i];
        val_to_str(&s);
        const uint8_t head[2] = {uint8_t(s.len >> 8), uint8_t(s.len)};
        put_bytes(n, head, 2);
        put_bytes(n, s.str, s.len);
    }
}

// Packed system names use 15 bits: this word stands for "the system of
// the mounted group that the name's UCI word lies in".
constexpr uint16_t kLockMounted = 0xFFFF;

// A global's name: its key once translated to the UCI and volume group
// that hold it.  The job's global reference descriptors (and so the naked
// indicator) are left as they were.
void global_name(lock_name& n, uint16_t word, uint16_t* sys) {
    gvp* g = gvp_fetch(word);
    if (g->type == VGSSVN || g->type == VGRTN) err_raise(err::SYNTX_2_5);
    db_job* j = db_cur;
    naked_ind* cur = j->curnaked;
    naked_ind saved[3];
    std::memcpy(static_cast<void*>(saved), j->nakeds, sizeof saved);
    auto restore = [&] {
        std::memcpy(static_cast<void*>(j->nakeds), saved, sizeof saved);
        j->curnaked = cur;
    };
    try {
        gref_build(g, GOP_FETCH);
    } catch (...) {
        restore();
        throw;
    }
    const naked_ind* d = j->curnaked;
    n.global = true;
    n.ucivol = d->ucinum;
    *sys = d->sysnum;
    // A UCI of a group mounted from another system is locked there.
    if (!d->sysnum && (d->flags & NF_REMOTE_UCI)) *sys = kLockMounted;
    size_t len = d->len;
    uint8_t key[kMaxKey];
    std::memcpy(key, d->text, len);
    restore();
    put_bytes(n, key, len);
}

// A global name held on another system: the system word (kLockMounted:
// the system that a group mounted here belongs to), the name, and in
// remote_held the owner that holds it.
struct remote_name {
    uint16_t sys;
    lock_name name;
    lock_owner owner{};
};
// The remote names this job's owners hold (each once, by one owner: the
// other system sees them all as this job's, so the owners are kept apart
// here; its count on the other system).
std::vector<remote_name> remote_held;

bool same(const lock_owner& a, const lock_owner& b) { return a.pid == b.pid && a.nonce == b.nonce; }

// ---- the owners of the job's locks ----
//
// The job's LOCK and ZALLOCATE names belong to the set of local variables
// that is current when they are taken (locals.h): the job's first set
// stands for the job itself (lock_self), every other set, that is a client
// of the client server, for an owner of its own, {this process, top bit |
// n}, so that the clients' names conflict with one another's and with the
// job's as other jobs' do, and each client's go with it.  A set has its
// number n (1-65535) while its owner may hold something: the numbers of
// owners that hold nothing are taken back when a new one is given.
struct set_owner {
    std::string id;
    uint16_t number;
};
std::vector<set_owner> set_owners;

lock_owner numbered(uint16_t n) { return lock_owner{lock_self().pid, 0x80000000u | n}; }

bool holds(const lock_owner& who, const std::vector<lock_entry_view>& table) {
    for (const lock_entry_view& e : table)
        if (same(e.owner, who)) return true;
    for (const remote_name& h : remote_held)
        if (same(h.owner, who)) return true;
    return false;
}

// The owner of the current set into `out`; with `make`, a set that has no
// number gets one (table_ready first).  False when the set has none.
bool current_owner(lock_owner* out, bool make) {
    const std::string_view id = lvn_set_current(cur_job);
    if (id.empty()) {
        *out = lock_self();
        return true;
    }
    for (const set_owner& o : set_owners) {
        if (o.id != id) continue;
        *out = numbered(o.number);
        return true;
    }
    if (!make) return false;
    const std::vector<lock_entry_view> table = lock_table_list();
    std::erase_if(set_owners, [&](const set_owner& o) { return !holds(numbered(o.number), table); });
    std::vector<uint16_t> used;
    for (const set_owner& o : set_owners) used.push_back(o.number);
    std::sort(used.begin(), used.end());
    uint32_t n = 1;
    for (uint16_t u : used) {
        if (u != n) break;
        ++n;
    }
    if (n > 0xFFFF) err_raise(err::PGMOV_6_3);
    set_owners.push_back(set_owner{std::string(id), uint16_t(n)});
    *out = numbered(uint16_t(n));
    return true;
}

// One argument's name, at pcodep.
void lock_entry(std::vector<lock_name>& out, std::vector<remote_name>& remote, uint8_t type, bool indirect) {
    uint16_t w = *pcodep++;
    lock_name n;
    n.type = type;
    uint16_t sys = 0;
    switch (word_kind(w)) {
    case K_LOCAL:
        local_name(n);
        break;
    case K_GLOBAL:
        global_name(n, w, &sys);
        if (sys) {
            remote.push_back(remote_name{sys, n});
            return;
        }
        break;
    case K_NAME_IND: {
        const uint16_t* resume = ind_enter(kIndLock, true);
        lock_entry(out, remote, type, true);
        pcodep = resume;
        return;
    }
    case K_ERROR:
        err_raise_coded(3, w & 15u);
    default:
        if (indirect) err_raise(err::INDER_2_10);
        err_raise(err::SYNTX_4_6);
    }
    out.push_back(n);
}

struct lock_request {
    std::vector<lock_name> names;
    std::vector<remote_name> remote;
    bool timed = false;
    int32_t seconds = 0;
};

// The lock argument of the command: a time-out flag word, the names (one,
// or a count word and a list), then the time-out.  False when there is no
// argument.  Names that repeat are merged: a repeated LOCK name counts
// once more.
bool lock_list(lock_request& r, uint8_t type) {
    r.timed = *pcodep++ != 0;
    uint16_t w = *pcodep;
    if (word_kind(w) == 0 && (w & 0xFFu) == 0) {
        ++pcodep;
        unsigned count = w >> 8;
        if (count == 0) return false;
        r.names.reserve(count);
        for (unsigned i = 0; i < count; ++i) lock_entry(r.names, r.remote, type, false);
    } else {
        lock_entry(r.names, r.remote, type, false);
    }
    if (r.timed) r.seconds = opnd_int();
    size_t kept = 0;
    for (size_t i = 0; i < r.names.size(); ++i) {
        bool dup = false;
        for (size_t k = 0; k < kept; ++k) {
            lock_name& m = r.names[k];
            if (lock_same(lock_compare(m, true, r.names[i]))) {
                if (type == LK_LOCK && m.count < INT16_MAX) m.count = int16_t(m.count + 1);
                dup = true;
                break;
            }
        }
        if (dup) continue;
        if (kept != i) r.names[kept] = r.names[i];
        ++kept;
    }
    r.names.resize(kept);
    return true;
}

bool remote_same(const remote_name& a, const remote_name& b) {
    return a.sys == b.sys && a.name.ucivol == b.name.ucivol && a.name.len == b.name.len &&
           std::memcmp(a.name.bytes, b.name.bytes, a.name.len) == 0;
}

// Locks or unlocks a remote name on the system that holds it: 1 granted.
int remote_lock(const remote_name& n, bool lock) {
    const char* text = reinterpret_cast<const char*>(n.name.bytes);
    if (n.sys == kLockMounted) return net_vg_lock(n.name.ucivol, lock, text, n.name.len);
    return net_lock(n.sys, n.name.ucivol, lock, text, n.name.len);
}

void remote_unlock(const remote_name& n) { remote_lock(n, false); }

// Two remote names in one name space of which one is the other or holds it.
bool remote_overlap(const remote_name& a, const remote_name& b) {
    if (a.sys != b.sys || a.name.ucivol != b.name.ucivol) return false;
    const size_t n = a.name.len < b.name.len ? a.name.len : b.name.len;
    return std::memcmp(a.name.bytes, b.name.bytes, n) == 0;
}

// Claims the remote names of a request for `who` on their systems, all or
// none.  A name that another owner of this job holds is refused here
// (*here set): the other system would take it for the same job's.
bool remote_claim(const lock_request& r, const lock_owner& who, bool* here) {
    for (const remote_name& n : r.remote)
        for (const remote_name& h : remote_held)
            if (!same(h.owner, who) && remote_overlap(h, n)) {
                *here = true;
                return false;
            }
    size_t done = 0;
    for (; done < r.remote.size(); ++done) {
        const remote_name& n = r.remote[done];
        if (!remote_lock(n, true)) break;
    }
    if (done == r.remote.size()) {
        for (const remote_name& n : r.remote) {
            bool have = false;
            for (const remote_name& h : remote_held) have = have || remote_same(h, n);
            if (have) continue;
            remote_held.push_back(n);
            remote_held.back().owner = who;
        }
        return true;
    }
    for (size_t i = 0; i < done; ++i) {
        bool had = false;
        for (const remote_name& h : remote_held) had = had || remote_same(h, r.remote[i]);
        if (!had) remote_unlock(r.remote[i]);
    }
    return false;
}

// Gives up the remote names of `who`, or with null those of every owner.
void remote_release_all(const lock_owner* who) {
    std::vector<remote_name> held;
    if (who) {
        auto mine = std::stable_partition(remote_held.begin(), remote_held.end(),
                                          [&](const remote_name& h) { return !same(h.owner, *who); });
        held.assign(mine, remote_held.end());
        remote_held.erase(mine, remote_held.end());
    } else {
        held.swap(remote_held);
    }
    for (const remote_name& n : held) {
        try {
            remote_unlock(n);
        } catch (const MError&) {
            // The other system is gone: its locks went with the circuit.
        }
    }
}

// Claims the request for the current owner, waiting while another owner
// holds a name (or fills the table) in one-second steps: at most the
// time-out, which sets $TEST, or for ever without one.  A client's timed
// claim that only owners of this process stand in the way of gives up at
// once: they cannot give anything up while the job waits.  A pending
// interrupt (Ctrl-C, the end of the process) ends the wait and is raised.
void lock_acquire(const lock_request& r) {
    table_ready();
    job_rec* j = cur_job;
    lock_owner who;
    current_owner(&who, true);
    const bool client = !same(who, lock_self());
    // A negative time-out is 0; a huge one is the longest wait we count.
    int64_t left = r.timed ? int64_t(r.seconds < 0 ? 0 : r.seconds) * 1000 : -1;
    for (;;) {
        bool here = false;
        switch (lock_try_claim(who, r.names)) {
        case lock_try::granted:
            if (!r.remote.empty() && !remote_claim(r, who, &here)) {
                lock_drop(who, &r.names, r.names.empty() ? LK_LOCK : r.names[0].type, true);
                break;
            }
            if (r.timed) j->test = 1;
            return;
        case lock_try::full_own:
        case lock_try::count_overflow:
            err_raise(err::PGMOV_6_3);
        case lock_try::held_here:
            here = true;
            break;
        case lock_try::busy:
            break;
        }
        if (r.timed && (left <= 0 || (client && here))) {
            j->test = 0;
            return;
        }
        jsleep(20, 1000, 11);
        if (intr_pending.load(std::memory_order_acquire)) {
            if (r.timed) j->test = 0;
            intr_raise();
            return;
        }
        if (r.timed) left -= 1000;
    }
}

void lock_release_list(const lock_request& r, uint8_t type, bool decrement) {
    table_ready();
    lock_owner who;
    if (!current_owner(&who, false)) {
        // A set without a number holds nothing.
        if (r.timed) cur_job->test = 1;
        return;
    }
    lock_drop(who, &r.names, type, decrement);
    for (const remote_name& n : r.remote) {
        for (size_t i = 0; i < remote_held.size(); ++i) {
            if (!same(remote_held[i].owner, who) || !remote_same(remote_held[i], n)) continue;
            remote_held.erase(remote_held.begin() + long(i));
            remote_unlock(n);
            break;
        }
    }
    if (r.timed) cur_job->test = 1;
}

void lock_release_type(uint8_t type) {
    table_ready();
    lock_owner who;
    if (!current_owner(&who, false)) return;
    lock_drop(who, nullptr, type, false);
    if (type == LK_LOCK) remote_release_all(&who);
}

// The owner that stands for another system's job on a circuit.
lock_owner remote_owner(uint16_t circuit, uint16_t job) {
    return lock_owner{lock_self().pid, 0x80000000u | (uint32_t(circuit & 0x7FFF) << 16) | job};
}

}  // namespace

int cmd_lock(uint16_t) {
    uint16_t mode = *pcodep++;
    if (mode > LOCK_DECR) err_internal(9999);
    if (mode == LOCK_PLAIN) lock_release_type(LK_LOCK);
    lock_request r;
    if (!lock_list(r, LK_LOCK)) return LR_CONTINUE;
    if (mode == LOCK_DECR) lock_release_list(r, LK_LOCK, true);
    else lock_acquire(r);
    return LR_CONTINUE;
}

int cmd_zallocate(uint16_t) {
    lock_request r;
    if (!lock_list(r, LK_ZALLOCATE)) err_raise(err::SYNTX_4_7);
    lock_acquire(r);
    return LR_CONTINUE;
}

int cmd_zdeallocate(uint16_t) {
    lock_request r;
    if (lock_list(r, LK_ZALLOCATE)) lock_release_list(r, LK_ZALLOCATE, false);
    else lock_release_type(LK_ZALLOCATE);
    return LR_CONTINUE;
}

std::string lock_table_refusal() {
    const std::string path = table_file();
    if (path.empty()) return {};
    const char* why = host_shm_file_refusal(path.c_str());
    return why ? refusal_text(path, why) : std::string();
}

lock_owner lock_current() {
    lock_owner who;
    return current_owner(&who, false) ? who : lock_owner{0, 0};
}

void lock_release_job() {
    lock_drop_all(lock_self());
    for (const set_owner& o : set_owners) lock_drop_all(numbered(o.number));
    set_owners.clear();
    remote_release_all(nullptr);
}

int lock_remote(bool lock, uint16_t circuit, uint16_t job, uint16_t ucivol, const uint8_t* key, size_t len) {
    if (len == 0 || len > kLockNameMax) return 0;
    table_ready();
    std::vector<lock_name> req(1);
    lock_name& n = req[0];
    n.type = LK_LOCK;
    n.global = true;
    n.ucivol = ucivol;
    n.len = uint8_t(len);
    std::memcpy(n.bytes, key, len);
    lock_owner who = remote_owner(circuit, job);
    if (!lock) {
        lock_drop(who, &req, LK_LOCK, false);
        return 1;
    }
    return lock_try_claim(who, req) == lock_try::granted ? 1 : 0;
}

void lock_remote_circuit_gone(uint16_t circuit) {
    table_ready();
    for (const lock_entry_view& e : lock_table_list()) {
        if (e.owner.pid == lock_self().pid && (e.owner.nonce & 0x80000000u) &&
            ((e.owner.nonce >> 16) & 0x7FFF) == (circuit & 0x7FFFu))
            lock_drop_all(e.owner);
    }
}

}  // namespace zvk

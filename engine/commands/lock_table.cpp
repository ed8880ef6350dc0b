// The lock table: entries packed in one arena, shared through a mapped
// file or kept by the process.
#include "engine/commands/lock_table.h"

#include <cstring>

#include "platform/host_process.h"
#include "platform/host_shm.h"
#include "platform/host_time.h"

namespace zvk {

namespace {

constexpr uint32_t kMagic = 0x4B4C565Au;   // "ZVLK"
constexpr uint32_t kVersion = 1;

struct lk_hdr {
    uint32_t magic;
    uint32_t version;
    uint32_t used;    // name bytes of all entries
    uint32_t arena;   // bytes of the arena in use
};

struct lk_ent {
    int32_t pid;
    uint32_t nonce;
    int16_t count;
    uint8_t type;
    uint8_t flags;    // LF_GLOBAL
    uint16_t ucivol;
    uint8_t len;
    uint8_t pad;
};
static_assert(sizeof(lk_ent) == 16);
constexpr uint8_t LF_GLOBAL = 0x10;

// An entry of n name bytes takes at most 20 × n bytes (16 of head, the
// name rounded up to 4), so the 2048 name bytes never need more.
constexpr size_t kArenaMax = 20 * kLockTableBytes;
// The mutex between the processes sits after the arena, where a damaged
// table's bytes never reach it.
constexpr size_t kMutexAt = sizeof(lk_hdr) + kArenaMax;
static_assert(kMutexAt % 8 == 0);
constexpr size_t kMapBytes = kMutexAt + kShmMutexBytes;

constexpr size_t ent_size(uint8_t len) { return sizeof(lk_ent) + ((size_t(len) + 3u) & ~size_t(3)); }

alignas(8) unsigned char own_table[kMapBytes];
shm_file shared;

lk_hdr* hdr() {
    return static_cast<lk_hdr*>(shared.view ? shared.view : static_cast<void*>(own_table));
}
void* mutex() { return static_cast<unsigned char*>(shared.view) + kMutexAt; }
unsigned char* arena() { return reinterpret_cast<unsigned char*>(hdr() + 1); }
lk_ent* ent_at(size_t off) { return reinterpret_cast<lk_ent*>(arena() + off); }
uint8_t* ent_name(lk_ent* e) { return reinterpret_cast<uint8_t*>(e + 1); }

void reset() {
    lk_hdr* h = hdr();
    h->magic = kMagic;
    h->version = kVersion;
    h->used = 0;
    h->arena = 0;
}

// Whether the arena is a well-formed list of entries.
bool valid() {
    lk_hdr* h = hdr();
    if (h->magic != kMagic || h->version != kVersion || h->arena > kArenaMax) return false;
    size_t off = 0;
    uint32_t used = 0;
    while (off < h->arena) {
        if (h->arena - off < sizeof(lk_ent)) return false;
        lk_ent* e = ent_at(off);
        if (e->len == 0 || (e->type != LK_LOCK && e->type != LK_ZALLOCATE) || e->count < 1) return false;
        size_t n = ent_size(e->len);
        if (n > h->arena - off) return false;
        used += e->len;
        off += n;
    }
    return used == h->used && used <= kLockTableBytes;
}

// The table's mutex and its check, for one use.
class table_use {
public:
    table_use() {
        // A holder that died inside leaves the table as it was; the check
        // below empties it should its bytes make no sense.
        if (shared.view && host_shm_mutex_lock(mutex()) == shm_lock::failed) {
            // A table that cannot be guarded is not shared safely: the
            // process keeps its own from now on.
            host_shm_file_detach(&shared);
        }
        if (!valid()) reset();
    }
    ~table_use() {
        if (shared.view) host_shm_mutex_unlock(mutex());
    }
    table_use(const table_use&) = delete;
    table_use& operator=(const table_use&) = delete;
};

void remove_at(size_t off) {
    lk_hdr* h = hdr();
    lk_ent* e = ent_at(off);
    size_t n = ent_size(e->len);
    h->used -= e->len;
    std::memmove(arena() + off, arena() + off + n, h->arena - off - n);
    h->arena = uint32_t(h->arena - n);
}

// Entries of processes that are gone, and of an earlier process that had
// our id.
void purge_dead(const lock_owner& self) {
    if (!shared.view) return;
    lk_hdr* h = hdr();
    size_t off = 0;
    while (off < h->arena) {
        lk_ent* e = ent_at(off);
        // Entries of this process whose nonce has the top bit are held for
        // other systems' jobs that this process serves (lock_remote_owner).
        bool gone = e->pid == self.pid ? e->nonce != self.nonce && !(e->nonce & 0x80000000u)
                                       : !host_pid_alive(e->pid);
        if (gone) remove_at(off);
        else off += ent_size(e->len);
    }
}

bool same_owner(const lk_ent* e, const lock_owner& who) { return e->pid == who.pid && e->nonce == who.nonce; }

lock_name name_of(lk_ent* e) {
    lock_name n;
    n.type = e->type;
    n.global = (e->flags & LF_GLOBAL) != 0;
    n.ucivol = e->ucivol;
    n.count = e->count;
    n.len = e->len;
    std::memcpy(n.bytes, ent_name(e), e->len);
    return n;
}

uint8_t compare_bits(uint8_t type, bool global, uint16_t ucivol, const uint8_t* bytes, size_t len, bool owner,
                     const lock_name& req) {
    uint8_t bits = owner ? LC_SAME_OWNER : LC_OTHER_OWNER;
    if (type == req.type) bits |= LC_SAME_TYPE;
    if (global == req.global && (!global || ucivol == req.ucivol)) bits |= LC_SAME_SPACE;
    size_t n = len < req.len ? len : req.len;
    if (std::memcmp(bytes, req.bytes, n) != 0) return uint8_t(bits | LC_DIFFER);
    bits |= LC_PREFIX;
    if (len == req.len) bits |= LC_IDENTICAL;
    return bits;
}

// lock_compare of an entry, read where it lies.
uint8_t entry_compare(lk_ent* e, bool owner, const lock_name& req) {
    return compare_bits(e->type, (e->flags & LF_GLOBAL) != 0, e->ucivol, ent_name(e), e->len, owner, req);
}

template <class F>
void each_entry(F&& f) {
    lk_hdr* h = hdr();
    for (size_t off = 0; off < h->arena; off += ent_size(ent_at(off)->len)) f(off, ent_at(off));
}

}  // namespace

uint8_t lock_compare(const lock_name& held, bool owner, const lock_name& req) {
    return compare_bits(held.type, held.global, held.ucivol, held.bytes, held.len, owner, req);
}

lock_owner lock_self() {
    static lock_owner self = [] {
        host_timespec t = host_now();
        uint32_t nonce = (uint32_t(t.nsec) ^ uint32_t(t.sec) * 2654435761u) & 0x7FFFFFFFu;
        return lock_owner{host_pid(), nonce ? nonce : 1u};
    }();
    return self;
}

std::string lock_table_file(const char* volume) { return std::string(volume) + ".lck"; }

bool lock_table_attach(const char* path, const char** refused) {
    lock_table_detach();
    if (refused) *refused = nullptr;
    if (!path) return true;
    shared = host_shm_file_attach(path, kMapBytes);
    if (refused) *refused = shared.why;
    if (shared.view && !host_shm_mutex_ready(shared, mutex())) host_shm_file_detach(&shared);
    if (!shared.view) return false;
    // Nothing of this process is held yet: entries of its id are an
    // earlier process's, whatever their nonce (purge_dead keeps the
    // top-bit ones of a live process).
    table_use use;
    const int32_t pid = lock_self().pid;
    size_t off = 0;
    while (off < hdr()->arena) {
        if (ent_at(off)->pid == pid) remove_at(off);
        else off += ent_size(ent_at(off)->len);
    }
    return shared.view != nullptr;
}

void lock_table_detach() {
    if (shared.view) host_shm_file_detach(&shared);
    reset();
}

lock_try lock_try_claim(const lock_owner& who, const std::vector<lock_name>& req) {
    table_use use;
    purge_dead(lock_self());
    // For each requested name, the offset of the owner's identical entry
    // (kept on the stack for the usual few names).
    long few[8];
    std::vector<long> many;
    long* match = few;
    if (req.size() > 8) {
        many.resize(req.size());
        match = many.data();
    }
    for (size_t i = 0; i < req.size(); ++i) match[i] = -1;
    bool others = false;
    size_t needed = 0;
    bool busy = false, elsewhere = false;
    const int32_t here = lock_self().pid;
    each_entry([&](size_t off, lk_ent* e) {
        if (elsewhere) return;
        bool mine = same_owner(e, who);
        if (!mine) others = true;
        for (size_t i = 0; i < req.size(); ++i) {
            uint8_t bits = entry_compare(e, mine, req[i]);
            if (lock_conflicts(bits)) {
                busy = true;
                elsewhere = e->pid != here;
                return;
            }
            if (lock_same(bits)) match[i] = long(off);
        }
    });
    if (busy) return elsewhere ? lock_try::busy : lock_try::held_here;
    for (size_t i = 0; i < req.size(); ++i) {
        if (match[i] < 0) {
            needed += req[i].len;
        } else if (int32_t(ent_at(size_t(match[i]))->count) + req[i].count > INT16_MAX) {
            return lock_try::count_overflow;
        }
    }
    lk_hdr* h = hdr();
    size_t room = 0;
    for (size_t i = 0; i < req.size(); ++i)
        if (match[i] < 0) room += ent_size(req[i].len);
    if (h->used + needed > kLockTableBytes || h->arena + room > kArenaMax)
        return others ? lock_try::busy : lock_try::full_own;
    for (size_t i = 0; i < req.size(); ++i) {
        if (match[i] >= 0) {
            lk_ent* e = ent_at(size_t(match[i]));
            e->count = int16_t(e->count + req[i].count);
            continue;
        }
        lk_ent* e = ent_at(h->arena);
        std::memset(e, 0, ent_size(req[i].len));
        e->pid = who.pid;
        e->nonce = who.nonce;
        e->count = req[i].count;
        e->type = req[i].type;
        e->flags = req[i].global ? LF_GLOBAL : 0;
        e->ucivol = req[i].global ? req[i].ucivol : 0;
        e->len = req[i].len;
        std::memcpy(ent_name(e), req[i].bytes, req[i].len);
        h->arena = uint32_t(h->arena + ent_size(e->len));
        h->used += e->len;
    }
    return lock_try::granted;
}

int lock_drop(const lock_owner& who, const std::vector<lock_name>* req, uint8_t type, bool decrement) {
    table_use use;
    lk_hdr* h = hdr();
    int changed = 0;
    size_t off = 0;
    while (off < h->arena) {
        lk_ent* e = ent_at(off);
        bool remove = false;
        if (same_owner(e, who) && e->type == type) {
            if (!req) {
                remove = true;
            } else {
                for (const lock_name& r : *req) {
                    if (!lock_same(entry_compare(e, true, r))) continue;
                    ++changed;
                    if (decrement) {
                        int left = e->count - r.count;
                        if (left < 1) remove = true;
                        else e->count = int16_t(left);
                    } else {
                        remove = true;
                    }
                    break;
                }
            }
        }
        if (remove) {
            if (!req) ++changed;
            remove_at(off);
        } else {
            off += ent_size(e->len);
        }
    }
    return changed;
}

void lock_drop_all(const lock_owner& who) {
    lock_drop(who, nullptr, LK_LOCK, false);
    lock_drop(who, nullptr, LK_ZALLOCATE, false);
}

std::vector<lock_entry_view> lock_table_list(size_t* bytes_used) {
    table_use use;
    std::vector<lock_entry_view> out;
    each_entry([&](size_t, lk_ent* e) { out.push_back({lock_owner{e->pid, e->nonce}, name_of(e)}); });
    if (bytes_used) *bytes_used = hdr()->used;
    return out;
}

}  // namespace zvk

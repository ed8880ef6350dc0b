// Global references: the evaluated global argument (gvp), the job's global
// reference descriptors (naked_ind, three per job, reused by name) with the
// naked indicator, the encoded key, the directory lookup and access levels,
// and the job's update path (the blocks held during one update).
//
// A global operation runs in two steps: gref_build (gvp, operation) makes
// the job's current descriptor (db_cur->curnaked) name the node; then
// gbl_set, gbl_get, gbl_data, gbl_order, gbl_query, gbl_kill ... work on it.
// gref_build_name is the same entry for C++ callers that hold a name and a
// list of subscript values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "base/mval.h"
#include "database/block.h"
#include "database/database.h"
#include "database/volume.h"
#include "platform/host_memory.h"

namespace zvk {

struct BP;
struct uci_entry;
struct vg_rec;

// gvp, the GOP_* operation codes and naked_ind: database/database.h.


// Performance counters of reference building (base/perfcount.h): hits
// in the first, second and third descriptor examined, misses, directory
// lookups.
enum : int {
    PERF_GREF_HIT1 = 15,
    PERF_GREF_HIT2 = 16,
    PERF_GREF_HIT3 = 17,
    PERF_GREF_MISS = 18,
    PERF_GREF_RESOLVE = 19,
};

// Engine-wide defaults for a global without a directory entry.
extern uint8_t gdef_attr;          // attribute byte (0)
extern uint8_t gdef_attr_remote;   // the same on a remote-mounted UCI (0)
extern uint8_t gdef_prot_pct;      // protection of "%" names (0xd7)
extern uint8_t gdef_prot;          // protection of other names (0xc3)
extern uint8_t gdef_attr_sys;      // attribute of an extended reference with a system part (0)

// Global translation table (system configuration); null = no lists.
extern const uint8_t* gtrans_table;

// ---- interfaces -----------------------------------------------------------

// The same from a name (without "^"; empty for a naked reference) and
// subscript values; ucivol 0 = the job's own UCI (a plain reference), else
// an extended reference to that UCI/volume word.
void gref_build_name(const char* name, size_t namelen, const mval* subs, int nsubs, int op,
                     uint16_t ucivol = 0);

// key_append, key_append_raw: database/database.h.

// Directory lookup: 1 with ptrblk, dirflgs, grplace and the top buffer
// filled when the global exists, else 0 with the defaults.
int gref_resolve(naked_ind* d);
// Looks a key up in a directory tree (global directory BT_GDIR or routine
// directory BT_RDIR) from its root: 1 when the bottom level holds it.
int dir_lookup(int32_t root, int type, const uint8_t* key, int klen);
// Access check: raises (4,14) <PROT> when the job's level is below needed.
void gref_access(naked_ind* d, int needed);

// Points a descriptor (its key kept) at a UCI of this system, as a
// replicated write does for each member: the directory result and the
// remembered buffers are dropped, the UCI's entry and remote bit taken, the
// global looked up there and the job's access level computed from its
// protection byte.  A UCI word whose entry is not in use: no_uci.
void gref_member(naked_ind* d, uint16_t ucivol);

// Forgetting cached results.
void gref_forget(int32_t block);

// The bucket of a name of at most 8 characters in a name cache of
// mask + 1 buckets: the name padded with zero bytes to 8 is read as two
// little-endian words a and b, s = a + b, h = (s + (s >> 16)) & 0xFFFF,
// bucket (h + h / 256) & mask.  *a and *b receive the two words (the
// entry's key).  False for an empty name or one longer than 8.
bool name_cache_key(const uint8_t* name, size_t len, uint32_t mask, uint32_t* a, uint32_t* b, uint32_t* bucket);
// A name cache's table for one UCI/volume word: chains of Entry by bucket.
// The tables of a cache are kept in a list from its head pointer.
template <class Entry, uint32_t Buckets>
struct name_cache_table {
    name_cache_table* link;
    uint16_t ucivol;
    Entry* buckets[Buckets];
};
// The table of ucivol in the list at head; with make, a new empty one at
// the head when there is none (null when no memory is left: the lookup
// then goes on uncached).
template <class Table>
Table* name_cache_table_of(Table*& head, uint16_t ucivol, bool make) {
    for (Table* t = head; t; t = t->link)
        if (t->ucivol == ucivol) return t;
    if (!make) return nullptr;
    // A table is all zero bytes when empty, and large (thousands of
    // buckets): it is the host's zero pages.  (calloc clears it page by
    // page when the heap reuses memory.)  A table is made for a name about
    // to be cached, and names hash all over it: its pages are made present
    // in one call, not a fault each as its buckets fill.
    static_assert(std::is_trivial_v<Table>);
    auto* t = static_cast<Table*>(host_alloc_zeroed(sizeof(Table)));
    if (!t) return nullptr;
    host_populate(t, sizeof(Table));
    t->ucivol = ucivol;
    t->link = head;
    head = t;
    return t;
}
// Frees a table name_cache_table_of made.
template <class Table>
void name_cache_table_free(Table* t) {
    host_free_zeroed(t, sizeof(Table));
}
void gref_forgetvol(uint16_t sys, int vg);
int gref_unresolveall();

// Fills the routine descriptor for a routine name; returns length + 1.
int rtn_ref_set(uint16_t ucivol, const char* name, size_t len);

// The group of a descriptor (null for another system's), inline: every
// descent's read checks ask it.
inline vg_rec* gref_vg(const naked_ind* d) { return d->sysnum ? nullptr : vg_tab[(d->ucinum >> 5) & 31]; }

// Access waits of a volume group that is not plainly readable / writable.
void vol_waitread(int vg);
void vol_waitwrite(int vg);

// ---- the update path ---------------------------------------------------------

// Records of the blocks a job holds during one update, a stack in the job's
// 600-byte update-path area: db_cur->updpath[0] top (next free record),
// [1] head (most recent record), [2] base.
struct upd_rec {
    int16_t prev;       // record of the parent level (index), -1 none
    int16_t next;       // record of the new right sibling after a split, -1 none
    uint8_t flags;      // UR_*
    uint8_t pad[3];
    BP* buf;
};
enum : uint8_t {
    UR_FREE = 0x01,     // free the block at release
    UR_NEW = 0x02,      // taken for a new image
};
inline constexpr int kUpdPathBytes = 600;
inline constexpr int kUpdPathMax = kUpdPathBytes / int(sizeof(upd_rec));

// Pushes a held buffer; returns its record index.
int upd_push(BP* bp, int prev);
upd_rec* upd_at(int idx);
int upd_count();
// Releases the most recent record (pop).
void upd_pop_release();

}  // namespace zvk

// Global references: the evaluated global argument (gvp), the job's global
// reference descriptors (naked_ind, three per job, reused by name) with the
// naked indicator, the encoded key, the directory lookup and access levels,
// and the job's update path (the blocks held during one update).
//
// A global operation runs in two steps: gref_build (gvp, operation) makes
// the job's current descriptor (cur_job->curnaked) name the node; then
// gbl_set, gbl_get, gbl_data, gbl_order, gbl_query, gbl_kill ... work on it.
// gref_build_name is the same entry for C++ callers that hold a name and a
// list of subscript values.
#pragma once
#include <cstddef>
#include <cstdint>

#include "database/block.h"
#include "base/mval.h"

namespace zvk {

struct BP;
struct uci_entry;
struct vg_rec;

// ---- the evaluated global argument ---------------------------------------

enum : uint8_t {
    VGNAKED = 0,   // naked reference ^(...)
    VGCHARS = 1,   // named global
    VGXUCI = 2,    // extended UCI part
    VGRTN = 3,     // routine-directory reference
    VGXSYS = 4,    // extended system part
    VGSSVN = 6,    // structured system variable
};

// Built on the string stack by the operand code; the subscript values
// follow the record (gvp_subs).
struct gvp {
    uint8_t type;       // VG*
    uint8_t nsubs;      // subscript count
    uint8_t extended;   // non-zero: sys and uci name an environment
    uint8_t namelen;
    uint8_t code;       // structured system variable: code for its descriptor
    uint8_t pad[1];
    uint16_t sys;       // system word, 0 = this system
    uint16_t uci;       // UCI/volume word (extended: after resolution)
    uint8_t pad2[6];
    const char* name;   // the name without "^"
};
static_assert(sizeof(gvp) % 8 == 0);
inline mval* gvp_subs(gvp* g) { return reinterpret_cast<mval*>(g + 1); }

// Operation codes of gref_build.
enum : int {
    GOP_SET = 0,
    GOP_KILL = 1,
    GOP_NEXT = 4,
    GOP_ORDER = 5,
    GOP_QUERY1 = 6,   // $QUERY returning -1 at the end
    GOP_QUERY = 7,
    GOP_DATA = 10,
    GOP_GET = 11,
    GOP_FETCH = 12,   // value fetch and name-only uses (MERGE, $NAME, indirection)
    GOP_ZBN = 14,
};

// ---- the global reference descriptor ----------------------------------------

// flags
enum : uint8_t {
    NF_REMOTE_UCI = 0x01,  // the UCI lies on a volume group mounted from another system
    NF_NEXTKEY = 0x02,     // a remote $QUERY answer put the next key here
    NF_PCT = 0x08,         // the name begins with "%"
    NF_PCTM = 0x10,        // the name begins with "%m"
    NF_RCACHE = 0x20,      // set by the remote block cache
};

struct naked_ind {
    uci_entry* uciptr;        // the UCI's entry in its group's UCI table
    BP* glbfind_return;       // directory block of the entry (serving mode), else null
    BP* ptrbuf;               // `ptrblk` buffer and its generation
    BP* lastbuf;              // `glblast` buffer and its generation
    void* subtrans;           // subscript-range translation list, or null
    int32_t ptrblk;           // top block of the global, 0 = no such global
    int32_t grplace;          // allocation place from the directory entry
    int32_t glblast;          // data block that held the key last time
    int32_t ptrgen;
    int32_t lastgen;
    uint16_t sysnum;          // remote system word, 0 = this system
    uint16_t ucinum;          // UCI word: volume group * 32 + UCI number
    uint16_t diroff;          // offset of the directory entry (serving mode)
    uint8_t dirflgs[2];       // attribute and protection bytes
    uint8_t grprot;           // this job's access level 0..3
    uint8_t replset;          // replication set, 0 = none
    uint8_t flags;            // NF_*
    uint8_t refkind;          // 2 plain reference, 1 extended
    uint8_t grtype;           // 0 global, 1 level of global names, 2 routine directory
    uint8_t gnakdir;          // 0 not reusable, 1 by the same extended reference, 2 by a plain one
    uint8_t nkdvgacc;         // volume group of the reference
    uint8_t nkdxplct;         // 0 plain, 1 extended, 3 extended with a system part
    // The next four stay together: len + text is the search-key record of
    // the tree descent, namelen + two bytes + text that of the directory.
    uint8_t namelen;          // name part of the key, its 0x00 included
    uint8_t nkdlen;           // the key without its last subscript: the naked indicator
    uint8_t len;              // the whole key
    uint8_t text[kMaxKey];
};
static_assert(sizeof(naked_ind) <= 360, "three descriptors live in a 1080-byte block");

// Performance counters of reference building (engine/perfcount.h): hits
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

// Makes the job's current descriptor name the reference for an operation.
void gref_build(gvp* g, int op);
// The same from a name (without "^"; empty for a naked reference) and
// subscript values; ucivol 0 = the job's own UCI (a plain reference), else
// an extended reference to that UCI/volume word.
void gref_build_name(const char* name, size_t namelen, const mval* subs, int nsubs, int op,
                     uint16_t ucivol = 0);

// Appends one subscript to the current descriptor's key (MERGE walkers):
// the encoding with the length, null-subscript and -1 rules of gref_build.
void key_append(const mval* sub, int op, int more);
void key_append_raw(const mval* sub, int op, int more);

// Directory lookup: 1 with ptrblk, dirflgs, grplace and the top buffer
// filled when the global exists, else 0 with the defaults.
int gref_resolve(naked_ind* d);
// The directory lookup of a name (with or without its 0x00) in a UCI:
// 1 found.
int gdir_find(const char* name, size_t len, uint16_t ucivol);
// Looks a key up in a directory tree (global directory BT_GDIR or routine
// directory BT_RDIR) from its root: 1 when the bottom level holds it.
int dir_lookup(int32_t root, int type, const uint8_t* key, int klen);
// Access check: raises (4,14) <PROT> when the job's level is below needed.
void gref_access(naked_ind* d, int needed);

// Forgetting cached results.
void gref_forget(int32_t block);
void gref_forgetvol(uint16_t sys, int vg);
int gref_unresolveall();

// Fills the routine descriptor for a routine name; returns length + 1.
int rtn_ref_set(uint16_t ucivol, const char* name, size_t len);

// The job's current descriptor; the UCI entry and group of a descriptor.
naked_ind* gref_cur();
vg_rec* gref_vg(const naked_ind* d);

// Access waits of a volume group that is not plainly readable / writable.
void vol_waitread(int vg);
void vol_waitwrite(int vg);

// ---- the update path ---------------------------------------------------------

// Records of the blocks a job holds during one update, a stack in the job's
// 600-byte update-path area: cur_job->updpath[0] top (next free record),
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
// Releases every block held in the path (changed blocks are queued by the
// cache at release) and empties it.
void blk_relheld();

}  // namespace zvk

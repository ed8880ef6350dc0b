// The block buffer cache: a fixed pool of 1 KB block buffers found by
// hashing the block number, idle buffers kept in least-recently-used order,
// shared holds for reading and exclusive holds for update, and batched
// write-back ordered by the before-image journal's sequence.
//
// A look that finds an idle buffer only marks it referenced: the free
// queue is kept in the order buffers became idle, and a referenced buffer
// reaching its head is given a second chance (moved to the tail, the mark
// cleared) instead of being reused.  So a hit writes one byte of the
// buffer's header and no queue links.
//
// A buffer's life:
//
//   free (on the free queue; invalid, or valid and clean)
//     --buf_obtain/buf_get/buf_new-->  held (use count > 0)
//   held --buf_release, use count 0-->  clean: free queue (valid at the tail,
//                                        invalid at the head)
//                                       dirty or BIJ-counted: its group's
//                                        write queue (sequence & 7)
//   write queue --buf_wbatch/buf_flush/forced write-->  free
//   any state --buf_invalidate-->  generation + 1, no longer names a block
//
// One job runs on the engine thread, so a request that would wait for a
// busy buffer, or for a free buffer when none can be freed, ends in
// internal error 8101 (the scheduler's wait of a lone job).
//
// The header `BP` is also the I/O request of the access methods
// (database/blockio.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "database/block.h"
#include "database/database.h"

namespace zvk {

struct BP;

// Two queue links.  Queues are circular lists through the links; a queue
// head is a bp_link on its own (linked to itself when empty).  The links
// are the first member of BP, so a link that is not a head converts back to
// its BP (bp_of).
struct bp_link {
    bp_link* next;
    bp_link* prev;
};

// Buffer flags ("f").
enum : uint16_t {
    BF_RELINV = 0x0001,    // release the buffer when it is invalidated
    BF_VALID = 0x0002,     // the image holds the block
    BF_BAD = 0x0004,       // the last read or write failed
    BF_UPDATE = 0x0008,    // held for update (exclusive)
    BF_FILLING = 0x0010,   // obtained and not yet released; busy
    BF_CREATED = 0x0020,   // created in place (buf_obtain modes 3-5)
    BF_WRITEINV = 0x0040,  // at release: write, then invalidate
    BF_WRITENOW = 0x0080,  // at release: write at once
    BF_CHANGED = 0x0100,   // changed by its holder: queue for writing at release
    BF_DIRTY = 0x0200,     // changed and not yet written
    BF_HASHED = 0x0400,    // in the hash table
    BF_QUEUED = 0x0800,    // on the free, a write or the modified free queue
    BF_PRIVATE = 0x2000,   // not hashed, skipped by the full flush
};
// Flags cleared when the use count returns to 0.
constexpr uint16_t BF_HOLD_FLAGS = BF_BAD | BF_UPDATE | BF_FILLING | BF_CREATED | BF_PRIVATE;
constexpr uint16_t BF_BUSY = BF_UPDATE | BF_FILLING;

// Operation codes of an I/O request.
enum : uint8_t { IO_READ = 1, IO_WRITE = 2, IO_OPEN = 4, IO_CLOSE = 8, IO_FLUSH = 16 };
// Status of an I/O request.
enum : uint8_t {
    IOS_DONE = 0,
    IOS_EOF = 1,        // block beyond the end of the file or of the group
    IOS_BADNAME = 2,    // bad raw file name
    IOS_NOTOPEN = 3,    // file not open, or no such file
    IOS_HOSTERR = 4,    // host I/O error
};

constexpr uint8_t REMIDX_NONE = 255;   // no remote index
constexpr int32_t BLK_NONE = -1;       // a new buffer that names no block yet

// The buffer header.  The names in quotes are those the buffer dump prints.
struct BP {
    bp_link q;              // free queue or a write queue
    bp_link* onq;           // head of the queue it lies on, null when none
    BP* hnext;              // hash chain of its bucket
    BP* hprev;
    BP* chain;              // next buffer held together with this one
    void* rcache;           // non-null while listed in the remote block cache
    uint8_t* bfr;           // "bfr": the 1024-byte image
    BP* attached;           // owned buffer, invalidated and released on reuse
    int32_t blk;            // "b#": group block number, BLK_NONE for a new block
    int32_t gen;            // "g#": raised by every invalidation
    uint32_t bijseq;        // BIJ sequence of the first change, 0 = none
    uint32_t bilast_seq;    // sequence of the last before-image taken
    uint32_t bilast_wrap;   // wrap count of the unit holding that image
    uint32_t bkstamp;       // backup number at the last change, 0 = none
    uint32_t fblk;          // file block number (I/O request)
    uint32_t iwt;           // "iwt": word handed to the host layer (I/O request)
    uint16_t bwt;           // "bwt": wait queue head (no job ever waits: 0)
    uint16_t bwt_count;
    uint16_t flags;         // "f"
    int16_t use;            // "u#": number of holds
    uint16_t bilast_unit;   // journal unit holding the last before-image
    uint16_t findex;        // file index (I/O request)
    uint16_t prev_holder;   // job numbers of the last two holders; the top
    uint16_t last_holder;   //   bit of last_holder is set at release to zero
    uint8_t type;           // "t": block type (trailer type byte)
    uint8_t rc_order;       // ordering byte of the remote block cache
    uint8_t vg;             // "vg": volume group
    uint8_t remidx;         // remote index, REMIDX_NONE = none
    uint8_t remuci;         // remote UCI byte
    uint8_t ucinum;         // UCI number
    uint8_t op;             // I/O request operation (IO_*)
    uint8_t status;         // I/O request status (IOS_*)
    uint8_t referenced;     // looked at since it last joined its queue

    bool valid() const { return (flags & BF_VALID) != 0; }
    bool busy() const { return (flags & BF_BUSY) != 0; }
};

inline BP* bp_of(bp_link* l) { return reinterpret_cast<BP*>(l); }

// ---- the pool ----

// The pool as built at start-up.  Read by the dumps, VIEW and tests.
//
// The headers, buckets and images are the host's zero pages, touched only
// as the job comes to use them: a buffer's header is made when the free
// queue first hands it out, last header first as the build queued them
// (headers N - made .. N - 1 are made; the rest are zero bytes, as a
// buffer that holds nothing, is not hashed and is not held reads).  Until then the unmade buffers stand
// together in the free queue where the whole pool stood after the build,
// behind every invalid buffer released since and before every valid one;
// walks of the free queue (buf_free_count, buf_free_at, buf_free_queue,
// buf_check_invariants) make them all first.
struct buf_pool {
    uint32_t count;          // N buffers
    uint32_t hash_mask;      // H: buckets are 0..H
    BP* headers;             // N headers; a buffer's index is its position
    uint8_t* images;         // N images of 1024 bytes, 1024-byte aligned
    uint32_t dirty;          // D: dirty buffers
    uint32_t half;           // N / 2
    uint32_t quarter;        // N / 4
    uint32_t* dirty_map;     // one bit per buffer: bit (i & 31) of word i / 32
    uint32_t made;           // headers made so far (see above)
};
extern buf_pool bpool;

// Builds the pool: N = max(buffers, 64) buffers and hash_mask + 1 buckets
// (hash_mask is 2^k - 1, at least 31 and at least N; 0 = compute it).  Any
// earlier pool is freed first, without writing (tests rebuild at will).
void buf_pool_build(uint32_t buffers, uint32_t hash_mask);
// The hash mask for a buffer count: the smallest 2^k - 1 that is >= 31 and
// >= the count.
uint32_t buf_hash_mask_for(uint32_t buffers);
// Frees the pool (no write-back).
void buf_pool_free();
bool buf_pool_exists();


// ---- interfaces ----

// Finds or allocates the buffer of a block of the job's current group, held.
// Modes: 1 read, 2 read for update, 3 create shared, 4 create not hashed,
// 5 create for update not hashed, 6 private, 7 plain.  Another mode raises
// internal error 307.
BP* buf_obtain(int32_t block, int mode);

// buf_obtain (mode & ~0x4000), then the verifying read when the buffer is
// not valid, or a type check when it is.  Mode 2 prepares the before image
// unless 0x4000 is set.  Raises (7, type) on a wrong type, (7,35) on a
// wrong block number, (7,33) / (4,13) on a failed read.
constexpr int BUF_NO_BEFORE_IMAGE = 0x4000;
BP* buf_get(int32_t block, int type, int mode);

// The block's buffer, not held: the caller uses the image at once.
// buf_get, buf_look and buf_getupd raise <DKSER> (structure_damaged) for a
// keyed block whose end of used data lies past what a keyed block can
// hold, so no caller copies or walks past the block.  buf_look_raw skips
// that check: the volume checker reports such a block itself.  It also
// raises the image's version (database/nodeindex.h), so nothing indexed of
// a block reached that way is used again.
BP* buf_look(int32_t block, int type);
BP* buf_look_raw(int32_t block, int type);
// Counts an idle buffer as just used (its reference mark: it is not reused
// before it has passed the free queue once more), as buf_look does, for a
// caller that reached it through a remembered pointer.
inline void buf_touch(BP* bp) { bp->referenced = 1; }

// Largest end of used data of each block type (by type & 0x3F): keyed
// blocks kBlkKeyedMax, the rest unchecked here (map blocks keep a count
// there, long-value and routine blocks are checked where they are read).
extern const std::array<uint16_t, 64> buf_used_limit;

// True when bp's image claims more used data than its type allows.
inline bool buf_used_impossible(const BP* bp) {
    return blk_used(bp->bfr) > buf_used_limit[bp->type & 0x3F];
}

// The block's buffer held for update, or null when it changed meanwhile
// (the caller starts again).
BP* buf_getupd(int32_t block, int type);

// A fresh buffer naming no block (b# = -1), held, flagged BF_FILLING.
// buf_newfree: null when the free queue is empty.
BP* buf_new(int type, int mode);
BP* buf_newfree(int type);

void buf_release(BP* bp);
void buf_unhold(BP* bp);
void buf_invalidate(BP* bp);
int buf_drop(int32_t block);
// Drops the copy of `block` of group vg (block -1: every block of the
// group) unless it is `keep`: the number dropped.  For groups mounted from
// another system, whose buffers are never dirty.
int buf_dropvg(int vg, int32_t block, const BP* keep);

int buf_hold(BP* bp);       // 1 held (a busy buffer: internal error 8101)
int buf_holdw(BP* bp);      // the same, for update
int buf_waitidle(BP* bp);   // 1 when idle, else internal error 8101

// Writes one buffer (force: write the BIJ unit first when needed).
// 1 written or nothing to write, 0 not written.
int buf_write(BP* bp, int force);
// Writes the changed idle buffers of the blocks next to bp's with it, in
// one transfer, up to max buffers in all (at most kWriteRunMax): those
// whose before images are already safe.  bp is held for the write as for
// buf_write; the others are taken and released here.  The number of
// buffers written, 0 when bp was not (as buf_write: 1 when there was
// nothing to write).
int buf_write_run(BP* bp, int force, int max);
// Writes the oldest buffer of group g (0-31; else every group), with up to
// max - 1 of its neighbours (buf_write_run): the number written.  When the
// only buffers left wait for journal units not yet on the disk, a forced
// batch writes those units to free one; an unforced one (the write-back
// that only keeps the dirty count down) leaves them to the next sync.
int buf_wbatch(int g, bool force = true, int max = 1);
// After an update: write a batch of group g (-1 = all).
void buf_writeback(int g);
int buf_flushseq(int g, uint32_t s);
int buf_requeue(BP* bp);
// The right sibling of bp1 (through buf_look) while bp1 (generation g1)
// and bp2 (generation g2; bp2 may be null) are held: 1 with *sibling set,
// 0 when bp1 has no right link, -1 when a generation or bp1's right link
// changed meanwhile (the caller starts again).
int buf_nextpair(BP* bp1, int32_t g1, BP* bp2, int32_t g2, BP** sibling);

// Releases a chain of buffers linked through BP::chain.
void buf_relchain(BP* chain);

// Copies a block of the job's group into the caller's 1024 bytes without
// caching it.  1 done.
int blk_copy(uint8_t* image, int32_t block);

// Fills the 1012-byte data area with the word 0x0042.
void blk_scrub(uint8_t* image);

// A free buffer, or null (the queue is dry and nothing could be written).
BP* buf_getfree();

// The change handling at the release of a changed buffer.
void buf_modified(BP* bp);

// ---- test and dump support ----

// Looks a block of group vg up in the hash without holding it.
BP* buf_find(int32_t block, int vg);
// Number of buffers on the free queue; the buffers in queue order.
uint32_t buf_free_count();
BP* buf_free_at(uint32_t pos);   // null past the end
// Checks the pool's invariants (links, counts, dirty bitmap); returns null
// when all hold, else a text naming the first broken one.
const char* buf_check_invariants();

// Performance counters kept by the cache (performance map, base/perfcount.h).
enum : int {
    PERF_BUF_READS = 1,
    PERF_BUF_WRITES = 2,
    PERF_BUF_WAIT_FREE = 6,
    PERF_BUF_WAIT_BUSY = 8,
    PERF_BUF_RELEASES = 9,
    PERF_BUF_WRITEBACK = 10,
    PERF_BUF_FULL_FLUSH = 11,
    PERF_BUF_PART_FLUSH = 12,
    PERF_BUF_NEW_DIRTY = 13,
    PERF_BUF_FREE_TAKES = 14,
    PERF_BUF_LOOK_T = 99,      // + (type & 15): buf_look and buf_getupd calls
    PERF_BUF_GET_T = 115,      // + t: buf_get calls
    PERF_BUF_READ_T = 131,     // + t: reads
    PERF_BUF_CHANGED_T = 147,  // + t: changed releases
    PERF_BUF_WRITE_T = 163,    // + t: writes
    PERF_BUF_BIJ_DROP = 191,   // BIJ slot counts dropped for clean buffers
};
// For the diagnostic dumps: the first and last buffer of hash bucket
// 0..hash_mask (null when empty or out of range), and the head of the free
// queue of idle buffers (modified false) or of the modified free queue.
void buf_bucket_ends(uint32_t bucket, BP** first, BP** last);
const bp_link* buf_free_queue(bool modified);

// Process-wide totals of block reads and writes.
extern uint64_t blk_reads_total;
extern uint64_t blk_writes_total;

// The count of buffers the current job made dirty (one job runs).
extern uint16_t job_dirty_count;

}  // namespace zvk

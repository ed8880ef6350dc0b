// Helpers shared by the global operations (SET, fetch, $ORDER, KILL):
// buffer validity by generation, the volume-group scope of an operation,
// the clean-up of held blocks, and the plain (unheld) descent of a tree.
#pragma once
#include <cstdint>
#include <exception>

#include "database/cache.h"
#include "database/gref.h"
#include "database/nodeindex.h"

namespace zvk {

// A remembered buffer still holds the block it held.
inline bool buf_is(const BP* bp, int32_t gen, int32_t blk) {
    return bp && bp->gen == gen && bp->blk == blk && (bp->flags & BF_VALID);
}

// What a remembered read of a buffer rests on: its pool position, the
// generation and block it held, and its image version.
struct buf_stamp {
    uint32_t buf;
    int32_t gen;
    int32_t blk;
    uint32_t ver;
};

inline buf_stamp buf_stamp_of(const BP* bp) {
    uint32_t at = uint32_t(bp - bpool.headers);
    return {at, bp->gen, bp->blk, buf_version_at(at)};
}

// The stamped buffer while it still holds the same block of group vg with
// the same image and is not held for an update, else null: only then does
// what was read from it still hold.
inline BP* buf_unchanged(const buf_stamp& s, int vg) {
    if (s.buf >= bpool.count) return nullptr;
    BP* bp = &bpool.headers[s.buf];
    if (!buf_is(bp, s.gen, s.blk) || bp->vg != vg || bp->busy() || buf_version_at(s.buf) != s.ver) return nullptr;
    return bp;
}

// Makes the reference's volume group the job's current group for the
// cache and the allocator while an operation runs.
class VgScope {
public:
    // Inline: every fetch and SET makes one.  The cache works in the
    // job's current group: the scope makes it the descriptor's, as
    // building the reference did, even when another reference was built
    // since (MERGE builds its target before it walks its source).
    explicit VgScope(const naked_ind* d) : saved_(db_cur->ucivol), group_((d->ucinum >> 5) & 31) {
        db_cur->ucivol = uint16_t((group_ << 5) | (saved_ & 31));
        if (!d->sysnum) db_cur->vgacc = uint8_t(group_);
    }
    ~VgScope() { db_cur->ucivol = saved_; }
    VgScope(const VgScope&) = delete;
    VgScope& operator=(const VgScope&) = delete;
    int group() const { return group_; }

private:
    uint16_t saved_;
    int group_;
};

// Releases the blocks held in the update path when an error leaves the
// operation.
class PathGuard {
public:
    PathGuard() : uncaught_(std::uncaught_exceptions()) {}
    ~PathGuard();
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

private:
    int uncaught_;
};

// Holds a buffer for a scope.
struct HeldBuf {
    BP* bp = nullptr;
    HeldBuf() = default;
    explicit HeldBuf(BP* b) : bp(b) {}
    ~HeldBuf() {
        if (bp) buf_release(bp);
    }
    HeldBuf(const HeldBuf&) = delete;
    HeldBuf& operator=(const HeldBuf&) = delete;
    BP* release() {
        BP* b = bp;
        bp = nullptr;
        return b;
    }
};

// Whether an access should first try the data block of the descriptor's
// last access (d->lastbuf), and what that try gave.  Keys of scattered
// accesses land outside the last block again and again: after
// kLastTries misses in a row, only every kLastRetry-th access tries it
// (a SET besides when the block's node index places its key within it), so
// a search that cannot succeed neither walks the block nor counts towards
// building its node index.
// Inline: every fetch and SET asks.  The counts of misses in a row are
// kept one per descriptor slot (the three descriptors of a job lie 360
// bytes apart).
extern uint32_t last_misses[4];
inline uint32_t& last_misses_of(const naked_ind* d) { return last_misses[(reinterpret_cast<uintptr_t>(d) / 8) % 4]; }
inline constexpr uint32_t kLastTries = 2;
inline constexpr uint32_t kLastRetry = 128;
inline bool last_block_tried(const naked_ind* d) {
    uint32_t& m = last_misses_of(d);
    if (m < kLastTries || m % kLastRetry == 0) return true;
    // An access that does not try counts as a miss too, so that every
    // kLastRetry-th one tries again.
    ++m;
    return false;
}
inline void last_block_result(const naked_ind* d, bool hit) {
    uint32_t& m = last_misses_of(d);
    m = hit ? 0 : m + 1;
}

// The top block's buffer, re-resolving the global when the remembered one
// is stale; null when the global does not exist.
BP* gtree_top(naked_ind* d);

// Descends without holding from the top block to the data block whose key
// range holds the descriptor's key.  0 when the global does not exist.
// The pointer blocks of the last descent of each descriptor are
// remembered: while none of them has changed since (generation and image
// version) and the key lies from the bottom one's first key to its last
// (read from its node index), the descent starts there instead of at the
// top.  Each pointer block's child is read from its node index when it has
// one (blk_child_for).
int32_t gtree_descend(naked_ind* d);
// The same for another search key.
int32_t gtree_descend(naked_ind* d, const uint8_t* key, int klen);

// Descents that started at a remembered bottom pointer block (tests).
extern uint64_t gtree_path_hits;

// The checks a read makes before it goes beyond the remembered block:
// another system or a remote-mounted UCI (not reachable yet: (4,13)
// <NOSYS>), the volume group's read access, the job's access level.
void gtree_read_checks(naked_ind* d);

// The deepest level a tree may have before it is taken as damaged.
inline constexpr int kMaxDepth = 32;

// Job flags that decide journaling of an update.
bool gbl_journaled(const naked_ind* d);

}  // namespace zvk

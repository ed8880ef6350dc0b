// Global compaction: refills the data blocks of one global that updates
// and KILLs left part empty, and frees the blocks that empty out.
#pragma once
#include <cstdint>

namespace zvk {

// Statuses of gbl_compact.
enum : int {
    GC_END = 0,          // the end of the global was reached
    GC_STOPPED = 1,      // stopped between steps (an interrupt was pending)
    GC_REMOTE = 2,       // the reference names another system
    GC_NO_GLOBAL = 3,    // the global does not exist
    GC_DAMAGED = 4,      // blocks that do not hold together; nothing of that step was written
};

// What the engine lends a compaction: `stop` answers whether the walk must
// end before the next step (a pending interrupt); `pause` runs between
// steps (a wait of the job in the deferred-write mode).  Either may be null.
struct compact_hooks {
    bool (*stop)() = nullptr;
    void (*pause)(int wait_class) = nullptr;
    int wait_class = 7;
};

// Walks the data level of the global of the job's current descriptor from
// its key to the end.  For each pair of neighbouring data blocks under the
// same bottom pointer block, nodes move from the right block to the left
// one while the left block stays within data_limit bytes; a right block
// that empties is freed and its pointer removed.  The separator of a right
// block that keeps nodes becomes its new first key, as long as the pointer
// block stays within the larger of ptr_limit and its present size.  Both
// limits are clamped to 1011.  Each step takes its three blocks for update
// in one before-image section, checks them (order, compression, links,
// separators) and writes nothing when they fail the check.  The
// descriptor's key is left where the walk stopped, so a second run
// continues there.  Returns the number of data blocks freed; *status as
// above.
int gbl_compact(int* status, int ptr_limit, int data_limit, const compact_hooks& hooks = {});

}  // namespace zvk

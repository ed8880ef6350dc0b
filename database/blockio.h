// Block I/O: the table of access methods through which every database block
// moves between memory and the volume files, and the verifying read of the
// buffer cache.  Every call takes a BP (database/cache.h) as its request and
// reports in its status byte (IOS_*): 0 done, 1 beyond the end of the file
// or group, 2 bad raw file name, 3 file not open, 4 host I/O error.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "database/cache.h"
#include "platform/file.h"

namespace zvk {

struct vg_rec;

// The file system the volume files are opened through: the host's, unless
// a test sets another (null gives the host's back).  Files already open
// stay with the file system that opened them.
void db_set_file_system(FileSystem* fs);
FileSystem& db_file_system();

// Opens a volume file for update, so that one process at a time updates
// it: no other handle may write it while it is open (share: HOST_SHARE_READ
// lets others read, 0 refuses them too), and the file's exclusive lock is
// held until it is closed or the process ends.  Null on failure with *st
// set; a file that another handle has open for update gives
// HERR_SHARING_VIOLATION, with st->holder that process's id when the host
// tells it.
std::unique_ptr<File> vol_open_update(const char* path, uint32_t share, uint32_t disposition, uint32_t flags,
                                      file_status* st);
// "volume PATH is in use by process N" (or "by another process").
std::string vol_in_use_text(const char* path, int holder);

// The access methods, called by index through am_table.
enum : int {
    AM_OPEN_ALL = 0,  // open or close every file that asks for it
    AM_ERROR = 1,     // internal error 3981 with the value
    AM_READ = 2,      // group read of bp->blk
    AM_WRITE = 3,     // group write of bp->blk
    AM_RAW = 4,       // raw block of "DB/n"
    AM_FLUSH = 5,     // flush every file of a group
    AM_INIT = 6,      // initialise (nothing to prepare)
};

int am_open_all(BP* req);
[[noreturn]] void am_error(long value);
int am_read(BP* req);
int am_write(BP* req);
// Writes the buffers of n consecutive blocks of one group (run[i] holds
// block run[0]->blk + i, n at most kWriteRunMax), in one transfer when
// they lie in one file of the host; else each on its own.  Each request's
// status tells its outcome, as am_write's does.
inline constexpr int kWriteRunMax = 32;
void am_write_run(BP* const* run, int n);
// Raw transfer: letter 'R' reads, any other writes, block number within the
// file "DB/n" (n = 0..99, one or two digits); name is a counted string.
int am_raw(BP* req, int letter, uint32_t block, const char* name, uint32_t name_len);
// Syncs the group's host files that this process has written since their
// last sync (a file nothing was written to has nothing of ours to make
// durable); with every_file, all of them whatever was written.
int am_flush(vg_rec* vg, BP* req, bool every_file = false);
int am_init();

// One transfer of a block of one file: req->findex, req->fblk, req->op
// (IO_WRITE writes, anything else reads), req->bfr.  Returns the status.
int db_blkio(BP* req);

// Reads block `block` of file `index` into buf outside the cache, first
// setting the file's size bound past it (start-up and the checker read a
// label or configuration block before the bounds are known).
bool read_file_block(uint16_t index, uint32_t block, uint8_t* buf);
// Open (IO_OPEN) or close (IO_CLOSE) of the file req->findex.
int db_fileop(BP* req);
// Group read or write (op IO_READ / IO_WRITE) of req->blk in group req->vg.
int db_grpio(BP* req, uint8_t op);

// The verifying read: reads bp->blk of its group and checks type and own
// number against the expected type t (0 = any).  Errors as in cache.h.
void buf_read(BP* bp, int t);
// After a failed read: marks the buffer bad and invalidates it; once the
// first group is mounted, releases it and raises (4,13) or (7,33).
void buf_readerr(BP* bp);

// Set once volume group 0 is mounted: the checks of buf_read raise errors
// from then on instead of only logging.
extern bool db_started;

// Block trailer fields used by the I/O and the cache (little-endian).
inline uint32_t trl_own(const uint8_t* img) {
    return uint32_t(img[1016]) | uint32_t(img[1017]) << 8 | uint32_t(img[1018]) << 16 |
           uint32_t(img[1019]) << 24;
}
inline uint8_t trl_type(const uint8_t* img) { return img[1020]; }
inline uint8_t trl_flags(const uint8_t* img) { return img[1021]; }

}  // namespace zvk

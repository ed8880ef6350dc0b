// The lock table of LOCK, ZALLOCATE and ZDEALLOCATE.
//
// One table serves every job that works on the same volume: it lives in a
// file beside the first volume file (the volume's name with ".lck"), which
// each process maps and guards with a mutex kept in the file
// (platform/host_shm.h: no system call while no other process wants it),
// so two processes on one volume see each other's locks.  Without a volume
// file (the built-in image) or when that file cannot be made (a folder the
// user may not write), the table is the process's own.  A file of that
// name that is there but not the user's own regular file (another user's,
// a symbolic link: planted by whoever else may write the folder) is never
// used and never passed over for a table of the process's own, which would
// let two processes hold one name at once: the volume's open fails naming
// it, and so does a lock command should it appear later.
//
// An entry: owner (process id and a number drawn when the process first
// used the table), count (signed 16-bit: the times the name is held),
// type (1 LOCK, 2 ZALLOCATE), a global flag, the UCI/volume word of a
// global, and the name bytes (at most 255).  A global's name is its key
// after translation to the UCI and volume group that hold it; a local's is
// its name, a 0x00, then each subscript as a 16-bit length and its text.
// Both forms end every subscript where the next one starts, so one name is
// a byte prefix of another exactly when it names an ancestor.
//
// Rules:
// - conflict: another owner holds the same name, an ancestor or a
//   descendant in the same name space (local, or global of the same UCI
//   and volume group), whatever the type;
// - same lock: the same owner holds the identical name with the same type.
// The names of all entries take at most 2048 bytes.
//
// An entry whose owner process no longer exists (or an entry of our own
// process id left by an earlier process) is removed when the table is next
// used, so a job that died holding locks blocks no one for long.  A process
// holds entries for owners besides its job (nonces with the top bit):
// another system's job that its network server serves (bits 16-30 the
// circuit, 1-32767, bits 0-15 the job) and a client of its client server
// (bits 16-30 zero, bits 0-15 the client's number, 1-65535).  A table
// whose bytes make no sense (a damaged file) is emptied, never followed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvk {

inline constexpr size_t kLockTableBytes = 2048;   // name bytes of all entries
inline constexpr size_t kLockNameMax = 255;
inline constexpr uint8_t LK_LOCK = 1, LK_ZALLOCATE = 2;

struct lock_name {
    uint8_t type = LK_LOCK;
    bool global = false;
    uint16_t ucivol = 0;      // globals only
    int16_t count = 1;
    uint8_t len = 0;
    uint8_t bytes[kLockNameMax];
};

// Comparison bits of a table entry with a requested name.
enum : uint8_t {
    LC_SAME_OWNER = 0x80, LC_OTHER_OWNER = 0x40, LC_SAME_TYPE = 0x20,
    LC_IDENTICAL = 0x08, LC_PREFIX = 0x04, LC_DIFFER = 0x02, LC_SAME_SPACE = 0x01,
};
uint8_t lock_compare(const lock_name& held, bool same_owner, const lock_name& req);
inline bool lock_conflicts(uint8_t bits) {
    return (bits & (LC_OTHER_OWNER | LC_PREFIX | LC_SAME_SPACE)) == (LC_OTHER_OWNER | LC_PREFIX | LC_SAME_SPACE);
}
inline bool lock_same(uint8_t bits) {
    constexpr uint8_t want = LC_SAME_OWNER | LC_SAME_TYPE | LC_IDENTICAL | LC_SAME_SPACE;
    return (bits & want) == want;
}

// Outcome of one attempt to claim a request.  held_here: busy, and every
// entry in the way belongs to an owner of this process (the job itself, a
// client of its client server or another system's job it serves), none of
// which can give a name up while this process's job waits.
enum class lock_try { granted, busy, held_here, full_own, count_overflow };

// The table of this process: attached on first use.  Tests may attach a
// table file of their own and pose as several owners.
struct lock_owner {
    int32_t pid;
    uint32_t nonce;
};
lock_owner lock_self();
// The owner that the job's LOCK and ZALLOCATE names are taken for now: the
// job itself, or the client of its client server whose set of local
// variables is current (commands/cmd_lock.cpp); {0, 0} for a client that
// holds nothing.
lock_owner lock_current();

// Attaches the table at `path` (null: a table of this process only).
// Detaches the one attached before.  False when the file cannot be used;
// the process's own table serves then.  *refused (may be null) is set when
// the file is there but refused, and says why ("is a symbolic link"...),
// else null.  Entries that bear this process's id when it attaches were
// left by an earlier process of that id: they go.
bool lock_table_attach(const char* path, const char** refused = nullptr);
// The file of the volume's shared table.
std::string lock_table_file(const char* volume);
void lock_table_detach();

// One attempt: claims every name of the request for the owner, or none.
lock_try lock_try_claim(const lock_owner& who, const std::vector<lock_name>& req);
// Removes the owner's entries identical to requested names (decrement:
// each drops by the requested count and goes below 1 to be removed), or,
// with req null, all of the owner's entries of the type.  Returns the
// number of entries removed or changed.
int lock_drop(const lock_owner& who, const std::vector<lock_name>* req, uint8_t type, bool decrement);
// All entries of the owner, any type (job end).
void lock_drop_all(const lock_owner& who);

// A snapshot of the table for diagnostics and tests: the entries with
// their owners, and the name bytes in use.
struct lock_entry_view {
    lock_owner owner;
    lock_name name;
};
std::vector<lock_entry_view> lock_table_list(size_t* bytes_used = nullptr);

}  // namespace zvk

// Named shared memory that only the creating user may open: created
// exclusively, sized and mapped read and write.
#pragma once
#include <cstddef>

namespace zvk {

// Which step of host_shm_create failed.
enum class shm_failure {
    none,
    create,  // the object could not be made, given the owner-only mode or sized
    map,     // it was made but could not be mapped (the name is removed again)
};

struct shm_view {
    void* view;  // the mapping, null on failure
    int err;     // errno of the failed step
    shm_failure failed;
};

// Creates the object `name` ("/..." form) for the owner only (mode 0600
// whatever the umask), `size` bytes long, and maps it.  An existing object
// of that name is never adopted: it can only be left over from a dead
// process, and it is removed and made anew when it is our own user's.
shm_view host_shm_create(const char* name, size_t size);

// Removes the name; the mapping stays valid.  False when it did not exist
// or could not be removed.
bool host_shm_remove(const char* name);

// Removes what processes that ended without removing their objects left
// behind: every object named `prefix` followed by a process id ("/NAME_"
// then decimal digits) that belongs to this user and whose process the
// host says does not exist.  Returns how many it removed.
int host_shm_remove_orphans(const char* prefix);

// Memory that processes share through a file: every process that attaches
// the same path maps the same bytes.  The file is made for the owner only
// (mode 0600 whatever the umask); one that exists must be a regular file of
// our own user, not reached through a symbolic link (it is then set to
// mode 0600), or it is refused.  A file shorter than `size` is extended
// with zero bytes; the first attach sees all zeros.  The file's descriptor
// stays open for the mutex below.
struct shm_file {
    void* view = nullptr;  // the mapping, null when not attached
    int fd = -1;
    int err = 0;           // errno of the failed step
    size_t size = 0;
    // Why a file that is there was refused (host_shm_file_refusal).
    const char* why = nullptr;
};
shm_file host_shm_file_attach(const char* path, size_t size);
// Why a file at `path` would be refused by host_shm_file_attach: a
// symbolic link, not a regular file, or another user's; null when there is
// nothing there, or a regular file of our own (whether it can be opened or
// made is learnt by attaching).  Another user who may write the folder can
// plant such a file where ours belongs; it is never used.
const char* host_shm_file_refusal(const char* path);
// Unmaps and closes; the file stays.
void host_shm_file_detach(shm_file* f);
// A mutex between the processes that attach the file (an exclusive
// advisory lock on it, waited for).  The host drops it when its holder
// dies, so a crashed holder never blocks the others.  False when the lock
// cannot be taken at all.
bool host_shm_file_lock(const shm_file& f);
void host_shm_file_unlock(const shm_file& f);

// A mutex kept in the shared bytes of such a file, at `at` (kShmMutexBytes
// bytes, 8-aligned, zeros until first made ready).  Taking and giving it up
// makes no system call while no other process wants it, where the file's
// mutex above makes one each time.  The first process made ready makes it
// (under the file's mutex, so two that start together cannot both); a
// holder that dies leaves it to the next taker, who is told so.
inline constexpr size_t kShmMutexBytes = 64;
bool host_shm_mutex_ready(const shm_file& f, void* at);
enum class shm_lock { taken, holder_died, failed };
shm_lock host_shm_mutex_lock(void* at);
void host_shm_mutex_unlock(void* at);

}  // namespace zvk

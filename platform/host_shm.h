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

}  // namespace zvk

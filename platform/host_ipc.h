// Named objects that processes of one user share by name: memory areas,
// mutexes, counting semaphores and auto-reset events.  They live only while some process holds
// them open, as the local channels expect: a name whose every holder has
// gone (closed or died) counts as not existing, and the next creator makes
// it afresh.
//
// Everything is the user's own: areas are shm objects of mode 0600, mutexes
// and events are files of mode 0600 in a folder of mode 0700
// ($XDG_RUNTIME_DIR/zvk-ipc, else zvk-ipc-<uid> in the temporary folder);
// an object of another user, or of the wrong kind, is refused, and so is a
// folder of that name that is a link, another user's, or open to others.
//
// A holder keeps a shared lock on byte 0 of the object's file for as long as
// it has the object open (open file description locks, so two handles of
// one process are two holders, and the host drops the locks of a process
// that dies).  A mutex is an exclusive lock on byte 1 of its file; so a
// dead owner never blocks the others.  Byte 2 of an area's file marks its
// server (ipc_area_serve): clients ask whether that process still lives.
// A semaphore is a POSIX named semaphore beside its holder file, which
// keeps the maximum count; byte 1 of that file is locked while the
// semaphore is set up, released or removed.  An event is a FIFO: signalling writes a byte, taking empties it, and the
// descriptor can be polled together with other descriptors.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zvk {

// Milliseconds of a monotonic clock, for deadlines of the waits on these
// objects.
int64_t ipc_ticks_ms();

// The folder of the user's named objects (made on first use); 0 or errno.
// A folder that is there but not the user's own alone (host_private_dir)
// is refused with EACCES, and *why (may be null) names it and says why.
// *out gets the folder's name also when it is refused.
int ipc_folder(std::string* out, std::string* why = nullptr);

struct ipc_area {
    void* view = nullptr;
    size_t size = 0;
    int fd = -1;
    std::string name;  // the shm name
};

// Creates the area `name` of `size` bytes, or attaches to it when another
// holder has it open (*existed true).  A fresh area reads as zeros.  An
// existing area shorter than `size` is refused (EINVAL), so no access past
// its end can fault.  0 or errno.
int ipc_area_create(ipc_area* a, std::string_view name, size_t size, bool* existed);
// Attaches to an area that some holder has open; ENOENT when none does.
int ipc_area_open(ipc_area* a, std::string_view name, size_t size);
// The areas live where every user may make objects: one of the area's
// name that another user made first, or that is not a plain object, is
// refused (EACCES, EINVAL) and stays.  This says why ("belongs to another
// user"...) and gives the host's file of the area in *file; null when
// nothing of that name is refused.
const char* ipc_area_refusal(std::string_view name, std::string* file);
// Marks this handle as the area's server until close; false when another
// live handle is marked already.
bool ipc_area_serve(ipc_area* a);
// Whether a live handle other than this one serves the area.
bool ipc_area_served_elsewhere(const ipc_area& a);
// Unmaps and closes; the name goes when no other holder remains.
void ipc_area_close(ipc_area* a);

struct ipc_mutex {
    int fd = -1;
    bool owned = false;
    std::string path;
};

// Creates the mutex, or opens it when another holder has it open
// (*existed true).  With initially_owned a fresh mutex is taken at once; a
// mutex that existed is not.  0 or errno.
int ipc_mutex_create(ipc_mutex* m, std::string_view name, bool initially_owned, bool* existed);
// Opens a mutex that some holder has open; ENOENT when none does.
int ipc_mutex_open(ipc_mutex* m, std::string_view name);
// Takes the mutex without waiting; true when it is now this handle's.
bool ipc_mutex_try(ipc_mutex* m);
void ipc_mutex_release(ipc_mutex* m);
// Whether a holder other than this handle has the mutex open.
bool ipc_mutex_held_elsewhere(const ipc_mutex& m);
// Closes (releasing it when owned); the file goes when no other holder
// remains.  True when it went.
bool ipc_mutex_close(ipc_mutex* m);

struct ipc_semaphore {
    int fd = -1;           // the holder file
    void* sem = nullptr;   // the named semaphore (a sem_t)
    int32_t maximum = 0;
    std::string path;
    std::string sem_name;
};

// Creates the semaphore with `initial` counts of at most `maximum`, or
// opens it when another holder has it open (*existed true; its counts and
// maximum stay as they are).  EINVAL for a maximum below 1 or an initial
// count outside 0..maximum.  0 or errno.
int ipc_semaphore_create(ipc_semaphore* s, std::string_view name, int32_t initial, int32_t maximum,
                         bool* existed);
// Opens a semaphore that some holder has open; ENOENT when none does.
int ipc_semaphore_open(ipc_semaphore* s, std::string_view name);
// Takes a count without waiting: true when there was one.
bool ipc_semaphore_try(ipc_semaphore* s);
// Gives a count back: false (and nothing changes) when the semaphore
// holds its maximum already.
bool ipc_semaphore_release(ipc_semaphore* s);
// Closes; the semaphore goes when no other holder remains.  True when it
// went.
bool ipc_semaphore_close(ipc_semaphore* s);

struct ipc_event {
    int fd = -1;
    std::string path;
};

// Creates the event (not signalled) or opens an existing one; 0 or errno.
int ipc_event_create(ipc_event* e, std::string_view name);
// Opens an event that exists; ENOENT when it does not.
int ipc_event_open(ipc_event* e, std::string_view name);
void ipc_event_signal(const ipc_event& e);
// Takes the signal without waiting: true when the event was signalled (it
// is then reset).
bool ipc_event_take(const ipc_event& e);
// Waits up to timeout_ms (-1: no limit) for the event and takes it: true
// when it came.
bool ipc_event_wait(const ipc_event& e, int timeout_ms);
// Closes; with remove the name goes too.
void ipc_event_close(ipc_event* e, bool remove);

// Fields of a shared area, in the host's byte order (both sides run on the
// same machine).
inline uint16_t ipc_load16(const unsigned char* a, size_t off) {
    uint16_t v;
    std::memcpy(&v, a + off, 2);
    return v;
}
inline uint32_t ipc_load32(const unsigned char* a, size_t off) {
    uint32_t v;
    std::memcpy(&v, a + off, 4);
    return v;
}
inline void ipc_store16(unsigned char* a, size_t off, uint16_t v) { std::memcpy(a + off, &v, 2); }
inline void ipc_store32(unsigned char* a, size_t off, uint32_t v) { std::memcpy(a + off, &v, 4); }

// The local API channel's area, as the serving job and its clients see
// it: a 16-byte header (its own size, the in-use word, the guard, the
// command, the data capacity, the length of the request or reply), the
// data, then a 16-byte trailer that matches replies to requests: the
// request's sequence number (the client writes it before its command), the
// sequence number of the request the reply in the area answers, and the
// busy word (1 from the moment the engine takes a command until its reply
// is in the area or the request is dropped).
enum : size_t {
    kApiOffHeader = 0,
    kApiOffInUse = 2,
    kApiOffGuard = 4,
    kApiOffCommand = 6,
    kApiOffCapacity = 8,
    kApiOffLength = 12,
    kApiHeaderSize = 16,
    kApiDataSize = 4096,
    kApiOffRequestSeq = kApiHeaderSize + kApiDataSize,
    kApiOffReplySeq = kApiOffRequestSeq + 4,
    kApiOffBusy = kApiOffRequestSeq + 8,
    kApiAreaSize = kApiOffRequestSeq + 16
};

// A 32-bit word of a shared area read and written with ordering: the
// sequence numbers and the busy word order what lies in the area.
inline uint32_t ipc_acquire32(unsigned char* a, size_t off) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(a + off)).load(std::memory_order_acquire);
}
inline void ipc_release32(unsigned char* a, size_t off, uint32_t v) {
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(a + off)).store(v, std::memory_order_release);
}

}  // namespace zvk

// Host file-system operations on names: remove, rename, directories, the
// current directory, attributes, free space, the host version and directory
// searches.  Names are POSIX paths used as given ("/" separates, case
// counts).  Each operation returns 0 on success or a host error number
// (platform/host.h), which it also leaves as the thread's last error.  A name
// that holds a zero byte is refused with HERR_INVALID_NAME before the host
// sees it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zvk {

// Attribute bits, in the host's numbering.
enum : uint32_t {
    HOST_FA_READONLY = 0x01,   // no write permission for the owner
    HOST_FA_HIDDEN = 0x02,     // the name begins with "."
    HOST_FA_SYSTEM = 0x04,     // neither a regular file nor a directory
    HOST_FA_DIRECTORY = 0x10,
    HOST_FA_ARCHIVE = 0x20,    // a regular file
    HOST_FA_NORMAL = 0x80,     // none of the above (only as a result)
};

uint32_t host_fs_remove(const char* name, size_t len);
// Fails with HERR_ALREADY_EXISTS when the new name exists: a rename never
// replaces a file.
uint32_t host_fs_rename(const char* from, size_t from_len, const char* to, size_t to_len);
uint32_t host_fs_mkdir(const char* name, size_t len);   // 183 when the name exists
uint32_t host_fs_rmdir(const char* name, size_t len);   // 145 when not empty
uint32_t host_fs_chdir(const char* name, size_t len);
uint32_t host_fs_getcwd(std::string* out);

// Attributes of a name (following symbolic links).
uint32_t host_fs_attributes(const char* name, size_t len, uint32_t* attrs);
// Sets what the host can keep of the bits: the read-only bit takes away or
// gives back the owner's write permission; the other bits are accepted and
// have no effect here.
uint32_t host_fs_set_attributes(const char* name, size_t len, uint32_t attrs);

// Free space of the file system holding a name, in the host's cluster
// terms: 512-byte sectors, clusters of the file system's fragment size;
// counts above 32 bits are held at 4294967295.
struct host_fs_space {
    uint32_t sectors_per_cluster;
    uint32_t free_clusters;
    uint32_t bytes_per_sector;
    uint32_t total_clusters;
};
uint32_t host_fs_free_space(const char* name, size_t len, host_fs_space* out);

// The host's version: the leading major and minor numbers of its release.
void host_os_version(unsigned* major, unsigned* minor);

// Directory searches.  A pattern is a directory part and a last component
// with "*" and "?" wild cards ("*.*" matches every name).  Entries come in
// the directory's order, "." and ".." included.  A search is named by a
// non-zero 32-bit handle until it is closed.
struct host_find_entry {
    std::string name;
    uint32_t attrs;
    int64_t mtime;   // last write, seconds since 1970 (UTC)
    uint64_t size;
};
// 0 with the first entry and a new handle; HERR_FILE_NOT_FOUND when nothing
// matches; HERR_PATH_NOT_FOUND when the directory part does not exist.
uint32_t host_find_first(const char* pattern, size_t len, uint32_t* handle, host_find_entry* out);
// 0 with the next entry; HERR_NO_MORE_FILES at the end; HERR_INVALID_HANDLE
// for a handle that is not open.
uint32_t host_find_next(uint32_t handle, host_find_entry* out);
void host_find_close(uint32_t handle);
// Searches open now (tests check that none is left behind).
size_t host_find_open_count();

}  // namespace zvk

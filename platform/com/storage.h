// Streams, byte arrays and storages: `LockBytes` (a byte array at offsets,
// over growable memory or a host file), `Stream` (a seekable sequence of
// bytes), `Storage` (a folder of named streams and storages) with its
// enumerator, and the functions that make them.  A storage is a compound
// file (compound_file.cpp holds the format) kept on a LockBytes; every
// change reaches the LockBytes before the call that made it returns,
// except stream writes, which reach it when the stream commits or is
// released, or when the storage commits.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/com/object.h"

namespace zvk::com {

// Mode flags of storages and streams: access in bits 0-1, sharing in bits
// 4-6, creation in bits 12-13.
enum : uint32_t {
    STGM_READ = 0x0,
    STGM_WRITE = 0x1,
    STGM_READWRITE = 0x2,
    STGM_SHARE_DENY_NONE = 0x40,
    STGM_SHARE_DENY_READ = 0x30,
    STGM_SHARE_DENY_WRITE = 0x20,
    STGM_SHARE_EXCLUSIVE = 0x10,
    STGM_FAILIFTHERE = 0x0,
    STGM_CREATE = 0x1000,
    STGM_CONVERT = 0x20000,
    STGM_DIRECT = 0x0,
    STGM_TRANSACTED = 0x10000,
};

// Element types of StatStg::type.
enum : uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
// What a stat reports: STATFLAG_NONAME leaves the name out.
enum : uint32_t { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };
// Origins of Stream::seek.
enum : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
// Storage::move_element_to: move, or copy and keep the source.
enum : uint32_t { STGMOVE_MOVE = 0, STGMOVE_COPY = 1 };

// An element's record.  Times are 100 ns ticks since 1601 (0 when unknown).
struct StatStg {
    std::u16string name;
    uint32_t type = 0;
    uint64_t size = 0;
    uint64_t modified = 0;
    uint64_t created = 0;
    uint64_t accessed = 0;
    uint32_t mode = 0;
    Guid clsid;
    uint32_t state_bits = 0;
};

class LockBytes : public Unknown {
  public:
    static constexpr Guid iid = IID_ILockBytes;
    // A read past the end gives fewer bytes, or none, and succeeds.
    virtual HRESULT read_at(uint64_t offset, void* buf, uint32_t len, uint32_t* read) = 0;
    // Grows the array when the write reaches past its end.
    virtual HRESULT write_at(uint64_t offset, const void* buf, uint32_t len, uint32_t* written) = 0;
    virtual HRESULT flush() = 0;
    virtual HRESULT set_size(uint64_t size) = 0;
    virtual HRESULT stat(StatStg* out, uint32_t flag) = 0;
};

inline constexpr Guid IID_ISequentialStream = guid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");

class Stream : public Unknown {
  public:
    static constexpr Guid iid = IID_IStream;
    static constexpr bool also_answers(const Guid& id) { return id == IID_ISequentialStream; }
    // Reads from the position; fewer bytes at the end (S_OK all the same).
    virtual HRESULT read(void* buf, uint32_t len, uint32_t* read) = 0;
    // Writes at the position, growing the stream.
    virtual HRESULT write(const void* buf, uint32_t len, uint32_t* written) = 0;
    // A position before the start is STG_E_INVALIDFUNCTION; past the end
    // is allowed (a write there fills the gap with zeros).
    virtual HRESULT seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
    virtual HRESULT set_size(uint64_t size) = 0;
    virtual HRESULT commit(uint32_t flags) = 0;
    virtual HRESULT stat(StatStg* out, uint32_t flag) = 0;
};

class EnumStatStg : public Unknown {
  public:
    static constexpr Guid iid = IID_IEnumSTATSTG;
    // Up to count records into out; S_FALSE when fewer were left.
    virtual HRESULT next(uint32_t count, StatStg* out, uint32_t* fetched) = 0;
    virtual HRESULT skip(uint32_t count) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT clone(EnumStatStg** out) = 0;
};

// Elements are named by 1 to 31 UTF-16 units without "/", "\", ":" or
// "!" (else STG_E_INVALIDNAME); names compare without regard to case.
// Elements inside a storage open only with STGM_SHARE_EXCLUSIVE, and one
// element is open once at a time (STG_E_ACCESSDENIED for a second open).
class Storage : public Unknown {
  public:
    static constexpr Guid iid = IID_IStorage;
    // STGM_CREATE replaces an element of that name, else
    // STG_E_FILEALREADYEXISTS.
    virtual HRESULT create_stream(const char16_t* name, uint32_t mode, Stream** out) = 0;
    // STG_E_FILENOTFOUND when there is no stream of that name.
    virtual HRESULT open_stream(const char16_t* name, uint32_t mode, Stream** out) = 0;
    virtual HRESULT create_storage(const char16_t* name, uint32_t mode, Storage** out) = 0;
    virtual HRESULT open_storage(const char16_t* name, uint32_t mode, Storage** out) = 0;
    // Copies (STGMOVE_COPY) or moves the element into dest, which may be a
    // storage of another file, under new_name, replacing one of that name.
    virtual HRESULT move_element_to(const char16_t* name, Storage* dest, const char16_t* new_name,
                                    uint32_t flags) = 0;
    // Writes what is pending to the LockBytes and flushes it.
    virtual HRESULT commit(uint32_t flags) = 0;
    // The elements directly inside, as they were when the call was made.
    virtual HRESULT enum_elements(EnumStatStg** out) = 0;
    // An element destroyed while open: its open stream or storage answers
    // STG_E_REVERTED from then on.
    virtual HRESULT destroy_element(const char16_t* name) = 0;
    virtual HRESULT set_class(const Guid& clsid) = 0;
    virtual HRESULT stat(StatStg* out, uint32_t flag) = 0;
};

// ---- making them ----

// A LockBytes over memory that grows as it is written; it lives as long
// as its references.  `initial` is its first content.
Ref<LockBytes> lock_bytes_on_memory(std::span<const uint8_t> initial = {});
// All the bytes of a LockBytes (its stat's size).
HRESULT lock_bytes_contents(LockBytes* bytes, std::vector<uint8_t>* out);

// A Stream over memory, positioned at the start.  A fixed one cannot grow
// (a write past its end is STG_E_MEDIUMFULL).
Ref<Stream> stream_on_memory(std::span<const uint8_t> initial = {}, bool fixed = false);

// A LockBytes over a host file, opened or created as the mode says
// (access, sharing, STGM_CREATE).  Another opener whose access or sharing
// conflicts, in this process or another, gets STG_E_SHAREVIOLATION; host
// failures become the matching STG_E_* value.
HRESULT lock_bytes_on_file(const std::string& path, uint32_t mode, bool create, LockBytes** out);

// A new compound file.  On a file name: STGM_CREATE replaces an existing
// file, without it an existing file gives STG_E_FILEALREADYEXISTS.
HRESULT storage_create_file(const std::string& path, uint32_t mode, Storage** out);
HRESULT storage_create_on(LockBytes* bytes, uint32_t mode, Storage** out);
// An existing compound file.  A file that is not one gives
// STG_E_FILEALREADYEXISTS; one whose header is wrong STG_E_INVALIDHEADER;
// one damaged inside STG_E_DOCFILECORRUPT.  Nothing is written to a file
// that fails to open.
HRESULT storage_open_file(const std::string& path, uint32_t mode, Storage** out);
HRESULT storage_open_on(LockBytes* bytes, uint32_t mode, Storage** out);

// The HRESULT of a host error number (platform/host.h), in the storage
// facility where one is defined.
HRESULT storage_error_from_host(uint32_t host_error);

}  // namespace zvk::com

// Data exchange between an object and its container: the data object
// (DataObject: data in a format on a medium), clipboard format numbers
// by name, and the bound-object protocol through which a container hands
// a data-bound property of a control a row cursor (BoundObject on the
// control, BoundObjectSite on the container's site).
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/com/dispatch.h"

namespace zvk::com {

class Stream;  // platform/com/storage.h

inline constexpr Guid IID_IDataObject = guid("{0000010E-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IBoundObject = guid("{9BFBBC00-EFF1-101A-84ED-00AA00341D07}");
inline constexpr Guid IID_IBoundObjectSite = guid("{9BFBBC01-EFF1-101A-84ED-00AA00341D07}");

constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = hr(0x80040003);

// Media.
constexpr uint32_t TYMED_HGLOBAL = 1;
constexpr uint32_t TYMED_FILE = 2;
constexpr uint32_t TYMED_ISTREAM = 4;
constexpr uint32_t TYMED_ISTORAGE = 8;

struct FormatEtc {
    uint32_t format = 0;  // a clipboard format number
    uint32_t aspect = 1;
    int32_t index = -1;
    uint32_t tymed = 0;
};

// The data on its medium: a stream (with a reference the medium owns) or
// a block of memory the medium owns.
struct StgMedium {
    uint32_t tymed = 0;
    Stream* stream = nullptr;
    void* memory = nullptr;
    void (*free_memory)(void*) = nullptr;
};
// Releases what the medium holds and empties it.
void release_stg_medium(StgMedium* m);

// The number of a clipboard format by its name: the same name (without
// regard to case) gives the same number, in 0xC000 to 0xFFFF, in every
// library of the process, as it is made from the name itself.
uint32_t register_clipboard_format(std::string_view name);

class DataObject : public Unknown {
  public:
    static constexpr Guid iid = IID_IDataObject;
    virtual HRESULT get_data(const FormatEtc& format, StgMedium* out) = 0;
    virtual HRESULT get_data_here(const FormatEtc& format, StgMedium* inout) = 0;
    virtual HRESULT query_get_data(const FormatEtc& format) = 0;
    virtual HRESULT get_canonical_format_etc(const FormatEtc& in, FormatEtc* out) = 0;
    // release: the object releases the medium when done (also on failure).
    virtual HRESULT set_data(const FormatEtc& format, StgMedium* medium, bool release) = 0;
    virtual HRESULT enum_format_etc(uint32_t direction, Unknown** out) = 0;
    virtual HRESULT d_advise(const FormatEtc& format, uint32_t flags, Unknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT d_unadvise(uint32_t cookie) = 0;
    virtual HRESULT enum_d_advise(Unknown** out) = 0;
};

class BoundObject : public Unknown {
  public:
    static constexpr Guid iid = IID_IBoundObject;
    // The container bound (bound 1) or unbound the property `id`;
    // *owns_transfer says whether the control takes over the data's
    // transfer.
    virtual HRESULT on_source_changed(DispId id, int32_t bound, bool* owns_transfer) = 0;
    virtual HRESULT is_dirty(DispId id) = 0;
};

class BoundObjectSite : public Unknown {
  public:
    static constexpr Guid iid = IID_IBoundObjectSite;
    // The cursor bound to the property `id`, with a reference for the
    // caller; *column names its column (0 for a whole row source).
    virtual HRESULT get_cursor(DispId id, Unknown** cursor, int32_t* column) = 0;
};

}  // namespace zvk::com

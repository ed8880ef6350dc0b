// Data exchange between an object and its container: the data object
// (DataObject: data in a format on a medium), clipboard format numbers
// by name, and the bound-object protocol through which a container hands
// a data-bound property of a control a row cursor (BoundObject on the
// control, BoundObjectSite on the container's site).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// ---- row sources a control reads (a data control's cursor, a grid) ----

inline constexpr Guid IID_IRowCursor = guid("{9F6AA700-D188-11CD-AD48-00AA003C9CB6}");
inline constexpr Guid IID_IGridRowSet = guid("{2FC91E22-686C-11CF-AF68-444553540000}");
inline constexpr Guid IID_IGridNamedProperties = guid("{2FC91E23-686C-11CF-AF68-444553540000}");
inline constexpr Guid IID_IGridControl = guid("{2FC91E24-686C-11CF-AF68-444553540000}");

// The data types of bound columns.
enum bound_data_type : uint16_t {
    kDataShort = 2, kDataLong = 3, kDataSingle = 4, kDataDouble = 5, kDataCurrency = 6, kDataDate = 7,
    kDataText = 8, kDataBoolean = 11, kDataVariant = 12, kDataTextRef = 30, kDataTextRefLong = 31,
    kDataBinary = 65, kDataBinaryRef = 508, kDataTextInline = 509, kDataTextRefOther = 510,
    kDataNone = 511,
};

// A value of a row: null, or its bytes as its type lays them out: integers
// little-endian (2 bytes short, 4 long), single and double IEEE floats of
// 4 and 8 bytes, currency a 64-bit integer of ten-thousandths, a date a
// double day count from 1899-12-30, a Boolean 2 bytes (nonzero true),
// texts their UTF-8 characters, binary values their bytes.
struct RowValue {
    bool null = true;
    std::string bytes;
};

// A row of a cursor's column metadata.
struct CursorColumn {
    std::string name;        // the column's name
    int32_t bind_kind = 0;   // 0 a plain value, 1 a long value bound by reference, 2 not bindable
    bool bindable = true;
    int32_t max_length = 0;  // bytes of the longest value
    int32_t long_max = 0;    // of a long value: INT32_MAX for binary data
    uint16_t type = 0;       // a bound_data_type
};

// A data control's row cursor: its columns and its rows from the current
// position on.
class RowCursor : public Unknown {
  public:
    static constexpr Guid iid = IID_IRowCursor;
    virtual HRESULT columns(std::vector<CursorColumn>* out) = 0;
    // The next row, one value per column of columns(): S_OK, or S_FALSE
    // at the end.
    virtual HRESULT fetch_next(std::vector<RowValue>* row) = 0;
};

// A column of a grid's row set: its ordinal (as the grid's colindex), its
// name (the column's caption), its type (a bound_data_type) and size in
// bytes (0: the type's own).
struct RowSetColumn {
    int32_t ordinal = 0;
    std::string name;
    uint16_t type = 0;
    uint32_t size = 0;
};

// The rows a grid shows.
class GridRowSet : public Unknown {
  public:
    static constexpr Guid iid = IID_IGridRowSet;
    virtual HRESULT columns(std::vector<RowSetColumn>* out) = 0;
    virtual HRESULT row_count(int32_t* out) = 0;
    // The value of row `row` (from 0) in the column of that ordinal.
    virtual HRESULT value(int32_t row, int32_t ordinal, RowValue* out) = 0;
};

// A grid's properties by name: "columns.count" and "columns(i).name" for
// the column properties (alignment, caption, colindex, width, visible,
// font.name, headfont.size, numberformat, order, ...).
class GridNamedProperties : public Unknown {
  public:
    static constexpr Guid iid = IID_IGridNamedProperties;
    virtual HRESULT get_named(std::string_view name, Variant* out) = 0;
};

// What a grid control answers to say it is one (no members of its own).
class GridControl : public Unknown {
  public:
    static constexpr Guid iid = IID_IGridControl;
};

}  // namespace zvk::com

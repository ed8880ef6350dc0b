// The bound-data link: how the engine's bound-data driver gets the rows of
// a data-bound report from the control that prints it.
//
// The control registers a row source (over its data control's cursor, or
// over its grid) with the process-wide link before it opens the job; when
// the engine runs a report whose data definition names the bound-data
// driver, the driver asks the link for a data source, describes the table,
// opens the fields it wants and fetches rows into its row buffers.  Long
// values travel through a spool file.
//
// The link lives in the engine's library: the control, which loads that
// library anyway, finds it by the exported name "GetCtrlEnvLink".
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zvk::prneng {

// The types of the source's columns (those of control data binding).
enum bound_source_type : uint16_t {
    kSourceShort = 2, kSourceLong = 3, kSourceSingle = 4, kSourceDouble = 5,
    kSourceCurrency = 6, kSourceDate = 7, kSourceText = 8, kSourceBoolean = 11,
    kSourceTextRef = 30, kSourceTextRefLong = 31, kSourceBinary = 65,
    kSourceBinaryRef = 508, kSourceTextInline = 509, kSourceTextRefOther = 510,
};

// The value types of a report's fields (and of the driver's row buffers).
enum bound_value_type : uint16_t {
    kValueShort = 2, kValueLong = 4, kValueNumber = 6, kValueCurrency = 7,
    kValueBoolean = 8, kValueDate = 9, kValueText = 11, kValueBlock = 12,
    kValueLongText = 13, kValueBinary = 14,
};
// The size a value of that type takes in a row (the report file's rule):
// 1 for types 0 and 1; 2 for 2, 3 and 8; 8 for 6 and 7; the data size for
// 10 and above 13; the data size plus 1 for 11; 4 otherwise.
uint16_t bound_value_size(uint16_t value_type, uint16_t data_size);

// The formatting a grid column brings (the grid's per-column properties).
struct GridColumnFormat {
    int32_t alignment = 0, back_color = 0, col_index = 0, data_width = 0;
    std::string caption, data_field, number_format;
    std::string font_name, head_font_name;
    int32_t font_bold = 0, font_charset = 0, font_italic = 0, font_size = 0,
            font_strikethrough = 0, font_underline = 0, font_weight = 0, fore_color = 0;
    int32_t head_alignment = 0, head_back_color = 0, head_font_bold = 0, head_font_charset = 0,
            head_font_italic = 0, head_font_size = 0, head_font_strikethrough = 0,
            head_font_underline = 0, head_font_weight = 0, head_fore_color = 0;
    int32_t left = 0, order = 0, visible = 1, width = 0, wrap_text = 0;
};

// A printable column of a data-bound report, in report order.
struct BoundColumn {
    std::string name;
    bool has_heading = false;
    std::string heading;
    uint16_t data_size = 0;      // bytes of the value in a row (4 for values held by reference)
    uint16_t alignment = 0;      // 0 default, 1 left, 2 centre, 3 right
    uint16_t value_type = 0;     // a bound_value_type
    uint16_t display_width = 0;  // characters
    bool printable = true;
    bool has_format = false;
    GridColumnFormat format;
};

// One value of the current row: absent (null), or its bytes as the source
// type lays them out: integers little-endian (2 bytes short, 4 long),
// single and double as IEEE floats of 4 and 8 bytes, currency as a 64-bit
// integer of ten-thousandths, dates as a double day count from 1899-12-30,
// Booleans as 1 or 2 bytes (nonzero true), texts as their characters.
struct BoundValue {
    bool present = false;
    std::string bytes;
};

// A source of rows, made by the control.  Operations in this order.
class BoundRowSource {
public:
    virtual void release() = 0;
    virtual int column_count() = 0;
    virtual std::string column_name(int i) = 0;
    // size: the column's data size; type: a bound_source_type.
    virtual void column_type(int i, uint16_t* size, uint16_t* type) = 0;
    virtual int column_index(std::string_view name) = 0;  // -1 when none
    virtual bool describe(std::vector<BoundColumn>* columns) = 0;
    virtual bool fetch() = 0;  // true when the next row came
    virtual void value(int i, BoundValue* out) = 0;

protected:
    virtual ~BoundRowSource() = default;
};

#pragma pack(push, 1)
// A field of a table description or of a field request.
struct BoundFieldEntry {
    const char* name;
    uint16_t value_type;
    uint16_t value_size;
    uint32_t reserved1;   // 0
    uint16_t reserved2;   // 0
    uint16_t one;         // 1
    uint16_t value_type2;
    uint16_t field_index;
    uint16_t data_size;
    uint16_t reserved3;   // 0
    uint16_t in_row1;     // request: nonzero when the field goes into row 1
    uint16_t row1_offset;
    uint16_t in_row2;
    uint16_t row2_offset;
};
struct BoundTableDescription {
    uint16_t one;  // 1
    uint32_t reserved1;
    uint16_t reserved2;
    uint16_t field_count;
    BoundFieldEntry* fields;
};
struct BoundFieldRequest {
    uint8_t reserved[8];
    uint16_t field_count;
    const BoundFieldEntry* fields;
    uint32_t row1_length;
    uint32_t row2_length;
};
#pragma pack(pop)

// Results of the data source's operations.
enum bound_result : int32_t { kBoundOk = 0, kBoundNoMemory = 2, kBoundBadRequest = 3 };

// One data source per print, around the row source the control registered.
// Operations in this order (the destructor first).
class BoundDataSource {
public:
    virtual ~BoundDataSource();
    virtual void Release();
    // Keeps a descriptor per requested field; a field whose offset and size
    // do not lie inside its row, or whose name the source lacks, fails the
    // request (kBoundBadRequest) and keeps nothing.
    virtual int32_t OpenFields(const BoundFieldRequest* request);
    virtual int32_t CloseFields();
    // Fills row 1 (and row 2 when given) from the next row; got_row 0 at
    // the end.  null_flags: one byte per field of that row, in field order.
    virtual int32_t FetchRow(uint8_t* row1, uint8_t* null_flags1, uint8_t* row2,
                             uint8_t* null_flags2, int16_t* got_row, int32_t* reserved);
    // A spooled value by the offset FetchRow stored; *data points at its
    // bytes, preceded by their 32-bit length.  Offset -1 gives an empty value.
    virtual int32_t ReadSpooled(int32_t offset, void** data);
    virtual int32_t FreeSpooled(void* data);
    virtual int32_t DescribeTable(BoundTableDescription** description);
    virtual int32_t FreeDescription(BoundTableDescription* description);

    // The spool file's state: 0 none, 1 open, 2 write failed, 3 creation failed.
    int spool_state() const { return spool_state_; }
    const std::string& spool_name() const { return spool_name_; }
    // Frees a block that FetchRow handed out for a field of type kValueBlock.
    static void free_block(void* data);
    // The described columns of the row source (the engine's own driver
    // reads headings and widths from them).
    const std::vector<BoundColumn>& columns();

private:
    friend class CtrlEnvLink;
    explicit BoundDataSource(BoundRowSource* source);
    int32_t spool(const std::string& bytes);

    struct field {
        int column;
        uint16_t value_type, value_size;
        bool row2;
        uint32_t offset;
        uint16_t null_index;
    };
    BoundRowSource* source_;
    std::vector<BoundColumn> described_;
    std::vector<field> fields_;
    uint32_t row1_length_ = 0, row2_length_ = 0;
    int spool_fd_ = -1;
    int spool_state_ = 0;
    std::string spool_name_;
    int64_t spool_next_ = 0;
    std::vector<void*> descriptions_;
};

// The process-wide link.
class CtrlEnvLink {
public:
    // A data source around the registered cursor source, else the grid
    // source; both registrations are forgotten.  Null when none is.
    virtual BoundDataSource* OpenDataSource();
    virtual void CloseDataSource(BoundDataSource* source);
    virtual ~CtrlEnvLink();

    // The control's side: registers a row source (the link owns it until a
    // data source takes it or it is withdrawn).  False, and the source is
    // released, when another owner's source of that kind is registered.
    // These are virtual so that a control reaching the link of the
    // engine's library runs that library's code on it.
    virtual bool register_cursor(const void* owner, BoundRowSource* source);
    virtual bool register_grid(const void* owner, BoundRowSource* source);
    // Withdraws (and releases) the sources this owner registered.
    virtual void withdraw(const void* owner);
    virtual void withdraw_cursor(const void* owner);
    bool has_cursor() const { return cursor_ != nullptr; }
    bool has_grid() const { return grid_ != nullptr; }

private:
    BoundRowSource* cursor_ = nullptr;
    const void* cursor_owner_ = nullptr;
    BoundRowSource* grid_ = nullptr;
    const void* grid_owner_ = nullptr;
    std::mutex mutex_;
};

// The link of this process (exported from the engine's library under this
// name with C linkage).
CtrlEnvLink* GetCtrlEnvLink();

}  // namespace zvk::prneng

// The data-dictionary objects' refusals: the error numbers 3002-3029 with
// their texts, the error information a refusal leaves for the client, and
// the exception that carries a failed M call inside the objects.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"

namespace zvk::dd {

enum : uint16_t {
    kErrMServer = 3002,
    kErrConnected = 3003,
    kErrAdding = 3004,
    kErrNoCurrent = 3005,
    kErrNotUpdating = 3006,
    kErrMoveUpdating = 3007,
    kErrMoveNextEof = 3008,
    kErrMovePrevBof = 3009,
    kErrEmptyKey = 3010,
    kErrAddNewUpdating = 3011,
    kErrDeleteUpdating = 3012,
    kErrTypedTable = 3013,
    kErrBadRefKey = 3014,
    kErrNotInRef = 3015,
    kErrNoParentRecord = 3016,
    kErrNotConnected = 3017,
    kErrNoDatabase = 3018,
    kErrDatabasesIndex = 3019,
    kErrNoField = 3020,
    kErrNoSubtableField = 3021,
    kErrNoKey = 3022,
    kErrTablesIndex = 3023,
    kErrNoTable = 3024,
    kErrNotMultiple = 3025,
    kErrNotSingle = 3026,
    kErrEntryIndex = 3027,
    kErrParamType = 3028,
    kErrBadUciVol = 3029,
};
inline constexpr uint16_t kErrFirst = 3002, kErrLast = 3029;

inline constexpr char kErrorSource[] = "CMao.Session";
inline constexpr char kHelpFile[] = "cmaoa0000.hlp";
inline constexpr uint32_t kHelpContextBase = 120136;
// The scode a client sees for error number n is this plus n.
inline constexpr uint32_t kScodeBase = 0x8004B448;

// The description of an error number; null outside 3002-3029.
const char* error_text(uint16_t number);

// Records the number as the last one reported (the next Invoke's scode
// reads it), sets the thread's error information (the interface, source,
// description, help file and context) and returns DISP_E_EXCEPTION.
com::HRESULT report_error(uint16_t number, const com::Guid& iid);
uint16_t last_error();

// A failed call of the M routine: the failure code, a message and, for
// DISP_E_EXCEPTION with an exception record, a detail built from it.
class CallError {
  public:
    CallError(com::HRESULT code, std::u16string message, const com::ExcepInfo* record = nullptr);
    com::HRESULT code() const { return code_; }
    const std::u16string& message() const { return message_; }
    const std::optional<std::u16string>& detail() const { return detail_; }
    // The message, ": ", then the detail, cut to capacity - 1 units (the
    // last place is the terminating zero's).
    std::u16string text(size_t capacity) const;

  private:
    com::HRESULT code_;
    std::u16string message_;
    std::optional<std::u16string> detail_;
};

// An M error text cut to the name of a user error: what lies between "<Z"
// and the next ">" (at least one character), else the whole text.
std::u16string cut_description(std::u16string_view description);

}  // namespace zvk::dd

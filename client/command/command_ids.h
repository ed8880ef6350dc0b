// Identities of the command object's module (class, interface, type
// library, property pages), its result codes, and the names it uses across
// processes.
#pragma once
#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace zvk::command {

using com::HRESULT;

inline constexpr com::Guid kCommandClsid = com::guid("{395EB4A5-41FD-E9AF-68C8-1200EECEBECE}");
inline constexpr com::Guid kCommandIid = com::guid("{395EB4A4-41FD-E9AF-68C8-1200EECEBECE}");
inline constexpr com::Guid kTypeLibId = com::guid("{395EB4A1-41FD-E9AF-68C8-1200EECEBECE}");
inline constexpr com::Guid kGeneralPageClsid = com::guid("{8614BED0-5BE2-BAC6-1FFF-DC83790A8966}");
inline constexpr com::Guid kTcpipPageClsid = com::guid("{8614BED2-5BE2-BAC6-1FFF-DC83790A8966}");
// The main program's command object (reached in LOCALOLE mode).
inline constexpr com::Guid kMainCommandClsid = com::guid("{9DA65AC0-F323-94E1-CC4A-D61B78CA09C2}");

inline constexpr char kProgId[] = "M.Command";
inline constexpr char kVersion[] = "4.4";
inline constexpr char kDescription[] = "Brendlewick zvkole Version 4.4";
inline constexpr char kErrorSource[] = "ZVK";
// Named objects the module holds open while it is loaded; LOCALOLE
// starts the main program under the mutex.
inline constexpr char kStartMutex[] = "ZVKOLE-MUTEX";
inline constexpr char kModuleSemaphore[] = "ZVKOLE-SEMAPHORE";

// The object's own results.
inline constexpr HRESULT kErrNoLibrary = com::hr(0x80040201);
inline constexpr HRESULT kErrBadType = com::hr(0x80040204);
inline constexpr HRESULT kErrNoServerInFile = com::hr(0x80040205);
inline constexpr HRESULT kErrMainProgram = com::hr(0x80040206);
inline constexpr HRESULT kErrLocalInFile = com::hr(0x80040207);
inline constexpr HRESULT kErrConnectionState = com::hr(0x80040208);
inline constexpr HRESULT kErrNoFile = com::hr(0x80040209);
inline constexpr HRESULT kErrNoUnicodeLibrary = com::hr(0x8004020A);
inline constexpr HRESULT kErrNotUnicodeServer = com::hr(0x8004020B);

// A client-library number (10000 and above) as a result.
constexpr HRESULT library_result(int32_t n) { return com::hr(0x80040300u + uint32_t(n - 10000)); }
// An M error of class and code, as the main program's command object gives it.
constexpr HRESULT m_error_result(uint32_t error_class, uint32_t code) {
    return com::hr(0x80040400u + error_class * 256u + code);
}
// A status other than -1 of the main program: 0x80040300 + the status taken
// as a signed 16-bit value.
constexpr HRESULT status_result(int32_t status) {
    return com::hr(0x80040300u + uint32_t(int32_t(int16_t(status))));
}

}  // namespace zvk::command

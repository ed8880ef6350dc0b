// Result codes of the object layer: the 32-bit HRESULT values, their
// facility and code fields, and the name and text of every value we use.
#pragma once
#include <cstdint>
#include <string>

namespace zvk::com {

using HRESULT = int32_t;

// Lets codes be written in their usual unsigned hex form. Values from 0x80000000 up wrap to
// negative numbers, as 0x80004005 becomes -2147467259, and succeeded and failed depend on that
// sign.
constexpr HRESULT hr(uint32_t v) { return static_cast<HRESULT>(v); }
// The sign is the severity bit, so every non-negative value counts as success, S_FALSE included.
constexpr bool succeeded(HRESULT h) { return h >= 0; }
constexpr bool failed(HRESULT h) { return h < 0; }

// Bit 31 severity, bits 16-26 facility, bits 0-15 code.
constexpr uint32_t hresult_facility(HRESULT h) { return (static_cast<uint32_t>(h) >> 16) & 0x1FFF; }
// Codes are unique only within a facility, so compare whole values rather than this field alone.
constexpr uint32_t hresult_code(HRESULT h) { return static_cast<uint32_t>(h) & 0xFFFF; }
// The masks keep an oversized argument from spilling into its neighbour's bits. For example (true,
// 7, 5) gives 0x80000000 | 0x00070000 | 0x5 = 0x80070005, which is E_ACCESSDENIED.
constexpr HRESULT make_hresult(bool failure, uint32_t facility, uint32_t code) {
    return hr((failure ? 0x80000000u : 0u) | ((facility & 0x1FFF) << 16) | (code & 0xFFFF));
}

// A facility can be read from the hex digits after the severity: 0x8003001E belongs to 3,
// 0x8007000E to 7.
constexpr uint32_t FACILITY_NULL = 0;
constexpr uint32_t FACILITY_RPC = 1;
constexpr uint32_t FACILITY_DISPATCH = 2;
constexpr uint32_t FACILITY_STORAGE = 3;
// Codes in this facility take their meaning from the interface that returns them, so the same
// number may mean something else elsewhere.
constexpr uint32_t FACILITY_ITF = 4;
constexpr uint32_t FACILITY_WIN32 = 7;
constexpr uint32_t FACILITY_WINDOWS = 8;
// Shows up in a value as hex A: a failure with this facility starts 0x800A.
constexpr uint32_t FACILITY_CONTROL = 10;

// A host error number (the host layer's numbering) as an HRESULT.
constexpr HRESULT hresult_from_win32(uint32_t e) {
    // Zero must stay S_OK; otherwise success would become the failure 0x80070000. Error 87 (0x57)
    // gives 0x80070057, E_INVALIDARG. Only the low 16 bits of e survive, so pass a plain error
    // number, not a value that is already an HRESULT.
    return e == 0 ? 0 : make_hresult(true, FACILITY_WIN32, e);
}

constexpr HRESULT S_OK = 0;
// Passes succeeded(), so a caller that needs the yes or no must compare with S_OK or S_FALSE
// itself.
constexpr HRESULT S_FALSE = 1;

constexpr HRESULT E_NOTIMPL = hr(0x80004001);
constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
constexpr HRESULT E_POINTER = hr(0x80004003);
constexpr HRESULT E_ABORT = hr(0x80004004);
constexpr HRESULT E_FAIL = hr(0x80004005);
constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
// This and the next three lie in facility 7, so hresult_from_win32 yields them directly from
// errors 5, 6, 14 and 87.
constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
constexpr HRESULT E_HANDLE = hr(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
constexpr HRESULT E_INVALIDARG = hr(0x80070057);

constexpr HRESULT RPC_E_CALL_REJECTED = hr(0x80010001);
constexpr HRESULT RPC_E_CALL_CANCELED = hr(0x80010002);
constexpr HRESULT RPC_E_SERVER_DIED = hr(0x80010007);
constexpr HRESULT RPC_E_INVALID_DATAPACKET = hr(0x80010009);
constexpr HRESULT RPC_E_SERVERFAULT = hr(0x80010105);
constexpr HRESULT RPC_E_DISCONNECTED = hr(0x80010108);
constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = hr(0x8001010A);
constexpr HRESULT RPC_E_TIMEOUT = hr(0x8001011F);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hr(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = hr(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = hr(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = hr(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = hr(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = hr(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = hr(0x8002000D);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hr(0x8002000F);
constexpr HRESULT DISP_E_NOTACOLLECTION = hr(0x80020011);
constexpr HRESULT DISP_E_DIVBYZERO = hr(0x80020012);
// Shares facility 2 with the DISP_E values despite its prefix; its code, 0x802B, keeps it apart
// from them.
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hr(0x8002802B);

// Many of these codes repeat host error numbers, but in facility 3. STG_E_FILENOTFOUND is
// 0x80030002, whereas hresult_from_win32(2) gives 0x80070002, so a test for one does not catch the
// other.
constexpr HRESULT STG_E_INVALIDFUNCTION = hr(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = hr(0x80030002);
constexpr HRESULT STG_E_PATHNOTFOUND = hr(0x80030003);
constexpr HRESULT STG_E_TOOMANYOPENFILES = hr(0x80030004);
constexpr HRESULT STG_E_ACCESSDENIED = hr(0x80030005);
constexpr HRESULT STG_E_INVALIDHANDLE = hr(0x80030006);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = hr(0x80030008);
constexpr HRESULT STG_E_INVALIDPOINTER = hr(0x80030009);
constexpr HRESULT STG_E_NOMOREFILES = hr(0x80030012);
constexpr HRESULT STG_E_DISKISWRITEPROTECTED = hr(0x80030013);
constexpr HRESULT STG_E_SEEKERROR = hr(0x80030019);
constexpr HRESULT STG_E_WRITEFAULT = hr(0x8003001D);
constexpr HRESULT STG_E_READFAULT = hr(0x8003001E);
constexpr HRESULT STG_E_SHAREVIOLATION = hr(0x80030020);
constexpr HRESULT STG_E_LOCKVIOLATION = hr(0x80030021);
constexpr HRESULT STG_E_FILEALREADYEXISTS = hr(0x80030050);
constexpr HRESULT STG_E_INVALIDPARAMETER = hr(0x80030057);
constexpr HRESULT STG_E_MEDIUMFULL = hr(0x80030070);
constexpr HRESULT STG_E_INVALIDHEADER = hr(0x800300FB);
constexpr HRESULT STG_E_INVALIDNAME = hr(0x800300FC);
constexpr HRESULT STG_E_UNKNOWN = hr(0x800300FD);
constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = hr(0x800300FE);
constexpr HRESULT STG_E_INVALIDFLAG = hr(0x800300FF);
constexpr HRESULT STG_E_INUSE = hr(0x80030100);
constexpr HRESULT STG_E_REVERTED = hr(0x80030102);
constexpr HRESULT STG_E_CANTSAVE = hr(0x80030103);
constexpr HRESULT STG_E_DOCFILECORRUPT = hr(0x80030109);

// From here to CONNECT_E_OVERRIDDEN, several prefixes share facility 4, so a new code must differ
// from all of them, not just from those with its own prefix.
constexpr HRESULT DV_E_FORMATETC = hr(0x80040064);
constexpr HRESULT DV_E_TYMED = hr(0x80040069);
constexpr HRESULT DV_E_DVASPECT = hr(0x8004006B);
constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
constexpr HRESULT REGDB_E_WRITEREGDB = hr(0x80040151);
constexpr HRESULT REGDB_E_CLASSNOTREG = hr(0x80040154);
constexpr HRESULT MK_E_UNAVAILABLE = hr(0x800401E3);
constexpr HRESULT MK_E_SYNTAX = hr(0x800401E4);
constexpr HRESULT MK_E_NOOBJECT = hr(0x800401E5);
constexpr HRESULT MK_E_INVALIDEXTENSION = hr(0x800401E6);
constexpr HRESULT MK_E_CANTOPENFILE = hr(0x800401EA);
constexpr HRESULT CO_E_NOTINITIALIZED = hr(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = hr(0x800401F3);
constexpr HRESULT CO_E_APPNOTFOUND = hr(0x800401F5);
constexpr HRESULT CO_E_DLLNOTFOUND = hr(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = hr(0x800401F9);
constexpr HRESULT CO_E_OBJNOTREG = hr(0x800401FB);
constexpr HRESULT CO_E_OBJISREG = hr(0x800401FC);
constexpr HRESULT CO_E_OBJNOTCONNECTED = hr(0x800401FD);
// Codes from 0x0200 up in facility 4 are left for each interface to define. Another interface's
// 0x80040200 would still be named CONNECT_E_NOCONNECTION by the table.
constexpr HRESULT CONNECT_E_NOCONNECTION = hr(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = hr(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = hr(0x80040202);
constexpr HRESULT CONNECT_E_OVERRIDDEN = hr(0x80040203);
// Facility 8, unlike the other CO_E values above, which are in facility 4.
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = hr(0x80080005);

// The value's symbolic name ("DISP_E_UNKNOWNNAME"), or "" for a value not
// in our table.
const char* hresult_name(HRESULT h);
// A one-line description of the value: the table's text, else a text made
// from the facility and code ("error 0x80041234 (facility 4, code 4660)").
std::string hresult_text(HRESULT h);

}  // namespace zvk::com

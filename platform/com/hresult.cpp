// The table of result-code names and texts.
#include "platform/com/hresult.h"

#include <array>
#include <cstdio>

namespace zvk::com {
namespace {

// Turns a result code into its symbol or a readable sentence by looking it up in one constant
// table, where a row ties the numeric value to its two strings. Both public functions go through
// the same linear search and differ only in what they do with a value that has no row: the name
// becomes an empty string, while the text is built from the number's fields. The table is checked
// for repeated values while compiling. Nothing here is written at run time, so no setup call is
// needed and concurrent calls share no changing state.
struct Row {
    // The key of the search; two symbols for the same number cannot both have a row.
    HRESULT value;
    // The symbol spelled as a string. Nothing compares it with the constant beside it, so a
    // renamed constant needs its string changed by hand.
    const char* name;
    // A whole sentence with its full stop, which hresult_text returns unchanged.
    const char* text;
};

// A constant added to hresult.h needs a row here as well. Without one everything still compiles,
// but hresult_name gives "" and hresult_text shows only the number. The order of rows does not
// affect any result, since no value appears twice.
constexpr Row kRows[] = {
    {S_OK, "S_OK", "The operation succeeded."},
    {S_FALSE, "S_FALSE", "The operation succeeded with a false answer."},
    {E_NOTIMPL, "E_NOTIMPL", "Not implemented."},
    {E_NOINTERFACE, "E_NOINTERFACE", "The object does not offer that interface."},
    {E_POINTER, "E_POINTER", "A required pointer is null."},
    {E_ABORT, "E_ABORT", "The operation was aborted."},
    {E_FAIL, "E_FAIL", "Unspecified failure."},
    {E_UNEXPECTED, "E_UNEXPECTED", "Unexpected failure."},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "Access denied."},
    {E_HANDLE, "E_HANDLE", "Invalid handle."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Out of memory."},
    {E_INVALIDARG, "E_INVALIDARG", "One or more arguments are invalid."},
    {RPC_E_CALL_REJECTED, "RPC_E_CALL_REJECTED", "The server rejected the call."},
    {RPC_E_CALL_CANCELED, "RPC_E_CALL_CANCELED", "The call was cancelled while waiting for its reply."},
    {RPC_E_SERVER_DIED, "RPC_E_SERVER_DIED", "The server ended before the call was made."},
    {RPC_E_INVALID_DATAPACKET, "RPC_E_INVALID_DATAPACKET", "The call's data packet is malformed."},
    {RPC_E_SERVERFAULT, "RPC_E_SERVERFAULT", "The server failed while running the call."},
    {RPC_E_DISCONNECTED, "RPC_E_DISCONNECTED", "The object has disconnected from its server."},
    {RPC_E_SERVERCALL_RETRYLATER, "RPC_E_SERVERCALL_RETRYLATER",
     "The server is busy; try the call again later."},
    {RPC_E_TIMEOUT, "RPC_E_TIMEOUT", "The call's time limit passed without a reply."},
    {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE", "Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", "Member not found."},
    {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND", "Parameter not found."},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "Type mismatch."},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME", "Unknown name."},
    {DISP_E_NONAMEDARGS, "DISP_E_NONAMEDARGS", "The member takes no named arguments."},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE", "Bad variant type."},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", "The member raised an exception."},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW", "Value out of range."},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX", "Index out of range."},
    {DISP_E_ARRAYISLOCKED, "DISP_E_ARRAYISLOCKED", "The array is locked."},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT", "Wrong number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL", "A required parameter is missing."},
    {DISP_E_NOTACOLLECTION, "DISP_E_NOTACOLLECTION", "The object is not a collection."},
    {DISP_E_DIVBYZERO, "DISP_E_DIVBYZERO", "Division by zero."},
    {TYPE_E_ELEMENTNOTFOUND, "TYPE_E_ELEMENTNOTFOUND", "Element not found."},
    {STG_E_INVALIDFUNCTION, "STG_E_INVALIDFUNCTION", "The storage cannot do that."},
    {STG_E_FILENOTFOUND, "STG_E_FILENOTFOUND", "The file was not found."},
    {STG_E_PATHNOTFOUND, "STG_E_PATHNOTFOUND", "The path was not found."},
    {STG_E_TOOMANYOPENFILES, "STG_E_TOOMANYOPENFILES", "Too many files are open."},
    {STG_E_ACCESSDENIED, "STG_E_ACCESSDENIED", "Access to the storage was denied."},
    {STG_E_INVALIDHANDLE, "STG_E_INVALIDHANDLE", "The storage handle is invalid."},
    {STG_E_INSUFFICIENTMEMORY, "STG_E_INSUFFICIENTMEMORY", "Not enough memory for the storage."},
    {STG_E_INVALIDPOINTER, "STG_E_INVALIDPOINTER", "A pointer given to the storage is invalid."},
    {STG_E_NOMOREFILES, "STG_E_NOMOREFILES", "No more elements to return."},
    {STG_E_DISKISWRITEPROTECTED, "STG_E_DISKISWRITEPROTECTED", "The disk is write-protected."},
    {STG_E_SEEKERROR, "STG_E_SEEKERROR", "A seek in the storage failed."},
    {STG_E_WRITEFAULT, "STG_E_WRITEFAULT", "A write to the storage failed."},
    {STG_E_READFAULT, "STG_E_READFAULT", "A read from the storage failed."},
    {STG_E_SHAREVIOLATION, "STG_E_SHAREVIOLATION", "The file is open in a way that excludes this access."},
    {STG_E_LOCKVIOLATION, "STG_E_LOCKVIOLATION", "The file is locked by another opener."},
    {STG_E_FILEALREADYEXISTS, "STG_E_FILEALREADYEXISTS", "The file or element already exists."},
    {STG_E_INVALIDPARAMETER, "STG_E_INVALIDPARAMETER", "A parameter of the storage call is invalid."},
    {STG_E_MEDIUMFULL, "STG_E_MEDIUMFULL", "There is no room left for the storage."},
    {STG_E_INVALIDHEADER, "STG_E_INVALIDHEADER", "The storage file's header is invalid."},
    {STG_E_INVALIDNAME, "STG_E_INVALIDNAME", "The name is invalid."},
    {STG_E_UNKNOWN, "STG_E_UNKNOWN", "Unknown storage failure."},
    {STG_E_UNIMPLEMENTEDFUNCTION, "STG_E_UNIMPLEMENTEDFUNCTION", "The storage does not implement that."},
    {STG_E_INVALIDFLAG, "STG_E_INVALIDFLAG", "The mode flags are invalid."},
    {STG_E_INUSE, "STG_E_INUSE", "The element is in use."},
    {STG_E_REVERTED, "STG_E_REVERTED", "The element was destroyed or reverted."},
    {STG_E_CANTSAVE, "STG_E_CANTSAVE", "The storage cannot be saved."},
    {STG_E_DOCFILECORRUPT, "STG_E_DOCFILECORRUPT", "The storage file is damaged."},
    {DV_E_FORMATETC, "DV_E_FORMATETC", "Invalid data format."},
    {DV_E_TYMED, "DV_E_TYMED", "Invalid data medium."},
    {DV_E_DVASPECT, "DV_E_DVASPECT", "Invalid aspect."},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", "The class cannot be aggregated."},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", "The server does not offer that class."},
    {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB", "The class registry could not be written."},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered."},
    {MK_E_UNAVAILABLE, "MK_E_UNAVAILABLE", "No running object is registered under that name."},
    {MK_E_SYNTAX, "MK_E_SYNTAX", "Invalid object name."},
    {MK_E_NOOBJECT, "MK_E_NOOBJECT", "The named object does not exist."},
    {MK_E_INVALIDEXTENSION, "MK_E_INVALIDEXTENSION", "No class is registered for the file's extension."},
    {MK_E_CANTOPENFILE, "MK_E_CANTOPENFILE", "The file cannot be opened."},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "The object layer is not initialised."},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", "Invalid class string."},
    {CO_E_APPNOTFOUND, "CO_E_APPNOTFOUND", "The server program was not found."},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", "The server library was not found."},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", "The server library cannot be used."},
    {CO_E_OBJNOTREG, "CO_E_OBJNOTREG", "The object is not registered."},
    {CO_E_OBJISREG, "CO_E_OBJISREG", "The object is already registered."},
    {CO_E_OBJNOTCONNECTED, "CO_E_OBJNOTCONNECTED", "The object is not connected to its server."},
    {CONNECT_E_NOCONNECTION, "CONNECT_E_NOCONNECTION", "No connection has that cookie."},
    {CONNECT_E_ADVISELIMIT, "CONNECT_E_ADVISELIMIT", "The connection point takes no more sinks."},
    {CONNECT_E_CANNOTCONNECT, "CONNECT_E_CANNOTCONNECT", "The sink does not answer the connection's interface."},
    {CONNECT_E_OVERRIDDEN, "CONNECT_E_OVERRIDDEN", "The connection's interface is overridden."},
    {CO_E_SERVER_EXEC_FAILURE, "CO_E_SERVER_EXEC_FAILURE", "The server program could not be started."},
};

// Compares each row with the rows after it, so every pair is looked at once. Being constexpr, it
// can run inside the static_assert below and costs nothing at run time.
constexpr bool rows_unique() {
    for (size_t i = 0; i < std::size(kRows); ++i)
        for (size_t j = i + 1; j < std::size(kRows); ++j)
            if (kRows[i].value == kRows[j].value) return false;
    return true;
}
// A repeated value stops the build. Otherwise the later row could never be reached, because find
// returns at the first match. Only values are compared, not names or texts.
static_assert(rows_unique(), "one row per result code");

// Matches the full 32 bits, not just the code field: E_ACCESSDENIED (0x80070005) and
// STG_E_ACCESSDENIED (0x80030005) both have code 5 and still find their own rows. The pointer
// leads into the static table, so it stays valid for the whole run and is not to be freed.
const Row* find(HRESULT h) {
    for (const Row& r : kRows)
        if (r.value == h) return &r;
    // Null is the normal answer for a code from elsewhere, and both callers test for it.
    return nullptr;
}

}  // namespace

// The result points to a string literal, never null, so a caller may print or keep it without
// copying or freeing. An unlisted value is recognised by the empty string.
const char* hresult_name(HRESULT h) {
    const Row* r = find(h);
    return r ? r->name : "";
}

std::string hresult_text(HRESULT h) {
    // A listed value ends here; the formatting below serves only numbers without a row.
    if (const Row* r = find(h)) return r->text;
    // The longest result, with facility 8191 and code 65535, is 45 characters, so 96 bytes leave
    // ample room.
    char buf[96];
    // For example 0x80070002 has no row and gives "error 0x80070002 (facility 7, code 2)", while
    // the non-negative 0x00040000 gives "status 0x00040000 (facility 4, code 0)". The cast
    // supplies the unsigned argument that %X expects.
    std::snprintf(buf, sizeof buf, "%s 0x%08X (facility %u, code %u)", failed(h) ? "error" : "status",
                  static_cast<uint32_t>(h), hresult_facility(h), hresult_code(h));
    // The return type makes a std::string from buf, so the text outlives this local array.
    return buf;
}

}  // namespace zvk::com

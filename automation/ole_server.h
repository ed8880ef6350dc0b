// The command object: how other programs of the same user drive this one.
// M code registers it (the OLE package's INIT) as the class object of a
// local server and in the running-object table under the application's
// base name; a client calls DO (an entry reference with arguments), XECUTE
// or HTML (a label of the routine INIT named, with one argument, answering
// what the M code wrote to device 64) and reads DISPID 4, the status.  The
// M code runs in the job that waits in RUN, on its thread, nested in that
// wait.  The object lives while clients hold it: the last release wakes the
// engine and ends RUN.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"

namespace zvk {

inline constexpr com::Guid kCommandObjectClsid = com::guid("{9DA65AC0-F323-94E1-CC4A-D61B78CA09C2}");

// Member DISPIDs; DISPID 4 has no name.
enum : com::DispId { kCmdDo = 1, kCmdXecute = 2, kCmdHtml = 3, kCmdStatus = 4 };

// The scode of a failed call: an M error of (class, code), or output that
// did not fit into device 64.
constexpr com::HRESULT cmd_error_scode(int cls, int code) {
    return com::hr(0x80040400u + (uint32_t(cls) & 0xFFu) * 256u + (uint32_t(code) & 0xFFu));
}
inline constexpr com::HRESULT kCmdOutputFull = com::hr(0x80040325);

// DO's entry reference: up to the first "^" the label, after it the
// routine (text without "^" is a routine); each keeps its first 8
// characters; "()" as the last two characters ends the text and marks it.
// False (E_INVALIDARG) for the empty text, a "^" at the end, or no routine.
struct CmdEntry {
    std::string label;
    std::string routine;
    bool parens = false;
};
bool cmd_entry_parse(std::string_view text, CmdEntry* out);

// The routine and the two labels INIT names (each cut to 8 characters).
void ole_srv_set_names(std::string_view routine, std::string_view xecute_label, std::string_view html_label);

// Makes a new command object with the status value (DISPID 4) and
// registers it: as the class object of a local server for one client, with
// the class's local-server command line written into the class registry
// (this program with "/Automation" and its database), and weakly in the
// running-object table under the moniker name.  A registration made before
// is withdrawn first.  Fails (everything withdrawn again) only when neither
// registration could be made: nothing could reach the object.
com::HRESULT ole_srv_register(int32_t status);
// Withdraws both registrations.  An object that clients still hold stays
// theirs, but no longer serves RUN.
com::HRESULT ole_srv_revoke();

// The name the object is registered under: the application's base name
// (of the database file, "internal" for the built-in image), else the
// program's own.
std::u16string ole_srv_moniker();

// Whether a command object exists that RUN can serve, and whether the one
// RUN serves has gone (its last client let go, or it was withdrawn).
bool ole_srv_has_object();
bool ole_srv_served();
void ole_srv_clear_served();

// The current command object (no reference added), for tests.
com::Dispatch* ole_srv_object();

}  // namespace zvk

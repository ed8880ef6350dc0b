// Connection files (".mco"): the M.Command object's connection properties
// in the section "M.Command" of a profile file.
//
// The password is never written: a file is a plain text that others may
// read, so SaveToMCO leaves the key PASSWORD out (and removes one that an
// older file had).  A PASSWORD key in a file made elsewhere is still read.
#pragma once
#include <string>

#include "client/command/command_state.h"

namespace zvk::command {

// The name a file is saved under: the name as given, letters and
// extension kept, with ".mco" appended when its last component has no
// extension (no dot but a leading one).  File names are case-sensitive
// here, so the name written is the name that loads.
std::string mco_save_name(std::string_view filename);

// Writes every key but the password; S_OK (writes are not checked).
HRESULT mco_save(const CommandState& s, std::string_view filename);
// Reads the keys into the properties: S_OK, kErrNoFile (neither as named,
// nor with ".mco" added to a name without an extension, nor so in the
// settings folder), kErrLocalInFile, kErrNoServerInFile; on failure
// nothing changes.  *do_mode_given tells whether DOMODE was there.
HRESULT mco_load(CommandState& s, std::string_view filename, bool* do_mode_given = nullptr);

}  // namespace zvk::command

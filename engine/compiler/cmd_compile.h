// The command layer of the compiler: the keyword table, line bodies,
// postconditionals, argument groups and the per-command argument forms.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

struct NameTab;

// Match the keyword at the cursor (a letter or "%"); returns its command
// code (pcode::Cmd).  A name that is not a keyword, starts with "%" or is a
// "ZZ" name of three or more letters gives C_EXTENSION, its text left in
// the name scratch; an unknown name also notes the error position unless
// it is a known extension.
int kw_lookup();

// The two engine-wide control-name tables searched for the code of a
// READ/WRITE "/" control (both null unless something installs them).
extern const NameTab* ctl_names[2];

// The built-in extension command names (counted names, 16-bit length
// first): accepted without noting an error.
extern const char kBuiltinExtCommands[];

}  // namespace zvk

// Whether the settings tree can be used: its root a folder this process
// may write (or one it may make), so that a damaged or read-only tree is
// reported once, clearly, instead of every write failing unseen.
#pragma once
#include <string>

namespace zvk {

// True when the root (settings_root()) is a writable folder, or does not
// exist yet and can be made.  Otherwise false, with the reason in *problem
// ("<root> is not a folder", "<root> cannot be written: <reason>").
bool settings_usable(std::string* problem);

}  // namespace zvk

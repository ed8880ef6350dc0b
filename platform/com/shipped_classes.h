// The server libraries the system ships (M.Command's, the grid control's,
// the report control's and the tab strip's with the font page), and their
// registration at first use: a program that asks for it has a class lookup
// that misses register those of them the registry lacks, then look again.
#pragma once
#include <string>
#include <vector>

namespace zvk::com {

// The shipped libraries' paths for the running program: beside it (a build
// tree), else in the library folder of an install (the programs lie in
// libexec/zvk, the libraries in the library folder; the path between them
// is fixed when the system is built).  A library found in neither place is
// given as it would lie beside the program.
std::vector<std::string> shipped_server_libraries();

// Registers each shipped library that exists and that no class of the
// registry names as its server (never registered, unregistered, or the
// registry names copies that are gone or another copy's path): true when
// it registered one.
bool register_missing_shipped_classes();

// From now on a ProgID or a class the registry does not know, or whose
// library is gone, registers the shipped classes the registry lacks
// (above) and is looked up once more.  A program calls this once at start;
// the registration tool does not, so it sees the registry as it is.
void register_shipped_classes_at_first_use();

// Called by the registry's lookups on a miss: whether the hook above
// registered something, so the lookup is worth repeating.
bool shipped_classes_on_miss();

}  // namespace zvk::com

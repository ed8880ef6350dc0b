// Shared libraries loaded at run time, and the program's own file.
#pragma once
#include <string>

namespace zvk {

// Opens the library at path; null on failure, with the reason in *why
// (and *missing true when there is no such file).
void* host_dl_open(const char* path, std::string* why, bool* missing);
// Loads a library the way programs name them: a name without "/" is
// looked for in the system's library search path, anything else is a path.
// Null on failure; *missing (may be null) tells that no such file was found.
void* host_dl_load(const char* name, bool* missing);
// The address of an exported name, null when the library has none.
void* host_dl_symbol(void* lib, const char* name);
void host_dl_close(void* lib);
// The folder that holds the running program (no trailing '/'), "" unknown.
std::string host_program_dir();
// The running program's file name without its folder, "" unknown.
std::string host_program_name();
// The folder of the loaded file (program or library) that holds address
// (no trailing '/'), "" unknown.
std::string host_dl_module_dir(const void* address);

}  // namespace zvk

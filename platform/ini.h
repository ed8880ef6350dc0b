// INI files read and written by the rules of the host's profile functions:
// "[section]" lines, "key=value" lines below them, names compared without
// regard to ASCII case, blanks around names and values dropped, a value in
// matching quotes read without them, ";" lines and blank lines kept as
// comments.  The first of two equal sections or keys is the one used.
//
// A relative file name lies in the settings root (settings_root()), where
// the host keeps its own profile files; an absolute one is used as given.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zvk {

std::string ini_path(std::string_view file);

// The value of key in section; false when the file, section or key is missing.
bool ini_read(std::string_view file, std::string_view section, std::string_view key, std::string* out);
// Section names, or the key names of one section, in file order; empty when
// the file or section is missing.
std::vector<std::string> ini_sections(std::string_view file);
std::vector<std::string> ini_keys(std::string_view file, std::string_view section);

// Sets the key (adding the section at the end of the file and the key at
// the end of its section when missing, and creating the file); the file is
// replaced through a rename.  False when it cannot be written.
bool ini_write(std::string_view file, std::string_view section, std::string_view key, std::string_view value);
// Removes a key, or a section with its keys.  Nothing to remove is success
// and leaves the file (even a missing one) as it is.
bool ini_delete_key(std::string_view file, std::string_view section, std::string_view key);
bool ini_delete_section(std::string_view file, std::string_view section);

}  // namespace zvk

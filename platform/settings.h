// Settings: a registry-like tree of keys and typed values kept as plain
// files under one root folder.  A key is a folder, reached by a path of key
// names separated by "/" or "\"; a value is a small file in its key's
// folder holding its type, its name as first given and its data.  Key and
// value names are matched without regard to case, and keep the case they
// were created with for listings.  Writes replace a value file through a
// rename, so a reader sees the old value or the new one, never half.
//
// The root is $ZVK_SETTINGS when set, else $HOME/.zvk/settings; tests point
// it elsewhere with settings_set_root.  A key name of "." or "..", or one
// holding a zero byte, is refused, so no key path reaches outside the root.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zvk {

std::string settings_root();
// Replaces the root for this process; an empty text goes back to the
// environment's.
void settings_set_root(std::string dir);

// A string value, or a number value as its decimal text.
bool settings_get_string(std::string_view key, std::string_view name, std::string& out);
// A number value, or a string value that is a decimal or 0x-hexadecimal
// number below 2^32.
bool settings_get_number(std::string_view key, std::string_view name, uint32_t& out);
// The set functions make the key and any missing key above it.
bool settings_set_string(std::string_view key, std::string_view name, std::string_view v);
bool settings_set_number(std::string_view key, std::string_view name, uint32_t v);
bool settings_delete_value(std::string_view key, std::string_view name);
// Removes a key with its values and subkeys.
bool settings_delete_key(std::string_view key);
// Subkey and value names of a key, sorted without regard to case; false
// when the key does not exist.
bool settings_list_keys(std::string_view key, std::vector<std::string>& out);
bool settings_list_values(std::string_view key, std::vector<std::string>& out);

}  // namespace zvk

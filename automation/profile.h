// The application profile: where the program's own settings live, in the
// registry (the settings store) under root\Software\<registry key>\<profile
// name>\<section>, or in the INI file that the profile name names.  The
// database's configuration block chooses (profile_reset_config); once a
// registry key has been set the profile stays in registry mode.  The
// system package's profile functions and the application object share it.
#pragma once
#include <cstdint>
#include <string>

namespace zvk {

// Registry roots by their handle values.
inline constexpr std::int32_t kRootCurrentUser = std::int32_t(0x80000001u);
inline constexpr std::int32_t kRootLocalMachine = std::int32_t(0x80000002u);

// Applies the configuration block's names (nothing without a block).
void profile_reset_config();
// Each name is kept to its first 127 characters; setting the registry key
// also makes the profile name the application name.
void profile_set_app_name(const char* text);
void profile_set_registry_key(const char* text);
void profile_set_profile_name(const char* text);
const std::string& profile_app_name();
const std::string& profile_registry_key();
const std::string& profile_name();
bool profile_registry_mode();
// The settings-store key of a root ("HKEY_CURRENT_USER" ...), empty for an
// unknown one.
std::string profile_root_key(std::int32_t root);

// The value of (section, entry), or the default (empty when null).
std::string profile_get_value(std::int32_t root, const char* section, const char* entry, const char* def);
// 0, or the host's error code.  A null entry deletes the section, a null
// value the entry.
std::int32_t profile_write_value(std::int32_t root, const char* section, const char* entry, const char* value);

// For tests: back to the start (no names, INI mode, not configured).
void profile_forget_for_test();

}  // namespace zvk

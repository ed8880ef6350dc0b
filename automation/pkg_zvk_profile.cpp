// The profile and registry functions of the system package ZVK.
//
// The application profile lives in the registry (the settings store) under
// root\Software\<registry key>\<profile name>\<section>, or in an INI file
// named by the profile name; the database's configuration block chooses
// (ResetRegConfig, run on the first use of a profile function, or by M
// code).  The Profile functions use the root HKEY_CURRENT_USER, the MPrfl
// functions HKEY_LOCAL_MACHINE; in INI mode both reach the one file.  The
// registry roots are the top-level keys of the settings store, by name.
//
// Results are pushed on the string stack: a text with its NUL, or a counted
// name list (at an even address, a 16-bit length, then the names, each
// followed by a NUL).
#include <cstring>
#include <string>
#include <vector>

#include "automation/pkg_zvk_internal.h"
#include "automation/profile.h"
#include "base/stringstack.h"
#include "database/database.h"
#include "database/volume.h"
#include "platform/ini.h"
#include "platform/settings.h"

namespace zvk {
namespace {

// Returned by the write and delete functions when there is no configuration block; it stays apart
// from the 0, 2 and 5 that profile_write_value gives.
constexpr int32_t kNoConfiguration = 65536;
constexpr int32_t kErrFileNotFound = 2;
constexpr int32_t kErrAccessDenied = 5;
constexpr size_t kNameMax = 127;
// Bounds an INI name list with its length word: the callers pass 1024 - 2 = 1022 as the limit for
// the names and their NULs.
constexpr size_t kIniListBytes = 1024;
// Counts the NUL: a registry name of up to 127 characters is listed, one of 128 ends the list.
constexpr size_t kRegNameBytes = 128;

// One state for the whole process, shared by both root variants of the functions and by the
// profile_ setters.
struct Profile {
    bool configured = false;
    std::string app;     // application name
    std::string regkey;  // registry key: set means registry mode
    bool regkey_set = false;
    std::string name;  // profile name: the application's key, or the INI file
} g_profile;

// Null becomes the empty string; longer text keeps its first 127 bytes.
std::string cut(const char* text) {
    std::string s(text ? text : "");
    if (s.size() > kNameMax) s.resize(kNameMax);
    return s;
}

// A configuration field that fills its whole room has no NUL, so the scan stops at the room's end.
std::string field(const char* p, size_t room) { return std::string(p, strnlen(p, room)); }

void ensure_configured() {
    if (!g_profile.configured) profile_reset_config();
}

// An empty result means the root is unknown. Callers must test for it before appending a section,
// or the path would start with a bare backslash. With root 0x80000001, registry key "ACME" and
// name "APP" the result is HKEY_CURRENT_USER\Software\ACME\APP.
std::string app_key(int32_t root) {
    std::string r = profile_root_key(root);
    if (r.empty()) return r;
    return r + "\\Software\\" + g_profile.regkey + "\\" + g_profile.name;
}

// A key exists when its subkeys can be listed, even if there are none; the names themselves are
// dropped.
bool key_exists(const std::string& key) {
    std::vector<std::string> names;
    return !key.empty() && settings_list_keys(key, names);
}

}  // namespace

// ---- the profile, shared with the application object -------------------------------

void profile_set_app_name(const char* text) { g_profile.app = cut(text); }
// Also resets the profile name to the application name, so the application name must be set before
// this call and a differing profile name after it.
void profile_set_registry_key(const char* text) {
    g_profile.regkey = cut(text);
    g_profile.regkey_set = true;
    g_profile.name = g_profile.app;
}
void profile_set_profile_name(const char* text) { g_profile.name = cut(text); }
const std::string& profile_app_name() { return g_profile.app; }
const std::string& profile_registry_key() { return g_profile.regkey; }
const std::string& profile_name() { return g_profile.name; }

void profile_reset_config() {
    // Set before the early return: with no configuration block the profile still counts as
    // configured, and ensure_configured will not run this again.
    g_profile.configured = true;
    const cfg_block* c = cfg_area;
    if (!c) return;
    std::string app = field(c->regkey, sizeof c->regkey);
    // An empty field leaves the application name as it was.
    if (!app.empty()) profile_set_app_name(app.c_str());
    // Bit 1 of the profile word clear selects the registry, set selects the INI file.
    if (!(c->profile & 2)) {
        std::string vendor = field(c->vendor, sizeof c->vendor);
        // Must come after the application name is set, since this call copies it into the profile
        // name.
        profile_set_registry_key(vendor.empty() ? "ZVK Vendor" : vendor.c_str());
        return;
    }
    std::string base = field(c->ini, sizeof c->ini);
    if (base.empty()) base = db_app_name();
    // Bit 0 puts the database directory in front, with no separator added here. For base "APP", a
    // profile word of 3 gives the directory followed by APP.INI, and 2 gives plain APP.INI.
    std::string file = ((c->profile & 1) ? std::string(db_directory()) : std::string()) + base + ".INI";
    profile_set_profile_name(file.c_str());
}

// The flag decides, not the text: an empty registry key that was set still means registry mode.
bool profile_registry_mode() { return g_profile.regkey_set; }

void profile_forget_for_test() { g_profile = Profile{}; }

// The settings path of a registry root, empty for one that does not exist.
std::string profile_root_key(int32_t root) {
    // M code passes roots as signed numbers; the cast turns -2147483647 into 0x80000001.
    switch (uint32_t(root)) {
    case 0x80000000u: return "HKEY_CLASSES_ROOT";
    case 0x80000001u: return "HKEY_CURRENT_USER";
    case 0x80000002u: return "HKEY_LOCAL_MACHINE";
    case 0x80000003u: return "HKEY_USERS";
    case 0x80000005u: return "HKEY_CURRENT_CONFIG";
    default: return "";
    }
}

// The root matters in registry mode only. A failed lookup or an unknown root gives the default,
// and a null default gives the empty string.
std::string profile_get_value(int32_t root, const char* section, const char* entry, const char* def) {
    std::string v;
    if (profile_registry_mode()) {
        std::string key = app_key(root);
        if (!key.empty() && settings_get_string(key + "\\" + section, entry, v)) return v;
        return def ? def : "";
    }
    if (ini_read(g_profile.name, section, entry, &v)) return v;
    return def ? def : "";
}

// Null arguments select the operation: a null entry deletes the whole section, whatever the value;
// a null value deletes the entry; otherwise the value is written. INI mode reports each failure as
// 5, while registry mode returns 2 for a missing key or entry.
int32_t profile_write_value(int32_t root, const char* section, const char* entry, const char* value) {
    if (!profile_registry_mode()) {
        bool ok = !entry   ? ini_delete_section(g_profile.name, section)
                  : !value ? ini_delete_key(g_profile.name, section, entry)
                           : ini_write(g_profile.name, section, entry, value);
        return ok ? 0 : kErrAccessDenied;
    }
    std::string key = app_key(root);
    if (key.empty()) return kErrFileNotFound;
    std::string sect = key + "\\" + section;
    if (!entry) {
        // Checked before deleting, so that a missing section gives 2 and 5 is left for a deletion
        // that fails.
        if (!key_exists(key) || !key_exists(sect)) return kErrFileNotFound;
        return settings_delete_key(sect) ? 0 : kErrAccessDenied;
    }
    if (!value) {
        // Read only to learn whether the entry is there; the text is not used.
        std::string old;
        if (!key_exists(sect) || !settings_get_string(sect, entry, old)) return kErrFileNotFound;
        return settings_delete_value(sect, entry) ? 0 : kErrAccessDenied;
    }
    return settings_set_string(sect, entry, value) ? 0 : kErrAccessDenied;
}

namespace {

// ---- results on the string stack ----------------------------------------------------

char* push(size_t n) {
    // The first test keeps the difference from being negative, which as a size_t would look like
    // ample room. A failed push leaves stap unmoved.
    if (stap > stap_limit || size_t(stap_limit - stap) < n) return nullptr;
    char* p = stap;
    stap += n;
    return p;
}

// The block includes the NUL. When the stack is full an error is deferred and a static empty
// string is returned, so the caller never gets null.
const char* push_text(const std::string& text) {
    char* p = push(text.size() + 1);
    if (!p) {
        xc_defer_error(6, 5);
        return "";
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// A list of length zero, handed out without using the string stack.
const unsigned char kEmptyList[2] = {0, 0};

// Names that do not fit (a registry list) are left off.
const unsigned char* push_list(const std::vector<std::string>& names, size_t name_limit, size_t total_limit) {
    // Alignment comes first so that the length word lands on an even address; its two bytes are
    // reserved now and filled in once the names are counted.
    stap_align4();
    auto* head = reinterpret_cast<unsigned char*>(push(2));
    if (!head) return kEmptyList;
    size_t len = 0;
    for (const std::string& n : names) {
        // The first name that does not fit ends the list, so shorter ones after it are left off
        // too. With a total limit of 1022, names of 9 characters take 10 bytes each: 102 fit, and
        // the next would need 1030.
        if (n.size() >= name_limit || len + n.size() + 1 > total_limit) break;
        // Successive pushes are adjacent, which makes the names follow the length word without
        // gaps; nothing else may move stap inside this loop.
        char* p = push(n.size() + 1);
        if (!p) break;
        std::memcpy(p, n.c_str(), n.size() + 1);
        len += n.size() + 1;
    }
    // Low byte first. The callers' total limits are at most 0xFFFF, so the length fits 16 bits;
    // names "AB" and "C" give 3 + 2 = 5.
    head[0] = uint8_t(len);
    head[1] = uint8_t(len >> 8);
    return head;
}

// ---- the functions ------------------------------------------------------------

const char* read_entry(const char* section, const char* entry, const char* def, int32_t root) {
    ensure_configured();
    // Without a configuration block even the caller's default is not returned.
    if (!cfg_area) return "";
    return push_text(profile_get_value(root, section, entry, def));
}

int32_t write_entry(const char* section, const char* entry, const char* value, int32_t root) {
    ensure_configured();
    if (!cfg_area) return kNoConfiguration;
    return profile_write_value(root, section, entry, value);
}

// The unnamed parameter holds the place of the value in write_entry, so the root is the fourth
// argument in both.
int32_t delete_entry(const char* section, const char* entry, int32_t, int32_t root) {
    ensure_configured();
    if (!cfg_area) return kNoConfiguration;
    return profile_write_value(root, section, entry, nullptr);
}

int32_t delete_section(const char* section, int32_t, int32_t, int32_t root) {
    ensure_configured();
    if (!cfg_area) return kNoConfiguration;
    return profile_write_value(root, section, nullptr, nullptr);
}

const unsigned char* section_entries(const char* section, int32_t root) {
    ensure_configured();
    if (!cfg_area) return kEmptyList;
    std::vector<std::string> names;
    if (!profile_registry_mode())
        return push_list(ini_keys(g_profile.name, section), kIniListBytes, kIniListBytes - 2);
    // An unknown root leaves the names empty, and an empty list is pushed.
    std::string key = app_key(root);
    if (!key.empty()) settings_list_values(key + "\\" + section, names);
    return push_list(names, kRegNameBytes, 0xFFFF);
}

const unsigned char* section_names(const char* subkey, int32_t root) {
    ensure_configured();
    if (!cfg_area) return kEmptyList;
    std::vector<std::string> names;
    if (!profile_registry_mode()) {
        // INI sections do not nest, so asking below a subkey finds nothing.
        if (*subkey) return kEmptyList;
        return push_list(ini_sections(g_profile.name), kIniListBytes, kIniListBytes - 2);
    }
    std::string key = app_key(root);
    // With no subkey, the subkeys of the application's own key are the sections.
    if (!key.empty()) settings_list_keys(*subkey ? key + "\\" + subkey : key, names);
    return push_list(names, kRegNameBytes, 0xFFFF);
}

// An empty path means the root itself; an unknown root gives an empty string whatever the path.
std::string reg_path(const char* path, int32_t root) {
    std::string r = profile_root_key(root);
    if (r.empty() || !*path) return r;
    return r + "\\" + path;
}

// The Reg functions take paths straight from the root and use no profile state, so they need no
// configuration. The default must not be null here, as it is assigned to a string.
const char* read_reg_entry(const char* path, const char* name, const char* def, int32_t root) {
    std::string key = reg_path(path, root), v;
    if (key.empty() || !settings_get_string(key, name, v)) v = def;
    return push_text(v);
}

const unsigned char* reg_section_entries(const char* path, int32_t root) {
    std::vector<std::string> names;
    std::string key = reg_path(path, root);
    if (!key.empty()) settings_list_values(key, names);
    return push_list(names, kRegNameBytes, 0xFFFF);
}

const unsigned char* reg_section_names(const char* path, int32_t root) {
    std::vector<std::string> names;
    std::string key = reg_path(path, root);
    if (!key.empty()) settings_list_keys(key, names);
    return push_list(names, kRegNameBytes, 0xFFFF);
}

void reset_reg_config() { profile_reset_config(); }

void modify_reg_config(const char* app, const char* vendor) {
    // Configuring first keeps a later first use from running the reset over the names set here.
    // The application name then goes before the registry key, which copies it.
    ensure_configured();
    profile_set_app_name(app);
    profile_set_registry_key(vendor);
}

}  // namespace

void zvk_profile_functions(std::vector<xc_fn_spec>* fns) {
    // The cast drops the function's type, so each argument list below must match its C++
    // parameters in number, order and kind.
    auto e = [](auto f) { return reinterpret_cast<void*>(f); };
    // As unsigned 32-bit values these are 0x80000002 and 0x80000001. Hidden arguments supply the
    // root, so one C++ function serves both the MPrfl and the Profile name.
    const char* hklm = "hidden in long=-2147483646";
    const char* hkcu = "hidden in long=-2147483647";
    std::vector<xc_fn_spec> more = {
        {"DeleteMPrflEntry", "int", {"in text", "in text", "hidden in int=0", hklm}, e(delete_entry)},
        {"DeleteMPrflSection",
         "int",
         {"in text", "hidden in int=0", "hidden in int=0", hklm},
         e(delete_section)},
        {"DeleteProfileEntry", "int", {"in text", "in text", "hidden in int=0", hkcu}, e(delete_entry)},
        {"DeleteProfileSection",
         "int",
         {"in text", "hidden in int=0", "hidden in int=0", hkcu},
         e(delete_section)},
        {"GetMPrflSectionEntries", "text16*", {"in text", hklm}, e(section_entries)},
        {"GetMPrflSectionNames", "text16*", {"in text=", hklm}, e(section_names)},
        {"GetProfileSectionEntries", "text16*", {"in text", hkcu}, e(section_entries)},
        {"GetProfileSectionNames", "text16*", {"in text=", hkcu}, e(section_names)},
        {"GetRegSectionEntries", "text16*", {"in text", "in long=-2147483647"}, e(reg_section_entries)},
        {"GetRegSectionNames", "text16*", {"in text=", "in long=-2147483647"}, e(reg_section_names)},
        {"ModifyRegConfig", "none", {"in text", "in text"}, e(modify_reg_config)},
        {"ReadMPrflEntry", "text*", {"in text", "in text", "in text=", hklm}, e(read_entry)},
        {"ReadProfileEntry", "text*", {"in text", "in text", "in text=", hkcu}, e(read_entry)},
        {"ReadRegEntry",
         "text*",
         {"in text", "in text", "in text=", "in long=-2147483647"},
         e(read_reg_entry)},
        {"ResetRegConfig", "none", {}, e(reset_reg_config)},
        {"WriteMPrflEntry", "int", {"in text", "in text", "in text", hklm}, e(write_entry)},
        {"WriteProfileEntry", "int", {"in text", "in text", "in text", hkcu}, e(write_entry)},
    };
    fns->insert(fns->end(), more.begin(), more.end());
}

}  // namespace zvk

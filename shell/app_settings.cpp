// The application's settings: the built-in defaults of the fonts and the
// terminal face, the product's machine key over them and the application
// profile over both; and the application's view of the profile.
#include <cstddef>

#include "automation/profile.h"
#include "platform/settings.h"
#include "shell/app.h"

namespace zvk {

namespace {

// The built-in defaults, one row a slot, grouped by section.
struct DefaultSetting {
    const char* section;
    const char* name;
    const char* value;
};
constexpr DefaultSetting kDefaults[] = {
    {"%Font", "Default", "System"},
    {"%Font", "Fixed", "FixedSys"},
    {"%Font", "Sans", "MS Sans Serif"},
    {"%Font", "Serif", "MS Serif"},
    {"%MTerm", "TTFace", "Lucida Console"},
    {"%MTerm", "TTSize", "5,6,7,8,10,12,14,16,20,24,28,36,72"},
};
constexpr int kSlots = int(sizeof kDefaults / sizeof kDefaults[0]);
static_assert(kSlots == 6, "the application keeps six settings");

// The product's key under the machine root.
constexpr const char* kProductKey = "HKEY_LOCAL_MACHINE\\Software\\Brendlewick\\Zorvantis";

}  // namespace

void CMApp::LoadRegistryDefaults() {
    if (defaults_loaded_) return;
    for (int slot = 0; slot < kSlots; ++slot) {
        const DefaultSetting& d = kDefaults[slot];
        std::string key = kProductKey;
        key += '\\';
        key += d.section;
        std::string value;
        // A machine value of any type is taken as text; a missing or
        // unreadable one leaves the built-in default.
        if (!settings_get_string(key, d.name, value)) value = d.value;
        defaults_[slot] = profile_get_value(kRootCurrentUser, d.section, d.name, value.c_str());
    }
    defaults_loaded_ = true;
}

const std::string& CMApp::GetRegistryDefault(int slot) {
    static const std::string none;
    LoadRegistryDefaults();
    if (slot < 0 || slot >= kSlots) return none;
    return defaults_[slot];
}

void CMApp::ForgetRegistryDefaultsForTest() {
    defaults_loaded_ = false;
    for (std::string& s : defaults_) s.clear();
}

void CMApp::SetAppName(const std::string& text) { profile_set_app_name(text.c_str()); }
void CMApp::SetRegistryKey(const std::string& text) { profile_set_registry_key(text.c_str()); }
void CMApp::SetProfileName(const std::string& text) { profile_set_profile_name(text.c_str()); }

std::string CMApp::GetProfileValue(std::int32_t root, const std::string& section, const std::string& entry,
                                   const char* def) {
    return profile_get_value(root, section.c_str(), entry.c_str(), def);
}

bool CMApp::WriteProfileValue(std::int32_t root, const std::string& section, const char* entry,
                              const char* value) {
    return profile_write_value(root, section.c_str(), entry, value) == 0;
}

}  // namespace zvk

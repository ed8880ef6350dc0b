// The registration of the packet-driver service that networked volumes use,
// kept in the settings store: the service key with its four values and a
// "Links" subkey counting the uses of each link; and the list of network
// cards.  This host has no service manager, so preparing the service
// changes nothing beyond its key: its access list counts as already open.
#include <string>
#include <vector>

#include "automation/pkg_zvk_internal.h"
#include "platform/settings.h"

namespace zvk {
namespace {

constexpr const char* kServiceKey = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\ZVKPKT";
constexpr const char* kLinksKey = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\ZVKPKT\\Links";
constexpr const char* kCardsKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
constexpr int32_t kErrFileNotFound = 2;
constexpr int32_t kErrAccessDenied = 5;

bool key_exists(const std::string& key) {
    std::vector<std::string> names;
    return settings_list_keys(key, names);
}

// Appends a name to a "^"-separated list of at most 255 characters.
void append_name(std::string* list, const std::string& name) {
    if (!list->empty()) *list += '^';
    *list += name;
    if (list->size() > 255) list->resize(255);
}

}  // namespace

int32_t zvk_reg_set_pkt_link(const char* name, int32_t* step, int32_t* state) {
    *step = 0;
    *state = 0;
    if (!key_exists(kServiceKey)) {
        struct {
            const char* value;
            uint32_t number;
        } numbers[] = {{"ErrorControl", 1}, {"Group", 0}, {"Start", 3}, {"Type", 1}};
        for (int i = 0; i < 4; ++i) {
            bool ok = i == 1 ? settings_set_string(kServiceKey, "Group", "Extended base")
                             : settings_set_number(kServiceKey, numbers[i].value, numbers[i].number);
            if (!ok) {
                *step = 2 + i;
                return kErrAccessDenied;
            }
        }
        *state = 1;
    }
    uint32_t count = 0;
    if (!settings_get_number(kLinksKey, name, count)) count = 0;
    if (!settings_set_number(kLinksKey, name, count + 1)) {
        *step = 8;
        return kErrAccessDenied;
    }
    return 0;
}

int32_t zvk_reg_del_pkt_link(const char* name, int32_t* step) {
    *step = 0;
    if (!key_exists(kLinksKey)) {
        *step = 1;
        return kErrFileNotFound;
    }
    std::string text;
    if (!settings_get_string(kLinksKey, name, text)) return 0;
    uint32_t count = 1;  // a value of another type counts as one use
    settings_get_number(kLinksKey, name, count);
    if (count == 1) {
        if (!settings_delete_value(kLinksKey, name)) {
            *step = 3;
            return kErrAccessDenied;
        }
    } else if (!settings_set_number(kLinksKey, name, count - 1)) {
        *step = 4;
        return kErrAccessDenied;
    }
    return 0;
}

const char* zvk_reg_list_pkt_links(int32_t* error) {
    *error = 0;
    std::vector<std::string> names;
    std::string list;
    if (settings_list_values(kLinksKey, names)) {
        for (const std::string& n : names) {
            uint32_t count;
            if (settings_get_number(kLinksKey, n, count)) append_name(&list, n);
        }
    }
    zvk_set_text_result(list);
    return zvk_text_result;
}

const char* zvk_reg_net_cards(int32_t* error) {
    std::vector<std::string> cards;
    std::string list;
    if (!settings_list_keys(kCardsKey, cards)) {
        *error = kErrFileNotFound;
        zvk_set_text_result("");
        return zvk_text_result;
    }
    *error = 0;
    for (const std::string& c : cards) {
        std::string key = std::string(kCardsKey) + "\\" + c;
        uint32_t hidden = 0;
        if (settings_get_number(key, "Hidden", hidden) && hidden == 1) continue;
        std::string service;
        if (settings_get_string(key, "ServiceName", service)) append_name(&list, service.substr(0, 24));
    }
    zvk_set_text_result(list);
    return zvk_text_result;
}

}  // namespace zvk

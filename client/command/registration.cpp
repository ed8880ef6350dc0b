// Registering and unregistering the M.Command module.
#include "client/command/registration.h"

#include <vector>

#include "client/command/command_ids.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/settings.h"

namespace zvk::command {

using namespace com;

namespace {

// Writes and removes the registry entries for the command class, its two property pages, its type
// library and its file extension. Registration puts the extension first, then the class, its
// further subkeys, the type library and last the pages, and returns at the first failure it sees.
// Unregistration removes the pages and the type library, then looks at what is left under the
// class to decide whether the shared keys go too. Both build the class's paths with the same
// helpers, so they reach the same keys.
std::string class_key(const Guid& clsid) {
    std::string k = kClassesKey;
    k += "\\CLSID\\";
    k += guid_format(clsid);
    return k;
}

// The name may hold separators of its own: verb\0 passed here reaches a key two levels below the
// class.
std::string sub(const std::string& key, std::string_view name) {
    std::string k = key;
    k += '\\';
    k += name;
    return k;
}

// A key with only its default value.
bool put_key(const std::string& key, std::string_view value = "") {
    return settings_set_string(key, "", value);
}

constexpr const char* kCategories[] = {
    "{40FC6ED5-2438-11CF-A3DB-080036F12502}",  // automation objects
    "{7DD95801-9882-11CF-9FA9-00AA006C42C4}",  // safe for scripting
    "{7DD95802-9882-11CF-9FA9-00AA006C42C4}",  // safe for initialising from persistent data
};

// Unregistration deletes just these names under the class, so a subkey newly written by
// command_register needs its name here too, or it stays behind whenever another server keeps the
// class.
constexpr const char* kOwnSubkeys[] = {
    "Programmable", "Control",       "ToolboxBitmap32",        "verb",   "MiscStatus",
    "TypeLib",      "Version",       "Implemented Categories", "ProgID", "VersionIndependentProgID",
    "Insertable",   "InprocServer32"};

}  // namespace

HRESULT command_register(const std::string& module_path) {
    // The extension first, then the class.
    if (!put_key(std::string(kClassesKey) + "\\.mco", kProgId)) return REGDB_E_WRITEREGDB;
    const std::string key = class_key(kCommandClsid);
    // An Insertable key left by an earlier registration goes before the class is written again.
    settings_delete_key(sub(key, "Insertable"));
    ClassRegistration r;
    r.clsid = kCommandClsid;
    r.progid = kProgId;
    r.version_independent_progid = kProgId;
    r.description = kDescription;
    r.inproc_server = module_path;
    r.extensions = {".mco"};
    if (HRESULT h = class_register(r); failed(h)) return h;
    // The chain stops at the first failed write, and ok carries that failure through the category
    // and type library writes below, which are then skipped up to the single check.
    bool ok = put_key(sub(key, "Programmable")) && put_key(sub(key, "Control")) &&
              put_key(sub(key, "ToolboxBitmap32"), module_path + ", 202") &&
              put_key(sub(key, "verb\\0"), "&Properties,0,2") && put_key(sub(key, "MiscStatus"), "0") &&
              put_key(sub(key, "MiscStatus\\1"), "132497") &&
              put_key(sub(key, "TypeLib"), guid_format(kTypeLibId)) && put_key(sub(key, "Version"), kVersion);
    for (const char* cat : kCategories)
        ok = ok && put_key(sub(key, std::string("Implemented Categories\\") + cat));
    const std::string lib = std::string(kClassesKey) + "\\TypeLib\\" + guid_format(kTypeLibId) + "\\4.4";
    ok = ok && put_key(lib, "zvkole") && put_key(sub(lib, "0\\win32"), module_path) &&
         put_key(sub(lib, "FLAGS"), "0") && put_key(sub(lib, "HELPDIR"), "");
    if (!ok) return REGDB_E_WRITEREGDB;
    struct Page {
        Guid clsid;
        const char* description;
    };
    // Each page is a class of its own served by the same module, registered without a ProgID.
    for (const Page& page : {Page{kGeneralPageClsid, "ZVK-OLE General Property Page Class"},
                             Page{kTcpipPageClsid, "ZVK-OLE TCPIP Property Page Class"}}) {
        ClassRegistration pr;
        pr.clsid = page.clsid;
        pr.description = page.description;
        pr.inproc_server = module_path;
        if (HRESULT h = class_register(pr); failed(h)) return h;
        if (!put_key(sub(class_key(page.clsid), "Programmable"))) return REGDB_E_WRITEREGDB;
    }
    return S_OK;
}

HRESULT command_unregister() {
    class_unregister(kGeneralPageClsid);
    class_unregister(kTcpipPageClsid);
    settings_delete_key(std::string(kClassesKey) + "\\TypeLib\\" + guid_format(kTypeLibId));
    const std::string key = class_key(kCommandClsid);
    for (const char* name : kOwnSubkeys) settings_delete_key(sub(key, name));
    // Another in-process server still registered under the class keeps
    // the class, its ProgID and the extension.
    std::vector<std::string> left;
    // Read only after the subkeys above are deleted, so this module's own InprocServer32 is not
    // mistaken for another server; the name looked for is the one without the 32.
    settings_list_keys(key, left);
    bool other_server = false;
    for (const std::string& k : left)
        if (names_equal(utf8_to_utf16(k), "InprocServer")) other_server = true;
    if (!other_server) {
        settings_delete_key(key);
        settings_delete_key(std::string(kClassesKey) + "\\" + kProgId);
        settings_delete_key(std::string(kClassesKey) + "\\.mco");
    }
    return S_OK;
}

}  // namespace zvk::command

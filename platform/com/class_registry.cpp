// Class registry entries over the settings store.
#include "platform/com/class_registry.h"

#include "platform/com/bstr.h"
#include "platform/com/shipped_classes.h"
#include "platform/settings.h"

namespace zvk::com {
namespace {

// Keeps class registrations as slash-joined keys in the settings store and looks them up by class,
// ProgID or file extension. Every path is built by this function under one root, so key({"A",
// "CLSID"}) gives "Classes/A/CLSID". Registration writes links in both directions, from ProgID to
// class and back, and unregistration follows them to find what to remove. File lookups go from
// extension to ProgID to class, sharing the ProgID lookup with the other callers.
std::string key(std::initializer_list<std::string_view> parts) {
    std::string k = kClassesKey;
    for (std::string_view p : parts) {
        k += '/';
        k += p;
    }
    return k;
}

std::string clsid_key(const Guid& g) { return key({"CLSID", guid_format(g)}); }

// A ProgID is one key name: it must not hold a separator or be empty.
bool usable_name(std::string_view s) {
    // Names are joined with '/', so one holding a separator would reach another entry: "A/CLSID"
    // would land on the identifier of A.
    return !s.empty() && s.find('/') == std::string_view::npos && s.find('\\') == std::string_view::npos &&
           s != "." && s != ".." && s.find('\0') == std::string_view::npos;
}

bool set(const std::string& k, std::string_view name, std::string_view v) {
    return settings_set_string(k, name, v);
}

// The empty name is the key's default value, where the layout keeps its main text.
bool get(const std::string& k, std::string& out) { return settings_get_string(k, "", out); }

}  // namespace

HRESULT class_register(const ClassRegistration& r) {
    const std::string ck = clsid_key(r.clsid);
    const std::string id = guid_format(r.clsid);
    // Once a write fails, ok short-circuits the writes after it, and the end of the function turns
    // it into REGDB_E_WRITEREGDB.
    bool ok = set(ck, "", r.description);
    // Both ProgIDs get a CLSID of their own, so either resolves without going through CurVer. When
    // they are equal the second round writes the same values again.
    for (const std::string* p : {&r.progid, &r.version_independent_progid}) {
        if (p->empty()) continue;
        if (!usable_name(*p)) return E_INVALIDARG;
        ok = ok && set(key({*p}), "", r.description) && set(key({*p, "CLSID"}), "", id);
    }
    if (!r.progid.empty()) ok = ok && set(ck + "/ProgID", "", r.progid);
    if (!r.version_independent_progid.empty()) {
        ok = ok && set(ck + "/VersionIndependentProgID", "", r.version_independent_progid);
        // With equal names CurVer would point at its own key, so it is left out.
        if (!r.progid.empty() && r.progid != r.version_independent_progid)
            ok = ok && set(key({r.version_independent_progid, "CurVer"}), "", r.progid);
    }
    if (!r.inproc_server.empty())
        ok = ok && set(ck + "/InprocServer32", "", r.inproc_server) &&
             set(ck + "/InprocServer32", "ThreadingModel", r.threading_model);
    if (!r.local_server.empty()) ok = ok && set(ck + "/LocalServer32", "", r.local_server);
    // Extensions prefer the version-independent name, so they need not change when a newer version
    // takes over that name.
    const std::string& opener =
        r.version_independent_progid.empty() ? r.progid : r.version_independent_progid;
    for (const std::string& ext : r.extensions) {
        // The shortest extension accepted is a dot and one character; without a ProgID there is
        // nothing for it to name.
        if (ext.size() < 2 || ext[0] != '.' || !usable_name(ext) || opener.empty()) return E_INVALIDARG;
        ok = ok && set(key({ext}), "", opener);
    }
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT class_unregister(const Guid& clsid) {
    const std::string id = guid_format(clsid);
    std::vector<std::string> names;
    std::vector<std::string> progids;
    // Two passes over one list of names taken beforehand: the first collects the class's ProgIDs,
    // the second drops extensions naming any of them. The list may give an extension before its
    // ProgID, so a single pass could miss it.
    if (settings_list_keys(kClassesKey, names)) {
        for (const std::string& n : names) {
            if (n == "CLSID" || n.empty() || n[0] == '.') continue;
            std::string v;
            // Identifiers are compared parsed, not as text, so a different spelling of the same
            // one still matches.
            if (settings_get_string(key({n, "CLSID"}), "", v) && guid_parse(v) && *guid_parse(v) == clsid)
                progids.push_back(n);
        }
        for (const std::string& n : names) {
            if (n.empty() || n[0] != '.') continue;
            std::string v;
            if (!get(key({n}), v)) continue;
            for (const std::string& p : progids)
                if (names_equal(utf8_to_utf16(v), p)) settings_delete_key(key({n}));
        }
    }
    // The ProgIDs go only after the extensions that were matched against them.
    for (const std::string& p : progids) settings_delete_key(key({p}));
    settings_delete_key(clsid_key(clsid));
    return S_OK;
}

namespace {

// Takes at most one CurVer step. If "App.Doc" has no CLSID but its CurVer is "App.Doc.2", the
// second round reads the CLSID there; the limit also ends a chain that points back at itself.
HRESULT lookup_progid(std::string p, Guid* out) {
    // a version-independent ProgID without a CLSID of its own follows CurVer
    for (int hop = 0; hop < 2; ++hop) {
        std::string v;
        if (settings_get_string(key({p, "CLSID"}), "", v)) {
            auto g = guid_parse(v);
            if (!g) return CO_E_CLASSSTRING;
            *out = *g;
            return S_OK;
        }
        // The stored text becomes part of a key in the next round, so it must pass the same test
        // as a caller's name.
        if (!settings_get_string(key({p, "CurVer"}), "", v) || !usable_name(v)) break;
        p = v;
    }
    return CO_E_CLASSSTRING;
}

}  // namespace

HRESULT clsid_from_progid(std::u16string_view progid, Guid* out) {
    if (!out) return E_POINTER;
    std::string p = utf16_to_utf8(progid);
    if (!usable_name(p)) return CO_E_CLASSSTRING;
    // A stored identifier that does not parse gives the same code as an absent ProgID, so it leads
    // to the shipped classes too.
    HRESULT h = lookup_progid(p, out);
    // A ProgID the registry lacks may be a shipped class not registered yet.
    if (h == CO_E_CLASSSTRING && shipped_classes_on_miss()) h = lookup_progid(p, out);
    return h;
}

HRESULT progid_from_clsid(const Guid& clsid, std::string* out) {
    if (!out) return E_POINTER;
    // An empty stored ProgID counts as none.
    if (get(clsid_key(clsid) + "/ProgID", *out) && !out->empty()) return S_OK;
    return REGDB_E_CLASSNOTREG;
}

HRESULT clsid_from_string(std::u16string_view text, Guid* out) {
    if (!out) return E_POINTER;
    // The brace alone decides: a malformed "{..." fails at once and is not tried as a ProgID.
    if (!text.empty() && text[0] == u'{') {
        auto g = guid_parse(utf16_to_utf8(text));
        if (!g) return CO_E_CLASSSTRING;
        *out = *g;
        return S_OK;
    }
    return clsid_from_progid(text, out);
}

HRESULT class_of_file(std::u16string_view path, Guid* out) {
    if (!out) return E_POINTER;
    std::string p = utf16_to_utf8(path);
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    // A dot before the last slash belongs to a folder: in "/a.b/file" the dot is at 2 and the
    // slash at 4, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return MK_E_INVALIDEXTENSION;
    std::string ext = p.substr(dot);
    std::string progid;
    // The extension keeps its dot, as the keys do. A path ending in a dot gives ".", which
    // usable_name refuses.
    if (!usable_name(ext) || !get(key({ext}), progid)) return MK_E_INVALIDEXTENSION;
    HRESULT h = clsid_from_progid(utf8_to_utf16(progid), out);
    // Whatever went wrong with the ProgID, the caller hears only that the extension has no class.
    return failed(h) ? MK_E_INVALIDEXTENSION : S_OK;
}

HRESULT class_servers(const Guid& clsid, ClassServers* out) {
    if (!out) return E_POINTER;
    std::string desc;
    const std::string ck = clsid_key(clsid);
    std::vector<std::string> subkeys;
    // Listing the subkeys serves only to see whether the class has a key. A class with neither
    // server still gives S_OK with both texts empty, so callers test the one they need.
    if (!settings_list_keys(ck, subkeys)) return REGDB_E_CLASSNOTREG;
    *out = ClassServers{};
    get(ck + "/InprocServer32", out->inproc);
    get(ck + "/LocalServer32", out->local);
    return S_OK;
}

}  // namespace zvk::com

// The class registry in the settings store: class identifiers and ProgIDs
// both ways (a version-independent ProgID reaches its current version
// through CurVer), each class's in-process server library or local server
// command line, and the class that opens files of an extension.
//
// Layout under the key "Classes":
//   <ProgID>                       "" = description
//   <ProgID>\CLSID                 "" = {class identifier}
//   <ProgID>\CurVer                "" = the versioned ProgID (version-independent ones)
//   CLSID\{id}                     "" = description
//   CLSID\{id}\ProgID              "" = ProgID
//   CLSID\{id}\VersionIndependentProgID  "" = ProgID
//   CLSID\{id}\InprocServer32      "" = library path, "ThreadingModel"
//   CLSID\{id}\LocalServer32       "" = command line
//   .<ext>                         "" = ProgID
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace zvk::com {

inline constexpr char kClassesKey[] = "Classes";

struct ClassRegistration {
    Guid clsid;
    std::string progid;                      // may be empty
    std::string version_independent_progid;  // may be empty or equal to progid
    std::string description;
    std::string inproc_server;  // library path, or empty
    std::string threading_model = "Apartment";
    std::string local_server;             // command line, or empty
    std::vector<std::string> extensions;  // ".mco": files that the ProgID opens
};

// Writes every entry; REGDB_E_WRITEREGDB when the store refuses one.
HRESULT class_register(const ClassRegistration& r);
// Removes the class's key, the ProgIDs that name it and the extensions
// that name those ProgIDs.  S_OK also when nothing was registered.
HRESULT class_unregister(const Guid& clsid);

// CO_E_CLASSSTRING when the ProgID is not registered (or names no valid
// identifier).
HRESULT clsid_from_progid(std::u16string_view progid, Guid* out);
// REGDB_E_CLASSNOTREG when the class has no ProgID.
HRESULT progid_from_clsid(const Guid& clsid, std::string* out);
// "{...}" is parsed as an identifier (CO_E_CLASSSTRING when malformed);
// anything else is looked up as a ProgID.
HRESULT clsid_from_string(std::u16string_view text, Guid* out);
// The class registered for the file's extension: MK_E_INVALIDEXTENSION when
// there is none.
HRESULT class_of_file(std::u16string_view path, Guid* out);

struct ClassServers {
    std::string inproc;  // library path
    std::string local;   // command line
};
// REGDB_E_CLASSNOTREG when the class has no key.
HRESULT class_servers(const Guid& clsid, ClassServers* out);

}  // namespace zvk::com

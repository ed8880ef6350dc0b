// The module's entries in the class registry: the M.Command class with its
// ProgID, control keys, categories and type library, the two property
// page classes, and the ".mco" extension.
#pragma once
#include <string>

#include "platform/com/hresult.h"

namespace zvk::command {

// Writes the entries with module_path as the in-process server.
com::HRESULT command_register(const std::string& module_path);
// Removes them; the class's key, "M.Command" and ".mco" stay while
// another in-process server is still registered under the class.
com::HRESULT command_unregister();

}  // namespace zvk::command

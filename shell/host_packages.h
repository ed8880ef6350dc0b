// The functions of the external-call packages that the shell implements:
// the dialogs of MWIN and the host services of MWAPI that need no window
// model.  Installed into the registry once at start-up, before M code runs.
#pragma once
#include <cstdint>
#include <string>

namespace zvk {

void shell_packages_install();

// MWIN (the signatures the registry gives them).
std::uint32_t mwin_msgbox(const char* message, std::int32_t style, const char* caption, const char* help_file,
                          std::int32_t help_context, std::uint32_t owner);
std::int32_t mwin_openfile(char* file, std::int32_t buffer_size, std::int32_t* name_offset,
                           const char* filter, std::int32_t filter_index, std::uint32_t options,
                           const char* default_ext, const char* initial_dir, const char* title);
std::int32_t mwin_savefile(char* file, std::int32_t buffer_size, std::int32_t* name_offset,
                           const char* filter, std::int32_t filter_index, std::uint32_t options,
                           const char* default_ext, const char* initial_dir, const char* title);

// The dialog flags of OPENFILE's option bits (OFN_EXPLORER and
// OFN_LONGNAMES always among them).
std::uint32_t mwin_dialog_flags(std::uint32_t options);

}  // namespace zvk

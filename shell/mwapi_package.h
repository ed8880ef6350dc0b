// The rules of the MWAPI host services the shell implements, for their
// tests: the sound a Beep keyword selects, the image reference of a
// control's toolbox bitmap, and the start of a program.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zvk {

// The message sound of a Beep argument (ui::kSimpleBeep when none matches).
std::uint32_t mwapi_beep_sound(std::string_view kind);
// "R," and the registered toolbox bitmap of a class, without the blanks
// after its last comma; empty without a registration.
std::string mwapi_control_bitmap_ref(std::string_view clsid);
// XShell: 0 started, a positive code (the host error plus one) when the
// program could not be started, -6 for an unknown show mode.
std::int32_t mwapi_start_program(std::string_view command, std::string_view mode);

}  // namespace zvk

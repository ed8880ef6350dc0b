// The lock keys' states as the keyboard holds them, read from the display
// server where the toolkit runs on X11 (the toolkit itself does not tell).
#pragma once
#include <cstdint>
#include <optional>

namespace zvk::ui {

// Bits kLockCaps, kLockNum and kLockScroll of platform/ui/ui.h for the
// lock keys that are on; none where the display cannot say (another
// platform of the toolkit, such as the offscreen one).
std::optional<std::uint8_t> qt_lock_keys();

}  // namespace zvk::ui

// The terminal windows that devices reach by handle: the bridges the
// device layer and the system package's video functions call (open a
// window by name, show it for a device, read, write, geometry, title, the
// principal window, rectangles of the screen), and the table of windows
// behind the handles.  The windows of devices 31-37 show on the display
// that terminal window #1 uses; without one (device 1 is the process's
// terminal or a pipe) they are kept on a headless window layer of their
// own: their screens hold what is written and answer the video functions,
// but no key can reach them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ui.h"

namespace zvk {

class terminal_window;
struct devrec;

// Whether a terminal device's window asks for the user's attention when a
// READ waits while the program is in the background: flag 0x200 of the
// device's flags (the bit a serial line uses for DTR).
bool terminal_flashes_when_read_waits(devrec* device);

// Puts the bridges in the device layer (the program does it at start-up).
void terminal_windows_install();

// Terminal window #1 joins the table (answers its handle) or leaves it.
std::uint32_t terminal_windows_adopt_first(terminal_window* window);
// The display's windows end (window #1 among them): their devices find
// their handles stale from now on.
void terminal_windows_forget_display();
// For the pump of the display: a key for one of the windows of devices
// 31-37 (true when it was consumed), and the work after each step
// (carets; windows the user closed are taken away).
bool terminal_windows_pre_translate(const ui::Msg& msg);
void terminal_windows_after_step();

// The title of a terminal window that was given none: the configured
// application name, followed by " #" and the window's name except for the
// first window ("1"); without a configured name, the window's name.
std::string terminal_default_title(const std::string& name);

// For tests: the window of a name (null when none is shown), the headless
// window layer (made on first use), and dropping every window.
terminal_window* terminal_windows_find(const std::string& name);
ui::Ui& terminal_windows_headless_ui();
void terminal_windows_reset_for_test();

}  // namespace zvk

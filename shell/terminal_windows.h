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

class terminal_frame;
class terminal_window;
struct terminal_host;
struct devrec;

// The window model's side of the windows of devices 31-37: each is an
// element (MTERM or ZMTERM) whose presentation owns the frame.  The
// windows above the shell install these; without them the shell keeps the
// frames itself.  Elements are named by their engine reference (0: none).
struct terminal_element_hooks {
    // Finds the element of that name or makes one (type as the device's
    // open asks: 0 MTERM, 1 ZMTERM, 2 either, 3 the first terminal) and
    // binds it: 0 when it is of the wrong type, bound already or cannot be
    // made.
    std::uint32_t (*open)(const char* name, int type, bool modal);
    // Makes the element's frame on a window layer for the device, with the
    // host's callbacks; left and top place a window given no POS.  Null
    // when it cannot be made.
    terminal_frame* (*attach)(std::uint32_t element, ui::Ui& ui, const terminal_host& host, int left, int top);
    // The device lets go: the frame goes, and the element too unless it
    // was there before the device opened it.
    void (*detach)(std::uint32_t element);
    // The device's geometry in character cells, and its title.
    void (*set_pos)(std::uint32_t element, int row, int column);
    void (*set_size)(std::uint32_t element, int rows, int columns);
    void (*set_scroll_area)(std::uint32_t element, int rows, int columns);
    void (*set_title)(std::uint32_t element, const std::string& text);
    // Window #1 as the element of that name (the first terminal's kind),
    // bound and shown in the frame the console owns: 0 when it cannot be.
    std::uint32_t (*adopt)(const char* name, terminal_frame* frame, ui::Ui& ui);
    // Whether the element's MODAL is "APPLICATION": the device it shows
    // takes that as its modal flag.
    bool (*app_modal)(std::uint32_t element);
};
void terminal_windows_set_element_hooks(const terminal_element_hooks* hooks);
// An element's frame is being destroyed with its element (program end):
// its device finds the window gone from now on.
void terminal_windows_frame_gone(const terminal_frame* frame);

// Whether a terminal device's window asks for the user's attention when a
// READ waits while the program is in the background: flag 0x200 of the
// device's flags (the bit a serial line uses for DTR).
bool terminal_flashes_when_read_waits(devrec* device);

// Puts the bridges in the device layer (the program does it at start-up).
void terminal_windows_install();

// Terminal window #1 joins the table (answers its handle), and the window
// model's elements as "1" when the model's hooks are in place (now, or
// when they come).
std::uint32_t terminal_windows_adopt_first(terminal_frame* frame);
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

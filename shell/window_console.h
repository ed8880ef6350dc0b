// Device 1 as terminal window #1: when the program has a display and its
// standard input is a terminal, the console's output and input go through
// a terminal window instead of the terminal.  The window, the window layer
// and the toolkit live on the thread that runs the job (the toolkit's
// application object is made there), and that thread pumps them from
// wherever it waits: a READ, a HANG, a wait for a wake-up, the time slice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ui_types.h"

namespace zvk {

namespace ui {
class Backend;
class Dialogs;
class Ui;
struct ChoiceDialog;
}  // namespace ui

// The display window #1 shows on, as the program chose it: the window
// layer's back end, and the few things the window needs of the display
// beyond it.  Made, used and ended on the job's thread.
class window_display {
  public:
    virtual ~window_display() = default;
    // The back end the window's layer runs on, owned by this object.
    virtual ui::Backend& backend() = 0;
    // A display that closes under the program may end the process from
    // inside the display's event loop; `handler` runs first, on this
    // thread, so that the job's data is written back.
    virtual void on_display_lost(void (*handler)()) = 0;
    // The host dialogs of M code (message box, file dialogs) on this
    // display; null when it has none of its own.
    virtual std::unique_ptr<ui::Dialogs> make_dialogs() = 0;
    // The close request's choice as a modal dialog: the identifier of the
    // button pressed, or the dialog's cancel_id.
    virtual std::uint32_t run_choice_dialog(const ui::ChoiceDialog& dialog) = 0;
    // The debugging snapshot: the whole screen, or a window, as a PNG
    // file; false when it could not be written.
    virtual bool save_screen_png(const std::string& path) = 0;
    virtual bool save_window_png(ui::Hwnd hwnd, const std::string& path) = 0;
    // For tests: a key a user types (`vk` a virtual key, `character` what
    // it types), or the close a user asks for, `delay_ms` later.
    virtual void post_key(ui::Hwnd hwnd, std::uint32_t vk, std::uint32_t character, int delay_ms) = 0;
    virtual void post_close(ui::Hwnd hwnd, int delay_ms) = 0;
};

// Connects to the display on the calling thread: null when there is none
// (the display-free platform counts as one only when offscreen_ok).  A
// display that is there but cannot be used leaves the reason in *why;
// *why stays empty when there is just no display.
using window_display_maker = std::unique_ptr<window_display> (*)(bool offscreen_ok, std::string* why);

// Whether device 1 should be a window: a display (DISPLAY, WAYLAND_DISPLAY,
// or QT_QPA_PLATFORM naming a platform), standard input a terminal, and
// ZVK_CONSOLE not set to force the console.
bool window_console_wanted();

// Routes the console to the window to come, before the engine starts.  The
// window is made by the first READ, pump or wait of the job, on the
// display `make` connects to then (the program's choice; nothing of the
// display is loaded before); output before it waits for it.  When no
// display can be opened then, the console goes back to the terminal with
// what was written.
void window_console_begin(window_display_maker make);

// Whether the window is still to be made (routed to it, not yet open).
bool window_console_due();

// Whether the calling thread pumps the window now (made it, or made it on
// this call).
bool window_console_here();

// At the program's end: output still waiting for a window that was never
// made (a start-up failure) goes to the terminal.
void window_console_finish();

// One pump pass of the application (shell/app.h) over the window's layer:
// the close request first, then what is queued.  From the time slice it
// runs at most every few milliseconds, so it costs little.
void window_console_pump(bool from_slice);
// Pumps the window's layer once, waiting up to timeout_ms (negative: no
// limit) for something to come; true when a wake-up ended the wait.  False
// at once when the calling thread does not pump the window.
bool window_console_wait(int timeout_ms);
// Ends a READ of the window that waits for input, from any thread (it
// answers "woken" and the device looks at why).
void window_console_wake();

// The window layer of terminal window #1 when this thread pumps it (null
// otherwise): the window model shows its windows on it too.
ui::Ui* window_console_ui();

// The window's screen as text (tests and the debugging snapshot).
std::string window_console_screen_text();

// For tests: makes the window now on the calling thread on the display
// `make` connects to, with or without a real display; false when there is
// none.
bool window_console_open_for_test(window_display_maker make);
// For tests: the toolkit delivers a key later, as a user's key comes.
void window_console_post_key(unsigned vk, unsigned character, int delay_ms);
// For tests: the toolkit asks to close the window later.
void window_console_post_close(int delay_ms);
// For tests: forgets the window and routes the console back.
void window_console_end_for_test();

}  // namespace zvk

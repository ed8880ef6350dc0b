// A terminal window on the window layer: a top-level window that shows the
// screen buffer of a terminal emulation core in the terminal font and its
// 16 colours, with a caret at the cursor, history to scroll back through,
// a selection made with the mouse, copy and paste.  Output goes through the
// core's parser; keys go through the core's key tables into its type-ahead
// ring.  Painting happens only when the pump dispatches WM_PAINT, so output
// between two pump steps costs one paint however much of it there is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ui.h"
#include "shell/term/term_core.h"

namespace zvk {

// What the window asks of whoever runs the engine behind it.
struct terminal_host {
    // Ends the engine's wait (any input arrived, a hold was released).
    std::function<void()> wake;
    // Ctrl-C: 0 when the interrupt was delivered, else the key is typed as
    // the byte 3.
    std::function<int()> request_interrupt;
    // The user asked to close the window.
    std::function<void()> close_request;
};

// What the window asks of the frame it sits in (none for a window of its
// own).  The frame's mode: 0 normal, 1 scroll, 2 mark.
class terminal_frame_link {
  public:
    virtual ~terminal_frame_link() = default;
    virtual int mode() const = 0;
    virtual void leave_mode() = 0;
    // One of the frame's commands, as its menu gives it.
    virtual void frame_command(std::uint32_t id) = 0;
    // The context menu at a screen point.
    virtual void context_menu(ui::Point screen) = 0;
    // The window's size changed (a new font).
    virtual void view_resized() = 0;
    // What the window shows of the buffer moved, or the part of the
    // buffer there is to show grew or shrank: the scroll bars follow.
    virtual void view_scrolled() = 0;
    // Sizes the frame to show that many rows and columns of the screen.
    virtual void show_cells(int rows, int columns) = 0;
    // The window took the keyboard: false when the frame's owner moved it
    // on at once (a focus change that waits for a callback).
    virtual bool view_focused() { return true; }
};

struct terminal_geometry {
    int columns = 80;
    int rows = 25;
    int history = 500;       // lines kept above the screen
    int buffer_columns = 0;  // more than columns: cells kept past the screen's right edge
    int left = 40;
    int top = 40;
    int font_points = 11;
};

class terminal_window : public term_view, public term_engine {
  public:
    static constexpr const char* kFontFace = "DejaVu Sans Mono";
    // The frame's copy command, which Enter in mark mode and the right
    // button over a selection give.
    static constexpr std::uint32_t kCopyCommand = 0xFF20;

    terminal_window(ui::Ui& ui, terminal_host host);
    ~terminal_window() override;
    terminal_window(const terminal_window&) = delete;
    terminal_window& operator=(const terminal_window&) = delete;

    // Makes the core and the window (shown and active); false when either
    // cannot be made.  With a parent the window is its child at `origin`,
    // shown but left to the parent to activate.
    bool create(const std::string& title, const terminal_geometry& geometry = {}, ui::Hwnd parent = ui::kNoWindow,
                ui::Point origin = {});
    void set_frame(terminal_frame_link* frame) { frame_ = frame; }
    terminal_frame_link* frame() const { return frame_; }
    // Draws with another font: the cells take the font's size and the
    // window is resized to hold the screen (in a frame, the frame lays it
    // out).
    void set_font(const ui::FontSpec& font);
    ui::FontSpec font() const { return font_; }
    // Gives the screen and its buffer new sizes (in cells; the buffer's
    // rows include the history), keeping what they show (term_core::
    // resize).  Mark mode and a selection end; the view shows the screen
    // again and a frame grows or shrinks to show all of it.  False when the
    // sizes are refused.
    bool resize_screen(int columns, int rows, int buffer_columns, int buffer_rows);
    // The size the window needs for the screen in the current font.
    ui::Size screen_size() const;
    // What there is to scroll through: the buffer's lines down to the
    // screen's last line (history above the screen included), and its
    // columns as far as any were used past the screen's width; in cells
    // and in pixels.
    int content_rows() const;
    int content_columns() const;
    ui::Size content_size() const;
    // The whole cells the window shows (at least one each way).
    int visible_rows() const;
    int visible_columns() const;
    ui::Hwnd hwnd() const { return hwnd_; }
    bool alive() const { return hwnd_ != ui::kNoWindow && ui_.is_window(hwnd_); }
    term_core& core() { return *core_; }
    const term_core& core() const { return *core_; }
    ui::FontMetrics cell() const { return cell_; }

    // Output: every byte goes through the core's parser.
    void write(const char* bytes, std::size_t count);
    // The next input byte (paste or type-ahead), or -1 when none.
    int read_byte() {
        const int c = core_->read_char();
        if (c >= 0) input_prepared_ = revealed_for_read_ = false;
        return c;
    }
    // Before a READ waits for a key, once until a key is taken or the
    // window gets the keyboard: a window with the keyboard comes to the
    // top; with the program in the foreground its frame becomes the active
    // window; in the background the frame asks for the user's attention
    // when `flash` is set.  False when the window is disabled (no key can
    // come).  The first call for a key also scrolls the cursor into view;
    // later ones leave the view where the user scrolled it meanwhile.
    bool prepare_for_input(bool flash);
    // Drops what was typed ahead and any paste in progress.
    void drop_input();
    // A timed READ's time-out as a timer of the window, on the window
    // layer's clock: when it runs out the window marks the read timed out
    // and wakes the engine.  Starting it again restarts it.
    void start_read_timer(std::uint32_t ms);
    void stop_read_timer();
    bool read_timer_running() const { return read_timer_; }
    // The time the running timer still allows (at least 1 ms).
    std::int32_t read_time_left() const;
    // Whether the timer ran out since it was started (the mark is taken).
    bool take_read_timed_out();

    // Called by the pump for every message taken from the queue before it
    // is translated and dispatched: true when the window consumed it (a
    // special key that sent its text, a key that scrolled the history).
    bool pre_translate(const ui::Msg& msg);

    // Puts the caret on the cursor cell (shown only while the window has
    // the focus, the cursor is in view and not suppressed).
    void place_caret();

    // The lines shown, one per row, trailing spaces kept (a debugging aid
    // and what tests compare).
    std::string screen_text() const;
    // The first buffer line shown: the screen's top unless scrolled back
    // or the window is shorter than the screen.
    int view_top() const { return view_top_; }
    // The first buffer column shown: 0 unless the window is narrower than
    // the buffer and scrolled across.
    int view_left() const { return view_left_; }
    // Whether the user scrolled the view off the place that shows the
    // cursor (output then leaves the view where it is; a key returns).
    bool scrolled_back() const { return !following_; }
    // Whether the cursor cell is wholly in view.
    bool cursor_in_view() const;
    // Scrolls the history by lines (negative: back, towards older lines).
    void scroll_by(int lines);
    // Shows the buffer from line `top` and column `left` (each held within
    // what there is to scroll).
    void scroll_to(int top, int left);
    // A scroll bar's request (WM_VSCROLL or WM_HSCROLL with an SB_* code,
    // lines or columns; `position` for the thumb's requests).
    void scroll_request(bool vertical, std::uint32_t code, int position);
    // The selection in buffer cells (right and bottom exclusive), empty
    // when there is none.
    term_rect selection() const;
    // Copies the selection to the clipboard (lines without trailing
    // spaces, each ended by CR LF) and removes it; false when none.
    bool copy();
    // Pastes the clipboard's text; false when refused.
    bool paste();
    // A paste is still being read.
    bool paste_pending() const { return !core_->paste_buffer.empty(); }
    bool has_selection() const { return selecting_; }
    bool principal() const { return core_->principal; }
    // Whether there is more to see than the window shows (the frame then
    // shows a scroll bar).
    bool has_scroll_bar() const {
        return content_rows() > visible_rows() || content_columns() > visible_columns();
    }

    // Mark mode: the output is held, a block cursor moves with the arrow,
    // page, Home and End keys, and with Shift it stretches a selection.
    void begin_mark();
    void end_mark();
    bool marking() const { return marking_; }
    int mark_column() const { return mark_column_; }
    int mark_line() const { return mark_line_; }
    // Scroll mode's keys: the arrow, page, Home and End keys scroll the
    // history; false for any other key.
    bool scroll_key(std::uint32_t vk, bool ctrl);

    // term_view
    void invalidate(const term_rect& cells) override;
    void extent_changed(int rows, int columns) override;
    void scroll_lines(int top, int bottom, bool up) override;
    void scroll_all_up() override;
    void show_cursor() override;
    void update_now() override;
    void beep() override;
    void suppress_caret(bool suppressed) override;
    // term_engine
    void wake() override;
    int request_interrupt() override;

  private:
    ui::LResult proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    void paint();
    bool input_prepared_ = false;
    bool revealed_for_read_ = false;
    bool read_timer_ = false;
    bool read_timed_out_ = false;
    std::uint32_t read_due_ = 0;  // the window layer's tick the timer runs out at
    void invalidate_all();
    // The screen's size in pixels changed (a font, new sizes): a window of
    // its own takes the new size, a frame lays itself out again.
    void screen_resized();
    void follow();
    // Where the view goes to show the cursor from where it is now: the
    // whole screen when the window is as tall as the screen, else the
    // least move that brings the cursor cell into view.
    void cursor_view(int& top, int& left) const;
    void reveal_cursor();
    // Holds the view within what there is to scroll.
    void clamp_view();
    // Tells the frame when the view or what there is to scroll changed.
    void sync_frame();
    bool cell_at(ui::LParam l, int& column, int& line) const;
    void set_selection_end(int column, int line);
    void stretch_or_drop_selection(bool stretch, int column, int line);
    bool mark_key(std::uint32_t vk, bool shift, bool ctrl);
    void bring_into_view(int column, int line);

    ui::Ui& ui_;
    terminal_host host_;
    std::unique_ptr<term_core> core_;
    ui::Hwnd hwnd_ = ui::kNoWindow;
    ui::FontSpec font_;
    ui::FontMetrics cell_;
    int view_top_ = 0;
    int view_left_ = 0;
    // What the frame was last told: view and content.
    int told_top_ = -1, told_left_ = -1, told_rows_ = -1, told_columns_ = -1;
    bool following_ = true;
    bool focused_ = false;
    bool caret_suppressed_ = false;
    // The selection: anchor and end cells, inclusive, in buffer lines.
    bool selecting_ = false;
    bool dragging_ = false;
    int anchor_column_ = 0, anchor_line_ = 0, end_column_ = 0, end_line_ = 0;
    // The left button's press: its cell, and the rectangle (in pixels)
    // the pointer leaves before a drag selects; whether it left it.
    int press_column_ = 0, press_line_ = 0;
    ui::Rect drag_rect_;
    bool drag_moved_ = false;
    terminal_frame_link* frame_ = nullptr;
    // Mark mode: its cursor, and whether it set the output hold.
    bool marking_ = false;
    bool held_by_mark_ = false;
    int mark_column_ = 0, mark_line_ = 0;
};

// The text of OEM (code page 437) bytes as UTF-8, as the terminal font
// shows them.
std::string oem_to_utf8(const std::uint8_t* bytes, std::size_t count);
// Clipboard text (UTF-8) as the system's ANSI bytes; characters without
// one become "?".
std::string utf8_to_ansi(const std::string& text);

}  // namespace zvk

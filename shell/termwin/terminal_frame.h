// The terminal frame: the top-level window a terminal is shown in, with
// its document and its view (the terminal window).  The frame carries the
// terminal's commands: mark mode (select with the keyboard and copy),
// paste, scroll mode (the history with the keyboard), the toolbar with the
// font combo box, and the font command.  The commands sit in an "&Edit"
// popup appended to the frame's system menu, on a menu bar across the top
// (the desktop's own window menu takes no items) and in the terminal's
// context menu.  The menu bar, the toolbar with its font box and tool
// tips, and the view's scroll bars are control peers (the toolkit's own
// widgets, or the headless back end's state models); only the terminal's
// screen is drawn by the view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/menus.h"
#include "platform/ui/peers.h"
#include "platform/ui/ui.h"
#include "shell/fonts/terminal_fonts.h"
#include "shell/termwin/terminal_window.h"

namespace zvk {

// The frame's commands.
enum : std::uint32_t {
    ID_MTERM_MARK = 0xFF10,
    ID_MTERM_COPY = 0xFF20,
    ID_MTERM_PASTE = 0xFF30,
    ID_MTERM_SCROLL = 0xFF40,
    ID_MTERM_TOOLBAR = 0xFF50,
    ID_MTERM_FONTSIZE = 0xFF60,
};
static_assert(ID_MTERM_COPY == terminal_window::kCopyCommand);

// The terminal's document: it holds nothing of its own; a new one is
// always accepted and saving writes nothing.
class terminal_document {
  public:
    bool on_new_document() { return true; }
    void serialize() {}
};

// How the frame may be changed by the user.
struct terminal_frame_style {
    bool resize = true;     // a sizing border and a maximize box
    bool iconify = true;    // a minimize box
    bool no_close = false;  // no Close in the system menu
};

class terminal_frame : public terminal_frame_link {
  public:
    enum mode_kind : int { kNormal = 0, kScroll = 1, kMark = 2 };
    // The heights of the menu bar and the toolbar across the top, and the
    // scroll bars' thickness.
    static constexpr int kMenuHeight = 24;
    static constexpr int kToolbarHeight = 30;
    static constexpr int kBarThickness = 16;
    // The toolbar's control identifier (a frame's standard toolbar's).
    static constexpr std::uint32_t kToolbarId = 0xE800;

    terminal_frame(ui::Ui& ui, ui::Menus& menus, terminal_host host);
    ~terminal_frame() override;
    terminal_frame(const terminal_frame&) = delete;
    terminal_frame& operator=(const terminal_frame&) = delete;

    // Makes the frame, its menus, toolbar (hidden unless asked) and view,
    // shown and active; false when any of it cannot be made.
    bool create(const std::string& title, const terminal_geometry& geometry = {}, bool toolbar = false,
                const terminal_frame_style& style = {});
    ui::Hwnd hwnd() const { return hwnd_; }
    bool alive() const { return hwnd_ != ui::kNoWindow && ui_.is_window(hwnd_); }
    terminal_window& view() { return *view_; }
    terminal_document& document() { return document_; }
    // The controls (valid once create succeeded).
    ui::MenuBarPeer& menu_bar() { return *menu_bar_; }
    ui::ToolBarPeer& toolbar() { return *toolbar_; }
    // The font box, held in the toolbar's first place: the terminal font
    // list's entries in the list's order, each item's number its entry.
    ui::ComboPeer& font_box() { return *fonts_; }
    ui::ToolTipPeer& tool_tips() { return *tips_; }
    // The view's scroll bars, shown while the frame is smaller than what
    // there is to see.
    ui::ScrollBarPeer& vertical_bar() { return *vbar_; }
    ui::ScrollBarPeer& horizontal_bar() { return *hbar_; }
    bool bar_visible(const ui::ScrollBarPeer& bar) const;
    // The largest client size: the whole screen with the toolbar, the
    // menu bar and the bars that it then still needs.  The user cannot
    // drag the frame larger (its largest track size), nor maximise it.
    ui::Size largest_client() const;
    // Sizes the frame to show that many rows and columns of the screen
    // (with the bars it then needs), never past its largest size.
    void show_cells(int rows, int columns) override;
    // The Edit popup as the context menu shows it.
    ui::Hmenu context_popup() const { return context_; }
    bool toolbar_visible() const;
    std::string title() const { return title_; }
    void set_title(const std::string& text);
    // The title the frame shows while it is minimised (empty: the title).
    void set_icon_title(const std::string& text);
    // Told the kind of every size change of the frame (SIZE_MINIMIZED,
    // SIZE_MAXIMIZED, SIZE_RESTORED), whoever made it: the user, the
    // desktop or the program.
    void set_placement_listener(std::function<void(std::uint32_t kind)> listener) {
        placement_listener_ = std::move(listener);
    }
    // Told each time the view takes the keyboard; its answer is the
    // view's (false: the keyboard was moved on at once).
    void set_focus_listener(std::function<bool()> listener) { focus_listener_ = std::move(listener); }
    bool view_focused() override { return !focus_listener_ || focus_listener_(); }

    // Called by the pump for every message before it is translated: the
    // view sees it.
    bool pre_translate(const ui::Msg& msg) { return view_->pre_translate(msg); }
    // Called by the pump when its queue is empty: the toolbar's buttons
    // follow the commands' state (a selection made, the clipboard filled),
    // and a toolbar shown only for the font command goes once the font box
    // has lost the keyboard.
    void idle_update();

    // A command's update state: enabled, and checked.
    bool command_enabled(std::uint32_t id, bool* checked = nullptr) const;
    // Runs a command as its menu item or button does (nothing when the
    // command is disabled).
    void command(std::uint32_t id);
    // Draws with a font of the terminal font list and lays the frame out
    // around the new cell size; the box shows it.
    void set_font(const terminal_font& font);

    // terminal_frame_link
    int mode() const override { return mode_; }
    void leave_mode() override;
    void frame_command(std::uint32_t id) override { command(id); }
    void context_menu(ui::Point screen) override;
    void view_resized() override;
    void view_scrolled() override;

  private:
    ui::LResult proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    ui::Hmenu make_edit_popup();
    bool make_controls();
    // The tool tips over the toolbar's items, where they are now.
    void place_tips();
    void update_popup(ui::Hmenu popup);
    void update_menu_bar();
    void update_toolbar();
    void show_toolbar(bool visible);
    void font_chosen();
    void after_font_choice();
    void refresh_title();
    // The height of the menu bar and the toolbar above the view.
    int top_height() const;
    // Keeps the largest size and gives it to the window as its largest
    // track size.
    void note_largest();
    // Sets the client size (the frame's own position kept).
    void resize_client(ui::Size size);
    // Places the menu bar and toolbar across the client width, the view
    // below them and the scroll bars it needs, and repaints.
    void layout();
    void update_bars();
    void paint();

    ui::Ui& ui_;
    ui::Menus& menus_;
    terminal_host host_;
    terminal_document document_;
    ui::Hwnd hwnd_ = ui::kNoWindow;
    std::unique_ptr<terminal_window> view_;
    std::unique_ptr<ui::MenuBarPeer> menu_bar_;
    std::unique_ptr<ui::ToolBarPeer> toolbar_;
    std::unique_ptr<ui::ComboPeer> fonts_;
    std::unique_ptr<ui::ToolTipPeer> tips_;
    std::unique_ptr<ui::ScrollBarPeer> vbar_;
    std::unique_ptr<ui::ScrollBarPeer> hbar_;
    // The largest client size when the frame was last laid out.
    ui::Size largest_;
    bool ready_ = false;
    ui::Hmenu context_ = ui::kNoMenu;
    std::string title_;
    std::string icon_title_;
    std::function<void(std::uint32_t)> placement_listener_;
    std::function<bool()> focus_listener_;
    int mode_ = kNormal;
    bool toolbar_for_font_ = false;
    bool iconic_ = false;
    bool laying_out_ = false;
    // The kind of the last size change (SIZE_RESTORED, SIZE_MAXIMIZED,
    // SIZE_MINIMIZED), and whether the frame last showed the whole screen
    // while it was neither maximised nor minimised.
    std::uint32_t placement_ = ui::SIZE_RESTORED;
    bool whole_ = true;
    bool whole_pending_ = false;  // a restore's return to it is asked for
};

}  // namespace zvk

// Menus: popups of items (commands, separators, nested popups) named by
// 32-bit handles, the system menu of a top-level window, and tracking a
// popup: WM_INITMENU starts the menu loop, WM_INITMENUPOPUP lets the owner
// bring the items up to date, the back end (or, without a display, the
// chooser a test sets) picks an item while WM_MENUSELECT tells the owner
// where the user is, the loop ends (WM_MENUSELECT, menu_view.h), and the
// command goes to the owner as WM_COMMAND (WM_SYSCOMMAND for the system
// menu).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/handle_table.h"
#include "platform/ui/menu_view.h"
#include "platform/ui/ui_types.h"

namespace zvk::ui {

class Ui;

using Hmenu = std::uint32_t;
inline constexpr Hmenu kNoMenu = 0;

// Item flags (append) and the state an item answers.
inline constexpr std::uint32_t MF_STRING = 0x0000;
inline constexpr std::uint32_t MF_ENABLED = 0x0000;
inline constexpr std::uint32_t MF_BYCOMMAND = 0x0000;
inline constexpr std::uint32_t MF_UNCHECKED = 0x0000;
inline constexpr std::uint32_t MF_GRAYED = 0x0001;
inline constexpr std::uint32_t MF_DISABLED = 0x0002;
inline constexpr std::uint32_t MF_CHECKED = 0x0008;
inline constexpr std::uint32_t MF_POPUP = 0x0010;
inline constexpr std::uint32_t MF_MENUBARBREAK = 0x0020;  // starts a new column
inline constexpr std::uint32_t MF_BYPOSITION = 0x0400;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;
inline constexpr std::uint32_t MFS_DEFAULT = 0x1000;  // the menu's default item
inline constexpr std::uint32_t MF_HELP = 0x4000;      // in a menu bar: at the right end
inline constexpr std::uint32_t kNoMenuItem = 0xFFFFFFFFu;

// track_popup flags.
inline constexpr std::uint32_t TPM_LEFTALIGN = 0x0000;
inline constexpr std::uint32_t TPM_RIGHTBUTTON = 0x0002;
inline constexpr std::uint32_t TPM_RETURNCMD = 0x0100;

// System commands (WM_SYSCOMMAND's wparam).
inline constexpr std::uint32_t SC_SIZE = 0xF000;
inline constexpr std::uint32_t SC_MOVE = 0xF010;
inline constexpr std::uint32_t SC_MINIMIZE = 0xF020;
inline constexpr std::uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr std::uint32_t SC_CLOSE = 0xF060;
inline constexpr std::uint32_t SC_RESTORE = 0xF120;

struct MenuItem {
    // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR,
    // MF_MENUBARBREAK, MF_HELP
    std::uint32_t flags = 0;
    std::uint32_t id = 0;
    std::string text;
    Hmenu popup = kNoMenu;
    MenuView::Mark mark = MenuView::Mark::check;  // how MF_CHECKED shows
    SharedImage mark_image;
};

class Menus {
  public:
    explicit Menus(Ui& ui) : ui_(ui) {}
    Menus(const Menus&) = delete;
    Menus& operator=(const Menus&) = delete;

    Hmenu create_popup();
    // Destroys a menu and the popups it holds; false when it is none.
    bool destroy(Hmenu menu);
    bool is_menu(Hmenu menu) const { return menus_.find(menu) != nullptr; }

    // Appends an item: a command (id, text), a separator, or with MF_POPUP
    // the popup `popup` under the text.  False for a bad menu or popup.
    bool append(Hmenu menu, std::uint32_t flags, std::uint32_t id, const std::string& text,
                Hmenu popup = kNoMenu);
    // Removes an item (MF_BYCOMMAND or MF_BYPOSITION); a popup removed
    // this way is kept, not destroyed.
    bool remove(Hmenu menu, std::uint32_t which, std::uint32_t flags);
    int count(Hmenu menu) const;  // -1 when it is no menu
    const MenuItem* item(Hmenu menu, std::uint32_t which, std::uint32_t flags) const;
    // The item's previous MF_GRAYED/MF_DISABLED (MF_CHECKED) state, or
    // kNoMenuItem when there is no such item.  By command, popups are
    // searched too.
    std::uint32_t enable(Hmenu menu, std::uint32_t which, std::uint32_t flags);
    std::uint32_t check(Hmenu menu, std::uint32_t which, std::uint32_t flags);
    std::uint32_t state(Hmenu menu, std::uint32_t which, std::uint32_t flags) const;
    // The menu's default item (shown in bold), by command or by position
    // (MF_BYPOSITION); kNoMenuItem makes none the default.  False for a
    // bad menu or item.  default_item answers the position, or kNoMenuItem.
    bool set_default_item(Hmenu menu, std::uint32_t which, std::uint32_t flags);
    std::uint32_t default_item(Hmenu menu) const;
    // How an item shows that it is checked: a mark of the back end's, or
    // a decoded bitmap (Mark::picture).  False for a bad menu or item.
    bool set_item_mark(Hmenu menu, std::uint32_t which, std::uint32_t flags, MenuView::Mark mark,
                       SharedImage picture = {});

    // The system menu of a top-level window, made with the usual items on
    // first use (Restore, Move, Size, Minimize, Maximize, Close); none for
    // a window that is not one.
    Hmenu system_menu(Hwnd hwnd);
    bool is_system_menu(Hmenu menu) const;

    // Opens a popup for its owner at a screen point: WM_INITMENUPOPUP
    // (wparam the menu, lparam its position in its parent, with 1 in the
    // high word for the system menu), then the choice.  The command is
    // answered with TPM_RETURNCMD, else posted to the owner (WM_SYSCOMMAND
    // for an item of the system menu); 0 when nothing was chosen or the
    // chosen item is disabled.
    std::uint32_t track_popup(Hmenu menu, std::uint32_t flags, Point screen, Hwnd owner);
    // Opens the popup at `position` of a window's system menu as the
    // system would: the system menu is brought up to date first, then the
    // popup; a grayed popup does not open.
    std::uint32_t track_system_popup(Hwnd owner, int position, Point screen);

    // Without a display a test answers the popups: it gets the menu and
    // the point and answers an identifier (0: dismissed).
    std::function<std::uint32_t(Hmenu, Point)> chooser;
    // The chooser's user moves onto an item of the popup being tracked
    // (MF_BYCOMMAND, popups searched too, or MF_BYPOSITION in the tracked
    // popup): the owner gets WM_MENUSELECT.  False when no popup is
    // tracked or it has no such item.
    bool user_select(std::uint32_t which, std::uint32_t flags);
    // The chooser's user presses F1: the owner gets WM_HELP about a menu
    // item; true when it took the request (the chooser then closes the
    // popup, answering 0).
    bool user_help();

    // The items of a menu for a back end to show.
    MenuView view(Hmenu menu) const;

  private:
    struct Menu {
        std::vector<MenuItem> items;
        bool system = false;
    };
    Menu* find(Hmenu menu) { return menus_.find(menu); }
    const Menu* find(Hmenu menu) const { return menus_.find(menu); }
    MenuItem* locate(Hmenu menu, std::uint32_t which, std::uint32_t flags);
    std::uint32_t choose(Hmenu menu, Point screen, Hwnd owner);
    void forget_dead_windows();
    MenuView::Item view_item(const MenuItem& i) const;

    Ui& ui_;
    // The popup being tracked and its owner (none between tracks).
    Hmenu tracked_ = kNoMenu;
    Hwnd tracking_owner_ = kNoWindow;
    HandleTable<Menu> menus_;
    std::map<Hwnd, Hmenu> system_menus_;
};

// A popup the toolkit tracks runs the toolkit's own loop until the user
// chooses, and the program's waiting work does not run meanwhile: what the
// program sets here runs once before each such popup shows (nullptr: none).
void set_before_toolkit_popup(void (*hook)());

}  // namespace zvk::ui

// The MENU element's presentation: a popup menu of the window layer's
// menu table holding the menu's items (commands, separators, check marks,
// the popups of submenus), the window's menu bar when the window's MENUBAR
// names the menu, and a free popup at POS when VISIBLE is set to 1.  The
// windows that show a menu bar (the plain window, the MDI frame) are its
// menu-bar hosts.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "mwapi/model/menu_element.h"
#include "mwapi/windows/presentation.h"
#include "platform/ui/menus.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpStatusBar;

// A window that shows one of its menus as the menu bar along the top of
// its client area.  The menu shown (the bar's menu) tells its host when
// its items change and when it goes; the bar's commands and the opening
// of its popups come back to the host as WM_COMMAND and WM_INITMENUPOPUP,
// and the menu loop of the bar and of the window's free popups as
// WM_INITMENU and WM_MENUSELECT, which put menu help in the status bar.
class MenuBarHost {
  public:
    static constexpr int kMenuBarHeight = 24;
    virtual ~MenuBarHost() = default;

    ui::MenuBarPeer* MenuBar() { return menu_bar_.get(); }
    // The menu shown as the bar; none while there is no bar.
    MElementRef ShownMenu() const { return shown_; }
    // Shows `menu` as the bar (none: no bar); the menu shown so far gives
    // up the role.  False when the menu failed to apply.
    bool ShowMenuBar(MElementRef menu);
    // The items of the shown menu or of one of its submenus changed.
    void RefreshMenuBar();
    void PlaceMenuBar();
    // `menu` is going (its entity still stands): the host no longer shows
    // it and shows what is left to show.
    virtual void DropMenuBar(MElementRef menu) = 0;
    // The menu whose popup lists an MDI frame's children (ZWINMENU) comes
    // (`on`) or goes; other windows keep no such list.
    virtual void SetWindowMenu(MElementRef menu, bool on) {
        (void)menu;
        (void)on;
    }

    // A command of the bar or of an accelerator: to the window's command
    // table.
    void OnMenuCommand(std::uint32_t command);
    // A popup opens (`popup`, or the bar's popup at the place `place`
    // names): the item that holds it fires SELECT, except in build mode.
    void OnInitMenuPopup(ui::WParam popup, ui::LParam place);
    // A menu of the window opens (WM_INITMENU): the status bar goes into
    // menu mode.
    void OnInitMenu();
    // The user moves in an open menu, or the menu closes (WM_MENUSELECT,
    // platform/ui/menu_view.h): the item's ZMESSAGE goes to the status
    // bar's message pane (a separator clears it), and when the menu
    // closes the bar leaves menu mode.  `window` is the window whose menus
    // the popups are (none: the host's own).
    void OnMenuSelect(ui::WParam w, ui::LParam l, MElementRef window = {});
    // F1 on the menu item the user was on last (WM_HELP about a menu
    // item): the window's HELP event with the item's menu as ELEMENT and
    // its name as CHOICE; true when it was queued (the menu then closes).
    bool OnMenuItemHelp();

  protected:
    // The window element and its top-level window the bar lies in.
    virtual MElementRef MenuBarOwner() = 0;
    virtual ui::Hwnd MenuBarParent() = 0;
    // The status bar that shows the menu help (null: none).
    virtual MpStatusBar* MenuStatusBar() { return nullptr; }
    // The bar came or went: the host lays out its client area again.
    virtual void MenuBarChanged() {}
    // Forgets the shown menu without touching it (it is going).
    void ForgetShownMenu() { shown_ = MElementRef(); }

  private:
    std::unique_ptr<ui::MenuBarPeer> menu_bar_;
    MElementRef shown_;
    std::uint32_t selected_command_ = 0;
};

class MpMenu : public MpSized, public MMenuView {
  public:
    explicit MpMenu(MEntity& entity);
    ~MpMenu() override;
    bool Realize(bool create) override;
    // POS: the popup's position in the menu's UNITS.
    bool QueryAttribute(int id, std::string& out) override;
    void Beep() override;

    MeMenu& Menu() { return static_cast<MeMenu&>(Entity()); }
    ui::Hmenu Popup() const { return popup_; }
    // The popup at its last shown position (pixels, the host's client).
    ui::Point Position() const { return pos_; }

  private:
    // Fills the popup with the items again; false after recording an
    // error (a MARKER picture that cannot be shown).
    bool Rebuild();
    // This menu's popup was just made as a submenu: the menus whose items
    // open it fill theirs again (one applied before it, in the same
    // command, holds the item as a plain one).
    void RebuildHolders();
    // The mark of a checked item at `position` of the popup; a picture's
    // image is held in `images` while the popup shows it.
    bool ShowMarker(MMenuItem& item, std::uint32_t position, std::map<std::uint32_t, GraphicHold>& images);
    // Shows the menu at POS as a free popup; false after recording an error.
    bool PopUp();
    // The window the menu belongs to, and that window as a menu-bar host
    // (null while it is going, or when it shows no bar).
    MpWindow* Host();
    MenuBarHost* BarHost();

    ui::Hmenu popup_ = ui::kNoMenu;
    // The MARKER pictures shown, by position.
    std::map<std::uint32_t, GraphicHold> marker_images_;
    ui::Point pos_;
    bool pos_given_ = false;
};

// The menu table the MWAPI windows' menus live in, on the running model's
// window layer.  Tests answer its popups through its chooser.
ui::Menus& MwMenus();
// The command of the menu item whose submenu is `popup` in a window's
// menus (a plain window, an MDI frame or child); 0 when none.
std::uint16_t FindPopupCommand(MElementRef window, ui::Hmenu popup);
// The accelerators of the MWAPI windows: a key-down whose key one of the
// window's items or buttons names becomes that command (WM_COMMAND with
// the accelerator code) for the window, and is not dispatched.
bool MwTranslateAccelerator(const ui::Msg& msg);
// Registers the MENU element's entity and presentation.
// The MENU element a reference names, and its presentation; null for
// anything else.
MeMenu* MenuOf(MElementRef ref);
MpMenu* MenuPresentation(MElementRef ref);

void RegisterMenuPresentations();

}  // namespace zvk::mw

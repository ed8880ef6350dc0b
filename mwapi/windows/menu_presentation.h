// The MENU element's presentation: a popup menu of the window layer's
// menu table holding the menu's items (commands, separators, check marks,
// the popups of submenus), the window's menu bar when the window's MENUBAR
// names the menu, and a free popup at POS when VISIBLE is set to 1.
#pragma once
#include <cstdint>

#include "mwapi/model/menu_element.h"
#include "mwapi/windows/presentation.h"
#include "platform/ui/menus.h"

namespace zvk::mw {

class MpAppWin;

class MpMenu : public MpSized, public MMenuView {
  public:
    explicit MpMenu(MEntity& entity);
    ~MpMenu() override;
    bool Realize(bool create) override;
    void Beep() override;

    MeMenu& Menu() { return static_cast<MeMenu&>(Entity()); }
    ui::Hmenu Popup() const { return popup_; }
    // The popup at its last shown position (pixels, the host's client).
    ui::Point Position() const { return pos_; }

  private:
    // Fills the popup with the items again.
    void Rebuild();
    // Shows the menu at POS as a free popup; false after recording an error.
    bool PopUp();
    MpAppWin* Host();

    ui::Hmenu popup_ = ui::kNoMenu;
    ui::Point pos_;
    bool pos_given_ = false;
};

// The menu table the MWAPI windows' menus live in, on the running model's
// window layer.  Tests answer its popups through its chooser.
ui::Menus& MwMenus();
// The command of the menu item whose submenu is `popup` in a window's
// menus; 0 when none.
std::uint16_t FindPopupCommand(MElementRef window, ui::Hmenu popup);
// The accelerators of the MWAPI windows: a key-down whose key one of the
// window's items or buttons names becomes that command (WM_COMMAND with
// the accelerator code) for the window, and is not dispatched.
bool MwTranslateAccelerator(const ui::Msg& msg);
// Registers the MENU element's entity and presentation.
void RegisterMenuPresentations();

}  // namespace zvk::mw

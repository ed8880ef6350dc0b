// A menu strip: a row of popup titles across the top of a window's client
// area.  A click on a title opens its popup through the menu table and
// the command goes to the top-level window.  Shown for a window's system
// menu, it offers the popups the program appended there (the window
// system's own items stay in its own menu), so a desktop whose window
// menu cannot take items still reaches them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/ui.h"

namespace zvk::ui {

class MenuStrip {
  public:
    static constexpr int kHeight = 22;

    MenuStrip(Ui& ui, Menus& menus) : ui_(ui), menus_(menus) {}
    ~MenuStrip();
    MenuStrip(const MenuStrip&) = delete;
    MenuStrip& operator=(const MenuStrip&) = delete;

    // A child of `parent` across its top; `system`: the strip shows the
    // popups of the top-level window's system menu, else those of `menu`.
    Hwnd create(Hwnd parent, Rect rect, Hmenu menu, bool system);
    Hwnd hwnd() const { return hwnd_; }
    // The titles shown, in order, and where each one is (client
    // coordinates of the strip).
    struct Title {
        std::string text;
        int position;  // in the menu
        Rect rect;
    };
    std::vector<Title> titles();
    // Opens the popup of the title at `index` as a click on it does.
    std::uint32_t open(int index);

  private:
    LResult proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l);
    void paint();
    Hmenu menu();

    Ui& ui_;
    Menus& menus_;
    Hwnd hwnd_ = kNoWindow;
    Hmenu menu_ = kNoMenu;
    bool system_ = false;
    int open_ = -1;  // the title whose popup is open
};

}  // namespace zvk::ui

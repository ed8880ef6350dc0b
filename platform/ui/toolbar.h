// A toolbar: a child window across the top of its parent holding a row of
// buttons (plain or check buttons) and separators; a separator may be
// widened to hold a control of the program's (a combo box).  A click on
// an enabled button posts WM_COMMAND with its identifier to the owner;
// commands of the controls it holds go on to the owner as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace zvk::ui {

// WM_COMMAND's notification codes (high word of wparam) used here.
inline constexpr std::uint32_t BN_CLICKED = 0;

class Toolbar {
  public:
    static constexpr int kHeight = 30;
    // The control identifier of a frame's standard toolbar.
    static constexpr std::uint32_t kStandardId = 0xE800;

    struct Button {
        enum Kind { kPush, kCheck, kSeparator } kind = kPush;
        std::uint32_t id = 0;
        std::string text;  // a button's face
        int width = 8;     // a separator's
        bool enabled = true;
        bool checked = false;
        std::string tip;  // its tool tip (none when empty)
    };

    explicit Toolbar(Ui& ui) : ui_(ui) {}
    ~Toolbar();
    Toolbar(const Toolbar&) = delete;
    Toolbar& operator=(const Toolbar&) = delete;

    // A child of `parent` (hidden unless `visible`), `width` wide;
    // commands go to `owner`.
    Hwnd create(Hwnd parent, Hwnd owner, int width, const std::vector<Button>& buttons, bool visible);
    Hwnd hwnd() const { return hwnd_; }
    const std::vector<Button>& buttons() const { return buttons_; }
    // A button's rectangle in the toolbar's client area (empty for none).
    Rect item_rect(std::size_t index) const;
    void set_separator_width(std::size_t index, int width);
    // Enabled and checked state of a button; false for no such button.
    bool set_state(std::uint32_t id, bool enabled, bool checked);
    const Button* button(std::uint32_t id) const;
    // A click on the button at `index`, as the pointer gives it.
    void press(std::size_t index);

  private:
    LResult proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l);
    void paint();

    Ui& ui_;
    Hwnd hwnd_ = kNoWindow;
    Hwnd owner_ = kNoWindow;
    std::vector<Button> buttons_;
    int pressed_ = -1;
};

}  // namespace zvk::ui

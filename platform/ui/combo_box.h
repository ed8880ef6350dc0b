// A drop-down list combo box: a field showing the selected item and a
// button that drops the list down (through the menu table, as a popup
// under the field).  Items carry a number of the program's and may be
// kept sorted by the program's comparison.  The parent hears WM_COMMAND
// with the box's identifier in the low word and CBN_SELENDOK (a choice
// made), CBN_SELENDCANCEL (the list closed without one) or CBN_KILLFOCUS
// in the high word, and the box's handle in lparam.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/ui.h"

namespace zvk::ui {

inline constexpr std::uint32_t CBN_SELCHANGE = 1;
inline constexpr std::uint32_t CBN_SETFOCUS = 3;
inline constexpr std::uint32_t CBN_KILLFOCUS = 4;
inline constexpr std::uint32_t CBN_DROPDOWN = 7;
inline constexpr std::uint32_t CBN_SELENDOK = 9;
inline constexpr std::uint32_t CBN_SELENDCANCEL = 10;

class ComboBox {
  public:
    static constexpr int kFieldHeight = 22;

    struct Item {
        std::string text;
        std::uintptr_t data = 0;
    };
    // Negative, 0 or positive as a sorts before, with or after b.
    using Compare = std::function<int(const Item& a, const Item& b)>;

    ComboBox(Ui& ui, Menus& menus) : ui_(ui), menus_(menus) {}
    ~ComboBox();
    ComboBox(const ComboBox&) = delete;
    ComboBox& operator=(const ComboBox&) = delete;

    // A child of `parent` at `rect` (its height the field's); a compare
    // keeps the items sorted.
    Hwnd create(Hwnd parent, std::uint32_t id, Rect rect, Compare compare = {});
    Hwnd hwnd() const { return hwnd_; }

    void clear();
    // Adds an item (in sorted place when sorted): its index.
    int add(Item item);
    int count() const { return static_cast<int>(items_.size()); }
    const Item* item(int index) const;
    int selection() const { return selection_; }
    // Selects an item (-1: none) without telling the parent.
    void select(int index);
    // The first item that compares equal to `probe`; -1 when none.
    int find_equal(const Item& probe) const;

    // Drops the list down and lets the user choose, as the button does;
    // the parent hears the outcome.  Answers whether a choice was made.
    bool drop_down();

  private:
    LResult proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l);
    void paint();
    void notify(std::uint32_t code);
    void choose(int index);

    Ui& ui_;
    Menus& menus_;
    Hwnd hwnd_ = kNoWindow;
    std::uint32_t id_ = 0;
    Compare compare_;
    std::vector<Item> items_;
    int selection_ = -1;
    bool dropped_ = false;
};

}  // namespace zvk::ui

// Toolkit menus made from our copy of a menu (MenuView): the popups the
// back end tracks for a window and those of the menu bar and popup peers,
// filled the same way.  Only this folder includes it: it names toolkit
// types.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/ui/menu_view.h"

class QAction;
class QMenuBar;
class QWidget;

namespace zvk::ui {

struct QtMenuHooks {
    // A command was chosen; none: the caller reads the chosen action's
    // command (QAction::data) itself.
    std::function<void(std::uint32_t id)> chosen;
    // The user moved onto an item: WM_MENUSELECT's wparam and lparam
    // (menu_view.h).
    std::function<void(std::uint32_t wparam, std::uint32_t lparam)> selected;
    // F1 in the menu; true when the owner took the request (the menu
    // then closes).
    std::function<bool()> help;
};

// Fills a popup (QMenu) or a menu bar (QMenuBar) with the items: commands
// (each action's data is its command), separators, nested popups, check
// marks (the toolkit's check or radio mark, a drawn diamond, or a
// bitmap's picture), the default item; in a bar the first right-justified
// item and those after it stand at the right end.  The commands' actions
// go into `actions` when it is given.  A popup starts a new column at
// each item with a column break (blank fillers, qt_is_column_filler, end
// the columns before them), and where the screen's height is full.
void qt_fill_menu(QWidget* menu, const std::vector<MenuView::Item>& items, const QtMenuHooks& hooks,
                  std::map<std::uint32_t, QAction*>* actions = nullptr);
// The action of the item that opens the popup `handle`, in a menu or the
// popups inside it; null when none does.
QAction* qt_popup_action(QWidget* menu, std::uint32_t handle);
// The handle of the popup an item's action opens (0 for a command).
std::uint32_t qt_popup_handle(const QAction* action);
// Lets a menu bar put the items after a separator at its right end.
void qt_right_justify_after_separator(QMenuBar* bar);
// Whether a widget is a menu bar holding the keyboard for the user's walk
// along it (Alt tapped alone, F10; qt_peers_menus.cpp): the facade's focus
// stays on its window meanwhile, and the keyboard is left with the bar.
bool qt_menu_bar_has_keys(const QWidget* widget);
// How many plain items a popup holds in one column of the screen.
int qt_menu_column_items();
// How many pixels of items a popup's column holds on the screen.
int qt_menu_column_height();
// Whether an action of a popup is the blank that ends a column early.
bool qt_is_column_filler(const QAction* a);

}  // namespace zvk::ui

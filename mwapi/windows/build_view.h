// The view side of build mode, for any window whose client area holds
// gadgets (the plain window; an MDI child's view the same way): the keys
// that deselect, size the primary gadget and move the selected group.
#pragma once
#include <cstdint>

#include "mwapi/model/element.h"
#include "platform/ui/ui_types.h"

namespace zvk::mw {

class MGadgetSelection;

struct BuildView {
    MElementRef window;           // the element whose gadgets these are
    MGadgetSelection* selection;  // its G collection's selection
    ui::Size grid;                // the snap grid's cell in pixels (none: 0)
    std::uint8_t grid_flags = 0;  // MeAppWin's kSnapPos and kSnapSize
};

// A key pressed in the view of a window in build mode (`alt`: with Alt,
// WM_SYSKEYDOWN).  While a drag runs every key goes to it.  Esc deselects every gadget; an arrow key with a
// selection sizes the primary gadget from its bottom-right corner with Alt
// (on the grid when the window snaps sizes) and moves every selected
// movable gadget without (on the grid when it snaps positions).  True
// when the key was build mode's.
bool BuildViewKey(const BuildView& view, std::uint32_t key, bool alt);

}  // namespace zvk::mw

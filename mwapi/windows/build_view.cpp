// The keys of a view in build mode.
#include "mwapi/windows/build_view.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "mwapi/model/app_window.h"
#include "mwapi/model/collections.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/notification.h"
#include "mwapi/windows/build_tracker.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

namespace {

bool is_arrow(std::uint32_t key) {
    return key == ui::VK_LEFT || key == ui::VK_RIGHT || key == ui::VK_UP || key == ui::VK_DOWN;
}

MGadgetView* view_of(MElementRef gadget) {
    auto* g = gadget.IsGadget() ? dynamic_cast<MeGadget*>(gadget.GetEntity()) : nullptr;
    return g ? g->View() : nullptr;
}

// The selected movable gadgets move together by one step of the key; the
// group's corner (the smallest left and top of their controls) stays at
// or right of and below the view's origin.
void move_group(const BuildView& view, std::uint32_t key, bool ctrl, bool shift) {
    MBldMoveNotification list;
    NotifyGadgets(view.window, list);
    if (list.move_list.empty()) return;
    ui::Ui& u = MwUi();
    ui::Point corner{INT_MAX, INT_MAX};
    for (std::size_t i = 1; i < list.move_list.size(); i += 3) {
        const ui::Rect r = u.get_window_rect_in_parent(list.move_list[i]);
        corner = ui::Point{std::min(corner.x, r.left), std::min(corner.y, r.top)};
    }
    const bool snap = (view.grid_flags & MeAppWin::kSnapPos) != 0;
    BuildMoveTracker tracker(corner, snap ? view.grid : ui::Size{});
    if (!tracker.OnKey(key, ctrl, shift) || tracker.Cancelled()) return;
    const ui::Point d = tracker.Delta();
    if (d.x == 0 && d.y == 0) return;
    ++MGadgetSelection::OperationCounter();
    // The gadgets are looked up again: a ZGMOVE callback runs only later,
    // but a gadget may have gone with its window meanwhile.
    for (std::size_t i = 0; i < list.move_list.size(); i += 3)
        if (MGadgetView* g = view_of(LookupWindowRef(list.move_list[i]))) g->MoveInBuildMode(d.x, d.y);
}

}  // namespace

bool BuildViewKey(const BuildView& view, std::uint32_t key, bool alt) {
    if (view.selection == nullptr) return false;
    ui::Ui& u = MwUi();
    if (BuildSizeTracker* drag = CurrentBuildDrag()) {
        drag->OnKey(key, (u.get_key_state(ui::VK_CONTROL) & 0x8000) != 0,
                    (u.get_key_state(ui::VK_SHIFT) & 0x8000) != 0);
        return true;
    }
    if (key == ui::VK_ESCAPE && !alt) {
        view.selection->DeselectAll();
        return true;
    }
    if (!is_arrow(key) || view.selection->Count() == 0) return false;
    const bool ctrl = (u.get_key_state(ui::VK_CONTROL) & 0x8000) != 0;
    const bool shift = (u.get_key_state(ui::VK_SHIFT) & 0x8000) != 0;
    if (alt) {
        // The primary gadget is sized from its bottom-right corner.
        MGadgetView* g = view_of(view.selection->GetCurrent());
        if (g == nullptr) return true;
        const bool snap = (view.grid_flags & MeAppWin::kSnapSize) != 0;
        g->SizeByKey(key, ctrl, shift, snap ? view.grid.cx : 0, snap ? view.grid.cy : 0);
        return true;
    }
    move_group(view, key, ctrl, shift);
    return true;
}

}  // namespace zvk::mw

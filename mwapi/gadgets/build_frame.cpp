// A gadget in build mode: sized from the keyboard and moved with the
// selected group, with its ZGRESIZE and ZGMOVE.
#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/values/scalars.h"
#include "mwapi/windows/build_tracker.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

void MpGadget::SizeByKey(unsigned key, bool ctrl, bool shift, int grid_x, int grid_y) {
    if (hwnd_ == ui::kNoWindow || (Gadget().BuildBits() & kBuildSize) == 0) return;
    ui::Ui& u = Ui();
    BuildSizeTracker tracker(u.get_window_rect_in_parent(hwnd_), kHitBottomRight,
                             u.get_client_rect(u.get_parent(hwnd_)), ui::Size{grid_x, grid_y});
    if (!tracker.OnKey(key, ctrl, shift) || tracker.Cancelled() || !tracker.Changed()) return;
    ApplyBuildRect(tracker.Rect());
}

void MpGadget::ApplyBuildRect(ui::Rect r) {
    const ui::Point before = GetPos();
    if (before.x != r.left || before.y != r.top) SetPos(ui::Point{r.left, r.top});
    SetSize(ui::Size{r.width(), r.height()});
    RedrawIfDirtyGadget(false);
    if (before.x != r.left || before.y != r.top) FireMoveEvent(before);
    FireResizeEvent();
}

void MpGadget::MoveInBuildMode(int dx, int dy) {
    if (hwnd_ == ui::kNoWindow || (dx == 0 && dy == 0)) return;
    ui::Ui& u = Ui();
    const ui::Point before = GetPos();
    for (ui::Hwnd h : {frame_, hwnd_, title_}) {
        if (h == ui::kNoWindow) continue;
        u.set_window_pos(h, ui::kNoWindow, u.get_window_rect_in_parent(h).offset(dx, dy),
                         ui::SWP_NOSIZE | ui::SWP_NOZORDER | ui::SWP_NOACTIVATE);
    }
    flags_ |= kMovedFlag;
    FireMoveEvent(before);
}

}  // namespace zvk::mw

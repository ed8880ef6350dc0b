// A gadget in build mode: sized from the keyboard and moved with the
// selected group, with its ZGRESIZE and ZGMOVE.
#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/app_window.h"
#include "mwapi/model/collections.h"
#include "mwapi/values/scalars.h"
#include "mwapi/windows/app_window_presentation.h"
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

bool MpGadget::OnFrameMouse(std::uint32_t message, ui::LParam l) {
    ui::Ui& u = Ui();
    const ui::Point p{ui::low_word_signed(l), ui::high_word_signed(l)};
    switch (message) {
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_MBUTTONDOWN: {
        if (size_drag_ || CurrentBuildDrag() || hwnd_ == ui::kNoWindow) return false;
        const std::uint8_t bits = Gadget().BuildBits();
        const ui::Rect frame = u.get_client_rect(frame_);
        const int hit = BuildHandles(ui::Size{frame.width(), frame.height()}, bits)
                            .HitTest(p, frame_selected_, frame_primary_);
        if (hit < kHitLeft || hit > kHitBottomRight) return false;
        // The grid of the window when it snaps sizes.
        ui::Size grid;
        auto* window = dynamic_cast<MpAppWin*>(WindowPresentation());
        auto* entity = dynamic_cast<MeAppWin*>(Table().parent.GetEntity());
        if (window && entity && (entity->GridFlags() & MeAppWin::kSnapSize)) grid = window->Grid();
        ++MGadgetSelection::OperationCounter();
        size_drag_ = std::make_unique<BuildSizeTracker>(u.get_window_rect_in_parent(hwnd_), hit,
                                                        u.get_client_rect(u.get_parent(hwnd_)), grid);
        size_drag_button_ = message;
        CurrentBuildDrag() = size_drag_.get();
        u.set_capture(frame_);
        return true;
    }
    case ui::WM_MOUSEMOVE:
        if (!size_drag_) return false;
        {
            const ui::Rect at = u.get_window_rect_in_parent(frame_);
            size_drag_->TrackTo(ui::Point{p.x + at.left, p.y + at.top});
        }
        return true;
    case ui::WM_LBUTTONUP:
    case ui::WM_RBUTTONUP:
    case ui::WM_MBUTTONUP:
        if (!size_drag_ || message != size_drag_button_ + 1) return false;
        EndSizeDrag(true);
        return true;
    default: return false;
    }
}

void MpGadget::EndSizeDrag(bool apply) {
    if (!size_drag_) return;
    const std::unique_ptr<BuildSizeTracker> drag = std::move(size_drag_);
    if (CurrentBuildDrag() == drag.get()) CurrentBuildDrag() = nullptr;
    if (frame_ != ui::kNoWindow && Ui().get_capture() == frame_) Ui().release_capture();
    if (apply && drag->Changed() && !drag->Cancelled()) ApplyBuildRect(drag->Rect());
}

}  // namespace zvk::mw

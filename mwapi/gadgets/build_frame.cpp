// A gadget in build mode: its build frame takes the pointer (selecting,
// moving the selected group, sizing by the handles) and draws the
// selection; the gadget is sized from the keyboard and moved with the
// selected group, with its ZGRESIZE and ZGMOVE.
#include <algorithm>
#include <vector>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/app_window.h"
#include "mwapi/model/collections.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/keys.h"
#include "mwapi/values/scalars.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/build_tracker.h"
#include "mwapi/windows/build_view.h"
#include "platform/ui/draw.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

// A handle drag: the tracked rectangle shows as an outline over the view
// until the same button goes up (applied) or Esc cancels it.
class MpGadget::SizeDrag : public BuildDrag {
  public:
    SizeDrag(ui::Rect gadget, int hit, ui::Rect clip, ui::Size grid, ui::Hwnd view, std::uint32_t down)
        : tracker(gadget, hit, clip, grid), feedback(view), up(down + 1) {}
    bool OnKey(std::uint32_t key, bool ctrl, bool shift) override {
        if (!tracker.OnKey(key, ctrl, shift)) return false;
        Draw();
        return true;
    }
    void TrackTo(ui::Point p) {
        tracker.TrackTo(p);
        Draw();
    }
    void Draw() {
        if (tracker.Cancelled() || !tracker.Changed())
            feedback.Show({});
        else
            feedback.Show({tracker.Rect()});
    }
    BuildSizeTracker tracker;
    BuildFeedback feedback;
    std::uint32_t up;  // the button's up message
};

namespace {

// A button's bit of the pointer events, by its number (BuildButtonNumber).
constexpr unsigned kButtonBits[3] = {1, 16, 2};

// The pointer shape over a part of a frame: the sizing shape of each
// handle (top-left and bottom-right, top-right and bottom-left, top and
// bottom, left and right), the move shape over the body.
ui::Ui::Cursor shape_of(int hit) {
    switch (hit) {
    case kHitTopLeft:
    case kHitBottomRight: return ui::Ui::Cursor::size_nwse;
    case kHitTopRight:
    case kHitBottomLeft: return ui::Ui::Cursor::size_nesw;
    case kHitTop:
    case kHitBottom: return ui::Ui::Cursor::size_ns;
    case kHitLeft:
    case kHitRight: return ui::Ui::Cursor::size_we;
    default: return ui::Ui::Cursor::size_all;
    }
}

}  // namespace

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

// ---- selection -----------------------------------------------------------------------------

void MpGadget::SetSelectionState(bool selected, bool primary, std::uint32_t key) {
    select_key_ = key;
    MeGadget& g = Gadget();
    if (selected && primary)
        g.MarkPrimary();
    else if (selected)
        g.MarkSelected();
    else
        g.ClearSelected();
    select_key_ = 0xFFFF;
}

void MpGadget::OnFrameSelect(std::uint32_t key) {
    const std::uint8_t bits = Gadget().BuildBits();
    const bool selected = (bits & kBuildSelected) != 0, primary = (bits & kBuildCurrent) != 0;
    const MElementRef self = Self();
    const MElementList gadgets = GadgetsOf(Table().parent);
    auto each_other = [&](auto&& f) {
        for (std::size_t i = 0; i < gadgets.Count(); ++i) {
            const MElementRef ref = gadgets.At(i);
            if (ref == self || !ref.IsValid()) continue;
            auto* g = dynamic_cast<MeGadget*>(ref.GetEntity());
            if (g && g->View() && f(*g)) return;
        }
    };
    if (!BuildKeyDown(ui::VK_CONTROL)) {
        if (primary) return;
        ++MGadgetSelection::OperationCounter();
        if (!selected) {
            // Every other frame lets go; no click of theirs did it.
            each_other([](MeGadget& g) {
                g.View()->SetSelectionState(false, false, 0xFFFF);
                return false;
            });
        } else {
            // The primary mark moves here from the gadget that had it.
            each_other([](MeGadget& g) {
                if ((g.BuildBits() & kBuildCurrent) == 0) return false;
                g.View()->SetSelectionState(true, false, 0);
                return true;
            });
        }
        SetSelectionState(true, true, key);
        return;
    }
    ++MGadgetSelection::OperationCounter();
    if (selected) {
        SetSelectionState(false, false, key);
        if (primary) {
            // The primary mark goes to the first other selected gadget in
            // the view's order of its windows, from the top.
            ui::Ui& u = Ui();
            const ui::Hwnd view = frame_ != ui::kNoWindow ? u.get_parent(frame_) : ui::kNoWindow;
            for (ui::Hwnd h : view != ui::kNoWindow ? u.children(view) : std::vector<ui::Hwnd>{}) {
                const MElementRef ref = LookupWindowRef(h);
                if (ref == self || !ref.IsGadget() || ref.GetParentRef() != Table().parent) continue;
                auto* g = dynamic_cast<MeGadget*>(ref.GetEntity());
                if (g == nullptr || g->View() == nullptr || (g->BuildBits() & kBuildSelected) == 0) continue;
                g->View()->SetSelectionState(true, true, 0);
                break;
            }
        }
        return;
    }
    bool any_primary = false;
    each_other([&](MeGadget& g) { return any_primary = (g.BuildBits() & kBuildCurrent) != 0; });
    SetSelectionState(true, !any_primary, key);
}

bool MpGadget::TargetMode() {
    const MElementRef window = Table().parent;
    if (!window.IsValid()) return false;
    MAttrTbl& t = window.GetEntity()->Table();
    return t.Present(kw::ZBLDMODE) && t.Text(kw::ZBLDMODE) == "TARGET";
}

bool MpGadget::LeftOutByTargetMode() { return TargetMode() && (Gadget().BuildBits() & kBuildTarget) == 0; }

// ---- the pointer on the frame --------------------------------------------------------------

bool MpGadget::OnFrameMouse(std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::Ui& u = Ui();
    if (message == ui::WM_SETCURSOR) return OnFrameCursor();
    const ui::Point p{ui::low_word_signed(l), ui::high_word_signed(l)};
    const int number = BuildButtonNumber(message);
    if (message != ui::WM_MOUSEMOVE && number < 0) return false;
    if (hwnd_ == ui::kNoWindow || frame_ == ui::kNoWindow) return false;
    const ui::Hwnd view = u.get_parent(frame_);
    const ui::Rect at = u.get_window_rect_in_parent(frame_);
    const ui::Point in_view{p.x + at.left, p.y + at.top};
    // The gadget's own pointer events count from its control's corner.
    const int gx = p.x - kBuildMargin, gy = p.y - kBuildMargin;
    const MElementRef self = Self();
    const bool left_out = LeftOutByTargetMode();
    auto* window = dynamic_cast<MpAppWin*>(WindowPresentation());
    auto* entity = dynamic_cast<MeAppWin*>(Table().parent.GetEntity());
    auto build_view = [&] {
        return BuildView{Table().parent, entity ? &entity->Collections().Selection() : nullptr,
                         window ? window->Grid() : ui::Size{}, entity ? entity->GridFlags() : std::uint8_t(0),
                         view};
    };

    if (message == ui::WM_MOUSEMOVE) {
        if (size_drag_)
            static_cast<SizeDrag&>(*size_drag_).TrackTo(in_view);
        else
            BuildDragMove(in_view);
        if (self.IsValid() && !left_out) FirePointerMove(std::uint32_t(w), gx, gy);
        return true;
    }
    const std::uint32_t down = BuildButtonDown(message);
    const bool is_down = down == ui::WM_LBUTTONDOWN || down == ui::WM_RBUTTONDOWN || down == ui::WM_MBUTTONDOWN;
    const std::uint8_t bits = Gadget().BuildBits();
    const ui::Rect frame = u.get_client_rect(frame_);
    const int hit = BuildHandles(ui::Size{frame.width(), frame.height()}, bits)
                        .HitTest(p, frame_selected_, frame_primary_);
    if (!is_down) {
        if (size_drag_ && static_cast<SizeDrag&>(*size_drag_).up == message)
            EndSizeDrag(true);
        else
            BuildDragButtonUp(message);
        if (self.IsValid() && !left_out) FirePointerButton(kButtonBits[number], std::uint32_t(w), gx, gy, true, frame_);
        return true;
    }
    // The ring of a frame that is not selected is the view's.
    if (hit == kHitTransparent) {
        u.send_message(view, message, w, ui::make_lparam(in_view.x, in_view.y));
        return true;
    }
    if (!left_out) FirePointerButton(kButtonBits[number], std::uint32_t(w), gx, gy, false, frame_);
    if (!self.IsValid() || size_drag_ || CurrentBuildDrag() != nullptr) return true;
    if ((bits & kBuildOn) == 0 || left_out) {
        u.backend().beep();
        return true;
    }
    // Target mode: a band inside the TARGET gadget, for the window's ZTRACK.
    if (TargetMode()) {
        StartTargetTrack(build_view(), down, in_view, u.get_window_rect_in_parent(hwnd_), frame_);
        return true;
    }
    if (hit >= kHitLeft && hit <= kHitBottomRight) {
        // A handle of the primary gadget: a size drag, on the grid when the
        // window snaps sizes.
        ui::Size grid;
        if (window && entity && (entity->GridFlags() & MeAppWin::kSnapSize)) grid = window->Grid();
        ++MGadgetSelection::OperationCounter();
        size_drag_ = std::make_unique<SizeDrag>(u.get_window_rect_in_parent(hwnd_), hit, u.get_client_rect(view),
                                                grid, view, down);
        CurrentBuildDrag() = size_drag_.get();
        u.set_capture(frame_);
        return true;
    }
    OnFrameSelect(std::uint32_t(BuildButtonKey(number)));
    if (!self.IsValid()) return true;
    const std::uint8_t now = Gadget().BuildBits();
    if ((now & kBuildSelected) && (now & kBuildMove) && CurrentBuildDrag() == nullptr)
        StartGroupMove(build_view(), down, in_view, frame_);
    return true;
}

// The pointer over the frame: "no" over a gadget target mode leaves out;
// over the selected gadget the shape of the handle under it (the body's
// when it is not the primary one), the move shape over its body only when
// it may be moved; the default elsewhere.
bool MpGadget::OnFrameCursor() {
    if (hwnd_ == ui::kNoWindow || frame_ == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    ui::Ui::Cursor shape = ui::Ui::Cursor::arrow;
    const std::uint8_t bits = Gadget().BuildBits();
    if (LeftOutByTargetMode()) {
        shape = ui::Ui::Cursor::no;
    } else if (frame_selected_) {
        const ui::Rect frame = u.get_client_rect(frame_);
        const int hit = BuildHandles(ui::Size{frame.width(), frame.height()}, bits)
                            .HitTest(u.screen_to_client(frame_, u.cursor_pos()), true, frame_primary_);
        if (hit >= kHitLeft && hit <= kHitBottomRight)
            shape = shape_of(hit);
        else if ((bits & kBuildMove) != 0)
            shape = ui::Ui::Cursor::size_all;
    }
    if (u.get_window_cursor(frame_) != shape) u.set_window_cursor(frame_, shape);
    return true;
}

void MpGadget::EndSizeDrag(bool apply) {
    if (!size_drag_) return;
    const std::unique_ptr<BuildDrag> owned = std::move(size_drag_);
    auto& drag = static_cast<SizeDrag&>(*owned);
    if (CurrentBuildDrag() == owned.get()) CurrentBuildDrag() = nullptr;
    if (frame_ != ui::kNoWindow && Ui().get_capture() == frame_) Ui().release_capture();
    drag.feedback.Show({});
    if (apply && drag.tracker.Changed() && !drag.tracker.Cancelled()) ApplyBuildRect(drag.tracker.Rect());
}

// ---- what the frame shows ------------------------------------------------------------------

void MpGadget::PaintFrame(ui::Canvas& c) {
    const ui::Rect r = Ui().get_client_rect(frame_);
    // The frame is transparent: only the selection shows, the control
    // shows through inside.
    c.clear_rect(r);
    if (!frame_selected_) return;
    const ui::Colour ink{0, 0, 128}, paper{255, 255, 255};
    // The border: four bands 4 pixels wide, 5 pixels around the control,
    // hatched.
    const ui::Rect border{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    const ui::Rect bands[4] = {{border.left, border.top, border.right, border.top + 4},
                               {border.left, border.bottom - 4, border.right, border.bottom},
                               {border.left, border.top + 4, border.left + 4, border.bottom - 4},
                               {border.right - 4, border.top + 4, border.right, border.bottom - 4}};
    for (const ui::Rect& band : bands) {
        if (band.empty()) continue;
        // Diagonal hatching: every other pixel of each row, shifted a pixel
        // a row.
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = band.left + ((y + band.left) & 1); x < band.right; x += 2)
                c.fill_rect(ui::Rect{x, y, x + 1, y + 1}, ink);
    }
    if (!frame_primary_) return;
    const BuildHandles handles(ui::Size{r.width(), r.height()}, Gadget().BuildBits());
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t bit = 1u << i;
        if ((handles.visible & bit) == 0) continue;
        const ui::Rect h{handles.at[i].x, handles.at[i].y, handles.at[i].x + kBuildMargin,
                         handles.at[i].y + kBuildMargin};
        if (handles.hollow & bit) {
            c.fill_rect(h, paper);
            c.frame_rect(h, ink);
        } else {
            c.fill_rect(h, ink);
        }
    }
}

void MpGadget::PlaceFrameInZOrder() {
    if (frame_ == ui::kNoWindow || hwnd_ == ui::kNoWindow) return;
    ui::Ui& u = Ui();
    const std::uint32_t flags = ui::SWP_NOSIZE | ui::SWP_NOMOVE | ui::SWP_NOACTIVATE;
    if (frame_primary_) {
        u.set_window_pos(frame_, ui::HWND_TOP, ui::Rect{}, flags);
        return;
    }
    // Right above the gadget: after the window that precedes it (on top
    // when none does), unless it is that window already.
    const std::vector<ui::Hwnd> siblings = u.children(u.get_parent(hwnd_));
    const auto it = std::find(siblings.begin(), siblings.end(), hwnd_);
    if (it == siblings.end()) return;
    const ui::Hwnd before = it == siblings.begin() ? ui::kNoWindow : *(it - 1);
    if (before == frame_) return;
    u.set_window_pos(frame_, before == ui::kNoWindow ? ui::HWND_TOP : before, ui::Rect{}, flags);
}

}  // namespace zvk::mw

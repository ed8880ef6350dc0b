// The keys and the pointer of a view in build mode, the drags of the view
// and what they show.
#include "mwapi/windows/build_view.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/app_window.h"
#include "mwapi/model/collections.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/notification.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/values/keys.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/build_tracker.h"
#include "mwapi/windows/presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "mwapi/windows/window_events.h"
#include "platform/ui/draw.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

// Turns the keys and mouse buttons of a view in build mode into selecting, moving and sizing
// gadgets. A button press starts a ViewDrag, either a GroupMove or a Band; pointer moves go to its
// TrackTo, and the matching button up ends it through finish, which applies the result. running()
// owns that drag while CurrentBuildDrag() points to it, and both must be set and cleared together.
// While a drag runs, BuildViewKey hands it every key; otherwise the arrows act on the selection
// directly. BuildFeedback draws the outlines in an overlay window, so no gadget moves before the
// drag is finished.
int BuildButtonNumber(std::uint32_t message) {
    switch (message) {
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK:
    case ui::WM_LBUTTONUP: return 0;
    case ui::WM_MBUTTONDOWN:
    case ui::WM_MBUTTONDBLCLK:
    case ui::WM_MBUTTONUP: return 1;
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONDBLCLK:
    case ui::WM_RBUTTONUP: return 2;
    default: return -1;
    }
}

// The second press of a double click arrives as its own message; mapping it to the plain press
// lets it start a drag like the first. Other messages pass through unchanged.
std::uint32_t BuildButtonDown(std::uint32_t message) {
    switch (message) {
    case ui::WM_LBUTTONDBLCLK: return ui::WM_LBUTTONDOWN;
    case ui::WM_MBUTTONDBLCLK: return ui::WM_MBUTTONDOWN;
    case ui::WM_RBUTTONDBLCLK: return ui::WM_RBUTTONDOWN;
    default: return message;
    }
}

// The high bit of the key state says the key is down; the low bit is the toggle state and must be
// masked out.
bool BuildKeyDown(std::uint32_t vk) { return (MwUi().get_key_state(vk) & 0x8000) != 0; }

// The modifiers are read at the time of the call, so a drag that asks when it finishes reports
// those held at the release, not at the press. A negative number counts as the left button.
int BuildButtonKey(int number) {
    return button_from_event(number < 0 ? 0 : number, BuildKeyDown(ui::VK_MENU), BuildKeyDown(ui::VK_CONTROL),
                             BuildKeyDown(ui::VK_SHIFT))
        .code;
}

namespace {

bool is_arrow(std::uint32_t key) {
    return key == ui::VK_LEFT || key == ui::VK_RIGHT || key == ui::VK_UP || key == ui::VK_DOWN;
}

// Null when the reference is no gadget or the gadget has no view, so callers can skip gadgets that
// have gone.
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
    // The list holds three windows for each gadget: frame, control and title. Starting at 1 picks
    // the controls, whose positions define the group's corner.
    for (std::size_t i = 1; i < list.move_list.size(); i += 3) {
        const ui::Rect r = u.get_window_rect_in_parent(list.move_list[i]);
        corner = ui::Point{std::min(corner.x, r.left), std::min(corner.y, r.top)};
    }
    const bool snap = (view.grid_flags & MeAppWin::kSnapPos) != 0;
    // The tracker serves here as a calculator for a single step. A corner at 13 on a grid of 8
    // moved right aims at 21 and lands on 24, so every gadget moves by 11 and their distances to
    // each other stay the same.
    BuildMoveTracker tracker(corner, snap ? view.grid : ui::Size{});
    if (!tracker.OnKey(key, ctrl, shift) || tracker.Cancelled()) return;
    const ui::Point d = tracker.Delta();
    // Happens, for example, when the corner is already at the left border and the key is the left
    // arrow; then no operation is counted either.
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
    // Comes before the other keys so that Esc cancels the drag instead of clearing the selection.
    // The key counts as used even if the drag has no use for it.
    if (BuildDrag* drag = CurrentBuildDrag()) {
        drag->OnKey(key, (u.get_key_state(ui::VK_CONTROL) & 0x8000) != 0,
                    (u.get_key_state(ui::VK_SHIFT) & 0x8000) != 0);
        return true;
    }
    if (key == ui::VK_ESCAPE && !alt) {
        view.selection->DeselectAll();
        return true;
    }
    // Without a selection the arrows are reported as unused, so the caller can treat them as
    // ordinary keys.
    if (!is_arrow(key) || view.selection->Count() == 0) return false;
    const bool ctrl = (u.get_key_state(ui::VK_CONTROL) & 0x8000) != 0;
    const bool shift = (u.get_key_state(ui::VK_SHIFT) & 0x8000) != 0;
    if (alt) {
        // The primary gadget is sized from its bottom-right corner.
        MGadgetView* g = view_of(view.selection->GetCurrent());
        if (g == nullptr) return true;
        // Sizing follows its own snap flag, apart from the one for positions; a step of 0 means no
        // grid.
        const bool snap = (view.grid_flags & MeAppWin::kSnapSize) != 0;
        g->SizeByKey(key, ctrl, shift, snap ? view.grid.cx : 0, snap ? view.grid.cy : 0);
        return true;
    }
    move_group(view, key, ctrl, shift);
    return true;
}

// ---- what the drags show ----------------------------------------------------------------

namespace {

// An outline that shows on any background: dark outside, light inside.
void outline(ui::Canvas& c, ui::Rect r) {
    c.frame_rect(r, ui::Colour{0, 0, 0});
    const ui::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // A rectangle up to two units wide or high has no room for the light line and shows only the
    // dark one.
    if (!inner.empty()) c.frame_rect(inner, ui::Colour{255, 255, 255});
}

}  // namespace

BuildFeedback::~BuildFeedback() {
    ui::Ui& u = MwUi();
    // The overlay is a child of the view and may already have been destroyed with it.
    if (overlay_ != ui::kNoWindow && u.is_window(overlay_)) {
        // The procedure holds a pointer to this object, so it is taken away before the window is
        // destroyed; otherwise the messages of the destruction would still reach it.
        u.set_window_proc(overlay_, {});
        u.destroy_window(overlay_);
    }
}

void BuildFeedback::Show(std::vector<ui::Rect> rects) {
    ui::Ui& u = MwUi();
    // Pointer moves that lead to the same rectangles cause no repaint.
    if (rects == rects_) return;
    rects_ = std::move(rects);
    if (overlay_ == ui::kNoWindow) {
        // The overlay is created only when there is something to show. Later calls reuse it, and
        // an empty list then just clears it at the next paint.
        if (rects_.empty() || !u.is_window(view_)) return;
        // Above every gadget and frame, taking no input: the pointer goes
        // on to the window that holds it.
        ui::CreateParams p;
        p.parent = view_;
        p.style = ui::WS_CHILD | ui::WS_DISABLED;
        p.ex_style = ui::WS_EX_TRANSPARENT;
        // Reads rects_ at paint time, so Show only has to store the new list and invalidate.
        // Because it captures this, the object must not be moved or copied while the overlay
        // exists.
        p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) -> ui::LResult {
            // Claims the background as erased, so that nothing is filled over the gadgets beneath.
            if (m == ui::WM_ERASEBKGND) return 1;
            if (m != ui::WM_PAINT) return MwUi().def_window_proc(h, m, w, l);
            ui::Ui& ui = MwUi();
            ui.begin_paint(h);
            if (ui::Canvas* c = ui.canvas(h)) {
                // Removes the outlines of the previous paint before the present ones are drawn.
                c->clear_rect(ui.get_client_rect(h));
                for (const ui::Rect& r : rects_) outline(*c, r);
            }
            ui.end_paint(h);
            return 0;
        };
        overlay_ = u.create_window(p);
        // Without an overlay the drag still works, only unseen; a later call with other rectangles
        // tries again.
        if (overlay_ == ui::kNoWindow) return;
        u.set_window_pos(overlay_, ui::HWND_TOP, u.get_client_rect(view_), ui::SWP_NOACTIVATE | ui::SWP_SHOWWINDOW);
    }
    u.invalidate_rect(overlay_, nullptr, false);
}

void PaintBuildGrid(ui::Canvas& canvas, ui::Rect client, ui::Size grid) {
    // A step of 0 would divide by zero in the modulo below, and a negative one would keep the
    // loops from advancing.
    if (grid.cx <= 0 || grid.cy <= 0) return;
    // Starts at the first grid line after the top edge: with a step of 8, a top of 0 gives 8 and a
    // top of 10 gives 10 - 2 + 8 = 16. The dots are inverted pixels, so painting them twice over
    // the same background removes them.
    for (int y = client.top - client.top % grid.cy + grid.cy; y < client.bottom; y += grid.cy)
        for (int x = client.left - client.left % grid.cx + grid.cx; x < client.right; x += grid.cx)
            canvas.invert_rect(ui::Rect{x, y, x + 1, y + 1});
}

// ---- the drags of the view ----------------------------------------------------------------

namespace {

constexpr std::uintptr_t kMoveTimer = 0xD0D0;

// In the Windows message numbers each button's up follows its down, as 0x0201 and 0x0202 for the
// left. This does not hold for double clicks, where 0x0203 + 1 is the right button's down, so
// those must go through BuildButtonDown first.
std::uint32_t up_of(std::uint32_t down) { return down + 1; }

// Right and bottom lie outside the rectangle, so the last allowed pixel is one less. An empty
// rectangle sets no limit.
ui::Point clamp_to(ui::Point p, ui::Rect r) {
    if (r.empty()) return p;
    return ui::Point{std::clamp(p.x, r.left, r.right - 1), std::clamp(p.y, r.top, r.bottom - 1)};
}

// A drag of the view: the one that runs, owned here.
class ViewDrag : public BuildDrag {
  public:
    ViewDrag(ui::Hwnd view, std::uint32_t down, ui::Hwnd capture)
        : view_(view), up_(up_of(down)), capture_(capture), feedback_(view) {}
    ~ViewDrag() override {
        ui::Ui& u = MwUi();
        // Released only while it is still this drag's, so a capture that another window has taken
        // since is left alone.
        if (capture_ != ui::kNoWindow && u.get_capture() == capture_) u.release_capture();
    }
    virtual void TrackTo(ui::Point p) = 0;
    // The button went up: what the drag did is applied.
    virtual void Finish() = 0;
    ui::Hwnd View() const { return view_; }
    ui::Hwnd Capture() const { return capture_; }
    std::uint32_t Up() const { return up_; }

  protected:
    ui::Hwnd view_;
    std::uint32_t up_;
    ui::Hwnd capture_;
    BuildFeedback feedback_;
};

std::unique_ptr<ViewDrag>& running() {
    static std::unique_ptr<ViewDrag> drag;
    return drag;
}

void start(std::unique_ptr<ViewDrag> drag) {
    // The raw pointer must be read before the move, which leaves drag empty. Callers make sure
    // beforehand that no other drag is registered.
    CurrentBuildDrag() = drag.get();
    running() = std::move(drag);
}

// Ends the running drag; it is gone before what it did is applied, so the
// callbacks of its events find no drag.
void finish(bool apply) {
    // Empties running() at once, so a nested call to finish returns without effect. The object
    // itself lives to the end of this function, so the capture and the outlines go only after
    // Finish.
    std::unique_ptr<ViewDrag> drag = std::move(running());
    if (!drag) return;
    // The slot can also hold a drag that is not owned here, and that one must stay.
    if (CurrentBuildDrag() == drag.get()) CurrentBuildDrag() = nullptr;
    if (apply) drag->Finish();
}

// The selected group follows the pointer.
class GroupMove : public ViewDrag {
  public:
    GroupMove(const BuildView& view, std::uint32_t down, ui::Point p, ui::Hwnd capture)
        : ViewDrag(view.hwnd, down, capture), window_(view.window), button_(BuildButtonNumber(down)) {
        ui::Ui& u = MwUi();
        MBldMoveNotification list;
        NotifyGadgets(view.window, list);
        ui::Point corner{INT_MAX, INT_MAX};
        // The bound i + 2 makes sure that a whole triple is there before its control and title are
        // read.
        for (std::size_t i = 0; i + 2 < list.move_list.size(); i += 3) {
            Item item{list.move_list[i], u.get_window_rect_in_parent(list.move_list[i + 1]), ui::Rect{}};
            if (list.move_list[i + 2] != ui::kNoWindow) item.title = u.get_window_rect_in_parent(list.move_list[i + 2]);
            corner = ui::Point{std::min(corner.x, item.control.left), std::min(corner.y, item.control.top)};
            items_.push_back(item);
        }
        // With no gadgets the corner would still be INT_MAX and the offset computed from it could
        // overflow; the pointer gives an offset of 0.
        if (items_.empty()) corner = p;
        const bool snap = (view.grid_flags & MeAppWin::kSnapPos) != 0;
        // The offset keeps the grabbed spot under the pointer: with the corner at 40 and the press
        // at 52 it is -12.
        tracker_ = std::make_unique<BuildMoveTracker>(corner, snap ? view.grid : ui::Size{},
                                                      ui::Point{corner.x - p.x, corner.y - p.y});
        start_ = corner;
        ++MGadgetSelection::OperationCounter();
        // A press that is only a click moves nothing: the moves count once
        // half the double-click time has passed.
        u.set_timer(view_, kMoveTimer, ui::Ui::kDoubleClickTime / 2,
                    [](ui::Hwnd h, std::uint32_t, std::uintptr_t id, std::uint32_t) {
                        MwUi().kill_timer(h, id);
                        // The callback holds no pointer to the drag, since that may have ended. It
                        // looks up the one that runs now and ignores it if it is a Band.
                        if (auto* move = dynamic_cast<GroupMove*>(running().get())) move->Begin();
                    });
        if (capture_ != ui::kNoWindow) u.set_capture(capture_);
    }
    // A short click ends the drag before the timer fires, so the timer has to be stopped here.
    ~GroupMove() override { MwUi().kill_timer(view_, kMoveTimer); }

    void Begin() {
        begun_ = true;
        // Catches up with the last pointer position that arrived during the wait, so the outline
        // appears without another pointer move.
        if (pending_) TrackTo(pending_at_);
    }
    void TrackTo(ui::Point p) override {
        // The pointer is held inside the view while the button is down.
        p = clamp_to(p, MwUi().get_client_rect(view_));
        if (!begun_) {
            pending_ = true;
            pending_at_ = p;
            return;
        }
        tracker_->TrackTo(p);
        Draw();
    }
    bool OnKey(std::uint32_t key, bool ctrl, bool shift) override {
        if (!tracker_->OnKey(key, ctrl, shift)) return false;
        // A key shows intent at once, so the wait that tells a click from a drag is over.
        begun_ = true;
        Draw();
        return true;
    }
    void Finish() override {
        // Nothing drawn means that neither the timer nor a key began the move, so the press was
        // only a click.
        if (!drawn_ || tracker_->Cancelled()) return;
        const ui::Point c = tracker_->Corner();
        const int dx = c.x - start_.x, dy = c.y - start_.y;
        if (dx == 0 && dy == 0) return;
        // Set only around the loop and put back to its default afterwards, so a later move by the
        // arrow keys is not reported as caused by a button.
        CurrentMoveCause() = BuildMoveCause{BuildButtonKey(button_), PointerButtonsDown()};
        // Each gadget is looked up again by its frame: a callback of an
        // earlier gadget's ZGMOVE runs only later, but a gadget may have
        // gone with its window meanwhile.
        for (const Item& item : items_)
            if (MGadgetView* g = view_of(LookupWindowRef(item.frame))) g->MoveInBuildMode(dx, dy);
        CurrentMoveCause() = BuildMoveCause{};
    }

  private:
    // The rectangles are those at the start of the drag; outlines are shifted from them by the
    // total distance, so rounding by the grid does not add up. The frame is the key for finding
    // the gadget again.
    struct Item {
        ui::Hwnd frame;
        ui::Rect control, title;
    };
    void Draw() {
        if (tracker_->Cancelled()) {
            feedback_.Show({});
            return;
        }
        const ui::Point c = tracker_->Corner();
        // The first call draws even if the corner has not moved, which also sets drawn_; Finish
        // therefore checks the distance as well.
        if (drawn_ && c == shown_) return;
        shown_ = c;
        drawn_ = true;
        const int dx = c.x - start_.x, dy = c.y - start_.y;
        std::vector<ui::Rect> rects;
        for (const Item& item : items_) {
            rects.push_back(item.control.offset(dx, dy));
            if (!item.title.empty()) rects.push_back(item.title.offset(dx, dy));
        }
        feedback_.Show(std::move(rects));
    }
    MElementRef window_;
    int button_;
    std::vector<Item> items_;
    std::unique_ptr<BuildMoveTracker> tracker_;
    ui::Point start_, shown_, pending_at_;
    bool begun_ = false, pending_ = false, drawn_ = false;
};

// Selects the gadgets of a window that lie wholly inside a rectangle: the
// first in name order becomes primary when none is.
void select_inside(MElementRef window, ui::Rect band, std::uint32_t key) {
    const MElementList gadgets = GadgetsOf(window);
    for (std::size_t i = 0; i < gadgets.Count(); ++i) {
        const MElementRef ref = gadgets.At(i);
        auto* g = dynamic_cast<MeGadget*>(ref.GetEntity());
        if (g == nullptr || g->View() == nullptr || !g->UnderBuildMode() || (g->BuildBits() & kBuildOn) == 0)
            continue;
        // The title counts as part of the gadget. Touching edges are inside: in a band that ends
        // at 48, a gadget that ends at 48 is selected and one that ends at 49 is not.
        const MGadgetRect r = g->View()->RectWithTitle();
        if (r.Empty() || r.left < band.left || r.top < band.top || r.right > band.right || r.bottom > band.bottom)
            continue;
        auto* w = dynamic_cast<MeAppWin*>(window.GetEntity());
        // Asked again for each gadget, because selecting the previous one may have made it
        // primary.
        const bool none_primary = w == nullptr || !w->Collections().Selection().GetCurrent().IsValid();
        g->View()->SetSelectionState(true, none_primary, key);
    }
}

// ZTRACK of a window: the band's place and size in the window's UNITS.
void fire_track(MElementRef window, ui::Rect band, int button) {
    MpWindow* w = WindowPresentation(window);
    MEventList* list = w ? w->Events() : nullptr;
    // Checked again at the end of the drag although may_track allowed its start, since the
    // window's events can change in between.
    if (!EventFiringFlag() || list == nullptr) return;
    MESpec* spec = list->FindSpec(kw::ZTRACK);
    if (spec == nullptr || !spec->CanFire()) return;
    auto event = NewWindowEvent(*spec, list->Build() ? kClassZBuild : kClassWindow, window);
    const UnitMetrics metrics = w->Metrics(nullptr);
    // Position and size are two separate attributes: a band from (8, 16) to (48, 40) gives the
    // place 8, 16 and the size 40, 24 before conversion.
    event->SetAttr(kw::ZTRACKPOS, format_in_units(band.left, band.top, w->ElementUnits(), metrics));
    event->SetAttr(kw::ZTRACKSIZE, format_in_units(band.width(), band.height(), w->ElementUnits(), metrics));
    KeyCode k;
    k.code = std::uint16_t(BuildButtonKey(button));
    event->SetAttr(kw::PBUTTON, format_button(k));
    event->SetAttr(kw::PSTATE, format_button_state(PointerButtonsDown()));
    QueueEvent(std::move(event));
}

// Decides whether a band starts at all, so a window whose ZTRACK cannot fire gets no band and no
// selecting by one.
bool may_track(MElementRef window) {
    MpWindow* w = WindowPresentation(window);
    MEventList* list = w ? w->Events() : nullptr;
    MESpec* spec = list ? list->FindSpec(kw::ZTRACK) : nullptr;
    return spec != nullptr && spec->CanFire();
}

// The rubber band on the empty view, or, in target mode, inside a
// TARGET gadget (`target`, not empty): the pointer is held inside it.
class Band : public ViewDrag {
  public:
    Band(const BuildView& view, std::uint32_t down, ui::Point p, ui::Rect target = {},
         ui::Hwnd capture = ui::kNoWindow)
        : ViewDrag(view.hwnd, down, capture != ui::kNoWindow ? capture : view.hwnd),
          window_(view.window),
          button_(BuildButtonNumber(down)),
          target_(target),
          tracker_(clamp_to(p, target), (view.grid_flags & MeAppWin::kSnapPos) ? view.grid : ui::Size{},
                   (view.grid_flags & MeAppWin::kSnapSize) ? view.grid : ui::Size{}) {
        MwUi().set_capture(capture_);
    }
    void TrackTo(ui::Point p) override {
        // Without a target the limit is the view's client area, read anew each time because the
        // view may change size during the drag.
        tracker_.TrackTo(clamp_to(p, target_.empty() ? MwUi().get_client_rect(view_) : target_));
        Draw();
    }
    bool OnKey(std::uint32_t key, bool ctrl, bool shift) override {
        if (!tracker_.OnKey(key, ctrl, shift)) return false;
        Draw();
        return true;
    }
    void Finish() override {
        const ui::Rect band = tracker_.Rect();
        // A press without a real drag leaves an empty band, which neither selects nor fires.
        if (tracker_.Cancelled() || band.empty()) return;
        // A band inside a target only reports its rectangle. On the view the gadgets are selected
        // before ZTRACK is queued, so its callback finds the new selection.
        if (target_.empty()) select_inside(window_, band, std::uint32_t(BuildButtonKey(button_)));
        if (window_.IsValid()) fire_track(window_, band, button_);
    }

  private:
    void Draw() {
        const ui::Rect r = tracker_.Rect();
        if (tracker_.Cancelled() || r.empty())
            feedback_.Show({});
        else
            feedback_.Show({r});
    }
    MElementRef window_;
    int button_;
    ui::Rect target_;
    BuildBandTracker tracker_;
};

}  // namespace

void BuildViewButtonDown(const BuildView& view, std::uint32_t down, ui::Point p) {
    if (view.selection == nullptr || BuildButtonNumber(down) < 0) return;
    ++MGadgetSelection::OperationCounter();
    // Any press on the empty view clears the selection, even if no band can start.
    view.selection->DeselectAll();
    if (CurrentBuildDrag() != nullptr || !may_track(view.window)) return;
    try {
        // If the allocation fails, the exception leaves before start runs, so running() and
        // CurrentBuildDrag() stay empty.
        start(std::make_unique<Band>(view, down, p));
    } catch (const std::bad_alloc&) {
        // No memory: no band.
    }
}

void StartGroupMove(const BuildView& view, std::uint32_t down, ui::Point p, ui::Hwnd capture) {
    if (CurrentBuildDrag() != nullptr || BuildButtonNumber(down) < 0) return;
    try {
        start(std::make_unique<GroupMove>(view, down, p, capture));
    } catch (const std::bad_alloc&) {
        // No memory: the click moves nothing.
    }
}

// True only if a band now runs; on false nothing has been started and the press is still the
// caller's to handle.
bool StartTargetTrack(const BuildView& view, std::uint32_t down, ui::Point p, ui::Rect target, ui::Hwnd capture) {
    if (CurrentBuildDrag() != nullptr || BuildButtonNumber(down) < 0 || target.empty() || !may_track(view.window))
        return false;
    try {
        start(std::make_unique<Band>(view, down, p, target, capture));
    } catch (const std::bad_alloc&) {
        return false;  // no memory: no band
    }
    return true;
}

bool BuildDragMove(ui::Point p) {
    if (!running()) return false;
    running()->TrackTo(p);
    return true;
}

bool BuildDragButtonUp(std::uint32_t up) {
    // The release of another button is not used and the drag goes on. A drag cancelled by Esc also
    // stays until its own button goes up, and its Finish then applies nothing.
    if (!running() || running()->Up() != up) return false;
    finish(true);
    return true;
}

void CancelBuildViewDrag(ui::Hwnd hwnd) {
    // Matches the window in either role, as the capture may belong to another window than the
    // view. The drag ends without its result being applied.
    if (running() && (running()->View() == hwnd || running()->Capture() == hwnd)) finish(false);
}

}  // namespace zvk::mw

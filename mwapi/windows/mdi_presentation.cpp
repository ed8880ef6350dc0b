// The MDI frame's and the MDI child's presentations.
#include "mwapi/windows/mdi_presentation.h"

#include <algorithm>
#include <cmath>

#include "mwapi/model/display.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/images.h"
#include "platform/ui/menus.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/window_events.h"
#include "mwapi/windows/window_images.h"

namespace zvk::mw {

namespace {

const SystemColors kSystemColors = {0x000000, 0xFFFFFF, 0xF0F0F0, 0xC8C8C8};

ui::Colour colour_of(std::string_view text, ColorRole role) {
    Color c;
    if (parse_color(text, c) != status::ok) c = Color{};
    const std::uint32_t bgr = color_to_rgb(c, role, kSystemColors);
    return ui::Colour{std::uint8_t(bgr & 0xFF), std::uint8_t((bgr >> 8) & 0xFF), std::uint8_t((bgr >> 16) & 0xFF)};
}

bool key_down(ui::Ui& ui, std::uint32_t vk) { return (ui.get_key_state(vk) & 0x8000) != 0; }

constexpr std::uint32_t kVkF4 = ui::VK_F1 + 3, kVkF5 = ui::VK_F1 + 4, kVkF6 = ui::VK_F1 + 5;
// The client area's own message: the active child takes the keyboard
// (FocusActiveChildLater).
constexpr std::uint32_t kFocusActiveChild = ui::WM_USER + 0x202;

// SIZE, SIZEWIN, SIZEMIN or POS of an element in pixels; false when the
// value is absent or cannot be read.
bool device_value(MpSized& p, int id, ui::Point now, ui::Point* out) {
    MAttrTbl& t = p.Table();
    if (!t.Present(id)) return false;
    UnitValue v;
    const status s = id == kw::POS ? parse_position(t.Text(id), v, MeDisplay::OemMode())
                                   : parse_size(t.Text(id), v, MeDisplay::OemMode());
    if (s != status::ok) return false;
    const DevicePoint d =
        to_device(effective_units(v, p.ElementUnits()), v.parts, v.first, v.second, p.Metrics(nullptr),
                  DevicePoint{now.x, now.y});
    *out = ui::Point{d.x, d.y};
    return true;
}

// The common attributes of both window types: caption, sizes, position,
// icon and pointer.  False after recording an error.
bool realize_geometry(MpWindow& p, bool create) {
    MAttrTbl& t = p.Table();
    ui::Ui& ui = p.Ui();
    bool ok = true;
    for (int id : {kw::SIZE, kw::SIZEWIN}) {
        if (!t.Value(id).TakeChanged() && !create) continue;
        // SIZE is the size of what a frame's bars leave, SIZEWIN the whole
        // window's.
        FrameBars* bars = id == kw::SIZE ? dynamic_cast<FrameBars*>(&p) : nullptr;
        // An MDI child's SIZEWIN also counts the frame its area draws round
        // it, as it reads: the child's own window gets what that leaves.
        ui::Rect frame{};
        if (id == kw::SIZEWIN)
            if (auto* child = dynamic_cast<MpMDIChild*>(&p)) frame = child->FrameMargins();
        const ui::Size extra{frame.left + frame.right, frame.top + frame.bottom};
        const ui::Size inner = bars ? bars->ViewSize() : p.GetSize();
        ui::Point d;
        if (!device_value(p, id, ui::Point{inner.cx + extra.cx, inner.cy + extra.cy}, &d)) continue;
        const ui::Size want{std::max(d.x - extra.cx, 1), std::max(d.y - extra.cy, 1)};
        p.SetSize(bars ? bars->FrameSizeFor(want) : want);
    }
    if (t.Value(kw::POS).TakeChanged() || create) {
        ui::Point d;
        if (device_value(p, kw::POS, p.GetPos(), &d)) p.SetPos(d);
    }
    if (t.Value(kw::ICON).TakeChanged() && t.Present(kw::ICON)) {
        ImageSource source;
        ui::SharedImage icon;
        if (parse_icon(t.Text(kw::ICON), {}, source) != status::ok || !icon_for(source, p.IconImage(), &icon)) {
            p.Entity().SetAttrError(kw::ICON, 47);
            ok = false;
        } else if (ui.get_parent(p.Hwnd()) == ui::kNoWindow) {
            ui.set_window_icon(p.Hwnd(), icon);
        }
    }
    if (t.Value(kw::PTYPE).TakeChanged()) {
        ui::Ui::Cursor shape = ui::Ui::Cursor::arrow;
        ui::SharedImage picture;
        ImageSource source;
        if (!t.Present(kw::PTYPE)) {
            p.PointerImage().Drop();
        } else if (parse_pointer(t.Text(kw::PTYPE), {}, source) != status::ok ||
                   !pointer_for(source, p.PointerImage(), &shape, &picture)) {
            p.Entity().SetAttrError(kw::PTYPE, 47);
            p.PointerImage().Drop();
            shape = ui::Ui::Cursor::arrow;
            picture = nullptr;
            ok = false;
        }
        ui.set_window_cursor(p.Hwnd(), shape, picture);
    }
    return ok;
}

bool query_geometry(MpWindow& p, int id, ui::Size client, std::string& out) {
    ui::Point at;
    ui::Size s;
    switch (id) {
    case kw::POS:
        at = p.GetPos();
        out += format_in_units(at.x, at.y, p.ElementUnits(), p.Metrics(nullptr));
        return true;
    case kw::SIZE:
        out += format_in_units(client.cx, client.cy, p.ElementUnits(), p.Metrics(nullptr));
        return true;
    case kw::SIZEWIN:
        s = p.GetSize();
        out += format_in_units(s.cx, s.cy, p.ElementUnits(), p.Metrics(nullptr));
        return true;
    case kw::SIZEMIN: {
        // No minimum reads as the empty text.
        ui::Point d;
        if (device_value(p, kw::SIZEMIN, ui::Point{}, &d))
            out += format_in_units(d.x, d.y, p.ElementUnits(), p.Metrics(nullptr));
        return true;
    }
    default: return false;
    }
}

bool fire(MpWindow& p, MEventList* list, int id) {
    if (!EventFiringFlag()) return false;
    MESpec* spec = list ? list->FindSpec(id) : nullptr;
    if (spec == nullptr || !spec->CanFire()) return false;
    // A window's own events are of the class WINDOW, as a plain window's.
    return QueueEvent(NewWindowEvent(*spec, list->Build() ? kClassZBuild : kClassWindow, p.Self()));
}

// The gadget of a window a name names, or the first after it along the
// tab chain (NEXTG, else name order) that can take the focus; none when
// there is none.
MElementRef focusable_from(MElementRef window, const std::string& name) {
    const MElementRef start = FindGadget(window, name);
    if (!start.IsValid()) return MElementRef();
    const MElementList all = GadgetsOf(window);
    MElementRef at = start;
    for (std::size_t step = 0; step < all.Count(); ++step) {
        if (MpWindow* p = WindowPresentation(at); p && p->CanTakeFocus()) return at;
        auto* g = dynamic_cast<MeGadget*>(at.GetEntity());
        const MElementRef linked = g ? g->NextRef() : MElementRef();
        at = linked.IsGadget() ? linked : all.NextAfter(at);
        if (!at.IsValid() || at == start) break;
    }
    return MElementRef();
}

// A child being deleted has no entity to ask any more.
MpMDIChild* child_presentation(MElementRef ref) {
    if (!ref.IsValid() || ref.GetType() != etype::ZMDICHILD || ref.GetEntity() == nullptr) return nullptr;
    return dynamic_cast<MpMDIChild*>(WindowPresentation(ref));
}

}  // namespace

// ---- the frame -----------------------------------------------------------------------------

MpMDI::MpMDI(MEntity& entity) : MpWindow(entity), FrameBars(static_cast<MpWindow&>(*this)) {}

MpMDI::~MpMDI() {
    // The area's end moves the focus, and the frame's procedure still
    // hears it; by now the element is no frame to read the message pane's
    // text from.
    ending_ = true;
    // The area goes with its window, under its own procedure again.
    if (client_ != ui::kNoWindow && Ui().is_window(client_)) Ui().set_window_proc(client_, area_proc_);
    area_.reset();
    if (hwnd_ != ui::kNoWindow && Ui().is_window(hwnd_)) Ui().set_window_proc(hwnd_, {});
    ModalGone();
}

MeMDI& MpMDI::Frame() { return static_cast<MeMDI&>(Entity()); }

MEventList* MpMDI::Events() { return &Frame().Events(); }

ui::Size MpMDI::ClientSize() const {
    const ui::Rect r = Ui().get_client_rect(client_);
    return ui::Size{r.width(), r.height()};
}

bool MpMDI::CreateWnd() {
    MAttrTbl& t = Table();
    std::uint32_t style = ui::WS_OVERLAPPED | ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_CLIPCHILDREN;
    // The sizing border and the maximise button with RESIZE, the minimise
    // button with ICONIFY; a modal frame has neither button (as a modal
    // plain window).
    const bool buttons = !t.Present(kw::MODAL);
    if (t.Truth(kw::RESIZE)) style |= ui::WS_THICKFRAME | (buttons ? ui::WS_MAXIMIZEBOX : 0);
    if (buttons && t.Truth(kw::ICONIFY)) style |= ui::WS_MINIMIZEBOX;
    // Made at three quarters of the screen; the first apply gives it the
    // sizes SIZE and SIZEWIN ask for, and no client area in a direction
    // neither gives.
    const ui::ScreenInfo screen = Ui().backend().screen_info();
    const int w = std::max(screen.width * 3 / 4, 1), h = std::max(screen.height * 3 / 4, 1);
    ui::CreateParams p;
    p.style = style;
    p.class_style = ui::CS_DBLCLKS;
    p.rect = ui::Rect{40, 40, 40 + w, 40 + h};
    p.text = t.Present(kw::TITLE) ? t.Text(kw::TITLE) : std::string();
    p.proc = [this](ui::Hwnd hwnd, std::uint32_t m, ui::WParam wp, ui::LParam lp) { return FrameProc(hwnd, m, wp, lp); };
    const ui::Hwnd hwnd = Ui().create_window(p);
    if (hwnd == ui::kNoWindow) return false;
    Adopt(hwnd);
    // The client area is the window layer's MDI area, under a procedure
    // of ours that hands it what ours does not take.
    area_ = ui::peer_factory_of(Ui()).mdi_area(Ui(), hwnd, kClientId, Ui().get_client_rect(hwnd));
    if (!area_) return false;
    client_ = area_->hwnd();
    area_proc_ = Ui().set_window_proc(
        client_, [this](ui::Hwnd h, std::uint32_t m, ui::WParam wp, ui::LParam lp) { return ClientProc(h, m, wp, lp); });
    // The client area is the frame's: its input is the frame's, and the
    // frame's focus rests on it.
    MapWindow(client_, Self());
    focus_hwnd_ = client_;
    return true;
}

bool MpMDI::Realize(bool create) {
    MAttrTbl& t = Table();
    if (create && !CreateWnd()) {
        Entity().SetAttrError(kw::TYPE, -1);
        return false;
    }
    const bool area_colour = t.Value(kw::ZACOLOR).TakeChanged();
    if (t.Value(kw::COLOR).TakeChanged() | t.Value(kw::BCOLOR).TakeChanged() | t.Value(kw::FCOLOR).TakeChanged() |
        area_colour)
        MarkDirty();
    // The area shows ZACOLOR where no child stands.
    if (area_colour || create)
        area_->set_colours(colour_of(std::string(), ColorRole::text),
                           colour_of(t.Present(kw::ZACOLOR) ? t.Text(kw::ZACOLOR) : std::string(),
                                     ColorRole::button_face));
    if (t.Value(kw::FFACE).TakeChanged() | t.Value(kw::FSTYLE).TakeChanged() | t.Value(kw::FSIZE).TakeChanged())
        TakeFont();
    if (t.Value(kw::TITLE).TakeChanged() | t.Value(kw::ITITLE).TakeChanged() || create) {
        const int id = placement_ == 1 && t.Present(kw::ITITLE) ? kw::ITITLE : kw::TITLE;
        Ui().set_window_text(hwnd_, t.Present(id) ? t.Text(id) : std::string());
    }
    // The bars first: SIZE is the size of the client area they leave.  The
    // toolbars made with the frame in the same command are among them.
    bool ok = UpdateStatusBar();
    if (t.Value(kw::MENUBAR).TakeChanged()) ApplyMenus();
    if (t.Value(kw::ZWINMENU).TakeChanged()) ApplyWindowMenu();
    if (!RealizeToolbars()) ok = false;
    if (!realize_geometry(*this, create)) ok = false;
    if (create) {
        // The frame has no gadgets to fit: a side of its client area that
        // neither SIZE nor SIZEWIN gave is empty.
        const int given = SidesSizeGives(t);
        ui::Size view = ViewSize();
        if ((given & UnitValue::kFirst) == 0) view.cx = 0;
        if ((given & UnitValue::kSecond) == 0) view.cy = 0;
        if (view != ViewSize()) SetSize(FrameSizeFor(view));
    }
    if (t.Value(kw::SIZEMIN).TakeChanged()) {
        ui::Point d;
        Ui().set_min_track_size(hwnd_, device_value(*this, kw::SIZEMIN, ui::Point{}, &d) ? ui::Size{d.x, d.y}
                                                                                          : ui::Size{});
    }
    LayoutBars();
    if (t.Value(kw::ZMESSAGE).TakeChanged() || create) ShowStatusMessage();
    if (t.Value(kw::ACTIVE).changed) SetEnabled(Entity().IsActive() && DisableCount() == 0);
    const bool visible_changed = t.Value(kw::VISIBLE).TakeChanged();
    const bool min_changed = t.Value(kw::MIN).TakeChanged();
    const bool zmax_changed = t.Value(kw::ZMAX).TakeChanged();
    if (create || visible_changed) {
        // Shown or hidden, and with it the modal effect; a frame made
        // while a modal window is up starts disabled.
        SetModalShown(t.Truth(kw::VISIBLE));
        // Hidden, the windows it disabled take input again before it
        // goes, so that the activation it gives up goes back to the window
        // under it (still disabled, that one would be passed over).
        if (!t.Truth(kw::VISIBLE)) ReevaluateAll();
        if (SetVisible(t.Truth(kw::VISIBLE)) && t.Truth(kw::VISIBLE)) ActivateWhenWaiting(Ui(), hwnd_);
        ReevaluateAll();
    }
    if (t.Truth(kw::VISIBLE) && (create || visible_changed || min_changed || zmax_changed)) ApplyPlacement(zmax_changed);
    if (placement_ == 0) last_client_ = GetSize();
    if ((flags_ & kRepaint) != 0 && Ui().is_window_visible(client_)) Ui().invalidate_rect(client_, nullptr, true);
    if (!RedrawIfDirty()) ok = false;
    return ok;
}

void MpMDI::Notify(MNotification& n) {
    bool on = false;
    if (EnabledFor(n, Entity().IsActive(), false, &on)) SetEnabled(on);
}

MStatusBarValue& MpMDI::StatusBarValue() { return Frame().StatusBar(); }

void MpMDI::ShowStatusMessage() {
    if (ending_) return;
    MpStatusBar* bar = StatusBarPresentation();
    if (!bar) return;
    std::string text;
    if (Ui().get_active_window() == hwnd_) {
        const MFocusPair& pair = FocusPair();
        const MElementRef active = Frame().ActiveChild();
        std::vector<MElementRef> chain;
        if (active.IsValid()) {
            if (pair.window == active && pair.gadget.IsGadget()) chain.push_back(pair.gadget);
            chain.push_back(active);
        }
        if (pair.window == Self() && pair.gadget.IsGadget()) chain.push_back(pair.gadget);
        chain.push_back(Self());
        text = FirstZMessage(std::move(chain));
    }
    bar->SetMessageText(text);
}

void MpMDI::PlaceView(ui::Rect room) {
    if (client_ == ui::kNoWindow || Ui().get_window_rect_in_parent(client_) == room) return;
    Ui().move_window(client_, room);
    for (MElementRef c : Frame().Children(false))
        if (MpMDIChild* p = child_presentation(c)) p->FollowClient();
}

bool MpMDI::QueryAttribute(int id, std::string& out) {
    if (hwnd_ == ui::kNoWindow) return false;
    return query_geometry(*this, id, ClientSize(), out);
}

bool MpMDI::FireWindowEvent(int id) { return fire(*this, Events(), id); }

void MpMDI::KeepActiveChildInFront() {
    MpMDIChild* active = child_presentation(Frame().ActiveChild());
    if (active == nullptr) return;
    Ui().set_window_pos(active->Hwnd(), ui::HWND_TOP, {}, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    if (const int n = SubWindowOf(active->Hwnd())) area_->activate(n);
}

void MpMDI::ShowActiveChild(MPresentation* before, MElementRef now, bool deleting) {
    auto* old_child = dynamic_cast<MpMDIChild*>(before);
    const ui::Hwnd focus = Ui().get_focus();
    const bool focus_here = focus == ui::kNoWindow || focus == hwnd_ || focus == client_ ||
                            (old_child && (focus == old_child->Hwnd() || Ui().is_child_of(old_child->Hwnd(), focus)));
    const bool frame_active = Ui().get_active_window() == hwnd_;
    // A child deleted with the keyboard lets go of it now, to nobody: its
    // window's end would drop it on the client area, which is the frame's
    // (its FOCUS, then its UNFOCUS as the next child takes over).  Whoever
    // takes over gets the keyboard once the program waits, so that its
    // FOCUS fires once, whether the child went in a callback or at the
    // prompt.
    if (deleting && old_child && frame_active && focus_here && focus != ui::kNoWindow && focus != hwnd_ &&
        focus != client_)
        Ui().set_focus(ui::kNoWindow);
    if (MpMDIChild* next = child_presentation(now)) {
        Ui().set_window_pos(next->Hwnd(), ui::HWND_TOP, {}, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
        if (const int n = SubWindowOf(next->Hwnd())) area_->activate(n);
        // A child active for the first time (just made) takes the focus
        // once the commands making it are done, so that NEXTG and the
        // gadgets set after the window count.  The child active by then
        // takes it: another made or activated since is not undone.
        if (frame_active && focus_here) {
            if (!deleting && old_child) old_child->RememberFocus();
            if (deleting || next->FirstActivationDue())
                FocusActiveChildLater();
            else
                next->FocusOnActivation();
        }
    } else if (frame_active && old_child && focus_here && focus != client_) {
        // No child is left to take over: the client area takes the
        // keyboard (the frame's FOCUS), at once or, for a deleted child,
        // once the program waits.
        if (deleting)
            FocusActiveChildLater();
        else
            Ui().set_focus(client_);
    }
    const MElementRef going = deleting && old_child ? old_child->Self() : MElementRef();
    ApplyMenus(going);
    RefreshWindowList(going);
    ShowStatusMessage();
}

void MpMDI::FocusActiveChildLater() {
    // A second request before the first is handled finds the keyboard
    // handed on already and does nothing.
    Ui().post_message(client_, kFocusActiveChild, 0, 0);
}

void MpMDI::FocusActiveChild() {
    if (ending_ || Ui().get_active_window() != hwnd_) return;
    // Only a focus that is the frame's to hand on: none, or on the frame,
    // its client area or a child (a gadget of the frame's toolbar keeps
    // it).
    const ui::Hwnd focus = Ui().get_focus();
    if (focus != ui::kNoWindow && focus != hwnd_ && focus != client_ && !Ui().is_child_of(client_, focus)) return;
    MpMDIChild* child = child_presentation(Frame().ActiveChild());
    if (child == nullptr) {
        // The last child went: the client area holds the keyboard.
        if (focus == ui::kNoWindow || focus == hwnd_) Ui().set_focus(client_);
        return;
    }
    if (!child->HasFocus() || child->FirstActivationDue()) child->FocusOnActivation();
}

void MpMDI::UserActivate(MElementRef child) {
    MeMDI& frame = Frame();
    const MElementRef before = frame.ActiveChild();
    if (MpMDIChild* old = before != child ? child_presentation(before) : nullptr) old->RememberFocus();
    frame.UserActivated(child);
    if (frame.ActiveChild() != child || before == child) return;
    if (MpMDIChild* p = child_presentation(child)) {
        Ui().set_window_pos(p->Hwnd(), ui::HWND_TOP, {}, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
        if (const int n = SubWindowOf(p->Hwnd()); n != 0 && area_->active() != n) area_->activate(n);
    }
    ApplyMenus();
    RefreshWindowList();
    ShowStatusMessage();
}

bool MpMDI::ActivateNext(bool previous) {
    // The children that can be the active one, front to back as the client
    // area stacks them: the user's activations bring a child to the front,
    // a step forward sends the child it leaves to the back.
    std::vector<MpMDIChild*> order;
    for (const ui::Hwnd h : Ui().children(client_)) {
        const MElementRef ref = LookupWindowRef(h);
        if (ref.GetParentRef() != Self() || !MeMDI::CanBeActive(ref)) continue;
        if (MpMDIChild* p = child_presentation(ref)) order.push_back(p);
    }
    if (order.empty()) return false;
    MpMDIChild* const current = child_presentation(Frame().ActiveChild());
    const auto at = std::find(order.begin(), order.end(), current);
    // Forward: the child right behind the active one.  Back: the hindmost
    // child comes to the front, which undoes a step forward.
    MpMDIChild* next = order.back();
    if (!previous) next = at == order.end() || at + 1 == order.end() ? order.front() : *(at + 1);
    if (next == current) return false;
    UserActivate(next->Self());
    if (Frame().ActiveChild() != next->Self()) return false;
    if (!previous && current != nullptr)
        Ui().set_window_pos(current->Hwnd(), ui::HWND_BOTTOM, {}, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    next->FocusOnActivation();
    return true;
}

void MpMDI::ActiveChildMinimised(MpMDIChild& child) {
    const bool keyboard = child.HasFocus() || Ui().get_focus() == ui::kNoWindow;
    const std::vector<MElementRef> all = Frame().Children(true);
    const auto at = std::find(all.begin(), all.end(), child.Self());
    const std::size_t from = at == all.end() ? 0 : std::size_t(at - all.begin());
    for (std::size_t step = 1; step < all.size(); ++step) {
        MpMDIChild* next = child_presentation(all[(from + step) % all.size()]);
        if (next == nullptr || next == &child || next->Placement() == 1) continue;
        UserActivate(next->Self());
        if (Frame().ActiveChild() != next->Self()) continue;
        if (Ui().get_active_window() == hwnd_) next->FocusOnActivation();
        return;
    }
    // None: the minimised child stays the active one, and the client area
    // takes the keyboard from it.
    if (keyboard && Ui().get_active_window() == hwnd_) Ui().set_focus(client_);
}

void MpMDI::CloseActive() {
    if (MpMDIChild* p = child_presentation(Frame().ActiveChild())) p->OnClose();
}

bool MpMDI::HandleFrameKey(std::uint32_t vk) {
    if (!key_down(Ui(), ui::VK_CONTROL) || key_down(Ui(), ui::VK_MENU)) return false;
    if (vk == ui::VK_TAB || vk == kVkF6) {
        ActivateNext(key_down(Ui(), ui::VK_SHIFT));
        return true;
    }
    if (vk == kVkF4) {
        CloseActive();
        return true;
    }
    // Ctrl+F5 restores the active child from its strip, the keyboard's way
    // back to a child minimised with its title bar's button; otherwise the
    // key is the program's.
    if (vk == kVkF5) {
        MpMDIChild* active = child_presentation(Frame().ActiveChild());
        if (active == nullptr || active->Placement() != 1) return false;
        active->Place(0, true);
        return true;
    }
    return false;
}

bool MpMDI::HandleFrameSysKey(std::uint32_t vk) {
    if (vk != kVkF6) return false;
    if (!key_down(Ui(), ui::VK_MENU)) return true;
    const bool back = key_down(Ui(), ui::VK_SHIFT);
    MElementList& windows = MModel::Get().Roots().windows;
    const MElementRef self = Self();
    for (MElementRef at = back ? windows.PrevBefore(self) : windows.NextAfter(self); at != self;
         at = back ? windows.PrevBefore(at) : windows.NextAfter(at)) {
        // Round from the end to the start.
        if (!at.IsValid()) {
            if (windows.Empty()) return true;
            at = back ? windows.Last() : windows.At(0);
            if (at == self) break;
        }
        if (at.GetType() != etype::APPLICATION && at.GetType() != etype::ZMDI) continue;
        MpWindow* p = WindowPresentation(at);
        if (p == nullptr || !Ui().is_window_visible(p->Hwnd()) || !Ui().is_window_enabled(p->Hwnd())) continue;
        Ui().set_active_window(p->Hwnd());
        return true;
    }
    return true;
}

std::vector<MpMDIChild*> MpMDI::ArrangedChildren(bool skip_disabled, bool minimised) {
    std::vector<MpMDIChild*> out;
    const MElementRef active = Frame().ActiveChild();
    for (MElementRef c : Frame().Children(false)) {
        MpMDIChild* p = child_presentation(c);
        if (p == nullptr || !c.GetEntity()->Table().Truth(kw::VISIBLE)) continue;
        if (skip_disabled && !c.GetEntity()->IsActive()) continue;
        if ((p->Placement() == 1) != minimised) continue;
        out.push_back(p);
    }
    // The active child comes first.
    std::stable_partition(out.begin(), out.end(), [&](MpMDIChild* p) { return p->Self() == active; });
    return out;
}

// Rows and columns as even as they can be; the last column (row) takes
// what is left over.
void MpMDI::Tile(bool horizontal, bool skip_disabled) {
    const std::vector<MpMDIChild*> list = ArrangedChildren(skip_disabled, false);
    if (list.empty()) return;
    const ui::Size area = ClientSize();
    // Minimised children keep their strip along the bottom.
    const bool icons = !ArrangedChildren(false, true).empty();
    const int height = std::max(area.cy - (icons ? kIconHeight : 0), 1);
    const int n = int(list.size());
    const int major = int(std::ceil(std::sqrt(double(n))));
    const int lines = (n + major - 1) / major;
    for (int i = 0; i < n; ++i) {
        // Vertical: side by side in columns of `lines` rows; horizontal:
        // one above the other in rows of `lines` columns.
        const int line = i / major, pos = i % major;
        const int in_line = line == lines - 1 ? n - line * major : major;
        ui::Rect r;
        if (!horizontal) {
            const int w = area.cx / in_line, h = height / lines;
            r = ui::Rect{pos * w, line * h, pos == in_line - 1 ? area.cx : (pos + 1) * w,
                         line == lines - 1 ? height : (line + 1) * h};
        } else {
            const int w = area.cx / lines, h = height / in_line;
            r = ui::Rect{line * w, pos * h, line == lines - 1 ? area.cx : (line + 1) * w,
                         pos == in_line - 1 ? height : (pos + 1) * h};
        }
        list[std::size_t(i)]->MoveNormal(r);
    }
}

void MpMDI::Cascade(bool skip_disabled) {
    std::vector<MpMDIChild*> list = ArrangedChildren(skip_disabled, false);
    const ui::Size area = ClientSize();
    const int w = std::max(area.cx * 2 / 3, 1), h = std::max(area.cy * 2 / 3, 1);
    // The active child ends on top, at the last step.
    std::reverse(list.begin(), list.end());
    int i = 0;
    for (MpMDIChild* p : list) {
        const int at = kCascadeStep * i++;
        p->MoveNormal(ui::Rect{at, at, at + w, at + h});
        Ui().set_window_pos(p->Hwnd(), ui::HWND_TOP, {}, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    }
}

void MpMDI::ArrangeIcons() {
    // The toolkit's area lines its minimised sub-windows up itself.
    if (area_ && area_->places_states()) return;
    const ui::Size area = ClientSize();
    int i = 0;
    for (MpMDIChild* p : ArrangedChildren(false, true)) {
        const int per_row = std::max(area.cx / kIconWidth, 1);
        const int x = (i % per_row) * kIconWidth, y = area.cy - kIconHeight * (1 + i / per_row);
        Ui().move_window(p->Hwnd(), ui::Rect{x, y, x + kIconWidth, y + kIconHeight});
        ++i;
    }
}

ui::Rect MpMDI::NewChildRect() {
    const ui::Size area = ClientSize();
    const int at = kCascadeStep * (opened_++ % 8);
    return ui::Rect{at, at, at + std::max(area.cx * 2 / 3, 1), at + std::max(area.cy * 2 / 3, 1)};
}

void MpMDI::KeepCascadedInside(MpMDIChild& child) {
    // Its size is known only now, from SIZE or its gadgets: a child whose
    // step of the cascade would put its frame's right or bottom edge past
    // the client area starts the cascade again at the top-left corner, as
    // the desktop places new document windows.
    const ui::Size area = ClientSize();
    const ui::Rect r = Ui().get_window_rect_in_parent(child.Hwnd());
    const ui::Rect m = child.FrameMargins();
    const ui::Rect outer{r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom};
    if ((outer.left <= 0 && outer.top <= 0) || (outer.right <= area.cx && outer.bottom <= area.cy)) return;
    child.SetPos(ui::Point{0, 0});
    opened_ = 1;
}

void MpMDI::OnClose() {
    if (FireWindowEvent(kw::CLOSE)) return;
    MElementRef self = Self();
    MElementRef::Delete(self, true);
}

void MpMDI::OnSize(ui::WParam kind) {
    const int from = placement_;
    auto report = [this](int id, bool value) {
        MAttrValue& v = Table().Value(id);
        if (v.changed) return;
        v.present = true;
        v.text.assign(1, value ? '1' : '0');
    };
    auto caption = [this](bool minimised) {
        MAttrTbl& t = Table();
        const int id = minimised && t.Present(kw::ITITLE) ? kw::ITITLE : kw::TITLE;
        Ui().set_window_text(hwnd_, t.Present(id) ? t.Text(id) : std::string());
    };
    if (kind == ui::SIZE_MINIMIZED) {
        if (from == 1) return;
        placement_ = 1;
        caption(true);
        report(kw::MIN, true);
        FireWindowEvent(kw::MIN);
        return;
    }
    LayoutBars();
    // A maximised active child takes the new size: it fires RESIZE.
    MpMDIChild* active = child_presentation(Frame().ActiveChild());
    if (active && active->Placement() == 2 && kind != ui::SIZE_MINIMIZED) active->FireWindowEvent(kw::RESIZE);
    if (kind == ui::SIZE_MAXIMIZED) {
        if (from == 2) return;
        placement_ = 2;
        caption(false);
        report(kw::MIN, false);
        report(kw::ZMAX, true);
        FireWindowEvent(kw::MAX);
        return;
    }
    placement_ = 0;
    last_client_ = GetSize();
    if (from == 0) {
        FireWindowEvent(kw::RESIZE);
        return;
    }
    caption(false);
    report(kw::MIN, false);
    report(kw::ZMAX, false);
    FireWindowEvent(kw::RESTORE);
}

void MpMDI::Paint() {
    Ui().begin_paint(client_);
    const MAttrTbl& t = Table();
    if (ui::Canvas* c = Ui().canvas(client_))
        c->fill_rect(Ui().get_client_rect(client_),
                     colour_of(t.Present(kw::ZACOLOR) ? t.Text(kw::ZACOLOR) : std::string(), ColorRole::button_face));
    Ui().end_paint(client_);
}

ui::LResult MpMDI::FrameProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    switch (message) {
    case ui::WM_PAINT:
        // The frame shows only around and through its bars: the face of
        // the desktop's controls.
        Ui().begin_paint(hwnd);
        if (ui::Canvas* c = Ui().canvas(hwnd))
            c->fill_rect(Ui().get_client_rect(hwnd), colour_of(std::string(), ColorRole::button_face));
        Ui().end_paint(hwnd);
        return 0;
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_SETFOCUS: {
        // The frame hands its focus on at once: to the active child (the
        // gadget it gives the focus on its activation), else to the client
        // area.  Resting on the frame itself would count as leaving the
        // child (its UNFOCUS, the focus held until that ran) only to come
        // back to it.  (Not while the frame goes: its element is no frame
        // to read by then.)
        if (ending_) break;
        MpMDIChild* child = child_presentation(Frame().ActiveChild());
        if (child != nullptr && child->FocusOnActivation()) return 0;
        if (client_ != ui::kNoWindow && Ui().is_window_enabled(client_)) {
            Ui().set_focus(client_);
            return 0;
        }
        break;
    }
    case ui::WM_CLOSE:
        // The presentation may be gone when this returns.
        OnClose();
        return 0;
    case ui::WM_ACTIVATE: {
        const ui::LResult r = Ui().def_window_proc(hwnd, message, w, l);
        // The focus goes on to the active child, else the client area.
        MpMDIChild* child = child_presentation(Frame().ActiveChild());
        if (ui::low_word(w) == ui::WA_INACTIVE) {
            if (child) child->RememberFocus();
        } else if (Ui().get_focus() == hwnd_) {
            if (!(child && child->FocusOnActivation())) Ui().set_focus(client_);
        }
        ShowStatusMessage();
        return r;
    }
    case ui::WM_SIZE: {
        if (w == ui::SIZE_RESTORED && placement_ == 0 && GetSize() == last_client_) {
            LayoutBars();
            return 0;
        }
        OnSize(w);
        return 0;
    }
    case ui::WM_MOVE: FireWindowEvent(kw::MOVE); return 0;
    case ui::WM_MDIACTIVATE:
        // The user activated a sub-window of the area.
        if (area_ && ui::Hwnd(l) == client_) OnAreaActivate(int(w));
        return 0;
    case ui::WM_MDIDESTROY:
        // The user asked to close a sub-window: the child's CLOSE.
        if (area_ && ui::Hwnd(l) == client_) OnAreaClose(int(w));
        return 0;
    case ui::WM_SYSKEYDOWN:
        if (HandleFrameSysKey(std::uint32_t(w))) return 0;
        break;
    case ui::WM_HELP: {
        const auto* info = reinterpret_cast<const ui::HelpInfo*>(l);
        // F1 in a menu of the bar: taken (the menu closes) when HELP fired.
        if (info != nullptr && info->context_type == ui::HELPINFO_MENUITEM) return OnMenuItemHelp() ? 1 : 0;
        // F1 with the pointer over a toolbar: the button's HELP, else the
        // bar's.
        if (info != nullptr && info->context_type == ui::HELPINFO_WINDOW && OnBarHelp(info->pos)) return 1;
        // Else the HELP of the gadget or window it is about: a child's
        // request comes up to the frame.
        if (info != nullptr && info->context_type == ui::HELPINFO_WINDOW) {
            FireHelpAbout(Ui(), info->item);
            return 1;
        }
        break;
    }
    case ui::WM_COMMAND:
        // Menu items, accelerators and the window list; the controls'
        // notifications carry their window.
        if (l != 0) {
            // A toolbar's button names its bar.
            if (OnBarCommand(w, l)) return 0;
            break;
        }
        if (ui::low_word(w) >= kFirstChildCommand)
            PickListed(ui::low_word(w));
        else
            OnMenuCommand(ui::low_word(w));
        return 0;
    case ui::WM_INITMENUPOPUP: OnInitMenuPopup(w, l); return 0;
    case ui::WM_INITMENU: OnInitMenu(); return 0;
    case ui::WM_MENUSELECT: OnMenuSelect(w, l); return 0;
    default: break;
    }
    if (HandleInput(hwnd, message, w, l, &result)) return result;
    return Ui().def_window_proc(hwnd, message, w, l);
}

ui::LResult MpMDI::ClientProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    switch (message) {
    case ui::WM_PAINT: Paint(); return 0;
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_KEYDOWN:
        if (HandleFrameKey(std::uint32_t(w))) return 0;
        break;
    case ui::WM_SYSKEYDOWN:
        if (HandleFrameSysKey(std::uint32_t(w))) return 0;
        break;
    case ui::WM_MDINEXT: return ActivateNext(l != 0) ? 1 : 0;
    case ui::WM_MDITILE: Tile((w & ui::MDITILE_HORIZONTAL) != 0, (w & ui::MDITILE_SKIPDISABLED) != 0); return 1;
    case ui::WM_MDICASCADE: Cascade((w & ui::MDITILE_SKIPDISABLED) != 0); return 1;
    case ui::WM_MDIICONARRANGE: ArrangeIcons(); return 0;
    case kFocusActiveChild: FocusActiveChild(); return 0;
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONDBLCLK:
    case ui::WM_MBUTTONDOWN:
    case ui::WM_MBUTTONDBLCLK: {
        // A press on the empty area beside a shown active child fires the
        // frame's pointer events and takes no keyboard: the area hands the
        // keyboard on to its active child, so the child and its gadget keep
        // it (no UNFOCUS, FOCUS or CHANGE, and typing goes on there).  With
        // no such child the area takes the keyboard as any window does.
        MpMDIChild* child = child_presentation(Frame().ActiveChild());
        if (child == nullptr || child->Placement() == 1 || !Ui().is_window_visible(child->Hwnd())) break;
        const unsigned button = message == ui::WM_LBUTTONDOWN || message == ui::WM_LBUTTONDBLCLK   ? 1
                                : message == ui::WM_RBUTTONDOWN || message == ui::WM_RBUTTONDBLCLK ? 2
                                                                                                   : 16;
        FirePointerButton(button, std::uint32_t(w), ui::low_word_signed(l), ui::high_word_signed(l), false, hwnd);
        return 0;
    }
    case ui::WM_MDIGETACTIVE: {
        MpMDIChild* p = child_presentation(Frame().ActiveChild());
        return p ? ui::LResult(p->Hwnd()) : 0;
    }
    case ui::WM_MDIACTIVATE: {
        const MElementRef ref = LookupWindowRef(ui::Hwnd(w));
        if (child_presentation(ref) && ref.GetParentRef() == Self()) {
            UserActivate(ref);
            if (Ui().get_active_window() == hwnd_) child_presentation(ref)->FocusOnActivation();
        }
        return 0;
    }
    case ui::WM_MDIMAXIMIZE:
    case ui::WM_MDIRESTORE: {
        const MElementRef ref = LookupWindowRef(ui::Hwnd(w));
        if (MpMDIChild* p = ref.GetParentRef() == Self() ? child_presentation(ref) : nullptr)
            p->Place(message == ui::WM_MDIMAXIMIZE ? 2 : 0, true);
        return 0;
    }
    default: break;
    }
    if (HandleInput(hwnd, message, w, l, &result)) return result;
    return area_proc_ ? area_proc_(hwnd, message, w, l) : Ui().def_window_proc(hwnd, message, w, l);
}

ui::Rect MpMDI::ChildFrame(ui::Hwnd child) const {
    const int n = SubWindowOf(child);
    return n != 0 ? area_->frame_margins(n) : ui::Rect{};
}

namespace {
// The user's click on a gadget of `child` (its press handed to the gadget
// with the activation) asked for the focus there, and the change waits for
// the UNFOCUS or CHANGE of the element it leaves: the activation leaves
// the focus to that click rather than give it to the child's last gadget.
bool focus_asked_into(MElementRef child) {
    const MQEventWindow* leave = FocusPair().leave_event;
    if (leave == nullptr || !leave->next_focus.IsValid()) return false;
    const MElementRef next = leave->next_focus;
    return next == child || (next.IsGadget() && next.GetParentRef() == child);
}
}  // namespace

void MpMDI::OnAreaActivate(int number) {
    // Another sub-window was activated since (the report came late): that
    // one's report counts.
    if (area_->active() != number) return;
    const MElementRef ref = LookupWindowRef(area_->hosted(number));
    MpMDIChild* p = ref.GetParentRef() == Self() ? child_presentation(ref) : nullptr;
    if (p == nullptr) return;
    // A disabled frame (a modal window up) changes nothing: a click on it
    // that reached the area leaves the active child where it was, in
    // front.
    if (!Ui().is_window_enabled(hwnd_)) {
        if (MpMDIChild* now = child_presentation(Frame().ActiveChild()); now != nullptr && now != p)
            area_->activate(SubWindowOf(now->Hwnd()));
        return;
    }
    UserActivate(ref);
    const MElementRef active = Frame().ActiveChild();
    if (active == ref) {
        if (Ui().get_active_window() == hwnd_ && !p->HasFocus() && !focus_asked_into(ref)) p->FocusOnActivation();
        return;
    }
    // A child that cannot be active (disabled) is not: the area shows the
    // one that is.
    if (MpMDIChild* now = child_presentation(active)) area_->activate(SubWindowOf(now->Hwnd()));
}

void MpMDI::OnAreaClose(int number) {
    const MElementRef ref = LookupWindowRef(area_->hosted(number));
    if (MpMDIChild* p = ref.GetParentRef() == Self() ? child_presentation(ref) : nullptr) p->OnClose();
}

// ---- the child -----------------------------------------------------------------------------

MpMDIChild::MpMDIChild(MEntity& entity) : MpWindow(entity) {}

MpMDIChild::~MpMDIChild() {
    if (hwnd_ != ui::kNoWindow && Ui().is_window(hwnd_)) Ui().set_window_proc(hwnd_, {});
    bars_[0].reset();
    bars_[1].reset();
    if (pane_ != ui::kNoWindow) {
        UnmapWindow(pane_);
        if (Ui().is_window(pane_)) Ui().set_window_proc(pane_, {});
    }
    if (MpMDI* frame = FramePresentation()) {
        // Its sub-window goes before its window; the window list names it
        // no more.
        if (const int n = frame->SubWindowOf(hwnd_)) frame->Area()->remove_sub_window(n);
        frame->RefreshWindowList(Self());
    }
}

MEventList* MpMDIChild::Events() { return &static_cast<MeMDIChild&>(Entity()).Events(); }

MpMDI* MpMDIChild::FramePresentation() {
    // A child being deleted may no longer name its frame: the one it was
    // made in still stands (a frame deletes its children first).
    MElementRef parent = Self().IsValid() ? Self().GetParentRef() : MElementRef();
    if (!parent.IsValid()) parent = frame_;
    return parent.IsValid() && parent.GetType() == etype::ZMDI ? dynamic_cast<MpMDI*>(WindowPresentation(parent))
                                                               : nullptr;
}

bool MpMDIChild::CreateWnd() {
    MpMDI* frame = FramePresentation();
    if (frame == nullptr || frame->Client() == ui::kNoWindow) return false;
    frame_ = frame->Self();
    MAttrTbl& t = Table();
    std::uint32_t style = ui::WS_CHILD | ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_CLIPSIBLINGS | ui::WS_CLIPCHILDREN;
    // Its sub-window's frame: the sizing border and the maximise button
    // with RESIZE, the minimise button with ICONIFY.
    if (t.Truth(kw::RESIZE)) style |= ui::WS_THICKFRAME | ui::WS_MAXIMIZEBOX;
    if (t.Truth(kw::ICONIFY)) style |= ui::WS_MINIMIZEBOX;
    ui::CreateParams p;
    p.parent = frame->Client();
    p.style = style;
    p.class_style = ui::CS_DBLCLKS;
    p.rect = frame->NewChildRect();
    p.text = t.Present(kw::TITLE) ? t.Text(kw::TITLE) : std::string();
    p.proc = [this](ui::Hwnd hwnd, std::uint32_t m, ui::WParam wp, ui::LParam lp) { return Proc(hwnd, m, wp, lp); };
    const ui::Hwnd hwnd = Ui().create_window(p);
    if (hwnd == ui::kNoWindow) return false;
    Adopt(hwnd);
    // A sub-window of the area hosts it, its frame in the place the new
    // child takes.
    if (frame->Area()->host(hwnd, p.text) == 0) return false;
    frame->ChildOpened(Self());
    const ui::Rect m = FrameMargins();
    if (m != ui::Rect{})
        Ui().move_window(hwnd, ui::Rect{p.rect.left + m.left, p.rect.top + m.top,
                                        std::max(p.rect.right - m.right, p.rect.left + m.left + 1),
                                        std::max(p.rect.bottom - m.bottom, p.rect.top + m.top + 1)});
    normal_ = Ui().get_window_rect_in_parent(hwnd);
    return true;
}

// ---- scrolling ------------------------------------------------------------------------------

ui::Hwnd MpMDIChild::GadgetHost() {
    // Made with the first gadget: until then there is nothing to scroll.
    if (pane_ == ui::kNoWindow && hwnd_ != ui::kNoWindow && Table().Truth(kw::SCROLL)) MakeScrollPane();
    return pane_ != ui::kNoWindow ? pane_ : hwnd_;
}

bool MpMDIChild::MakeScrollPane() {
    ui::CreateParams p;
    p.parent = hwnd_;
    p.style = ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS | ui::WS_CLIPCHILDREN;
    p.class_style = ui::CS_DBLCLKS;
    p.rect = Ui().get_client_rect(hwnd_);
    p.proc = [this](ui::Hwnd hwnd, std::uint32_t m, ui::WParam wp, ui::LParam lp) { return PaneProc(hwnd, m, wp, lp); };
    pane_ = Ui().create_window(p);
    if (pane_ == ui::kNoWindow) return false;
    // The pane is the child's too: what lies under the pointer there is
    // the child.
    MapWindow(pane_, Self());
    PlaceScrollPane();
    return true;
}

void MpMDIChild::GadgetsChanged() {
    if (pane_ == ui::kNoWindow || !Ui().is_window(pane_)) return;
    MEncloseNotification all;
    NotifyAll(static_cast<MeMDIChild&>(Entity()).Collections().Gadgets(), all);
    const ui::Size now = all.empty ? ui::Size{0, 0} : ui::Size{std::max(all.right, 0), std::max(all.bottom, 0)};
    if (now == extent_) return;
    extent_ = now;
    PlaceScrollPane();
}

void MpMDIChild::PlaceScrollPane() {
    if (pane_ == ui::kNoWindow || !Ui().is_window(hwnd_)) return;
    const ui::Rect client = Ui().get_client_rect(hwnd_);
    const int thickness = std::max(1, Ui().backend().screen_info().scroll_bar_width);
    // A bar shown takes room from the other direction, which may then
    // need its bar too.
    bool shown[2] = {false, false};
    int cx = client.width(), cy = client.height();
    for (int pass = 0; pass < 2; ++pass) {
        shown[0] = extent_.cx > cx;
        shown[1] = extent_.cy > cy;
        cx = std::max(client.width() - (shown[1] ? thickness : 0), 0);
        cy = std::max(client.height() - (shown[0] ? thickness : 0), 0);
    }
    view_ = ui::Size{cx, cy};
    const int limit[2] = {std::max(extent_.cx - cx, 0), std::max(extent_.cy - cy, 0)};
    scroll_ = ui::Point{std::clamp(scroll_.x, 0, limit[0]), std::clamp(scroll_.y, 0, limit[1])};
    const ui::Rect places[2] = {ui::Rect{0, cy, cx, cy + thickness}, ui::Rect{cx, 0, cx + thickness, cy}};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<ui::ScrollBarPeer>& bar = bars_[i];
        // The child's own bars: a press on one leaves the keyboard on the
        // gadget that has it.
        if (!bar && shown[i])
            bar = ui::peer_factory_of(Ui()).scroll_bar(Ui(), hwnd_, 0, places[i],
                                                       (i == 0 ? ui::SBS_HORZ : ui::SBS_VERT) | ui::SBS_NOFOCUS);
        if (!bar || bar->hwnd() == ui::kNoWindow) continue;
        if (shown[i]) {
            bar->set_range(0, std::max((i == 0 ? extent_.cx : extent_.cy) - 1, 0));
            bar->set_page(i == 0 ? cx : cy);
            bar->set_pos(i == 0 ? scroll_.x : scroll_.y);
            Ui().move_window(bar->hwnd(), places[i]);
            // Over the pane, which reaches under it.
            Ui().set_window_pos(bar->hwnd(), ui::HWND_TOP, ui::Rect{},
                                ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
        }
        Ui().show_window(bar->hwnd(), shown[i] ? ui::SW_SHOWNA : ui::SW_HIDE);
    }
    Ui().move_window(pane_, ui::Rect{-scroll_.x, -scroll_.y, -scroll_.x + std::max(extent_.cx, client.width()),
                                     -scroll_.y + std::max(extent_.cy, client.height())});
    // Its outline follows the window's edge.
    if (FrameMargins() == ui::Rect{}) Ui().invalidate_rect(pane_, nullptr, true);
}

void MpMDIChild::ScrollTo(ui::Point at) {
    if (at == scroll_) return;
    scroll_ = at;
    PlaceScrollPane();
}

bool MpMDIChild::OnScroll(bool vertical, std::uint32_t code) {
    ui::ScrollBarPeer* bar = ScrollBar(vertical);
    if (pane_ == ui::kNoWindow || bar == nullptr || !Ui().is_window_visible(bar->hwnd())) return false;
    const int total = vertical ? extent_.cy : extent_.cx;
    const int shown = vertical ? view_.cy : view_.cx;
    const int limit = std::max(total - shown, 0);
    // A page is a tenth of the extent and a line a tenth of a page, as a
    // scrolling view has them by default.
    const int page = std::max(total / 10, 1), line = std::max(page / 10, 1);
    const int now = vertical ? scroll_.y : scroll_.x;
    int to = now;
    switch (code) {
    case ui::SB_LINEUP: to = now - line; break;
    case ui::SB_LINEDOWN: to = now + line; break;
    case ui::SB_PAGEUP: to = now - page; break;
    case ui::SB_PAGEDOWN: to = now + page; break;
    case ui::SB_TOP: to = 0; break;
    case ui::SB_BOTTOM: to = limit; break;
    case ui::SB_THUMBTRACK:
    case ui::SB_THUMBPOSITION: to = bar->pos(); break;
    default: return true;
    }
    to = std::clamp(to, 0, limit);
    ScrollTo(vertical ? ui::Point{scroll_.x, to} : ui::Point{to, scroll_.y});
    return true;
}

bool MpMDIChild::ScrollKey(std::uint32_t vk) {
    if (pane_ == ui::kNoWindow) return false;
    const bool ctrl = (Ui().get_key_state(ui::VK_CONTROL) & 0x8000) != 0;
    switch (vk) {
    case ui::VK_PRIOR: OnScroll(true, ui::SB_PAGEUP); return true;
    case ui::VK_NEXT: OnScroll(true, ui::SB_PAGEDOWN); return true;
    case ui::VK_UP: OnScroll(true, ui::SB_LINEUP); return true;
    case ui::VK_DOWN: OnScroll(true, ui::SB_LINEDOWN); return true;
    case ui::VK_LEFT: OnScroll(false, ctrl ? ui::SB_PAGELEFT : ui::SB_LINELEFT); return true;
    case ui::VK_RIGHT: OnScroll(false, ctrl ? ui::SB_PAGERIGHT : ui::SB_LINERIGHT); return true;
    case ui::VK_HOME: ctrl ? OnScroll(true, ui::SB_TOP) : OnScroll(false, ui::SB_LEFT); return true;
    case ui::VK_END: ctrl ? OnScroll(true, ui::SB_BOTTOM) : OnScroll(false, ui::SB_RIGHT); return true;
    default: return false;
    }
}

ui::LParam MpMDIChild::Unscrolled(ui::LParam l) const {
    if (pane_ == ui::kNoWindow) return l;
    return ui::make_lparam(ui::low_word_signed(l) + scroll_.x, ui::high_word_signed(l) + scroll_.y);
}

ui::LResult MpMDIChild::PaneProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    switch (message) {
    case ui::WM_PAINT: Paint(hwnd); return 0;
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_MOUSEWHEEL: {
        // Three lines a notch, as a scrolling view turns the wheel.
        const int notches = ui::high_word_signed(static_cast<ui::LParam>(w)) / 120;
        for (int i = 0; i < 3 * std::abs(notches); ++i) OnScroll(true, notches > 0 ? ui::SB_LINEUP : ui::SB_LINEDOWN);
        return 0;
    }
    case ui::WM_COMMAND:
    case ui::WM_HSCROLL:
    case ui::WM_VSCROLL: {
        // The gadgets stand in the pane: their notifications and scroll
        // requests go to the elements they show, as in a plain window's
        // view.
        ui::LResult result = 0;
        if (l != 0 && HandleInput(hwnd, message, w, l, &result)) return result;
        break;
    }
    default: break;
    }
    if (message >= ui::WM_MOUSEFIRST && message <= ui::WM_MOUSELAST) {
        // The child's own input: the point in the pane is one of the
        // gadget area; the window's is where the pane stands.
        return Proc(hwnd_, message, w,
                    ui::make_lparam(ui::low_word_signed(l) - scroll_.x, ui::high_word_signed(l) - scroll_.y));
    }
    return Ui().def_window_proc(hwnd, message, w, l);
}

ui::Rect MpMDIChild::FrameMargins() {
    MpMDI* frame = FramePresentation();
    return frame ? frame->ChildFrame(hwnd_) : ui::Rect{};
}

ui::Point MpMDIChild::GetPos() {
    const ui::Point at = MpWindow::GetPos();
    const ui::Rect m = FrameMargins();
    return ui::Point{at.x - m.left, at.y - m.top};
}

void MpMDIChild::SetPos(ui::Point at) {
    const ui::Rect m = FrameMargins();
    MpWindow::SetPos(ui::Point{at.x + m.left, at.y + m.top});
}

bool MpMDIChild::Realize(bool create) {
    MAttrTbl& t = Table();
    if (create && !CreateWnd()) {
        Entity().SetAttrError(kw::TYPE, -1);
        return false;
    }
    if (t.Value(kw::COLOR).TakeChanged() | t.Value(kw::BCOLOR).TakeChanged() | t.Value(kw::FCOLOR).TakeChanged())
        MarkDirty();
    if (t.Value(kw::FFACE).TakeChanged() | t.Value(kw::FSTYLE).TakeChanged() | t.Value(kw::FSIZE).TakeChanged()) {
        TakeFont();
        MarkDirty();
    }
    const bool title = t.Value(kw::TITLE).TakeChanged();
    if (title | t.Value(kw::ITITLE).TakeChanged() || create) SetCaption();
    // The window list shows the titles of the children that can be active.
    const bool listed = create || title || t.Value(kw::VISIBLE).changed || t.Value(kw::ACTIVE).changed;
    const bool menu_bar = t.Value(kw::MENUBAR).TakeChanged();
    // Sizes and places from M count for the normal placement.
    const bool geometry = t.Value(kw::SIZE).changed || t.Value(kw::SIZEWIN).changed || t.Value(kw::POS).changed;
    if (geometry && placement_ != 0) Place(0, false);
    bool ok = realize_geometry(*this, create);
    // The gadgets made with the child come before it shows, and give it
    // the sides SIZE and SIZEWIN left open.
    if (create) {
        const ui::Size want = RealizeGadgetsToFit(*this, GetSize(), &ok);
        if (want != GetSize()) SetSize(want);
        if (!t.Present(kw::POS))
            if (MpMDI* frame = FramePresentation()) frame->KeepCascadedInside(*this);
    }
    if (placement_ == 0) normal_ = Ui().get_window_rect_in_parent(hwnd_);
    t.Value(kw::SIZEMIN).TakeChanged();
    if (t.Value(kw::ACTIVE).changed) SetEnabled(Entity().IsActive());
    if ((create || t.Value(kw::VISIBLE).changed) && SetVisible(t.Truth(kw::VISIBLE)) && t.Truth(kw::VISIBLE))
        if (MpMDI* frame = FramePresentation(); frame != nullptr && frame->Frame().ActiveChild() != Self())
            frame->KeepActiveChildInFront();
    const bool min_changed = t.Value(kw::MIN).TakeChanged(), zmax_changed = t.Value(kw::ZMAX).TakeChanged();
    if (min_changed || zmax_changed || create) {
        const int want = t.Truth(kw::MIN) ? 1 : t.Truth(kw::ZMAX) ? 2 : 0;
        if (want != placement_) Place(want, false);
    }
    if (!RedrawIfDirty()) ok = false;
    if (t.Value(kw::ZMESSAGE).TakeChanged())
        if (MpMDI* frame = FramePresentation()) frame->ShowStatusMessage();
    // DEFBUTTON and ZCANCELBUTTON name push buttons of the window.
    const MElementRef was_default = default_button_;
    for (int id : {kw::ZCANCELBUTTON, kw::DEFBUTTON}) {
        if (!t.Value(id).TakeChanged()) continue;
        MElementRef& button = id == kw::DEFBUTTON ? default_button_ : cancel_button_;
        button = MElementRef();
        if (!t.Present(id) || t.Text(id).empty()) continue;
        const MElementRef g = FindGadget(Self(), t.Text(id));
        if (!g.IsValid() || !g.GetEntity()->CanBeDefault()) {
            MModel::Get().Errors().SetCollectionName(52, Self(), "G", t.Text(id));
            ok = false;
        } else {
            button = g;
        }
    }
    ShowDefaultButton(was_default, default_button_);
    ShowCloseButton();
    if (MpMDI* frame = FramePresentation()) {
        if (menu_bar) frame->ApplyMenus();
        if (listed) frame->RefreshWindowList();
    }
    return ok;
}

void MpMDIChild::Notify(MNotification& n) {
    if (n.Code() == NotifyCode::Enable)
        SetEnabled(static_cast<MWinNotification&>(n).enabled && Entity().IsActive());
}

bool MpMDIChild::QueryAttribute(int id, std::string& out) {
    if (hwnd_ == ui::kNoWindow) return false;
    if (id == kw::SIZEWIN) {
        // The whole child: the window and its frame.
        const ui::Size s = GetSize();
        const ui::Rect m = FrameMargins();
        out += format_in_units(s.cx + m.left + m.right, s.cy + m.top + m.bottom, ElementUnits(), Metrics(nullptr));
        return true;
    }
    return query_geometry(*this, id, GetSize(), out);
}

bool MpMDIChild::FireWindowEvent(int id) { return fire(*this, Events(), id); }

void MpMDIChild::ShowCloseButton() {
    MpMDI* frame = FramePresentation();
    const int n = frame != nullptr ? frame->SubWindowOf(hwnd_) : 0;
    if (n == 0) return;
    // Only a CLOSE event closes a child (its program does the rest): a
    // child without one offers no close button.
    const bool closable = Events()->FindSpec(kw::CLOSE) != nullptr;
    if (frame->Area()->close_button(n) != closable) frame->Area()->set_close_button(n, closable);
}

void MpMDIChild::SetCaption() {
    MAttrTbl& t = Table();
    const int id = placement_ == 1 && t.Present(kw::ITITLE) ? kw::ITITLE : kw::TITLE;
    const std::string text = t.Present(id) ? t.Text(id) : std::string();
    Ui().set_window_text(hwnd_, text);
    // The sub-window's title bar shows it.
    if (MpMDI* frame = FramePresentation())
        if (const int n = frame->SubWindowOf(hwnd_)) frame->Area()->set_title(n, text);
}

void MpMDIChild::Place(int placement, bool user) {
    MpMDI* frame = FramePresentation();
    if (frame == nullptr || placement == placement_) return;
    // A child that cannot be minimised stays as it is.
    if (placement == 1 && !Table().Truth(kw::ICONIFY)) return;
    ui::MdiAreaPeer* peer = frame->Area();
    const int n = frame->SubWindowOf(hwnd_);
    // Where a normal child stands is what it goes back to.  The user's
    // maximise or minimise on the area has laid the window out already:
    // then the place it had is the one last seen in the normal state.
    if (placement_ == 0 && (n == 0 || peer->state(n) == ui::SW_RESTORE))
        normal_ = Ui().get_window_rect_in_parent(hwnd_);
    const int from = placement_;
    // A child made a strip keeps the gadget that had its focus for its
    // restoring.
    if (placement == 1) RememberFocus();
    placement_ = placement;
    const ui::Size area = frame->ClientSize();
    if (n != 0) peer->set_state(n, placement == 1 ? ui::SW_SHOWMINIMIZED : placement == 2 ? ui::SW_SHOWMAXIMIZED : ui::SW_RESTORE);
    if (n != 0 && peer->places_states()) {
        // The area lays its minimised and maximised sub-windows out.  A
        // minimised child's window, hidden in its strip, takes no pointer
        // where it stood; restored, it is where it was.
        if (placement == 1) Ui().move_window(hwnd_, ui::Rect{normal_.left, normal_.top, normal_.left, normal_.top});
        if (placement == 0) Ui().move_window(hwnd_, normal_);
    } else if (placement == 2) {
        Ui().move_window(hwnd_, ui::Rect{0, 0, area.cx, area.cy});
        Ui().set_window_pos(hwnd_, ui::HWND_TOP, {}, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    } else if (placement == 1) {
        Ui().move_window(hwnd_, ui::Rect{0, area.cy - MpMDI::kIconHeight, MpMDI::kIconWidth, area.cy});
        frame->ArrangeIcons();
    } else {
        Ui().move_window(hwnd_, normal_);
    }
    SetCaption();
    // The active child made a strip leaves the keyboard (after its MIN):
    // to the next child, else to the client area.
    const bool hand_on = placement == 1 && frame->Frame().ActiveChild() == Self();
    if (user) {
        ReportTruth(Table(), kw::MIN, placement == 1);
        ReportTruth(Table(), kw::ZMAX, placement == 2);
        FireWindowEvent(placement == 1 ? kw::MIN : placement == 2 ? kw::MAX : kw::RESTORE);
    }
    if (hand_on) frame->ActiveChildMinimised(*this);
    // Restored from its strip (by the user or by M), the active child takes
    // the focus as at its activation (a minimised child leaves it on the
    // frame).
    if (from == 1 && placement != 1 && frame->Frame().ActiveChild() == Self() &&
        Ui().get_active_window() == frame->Hwnd() && !HasFocus())
        FocusOnActivation();
}

void MpMDIChild::MoveNormal(ui::Rect rect) {
    MpMDI* frame = FramePresentation();
    if (placement_ != 0) {
        placement_ = 0;
        if (frame != nullptr)
            if (const int n = frame->SubWindowOf(hwnd_)) frame->Area()->set_state(n, ui::SW_RESTORE);
        ReportTruth(Table(), kw::MIN, false);
        ReportTruth(Table(), kw::ZMAX, false);
        SetCaption();
    }
    // The frame fills the place; the window is what it leaves inside.
    const ui::Rect m = FrameMargins();
    rect = ui::Rect{rect.left + m.left, rect.top + m.top, std::max(rect.right - m.right, rect.left + m.left + 1),
                    std::max(rect.bottom - m.bottom, rect.top + m.top + 1)};
    Ui().move_window(hwnd_, rect);
    normal_ = rect;
}

void MpMDIChild::FollowClient() {
    MpMDI* frame = FramePresentation();
    if (frame == nullptr || (frame->Area() != nullptr && frame->Area()->places_states())) return;
    if (placement_ == 2) {
        const ui::Size area = frame->ClientSize();
        Ui().move_window(hwnd_, ui::Rect{0, 0, area.cx, area.cy});
    }
}

void MpMDIChild::OnClose() { FireWindowEvent(kw::CLOSE); }

bool MpMDIChild::HasFocus() {
    const ui::Hwnd focus = Ui().get_focus();
    return focus != ui::kNoWindow && (focus == hwnd_ || Ui().is_child_of(hwnd_, focus));
}

void MpMDIChild::RememberFocus() {
    const MFocusPair& pair = FocusPair();
    if (pair.window == Self() && pair.gadget.IsGadget() && pair.gadget.GetParentRef() == Self())
        focus_gadget_ = pair.gadget;
}

bool MpMDIChild::FocusOnActivation() {
    // A minimised child shows only its strip: its gadgets are hidden and
    // take no keys.  The frame's client area holds the keyboard for it, and
    // its restoring gives the gadget due (NEXTG's still, the first time).
    if (placement_ == 1) {
        MpMDI* frame = FramePresentation();
        if (frame == nullptr || frame->Client() == ui::kNoWindow) return false;
        if (Ui().get_focus() != frame->Client()) Ui().set_focus(frame->Client());
        return true;
    }
    MAttrTbl& t = Table();
    MElementRef target;
    const bool opening = first_activation_;
    if (t.Present(kw::ZNEXTG)) {
        if (!t.Text(kw::ZNEXTG).empty()) target = focusable_from(Self(), t.Text(kw::ZNEXTG));
    } else if (first_activation_) {
        if (t.Present(kw::NEXTG)) target = focusable_from(Self(), t.Text(kw::NEXTG));
    } else if (focus_gadget_.IsValid() && focus_gadget_.GetParentRef() == Self()) {
        target = focus_gadget_;
    }
    first_activation_ = false;
    MpWindow* p = target.IsValid() ? WindowPresentation(target) : nullptr;
    if (p != nullptr && p->CanTakeFocus() && p->SetFocus()) {
        // The gadget the child opens with comes as Tab brings it: a
        // field's text selected, so that typing replaces it.
        if (opening) KeyboardFocusTo(target);
        return true;
    }
    return SetFocus();
}

bool MpMDIChild::WindowKey(std::uint32_t vk) {
    MpMDI* frame = FramePresentation();
    return frame != nullptr && frame->HandleFrameKey(vk);
}

bool MpMDIChild::PressKeepsKeyboard(ui::Hwnd wnd) {
    const ui::Hwnd focus = Ui().get_focus();
    return wnd == hwnd_ && focus != hwnd_ && focus != pane_ && HasFocus();
}

void MpMDIChild::PressTookKeyboard(ui::Hwnd wnd) {
    if (wnd == hwnd_) FocusOnActivation();
}

void MpMDIChild::FocusComing() {
    first_activation_ = false;
    MpMDI* frame = FramePresentation();
    if (frame != nullptr && frame->Frame().ActiveChild() != Self()) frame->UserActivate(Self());
}

// The child moved (MOVE) or changed size (RESIZE) in its normal state: the
// user's dragging of its frame, an arrangement, or M's own POS and SIZE.
// Minimising, maximising and restoring place it without these (their own
// events tell), also where the area lays a state out and tells later.
void MpMDIChild::OnGeometry() {
    if (placement_ != 0) return;
    if (MpMDI* frame = FramePresentation())
        if (const int n = frame->SubWindowOf(hwnd_); n != 0 && frame->Area()->state(n) != ui::SW_RESTORE) return;
    const ui::Rect now = Ui().get_window_rect_in_parent(hwnd_);
    const ui::Rect before = normal_;
    normal_ = now;
    if (before == ui::Rect{}) return;
    if (now.left != before.left || now.top != before.top) FireWindowEvent(kw::MOVE);
    if (now.width() != before.width() || now.height() != before.height()) FireWindowEvent(kw::RESIZE);
}

// A child's face is the client area's own colour unless M gives it
// another; where no sub-window frame stands round it (no display), its
// edge is outlined in the text colour, so that it can be told from the
// area it stands in.
ui::Colour MpMDIChild::FaceColour() { return colour_of(Table().Text(kw::COLOR), ColorRole::button_face); }

void MpMDIChild::Paint(ui::Hwnd hwnd) {
    Ui().begin_paint(hwnd);
    if (ui::Canvas* c = Ui().canvas(hwnd)) {
        const ui::Rect all = Ui().get_client_rect(hwnd);
        c->fill_rect(all, FaceColour());
        // The pane's part of the edge is where the window's client edge
        // falls on it.
        const ui::Rect edge = hwnd == hwnd_ ? all
                                            : ui::Rect{scroll_.x, scroll_.y, scroll_.x + Ui().get_client_rect(hwnd_).width(),
                                                       scroll_.y + Ui().get_client_rect(hwnd_).height()};
        if (FrameMargins() == ui::Rect{}) c->frame_rect(edge, colour_of(std::string(), ColorRole::text));
    }
    Ui().end_paint(hwnd);
}

ui::LResult MpMDIChild::Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    if (pane_ != ui::kNoWindow && message >= ui::WM_MOUSEFIRST && message < ui::WM_MOUSEWHEEL) l = Unscrolled(l);
    switch (message) {
    case ui::WM_PAINT: Paint(hwnd); return 0;
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_CLOSE: OnClose(); return 0;
    case ui::WM_MOVE: OnGeometry(); break;
    case ui::WM_SIZE:
        OnGeometry();
        PlaceScrollPane();
        break;
    case ui::WM_HSCROLL:
    case ui::WM_VSCROLL: {
        // The window's own bars (or a request sent to the window itself).
        const bool vertical = message == ui::WM_VSCROLL;
        const ui::ScrollBarPeer* bar = ScrollBar(vertical);
        if (pane_ != ui::kNoWindow && (l == 0 || (bar != nullptr && ui::Hwnd(l) == bar->hwnd()))) {
            OnScroll(vertical, ui::low_word(w));
            return 0;
        }
        break;
    }
    case ui::WM_MOUSEWHEEL:
        if (pane_ != ui::kNoWindow) return PaneProc(pane_, message, w, l);
        break;
    case ui::WM_SYSCOMMAND: {
        const std::uint32_t command = std::uint32_t(w & 0xFFF0);
        if (command == ui::SC_CLOSE) {
            OnClose();
            return 0;
        }
        const int placement = command == ui::SC_MINIMIZE   ? 1
                              : command == ui::SC_MAXIMIZE ? 2
                              : command == ui::SC_RESTORE  ? 0
                                                           : -1;
        if (placement < 0) return 0;
        // Where the area lays the states out, its state is what the user
        // made it: a state it reported and left again before this came
        // (the toolkit's area restores a maximised sub-window and
        // maximises it again as its top-level window comes back) is none.
        if (MpMDI* frame = FramePresentation(); frame != nullptr && frame->Area()->places_states())
            if (const int n = frame->SubWindowOf(hwnd_); n != 0) {
                const int show = frame->Area()->state(n);
                const int now = show == ui::SW_SHOWMINIMIZED ? 1 : show == ui::SW_SHOWMAXIMIZED ? 2 : 0;
                if (now != placement) return 0;
            }
        Place(placement, true);
        return 0;
    }
    case ui::WM_KEYDOWN: {
        if (MpMDI* frame = FramePresentation(); frame && frame->HandleFrameKey(std::uint32_t(w))) return 0;
        if (PressDialogButton(std::uint32_t(w))) return 0;
        if (ScrollKey(std::uint32_t(w))) return 0;
        // Tab from the child's view goes into its gadgets.
        if (w == ui::VK_TAB && !key_down(Ui(), ui::VK_CONTROL) && TabIntoGadgets(Self(), !key_down(Ui(), ui::VK_SHIFT)))
            return 0;
        break;
    }
    case ui::WM_SYSCHAR:
        // Alt with a gadget's mnemonic from the child's view.
        if (MnemonicToGadget(Self(), unsigned(w))) return 0;
        break;
    case ui::WM_SYSKEYDOWN:
        if (MpMDI* frame = FramePresentation(); frame && frame->HandleFrameSysKey(std::uint32_t(w))) return 0;
        break;
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_MBUTTONDOWN:
        // A press on a child makes it the active one; the focus follows
        // the press as on any window.
        if (MpMDI* frame = FramePresentation()) frame->UserActivate(Self());
        break;
    // A child's free popups show their help in the frame's status bar.
    case ui::WM_INITMENU:
        if (MpMDI* frame = FramePresentation()) frame->OnInitMenu();
        return 0;
    case ui::WM_MENUSELECT:
        if (MpMDI* frame = FramePresentation()) frame->OnMenuSelect(w, l, Self());
        return 0;
    default: break;
    }
    if (HandleInput(hwnd, message, w, l, &result)) return result;
    return Ui().def_window_proc(hwnd, message, w, l);
}

// ---- registration --------------------------------------------------------------------------

namespace {
std::unique_ptr<MPresentation> make_frame(MEntity& entity) { return std::make_unique<MpMDI>(entity); }
std::unique_ptr<MPresentation> make_child(MEntity& entity) { return std::make_unique<MpMDIChild>(entity); }
}  // namespace

void RegisterMdiPresentations() {
    SetEntityMaker(etype::ZMDI, MakeMdiFrameEntity);
    SetEntityMaker(etype::ZMDICHILD, MakeMdiChildEntity);
    SetPresentationFactory(etype::ZMDI, make_frame);
    SetPresentationFactory(etype::ZMDICHILD, make_child);
}

}  // namespace zvk::mw

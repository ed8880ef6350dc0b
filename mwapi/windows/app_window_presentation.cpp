// The plain window's presentation.
#include "mwapi/windows/app_window_presentation.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "mwapi/model/app_window.h"
#include "mwapi/model/display.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/modal_rules.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/images.h"
#include "mwapi/windows/build_view.h"
#include "mwapi/windows/window_events.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/window_images.h"

namespace zvk::mw {

namespace {

// The view's control identifier: the frame's first pane.
constexpr std::uint32_t kViewId = 0xE900;
// Where the next window without POS opens: each a little below and to
// the right of the one before, as desktops place new windows.
int cascade = 0;

const SystemColors kSystemColors = {0x000000, 0xFFFFFF, 0xF0F0F0, 0xC8C8C8};

ui::Colour colour_of(std::string_view text, ColorRole role) {
    Color c;
    if (parse_color(text, c) != status::ok) c = Color{};
    const std::uint32_t bgr = color_to_rgb(c, role, kSystemColors);
    return ui::Colour{std::uint8_t(bgr & 0xFF), std::uint8_t((bgr >> 8) & 0xFF), std::uint8_t((bgr >> 16) & 0xFF)};
}

std::vector<MpAppWin*> plain_windows() {
    std::vector<MpAppWin*> out;
    MElementList& list = MModel::Get().Roots().windows;
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (auto* p = dynamic_cast<MpAppWin*>(WindowPresentation(list.At(i)))) out.push_back(p);
    return out;
}

}  // namespace

MpAppWin::MpAppWin(MEntity& entity) : MpWindow(entity), FrameBars(static_cast<MpWindow&>(*this)) {}

MpAppWin::~MpAppWin() {
    if (hwnd_ != ui::kNoWindow) CancelBuildViewDrag(ViewHwnd());
    if (view_ != ui::kNoWindow && Ui().is_window(view_)) Ui().set_window_proc(view_, {});
    if (hwnd_ != ui::kNoWindow && Ui().is_window(hwnd_)) Ui().set_window_proc(hwnd_, {});
    ModalGone();
}

void MpAppWin::Notify(MNotification& n) {
    bool on = false;
    if (EnabledFor(n, Entity().IsActive(), Table().Present(kw::ZBLDMODE), &on)) SetEnabled(on);
}

MEventList* MpAppWin::Events() {
    auto* win = dynamic_cast<MeAppWin*>(&Entity());
    return win ? &win->ActiveEvents() : nullptr;
}

ui::Colour MpAppWin::Background() { return colour_of(Table().Text(kw::COLOR), ColorRole::background); }

bool MpAppWin::Closable() {
    // Without a parent the user's close deletes the window; with one only
    // a CLOSE event lets the user close it (its program does the rest).
    if (!WindowParent(Self()).IsValid()) return true;
    MEventList* list = Events();
    return list != nullptr && list->FindSpec(kw::CLOSE) != nullptr;
}

bool MpAppWin::CreateWnd() {
    MAttrTbl& t = Table();
    // The frame from the attributes: the sizing border and the maximise
    // button with RESIZE, the minimise button with ICONIFY (in build mode
    // all).  A modal window has neither button, as a dialog of the
    // toolkit's own: minimised, it would leave the windows it disables out
    // of the user's reach.
    const bool build = t.Present(kw::ZBLDMODE);
    const bool resize = build || t.Truth(kw::RESIZE);
    const bool iconify = build || t.Truth(kw::ICONIFY);
    const bool buttons = build || !t.Present(kw::MODAL);
    const bool closable = Closable();
    std::uint32_t style = ui::WS_OVERLAPPED | ui::WS_BORDER | ui::WS_CLIPCHILDREN;
    std::uint32_t ex_style = 0;
    if (resize) style |= ui::WS_THICKFRAME | (buttons ? ui::WS_MAXIMIZEBOX : 0);
    if (iconify && buttons) style |= ui::WS_MINIMIZEBOX;
    // Neither sizable nor to be minimised, and no menu bar: a dialog's
    // frame (the window layer keeps WS_EX_DLGMODALFRAME for modality).
    if (!t.Present(kw::MENUBAR) && !resize && !iconify) style |= ui::WS_POPUP;
    // A title bar when there is something to show in it.
    if (t.Present(kw::TITLE) || iconify) style |= ui::WS_CAPTION;
    // The close box (and system menu) when the title bar has room for it
    // and the user may close the window.
    if ((resize && t.Present(kw::TITLE)) || iconify || closable) style |= ui::WS_SYSMENU;
    // A help button when a HELP event answers it and no other buttons take
    // its place.
    MEventList* events = Events();
    if (events != nullptr && events->FindSpec(kw::HELP) != nullptr &&
        (style & (ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX)) == 0 && closable) {
        ex_style |= ui::WS_EX_CONTEXTHELP;
        style |= ui::WS_SYSMENU;
    }
    // A window that gives no size opens at three quarters of the screen.
    const ui::ScreenInfo screen = Ui().backend().screen_info();
    const int w = screen.width * 3 / 4, h = screen.height * 3 / 4;
    const int at = 40 + 24 * (cascade++ % 10);
    ui::CreateParams p;
    p.style = style;
    p.ex_style = ex_style;
    p.class_style = ui::CS_DBLCLKS | (closable ? 0 : ui::CS_NOCLOSE);
    p.rect = ui::Rect{at, at, at + (w > 0 ? w : 1), at + (h > 0 ? h : 1)};
    p.text = t.Present(kw::TITLE) ? t.Text(kw::TITLE) : std::string();
    MElementRef parent = WindowParent(Self());
    if (MpWindow* owner = WindowPresentation(parent)) p.owner = owner->Hwnd();
    p.proc = [this](ui::Hwnd hwnd, std::uint32_t m, ui::WParam wp, ui::LParam lp) { return Proc(hwnd, m, wp, lp); };
    const ui::Hwnd hwnd = Ui().create_window(p);
    if (hwnd == ui::kNoWindow) return false;
    Adopt(hwnd);
    // The view fills what the bars leave; it holds the gadgets and, while
    // no gadget has it, the window's focus.
    ui::CreateParams v;
    v.parent = hwnd;
    v.style = ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPCHILDREN | ui::WS_CLIPSIBLINGS;
    v.class_style = ui::CS_DBLCLKS;
    v.id = kViewId;
    v.rect = Ui().get_client_rect(hwnd);
    v.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam wp, ui::LParam lp) { return ViewProc(h, m, wp, lp); };
    view_ = Ui().create_window(v);
    if (view_ == ui::kNoWindow) return false;
    MapWindow(view_, Self());
    focus_hwnd_ = view_;
    return true;
}

void MpAppWin::PlaceView(ui::Rect room) {
    if (view_ == ui::kNoWindow || Ui().get_window_rect_in_parent(view_) == room) return;
    Ui().set_window_pos(view_, ui::kNoWindow, room, ui::SWP_NOZORDER | ui::SWP_NOACTIVATE);
}

MStatusBarValue& MpAppWin::StatusBarValue() { return static_cast<MeAppWin&>(Entity()).StatusBar(); }

bool MpAppWin::RedrawIfDirty() {
    if ((flags_ & kRepaint) != 0 && view_ != ui::kNoWindow && Ui().is_window_visible(view_))
        Ui().invalidate_rect(view_, nullptr, true);
    return MpWindow::RedrawIfDirty();
}

void MpAppWin::ApplyGeometry(bool size_changed, bool sizewin_changed, bool pos_changed) {
    MAttrTbl& t = Table();
    // Sizes in the window's units; one number given keeps the other.
    // SIZE is the view's, which the frame's bars surround; SIZEWIN the
    // whole frame's.
    for (int id : {kw::SIZE, kw::SIZEWIN}) {
        if (!(id == kw::SIZE ? size_changed : sizewin_changed) || !t.Present(id)) continue;
        UnitValue v;
        if (parse_size(t.Text(id), v, MeDisplay::OemMode()) != status::ok) continue;
        const ui::Size now = id == kw::SIZE ? ViewSize() : GetSize();
        const DevicePoint d = to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second,
                                        Metrics(nullptr), DevicePoint{now.cx, now.cy});
        const ui::Size want{d.x > 0 ? d.x : 1, d.y > 0 ? d.y : 1};
        SetSize(id == kw::SIZE ? FrameSizeFor(want) : want);
    }
    // The bars and the view follow the frame's size, also when it did not
    // change.
    LayoutBars();
    if (pos_changed && t.Present(kw::POS)) {
        UnitValue v;
        if (parse_position(t.Text(kw::POS), v, MeDisplay::OemMode()) == status::ok) {
            // A TIED window's position counts from its owner's corner.
            const ui::Point origin = Origin();
            const ui::Point now = GetPos();
            const DevicePoint d = to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second,
                                            Metrics(nullptr), DevicePoint{now.x - origin.x, now.y - origin.y});
            // Far places saturate; the window layer holds them to its range.
            auto add = [](std::int32_t a, std::int32_t b) {
                return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + b, INT32_MIN, INT32_MAX));
            };
            SetPos(ui::Point{add(d.x, origin.x), add(d.y, origin.y)});
        }
    }
}

bool MpAppWin::Realize(bool create) {
    MAttrTbl& t = Table();
    if (create) {
        if (!CreateWnd()) {
            Entity().SetAttrError(kw::TYPE, -1);
            return false;
        }
    }
    bool ok = true;
    if (t.Value(kw::COLOR).TakeChanged() | t.Value(kw::BCOLOR).TakeChanged() | t.Value(kw::FCOLOR).TakeChanged())
        MarkDirty();
    if (t.Value(kw::FFACE).TakeChanged() | t.Value(kw::FSTYLE).TakeChanged() | t.Value(kw::FSIZE).TakeChanged()) {
        TakeFont();
        MarkDirty();
    }
    if (t.Value(kw::TITLE).TakeChanged() || create)
        Ui().set_window_text(hwnd_, t.Present(kw::TITLE) ? t.Text(kw::TITLE) : std::string());
    const bool size_changed = t.Value(kw::SIZE).TakeChanged();
    const bool sizewin_changed = t.Value(kw::SIZEWIN).TakeChanged();
    const bool pos_changed = t.Value(kw::POS).TakeChanged();
    if (t.Value(kw::ICON).TakeChanged() || create) ok = ApplyIcon() && ok;
    if (t.Value(kw::PTYPE).TakeChanged()) ok = ApplyPointer() && ok;
    if (t.Value(kw::SIZEMIN).TakeChanged()) ApplyMinSize();
    if (t.Value(kw::ZGRID).TakeChanged()) ApplyGrid();
    // The bars first: SIZE is the size of the view they leave.  The
    // toolbars made with the window in the same command are among them.
    const MpStatusBar* bar_before = StatusBarPresentation();
    if (!UpdateStatusBar()) ok = false;
    if (t.Value(kw::MENUBAR).TakeChanged() && !ApplyMenuBar()) ok = false;
    if (!RealizeToolbars()) ok = false;
    ApplyGeometry(size_changed, sizewin_changed, pos_changed);
    // The gadgets made with the window come before it shows, and give
    // the view the sides SIZE and SIZEWIN left open.
    if (create) {
        const ui::Size want = RealizeGadgetsToFit(*this, ViewSize(), &ok);
        if (want != ViewSize()) {
            SetSize(FrameSizeFor(want));
            LayoutBars();
        }
    }
    // A new bar, or a new ZMESSAGE: the message pane shows what counts now.
    if (t.Value(kw::ZMESSAGE).TakeChanged() || StatusBarPresentation() != bar_before) ShowStatusMessage();
    if (placement_ == 0) last_client_ = GetSize();
    // Enabled: ACTIVE, an active parent, and no modal window disabling it.
    const bool active_changed = t.Value(kw::ACTIVE).TakeChanged();
    // Visibility, and with it the modal effect.
    const bool visible_changed = t.Value(kw::VISIBLE).TakeChanged();
    const bool min_changed = t.Value(kw::MIN).TakeChanged();
    const bool zmax_changed = t.Value(kw::ZMAX).TakeChanged();
    bool became_visible = false;
    if (create || visible_changed) {
        // A parent hidden or minimised keeps it hidden, VISIBLE still on:
        // it shows when the parent does.
        const bool want = t.Truth(kw::VISIBLE) && !ParentKeepsHidden();
        if (want != modal_shown_) {
            if (want) {
                SetModalShown(true);
                SetDesktopOwner(Ui(), hwnd_);
                SetVisible(true);
                became_visible = true;
                // A TIED window comes with its owner and leaves it active.
                if (!t.Truth(kw::TIED)) ActivateWhenWaiting(Ui(), hwnd_);
            } else {
                // The windows it disabled take input again before it
                // hides, so that the activation it gives up goes back to
                // its owner (still disabled, the owner would be passed
                // over for another window of the application).
                HideChildren();
                SetModalShown(false);
                ReevaluateAll();
                MpWindow::SetVisible(false);
            }
            ReevaluateAll();
        }
    } else if (active_changed) {
        ReevaluateAll();
    }
    if (create) ReevaluateAll();
    // NEXTG takes the focus at the next activation after the window shows.
    if (create || became_visible) pending_initial_focus_ = true;
    if (modal_shown_ && (create || visible_changed || min_changed || zmax_changed)) ApplyPlacement(zmax_changed);
    // Shown again: its child windows that were hidden with it come back.
    if (became_visible && !Ui().is_iconic(hwnd_)) {
        ShowChildren();
        ReevaluateAll();
    }
    // Its gadgets shown while it was hidden show now.
    if (became_visible) {
        MNotification shown(NotifyCode::ShowChanged);
        NotifyGadgets(Self(), shown);
    }
    if (!RedrawIfDirty()) ok = false;
    // The default and cancel buttons name push buttons of the window.
    if (t.Value(kw::ZCANCELBUTTON).TakeChanged()) ok = ResolveButton(kw::ZCANCELBUTTON, &cancel_button_) && ok;
    if (t.Value(kw::DEFBUTTON).TakeChanged()) {
        const MElementRef was = default_button_;
        ok = ResolveButton(kw::DEFBUTTON, &default_button_) && ok;
        ShowDefaultButton(was, default_button_);
    }
    return ok;
}

void MpAppWin::ShowStatusMessage() {
    MpStatusBar* bar = StatusBarPresentation();
    if (!bar) return;
    // While the window is active: the focus gadget's ZMESSAGE, else the
    // window's, else the display's; nothing while it is not.
    std::string text;
    if (Ui().get_active_window() == hwnd_) {
        const MFocusPair& pair = FocusPair();
        std::vector<MElementRef> chain;
        if (pair.window == Self() && pair.gadget.IsGadget()) chain.push_back(pair.gadget);
        chain.push_back(Self());
        text = FirstZMessage(std::move(chain));
    }
    bar->SetMessageText(text);
}

ui::Point MpAppWin::Origin() {
    if (!Table().Truth(kw::TIED)) return ui::Point{};
    MpWindow* owner = WindowPresentation(WindowParent(Self()));
    return owner ? owner->GetPos() : ui::Point{};
}

bool MpAppWin::ApplyIcon() {
    MAttrTbl& t = Table();
    ui::SharedImage icon;
    bool ok = true;
    if (!t.Present(kw::ICON)) {
        IconImage().Drop();
    } else {
        ImageSource source;
        if (parse_icon(t.Text(kw::ICON), {}, source) != status::ok || !icon_for(source, IconImage(), &icon)) {
            // No icon that can be shown: the window keeps the program's
            // icon.
            Entity().SetAttrError(kw::ICON, 47);
            IconImage().Drop();
            icon = nullptr;
            ok = false;
        }
    }
    Ui().set_window_icon(hwnd_, icon);
    return ok;
}

bool MpAppWin::ApplyPointer() {
    MAttrTbl& t = Table();
    ui::Ui::Cursor shape = ui::Ui::Cursor::arrow;
    ui::SharedImage picture;
    bool ok = true;
    if (!t.Present(kw::PTYPE)) {
        PointerImage().Drop();
    } else {
        ImageSource source;
        if (parse_pointer(t.Text(kw::PTYPE), {}, source) != status::ok ||
            !pointer_for(source, PointerImage(), &shape, &picture)) {
            // The window shows the standard arrow.
            Entity().SetAttrError(kw::PTYPE, 47);
            PointerImage().Drop();
            shape = ui::Ui::Cursor::arrow;
            picture = nullptr;
            ok = false;
        }
    }
    Ui().set_window_cursor(hwnd_, shape, picture);
    return ok;
}

void MpAppWin::ApplyMinSize() {
    MAttrTbl& t = Table();
    ui::Size least;
    UnitValue v;
    if (t.Present(kw::SIZEMIN) && parse_size(t.Text(kw::SIZEMIN), v, MeDisplay::OemMode()) == status::ok) {
        const DevicePoint d = to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second,
                                        Metrics(nullptr), DevicePoint{0, 0});
        least = ui::Size{d.x, d.y};
    }
    Ui().set_min_track_size(hwnd_, least);
}

// The snap grid's cell in pixels, at the window's font and units; none
// without ZGRID.
void MpAppWin::ApplyGrid() {
    MAttrTbl& t = Table();
    grid_ = ui::Size{};
    UnitValue v;
    if (t.Present(kw::ZGRID) && parse_size(t.Text(kw::ZGRID), v, MeDisplay::OemMode()) == status::ok) {
        const DevicePoint d = to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second,
                                        Metrics(nullptr), DevicePoint{0, 0});
        grid_ = ui::Size{d.x, d.y};
    }
    MarkDirty();
}

bool MpAppWin::ResolveButton(int id, MElementRef* out) {
    MAttrTbl& t = Table();
    *out = MElementRef();
    if (!t.Present(id) || t.Text(id).empty()) return true;
    const std::string& name = t.Text(id);
    MElementTable& table = MElementTable::Get();
    for (std::size_t i = 0; i < table.Count(); ++i) {
        MElementSlot* slot = table.Slot(std::uint16_t(i));
        if (slot == nullptr || slot->serial == 0 || slot->name != name) continue;
        MElementRef ref(slot->serial, std::uint16_t(i));
        if (ref.IsGadget() && ref.GetParentRef() == Self() && ref.GetEntity()->CanBeDefault()) {
            *out = ref;
            return true;
        }
    }
    // No push button of that name: the error names the gadget.
    MModel::Get().Errors().SetCollectionName(52, Self(), "G", name);
    return false;
}

void MpAppWin::OnActivate(bool active) {
    MFocusPair& pair = FocusPair();
    if (!active) {
        // The gadget that has the focus as the window is left (none when
        // the window itself has it).
        if (pair.window == Self())
            focus_gadget_ = pair.gadget.IsGadget() && pair.gadget.GetParentRef() == Self() ? pair.gadget
                                                                                            : MElementRef();
        handoff_waits_ = false;
        return;
    }
    // The focus change waits for the callback of the element the focus
    // leaves (the owner's UNFOCUS as a dialog opens): the hand-off waits
    // for the focus to come.
    if (Ui().get_focus() == ui::kNoWindow && pair.unfocus_pending) {
        handoff_waits_ = true;
        return;
    }
    // Only when the activation left the focus on the window itself (its
    // view), not when it came with a gadget to focus (a click on it).
    if (Ui().get_focus() != focus_hwnd_) return;
    FocusGadgetOnActivation();
}

void MpAppWin::FocusGadgetOnActivation() {
    MAttrTbl& t = Table();
    const bool opening = pending_initial_focus_ && !t.Present(kw::ZBLDMODE);
    bool focused = false;
    if (t.Present(kw::ZBLDMODE)) {
        ActivateFocus();
    } else if (t.Present(kw::ZNEXTG)) {
        if (!t.Text(kw::ZNEXTG).empty() && SetInitialFocusByName(kw::ZNEXTG)) focused = ActivateFocus();
    } else if (pending_initial_focus_) {
        SetInitialFocusByName(kw::NEXTG);
        focused = ActivateFocus();
    } else {
        ActivateFocus();
    }
    pending_initial_focus_ = false;
    // The gadget the window opens with comes as Tab brings it: a field's
    // text selected, so that what the user types first replaces it.
    if (opening && focused) KeyboardFocusTo(focus_gadget_);
}

// The named gadget becomes the one to focus; one that cannot take the
// focus hands it along its tab chain (NEXTG, else name order).
bool MpAppWin::SetInitialFocusByName(int id) {
    MAttrTbl& t = Table();
    if (!t.Present(id)) return false;
    const MElementRef start = FindGadget(Self(), t.Text(id));
    if (!start.IsValid()) return false;
    const MElementList all = GadgetsOf(Self());
    MElementRef at = start;
    for (std::size_t step = 0; step < all.Count(); ++step) {
        MpWindow* p = WindowPresentation(at);
        if (p && p->CanTakeFocus()) {
            focus_gadget_ = at;
            return true;
        }
        auto* g = dynamic_cast<MeGadget*>(at.GetEntity());
        const MElementRef linked = g ? g->NextRef() : MElementRef();
        at = linked.IsGadget() ? linked : all.NextAfter(at);
        if (!at.IsValid() || at == start) break;
    }
    return false;
}

bool MpAppWin::ActivateFocus() {
    MpWindow* p = focus_gadget_.IsValid() && focus_gadget_.GetParentRef() == Self()
                      ? WindowPresentation(focus_gadget_)
                      : nullptr;
    if (p == nullptr || !p->CanTakeFocus()) {
        focus_gadget_ = MElementRef();
        return false;
    }
    return p->SetFocus();
}

bool MpAppWin::SetFocus() {
    if (!CanTakeFocus()) return false;
    if (Ui().is_iconic(hwnd_)) {
        MAttrValue& v = Table().Value(kw::MIN);
        v.present = true;
        v.text.assign(1, '0');
        ApplyPlacement(false);
    }
    return MpWindow::SetFocus();
}

bool MpAppWin::PressKeepsKeyboard(ui::Hwnd wnd) {
    if (wnd != view_ || Table().Present(kw::ZBLDMODE)) return false;
    const ui::Hwnd focus = Ui().get_focus();
    return focus != view_ && focus != hwnd_ && Ui().is_child_of(hwnd_, focus);
}

void MpAppWin::SetCaption(bool minimised) {
    MAttrTbl& t = Table();
    const int id = minimised && t.Present(kw::ITITLE) ? kw::ITITLE : kw::TITLE;
    Ui().set_window_text(hwnd_, t.Present(id) ? t.Text(id) : std::string());
}

bool MpAppWin::ParentKeepsHidden() {
    MpWindow* parent = WindowPresentation(WindowParent(Self()));
    if (parent == nullptr) return false;
    if (auto* plain = dynamic_cast<MpAppWin*>(parent)) return !plain->modal_shown_ || Ui().is_iconic(plain->Hwnd());
    return !Ui().is_window_visible(parent->Hwnd()) || Ui().is_iconic(parent->Hwnd());
}

// The modal effect of the windows hidden or shown here is worked out again
// by the caller (ReevaluateAll).
void MpAppWin::HideChildren() {
    MElementRef self = Self();
    for (MpAppWin* w : plain_windows()) {
        if (WindowParent(w->Self()) != self) continue;
        if (w->modal_shown_)
            w->Deactivate();
        else
            w->HideChildren();
    }
}

void MpAppWin::Deactivate() {
    HideChildren();
    SetModalShown(false);
    MpWindow::SetVisible(false);
}

void MpAppWin::ShowChildren() {
    MElementRef self = Self();
    for (MpAppWin* w : plain_windows()) {
        if (WindowParent(w->Self()) != self || !w->Table().Truth(kw::VISIBLE)) continue;
        if (!w->modal_shown_)
            w->ShowNow();
        else if (!Ui().is_iconic(w->Hwnd()))
            w->ShowChildren();
    }
}

void MpAppWin::ShowNow() {
    SetModalShown(true);
    MpWindow::SetVisible(true);
    ApplyPlacement(false);
    if (!Ui().is_iconic(hwnd_)) ShowChildren();
}

// The window moved: TIED windows it owns move by as much.
void MpAppWin::OnMove(ui::Point now) {
    const ui::Point before = last_pos_;
    const bool known = pos_known_;
    last_pos_ = now;
    pos_known_ = true;
    if (!known || (now.x == before.x && now.y == before.y)) return;
    MElementRef self = Self();
    for (MpAppWin* w : plain_windows()) {
        if (WindowParent(w->Self()) != self || !w->Table().Truth(kw::TIED)) continue;
        const ui::Point at = w->GetPos();
        w->SetPos(ui::Point{at.x + now.x - before.x, at.y + now.y - before.y});
    }
    FireWindowEvent(kw::MOVE);
}

// Minimised, maximised, restored or resized: MIN and ZMAX follow what the
// window now is, unless M code changed them since (its change is still to
// be applied), and the child windows hide and show with it.
void MpAppWin::OnSize(ui::WParam kind, ui::Size now) {
    const int from = placement_;
    if (kind == ui::SIZE_MINIMIZED) {
        if (from == 1) return;
        placement_ = 1;
        SetCaption(true);
        HideChildren();
        ReevaluateAll();
        ReportTruth(Table(), kw::MIN, true);
        FireWindowEvent(kw::MIN);
        return;
    }
    last_client_ = now;
    MarkDirty();
    RedrawIfDirty();
    if (kind == ui::SIZE_MAXIMIZED) {
        if (from == 2) return;
        placement_ = 2;
        SetCaption(false);
        if (from == 1) {
            ShowChildren();
            ReevaluateAll();
        }
        ReportTruth(Table(), kw::MIN, false);
        ReportTruth(Table(), kw::ZMAX, true);
        FireWindowEvent(kw::MAX);
        return;
    }
    placement_ = 0;
    if (from == 0) {
        FireWindowEvent(kw::RESIZE);
        return;
    }
    SetCaption(false);
    if (from == 1) {
        ShowChildren();
        ReevaluateAll();
    }
    ReportTruth(Table(), kw::MIN, false);
    // A window minimised from M's ZMAX or with ZMAX set meanwhile comes
    // back maximised.
    MAttrTbl& t = Table();
    if (from == 1 && t.Truth(kw::ZMAX) && !t.Value(kw::ZMAX).changed) {
        Ui().show_window(hwnd_, ui::SW_SHOWMAXIMIZED);
        return;
    }
    ReportTruth(Table(), kw::ZMAX, false);
    FireWindowEvent(kw::RESTORE);
}

bool MpAppWin::QueryAttribute(int id, std::string& out) {
    if (hwnd_ == ui::kNoWindow) return false;
    ui::Point p;
    ui::Size s;
    switch (id) {
    case kw::POS: {
        // A TIED window's position counts from its owner's corner.
        const ui::Point origin = Origin();
        p = GetPos();
        out += format_in_units(p.x - origin.x, p.y - origin.y, ElementUnits(), Metrics(nullptr));
        return true;
    }
        return true;
    case kw::SIZE:
    case kw::SIZEWIN:
        // SIZE is the view's size, SIZEWIN the frame's with its bars.
        s = id == kw::SIZE ? ViewSize() : GetSize();
        out += format_in_units(s.cx, s.cy, ElementUnits(), Metrics(nullptr));
        return true;
    case kw::ZGRID:
        // The cell as the window uses it; no grid reads as the empty text.
        if (Table().Present(kw::ZGRID)) out += format_in_units(grid_.cx, grid_.cy, ElementUnits(), Metrics(nullptr));
        return true;
    case kw::SIZEMIN:
        // No minimum reads as the empty text.
        if (!Table().Present(kw::SIZEMIN)) return true;
        s = Ui().get_min_track_size(hwnd_);
        out += format_in_units(s.cx, s.cy, ElementUnits(), Metrics(nullptr));
        return true;
    default: return false;
    }
}

bool MpAppWin::FireWindowEvent(int id) {
    if (!EventFiringFlag()) return false;
    MEventList* list = Events();
    MESpec* spec = list ? list->FindSpec(id) : nullptr;
    if (spec == nullptr || !spec->CanFire()) return false;
    return QueueEvent(NewWindowEvent(*spec, EventClass(), Self()));
}

void MpAppWin::OnClose() {
    // A window the user may not close (it shows no close box) stays.
    if (!Closable()) return;
    // A window with a CLOSE event stays open until M code deletes it.
    if (FireWindowEvent(kw::CLOSE)) return;
    MElementRef self = Self();
    MElementRef::Delete(self, true);
}

void MpAppWin::OnHelp(const ui::HelpInfo& info) {
    // Only requests about windows: a help request over a menu item needs
    // the menus' command table.
    if (info.context_type != ui::HELPINFO_WINDOW) return;
    if (OnBarHelp(info.pos)) return;
    FireHelpAbout(Ui(), info.item);
}

void MpAppWin::Paint(ui::Hwnd hwnd) {
    Ui().begin_paint(hwnd);
    if (ui::Canvas* c = Ui().canvas(hwnd)) {
        // The view shows COLOR; the frame, seen only around and through
        // its bars, the face of the desktop's controls.
        c->fill_rect(Ui().get_client_rect(hwnd),
                     hwnd == view_ ? Background() : colour_of(std::string(), ColorRole::button_face));
        // Build mode shows the snap grid's points in the view.
        auto* win = dynamic_cast<MeAppWin*>(&Entity());
        if (hwnd == view_ && win && Table().Present(kw::ZBLDMODE) && (win->GridFlags() & MeAppWin::kGridVisible))
            PaintBuildGrid(*c, Ui().get_client_rect(hwnd), grid_);
    }
    Ui().end_paint(hwnd);
}

bool MpAppWin::BuildKey(std::uint32_t key, bool alt) {
    auto* win = dynamic_cast<MeAppWin*>(&Entity());
    if (win == nullptr || !Table().Present(kw::ZBLDMODE)) return false;
    // Alt with Ctrl makes no system key, and still counts.
    alt = alt || (Ui().get_key_state(ui::VK_MENU) & 0x8000) != 0;
    return BuildViewKey(BuildView{Self(), &win->Collections().Selection(), grid_, win->GridFlags(), ViewHwnd()}, key,
                        alt);
}

bool MpAppWin::BuildPointer(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    auto* win = dynamic_cast<MeAppWin*>(&Entity());
    if (win == nullptr || !Table().Present(kw::ZBLDMODE)) return false;
    const ui::Point p{ui::low_word_signed(l), ui::high_word_signed(l)};
    const MElementRef self = Self();
    // The window's pointer events first, then what build mode does.
    ui::LResult result = 0;
    switch (message) {
    case ui::WM_MOUSEMOVE:
        BuildDragMove(p);
        HandleInput(hwnd, message, w, l, &result);
        return true;
    case ui::WM_LBUTTONUP:
    case ui::WM_RBUTTONUP:
    case ui::WM_MBUTTONUP:
        HandleInput(hwnd, message, w, l, &result);
        BuildDragButtonUp(message);
        return true;
    default: break;
    }
    HandleInput(hwnd, message, w, l, &result);
    if (!self.IsValid()) return true;
    const std::uint32_t down = message == ui::WM_LBUTTONDBLCLK   ? ui::WM_LBUTTONDOWN
                               : message == ui::WM_RBUTTONDBLCLK ? ui::WM_RBUTTONDOWN
                               : message == ui::WM_MBUTTONDBLCLK ? ui::WM_MBUTTONDOWN
                                                                 : message;
    BuildViewButtonDown(BuildView{self, &win->Collections().Selection(), grid_, win->GridFlags(), ViewHwnd()}, down, p);
    return true;
}

bool MpAppWin::OnWindowKey(std::uint32_t message, ui::WParam w) {
    if (message == ui::WM_SYSKEYDOWN) return BuildKey(std::uint32_t(w), true);
    // In build mode Tab and Shift+Tab move the primary selection through
    // the gadgets, unless a drag holds the pointer.
    if (w == ui::VK_TAB && Table().Present(kw::ZBLDMODE)) {
        if (auto* win = dynamic_cast<MeAppWin*>(&Entity()))
            win->Collections().Selection().CycleSelection((Ui().get_key_state(ui::VK_SHIFT) & 0x8000) == 0,
                                                          Ui().get_capture() != ui::kNoWindow);
        return true;
    }
    return BuildKey(std::uint32_t(w), false) || PressDialogButton(std::uint32_t(w));
}

ui::LResult MpAppWin::ViewProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    switch (message) {
    case ui::WM_PAINT: Paint(hwnd); return 0;
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_KEYDOWN:
    case ui::WM_SYSKEYDOWN:
        if (OnWindowKey(message, w)) return 0;
        // Tab from the view goes into the gadgets.
        if (message == ui::WM_KEYDOWN && w == ui::VK_TAB && (Ui().get_key_state(ui::VK_CONTROL) & 0x8000) == 0 &&
            TabIntoGadgets(Self(), (Ui().get_key_state(ui::VK_SHIFT) & 0x8000) == 0))
            return 0;
        break;
    case ui::WM_SYSCHAR:
        // Alt with a gadget's mnemonic from the view, as from a gadget.
        if (!Table().Present(kw::ZBLDMODE) && MnemonicToGadget(Self(), unsigned(w))) return 0;
        break;
    case ui::WM_MOUSEMOVE:
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_MBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK:
    case ui::WM_RBUTTONDBLCLK:
    case ui::WM_MBUTTONDBLCLK:
    case ui::WM_LBUTTONUP:
    case ui::WM_RBUTTONUP:
    case ui::WM_MBUTTONUP:
        if (BuildPointer(hwnd, message, w, l)) return 0;
        break;
    case ui::WM_SETFOCUS:
        // The focus an activation waited for came: on to the gadget.
        HandleInput(hwnd, message, w, l, &result);
        if (std::exchange(handoff_waits_, false) && Ui().get_focus() == focus_hwnd_) FocusGadgetOnActivation();
        return 0;
    default: break;
    }
    // The default handling hands a help request on to the frame.
    if (HandleInput(hwnd, message, w, l, &result)) return result;
    return Ui().def_window_proc(hwnd, message, w, l);
}

ui::LResult MpAppWin::Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    switch (message) {
    case ui::WM_PAINT: Paint(hwnd); return 0;
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_CLOSE:
        // The presentation may be gone when this returns.
        OnClose();
        return 0;
    case ui::WM_SETFOCUS:
        // The frame hands its focus on to the view.
        if (view_ != ui::kNoWindow && Ui().is_window_enabled(view_)) {
            Ui().set_focus(view_);
            return 0;
        }
        break;
    case ui::WM_KEYDOWN:
    case ui::WM_SYSKEYDOWN:
        if (OnWindowKey(message, w)) return 0;
        break;
    case ui::WM_HELP:
        // F1 in a menu: taken (the menu closes) when HELP fired.
        if (l != 0 && reinterpret_cast<const ui::HelpInfo*>(l)->context_type == ui::HELPINFO_MENUITEM)
            return OnMenuItemHelp() ? 1 : 0;
        // The request is taken whether or not an event fired.
        if (l != 0) OnHelp(*reinterpret_cast<const ui::HelpInfo*>(l));
        return 1;
    case ui::WM_ACTIVATE: {
        // The default handling gives the window the focus first.
        const ui::LResult r = Ui().def_window_proc(hwnd, message, w, l);
        OnActivate(ui::low_word(w) != ui::WA_INACTIVE);
        // Left, the window's bar shows no message.
        if (ui::low_word(w) != ui::WA_INACTIVE)
            ShowStatusMessage();
        else if (MpStatusBar* bar = StatusBarPresentation())
            bar->SetMessageText({});
        return r;
    }
    case ui::WM_MOVE: OnMove(ui::Point{ui::low_word_signed(l), ui::high_word_signed(l)}); return 0;
    case ui::WM_COMMAND:
        // Menu items and accelerators; the controls' notifications carry
        // their window.
        if (l != 0) {
            // A toolbar's button names its bar.
            if (OnBarCommand(w, l)) return 0;
            break;
        }
        OnMenuCommand(ui::low_word(w));
        return 0;
    case ui::WM_INITMENUPOPUP: OnInitMenuPopup(w, l); return 0;
    case ui::WM_INITMENU: OnInitMenu(); return 0;
    case ui::WM_MENUSELECT: OnMenuSelect(w, l); return 0;
    case ui::WM_SIZE: {
        const ui::Size now{ui::low_word_signed(l), ui::high_word_signed(l)};
        LayoutBars();
        if (w == ui::SIZE_RESTORED && placement_ == 0 && now == last_client_) return 0;
        OnSize(w, now);
        return 0;
    }
    default: break;
    }
    if (HandleInput(hwnd, message, w, l, &result)) return result;
    return Ui().def_window_proc(hwnd, message, w, l);
}

}  // namespace zvk::mw

// The plain window's presentation.
#include "mwapi/windows/app_window_presentation.h"

#include <memory>

#include "mwapi/model/app_window.h"
#include "mwapi/model/display.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/windows/window_events.h"

namespace zvk::mw {

namespace {

std::int32_t show_counter = 0;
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

MElementRef window_parent(MElementRef ref) {
    MElementRef p = ref.GetParentRef();
    return p.IsValid() && (p.GetType() == etype::APPLICATION || p.GetType() == etype::ZMDI) ? p : MElementRef();
}

// A window in build mode is never modal.
bool modal_is(MAttrTbl& t, std::string_view kind) {
    return t.Present(kw::MODAL) && !t.Present(kw::ZBLDMODE) && t.Text(kw::MODAL) == kind;
}
bool modal_is(MElementRef ref, std::string_view kind) { return modal_is(ref.GetEntity()->Table(), kind); }

// An ancestor window is ZSUPER-modal, or the chain ends at something
// other than the display.
bool has_super_ancestor(MElementRef ref) {
    MElementRef up = ref.GetParentRef();
    while (up.IsValid() && (up.GetType() == etype::APPLICATION || up.GetType() == etype::ZMDI)) {
        if (modal_is(up, "ZSUPER")) return true;
        up = up.GetParentRef();
    }
    return up.IsValid() && !up.IsDisplay();
}

bool is_ancestor(MElementRef maybe, MElementRef of) {
    for (MElementRef up = window_parent(of); up.IsValid(); up = window_parent(up))
        if (up == maybe) return true;
    return false;
}

}  // namespace

MpAppWin::MpAppWin(MEntity& entity) : MpWindow(entity) {}

MpAppWin::~MpAppWin() {
    const bool was_modal = shown_ && IsModal();
    shown_ = false;
    if (hwnd_ != ui::kNoWindow && Ui().is_window(hwnd_)) Ui().set_window_proc(hwnd_, {});
    // The windows this one disabled are enabled again once it has gone
    // (not when the whole model is going).
    if (was_modal && MModel::Running()) {
        MModalNotification closed(false, AppModalCount());
        NotifyChildWindows(MElementRef(), closed);
    }
}

void MpAppWin::Notify(MNotification& n) {
    if (n.Code() == NotifyCode::Enable) {
        const bool build = Table().Present(kw::ZBLDMODE);
        const bool on = static_cast<MWinNotification&>(n).enabled;
        SetEnabled(on && (build || (Entity().IsActive() && DisableCount() == 0)));
    } else if (n.Code() == NotifyCode::Modal && !static_cast<MModalNotification&>(n).on) {
        SetEnabled(DisableCount() == 0 && Entity().IsActive());
    }
}

MEventList* MpAppWin::Events() {
    auto* win = dynamic_cast<MeAppWin*>(&Entity());
    return win ? &win->ActiveEvents() : nullptr;
}

// Both read the table only: they also serve the destructor, when the
// element's slot is already being freed.
bool MpAppWin::IsModal() {
    MAttrTbl& t = Table();
    return modal_is(t, "APPLICATION") || modal_is(t, "PARENT") || modal_is(t, "ANCESTORS");
}

bool MpAppWin::IsAppModal() { return modal_is(Table(), "APPLICATION"); }

// Whether this window, shown and modal, disables another.
bool MpAppWin::Disables(MpAppWin& other) {
    if (!shown_ || !IsModal() || &other == this) return false;
    MElementRef self = Self(), them = other.Self();
    if (IsAppModal()) {
        if (modal_is(them, "ZSUPER") || has_super_ancestor(them)) return false;
        // A modal window shown later is not disabled by an earlier one.
        if (other.IsAppModal() && other.shown_ && other.show_sequence_ > show_sequence_) return false;
        return true;
    }
    if (modal_is(self, "PARENT")) return window_parent(self) == them;
    return is_ancestor(them, self);  // ANCESTORS
}

int MpAppWin::DisableCount() {
    int n = 0;
    for (MpAppWin* w : plain_windows())
        if (w->Disables(*this)) ++n;
    return n;
}

int MpAppWin::AppModalCount() {
    int n = 0;
    for (MpAppWin* w : plain_windows())
        if (w->shown_ && w->IsAppModal()) ++n;
    return n;
}

void MpAppWin::ReevaluateAll() {
    MWinNotification changed(NotifyCode::Enable, true);
    NotifyChildWindows(MElementRef(), changed);
}

ui::Colour MpAppWin::Background() { return colour_of(Table().Text(kw::COLOR), ColorRole::background); }

bool MpAppWin::CreateWnd() {
    MAttrTbl& t = Table();
    std::uint32_t style = ui::WS_OVERLAPPED | ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_CLIPCHILDREN;
    if (t.Truth(kw::RESIZE)) style |= ui::WS_THICKFRAME;
    // A window that gives no size opens at three quarters of the screen.
    const ui::ScreenInfo screen = Ui().backend().screen_info();
    const int w = screen.width * 3 / 4, h = screen.height * 3 / 4;
    const int at = 40 + 24 * (cascade++ % 10);
    ui::CreateParams p;
    p.style = style;
    p.class_style = ui::CS_DBLCLKS;
    p.rect = ui::Rect{at, at, at + (w > 0 ? w : 1), at + (h > 0 ? h : 1)};
    p.text = t.Present(kw::TITLE) ? t.Text(kw::TITLE) : std::string();
    MElementRef parent = window_parent(Self());
    if (MpWindow* owner = WindowPresentation(parent)) p.owner = owner->Hwnd();
    p.proc = [this](ui::Hwnd hwnd, std::uint32_t m, ui::WParam wp, ui::LParam lp) { return Proc(hwnd, m, wp, lp); };
    const ui::Hwnd hwnd = Ui().create_window(p);
    if (hwnd == ui::kNoWindow) return false;
    Adopt(hwnd);
    return true;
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
    // Sizes in the window's units; one number given keeps the other.
    const bool size_changed = t.Value(kw::SIZE).TakeChanged();
    const bool sizewin_changed = t.Value(kw::SIZEWIN).TakeChanged();
    for (int id : {kw::SIZE, kw::SIZEWIN}) {
        if (!(id == kw::SIZE ? size_changed : sizewin_changed) || !t.Present(id)) continue;
        UnitValue v;
        if (parse_size(t.Text(id), v, MeDisplay::OemMode()) != status::ok) continue;
        const ui::Size now = GetSize();
        const DevicePoint d = to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second,
                                        Metrics(nullptr), DevicePoint{now.cx, now.cy});
        SetSize(ui::Size{d.x > 0 ? d.x : 1, d.y > 0 ? d.y : 1});
    }
    if (t.Value(kw::POS).TakeChanged() && t.Present(kw::POS)) {
        UnitValue v;
        if (parse_position(t.Text(kw::POS), v, MeDisplay::OemMode()) == status::ok) {
            const ui::Point now = GetPos();
            const DevicePoint d = to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second,
                                            Metrics(nullptr), DevicePoint{now.x, now.y});
            SetPos(ui::Point{d.x, d.y});
        }
    }
    last_client_ = GetSize();
    // Enabled: ACTIVE, an active parent, and no modal window disabling it.
    const bool active_changed = t.Value(kw::ACTIVE).TakeChanged();
    // Visibility, and with it the modal effect.
    const bool visible_changed = t.Value(kw::VISIBLE).TakeChanged();
    if (create || visible_changed) {
        bool want = t.Truth(kw::VISIBLE);
        MElementRef parent = window_parent(Self());
        if (want && parent.IsValid()) {
            MpWindow* pp = WindowPresentation(parent);
            if (pp && !Ui().is_window_visible(pp->Hwnd())) want = false;
        }
        if (want != shown_) {
            if (want) show_sequence_ = show_counter++;
            shown_ = want;
            SetVisible(want);
            ReevaluateAll();
        }
    } else if (active_changed) {
        ReevaluateAll();
    }
    if (create) ReevaluateAll();
    if (!RedrawIfDirty()) ok = false;
    return ok;
}

bool MpAppWin::QueryAttribute(int id, std::string& out) {
    if (hwnd_ == ui::kNoWindow) return false;
    ui::Point p;
    ui::Size s;
    switch (id) {
    case kw::POS:
        p = GetPos();
        out += format_in_units(p.x, p.y, ElementUnits(), Metrics(nullptr));
        return true;
    case kw::SIZE:
    case kw::SIZEWIN:
        s = GetSize();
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
    // A window with a CLOSE event stays open until M code deletes it.
    if (FireWindowEvent(kw::CLOSE)) return;
    MElementRef self = Self();
    MElementRef::Delete(self, true);
}

void MpAppWin::Paint() {
    Ui().begin_paint(hwnd_);
    if (ui::Canvas* c = Ui().canvas(hwnd_)) c->fill_rect(Ui().get_client_rect(hwnd_), Background());
    Ui().end_paint(hwnd_);
}

ui::LResult MpAppWin::Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    switch (message) {
    case ui::WM_PAINT: Paint(); return 0;
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_CLOSE:
        // The presentation may be gone when this returns.
        OnClose();
        return 0;
    case ui::WM_MOVE: FireWindowEvent(kw::MOVE); return 0;
    case ui::WM_SIZE: {
        const ui::Size now{ui::low_word_signed(l), ui::high_word_signed(l)};
        if (now == last_client_) return 0;
        last_client_ = now;
        MarkDirty();
        RedrawIfDirty();
        FireWindowEvent(kw::RESIZE);
        return 0;
    }
    default: break;
    }
    if (HandleInput(hwnd, message, w, l, &result)) return result;
    return Ui().def_window_proc(hwnd, message, w, l);
}

}  // namespace zvk::mw

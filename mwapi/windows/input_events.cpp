// Window input as MWAPI events: pointer buttons and moves with the click
// tracker that tells clicks from double clicks, characters, keys, the
// focus changes with FOCUS and UNFOCUS, and the focus before the click.
#include <optional>
#include <utility>

#include "mwapi/model/event_guard.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/values/keys.h"
#include "mwapi/windows/presentation.h"
#include "mwapi/windows/window_events.h"

namespace zvk::mw {

namespace {

// One tracker for the application: the last down of each button with its
// double-click rectangle, and the button that holds the pointer capture.
class MClickTracker {
  public:
    struct Record {
        std::uint32_t time = 0;  // 0: none
        ui::Rect rect;
        bool dbl = false;
        void Reset() { *this = Record(); }
    };

    Record& RecordOf(unsigned button) {
        return button == 2 ? records_[1] : button == 16 ? records_[2] : records_[0];
    }

    // Drops a capture that the window layer took away or whose button was
    // released elsewhere (neither the key state nor the message's own
    // flags, `held`, have it down).
    void CheckCapture(unsigned button, std::uint32_t held = 0) {
        if (captured_ == 0) return;
        ui::Ui& u = MpSized::CurrentUi();
        const std::uint32_t vk = captured_ == 1   ? ui::VK_LBUTTON
                                 : captured_ == 2 ? ui::VK_RBUTTON
                                                  : ui::VK_MBUTTON;
        const bool up = (u.get_key_state(vk) & 0x8000) == 0 && (held & captured_) == 0;
        if ((up && captured_ != button) || u.get_capture() != window_) ReleaseCapture();
    }
    void ReleaseCapture() {
        ui::Ui& u = MpSized::CurrentUi();
        if (u.get_capture() == window_ && window_ != ui::kNoWindow) u.release_capture();
        captured_ = 0;
        window_ = ui::kNoWindow;
    }
    void OnButtonDown(ui::Hwnd wnd, unsigned button, int x, int y) {
        CheckCapture(0);
        last_ = ui::Point{x, y};
        ui::Ui& u = MpSized::CurrentUi();
        if (captured_ == 0) {
            u.set_capture(wnd);
            captured_ = button;
            window_ = wnd;
        }
        const std::uint32_t t = u.message_time() == 0 ? 1 : u.message_time();
        Record& r = RecordOf(button);
        if (r.time != 0 && r.rect.contains(ui::Point{x, y}) && t - r.time <= ui::Ui::kDoubleClickTime) {
            r.dbl = true;
            return;
        }
        r.dbl = false;
        r.time = t;
        r.rect = ui::Rect{x - ui::Ui::kDoubleClickWidth / 2, y - ui::Ui::kDoubleClickHeight / 2,
                          x + ui::Ui::kDoubleClickWidth / 2 + 1, y + ui::Ui::kDoubleClickHeight / 2 + 1};
    }
    // 0 drag, 1 move, 2 ignore.
    int OnMove(int x, int y, std::uint32_t held) {
        CheckCapture(0, held);
        for (Record& r : records_)
            if (!r.rect.contains(ui::Point{x, y})) r.rect = ui::Rect{};
        if (last_ == ui::Point{x, y}) return 2;
        last_ = ui::Point{32000, 32000};
        return captured_ == 0 ? 1 : 0;
    }
    // 0 click, 1 double click, 2 none.
    int OnButtonUp(unsigned button, int x, int y) {
        CheckCapture(button);
        last_ = ui::Point{x, y};
        if (captured_ == button) ReleaseCapture();
        Record& r = RecordOf(button);
        if (r.time == 0) return 2;
        if (r.rect.contains(ui::Point{x, y})) {
            if (!r.dbl) return 0;
            r.Reset();
            return 1;
        }
        r.Reset();
        return 2;
    }
    unsigned Captured() const { return captured_; }

  private:
    Record records_[3];
    unsigned captured_ = 0;
    ui::Hwnd window_ = ui::kNoWindow;
    ui::Point last_{32000, 32000};
};

MClickTracker& tracker() {
    static MClickTracker t;
    return t;
}

bool key_down(std::uint32_t vk) { return (MpSized::CurrentUi().get_key_state(vk) & 0x8000) != 0; }

unsigned button_state(std::uint64_t flags) {
    return unsigned(flags) & (ui::MK_LBUTTON | ui::MK_RBUTTON | ui::MK_MBUTTON);
}

// The event entry (its callback and filters) of an event that may fire
// now, or null when the element has none for it.
MESpec* firing_spec(MEventList* list, int id) {
    if (list == nullptr) return nullptr;
    MESpec* spec = list->FindSpec(id);
    return spec && spec->CanFire() ? spec : nullptr;
}

std::string name_of(MElementRef ref) { return ref.IsValid() ? ref.GetName() : std::string(); }

// The focus is asked for while a focus change waits for the callback of the
// element the focus leaves: the change goes where the user asked last (a
// click into an inactive window lands on the control clicked, not on the
// gadget its activation hands the focus back to).  A press that waits for
// the focus keeps it from a request that is no press; an earlier target's
// waiting press or pick is dropped.
void RetargetFocusLeave(MElementRef self, bool press) {
    MQEventWindow* leave = FocusPair().leave_event;
    if (leave == nullptr || leave->next_focus == self) return;
    MpWindow* was = WindowPresentation(leave->next_focus);
    if (was != nullptr && was->IsFocusPending() && !press) return;
    if (was != nullptr) was->ClearPendingPointer();
    leave->next_focus = self;
    leave->SetAttr(kw::NEXTFOCUS, name_of(self));
}

// A window the focus leaves because it goes: killed (its entity is going or
// gone) or hidden.
bool window_going(MElementRef window) {
    MEntity* entity = window.IsValid() ? window.GetEntity() : nullptr;
    if (entity == nullptr) return true;
    MAttrTbl& t = entity->Table();
    return t.Present(kw::VISIBLE) && !t.Truth(kw::VISIBLE);
}

}  // namespace

void FireOwedFocus() {
    MFocusPair& pair = FocusPair();
    const MElementRef window = std::exchange(pair.focus_owed, MElementRef());
    if (!window.IsValid() || window != pair.window || pair.unfocus_pending || !EventFiringFlag()) return;
    MpWindow* shown = WindowPresentation(window);
    if (shown == nullptr) return;
    auto focus = [](MpWindow* p, MElementRef element) {
        MEventList* list = p != nullptr ? p->Events() : nullptr;
        if (MESpec* spec = firing_spec(list, kw::FOCUS))
            QueueEvent(NewWindowEvent(*spec, list->Build() ? kClassZBuild : kClassWindow, element));
    };
    focus(shown, window);
    if (pair.gadget.IsGadget() && pair.gadget.GetParentRef() == window)
        focus(WindowPresentation(pair.gadget), pair.gadget);
}

int NoteWindowFocus(MElementRef window) {
    MFocusPair& pair = FocusPair();
    if (!window.IsValid()) return 1;
    if (!EventFiringFlag()) {
        // As for a window presentation's focus (HandleFocusChange): no
        // events, and nothing owed to a window that has none.
        if (window != pair.window) pair.focus_owed = MElementRef();
    } else {
        MElementRef prior = pair.window;
        if (prior.IsValid()) {
            MAttrTbl& t = prior.GetEntity()->Table();
            if ((t.Present(kw::VISIBLE) && !t.Truth(kw::VISIBLE)) || !prior.GetEntity()->IsActive())
                prior = MElementRef();
        }
        if (prior != window) pair.focus_owed = MElementRef();
        if (prior.IsValid() && prior != window && prior.IsWindow()) {
            // The change waits for the callback of the window left, but
            // the keyboard stays: window #1 must never be left without it
            // (an ESTART that ends before the callback runs would leave
            // the prompt deaf), and what is typed meanwhile only waits in
            // its type-ahead.
            if (pair.unfocus_pending) {
                RetargetFocusLeave(window, false);
                return 1;
            }
            MpWindow* lost = WindowPresentation(prior);
            MEventList* list = lost != nullptr && !pair.unfocus_ran ? lost->Events() : nullptr;
            if (MESpec* spec = firing_spec(list, kw::UNFOCUS)) {
                auto event = NewWindowEvent(*spec, list->Build() ? kClassZBuild : kClassWindow, prior);
                event->SetAttr(kw::NEXTFOCUS, name_of(window));
                event->next_focus = window;
                if (QueueEvent(std::move(event))) {
                    pair.unfocus_pending = true;
                    return 1;
                }
            }
        }
    }
    pair.window = window;
    pair.gadget = MElementRef();
    return 1;
}

int MpWindow::EventClass() {
    MEventList* list = Events();
    return list && list->Build() ? kClassZBuild : kClassWindow;
}

// ---- pointer ---------------------------------------------------------------------------

void MpWindow::FirePointerButton(unsigned button, std::uint32_t key_flags, int x, int y, bool up,
                                 ui::Hwnd wnd) {
    MElementRef self = Self();
    // The event names the button that went down or up, whatever other
    // buttons are held at the time (they show in PSTATE).
    if (!up) {
        tracker().OnButtonDown(wnd, button, x, y);
        FirePointer(kw::PDOWN, button, x, y, key_flags | button);
        return;
    }
    const int click = tracker().OnButtonUp(button, x, y);
    // The button that went up is the event's button; it is no longer held.
    const std::uint32_t held = key_flags & ~button;
    if (click == 0) FirePointer(kw::CLICK, button, x, y, held);
    if (click == 1) FirePointer(kw::DBLCLICK, button, x, y, held);
    if (self.IsValid()) FirePointer(kw::PUP, button, x, y, held);
}

int MpWindow::FirePointerMove(std::uint32_t key_flags, int x, int y) {
    const int how = tracker().OnMove(x, y, key_flags);
    if (how == 2) return 0;
    // A drag names the button that holds the capture; a move with no
    // capture names the one button held, if only one is.
    unsigned button = tracker().Captured();
    if (button == 0) {
        const unsigned held = button_state(key_flags);
        if (held == ui::MK_LBUTTON || held == ui::MK_RBUTTON || held == ui::MK_MBUTTON) button = held;
    }
    FirePointer(how == 0 ? kw::PDRAG : kw::PMOVE, button, x, y, key_flags);
    return 1;
}

unsigned PointerButtonsDown() {
    return (key_down(ui::VK_LBUTTON) ? 1u : 0u) | (key_down(ui::VK_RBUTTON) ? 2u : 0u) |
           (key_down(ui::VK_MBUTTON) ? 16u : 0u);
}

void MpWindow::FirePointer(int event_id, unsigned button, int x, int y, std::uint32_t held) {
    const bool shift = key_down(ui::VK_SHIFT), ctrl = key_down(ui::VK_CONTROL), alt = key_down(ui::VK_MENU);
    const int number = button_from_flags(button_state(button));
    const KeyCode code = button_from_event(number < 0 ? 0 : number, alt, ctrl, shift);
    MESpec* spec = firing_spec(Events(), event_id);
    if (spec == nullptr || !spec->Accepts(code.code)) return;
    auto event = NewWindowEvent(*spec, EventClass(), Self());
    const ui::Point origin = PointerOrigin();
    event->SetAttr(kw::PPOS, format_in_units(x + origin.x, y + origin.y, ElementUnits(), Metrics(nullptr)));
    if (number >= 0) event->SetAttr(kw::PBUTTON, format_button(code));
    event->SetAttr(kw::PSTATE, format_button_state(PointerButtonsDown() | button_state(held)));
    AddPointerAttrs(event_id, x, y, *event);
    QueueEvent(std::move(event));
}

// ---- keys ------------------------------------------------------------------------------

int MpWindow::FireChar(std::uint32_t ch) {
    MESpec* spec = Events() ? Events()->FindSpec(kw::CHAR) : nullptr;
    if (spec == nullptr) return 0;
    const unsigned char c = static_cast<unsigned char>(ch & 0xFF);
    if (spec->IsFilteredOut(c) || !spec->CanFire()) return 0;
    auto event = NewWindowEvent(*spec, EventClass(), Self());
    event->SetAttr(kw::KEY, std::string(1, char(c)));
    QueueEvent(std::move(event));
    return 1;
}

void MpWindow::FireKey(std::uint32_t vk, std::uint32_t key_flags) {
    const bool down = (key_flags & 0x8000) == 0;
    // A modifier held down repeats: only its first down counts.
    if (down && (key_flags & 0x4000) != 0 &&
        (vk == ui::VK_SHIFT || vk == ui::VK_CONTROL || vk == ui::VK_MENU))
        return;
    const KeyCode code = key_from_event(int(vk & 0xFF), (key_flags & 0x100) != 0, (key_flags & 0x2000) != 0,
                                        key_down(ui::VK_CONTROL), key_down(ui::VK_SHIFT));
    MESpec* spec = firing_spec(Events(), down ? kw::KEYDOWN : kw::KEYUP);
    if (spec == nullptr || !spec->Accepts(code.code)) return;
    auto event = NewWindowEvent(*spec, EventClass(), Self());
    event->SetAttr(kw::KEY, format_key(code));
    QueueEvent(std::move(event));
}

bool MpWindow::FireHelp(MElementRef element) {
    MESpec* spec = firing_spec(Events(), kw::HELP);
    if (spec == nullptr) return false;
    return QueueEvent(NewWindowEvent(*spec, EventClass(), element));
}

// ---- focus -----------------------------------------------------------------------------

int MpWindow::HandleFocusChange(ui::Hwnd old, bool quiet) {
    (void)old;
    MFocusPair& pair = FocusPair();
    MElementRef self = Self();
    // A gadget's focus is its window's focus too.
    const bool is_gadget = self.IsGadget();
    const MElementRef window = is_gadget ? self.GetParentRef() : self;
    if (!EventFiringFlag() && !quiet && window != pair.window) {
        // M code moves the focus, with no events.  When the window that had
        // it went while ESTART runs (a modal dialog killed or hidden), the
        // window the desktop activates instead hears of it at the wait.
        MModel* model = MModel::Alive();
        const bool waiting = model != nullptr && model->Loop().Depth() > 0;
        pair.focus_owed = waiting && window_going(pair.window) ? window : MElementRef();
    }
    if (EventFiringFlag()) {
        MElementRef prior = pair.window;
        if (prior.IsValid()) {
            MAttrTbl& t = prior.GetEntity()->Table();
            if ((t.Present(kw::VISIBLE) && !t.Truth(kw::VISIBLE)) || !prior.GetEntity()->IsActive())
                prior = MElementRef();
        } else {
            prior = MElementRef();
        }
        if (prior != window) pair.focus_owed = MElementRef();
        if (prior.IsValid() && prior != window && prior.IsWindow()) {
            if (pair.unfocus_pending) {
                RetargetFocusLeave(self, quiet);
                Ui().set_focus(ui::kNoWindow);
                return 0;
            }
            if (!pair.unfocus_ran) {
                MpWindow* lost = WindowPresentation(prior);
                MESpec* spec = lost ? firing_spec(lost->Events(), kw::UNFOCUS) : nullptr;
                if (spec) {
                    auto event = NewWindowEvent(*spec, lost->EventClass(), prior);
                    event->SetAttr(kw::NEXTFOCUS, name_of(self));
                    event->next_focus = self;
                    if (QueueEvent(std::move(event))) {
                        pair.unfocus_pending = true;
                        Ui().set_focus(ui::kNoWindow);
                        return 0;
                    }
                }
            }
        }
        if (prior != window) {
            MpWindow* shown = is_gadget ? WindowPresentation(window) : this;
            if (MESpec* spec = shown ? firing_spec(shown->Events(), kw::FOCUS) : nullptr) {
                auto event = NewWindowEvent(*spec, shown->EventClass(), window);
                if (prior.IsValid()) event->SetAttr(kw::PRIORFOCUS, name_of(prior));
                QueueEvent(std::move(event));
            }
        }
    }
    if (is_gadget) {
        // The gadget that had the focus in this window leaves it: CHANGE
        // or UNFOCUS, unless the gadget getting it is a CANCEL gadget.
        MElementRef prior = pair.window == window && pair.gadget.IsGadget() ? pair.gadget : MElementRef();
        if (prior.IsValid() && prior != self) {
            if (pair.unfocus_pending && EventFiringFlag()) {
                RetargetFocusLeave(self, quiet);
                Ui().set_focus(ui::kNoWindow);
                return 0;
            }
            auto* leaving = dynamic_cast<MeGadget*>(prior.GetEntity());
            if (leaving && EventFiringFlag() && !Table().Truth(kw::CANCEL) &&
                leaving->FireFocusLeave(self, 0)) {
                pair.unfocus_pending = true;
                Ui().set_focus(ui::kNoWindow);
                return 0;
            }
        }
        if (EventFiringFlag() && !quiet && prior != self) {
            if (MESpec* spec = firing_spec(Events(), kw::FOCUS)) {
                auto event = NewWindowEvent(*spec, EventClass(), self);
                if (prior.IsValid()) event->SetAttr(kw::PRIORFOCUS, name_of(prior));
                QueueEvent(std::move(event));
            }
        }
        if (pair.window != window)
            if (MpWindow* shown = WindowPresentation(window)) shown->FocusComing();
        pair.window = window;
        // A quiet change (the press that asked for it) leaves the gadget to
        // the focus message that follows, which fires FOCUS.
        if (!quiet) pair.gadget = self;
        // The status bar shows the help of the gadget the user is on.
        if (!quiet)
            if (MpWindow* shown = WindowPresentation(window)) shown->ShowStatusMessage();
        return 1;
    }
    pair.window = self;
    pair.gadget = MElementRef();
    ShowStatusMessage();
    return 1;
}

int MpWindow::RequestFocus(ui::Hwnd wnd, int kind, std::uint64_t wparam, int x, int y) {
    if (IsFocusPending() || Ui().get_focus() == wnd) return 1;
    if (HandleFocusChange(ui::kNoWindow, true) != 0) {
        Ui().set_focus(wnd);
        return 1;
    }
    held_kind_ = kind;
    held_wparam_ = wparam;
    held_x_ = x;
    held_y_ = y;
    held_wnd_ = wnd;
    return 0;
}

int MpWindow::DeferAction(ui::Hwnd wnd, int kind, std::uint64_t wparam, int x, int y) {
    if (held_kind_ == 0 || held_kind_ == 4 || up_recorded_) return 1;
    released_kind_ = kind;
    up_wparam_ = wparam;
    up_x_ = x;
    up_y_ = y;
    up_wnd_ = wnd;
    up_recorded_ = true;
    return 0;
}

namespace {
std::uint32_t down_message(int kind) {
    return kind == 1 ? ui::WM_LBUTTONDOWN : kind == 2 ? ui::WM_MBUTTONDOWN : ui::WM_RBUTTONDOWN;
}
std::uint32_t up_message(int kind) {
    return kind == 1 ? ui::WM_LBUTTONUP : kind == 2 ? ui::WM_MBUTTONUP : ui::WM_RBUTTONUP;
}
std::uint32_t button_vk(int kind) {
    return kind == 1 ? ui::VK_LBUTTON : kind == 2 ? ui::VK_MBUTTON : ui::VK_RBUTTON;
}
}  // namespace

void MpWindow::ReplayButtonDown() {
    if (held_kind_ < 1 || held_kind_ > 3) return;
    const int kind = held_kind_;
    held_kind_ = 4;
    Ui().send_message(held_wnd_, down_message(kind), held_wparam_, ui::make_lparam(held_x_, held_y_));
}

void MpWindow::ReplayButtonUp() {
    const int kind = released_kind_;
    if (kind >= 1 && kind <= 3) {
        const int held = held_kind_;
        held_kind_ = 0;
        if (up_recorded_) {
            Ui().send_message(up_wnd_, up_message(kind), up_wparam_, ui::make_lparam(up_x_, up_y_));
        } else if (held != 4 && !key_down(button_vk(kind))) {
            Ui().send_message(held_wnd_, up_message(kind), held_wparam_, ui::make_lparam(held_x_, held_y_));
        }
    }
    up_recorded_ = false;
    released_kind_ = 0;
}

void MpWindow::ClearPendingPointer() {
    // A press that is dropped unreplayed leaves no click behind for its
    // release to complete.
    if (held_kind_ >= 1 && held_kind_ <= 3)
        tracker().RecordOf(held_kind_ == 1 ? 1u : held_kind_ == 2 ? 16u : 2u).Reset();
    held_kind_ = 0;
    released_kind_ = 0;
    up_recorded_ = false;
    held_wnd_ = ui::kNoWindow;
}

// ---- the messages ----------------------------------------------------------------------

int MpWindow::PointerInput(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    const int x = ui::low_word_signed(l), y = ui::high_word_signed(l);
    unsigned button = 0;
    int kind = 0;
    bool down = true;
    switch (message) {
    case ui::WM_MOUSEMOVE: FirePointerMove(std::uint32_t(w), x, y); return 1;
    case ui::WM_LBUTTONUP: down = false; [[fallthrough]];
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK: button = 1, kind = 1; break;
    case ui::WM_RBUTTONUP: down = false; [[fallthrough]];
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONDBLCLK: button = 2, kind = 3; break;
    case ui::WM_MBUTTONUP: down = false; [[fallthrough]];
    case ui::WM_MBUTTONDOWN:
    case ui::WM_MBUTTONDBLCLK: button = 16, kind = 2; break;
    default: return -1;
    }
    if (!down) {
        if (!DeferAction(hwnd, kind, w, x, y)) return 0;
        FirePointerButton(button, std::uint32_t(w), x, y, true, hwnd);
        return 1;
    }
    // A double click of the window layer is a second down: the click
    // tracker tells double clicks itself.
    MElementRef self = Self();
    if (!PressKeepsKeyboard(hwnd)) {
        // A press replayed after the focus change it waited for asks anew.
        const bool asked = IsFocusPending() || Ui().get_focus() != hwnd;
        if (!RequestFocus(hwnd, kind, w, x, y)) return 0;
        if (asked && self.IsValid() && Ui().get_focus() == hwnd) PressTookKeyboard(hwnd);
    }
    if (self.IsValid()) FirePointerButton(button, std::uint32_t(w), x, y, false, hwnd);
    return 1;
}

bool MpWindow::HandleInput(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l,
                           ui::LResult* result) {
    *result = 0;
    switch (message) {
    case ui::WM_SETFOCUS: HandleFocusChange(ui::Hwnd(w), false); return true;
    case ui::WM_COMMAND: {
        // A control's notification goes to the element it shows.
        MpWindow* control = l != 0 ? WindowPresentation(LookupWindowRef(std::uint32_t(l))) : nullptr;
        return control != nullptr && control != this && control->OnControlNotify(ui::high_word(w));
    }
    case ui::WM_HSCROLL:
    case ui::WM_VSCROLL: {
        // A control's scroll request goes back to the control, reflected,
        // for the element it shows to act on.
        MpWindow* control = l != 0 ? WindowPresentation(LookupWindowRef(std::uint32_t(l))) : nullptr;
        if (control == nullptr || control == this) return false;
        *result = Ui().send_message(ui::Hwnd(l), kReflected + message, w, l);
        return true;
    }
    case ui::WM_CHAR:
        if (FireChar(std::uint32_t(w))) return true;
        return false;
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_SYSKEYUP:
        FireKey(std::uint32_t(w), std::uint32_t((std::uint64_t(l) >> 16) & 0xFFFF));
        return false;
    default: return PointerInput(hwnd, message, w, l) >= 0;
    }
}

}  // namespace zvk::mw

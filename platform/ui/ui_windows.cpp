// The window tree: creation and destruction with their messages, parent
// and owner, visibility, enabling, activation, focus, capture, position,
// size, z-order, text and the parts that need painting.
#include <algorithm>
#include <utility>

#include "platform/ui/ui.h"

namespace zvk::ui {

// Keeps the window tree behind 32-bit handles: records live in windows_, and their order in
// top_levels_ and in each record's children runs from topmost to bottom. A typical change is
// written to the record, passed to the backend through notify and told to the window with
// send_message. Messages run window procedures that may destroy or alter windows, so records are
// looked up again by handle afterwards. Showing, enabling, destroying and focusing share active_,
// focus_ and capture_; the focus has to lie in the active top-level window, so set_focus activates
// first, and hide_effects hands all three on before a window goes.
Ui::Window* Ui::win(Hwnd hwnd) { return hwnd == kNoWindow ? nullptr : windows_.find(hwnd); }
const Ui::Window* Ui::win(Hwnd hwnd) const { return hwnd == kNoWindow ? nullptr : windows_.find(hwnd); }

// Returns the live list that holds the window, for callers that reorder or erase in it. The parent
// is used unchecked, which holds because free_tree removes children before their parent; a
// top-level or unknown handle gives top_levels_.
std::vector<Hwnd>& Ui::siblings_of(Hwnd hwnd) {
    Window* w = win(hwnd);
    if (w != nullptr && w->parent != kNoWindow) return win(w->parent)->children;
    return top_levels_;
}

void Ui::notify(Hwnd hwnd, std::uint32_t changes) { backend_.window_changed(hwnd, changes); }

bool Ui::is_window(Hwnd hwnd) const { return win(hwnd) != nullptr; }

Hwnd Ui::get_parent(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? kNoWindow : w->parent;
}

Hwnd Ui::get_owner(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? kNoWindow : w->owner;
}

// Only a top-level window can have an owner. A child passed as owner is replaced by the top-level
// window above it, and kNoWindow clears the owner. The modal state is kept as WS_EX_DLGMODALFRAME,
// which holds_owner reads together with the separate flag.
bool Ui::set_owner(Hwnd hwnd, Hwnd owner, bool modal, bool holds_owner) {
    Window* w = win(hwnd);
    if (w == nullptr || w->parent != kNoWindow) return false;
    if (owner != kNoWindow) {
        owner = get_top_level(owner);
        if (owner == kNoWindow || owner == hwnd) return false;
    }
    w->owner = owner;
    if (modal)
        w->ex_style |= WS_EX_DLGMODALFRAME;
    else
        w->ex_style &= ~WS_EX_DLGMODALFRAME;
    w->holds_owner = holds_owner;
    return true;
}

bool Ui::holds_owner(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w != nullptr && (w->ex_style & WS_EX_DLGMODALFRAME) != 0 && w->holds_owner;
}

Hwnd Ui::get_top_level(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    while (w != nullptr && w->parent != kNoWindow) {
        hwnd = w->parent;
        w = win(hwnd);
    }
    return w == nullptr ? kNoWindow : hwnd;
}

// True at any depth below the parent but false for the parent itself, which is why callers such as
// hide_effects also test for equality.
bool Ui::is_child_of(Hwnd parent, Hwnd hwnd) const {
    if (parent == kNoWindow) return false;
    const Window* w = win(hwnd);
    while (w != nullptr && w->parent != kNoWindow) {
        if (w->parent == parent) return true;
        w = win(w->parent);
    }
    return false;
}

std::vector<Hwnd> Ui::children(Hwnd hwnd) const {
    if (hwnd == kNoWindow) return top_levels_;
    const Window* w = win(hwnd);
    return w == nullptr ? std::vector<Hwnd>{} : w->children;
}

std::vector<Hwnd> Ui::owned_windows(Hwnd owner) const {
    std::vector<Hwnd> out;
    if (owner == kNoWindow) return out;
    for (Hwnd h : top_levels_)
        if (win(h)->owner == owner) out.push_back(h);
    return out;
}

std::uint32_t Ui::get_style(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? 0 : w->style;
}

std::uint32_t Ui::get_ex_style(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? 0 : w->ex_style;
}

std::uint32_t Ui::get_class_style(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? 0 : w->class_style;
}

std::uint32_t Ui::get_id(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? 0 : w->id;
}

std::string Ui::get_class_name(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? std::string() : w->class_name;
}

Hwnd Ui::get_dlg_item(Hwnd parent, std::uint32_t id) const {
    const Window* w = win(parent);
    if (w == nullptr) return kNoWindow;
    for (Hwnd c : w->children)
        if (win(c)->id == id) return c;
    return kNoWindow;
}

WindowProc Ui::set_window_proc(Hwnd hwnd, WindowProc proc) {
    Window* w = win(hwnd);
    if (w == nullptr) return {};
    std::swap(w->proc, proc);
    return proc;
}

// --- creation and destruction ---------------------------------------------

Rect Ui::held_rect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height) {
    // Positions and sizes travel as signed 16-bit halves in WM_MOVE and WM_SIZE, so these limits
    // keep make_lparam from cutting them. Right and bottom may pass 32767: left 40000 with width
    // 100 becomes left 32767 and right 32867. A negative width or height becomes 0.
    constexpr std::int64_t kLeast = -32768;
    constexpr std::int64_t kMost = 32767;
    left = std::clamp(left, kLeast, kMost);
    top = std::clamp(top, kLeast, kMost);
    width = std::clamp<std::int64_t>(width, 0, kMost);
    height = std::clamp<std::int64_t>(height, 0, kMost);
    return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                static_cast<std::int32_t>(left + width), static_cast<std::int32_t>(top + height)};
}

namespace {

Rect held(const Rect& r) {
    return Ui::held_rect(r.left, r.top, std::int64_t{r.right} - r.left, std::int64_t{r.bottom} - r.top);
}

}  // namespace

// Builds the record, links it into the tree and only then sends messages, so the handlers can
// already use the new handle. A message may destroy the window, hence the checks between the
// steps; the result is kNoWindow if it is gone at the end.
Hwnd Ui::create_window(const CreateParams& p) {
    bool child = (p.style & WS_CHILD) != 0;
    Window w;
    if (child) {
        if (win(p.parent) == nullptr) return kNoWindow;
        w.parent = p.parent;
    } else if (p.owner != kNoWindow) {
        if (win(p.owner) == nullptr) return kNoWindow;
        w.owner = get_top_level(p.owner);
    }
    w.style = p.style & ~WS_VISIBLE;  // shown below, after WM_CREATE
    w.ex_style = p.ex_style;
    w.class_style = p.class_style;
    w.id = child ? p.id : 0;
    w.rect = held(p.rect);
    w.text = p.text;
    w.class_name = p.class_name;
    w.proc = p.proc;
    Hwnd h = windows_.add(std::move(w));
    if (h == kNoWindow) return kNoWindow;
    // A new child goes below its siblings, a new top-level window on top
    // (below the topmost ones unless it is one).
    if (child) {
        win(p.parent)->children.push_back(h);
    } else {
        // With the list [T1, T2, A], where T1 and T2 are topmost, a plain window lands before A
        // and a topmost one before T1.
        auto pos = top_levels_.begin();
        if ((p.ex_style & WS_EX_TOPMOST) == 0)
            while (pos != top_levels_.end() && (win(*pos)->ex_style & WS_EX_TOPMOST) != 0) ++pos;
        top_levels_.insert(pos, h);
    }
    notify(h, kChangeCreated);

    if (send_message(h, WM_NCCREATE, 0, p.create_param) == 0) {
        // Refused before it was made: it hears of its end alone.
        if (Window* x = win(h)) {
            x->destroying = true;
            free_tree(h);
        }
        return kNoWindow;
    }
    if (!is_window(h)) return kNoWindow;
    // A refusal here gets the full farewell, WM_DESTROY included. Since created is still false,
    // destroy_window sends the parent no WM_PARENTNOTIFY for a child it was not yet told about.
    if (send_message(h, WM_CREATE, 0, p.create_param) == -1) {
        destroy_window(h);
        return kNoWindow;
    }
    Window* made = win(h);
    if (made == nullptr) return kNoWindow;
    made->created = true;
    Rect r = made->rect;
    send_message(h, WM_SIZE, SIZE_RESTORED, make_lparam(r.width(), r.height()));
    send_message(h, WM_MOVE, 0, make_lparam(r.left, r.top));
    if (child && (p.ex_style & WS_EX_NOPARENTNOTIFY) == 0 && is_window(h))
        send_message(p.parent, WM_PARENTNOTIFY, WM_CREATE | (static_cast<WParam>(p.id) << 16),
                     static_cast<LParam>(h));
    if ((p.style & WS_VISIBLE) != 0 && is_window(h)) show_window(h, SW_SHOW);
    return is_window(h) ? h : kNoWindow;
}

// Goes from parent to children, before free_tree takes the tree apart in the opposite direction.
// The child list is copied because a WM_DESTROY handler may change it; windows it removed are
// skipped by the first check.
void Ui::destroy_tree_messages(Hwnd hwnd) {
    if (!is_window(hwnd)) return;
    send_message(hwnd, WM_DESTROY, 0, 0);
    const Window* w = win(hwnd);
    if (w == nullptr) return;
    std::vector<Hwnd> kids = w->children;
    for (Hwnd c : kids) destroy_tree_messages(c);
}

// Frees children first, so that siblings_of still finds each one's parent. Timers, posted messages
// and queued input go before WM_NCDESTROY is sent; the list entry and the record disappear only
// after it, so its handler can still use the handle.
void Ui::free_tree(Hwnd hwnd) {
    Window* w = win(hwnd);
    if (w == nullptr) return;
    std::vector<Hwnd> kids = w->children;
    for (Hwnd c : kids) free_tree(c);
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
        timers_.end());
    auto mine = [&](const Msg& m) { return m.hwnd == hwnd; };
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(), mine), posted_.end());
    // A key release that a message dropped here carried goes on with the
    // input after it.
    std::uint8_t keys_up = 0;
    for (auto it = input_.begin(); it != input_.end();) {
        if (!mine(*it)) {
            // The exchange hands the collected bits to the first message that stays and clears
            // them for the later ones: dropped messages with 0x01 and 0x04 before a kept one with
            // 0x02 leave that one with 0x07.
            it->keys_up |= std::exchange(keys_up, std::uint8_t{0});
            ++it;
            continue;
        }
        keys_up |= it->keys_up;
        it = input_.erase(it);
    }
    // Bits remain here only when no kept message followed the one that carried them.
    if (keys_up != 0) release_keys_after_input(keys_up);
    // Cleared without messages, as destroy_window has already run hide_effects. The capture can
    // still sit here, since set_capture asks only whether the window exists and a WM_DESTROY
    // handler could take it again.
    if (focus_ == hwnd) focus_ = kNoWindow;
    if (active_ == hwnd) active_ = kNoWindow;
    if (capture_ == hwnd) capture_ = kNoWindow;
    send_message(hwnd, WM_NCDESTROY, 0, 0);
    std::vector<Hwnd>& sibs = siblings_of(hwnd);
    sibs.erase(std::remove(sibs.begin(), sibs.end(), hwnd), sibs.end());
    windows_.remove(hwnd);
    notify(hwnd, kChangeDestroyed);
}

// For a parent P with a child C the order is WM_DESTROY to P, then to C, then WM_NCDESTROY to C,
// then to P. False means the handle was unknown, already on its way out, or lost to a handler
// before the final stage began.
bool Ui::destroy_window(Hwnd hwnd) {
    Window* w = win(hwnd);
    if (w == nullptr || w->destroying) return false;
    // Owned windows go first, then the window and its children.
    for (Hwnd o : owned_windows(hwnd)) destroy_window(o);
    w = win(hwnd);
    if (w == nullptr || w->destroying) return false;
    if ((w->style & WS_CHILD) != 0 && (w->ex_style & WS_EX_NOPARENTNOTIFY) == 0 && w->created)
        send_message(w->parent, WM_PARENTNOTIFY, WM_DESTROY | (static_cast<WParam>(w->id) << 16),
                     static_cast<LParam>(hwnd));
    if (win(hwnd) == nullptr || win(hwnd)->destroying) return false;
    // From here on the tree refuses the focus, activation and a second
    // destruction.
    std::vector<Hwnd> stack{hwnd};
    // No message is sent in this loop, so the handles it visits stay valid. The marks have to be
    // set before hide_effects, otherwise a handler of the messages it causes could put the focus
    // back into the dying tree.
    while (!stack.empty()) {
        Window* x = win(stack.back());
        stack.pop_back();
        x->destroying = true;
        stack.insert(stack.end(), x->children.begin(), x->children.end());
    }
    hide_effects(hwnd);
    win(hwnd)->style &= ~WS_VISIBLE;
    destroy_tree_messages(hwnd);
    free_tree(hwnd);
    return true;
}

// --- visibility and enabling ------------------------------------------------

bool Ui::is_window_visible(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    if (w == nullptr) return false;
    for (;;) {
        if ((w->style & WS_VISIBLE) == 0) return false;
        if (w->parent == kNoWindow) return true;
        w = win(w->parent);
    }
}

bool Ui::is_window_enabled(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w != nullptr && (w->style & WS_DISABLED) == 0;
}

// Input needs the whole chain up to the top-level window enabled and none of it being destroyed.
// Visibility is not part of the test, so a caller that needs it, such as set_window_pos, checks it
// separately.
bool Ui::can_take_input(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    while (w != nullptr) {
        if ((w->style & WS_DISABLED) != 0 || w->destroying) return false;
        if (w->parent == kNoWindow) return true;
        w = win(w->parent);
    }
    return false;
}

Hwnd Ui::next_top_level_to_activate(Hwnd leaving) const {
    const Window* w = win(leaving);
    auto usable = [&](Hwnd h) {
        const Window* x = win(h);
        return x != nullptr && h != leaving && !x->destroying && (x->style & WS_VISIBLE) != 0 &&
               (x->style & WS_DISABLED) == 0 && x->placement != 1;
    };
    // The owner comes first, so closing a dialog returns to the window it belongs to rather than
    // to whatever lies highest. Without a usable owner the walk runs from the top of the z-order.
    if (w != nullptr && usable(w->owner)) return w->owner;
    for (Hwnd h : top_levels_)
        if (usable(h)) return h;
    return kNoWindow;
}

// What hiding (or destroying) a window takes from it: the capture, the
// focus and, for a top-level window, the activation.
void Ui::hide_effects(Hwnd hwnd) {
    if (capture_ != kNoWindow && (capture_ == hwnd || is_child_of(hwnd, capture_))) release_capture();
    Window* w = win(hwnd);
    if (w == nullptr) return;
    if (w->parent == kNoWindow) {
        // The focus needs no step of its own here, since activate drops a focus that lies outside
        // the newly active window.
        if (active_ == hwnd) activate(next_top_level_to_activate(hwnd), WA_ACTIVE, true);
    } else if (focus_ != kNoWindow && (focus_ == hwnd || is_child_of(hwnd, focus_))) {
        // The focus falls back to the parent, or to nobody.
        Hwnd parent = w->parent;
        if (can_take_input(parent))
            set_focus(parent);
        else
            set_focus(kNoWindow);
    }
    // Catches a focus that a handler of the messages above has put back into the hidden part.
    if (focus_ != kNoWindow && (focus_ == hwnd || is_child_of(hwnd, focus_))) set_focus(kNoWindow);
}

// The result is the visibility before the call, not success; a dead handle gives false. WS_VISIBLE
// is changed only after WM_SHOWWINDOW has been handled, so the handler still finds the old state.
bool Ui::show_window(Hwnd hwnd, int command) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    bool was = (w->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        if (!was) return false;
        send_message(hwnd, WM_SHOWWINDOW, 0, 0);
        w = win(hwnd);
        if (w == nullptr) return true;
        w->style &= ~WS_VISIBLE;
        notify(hwnd, kChangeVisible);
        hide_effects(hwnd);
        return true;
    }
    if (!was) {
        send_message(hwnd, WM_SHOWWINDOW, 1, 0);
        w = win(hwnd);
        if (w == nullptr) return false;
        w->style |= WS_VISIBLE;
        notify(hwnd, kChangeVisible);
        invalidate_rect(hwnd, nullptr, true);
    }
    if (w->parent == kNoWindow) {
        if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
            set_placement(hwnd, 1);
            return was;
        }
        if (command == SW_SHOWMAXIMIZED) set_placement(hwnd, 2);
        else if (command == SW_SHOWNORMAL) set_placement(hwnd, 0);
        else if (command == SW_RESTORE && w->placement != 0)
            set_placement(hwnd, w->placement == 1 && w->restore_max ? 2 : 0);
        w = win(hwnd);
        if (w == nullptr) return was;
    }
    bool activates = command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE ||
                     command == SW_SHOWMAXIMIZED;
    if (activates && w->parent == kNoWindow && can_take_input(hwnd) && w->placement != 1)
        activate(hwnd, WA_ACTIVE, true);
    return was;
}

// A top-level window becomes minimised (1), maximised to the screen (2)
// or normal (0) again at the place it had.  A minimised window keeps its
// rectangle; it takes no input and gives up the activation.
void Ui::set_placement(Hwnd hwnd, int placement) {
    Window* w = win(hwnd);
    if (w == nullptr || w->placement == placement) return;
    const int from = w->placement;
    // Saved only when leaving the normal state, so going from maximised to minimised does not
    // overwrite the remembered place with the maximised rectangle.
    if (from == 0) w->normal = w->rect;
    if (placement == 1) w->restore_max = from == 2;
    w->placement = placement;
    notify(hwnd, kChangeShowState);
    if (placement == 1) {
        if (active_ == hwnd) activate(next_top_level_to_activate(hwnd), WA_ACTIVE, true);
        if (is_window(hwnd)) send_message(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        return;
    }
    Rect target = w->normal;
    if (placement == 2) {
        const ScreenInfo screen = backend_.screen_info();
        target = Rect{0, 0, screen.width, screen.height};
        // No larger than the user may drag it.
        if (w->max_track.cx > 0) target.right = std::min(target.right, w->max_track.cx);
        if (w->max_track.cy > 0) target.bottom = std::min(target.bottom, w->max_track.cy);
    }
    const Rect old = w->rect;
    const bool moved = target.left != old.left || target.top != old.top;
    w->rect = target;
    if (target != old) notify(hwnd, kChangeRect);
    // Sent even when the rectangle is the same, as it can be after minimising, because the kind of
    // display has changed. WM_MOVE follows only if the corner moved.
    send_message(hwnd, WM_SIZE, placement == 2 ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 make_lparam(target.width(), target.height()));
    if (moved && is_window(hwnd)) send_message(hwnd, WM_MOVE, 0, make_lparam(target.left, target.top));
    if (is_window(hwnd)) invalidate_rect(hwnd, nullptr, true);
}

bool Ui::is_iconic(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w != nullptr && w->placement == 1;
}

bool Ui::is_zoomed(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w != nullptr && w->placement == 2;
}

bool Ui::enable_window(Hwnd hwnd, bool enable) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    bool was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable && was_disabled) {
        w->style &= ~WS_DISABLED;
        notify(hwnd, kChangeEnabled);
        send_message(hwnd, WM_ENABLE, 1, 0);
    } else if (!enable && !was_disabled) {
        send_message(hwnd, WM_CANCELMODE, 0, 0);
        w = win(hwnd);
        if (w == nullptr) return false;
        w->style |= WS_DISABLED;
        notify(hwnd, kChangeEnabled);
        // WS_DISABLED is already set, so set_focus refuses a handler that tries to bring the focus
        // back.
        if (focus_ != kNoWindow && (focus_ == hwnd || is_child_of(hwnd, focus_))) set_focus(kNoWindow);
        send_message(hwnd, WM_ENABLE, 0, 0);
    }
    return was_disabled;
}

// --- activation, focus and capture ------------------------------------------

void Ui::activate(Hwnd top, std::uint32_t how, bool set_focus_default) {
    // The old window hears first, then top is checked, moved up and told, and last the focus is
    // put right. Activating the active window does nothing, not even a z-order change.
    if (top == active_) return;
    Hwnd old = active_;
    if (old != kNoWindow) send_message(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LParam>(top));
    // Checked after the message, because the old window's handler may have disabled or destroyed
    // the one to come; then nobody becomes active.
    if (top != kNoWindow && !can_take_input(top)) top = kNoWindow;
    active_ = top;
    if (top != kNoWindow) {
        // Activation brings the window to the top of its kind.
        auto it = std::find(top_levels_.begin(), top_levels_.end(), top);
        if (it != top_levels_.end()) {
            top_levels_.erase(it);
            auto pos = top_levels_.begin();
            if ((win(top)->ex_style & WS_EX_TOPMOST) == 0)
                while (pos != top_levels_.end() && (win(*pos)->ex_style & WS_EX_TOPMOST) != 0) ++pos;
            top_levels_.insert(pos, top);
        }
        notify(top, kChangeActive | kChangeZOrder);
        // Saved and restored because a WM_ACTIVATE handler can cause a nested activation. The flag
        // is true while set_focus is activating and will place the focus itself.
        bool saved = focus_within_activation_;
        focus_within_activation_ = !set_focus_default;
        send_message(top, WM_ACTIVATE, how, static_cast<LParam>(old));
        focus_within_activation_ = saved;
    }
    if (old != kNoWindow && is_window(old)) notify(old, kChangeActive);
    // The focus never stays in a window that is not active.
    if (set_focus_default && focus_ != kNoWindow && active_ != kNoWindow && focus_ != active_ &&
        !is_child_of(active_, focus_))
        set_focus(kNoWindow);
    // With set_focus_default false the check above is skipped, as set_focus then moves the focus
    // and tells the old holder itself. If nobody became active it does not get that far, so the
    // focus is dropped here in both cases.
    if (active_ == kNoWindow && focus_ != kNoWindow) set_focus(kNoWindow);
}

Hwnd Ui::set_active_window(Hwnd hwnd) {
    Hwnd old = active_;
    if (hwnd != kNoWindow &&
        (win(hwnd) == nullptr || win(hwnd)->parent != kNoWindow || !can_take_input(hwnd)))
        return kNoWindow;
    activate(hwnd, WA_ACTIVE, true);
    return old;
}

// Returns the previous holder, or kNoWindow when refused or when there was none. Clearing with
// kNoWindow leaves the activation alone.
Hwnd Ui::set_focus(Hwnd hwnd) {
    Hwnd old = focus_;
    if (hwnd == kNoWindow) {
        if (old == kNoWindow) return kNoWindow;
        focus_ = kNoWindow;
        notify(old, kChangeFocus);
        send_message(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    if (!can_take_input(hwnd)) return kNoWindow;
    if (hwnd == focus_) return hwnd;
    Hwnd top = get_top_level(hwnd);
    if (top != active_) {
        // Activate without the default focus: the focus goes straight to
        // the window asked for.
        activate(top, WA_ACTIVE, false);
        if (active_ != top || !can_take_input(hwnd)) return kNoWindow;
    }
    // Read again, because the activation messages can have changed the focus meanwhile.
    old = focus_;
    focus_ = hwnd;
    if (old != kNoWindow) {
        notify(old, kChangeFocus);
        send_message(old, WM_KILLFOCUS, static_cast<WParam>(hwnd), 0);
    }
    // A WM_KILLFOCUS handler may move the focus itself. If A loses it to B but sends it on to C,
    // the inner call has already told B and C, and B must not get WM_SETFOCUS afterwards.
    if (focus_ == hwnd) {
        notify(hwnd, kChangeFocus);
        send_message(hwnd, WM_SETFOCUS, static_cast<WParam>(old), 0);
    }
    return old;
}

Hwnd Ui::set_capture(Hwnd hwnd) {
    Hwnd old = capture_;
    if (hwnd != kNoWindow && !is_window(hwnd)) return old;
    if (old == hwnd) return old;
    // Changed before WM_CAPTURECHANGED goes out, so the losing window's handler already finds the
    // new holder.
    capture_ = hwnd;
    notify(hwnd, kChangeCapture);
    if (old != kNoWindow) send_message(old, WM_CAPTURECHANGED, 0, static_cast<LParam>(hwnd));
    return old;
}

bool Ui::release_capture() {
    Hwnd old = capture_;
    if (old == kNoWindow) return true;
    // Cleared before the message, so a handler that calls release_capture again finds nothing to
    // release and does not loop.
    capture_ = kNoWindow;
    notify(old, kChangeCapture);
    send_message(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

// --- position, size and z-order ----------------------------------------------

bool Ui::set_window_pos(Hwnd hwnd, Hwnd insert_after, Rect rect, std::uint32_t flags) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    if ((flags & SWP_NOZORDER) == 0 && (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST)) {
        // Only a top-level window changes its topmost state; it then goes
        // on top of the windows of its new kind.
        if (w->parent != kNoWindow) return false;
        const std::uint32_t ex = insert_after == HWND_TOPMOST ? (w->ex_style | WS_EX_TOPMOST)
                                                               : (w->ex_style & ~WS_EX_TOPMOST);
        w->ex_style = ex;
        insert_after = HWND_TOP;
    }
    if ((flags & SWP_NOZORDER) == 0) {
        std::vector<Hwnd>& sibs = siblings_of(hwnd);
        // Checked before the list is touched, so a refusal leaves the order as it was.
        if (insert_after != HWND_TOP && insert_after != HWND_BOTTOM &&
            (insert_after == hwnd || std::find(sibs.begin(), sibs.end(), insert_after) == sibs.end()))
            return false;
        sibs.erase(std::remove(sibs.begin(), sibs.end(), hwnd), sibs.end());
        if (insert_after == HWND_TOP) {
            auto pos = sibs.begin();
            if (w->parent == kNoWindow && (w->ex_style & WS_EX_TOPMOST) == 0)
                while (pos != sibs.end() && (win(*pos)->ex_style & WS_EX_TOPMOST) != 0) ++pos;
            sibs.insert(pos, hwnd);
        } else if (insert_after == HWND_BOTTOM) {
            sibs.push_back(hwnd);
        } else {
            // Searched anew, since the erase has shifted the list: moving C after A in [A, B, C]
            // goes through [A, B] to [A, C, B].
            sibs.insert(std::find(sibs.begin(), sibs.end(), insert_after) + 1, hwnd);
        }
        notify(hwnd, kChangeZOrder);
    }
    Rect old = w->rect;
    const bool move = (flags & SWP_NOMOVE) == 0;
    const bool size = (flags & SWP_NOSIZE) == 0;
    // Position and size are chosen separately. An old {10, 10, 110, 60} with rect {0, 0, 200, 100}
    // and SWP_NOMOVE gives {10, 10, 210, 110}: the new size at the old corner.
    const Rect now = Ui::held_rect(move ? rect.left : old.left, move ? rect.top : old.top,
                               size ? std::int64_t{rect.right} - rect.left : old.width(),
                               size ? std::int64_t{rect.bottom} - rect.top : old.height());
    bool sized = now.width() != old.width() || now.height() != old.height();
    bool moved = now.left != old.left || now.top != old.top;
    if (sized || moved) {
        w->rect = now;
        notify(hwnd, kChangeRect);
        // A maximised window stays maximised at its new size.
        const WParam kind = w->placement == 2 ? SIZE_MAXIMIZED : w->placement == 1 ? SIZE_MINIMIZED : SIZE_RESTORED;
        if (sized) send_message(hwnd, WM_SIZE, kind, make_lparam(now.width(), now.height()));
        if (moved && is_window(hwnd)) send_message(hwnd, WM_MOVE, 0, make_lparam(now.left, now.top));
        if (sized && is_window(hwnd)) invalidate_rect(hwnd, nullptr, true);
    }
    if (!is_window(hwnd)) return true;
    // SW_SHOWNA keeps show_window from activating; whether to activate is decided below by
    // SWP_NOACTIVATE.
    if ((flags & SWP_SHOWWINDOW) != 0) show_window(hwnd, SW_SHOWNA);
    if ((flags & SWP_HIDEWINDOW) != 0) show_window(hwnd, SW_HIDE);
    w = win(hwnd);
    if (w != nullptr && (flags & SWP_NOACTIVATE) == 0 && w->parent == kNoWindow &&
        (w->style & WS_VISIBLE) != 0 && can_take_input(hwnd))
        activate(hwnd, WA_ACTIVE, true);
    return true;
}

bool Ui::move_window(Hwnd hwnd, Rect rect, bool repaint) {
    (void)repaint;  // a resized window is always repainted
    return set_window_pos(hwnd, HWND_TOP, rect, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Without SWP_NOACTIVATE a visible, enabled top-level window is also activated, while a child only
// moves to the front of its siblings.
bool Ui::bring_window_to_top(Hwnd hwnd) {
    return set_window_pos(hwnd, HWND_TOP, {}, SWP_NOMOVE | SWP_NOSIZE);
}

Rect Ui::get_window_rect_in_parent(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? Rect{} : w->rect;
}

// Adds the corner of each window on the way up, as a child's rect is relative to its parent. With
// a top-level window at (100, 50) and its child at (10, 20), the child's point (1, 2) becomes
// (111, 72). A dead handle returns the point unchanged.
Point Ui::client_to_screen(Hwnd hwnd, Point p) const {
    const Window* w = win(hwnd);
    while (w != nullptr) {
        p.x += w->rect.left;
        p.y += w->rect.top;
        w = win(w->parent);
    }
    return p;
}

Point Ui::screen_to_client(Hwnd hwnd, Point p) const {
    Point origin = client_to_screen(hwnd, {0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

Rect Ui::get_window_rect(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    if (w == nullptr) return {};
    Point o = client_to_screen(hwnd, {0, 0});
    return {o.x, o.y, o.x + w->rect.width(), o.y + w->rect.height()};
}

Rect Ui::get_client_rect(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? Rect{} : Rect{0, 0, w->rect.width(), w->rect.height()};
}

// Takes the first hit from the top and then descends, making the point relative to each window
// entered: screen (115, 120) in a top-level window at (100, 100) is (15, 20), and in its child at
// (10, 10) it is (5, 10).
Hwnd Ui::window_from_point(Point screen, Hwnd only) const {
    for (Hwnd top : top_levels_) {
        if (only != kNoWindow && top != only) continue;
        const Window* w = win(top);
        if ((w->style & WS_VISIBLE) == 0 || w->placement == 1 || !w->rect.contains(screen)) continue;
        // A disabled top-level window blocks the point instead of letting it through to windows
        // underneath.
        if ((w->style & WS_DISABLED) != 0) return kNoWindow;
        Hwnd found = top;
        Point p{screen.x - w->rect.left, screen.y - w->rect.top};
        for (bool deeper = true; deeper;) {
            deeper = false;
            for (Hwnd c : win(found)->children) {
                const Window* cw = win(c);
                if ((cw->style & WS_VISIBLE) == 0 || !cw->rect.contains(p)) continue;
                // A disabled child leaves the point to its parent.
                if ((cw->style & WS_DISABLED) != 0) break;
                found = c;
                p = {p.x - cw->rect.left, p.y - cw->rect.top};
                deeper = true;
                break;
            }
        }
        return found;
    }
    return kNoWindow;
}

// --- text and painting ------------------------------------------------------

bool Ui::set_window_text(Hwnd hwnd, const std::string& text) {
    // The text goes through WM_SETTEXT, so its handler decides what becomes of it, and a result of
    // 0 counts as failure. The pointer is that of the caller's string, so a handler that keeps the
    // text has to copy it.
    if (!is_window(hwnd)) return false;
    return send_message(hwnd, WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str())) != 0;
}

std::string Ui::get_window_text(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? std::string() : w->text;
}

bool Ui::set_window_icon(Hwnd hwnd, SharedImage icon) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    if (w->icon != icon) {
        w->icon = std::move(icon);
        notify(hwnd, kChangeIcon);
    }
    return true;
}

SharedImage Ui::get_window_icon(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? SharedImage() : w->icon;
}

bool Ui::set_window_cursor(Hwnd hwnd, Cursor shape, SharedImage picture) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    if (shape != Cursor::image) picture = nullptr;
    if (w->cursor != shape || w->cursor_image != picture) {
        w->cursor = shape;
        w->cursor_image = std::move(picture);
        notify(hwnd, kChangeCursor);
    }
    return true;
}

Ui::Cursor Ui::get_window_cursor(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? Cursor::arrow : w->cursor;
}

SharedImage Ui::get_window_cursor_image(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? SharedImage() : w->cursor_image;
}

// Walks the live child lists depth first, so window_changed must not add or remove windows while
// this runs.
void Ui::notify_all(const std::vector<Hwnd>& level, std::uint32_t changes) {
    for (Hwnd h : level) {
        const Window* w = win(h);
        if (w == nullptr) continue;
        notify(h, changes);
        notify_all(w->children, changes);
    }
}

void Ui::set_display_cursor(Cursor shape, SharedImage picture) {
    if (shape != Cursor::image) picture = nullptr;
    // The on flag belongs in the test: after clear_display_cursor the stored shape is arrow, and
    // setting arrow must still take effect.
    if (display_cursor_on_ && display_cursor_ == shape && display_cursor_image_ == picture) return;
    display_cursor_on_ = true;
    display_cursor_ = shape;
    display_cursor_image_ = std::move(picture);
    notify_all(top_levels_, kChangeCursor);
}

void Ui::clear_display_cursor() {
    if (!display_cursor_on_) return;
    display_cursor_on_ = false;
    display_cursor_ = Cursor::arrow;
    display_cursor_image_ = nullptr;
    notify_all(top_levels_, kChangeCursor);
}

Ui::Cursor Ui::shown_cursor(Hwnd hwnd) const {
    return display_cursor_on_ && win(hwnd) != nullptr ? display_cursor_ : get_window_cursor(hwnd);
}

SharedImage Ui::shown_cursor_image(Hwnd hwnd) const {
    return display_cursor_on_ && win(hwnd) != nullptr ? display_cursor_image_ : get_window_cursor_image(hwnd);
}

bool Ui::set_min_track_size(Hwnd hwnd, Size size) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    size.cx = size.cx > 0 ? size.cx : 0;
    size.cy = size.cy > 0 ? size.cy : 0;
    if (!(w->min_track == size)) {
        w->min_track = size;
        notify(hwnd, kChangeMinSize);
    }
    return true;
}

Size Ui::get_min_track_size(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? Size{} : w->min_track;
}

// Negative parts become 0, which set_placement reads as no limit. The size is only recorded and
// reported, leaving the present rectangle alone; the backend hears kChangeMinSize for this limit
// too.
bool Ui::set_max_track_size(Hwnd hwnd, Size size) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    size.cx = size.cx > 0 ? size.cx : 0;
    size.cy = size.cy > 0 ? size.cy : 0;
    if (!(w->max_track == size)) {
        w->max_track = size;
        notify(hwnd, kChangeMinSize);
    }
    return true;
}

Size Ui::get_max_track_size(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? Size{} : w->max_track;
}

// Null means the whole client area; anything outside it is cut off. The invalid part is one
// bounding rectangle: {0, 0, 10, 10} plus {90, 90, 100, 100} becomes {0, 0, 100, 100}. Once asked
// for, erase stays set until painting or validation clears it.
bool Ui::invalidate_rect(Hwnd hwnd, const Rect* rect, bool erase) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    Rect client{0, 0, w->rect.width(), w->rect.height()};
    Rect part = rect == nullptr ? client : intersect_rect(*rect, client);
    if (part.empty()) return true;
    w->invalid = union_rect(w->invalid, part);
    w->erase = w->erase || erase;
    notify(hwnd, kChangeInvalid);
    return true;
}

bool Ui::validate_rect(Hwnd hwnd, const Rect* rect) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    // The part is kept as one rectangle: validating a piece of it leaves
    // it whole unless the piece covers it.
    if (rect == nullptr || intersect_rect(*rect, w->invalid) == w->invalid) {
        w->invalid = {};
        w->erase = false;
    }
    return true;
}

Rect Ui::get_update_rect(Hwnd hwnd) const {
    const Window* w = win(hwnd);
    return w == nullptr ? Rect{} : w->invalid;
}

// Paints at once by sending WM_PAINT, but a hidden window keeps its invalid part for later.
bool Ui::update_window(Hwnd hwnd) {
    Window* w = win(hwnd);
    if (w == nullptr) return false;
    if (!w->invalid.empty() && is_window_visible(hwnd)) send_message(hwnd, WM_PAINT, 0, 0);
    return true;
}

Rect Ui::begin_paint(Hwnd hwnd) {
    Window* w = win(hwnd);
    if (w == nullptr) return {};
    // Taken and cleared before WM_ERASEBKGND is sent, so that anything invalidated from then on is
    // kept for the next paint, and the result needs no record that the handler may have destroyed.
    Rect part = w->invalid;
    bool erase = w->erase;
    w->invalid = {};
    w->erase = false;
    if (erase) send_message(hwnd, WM_ERASEBKGND, 0, 0);
    return part;
}

void Ui::end_paint(Hwnd) {}

// Returns the first broken rule, or an empty string. The rules hold between calls, not inside
// every handler: while set_focus activates another window, the focus still lies in the old one and
// would be reported as outside the active window.
std::string Ui::check_invariants() const {
    auto check_list = [&](Hwnd parent, const std::vector<Hwnd>& list) -> std::string {
        for (Hwnd h : list) {
            const Window* w = win(h);
            if (w == nullptr) return "dead handle in a child list";
            if (w->parent != parent) return "child list and parent disagree";
            if (std::count(list.begin(), list.end(), h) != 1) return "window listed twice";
        }
        return {};
    };
    std::string e = check_list(kNoWindow, top_levels_);
    if (!e.empty()) return e;
    // Counts the windows reachable through the lists; a total other than windows_.size() means a
    // record that no list holds.
    std::size_t seen = top_levels_.size();
    std::vector<Hwnd> stack = top_levels_;
    while (!stack.empty()) {
        const Window* w = win(stack.back());
        Hwnd h = stack.back();
        stack.pop_back();
        e = check_list(h, w->children);
        if (!e.empty()) return e;
        seen += w->children.size();
        stack.insert(stack.end(), w->children.begin(), w->children.end());
    }
    if (seen != windows_.size()) return "window outside the tree";
    if (active_ != kNoWindow && (win(active_) == nullptr || win(active_)->parent != kNoWindow))
        return "active window is not a top-level window";
    if (focus_ != kNoWindow) {
        if (win(focus_) == nullptr) return "focus on a dead handle";
        if (get_top_level(focus_) != active_) return "focus outside the active window";
    }
    if (capture_ != kNoWindow && win(capture_) == nullptr) return "capture on a dead handle";
    return {};
}

}  // namespace zvk::ui

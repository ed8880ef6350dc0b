// Input from the back end: keys go to the focus window, the pointer to the
// window that holds the capture or else the one under it, as queued
// messages.  A button pressed over a window of an inactive top-level
// window activates it first, as on a desktop.
#include <cstdlib>
#include <utility>

#include "platform/ui/ui.h"

namespace zvk::ui {

std::int16_t Ui::get_key_state(std::uint32_t vk) const {
    std::uint8_t k = key_state_[vk & 0xFF];
    return static_cast<std::int16_t>(((k & 0x80) != 0 ? 0x8000 : 0) | (k & 0x01));
}

std::uint32_t Ui::mouse_key_flags() const {
    std::uint32_t f = 0;
    if (input_keys_[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (input_keys_[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (input_keys_[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (input_keys_[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (input_keys_[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

void Ui::queue_input(Msg m) {
    m.time = tick_count();
    m.pt = cursor_;
    m.keys_up = std::exchange(keys_up_after_input_, std::uint8_t{0});
    input_.push_back(m);
}

void Ui::input_key(std::uint32_t vk, bool down, std::uint32_t character, bool extended) {
    vk &= 0xFF;
    bool was_down = (input_keys_[vk] & 0x80) != 0;
    if (down)
        input_keys_[vk] |= 0x80;
    else
        input_keys_[vk] &= 0x7F;
    bool alt = (input_keys_[VK_MENU] & 0x80) != 0 || (vk == VK_MENU && !down);
    bool ctrl = (input_keys_[VK_CONTROL] & 0x80) != 0;
    // Keys typed with Alt (and not Ctrl) are system keys.
    bool sys = alt && !ctrl;
    Hwnd target = focus_;
    if (target == kNoWindow) {
        // No focus: the active window gets the keys as system keys.
        target = active_;
        sys = true;
    }
    if (target == kNoWindow) return;
    LParam l = 1;  // the repeat count
    if (extended) l |= kKeyExtended;
    if (alt) l |= kKeyContext;
    if (was_down) l |= kKeyPrevious;
    if (!down) l |= kKeyTransition;
    std::uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    queue_input(Msg{target, message, vk, l, 0, {}, down ? character : 0});
}

void Ui::input_mouse_move(Point screen, Hwnd over) {
    cursor_ = screen;
    Hwnd target = capture_ != kNoWindow ? capture_ : window_from_point(screen, over);
    if (target == kNoWindow) return;
    if (capture_ == kNoWindow)
        send_message(target, WM_SETCURSOR, static_cast<WParam>(target), make_lparam(HTCLIENT, WM_MOUSEMOVE));
    if (!is_window(target)) return;
    Point p = screen_to_client(target, screen);
    Msg m{target, WM_MOUSEMOVE, mouse_key_flags(), make_lparam(p.x, p.y), 0, {}, 0};
    // Moves not yet taken collapse into the latest one.
    if (!input_.empty() && input_.back().message == WM_MOUSEMOVE && input_.back().hwnd == target) {
        input_.back().wparam = m.wparam;
        input_.back().lparam = m.lparam;
        input_.back().time = tick_count();
        input_.back().pt = cursor_;
        return;
    }
    queue_input(m);
}

void Ui::input_mouse_button(std::uint32_t button, bool down, Point screen, Hwnd over) {
    std::uint32_t vk;
    std::uint32_t base;  // the button's down message; up is +1, double click +2
    switch (button) {
    case MK_LBUTTON:
        vk = VK_LBUTTON;
        base = WM_LBUTTONDOWN;
        break;
    case MK_RBUTTON:
        vk = VK_RBUTTON;
        base = WM_RBUTTONDOWN;
        break;
    case MK_MBUTTON:
        vk = VK_MBUTTON;
        base = WM_MBUTTONDOWN;
        break;
    default: return;
    }
    cursor_ = screen;
    if (down)
        input_keys_[vk] |= 0x80;
    else
        input_keys_[vk] &= 0x7F;
    Hwnd target = capture_ != kNoWindow ? capture_ : window_from_point(screen, over);
    if (target == kNoWindow) return;
    std::uint32_t message = down ? base : base + 1;
    if (down && capture_ == kNoWindow) {
        Hwnd top = get_top_level(target);
        if (top != active_) {
            LResult r = send_message(target, WM_MOUSEACTIVATE, static_cast<WParam>(top),
                                     make_lparam(HTCLIENT, static_cast<std::int32_t>(message)));
            if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) activate(top, WA_CLICKACTIVE, true);
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
            if (!is_window(target)) return;
        }
    }
    if (capture_ == kNoWindow) {
        send_message(target, WM_SETCURSOR, static_cast<WParam>(target),
                     make_lparam(HTCLIENT, static_cast<std::int32_t>(message)));
        if (!is_window(target)) return;
    }
    if (down) {
        // A second press of the same button, soon and near enough, on a
        // window that asks for double clicks.
        const Window* w = win(target);
        std::uint32_t now = tick_count();
        bool near = std::abs(screen.x - last_click_.pos.x) <= kDoubleClickWidth / 2 &&
                    std::abs(screen.y - last_click_.pos.y) <= kDoubleClickHeight / 2;
        if (w != nullptr && (w->class_style & CS_DBLCLKS) != 0 && last_click_.button == button &&
            last_click_.hwnd == target && !last_click_.was_double && near &&
            now - last_click_.time <= kDoubleClickTime) {
            message = base + 2;
            last_click_.was_double = true;
        } else {
            last_click_ = {button, now, screen, target, false};
        }
    }
    Point p = screen_to_client(target, screen);
    queue_input(Msg{target, message, mouse_key_flags(), make_lparam(p.x, p.y), 0, {}, 0});
}

void Ui::input_mouse_wheel(std::int32_t delta, Point screen) {
    cursor_ = screen;
    Hwnd target = focus_ != kNoWindow ? focus_ : active_;
    if (target == kNoWindow) return;
    WParam w = (static_cast<WParam>(static_cast<std::uint16_t>(delta)) << 16) | mouse_key_flags();
    queue_input(Msg{target, WM_MOUSEWHEEL, w, make_lparam(screen.x, screen.y), 0, {}, 0});
}

namespace {

// The pointer's buttons are the pointer's: a drag keeps its capture.
bool pointer_button(std::uint32_t vk) { return vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON; }

constexpr struct {
    std::uint32_t vk;
    std::uint8_t bit;
} kModifierKeys[] = {{VK_SHIFT, kKeysUpShift}, {VK_CONTROL, kKeysUpCtrl}, {VK_MENU, kKeysUpAlt}};

}  // namespace

void Ui::release_keys(std::uint8_t keys) {
    for (std::uint32_t vk = 0; vk < 256; ++vk)
        if ((keys & kKeysUpAll) != 0 && !pointer_button(vk)) key_state_[vk] &= 0x7F;
    for (const auto& m : kModifierKeys)
        if ((keys & m.bit) != 0) key_state_[m.vk] &= 0x7F;
    if ((keys & kKeyKept) != 0) alt_alone_ = false;
}

// The input the release came after may still wait in the queue: the
// program has not yet seen those keys, and reads them with the keys held
// then (the Tab of Shift+Tab, taken after the next key's event had Shift
// up, was a Tab).  The next input message carries the release.
void Ui::release_keys_after_input(std::uint8_t keys) {
    if (input_.empty())
        release_keys(keys);
    else
        keys_up_after_input_ |= keys;
}

void Ui::input_keys_released() {
    for (std::uint32_t vk = 0; vk < 256; ++vk)
        if (!pointer_button(vk)) input_keys_[vk] &= 0x7F;
    release_keys_after_input(kKeysUpAll);
}

void Ui::input_modifiers_up(bool shift, bool ctrl, bool alt) {
    const std::uint8_t keys =
        std::uint8_t((shift ? kKeysUpShift : 0) | (ctrl ? kKeysUpCtrl : 0) | (alt ? kKeysUpAlt : 0));
    for (const auto& m : kModifierKeys)
        if ((keys & m.bit) != 0) input_keys_[m.vk] &= 0x7F;
    release_keys_after_input(keys);
}

void Ui::input_key_kept() { release_keys_after_input(kKeyKept); }

void Ui::input_lock_keys(std::uint8_t toggled) {
    const struct {
        std::uint32_t vk;
        std::uint8_t bit;
    } locks[] = {{VK_CAPITAL, kLockCaps}, {VK_NUMLOCK, kLockNum}, {VK_SCROLL, kLockScroll}};
    for (const auto& lock : locks) {
        const std::uint8_t on = (toggled & lock.bit) != 0 ? 1 : 0;
        input_keys_[lock.vk] = std::uint8_t((input_keys_[lock.vk] & 0xFE) | on);
        key_state_[lock.vk] = std::uint8_t((key_state_[lock.vk] & 0xFE) | on);
    }
}

void Ui::input_window_rect(Hwnd hwnd, Rect rect) {
    Window* w = win(hwnd);
    if (w == nullptr || w->parent != kNoWindow) return;
    Rect held = rect;
    // The largest size first: where the two cross, the smallest wins.
    if (w->max_track.cx > 0 && held.width() > w->max_track.cx) held.right = held.left + w->max_track.cx;
    if (w->max_track.cy > 0 && held.height() > w->max_track.cy) held.bottom = held.top + w->max_track.cy;
    if (held.width() < w->min_track.cx) held.right = held.left + w->min_track.cx;
    if (held.height() < w->min_track.cy) held.bottom = held.top + w->min_track.cy;
    move_window(hwnd, held);
    // The back end showed the smaller size: it takes the held one.
    if (held != rect && is_window(hwnd)) notify(hwnd, kChangeRect);
}

}  // namespace zvk::ui

// The message queue of the window layer: posting and sending, peeking and
// getting with filters, translation of keys into characters, dispatch and
// the default handling of messages.
#include <cstring>
#include <utility>

#include "platform/ui/ui.h"

namespace zvk::ui {

Ui::Ui(Backend& backend) : backend_(backend) { backend_.attach(this); }

Ui::~Ui() {
    // Destroy what is left, so procedures see their WM_DESTROY.
    while (!top_levels_.empty() && destroy_window(top_levels_.back())) {
    }
}

bool Ui::post_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    if (hwnd != kNoWindow && !is_window(hwnd)) return false;
    posted_.push_back(Msg{hwnd, message, w, l, tick_count(), cursor_, 0});
    return true;
}

void Ui::post_from_any_thread(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    {
        std::lock_guard<std::mutex> lock(cross_mutex_);
        cross_posts_.push_back(Msg{hwnd, message, w, l, 0, {}, 0});
    }
    backend_.wake();
}

void Ui::take_cross_thread_posts() {
    std::vector<Msg> taken;
    {
        std::lock_guard<std::mutex> lock(cross_mutex_);
        taken.swap(cross_posts_);
    }
    for (const Msg& m : taken) post_message(m.hwnd, m.message, m.wparam, m.lparam);
}

void Ui::post_quit_message(int exit_code) {
    quit_pending_ = true;
    quit_code_ = exit_code;
}

LResult Ui::send_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    Window* wnd = win(hwnd);
    if (wnd == nullptr) return 0;
    WindowProc proc = wnd->proc;  // a copy: the procedure may replace itself
    ++send_depth_;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{send_depth_};
    if (proc) return proc(hwnd, message, w, l);
    return def_window_proc(hwnd, message, w, l);
}

bool Ui::matches(const Msg& m, Hwnd hwnd, std::uint32_t min, std::uint32_t max) const {
    if (hwnd == kThreadMessagesOnly) {
        if (m.hwnd != kNoWindow) return false;
    } else if (hwnd != kNoWindow && m.hwnd != hwnd) {
        return false;
    }
    if (min == 0 && max == 0) return true;
    return m.message >= min && m.message <= max;
}

void Ui::on_taken(const Msg& m) {
    last_time_ = m.time;
    last_pos_ = m.pt;
    if (m.keys_up != 0) release_keys(m.keys_up);
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        std::uint8_t& k = key_state_[m.wparam & 0xFF];
        if ((m.wparam & 0xFF) == VK_MENU) {
            if ((k & 0x80) == 0) alt_alone_ = true;
        } else {
            alt_alone_ = false;
        }
        if ((k & 0x80) == 0) k ^= 0x01;
        k |= 0x80;
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: key_state_[m.wparam & 0xFF] &= 0x7F; break;
    default:
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
            if (m.message != WM_MOUSEMOVE) alt_alone_ = false;
            auto set = [&](std::uint32_t vk, bool down) {
                std::uint8_t& k = key_state_[vk];
                if (down && (k & 0x80) == 0) k ^= 0x01;
                k = down ? (k | 0x80) : (k & 0x7F);
            };
            std::uint32_t flags = low_word(m.wparam);
            set(VK_LBUTTON, (flags & MK_LBUTTON) != 0);
            set(VK_RBUTTON, (flags & MK_RBUTTON) != 0);
            set(VK_MBUTTON, (flags & MK_MBUTTON) != 0);
        }
        break;
    }
}

bool Ui::keys_to_menu_bar(Msg& m) {
    if (m.message < WM_KEYFIRST || m.message > WM_KEYLAST || !is_window(m.hwnd)) return false;
    const Hwnd top = get_top_level(m.hwnd);
    // The bar's keys are its own: none reaches the window with the focus
    // (a list's arrows, a form's default button on Enter) nor its
    // accelerators, until the bar lets the keyboard go.
    if (!backend_.menu_bar_has_keyboard(top)) return false;
    const std::uint32_t vk = m.wparam & 0xFF;
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    const bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
    if ((down && vk == VK_F10) || (up && vk == VK_MENU && std::exchange(alt_alone_, false)))
        backend_.menu_bar_keyboard(top, false);
    else if (down && vk != VK_MENU && vk != VK_SHIFT && vk != VK_CONTROL)
        backend_.menu_bar_key(top, vk, m.character);
    m = Msg{kNoWindow, WM_NULL, 0, 0, m.time, m.pt, 0};
    return true;
}

Hwnd Ui::paint_candidate(Hwnd hwnd) const {
    // Pre-order over the visible tree, top of the z-order first.
    std::vector<Hwnd> stack(top_levels_.rbegin(), top_levels_.rend());
    while (!stack.empty()) {
        Hwnd h = stack.back();
        stack.pop_back();
        const Window* w = win(h);
        if (w == nullptr || (w->style & WS_VISIBLE) == 0) continue;
        if (!w->invalid.empty() && (hwnd == kNoWindow || hwnd == h)) return h;
        stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
    }
    return kNoWindow;
}

bool Ui::peek_message(Msg& out, Hwnd hwnd, std::uint32_t min, std::uint32_t max, std::uint32_t flags) {
    take_cross_thread_posts();
    // The input a release came after is all taken.
    if (input_.empty() && keys_up_after_input_ != 0)
        release_keys(std::exchange(keys_up_after_input_, std::uint8_t{0}));
    bool remove = (flags & PM_REMOVE) != 0;
    for (std::deque<Msg>* q : {&posted_, &input_}) {
        for (auto it = q->begin(); it != q->end(); ++it) {
            if (!matches(*it, hwnd, min, max)) continue;
            // A key typed ahead goes where the focus is when the program
            // takes it: the key before it may have moved the focus (F1
            // right after Tab asks about the window Tab went to).
            if (q == &input_ && hwnd == kNoWindow && it->message >= WM_KEYFIRST &&
                it->message <= WM_KEYLAST && focus_ != kNoWindow && it->hwnd != focus_ && is_window(focus_))
                it->hwnd = focus_;
            out = *it;
            if (remove) {
                q->erase(it);
                on_taken(out);
                if (q == &input_) keys_to_menu_bar(out);
            }
            return true;
        }
    }
    auto in_range = [&](std::uint32_t message) {
        return (min == 0 && max == 0) || (message >= min && message <= max);
    };
    if (quit_pending_ && (hwnd == kNoWindow || hwnd == kThreadMessagesOnly) && in_range(WM_QUIT)) {
        out = Msg{kNoWindow, WM_QUIT,      static_cast<WParam>(static_cast<std::int64_t>(quit_code_)),
                  0,         tick_count(), cursor_,
                  0};
        if (remove) {
            quit_pending_ = false;
            on_taken(out);
        }
        return true;
    }
    if (hwnd != kThreadMessagesOnly && in_range(WM_PAINT)) {
        Hwnd p = paint_candidate(hwnd);
        if (p != kNoWindow) {
            // A paint message stays until the window's part is validated.
            out = Msg{p, WM_PAINT, 0, 0, tick_count(), cursor_, 0};
            if (remove) on_taken(out);
            return true;
        }
    }
    if (in_range(WM_TIMER) && !timers_.empty()) {
        std::uint32_t now = tick_count();
        for (Timer& t : timers_) {
            if (static_cast<std::int32_t>(now - t.due) < 0) continue;
            Msg m{t.hwnd, WM_TIMER, static_cast<WParam>(t.id), t.proc ? 1 : 0, now, cursor_, 0};
            if (!matches(m, hwnd, 0, 0)) continue;
            out = m;
            if (remove) {
                t.due = now + t.interval;
                on_taken(out);
            }
            return true;
        }
    }
    return false;
}

int Ui::get_message(Msg& out, Hwnd hwnd, std::uint32_t min, std::uint32_t max) {
    if (hwnd != kNoWindow && hwnd != kThreadMessagesOnly && !is_window(hwnd)) return -1;
    for (;;) {
        if (peek_message(out, hwnd, min, max, PM_REMOVE)) return out.message == WM_QUIT ? 0 : 1;
        if (!backend_.wait(next_timer_due())) return -1;
    }
}

bool Ui::translate_message(const Msg& msg) {
    if (msg.character == 0) return false;
    std::uint32_t message;
    if (msg.message == WM_KEYDOWN) {
        message = WM_CHAR;
    } else if (msg.message == WM_SYSKEYDOWN) {
        message = WM_SYSCHAR;
    } else {
        return false;
    }
    // Posted, so it comes before any input queued after the key-down.
    posted_.push_back(Msg{msg.hwnd, message, msg.character, msg.lparam, msg.time, msg.pt, 0});
    return true;
}

LResult Ui::dispatch_message(const Msg& msg) {
    if (msg.message == WM_TIMER && msg.lparam != 0) {
        for (const Timer& t : timers_) {
            if (t.hwnd == msg.hwnd && t.id == msg.wparam && t.proc) {
                TimerProc proc = t.proc;
                proc(msg.hwnd, WM_TIMER, t.id, msg.time);
                return 0;
            }
        }
        return 0;
    }
    if (msg.hwnd == kNoWindow) return 0;
    return send_message(msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

LResult Ui::def_window_proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    Window* wnd = win(hwnd);
    if (wnd == nullptr) return 0;
    switch (message) {
    case WM_NCCREATE:
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN: return 1;
    case WM_CLOSE: destroy_window(hwnd); return 0;
    case WM_ACTIVATE:
        if (low_word(w) != WA_INACTIVE && !focus_within_activation_ && focus_ != hwnd &&
            !is_child_of(hwnd, focus_))
            set_focus(hwnd);
        return 0;
    case WM_MOUSEACTIVATE:
    case WM_SETCURSOR:
    case WM_MOUSEWHEEL:
        // A child lets its parent decide first.
        if ((wnd->style & WS_CHILD) != 0 && wnd->parent != kNoWindow) {
            LResult r = send_message(wnd->parent, message, w, l);
            if (r != 0) return r;
        }
        return message == WM_MOUSEACTIVATE ? MA_ACTIVATE : 0;
    case WM_KEYDOWN:
        // F1 that the window left alone is a help request about the window
        // with the focus (the one the key went to).
        if ((w & 0xFF) == VK_F1) {
            HelpInfo info{HELPINFO_WINDOW, hwnd, cursor_};
            send_message(hwnd, WM_HELP, 0, reinterpret_cast<LParam>(&info));
        }
        // F10 takes the keyboard to the menu bar (keys_to_menu_bar gives
        // it back).
        if ((w & 0xFF) == VK_F10) backend_.menu_bar_keyboard(get_top_level(hwnd), true);
        return 0;
    case WM_SYSKEYDOWN:
        if ((w & 0xFF) == VK_F10) backend_.menu_bar_keyboard(get_top_level(hwnd), true);
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and let go with no other key between: the menu bar.
        if ((w & 0xFF) == VK_MENU && std::exchange(alt_alone_, false))
            backend_.menu_bar_keyboard(get_top_level(hwnd), true);
        return 0;
    case WM_SYSCHAR:
        // Alt with a character no window took: the menu bar's mnemonic.
        if (w != ' ') backend_.menu_mnemonic(get_top_level(hwnd), static_cast<std::uint32_t>(w));
        return 0;
    case WM_HELP:
        // A child hands a help request it did not take to its parent.
        if ((wnd->style & WS_CHILD) != 0 && wnd->parent != kNoWindow)
            return send_message(wnd->parent, message, w, l);
        return 0;
    case WM_CANCELMODE:
        if (capture_ == hwnd) release_capture();
        return 0;
    case WM_PAINT:
        begin_paint(hwnd);
        end_paint(hwnd);
        return 0;
    case WM_SETTEXT:
        wnd->text = l != 0 ? std::string(reinterpret_cast<const char*>(l)) : std::string();
        notify(hwnd, kChangeText);
        return 1;
    case WM_GETTEXTLENGTH: return static_cast<LResult>(wnd->text.size());
    case WM_GETTEXT: {
        if (w == 0 || l == 0) return 0;
        std::size_t n = std::min<std::size_t>(wnd->text.size(), static_cast<std::size_t>(w - 1));
        char* buffer = reinterpret_cast<char*>(l);
        std::memcpy(buffer, wnd->text.data(), n);
        buffer[n] = '\0';
        return static_cast<LResult>(n);
    }
    default: return 0;
    }
}

}  // namespace zvk::ui

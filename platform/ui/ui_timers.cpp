// Window and thread timers on the back end's clock.  A timer is a due
// tick, not a message: the queue makes its WM_TIMER when nothing else is
// waiting, so a timer that fell behind gives one message, not a burst.
#include <algorithm>

#include "platform/ui/ui.h"

namespace zvk::ui {

namespace {
constexpr std::uint32_t kMinimumInterval = 10;
}

std::uintptr_t Ui::set_timer(Hwnd hwnd, std::uintptr_t id, std::uint32_t interval_ms, TimerProc proc) {
    if (hwnd != kNoWindow && !is_window(hwnd)) return 0;
    std::uint32_t interval = std::max(interval_ms, kMinimumInterval);
    std::uint32_t due = tick_count() + interval;  // wraps as the tick count does
    if (hwnd == kNoWindow) {
        for (Timer& t : timers_) {
            if (t.hwnd == kNoWindow && t.id == id && id != 0) {
                t.interval = interval;
                t.due = due;
                t.proc = std::move(proc);
                return id;
            }
        }
        // A fresh identifier, never 0 and never one in use.
        for (;;) {
            std::uintptr_t candidate = next_thread_timer_id_++;
            if (candidate == 0) continue;
            bool used = std::any_of(timers_.begin(), timers_.end(),
                                    [&](const Timer& t) { return t.hwnd == kNoWindow && t.id == candidate; });
            if (used) continue;
            timers_.push_back(Timer{kNoWindow, candidate, interval, due, std::move(proc)});
            return candidate;
        }
    }
    for (Timer& t : timers_) {
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = interval;
            t.due = due;
            t.proc = std::move(proc);
            return id;
        }
    }
    timers_.push_back(Timer{hwnd, id, interval, due, std::move(proc)});
    return id;
}

bool Ui::kill_timer(Hwnd hwnd, std::uintptr_t id) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    // A WM_TIMER already taken stays with its taker; none is queued.
    return true;
}

std::int32_t Ui::next_timer_due() {
    if (timers_.empty()) return -1;
    std::uint32_t now = tick_count();
    std::int32_t best = -1;
    for (const Timer& t : timers_) {
        std::int32_t left = static_cast<std::int32_t>(t.due - now);
        if (left < 0) left = 0;
        if (best < 0 || left < best) best = left;
    }
    return best;
}

}  // namespace zvk::ui

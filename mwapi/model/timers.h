// Software timers: every time-out of the window side (ESTART time-outs,
// TIMER elements and the like) is one entry of one list, scanned by the
// model's 100 ms tick.  A timer fires on the first scan at or after its
// due tick; due ticks are compared by difference, so the wrap of the
// 32-bit tick counter does not matter.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace zvk::mw {

class MTimer {
  public:
    MTimer(std::uint32_t interval, bool periodic, bool owned)
        : interval(interval), periodic(periodic), owned(owned) {}
    virtual ~MTimer() = default;
    void Arm(std::uint32_t now) {
        due = now + interval;
        armed = true;
    }
    void Rearm(std::uint32_t now) { due = now + interval; }
    // Periodic: re-armed from now, stays listed (false).  One-shot:
    // disarmed, finished (true).
    bool Restart(std::uint32_t now);
    // The timer's action; true when it is finished.
    virtual bool Fire(std::uint32_t now) = 0;
    bool IsDue(std::uint32_t now) const { return std::int32_t(now - due) >= 0; }

    std::uint32_t due = 0;
    bool armed = false;
    std::uint32_t interval;
    bool periodic;
    bool owned;  // the list deletes it once it has finished
};

class MTimerList {
  public:
    explicit MTimerList(std::function<std::uint32_t()> clock) : clock_(std::move(clock)) {}
    ~MTimerList();
    // Arms and lists; false when the entry could not be made (the timer
    // then stays unlisted).
    bool Add(MTimer* timer);
    void Remove(MTimer* timer);
    bool Listed(const MTimer* timer) const;
    void Scan();
    bool Empty() const;
    std::uint32_t Now() { return clock_(); }
    // Tests: the next n additions fail as if memory ran out.
    static int failures_to_inject;

  private:
    std::function<std::uint32_t()> clock_;
    std::vector<MTimer*> timers_;  // arming order; null: removed during a scan
    bool scanning_ = false;
};

}  // namespace zvk::mw

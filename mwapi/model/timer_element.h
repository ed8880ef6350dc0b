// The TIMER element, ^$WINDOW(window,"T",timer): fires its TIMER event
// every INTERVAL seconds while it and every enclosing window are active.
// It has no window of its own; its clock is one entry of the model's
// timer list, and the next count starts only when the callback of the
// last TIMER event has run, so events never pile up.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mwapi/model/entity.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/timers.h"

namespace zvk::mw {

class MeTimer;

// The timer list's entry of a TIMER element: one-shot, owned by it.
class MWinTimer : public MTimer {
  public:
    explicit MWinTimer(MeTimer& owner) : MTimer(10, false, false), owner_(owner) {}
    bool Fire(std::uint32_t now) override;

  private:
    MeTimer& owner_;
};

class MeTimer : public MEntity {
  public:
    MeTimer(MElementRef self, MElementRef parent);
    ~MeTimer() override;
    bool ApplyChanges() override;
    // Realize applies; code 12 (a window's active state changed) starts or
    // stops the count when the windows around it changed.
    void Notify(MNotification& n) override;
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialKill(int id) override;
    MEventList* EventListFor(int id) override;

    // Starts the count of INTERVAL when ACTIVE, INTERVAL and every
    // enclosing window allow it (a running count starts again); stops it.
    void StartTimer();
    void StopTimer();
    bool Armed() const { return list_ != nullptr; }
    // Whether every window around the timer is active.
    bool IsWindowChainActive();
    // The count ran out: true when the timer's entry leaves the list.
    bool OnDue(std::uint32_t now);
    // The count in milliseconds of an INTERVAL text: seconds × 1000
    // truncated, held below 2^31 so that due ticks compare by difference.
    static std::uint32_t IntervalMs(const std::string& text);

  private:
    MEventList event_;
    MWinTimer timer_;
    MTimerList* list_ = nullptr;  // the list the entry is in; null: not armed
    bool interval_set_ = false;
    bool windows_active_ = false;
};

// The model's own maker of TIMER elements.
std::unique_ptr<MEntity> MakeTimerEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw

// The TIMER element: its attributes, its count in the timer list and its
// TIMER event.
#include "mwapi/model/timer_element.h"

#include <cmath>

#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

using Form = AttrForm;

// ACTIVE starts as 1 but INTERVAL has no default, so a new timer does not count until an interval
// is given.
constexpr MAttrRule kRules[] = {
    {kw::ACTIVE, Form::Truth, "1", SetRule::Any, KillRule::Default, DataRule::One},
    {kw::EVENT, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::Special},
    {kw::ID, Form::Text, nullptr, SetRule::No, KillRule::None, DataRule::One},
    {kw::INTERVAL, Form::Positive, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present},
    {kw::YATTRS, Form::Text, nullptr, SetRule::Any, KillRule::None, DataRule::One},
};

constexpr int kEventIds[] = {kw::TIMER};

}  // namespace

// The result goes back to the timer list: true takes the entry out.
bool MWinTimer::Fire(std::uint32_t now) { return owner_.OnDue(now); }

MeTimer::MeTimer(MElementRef self, MElementRef parent)
    : MEntity(self, parent, kRules, int(std::size(kRules)), etype::TIMER),
      event_(false, kEventIds, int(std::size(kEventIds))),
      timer_(*this) {}

// The list holds a pointer to the member timer_, so the entry must leave it before the member is
// destroyed.
MeTimer::~MeTimer() { StopTimer(); }

MEventList* MeTimer::EventListFor(int id) { return id == kw::EVENT ? &event_ : nullptr; }

// EVENT is a subtree without a value of its own, hence 2 when it holds something and 0 when it is
// empty, as $DATA reports it.
bool MeTimer::SpecialData(int id, int* data) {
    if (id != kw::EVENT) return false;
    *data = event_.Empty() ? 0 : 2;
    return true;
}

bool MeTimer::SpecialGet(int id, std::string& out) {
    if (id != kw::ID) return false;
    Self().AppendHex(out);
    return true;
}

bool MeTimer::SpecialKill(int id) {
    if (id != kw::EVENT) return false;
    event_.DeleteAll();
    // Marks the event list and not the table; ApplyChanges tests the two marks separately.
    event_.changed = true;
    return true;
}

bool MeTimer::IsWindowChainActive() {
    // Climbs until the parent is no window; one inactive window on the way is enough for false.
    for (MElementRef up = table_.parent; up.IsValid() && up.IsWindow(); up = up.GetParentRef())
        if (!up.GetEntity()->IsActive()) return false;
    return true;
}

// "0.25" gives 250 and 3000000 seconds are held at 2147483647. Unreadable, zero and negative texts
// give 0, as does "0.0004", which is cut to no whole millisecond.
std::uint32_t MeTimer::IntervalMs(const std::string& text) {
    float seconds = 0;
    if (!parse_number(text, seconds) || !(seconds > 0)) return 0;
    const double ms = std::floor(double(seconds) * 1000.0);
    return ms >= double(INT32_MAX) ? std::uint32_t(INT32_MAX) : std::uint32_t(ms);
}

void MeTimer::StartTimer() {
    if (!windows_active_ || !interval_set_ || !table_.Truth(kw::ACTIVE)) return;
    // The entry leaves the list before its interval is changed, and is never added twice.
    StopTimer();
    MTimerList& list = MModel::Get().Timers();
    timer_.interval = IntervalMs(table_.Text(kw::INTERVAL));
    // list_ is set only when the list took the entry, so Armed() tells the truth.
    if (list.Add(&timer_)) list_ = &list;
}

void MeTimer::StopTimer() {
    if (list_ == nullptr) return;
    list_->Remove(&timer_);
    list_ = nullptr;
}

// Either the event is queued, or it is enabled but cannot be queued now and the entry stays, or
// there is nothing to fire and the timer goes idle. In the first and last case list_ is cleared
// without Remove, since the list drops the entry itself.
bool MeTimer::OnDue(std::uint32_t now) {
    MESpec* spec = event_.FindSpec(kw::TIMER);
    if (spec && spec->CanFire() &&
        MModel::Get().Loop().Enqueue(std::make_unique<MQEventTimer>(kw::TIMER, kClassWindow, spec->Callback(), Self()))) {
        // The count starts again once the callback has run.
        list_ = nullptr;
        return timer_.Restart(now);
    }
    if (spec && spec->IsEnabled()) {
        // No ESTART serves events now: the timer keeps counting, so that
        // it fires once one does.
        timer_.Rearm(now);
        return false;
    }
    // Nothing to fire: idle until its event, INTERVAL or ACTIVE changes.
    list_ = nullptr;
    return timer_.Restart(now);
}

bool MeTimer::ApplyChanges() {
    const bool events_changed = event_.changed;
    event_.changed = false;
    if (!table_.changed && !events_changed) return true;
    table_.changed = false;
    if (!realized_) {
        // Later changes arrive through the Timers notification, which compares with this first
        // value.
        windows_active_ = IsWindowChainActive();
        realized_ = true;
    }
    bool restart = false;
    if (table_.Value(kw::INTERVAL).TakeChanged()) {
        interval_set_ = table_.Present(kw::INTERVAL);
        restart = true;
    }
    // A separate test, so that both marks are taken when INTERVAL and ACTIVE changed together.
    if (table_.Value(kw::ACTIVE).TakeChanged()) restart = true;
    if (restart) {
        // StartTimer returns early when ACTIVE is 0 or INTERVAL is gone, so the old count must be
        // stopped here.
        StopTimer();
        StartTimer();
    } else if (events_changed && !Armed()) {
        // A timer that went idle for want of an event counts again.
        StartTimer();
    }
    return true;
}

void MeTimer::Notify(MNotification& n) {
    switch (n.Code()) {
    case NotifyCode::Realize:
        if (!ApplyChanges()) static_cast<MRealizeNotification&>(n).result = 1;
        return;
    case NotifyCode::Timers: {
        const bool active = IsWindowChainActive();
        // Without this test, a notice that changes nothing for this timer would begin a running
        // count anew.
        if (active == windows_active_) return;
        windows_active_ = active;
        if (active)
            StartTimer();
        else
            StopTimer();
        return;
    }
    default: return;
    }
}

std::unique_ptr<MEntity> MakeTimerEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeTimer>(self, parent);
}

}  // namespace zvk::mw

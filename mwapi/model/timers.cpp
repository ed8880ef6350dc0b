// The timer list and its scan.
#include "mwapi/model/timers.h"

#include <algorithm>
#include <new>

namespace zvk::mw {

// One count shared by all lists: each Add that meets it above zero takes one off and fails, so it
// runs out by itself.
int MTimerList::failures_to_inject = 0;

bool MTimer::Restart(std::uint32_t now) {
    if (periodic) {
        Rearm(now);
        return false;
    }
    armed = false;
    due = 0;
    return true;
}

MTimerList::~MTimerList() {
    for (MTimer* t : timers_)
        if (t && t->owned) delete t;
}

bool MTimerList::Add(MTimer* timer) {
    timer->Arm(clock_());
    if (failures_to_inject > 0) {
        --failures_to_inject;
        return false;
    }
    try {
        timers_.push_back(timer);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void MTimerList::Remove(MTimer* timer) {
    auto it = std::find(timers_.begin(), timers_.end(), timer);
    if (it == timers_.end()) return;
    timer->armed = false;
    // While a scan runs the slot is only nulled: erasing would move the later entries down under
    // Scan's index and one would be passed over. Scan drops the nulls at its end.
    if (scanning_)
        *it = nullptr;
    else
        timers_.erase(it);
}

bool MTimerList::Listed(const MTimer* timer) const {
    return std::find(timers_.begin(), timers_.end(), timer) != timers_.end();
}

// Slots nulled during a scan do not count, so the list can be empty here while timers_ still has a
// size.
bool MTimerList::Empty() const {
    return std::none_of(timers_.begin(), timers_.end(), [](MTimer* t) { return t != nullptr; });
}

void MTimerList::Scan() {
    // A scan started from inside a Fire returns at once; a second one would erase slots the outer
    // loop still indexes.
    if (timers_.empty() || scanning_) return;
    // One reading serves the whole scan. With now 5 and due 0xFFFFFFFE, IsDue gets a difference of
    // 7 and the timer fires across the wrap.
    const std::uint32_t now = clock_();
    scanning_ = true;
    // Timers added by a firing are appended and looked at in this scan.
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        MTimer* t = timers_[i];
        if (!t || !t->IsDue(now)) continue;
        if (t->Fire(now)) {
            // Fire may have removed it already.
            if (i < timers_.size() && timers_[i] == t) timers_[i] = nullptr;
            t->armed = false;
            if (t->owned) delete t;
        }
    }
    scanning_ = false;
    timers_.erase(std::remove(timers_.begin(), timers_.end(), nullptr), timers_.end());
}

}  // namespace zvk::mw

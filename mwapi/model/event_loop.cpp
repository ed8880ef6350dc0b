// The event loop and its ESTART levels.
#include "mwapi/model/event_loop.h"

#include <new>

#include "base/errors.h"
#include "engine/levels/levels.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/error_state.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/keywords.h"

namespace zvk::mw {

// Queues events and runs their callbacks one at a time on a stack of ESTART levels. PushLevel
// opens a level, Run pumps it until its wait flag drops, and PopLevel removes it and raises an
// error if it failed or was closed. Enqueue either dispatches at once or queues; DispatchPending
// drains the queue while the current level waits. The level's state records why it ended, and
// idle_ tells whether an event may be delivered directly. The firing flag goes on with the first
// level and off with the last.
bool& EventFiringFlag() {
    static bool firing = false;
    return firing;
}

MEventLoop::MEventLoop(MTimerList& timers, MErrorState& errors) : timers_(timers), errors_(errors) {}

MEventLoop::~MEventLoop() { Clear(); }

void MEventLoop::DropLevel(MEventContext* level) {
    // The timer leaves the list before it is deleted, so the list keeps no dangling pointer.
    // EndLevel nulls this pointer, so a level it has ended has no timer to drop here.
    if (level->timer) {
        timers_.Remove(level->timer);
        delete level->timer;
        level->timer = nullptr;
    }
}

void MEventLoop::Clear() {
    // Events held by a level are destroyed with it here, whereas Unwind puts them back in the
    // queue.
    while (!levels_.empty()) {
        DropLevel(levels_.back().get());
        levels_.pop_back();
    }
    queue_.clear();
    idle_ = false;
    sequence_ = 0;
    EventFiringFlag() = false;
}

bool MEventLoop::PushLevel() {
    try {
        if (MEventContext* outer = Current()) {
            // A nested ESTART runs only while the focus is in a modal window.
            MElementRef focus = focus_ ? focus_(true) : MElementRef();
            // Kept so that the error names the element that had the focus, even after the steps
            // below move to its parent or clear it.
            MElementRef found = focus;
            // An MDI child is judged by its parent's modality.
            if (focus.IsValid() && focus.GetType() == etype::ZMDICHILD) focus = focus.GetParentRef();
            if (focus.IsValid() &&
                (focus.GetType() == etype::APPLICATION || focus.GetType() == etype::ZMDI)) {
                MAttrTbl& t = focus.GetEntity()->Table();
                const std::string& modal = t.Text(kw::MODAL);
                if ((modal != "APPLICATION" && modal != "ZSUPER") || t.Present(kw::ZBLDMODE))
                    focus = MElementRef();
            }
            if (!focus.IsValid()) {
                errors_.SetElement(55, found);
                return false;
            }
            // Allocated before events are moved, so a failure here leaves the queue as it was.
            auto level = std::make_unique<MEventContext>();
            // Events other than timers and DDE notices wait for the outer
            // level, but for the focus-leave event a focus change waits for:
            // held, it would keep the focus from every window (the modal
            // one's included) until the nested level ended.
            for (auto it = queue_.begin(); it != queue_.end();) {
                const int t = (*it)->type;
                const bool passes = t == kw::TIMER || t == kw::LINKCLOSE || t == kw::LINKOPEN ||
                                    t == kw::LINKEXECUTE || t == kw::LINKNOTIFY || t == kw::LINKUPDATE ||
                                    (*it)->HoldsFocusChange();
                if (passes) {
                    ++it;
                } else {
                    // Held events keep their order, and Unwind returns them when the nested level
                    // ends.
                    outer->held.push_back(std::move(*it));
                    it = queue_.erase(it);
                }
            }
            level->window = focus;
            level->has_window = true;
            levels_.push_back(std::move(level));
        } else {
            auto level = std::make_unique<MEventContext>();
            // The first level waits in a modal window when the focus is
            // there (or such a window has just been shown).
            const MElementRef focus = focus_ ? focus_(false) : MElementRef();
            // Unlike a nested level, the first one is not refused when no modal window has the
            // focus; it just has no window to wait in.
            if (focus.IsValid() && (focus.GetType() == etype::APPLICATION || focus.GetType() == etype::ZMDI)) {
                const MAttrTbl& t = focus.GetEntity()->Table();
                if (t.Text(kw::MODAL) == "APPLICATION" && !t.Present(kw::ZBLDMODE)) {
                    level->window = focus;
                    level->has_window = true;
                }
            }
            levels_.push_back(std::move(level));
            EventFiringFlag() = true;
        }
    } catch (const std::bad_alloc&) {
        errors_.Reset(-1);
        return false;
    }
    // The new level has no callback running yet, even when the outer level is in the middle of
    // one.
    idle_ = true;
    return true;
}

bool MEventLoop::PushLevelWithTimeout(std::int32_t seconds) {
    if (!PushLevel()) return false;
    const std::uint32_t ms = seconds <= 0 ? 0 : std::uint32_t(seconds) * 1000u;
    // The timer knows its level by stack index, so it must be made after PushLevel has added the
    // level. A time of 5 seconds becomes 5000 ms; zero or less becomes 0.
    auto* timer = new (std::nothrow) MEstartTimer(*this, levels_.size() - 1, ms);
    if (!timer || !timers_.Add(timer)) {
        // A level whose time-out cannot be listed would wait for ever: it is
        // taken off the stack again at once.
        delete timer;
        errors_.Reset(-1);
        // Unwind rather than PopLevel, because the failure is reported through the pending code
        // and the return value.
        Unwind();
        return false;
    }
    Current()->timer = timer;
    return true;
}

void MEventLoop::SetArgument(std::string_view text) {
    if (MEventContext* c = Current()) {
        c->argument.assign(text.data(), text.size());
        // The separate flag lets an empty argument be told from no argument.
        c->has_argument = true;
    }
}

bool MEventLoop::Run() {
    MEventContext* level = Current();
    if (!level) return false;
    // Set before pumping, as the pump runs until this flag drops. The level is held by pointer, so
    // nested levels growing the stack do not move it.
    level->wait = true;
    if (pump_) pump_(*level);
    // This raises for a failed or closed level, so the return below is reached for the other
    // endings.
    PopLevel();
    return true;
}

bool MEventLoop::Stop() {
    MEventContext* level = Current();
    if (!level) return false;
    // Between callbacks there is nothing to unwind, so the level goes on waiting and the answer is
    // still true. Inside one, the state is set first because err_estop leaves this method;
    // Dispatch reads it once the callback runner returns.
    if (level->event) {
        level->state = MEventContext::kStopped;
        err_estop(0);
    }
    return true;
}

void MEventLoop::EndLevel(std::size_t index) {
    if (index >= levels_.size()) return;
    MEventContext* level = levels_[index].get();
    level->timer = nullptr;
    // A level already stopped, failed or closed keeps that state.
    if (level->state == MEventContext::kRunning) level->state = MEventContext::kTimedOut;
    // An outer level is only marked: Dispatch drops its wait flag when the callback holding the
    // nested ESTART returns.
    if (level == Current()) level->wait = false;
}

bool MEventLoop::OnAppClose() {
    MEventContext* level = Current();
    // While a callback runs, the request is left to the running M code.
    if (!level || level->event) return false;
    level->state = MEventContext::kClosed;
    level->wait = false;
    return true;
}

bool MEventLoop::Enqueue(std::unique_ptr<MQEvent> event) {
    try {
        // Direct delivery needs an empty queue, or the event would overtake older ones, and an
        // idle level, or it would run inside another callback.
        if (queue_.empty() && idle_ && event->DeliverNow()) {
            Dispatch(std::move(event));
            return true;
        }
        // Only the newest queued event is compared, so order is kept: after A, B, a repeat of B
        // replaces B, but after B, A it is appended.
        if (!queue_.empty() && event->IsSameAs(*queue_.back())) {
            queue_.back() = std::move(event);
            return true;
        }
        queue_.push_back(std::move(event));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool MEventLoop::Dispatch(std::unique_ptr<MQEvent> event) {
    // The element may have gone while the event was queued; false lets DispatchNext try the
    // following one.
    if (!event->element.IsValid()) return false;
    MEventContext* level = Current();
    event->sequence = ++sequence_;
    // The level owns the event during its callback, which is how GetCurrentEvent finds it and Stop
    // knows a callback is running. Callers must make sure that a level exists.
    level->event = std::move(event);
    idle_ = false;
    const std::string_view argument = level->argument;
    const bool ok = exec_ && exec_(level->event->callback, level->has_argument ? &argument : nullptr);
    // A failure overrides a stop or time-out recorded during the callback. A missing runner counts
    // as failure too.
    if (!ok) level->state = MEventContext::kFailed;
    // Taken off the level before OnDelivered, so the level no longer counts as being inside a
    // callback.
    std::unique_ptr<MQEvent> done = std::move(level->event);
    if (level->state == MEventContext::kRunning)
        idle_ = true;
    else
        level->wait = false;
    done->OnDelivered();
    return true;
}

bool MEventLoop::DispatchNext() {
    MEventContext* level = Current();
    if (!level) return false;
    idle_ = true;
    if (level->state == MEventContext::kTimedOut) {
        EndLevel(levels_.size() - 1);
        return true;
    }
    while (!queue_.empty()) {
        std::unique_ptr<MQEvent> e = std::move(queue_.front());
        queue_.pop_front();
        // Events whose element is gone are dropped until one is delivered, so at most one callback
        // runs per call.
        if (Dispatch(std::move(e))) break;
    }
    return true;
}

void MEventLoop::DispatchPending() {
    MEventContext* level = Current();
    // While a callback runs, queued events wait for it to return.
    if (!level || level->event) return;
    if (level->state == MEventContext::kTimedOut) {
        level->wait = false;
        return;
    }
    while (!queue_.empty() && Current() && Current()->wait) DispatchNext();
}

MQEvent* MEventLoop::GetCurrentEvent() const {
    MEventContext* level = Current();
    return level ? level->event.get() : nullptr;
}

int MEventLoop::Unwind() {
    MEventContext* level = Current();
    if (!level) return MEventContext::kRunning;
    // Read before the pop destroys the level.
    const int state = level->state;
    DropLevel(level);
    levels_.pop_back();
    if (levels_.empty()) {
        idle_ = false;
        EventFiringFlag() = false;
    } else {
        MEventContext* outer = Current();
        // Returned events go behind those already queued, such as timer events that were let
        // through.
        for (auto& e : outer->held) queue_.push_back(std::move(e));
        outer->held.clear();
    }
    return state;
}

void MEventLoop::PopLevel() {
    // The level is popped before raising, since err_raise leaves the method and would otherwise
    // strand it on the stack.
    const int state = Unwind();
    // The failed callback's error was reported where it happened: the
    // <ZQUIT> only takes it on past the ESTART.
    if (state == MEventContext::kFailed) err_raise(err::ZQUIT_6_15, 1L);
    if (state == MEventContext::kClosed) {
        // Reported as an error of its own: no earlier $ZE stands in for
        // it (an error pending in $ECODE is passed on instead).
        if (ecode_empty()) ze_append(false, "", 0);
        err_raise(err::ZQUIT_6_15, 0L);
    }
}

}  // namespace zvk::mw

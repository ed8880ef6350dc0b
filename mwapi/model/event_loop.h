// The event loop: the queue of events waiting for their callbacks and the
// stack of ESTART levels.  ESTART pushes a level and pumps until the level
// ends (ESTOP, its time-out, a failed callback); while it waits, queued
// events are dispatched one at a time through the callback runner.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/element.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/model/timers.h"

namespace zvk::mw {

class MErrorState;
class MEstartTimer;

struct MEventContext {
    // kClosed: ended by the application's close request (a failed
    // callback's state, with no error of its own to pass up).
    enum State : int { kRunning = 0, kStopped = 1, kTimedOut = 2, kFailed = 4, kClosed = 5 };
    std::unique_ptr<MQEvent> event;  // the event whose callback runs
    int state = kRunning;
    std::deque<std::unique_ptr<MQEvent>> held;  // held back while a nested level runs
    MEstartTimer* timer = nullptr;
    bool wait = false;
    std::string argument;
    bool has_argument = false;
    // The modal window the level waits in: when it goes (killed, or with
    // its parent) the level ends as ESTOP ends it.
    MElementRef window;
    bool has_window = false;
    bool WindowGone() const { return has_window && !window.IsValid(); }
};

class MEventLoop {
  public:
    // Runs a callback: true when it ended normally (ESTOP included).
    using Exec = std::function<bool(std::string_view callback, const std::string_view* argument)>;
    // Pumps messages until the level's wait flag drops; false when the
    // application ends.
    using Pump = std::function<bool(MEventContext& level)>;
    // The element where the keyboard focus is for an ESTART (null when
    // none): a modal window shown just before, whose activation waits for
    // the level's pump, else where the focus is now.  `settle` first lets a
    // shown window that is not modal take the activation (a nested ESTART
    // asks so; the first one leaves it to its pump, whose events then fire).
    using Focus = std::function<MElementRef(bool settle)>;

    MEventLoop(MTimerList& timers, MErrorState& errors);
    ~MEventLoop();
    void SetExec(Exec exec) { exec_ = std::move(exec); }
    void SetPump(Pump pump) { pump_ = std::move(pump); }
    void SetFocus(Focus focus) { focus_ = std::move(focus); }

    bool PushLevel();
    bool PushLevelWithTimeout(std::int32_t seconds);
    void SetArgument(std::string_view text);
    // Runs the current level to its end and pops it; a level ended by a
    // failed callback raises <ZQUIT> here, which passes the callback's
    // error up ($ZE and $ECODE stay the callback's); one ended by the close
    // request raises <ZQUIT> as an error of its own.
    bool Run();
    // ESTOP: false without a level; inside a callback the level stops and
    // the engine's ESTOP unwind is raised.
    bool Stop();
    void EndLevel(std::size_t index);
    // The application's close request ("Interrupt" in its dialog): a level
    // that waits between callbacks ends, its ESTART raising <ZQUIT>;
    // false when none waits so (the running M code takes the interrupt).
    bool OnAppClose();
    bool Enqueue(std::unique_ptr<MQEvent> event);
    void DispatchPending();
    MQEvent* GetCurrentEvent() const;
    std::size_t Depth() const { return levels_.size(); }
    std::size_t Queued() const { return queue_.size(); }
    void Clear();
    int Sequence() const { return sequence_; }

  private:
    bool Dispatch(std::unique_ptr<MQEvent> event);
    bool DispatchNext();
    // Takes the current level off the stack; its state.
    int Unwind();
    void PopLevel();
    MEventContext* Current() const { return levels_.empty() ? nullptr : levels_.back().get(); }
    void DropLevel(MEventContext* level);

    MTimerList& timers_;
    MErrorState& errors_;
    Exec exec_;
    Pump pump_;
    Focus focus_;
    std::deque<std::unique_ptr<MQEvent>> queue_;
    std::vector<std::unique_ptr<MEventContext>> levels_;
    bool idle_ = false;
    int sequence_ = 0;
};

// The time-out of one ESTART level: ends the level when it fires.
class MEstartTimer : public MTimer {
  public:
    MEstartTimer(MEventLoop& loop, std::size_t level, std::uint32_t interval)
        : MTimer(interval, false, true), loop_(loop), level_(level) {}
    bool Fire(std::uint32_t now) override {
        loop_.EndLevel(level_);
        return Restart(now);
    }

  private:
    MEventLoop& loop_;
    std::size_t level_;
};

}  // namespace zvk::mw

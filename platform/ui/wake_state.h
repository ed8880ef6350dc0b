// The wait and wake-up of the UI thread: a wait flag that a pump loop
// watches and an early-wake flag that remembers a wake-up nobody waited
// for, so a wait that starts after its wake-up does not begin at all.
//
//   state        wait  early  event        next
//   idle         0     0      wake         woken early (0, 1)
//   idle         0     0      begin_wait   waiting (1, 0)
//   woken early  0     1      begin_wait   idle (0, 0): the pass does not block
//   woken early  0     1      wake         woken early
//   waiting      1     0      wake         idle (0, 0): the pump loop returns
#pragma once

#include <atomic>
#include <mutex>

namespace zvk::ui {

class WakeState {
  public:
    // Arms a wait and answers the flag the pump loop watches (1 while the
    // wait goes on); a wake-up that came first leaves it 0.
    const std::atomic<int>& begin_wait() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (early_) {
            early_ = false;
        } else {
            wait_.store(1);
        }
        return wait_;
    }

    // Ends the wait, or remembers the wake-up for the next one.  Any
    // thread.  Two wake-ups with nobody waiting leave one.
    void wake() {
        std::lock_guard<std::mutex> lock(mutex_);
        early_ = wait_.load() == 0;
        wait_.store(0);
    }

    // Disarms a wait that ended another way (its time was up, what it
    // watched became ready): a later wake-up is kept for the next wait.
    void end_wait() {
        std::lock_guard<std::mutex> lock(mutex_);
        wait_.store(0);
    }

    int wait_flag() const { return wait_.load(); }
    bool woken_early() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return early_;
    }

  private:
    mutable std::mutex mutex_;
    std::atomic<int> wait_{0};
    bool early_ = false;
};

}  // namespace zvk::ui

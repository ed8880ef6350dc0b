// The process-wide event-firing flag: on only while an ESTART level runs,
// and cleared for the duration of every change the engine makes to
// elements, so that the messages a change causes fire no events.
#pragma once

namespace zvk::mw {

bool& EventFiringFlag();

class MEventGuard {
  public:
    MEventGuard() : saved_(EventFiringFlag()) { EventFiringFlag() = false; }
    ~MEventGuard() { EventFiringFlag() = saved_; }
    MEventGuard(const MEventGuard&) = delete;
    MEventGuard& operator=(const MEventGuard&) = delete;

  private:
    bool saved_;
};

}  // namespace zvk::mw

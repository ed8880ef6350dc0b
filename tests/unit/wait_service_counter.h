// Counts the calls of the job's wait service (the device layer's
// io_wait_hook) while it lives, and puts the hook that was there back.
#pragma once
#include "devices/io.h"

namespace zvk::test {

class WaitServiceCounter {
  public:
    WaitServiceCounter() : saved_(io_wait_hook) {
        calls_ = 0;
        io_wait_hook = [] { ++calls_; };
    }
    ~WaitServiceCounter() { io_wait_hook = saved_; }
    WaitServiceCounter(const WaitServiceCounter&) = delete;
    WaitServiceCounter& operator=(const WaitServiceCounter&) = delete;
    int calls() const { return calls_; }
    void reset() { calls_ = 0; }

  private:
    static inline int calls_ = 0;
    void (*saved_)();
};

}  // namespace zvk::test

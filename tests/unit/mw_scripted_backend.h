// The headless back end of the window tests with a script: an action set
// in `next` runs inside the window layer's next wait, as input from a
// display comes while the program waits for it.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/ui/headless/headless_backend.h"

namespace zvk::mw::test {

class ScriptedBackend : public ui::HeadlessBackend {
  public:
    bool wait(std::int32_t timeout_ms) override {
        if (next) {
            std::function<void()> action = std::move(next);
            next = nullptr;
            action();
            return true;
        }
        return HeadlessBackend::wait(timeout_ms);
    }
    std::function<void()> next;
};

}  // namespace zvk::mw::test

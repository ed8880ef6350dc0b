// A terminal view and engine that do nothing: the benches time the
// emulation core (and the window over it) without a display or a job.
#pragma once

#include "shell/term/term_core.h"

namespace zvk::bench {

struct null_view : term_view {
    void invalidate(const term_rect&) override {}
    void extent_changed(int, int) override {}
    void scroll_lines(int, int, bool) override {}
    void scroll_all_up() override {}
    void show_cursor() override {}
    void update_now() override {}
    void beep() override {}
    void suppress_caret(bool) override {}
};

struct null_engine : term_engine {
    void wake() override {}
    int request_interrupt() override { return 0; }
};

}  // namespace zvk::bench

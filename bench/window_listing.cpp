// Showing a listing in terminal window #1: 10 MB of lines written line by
// line to a terminal window on the toolkit's display-free platform, with a
// pump step every 15 ms as the engine's time slice gives it, and one at the
// end so the last screen is painted.  Beside it the same bytes through the
// emulation core alone (a view that draws nothing): the window should cost
// little more than the parsing.  Wall-clock seconds, the best of a few
// rounds, and the paints that were made.
//   build/bench/window_listing [megabytes [rounds]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/term_null.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "shell/termwin/terminal_window.h"

using namespace zvk;
using zvk::bench::null_engine;
using zvk::bench::null_view;
using clock_type = std::chrono::steady_clock;

namespace {

std::vector<std::string> listing(size_t size) {
    std::vector<std::string> lines;
    size_t total = 0;
    for (int i = 0; total < size; ++i) {
        std::string line = "^LISTING(" + std::to_string(i) + ")=\"the quick brown fox jumps over the lazy dog\"\r\n";
        total += line.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double core_alone(const std::vector<std::string>& lines) {
    null_view view;
    null_engine engine;
    term_core core(view, engine);
    if (!core.create(80, 525, 80, 25)) return 0;
    core.modes |= TM_AUTOWRAP;
    const auto start = clock_type::now();
    for (const std::string& l : lines) core.write(l);
    return seconds_since(start);
}

double in_window(ui::QtBackend& backend, const std::vector<std::string>& lines, int& paints) {
    ui::Ui facade(backend);
    terminal_window window(facade, terminal_host{});
    if (!window.create("listing")) return 0;
    auto step = [&] {
        backend.wait(0);
        ui::Msg m;
        while (facade.peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE)) {
            if (m.message == ui::WM_PAINT) ++paints;
            if (window.pre_translate(m)) continue;
            facade.translate_message(m);
            facade.dispatch_message(m);
        }
        window.place_caret();
    };
    step();
    paints = 0;
    const auto start = clock_type::now();
    auto last = start;
    for (const std::string& l : lines) {
        window.write(l.data(), l.size());
        // The time slice pumps at most every 15 ms; reading the clock is
        // what it costs between.
        const auto now = clock_type::now();
        if (now - last >= std::chrono::milliseconds(15)) {
            last = now;
            step();
        }
    }
    step();
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? size_t(std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto backend = ui::QtBackend::connect(true);
    if (!backend) {
        std::fprintf(stderr, "window_listing: the toolkit cannot be had\n");
        return 1;
    }
    const auto lines = listing(megabytes * 1024 * 1024);
    double best_core = 1e9, best_window = 1e9;
    int paints = 0;
    for (int r = 0; r < rounds; ++r) {
        best_core = std::min(best_core, core_alone(lines));
        int p = 0;
        const double w = in_window(*backend, lines, p);
        if (w < best_window) {
            best_window = w;
            paints = p;
        }
    }
    std::printf("%zu MB listing, %zu lines: core alone %.3f s, window #1 %.3f s (%.2fx), %d paints\n", megabytes,
                lines.size(), best_core, best_window, best_window / best_core, paints);
    return 0;
}

// The control peers: making and showing a window that holds 200 controls
// (buttons, edits, list and combo boxes, statics, in turn), and a list of
// 100,000 entries filled and scrolled through page by page, on the
// headless state models and on the toolkit's widgets under the
// display-free platform.  Wall-clock milliseconds, the best of a few
// rounds.
//   build/bench/peer_controls [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/peers.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/ui.h"

using namespace zvk::ui;
using clock_type = std::chrono::steady_clock;

namespace {

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Takes what waits in the queue, dispatching it, and runs the back end's
// pending work (the toolkit lays out and paints then).
void pump(Ui& ui) {
    Msg m;
    while (ui.peek_message(m, 0, 0, 0, PM_REMOVE)) ui.dispatch_message(m);
    ui.backend().wait(0);
}

Hwnd make_owner(Ui& ui, bool visible) {
    CreateParams p;
    p.style = visible ? WS_VISIBLE : 0;
    p.rect = {50, 50, 850, 650};
    p.text = "controls";
    return ui.create_window(p);
}

double two_hundred_controls(Ui& ui, PeerFactory& f) {
    auto start = clock_type::now();
    Hwnd owner = make_owner(ui, false);
    std::vector<std::unique_ptr<ControlPeer>> peers;
    for (int i = 0; i < 200; ++i) {
        Rect r{10 + (i % 8) * 100, 10 + (i / 8) * 23, 10 + (i % 8) * 100 + 95, 10 + (i / 8) * 23 + 21};
        auto id = static_cast<std::uint32_t>(100 + i);
        std::uint32_t shown = WS_VISIBLE;
        switch (i % 5) {
        case 0: peers.push_back(f.button(ui, owner, id, r, shown, "Button " + std::to_string(i))); break;
        case 1: {
            auto e = f.edit(ui, owner, id, r, shown);
            e->set_text("text " + std::to_string(i));
            peers.push_back(std::move(e));
            break;
        }
        case 2: {
            auto l = f.list_box(ui, owner, id, r, shown | LBS_NOTIFY);
            for (int k = 0; k < 5; ++k) l->add("item " + std::to_string(k));
            peers.push_back(std::move(l));
            break;
        }
        case 3: {
            auto c = f.combo_box(ui, owner, id, r, shown | CBS_DROPDOWNLIST);
            for (int k = 0; k < 5; ++k) c->add("choice " + std::to_string(k));
            peers.push_back(std::move(c));
            break;
        }
        default: peers.push_back(f.static_text(ui, owner, id, r, shown, "Label " + std::to_string(i))); break;
        }
    }
    ui.show_window(owner, SW_SHOWNORMAL);
    pump(ui);
    double took = ms_since(start);
    peers.clear();
    ui.destroy_window(owner);
    pump(ui);
    return took;
}

double fill_and_scroll(Ui& ui, PeerFactory& f, double* scroll_ms) {
    Hwnd owner = make_owner(ui, true);
    auto list = f.list_box(ui, owner, 1, Rect{10, 10, 310, 410}, WS_VISIBLE | LBS_NOTIFY);
    auto start = clock_type::now();
    std::vector<ItemList::Item> items;
    items.reserve(100000);
    for (int i = 0; i < 100000; ++i) items.push_back({"entry " + std::to_string(i), static_cast<std::uintptr_t>(i)});
    list->assign(std::move(items));
    pump(ui);
    double fill = ms_since(start);
    start = clock_type::now();
    // Page by page to the end: 25 rows a page, with the toolkit's round
    // after each page as a user's scrolling would give.
    for (int top = 0; top < 100000; top += 25) {
        list->user_scroll(25);
        pump(ui);
    }
    list->user_click(99999);
    pump(ui);
    *scroll_ms = ms_since(start);
    list.reset();
    ui.destroy_window(owner);
    pump(ui);
    return fill;
}

void run(const char* name, Ui& ui, PeerFactory& f, int rounds) {
    double best_make = 1e18, best_fill = 1e18, best_scroll = 1e18;
    for (int r = 0; r < rounds; ++r) {
        best_make = std::min(best_make, two_hundred_controls(ui, f));
        double scroll = 0;
        best_fill = std::min(best_fill, fill_and_scroll(ui, f, &scroll));
        best_scroll = std::min(best_scroll, scroll);
    }
    std::printf("%s: 200 controls made and shown %.1f ms; 100,000 entries filled %.1f ms, scrolled through %.1f ms\n",
                name, best_make, best_fill, best_scroll);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    {
        HeadlessBackend backend;
        Ui ui(backend);
        run("headless", ui, headless_peer_factory(), rounds);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto backend = QtBackend::connect(true);
    if (!backend) {
        std::fprintf(stderr, "no toolkit display\n");
        return 1;
    }
    Ui ui(*backend);
    run("toolkit", ui, qt_peer_factory(), rounds);
    return 0;
}

// Tool tips over the window layer: the tools, the rest delay and the tip
// the back end shows.
#include "platform/ui/tool_tips.h"

#include "platform/ui/backend.h"
#include "platform/ui/messages.h"

namespace zvk::ui {

namespace {

// Turns the messages passed to relay into at most one visible tip. A pointer move is matched to a
// tool by tool_at, and hover starts a timer when that tool differs from the last one; the timer's
// callback calls show, which hands the text to the back end. hovered_ is an index into tools_, so
// whatever erases tools must also reset it to -1, after hide has cleared the timer and any visible
// tip.
bool empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Left and top edges count, right and bottom do not, so two areas that share an edge never both
// claim a pixel.
bool inside(const Rect& r, Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Messages after which no tip should stay: the user acts.
bool ends_tip(std::uint32_t m) {
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN ||
           m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_MOUSEWHEEL;
}

}  // namespace

ToolTips::~ToolTips() {
    stop_timer();
    if (shown_) ui_.backend().hide_tool_tip();
}

void ToolTips::add(Hwnd window, const Rect& area, const std::string& text) {
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        if (tools_[i].window != window || !same(tools_[i].area, area)) continue;
        if (!text.empty()) {
            tools_[i].text = text;
            return;
        }
        // Erasing shifts the later indices, so hovered_ could name the wrong tool; the next
        // pointer move finds its tool afresh.
        if (hovered_ >= 0) hide();
        tools_.erase(tools_.begin() + std::ptrdiff_t(i));
        hovered_ = -1;
        return;
    }
    if (!text.empty()) tools_.push_back(Tool{window, area, text});
}

void ToolTips::remove(Hwnd window) {
    // The pointer finds its tool again at its next move.
    hide();
    hovered_ = -1;
    std::vector<Tool> left;
    for (const Tool& t : tools_)
        if (t.window != window) left.push_back(t);
    tools_ = std::move(left);
}

// The first match in the order of adding wins, so a whole-window tool added before a smaller area
// of that window covers it.
int ToolTips::tool_at(Hwnd window, Point client) const {
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        const Tool& t = tools_[i];
        if (t.window != window) continue;
        if (empty(t.area) ? inside(ui_.get_client_rect(window), client) : inside(t.area, client))
            return int(i);
    }
    return -1;
}

Rect ToolTips::screen_area(const Tool& tool) const {
    const Rect client = empty(tool.area) ? ui_.get_client_rect(tool.window) : tool.area;
    const Point a = ui_.client_to_screen(tool.window, Point{client.left, client.top});
    return Rect{a.x, a.y, a.x + (client.right - client.left), a.y + (client.bottom - client.top)};
}

void ToolTips::relay(const Msg& msg) {
    if (tools_.empty()) return;
    if (msg.message == WM_MOUSEMOVE) {
        const Point client{low_word_signed(msg.lparam), high_word_signed(msg.lparam)};
        hover(tool_at(msg.hwnd, client), msg.pt);
        return;
    }
    if (ends_tip(msg.message)) {
        hide();
        // A tip does not come back until the pointer moves onto a tool
        // again.
        hovered_ = -1;
        return;
    }
    if (msg.message == WM_DESTROY) remove(msg.hwnd);
}

void ToolTips::hover(int tool, Point screen) {
    pointer_ = screen;
    // Moving within one tool leaves the timer running, so the delay counts from entry, while
    // pointer_ keeps the latest place for the tip.
    if (tool == hovered_) return;
    hide();
    hovered_ = tool;
    if (tool < 0) return;
    timer_ =
        ui_.set_timer(kNoWindow, 0, kDelayMs, [this](Hwnd, std::uint32_t, std::uintptr_t, std::uint32_t) {
            // Timers repeat, so the callback ends its own at the first firing.
            stop_timer();
            show();
        });
}

void ToolTips::show() {
    if (hovered_ < 0 || shown_) return;
    const Tool& t = tools_[std::size_t(hovered_)];
    // The window may have been hidden or destroyed during the delay.
    if (!ui_.is_window(t.window) || !ui_.is_window_visible(t.window)) return;
    // Below the pointer, clear of its arrow.
    ui_.backend().show_tool_tip(t.window, Point{pointer_.x, pointer_.y + 20}, screen_area(t), t.text);
    shown_ = true;
}

void ToolTips::hide() {
    stop_timer();
    if (shown_) ui_.backend().hide_tool_tip();
    shown_ = false;
}

void ToolTips::stop_timer() {
    if (timer_ != 0) ui_.kill_timer(kNoWindow, timer_);
    timer_ = 0;
}

}  // namespace zvk::ui

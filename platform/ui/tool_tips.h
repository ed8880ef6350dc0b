// Tool tips: short texts that appear beside the pointer when it rests on a
// tool (a window, or a rectangle of one) and go when it moves off it, when
// a button or key is pressed, or when the tool's window ends.  The owner
// relays the messages about to be dispatched, as the system's tool tip
// control has them relayed; the back end shows the tip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace zvk::ui {

class ToolTips {
  public:
    // How long the pointer rests on a tool before its tip shows.
    static constexpr std::uint32_t kDelayMs = 500;

    explicit ToolTips(Ui& ui) : ui_(ui) {}
    ~ToolTips();
    ToolTips(const ToolTips&) = delete;
    ToolTips& operator=(const ToolTips&) = delete;

    // A tool: the rectangle `area` of `window`'s client area (empty: all
    // of it) with its text.  A tool of the same window and area gets the
    // new text; an empty text removes it.
    void add(Hwnd window, const Rect& area, const std::string& text);
    // Every tool of a window goes.
    void remove(Hwnd window);

    // Looks at a message about to be dispatched: a pointer move onto a
    // tool starts the delay after which its tip shows; a move off it, a
    // button, a key, or the window's end take it away.
    void relay(const Msg& msg);

    // The text whose tip shows now, empty when none shows.
    std::string showing() const { return shown_ ? tools_[std::size_t(hovered_)].text : std::string(); }
    std::size_t size() const { return tools_.size(); }

  private:
    struct Tool {
        Hwnd window;
        Rect area;
        std::string text;
    };
    int tool_at(Hwnd window, Point client) const;
    Rect screen_area(const Tool& tool) const;
    void hover(int tool, Point screen);
    void show();
    void hide();
    void stop_timer();

    Ui& ui_;
    std::vector<Tool> tools_;
    int hovered_ = -1;
    bool shown_ = false;
    Point pointer_{};
    std::uintptr_t timer_ = 0;
};

}  // namespace zvk::ui

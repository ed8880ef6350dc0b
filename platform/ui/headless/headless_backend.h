// The headless back end: no display, a virtual clock that tests move,
// synthetic input that goes through the same routing as a display's, and
// a log of the changes the facade reported.  Deterministic: nothing here
// reads the host's clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/ui/ui.h"

namespace zvk::ui {

// The keyboard on the headless menu bars (headless_peers.cpp): the bar
// shown in a top-level window, as the back end's calls of the same names.
bool headless_menu_bar_keyboard(Hwnd top, bool enter);
bool headless_menu_bar_has_keyboard(Hwnd top);
void headless_menu_bar_key(Hwnd top, std::uint32_t vk, std::uint32_t character);

class HeadlessBackend : public Backend {
  public:
    explicit HeadlessBackend(std::uint32_t start_tick = 0) : now_(start_tick) {}

    void attach(Ui* ui) override { ui_ = ui; }
    std::uint32_t tick_count() override { return now_; }
    // A wait with a limit moves the clock by the limit at once (nothing
    // else can happen meanwhile); a wait without one waits (in real time,
    // at most a few seconds) for a wake-up from another thread.
    bool wait(std::int32_t timeout_ms) override;
    void wake() override;
    void window_changed(Hwnd hwnd, std::uint32_t changes) override;
    // A window's canvas records what is drawn on it, until the window ends.
    Canvas* canvas(Hwnd hwnd) override;
    void set_caret(Hwnd hwnd, const Rect& where, bool visible) override { carets_[hwnd] = {where, visible}; }
    void beep() override { ++beeps_; }
    void set_application_icon(SharedImage icon) override { icon_ = std::move(icon); }
    bool application_active() override { return active_; }
    bool menu_bar_keyboard(Hwnd top, bool enter) override { return headless_menu_bar_keyboard(top, enter); }
    bool menu_bar_has_keyboard(Hwnd top) override { return headless_menu_bar_has_keyboard(top); }
    void menu_bar_key(Hwnd top, std::uint32_t vk, std::uint32_t character) override {
        headless_menu_bar_key(top, vk, character);
    }
    void request_attention(Hwnd top) override { attention_.push_back(top); }
    void show_tool_tip(Hwnd owner, Point screen, const Rect& area, const std::string& text) override {
        tip_ = ToolTip{true, owner, screen, area, text};
    }
    void hide_tool_tip() override { tip_.shown = false; }
    // The fixed screen of screen_info.h, or what a test set (a display of
    // 256 colours, say).
    ScreenInfo screen_info() override { return screen_; }
    void set_screen_info(const ScreenInfo& screen) { screen_ = screen; }

    // The icon set for the program (null: none), the program's foreground
    // state as tests set it, the windows that asked for attention, and
    // the tool tip last shown.
    const SharedImage& application_icon() const { return icon_; }
    void set_application_active(bool active) { active_ = active; }
    const std::vector<Hwnd>& attention_requests() const { return attention_; }
    struct ToolTip {
        bool shown = false;
        Hwnd owner = kNoWindow;
        Point screen;
        Rect area;
        std::string text;
    };
    const ToolTip& tool_tip() const { return tip_; }

    // The caret last set for a window (none: hidden, empty).
    struct Caret {
        Rect where;
        bool visible = false;
    };
    Caret caret(Hwnd hwnd) const {
        auto it = carets_.find(hwnd);
        return it == carets_.end() ? Caret{} : it->second;
    }
    int beeps() const { return beeps_; }

    // What was drawn on a window since it was made or last cleared.
    const std::vector<DrawOp>& drawing(Hwnd hwnd);
    void clear_drawing(Hwnd hwnd);
    // The drawing of a window as a PNG image of its client size.
    bool write_png(Hwnd hwnd, const std::string& path);

    // The virtual clock.
    void advance(std::uint32_t ms) { now_ += ms; }
    void set_tick(std::uint32_t tick) { now_ = tick; }

    // Synthetic input, as a user at a desktop would give it.
    void key_down(std::uint32_t vk, std::uint32_t character = 0, bool extended = false);
    void key_up(std::uint32_t vk, bool extended = false);
    // Down and up, typing `character`.
    void key_press(std::uint32_t vk, std::uint32_t character = 0);
    // Each character as the key that types it, with Shift around capitals.
    void type_text(const std::string& text);
    void mouse_move(Point screen);
    void mouse_down(std::uint32_t button, Point screen);
    void mouse_up(std::uint32_t button, Point screen);
    void click(std::uint32_t button, Point screen);
    void wheel(std::int32_t delta, Point screen);

    // The changes reported so far, oldest first, and forgetting them.
    struct Change {
        Hwnd hwnd;
        std::uint32_t changes;
    };
    const std::vector<Change>& changes() const { return changes_; }
    void clear_changes() { changes_.clear(); }
    int waits() const { return waits_; }

  private:
    Ui* ui_ = nullptr;
    std::uint32_t now_;
    std::vector<Change> changes_;
    std::map<Hwnd, std::unique_ptr<RecordingCanvas>> canvases_;
    int waits_ = 0;
    int beeps_ = 0;
    SharedImage icon_;
    bool active_ = true;
    std::vector<Hwnd> attention_;
    ToolTip tip_;
    ScreenInfo screen_;
    std::map<Hwnd, Caret> carets_;
    std::mutex mutex_;
    std::condition_variable woken_cv_;
    bool woken_ = false;
};

}  // namespace zvk::ui

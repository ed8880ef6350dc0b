// The headless back end of the window layer.
#include "platform/ui/headless/headless_backend.h"

#include <chrono>

namespace zvk::ui {

namespace {
// How long a wait without a limit may block a test before it gives up.
constexpr auto kLongestRealWait = std::chrono::seconds(5);
}  // namespace

// A wait with a limit never sleeps: it moves the simulated clock on by the whole timeout and
// returns at once, so wait(50) with no wake pending adds 50 to now_. Only a negative timeout
// blocks for real, and false means that no wake came before kLongestRealWait ran out.
bool HeadlessBackend::wait(std::int32_t timeout_ms) {
    ++waits_;
    std::unique_lock<std::mutex> lock(mutex_);
    // A wake that came before the wait is used up here, and the clock stays where it was. Several
    // wakes before one wait count as one.
    if (woken_) {
        woken_ = false;
        return true;
    }
    if (timeout_ms >= 0) {
        now_ += static_cast<std::uint32_t>(timeout_ms);
        return true;
    }
    bool got = woken_cv_.wait_for(lock, kLongestRealWait, [&] { return woken_; });
    woken_ = false;
    return got;
}

void HeadlessBackend::wake() {
    {
        // Setting the flag under the lock keeps a wake from slipping in between the waiter's check
        // of woken_ and its going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    woken_cv_.notify_all();
}

void HeadlessBackend::window_changed(Hwnd hwnd, std::uint32_t changes) {
    changes_.push_back(Change{hwnd, changes});
    if ((changes & kChangeDestroyed) != 0) {
        // Pointers from canvas() and references from drawing() for this window end here; the
        // record in changes_ stays.
        canvases_.erase(hwnd);
        carets_.erase(hwnd);
    }
}

Canvas* HeadlessBackend::canvas(Hwnd hwnd) {
    // The first request leaves a null entry, filled below. Holding the canvas by pointer keeps its
    // address when the map moves entries.
    std::unique_ptr<RecordingCanvas>& c = canvases_[hwnd];
    if (!c) c = std::make_unique<RecordingCanvas>();
    return c.get();
}

const std::vector<DrawOp>& HeadlessBackend::drawing(Hwnd hwnd) {
    // Static, so the returned reference stays valid; asking about a window without a canvas
    // creates none.
    static const std::vector<DrawOp> none;
    auto it = canvases_.find(hwnd);
    return it == canvases_.end() ? none : it->second->ops();
}

void HeadlessBackend::clear_drawing(Hwnd hwnd) {
    auto it = canvases_.find(hwnd);
    if (it != canvases_.end()) it->second->clear();
}

bool HeadlessBackend::write_png(Hwnd hwnd, const std::string& path) {
    if (ui_ == nullptr || !ui_->is_window(hwnd)) return false;
    Rect client = ui_->get_client_rect(hwnd);
    // Stands in for a window that has no canvas yet, so a picture of the client size is still
    // asked for.
    RecordingCanvas empty;
    auto it = canvases_.find(hwnd);
    const RecordingCanvas& c = it == canvases_.end() ? empty : *it->second;
    return c.write_png({client.width(), client.height()}, path);
}

void HeadlessBackend::key_down(std::uint32_t vk, std::uint32_t character, bool extended) {
    ui_->input_key(vk, true, character, extended);
}

void HeadlessBackend::key_up(std::uint32_t vk, bool extended) { ui_->input_key(vk, false, 0, extended); }

void HeadlessBackend::key_press(std::uint32_t vk, std::uint32_t character) {
    key_down(vk, character);
    key_up(vk);
}

void HeadlessBackend::type_text(const std::string& text) {
    for (unsigned char c : text) {
        // Digits, space, tab, backspace and 27 equal their virtual key codes. Punctuation does
        // not: '.' is 0x2E, which is VK_DELETE.
        std::uint32_t vk = c;
        bool shift = false;
        if (c >= 'a' && c <= 'z') {
            // 'a' presses key 0x41 with character 'a'; 'A' presses the same key between Shift down
            // and up.
            vk = c - 'a' + 'A';
        } else if (c >= 'A' && c <= 'Z') {
            shift = true;
        } else if (c == '\r' || c == '\n') {
            vk = VK_RETURN;
            // Return carries '\r' for either line ending, so "\r\n" presses it twice.
            c = '\r';
        } else if (!(c >= '0' && c <= '9') && c != ' ' && c != '\t' && c != '\b' && c != 27) {
            // Punctuation: no key of its own here, the character alone.
            vk = 0;
        }
        if (shift) key_down(VK_SHIFT);
        key_press(vk, c);
        if (shift) key_up(VK_SHIFT);
    }
}

void HeadlessBackend::mouse_move(Point screen) { ui_->input_mouse_move(screen); }
void HeadlessBackend::mouse_down(std::uint32_t button, Point screen) {
    ui_->input_mouse_button(button, true, screen);
}
void HeadlessBackend::mouse_up(std::uint32_t button, Point screen) {
    ui_->input_mouse_button(button, false, screen);
}

void HeadlessBackend::click(std::uint32_t button, Point screen) {
    mouse_down(button, screen);
    mouse_up(button, screen);
}

void HeadlessBackend::wheel(std::int32_t delta, Point screen) { ui_->input_mouse_wheel(delta, screen); }

}  // namespace zvk::ui

// The toolbar: layout, painting and clicks.
#include "platform/ui/toolbar.h"

#include "platform/ui/control_look.h"

namespace zvk::ui {

namespace {

// Keeps a row of buttons in one child window, drawing and hit-testing them itself. No layout is
// stored: item_rect works out a rectangle from the texts and separator widths each time, and
// painting, clicks and repaint requests share it, so they agree on where a button lies. proc
// receives the window's messages; a left press records the button in pressed_, and a release over
// that same button calls press, which posts the command to the owner.
constexpr int kButtonHeight = 24;
constexpr int kButtonPadding = 14;

}  // namespace

Toolbar::~Toolbar() {
    if (hwnd_ != kNoWindow && ui_.is_window(hwnd_)) {
        // The procedure captures this object, so it is replaced with an empty one first; messages
        // sent during destruction then get the default handling instead of reaching a toolbar
        // being torn down.
        ui_.set_window_proc(hwnd_, {});
        ui_.destroy_window(hwnd_);
    }
}

Hwnd Toolbar::create(Hwnd parent, Hwnd owner, int width, const std::vector<Button>& buttons, bool visible) {
    owner_ = owner;
    buttons_ = buttons;
    CreateParams p;
    p.parent = parent;
    p.style = WS_CHILD | (visible ? WS_VISIBLE : 0);
    p.id = kStandardId;
    p.rect = Rect{0, 0, width, kHeight};
    // Creation messages reach proc before hwnd_ is set, so proc must use the handle it is given
    // for the default handling.
    p.proc = [this](Hwnd h, std::uint32_t m, WParam w, LParam l) { return proc(h, m, w, l); };
    hwnd_ = ui_.create_window(p);
    return hwnd_;
}

Rect Toolbar::item_rect(std::size_t index) const {
    if (index >= buttons_.size()) return Rect{};
    // Buttons are as wide as their texts as the display draws them.
    Canvas* c = hwnd_ != kNoWindow ? ui_.canvas(hwnd_) : nullptr;
    const int char_width = fixed_metrics(look::font()).char_width;
    int x = 4;
    // No end test is needed, since index was checked against the size above. With a first text 40
    // pixels wide, w is 40 + 14 = 54 and the rectangle is {4, 3, 58, 27}; the next item starts at
    // 4 + 54 + 2 = 60.
    for (std::size_t k = 0;; ++k) {
        const Button& b = buttons_[k];
        const std::string text = look::plain_text(b.text);
        const int text_width =
            c != nullptr ? c->text_width(text, look::font()) : static_cast<int>(text.size()) * char_width;
        const int w = b.kind == Button::kSeparator ? b.width : text_width + kButtonPadding;
        if (k == index) {
            const int top = (kHeight - kButtonHeight) / 2;
            return Rect{x, top, x + w, top + kButtonHeight};
        }
        x += w + 2;
    }
}

void Toolbar::set_separator_width(std::size_t index, int width) {
    if (index >= buttons_.size() || buttons_[index].kind != Button::kSeparator) return;
    buttons_[index].width = width < 0 ? 0 : width;
    // Everything to the right moves with the new width, so the whole bar is repainted.
    if (ui_.is_window(hwnd_)) ui_.invalidate_rect(hwnd_, nullptr, false);
}

const Toolbar::Button* Toolbar::button(std::uint32_t id) const {
    for (const Button& b : buttons_)
        if (b.kind != Button::kSeparator && b.id == id) return &b;
    return nullptr;
}

bool Toolbar::set_state(std::uint32_t id, bool enabled, bool checked) {
    for (std::size_t k = 0; k < buttons_.size(); ++k) {
        Button& b = buttons_[k];
        if (b.kind == Button::kSeparator || b.id != id) continue;
        // An unchanged state causes no repaint but still answers true, as the button exists.
        if (b.enabled != enabled || b.checked != checked) {
            b.enabled = enabled;
            b.checked = checked;
            const Rect r = item_rect(k);
            if (ui_.is_window(hwnd_)) ui_.invalidate_rect(hwnd_, &r, false);
        }
        return true;
    }
    return false;
}

void Toolbar::press(std::size_t index) {
    if (index >= buttons_.size()) return;
    const Button& b = buttons_[index];
    if (b.kind == Button::kSeparator || !b.enabled) return;
    // The identifier goes in the low word and the notification code in the high one. Posting lets
    // the mouse handling finish before the owner acts on the command.
    ui_.post_message(owner_, WM_COMMAND, b.id | (static_cast<WParam>(BN_CLICKED) << 16), 0);
}

void Toolbar::paint() {
    const Rect dirty = ui_.begin_paint(hwnd_);
    Canvas* c = ui_.canvas(hwnd_);
    if (c != nullptr && !dirty.empty()) {
        const Rect all = ui_.get_client_rect(hwnd_);
        c->fill_rect(all, look::kFace);
        c->line(Point{0, all.bottom - 1}, Point{all.right - 1, all.bottom - 1}, look::kShadow);
        const FontMetrics fm = ui_.backend().font_metrics(look::font());
        for (std::size_t k = 0; k < buttons_.size(); ++k) {
            const Button& b = buttons_[k];
            if (b.kind == Button::kSeparator) continue;
            const Rect r = item_rect(k);
            const bool down = b.checked || static_cast<int>(k) == pressed_;
            if (down) c->fill_rect(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, look::kHot);
            look::edge(*c, r, !down);
            const std::string text = look::plain_text(b.text);
            const int tw = c->text_width(text, look::font());
            c->text(Point{r.left + (r.width() - tw) / 2, r.top + (r.height() - fm.height) / 2}, text,
                    look::font(), b.enabled ? look::kText : look::kGrayText, look::kFace, false);
        }
        // Whatever the toolbar holds paints itself over it again.
        for (Hwnd child : ui_.children(hwnd_)) ui_.invalidate_rect(child, nullptr, false);
    }
    ui_.end_paint(hwnd_);
}

LResult Toolbar::proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    switch (message) {
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
        const Point at{low_word_signed(l), high_word_signed(l)};
        for (std::size_t k = 0; k < buttons_.size(); ++k) {
            if (buttons_[k].kind == Button::kSeparator || !item_rect(k).contains(at) || !buttons_[k].enabled)
                continue;
            pressed_ = static_cast<int>(k);
            // With the capture, the release comes here even when the pointer has left the toolbar.
            ui_.set_capture(hwnd);
            const Rect r = item_rect(k);
            ui_.invalidate_rect(hwnd, &r, false);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (pressed_ < 0) return 0;
        const std::size_t k = static_cast<std::size_t>(pressed_);
        // Cleared before the capture is released, so that a WM_CAPTURECHANGED caused by the
        // release finds no press to cancel.
        pressed_ = -1;
        ui_.release_capture();
        const Rect r = item_rect(k);
        ui_.invalidate_rect(hwnd, &r, false);
        if (r.contains(Point{low_word_signed(l), high_word_signed(l)})) press(k);
        return 0;
    }
    // Losing the capture in mid-press drops the press without a command.
    case WM_CAPTURECHANGED:
        if (pressed_ >= 0) {
            pressed_ = -1;
            ui_.invalidate_rect(hwnd, nullptr, false);
        }
        return 0;
    case WM_COMMAND:
        // A control on the toolbar reports to the toolbar's owner.
        ui_.send_message(owner_, WM_COMMAND, w, l);
        return 0;
    default: return ui_.def_window_proc(hwnd, message, w, l);
    }
}

}  // namespace zvk::ui

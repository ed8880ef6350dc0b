// The scroll bar drawn through the canvas: its parts, painting, and the
// requests a click, a held button and a thumb drag make.
#include "platform/ui/canvas_scroll_bar.h"

#include <algorithm>

#include "platform/ui/control_look.h"

namespace zvk::ui {

namespace {

// Runs a scroll bar as a child window whose messages all arrive in proc. A press sets pressed_,
// takes the mouse capture and either starts a thumb drag or sends a request that a timer repeats;
// stop() ends the press on button up or loss of capture. Requests go to the parent, which is
// expected to answer with set_range; the bar does not change position_ by itself. Hit testing and
// painting share the same geometry, derived from the client size and the range. The parent may
// destroy the window while it handles a request, so is_window is checked again afterwards.
constexpr Colour kTrack{225, 225, 225};
constexpr Colour kTrackPressed{190, 190, 190};
constexpr std::uintptr_t kRepeatTimer = 1;

}  // namespace

CanvasScrollBar::~CanvasScrollBar() {
    // The parent may already have destroyed the window. Where it still exists, its procedure is
    // removed first, because that procedure captures this and destroying the window could call it.
    if (hwnd_ != kNoWindow && ui_.is_window(hwnd_)) {
        ui_.set_window_proc(hwnd_, {});
        ui_.destroy_window(hwnd_);
    }
}

Hwnd CanvasScrollBar::create(Hwnd parent, bool vertical, Rect rect, bool visible) {
    vertical_ = vertical;
    CreateParams p;
    p.parent = parent;
    p.style = WS_CHILD | (visible ? WS_VISIBLE : 0);
    p.rect = rect;
    // Captures this, so the object must stay at its address while the window lives; copying is
    // deleted for the class.
    p.proc = [this](Hwnd h, std::uint32_t m, WParam w, LParam l) { return proc(h, m, w, l); };
    hwnd_ = ui_.create_window(p);
    return hwnd_;
}

bool CanvasScrollBar::visible() const {
    // Looks at the bar's own style bit only; a hidden parent does not count.
    return hwnd_ != kNoWindow && ui_.is_window(hwnd_) && (ui_.get_style(hwnd_) & WS_VISIBLE) != 0;
}

void CanvasScrollBar::set_range(int total, int page, int position) {
    // The order matters, since each limit uses the value before it: total 10, page 20, position 5
    // becomes page 10, position 0.
    total = std::max(0, total);
    page = std::clamp(page, 0, total);
    position = std::clamp(position, 0, total > page ? total - page : 0);
    // An unchanged range causes no repaint, so the parent may call this after every request.
    if (total == total_ && page == page_ && position == position_) return;
    total_ = total;
    page_ = page;
    position_ = position;
    if (hwnd_ != kNoWindow && ui_.is_window(hwnd_)) ui_.invalidate_rect(hwnd_, nullptr, false);
}

int CanvasScrollBar::length() const {
    if (hwnd_ == kNoWindow) return 0;
    const Rect r = ui_.get_client_rect(hwnd_);
    return vertical_ ? r.height() : r.width();
}

int CanvasScrollBar::track_length() const { return std::max(0, length() - 2 * kThickness); }

int CanvasScrollBar::thumb_length() const {
    const int track = track_length();
    // No thumb when everything fits or the track is under 8 pixels. The second test also keeps the
    // lower bound of the clamp below from exceeding the upper one.
    if (max_position() == 0 || track < kMinThumb) return 0;
    // The thumb is to the track as the page is to the total: a track of 100 with 50 of 200 units
    // shown gives 25. The wide type keeps the product from overflowing.
    const long long by_page = static_cast<long long>(track) * page_ / std::max(1, total_);
    return std::clamp(static_cast<int>(by_page), kMinThumb, track);
}

int CanvasScrollBar::thumb_offset_for(int position) const {
    const int room = track_length() - thumb_length();
    const int most = max_position();
    if (most == 0 || room <= 0) return track_start();
    // With a track of 100, a thumb of 25 and a largest position of 150, position 60 lies 75 * 60 /
    // 150 = 30 pixels into the track, at offset 46.
    return track_start() + static_cast<int>(static_cast<long long>(room) * position / most);
}

// The reverse of thumb_offset_for. In the same example offset 46 gives (30 * 150 + 37) / 75 = 60;
// offsets beyond either end of the track give 0 or the largest position.
int CanvasScrollBar::position_for_offset(int offset) const {
    const int room = track_length() - thumb_length();
    const int most = max_position();
    if (most == 0 || room <= 0) return 0;
    const int along = std::clamp(offset - track_start(), 0, room);
    // The nearest position, so a drag back to where it started lands there.
    return static_cast<int>((static_cast<long long>(along) * most + room / 2) / room);
}

// A part's rectangle from its start and end along the bar.
static Rect along(bool vertical, const Rect& all, int from, int to) {
    return vertical ? Rect{all.left, from, all.right, to} : Rect{from, all.top, to, all.bottom};
}

Rect CanvasScrollBar::arrow_before() const {
    const Rect all = hwnd_ != kNoWindow ? ui_.get_client_rect(hwnd_) : Rect{};
    // A bar shorter than two full buttons is shared between them: at length 20 each gets 10
    // pixels, and the track has length 0.
    return along(vertical_, all, 0, std::min(kThickness, length() / 2));
}

Rect CanvasScrollBar::arrow_after() const {
    const Rect all = hwnd_ != kNoWindow ? ui_.get_client_rect(hwnd_) : Rect{};
    const int n = length();
    return along(vertical_, all, n - std::min(kThickness, n / 2), n);
}

Rect CanvasScrollBar::thumb() const {
    const int n = thumb_length();
    // Also covers a bar without a window, whose length is 0, so the client rectangle is read only
    // for a real one.
    if (n == 0) return Rect{};
    const Rect all = ui_.get_client_rect(hwnd_);
    // During a drag the thumb is drawn from drag_position_, so it moves even when the parent
    // leaves position_ alone until the button is released.
    const int at = thumb_offset_for(pressed_ == Part::kThumb ? drag_position_ : position_);
    return along(vertical_, all, at, at + n);
}

CanvasScrollBar::Part CanvasScrollBar::part_at(Point p) const {
    if (arrow_before().contains(p)) return Part::kArrowBefore;
    if (arrow_after().contains(p)) return Part::kArrowAfter;
    const Rect t = thumb();
    if (t.empty()) return Part::kNone;
    if (t.contains(p)) return Part::kThumb;
    // Only the coordinate along the bar counts here, so a held page area goes on repeating when
    // the pointer slips off sideways.
    const int at = vertical_ ? p.y : p.x;
    return at < (vertical_ ? t.top : t.left) ? Part::kPageBefore : Part::kPageAfter;
}

void CanvasScrollBar::request(std::uint32_t code, int position) {
    const Hwnd parent = ui_.get_parent(hwnd_);
    if (parent == kNoWindow) return;
    // The request code is in the low word and the position in the high word, which holds 16 bits:
    // position 70000 is sent as 65535.
    const WParam w =
        code | (static_cast<WParam>(static_cast<std::uint16_t>(std::clamp(position, 0, 0xFFFF))) << 16);
    ui_.send_message(parent, vertical_ ? WM_VSCROLL : WM_HSCROLL, w, static_cast<LParam>(hwnd_));
}

void CanvasScrollBar::repeat() {
    // A held arrow or page area goes on only while the pointer stays on
    // it; a page request stops once the thumb reaches the pointer.
    if (part_at(pointer_) != pressed_) return;
    switch (pressed_) {
    case Part::kArrowBefore: request(SB_LINEUP); break;
    case Part::kArrowAfter: request(SB_LINEDOWN); break;
    case Part::kPageBefore: request(SB_PAGEUP); break;
    case Part::kPageAfter: request(SB_PAGEDOWN); break;
    default: break;
    }
}

void CanvasScrollBar::stop() {
    if (pressed_ == Part::kNone) return;
    const Part was = pressed_;
    // Cleared before the capture is released, because the release can bring WM_CAPTURECHANGED and
    // with it a second stop(), which then returns at once.
    pressed_ = Part::kNone;
    ui_.kill_timer(hwnd_, kRepeatTimer);
    if (ui_.get_capture() == hwnd_) ui_.release_capture();
    // The final position goes out before SB_ENDSCROLL. From here thumb() uses position_ again, so
    // the thumb jumps back unless the parent takes the new position.
    if (was == Part::kThumb) request(SB_THUMBPOSITION, drag_position_);
    if (ui_.is_window(hwnd_)) {
        request(SB_ENDSCROLL);
        if (ui_.is_window(hwnd_)) ui_.invalidate_rect(hwnd_, nullptr, false);
    }
}

void CanvasScrollBar::paint_arrow(Canvas& c, const Rect& r, bool before, bool pressed) {
    if (r.empty()) return;
    c.fill_rect(r, pressed ? kTrackPressed : look::kFace);
    look::edge(c, r, !pressed);
    // A small triangle pointing away from the track.
    const Colour ink = max_position() > 0 ? look::kText : look::kGrayText;
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    constexpr int kHalf = 3;
    for (int k = 0; k <= kHalf; ++k) {
        // Row k from the tip: 2k + 1 pixels wide.
        const int d = before ? k - kHalf / 2 - 1 : kHalf / 2 + 1 - k;
        if (vertical_)
            c.line(Point{cx - k, cy + d}, Point{cx + k + 1, cy + d}, ink);
        else
            c.line(Point{cx + d, cy - k}, Point{cx + d, cy + k + 1}, ink);
    }
}

void CanvasScrollBar::paint() {
    const Rect dirty = ui_.begin_paint(hwnd_);
    Canvas* c = ui_.canvas(hwnd_);
    // Without a canvas the drawing is skipped but not end_paint, which has to match begin_paint.
    if (c != nullptr && !dirty.empty()) {
        const Rect all = ui_.get_client_rect(hwnd_);
        // The whole bar is redrawn whatever part is dirty; the track comes first because the band,
        // arrows and thumb lie on top of it.
        c->fill_rect(all, kTrack);
        const Rect t = thumb();
        if (pressed_ == Part::kPageBefore || pressed_ == Part::kPageAfter) {
            // The held page area shows darker.
            const Rect a = arrow_before(), b = arrow_after();
            const Rect band = pressed_ == Part::kPageBefore
                                  ? (vertical_ ? Rect{all.left, a.bottom, all.right, t.top}
                                               : Rect{a.right, all.top, t.left, all.bottom})
                                  : (vertical_ ? Rect{all.left, t.bottom, all.right, b.top}
                                               : Rect{t.right, all.top, b.left, all.bottom});
            if (!band.empty()) c->fill_rect(band, kTrackPressed);
        }
        paint_arrow(*c, arrow_before(), true, pressed_ == Part::kArrowBefore);
        paint_arrow(*c, arrow_after(), false, pressed_ == Part::kArrowAfter);
        if (!t.empty()) {
            c->fill_rect(t, look::kFace);
            look::edge(*c, t, true);
        }
    }
    ui_.end_paint(hwnd_);
}

LResult CanvasScrollBar::proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    switch (message) {
    case WM_PAINT: paint(); return 0;
    // Reports the background as erased: paint() fills the whole client area, and erasing first
    // could flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and has to scroll like the first.
    case WM_LBUTTONDBLCLK: {
        pointer_ = Point{low_word_signed(l), high_word_signed(l)};
        const Part part = part_at(pointer_);
        if (part == Part::kNone || pressed_ != Part::kNone) return 0;
        // Nothing to scroll: the arrows do nothing.
        if (max_position() == 0) return 0;
        pressed_ = part;
        // With the capture, moves and the button's release reach the bar even when the pointer is
        // outside it.
        ui_.set_capture(hwnd);
        if (part == Part::kThumb) {
            const Rect t = thumb();
            grab_ = vertical_ ? pointer_.y - t.top : pointer_.x - t.left;
            drag_position_ = position_;
        } else {
            repeat();
            // The first request is sent at once, and the parent's handling of it may have ended
            // the press or the window; the timer starts only if both remain.
            if (ui_.is_window(hwnd) && pressed_ != Part::kNone)
                ui_.set_timer(hwnd, kRepeatTimer, kRepeatDelayMs);
        }
        if (ui_.is_window(hwnd)) ui_.invalidate_rect(hwnd, nullptr, false);
        return 0;
    }
    case WM_MOUSEMOVE:
        pointer_ = Point{low_word_signed(l), high_word_signed(l)};
        if (pressed_ == Part::kThumb) {
            const int at = position_for_offset((vertical_ ? pointer_.y : pointer_.x) - grab_);
            // Several pixels can map to one position; the parent hears only of changes.
            if (at != drag_position_) {
                drag_position_ = at;
                ui_.invalidate_rect(hwnd, nullptr, false);
                request(SB_THUMBTRACK, at);
            }
        }
        return 0;
    case WM_TIMER:
        if (w != kRepeatTimer) return 0;
        if (pressed_ == Part::kNone || pressed_ == Part::kThumb) {
            ui_.kill_timer(hwnd, kRepeatTimer);
            return 0;
        }
        // Setting the same timer again replaces the 400 ms delay with the 50 ms rate. It comes
        // before repeat(), so a stop() caused by the request still finds the timer to kill.
        ui_.set_timer(hwnd, kRepeatTimer, kRepeatRateMs);
        repeat();
        return 0;
    case WM_LBUTTONUP: stop(); return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse: the press ends here.
        if (pressed_ != Part::kNone && static_cast<Hwnd>(l) != hwnd) stop();
        return 0;
    case WM_DESTROY: ui_.kill_timer(hwnd, kRepeatTimer); return ui_.def_window_proc(hwnd, message, w, l);
    default: return ui_.def_window_proc(hwnd, message, w, l);
    }
}

}  // namespace zvk::ui

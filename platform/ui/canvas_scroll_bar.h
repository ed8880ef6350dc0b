// A scroll bar drawn through the canvas: a child window with two arrow
// buttons, a track and a thumb.  It keeps a range (the total, the page
// shown and the position) and reports what the user does to its parent as
// WM_VSCROLL or WM_HSCROLL with the SB_* request and the bar's handle, as
// a scroll bar control of a window does; the parent decides where to
// scroll and gives the bar its new position.
#pragma once

#include <cstdint>

#include "platform/ui/ui.h"

namespace zvk::ui {

class CanvasScrollBar {
  public:
    // The bar's width (vertical) or height (horizontal), and the length of
    // each arrow button along it.
    static constexpr int kThickness = 16;
    // The thumb is never shorter than this.
    static constexpr int kMinThumb = 8;
    // A held arrow or track repeats its request: first after the delay,
    // then at the rate.
    static constexpr std::uint32_t kRepeatDelayMs = 400;
    static constexpr std::uint32_t kRepeatRateMs = 50;

    explicit CanvasScrollBar(Ui& ui) : ui_(ui) {}
    ~CanvasScrollBar();
    CanvasScrollBar(const CanvasScrollBar&) = delete;
    CanvasScrollBar& operator=(const CanvasScrollBar&) = delete;

    Hwnd create(Hwnd parent, bool vertical, Rect rect, bool visible);
    Hwnd hwnd() const { return hwnd_; }
    bool vertical() const { return vertical_; }
    bool visible() const;

    // The content is `total` units long, `page` of them are shown, and the
    // first shown is `position` (held within 0 .. total - page).  Repaints
    // only what changed.
    void set_range(int total, int page, int position);
    int total() const { return total_; }
    int page() const { return page_; }
    int position() const { return position_; }
    int max_position() const { return total_ > page_ ? total_ - page_ : 0; }

    // The parts of the bar in its client coordinates: the arrow before
    // (up or left), the arrow after, the thumb (empty when nothing
    // scrolls or there is no room for it).
    Rect arrow_before() const;
    Rect arrow_after() const;
    Rect thumb() const;

  private:
    enum class Part { kNone, kArrowBefore, kArrowAfter, kPageBefore, kPageAfter, kThumb };
    LResult proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l);
    void paint();
    void paint_arrow(Canvas& c, const Rect& r, bool before, bool pressed);
    Part part_at(Point p) const;
    // The track between the arrows: its start and its length along the bar.
    int track_start() const { return kThickness; }
    int track_length() const;
    int length() const;
    int thumb_length() const;
    int thumb_offset_for(int position) const;
    int position_for_offset(int offset) const;
    void request(std::uint32_t code, int position = 0);
    void repeat();
    void stop();

    Ui& ui_;
    Hwnd hwnd_ = kNoWindow;
    bool vertical_ = true;
    int total_ = 0;
    int page_ = 0;
    int position_ = 0;
    // What the button holds down, and for the thumb where it was grabbed
    // (the pointer's distance from the thumb's start) and where it is now.
    Part pressed_ = Part::kNone;
    int grab_ = 0;
    int drag_position_ = 0;
    Point pointer_;
};

}  // namespace zvk::ui

// The long list's container: layout and painting.
#include "mwapi/gadgets/long_list_container.h"

#include <algorithm>

namespace zvk::mw {

namespace {

using L = LongListLayout;

// These colours serve the drawing the container does itself; a part the toolkit draws takes none
// of them. kShadow and kGreyInk hold the same value but play separate roles, edges and disabled
// pictures, so either can change alone.
const ui::Colour kLight{255, 255, 255};
const ui::Colour kShadow{160, 160, 160};
const ui::Colour kDarkShadow{105, 105, 105};
const ui::Colour kFace{240, 240, 240};
const ui::Colour kScrollBar{200, 200, 200};
const ui::Colour kFrame{0, 0, 0};
const ui::Colour kInk{0, 0, 0};
const ui::Colour kGreyInk{160, 160, 160};

// A raised (or, pushed, sunken) box.
void bevel(ui::Canvas& c, const ui::Rect& r, bool sunken) {
    // Light falls from the top left: a raised box has light top and left edges and dark ones
    // opposite, and a sunken box swaps light and shadow.
    const ui::Colour top = sunken ? kShadow : kLight, bottom = sunken ? kLight : kDarkShadow;
    c.line({r.left, r.top}, {r.right - 1, r.top}, top);
    c.line({r.left, r.top}, {r.left, r.bottom - 1}, top);
    // The bottom and right edges come last, so the two corners they share with the top and left
    // edges end up in the bottom colour.
    c.line({r.left, r.bottom - 1}, {r.right, r.bottom - 1}, bottom);
    c.line({r.right - 1, r.top}, {r.right - 1, r.bottom}, bottom);
}

// A filled arrow head pointing up or down, `size` rows tall, its tip at
// (cx, tip_y).
void arrow(ui::Canvas& c, int cx, int tip_y, int size, bool up, ui::Colour ink) {
    // Row i spans cx - i to cx + i, so the head grows by one pixel on each side per row away from
    // the tip; an up arrow grows downward and a down arrow upward.
    for (int i = 0; i < size; ++i) {
        const int y = up ? tip_y + i : tip_y - i;
        c.line({cx - i, y}, {cx + i + 1, y}, ink);
    }
}

// The picture of a button: GOTOP and GOBOTTOM an arrow against a bar,
// GOUPBIG and GODOWNBIG two arrows, GOUP and GODOWN one.
void button_face(ui::Canvas& c, const ui::Rect& r, int index, bool enabled, bool pushed) {
    using Part = ui::Canvas::Part;
    // Even indexes point up and odd ones down, and index / 2 picks the picture: 0 for the ends, 1
    // for a page, 2 for a row. Index 3 is thus the downward page button.
    const bool up = index % 2 == 0;
    const int shift = pushed ? 1 : 0;
    const int cx = (r.left + r.right) / 2 + shift;
    const int cy = (r.top + r.bottom) / 2 + shift;
    // A quarter of the shorter side, at least 2: a 16 by 16 button gets size 4.
    const int size = std::max(2, std::min(r.width(), r.height()) / 4);
    // The toolkit's own button face and arrows where it has them: one
    // arrow for a row, two for a page, an arrow against a bar for the ends.
    if (c.standard_part(r, Part::button_face, enabled, pushed)) {
        const Part head = up ? Part::arrow_up : Part::arrow_down;
        // The toolkit's arrow gets a square centred on (cx, cy); size 4 makes it 10 pixels a side.
        const int side = 2 * size + 2;
        const ui::Rect at{cx - side / 2, cy - side / 2, cx - side / 2 + side, cy - side / 2 + side};
        auto offset = [](ui::Rect a, int dy) { return ui::Rect{a.left, a.top + dy, a.right, a.bottom + dy}; };
        switch (index / 2) {
        // The arrow moves half its size away from the bar, which is one pixel thick and lies on
        // the square's top row for up, its bottom row for down.
        case 0:
            (void)c.standard_part(offset(at, up ? size / 2 : -size / 2), head, enabled, pushed);
            c.fill_rect(ui::Rect{cx - size, up ? at.top : at.bottom - 1, cx + size + 1,
                                 (up ? at.top : at.bottom - 1) + 1},
                        enabled ? kInk : kGreyInk);
            break;
        case 1:
            (void)c.standard_part(offset(at, -size / 2), head, enabled, pushed);
            (void)c.standard_part(offset(at, size / 2), head, enabled, pushed);
            break;
        default: (void)c.standard_part(at, head, enabled, pushed); break;
        }
        // What follows runs just where the toolkit has no button face of its own to draw.
        return;
    }
    c.fill_rect(r, kFace);
    bevel(c, r, pushed);
    const ui::Colour ink = enabled ? kInk : kGreyInk;
    switch (index / 2) {
    case 0:  // a bar and an arrow
        if (up) {
            // The tip starts two rows past the bar, leaving one row clear: with size 4 and cy 8
            // the bar is on row 4 and the arrow fills rows 6 to 9.
            c.line({cx - size, cy - size}, {cx + size + 1, cy - size}, ink);
            arrow(c, cx, cy - size + 2, size, true, ink);
        } else {
            c.line({cx - size, cy + size}, {cx + size + 1, cy + size}, ink);
            arrow(c, cx, cy + size - 2, size, false, ink);
        }
        break;
    case 1:  // two arrows
        // The two heads stack without a gap: for up, with size 4 and cy 8, they fill rows 4 to 7
        // and 8 to 11.
        arrow(c, cx, up ? cy - size : cy + size, size, up, ink);
        arrow(c, cx, up ? cy : cy, size, up, ink);
        break;
    default: arrow(c, cx, up ? cy - size / 2 : cy + size / 2, size, up, ink); break;
    }
}

}  // namespace

LongListLayout LayOutLongList(int width, int height, int list_height, bool track_shown) {
    LongListLayout out;
    const int h = L::kButtonHeight, e = L::kEdge, bw = L::kButtonWidth;
    // The comparisons are strict, so with 16 pixel buttons a list height of 97 gives six buttons,
    // while 96 still gives four and 32 none. The list's height decides this, though the buttons
    // are then spread over the container's height.
    out.visible_buttons = 6 * h < list_height ? 6 : 4 * h < list_height ? 4 : 2 * h < list_height ? 2 : 0;
    const int x = width - bw - e;
    const int top = e, bottom = height - e;
    // Each pair takes its place at both ends, then upper and lower close in on the room left for
    // the next pair.
    int upper = top, lower = bottom;
    auto place = [&](int index, int y0, int y1) { out.buttons[std::size_t(index)] = ui::Rect{x, y0, x + bw, y1}; };
    if (out.visible_buttons >= 6) {
        place(0, upper, upper + h);
        place(1, lower - h, lower);
        upper += h;
        lower -= h;
    }
    if (out.visible_buttons >= 4) {
        place(2, upper, upper + h);
        place(3, lower - h, lower);
        upper += h;
        lower -= h;
    }
    if (out.visible_buttons >= 2) {
        // The last pair shares all that remains, and an odd pixel goes to button 5. With height
        // 200 and six buttons, upper is 35 and lower 165, so both are 65 high.
        const int half = (lower - upper) / 2;
        place(4, upper, upper + half);
        place(5, upper + half, lower);
    }
    // The track ends at the button column, or at the frame when there are no buttons. At width 200
    // with buttons, x is 181 and the list ends at 174; the track runs from 174 to 181, taking in
    // the one pixel gap too.
    const int column = out.visible_buttons > 0 ? x : width - e;
    int list_right = out.visible_buttons > 0 ? x - 1 : width - e;
    if (track_shown) list_right -= L::kTrackWidth;
    // In a very narrow container the list shrinks to zero width here instead of getting a right
    // edge before its left.
    list_right = std::max(list_right, e);
    out.list = ui::Rect{e, e, list_right, std::max(e, list_height - e)};
    if (track_shown) out.track = ui::Rect{list_right, e, std::max(list_right, column), out.list.bottom};
    return out;
}

int LongListButtonAt(const LongListLayout& layout, ui::Point p) {
    // Buttons that are not shown have empty rectangles, so they are passed over and can never be
    // hit.
    for (int i = 0; i < L::kButtons; ++i)
        if (!layout.buttons[std::size_t(i)].empty() && layout.buttons[std::size_t(i)].contains(p)) return i;
    return -1;
}

ui::Rect LongListThumbRect(const ui::Rect& track, const LongListThumb& thumb) {
    if (track.empty()) return {};
    const int inner = track.height();
    int height = 0;
    if (thumb.positions > 0) {
        int rows = thumb.rows;
        // Rows covering the whole list are held to one less than its positions, so the thumb can
        // still travel: 8 rows of 5 positions count as 4, a thumb four fifths of the track. A
        // single position fills the track.
        if (rows >= thumb.positions) rows = thumb.positions > 1 ? thumb.positions - 1 : 1;
        rows = std::max(rows, 1);
        height = int(float(inner) / (float(thumb.positions) / float(rows)));
    }
    // The thumb is at least 4 pixels high; the upper bound is raised to 4 as well because
    // std::clamp needs its low bound not to exceed its high one.
    height = std::clamp(height, 4, std::max(inner, 4));
    const float percent = std::clamp(thumb.percent, 0.0f, 100.0f);
    // The percentage applies to the free travel, not the whole track, so 100 puts the thumb flush
    // with the bottom. With 100 pixels, 101 positions, 10 rows and 50 percent, the height is 9 and
    // the thumb starts 45 pixels down.
    const int top = track.top + int(float(inner - height) * percent * 0.01f);
    return ui::Rect{track.left, top, track.right, top + height};
}

void PaintLongList(ui::Canvas& canvas, const ui::Rect& client, const LongListLayout& layout,
                   const LongListThumb& thumb, const std::array<bool, LongListLayout::kButtons>& enabled,
                   int pushed) {
    // The whole client area is filled first, so every later step draws over a fresh background and
    // callers need no separate erase.
    canvas.fill_rect(client, kFace);
    // The frame: a light line, then a sunken edge around everything.
    canvas.frame_rect(client, kLight);
    const ui::Rect edge{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    bevel(canvas, edge, true);
    if (!layout.track.empty()) {
        canvas.fill_rect(layout.track, kScrollBar);
        canvas.frame_rect(layout.track, kFrame);
        const ui::Rect t = LongListThumbRect(layout.track, thumb);
        if (!t.empty()) {
            canvas.fill_rect(t, kFace);
            bevel(canvas, t, false);
        }
    }
    for (int i = 0; i < L::kButtons; ++i) {
        const ui::Rect& r = layout.buttons[std::size_t(i)];
        // A pushed value of -1 equals no index, so no button is drawn sunk.
        if (!r.empty()) button_face(canvas, r, i, enabled[std::size_t(i)], pushed == i);
    }
}

}  // namespace zvk::mw

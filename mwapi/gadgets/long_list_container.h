// The container window of a long list: how it lays out for its size the
// list of loaded rows, the thumb track that shows where those rows lie in
// the whole list, and the column of up to six scroll buttons (GOTOP,
// GOBOTTOM, GOUPBIG, GODOWNBIG, GOUP, GODOWN), and how it paints its
// frame, the track with its thumb and the buttons.  The rows themselves
// are the back end's list, a child window of the container.
#pragma once
#include <array>

#include "platform/ui/draw.h"
#include "platform/ui/ui_types.h"

namespace zvk::mw {

struct LongListLayout {
    // The buttons by index: 0 GOTOP, 1 GOBOTTOM, 2 GOUPBIG, 3 GODOWNBIG,
    // 4 GOUP, 5 GODOWN.
    static constexpr int kButtons = 6;
    static constexpr int kButtonWidth = 16;
    static constexpr int kButtonHeight = 16;
    static constexpr int kTrackWidth = kButtonWidth / 3 + 1;
    // The frame the container draws: a light line and a sunken edge.
    static constexpr int kEdge = 3;

    int visible_buttons = 0;  // 0, 2, 4 or 6
    std::array<ui::Rect, kButtons> buttons{};  // empty when not shown
    ui::Rect list;
    ui::Rect track;  // empty when the track is not shown
};

// The layout of a container of `width` by `height` whose list is
// `list_height` high (a whole number of rows and the frame), with or
// without the thumb track.
LongListLayout LayOutLongList(int width, int height, int list_height, bool track_shown);

// The button under a point of the container; -1 none.
int LongListButtonAt(const LongListLayout& layout, ui::Point p);

// Where the thumb stands: `percent` (0 to 100) of the way down, for
// `positions` in the whole list of which `rows` show.
struct LongListThumb {
    float percent = 0;
    int positions = 0;
    int rows = 0;
};
ui::Rect LongListThumbRect(const ui::Rect& track, const LongListThumb& thumb);

// Paints the container: frame, track and thumb, buttons (a disabled one
// grey), the button pushed down sunk.
void PaintLongList(ui::Canvas& canvas, const ui::Rect& client, const LongListLayout& layout,
                   const LongListThumb& thumb, const std::array<bool, LongListLayout::kButtons>& enabled,
                   int pushed);

}  // namespace zvk::mw

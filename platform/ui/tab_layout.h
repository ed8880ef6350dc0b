// Where the tabs of a tab bar lie, the same on every back end: each back
// end gives the tabs' natural widths (its text measure) and their height,
// and shows the rectangles this gives.
//
// Widths: with TCS_FIXEDWIDTH, or a width set for all, every tab is that
// wide (fixed: the width set, else the widest tab's natural width);
// otherwise each tab is as wide as its text.  Unless TCS_RAGGEDRIGHT or
// fixed, the tabs of each row share out the row's spare width (justified).
//
// Rows: one row, unless TCS_MULTILINE: then the tabs go left to right and
// a tab that does not fit in what is left of a row starts the next one.
// The rows stack upward from the page: the current tab's row lies next to
// the page (the lowest), the row after it on top, and so on round, as the
// rows of tabs of a card index.  One row that is too long for the bar
// shows its tabs from `first` on, leaving `arrows` pixels at its right end
// for the back end's buttons that scroll it; its tabs keep their own
// widths, justified or not.
//
// Every rectangle is in pixels of the bar, the tabs starting 2 pixels in
// from its left and top edges; a tab not shown has an empty rectangle.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui/ui_types.h"

namespace zvk::ui {

// Tab bar styles (the window's style bits).
inline constexpr std::uint32_t TCS_MULTILINE = 0x0200;
inline constexpr std::uint32_t TCS_FIXEDWIDTH = 0x0400;
inline constexpr std::uint32_t TCS_RAGGEDRIGHT = 0x0800;

struct TabLayoutIn {
    int width = 0;                // the bar's width
    std::vector<int> natural;     // each tab's natural width
    int height = 20;              // every tab's height
    int fixed_width = 0;          // a width set for all (0: none)
    std::uint32_t style = 0;      // TCS_*
    int current = -1;
    int first = 0;                // one row: the first tab shown
    int arrows = 0;               // one row: room for the scroll buttons
};

struct TabLayout {
    std::vector<Rect> tabs;
    int rows = 0;
    int bottom = 0;         // below the lowest row (2 when there are no tabs)
    bool overflow = false;  // one row that does not fit: it scrolls
};

TabLayout lay_out_tabs(const TabLayoutIn& in);

// One row: the first tab to show so that tab `current` is in view, from
// `first` on (the nearest to `first` that does it).
int tab_first_shown(TabLayoutIn in);

}  // namespace zvk::ui

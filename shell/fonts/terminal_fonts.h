// The terminal fonts: fixed-pitch fonts a terminal window can draw with,
// each with its cell (width by height in pixels).  The display's
// fixed-pitch bitmap faces give one entry per size; one scalable face
// gives the sizes a setting lists.  The stock terminal font stands in
// when nothing fits, and is offered in the list too.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/backend.h"

namespace zvk {

struct terminal_font {
    ui::FontSpec spec;
    int width = 0;  // the cell, pixels
    int height = 0;
    bool truetype = false;  // a size of the scalable face
};

// The setting defaults: the scalable face and its sizes in points.
inline constexpr const char* kTerminalScalableFace = "Lucida Console";
inline constexpr const char* kTerminalScalableSizes = "5,6,7,8,10,12,14,16,20,24,28,36,72";

// The scalable face and its sizes as the program's settings give them.
// The program installs where they come from (its settings of the terminal
// section); without a source the defaults above serve.  They are read when
// the list is built, which the first terminal frame does.
struct terminal_font_settings {
    std::string face = kTerminalScalableFace;
    std::string sizes = kTerminalScalableSizes;
};
void set_terminal_font_settings_source(std::function<terminal_font_settings()> source);
terminal_font_settings current_terminal_font_settings();

struct terminal_font_list {
    std::vector<terminal_font> entries;
    terminal_font stock;
};

// Fills the list from the display unless it holds entries already (or
// `rebuild` asks for a new one).  `sizes` is a comma list of point sizes;
// a size outside 1-98, or one the face cannot give, is left out, and so is
// the whole face when the display has no fixed-pitch face of that name.
void build_terminal_font_list(terminal_font_list& list, ui::Backend& backend, bool rebuild,
                              const std::string& scalable_face = kTerminalScalableFace,
                              const std::string& sizes = kTerminalScalableSizes);
// The process's list, built on first use (and again for another
// display) with the current settings.
terminal_font_list& shared_terminal_fonts(ui::Backend& backend);

// The best font for a width, height and kind ('T' prefers scalable, 'R'
// bitmap, 0 either): with a width, the widest not above it, then the
// height nearest below (or least above) the one asked; without one, the
// tallest not above the height.  The stock font when nothing fits.
const terminal_font& find_terminal_font(const terminal_font_list& list, int width, int height, char kind,
                                        bool& truetype);

// The combo box's order: by width, then height, bitmap before scalable.
int compare_terminal_fonts(const terminal_font& a, const terminal_font& b);
// How the combo box shows a font: "8 x 16", with " TT" for a scalable one.
std::string terminal_font_label(const terminal_font& font);

}  // namespace zvk

// How the window layer's own controls (menu strip, toolbar, combo box)
// draw: the face colours, the text font and the raised and sunken edges.
#pragma once

#include <string>

#include "platform/ui/draw.h"

namespace zvk::ui::look {

inline constexpr Colour kFace{240, 240, 240};
inline constexpr Colour kHighlight{255, 255, 255};
inline constexpr Colour kShadow{160, 160, 160};
inline constexpr Colour kDarkShadow{105, 105, 105};
inline constexpr Colour kText{0, 0, 0};
inline constexpr Colour kGrayText{150, 150, 150};
inline constexpr Colour kWindow{255, 255, 255};
inline constexpr Colour kSelection{0, 120, 215};
inline constexpr Colour kSelectionText{255, 255, 255};
inline constexpr Colour kHot{204, 228, 247};

inline FontSpec font() { return FontSpec{"DejaVu Sans", 9, false, false}; }

// A one-pixel edge: light above and left, dark below and right (raised),
// or the other way round (sunken).
inline void edge(Canvas& c, const Rect& r, bool raised) {
    const Colour tl = raised ? kHighlight : kShadow;
    const Colour br = raised ? kShadow : kHighlight;
    c.line(Point{r.left, r.top}, Point{r.right - 1, r.top}, tl);
    c.line(Point{r.left, r.top}, Point{r.left, r.bottom - 1}, tl);
    c.line(Point{r.left, r.bottom - 1}, Point{r.right - 1, r.bottom - 1}, br);
    c.line(Point{r.right - 1, r.top}, Point{r.right - 1, r.bottom - 1}, br);
}

// A menu or button text without its access-key marks ("&&" is one "&")
// and without the shortcut after a tab.
inline std::string plain_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\t') break;
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
        if (text[i] == '&') ++i;
        out += text[i];
    }
    return out;
}

}  // namespace zvk::ui::look

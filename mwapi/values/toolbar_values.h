// The small values that tool bars and their buttons keep: a width-and-
// height pair (button and bitmap sizes), the button style and the dock
// side, each with the present and changed flags every attribute value
// has, its M text form, and what the window layer's tool bar takes of it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "mwapi/values/scalars.h"
#include "mwapi/values/status.h"

namespace zvk::mw {

// Width and height, each 0..32767.  "w,h", "w", "w," and ",h" are
// accepted: an empty or missing piece keeps that number as it was.  A
// third piece, a piece that is no 16-bit number, or a negative number is
// refused and leaves the value unchanged.
struct MSizePairValue {
    static constexpr int kMaxTextLength = 35;
    uint8_t flags = 0;  // kValuePresent, kValueChanged
    int16_t width = 0;
    int16_t height = 0;

    status Parse(std::string_view text);
    std::string Format() const;  // "w,h" in decimal
    bool Present() const { return (flags & kValuePresent) != 0; }
};

// A tool bar button's kind: SEPARATOR, PUSH, CHECK or RADIO, in capitals.
struct MButtonStyleValue {
    enum Kind : uint8_t { kSeparator = 0, kPush = 1, kCheck = 2, kRadio = 3 };
    static constexpr int kMaxTextLength = 10;
    // The window layer's tool bar button styles.
    enum : uint32_t { kStyleButton = 0, kStyleSeparator = 1, kStyleCheck = 2 };
    uint8_t flags = 0;
    Kind kind = kPush;

    status Parse(std::string_view text);
    std::string_view Format() const;
    // SEPARATOR the separator style, CHECK and RADIO the check style, PUSH
    // the plain button style.
    uint32_t ToolbarStyle() const;
};

// The state bits of a tool bar button from its VALUE: 1 checked, 2
// indeterminate, any other value neither.
inline constexpr uint32_t kButtonStateChecked = 0x10000;
inline constexpr uint32_t kButtonStateIndeterminate = 0x100000;
uint32_t ButtonStateFromValue(int value);

// The side a tool bar docks to: TOP, BOTTOM, LEFT or RIGHT, in capitals.
struct MDockSideValue {
    enum Side : uint8_t { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };
    static constexpr int kMaxTextLength = 7;
    uint8_t flags = 0;
    Side side = kTop;

    status Parse(std::string_view text);
    std::string_view Format() const;
    // The bar's style: its alignment and the border on its inner side
    // (TOP 0x2800, BOTTOM 0x8200, LEFT 0x1400, RIGHT 0x4100).
    uint32_t BarStyle() const;
};

}  // namespace zvk::mw

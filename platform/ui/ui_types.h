// The plain records of the window layer: window handles, points, sizes,
// rectangles and the message record that the queue holds.
#pragma once

#include <cstdint>

namespace zvk::ui {

// A window is named by a 32-bit handle from the window table, never by a
// pointer.  0 names no window (the desktop where a parent is asked for).
using Hwnd = std::uint32_t;
inline constexpr Hwnd kNoWindow = 0;
// As a queue filter: only messages posted to the thread (handle 0).
inline constexpr Hwnd kThreadMessagesOnly = 0xFFFFFFFFu;

// Message arguments and results, wide enough for a pointer-sized value.
using WParam = std::uint64_t;
using LParam = std::int64_t;
using LResult = std::int64_t;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect offset(std::int32_t dx, std::int32_t dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
Rect union_rect(const Rect& a, const Rect& b);
// The common part; empty (all zero) when they do not meet.
Rect intersect_rect(const Rect& a, const Rect& b);

// One message as the queue hands it out.  `character` is what a key-down
// types (0 for none): translate_message turns it into the character
// message, so a key-down that the program consumes types nothing.
// `keys_up` (input only) holds the keys the keyboard let go of quietly
// before this message came (kKeysUp*): the key state has them up from
// its taking on, in turn with the keys queued before it.
struct Msg {
    Hwnd hwnd = kNoWindow;
    std::uint32_t message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    std::uint32_t time = 0;  // the tick count when it was queued
    Point pt;                // the pointer in screen coordinates then
    std::uint32_t character = 0;
    std::uint8_t keys_up = 0;
};
inline constexpr std::uint8_t kKeysUpShift = 0x01;
inline constexpr std::uint8_t kKeysUpCtrl = 0x02;
inline constexpr std::uint8_t kKeysUpAlt = 0x04;
inline constexpr std::uint8_t kKeysUpAll = 0x08;  // every key, the pointer's buttons aside
// Not a release: a key went down that the display's own shortcut took, so
// Alt let go after it is no tap for the menu bar.
inline constexpr std::uint8_t kKeyKept = 0x10;

// A help request: WM_HELP carries its address as lParam.  `item` is the
// window the request is about (the one that had the focus when F1 was
// pressed), `pos` the pointer in screen coordinates then.
struct HelpInfo {
    int context_type = 0;  // HELPINFO_WINDOW or HELPINFO_MENUITEM
    Hwnd item = kNoWindow;
    Point pos;
};

// Two signed 16-bit halves in one argument: low word x, high word y, as
// mouse and size messages carry them.
constexpr LParam make_lparam(std::int32_t low, std::int32_t high) {
    return static_cast<LParam>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                               (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16));
}
constexpr std::int32_t low_word_signed(LParam v) { return static_cast<std::int16_t>(v & 0xFFFF); }
constexpr std::int32_t high_word_signed(LParam v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }
constexpr std::uint32_t low_word(std::uint64_t v) { return static_cast<std::uint32_t>(v & 0xFFFF); }
constexpr std::uint32_t high_word(std::uint64_t v) { return static_cast<std::uint32_t>((v >> 16) & 0xFFFF); }

}  // namespace zvk::ui

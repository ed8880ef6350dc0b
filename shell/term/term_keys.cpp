// The terminal's input side: characters and special keys turned into bytes
// in the type-ahead ring, the output hold, pasting, and the reads and
// writes of screen rectangles.
#include <algorithm>
#include <cstring>

#include "shell/term/term_core.h"

namespace zvk {

namespace {

using namespace std::string_view_literals;

// The edit and cursor keys in the order of `term_key`: dedicated key in
// normal and cursor-key application mode, keypad key in numeric and
// application mode, with Ctrl, with Alt.
struct edit_texts {
    // Each text is a string_view built with the sv suffix because the Ctrl and Alt texts begin
    // with a zero byte, which would end a plain C string at length 0.
    std::string_view normal, cursor_app, keypad, keypad_app, ctrl, alt;
};
// key_text indexes this table with the numeric value of the key, so a row moved here without the
// enum makes keys send each other's texts.
constexpr edit_texts kEditKeys[10] = {
    {"\033[2~"sv, "\033[2~"sv, "\033[2"sv, "\033Op"sv, "\0\x92"sv, "\0\xa2"sv},  // Insert
    {"\033[1~"sv, "\033[1~"sv, "\033[H"sv, "\033Ow"sv, "\0\x77"sv, "\0\x97"sv},  // Home
    {"\033[5~"sv, "\033[5~"sv, "\033[5"sv, "\033Oy"sv, "\0\x84"sv, "\0\x99"sv},  // Page Up
    {"\033[3~"sv, "\033[3~"sv, "\x7f"sv, "\033On"sv, "\0\x93"sv, "\0\xa3"sv},    // Delete
    {"\033[4~"sv, "\033[4~"sv, "\033[4"sv, "\033Oq"sv, "\0\x75"sv, "\0\x9f"sv},  // End
    {"\033[6~"sv, "\033[6~"sv, "\033[6"sv, "\033Os"sv, "\0\x76"sv, "\0\xa1"sv},  // Page Down
    {"\033[A"sv, "\033OA"sv, "\033[A"sv, "\033Ox"sv, "\0\x8d"sv, "\0\x98"sv},    // Up
    {"\033[B"sv, "\033OB"sv, "\033[B"sv, "\033Or"sv, "\0\x91"sv, "\0\xa0"sv},    // Down
    {"\033[C"sv, "\033OC"sv, "\033[C"sv, "\033Ov"sv, "\0\x74"sv, "\0\x9d"sv},    // Right
    {"\033[D"sv, "\033OD"sv, "\033[D"sv, "\033Ot"sv, "\0\x73"sv, "\0\x9b"sv},    // Left
};

// Keypad application texts of kp0..kp9, Multiply, Add, Subtract, Decimal,
// Divide.
constexpr std::string_view kKeypadApp[15] = {
    "\033Op"sv, "\033Oq"sv, "\033Or"sv, "\033Os"sv, "\033Ot"sv, "\033Ou"sv, "\033Ov"sv, "\033Ow"sv,
    "\033Ox"sv, "\033Oy"sv, "\033OR"sv, "\033Ol"sv, "\033OS"sv, "\033On"sv, "\033OQ"sv,
};

// F1-F12: plain, Shift, Alt, Shift and Alt.
constexpr std::string_view kFunctionKeys[12][4] = {
    {"\033[11~"sv, "\033[11;2~"sv, "\033[23~"sv, "\033[23;2~"sv},
    {"\033[12~"sv, "\033[12;2~"sv, "\033[24~"sv, "\033[24;2~"sv},
    {"\033[13~"sv, "\033[13;2~"sv, "\033[25~"sv, "\033[25;2~"sv},
    {"\033[14~"sv, "\033[14;2~"sv, "\033[26~"sv, "\033[26;2~"sv},
    {"\033[15~"sv, "\033[15;2~"sv, "\033[28~"sv, "\033[28;2~"sv},
    {"\033[17~"sv, "\033[17;2~"sv, "\033[29~"sv, "\033[29;2~"sv},
    {"\033[18~"sv, "\033[18;2~"sv, "\033[31~"sv, "\033[31;2~"sv},
    {"\033[19~"sv, "\033[19;2~"sv, "\033[32~"sv, "\033[32;2~"sv},
    {"\033[20~"sv, "\033[20;2~"sv, "\033[33~"sv, "\033[33;2~"sv},
    {"\033[21~"sv, "\033[21;2~"sv, "\033[34~"sv, "\033[34;2~"sv},
    {"\033[23~"sv, "\033[23;2~"sv, "\033[35~"sv, "\033[35;2~"sv},
    {"\033[24~"sv, "\033[24;2~"sv, "\033[36~"sv, "\033[36;2~"sv},
};

// The keys whose input remap depends on the key that made them: the
// character and the scan code of its key on a US keyboard.
constexpr struct {
    // A character in this list is remapped only when its scan code matches, so the same character
    // typed from another key stays as it is.
    uint8_t c, scan;
} kScanChecked[6] = {{'\'', 0x28}, {',', 0x33}, {'.', 0x34}, {'/', 0x35}, {';', 0x27}, {'`', 0x29}};

}  // namespace

// Stops at the first byte that does not fit. Bytes already stored stay in the ring, so a long text
// can arrive cut short.
void term_core::store_text(std::string_view text) {
    for (char c : text)
        if (!ring.put(uint8_t(c))) break;
}

// Clears the hold before waking, since a writer waiting in its slice tests output_held again as
// soon as it wakes.
void term_core::release_hold() {
    output_held = false;
    modes &= uint16_t(~TM_HELD_BY_KEY);
    if (writer_waiting) engine_.wake();
}

// Takes one typed character through fixed stages: control characters, release of a Pause hold,
// code page conversion, input remap, then the ring. The control characters come before the test
// for a full ring, so an interrupt or a hold still works when no more type-ahead fits.
void term_core::type_char(uint8_t c, uint8_t scan, bool shift) {
    if (!principal) {
        view_.beep();
        return;
    }
    // With image_input on, codes 3, 17 and 19 skip this block and can reach the ring as data.
    if (!image_input) {
        if (c == 3) {
            // Zero means the interrupt was accepted: the type-ahead is dropped and any hold ends.
            // With another result, such as the 1 the window bridge returns when it has no
            // interrupt hook, code 3 goes on as an ordinary character.
            if (engine_.request_interrupt() == 0) {
                ring.clear();
                engine_.wake();
                output_held = false;
                modes &= uint16_t(~TM_HELD_BY_KEY);
                return;
            }
        } else if (c == 19) {
            // TM_HELD_BY_KEY stays unset here, so characters typed during this hold are stored as
            // type-ahead instead of ending it.
            output_held = true;
            return;
        } else if (c == 17) {
            release_hold();
            return;
        }
    }
    // The character that ends a Pause hold is swallowed. press_key differs: there a special key
    // ends the hold and still sends its text.
    if (modes & TM_HELD_BY_KEY) {
        release_hold();
        return;
    }
    if (ring.full()) return;
    // The table covers only the upper half, so code 0x80 is entry 0. The conversion precedes the
    // remap, which is therefore indexed by the converted code.
    if (oem_mode && ansi_to_oem && c > 0x7F) c = ansi_to_oem[c - 0x80];
    if (input_remap) {
        bool remap = true;
        // Characters outside the list keep remap true. For '/', scan code 0x35 allows the remap
        // and another one prevents it.
        for (auto k : kScanChecked)
            if (k.c == c) remap = k.scan == scan;
        if (remap) c = uint8_t((*input_remap)[c]);
    }
    if (c == '\t' && shift)
        store_text("\033[Z");
    else if ((modes & TM_BS_SENDS_DEL) && c == 8)
        ring.put(127);
    else
        ring.put(c);
    // The flag is set only while a read sits in its wait, so typing ahead wakes nobody.
    if (modes & TM_READ_WAITING) engine_.wake();
}

// Chooses the text for a special key, or an empty view when the key sends nothing in this mode
// with these modifiers. The view points into the fixed tables or into pool, so it must be used
// before the pool's contents change; press_key copies it at once.
std::string_view term_core::key_text(const term_key_event& k) const {
    const bool keypad_app = modes & TM_KEYPAD_APP;
    const bool any_mod = k.shift || k.ctrl || k.alt;
    const int key = int(k.key);
    // Relies on the edit and cursor keys being the first values of the enum, just as the test for
    // f1 below relies on the function keys being the last.
    if (k.key <= term_key::left) {
        const edit_texts& t = kEditKeys[key];
        // Shift alone is ignored here, so Shift with Up sends the same text as Up.
        if (!k.ctrl && !k.alt) {
            if (k.extended) return (modes & TM_CURSOR_APP) ? t.cursor_app : t.normal;
            return keypad_app ? t.keypad_app : t.keypad;
        }
        // With Ctrl or Alt only the dedicated keys send anything, and only with exactly one of the
        // two and no Shift.
        if (!k.extended || k.shift || (k.ctrl && k.alt)) return {};
        return k.ctrl ? t.ctrl : t.alt;
    }
    if (k.key >= term_key::kp0 && k.key <= term_key::kp_divide) {
        if (!keypad_app || k.shift || k.ctrl) return {};
        if (!k.alt) return kKeypadApp[key - int(term_key::kp0)];
        return k.key == term_key::kp_subtract ? "\033Om"sv : std::string_view{};
    }
    if (k.key >= term_key::f1) {
        if (k.ctrl) return {};
        const int f = key - int(term_key::f1);
        // Four banks of twelve slots: plain, Shift, Alt, both. Shift+Alt+F3 is 2 + 12 + 24 = 38. A
        // slot with a text overrides the fixed table, whose entry for the same key is row 2,
        // column 3.
        const int index = f + (k.shift ? 12 : 0) + (k.alt ? 24 : 0);
        const term_key_slot& s = slots[index];
        if (s.length > 0) return {reinterpret_cast<const char*>(pool) + s.offset, size_t(s.length)};
        return kFunctionKeys[f][(k.shift ? 1 : 0) + (k.alt ? 2 : 0)];
    }
    switch (k.key) {
    case term_key::clear: return keypad_app && !any_mod ? "\033Ou"sv : std::string_view{};
    case term_key::enter: return keypad_app && k.extended && !any_mod ? "\033OM"sv : std::string_view{};
    case term_key::num_lock: return keypad_app ? "\033OP"sv : std::string_view{};
    default: return {};
    }
}

// Returns true when the key was consumed, including the beep for a window that is not principal
// and the Pause key, and false when it has no text.
bool term_core::press_key(const term_key_event& k) {
    if (!principal) {
        view_.beep();
        return true;
    }
    // A second Pause only ends the hold. Without this return it would go on to look for a text to
    // send.
    if (modes & TM_HELD_BY_KEY) {
        release_hold();
        if (k.key == term_key::pause) return true;
    } else if (k.key == term_key::pause) {
        output_held = true;
        modes |= TM_HELD_BY_KEY;
        return true;
    }
    std::string_view text = key_text(k);
    if (text.empty()) return false;
    store_text(text);
    if (modes & TM_READ_WAITING) engine_.wake();
    return true;
}

// Only one paste can be pending: a new one is refused until read_char has handed out the last byte
// of the previous one.
bool term_core::paste(std::string_view text) {
    if (!principal || !paste_buffer.empty()) return false;
    // Just one trailing line end is dropped: "abc\r\n" pastes "abc", and a lone "\r\n" succeeds
    // with nothing queued.
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.remove_suffix(2);
    if (text.empty()) return true;
    paste_buffer.assign(text.begin(), text.end());
    paste_index = 0;
    // A waiting read gets the first byte through the ring, and the rest stays in paste_buffer. If
    // the ring was empty at index 10, "abc" puts 'a' there and the mark becomes 11, where
    // read_char continues with 'b'.
    if (modes & TM_READ_WAITING) {
        ring.put(paste_buffer[0]);
        paste_index = 1;
        engine_.wake();
        if (paste_buffer.size() == 1) {
            paste_buffer.clear();
            paste_index = 0;
            paste_mark = -1;
            return true;
        }
    }
    // The mark places the paste between bytes typed before it, which are read first, and bytes
    // typed after it, which wait until the paste is used up.
    paste_mark = ring.write_index;
    return true;
}

// Returns the next input byte, or -1 from the ring when there is none.
int term_core::read_char() {
    if (!paste_buffer.empty() && ring.read_index == paste_mark) {
        int b = paste_buffer[paste_index++];
        if (paste_index >= paste_buffer.size()) {
            paste_buffer.clear();
            paste_index = 0;
            paste_mark = -1;
        }
        return b;
    }
    return ring.get();
}

// ---- screen rectangles -------------------------------------------------

namespace {

// Rows and columns count from the screen's top left corner; a rectangle
// whose right edge passes the buffer's last column is refused too, since
// the row has no cells there.
bool video_fits(const term_core& t, int column, int row, int width, int height) {
    // Testing buffer_rows also protects the callers, which take a line number modulo it.
    return t.buffer_rows > 0 && column >= 0 && row >= 0 && width >= 1 && width <= t.screen_columns &&
           height >= 1 && height <= t.screen_rows && column + width <= t.buffer_columns;
}

}  // namespace

// The caller provides width * height bytes, or twice that for TV_BOTH, where each character is
// followed by its attribute.
bool term_core::read_video(uint8_t* out, int col, int r, int width, int height, int what) const {
    if (!video_fits(*this, col, r, width, height)) return false;
    for (int y = 0; y < height; ++y) {
        const int line = (screen_top + r + y) % buffer_rows;
        const size_t at = cell(line, col);
        for (int x = 0; x < width; ++x) {
            switch (what) {
            case TV_CHARS: *out++ = chars_[at + size_t(x)]; break;
            case TV_ATTRS: *out++ = attrs_[at + size_t(x)]; break;
            case TV_BOTH:
                *out++ = chars_[at + size_t(x)];
                *out++ = attrs_[at + size_t(x)];
                break;
            default: break;
            }
        }
    }
    return true;
}

bool term_core::write_video(const uint8_t* data, int col, int r, int width, int height, int what) {
    if (!video_fits(*this, col, r, width, height)) return false;
    for (int y = 0; y < height; ++y) {
        const int line = (screen_top + r + y) % buffer_rows;
        const size_t at = cell(line, col);
        for (int x = 0; x < width; ++x) {
            switch (what) {
            case TV_CHARS: chars_[at + size_t(x)] = *data++; break;
            case TV_ATTRS: attrs_[at + size_t(x)] = *data++; break;
            case TV_BOTH:
                chars_[at + size_t(x)] = *data++;
                attrs_[at + size_t(x)] = *data++;
                break;
            default: break;
            }
        }
        mark_changed(line);
        // Rows are invalidated one at a time because a rectangle that wraps past the buffer's end
        // is not contiguous. The coordinates are buffer lines, with right and bottom exclusive.
        invalidate({col, line, col + width, line + 1}, true);
    }
    return true;
}

bool term_core::write_attr(uint8_t attr, int col, int r, int width, int height) {
    if (!video_fits(*this, col, r, width, height)) return false;
    for (int y = 0; y < height; ++y) {
        const int line = (screen_top + r + y) % buffer_rows;
        // The cells of a row are adjacent, and video_fits has kept col + width within the row, so
        // one fill covers them.
        std::memset(&attrs_[cell(line, col)], attr, size_t(width));
        mark_changed(line);
        invalidate({col, line, col + width, line + 1}, true);
    }
    return true;
}

}  // namespace zvk

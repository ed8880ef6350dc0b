// The emulation core of a terminal window: the screen buffer (a ring of
// lines larger than the screen, so that it keeps history), the cursor, the
// modes, attributes and user-defined keys, the interpretation of every
// control function the parser hands it, the key tables that turn keys into
// bytes, and the type-ahead ring those bytes go to.  It draws nothing: it
// tells its view what to repaint or scroll through `term_view`, and wakes
// the engine through `term_engine`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/term/esc_parser.h"
#include "shell/term/term_tables.h"
#include "shell/term/type_ahead.h"

namespace zvk {

// A rectangle of cells: columns left..right-1 of buffer lines top..bottom-1
// (buffer lines count from the ring origin, as the window shows them).
struct term_rect {
    int left, top, right, bottom;
    bool operator==(const term_rect&) const = default;
};

// What the core asks of the window that shows it.
class term_view {
  public:
    virtual ~term_view() = default;
    virtual void invalidate(const term_rect& cells) = 0;
    // The used extent grew (or was reset): rows and columns in use.
    virtual void extent_changed(int rows, int columns) = 0;
    // Scroll the pixels of buffer lines top..bottom (inclusive) by one cell
    // height, up or down.
    virtual void scroll_lines(int top, int bottom, bool up) = 0;
    // The ring origin advanced: every visible line moved up by one.
    virtual void scroll_all_up() = 0;
    // Bring the cursor cell into view.
    virtual void show_cursor() = 0;
    // Paint what is pending now.
    virtual void update_now() = 0;
    virtual void beep() = 0;
    virtual void suppress_caret(bool suppressed) = 0;
};

// What the core asks of the engine.
class term_engine {
  public:
    virtual ~term_engine() = default;
    // End the engine's wait (a READ waiting for input, a write held).
    virtual void wake() = 0;
    // Ctrl-C: 0 when the interrupt was delivered, else the key is a
    // character like any other.
    virtual int request_interrupt() = 0;
};

// The modes word.
enum : uint16_t {
    TM_LINE_DRAWING = 0x0004,
    TM_AUTOWRAP = 0x0008,
    TM_READ_WAITING = 0x0020,
    TM_HELD_BY_KEY = 0x0040,
    TM_PENDING_WRAP = 0x0080,
    TM_SAVED_WRAP = 0x0100,
    TM_INSERT = 0x0400,
    TM_BS_SENDS_DEL = 0x0800,
    TM_KEYPAD_APP = 0x1000,
    TM_CURSOR_APP = 0x2000,
    TM_RIGHT_TO_LEFT = 0x4000,
};

// The SGR flags.
enum : uint8_t {
    SGR_BRIGHT = 0x01,
    SGR_UNDERLINE = 0x02,
    SGR_REVERSE = 0x04,
    SGR_FOREGROUND = 0x10,
    SGR_BACKGROUND = 0x20,
    SGR_CONCEALED = 0x40,
    SGR_BLINK = 0x80,
};

inline constexpr int kTermKeySlots = 48;
inline constexpr int kTermKeyPool = 768;  // at most 767 bytes are used
inline constexpr int kTermMaxParams = 18;

struct term_key_slot {
    int32_t offset, length, locked;
};

// Keys other than characters.  The edit and cursor keys come both as
// dedicated (extended) keys and as keypad keys with NumLock off.
enum class term_key : uint8_t {
    insert,
    home,
    page_up,
    del,
    end,
    page_down,
    up,
    down,
    right,
    left,
    clear,
    enter,
    num_lock,
    pause,
    kp0,
    kp1,
    kp2,
    kp3,
    kp4,
    kp5,
    kp6,
    kp7,
    kp8,
    kp9,
    kp_multiply,
    kp_add,
    kp_subtract,
    kp_decimal,
    kp_divide,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

struct term_key_event {
    term_key key;
    bool shift, ctrl, alt, extended;
};

// What the video reads and writes move.
enum term_video_what : int { TV_CHARS = 0, TV_ATTRS = 1, TV_BOTH = 2 };

class term_core {
  public:
    term_core(term_view& view, term_engine& engine);
    term_core(const term_core&) = delete;
    term_core& operator=(const term_core&) = delete;

    // Makes the screen buffer; the screen is limited to the buffer.  False
    // (nothing made) when a size is below 1 or the memory is not there.
    bool create(int buffer_columns, int buffer_rows, int screen_columns, int screen_rows);
    // Gives the made buffer and screen new sizes, keeping what they show:
    // the cursor's line stays on the screen, the lines above it stay as
    // far as the buffer holds them, each line keeps its first columns.
    // The scroll region becomes the whole screen.  False (nothing
    // changed) for the sizes create refuses.
    bool resize(int buffer_columns, int buffer_rows, int screen_columns, int screen_rows);

    // Output: every byte goes through the parser.
    void write(const uint8_t* bytes, size_t count);
    void write(std::string_view text) { write(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

    // Input.  A character typed (with its key's scan code and Shift).
    void type_char(uint8_t c, uint8_t scan = 0, bool shift = false);
    // A special key: true when consumed.
    bool press_key(const term_key_event& key);
    // The bytes a special key sends now, without storing them; empty when
    // the key sends nothing in the current modes.
    std::string_view key_text(const term_key_event& key) const;
    // Clipboard text pasted; false when refused.
    bool paste(std::string_view text);
    // The next input byte (paste or ring) as 0-255, or -1 when none.
    int read_char();
    void release_hold();

    // The rectangles of the video functions: column and row count from the
    // screen's top left corner; false when refused.
    bool read_video(uint8_t* out, int column, int row, int width, int height, int what) const;
    bool write_video(const uint8_t* data, int column, int row, int width, int height, int what);
    bool write_attr(uint8_t attribute, int column, int row, int width, int height);

    // The cell of a buffer line (counted from the ring origin).
    uint8_t char_at(int line, int column) const { return chars_[cell(line, column)]; }
    uint8_t attr_at(int line, int column) const { return attrs_[cell(line, column)]; }
    bool line_changed(int line) const { return line_flags_[slot(line)] & 1; }
    void clear_changed(int line) { line_flags_[slot(line)] &= uint8_t(~1u); }
    // A buffer line as text, trailing spaces kept.
    std::string line_text(int line) const;
    // The text of a selected rectangle of cells (right and bottom
    // exclusive, limited to the buffer) as the clipboard gets it: each line
    // without its trailing spaces and ended by CR LF.
    std::string selection_text(const term_rect& cells) const;

    // Checks that the cursor, the screen and the region lie where they
    // must; tests call it after every step.
    bool check_invariants() const;

    // The single controls and interpretation, as the parser's sink calls
    // them.
    void write_text(const uint8_t* bytes, size_t count);
    void single(int control);
    int32_t interpret(uint8_t final);

    // State (the window reads and sets much of it).
    esc_parser parser{};
    type_ahead ring{};
    uint16_t modes = 0;
    bool principal = true;
    bool output_held = false;     // Ctrl-S, Pause, mark mode
    bool writer_waiting = false;  // a write waits for the hold to end
    bool image_input = false;     // Ctrl-C, -S, -Q are characters
    bool oem_mode = false;        // the system's OEM-character mode
    // ANSI to OEM for 0x80-0xFF, given by the owner; none: unchanged.
    const uint8_t* ansi_to_oem = nullptr;

    uint8_t param_count = 0, private_flag = 0;
    uint8_t params[kTermMaxParams]{};
    uint8_t sgr_flags = 0, sgr_colours = 0;

    int32_t key_number = 0, first_hex = 0;
    uint8_t key_slot = 0, key_state = 0;
    int32_t pool_used = 0;
    term_key_slot slots[kTermKeySlots]{};
    uint8_t pool[kTermKeyPool]{};
    uint8_t lock_new_keys = 0, bank_base = 0;

    int buffer_rows = 0, buffer_columns = 0, origin = 0;
    uint8_t attribute = 7, saved_attribute = 7;
    int screen_rows = 0, screen_columns = 0;
    int screen_top = 0, screen_last = 0;
    int row = 0, column = 0;
    int saved_column = 0, saved_row = 0;
    int region_top = 0, region_bottom = 0;
    int extent_columns = 0, extent_rows = 0;
    const term_remap* input_remap = nullptr;
    const term_remap* output_remap = nullptr;

    std::vector<uint8_t> paste_buffer;
    size_t paste_index = 0;
    int paste_mark = -1;  // the ring's write index when the paste began

  private:
    size_t slot(int line) const { return size_t((origin + line) % buffer_rows); }
    size_t cell(int line, int col) const { return slot(line) * size_t(buffer_columns) + size_t(col); }
    int last_column() const { return screen_columns - 1; }
    bool rtl() const { return modes & TM_RIGHT_TO_LEFT; }
    int region_top_line() const { return screen_top + region_top; }
    int region_bottom_line() const { return screen_top + region_bottom; }

    void invalidate(const term_rect& r, bool grow);
    void invalidate_line(int line, int from, int to, bool grow);
    void update_cursor();
    void mark_changed(int line) { line_flags_[slot(line)] |= 1; }
    void blank(int line, int from, int to);  // columns from..to inclusive
    void copy_line(int from, int to);
    void put(int line, int col, uint8_t c);

    void bs();
    void ht();
    void lf();
    void cr();
    void ff();
    void ri();
    void reply(std::string_view bytes);
    void parse_parameters();
    int32_t interpret_dcs(uint8_t f);
    int32_t dcs_key_byte(uint8_t b);
    void delete_key(int index);
    void erase(int how, bool whole_screen);
    void insert_chars(int n);
    void delete_chars(int n);
    void erase_chars(int n);
    void set_mode(bool on);
    void sgr();
    void store_text(std::string_view text);

    term_view& view_;
    term_engine& engine_;
    std::vector<uint8_t> chars_, attrs_, line_flags_;
};

// The parser sink that drives a `term_core` (its context).
extern const esc_sink MTermOutput;

}  // namespace zvk

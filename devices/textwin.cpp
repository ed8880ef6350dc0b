// Text windows over a terminal.  WRITE /INIT opens a window screen on a
// terminal-class device; numbered windows are created hidden (WOPEN),
// shown and made current (WUSE), moved, hidden again and closed.  Output
// of the device goes into the current window's interior.  The screen keeps
// a virtual image of every cell and an image of what the terminal shows;
// a refresh sends only the cells that differ, through the sequence
// builder of the mnemonic space the screen was opened over.
//
// A window saves the cells under it (its backing store) when it is shown
// and puts them back when it is closed or taken off; windows draw straight
// into the virtual image, so the window written to is normally the top one.
#include "devices/textwin.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/errors.h"
#include "base/memory.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "devices/driver.h"

namespace zvk {

namespace {

// A cell: the character, then the 16-bit attribute, low byte first.
struct tcell {
    uint8_t ch, lo, hi;
    uint16_t attr() const { return uint16_t(lo | (hi << 8)); }
    // Only the low 16 bits of the attribute are stored. With a = 0x7001 the cell holds lo = 0x01
    // and hi = 0x70, and attr() joins them to 0x7001 again.
    void set(uint8_t c, uint32_t a) {
        ch = c;
        lo = uint8_t(a);
        hi = uint8_t(a >> 8);
    }
    bool operator==(const tcell& o) const { return ch == o.ch && lo == o.lo && hi == o.hi; }
};
// Image and block sizes are computed as sizeof(tcell) times rows times columns, and cells are
// copied with memcpy. Three byte-sized fields need no padding; a wider field would change the size
// and stop the build here.
static_assert(sizeof(tcell) == 3);

// Attribute bits.  Monochrome: all five; colour screens keep bold, blink
// and line drawing, with the background in bits 8-11 and the foreground in
// bits 12-15.
enum : uint32_t {
    kBold = 0x1, kBlink = 0x2, kReverse = 0x4, kUnderline = 0x8, kLineDraw = 0x10,
};
// Foreground 7 in bits 12-15 and background 0 in bits 8-11, the state that SGR 0 brings back on a
// colour screen.
constexpr uint32_t kColourBase = 0x7000;

// Window modes.
enum : uint8_t { kNoWrap = 0x1, kErasedToCursor = 0x2, kNoAdvance = 0x4, kNoFinalCursor = 0x8 };
// 0x0B is kNoWrap, kErasedToCursor and kNoFinalCursor together (1 + 2 + 8). A new window therefore
// drops text past its right edge, and a write does not end by moving the terminal cursor to the
// window's cursor.
constexpr uint8_t kInitialMode = 0x0B;
// Scrolling is tested by equality with this value, so whatever else the field holds counts as off.
constexpr uint8_t kScrollOn = 99;

// Cursor state bits of the screen.
enum : uint8_t { kCurOffScreen = 0x1, kCurHiddenByUser = 0x2, kCurHiddenForRefresh = 0x4 };

// Screen flags.
enum : uint8_t { kZeroBased = 0x10 };

// screen_init refuses more than 255 rows or columns, so the highest real index is 254 and this
// value can't be mistaken for a position. A row of 255 matches no row in move_to, which then has
// to send a full positioning.
constexpr uint8_t kUnknown = 255;  // terminal cursor row/column not known

// A terminal string answered by the sequence builder ("none": len 0).
struct tstr {
    // ask() refuses answers longer than the array, so len is at most 47. A control the builder
    // doesn't offer has len 0, and put() then sends nothing, so callers need no test of their own.
    uint8_t len;
    char s[47];
};

// Frame characters: horizontal, vertical, upper-left, upper-right,
// lower-left, lower-right.
struct frame_desc {
    uint32_t attr;
    char ch[6];
    bool framed;
};

struct twscreen;

struct twin {
    twin* next;
    const frame_desc* frame;
    tcell* work;     // contents saved by WUNDSP (the outer rectangle), or null
    // The saved block keeps its own size because the window may be shown later with a different
    // clipped rectangle. Both the paste and the release of the block need the size it was made
    // with.
    int work_h, work_w;
    // Its size is not stored but worked out from top, bottom, left and right. Those four must stay
    // unchanged while the block is held, or it would be copied and freed with the wrong size.
    tcell* backing;  // the cells under the window while it is shown
    twscreen* screen;
    int32_t number;
    // The rectangle asked for at WOPEN or WMOVE (outer, screen cells).
    int req_r, req_c, req_h, req_w;
    // While shown: the outer rectangle clipped to the screen, and its interior.
    bool shown;
    int top, bottom, left, right;
    int itop, ileft, ih, iw;
    // cur_c runs from 0 to iw, one past the last column. The value iw means that the line is full
    // and the next character has to wrap or be dropped, so code that needs a real cell clamps it
    // to iw - 1 first.
    int cur_r, cur_c;  // interior-relative
    uint32_t attr;
    uint8_t mode;
    uint8_t esc;     // escape-skip state
    uint8_t scroll;  // kScrollOn or 0
    bool full;       // the bottom was reached with scrolling off: text is dropped
    uint32_t border_attr, title_attr, blank_attr;
    int saved_r, saved_c;
    uint32_t saved_attr;
    // Differs from shown: a window can be shown, with its backing store held, while its output
    // goes into the virtual image without being sent.
    bool displayed;
    uint16_t stack;
    char* title;
    uint16_t title_len;
    uint8_t title_place;  // 1-3 top left/centre/right, 4-6 bottom; 0 none
};

struct twscreen {
    devrec* dev;
    part_account* account;
    int status;
    // The base window is kept out of the list, so find() and topmost() can't return it and no
    // operation can close it by number.
    twin* base;
    twin* current;
    twin* list;
    tcell* virt;
    tcell* phys;
    bool colour;
    tstr bold, blink, reverse, underline, off, ld_on, ld_off, clear, cur_on, cur_off;
    tstr fg[8], bg[8];
    char ld_chars[13];  // the line-drawing characters of ?DR(2)..?DR(12)
    frame_desc plain, framed;
    uint16_t stack_counter;
    uint16_t shows;  // windows shown since INIT
    uint32_t base_attr;
    int cols, rows;
    uint8_t term_r, term_c;
    uint8_t cursor;
    // suppress_final keeps refresh() from placing the cursor at its end; force makes it send cells
    // that are equal in both images as well.
    bool suppress_final, force;
    uint8_t flags;
    // The length of the positioning sequence for the top left cell, used by move_to as the price
    // of a jump.
    uint8_t cup_cost;
    uint32_t term_attr;
    seq_builder builder;
    bool over_x364;
    // Bytes waiting for the terminal.
    size_t out_len;
    char out[1024];
};

// The open screens by device record.
struct screen_entry {
    const devrec* dev;
    twscreen* screen;
};
// An entry with a null dev is free. Lookup is by the address of the device record, so an entry
// must be removed before its screen is freed.
screen_entry screens[kDeviceCount + 1];

twscreen* screen_of(const devrec* d) {
    if (!d || d->cls != kClassTerminal) return nullptr;
    for (const screen_entry& e : screens)
        if (e.dev == d) return e.screen;
    return nullptr;
}

void attach(const devrec* d, twscreen* s) {
    for (screen_entry& e : screens)
        if (!e.dev) {
            e = {d, s};
            return;
        }
}

void detach(const devrec* d) {
    for (screen_entry& e : screens)
        if (e.dev == d) e = {nullptr, nullptr};
}

// ---- memory: the job's partition heap ------------------------------------

void* tw_alloc(twscreen* s, size_t n) {
    void* p = s && s->account ? part_alloc(n, s->account) : part_alloc(n);
    if (!p) err_raise(err::PGMOV_6_1, long(n));
    // Callers rely on the zero fill: a new window starts with its cursor at 0,0 and with null cell
    // and title pointers, which the freeing code takes as nothing to release.
    std::memset(p, 0, n);
    return p;
}

void tw_free(twscreen* s, void* p, size_t n) {
    if (p) part_free(p, n, s->account);
}

tcell* cells_alloc(twscreen* s, int h, int w) {
    return static_cast<tcell*>(tw_alloc(s, sizeof(tcell) * size_t(h) * size_t(w)));
}

// The pointer is taken by reference and nulled, so a second release through it does nothing. The
// height and width must be those used for the allocation, since the heap is told the size.
void cells_free(twscreen* s, tcell*& c, int h, int w) {
    tw_free(s, c, sizeof(tcell) * size_t(h) * size_t(w));
    c = nullptr;
}

// The backing store is released by the size of the current rectangle, so this must run before
// anything changes it. The window must already be out of the list, or the whole list must be going
// away, as in screen_free.
void window_free(twscreen* s, twin* w) {
    if (w->backing) cells_free(s, w->backing, w->bottom - w->top + 1, w->right - w->left + 1);
    if (w->work) cells_free(s, w->work, w->work_h, w->work_w);
    if (w->title) tw_free(s, w->title, w->title_len ? w->title_len : 1);
    tw_free(s, w, sizeof(twin));
}

// Also used on a half-built screen when screen_init fails, which is why the base window and both
// images are tested for null. It sends nothing to the terminal and leaves the device table alone;
// that is up to the callers.
void screen_free(twscreen* s) {
    for (twin* w = s->list; w;) {
        twin* next = w->next;
        window_free(s, w);
        w = next;
    }
    if (s->base) window_free(s, s->base);
    if (s->virt) cells_free(s, s->virt, s->rows, s->cols);
    if (s->phys) cells_free(s, s->phys, s->rows, s->cols);
    part_free(s, sizeof(twscreen), s->account);
}

// ---- output ----------------------------------------------------------------

void flush(twscreen* s) {
    if (s->out_len) s->dev->driver->raw_write(s->dev, s->out, s->out_len);
    // Reached only when raw_write returns. If it raises inside an operation, the bytes still count
    // as waiting, and guarded() tries once more to send them before it drops them.
    s->out_len = 0;
}

// Text longer than the free room is sent in pieces. With 1020 bytes waiting and 10 to add, 4 fill
// the buffer, it is flushed, and the other 6 start it anew. A buffer that has just become full
// waits until the next byte arrives.
void put(twscreen* s, const char* p, size_t n) {
    while (n) {
        if (s->out_len == sizeof s->out) flush(s);
        size_t k = sizeof s->out - s->out_len;
        if (k > n) k = n;
        std::memcpy(s->out + s->out_len, p, k);
        s->out_len += k;
        p += k;
        n -= k;
    }
}
void put(twscreen* s, const tstr& t) { put(s, t.s, t.len); }
void put(twscreen* s, char c) { put(s, &c, 1); }

// Asks the builder for control k with integer arguments.
bool ask(seq_builder b, int k, std::initializer_list<int> args, tstr* out) {
    // Room for two arguments, so a caller may pass no more than that.
    mval a[2];
    int n = 0;
    for (int v : args) a[n++].set_int(v);
    char buf[64];
    size_t len = 0;
    int x = 0, y = 0;
    int saved[2] = {0, 0};
    out->len = 0;
    // A refusal, an empty answer and one that would not fit in tstr all count as not available.
    // out->len was set to 0 above, so the result can be passed to put() even after a false return.
    // The position and saved values the builder may change are scratch and are dropped.
    if (b(k, buf, &len, a, n, &x, &y, saved) != 0 || len == 0 || len > sizeof out->s) return false;
    std::memcpy(out->s, buf, len);
    out->len = uint8_t(len);
    return true;
}

// The terminal cursor is sent to screen cell (r, c).
void send_cup(twscreen* s, int r, int c) {
    tstr t;
    // Cells count from 0 and the control from 1, so cell (0, 0) is asked for as 1, 1.
    if (ask(s->builder, twctl::CUP, {r + 1, c + 1}, &t)) put(s, t);
    s->term_r = uint8_t(r);
    s->term_c = uint8_t(c);
}

// Sends attribute a when the terminal shows b.
void emit_attr(twscreen* s, uint32_t a, uint32_t b) {
    // Line drawing is left before the other attributes change and entered after them, so the
    // strings below are sent outside it whenever it is being switched.
    if ((b & kLineDraw) && !(a & kLineDraw)) put(s, s->ld_off);
    const uint32_t mono_bits = s->colour ? (kBold | kBlink) : (kBold | kBlink | kReverse | kUnderline);
    // A single attribute is not switched off alone: the off string clears them all, and those
    // still wanted are sent again. Going from bold and underline (9) to underline (8) on a
    // monochrome screen gives b & ~a = 1, so off is sent and then underline, although the terminal
    // already showed it.
    bool off = (b & ~a & mono_bits) != 0;
    if (off) put(s, s->off);
    struct {
        uint32_t bit;
        const tstr* on;
    } const bits[] = {{kBold, &s->bold}, {kBlink, &s->blink}, {kReverse, &s->reverse},
                      {kUnderline, &s->underline}};
    for (const auto& e : bits)
        if ((e.bit & mono_bits) && (a & e.bit) && (off || !(b & e.bit))) put(s, *e.on);
    if (s->colour) {
        unsigned abg = (a >> 8) & 7, afg = (a >> 12) & 7;
        // The off string resets the colours too, so after it both are sent even when they have not
        // changed.
        if (off || abg != ((b >> 8) & 7)) put(s, s->bg[abg]);
        if (off || afg != ((b >> 12) & 7)) put(s, s->fg[afg]);
    }
    if ((a & kLineDraw) && !(b & kLineDraw)) put(s, s->ld_on);
    s->term_attr = a;
}

// Moves the terminal cursor to (r, c): the unchanged cells between are
// sent again when that is shorter than a positioning.
void move_to(twscreen* s, int r, int c) {
    if (s->term_r == r && s->term_c == c) return;
    // With a positioning of 6 bytes, a gap of 5 cells is bridged by sending their characters
    // again, while a gap of 6 takes the positioning. This works only to the right within one row.
    if (s->term_r == r && s->term_c < c && c - s->term_c < s->cup_cost) {
        const tcell* row = s->phys + size_t(r) * size_t(s->cols);
        bool same = true;
        // The cells are compared through the physical image, which holds what the terminal shows
        // now. They must also have the attribute in force, or sending them again would change how
        // they look.
        for (int k = s->term_c; k < c && same; ++k) same = row[k].attr() == s->term_attr;
        if (same) {
            for (int k = s->term_c; k < c; ++k) put(s, char(row[k].ch));
            s->term_c = uint8_t(c);
            return;
        }
    }
    send_cup(s, r, c);
}

// Each of the three bits hides the cursor for its own reason. Code that clears one bit tests this
// before sending cur_on, so the cursor comes back only when no other reason remains.
bool cursor_visible(const twscreen* s) { return s->cursor == 0; }

// Puts the terminal cursor at the current window's cursor; a cursor off
// the screen is hidden.
void place_cursor(twscreen* s) {
    twin* w = s->current;
    if (!w || !w->shown) return;
    // After the last column is filled cur_c equals iw, which is no cell of the window, so the
    // cursor is shown on the last column instead.
    int c = w->cur_c < w->iw ? w->cur_c : w->iw - 1;
    int r = w->itop + w->cur_r, col = w->ileft + c;
    if (r >= 0 && r < s->rows && col >= 0 && col < s->cols) {
        move_to(s, r, col);
        if (s->cursor & kCurOffScreen) {
            s->cursor &= uint8_t(~kCurOffScreen);
            if (cursor_visible(s)) put(s, s->cur_on);
        }
    } else if (!(s->cursor & kCurOffScreen)) {
        if (cursor_visible(s)) put(s, s->cur_off);
        s->cursor |= kCurOffScreen;
    }
}

// Sends the cells of rows r0..r1, columns c0..c1 that differ from what the
// terminal shows (every cell when a repaint is forced).
void refresh(twscreen* s, int r0, int r1, int c0, int c1) {
    if (r0 < 0) r0 = 0;
    if (c0 < 0) c0 = 0;
    if (r1 >= s->rows) r1 = s->rows - 1;
    if (c1 >= s->cols) c1 = s->cols - 1;
    bool hidden = false;
    for (int r = r0; r <= r1; ++r) {
        tcell* v = s->virt + size_t(r) * size_t(s->cols);
        tcell* p = s->phys + size_t(r) * size_t(s->cols);
        for (int c = c0; c <= c1; ++c) {
            if (!s->force && v[c] == p[c]) continue;
            // The cursor is hidden at the first cell that differs, so a refresh that finds nothing
            // to send doesn't make it blink.
            if (!hidden && cursor_visible(s)) {
                put(s, s->cur_off);
                s->cursor |= kCurHiddenForRefresh;
                hidden = true;
            }
            // The move comes before the attribute change, so that move_to can still bridge a gap
            // whose cells have the attribute in force at this moment.
            move_to(s, r, c);
            if (v[c].attr() != s->term_attr) emit_attr(s, v[c].attr(), s->term_attr);
            put(s, char(v[c].ch));
            // The physical image is updated together with each cell sent. If the two drifted
            // apart, later refreshes would skip cells that the terminal shows wrongly.
            p[c] = v[c];
            // After the last column the terminal's cursor is not known.
            if (c + 1 >= s->cols) {
                s->term_r = s->term_c = kUnknown;
            } else {
                s->term_c = uint8_t(c + 1);
            }
        }
    }
    // The refresh bit is still set here if the cursor was hidden, so place_cursor moves it without
    // switching it on. The lines below then send cur_on once, unless place_cursor found the
    // position to be off the screen.
    if (!s->suppress_final) place_cursor(s);
    if (hidden) {
        s->cursor &= uint8_t(~kCurHiddenForRefresh);
        if (cursor_visible(s)) put(s, s->cur_on);
    }
}

void refresh_all(twscreen* s) { refresh(s, 0, s->rows - 1, 0, s->cols - 1); }

void refresh_window(twscreen* s, const twin* w) { refresh(s, w->top, w->bottom, w->left, w->right); }

void refresh_interior(twscreen* s, const twin* w) {
    refresh(s, w->itop, w->itop + w->ih - 1, w->ileft, w->ileft + w->iw - 1);
}

// There is no range check: the caller must have clipped r and c to the screen. On an 80-column
// screen, (2, 5) is cell 2 * 80 + 5 = 165.
tcell& at(twscreen* s, int r, int c) { return s->virt[size_t(r) * size_t(s->cols) + size_t(c)]; }

// ---- attributes ------------------------------------------------------------

// Applies SGR code to attribute a; false for a code the screen does not handle.
bool modify_attr(const twscreen* s, uint32_t& a, int code) {
    // A monochrome screen has no colour codes, so 30-37 and 40-47 are refused here. Code 0 clears
    // the line-drawing bit as well as the visible attributes.
    if (!s->colour) {
        switch (code) {
        case 0: a = 0; return true;
        case 1: a |= kBold; return true;
        case 4: a |= kUnderline; return true;
        case 5: case 6: a |= kBlink; return true;
        case 7: a |= kReverse; return true;
        case 22: a &= ~kBold; return true;
        case 24: a &= ~kUnderline; return true;
        case 25: case 26: a &= ~kBlink; return true;
        case 27: a &= ~kReverse; return true;
        default: return false;
        }
    }
    switch (code) {
    case 0: a = kColourBase; return true;
    case 1: a |= kBold; return true;
    case 5: case 6: a |= kBlink; return true;
    // A colour screen has no reverse bit in use; foreground and background are swapped instead.
    // 0x7000 becomes 0x0700, and a second code 7 swaps them back. Code 27 is not handled here and
    // returns false.
    case 7: {
        uint32_t fg = (a >> 12) & 0xF, bg = (a >> 8) & 0xF;
        a = (a & 0xFF) | (fg << 8) | (bg << 12);
        return true;
    }
    case 22: a &= ~kBold; return true;
    case 25: case 26: a &= ~kBlink; return true;
    default: break;
    }
    // The four bits of the old colour are cleared before the new one goes in. Code 31 turns 0x7000
    // into 0x1000, and code 44 below turns 0x7000 into 0x7400; the bold and blink bits stay.
    if (code >= 30 && code <= 37) {
        a = (a & ~0xF000u) | (uint32_t(code - 30) << 12);
        return true;
    }
    if (code >= 40 && code <= 47) {
        a = (a & ~0x0F00u) | (uint32_t(code - 40) << 8);
        return true;
    }
    return false;
}

// ---- arguments -------------------------------------------------------------

int32_t arg_int(const mval* a, int n, int i, int32_t missing = 0) {
    // Most callers leave missing at 0, so an omitted argument and an explicit 0 mean the same to
    // them.
    if (i >= n) return missing;
    // The conversion works on a copy, because the caller's argument is const and must keep its
    // type and value.
    mval t = a[i];
    if (t.type != MV_INT && t.type != MV_DEC && t.type != MV_STR) return missing;
    char* keep = stap;
    val_to_int(&t);
    stap = keep;
    return t.u.i;
}

// The argument as text, copied to buf (at most cap bytes); its length.
size_t arg_text(const mval* a, int n, int i, char* buf, size_t cap) {
    if (i >= n) return 0;
    mval t = a[i];
    if (t.type != MV_INT && t.type != MV_DEC && t.type != MV_STR) return 0;
    char* keep = stap;
    val_to_str(&t);
    size_t len = t.len < cap ? t.len : cap;
    // The bytes are copied before the string stack pointer is put back, because the converted text
    // may lie in the part that is given up. No terminating NUL is added; the returned length is
    // what counts.
    std::memcpy(buf, t.str, len);
    stap = keep;
    return len;
}

// ---- windows ------------------------------------------------------------------

void sync_xy(twscreen* s) {
    devrec* d = s->dev;
    if (twin* w = s->current) {
        // The cursor is cut to 0-255 before it is stored. When no window is current, $X and $Y
        // keep their old values.
        d->x = uint16_t(w->cur_c < 0 ? 0 : w->cur_c > 255 ? 255 : w->cur_c);
        d->y = uint16_t(w->cur_r < 0 ? 0 : w->cur_r > 255 ? 255 : w->cur_r);
    }
}

twin* find(twscreen* s, int32_t n) {
    for (twin* w = s->list; w; w = w->next)
        if (w->number == n) return w;
    return nullptr;
}

twin* new_window(twscreen* s, int32_t n, int r, int c, int h, int wd, bool framed) {
    // The window is neither linked into the list nor given a rectangle here. Until place() has
    // succeeded, only the req_ fields describe its position and size.
    auto* w = static_cast<twin*>(tw_alloc(s, sizeof(twin)));
    w->screen = s;
    w->number = n;
    w->frame = framed ? &s->framed : &s->plain;
    w->req_r = r;
    w->req_c = c;
    w->req_h = h;
    w->req_w = wd;
    w->attr = s->base_attr;
    w->mode = kInitialMode;
    w->scroll = kScrollOn;
    // For a framed window this includes the line-drawing bit, without which the frame characters
    // would be sent as ordinary text.
    w->border_attr = w->frame->attr;
    w->title_attr = s->base_attr;
    w->blank_attr = s->base_attr;
    w->saved_attr = s->base_attr;
    return w;
}

// The rectangle of w at (r, c) clipped to the screen, with its interior;
// false when the interior would be empty.
bool place(const twscreen* s, twin* w, int r, int c) {
    // w is changed only once the interior is known not to be empty. Only the bottom and right are
    // clipped, so the caller must pass r and c that are not negative.
    int top = r, left = c;
    int bottom = r + w->req_h - 1, right = c + w->req_w - 1;
    if (bottom >= s->rows) bottom = s->rows - 1;
    if (right >= s->cols) right = s->cols - 1;
    int m = w->frame->framed ? 1 : 0;
    // A framed window of 10 rows asked for at row 20 of a 24-row screen gets bottom 29 cut to 23.
    // That leaves 4 outer rows and, less the two frame rows, an interior of 2.
    int ih = bottom - top + 1 - 2 * m, iw = right - left + 1 - 2 * m;
    if (ih < 1 || iw < 1) return false;
    w->top = top;
    w->bottom = bottom;
    w->left = left;
    w->right = right;
    w->itop = top + m;
    w->ileft = left + m;
    w->ih = ih;
    w->iw = iw;
    // A smaller interior pulls the cursor back inside, so later writes can use it as an index
    // without another check.
    if (w->cur_r >= ih) w->cur_r = ih - 1;
    if (w->cur_c >= iw) w->cur_c = iw - 1;
    return true;
}

int outer_h(const twin* w) { return w->bottom - w->top + 1; }
int outer_w(const twin* w) { return w->right - w->left + 1; }

// Copies the cells of w's outer rectangle into buf (h x wd) or back.
void copy_out(twscreen* s, const twin* w, tcell* buf) {
    for (int r = 0; r < outer_h(w); ++r)
        std::memcpy(buf + size_t(r) * size_t(outer_w(w)), &at(s, w->top + r, w->left),
                    sizeof(tcell) * size_t(outer_w(w)));
}
void copy_in(twscreen* s, const twin* w, const tcell* buf) {
    for (int r = 0; r < outer_h(w); ++r)
        std::memcpy(&at(s, w->top + r, w->left), buf + size_t(r) * size_t(outer_w(w)),
                    sizeof(tcell) * size_t(outer_w(w)));
}
// Pastes a saved h x wd block at w's top left, as much as fits.
void paste(twscreen* s, const twin* w, const tcell* buf, int h, int wd) {
    // The saved block may be larger or smaller than the window now. Its rows are found by its own
    // width wd, not by the window's; using the window's width would skew the text.
    int rows = h < outer_h(w) ? h : outer_h(w), cols = wd < outer_w(w) ? wd : outer_w(w);
    for (int r = 0; r < rows; ++r)
        std::memcpy(&at(s, w->top + r, w->left), buf + size_t(r) * size_t(wd), sizeof(tcell) * size_t(cols));
}

void fill(twscreen* s, int r0, int r1, int c0, int c1, uint32_t attr) {
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) at(s, r, c).set(' ', attr);
}

// Draws the frame and the title of a framed window.
void draw_frame(twscreen* s, const twin* w) {
    const frame_desc* f = w->frame;
    if (!f->framed) return;
    const uint32_t a = w->border_attr;
    // The edges stop short of the corners, which are set separately below. The whole edge is drawn
    // again before the title, so a shorter title leaves nothing of a longer one behind.
    for (int c = w->left + 1; c < w->right; ++c) {
        at(s, w->top, c).set(uint8_t(f->ch[0]), a);
        at(s, w->bottom, c).set(uint8_t(f->ch[0]), a);
    }
    for (int r = w->top + 1; r < w->bottom; ++r) {
        at(s, r, w->left).set(uint8_t(f->ch[1]), a);
        at(s, r, w->right).set(uint8_t(f->ch[1]), a);
    }
    at(s, w->top, w->left).set(uint8_t(f->ch[2]), a);
    at(s, w->top, w->right).set(uint8_t(f->ch[3]), a);
    at(s, w->bottom, w->left).set(uint8_t(f->ch[4]), a);
    at(s, w->bottom, w->right).set(uint8_t(f->ch[5]), a);
    if (!w->title_place || !w->title_len) return;
    int width = outer_w(w);
    int len = w->title_len;
    // The title must leave the corners and some of the edge free. In a window 20 wide, a title of
    // 6 starts at column 2 when left, 7 when centred and 12 when right. A window 3 wide has no
    // room and shows none.
    if (len > width - 3) len = width - 3;
    if (len <= 0) return;
    int place = (w->title_place - 1) % 3;
    int row = w->title_place <= 3 ? w->top : w->bottom;
    int col = place == 0 ? 2 : place == 1 ? (width - len) / 2 : width - 2 - len;
    for (int i = 0; i < len; ++i) at(s, row, w->left + col + i).set(uint8_t(w->title[i]), w->title_attr);
}

// Shows a hidden window: saves what is under it, blanks it, puts back the
// contents it had when it was taken off, draws the frame and refreshes.
int show(twscreen* s, twin* w) {
    // The placing is tried on a copy and the backing store is allocated before *w is replaced, so
    // a bad position or a full partition leaves the window hidden and unchanged.
    twin probe = *w;
    if (!place(s, &probe, w->req_r, w->req_c)) return kTwBadArg;
    tcell* backing = cells_alloc(s, outer_h(&probe), outer_w(&probe));
    *w = probe;
    w->backing = backing;
    // What lies under the window must be saved before fill() overwrites it. The cells come from
    // the virtual image, so changes not yet sent to the terminal are saved too.
    copy_out(s, w, w->backing);
    fill(s, w->top, w->bottom, w->left, w->right, w->blank_attr);
    // The saved block is the outer rectangle and contains the old frame; draw_frame below replaces
    // it, so border or title changes made meanwhile take effect.
    if (w->work) {
        paste(s, w, w->work, w->work_h, w->work_w);
        cells_free(s, w->work, w->work_h, w->work_w);
    }
    draw_frame(s, w);
    w->shown = true;
    w->displayed = true;
    ++s->shows;
    refresh_window(s, w);
    return kTwOk;
}

// Takes a shown window off the screen: its backing store goes back.
void take_off(twscreen* s, twin* w) {
    // Changes only the virtual image; the caller has to refresh the rectangle. The copy and the
    // release both use the window's current rectangle, so this must come before the window gets a
    // new one.
    copy_in(s, w, w->backing);
    cells_free(s, w->backing, outer_h(w), outer_w(w));
    w->shown = false;
    w->displayed = false;
}

// The shown window with the highest stacking number, or null.
twin* topmost(twscreen* s) {
    twin* best = nullptr;
    for (twin* w = s->list; w; w = w->next)
        if (w->shown && (!best || w->stack > best->stack)) best = w;
    return best;
}

// ---- writing into a window --------------------------------------------------

struct changed {
    // The bounds start inverted, so the first add() sets all four. An r1 still at -1 tells
    // show_changes that no cell was written.
    int r0 = 1 << 20, r1 = -1, c0 = 1 << 20, c1 = -1;
    bool all = false;
    void add(int r, int c) {
        if (r < r0) r0 = r;
        if (r > r1) r1 = r;
        if (c < c0) c0 = c;
        if (c > c1) c1 = c;
    }
};

// Rows first..last of the interior move by n (up when n > 0); the rows
// left empty are blanked.
void shift_rows(twscreen* s, twin* w, int first, int last, int n) {
    const size_t width = sizeof(tcell) * size_t(w->iw);
    if (n > 0) {
        // Each row is read before it is overwritten, so moving up runs from the top and moving
        // down, below, from the bottom. The other order would copy one row over and over.
        for (int r = first; r + n <= last; ++r)
            std::memcpy(&at(s, w->itop + r, w->ileft), &at(s, w->itop + r + n, w->ileft), width);
        // With rows 0-9 and n = 3, rows 3-9 move to 0-6 and rows 7-9 are blanked. When n exceeds
        // the number of rows, from is held at first and all of them are blanked.
        int from = last - n + 1 < first ? first : last - n + 1;
        fill(s, w->itop + from, w->itop + last, w->ileft, w->ileft + w->iw - 1, w->blank_attr);
    } else {
        n = -n;
        for (int r = last; r - n >= first; --r)
            std::memcpy(&at(s, w->itop + r, w->ileft), &at(s, w->itop + r - n, w->ileft), width);
        // The mirror case: with rows 0-9 moving down by 3, rows 0-6 go to 3-9 and rows 0-2 are
        // blanked.
        int to = first + n - 1 > last ? last : first + n - 1;
        fill(s, w->itop + first, w->itop + to, w->ileft, w->ileft + w->iw - 1, w->blank_attr);
    }
}

// A line end in window w; false when the window is full and text stops.
bool line_end(twscreen* s, twin* w, changed& ch) {
    // The column goes back to 0 even when the window turns out to be full.
    w->cur_c = 0;
    if (w->cur_r + 1 < w->ih) {
        ++w->cur_r;
        return true;
    }
    if (w->scroll != kScrollOn) {
        w->full = true;
        return false;
    }
    // The cursor stays on the last row, which is now blank. Cells recorded in ch before this have
    // moved, so the whole interior is marked for refresh instead.
    shift_rows(s, w, 0, w->ih - 1, 1);
    ch.all = true;
    return true;
}

void put_char(twscreen* s, twin* w, uint8_t c, uint32_t attr, changed& ch) {
    if (w->full) return;
    // The line end is put off until a character arrives that needs it. Filling the bottom right
    // cell therefore doesn't scroll the window; the next character does, if wrapping is on.
    if (w->cur_c >= w->iw) {
        if (w->mode & kNoWrap) return;  // the rest of the line is dropped
        if (!line_end(s, w, ch)) return;
    }
    at(s, w->itop + w->cur_r, w->ileft + w->cur_c).set(c, attr);
    ch.add(w->itop + w->cur_r, w->ileft + w->cur_c);
    if (!(w->mode & kNoAdvance)) ++w->cur_c;
}

// Sends what a write changed, when the window is displayed.
void show_changes(twscreen* s, twin* w, const changed& ch, bool final_cursor) {
    // The virtual image already holds the change, so a window that is not displayed loses nothing;
    // a later refresh of its cells sends them.
    if (!w->displayed) return;
    s->suppress_final = !final_cursor;
    if (ch.all)
        refresh_interior(s, w);
    else if (ch.r1 >= 0)
        refresh(s, ch.r0, ch.r1, ch.c0, ch.c1);
    else if (final_cursor)
        place_cursor(s);
    s->suppress_final = false;
}

// Escape-skip states.
enum : uint8_t { kEscNone, kEscStart, kEscParam, kEscCsi, kEscInter };

// Places text in the current window; escape sequences are skipped, BEL is
// passed to the terminal.
void write_text(twscreen* s, const char* p, size_t n) {
    twin* w = s->current;
    if (!w || !w->shown) return;
    changed ch;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = uint8_t(p[i]);
        switch (w->esc) {
        // The state is kept in the window, so a sequence may be split over several writes. For ESC
        // [ 3 1 m, the ESC gives kEscStart, the bracket kEscCsi, the two digits are skipped and
        // the m ends it; the cursor doesn't move.
        case kEscStart:
            if (c == ';' || c == '?') {
                w->esc = kEscParam;
            } else if (c == 'O' || c == '[') {
                w->esc = kEscCsi;
            } else if (c >= 32 && c <= 47) {
                w->esc = kEscInter;
            } else {
                w->esc = kEscNone;
            }
            continue;
        case kEscParam:
            if (c >= 32 && c < 48) continue;
            w->esc = kEscNone;
            if (c >= 48) continue;
            break;
        case kEscCsi:
            if (c >= 32 && c < 64) continue;
            w->esc = kEscNone;
            if (c >= 64) continue;
            // A control character inside a sequence ends it and is then handled below as usual,
            // while a final character is swallowed with the sequence.
            break;
        case kEscInter:
            if (c >= 32 && c <= 47) continue;
            w->esc = kEscNone;
            if (c >= 32) continue;
            break;
        default: break;
        }
        // Outside the switch, so this ends the loop: a NUL stops the rest of the text, and what
        // was written before it is still shown.
        if (c == 0) break;
        if (c >= 32) {
            put_char(s, w, c, w->attr, ch);
            continue;
        }
        switch (c) {
        case 27: w->esc = kEscStart; break;
        // The bell goes into the buffer at once, ahead of the cells of this write, which are sent
        // at the end.
        case 7: put(s, char(7)); break;
        case 9: {
            if (w->full) break;
            if (w->cur_c >= w->iw && !(w->mode & kNoWrap) && !line_end(s, w, ch)) break;
            // Blanks are written up to the next multiple of 8: from column 13, k is 8 - 5 = 3 and
            // the cursor ends at 16. The loop stops at the right edge, so a tab doesn't run on
            // into the next line.
            int k = 8 - w->cur_c % 8;
            for (int j = 0; j < k && w->cur_c < w->iw; ++j) put_char(s, w, ' ', w->attr, ch);
            break;
        }
        case 10:
            // A line feed alone also returns to column 0, through line_end; a carriage return has
            // no effect.
            if (!w->full) line_end(s, w, ch);
            break;
        default: break;  // CR and the other control characters
        }
    }
    show_changes(s, w, ch, !(w->mode & kNoFinalCursor));
}

// Erases part of the interior: m 0 cursor to end, 1 start to cursor,
// 2 all; line only within the cursor's line.
void erase(twscreen* s, twin* w, int m, bool line) {
    int r0 = line ? w->cur_r : 0, r1 = line ? w->cur_r : w->ih - 1;
    int last_c = w->iw - 1;
    // A cursor waiting past the last column counts as being on it, so an erase to the end of the
    // line still blanks one cell.
    int cc = w->cur_c < w->iw ? w->cur_c : last_c;
    for (int r = r0; r <= r1; ++r) {
        int c0 = 0, c1 = last_c;
        if (m == 0 && r == w->cur_r) c0 = cc;
        if (m == 0 && r < w->cur_r) continue;
        if (m == 1 && r == w->cur_r) c1 = cc;
        if (m == 1 && r > w->cur_r) continue;
        fill(s, w->itop + r, w->itop + r, w->ileft + c0, w->ileft + c1, w->blank_attr);
    }
    if (m == 1) w->mode |= kErasedToCursor;
    // Erasing lets a full window take text again. The cursor is not moved, and callers do the
    // refresh.
    w->full = false;
}

// ---- INIT and END -------------------------------------------------------------

// The decimal number an answer holds (0 when it holds none).
int number_of(const tstr& t) {
    int v = 0;
    for (int i = 0; i < t.len; ++i) {
        // Any character other than a digit makes the answer 0, which screen_init refuses as a
        // size. The limit on v keeps the multiplication far from overflow.
        if (t.s[i] < '0' || t.s[i] > '9' || v > 10000) return 0;
        v = v * 10 + (t.s[i] - '0');
    }
    return v;
}

int screen_init(devrec* d, const mval* a, int n) {
    char name[40];
    size_t len = arg_text(a, n, 0, name, sizeof name);
    // The buffer is larger than the limit, so an overlong name is refused rather than cut down to
    // one that might match.
    if (len < 1 || len > 31) return kTwNoBuilder;
    const mnemsp* space = mnem_find(name, len);
    seq_builder b = space ? mnem_builder(space) : nullptr;
    if (!b) return kTwNoBuilder;
    int32_t colour = arg_int(a, n, 1);
    if (colour != 0 && colour != 1) return kTwBadArg;
    tstr cup, num;
    if (!ask(b, twctl::CUP, {1, 1}, &cup) || cup.len > 20) return kTwNoCaps;
    int cols = 0, rows = 0;
    if (ask(b, twctl::Q_NC, {0}, &num)) cols = number_of(num);
    if (ask(b, twctl::Q_NC, {4}, &num)) rows = number_of(num);
    // Rows and columns are kept in single bytes, with 255 reserved for an unknown position. Up to
    // here nothing has been changed, so these refusals leave a screen already open on the device
    // in place.
    if (cols <= 0 || rows <= 0 || cols > 255 || rows > 255) return kTwNoCaps;

    // A screen already open on the device is replaced.
    if (twscreen* old = screen_of(d)) {
        // The table entry goes before the memory it points to. The old screen is dropped without
        // restoring the terminal, since the new one sets up its own images.
        detach(d);
        screen_free(old);
    }
    auto* s = static_cast<twscreen*>(part_current ? part_alloc(sizeof(twscreen), part_current)
                                                  : part_alloc(sizeof(twscreen)));
    if (!s) err_raise(err::PGMOV_6_1, long(sizeof(twscreen)));
    std::memset(static_cast<void*>(s), 0, sizeof(twscreen));
    // The account is remembered so that each later allocation and release for this screen is
    // charged to the same one, whichever is current by then.
    s->account = part_current;
    s->dev = d;
    s->builder = b;
    s->over_x364 = std::strcmp(mnem_name(space), "X3.64-1979") == 0;
    s->cols = cols;
    s->rows = rows;
    s->cup_cost = cup.len;
    try {
        ask(b, twctl::SGR, {7}, &s->reverse);
        ask(b, twctl::SGR, {1}, &s->bold);
        ask(b, twctl::SGR, {4}, &s->underline);
        ask(b, twctl::SGR, {5}, &s->blink);
        ask(b, twctl::SGR, {0}, &s->off);
        ask(b, twctl::Q_DR, {1}, &s->ld_on);
        ask(b, twctl::Q_DR, {0}, &s->ld_off);
        // When colour is asked for but the builder has no answer for code 30, the screen stays
        // monochrome instead of failing.
        if (colour == 1 && ask(b, twctl::SGR, {30}, &s->fg[0])) {
            s->colour = true;
            for (int i = 0; i < 8; ++i) {
                ask(b, twctl::SGR, {30 + i}, &s->fg[i]);
                ask(b, twctl::SGR, {40 + i}, &s->bg[i]);
            }
        }
        ask(b, twctl::ED, {2}, &s->clear);
        ask(b, twctl::Q_SM, {25}, &s->cur_on);
        ask(b, twctl::Q_RM, {25}, &s->cur_off);
        for (int p = 2; p <= 12; ++p) {
            tstr t;
            // A line-drawing character the builder can't supply becomes a blank, so frames keep
            // their shape even without it.
            s->ld_chars[p] = ask(b, twctl::Q_DR, {p}, &t) ? t.s[0] : ' ';
        }
        s->base_attr = s->colour ? kColourBase : 0;
        s->plain.attr = s->base_attr;
        s->framed.attr = kLineDraw | s->base_attr;
        s->framed.framed = true;
        for (int i = 0; i < 6; ++i) s->framed.ch[i] = s->ld_chars[2 + i];

        s->virt = cells_alloc(s, rows, cols);
        s->phys = cells_alloc(s, rows, cols);
        for (int i = 0; i < rows * cols; ++i) s->virt[i].set(' ', s->base_attr);
        s->term_r = s->term_c = kUnknown;
        if (s->clear.len) {
            put(s, s->clear);
            // After the clear the terminal is taken to show blanks everywhere, so both images are
            // made equal and the first refresh sends only real text.
            std::memcpy(s->phys, s->virt, sizeof(tcell) * size_t(rows) * size_t(cols));
        }
        // Otherwise the physical image holds NULs: the first refresh sends every cell.

        s->base = new_window(s, -1, 0, 0, rows, cols, false);
        place(s, s->base, 0, 0);
        s->base->shown = s->base->displayed = true;
        twin* w0 = new_window(s, 0, 0, 0, rows, cols, false);
        place(s, w0, 0, 0);
        // Window 0 gets a blank backing store of full size, so that it can be closed, moved or
        // taken off like the other windows.
        w0->backing = cells_alloc(s, rows, cols);
        copy_out(s, w0, w0->backing);
        w0->shown = w0->displayed = true;
        w0->stack = 1;
        s->stack_counter = 1;
        s->shows = 1;
        s->list = w0;
        s->current = w0;
    } catch (...) {
        // Bytes built so far belong to a screen that won't exist, and they are discarded with it.
        s->out_len = 0;
        screen_free(s);
        throw;
    }
    // The screen is entered in the table only when complete, so a failure above leaves the device
    // without a screen rather than with a partial one.
    attach(d, s);
    put(s, s->cur_on);
    place_cursor(s);
    return kTwOk;
}

// Restores the terminal and frees the screen.
void screen_end(twscreen* s) {
    devrec* d = s->dev;
    move_to(s, s->rows - 1, 0);
    if (s->term_attr != s->base_attr) emit_attr(s, s->base_attr, s->term_attr);
    // Sent whatever the cursor bits say, so a cursor the program had hidden is visible again once
    // the screen is gone.
    put(s, s->cur_on);
    // The buffer is part of the screen, so it must be sent before screen_free. d was fetched at
    // the start because s can't be used after that.
    flush(s);
    d->x = 0;
    d->y = uint16_t(s->rows - 1);
    detach(d);
    screen_free(s);
}

// ---- the operations ---------------------------------------------------------

int op_wopen(twscreen* s, const mval* a, int n) {
    int32_t num = arg_int(a, n, 0);
    // Window 0 belongs to INIT and can't be opened here; a missing number also arrives as 0.
    if (num < 1) return kTwNoWindow;
    if (find(s, num)) return kTwExists;
    int32_t r = arg_int(a, n, 1), c = arg_int(a, n, 2), h = arg_int(a, n, 3), wd = arg_int(a, n, 4);
    char type[4];
    size_t tl = arg_text(a, n, 5, type, sizeof type);
    bool framed;
    if (tl == 1 && (type[0] == 'F' || type[0] == 'f'))
        framed = true;
    else if (tl == 0 || (tl == 1 && type[0] == ' '))
        framed = false;
    else
        return kTwBadArg;
    if (r < 0 || c < 0 || r >= s->rows || c >= s->cols || h < 1 || wd < 1) return kTwBadArg;
    // A frame takes two rows and two columns, so 3 by 3 is the smallest size that leaves an
    // interior cell.
    if (framed && (h < 3 || wd < 3)) return kTwBadArg;
    if (h > 255) h = 255;
    if (wd > 255) wd = 255;
    twin* w = new_window(s, num, r, c, h, wd, framed);
    // The window is only linked in: it is hidden and not current until WUSE names it, and it holds
    // no cells yet.
    w->next = s->list;
    s->list = w;
    return kTwOk;
}

int op_wuse(twscreen* s, const mval* a, int n) {
    twin* w = find(s, arg_int(a, n, 0));
    if (!w) return kTwNoWindow;
    if (!w->shown) {
        // Current first, so that the refresh leaves the cursor in it.
        twin* was = s->current;
        s->current = w;
        int st = show(s, w);
        if (st) {
            // A window that can't be placed must not stay current, so the earlier one is put back
            // before the error is returned.
            s->current = was;
            return st;
        }
        // Stacking numbers are given only when a window is shown. Using one that is already shown
        // makes it current without raising or redrawing it.
        w->stack = ++s->stack_counter;
    }
    s->current = w;
    place_cursor(s);
    return kTwOk;
}

int op_wclose(twscreen* s, const mval* a, int n) {
    twin* w = find(s, arg_int(a, n, 0));
    if (!w) return kTwNoWindow;
    for (twin** p = &s->list; *p; p = &(*p)->next)
        if (*p == w) {
            *p = w->next;
            break;
        }
    // The next current window is chosen first, so that the refresh leaves
    // the cursor in it.
    if (s->current == w) s->current = topmost(s);
    if (w->shown) {
        // The rectangle is noted, the cells beneath go back into the virtual image, and then the
        // refresh sends the difference. If no other shown window is left, current is null and
        // operations that need one return kTwNoWindow.
        int t = w->top, b = w->bottom, l = w->left, r = w->right;
        take_off(s, w);
        refresh(s, t, b, l, r);
    }
    window_free(s, w);
    return kTwOk;
}

int op_wmove(twscreen* s, twin* w, const mval* a, int n) {
    int32_t r = arg_int(a, n, 0), c = arg_int(a, n, 1);
    if (r < 0 || c < 0 || r >= s->rows || c >= s->cols) return kTwBadArg;
    // The new place is checked on a copy, and both blocks are allocated before the window is
    // touched. A bad position or a full partition therefore leaves it where it was.
    twin probe = *w;
    if (!place(s, &probe, r, c)) return kTwBadArg;
    int oh = outer_h(w), ow = outer_w(w);
    tcell* contents = cells_alloc(s, oh, ow);
    tcell* backing = nullptr;
    try {
        backing = cells_alloc(s, outer_h(&probe), outer_w(&probe));
    } catch (...) {
        cells_free(s, contents, oh, ow);
        throw;
    }
    // The old edges are kept because *w is about to be replaced, and the refresh at the end needs
    // them.
    const int t0 = w->top, b0 = w->bottom, l0 = w->left, r0 = w->right;
    // The contents are saved before take_off overwrites them with the cells beneath.
    copy_out(s, w, contents);
    take_off(s, w);
    probe.backing = nullptr;
    probe.shown = true;
    probe.displayed = w->displayed;
    *w = probe;
    w->req_r = r;
    w->req_c = c;
    w->backing = backing;
    // By now the old image of the window is gone, so the new backing store gets what really lies
    // beneath, even where the old and new places overlap.
    copy_out(s, w, w->backing);
    fill(s, w->top, w->bottom, w->left, w->right, w->blank_attr);
    paste(s, w, contents, oh, ow);
    cells_free(s, contents, oh, ow);
    draw_frame(s, w);
    if (w->displayed) {
        // One refresh covers both places: moving rows 2-6 to 4-8 refreshes rows 2-8. Cells that
        // end up the same are not sent.
        refresh(s, t0 < w->top ? t0 : w->top, b0 > w->bottom ? b0 : w->bottom,
                l0 < w->left ? l0 : w->left, r0 > w->right ? r0 : w->right);
    }
    return kTwOk;
}

int op_wundsp(twscreen* s, twin* w) {
    // An earlier saved block is freed by its own size, which may differ from the window's present
    // one.
    if (w->work) cells_free(s, w->work, w->work_h, w->work_w);
    w->work = cells_alloc(s, outer_h(w), outer_w(w));
    w->work_h = outer_h(w);
    w->work_w = outer_w(w);
    copy_out(s, w, w->work);
    w->stack = w->number == 0 ? 1 : 0;
    // Right after INIT shows is 1 and just window 0 has been on the screen; its contents are saved
    // but it stays. Once another window has been shown, the current one is really taken off.
    if (s->shows > 1) {
        int t = w->top, b = w->bottom, l = w->left, r = w->right;
        take_off(s, w);
        s->current = topmost(s);
        refresh(s, t, b, l, r);
        place_cursor(s);
    }
    return kTwOk;
}

int op_cup(twscreen* s, twin* w, const mval* a, int n) {
    // Positions count from 1 unless ZXYMODE has set the zero-based flag. Arguments 5 and 10 give
    // row 4 and column 9, or 5 and 10 when zero-based.
    int off = (s->flags & kZeroBased) ? 0 : 1;
    int32_t r = n >= 1 ? arg_int(a, n, 0) - off : 0;
    int32_t c = n >= 2 ? arg_int(a, n, 1) - off : 0;
    // Values below the first row or column are pulled up to it, while those beyond the interior
    // are refused and leave the cursor alone.
    if (r < 0) r = 0;
    if (c < 0) c = 0;
    if (r >= w->ih || c >= w->iw) return kTwBadArg;
    w->cur_r = r;
    w->cur_c = c;
    w->full = false;
    place_cursor(s);
    return kTwOk;
}

int op_erase(twscreen* s, twin* w, const mval* a, int n, bool line, bool at_once) {
    int32_t m = arg_int(a, n, 0);
    if (m < 0 || m > 2) return kTwBadArg;
    erase(s, w, m, line);
    // ED and EL pass at_once and are sent even for a window that is not displayed; WCMD and WCML
    // then change just the virtual image.
    if (at_once || w->displayed) refresh_interior(s, w);
    return kTwOk;
}

int op_dr(twscreen* s, twin* w, const mval* a, int n) {
    int32_t p = arg_int(a, n, 0);
    if (p < 0 || p > 12) return kTwBadArg;
    if (p == 0) {
        w->attr &= ~kLineDraw;
        return kTwOk;
    }
    if (p == 1) {
        w->attr |= kLineDraw;
        return kTwOk;
    }
    int32_t k = arg_int(a, n, 1);
    if (k < 1) k = 1;
    // The count is held to the number of cells on the screen, so a huge argument can't keep the
    // loop running.
    if (k > s->rows * s->cols) k = s->rows * s->cols;
    changed ch;
    // The line-drawing bit is added for these characters alone; the window's own attribute stays
    // as it was for the text that follows.
    for (int i = 0; i < k; ++i) put_char(s, w, uint8_t(s->ld_chars[p]), w->attr | kLineDraw, ch);
    show_changes(s, w, ch, !(w->mode & kNoFinalCursor));
    return kTwOk;
}

void redraw_frame(twscreen* s, twin* w) {
    // A hidden window has no valid rectangle to draw in; show() draws its frame with the new
    // settings later.
    if (!w->shown) return;
    draw_frame(s, w);
    if (w->displayed) refresh_window(s, w);
}

int op_wt(twscreen* s, twin* w, const mval* a, int n) {
    int32_t edge = arg_int(a, n, 1), where = arg_int(a, n, 2);
    if (edge < 0 || edge > 1 || where < 0 || where > 2) return kTwBadArg;
    char text[256];
    size_t len = arg_text(a, n, 0, text, sizeof text);
    char* copy = nullptr;
    if (len) {
        // The new text is allocated before the old title is freed, so a full partition leaves the
        // old title whole.
        copy = static_cast<char*>(tw_alloc(s, len));
        std::memcpy(copy, text, len);
    }
    if (w->title) tw_free(s, w->title, w->title_len ? w->title_len : 1);
    w->title = copy;
    w->title_len = uint16_t(len);
    // Edge 0 or 1 and position 0-2 become 1-6: edge 1 with position 2 gives 1 + 2 + 3 = 6, the
    // bottom right. An empty text gives 0 and removes the title.
    w->title_place = uint8_t(len ? 1 + where + 3 * edge : 0);
    redraw_frame(s, w);
    return kTwOk;
}

int op_attr(twscreen* s, twin* w, int k, const mval* a, int n) {
    int32_t code = arg_int(a, n, 0);
    switch (k) {
    case twctl::SGR: return modify_attr(s, w->attr, code) ? kTwOk : kTwBadArg;
    case twctl::WBSGR: {
        uint32_t v = w->border_attr;
        // Code 0 restores the frame's own attribute. Going through modify_attr would clear the
        // line-drawing bit as well, and the frame would turn into ordinary characters.
        if (code == 0)
            v = w->frame->attr;
        else if (!modify_attr(s, v, code))
            return kTwBadArg;
        w->border_attr = v;
        redraw_frame(s, w);
        return kTwOk;
    }
    case twctl::WTSGR:
        if (!modify_attr(s, w->title_attr, code)) return kTwBadArg;
        redraw_frame(s, w);
        return kTwOk;
    default:  // WDSGR
        // Takes effect on cells blanked from now on; those already blank keep their attribute.
        return modify_attr(s, w->blank_attr, code) ? kTwOk : kTwBadArg;
    }
}

int op_wcsgr(twscreen* s, twin* w, const mval* a, int n) {
    int32_t code = arg_int(a, n, 0);
    int32_t area = n >= 2 ? arg_int(a, n, 1) : 4;
    if (area < 0 || area > 6) return kTwBadArg;
    // The code is tried on a dummy first, so an unsupported one is refused before any cell has
    // changed. Whether it is accepted depends on the code and the kind of screen, not on the
    // attribute.
    uint32_t probe = 0;
    if (!modify_attr(s, probe, code)) return kTwBadArg;
    int cr = w->cur_r, cc = w->cur_c < w->iw ? w->cur_c : w->iw - 1;
    auto in_area = [&](int r, int c) {
        switch (area) {
        case 0: return r == cr && c == cc;
        case 1: return r == cr && c >= cc;
        case 2: return r == cr;
        case 3: return r >= cr;
        case 4: return true;
        case 5: return c == cc && r >= cr;
        default: return c == cc;
        }
    };
    for (int r = 0; r < w->ih; ++r)
        for (int c = 0; c < w->iw; ++c) {
            if (!in_area(r, c)) continue;
            tcell& cell = at(s, w->itop + r, w->ileft + c);
            // The change is applied to each cell's own attribute, so cells with different
            // attributes stay different except in what the code sets.
            uint32_t v = cell.attr();
            modify_attr(s, v, code);
            cell.set(cell.ch, v);
        }
    if (w->displayed) refresh_interior(s, w);
    return kTwOk;
}

int op_cur(twscreen* s, twin* w, const mval* a, int n) {
    int32_t m = arg_int(a, n, 0);
    switch (m) {
    case 0:
        if (s->cursor & kCurHiddenByUser) {
            s->cursor &= uint8_t(~kCurHiddenByUser);
            if (cursor_visible(s)) put(s, s->cur_on);
        }
        return kTwOk;
    case 1:
        // The off string is sent before the bit is set, because afterwards the cursor would
        // already count as hidden.
        if (cursor_visible(s)) put(s, s->cur_off);
        s->cursor |= kCurHiddenByUser;
        return kTwOk;
    case 2:
        w->saved_r = w->cur_r;
        w->saved_c = w->cur_c;
        w->saved_attr = w->attr;
        return kTwOk;
    case 3:
        // The window may have become smaller through a move since the save, so the row is cut to
        // the interior. The column may equal iw, which restores a line that was waiting to wrap.
        w->cur_r = w->saved_r < w->ih ? w->saved_r : w->ih - 1;
        w->cur_c = w->saved_c <= w->iw ? w->saved_c : w->iw;
        w->attr = w->saved_attr;
        place_cursor(s);
        return kTwOk;
    case 4:
        // Sent as if the terminal showed every other attribute.
        emit_attr(s, w->attr, ~w->attr & 0xFFFF);
        return kTwOk;
    default: return kTwBadArg;
    }
}

int op_wgetcw(twscreen*, devrec* d, twin* w) {
    char text[16];
    int len = std::snprintf(text, sizeof text, "%d", int(w->number));
    std::memcpy(d->key, text, size_t(len));
    d->keylen = uint8_t(len);
    return kTwOk;
}

int op_refresh(twscreen* s) {
    s->force = true;
    // The first cell sent is virt[0], and claiming the opposite of each of its bits makes
    // emit_attr send its attribute in full. For 0x7000 the claim is 0x8FFF.
    s->term_attr = ~uint32_t(s->virt[0].attr()) & 0xFFFF;
    // With the position unknown, the first cell is preceded by a full positioning, whatever the
    // terminal did meanwhile.
    s->term_r = s->term_c = kUnknown;
    refresh_all(s);
    s->force = false;
    return kTwOk;
}

// What needs a current window, after the screen was found.
int run_op(twscreen* s, devrec* d, int k, const mval* a, int n) {
    // These operations work without a current window, so a window can still be opened or used
    // after all the others were closed.
    switch (k) {
    case twctl::WOPEN: return op_wopen(s, a, n);
    case twctl::WUSE: return op_wuse(s, a, n);
    case twctl::WCLOSE: return op_wclose(s, a, n);
    case twctl::WREFRESH: return op_refresh(s);
    case twctl::ZXYMODE:
        if (arg_int(a, n, 0) != 0)
            s->flags &= uint8_t(~kZeroBased);
        else
            s->flags |= kZeroBased;
        return kTwOk;
    default: break;
    }
    twin* w = s->current;
    if (!w) return kTwNoWindow;
    switch (k) {
    case twctl::WMOVE: return op_wmove(s, w, a, n);
    case twctl::WSCRON:
        w->displayed = true;
        s->base->displayed = true;
        refresh_all(s);
        return kTwOk;
    // Output goes on into the virtual image; WSCRON sets the flag again and refreshes the whole
    // screen.
    case twctl::WSCROFF: w->displayed = false; return kTwOk;
    case twctl::WDSP: refresh_all(s); return kTwOk;
    case twctl::WUNDSP: return op_wundsp(s, w);
    case twctl::CUP: return op_cup(s, w, a, n);
    case twctl::ED: return op_erase(s, w, a, n, false, true);
    case twctl::WCMD: return op_erase(s, w, a, n, false, false);
    case twctl::EL: return op_erase(s, w, a, n, true, true);
    case twctl::WCML: return op_erase(s, w, a, n, true, false);
    case twctl::SGR:
    case twctl::WBSGR:
    case twctl::WTSGR:
    case twctl::WDSGR: return op_attr(s, w, k, a, n);
    case twctl::WCSGR: return op_wcsgr(s, w, a, n);
    case twctl::Q_DR: return op_dr(s, w, a, n);
    case twctl::WT: return op_wt(s, w, a, n);
    case twctl::WWR: {
        int32_t v = arg_int(a, n, 0);
        if (v != 0 && v != 1) return kTwBadArg;
        if (v) w->mode &= uint8_t(~kNoWrap); else w->mode |= kNoWrap;
        return kTwOk;
    }
    case twctl::WSC: {
        int32_t v = arg_int(a, n, 0);
        if (v != 0 && v != 1) return kTwBadArg;
        // The argument works in reverse: 1 turns scrolling off and 0 turns it on. Clearing full
        // lets text in again under either setting.
        w->scroll = v ? 0 : kScrollOn;
        w->full = false;
        return kTwOk;
    }
    case twctl::WGETCW: return op_wgetcw(s, d, w);
    case twctl::CUR: return op_cur(s, w, a, n);
    default: return kTwBadArg;
    }
}

// Ends an operation: the bytes go to the terminal and $X/$Y follow the
// current window's cursor.
void finish(twscreen* s) {
    flush(s);
    sync_xy(s);
}


// Runs an operation and sends its bytes.  An M error inside it (the
// partition is full) still sends what was built, so that the physical
// image stays what the terminal shows.
template <class F>
void guarded(twscreen* s, F f) {
    try {
        f();
    } catch (...) {
        try {
            flush(s);
        } catch (...) {
            // The send itself failed, so the bytes are dropped and nobody knows where the terminal
            // cursor stands. The first error is still the one passed on.
            s->out_len = 0;
            s->term_r = s->term_c = kUnknown;
        }
        throw;
    }
    flush(s);
}

}  // namespace

int twin_control(devrec* d, int k, const mval* a, int n) {
    if (k == twctl::WOTHO || k == twctl::WOTHOI) return -1;
    if (k == twctl::INIT) {
        int st = screen_init(d, a, n);
        // The screen is looked up after INIT because it did not exist before; on failure there may
        // be none to hold the status.
        if (twscreen* s = screen_of(d); s && st == kTwOk) {
            s->status = st;
            finish(s);
        }
        return st;
    }
    twscreen* s = screen_of(d);
    if (!s) return kTwNoScreen;
    s->status = kTwOk;
    if (k == twctl::END) {
        screen_end(s);
        // Returns at once because screen_end has freed s; it has also set $X and $Y.
        return kTwOk;
    }
    int st = kTwOk;
    guarded(s, [&] { st = run_op(s, d, k, a, n); });
    s->status = st;
    sync_xy(s);
    return st;
}

bool twin_over_x364(const devrec* d) {
    const twscreen* s = screen_of(d);
    return s && s->over_x364;
}

int twin_lines(devrec* d, bool insert, const mval* a, int n) {
    twscreen* s = screen_of(d);
    if (!s) return kTwNoScreen;
    s->status = kTwOk;
    twin* w = s->current;
    if (!w) return s->status = kTwNoWindow;
    int32_t k = arg_int(a, n, 0);
    if (k < 1) k = 1;
    // Only the rows from the cursor to the bottom can move: in an interior of 10 rows with the
    // cursor on row 7, at most 3.
    if (k > w->ih - w->cur_r) k = w->ih - w->cur_r;
    guarded(s, [&] {
        // A negative count moves the rows down, which opens blank lines at the cursor; a positive
        // one closes up over the deleted lines.
        shift_rows(s, w, w->cur_r, w->ih - 1, insert ? -k : k);
        w->full = false;
        if (w->displayed) refresh_interior(s, w);
    });
    sync_xy(s);
    return kTwOk;
}

void twin_cursor_lost(devrec* d) {
    // To be called when something else has moved the terminal's cursor. The next move then sends a
    // full positioning instead of relying on the old place.
    if (twscreen* s = screen_of(d)) s->term_r = s->term_c = kUnknown;
}

void twin_wstr(devrec* d, const char* p, size_t n) {
    twscreen* s = screen_of(d);
    if (!s) return;
    guarded(s, [&] { write_text(s, p, n); });
    sync_xy(s);
}

void twin_echo(devrec* d, const mval* v) {
    if (v->type == MV_INT) {
        // A number is echoed as the character with that code; control codes and values above 255
        // are ignored.
        if (v->u.i >= 32 && v->u.i <= 255) twin_wchar(d, v->u.i);
        return;
    }
    if (v->type == MV_STR) twin_wstr(d, v->str, v->len);
}

void twin_rubout(devrec* d, int count) {
    twscreen* s = screen_of(d);
    if (!s) return;
    twin* w = s->current;
    if (w && w->shown && count > 0) {
        guarded(s, [&] {
            changed ch;
            for (int i = 0; i < count; ++i) {
                // The cell before the cursor: the end of the line above
                // when the echo had wrapped.
                if (w->cur_c > 0) {
                    // A cursor waiting past the last column, at iw, steps back to iw - 1, which is
                    // the cell just typed.
                    --w->cur_c;
                } else if (w->cur_r > 0) {
                    --w->cur_r;
                    w->cur_c = w->iw - 1;
                } else {
                    // At the top left there is nothing before the cursor, so a count that is too
                    // large ends here.
                    break;
                }
                at(s, w->itop + w->cur_r, w->ileft + w->cur_c).set(' ', w->blank_attr);
                ch.add(w->itop + w->cur_r, w->ileft + w->cur_c);
            }
            w->full = false;
            // The cursor is placed whatever the window's mode says, because someone is typing
            // there.
            show_changes(s, w, ch, true);
        });
    }
    sync_xy(s);
}

void twin_fmt(devrec* d, int code) {
    twscreen* s = screen_of(d);
    if (!s) return;
    twin* w = s->current;
    if (w && w->shown) {
        guarded(s, [&] {
            if (code == 0) {
                write_text(s, "\n", 1);
            } else if (code == 1) {
                erase(s, w, 2, false);
                // The cursor goes home before the refresh, which ends by placing the terminal
                // cursor at it.
                w->cur_r = w->cur_c = 0;
                if (w->displayed) refresh_interior(s, w);
            }
        });
    }
    sync_xy(s);
}

void twin_wchar(devrec* d, int code) {
    char c = char(code & 0xFF);
    twin_wstr(d, &c, 1);
}

void twin_wtab(devrec* d, int column) {
    twscreen* s = screen_of(d);
    if (!s || !s->current || !s->current->shown) return;
    static const char spaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    twin* w = s->current;
    // Tabbing stops at the right edge. From column 0 to 100 in a wide enough window it writes 64
    // blanks and then 36; a target at or left of the cursor writes nothing.
    int target = column < w->iw ? column : w->iw;
    while (w->cur_c < target && !w->full) {
        int k = target - w->cur_c;
        if (k > 64) k = 64;
        int before = w->cur_c;
        twin_wstr(d, spaces, size_t(k));
        // Ends the loop when a round brings no progress, for example when the blanks are swallowed
        // by an escape sequence left open by an earlier write.
        if (s->current != w || w->cur_c <= before) break;
    }
    sync_xy(s);
}

bool twin_has_screen(const devrec* d) { return screen_of(d) != nullptr; }

bool twin_peek(const devrec* d, int row, int column, uint8_t* ch, uint16_t* attr) {
    twscreen* s = screen_of(d);
    if (!s || row < 0 || column < 0 || row >= s->rows || column >= s->cols) return false;
    // Read from the virtual image, so it may include changes that have not been sent to the
    // terminal.
    const tcell& c = at(s, row, column);
    *ch = c.ch;
    *attr = c.attr();
    return true;
}

void twin_close(devrec* d) {
    if (twscreen* s = screen_of(d)) screen_end(s);
}

}  // namespace zvk

// The terminal family's common entries: output with $X/$Y, the right
// margin and TAB expansion, new line and new page, the OPEN/USE
// parameters, and READ with echo, line editing, terminators and escape
// sequences, over a driver's low-level write (slot 11), read-character
// (slot 12) and purge (slot 13) entries.
#include <bitset>
#include <cstring>

#include "base/errors.h"
#include "devices/driver.h"
#include "devices/textwin.h"

namespace zvk {

// Output and input share one term_rec: its flags, margin, read count and terminator mask are set
// by term_setparms and consulted by later calls. Text written goes through term_write_string,
// which follows the cursor in $X/$Y while it hands whole runs to the driver; newline, new page and
// cursor addressing build on it or on the raw write. term_read sends plain devices to plain_read
// and gives the others a LineReader, which edits the caller's buffer until its done flag is set or
// input stops. The state bits carry the echo, an open backslash run and the interrupt between
// these steps.
term_settings term_sys;

namespace {

// A TAB expands to at most eight of these, since a tab stop is never further away than that.
constexpr char kSpaces[80] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr int kCtrlR = 18, kCtrlU = 21, kCtrlX = 24, kEsc = 27, kDel = 127;
// The longest line a READ may fill (kReadPromptLine), and a line's count
// when OPEN/USE set none.
constexpr int kLineCount = 256;
// A time-out in seconds as the milliseconds of the record: long ones are
// held to about 23 days so that the count cannot overflow.
int32_t timeout_ms(int timeout_s) {
    // Zero and negative values pass unchanged, because the readers tell them apart from a real
    // wait. The cap gives 2,000,000,000 ms, just under the 32-bit limit of 2,147,483,647.
    if (timeout_s <= 0) return timeout_s;
    return timeout_s > 2000000 ? 2000000000 : timeout_s * 1000;
}

void raw(devrec* d, const char* p, size_t n) {
    // Empty runs stop here, so callers can flush without first checking whether there is anything
    // to send.
    if (n) d->driver->raw_write(d, p, n);
}

const char* line_end(const term_rec* t, size_t* n) {
    *n = (t->flags & kTermCrOnly) ? 1 : 2;
    return "\r\n";
}

// The first test also keeps the shift below 32. A control character whose bit is set in the mask
// counts as one column on output and is plain text on input, so it neither edits nor ends a READ.
bool printable(int c) { return c >= 32 || (term_sys.printable >> c & 1u); }

// The next tab stop after x, lowered to a non-zero margin it passes.
int tab_target(const term_rec* t, int x) {
    // From column 5 the stop is 8, from column 8 it is 16; with a margin of 10, column 9 goes to
    // 10 instead of 16. When x is already past the margin the result can lie below x, so callers
    // compare before moving.
    int target = (x / 8 + 1) * 8;
    if (t->margin > 0 && target > t->margin) target = t->margin;
    return target;
}

}  // namespace

// This goes straight to the driver and sets the position itself, so it can be called in the middle
// of term_write_string without recursion. The row wraps from 255 to 0.
void term_newline(term_rec* t) {
    size_t n;
    const char* e = line_end(t, &n);
    raw(&t->head, e, n);
    t->head.x = 0;
    t->head.y = uint16_t((t->head.y + 1) & 0xFF);
}

// Output is written in runs: one low-level write per stretch between line
// breaks and TABs.
int term_write_string(devrec* d, const char* p, size_t n) {
    term_rec* t = as_term(d);
    t->oserr = 0;
    if (t->flags & kTermDiscard) return 0;
    // An interrupt noted before this write is forgotten; the test in the loop reacts to one that
    // arrives while the driver is writing.
    t->state &= ~kTermIntr;
    const int margin = t->margin;
    size_t run = 0;
    // The position is kept in 8-bit locals, so column 255 is followed by 0. The record must be
    // synced before term_newline, which advances the row held there, and the row is read back
    // afterwards.
    uint8_t x = uint8_t(d->x), y = uint8_t(d->y);
    auto sync = [&] {
        d->x = x;
        d->y = y;
    };
    for (size_t i = 0; i < n; ++i) {
        const int c = static_cast<unsigned char>(p[i]);
        if (printable(c)) {
            // The line breaks before the character that would not fit, not after the last that
            // does. With a margin of 80, eighty characters leave x at 80 and no break; the next
            // one flushes the run, starts a new line and begins a new run with itself.
            if (margin > 0 && x == margin) {
                raw(d, p + run, i - run);
                sync();
                term_newline(t);
                x = 0;
                y = uint8_t(d->y);
                run = i;
            }
            ++x;
        } else if (c == 8) {
            if (x) --x;
        } else if (c == 9) {
            // What precedes the TAB goes out first. Then the new run starts either at the TAB,
            // which sends it as it is, or after it, when spaces take its place; in both cases x
            // moves to the same stop.
            raw(d, p + run, i - run);
            if (margin > 0 && x == margin) {
                sync();
                term_newline(t);
                x = 0;
                y = uint8_t(d->y);
            }
            int target = tab_target(t, x);
            if (t->flags & kTermTabAsIs) {
                run = i;
            } else {
                if (target > x) raw(d, kSpaces, size_t(target - x));
                run = i + 1;
            }
            if (target > x) x = uint8_t(target);
        } else if (c == 10) {
            // LF moves the row and CR the column, so the pair written by term_format for a new
            // line ends at column 0 of the next row.
            ++y;
        } else if (c == 12) {
            x = 0;
            y = 0;
        } else if (c == 13) {
            x = 0;
        }
        if (t->state & kTermIntr) {
            // The rest of the run is dropped; the job takes the interrupt.
            sync();
            t->state &= ~kTermIntr;
            return 0;
        }
    }
    raw(d, p + run, n - run);
    sync();
    t->state &= ~kTermIntr;
    return 0;
}

int term_write_char(devrec* d, int code) {
    term_rec* t = as_term(d);
    char c = char(code);
    if (!(t->flags & kTermCharKeepsXY)) return term_write_string(d, &c, 1);
    const uint16_t x = d->x, y = d->y;
    // With the column at 0 the margin test cannot match, so a single character never causes a line
    // break here; the saved position is then put back.
    d->x = 0;
    term_write_string(d, &c, 1);
    d->x = x;
    d->y = y;
    return 0;
}

int term_format(devrec* d, int code) {
    term_rec* t = as_term(d);
    switch (code) {
    case kFormatNewLine: {
        size_t n;
        const char* e = line_end(t, &n);
        return term_write_string(d, e, n);
    }
    case kFormatNewPage:
        // A device's own page sequence is sent raw, cut to the size of its array, so its
        // characters do not count in $X and the position is zeroed by hand. Otherwise the FF
        // passing through term_write_string does the zeroing.
        if (t->fflen) {
            const int16_t margin = t->margin;
            t->margin = 0;
            raw(d, t->ffseq, t->fflen < sizeof t->ffseq ? t->fflen : sizeof t->ffseq);
            t->margin = margin;
            d->x = 0;
            d->y = 0;
            return 0;
        }
        return term_write_string(d, "\r\f", 2);
    case kFormatReadStart:
        // Unread type-ahead is dropped unless the device keeps it.
        if (!(t->flags & kTermKeepAhead)) t->ta_read = t->ta_write;
        return 0;
    default: return 0;
    }
}

int32_t term_status(devrec* d, int code) {
    const term_rec* t = as_term(d);
    if (code == 2) return int32_t(t->flags);
    if (code == 3) return t->lastterm;
    return t->oserr;
}

void term_setpos(devrec* d) {
    term_rec* t = as_term(d);
    if (!(t->flags & kTermCursorAddr)) return;
    // The sequence counts rows and columns from 1: $X=4, $Y=2 sends ESC [ 3 ; 5 H. The digits are
    // built for values up to 999.
    const int row = d->y + 1, col = d->x + 1;
    char text[16];
    size_t n = 0;
    text[n++] = char(kEsc);
    text[n++] = '[';
    auto num = [&](int v) {
        if (v >= 100) text[n++] = char('0' + v / 100);
        if (v >= 10) text[n++] = char('0' + v / 10 % 10);
        text[n++] = char('0' + v % 10);
    };
    num(row);
    text[n++] = ';';
    num(col);
    text[n++] = 'H';
    term_write_string(d, text, n);
    // term_write_string counted the printable characters of the sequence as text, so the intended
    // position is restored after it.
    d->x = uint16_t(col - 1);
    d->y = uint16_t(row - 1);
}

uint32_t term_port_param(uint32_t p, uint32_t w) {
    // A zero field in w leaves p as it was. The bits work in pairs in which setting one clears its
    // partner, and the later test wins when both are given. For p=0x23 and w=0x15 the low digit
    // becomes 5, then 0x10 replaces 0x20, which gives 0x15.
    if (w & 0xF) p = (p & ~0xFu) | (w & 0xF);
    if (w & 0x10) p = (p | 0x10) & ~0x20u;
    if (w & 0x20) p = (p | 0x20) & ~0x10u;
    if (w & 0x40) p = (p | 0x40) & ~0x80u;
    if (w & 0x80) p = (p | 0x80) & ~0x40u;
    if (w & 0x1000) {
        p = (p | 0x1000) & ~0x2000u;
        // This pair is looked at just when 0x1000 is given with it; on its own it changes nothing.
        if (w & 0x4000) p = (p | 0x4000) & ~0x8000u;
        if (w & 0x8000) p = (p | 0x8000) & ~0x4000u;
    }
    if (w & 0x2000) p = (p | 0x2000) & ~0x1000u;
    return p;
}

uint32_t term_setparms(term_rec* t, mval** slots, term_parms_out* out) {
    *out = term_parms_out{};
    uint32_t given = 0;
    if (!slots) return 0;
    const uint16_t count = t->head.driver->open_kinds ? t->head.driver->open_kinds[0] : 0;
    // The driver's open_kinds starts with its parameter count, which limits the slots read. Bit
    // k-1 of the result marks slot k as present: slots 1 and 3 give 0x5.
    for (int k = 1; k <= 13 && k <= count; ++k) {
        const mval* v = slots[k - 1];
        if (!v) continue;
        given |= 1u << (k - 1);
        // A value that is not an integer counts as 0 here, so numbers must already be converted
        // when they arrive.
        const int32_t i = v->type == MV_INT ? v->u.i : 0;
        switch (k) {
        case 1: t->margin = int16_t(uint32_t(i) & 0xFF); break;
        case 3: t->readcount = int16_t(i < 0 ? 0 : (i > int32_t(kReadLineRoom) ? int32_t(kReadLineRoom) : i)); break;
        case 5: out->set = uint32_t(i); break;
        case 6: out->clear = uint32_t(i); break;
        case 7:
            // Column and row are packed in one number: 0x0305 sets $X to 5 and $Y to 3.
            t->head.x = uint16_t(i & 0xFF);
            t->head.y = uint16_t((i >> 8) & 0xFF);
            break;
        case 8: t->port = term_port_param(t->port, uint32_t(i)); break;
        case 9: {
            // The new string replaces the whole terminator set, so an empty one leaves no
            // terminators. CR, for example, becomes bit 13 (0x2000); characters from 32 up have no
            // bit, and DEL is kept as a state flag instead.
            uint32_t mask = 0;
            t->state &= ~kTermDelEnds;
            for (uint16_t j = 0; v->type == MV_STR && j < v->len; ++j) {
                const int c = static_cast<unsigned char>(v->str[j]);
                if (c == kDel || c == 19)
                    t->state |= kTermDelEnds;
                else if (c < 32)
                    mask |= 1u << c;
            }
            t->termmask = mask;
            break;
        }
        case 10:
            if (v->type == MV_STR) {
                if (!(t->state & kTermNameLocked)) {
                    // A name that fills the array has no zero after it, so readers must stop at
                    // the array's size.
                    std::memset(t->name, 0, sizeof t->name);
                    std::memcpy(t->name, v->str, v->len < sizeof t->name ? v->len : sizeof t->name);
                }
                out->namelen = v->len;
                // The pointer refers to the parameter's own text, so it holds only as long as the
                // slots do. It is given even when the name is locked.
                out->name = v->str;
            }
            break;
        case 11: out->p11 = i; break;
        case 12: out->p12 = i; break;
        case 13: out->p13 = i; break;
        default: break;  // 2 and 4 are only reported
        }
    }
    // Clearing comes after setting, so a bit named in both parameters ends up off. The protected
    // bits are taken out of both and cannot be changed from here.
    const uint32_t set = out->set & ~kTermProtected, clear = out->clear & ~kTermProtected;
    t->flags = (t->flags | set) & ~clear;
    return given;
}

// ---- READ ------------------------------------------------------------------

namespace {

// A pipe's plain lines: LF ends the line, a CR is dropped, nothing edits.
// A line longer than the room is read to its end and refused whole:
// handing back its first part would leave the rest to be read as a line
// of its own.
int plain_read(term_rec* t, char* buffer, uint16_t* length, int timeout_s) {
    devrec* d = &t->head;
    // On entry the length holds the kind of READ or a character count; it is saved because the
    // same variable returns the number of characters read.
    const uint16_t form = *length;
    const bool line = form == kReadLine || form == kReadPromptLine;
    const size_t cap = line ? kReadLineRoom : (form == kReadChar ? 1 : form);
    t->read_timeout = timeout_s < 0 ? -1 : timeout_ms(timeout_s);
    size_t n = 0;
    bool got = false, timed_out = false, overlong = false;
    for (;;) {
        int c = d->driver->raw_read_char(d, 0);
        if (c == kRawTimeout) {
            timed_out = true;
            break;
        }
        if (c == kRawEnd) {
            // Input that ends after some bytes still returns them, and even a lone CR counts as
            // something read. The loss of the device is raised when a READ finds the end at once.
            if (n > 0 || got || overlong) break;
            io_device_lost(d);
            err_raise(err::BKERR_6_2);
        }
        got = true;
        if (form == kReadChar) {
            buffer[n++] = char(c);
            break;
        }
        if (c == 10) {
            t->lastterm = 10;
            break;
        }
        if (c == 13) continue;
        ++d->x;
        if (n >= cap) {
            overlong = true;
            continue;
        }
        buffer[n++] = char(c);
        // A counted READ stops as soon as it is full. A line READ goes on, so that a line of
        // exactly the full size still has its LF consumed and is accepted.
        if (n >= cap && !line) break;
    }
    if (overlong) {
        *length = 0;
        err_raise(err::MXSTR_5_0, long(cap));
    }
    *length = uint16_t(n);
    if (timeout_s < 0) return -1;
    // A time-out returns 0 even when part of a line was read; the length tells how much.
    return timed_out ? 0 : 1;
}

// One READ on an interactive terminal.
struct LineReader {
    term_rec* t;
    devrec* d;
    char* buffer;
    size_t n = 0;
    // During line input n plus the record's readcount equals this: store lowers the count, erase
    // raises it, delete_line restores it. That balance keeps n inside the buffer.
    int full = 0;  // the line's full count
    int mask = 0x7F;
    bool prompt = false;  // kReadPromptLine
    // The device has a window screen: the echo goes into its current
    // window, which wraps by itself, and editing rubs out there.
    bool win = false;
    // Which characters of the buffer the window showed: one typed past the
    // edge of a window that does not wrap is dropped there, and erasing it
    // must not rub out what is shown.
    std::bitset<kReadLineRoom> shown{};
    bool done = false;
    char key[32] = {};
    size_t keylen = 0;

    bool echo() const { return (t->state & kTermEchoOn) != 0; }
    void echo_on() {
        if (!(t->flags & kTermNoEcho)) t->state |= kTermEchoOn;
    }
    void out(const char* p, size_t k) { raw(d, p, k); }
    // A line end of the echo.
    void newline() {
        if (win)
            twin_fmt(d, 0);
        else
            term_newline(t);
    }
    void endbs() {
        // Without display erase, rubbed-out characters are echoed between backslashes. Typing ABC,
        // erasing twice and typing D shows ABC\CB\D; this writes the closing one, so it must run
        // before other echo.
        if (!(t->state & kTermBackslash)) return;
        t->state &= ~kTermBackslash;
        out("\\", 1);
        echo_on();
    }
    void terminate(int c) {
        t->lastterm = c;
        key[0] = char(c);
        keylen = 1;
        done = true;
    }
    void store(int c) {
        buffer[n++] = char(c);
        // A READ ended by its count has no terminator, which lastterm 0 reports.
        if (--t->readcount <= 0) {
            t->lastterm = 0;
            done = true;
        }
    }
    // Echo of one printable character, with the line end at the margin.
    void echo_char(int c) { echo_at(c, n); }
    // The echo of the character at buffer index i.
    void echo_at(int c, size_t i) {
        if (!echo()) return;
        if (win) {
            // A character the window dropped leaves the cursor where it was, and that is how it is
            // recognised.
            const uint16_t x = d->x, y = d->y;
            twin_wchar(d, c);
            if (i < shown.size()) shown[i] = d->x != x || d->y != y;
            return;
        }
        if (t->margin > 0 && d->x >= t->margin) term_newline(t);
        char ch = char(c);
        out(&ch, 1);
        d->x = uint16_t((d->x + 1) & 0xFF);
    }
    void erase() {
        // On an empty line the erase key does nothing, unless the device lets it end the READ; it
        // is then reported as DEL, whichever key was used.
        if (n == 0) {
            if (t->flags & kTermEraseEnds) terminate(kDel);
            return;
        }
        ++t->readcount;
        const int c = static_cast<unsigned char>(buffer[--n]);
        // Stored control characters leave the buffer but have nothing on the screen to rub out.
        if (!echo() || !printable(c) || c == kDel) return;
        if (win) {
            if (n < shown.size() && shown[n]) twin_rubout(d, 1);
            return;
        }
        if (t->flags & kTermDisplayErase) {
            out("\b \b", 3);
        } else {
            if (!(t->state & kTermBackslash)) {
                t->state |= kTermBackslash;
                out("\\", 1);
            }
            char ch = char(c);
            out(&ch, 1);
        }
        if (d->x) --d->x;
    }
    void delete_line() {
        if (echo()) {
            if (win) {
                // The window is asked once to rub out as many characters as it really showed.
                int k = 0;
                for (size_t i = 0; i < n; ++i) {
                    const int c = static_cast<unsigned char>(buffer[i]);
                    if (printable(c) && c != kDel && i < shown.size() && shown[i]) ++k;
                }
                twin_rubout(d, k);
            } else if (!(t->flags & kTermDisplayErase)) {
                endbs();
                out(" (DELETED)", 10);
                term_newline(t);
            } else {
                for (size_t i = n; i-- > 0;) {
                    const int c = static_cast<unsigned char>(buffer[i]);
                    if (!printable(c) || c == kDel) continue;
                    out("\b \b", 3);
                    if (d->x) --d->x;
                }
            }
        }
        n = 0;
        t->readcount = int16_t(full);
    }
    void redisplay() {
        // The line is shown again from the buffer on a fresh line; neither n nor the remaining
        // count changes.
        endbs();
        newline();
        for (size_t i = 0; i < n; ++i) {
            const int c = static_cast<unsigned char>(buffer[i]);
            if (echo() && printable(c) && c != kDel) echo_at(c, i);
        }
    }
    // Any other control character (or DEL): stored, not echoed.
    void other(int c) {
        if (t->flags & kTermDropControls) return;
        endbs();
        store(c);
    }
    void control(int c) {
        // The order matters: ESC handling comes before the terminator mask, and the mask before
        // image mode, so terminators still end a READ in image mode while the editing keys below
        // become data.
        if (c == kEsc && (t->flags & kTermEscape)) {
            if (prompt) {
                // A key at the prompt does not run the half-typed line:
                // its sequence is read and dropped.
                const int16_t count = t->readcount;
                // escape() marks the READ as done and records a terminator, so the count,
                // terminator, key and done flag are all put back for typing to go on.
                escape();
                t->readcount = count;
                t->lastterm = 0;
                keylen = 0;
                done = false;
                return;
            }
            t->readcount = 1;
            escape();
            return;
        }
        if (t->termmask >> c & 1u) {
            terminate(c);
            return;
        }
        if (t->flags & kTermImage) {
            store(c);
            return;
        }
        echo_on();
        const int erase_ch = t->erase, kill_ch = term_sys.line_delete;
        switch (c) {
        case 8:
            // BS erases as well as the erase character.
            erase();
            return;
        case 9:
            if (t->flags & kTermDropControls) return;
            if (echo() && win) {
                twin_wchar(d, 9);
            } else if (echo()) {
                endbs();
                if (t->margin > 0 && d->x >= t->margin) term_newline(t);
                int target = tab_target(t, d->x);
                if (target > d->x) {
                    if (t->flags & kTermTabAsIs)
                        out("\t", 1);
                    else
                        out(kSpaces, size_t(target - d->x));
                    d->x = uint16_t(target);
                }
            }
            store(c);
            return;
        case 10:
            if (t->flags & kTermDropControls) return;
            if (echo() && win) {
                twin_fmt(d, 0);
            } else if (echo()) {
                endbs();
                // The echo is a bare LF, so the row advances and the column stays.
                out("\n", 1);
                d->y = uint16_t((d->y + 1) & 0xFF);
            }
            store(c);
            return;
        case kCtrlR: redisplay(); return;
        case kCtrlU:
        case kCtrlX:
            // These two keys delete the line while no line-delete character is configured. Once
            // one is, they are ordinary controls unless they happen to be that character.
            if (kill_ch == 0) {
                delete_line();
                return;
            }
            break;
        default: break;
        }
        if (erase_ch != 0 && c == erase_ch)
            erase();
        else if (kill_ch != 0 && c == kill_ch)
            delete_line();
        else
            other(c);
    }
    void del() {
        if (t->state & kTermDelEnds) {
            terminate(kDel);
            return;
        }
        if (t->flags & kTermImage) {
            store(kDel);
            return;
        }
        echo_on();
        // DEL erases when it is the erase character or when none is set.
        if (t->erase == kDel || t->erase == 0)
            erase();
        else if (term_sys.line_delete == kDel)
            delete_line();
        else
            other(kDel);
    }
    // After ESC: the sequence's final character gives the key code.
    void escape() {
        t->lastterm = kEsc;
        key[0] = char(kEsc);
        keylen = 1;
        done = true;
        const bool suspended = t->read_timeout >= 0;
        // The time-out is lifted while the rest of the sequence is read. The 1 set after it makes
        // term_read report a completed READ.
        if (suspended) t->read_timeout = -1;
        int number = 0;
        for (;;) {
            int c = d->driver->raw_read_char(d, 1);
            // No further character means that ESC stands alone, with lastterm at 27.
            if (c < 0) return;
            // The last byte of key stays free for a closing zero; a longer sequence is still read
            // to its end, but its excess bytes are not kept.
            if (keylen < sizeof key - 1) key[keylen++] = char(c);
            c &= mask;
            if (c == 'O' || c == '?' || c == '[' || c == kEsc) continue;
            if (c >= '0' && c <= '9') {
                // The remainder keeps a long string of digits from overflowing the number.
                number = (number * 10 + (c - '0')) % 100000;
                continue;
            }
            // The code goes above the low byte, which stays 27. ESC [ A gives (65+16)%64 = 17, so
            // 17*256+27 = 4379; ESC [ 3 ~ gives 3+20 = 23, so 5915.
            if (c == '~')
                t->lastterm += ((number % 128) + 20) * 256;
            else
                t->lastterm += ((c + 16) % 64) * 256;
            break;
        }
        if (suspended) t->read_timeout = 1;
    }
};

}  // namespace

int term_read(devrec* d, char* buffer, uint16_t* length, int timeout_s) {
    term_rec* t = as_term(d);
    if (t->state & kTermPlain) return plain_read(t, buffer, length, timeout_s);
    if ((t->flags & kTermModem) && !(t->flags & kTermCarrier) && (t->state & kTermPrincipal))
        err_raise(err::DSCON_6_12);
    if (t->flags & kTermOutputOnly) err_raise(err::MODER_5_14);
    LineReader r{t, d, buffer};
    if (t->flags & kTermNoEcho)
        t->state &= ~kTermEchoOn;
    else
        t->state |= kTermEchoOn;
    r.mask = (t->flags & kTermEightBit) ? 0xFF : 0x7F;
    r.win = twin_has_screen(d);
    t->read_timeout = timeout_ms(timeout_s);
    const uint16_t form = *length;
    const bool single = form == kReadChar;
    r.prompt = form == kReadPromptLine;
    if (form == kReadPromptLine)
        t->readcount = int16_t(kReadLineRoom);
    else if (form == kReadLine) {
        // A count left by OPEN or USE applies to this form; the prompt form takes the full room
        // and a counted READ its own number.
        if (t->readcount <= 0) t->readcount = kLineCount;
    } else if (!single) {
        t->readcount = int16_t(form > kReadLineRoom ? kReadLineRoom : form);
    }
    r.full = t->readcount;
    if (t->flags & kTermPurgeOnRead) d->driver->purge(d);
    t->lastterm = 0;
    bool got = false;
    if (single) {
        t->readcount = 1;
        // A single-character READ does no editing and checks no terminators: CR or DEL is simply
        // returned. An escape sequence yields ESC in the buffer and its full bytes in the key.
        int c = d->driver->raw_read_char(d, 0);
        if (c == kRawEnd) {
            io_device_lost(d);
            err_raise(err::BKERR_6_2);
        }
        if (c >= 0) {
            c &= r.mask;
            if (c == kEsc && (t->flags & kTermEscape)) {
                r.escape();
                buffer[r.n++] = char(kEsc);
            } else {
                if (printable(c) && c != kDel) {
                    if ((t->flags & kTermUpper) && c >= 'a' && c <= 'z') c -= 32;
                    r.echo_char(c);
                }
                buffer[r.n++] = char(c);
            }
        }
    } else {
        while (!r.done) {
            int c = d->driver->raw_read_char(d, 0);
            // What was typed before the time-out is kept and returned with its length.
            if (c == kRawTimeout) break;
            if (c == kRawEnd) {
                if (r.n > 0 || got) break;
                io_device_lost(d);
                err_raise(err::BKERR_6_2);
            }
            got = true;
            c &= r.mask;
            if (c < 32 && !printable(c))
                r.control(c);
            else if (c == kDel)
                r.del();
            else {
                if ((t->flags & kTermUpper) && c >= 'a' && c <= 'z') c -= 32;
                // The backslash run must be closed before the new character is echoed, or it would
                // look like one more erased character.
                r.endbs();
                r.echo_char(c);
                r.store(c);
            }
        }
    }
    // A READ with a zero time-out that did complete would otherwise return 0, which means timed
    // out.
    if (t->read_timeout == 0 && (r.done || (single && r.n > 0))) t->read_timeout = 1;
    r.endbs();
    *length = uint16_t(r.n);
    t->state &= ~kTermIntr;
    // The terminator bytes: what $KEY shows.
    if (r.keylen) {
        std::memcpy(d->key, r.key, r.keylen);
        d->key[r.keylen] = 0;
    }
    if (d->ctxflags & kCtxSpaceChosen) d->keylen = uint8_t(r.keylen);
    // The count from OPEN or USE serves one READ; the next line READ falls back to 256 unless it
    // is set again.
    t->readcount = 0;
    return t->read_timeout > 0 ? 1 : t->read_timeout;
}

}  // namespace zvk

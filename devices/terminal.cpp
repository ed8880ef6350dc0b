// The terminal family's common entries: output with $X/$Y, new line and new
// page, and READ with echo and line editing, over a driver's low-level
// write (slot 11) and read-character (slot 12) entries.
#include "base/errors.h"
#include "devices/driver.h"

namespace zvk {

namespace {
constexpr char kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr int kLineDelete = 24;  // Ctrl-X

void raw(devrec* d, const char* p, size_t n) {
    if (n) d->driver->raw_write(d, p, n);
}

// Rubs out the last character on the screen.
void rub_out(devrec* d) {
    raw(d, "\b \b", 3);
    if (d->x) --d->x;
}
}  // namespace

// Output is written in runs: one low-level write per stretch between TABs.
int term_write_string(devrec* d, const char* p, size_t n) {
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        // $X and $Y are bytes: they wrap after 255.
        if (c >= 32) {
            d->x = uint16_t((d->x + 1) & 0xFF);
            continue;
        }
        if (c == 9) {
            raw(d, p + run, i - run);
            int target = (d->x / 8 + 1) * 8;
            raw(d, kSpaces, size_t(target - d->x));
            d->x = uint16_t(target & 0xFF);
            run = i + 1;
            continue;
        }
        if (c == 10)
            d->y = uint16_t((d->y + 1) & 0xFF);
        else if (c == 12) {
            d->x = 0;
            d->y = 0;
        } else if (c == 13)
            d->x = 0;
    }
    raw(d, p + run, n - run);
    return 0;
}

int term_write_char(devrec* d, int code) {
    char c = char(code);
    return term_write_string(d, &c, 1);
}

int term_format(devrec* d, int code) {
    switch (code) {
    case kFormatNewLine:
        raw(d, "\r\n", 2);
        d->x = 0;
        d->y = uint16_t((d->y + 1) & 0xFF);
        break;
    case kFormatNewPage:
        raw(d, "\f", 1);
        d->x = 0;
        d->y = 0;
        break;
    default: break;  // a READ begins: the type-ahead is kept
    }
    return 0;
}

int term_read(devrec* d, char* buffer, uint16_t* length, int timeout_s) {
    term_rec* t = as_term(d);
    const uint16_t form = *length;
    const size_t cap = form == kReadLine ? kReadLineRoom : (form == kReadChar ? 1 : form);
    const bool echo = !(t->flags & kTermNoEcho);
    t->read_timeout = timeout_s < 0 ? -1 : timeout_s * 1000;
    size_t n = 0;
    bool got = false, timed_out = false;
    // A line longer than the room is read to its end and refused whole:
    // handing back its first part would leave the rest to be read as a
    // line of its own.
    bool overlong = false;
    for (;;) {
        int c = d->driver->raw_read_char(d, 0);
        if (c == kRawTimeout) {
            timed_out = true;
            break;
        }
        if (c == kRawEnd) {
            if (n > 0 || got || overlong) break;
            io_device_lost(d);
            err_raise(err::BKERR_6_2);
        }
        got = true;
        if (form == kReadChar) {
            buffer[n++] = char(c);
            break;
        }
        if (echo) {
            if (c == t->erase || c == 8) {
                if (n > 0) {
                    --n;
                    rub_out(d);
                }
                continue;
            }
            if (c == kLineDelete) {
                for (; n > 0; --n) rub_out(d);
                continue;
            }
            if (c == 13 || c == 10) break;
            char ch = char(c);
            raw(d, &ch, 1);
            ++d->x;
        } else {
            if (c == 10) break;
            if (c == 13) continue;
            ++d->x;
        }
        if (n >= cap) {
            overlong = true;
            continue;
        }
        buffer[n++] = char(c);
        if (n >= cap && form != kReadLine) break;
    }
    if (overlong) {
        *length = 0;
        err_raise(err::MXSTR_5_0, long(cap));
    }
    *length = uint16_t(n);
    if (timeout_s < 0) return -1;
    return timed_out ? 0 : 1;
}

}  // namespace zvk

// The printer devices (3-10): text written to them is laid out on pages by
// margins, a font and a line spacing (chosen with the ZWINPRINT controls,
// printer_mnemonic.cpp) and printed through the host's print layer; in raw
// mode the bytes go to the printer unchanged.  Nothing is opened at OPEN:
// the printer, the document and the first page come into being at the
// first output or query, so settings made in between apply.  A failure of
// the host (the printer cannot be opened, the document cannot be started,
// written or spooled) leaves the error flag, a code and a message, which M
// reads as the device's status text ($DEVICE), and raises <SPOOL> (5,29)
// with the code, so that output is never lost silently.  Closing goes to
// its end first and raises afterwards.
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "devices/printer.h"

namespace zvk {

namespace {

constexpr int kFirstPrinter = 3, kLastPrinter = 10;
prt_rec records[kLastPrinter - kFirstPrinter + 1];

// Parameter kinds: width (integer), printer, document, form (strings),
// options to set, options to clear, unused (integers); CLOSE: one string.
const uint16_t kOpenKinds[8] = {7, 0, 3, 3, 3, 0, 0, 0};
const uint16_t kCloseKinds[2] = {1, 3};

void initstate(prt_rec* p) {
    p->error = false;
    p->lasterr = 0;
    p->message.clear();
    p->result.clear();
    p->doc = nullptr;
    p->state = kPrtMargins | kPrtFont;
    p->options = 0;
    p->given = 0;
    p->font_size = 0;
    p->page = print_page{};
    p->fm = print_font_metrics{};
    p->font = print_font_spec{};
    p->line_height = 0;
    p->pages = 0;
    p->x = p->y = 0;
    p->red = p->green = p->blue = 0;
    p->colour_mode = false;
    p->angle = 0;
    p->margin[kMarginTop] = {0, 50, kUnitInch100, 0};
    p->margin[kMarginBottom] = {0, 50, kUnitInch100, 1};
    p->margin[kMarginLeft] = {0, 50, kUnitInch100, 0};
    p->margin[kMarginRight] = {0, 50, kUnitInch100, 1};
    p->orientation = 1;
    p->units = kUnitChars;
    p->style = 0;
    p->printer.clear();
    p->form.clear();
    p->face.clear();
    p->document.clear();
    p->charset = 1;
    p->spacing = 0;
    p->spacing_value = 100;
    p->spacing_kind = 1;
    p->head.x = p->head.y = 0;
}

bool raw_mode(const prt_rec* p) { return (p->options & kPrtOptRaw) != 0; }

// While a close runs to its end its failures are only recorded; the close
// raises them when it is done.
int closing = 0;

struct close_scope {
    close_scope() { ++closing; }
    ~close_scope() { --closing; }
    close_scope(const close_scope&) = delete;
    close_scope& operator=(const close_scope&) = delete;
};

[[noreturn]] void raise_failure(const prt_rec* p) { err_raise(err::SPOOL_5_29, long(p->lasterr)); }

// A failure of the host: recorded for the status text, then raised.
void store(prt_rec* p, print_failure& f) {
    prt_fail(p, f.call, f.code);
    if (!closing) raise_failure(p);
}

// ---- opening and pages ----------------------------------------------------

bool opendc(prt_rec* p) {
    if (p->printer.empty()) p->printer = print_default_printer();
    p->page = prt_page(p);
    print_failure f;
    p->doc = print_open(p->printer, p->page, raw_mode(p), &f);
    if (!p->doc) {
        store(p, f);
        return false;
    }
    p->error = false;
    p->state |= kPrtOpened;
    p->state &= ~kPrtReady;
    if (raw_mode(p)) {
        p->state |= kPrtRawOpened;
        return true;
    }
    // The metrics of the font to come stand in until it is created.
    p->state |= kPrtFont;
    return prt_mkfont(p);
}

bool startpage(prt_rec* p) {
    print_failure f;
    if (!print_start_page(p->doc, &f)) {
        store(p, f);
        return false;
    }
    ++p->pages;
    p->head.x = p->head.y = 0;
    p->x = p->margin[kMarginLeft].pos;
    p->y = prt_first_baseline(p);
    p->state |= kPrtPage;
    return true;
}

bool endpage(prt_rec* p) {
    if (!(p->state & kPrtPage)) return true;
    p->state &= ~(kPrtPage | kPrtReady);
    print_failure f;
    if (!print_end_page(p->doc, &f)) {
        store(p, f);
        return false;
    }
    return true;
}

void margins(prt_rec* p) {
    const print_page& g = p->page;
    const int line = p->fm.height + p->fm.external_leading;
    auto distance = [&](const prt_margin& m, bool vertical) -> int64_t {
        switch (m.units) {
        case kUnitChars: return int64_t(m.value) * (vertical ? line : p->fm.ave_width);
        case kUnitDevice: return m.value;
        case kUnitInch100: return int64_t(m.value) * (vertical ? g.dpi_y : g.dpi_x) / 100;
        case kUnitMm: {
            int size = vertical ? g.size_mm_y : g.size_mm_x;
            return size ? int64_t(m.value) * (vertical ? g.res_y : g.res_x) / size : 0;
        }
        default: return 0;
        }
    };
    prt_margin* m = p->margin;
    m[kMarginTop].pos = int32_t(distance(m[kMarginTop], true) - g.off_y);
    m[kMarginBottom].pos = int32_t(g.phys_h - g.off_y - distance(m[kMarginBottom], true));
    m[kMarginLeft].pos = int32_t(distance(m[kMarginLeft], false) - g.off_x);
    int64_t right;
    if (m[kMarginRight].units == kUnitColumns) {
        int64_t edge = g.phys_w;
        m[kMarginRight].flag = m[kMarginRight].value ? 1 : 0;
        if (m[kMarginRight].value)
            edge = m[kMarginLeft].pos + int64_t(m[kMarginRight].value) * p->fm.ave_width;
        right = g.phys_w - g.off_x - edge;
    } else {
        right = distance(m[kMarginRight], false);
    }
    m[kMarginRight].pos = int32_t(g.phys_w - g.off_x - right);
    p->state &= ~kPrtMargins;
}

void newline(prt_rec* p) {
    p->head.y = uint16_t((p->head.y + 1) & 0xFF);
    p->head.x = 0;
    p->x = p->margin[kMarginLeft].pos;
    p->y += p->line_height;
    if (p->margin[kMarginBottom].flag && p->y > p->margin[kMarginBottom].pos) {
        if (endpage(p)) startpage(p);
    }
}

// ---- output -----------------------------------------------------------------

void raw_send(prt_rec* p, const char* s, size_t n) {
    if (!n || p->error) return;
    print_failure f;
    if (!print_raw(p->doc, s, n, &f)) store(p, f);
}

// Right margin in columns: the column count in force, else 0.
int columns(const prt_rec* p) {
    const prt_margin& r = p->margin[kMarginRight];
    return r.units == kUnitColumns && r.flag ? r.value : 0;
}

void raw_newline(prt_rec* p) {
    raw_send(p, "\r\n", (p->options & kPrtOptCrOnly) ? 1 : 2);
    p->head.y = uint16_t((p->head.y + 1) & 0xFF);
    p->head.x = 0;
}

void raw_write(prt_rec* p, const char* s, size_t n) {
    const int cols = columns(p);
    size_t start = 0;
    for (size_t i = 0; i < n && !p->error; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 32) {
            if (cols && p->head.x >= cols) {
                raw_send(p, s + start, i - start);
                start = i;
                raw_newline(p);
            }
            p->head.x = uint16_t((p->head.x + 1) & 0xFF);
            continue;
        }
        switch (c) {
        case '\b':
            if (p->head.x) --p->head.x;
            break;
        case '\t': {
            raw_send(p, s + start, i - start);
            start = i + 1;
            if (cols && p->head.x >= cols) raw_newline(p);
            int stop = (p->head.x / 8 + 1) * 8;
            if (cols && stop > cols) stop = cols;
            if (p->options & kPrtOptTabs)
                raw_send(p, "\t", 1);
            else
                raw_send(p, "        ", size_t(stop - p->head.x > 0 ? stop - p->head.x : 0));
            p->head.x = uint16_t(stop & 0xFF);
            break;
        }
        case '\n': p->head.y = uint16_t((p->head.y + 1) & 0xFF); break;
        case '\f': p->head.x = p->head.y = 0; break;
        case '\r': p->head.x = 0; break;
        default: break;
        }
    }
    raw_send(p, s + start, n - start);
}

// Sends printable text at the position, wrapping or cutting it at the
// right margin and starting new pages at the bottom margin.
void out(prt_rec* p, const char* s, size_t n) {
    print_failure f;
    int guard = 0;
    while (n > 0 && !p->error) {
        if (p->y > p->margin[kMarginBottom].pos) {
            if (!p->margin[kMarginBottom].flag) return;
            if (!endpage(p) || !startpage(p)) return;
            if (++guard > 2) return;  // a page too small for one line
            continue;
        }
        guard = 0;
        int room = p->margin[kMarginRight].pos - p->x;
        size_t fit;
        if (p->fm.fixed_pitch)
            fit = room > 0 ? size_t(room / (p->fm.ave_width > 0 ? p->fm.ave_width : 1)) : 0;
        else
            fit = print_fit(p->doc, s, n, room);
        if (fit > n) fit = n;
        const bool wrap = p->margin[kMarginRight].flag != 0;
        // At the start of a line, a character too wide for the line is
        // printed all the same, so that wrapping always makes progress.
        if (fit == 0 && wrap && p->x <= p->margin[kMarginLeft].pos) fit = 1;
        if (fit && !print_text(p->doc, p->x, p->y, s, fit, &f)) {
            store(p, f);
            return;
        }
        int width = p->fm.fixed_pitch ? int(fit) * p->fm.ave_width : print_text_width(p->doc, s, fit);
        if (fit == n || !wrap) {
            p->x += width;
            p->head.x = uint16_t((p->head.x + fit) & 0xFF);
            return;
        }
        s += fit;
        n -= fit;
        newline(p);
    }
}

void gdi_write(prt_rec* p, const char* s, size_t n) {
    size_t start = 0;
    for (size_t i = 0; i < n && !p->error; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 32) continue;
        out(p, s + start, i - start);
        start = i + 1;
        switch (c) {
        case '\b':
            if (p->head.x) --p->head.x;
            if (p->x - p->fm.ave_width >= p->margin[kMarginLeft].pos) p->x -= p->fm.ave_width;
            break;
        case '\t': {
            int stop = (p->head.x / 8 + 1) * 8;
            static const char kSpaces[] = "        ";
            out(p, kSpaces, size_t(stop - p->head.x));
            break;
        }
        case '\n': newline(p); break;
        case '\f':
            p->head.x = p->head.y = 0;
            if (p->state & kPrtPage)
                endpage(p);
            else
                startpage(p);
            break;
        case '\r':
            p->head.x = 0;
            p->x = p->margin[kMarginLeft].pos;
            break;
        default: break;
        }
    }
    if (!p->error) out(p, s + start, n - start);
}

int prt_write(devrec* d, const char* s, size_t n) {
    prt_rec* p = as_prt(d);
    p->error = false;
    if (!(p->state & kPrtReady) && !prt_ready(p, 0)) return 0;
    if (raw_mode(p))
        raw_write(p, s, n);
    else
        gdi_write(p, s, n);
    return 0;
}

int prt_wchar(devrec* d, int code) {
    prt_rec* p = as_prt(d);
    const uint16_t x = d->x, y = d->y;
    char c = char(code);
    prt_write(d, &c, 1);
    const uint32_t keep = kPrtOptRaw | kPrtOptKeepXY;
    if ((p->options & keep) == keep) {
        d->x = x;
        d->y = y;
    }
    return 0;
}

int prt_format(devrec* d, int code) {
    prt_rec* p = as_prt(d);
    if (code != kFormatNewLine && code != kFormatNewPage) return 0;
    p->error = false;
    if (!(p->state & kPrtReady) && !prt_ready(p, 0)) return 0;
    if (raw_mode(p)) {
        if (code == kFormatNewLine) {
            // A new line moves $Y down even when the printer is sent CR alone.
            raw_newline(p);
        } else {
            d->x = d->y = 0;
            raw_send(p, "\r\f", 2);
        }
        return 0;
    }
    if (code == kFormatNewLine) {
        newline(p);
    } else {
        d->x = d->y = 0;
        if (p->state & kPrtPage)
            endpage(p);
        else
            startpage(p);
    }
    return 0;
}

int prt_read(devrec*, char*, uint16_t*, int) { err_raise(err::MODER_5_14); }

// ---- OPEN, USE and CLOSE ------------------------------------------------------

std::string text_param(mval** params, int pos, size_t limit) {
    if (!params || !params[pos]) return {};
    mval v = *params[pos];
    char* keep = stap;
    val_to_str(&v);
    std::string s(v.str, v.len);
    stap = keep;
    if (s.size() > limit) err_raise(err::SYNTX_5_12);
    return s;
}

int32_t int_param(mval** params, int pos) {
    mval v = *params[pos];
    val_to_int(&v);
    return v.u.i;
}

bool given(mval** params, int pos) { return params && params[pos]; }

// Ends the document (spooling it) and closes the printer; true when a step
// failed (recorded in the error flag, code and message, not raised).
bool close_printer(prt_rec* p, bool abort) {
    p->error = false;
    if (p->doc) {
        close_scope scope;
        endpage(p);
        print_failure f;
        if (!print_end_doc(p->doc, abort, &f)) store(p, f);
        print_close(p->doc);
        p->doc = nullptr;
    }
    p->state &= ~(kPrtOpened | kPrtRawOpened | kPrtPage);
    return p->error;
}

int prt_open(devrec* d, int mode, mval** params, int, int) {
    prt_rec* p = as_prt(d);
    if (mode == 2) {
        // $X or $Y was set: the position follows.
        if (!(p->state & kPrtReady) && !prt_ready(p, 0)) return 0;
        if (p->error || raw_mode(p)) return 0;
        p->x = p->margin[kMarginLeft].pos + d->x * p->fm.ave_width;
        p->y = prt_first_baseline(p) + d->y * p->line_height;
        return 0;
    }
    if (!d->space) {
        d->space = mnem_find("ZWINPRINT", 9);
        d->ctxflags |= kCtxSpaceChosen;
    }
    // Check every name before anything changes.
    std::string printer = text_param(params, 1, 32);
    std::string document = text_param(params, 2, 63);
    std::string form = text_param(params, 3, 32);
    if (mode == 0) {
        if (p->state & kPrtOpened) {
            // The document of the earlier OPEN is printed first; if that
            // fails the device starts afresh all the same, and says so.
            const bool failed = close_printer(p, false);
            const std::string message = p->message;
            const int32_t code = p->lasterr;
            initstate(p);
            if (failed) {
                prt_fail(p, message.c_str(), code);
                raise_failure(p);
            }
        }
        p->error = false;
    }
    if (given(params, 0)) {
        int32_t n = int_param(params, 0);
        p->margin[kMarginRight].value = n < 0 ? 0 : n;
        p->margin[kMarginRight].units = kUnitColumns;
        p->margin[kMarginRight].flag = n > 0 ? 1 : 0;
        p->state |= kPrtMargins;
        p->state &= ~kPrtReady;
    }
    if (given(params, 1)) {
        std::string canonical;
        if ((p->state & kPrtOpened) && !print_lookup(printer, &canonical)) canonical = printer;
        if ((p->state & kPrtOpened) && canonical != p->printer) prt_close_keep(p);
        prt_lookup(p, printer);
    }
    if (given(params, 2)) {
        if ((p->state & kPrtOpened) && document != p->document) prt_close_keep(p);
        p->document = document;
        p->given |= kGivenDocument;
    }
    if (given(params, 3)) {
        p->form = form;
        p->given |= kGivenForm;
        if (p->state & kPrtOpened) {
            p->error = false;
            prt_apply_page(p);
        }
    }
    if (given(params, 5)) p->options &= ~uint32_t(int_param(params, 5));
    if (given(params, 4)) p->options |= uint32_t(int_param(params, 4));
    // Leaving raw mode while a raw printer is opened closes it; so does
    // entering it while a layout printer is opened.
    if ((p->state & kPrtOpened) && ((p->state & kPrtRawOpened) != 0) != raw_mode(p))
        prt_close_keep(p);
    return 0;
}

int prt_close(devrec* d, mval** params, int) {
    prt_rec* p = as_prt(d);
    bool abort = false;
    if (params && params[0]) {
        mval v = *params[0];
        char* keep = stap;
        val_to_str(&v);
        abort = v.len == 1 && (v.str[0] | 0x20) == 'd';
        stap = keep;
    }
    // The device is reset even when the document could not be spooled;
    // the failure is raised once it is.
    const bool failed = close_printer(p, abort);
    const int32_t code = p->lasterr;
    initstate(p);
    if (failed) err_raise(err::SPOOL_5_29, long(code));
    return 0;
}

int32_t prt_status(devrec* d, int code) {
    prt_rec* p = as_prt(d);
    if (code == 2) return int32_t(p->options);
    if (code == 3) return (p->state & kPrtPage) ? p->pages : 1;
    return p->error ? 1 : 0;
}

devctx* prt_context(devrec* d, mval* outv, int code) {
    prt_rec* p = as_prt(d);
    if (code != 1 && code != 2) return nullptr;
    std::string text;
    if (code == 1) {
        if (p->error) {
            text = "1," + std::to_string(p->lasterr) + "," + p->message;
        } else if (d->status != 0) {
            text = std::to_string(d->status);
        } else {
            text = "0";
            if (p->state & kPrtResult) text += "," + p->result;
        }
        p->state &= ~kPrtResult;
    }
    stap_need(text.size() + 1);
    std::memcpy(stap, text.data(), text.size());
    outv->set_str(stap, uint16_t(text.size()));
    stap += text.size();
    return nullptr;
}

const dev_vect kPrinterDriver = {
    .record_size = sizeof(prt_rec),
    .open = prt_open,
    .close = prt_close,
    .write_char = prt_wchar,
    .write_string = prt_write,
    .format = prt_format,
    .interrupt = dev_none,
    .read = prt_read,
    .status = prt_status,
    .open_kinds = kOpenKinds,
    .close_kinds = kCloseKinds,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = io_devvalue,
    .context = prt_context,
};

}  // namespace

// ---- shared with the controls ---------------------------------------------------

void prt_fail(prt_rec* p, const char* message, int32_t code) {
    p->error = true;
    p->lasterr = code;
    p->message = message;
}

print_page prt_page(const prt_rec* p) {
    print_page g;
    const bool landscape = p->orientation == 2;
    if (!((p->given & kGivenForm) && print_paper(p->form, landscape, &g)))
        print_paper(print_default_paper(), landscape, &g);
    return g;
}

void prt_apply_page(prt_rec* p) {
    endpage(p);
    p->page = prt_page(p);
    if (p->doc) print_set_page(p->doc, p->page);
    p->state |= kPrtMargins;
    p->state &= ~kPrtReady;
}

int32_t prt_first_baseline(const prt_rec* p) {
    return p->margin[kMarginTop].pos + p->fm.ascent + p->fm.internal_leading;
}

void prt_lineheight(prt_rec* p) {
    const int line = p->fm.height + p->fm.external_leading;
    if (p->spacing_kind == 1)
        p->spacing = int32_t(int64_t(line) * p->spacing_value / 100);
    p->line_height = p->spacing_kind >= 1 && p->spacing_kind <= 4 ? p->spacing : line;
}

bool prt_lookup(prt_rec* p, const std::string& name) {
    std::string canonical;
    if (!print_lookup(name, &canonical)) {
        prt_fail(p, "Printer Not Defined", 0);
        return false;
    }
    p->printer = canonical;
    p->given |= kGivenPrinter;
    return true;
}

void prt_close_keep(prt_rec* p) {
    const bool failed = close_printer(p, false);
    p->pages = 0;
    p->state &= ~kPrtReady;
    p->state |= kPrtFont | kPrtMargins;
    if (failed) raise_failure(p);
}

bool prt_mkfont(prt_rec* p) {
    p->state &= ~kPrtFont;
    if (raw_mode(p) || !p->doc) return true;
    print_font_spec spec = p->font;
    const bool named = (p->given & kGivenFontName) && !p->face.empty();
    if (named) {
        if (!print_font_exists(p->face)) {
            prt_fail(p, "Font Not Found", 1);
            return false;
        }
        spec.face = p->face;
    } else if (!(p->given & kGivenFontDialog)) {
        spec.face.clear();
    }
    int points = (p->given & kGivenFontSize) ? p->font_size : 10;
    if ((p->given & kGivenFontSize) || named || spec.height <= 0)
        spec.height = int((int64_t(points) * p->page.dpi_y + 36) / 72);
    // Fonts larger than a page cannot be made: the height stops at 12 inches.
    if (spec.height <= 0) spec.height = 1;
    if (spec.height > 12 * kPrintDpi) spec.height = 12 * kPrintDpi;
    spec.bold = (p->style & kStyleBold) != 0;
    spec.italic = (p->style & kStyleItalic) != 0;
    spec.underline = (p->style & kStyleUnderline) != 0;
    spec.strikeout = (p->style & kStyleStrikeout) != 0;
    spec.angle = (p->given & kGivenFontAngle) ? p->angle : 0;
    print_failure f;
    print_font_metrics m;
    if (!print_select_font(p->doc, spec, &m, &f)) {
        store(p, f);
        return false;
    }
    // A taller font at the start of a line moves the line down, so that
    // it does not run into the line above.
    const int32_t rise = m.ascent + m.internal_leading - (p->fm.ascent + p->fm.internal_leading);
    if ((p->state & kPrtPage) && p->head.x == 0 && rise > 0 && p->fm.height > 0) p->y += rise;
    p->font = spec;
    p->fm = m;
    prt_lineheight(p);
    return true;
}

bool prt_startdoc(prt_rec* p) {
    std::string name = (p->given & kGivenDocument) && !p->document.empty() ? p->document : "ZVK Document";
    print_failure f;
    if (!print_start_doc(p->doc, name, &f)) {
        store(p, f);
        return false;
    }
    p->pages = 0;
    return true;
}

void prt_enddoc(prt_rec* p) {
    if (!p->doc) return;
    bool failed;
    {
        close_scope scope;
        p->error = false;
        endpage(p);
        print_failure f;
        if (!print_end_doc(p->doc, false, &f)) store(p, f);
        failed = p->error;
    }
    p->pages = 0;
    p->state &= ~kPrtReady;
    if (failed) raise_failure(p);
}

bool prt_ready(prt_rec* p, int query) {
    if (!(p->state & kPrtOpened) && !opendc(p)) return false;
    if (!print_doc_started(p->doc) && !prt_startdoc(p)) return false;
    if (query == 0 && !(p->state & kPrtPage) && !startpage(p)) return false;
    if (p->state & kPrtFont) {
        if (!prt_mkfont(p)) return false;
        if (query) p->state |= kPrtFont;
    }
    if (p->state & kPrtMargins) {
        margins(p);
        if (p->head.x == 0) p->x = p->margin[kMarginLeft].pos;
        if (p->head.y == 0) p->y = prt_first_baseline(p);
    }
    if (query) return true;
    if (p->state & kPrtTextColour) {
        if (p->state & kPrtColour)
            print_set_color(p->doc, p->red, p->green, p->blue);
        else
            print_set_color(p->doc, 0, 0, 0);
        p->state &= ~kPrtTextColour;
    }
    p->state |= kPrtReady;
    return true;
}

void printer_devices_init() {
    for (int n = kFirstPrinter; n <= kLastPrinter; ++n) {
        prt_rec* p = &records[n - kFirstPrinter];
        if (p->doc) print_close(p->doc);
        p->head = devrec{};
        p->head.number = n;
        p->head.cls = kClassPrinter;
        p->head.driver = &kPrinterDriver;
        initstate(p);
        dev_set(n, &p->head);
    }
}

}  // namespace zvk

// The ZWINPRINT controls of the printer devices: WRITE /name(arguments)
// chooses the printer, paper, orientation, font, colour, margins, units,
// position and line spacing, and asks for the current values.  A control
// never raises an M error: its outcome is the device's status text, "0"
// or "0,answer" after a control that worked, "1,code,message" after one
// that failed.  The dialogs have no window yet: they take the values
// given as the user's answer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/stringstack.h"
#include "base/values.h"
#include "devices/printer.h"

namespace zvk {

namespace {

// The numbers run on from 88 without gaps, and kRanges is indexed by the distance from
// CHOOSEPRINTER. A name put in the middle shifts every later control, so its range has to go in at
// the same place.
enum Control : int {
    CHOOSEPRINTER = 88, CHOOSEFONT, SETPRINTER, SETFORM, SETORIENTATION, SETFONTNAME,
    SETFONTSIZE, SETFONTSTYLE, SETUNITS, SETLEFTMARGIN, SETRIGHTMARGIN, SETTOPMARGIN,
    SETBOTTOMMARGIN, STARTDOCUMENT, SETDOCUMENT, SETFONT, SETCOLOR, GETTEXTSIZE, GETFONTNAME,
    GETFONTSIZE, GETFONTSTYLE, GETFONTPITCH, GETUNITS, GETLEFTMARGIN, GETRIGHTMARGIN,
    GETTOPMARGIN, GETBOTTOMMARGIN, GETORIENTATION, GETFORM, GETPRINTER, SETFONTBOLD,
    SETFONTITALIC, SETFONTUNDERLIN, SETFONTSTRIKEOU, SETPOSITION, GETPOSITION, CHOOSECOLOR,
    GETCOLOR, SETFONTANGLE, ZXYMODE, SETLINESPACING, GETLINESPACING,
};

// Both ends are inclusive: {1, 3} accepts one, two or three arguments.
struct range {
    int8_t min, max;
};

// Argument counts of the controls 88-129; every other number takes none.
constexpr range kRanges[] = {
    {0, 3}, {0, 6}, {1, 1}, {1, 1}, {1, 1}, {1, 2}, {1, 1}, {1, 4}, {1, 1}, {1, 2}, {1, 3},
    {1, 2}, {1, 3}, {0, 0}, {1, 1}, {0, 0}, {1, 3}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 1},
    {0, 1}, {2, 2}, {0, 0}, {0, 3}, {0, 0}, {1, 1}, {0, 0}, {1, 2}, {0, 0},
};
// This compares the number of entries only; two entries in the wrong order would still compile.
static_assert(sizeof kRanges / sizeof kRanges[0] == GETLINESPACING - CHOOSEPRINTER + 1);

// A number outside the table gets {0, 0}, so with arguments it fails as "Too Many Parameters" and
// without them it goes on to the default case of run.
range range_of(int k) {
    if (k < CHOOSEPRINTER || k > GETLINESPACING) return {0, 0};
    return kRanges[k - CHOOSEPRINTER];
}

// The arguments of the control being run.
struct args_t {
    // Borrowed from the caller of prt_mnemonic. integer and text don't check the index: either the
    // minimum count in kRanges covers it or has is asked first.
    const mval* v;
    int n;

    bool has(int i) const { return i < n; }
    // Converts a copy, so the caller's argument keeps its type. A value that is neither a number
    // nor a string counts as 0, which each control then judges by its own limits.
    int32_t integer(int i) const {
        mval t = v[i];
        if (t.type != MV_INT && t.type != MV_DEC && t.type != MV_STR) return 0;
        val_to_int(&t);
        return t.u.i;
    }
    // The conversion may build its text on the string stack, so stap is put back only after the
    // characters have been copied into s.
    std::string text(int i) const {
        mval t = v[i];
        char* keep = stap;
        val_to_str(&t);
        std::string s(t.str, t.len);
        stap = keep;
        return s;
    }
};

// Returns false so that a check can report and leave in one statement; the rejected value becomes
// the error code.
bool invalid(prt_rec* p, int32_t value) {
    prt_fail(p, "Invalid Operand", value);
    return false;
}

// A text argument within its field, else "Parameter too long".
bool text_arg(prt_rec* p, const args_t& a, int i, size_t limit, std::string* out) {
    *out = a.text(i);
    // The limit counts bytes and is inclusive. By now out has been overwritten, which is why the
    // callers pass a local string and store it in the record only after success.
    if (out->size() > limit) {
        prt_fail(p, "Parameter too long", int32_t(out->size()));
        return false;
    }
    return true;
}

// Keeps at most 63 bytes; the rest of a longer answer is dropped. kPrtResult marks the answer as
// waiting.
void answer(prt_rec* p, const std::string& text) {
    p->result = text.substr(0, 63);
    p->message = p->result;
    p->state |= kPrtResult;
}

// The font is not created here. kPrtFont records the need, and clearing kPrtReady sends the next
// query or SETPOSITION through prt_ready.
void mark_font(prt_rec* p) {
    p->state |= kPrtFont;
    p->state &= ~kPrtReady;
}

// The page metrics in force: the opened printer's, else those it will have.
const print_page& metrics(prt_rec* p) {
    // While the printer is closed the page is worked out afresh on each call, so a new form or
    // orientation counts at once. The reference points into the record and changes with it.
    if (!(p->state & kPrtOpened)) p->page = prt_page(p);
    return p->page;
}

// Device units per unit: the factor and divisor of a conversion along one
// axis (false when the divisor would be 0).
bool per_unit(prt_rec* p, int units, bool vertical, int64_t* factor, int64_t* divisor) {
    // Device units are value * factor / divisor. With 600 dots per inch, 50 hundredths of an inch
    // are 50 * 600 / 100 = 300.
    const print_page& g = metrics(p);
    switch (units) {
    case kUnitChars:
        *factor = vertical ? p->fm.height + p->fm.external_leading : p->fm.ave_width;
        *divisor = 1;
        break;
    case kUnitDevice: *factor = 1; *divisor = 1; break;
    case kUnitInch100: *factor = vertical ? g.dpi_y : g.dpi_x; *divisor = 100; break;
    case kUnitMm:
        *factor = vertical ? g.res_y : g.res_x;
        *divisor = vertical ? g.size_mm_y : g.size_mm_x;
        break;
    default: return false;
    }
    // A zero factor fails as well, because to_units and text_size_answer divide by it. Character
    // units give one while the font metrics are still zero.
    return *factor != 0 && *divisor != 0;
}

// Device units to the units, rounded to the nearest; false on a zero metric.
bool to_units(prt_rec* p, int64_t dev, int units, bool vertical, int64_t* out) {
    int64_t f, d;
    // Adding half the factor rounds: at 600 dots per inch, 303 device units are (30300 + 300) /
    // 600 = 51 hundredths of an inch, where plain division would give 50. On failure out is left
    // unset.
    if (!per_unit(p, units, vertical, &f, &d)) return false;
    *out = (dev * d + f / 2) / f;
    return true;
}

// The 64-bit product leaves room for a large value times the factor. The division drops the
// fraction: 7 mm on a width of 4960 dots and 210 mm is 34720 / 210 = 165. On failure out is left
// unset.
bool from_units(prt_rec* p, int64_t value, int units, bool vertical, int64_t* out) {
    int64_t f, d;
    if (!per_unit(p, units, vertical, &f, &d)) return false;
    *out = value * f / d;
    return true;
}

std::string num(int64_t v) { return std::to_string(v); }

// ---- settings -----------------------------------------------------------

bool set_margin(prt_rec* p, int which, const args_t& a) {
    // Everything is checked before the margin is replaced, so a rejected argument leaves the old
    // margin in force.
    int32_t value = a.integer(0);
    if (value < 0) return invalid(p, value);
    int32_t units = a.has(1) ? a.integer(1) : 0;
    if (units < 0 || units > 4) return invalid(p, units);
    // Units omitted or 0 mean those of SETUNITS. They are stored with the margin, so a later
    // SETUNITS doesn't change what this value means.
    if (units == 0) units = p->units;
    int flag = p->margin[which].flag;
    if (a.has(2)) {
        int32_t f = a.integer(2);
        if (f != 0 && f != 1) return invalid(p, f);
        flag = f;
    }
    // A right margin that was a column count used its flag to say that the count is in force. When
    // a margin in other units replaces it and no flag is given, wrapping is turned on.
    if (which == kMarginRight && p->margin[which].units == kUnitColumns && !a.has(2)) flag = 1;
    // The position is only a placeholder; kPrtMargins below asks for it to be computed from value
    // and units.
    p->margin[which] = {0, value, uint8_t(units), uint8_t(flag)};
    p->state |= kPrtMargins;
    p->state &= ~kPrtReady;
    return true;
}

bool set_style_bit(prt_rec* p, uint8_t bit, const args_t& a) {
    // Without an argument the style is turned on.
    int32_t v = a.has(0) ? a.integer(0) : 1;
    if (v != 0 && v != 1) return invalid(p, v);
    if (v)
        p->style |= bit;
    else
        p->style &= uint8_t(~bit);
    p->given |= kGivenFontStyle;
    mark_font(p);
    return true;
}

// SETLINESPACING(value, kind): kind 1 takes lines with at most two
// decimals ("1.5" is 150 hundredths); the others a whole count of units.
bool set_spacing(prt_rec* p, const args_t& a) {
    int32_t kind = a.has(1) ? a.integer(1) : 0;
    if (kind < 0 || kind > 4) return invalid(p, kind);
    // Kind omitted or 0 follows the unit set by SETUNITS, whose numbers 1 to 4 match the kinds.
    if (kind == 0) kind = p->units;
    if (kind == 1) {
        // Parsed as text to keep the decimals exact, since integer has no place for a fraction.
        // "1.05" gives whole 1, frac 5 and two decimals, so 105; ".5" gives 50 and "2." gives 200.
        std::string t = a.text(0);
        size_t i = 0;
        int64_t whole = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && whole < 100000) whole = whole * 10 + (t[i++] - '0');
        int64_t frac = 0;
        size_t decimals = 0;
        if (i < t.size() && t[i] == '.') {
            ++i;
            // Reads up to three decimals although two are allowed, so that a third one is seen and
            // rejected below instead of being cut off.
            while (i < t.size() && t[i] >= '0' && t[i] <= '9' && decimals < 3) {
                frac = frac * 10 + (t[i++] - '0');
                ++decimals;
            }
        }
        // Leftover characters, such as a sign, a letter or a fourth decimal, make i stop short of
        // the end. With whole below 100000 the largest result is 9999999, which fits
        // spacing_value.
        if (i != t.size() || t.empty() || decimals > 2 || whole >= 100000)
            return invalid(p, a.integer(0));
        // A single decimal stands for tenths: "1.5" has frac 5, which becomes 50 and gives 150.
        if (decimals == 1) frac *= 10;
        p->spacing_value = int32_t(whole * 100 + frac);
    } else {
        int32_t v = a.integer(0);
        if (v < 0) return invalid(p, v);
        int64_t dev;
        // A failed conversion leaves dev unset, so it is given 0 here. Otherwise 25 hundredths of
        // an inch at 600 dots per inch become 150 device units.
        if (!from_units(p, v, kind, true, &dev)) dev = 0;
        p->spacing_value = v;
        p->spacing = int32_t(dev);
    }
    p->spacing_kind = uint8_t(kind);
    prt_lineheight(p);
    return true;
}

bool set_color(prt_rec* p, const args_t& a) {
    // One argument picks monochrome (0) or colour (1); three give red, green and blue.
    if (a.n == 1) {
        int32_t m = a.integer(0);
        if (m != 0 && m != 1) return invalid(p, m);
        // Monochrome prints the text in black; colour brings the text
        // colour back.
        p->colour_mode = m == 1;
        p->given |= kGivenColourMode;
        if (m)
            p->state |= kPrtColour;
        else
            p->state &= ~kPrtColour;
        p->state |= kPrtTextColour;
        p->state &= ~kPrtReady;
        return true;
    }
    // The range {1, 3} in kRanges lets two arguments through, so they are turned away here.
    if (a.n == 2) return invalid(p, a.integer(0));
    int32_t c[3];
    // All three parts are checked before one is stored, so a bad blue leaves the old colour whole.
    for (int i = 0; i < 3; ++i) {
        c[i] = a.integer(i);
        if (c[i] < 0 || c[i] > 255) return invalid(p, c[i]);
    }
    p->red = uint8_t(c[0]);
    p->green = uint8_t(c[1]);
    p->blue = uint8_t(c[2]);
    p->colour_mode = true;
    p->state |= kPrtColour | kPrtTextColour;
    p->state &= ~kPrtReady;
    p->given |= kGivenColourMode;
    return true;
}

void end_document(prt_rec* p) {
    // The document may not exist yet, or may exist without having been started; in both cases
    // there is nothing to end.
    if (p->doc && print_doc_started(p->doc)) prt_enddoc(p);
}

bool choose_printer(prt_rec* p, const args_t& a) {
    // Empty names and orientation 0 mean "keep the present setting". All checks, the printer
    // lookup included, come before the printer is closed, so a failure leaves an open printer and
    // its settings as they were.
    std::string printer, form;
    if (a.has(0) && !text_arg(p, a, 0, 32, &printer)) return false;
    if (a.has(1) && !text_arg(p, a, 1, 32, &form)) return false;
    int32_t orientation = a.has(2) ? a.integer(2) : 0;
    if (orientation < 0 || orientation > 2) return invalid(p, orientation);
    std::string canonical;
    if (!printer.empty() && !print_lookup(printer, &canonical)) {
        prt_fail(p, "Printer Not Defined", 0);
        return false;
    }
    if (p->state & kPrtOpened) prt_close_keep(p);
    // The user's answer: the printer, paper and orientation given.
    if (!printer.empty()) {
        // Stores the name as print_lookup returned it, not as typed; SETPRINTER compares against
        // this form to tell whether the printer changes.
        p->printer = canonical;
        p->given |= kGivenPrinter;
    }
    if (!form.empty()) {
        p->form = form;
        p->given |= kGivenForm;
    }
    if (orientation) {
        p->orientation = uint8_t(orientation);
        p->given |= kGivenOrientation;
    }
    // Another printer or paper can change the resolution and the page size, so both the font and
    // the margin positions have to be worked out again.
    mark_font(p);
    p->state |= kPrtMargins;
    return true;
}

bool choose_font(prt_rec* p, const args_t& a) {
    // Starts from the settings in force and works on local copies; an omitted argument keeps its
    // value, and nothing is stored until all checks have passed. Without a size given earlier, 10
    // points are taken.
    std::string face = p->face;
    if (a.has(0) && !text_arg(p, a, 0, 32, &face)) return false;
    int32_t size = (p->given & kGivenFontSize) ? p->font_size : 10;
    if (a.has(1)) {
        size = a.integer(1);
        if (size < 0 || size > 65535) return invalid(p, size);
    }
    uint8_t style = p->style;
    const uint8_t bits[4] = {kStyleBold, kStyleItalic, kStyleUnderline, kStyleStrikeout};
    for (int i = 0; i < 4; ++i) {
        if (!a.has(2 + i)) continue;
        int32_t v = a.integer(2 + i);
        if (v != 0 && v != 1) return invalid(p, v);
        if (v)
            style |= bits[i];
        else
            style &= uint8_t(~bits[i]);
    }
    // An empty face is accepted without a lookup, as no font has been named.
    if (!face.empty() && !print_font_exists(face)) {
        prt_fail(p, "Font Not Found", 1);
        return false;
    }
    p->face = face;
    p->font_size = uint16_t(size);
    p->style = style;
    // All three count as given even when their arguments were omitted, so the 10 points assumed
    // above are from now on a setting.
    p->given |= kGivenFontName | kGivenFontSize | kGivenFontStyle;
    mark_font(p);
    return true;
}

// ---- queries ----------------------------------------------------------------

std::string margin_answer(prt_rec* p, int which) {
    // Positions count from the printable origin, while the answer is the distance from the paper's
    // edge. With off_x 50, a left position of 100 is 150 device units, or 25 hundredths of an inch
    // at 600 dots per inch. The right and bottom margins are measured back from the far edge.
    const print_page& g = p->page;
    const prt_margin& m = p->margin[which];
    int64_t dist;
    bool vertical = which == kMarginTop || which == kMarginBottom;
    switch (which) {
    case kMarginTop: dist = m.pos + g.off_y; break;
    case kMarginBottom: dist = int64_t(g.phys_h) - g.off_y - m.pos; break;
    case kMarginLeft: dist = m.pos + g.off_x; break;
    default: dist = int64_t(g.phys_w) - g.off_x - m.pos; break;
    }
    int64_t v;
    if (!to_units(p, dist, p->units, vertical, &v)) v = 0;
    return num(v) + ";" + num(m.flag);
}

// Hundredths as a number with its fraction: 150 "1.5", 105 "1.05", 200 "2".
std::string hundredths(int64_t h) {
    std::string s = num(h / 100);
    int64_t f = h % 100;
    if (f) {
        char t[4];
        // Two digits keep the leading zero that tells 1.05 from 1.5; a zero in the second place is
        // then dropped.
        std::snprintf(t, sizeof t, "%02d", int(f));
        s += '.';
        s += t[0];
        if (t[1] != '0') s += t[1];
    }
    return s;
}

std::string spacing_answer(prt_rec* p) {
    const int line = p->fm.height + p->fm.external_leading;
    if (p->units == kUnitChars) {
        // Spacing given in lines is returned exactly as stored. Other kinds are compared with the
        // height of a line: 150 device units on a line of 100 are 150 hundredths, "1.5".
        if (p->spacing_kind == 1) return hundredths(p->spacing_value);
        return line ? hundredths(int64_t(p->spacing) * 100 / line) : "0";
    }
    int64_t v;
    if (!to_units(p, p->spacing, p->units, true, &v)) return "0";
    return num(v);
}

// Needs the open document to measure the width. In character units the answer is the byte count
// and one line, whatever the font. Inches and millimetres are cut, not rounded: 1234 device units
// at 600 dots per inch give 205 hundredths.
std::string text_size_answer(prt_rec* p, const std::string& text) {
    int64_t w = print_text_width(p->doc, text.data(), text.size());
    int64_t h = p->fm.height;
    switch (p->units) {
    case kUnitChars: return num(int64_t(text.size())) + ";1";
    case kUnitDevice: return num(w) + ";" + num(h);
    default: {
        int64_t fx, dx, fy, dy;
        if (!per_unit(p, p->units, false, &fx, &dx) || !per_unit(p, p->units, true, &fy, &dy))
            return "0;0";
        return num(w * dx / fx) + ";" + num(h * dy / fy);
    }
    }
}

// In raw mode just the controls that concern the printer and the document are let through; those
// for fonts, margins and position are refused by prt_mnemonic.
bool raw_allowed(int k) {
    return k == CHOOSEPRINTER || k == SETPRINTER || k == STARTDOCUMENT || k == SETDOCUMENT ||
           k == GETPRINTER;
}

// Relies on GETFONTNAME to GETPRINTER standing together in Control. GETPOSITION and GETCOLOR are
// left out, as they answer from the record without opening the printer.
bool is_query(int k) {
    return k == GETTEXTSIZE || (k >= GETFONTNAME && k <= GETPRINTER) || k == GETLINESPACING;
}

void run(prt_rec* p, int k, const args_t& a) {
    // Queries read metrics that exist only once the printer is open. GETUNITS needs none of them.
    // If prt_ready fails, the error it has set is the outcome and no answer is stored.
    if (is_query(k) && k != GETUNITS) {
        if (!(p->state & kPrtReady) && !prt_ready(p, 1)) return;
    }
    const bool setting = !is_query(k) && k != SETPOSITION && k != GETPOSITION && k != GETCOLOR;
    // A setting starts with the old error cleared, and fails anew through prt_fail if it must.
    // Queries, SETPOSITION, GETPOSITION and GETCOLOR leave an earlier error standing.
    if (setting) p->error = false;
    std::string t;
    switch (k) {
    case CHOOSEPRINTER: choose_printer(p, a); break;
    case CHOOSEFONT: choose_font(p, a); break;
    case SETPRINTER: {
        if (!text_arg(p, a, 0, 32, &t)) break;
        std::string canonical;
        // Closes the open printer only when the name belongs to a different one; an unknown name
        // or the same printer leaves it open.
        if ((p->state & kPrtOpened) && print_lookup(t, &canonical) && canonical != p->printer)
            prt_close_keep(p);
        if (prt_lookup(p, t)) p->error = false;
        break;
    }
    case SETFORM:
        if (!text_arg(p, a, 0, 32, &t)) break;
        p->form = t;
        p->given |= kGivenForm;
        // A closed printer needs no step here, since metrics derives the page from the form and
        // orientation whenever it is asked.
        if (p->state & kPrtOpened) prt_apply_page(p);
        break;
    case SETORIENTATION: {
        int32_t o = a.integer(0);
        if (o != 1 && o != 2) {
            invalid(p, o);
            break;
        }
        p->orientation = uint8_t(o);
        p->given |= kGivenOrientation;
        if (p->state & kPrtOpened) prt_apply_page(p);
        break;
    }
    case SETFONTNAME: {
        if (!text_arg(p, a, 0, 32, &t)) break;
        int32_t cs = a.has(1) ? a.integer(1) : p->charset;
        if (cs < 0 || cs > 255) {
            invalid(p, cs);
            break;
        }
        // An empty name keeps the face, so the character set can be changed alone.
        if (!t.empty()) p->face = t;
        p->charset = uint8_t(cs);
        p->given |= kGivenFontName;
        mark_font(p);
        break;
    }
    case SETFONTSIZE: {
        int32_t s = a.integer(0);
        // The upper limit is the largest value that font_size, a 16-bit field, can hold.
        if (s < 0 || s > 65535) {
            invalid(p, s);
            break;
        }
        p->font_size = uint16_t(s);
        p->given |= kGivenFontSize;
        mark_font(p);
        break;
    }
    case SETFONTSTYLE: {
        // Position i acts on bold, italic, underline, strikeout in turn:
        // 0 clears the bit, 1 sets it, 2 leaves it.
        const uint8_t bits[4] = {kStyleBold, kStyleItalic, kStyleUnderline, kStyleStrikeout};
        // Changes go to a copy, so one bad position discards them all. With (1,2,0) bold is set,
        // italic left, underline cleared, and strikeout, not given, also left. kRanges allows at
        // most four arguments, which keeps bits[i] in bounds.
        uint8_t style = p->style;
        bool ok = true;
        for (int i = 0; i < a.n && ok; ++i) {
            int32_t v = a.integer(i);
            if (v == 0)
                style &= uint8_t(~bits[i]);
            else if (v == 1)
                style |= bits[i];
            else if (v != 2)
                ok = invalid(p, v);
        }
        if (!ok) break;
        p->style = style;
        p->given |= kGivenFontStyle;
        mark_font(p);
        break;
    }
    case SETUNITS: {
        int32_t u = a.integer(0);
        if (u < 1 || u > 4) {
            invalid(p, u);
            break;
        }
        // Affects how later values are read and answered; margins and line spacing already set
        // carry their own units.
        p->units = uint8_t(u);
        break;
    }
    case SETLEFTMARGIN: set_margin(p, kMarginLeft, a); break;
    case SETRIGHTMARGIN: set_margin(p, kMarginRight, a); break;
    case SETTOPMARGIN: set_margin(p, kMarginTop, a); break;
    case SETBOTTOMMARGIN: set_margin(p, kMarginBottom, a); break;
    case STARTDOCUMENT:
        // A running document is ended first. Opening through prt_ready can itself start the new
        // one, so print_doc_started is asked before prt_startdoc to avoid starting it twice.
        end_document(p);
        if (!(p->state & kPrtOpened) && !prt_ready(p, 1)) break;
        if (!print_doc_started(p->doc)) prt_startdoc(p);
        p->state &= ~kPrtReady;
        break;
    case SETDOCUMENT:
        if (!text_arg(p, a, 0, 63, &t)) break;
        // Comes after the length check, so a name that is too long doesn't cut short the running
        // document. The new name is for the next one.
        end_document(p);
        p->document = t;
        p->given |= kGivenDocument;
        break;
    case SETFONT:
        if (!(p->state & kPrtOpened)) {
            prt_ready(p, 1);
            p->state &= ~kPrtFont;
        } else {
            prt_mkfont(p);
        }
        break;
    case SETCOLOR: set_color(p, a); break;
    case GETTEXTSIZE: answer(p, text_size_answer(p, a.text(0))); break;
    case GETFONTNAME: answer(p, p->fm.face); break;
    case GETFONTSIZE: {
        // The character height in points, as SETFONTSIZE gave it.
        int64_t em = p->fm.height - p->fm.internal_leading;
        int dpi = p->page.dpi_y;
        // Half the resolution is added to round: a character height of 83 at 600 dots per inch is
        // (5976 + 300) / 600 = 10 points. A resolution of 0 answers "0" instead of dividing by it.
        answer(p, dpi ? num((std::abs(em) * 72 + dpi / 2) / dpi) : "0");
        break;
    }
    case GETFONTSTYLE:
        // Describes the font in force through its metrics, not the style asked for; a weight above
        // 400 counts as bold.
        answer(p, std::string(p->fm.weight > 400 ? "1" : "0") + ";" + (p->fm.italic ? "1" : "0") +
                      ";" + (p->fm.underline ? "1" : "0") + ";" + (p->fm.strikeout ? "1" : "0"));
        break;
    case GETFONTPITCH: answer(p, p->fm.fixed_pitch ? "1" : "2"); break;
    case GETUNITS: answer(p, num(p->units)); break;
    case GETLEFTMARGIN: answer(p, margin_answer(p, kMarginLeft)); break;
    case GETRIGHTMARGIN: answer(p, margin_answer(p, kMarginRight)); break;
    case GETTOPMARGIN: answer(p, margin_answer(p, kMarginTop)); break;
    case GETBOTTOMMARGIN: answer(p, margin_answer(p, kMarginBottom)); break;
    case GETORIENTATION: answer(p, num(p->orientation)); break;
    case GETFORM: answer(p, (p->given & kGivenForm) ? p->form : print_default_paper()); break;
    case GETPRINTER: answer(p, p->printer); break;
    case SETFONTBOLD: set_style_bit(p, kStyleBold, a); break;
    case SETFONTITALIC: set_style_bit(p, kStyleItalic, a); break;
    case SETFONTUNDERLIN: set_style_bit(p, kStyleUnderline, a); break;
    case SETFONTSTRIKEOU: set_style_bit(p, kStyleStrikeout, a); break;
    case SETPOSITION: {
        // Unlike the queries this asks for full preparation (0), because the position is counted
        // from the computed margins.
        if (!(p->state & kPrtReady) && !prt_ready(p, 0)) break;
        int64_t x = a.integer(0), y = a.integer(1), dx, dy;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
        // Both axes are converted before either is stored, so a failure leaves the old position
        // whole. With the left margin at 100 and 600 dots per inch, 50 hundredths of an inch give
        // x = 400.
        if (!from_units(p, x, p->units, false, &dx) || !from_units(p, y, p->units, true, &dy)) break;
        p->x = int32_t(p->margin[kMarginLeft].pos + dx);
        p->y = int32_t(p->margin[kMarginTop].pos + dy);
        break;
    }
    case GETPOSITION: {
        // Asking for the position doesn't start a page; before the first one the answer is "0;0".
        if (!(p->state & kPrtPage)) {
            answer(p, "0;0");
            break;
        }
        int64_t x = 0, y = 0;
        // The reverse of SETPOSITION: x = 400 less the margin of 100 gives 50 again. A value that
        // can't be converted stays at its initial 0.
        to_units(p, p->x - p->margin[kMarginLeft].pos, p->units, false, &x) &&
            to_units(p, p->y - p->margin[kMarginTop].pos, p->units, true, &y);
        answer(p, num(x) + ";" + num(y));
        break;
    }
    case CHOOSECOLOR:
        if (a.n == 0) {
            // With no arguments the present colour is taken as the choice, and colour printing is
            // switched on.
            p->error = false;
            p->colour_mode = true;
            p->state |= kPrtColour | kPrtTextColour;
            p->state &= ~kPrtReady;
            p->given |= kGivenColourMode;
        } else if (a.n < 3) {
            // One argument is refused here, although set_color would read it as the colour mode.
            invalid(p, a.integer(0));
        } else {
            set_color(p, a);
        }
        break;
    case GETCOLOR: answer(p, num(p->red) + ";" + num(p->green) + ";" + num(p->blue)); break;
    case SETFONTANGLE:
        p->angle = a.integer(0);
        p->given |= kGivenFontAngle;
        mark_font(p);
        break;
    case SETLINESPACING: set_spacing(p, a); break;
    case GETLINESPACING: answer(p, spacing_answer(p)); break;
    // Reached by ZXYMODE and by numbers outside Control that come without arguments.
    default: prt_fail(p, "Invalid Mnemonic", k); break;
    }
}

}  // namespace

// False means only that the device is not a printer. A control that fails still returns true, with
// its outcome left in the record.
bool prt_mnemonic(devrec* d, int k, const mval* args, int nargs) {
    if (d->cls != kClassPrinter) return false;
    // The cast is valid only after the class check above, as other devices don't have this record.
    prt_rec* p = as_prt(d);
    range r = range_of(k);
    // The counts are checked before run, whose cases read their required arguments without asking
    // has.
    if (nargs < r.min) {
        prt_fail(p, "Not Enough Parameters", nargs);
        return true;
    }
    if (nargs > r.max) {
        prt_fail(p, "Too Many Parameters", nargs);
        return true;
    }
    if ((p->state & kPrtRawOpened) && !raw_allowed(k)) {
        prt_fail(p, "Invalid Raw Mnemonic", k);
        return true;
    }
    run(p, k, args_t{args, nargs});
    return true;
}

}  // namespace zvk

// Mnemonic spaces: WRITE /name(arguments) sends a device control by name.
// One numbered table holds every control name; each space has a handler
// that does the controls it knows.  The X3.64 space turns terminal
// controls into escape sequences.
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "devices/driver.h"
#include "devices/textwin.h"

namespace zvk {

// Runs a device control, given by number or name, on the job's current device. io_wmnem settles
// the control number, then the handler number of the space attached to the device picks the
// routine that does it. For terminals mn_x364 checks the argument count, lets mn_x364seq build the
// bytes and the new cursor position, writes the bytes and only then stores the position. Window
// controls try the window code first and may fall back to that same path. The device's status is
// set to 1 when the control was not done.
struct mnemsp {
    const char* name;
    int handler;  // 0 none, 1 X3.64, 2 TCP, 3 ZWINTERM, 4 printer
};

namespace {

// The spaces in the order they are searched.
const mnemsp kSpaces[] = {
    {"ZWINPRINT", 4}, {"ZWINTERM", 3}, {"TCP", 2}, {"X3.64-1979", 1}, {"", 0},
};

// Control names by number (1-129), as stored by the compiler (at most 15
// characters).  The check value of a name is the low byte of the sum of
// its characters (the two names cut to 15 keep the sum of all 16).
const char* const kNames[] = {
    nullptr, "BEL", "BS", "CBT", "CHA", "CHT", "CNL", "CPL", "CR", "CTC", "CUB", "CUD", "CUF",
    "CUP", "CUU", "CVT", "DA", "DAQ", "DCH", "DL", "DSR", "ECH", "ED", "EF", "EL", "FF", "HPA",
    "HPR", "HT", "HTS", "HVP", "ICH", "IL", "IND", "LF", "NEL", "NP", "PP", "RI", "RIS", "RM",
    "SD", "SGR", "SM", "SU", "TBC", "VT", "VPA", "VPR", "ZVKRC", "ZVKRGN", "ZVKRM", "ZVKSC",
    "ZVKSM", "?DR", "?NC", "WOPEN", "WUSE", "WCLOSE", "WMOVE", "WSCRON", "WSCROFF", "WDSP",
    "WUNDSP", "WCMD", "WCML", "WWR", "WSC", "WGETCW", "WBSGR", "WT", "WTSGR", "INIT", "END",
    "WREFRESH", "WDSGR", "WCSGR", "CUR", "WOTHO", "?RC", "?RGN", "?RM", "?SC", "?SM", "MC",
    "WOTHOI", "SOCKET", "URGENT", "CHOOSEPRINTER", "CHOOSEFONT", "SETPRINTER", "SETFORM",
    "SETORIENTATION", "SETFONTNAME", "SETFONTSIZE", "SETFONTSTYLE", "SETUNITS", "SETLEFTMARGIN",
    "SETRIGHTMARGIN", "SETTOPMARGIN", "SETBOTTOMMARGIN", "STARTDOCUMENT", "SETDOCUMENT",
    "SETFONT", "SETCOLOR", "GETTEXTSIZE", "GETFONTNAME", "GETFONTSIZE", "GETFONTSTYLE",
    "GETFONTPITCH", "GETUNITS", "GETLEFTMARGIN", "GETRIGHTMARGIN", "GETTOPMARGIN",
    "GETBOTTOMMARGIN", "GETORIENTATION", "GETFORM", "GETPRINTER", "SETFONTBOLD",
    "SETFONTITALIC", "SETFONTUNDERLIN", "SETFONTSTRIKEOU", "SETPOSITION", "GETPOSITION",
    "CHOOSECOLOR", "GETCOLOR", "SETFONTANGLE", "ZXYMODE", "SETLINESPACING", "GETLINESPACING",
};
constexpr int kControlCount = 129;
static_assert(sizeof kNames / sizeof kNames[0] == kControlCount + 1);

// Each value is the index of its name in kNames, so both lists must keep the same order; the names
// from 88 on have no enumerator here.
enum Control : int {
    BEL = 1, BS, CBT, CHA, CHT, CNL, CPL, CR, CTC, CUB, CUD, CUF, CUP, CUU, CVT, DA, DAQ, DCH,
    DL, DSR, ECH, ED, EF, EL, FF, HPA, HPR, HT, HTS, HVP, ICH, IL, IND, LF, NEL, NP, PP, RI, RIS,
    RM, SD, SGR, SM, SU, TBC, VT, VPA, VPR, ZVKRC, ZVKRGN, ZVKRM, ZVKSC, ZVKSM, Q_DR, Q_NC,
    WOPEN, WUSE, WCLOSE, WMOVE, WSCRON, WSCROFF, WDSP, WUNDSP, WCMD, WCML, WWR, WSC, WGETCW,
    WBSGR, WT, WTSGR, INIT, END, WREFRESH, WDSGR, WCSGR, CUR, WOTHO, Q_RC, Q_RGN, Q_RM, Q_SC,
    Q_SM, MC, WOTHOI, SOCKET, URGENT,
};

// Example: WUSE sums to 87 + 85 + 83 + 69 = 324, whose low byte is 68. k must be 1 to 129, because
// entry 0 is a null pointer.
uint8_t check_value(int k) {
    unsigned sum = 0;
    for (const char* p = kNames[k]; *p; ++p) sum += uint8_t(*p);
    if (k == 120) sum += uint8_t('E');  // SETFONTUNDERLINE
    if (k == 121) sum += uint8_t('T');  // SETFONTSTRIKEOUT
    return uint8_t(sum);
}

struct range {
    int8_t min, max;
};

// The argument counts of the X3.64 controls; controls not listed take none.
range x364_range(int k) {
    switch (k) {
    case CBT: case CHA: case CHT: case CNL: case CPL: case CUB: case CUD: case CUF: case CUU:
    case CVT: case DA: case DCH: case DL: case ECH: case ED: case EF: case EL: case HPA:
    case HPR: case ICH: case IL: case NP: case PP: case SD: case SU: case TBC: case VPA:
    case VPR: case Q_DR: case Q_NC:
        return {0, 1};
    case CUP: case HVP: return {0, 2};
    case CTC: case DAQ: case DSR: case RM: case SGR: case SM: case ZVKRM: case ZVKSM: case Q_RM:
    case Q_SM: case MC:
        return {0, 9};
    case ZVKRGN: case Q_RGN: return {2, 2};
    default: return {0, 0};
    }
}

range tcp_range(int k) {
    if (k == SOCKET) return {2, 3};
    if (k == URGENT) return {0, 0};
    return {-1, -1};
}

// The argument counts of the window controls (-1: not a window control).
range wterm_range(int k) {
    switch (k) {
    case CUP: return {0, 2};
    case ED: case EL: case SGR: case WCMD: case WCML: case WWR: case WSC: case WBSGR:
    case WTSGR: case WDSGR: case CUR: case 127:
        return {0, 1};
    case Q_DR: case WCSGR: return {0, 2};
    case WT: return {0, 3};
    case WOPEN: return {6, 6};
    case WUSE: case WCLOSE: case WOTHO: return {1, 1};
    case WMOVE: return {2, 2};
    case INIT: return {1, 2};
    case WOTHOI: return {3, 3};
    case WSCRON: case WSCROFF: case WDSP: case WUNDSP: case WGETCW: case END: case WREFRESH:
        return {0, 0};
    default: return {-1, -1};
    }
}

// A minimum of -1 marks a control the table does not know and fails for any count, even 0.
bool in_range(range r, int n) { return r.min >= 0 && n >= r.min && n <= r.max; }

// Converts a copy, so the caller's argument keeps its type. A value that is neither number nor
// string counts as 0.
int32_t arg_int(const mval* v) {
    mval t = *v;
    if (t.type != MV_INT && t.type != MV_DEC && t.type != MV_STR) return 0;
    val_to_int(&t);
    return t.u.i;
}

int32_t arg_min1(const mval* v) {
    int32_t n = arg_int(v);
    return n < 1 ? 1 : n;
}

// Builds the bytes of a sequence; refuses to grow past the limit.
struct seq {
    // Caller's storage; it must hold at least kLimit bytes. No terminating NUL is written.
    char* out;
    size_t len = 0;
    bool full = false;
    static constexpr size_t kLimit = 40;
    void add(const char* p, size_t n) {
        // A piece goes in whole or not at all: at len 38, three more bytes would make 41 and set
        // full. Later short pieces may still fit, so the result is usable only if full is false at
        // the end.
        if (len + n > kLimit) {
            full = true;
            return;
        }
        std::memcpy(out + len, p, n);
        len += n;
    }
    void add(char c) { add(&c, 1); }
    void csi() { add("\x1b[", 2); }
    void number(int32_t n) {
        char t[16];
        int k = std::snprintf(t, sizeof t, "%d", int(n));
        add(t, size_t(k));
    }
    void text(const mval* v) {
        mval t = *v;
        if (t.type == MV_INT) {
            number(t.u.i);
            return;
        }
        if (t.type == MV_DEC) {
            // The conversion may take space on the string stack. The bytes are copied into the
            // sequence before stap is put back, since t.str may point into that space.
            char* keep = stap;
            val_to_str(&t);
            add(t.str, t.len);
            stap = keep;
            return;
        }
        if (t.type == MV_STR) add(t.str, t.len);
    }
    // The values 1 and 31 give 1;31. A value of another type adds nothing but keeps its separator,
    // so the later ones stay in place.
    void list(const mval* a, int n) {
        for (int i = 0; i < n; ++i) {
            if (i) add(';');
            text(&a[i]);
        }
    }
};

}  // namespace

int mnem_number(const char* name, size_t len) {
    // Table names stop at 15 characters, so the full SETFONTUNDERLINE is cut to match entry 120.
    // Matching is case-sensitive, and 0 means no such name.
    if (len > 15) len = 15;
    for (int k = 1; k <= kControlCount; ++k)
        if (std::strlen(kNames[k]) == len && std::memcmp(kNames[k], name, len) == 0) return k;
    return 0;
}

const mnemsp* mnem_find(const char* name, size_t len) {
    for (const mnemsp& m : kSpaces)
        if (std::strlen(m.name) == len && std::memcmp(m.name, name, len) == 0) return &m;
    return nullptr;
}

const char* mnem_name(const mnemsp* space) { return space ? space->name : ""; }

seq_builder mnem_builder(const mnemsp* space) {
    return space && space->handler == 1 ? mn_x364seq : nullptr;
}

// Builds the bytes for control k and works out the 0-based cursor position they lead to, without
// touching a device. Returns 0 on success and 1 on refusal, in which case *len, *x and *y keep
// their old values. The caller must have checked n against x364_range; the region controls alone
// check it again. X and Y may come out negative or above 255, and mn_x364 clamps them.
int mn_x364seq(int k, char* out, size_t* len, const mval* a, int n, int* x, int* y, int saved[2]) {
    seq s{out};
    int X = *x, Y = *y;
    // Single-parameter forms write their parameter only when one is given.
    auto single = [&](char final, bool movement) {
        s.csi();
        if (n == 1) {
            // Movement counts are raised to at least 1 so that the bytes agree with the tracked
            // position: CUF with 0 sends ESC [ 1 C and X grows by 1.
            if (movement)
                s.number(arg_min1(&a[0]));
            else
                s.text(&a[0]);
        }
        s.add(final);
    };
    auto step = [&]() { return n == 1 ? arg_min1(&a[0]) : 1; };
    // The tracked row wraps from 255 to 0 here, while IND and VT simply add 1 and are held at 255
    // by the caller's clamp.
    auto down = [&](int& v) { v = v >= 255 ? 0 : v + 1; };
    switch (k) {
    case BEL: s.add('\a'); break;
    case BS: s.add('\b'); X -= 1; break;
    case CBT:
        single('Z', true);
        // Rounds up to a tab stop, then goes back: from X = 20 with 1, (27 / 8) * 8 - 8 = 16; from
        // 16 it gives 8.
        if (n == 1) X = ((X + 7) / 8) * 8 - 8 * arg_min1(&a[0]);
        break;
    // The argument counts columns from 1 and X counts from 0, so 5 gives X = 4.
    case CHA: single('G', true); X = n == 1 ? arg_min1(&a[0]) - 1 : 0; break;
    case CHT:
        single('I', true);
        if (n == 1) X = (X / 8) * 8 + 8 * arg_min1(&a[0]);
        break;
    case CNL: { int d = step(); single('E', true); Y += d; X = 0; break; }
    case CPL: { int d = step(); single('F', true); Y -= d; X = 0; break; }
    case CR: s.add('\r'); X = 0; break;
    case CTC: s.csi(); s.list(a, n); s.add('W'); break;
    case CUB: { int d = step(); single('D', true); X -= d; break; }
    case CUD: { int d = step(); single('B', true); Y += d; break; }
    case CUF: { int d = step(); single('C', true); X += d; break; }
    case CUU: { int d = step(); single('A', true); Y -= d; break; }
    case CUP:
    case HVP:
        s.csi();
        if (n >= 1) {
            // Arguments are row, then column, both from 1: CUP with 5 and 10 sends ESC [ 5 ; 10 H
            // and gives Y = 4, X = 9. A row alone puts X at 0.
            int32_t r = arg_min1(&a[0]);
            s.number(r);
            Y = r - 1;
            X = 0;
            if (n == 2) {
                int32_t c = arg_min1(&a[1]);
                s.add(';');
                s.number(c);
                X = c - 1;
            }
        } else {
            X = Y = 0;
        }
        s.add(k == CUP ? 'H' : 'f');
        break;
    case DA: s.csi(); s.list(a, n); s.add('c'); break;
    case DAQ: s.csi(); s.list(a, n); s.add('o'); break;
    case DCH: single('P', false); break;
    case DL: single('M', false); break;
    case ECH: single('X', false); break;
    case IL: single('L', false); break;
    case ICH: single('@', false); break;
    case DSR: s.csi(); s.list(a, n); s.add('n'); break;
    case ED: s.csi(); s.list(a, n); s.add('J'); break;
    case EL: s.csi(); s.list(a, n); s.add('K'); break;
    case FF: s.add('\f'); down(Y); break;
    case HPA: single('`', true); X = n == 1 ? arg_min1(&a[0]) - 1 : 0; break;
    case HPR: { int d = step(); single('a', true); X += d; break; }
    case HT: s.add('\t'); X = (X / 8) * 8 + 8; break;
    case HTS: s.add("\x1bH", 2); break;
    case IND: s.add("\x1b" "D", 2); Y += 1; break;
    case LF: s.add('\n'); down(Y); break;
    case NEL: s.add("\x1b" "E", 2); X = 0; down(Y); break;
    case NP: single('U', false); X = Y = 0; break;
    case PP: single('V', false); X = Y = 0; break;
    case RI: s.add("\x1bM", 2); Y -= 1; break;
    case RIS: s.add("\x1b" "c", 2); X = Y = 0; break;
    case RM: s.csi(); s.list(a, n); s.add('l'); break;
    case SM: s.csi(); s.list(a, n); s.add('h'); break;
    case SGR: s.csi(); s.list(a, n); s.add('m'); break;
    case TBC: single('g', false); break;
    case VT: s.add('\v'); Y += 1; break;
    case VPA: single('d', true); Y = n == 1 ? arg_min1(&a[0]) - 1 : 0; break;
    case VPR: { int d = step(); single('e', true); Y += d; break; }
    case ZVKRC:
    case Q_RC:
        s.add("\x1b" "8", 2);
        // The terminal restores its own saved cursor; the pair kept by ZVKSC or ?SC lets the
        // tracked position follow it.
        X = saved[0];
        Y = saved[1];
        break;
    case ZVKSC:
    case Q_SC:
        s.add("\x1b" "7", 2);
        saved[0] = X;
        saved[1] = Y;
        break;
    case ZVKRGN:
    case Q_RGN:
        if (n != 2) return 1;
        s.csi();
        s.list(a, 2);
        s.add('r');
        break;
    case ZVKRM: case Q_RM: s.add("\x1b[?", 3); s.list(a, n); s.add('l'); break;
    case ZVKSM: case Q_SM: s.add("\x1b[?", 3); s.list(a, n); s.add('h'); break;
    case MC: s.csi(); s.list(a, n); s.add('i'); break;
    case Q_DR: {
        static const char* const kDraw[] = {"\x1b(B", "\x1b(0", "q", "x", "l", "k", "m",
                                            "j", "v", "w", "t", "u", "n"};
        int32_t v = n == 1 ? arg_int(&a[0]) : 0;
        // A value outside 0 to 12 adds nothing. The call still succeeds with length 0, and mn_x364
        // then writes nothing.
        if (v >= 0 && v <= 12) s.add(kDraw[v], std::strlen(kDraw[v]));
        break;
    }
    case Q_NC: {
        int32_t v = n == 1 ? arg_int(&a[0]) : 0;
        if (v == 0) s.add("80", 2);
        else if (v == 4) s.add("24", 2);
        else if (v == 5) s.add("132", 3);
        break;
    }
    default: return 1;
    }
    // A sequence that would pass the builder's 40 bytes is not sent.
    if (s.full) return 1;
    *len = s.len;
    *x = X;
    *y = Y;
    return 0;
}

namespace {

int clamp8(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Handler 1: an X3.64 control on a terminal-class device.
bool mn_x364(devrec* d, int k, const mval* args, int n) {
    // 84 is MC, the last number this space handles; socket and printer controls lie above it.
    if (d->cls != kClassTerminal || k > 84) return false;
    range r = x364_range(k);
    if (n < r.min || n > r.max) return false;
    char out[48];
    size_t len = 0;
    int x = d->x, y = d->y;
    int saved[2] = {d->savedx, d->savedy};
    if (mn_x364seq(k, out, &len, args, n, &x, &y, saved) != 0) return false;
    if (len) d->driver->write_string(d, out, len);
    // Stored after the write, so that the position worked out here replaces whatever the write did
    // to d->x and d->y.
    d->x = uint16_t(clamp8(x));
    d->y = uint16_t(clamp8(y));
    d->savedx = uint8_t(clamp8(saved[0]));
    d->savedy = uint8_t(clamp8(saved[1]));
    return true;
}

// Handler 2: socket controls, for the socket device only.
bool mn_tcp(devrec* d, int k, mval* args, int n) {
    // The count check comes first because args[0] and args[1] are read below without another test.
    if (d->cls != kClassTcp || !in_range(tcp_range(k), n)) return false;
    if (k == URGENT) {
        tcp_urgent(d);
        return true;
    }
    mval address = args[0];
    if (address.type != MV_INT && address.type != MV_DEC && address.type != MV_STR) return false;
    val_to_str(&address);
    if (n < 3) return tcp_socket(d, address.str, address.len, int(arg_int(&args[1]))) == 0;
    // The third argument: the local address to listen on.
    mval local = args[2];
    if (local.type != MV_INT && local.type != MV_DEC && local.type != MV_STR) return false;
    val_to_str(&local);
    return tcp_socket(d, address.str, address.len, int(arg_int(&args[1])), local.str, local.len) == 0;
}

// Handler 3: window controls on a terminal (textwin.cpp).  A control that
// is not a window operation (or has the wrong count) goes to the terminal
// when a screen is open over the X3.64 space; DL and IL then act inside
// the current window.
bool mn_wterm(devrec* d, int k, const mval* args, int n) {
    if (d->cls != kClassTerminal) return false;
    // CUP, ED, EL and SGR are in both count tables. A count that fits the window table goes to the
    // window code, and a negative result there ends the attempt. SGR with two arguments does not
    // fit, so it goes on to the terminal if a screen is open over X3.64.
    if (in_range(wterm_range(k), n)) {
        int st = twin_control(d, k, args, n);
        if (st < 0) return false;
        d->status = int16_t(st);
        return true;
    }
    if (!twin_over_x364(d)) return false;
    if ((k == DL || k == IL) && in_range(x364_range(k), n)) {
        d->status = int16_t(twin_lines(d, k == IL, args, n));
        return true;
    }
    bool done = mn_x364(d, k, args, n);
    // Called only when the control was carried out, because its bytes went to the terminal without
    // passing through twin_control.
    if (done) twin_cursor_lost(d);
    return done;
}

bool control_running = false;
// Not reset in this code, so at most five mismatch messages are issued in the life of the process.
int mismatch_messages = 0;

}  // namespace

// A number of 0 asks for a lookup by name. Otherwise check is compared with the table's check
// value, so that a number which does not belong to its name can be caught: 13 with check 232 is
// CUP (67 + 85 + 80), and with another check the name decides. A number above 129, more than nine
// arguments or an unknown name reaches no handler and leaves status 1.
void io_wmnem(int number, int check, const char* name, size_t len, mval* args, int nargs) {
    io_job j;
    if (!running_job_for_devices(&j) || *j.io == 0 || !*j.current) err_raise(err::NOPEN_5_5);
    if (control_running) err_raise(err::SYNTX_4_28);
    if (number == 0xFFFF) err_raise(err::SYNTX_2_12);
    // Made after the nesting check: made earlier, its destructor would clear the flag of the
    // control still running. The flag is cleared on a normal return and when an exception passes
    // through.
    struct Running {
        Running() { control_running = true; }
        ~Running() { control_running = false; }
    } running;
    *j.flags &= uint16_t(~(kJobFileError1 | kJobFileError2));
    devrec* d = *j.current;
    d->status = 0;
    int k = number;
    if (k == 0) k = mnem_number(name, len);
    bool done = false;
    if (k > 0 && k <= kControlCount && nargs <= 9) {
        if (number != 0 && check_value(k) != uint8_t(check)) {
            if (mismatch_messages < 5) {
                ++mismatch_messages;
                // A start-up message: queued while the console is not bound.
                static const char kText[] = "internal mnemonic name mismatch.. perform %RELOAD\n\r";
                mterm_message(kText, sizeof kText - 1);
            }
            k = mnem_number(name, len);
        }
        int handler = d->space ? d->space->handler : 0;
        if (k > 0) {
            switch (handler) {
            case 1: done = mn_x364(d, k, args, nargs); break;
            case 2: done = mn_tcp(d, k, args, nargs); break;
            case 3: done = mn_wterm(d, k, args, nargs); break;
            case 4: done = prt_mnemonic(d, k, args, nargs); break;
            default: break;
            }
        }
    }
    if (!done) d->status = 1;
    io_raise_interrupt();
}

}  // namespace zvk

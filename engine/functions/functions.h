// What the functions room offers the other rooms: intrinsic functions,
// special variables and the Z functions that commands and levels call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"
#include "base/arith.h"

// ---- The intrinsic functions: the call points through which they reach
// subsystems that serve them (globals, automation objects), and what other
// engine code shares with them.

namespace zvk {

// Every function, special variable and operator of operand kinds 10-14
// has its row, with its handler, in engine/functions/function_table.h; the
// operand fetch dispatches through the table derived from it.

// ---- call points of other subsystems ----------------------------------------

// Globals and structured system variables: the reference whose kind-8 word
// has just been read is evaluated (its subscripts fetched left to right)
// by `ref`, which answers an opaque record on the string stack; the
// operation then works on that record.  While `ref` is null every global
// reference is consumed and treated as a global that does not exist.
struct fn_global_services {
    void* (*ref)(uint16_t word, int op) = nullptr;   // op: 4-7 walks, 10 $DATA, 11 $GET
    int (*data)(void* ref) = nullptr;                 // 0, 1, 10 or 11
    void (*get)(void* ref, mval* out) = nullptr;      // type 7 when the node has no data
    // $NEXT (4), $ORDER (5), $ZNEXT (6), $QUERY (7) in direction dir; the
    // next subscript or reference text, or the end value of the function.
    void (*order)(void* ref, int code, int dir, mval* out) = nullptr;
    // $NAME of a naked reference (its kind-8 word just read): the full
    // reference text, resolved against the naked indicator; (4,4) <NAKED>
    // without a previous global.  Other references are named without help.
    void (*naked_text)(uint16_t word, mval* out) = nullptr;
};
extern fn_global_services fn_globals;

// Automation objects ($CREATEOBJECT, $GETOBJECT, releasing object
// arguments).  Creation answers 0 or a failure code.  While null, creation
// fails with the code of a class that is not registered.
struct fn_object_services {
    uint32_t (*create)(unsigned mask, mval* out, const mval* name) = nullptr;
    uint32_t (*get)(unsigned mask, mval* out, const mval* path, const mval* cls) = nullptr;
    void (*release)(void* iface) = nullptr;
};
extern fn_object_services fn_objects;

// ---- shared by other engine code ------------------------------------------------

// The text of the compiled variable reference at pcodep (a local, a global
// or a structured system variable) on the string stack; pcodep moves past
// it.  Numbers are written canonically, other subscripts quoted with
// doubled quotes.  (4,7) <SYNTX> for an operand that is no name.
void fn_name_text(mval* out);

}  // namespace zvk

// ---- Special variables: their values as an expression reads them ($HOROLOG,
// $IO, $JOB, ... $PDISPLAY), the setters of those that SET may assign ($X,
// $Y, $KEY, $ECODE, $ETRAP, $ZTRAP, $ZERROR, $ZNAME), and the engine-wide
// values some of them show.
//
// The entries that read them are named by their rows in the function table
// (engine/functions/function_table.h).

namespace zvk {

struct devrec;

// ---- engine-wide values ------------------------------------------------------------

// Added to the job number in $JOB (changed only through VIEW).
extern int32_t jobno_base;
// The installation's system number shown in $SYSTEM (0 when none is set).
extern int32_t sys_number;
// The implementor number at the start of $SYSTEM.
inline constexpr int32_t kImplementorNumber = 49;
inline constexpr char kZVersion[] = "Zorvantis, Version 2.0.0a";

// ---- reading --------------------------------------------------------------------------

// The value of the special variable with the given code (pcode::SvCode) as
// an expression reads it: integers as type 0, texts as type 3 (on the
// string stack, in place where the variable's own text may be referred to),
// the objects variable as type 10.  Code 20 ($ZTIMER) and codes without a
// variable raise (2,6) <FUNCT>.
void sv_get(int code, mval* out);

// The values that need more than a job field.
void sv_system(mval* out);        // "implementor,system;stamp"
int32_t sv_storage();             // partition bytes left, at least 0
int32_t sv_zlevel();              // level plus active FOR loops
void sv_ztrap(mval* out);         // the current level's $ZTRAP, else empty
void sv_zname(mval* out);
void sv_device(mval* out);
void sv_key(mval* out);

// ---- SET ------------------------------------------------------------------------------

// Each takes the value SET assigns (any type; objects by their value).
void sv_set_x(const mval* v);       // (5,27) <MINUS> when negative
void sv_set_y(const mval* v);
void sv_set_key(const mval* v);     // (5,5) <NOPEN> without a current device; 31 characters kept
void sv_set_ecode(const mval* v);   // (5,21) <ECODE> badly formed; (6,27) when $ECODE was empty
void sv_set_etrap(const mval* v);
void sv_set_ztrap(const mval* v);
void sv_set_zerror(const mval* v);  // the first 80 characters
void sv_set_zname(const mval* v);   // (4,8) <CLOBR> with extra 2 on a level in a routine

// ---- call points of other subsystems -------------------------------------------------

struct sv_hooks {
    // The current device's status text for request 1 ($DEVICE) or 2
    // ($KEY); false when its driver has no such entry.
    bool (*dev_status_text)(devrec* dev, int request, mval* out);
    // The device's 16-bit status word (its information record); while null
    // it reads 0.
    uint16_t (*dev_status_word)(devrec* dev);
    // Transaction level and restart count; while null there is no
    // transaction and both read 0.
    int (*tp_level)();
    int (*tp_restarts)();
    // Empties the job's routine buffer when SET $ZNAME gives a level a
    // routine buffer of its own.
    void (*rtn_buffer_clear)();
    // Automation objects: the system object, the configuration object, the
    // current device's object and a job's object (a non-zero result is the
    // failure code, raised as (5,32) <OBJCT>).  While null the variables
    // raise (2,6) <FUNCT>.
    void (*sysobj_value)(mval* out);
    int32_t (*cfgobj_get)(int argc, const mval* arg, mval* out);
    int32_t (*io_getobject)(int argc, const mval* arg, mval* out);
    int32_t (*jobobj_get)(int argc, const mval* arg, mval* out);
    // The window system's display value; while null (2,6) <FUNCT>.
    int32_t (*mw_pdisplay)();
};
extern sv_hooks sv_hook;

}  // namespace zvk

// ---- The $Z functions of this system: bit strings, $ZBOOLEAN, $ZHEX, $ZCRC,
// $ZDATE, $HOROLOG and $ZHL with their locale and M formatting, $ZWIDTH,
// $ZPOSITION, $ZLCASE, $ZUCASE, $ZCHAR, $ZDEVICE, $ZBN and $ZCALL.
//
// Their entries are named by their rows in the function table
// (engine/functions/function_table.h).
//
// The cores below work on plain buffers so that they can be tested and
// reused without p-code.

namespace zvk {

struct gvp;
struct devrec;

// ---- bit strings ---------------------------------------------------------------------
// Bit i (from 1) of a string of n bytes lies in byte n - 1 - (i-1) / 8 under
// the mask 1 << ((i-1) % 8): bit 1 is the lowest bit of the last byte.

int bits_get(const uint8_t* s, size_t n, int64_t i);          // 0, 1, or -1 outside 1..8n
void bits_put(uint8_t* s, size_t n, int64_t i, int v);        // i must lie in 1..8n
int64_t bits_count(const uint8_t* s, size_t n, int v);        // bits equal to v (0 or 1)
int64_t bits_find(const uint8_t* s, size_t n, int v, int64_t from);   // position + 1, or 0
// a := a op b byte by byte, aligned at the last bytes; op 0 AND, 1 OR, 2 XOR.
void bits_combine(uint8_t* a, size_t an, const uint8_t* b, size_t bn, int op);

// $ZBOOLEAN on bytes: a := f(a, b) for the low four bits of op, b repeating
// from its start; an empty b leaves a unchanged.
void zboolean_bytes(uint8_t* a, size_t an, const uint8_t* b, size_t bn, int op);

// ---- $ZHEX and $ZCRC ------------------------------------------------------------------

// Hexadecimal digits from the start of the text up to the first other
// character, accumulated in 32 bits.
int32_t zhex_parse(const char* p, size_t n);

// Check sum of the bytes by mode; args are the arguments after the mode
// (init, poly).  Returns false for a mode or argument count the function
// refuses ((5,12) <SYNTX>).
bool zcrc_compute(const uint8_t* s, size_t n, int32_t mode, const int32_t* args, int nargs,
                  int32_t* result);

// ---- dates and times ------------------------------------------------------------------

// Date of a $HOROLOG day (day 1 is 1 January 1841), Gregorian for all days.
struct date_rec {
    int32_t year;
    int32_t month;   // 1-12
    int32_t day;     // 1-31
    int32_t yday;    // day of the year, from 1
    int32_t wday;    // 1 Sunday .. 7 Saturday
};
// False when the day lies before 1 January of the year 1.
bool horolog_date(int64_t h, date_rec* out);

// $HOROLOG from the clock's day and seconds and the job's offsets: the
// seconds carried into 0..86399 moving the day.
void horolog_with_offsets(int64_t clock_day, int64_t clock_sec, int64_t day_off, int64_t sec_off,
                          int64_t* day, int64_t* sec);

// $ZDATE(h, f, y) text into out (at least 24 bytes); today is the current
// $HOROLOG day with the job's day offset, jobopts the job options word.
// Returns the length, or -1 for a format that does not exist.
int zdate_text(int32_t h, int32_t f, int32_t y, int64_t today, uint16_t jobopts, char* out);

// Locale texts (the user's LC_TIME locale, taken from the environment).
// form -1 long / with seconds, -2 short / without seconds.  Return the
// length, or -1 when the value cannot be formatted.  At most 64 bytes.
inline constexpr size_t kLocaleTextMax = 64;
int locale_date_text(const date_rec& d, int form, char* out);
int locale_time_text(int64_t seconds, int form, char* out);
// Takes the user's locale from the environment again at the next use.
void locale_time_reload();

// The current $HOROLOG (clock refreshed, job offsets applied).
void horolog_current(int64_t* day, int64_t* sec);
// $HOROLOG text ("day,seconds") on the string stack.
void horolog_value(mval* out);

// ---- call points of other subsystems -------------------------------------------------

struct zfn_hooks {
    // Runs the extrinsic FMTDATE or FMTTIME of routine %HOROLOG with a
    // parameter table: x_domumps, the engine's service for calling M from
    // other code, by default.  Set to null, the call raises
    // what DO of a routine that does not exist raises: (4,3) <NOPGM>.
    domumps_fn domumps;
    // The device driver's $ZDEVICE entry: fills out and returns true, or
    // returns false when the driver has none (the result is then empty).
    bool (*dev_zdevice)(devrec* dev, const mval* arg, mval* out);
};
extern zfn_hooks zfn_hook;

// Routine and labels of the M date formatting.
inline constexpr char kHorologRoutine[] = "%HOROLOG";
inline constexpr char kFmtDateLabel[] = "FMTDATE";
inline constexpr char kFmtTimeLabel[] = "FMTTIME";

}  // namespace zvk

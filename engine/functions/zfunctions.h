// The $Z functions of this system: bit strings, $ZBOOLEAN, $ZHEX, $ZCRC,
// $ZDATE, $HOROLOG and $ZHL with their locale and M formatting, $ZWIDTH,
// $ZPOSITION, $ZLCASE, $ZUCASE, $ZCHAR, $ZDEVICE, $ZBN and $ZCALL.
//
// Their entries are named by their rows in the function table
// (engine/functions/function_table.h).
//
// The cores below work on plain buffers so that they can be tested and
// reused without p-code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/arith.h"
#include "base/mval.h"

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
    // The external call of $ZCALL and "$&" once the registry exists; while
    // null such a call raises (2,6) <FUNCT>.
    void (*xcall_dispatch)(uint16_t word, mval* out);
};
extern zfn_hooks zfn_hook;

// Routine and labels of the M date formatting.
inline constexpr char kHorologRoutine[] = "%HOROLOG";
inline constexpr char kFmtDateLabel[] = "FMTDATE";
inline constexpr char kFmtTimeLabel[] = "FMTTIME";

}  // namespace zvk

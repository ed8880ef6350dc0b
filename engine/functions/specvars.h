// Special variables: their values as an expression reads them ($HOROLOG,
// $IO, $JOB, ... $PDISPLAY), the setters of those that SET may assign
// ($X, $Y, $KEY, $ECODE, $ETRAP, $ZTRAP, $ZERROR, $ZNAME), and the
// engine-wide values some of them show.
//
// The entries that read them are named by their rows in the function table
// (engine/functions/function_table.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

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

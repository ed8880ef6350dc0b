// The $Z functions' place in the operator table, and the smaller ones:
// $ZWIDTH, $ZPOSITION, $ZLCASE, $ZUCASE, $ZCHAR, $ZDEVICE, $ZBN and $ZCALL.
#include "engine/functions/zfunctions.h"

#include <cstring>

#include "engine/xcall/xcall.h"
#include "database/database.h"
#include "devices/io.h"
#include "engine/levels/domumps.h"
#include "base/errors.h"
#include "engine/levels/errtrap.h"
#include "engine/job/job.h"
#include "engine/vm/optab.h"
#include "engine/vm/opnd.h"
#include "engine/compiler/pcode.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/zfunctions_internal.h"

namespace zvk {

extern const uint16_t* pcodep;

zfn_hooks zfn_hook = {};

namespace zfn {
namespace {

using namespace pcode;

[[noreturn]] void bad_argument() { err_raise(5, 12); }

// A 16-bit count word after a function word, in the p-code byte order of
// the job (swapped while code is compiled for the other order).
uint16_t count_word() {
    uint16_t n = *pcodep++;
    if (cur_job && (cur_job->errstate & ES_BYTE_SWAP)) n = uint16_t((n >> 8) | (n << 8));
    return n;
}

// ---- $ZWIDTH and $ZPOSITION ---------------------------------------------------------

// $ZWIDTH(s[, x]): the length of s; x is evaluated and not used.
void zwidth(mval* out) {
    uint16_t n = count_word();
    mval s;
    opnd_str(&s);
    for (unsigned k = 1; k < n; ++k) {
        mval ignored;
        opnd_num(&ignored);
    }
    out->set_int(s.len);
}

// $ZPOSITION(s, n[, w]): n held to 0..length of s.
void zposition(bool three, mval* out) {
    mval s;
    opnd_str(&s);
    int32_t n = opnd_int();
    if (three) {
        mval ignored;
        opnd_num(&ignored);
    }
    if (n < 0) n = 0;
    if (n > int32_t(s.len)) n = s.len;
    out->set_int(n);
}

// ---- $ZBN ---------------------------------------------------------------------------

// $ZBN("", n[, u[, g]]): n >= 0 allocates a block searching from n's map
// group, n < 0 frees block -n.
int32_t zbn_block(unsigned sub) {
    int32_t n = opnd_int();
    int32_t u = sub >= 6 ? opnd_int() : int32_t(cur_job->ucivol & 31u);
    int32_t g = sub == 7 ? opnd_int() : int32_t((cur_job->ucivol >> 5) & 31u);
    return blk_zbn(n, u, g);
}

// $ZBN(ref): the top block of the reference's global.
int32_t zbn_ref() {
    uint16_t w = *pcodep;
    gvp* g = nullptr;
    switch (word_kind(w)) {
    case K_GLOBAL:
        ++pcodep;
        if ((w & 0xFF) == V_SSVN) err_raise(2, 5);
        if (!zfn_hook.gvp_fetch) {
            gvn_walk(w);
            err_raise(7, 37);
        }
        g = zfn_hook.gvp_fetch(w);
        break;
    case K_NAME_IND:
        ++pcodep;
        if (!zfn_hook.name_ind_ref) err_raise(2, 10);
        g = zfn_hook.name_ind_ref(w);
        if (!g) bad_argument();
        break;
    default: bad_argument();
    }
    if (g->type == VGSSVN) err_raise(2, 5);
    gref_build(g, GOP_ZBN);
    naked_ind* d = cur_job->curnaked;
    if (d->sysnum) err_raise(5, 20);
    if (d->grtype == 0) return d->ptrblk;
    return gdir_find(reinterpret_cast<const char*>(d->text), d->namelen, d->ucinum);
}

// ---- case and characters ----------------------------------------------------------

void change_case(bool upper, mval* out) {
    mval s;
    opnd_str(&s);
    char* t = writable_text(&s);
    const char from = upper ? 'a' : 'A';
    const int shift = upper ? 'A' - 'a' : 'a' - 'A';
    for (size_t k = 0; k < s.len; ++k)
        if (unsigned(t[k] - from) < 26u) t[k] = char(t[k] + shift);
    out->set_str(t, s.len, 0);
}

// $ZCHAR(i, ...): the counted form.  The result's room is taken first, so
// that what the arguments push while they are evaluated lies above it.
void zchar(mval* out) {
    uint16_t n = count_word();
    char* start = stap_push(n);
    size_t len = 0;
    for (unsigned k = 0; k < n; ++k) {
        int32_t c = opnd_int();
        if (c > 255) bad_argument();
        if (c >= 0) start[len++] = char(c);
    }
    stap = start + len;
    out->set_str(start, uint16_t(len), 0);
}

// ---- $ZDEVICE ---------------------------------------------------------------------

void zdevice(mval* out) {
    mval d;
    opnd_valobj(&d);
    int32_t number;
    switch (d.type) {
    case MV_INT: number = d.u.i; break;
    case MV_DEC: number = dec_to_int(&d.u.r); break;
    case MV_STR: return out->set_str(stap, 0, 0);   // no device has a name
    default: bad_argument();
    }
    devrec* dev = number >= 1 && number <= kDeviceCount ? dev_get(number) : nullptr;
    if (!dev || !zfn_hook.dev_zdevice || !zfn_hook.dev_zdevice(dev, &d, out)) out->set_str(stap, 0, 0);
}

// ---- the column entries -------------------------------------------------------------

op_num_fn prev_number13 = nullptr;
op_str_fn prev_string8 = nullptr;
op_val_fn prev_value15 = nullptr;

// Number column 13: $ZBN, $ZPOSITION, $ZWIDTH ("**" is the operators').
void number13(uint16_t w, mval* out) {
    unsigned sub = w >> 8;
    switch (sub) {
    case 0: return out->set_int(zbn_ref());
    case 1:
    case 6:
    case 7: return out->set_int(zbn_block(sub));
    case 2:
    case 3: return zposition(sub == 3, out);
    case 5: return zwidth(out);
    case 4: return prev_number13(w, out);
    default: err_raise(2, 6);
    }
}

// String column 8: $ZLCASE, $ZUCASE and $ZCHAR.
void string8(uint16_t w, mval* out) {
    switch (w >> 8) {
    case 8: return change_case(false, out);
    case 9: return change_case(true, out);
    case 13: return zchar(out);
    default: return prev_string8(w, out);
    }
}

// Value column 15 (the dispatcher): $ZDEVICE and the bit strings.
void value15(uint16_t w, mval* out) {
    unsigned sub = w >> 8;
    if (sub == 2) return zdevice(out);
    if (sub >= 4 && sub <= 16) return bits_entry(sub, out);
    prev_value15(w, out);
}

// Value column 11: $ZCALL and "$&".
void value11(uint16_t w, mval* out) {
    if (!xcall_any() || !zfn_hook.xcall_dispatch) err_raise(2, 6);
    zfn_hook.xcall_dispatch(w, out);
}

}  // namespace
}  // namespace zfn

namespace zfn {
namespace {
// The engine's service for calling M from other code.
int call_m(mval* result, const char* label, size_t label_len, const char* routine, size_t routine_len,
           void* table) {
    return x_domumps(result, label, label_len, routine, routine_len, static_cast<parmtab*>(table));
}
}  // namespace
}  // namespace zfn

void zfn_init() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    using namespace zfn;
    if (!zfn_hook.domumps) zfn_hook.domumps = call_m;
    prev_number13 = optab.number[13];
    optab.number[13] = number13;
    prev_string8 = optab.string[8];
    optab.string[8] = string8;
    prev_value15 = optab.value[15];
    optab.value[15] = value15;
    optab.number[14] = zcrc_entry;
    optab.string[7] = horolog_entry;
    optab.string[13] = zdate_entry;
    optab.value[6] = zhex_entry;
    optab.value[7] = zboolean_entry;
    // The external call proper belongs to the external-call code; until it
    // takes the column, $ZCALL answers as without a registry.
    if (optab.value[11] == op_unavailable_val) optab.value[11] = value11;
}

}  // namespace zvk

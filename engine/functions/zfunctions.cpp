// The smaller $Z functions and their table entries:
// $ZWIDTH, $ZPOSITION, $ZLCASE, $ZUCASE, $ZCHAR, $ZDEVICE, $ZBN and $ZCALL.
#include "engine/functions/functions.h"

#include <cstring>

#include "engine/xcall/xcall.h"
#include "database/database.h"
#include "devices/io.h"
#include "engine/levels/levels.h"
#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/functions/function_table.h"
#include "engine/vm/vm.h"
#include "engine/compiler/pcode.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/zfunctions_internal.h"

namespace zvk {

extern const uint16_t* pcodep;

namespace zfn {
namespace {

using namespace pcode;

[[noreturn]] void bad_argument() { err_raise(err::SYNTX_5_12); }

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
        if ((w & 0xFF) == V_SSVN) err_raise(err::SYNTX_2_5);
        g = gvp_fetch(w);
        break;
    case K_NAME_IND:
        ++pcodep;
        g = zbn_indirect(w);
        if (!g) bad_argument();
        break;
    default: bad_argument();
    }
    if (g->type == VGSSVN) err_raise(err::SYNTX_2_5);
    gref_build(g, GOP_ZBN);
    naked_ind* d = cur_job->curnaked;
    if (d->sysnum) err_raise(err::SYNTX_5_20);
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

}  // namespace

// ---- table entries -----------------------------------------------------------------

void zbn_ref_entry(uint16_t, mval* out) { out->set_int(zbn_ref()); }
void zbn_block_entry(uint16_t w, mval* out) { out->set_int(zbn_block(w >> 8)); }
void zposition_entry(uint16_t w, mval* out) { zposition((w >> 8) == 3, out); }
void zwidth_entry(uint16_t, mval* out) { zwidth(out); }
void no_such_function(uint16_t, mval*) { err_raise(err::FUNCT_2_6); }
void zlcase_entry(uint16_t, mval* out) { change_case(false, out); }
void zucase_entry(uint16_t, mval* out) { change_case(true, out); }
void zchar_entry(uint16_t, mval* out) { zchar(out); }
void zdevice_entry(uint16_t, mval* out) { zdevice(out); }
void bits_word_entry(uint16_t w, mval* out) { bits_entry(w >> 8, out); }

// $ZCALL and "$&".
void xcall_entry(uint16_t, mval* out) {
    if (!xcall_any()) err_raise(err::FUNCT_2_6);
    automation_services.xcall_dispatch(out);
}

namespace {
// The engine's service for calling M from other code.
int call_m(mval* result, const char* label, size_t label_len, const char* routine, size_t routine_len,
           void* table) {
    return x_domumps(result, label, label_len, routine, routine_len, static_cast<parmtab*>(table));
}
}  // namespace
}  // namespace zfn

zfn_hooks zfn_hook = {zfn::call_m, nullptr};

}  // namespace zvk

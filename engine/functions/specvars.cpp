// Special variables: the table entries that read them, and the setters of
// those that SET assigns.
#include "engine/functions/functions.h"

#include <cstring>

#include "database/database.h"
#include "devices/io.h"
#include "base/errors.h"
#include "engine/commands/commands.h"
#include "engine/levels/levels.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "engine/functions/function_table.h"
#include "engine/vm/vm.h"
#include "engine/compiler/pcode.h"
#include "engine/job/jobs.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

// Turns a special variable's code into its value, and stores the values SET gives to some of them.
// sv_get finds the table row for a code and calls its integer or its mval routine; the short
// routines in namespace sv have the signatures for this and pass on to the code above them or read
// the job record. Setters first reduce the value with value_int or value_text, then change job,
// frame or device state. Calls into other subsystems go through sv_hook, which starts out all
// null, so each entry is tested before it is called.
int32_t jobno_base = 0;
int32_t sys_number = 0;
sv_hooks sv_hook = {};

namespace {

using namespace pcode;

[[noreturn]] void no_such_variable() { err_raise(err::FUNCT_2_6); }

inline void empty(mval* out) { out->set_str(stap, 0, 0); }

devrec* current_device() { return cur_job ? cur_job->curdevrec : nullptr; }

// Object results of the automation code: a failure code is an error.
void object_result(int32_t hr) {
    if (hr != 0) err_raise(err::OBJCT_5_32, hr);
}

// A value as SET gives it: objects by their value.
mval plain_value(const mval* v) {
    // Works on a copy, so replacing an object by its default value leaves the caller's mval as it
    // was.
    mval t = *v;
    if (t.type == MV_OBJ) {
        if (!obj_default_value(&t)) err_raise(err::UNDEF_4_32, 0);
    }
    return t;
}

int32_t value_int(const mval* v) {
    mval t = plain_value(v);
    switch (t.type) {
    case MV_INT: return t.u.i;
    case MV_DEC: return dec_to_int(&t.u.r);
    case MV_STR: return str_to_int(t.str, t.len);
    default: err_raise(err::UNDEF_4_32, 0);
    }
}

// The value as text (numbers as their canonic text on the string stack).
mval value_text(const mval* v) {
    mval t = plain_value(v);
    if (t.type == MV_INT || t.type == MV_DEC) num_to_str(&t, &t);
    else if (t.type != MV_STR) err_raise(err::UNDEF_4_32, 0);
    return t;
}

}  // namespace

// ---- values --------------------------------------------------------------------------

void sv_system(mval* out) {
    // The longest text is 26 characters: two for 49, two separators and two signed 32-bit numbers
    // of up to 11 each. With sys_number 0 it starts "49,0;".
    char buf[40];
    size_t n = int_to_text(kImplementorNumber, buf);
    buf[n++] = ',';
    n += int_to_text(sys_number, buf + n);
    buf[n++] = ';';
    n += int_to_text(int32_t(start_stamp), buf + n);
    out->set_str(stap_push_bytes(buf, n), uint16_t(n), 0);
}

int32_t sv_storage() {
    job_rec* j = cur_job;
    if (!j) return 0;
    // Name entries without data or descendants are given back first.
    lvn_compact(j);
    // Comparing first keeps the result from going below zero: size 1000 with 400 used gives 600,
    // with 1200 used gives 0.
    return j->partused >= j->partsize ? 0 : int32_t(j->partsize - j->partused);
}

int32_t sv_zlevel() {
    job_rec* j = cur_job;
    if (!j) return 0;
    return int32_t(j->dstack) + for_depth();
}

void sv_ztrap(mval* out) {
    const lvframe* f = cur_job ? cur_job->curframe : nullptr;
    // Runs from the newest entry to the first one owned by the current frame, so an outer level's
    // trap does not show here. The first two stored characters are not part of the value, and the
    // rest is referred to in place: a stored length of 7 gives 5.
    for (const ztrap_ent* z = ztrap_newest(); z && f; z = z->next)
        if (z->owner == f)
            return out->set_str(const_cast<char*>(z->text) + 2, uint16_t(z->len - 2), MF_STORE_DATA);
    empty(out);
}

void sv_zname(mval* out) {
    lvframe* f = cur_job ? cur_job->curframe : nullptr;
    if (!f) return empty(out);
    // A frame can run on another frame's routine; the name is then read from that one.
    // sv_set_zname writes at most 8 characters, which is the bound used here too.
    lvframe* r = f->rtnframe ? f->rtnframe : f;
    out->set_str(r->rtnname, uint16_t(strnlen(r->rtnname, 8)), MF_STORE_DATA);
}

void sv_device(mval* out) {
    devrec* d = current_device();
    if (!d) return empty(out);
    // The driver's own text comes first. Only when there is no such hook, or it returns false, is
    // the status word shown as a number.
    if (sv_hook.dev_status_text && sv_hook.dev_status_text(d, 1, out)) return;
    int_to_str(sv_hook.dev_status_word ? sv_hook.dev_status_word(d) : 0, out);
}

void sv_key(mval* out) {
    devrec* d = current_device();
    if (!d) return empty(out);
    if (sv_hook.dev_status_text && sv_hook.dev_status_text(d, 2, out)) return;
    // The length is held below the size of the field, whose last byte is for the terminator. The
    // text is referred to in place, which matters to sv_set_key.
    uint8_t n = d->keylen < sizeof d->key ? d->keylen : uint8_t(sizeof d->key - 1);
    out->set_str(d->key, n, MF_STORE_DATA);
}

namespace {

void zreference(mval* out) {
    if (!cur_job || !cur_job->curnaked) return empty(out);
    // A damaged key ends the text instead of raising an error.
    gbl_reftext(out, 1);
}

void zorder(mval* out) {
    if (!cur_job || !cur_job->curnaked) err_raise(err::UNDEF_4_1);
    gbl_nextval(out);
    if (out->type != MV_STR) val_to_str(out);
}

void etrap_copy(mval* out) {
    mval t;
    etrap_get(&t);
    // The value handed out is a copy on the string stack, so it does not depend on the stored trap
    // text staying as it is.
    char* p = stap_push_bytes(t.str, t.len);
    out->set_str(p, t.len, 0);
}

void zvkobjects(mval* out) {
    if (!sv_hook.sysobj_value) no_such_variable();
    sv_hook.sysobj_value(out);
}

void io_object(mval* out) {
    if (!sv_hook.io_getobject) no_such_variable();
    object_result(sv_hook.io_getobject(0, nullptr, out));
}

void job_object(mval* out) {
    if (!sv_hook.jobobj_get) no_such_variable();
    mval job;
    job.set_int(int32_t(cur_job->jobno) + jobno_base);
    object_result(sv_hook.jobobj_get(1, &job, out));
}

void system_object(mval* out) {
    if (!sv_hook.cfgobj_get) no_such_variable();
    object_result(sv_hook.cfgobj_get(0, nullptr, out));
}

int32_t pdisplay() {
    if (!sv_hook.mw_pdisplay) no_such_variable();
    return sv_hook.mw_pdisplay();
}

// When curdev is 0, the principal device is reported instead.
int32_t io_number() { return cur_job->curdev ? cur_job->curdev : cur_job->prindev; }
int32_t column() { devrec* d = current_device(); return d ? d->x : 0; }
int32_t line() { devrec* d = current_device(); return d ? d->y : 0; }
int32_t quit_value() {
    const lvframe* f = cur_job->curframe;
    return f && f->xresult ? 1 : 0;
}
int32_t tlevel() { return sv_hook.tp_level ? sv_hook.tp_level() : 0; }
int32_t trestart() { return sv_hook.tp_restarts ? sv_hook.tp_restarts() : 0; }

}  // namespace

void sv_get(int code, mval* out) {
    // The range test must come before kSvWord is indexed below; a code outside it and a code
    // without a row end in the same error.
    const fntab::Row* row = code >= 0 && code < SV_COUNT ? fntab::variable_row(unsigned(code)) : nullptr;
    if (!row) no_such_variable();
    const uint16_t w = kSvWord[code];
    if (row->run.i) return out->set_int(row->run.i(w));
    row->run.v(w, out);
}

// ---- SET -----------------------------------------------------------------------------

void sv_set_x(const mval* v) {
    int32_t n = value_int(v);
    if (n < 0) err_raise(err::MINUS_5_27);
    io_devstat(4, n);
}

void sv_set_y(const mval* v) {
    int32_t n = value_int(v);
    if (n < 0) err_raise(err::MINUS_5_27);
    io_devstat(5, n);
}

void sv_set_key(const mval* v) {
    mval t = value_text(v);
    devrec* d = current_device();
    if (!d) err_raise(err::NOPEN_5_5);
    // The field holds as many characters as a terminal read stores there.
    size_t n = t.len < sizeof d->key - 1 ? t.len : sizeof d->key - 1;
    // Reading $KEY can hand out this very field, so source and target can overlap, as in SET
    // $KEY=$KEY; memcpy would not allow that.
    std::memmove(d->key, t.str, n);
    d->key[n] = 0;
    d->keylen = uint8_t(n);
}

void sv_set_etrap(const mval* v) {
    mval t = value_text(v);
    etrap_set(t.str, t.len);
}

void sv_set_ztrap(const mval* v) {
    mval t = value_text(v);
    job_rec* j = cur_job;
    // A non-empty trap that does not begin with < takes over from $ETRAP. The old $ETRAP must be
    // saved before it is emptied, or there would be nothing left to save.
    if (t.len && t.str[0] != '<' && etrap_is_set()) {
        lvl_save_etrap();
        etrap_set(nullptr, 0);
    }
    lvframe* f = (j->flags & JF_DROP_TRAPS) ? j->handframe : j->curframe;
    ztrap_set(f, t.str, t.len);
}

void sv_set_zerror(const mval* v) {
    mval t = value_text(v);
    ze_append(false, t.str, t.len < kZeAppendMax ? t.len : kZeAppendMax);
}

namespace {

// Empties a level's $STACK error codes, keeping its error record (the
// record also knows that the level trapped an error, and its texts may be
// in use by the trap code running now).  The entries are released through
// the job's own list, with the job's list already empty.
void clear_level_codes(lvframe* f) {
    lv_errrec* r = f ? f->errrec : nullptr;
    if (!r || !r->entries) return;
    ecode_ent* codes = r->entries;
    r->entries = nullptr;
    // This assignment replaces the head of the job's list, so callers empty that list with
    // ecode_add first; otherwise its entries would be lost.
    cur_job->ecodes = codes;
    ecode_add(nullptr, 0);
}

// A $ECODE value: "," then codes, each starting with M, U or Z and
// followed by ",".
bool ecode_well_formed(const char* p, size_t n) {
    if (n < 3 || p[0] != ',' || p[n - 1] != ',') return false;
    size_t k = 1;
    while (k < n) {
        // Checks the first character of each code only. ",M6," passes with k going from 1 to 4;
        // ",M6,," fails because the character at 4 is a comma.
        if (p[k] != 'M' && p[k] != 'U' && p[k] != 'Z') return false;
        while (k < n && p[k] != ',') ++k;
        ++k;   // past the comma
    }
    return true;
}

}  // namespace

void sv_set_ecode(const mval* v) {
    mval t = value_text(v);
    lvframe* f = cur_job->curframe;
    if (t.len == 0) {
        ecode_add(nullptr, 0);
        clear_level_codes(f);
        return;
    }
    if (!ecode_well_formed(t.str, t.len)) err_raise(err::ECODE_5_21);
    // The value may be the $ECODE text itself: it is kept on the string
    // stack while the lists are rebuilt.
    const char* text = stap_push_bytes(t.str, t.len);
    // The flag is set while the entries can still be tested, since clear_level_codes empties the
    // list but keeps the record.
    if (f && f->errrec && f->errrec->entries) f->errrec->flags |= LE_TRAPPED;
    bool was_empty = ecode_empty();
    ecode_add(nullptr, 0);
    clear_level_codes(f);
    // The value ",M6,Uabc," gives k=1, e=3 for M6 and k=4, e=8 for Uabc, and stops at k=9. The
    // inner search has no bound of its own: the form check guarantees a closing comma.
    for (size_t k = 1; k < t.len;) {
        size_t e = k;
        while (text[e] != ',') ++e;
        ecode_add(text + k, e - k);
        if (f) stack_ecode_add(f, text + k, e - k);
        k = e + 1;
    }
    // Raised last, so the new codes are already in both lists when the error is handled.
    if (was_empty) err_raise(err::ECODE_6_27);
}

void sv_set_zname(const mval* v) {
    mval t = value_text(v);
    lvframe* f = cur_job->curframe;
    if (f->state != FS_XECUTE) err_raise(err::CLOBR_4_8, 2);
    lvframe* target = f;
    // A level running on another frame's routine either renames that frame, when it holds a
    // routine buffer, or becomes its own routine frame first. In the other cases f itself is
    // renamed.
    if (f->rtnframe && f->rtnframe != f) {
        if (f->rtnframe->xdflags & XD_RTN_BUFFER) {
            target = f->rtnframe;
        } else {
            // The level takes a routine buffer of its own.
            f->rtnframe = f;
            f->rtblkno = 0;
            f->xdflags = uint8_t(f->xdflags | XD_RTN_BUFFER);
            if (sv_hook.rtn_buffer_clear) sv_hook.rtn_buffer_clear();
        }
    }
    size_t n = t.len < 8 ? t.len : 8;
    std::memcpy(target->rtnname, t.str, n);
    target->rtnname[n] = 0;
}

// ---- table entries --------------------------------------------------------------------

namespace sv {

int32_t test(uint16_t) { return cur_job->test ? 1 : 0; }
int32_t principal(uint16_t) { return cur_job->prindev; }
int32_t x(uint16_t) { return column(); }
int32_t y(uint16_t) { return line(); }
int32_t io(uint16_t) { return io_number(); }
int32_t zlevel(uint16_t) { return sv_zlevel(); }
int32_t quit(uint16_t) { return quit_value(); }
int32_t ztimer(uint16_t) { no_such_variable(); }
// The zvk:: prefix is needed: inside sv the plain name means this entry, which hides the outer
// function of the same name.
int32_t tlevel(uint16_t) { return zvk::tlevel(); }
int32_t trestart(uint16_t) { return zvk::trestart(); }
int32_t stack(uint16_t) { return cur_job->dstack; }
int32_t estack(uint16_t) { return cur_job->estack; }

void storage(uint16_t, mval* out) { out->set_int(sv_storage()); }
void job(uint16_t, mval* out) { out->set_int(int32_t(cur_job->jobno) + jobno_base); }
void za(uint16_t, mval* out) { out->set_int(io_devstat(2, 0)); }
void zb(uint16_t, mval* out) { out->set_int(io_devstat(3, 0)); }
void zc(uint16_t, mval* out) { out->set_int(io_devstat(6, 0)); }

void device(uint16_t, mval* out) { sv_device(out); }
void key(uint16_t, mval* out) { sv_key(out); }
void system(uint16_t, mval* out) { sv_system(out); }
void etrap(uint16_t, mval* out) { etrap_copy(out); }
void ecode(uint16_t, mval* out) { ecode_get(out); }
void eref(uint16_t, mval* out) { errref_get(out); }

void zerror(uint16_t, mval* out) { ze_get(out); }
void zname(uint16_t, mval* out) { sv_zname(out); }
void ztrap(uint16_t, mval* out) { sv_ztrap(out); }
void zversion(uint16_t, mval* out) {
    // The text is a constant, cast only to fit set_str, so it must not be written through; the -1
    // leaves out the terminator.
    out->set_str(const_cast<char*>(kZVersion), uint16_t(sizeof kZVersion - 1), MF_STORE_CODE);
}
void zorder(uint16_t, mval* out) { zvk::zorder(out); }
void zreference(uint16_t, mval* out) { zvk::zreference(out); }

void zvkobjects(uint16_t, mval* out) { zvk::zvkobjects(out); }
void io_object(uint16_t, mval* out) { zvk::io_object(out); }
void job_object(uint16_t, mval* out) { zvk::job_object(out); }
void system_object(uint16_t, mval* out) { zvk::system_object(out); }
void pdisplay(uint16_t, mval* out) { out->set_int(zvk::pdisplay()); }

}  // namespace sv

}  // namespace zvk

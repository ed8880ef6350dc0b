// $SELECT, $STACK and the object functions.
#include <cstring>

#include "engine/levels/levels.h"
#include "engine/functions/fn_internal.h"
#include "engine/functions/functions.h"
#include "engine/job/job.h"
#include "engine/vm/vm.h"
#include "engine/compiler/pcode.h"
#include "engine/routines/routine.h"

namespace zvk {

fn_object_services fn_objects;

namespace fn {

namespace {

using namespace pcode;

// Error-state bit that $STACK(0) reports.
constexpr uint16_t kStackZeroBit = ES_STACK_ZERO;
// The failure code creation answers while no automation client serves it:
// the class is not registered.
constexpr uint32_t kClassNotRegistered = 0x80040154u;

}  // namespace

// ---- $SELECT -------------------------------------------------------------------------

// The word, a 16-bit size of the whole $SELECT in words, then per pair the
// condition, a skip word (the value's size in words) and the value.
void fn_select(uint16_t, mval* out) {
    const uint16_t* base = pcodep - 1;
    const uint16_t total = *pcodep++;
    // The end is held so that it stays right when a condition's evaluation
    // moves the running code: on a routine line it follows the level's code
    // block (a call that saves the routine anew links it again elsewhere),
    // elsewhere it is held relative to the running line's code.
    const lvframe* f = cur_job ? cur_job->curframe : nullptr;
    const bool routine = f && f->state == FS_ROUTINE && f->curblk;
    const CodePos routine_end(base + total);
    const uint16_t* line = f ? f->pcode : nullptr;
    const bool relative = !routine && line && base >= line;
    const ptrdiff_t end_at = relative ? (base + total) - line : 0;
    auto end = [&] {
        if (routine) return routine_end.get();
        return relative ? cur_job->curframe->pcode + end_at : base + total;
    };
    while (pcodep < end()) {
        const int32_t truth = opnd_bool();
        const uint16_t skip = *pcodep++;
        if (truth) {
            opnd_valobj(out);
            pcodep = end();
            return;
        }
        pcodep += skip;
    }
    err_raise(err::SYNTX_5_1);
}

// ---- $STACK --------------------------------------------------------------------------

namespace {

// The entry list of a level's error record in the $ECODE form: a comma,
// the entries oldest first each followed by a comma; empty without entries.
void level_ecode(mval* out, const lv_errrec* r) {
    size_t count = 0, bytes = 0;
    for (const ecode_ent* e = r ? r->entries : nullptr; e; e = e->next) {
        ++count;
        bytes += e->len + 1u;
    }
    if (count == 0) return empty_string(out);
    if (bytes + 1 > 65535) err_raise(err::MXSTR_5_0, long(bytes + 1));
    char* d = stap_push(bytes + 1);
    // Newest first in the list: fill from the end.
    char* w = d + bytes + 1;
    for (const ecode_ent* e = r->entries; e; e = e->next) {
        *--w = ',';
        w -= e->len;
        std::memcpy(w, e->text, e->len);
    }
    d[0] = ',';
    out->set_str(d, uint16_t(bytes + 1), MF_STORE_STAP);
}

// The frame of level n (0 <= n <= the current level).
const lvframe* frame_of_level(int32_t n) {
    const lvframe* f = cur_job->curframe;
    for (int32_t level = cur_job->dstack; f && level > n; --level) f = f->parent;
    return f;
}

bool same_letters(const mval& code, const char* word) {
    for (int i = 0; i < 5; ++i) {
        char c = code.str[i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c != word[i]) return false;
    }
    return true;
}

}  // namespace

// Dispatcher sub-code 22: a 16-bit argument count, then n and the code.
void fn_stack(uint16_t, mval* out) {
    const uint16_t argc = *pcodep++;
    const int32_t n = opnd_int();
    const int32_t level = cur_job->dstack;
    if (argc < 2) {
        if (n == -1) return out->set_int(level);
        if (n < -1) err_raise(err::SYNTX_5_12);
        if (n == 0) return out->set_int((cur_job->errstate & kStackZeroBit) ? 1 : 0);
        if (n > level) return empty_string(out);
        const lvframe* f = frame_of_level(n);
        if (!f) return empty_string(out);
        if (f->errrec) return level_ecode(out, f->errrec);
        if (f->xresult) return stack_string(out, "$$", 2);
        if (f->state == FS_XECUTE) return stack_string(out, "XECUTE", 6);
        return stack_string(out, "DO", 2);
    }
    mval code;
    opnd_str(&code);
    if (n < 0 || n > level) return empty_string(out);
    if (code.len != 5) err_raise(err::SYNTX_5_12);
    const lvframe* f = frame_of_level(n);
    if (same_letters(code, "PLACE")) {
        if (!f || f->state == FS_XECUTE) return stack_string(out, "@", 1);
        char place[128];
        size_t len = err_place(f, place, sizeof place);
        return stack_string(out, place, len);
    }
    if (same_letters(code, "MCODE")) {
        if (!f) return empty_string(out);
        if (f->errrec && f->errrec->source) return stack_string(out, f->errrec->source, f->errrec->srclen);
        // A routine level runs a line of its routine: its text as $TEXT
        // gives it.  XECUTE and direct-mode levels keep the text they run.
        if (f->state != FS_XECUTE) {
            frame_line_text(out, f, FLT_WHOLE);
            return;
        }
        const uint16_t len = f->srclen == 0xFFFF ? 0 : f->srclen;
        if (!f->src || len == 0) return empty_string(out);
        return stack_string(out, f->src, len);
    }
    if (same_letters(code, "ECODE")) return level_ecode(out, f ? f->errrec : nullptr);
    err_raise(err::SYNTX_5_12);
}

// ---- objects ---------------------------------------------------------------------------

namespace {

bool is_object(const mval& v) { return v.type == MV_OBJ; }

// Object arguments that the fetch handed over as owned are released.
void release_argument(const mval& v) {
    if (is_object(v) && v.len != 0 && v.str && fn_objects.release) fn_objects.release(v.str);
}

[[noreturn]] void object_failure(uint32_t code) { err_raise(err::OBJCT_5_32, long(int32_t(code))); }

}  // namespace

// Dispatcher sub-code 25: a 16-bit count, then one or two values.
void fn_objreference(uint16_t, mval* out) {
    const uint16_t argc = *pcodep++;
    mval a, b;
    opnd_valobj(&a);
    int32_t r;
    if (argc < 2) {
        r = is_object(a) ? (a.str ? 1 : -1) : 0;
    } else {
        opnd_valobj(&b);
        r = is_object(a) && is_object(b) && a.str && a.str == b.str ? 1 : 0;
        release_argument(b);
    }
    release_argument(a);
    out->set_int(r);
}

// Dispatcher sub-code 27: a mask of the positions present, then those
// arguments.
void fn_createobject(uint16_t, mval* out) {
    const uint16_t mask = *pcodep++;
    if ((mask & 1u) == 0) err_raise(err::SYNTX_4_12);
    mval name, other;
    opnd_val(&name);
    for (unsigned bit = 1; bit < 16; ++bit)
        if (mask & (1u << bit)) opnd_val(&other);
    if (name.type == MV_STR && name.len == 0) {
        out->type = MV_OBJ;   // a null object: no interface
        out->flags = 0;
        out->len = 0;
        out->str = nullptr;
        return;
    }
    const uint32_t code = fn_objects.create ? fn_objects.create(mask, out, &name) : kClassNotRegistered;
    if (code != 0) object_failure(code);
}

// Dispatcher sub-code 28: bit 0 of the mask the path, bit 1 the class.
void fn_getobject(uint16_t, mval* out) {
    const uint16_t mask = *pcodep++;
    if ((mask & 3u) == 0) err_raise(err::SYNTX_4_12);
    mval path, cls, other;
    empty_string(&path);
    empty_string(&cls);
    if (mask & 1u) opnd_val(&path);
    if (mask & 2u) opnd_val(&cls);
    for (unsigned bit = 2; bit < 16; ++bit)
        if (mask & (1u << bit)) opnd_val(&other);
    const uint32_t code =
        fn_objects.get ? fn_objects.get(mask & 3u, out, &path, &cls) : kClassNotRegistered;
    if (code != 0) object_failure(code);
}

}  // namespace fn

}  // namespace zvk

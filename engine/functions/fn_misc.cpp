// $SELECT, $STACK, $TEXT, the object functions, the dispatcher of value
// operands, and the installation of every function entry into optab.
#include <cstring>

#include "engine/levels/errtrap.h"
#include "engine/functions/fn_internal.h"
#include "engine/levels/frame.h"
#include "engine/functions/functions.h"
#include "engine/job/job.h"
#include "engine/vm/opnd.h"
#include "engine/vm/optab.h"
#include "engine/functions/pattern.h"
#include "engine/compiler/pcode.h"
#include "base/perfcount.h"

namespace zvk {

fn_text_line_fn fn_text_line_hook = nullptr;
fn_object_services fn_objects;

namespace fn {

namespace {

using namespace pcode;

// Error-state bit that $STACK(0) reports.
constexpr uint16_t kStackZeroBit = ES_STACK_ZERO;
// The failure code creation answers while no automation client serves it:
// the class is not registered.
constexpr uint32_t kClassNotRegistered = 0x80040154u;
constexpr int kPerfText = 34;

}  // namespace

// ---- $SELECT -------------------------------------------------------------------------

// The word, a 16-bit size of the whole $SELECT in words, then per pair the
// condition, a skip word (the value's size in words) and the value.
void fn_select(uint16_t, mval* out) {
    const uint16_t* base = pcodep - 1;
    const uint16_t total = *pcodep++;
    // The end is held relative to the running line's code, so that it stays
    // right when a condition's evaluation moves that code.
    const lvframe* f = cur_job ? cur_job->curframe : nullptr;
    const uint16_t* line = f ? f->pcode : nullptr;
    const bool relative = line && base >= line;
    const ptrdiff_t end_at = relative ? (base + total) - line : 0;
    auto end = [&] { return relative ? cur_job->curframe->pcode + end_at : base + total; };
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
    err_raise(5, 1);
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
    if (bytes + 1 > 65535) err_raise(5, 0, long(bytes + 1));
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
        if (n < -1) err_raise(5, 12);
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
    if (code.len != 5) err_raise(5, 12);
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
        const uint16_t len = f->srclen == 0xFFFF ? 0 : f->srclen;
        if (!f->src || len == 0) return empty_string(out);
        return stack_string(out, f->src, len);
    }
    if (same_letters(code, "ECODE")) return level_ecode(out, f ? f->errrec : nullptr);
    err_raise(5, 12);
}

// ---- $TEXT -------------------------------------------------------------------------

namespace {

const uint8_t* even(const uint8_t* p) {
    return reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(p) + 1) & ~uintptr_t(1));
}

// Evaluates the operand at byte position p (made even) as a string.
const uint8_t* text_operand(const uint8_t* p, mval* out) {
    pcodep = reinterpret_cast<const uint16_t*>(even(p));
    opnd_str(out);
    return reinterpret_cast<const uint8_t*>(pcodep);
}

}  // namespace

// The compiled entry reference follows the word.
void fn_text(uint16_t, mval* out) {
    if (perf_counters) perf_count(kPerfText);
    const auto* p = reinterpret_cast<const uint8_t*>(pcodep);
    const uint8_t kind = p[0];
    const unsigned parts = kind >> 4;
    if ((kind & 15u) != ER_FORM_PLAIN) err_raise(2, 8);
    ++p;
    mval label;
    empty_string(&label);
    if (parts & (ER_LABEL >> 4)) {
        ++p;   // the check byte
        const uint8_t len = *p++;
        if (len) {
            label.set_str(const_cast<char*>(reinterpret_cast<const char*>(p)), len, MF_STORE_CODE);
            p += len;
        } else {
            p = text_operand(p, &label);
        }
    }
    int32_t offset = 0;
    if (parts & (ER_OFFSET >> 4)) {
        pcodep = reinterpret_cast<const uint16_t*>(even(p));
        offset = opnd_int();
        p = reinterpret_cast<const uint8_t*>(pcodep);
    }
    mval routine;
    empty_string(&routine);
    const bool has_routine = (parts & (ER_ROUTINE >> 4)) != 0;
    if (has_routine) {
        const uint8_t len = *p++;
        if (len) {
            routine.set_str(const_cast<char*>(reinterpret_cast<const char*>(p)), len, MF_STORE_CODE);
            p += len;
        } else {
            p = text_operand(p, &routine);
        }
    }
    pcodep = reinterpret_cast<const uint16_t*>(even(p));

    const bool offset_only = (parts & (ER_LABEL >> 4)) == 0;
    if (offset_only && offset == 0) {
        if (has_routine) err_raise(2, 8);
        const lvframe* f = cur_job->curframe;
        const lvframe* r = f && f->rtnframe ? f->rtnframe : f;
        if (!r) return empty_string(out);
        out->set_str(const_cast<char*>(r->rtnname), uint16_t(strnlen(r->rtnname, sizeof r->rtnname)),
                     MF_STORE_CODE);
        return;
    }
    if (offset < 0) err_raise(3, 11);
    if (!fn_text_line_hook ||
        !fn_text_line_hook(label.str, label.len, offset, has_routine, routine.str, routine.len, out))
        empty_string(out);
}

// ---- objects ---------------------------------------------------------------------------

namespace {

bool is_object(const mval& v) { return v.type == MV_OBJ; }

// Object arguments that the fetch handed over as owned are released.
void release_argument(const mval& v) {
    if (is_object(v) && v.len != 0 && v.str && fn_objects.release) fn_objects.release(v.str);
}

[[noreturn]] void object_failure(uint32_t code) { err_raise(5, 32, long(int32_t(code))); }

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
    if ((mask & 1u) == 0) err_raise(4, 12);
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
    if ((mask & 3u) == 0) err_raise(4, 12);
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

// ---- the dispatcher and the multi-purpose columns ---------------------------------------

namespace {

// What each multi-purpose column held before the functions were installed:
// sub-codes served elsewhere go on there.
op_int_fn prev_int_multi = nullptr;     // kind 11, column 15
op_str_fn prev_str_multi = nullptr;     // kind 13, column 8
op_val_fn prev_val_multi = nullptr;     // kind 14, column 15

fn_value_entry dispatch_tab[kDispatchSubcodes] = {};

// Stand-ins for the sub-codes of subsystems not yet present.
void later_function(uint16_t w, mval* out) {
    if (prev_val_multi && prev_val_multi != op_unavailable_val) return prev_val_multi(w, out);
    err_raise(3, 1);
}
void later_object(uint16_t w, mval* out) {
    if (prev_val_multi && prev_val_multi != op_unavailable_val) return prev_val_multi(w, out);
    err_raise(5, 28);
}
void user_extension(uint16_t w, mval* out) {
    if (prev_val_multi && prev_val_multi != op_unavailable_val) return prev_val_multi(w, out);
    err_raise(2, 6);
}
void bad_subcode(uint16_t, mval*) { err_raise(5, 12); }

void value_dispatch(uint16_t w, mval* out) {
    const unsigned sub = w >> 8;
    if (sub >= kDispatchSubcodes) err_raise(5, 12);
    dispatch_tab[sub](w, out);
}

int32_t int_multi(uint16_t w) {
    if ((w >> 8) == 0) return fn_find4();
    return prev_int_multi(w);
}

void str_multi(uint16_t w, mval* out) {
    switch (w >> 8) {
    case 0:
    case 4: return fn_name(w, out);
    case 5: return fn_char_counted(out);
    case 7: return fn_reverse(out);
    // The copy marker, long literals, special variables, and $ZLCASE,
    // $ZUCASE and $ZCHAR (the $Z functions) are served elsewhere.
    case 1: case 2: case 3: case 6: case 8: case 9: case 10: case 11: case 12: case 13: case 14:
        return prev_str_multi(w, out);
    default: err_internal(407, long(w >> 8));
    }
}

}  // namespace

}  // namespace fn

void fn_dispatch_set(unsigned subcode, fn_value_entry entry) {
    if (subcode < kDispatchSubcodes && entry) fn::dispatch_tab[subcode] = entry;
}

void functions_init() {
    using namespace fn;
    static bool done = false;
    if (done) return;
    done = true;

    for (auto& e : dispatch_tab) e = bad_subcode;
    dispatch_tab[1] = later_function;            // $ZZVK
    dispatch_tab[2] = later_function;            // $ZDEVICE
    dispatch_tab[3] = fn_dollar_n;
    for (unsigned s = 4; s <= 16; ++s) dispatch_tab[s] = later_function;   // bit strings
    dispatch_tab[17] = user_extension;
    dispatch_tab[18] = user_extension;
    dispatch_tab[19] = fn_qsubscript;
    dispatch_tab[21] = fn_get_or_next;
    dispatch_tab[22] = fn_stack;
    dispatch_tab[23] = later_object;             // object member chains
    dispatch_tab[24] = fn_local_object;
    dispatch_tab[25] = fn_objreference;
    dispatch_tab[26] = later_object;             // $ZVKOBJECTS
    dispatch_tab[27] = fn_createobject;
    dispatch_tab[28] = fn_getobject;
    for (unsigned s = 30; s <= 32; ++s) dispatch_tab[s] = later_object;     // $IO, $JOB, $SYSTEM objects
    for (unsigned s = 33; s <= 36; ++s) dispatch_tab[s] = later_function;   // window functions

    prev_int_multi = optab.integer[15];
    prev_str_multi = optab.string[8];
    prev_val_multi = optab.value[15];

    optab.truth[9] = op_pattern_atoms;
    optab.truth[10] = op_pattern_general;

    optab.integer[1] = fn_ascii1;
    optab.integer[2] = fn_ascii2;
    optab.integer[3] = fn_data;
    optab.integer[4] = fn_find;
    optab.integer[5] = fn_length1;
    optab.integer[6] = fn_length2;
    optab.integer[10] = fn_qlength;
    optab.integer[15] = int_multi;

    optab.number[8] = fn_random;

    optab.string[1] = fn_char;
    optab.string[2] = fn_fnumber;
    optab.string[3] = fn_extract_const;
    optab.string[4] = fn_extract;
    optab.string[5] = fn_justify2;
    optab.string[6] = fn_justify3;
    optab.string[8] = str_multi;
    optab.string[9] = fn_piece_const;
    optab.string[10] = fn_piece;
    // $TEXT proper belongs to the routine code; this entry stands in until it is there.
    if (optab.string[12] == op_unavailable_val) optab.string[12] = fn_text;
    optab.string[15] = fn_translate;

    optab.value[1] = fn_order1;
    optab.value[3] = fn_select;
    optab.value[5] = fn_order2;
    optab.value[12] = fn_get;
    optab.value[15] = value_dispatch;
}

}  // namespace zvk

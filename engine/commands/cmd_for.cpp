// FOR: integer ranges stepped in place, decimal ranges, single values.
#include "engine/commands/commands.h"

#include <cstring>

#include "base/arith.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/levels/levels.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "engine/compiler/pcode.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

using namespace pcode;

namespace {


for_rec*& for_head(job_rec* j) { return j->forstack; }

// The record lives as long as the handler; it is unlinked on every way
// out, an error included, unless the error path already dropped it.
struct ForScope {
    job_rec* j;
    for_rec rec;
    explicit ForScope(job_rec* job) : j(job) {
        rec.link = for_head(j);
        rec.group = nullptr;
        rec.body = nullptr;
        rec.frame = j->curframe;
        rec.levelbase = stap_level_base;
        for_head(j) = &rec;
        level_rare_at(j, rec.frame ? rec.frame->level : j->dstack);
    }
    ~ForScope() {
        if (for_head(j) == &rec) for_head(j) = rec.link;
        stap_level_base = rec.levelbase;
    }
    ForScope(const ForScope&) = delete;
    ForScope& operator=(const ForScope&) = delete;
};

// Result of an argument: go on with the next argument, or end the FOR
// with this line result.
constexpr int kNextArg = 1;

int run_body(const for_rec& rec) {
    pcodep = rec.body;
    int r = exec_run_hook();
    return r < LR_NEXT_LINE ? r : kNextArg;
}

mreal int_mreal(int64_t n) {
    mreal r;
    uint64_t m = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
    r.set(m, 0, n < 0);
    return r;
}

mreal num_mreal(const mval& v) { return v.type == MV_INT ? int_mreal(v.u.i) : v.u.r; }

// Sign of a - b: -1, 0 or 1.
int mreal_cmp(const mreal& a, const mreal& b) {
    mreal d = a;
    mreal nb = b;
    nb.hi ^= 0x80000000u;
    mreal_add(&d, &nb);
    if (d.mant() == 0) return 0;
    return d.neg() ? -1 : 1;
}

int mreal_sign(const mreal& a) {
    if (a.mant() == 0) return 0;
    return a.neg() ? -1 : 1;
}

void store_dec(DV* d, const mreal& r) {
    mval m;
    m.set_dec(r);
    dv_store(d, &m);
}

// The loop variable was killed by the body: (4,30) <UNDEF>, or, when
// undefined variables read as empty, it starts again as the integer 0.
DV* killed_restart(varref* ref, uint16_t keep) {
    if (!(cur_job->jobopts & JO_UNDEF_EMPTY)) err_raise(err::UNDEF_4_30);
    DV* d = lvn_lookup(1, ref);
    d->dvflag = uint16_t((d->dvflag & keep) | INTVALID);
    d->dvint = 0;
    return d;
}

struct loop_var {
    varref* ref;
    int slot;   // compiled-name slot of an unsubscripted compiled local, else -1
};

enum Step { AT_START, AT_READ, AT_ADD };

struct dec_range {
    int form;
    mreal start, inc, limit;   // limit: limit - increment once started
};

// The decimal path.  Entered at the start of a range, after an integer
// range met a value of another type (AT_READ), or when an integer range
// without limit left the 32-bit range (AT_ADD, with the variable's record
// and its last integer value).
int run_decimal(for_rec& rec, const loop_var& var, dec_range& g, Step step, DV* d, int32_t last) {
    if (step == AT_START) {
        store_dec(lvn_lookup(1, var.ref), g.start);
        if (g.form == FOR_RANGE) {
            int s = mreal_sign(g.inc);
            if (s < 0 && mreal_cmp(g.start, g.limit) < 0) return kNextArg;
            if (s >= 0 && mreal_cmp(g.limit, g.start) < 0) return kNextArg;
            mreal lim = g.limit;
            mreal ninc = g.inc;
            ninc.hi ^= 0x80000000u;
            mreal_add(&lim, &ninc);
            g.limit = lim;
        }
    } else if (step == AT_ADD) {
        store_dec(d, int_mreal(last));
    }
    const int s = mreal_sign(g.inc);
    for (;;) {
        if (step != AT_ADD) {
            if (step != AT_READ) {
                int r = run_body(rec);
                if (r != kNextArg) return r;
            }
            step = AT_START;
            d = lvn_lookup(0, var.ref);
            if (d->dvflag & KILLED) d = killed_restart(var.ref, 0x79F0);
            switch (dv_type(d)) {
            case TYPELONG:
                break;
            case TYPEINT:
                store_dec(d, int_mreal(d->dvint));
                break;
            case TYPESTR: {
                uint16_t n;
                std::memcpy(&n, d->dvstr + 2, 2);
                mval num;
                str_to_num(d->dvstr + 4, n, &num);
                store_dec(d, num_mreal(num));
                break;
            }
            case TYPEOBJ:
                err_raise(err::SYNTX_5_12);
            default:
                err_internal(1902, long(dv_type(d)));
            }
            if (g.form == FOR_RANGE) {
                if (s >= 0 && mreal_cmp(g.limit, *d->dvreal) < 0) return kNextArg;
                if (s < 0 && mreal_cmp(*d->dvreal, g.limit) < 0) return kNextArg;
            }
        }
        step = AT_START;
        mreal_add(d->dvreal, &g.inc);
        d->dvflag = TYPELONG;
    }
}

// An integer range: the variable's record is stepped in place.
// In both paths an increment of 0 is tested against the limit as a positive
// one is: a start past the limit runs no round, and a range within it runs
// until the body leaves it or moves the variable past the limit.
int run_integer(for_rec& rec, const loop_var& var, int form, int32_t start, int32_t inc, int32_t limit) {
    // limit - increment in 64 bits: near the edges of the 32-bit range the
    // difference does not fit 32 bits.
    const int64_t upto = int64_t(limit) - inc;
    mval m;
    m.set_int(start);
    dv_store(lvn_lookup(1, var.ref), &m);
    if (form == FOR_RANGE) {
        if (inc < 0 && start < limit) return kNextArg;
        if (inc >= 0 && start > limit) return kNextArg;
    }
    for (;;) {
        int r = run_body(rec);
        if (r != kNextArg) return r;
        DV* d = nullptr;
        if (var.slot >= 0 && cur_locptr) {
            if (NAMESTE* e = cur_locptr[var.slot]) d = e->dv;
        }
        if (!d || (d->dvflag & (KILLED | TYPEMASK)) != TYPEINT) {
            d = lvn_lookup(0, var.ref);
            if (d->dvflag & KILLED) {
                d = killed_restart(var.ref, 0x7FF0);
            } else if (dv_type(d) != TYPEINT) {
                dec_range g{form, mreal{}, int_mreal(inc), int_mreal(upto)};
                return run_decimal(rec, var, g, AT_READ, nullptr, 0);
            }
        }
        const int32_t v = d->dvint;
        if (form == FOR_RANGE) {
            if (inc >= 0 && v > upto) return kNextArg;
            if (inc < 0 && v < upto) return kNextArg;
        }
        const int32_t sum = int32_t(uint32_t(v) + uint32_t(inc));
        if (form == FOR_STEP && (sum ^ v) < 0) {
            // The sum left the sign of the value (every 32-bit overflow
            // does): the range goes on in decimal.
            dec_range g{form, mreal{}, int_mreal(inc), mreal{}};
            return run_decimal(rec, var, g, AT_ADD, d, v);
        }
        d->dvint = sum;
        d->dvflag = CANONIC;   // TYPEINT
    }
}

bool as_int(const mval& v, int32_t* out) {
    if (v.type == MV_INT) {
        *out = v.u.i;
        return true;
    }
    return v.type == MV_DEC && dec_exact_int(v.u.r, out);
}

int run_range(for_rec& rec, const loop_var& var, int form) {
    mval start, inc, limit;
    opnd_num(&start);
    opnd_num(&inc);
    if (form == FOR_RANGE) opnd_num(&limit);
    else limit.set_int(0);
    rec.group = pcodep;
    // Whole numbers that came as decimals (1E7, 10.0, a quotient) take the
    // integer path too: their values and canonic texts are the integers'.
    int32_t s, i, l;
    if (as_int(start, &s) && as_int(inc, &i) && as_int(limit, &l))
        return run_integer(rec, var, form, s, i, l);
    dec_range g{form, num_mreal(start), num_mreal(inc), num_mreal(limit)};
    return run_decimal(rec, var, g, AT_START, nullptr, 0);
}

// The loop variable: a local, or a name indirection naming one.
loop_var read_variable() {
    loop_var var{nullptr, -1};
    uint16_t w = *pcodep++;
    switch (word_kind(w)) {
    case K_LOCAL:
        if (w == V_LOCAL_SLOT) var.slot = *pcodep;
        var.ref = varref_fetch();
        return var;
    case K_NAME_IND: {
        const uint16_t* resume = ind_enter(IND_FOR, true);
        uint16_t iw = *pcodep++;
        if (word_kind(iw) != K_LOCAL) err_raise(err::INDER_2_10);
        var.ref = varref_fetch();
        pcodep = resume;
        return var;
    }
    case K_ERROR:
        // The variable did not compile: its error, deferred to here.
        err_raise_coded(3, w & 15u);
    default:
        err_internal(1901, long(word_kind(w)));
    }
}

int for_result(int r) { return r == LR_GOTO ? LR_GOTO : LR_NEXT_LINE; }

}  // namespace

int cmd_for(uint16_t) {
    cstack_check();
    job_rec* j = cur_job;
    const uint16_t* at = pcodep;
    ForScope scope(j);
    for_rec& rec = scope.rec;
    rec.body = at + *at;
    ++pcodep;
    if (pcodep == rec.body) {
        for (;;) {
            int r = run_body(rec);
            if (r != kNextArg) return for_result(r);
        }
    }
    loop_var var = read_variable();
    // The variable's reference lives on the string stack: the body's
    // commands start above it.
    stap_align8();
    stap_level_base = stap;
    rec.group = pcodep;
    while (rec.group < rec.body) {
        stap = stap_level_base;
        pcodep = rec.group;
        uint16_t form = *pcodep++;
        int r;
        switch (form) {
        case FOR_SINGLE: {
            mval v;
            opnd_val(&v);
            rec.group = pcodep;
            dv_store(lvn_lookup(1, var.ref), &v);
            r = run_body(rec);
            break;
        }
        case FOR_STEP:
        case FOR_RANGE:
            r = run_range(rec, var, form);
            break;
        default:
            err_raise(err::INDER_2_10);
        }
        if (r != kNextArg) return for_result(r);
    }
    return LR_NEXT_LINE;
}

bool for_in_level() {
    job_rec* j = cur_job;
    const for_rec* f = j ? for_head(j) : nullptr;
    return f && f->frame == j->curframe;
}

int for_depth() {
    int n = 0;
    for (const for_rec* f = cur_job ? for_head(cur_job) : nullptr; f; f = f->link) ++n;
    return n;
}

void for_rebase_frame(lvframe* frame, char* base) {
    job_rec* j = cur_job;
    for (for_rec* f = j ? for_head(j) : nullptr; f; f = f->link)
        if (f->frame == frame) f->levelbase = base;
}

void for_drop_frame(lvframe* frame) {
    job_rec* j = cur_job;
    if (!j) return;
    while (for_rec* f = for_head(j)) {
        if (f->frame != frame) break;
        for_head(j) = f->link;
    }
}

void for_move_code(const lvframe* frame, const uint8_t* old, const uint8_t* now, size_t size) {
    auto follow = [&](const uint16_t* at) {
        const auto* b = reinterpret_cast<const uint8_t*>(at);
        if (!b || b < old || b > old + size) return at;
        return reinterpret_cast<const uint16_t*>(now + (b - old));
    };
    job_rec* j = cur_job;
    for (for_rec* f = j ? for_head(j) : nullptr; f; f = f->link) {
        if (f->frame != frame) continue;
        f->body = follow(f->body);
        f->group = follow(f->group);
    }
}

bool for_code_in(const uint8_t* lo, const uint8_t* hi) {
    auto in = [&](const uint16_t* at) {
        const auto* b = reinterpret_cast<const uint8_t*>(at);
        return b && b >= lo && b < hi;
    };
    job_rec* j = cur_job;
    for (const for_rec* f = j ? for_head(j) : nullptr; f; f = f->link)
        if (in(f->body) || in(f->group)) return true;
    return false;
}

}  // namespace zvk

// Pattern match.  Both compiled forms are matched by one engine that
// carries the set of string positions reachable after each atom: a class
// atom, a literal or an alternation maps the positions before it to the
// positions after it, for every repeat count from its minimum to its
// maximum.  The string matches when its end is reachable after the last
// atom.  The sets are bit sets of (length + 1) bits on the string stack,
// so every match is polynomial in the string's length and the pattern's
// size (no backtracking blow-up), takes no heap memory and raises (6,5)
// <STKOV> when the string stack has no room.  Long matches count steps
// and honour interrupts and the time slice.
#include "engine/functions/pattern.h"

#include <array>
#include <cstring>

#include "engine/compiler/compiler.h"
#include "engine/vm/vm.h"
#include "engine/compiler/pcode.h"
#include "engine/job/jobs.h"
#include "base/stringstack.h"

namespace zvk {

namespace {

constexpr uint8_t E = 0x01, C = 0x02, L = 0x04, N = 0x08, P = 0x10, U = 0x20;

constexpr uint8_t class_of(int c) {
    if (c >= 128) return E;
    if (c < 32 || c == 127) return E | C;
    if (c >= 'a' && c <= 'z') return E | L;
    if (c >= 'A' && c <= 'Z') return E | U;
    if (c >= '0' && c <= '9') return E | N;
    return E | P;
}

constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = class_of(i);
    return t;
}

}  // namespace

const std::array<uint8_t, 256> pat_class = make_classes();

namespace {

using namespace pcode;

// ---- position sets ---------------------------------------------------------------

struct Ctx {
    const uint8_t* s;
    int32_t len;
    size_t words;   // 64-bit words of a set: positions 0..len
    int steps = 20;
};

struct Set {
    uint64_t* w;
    int32_t lo = -1, hi = -1;   // lowest and highest member, -1 when empty
    bool empty() const { return lo < 0; }
};

Set new_set(const Ctx& c) {
    stap_align8();
    Set s;
    s.w = reinterpret_cast<uint64_t*>(stap_push(c.words * 8));
    std::memset(s.w, 0, c.words * 8);
    return s;
}

inline bool has(const Set& s, int32_t p) { return (s.w[p >> 6] >> (p & 63)) & 1u; }

inline void add(Set& s, int32_t p) {
    s.w[p >> 6] |= uint64_t(1) << (p & 63);
    if (s.lo < 0 || p < s.lo) s.lo = p;
    if (p > s.hi) s.hi = p;
}

// Adds positions a..b (a <= b).
void add_range(Set& s, int32_t a, int32_t b) {
    int32_t wa = a >> 6, wb = b >> 6;
    uint64_t first = ~uint64_t(0) << (a & 63);
    uint64_t last = ~uint64_t(0) >> (63 - (b & 63));
    if (wa == wb) {
        s.w[wa] |= first & last;
    } else {
        s.w[wa] |= first;
        for (int32_t i = wa + 1; i < wb; ++i) s.w[i] = ~uint64_t(0);
        s.w[wb] |= last;
    }
    if (s.lo < 0 || a < s.lo) s.lo = a;
    if (b > s.hi) s.hi = b;
}

void clear(Set& s) {
    if (s.lo >= 0) std::memset(s.w + (s.lo >> 6), 0, size_t((s.hi >> 6) - (s.lo >> 6) + 1) * 8);
    s.lo = s.hi = -1;
}

// Recomputes lo and hi from the words in [from, to].
void bounds(Set& s, int32_t from, int32_t to) {
    s.lo = s.hi = -1;
    for (int32_t i = from; i <= to; ++i)
        if (s.w[i]) {
            s.lo = i * 64 + __builtin_ctzll(s.w[i]);
            break;
        }
    if (s.lo < 0) return;
    for (int32_t i = to; i >= from; --i)
        if (s.w[i]) {
            s.hi = i * 64 + 63 - __builtin_clzll(s.w[i]);
            break;
        }
}

void copy(Set& d, const Set& s) {
    clear(d);
    if (s.empty()) return;
    int32_t a = s.lo >> 6, b = s.hi >> 6;
    std::memcpy(d.w + a, s.w + a, size_t(b - a + 1) * 8);
    d.lo = s.lo;
    d.hi = s.hi;
}

void unite(Set& d, const Set& s) {
    if (s.empty()) return;
    for (int32_t i = s.lo >> 6; i <= s.hi >> 6; ++i) d.w[i] |= s.w[i];
    if (d.lo < 0 || s.lo < d.lo) d.lo = s.lo;
    if (s.hi > d.hi) d.hi = s.hi;
}

// d := d without the members of s.
void remove(Set& d, const Set& s) {
    if (d.empty() || s.empty()) return;
    int32_t a = d.lo >> 6, b = d.hi >> 6;
    int32_t from = a > (s.lo >> 6) ? a : (s.lo >> 6);
    int32_t to = b < (s.hi >> 6) ? b : (s.hi >> 6);
    for (int32_t i = from; i <= to; ++i) d.w[i] &= ~s.w[i];
    bounds(d, a, b);
}

template <typename F>
void for_each(const Set& s, F&& f) {
    if (s.empty()) return;
    for (int32_t i = s.lo >> 6; i <= s.hi >> 6; ++i) {
        uint64_t x = s.w[i];
        while (x) {
            f(i * 64 + __builtin_ctzll(x));
            x &= x - 1;
        }
    }
}

// Every few steps a pending interrupt is raised and the time slice counted
// down, so that long matches stay interruptible.
void tick(Ctx& c) {
    if (--c.steps >= 0) return;
    c.steps = 20;
    if (intr_pending.load(std::memory_order_relaxed)) intr_raise();
    if (--slice_cnt < 0) slice_expired();
}

// ---- atoms ---------------------------------------------------------------------------

struct Atom {
    int32_t min = 0, max = 0;
    bool no_max = false;
    uint8_t type = 0;              // class mask, or 0x80 literal, 0x40 alternation
    const uint8_t* body = nullptr; // literal characters or the alternatives
    int32_t body_len = 0;
};

// Runs of characters that satisfy `ok`, repeated min..max times from every
// position of `in`.
template <typename Ok>
void apply_run(const Ctx& c, const Atom& a, const Set& in, Set& out, Ok ok) {
    clear(out);
    if (in.empty()) return;
    const int32_t len = c.len;
    if (in.lo == in.hi) {
        // One start: extend it directly.
        const int32_t p = in.lo;
        const int64_t limit64 = a.no_max ? len : int64_t(p) + a.max;
        const int32_t limit = limit64 < len ? int32_t(limit64) : len;
        int32_t q = p;
        while (q < limit && ok(c.s[q])) ++q;
        if (q - p >= a.min) add_range(out, p + a.min, q);
        return;
    }
    // Sweep: q is reachable when the latest start p <= q - min of `in` has
    // only matching characters in [p, q) and q - p <= max.
    const int64_t end64 = a.no_max ? len : int64_t(in.hi) + a.max;
    const int32_t end = end64 < len ? int32_t(end64) : len;
    int32_t best = -1;
    int32_t last_bad = in.lo - 1;
    for (int32_t q = in.lo; q <= end; ++q) {
        const int32_t p = q - a.min;
        if (p >= in.lo && p <= in.hi && has(in, p)) best = p;
        if (best >= 0 && best > last_bad && (a.no_max || q - best <= a.max)) {
            add(out, q);
        } else if (p > in.hi && (best <= last_bad || (!a.no_max && q - best > a.max))) {
            break;   // no start can reach further
        }
        if (q < len && !ok(c.s[q])) last_bad = q;
    }
}

// A literal of two or more characters, repeated min..max times.
void apply_literal(const Ctx& c, const Atom& a, const Set& in, Set& out) {
    clear(out);
    const int32_t n = a.body_len;
    if (a.min == 0) copy(out, in);
    StapMark mark;
    Set cur = new_set(c), next = new_set(c);
    copy(cur, in);
    for (int32_t k = 1; !cur.empty(); ++k) {
        if (!a.no_max && k > a.max) break;
        clear(next);
        for_each(cur, [&](int32_t p) {
            if (p + n <= c.len && std::memcmp(c.s + p, a.body, size_t(n)) == 0) add(next, p + n);
        });
        if (k >= a.min) unite(out, next);
        Set t = cur;
        cur = next;
        next = t;
    }
}

void apply_sequence(Ctx& c, const uint8_t* at, const uint8_t* end, const Set& in, Set& out);

// An alternation: each repetition matches one of its alternatives.
void apply_alternation(Ctx& c, const Atom& a, const Set& in, Set& out) {
    clear(out);
    if (a.min == 0) copy(out, in);
    StapMark mark;
    Set cur = new_set(c), next = new_set(c), one = new_set(c);
    copy(cur, in);
    const uint8_t* alts_end = a.body + a.body_len;
    for (int32_t k = 1; !cur.empty(); ++k) {
        if (!a.no_max && k > a.max) break;
        clear(next);
        for (const uint8_t* alt = a.body; alt < alts_end;) {
            // Each alternative is a complete pattern: length, minimum, atoms.
            uint32_t alen = *alt++;
            if (alen >= 0xF0) alen = ((alen & 0x0Fu) << 8) | *alt++;
            apply_sequence(c, alt + 1, alt + alen, cur, one);
            unite(next, one);
            alt += alen;
        }
        if (k >= a.min) {
            // Without a maximum, positions already reached need no second
            // expansion: stop once nothing new turns up.
            if (a.no_max) remove(next, out);
            unite(out, next);
        }
        Set t = cur;
        cur = next;
        next = t;
    }
}

void apply_atom(Ctx& c, const Atom& a, const Set& in, Set& out) {
    tick(c);
    if (a.type == PAT_MASK_LITERAL) {
        if (a.body_len == 0) return copy(out, in);
        if (a.body_len == 1) {
            const uint8_t ch = a.body[0];
            return apply_run(c, a, in, out, [ch](uint8_t x) { return x == ch; });
        }
        return apply_literal(c, a, in, out);
    }
    if (a.type == PAT_ALTERNATION) return apply_alternation(c, a, in, out);
    const uint8_t mask = a.type;
    apply_run(c, a, in, out, [mask](uint8_t x) { return (pat_class[x] & mask) != 0; });
}

// ---- the general form ------------------------------------------------------------------

uint32_t short_number(const uint8_t*& p) {
    uint32_t v = *p++;
    if (v >= 0xF0) v = ((v & 0x0Fu) << 8) | *p++;
    return v;
}

const uint8_t* general_atom(const uint8_t* p, Atom* a) {
    a->min = int32_t(short_number(p));
    uint32_t mx = short_number(p);
    a->no_max = mx == PAT_GENERAL_MAX;
    a->max = int32_t(mx);
    a->type = *p++;
    a->body = nullptr;
    a->body_len = 0;
    if (a->type == PAT_MASK_LITERAL || a->type == PAT_ALTERNATION) {
        a->body_len = int32_t(short_number(p));
        a->body = p;
        p += a->body_len;
    }
    return p;
}

// The atoms in [at, end) applied in turn.
void apply_sequence(Ctx& c, const uint8_t* at, const uint8_t* end, const Set& in, Set& out) {
    StapMark mark;
    Set a = new_set(c), b = new_set(c);
    copy(a, in);
    while (at < end && !a.empty()) {
        Atom atom;
        at = general_atom(at, &atom);
        apply_atom(c, atom, a, b);
        Set t = a;
        a = b;
        b = t;
    }
    copy(out, a);
}

bool match_general(const mval& s, const uint8_t* pattern, const uint8_t** end_out) {
    const uint8_t* p = pattern;
    const uint32_t len = short_number(p);
    const uint8_t* body = p;
    *end_out = body + len;
    const uint8_t minlen = body[0];
    if (s.len < minlen) return false;   // too short for any match
    Ctx c{reinterpret_cast<const uint8_t*>(s.str), int32_t(s.len), (size_t(s.len) + 1 + 63) / 64};
    StapMark mark;
    Set in = new_set(c), out = new_set(c);
    add(in, 0);
    apply_sequence(c, body + 1, body + len, in, out);
    return has(out, c.len);
}

// ---- the simple form ----------------------------------------------------------------------

const uint8_t* simple_atom(const uint8_t* p, Atom* a) {
    uint16_t mn, mx;
    std::memcpy(&mn, p, 2);
    std::memcpy(&mx, p + 2, 2);
    a->min = mn;
    a->max = mx;
    a->no_max = mx == PAT_NO_MAX;
    a->type = p[4];
    a->body_len = p[5];
    a->body = p + 6;
    return p + 6 + ((a->body_len + 1) & ~1);
}

bool match_simple(const mval& s, const uint8_t* atoms, unsigned n, const uint8_t** end_out) {
    // The end of the atoms first, so that pcodep can be moved past them
    // whatever the outcome.
    const uint8_t* end = atoms;
    for (unsigned i = 0; i < n; ++i) {
        Atom a;
        end = simple_atom(end, &a);
    }
    *end_out = end;
    Ctx c{reinterpret_cast<const uint8_t*>(s.str), int32_t(s.len), (size_t(s.len) + 1 + 63) / 64};
    StapMark mark;
    Set a = new_set(c), b = new_set(c);
    add(a, 0);
    for (const uint8_t* p = atoms; p < end && !a.empty();) {
        Atom atom;
        p = simple_atom(p, &atom);
        apply_atom(c, atom, a, b);
        Set t = a;
        a = b;
        b = t;
    }
    return has(a, c.len);
}

const uint16_t* even_words(const uint8_t* p) {
    return reinterpret_cast<const uint16_t*>((reinterpret_cast<uintptr_t>(p) + 1) & ~uintptr_t(1));
}

// An indirect pattern: the expression after the atom header gives the
// pattern's text, compiled here on the string stack.
bool match_indirect(const mval& s) {
    pcodep += 3;   // minimum, maximum, mask and length
    mval text;
    opnd_str(&text);
    const uint16_t* back = pcodep;
    if (text.len == 0) err_raise(err::INDER_5_8);
    StapMark mark;
    stap_align8();
    char* out = stap;
    char* end = nullptr;
    const uint16_t word = cmp_pattern_text(text.str, text.len, out, stap_limit, &end);
    if (word == 0) err_raise(err::SYNTX_3_7);
    stap = end;
    pcodep = reinterpret_cast<const uint16_t*>(out);
    bool r = pat_match_word(s, word);
    pcodep = back;
    return r;
}

}  // namespace

bool pat_match_word(const mval& s, uint16_t word) {
    const auto* at = reinterpret_cast<const uint8_t*>(pcodep);
    const uint8_t* end = nullptr;
    bool r;
    if ((word & 0xFFu) == (OP_PATTERN_GENERAL & 0xFFu)) {
        r = match_general(s, at, &end);
    } else {
        const unsigned n = (word >> 8) & 0x7Fu;
        if (n == 0) err_raise(err::SYNTX_3_7);
        if (at[4] == PAT_MASK_INDIRECT) return match_indirect(s);
        r = match_simple(s, at, n, &end);
    }
    pcodep = even_words(end);
    return r;
}

int32_t op_pattern_atoms(uint16_t word) {
    StapMark mark;
    mval s;
    opnd_str(&s);
    const bool r = pat_match_word(s, word);
    return (word & OP_NEGATE) ? !r : r;
}

int32_t op_pattern_general(uint16_t word) {
    StapMark mark;
    mval s;
    opnd_str(&s);
    const bool r = pat_match_word(s, word);
    return (word & OP_NEGATE) ? !r : r;
}

}  // namespace zvk

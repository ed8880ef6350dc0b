// Relational and string operators: equals, less, greater, contains, follows,
// sorts after (collation), value equality of subscripts, and concatenation.
#include <cstring>

#include "base/arith.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

domumps_fn sorts_domumps = nullptr;
obj_text_fn obj_text_hook = nullptr;

namespace {

inline bool is_number(const mval* v) { return v->type == MV_INT || v->type == MV_DEC; }

inline bool same_text(const char* p, size_t n, const mval* s) {
    return n == s->len && (n == 0 || std::memcmp(p, s->str, n) == 0);
}

// A number equals a string when the string is the number's canonic text.
// The text is written to a local buffer: nothing is pushed.
bool number_equals_text(const mval* num, const mval* s) {
    char buf[96];
    char* after = val_to_cstr(num, buf);
    return same_text(buf, size_t(after - buf - 1), s);
}

}  // namespace

int op_equals(const mval* a, const mval* b) {
    if (a->type == MV_INT && b->type == MV_INT) return a->u.i == b->u.i;
    if (a->type == MV_STR && b->type == MV_STR) return same_text(a->str, a->len, b);
    if (is_number(a)) {
        if (is_number(b)) return num_compare(a, b) == 0;
        if (b->type == MV_STR) return number_equals_text(a, b);
    } else if (a->type == MV_STR && is_number(b)) {
        return number_equals_text(b, a);
    }
    err_raise(err::SYNTX_5_12);
}

int op_less(const mval* a, const mval* b) { return num_compare(a, b) < 0; }
int op_greater(const mval* a, const mval* b) { return num_compare(a, b) > 0; }

namespace {

// The text of a string operand; a number's canonic text is made in buf.
struct Text {
    const char* p;
    size_t n;
};

Text number_text(const mval* v, char* buf) {
    if (!is_number(v)) err_raise(err::SYNTX_5_12);
    char* after = val_to_cstr(v, buf);
    return Text{buf, size_t(after - buf - 1)};
}

// A string operand costs no more than its two fields: the number's
// conversion stays out of line, so the string path saves no registers.
inline Text text_of(const mval* v, char* buf) {
    if (v->type == MV_STR) return Text{v->str, v->len};
    return number_text(v, buf);
}

// An integer's canonic text begins with '-' or a digit.  How a string
// stands against any such text: 1 when it follows every one, -1 when every
// one follows it (the empty string, or a first byte below '-'), 0 when only
// the texts themselves can tell.
int order_against_int(const mval* s) {
    if (s->len == 0) return -1;
    unsigned char c = static_cast<unsigned char>(s->str[0]);
    if (c > '9') return 1;
    if (c < '-') return -1;
    return 0;
}

// The digits of each two-digit pair 00..99, as a bit per digit.
constexpr auto kPairDigits = [] {
    struct {
        uint16_t bits[100];
    } t{};
    for (unsigned r = 0; r < 100; ++r) t.bits[r] = uint16_t((1u << (r / 10)) | (1u << (r % 10)));
    return t;
}();

// Whether the canonic text of v holds the character c; its digits are
// read off the value two at a time, without making the text.
bool int_text_has(int32_t v, unsigned char c) {
    if (c == '-') return v < 0;
    unsigned d = unsigned(c) - '0';
    if (d >= 10u) return false;
    uint32_t mag = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    unsigned bits = 0;
    while (mag >= 100) {
        bits |= kPairDigits.bits[mag % 100u];
        mag /= 100u;
    }
    // The leading one or two digits: no leading zero.
    bits |= mag >= 10 ? kPairDigits.bits[mag] : 1u << mag;
    return (bits >> d) & 1u;
}

// Whether the bytes x follow the bytes y (unsigned, a prefix first).
// Short texts mostly differ early: a byte loop answers before the
// library's call would.
[[gnu::always_inline]] inline int text_follows(const char* x, size_t xn, const char* y, size_t yn) {
    size_t n = xn < yn ? xn : yn;
    constexpr size_t kShortCompare = 16;
    if (n <= kShortCompare) {
        const auto* p = reinterpret_cast<const unsigned char*>(x);
        const auto* q = reinterpret_cast<const unsigned char*>(y);
        for (size_t i = 0; i < n; ++i)
            if (p[i] != q[i]) return p[i] > q[i];
        return xn > yn;
    }
    int c = std::memcmp(x, y, n);
    if (c != 0) return c > 0;
    return xn > yn;
}

}  // namespace

int op_contains(const mval* a, const mval* b) {
    if (a->type == MV_INT && b->type == MV_STR && b->len <= 1)
        return b->len == 0 || int_text_has(a->u.i, static_cast<unsigned char>(b->str[0]));
    char ba[96], bb[96];
    Text x = text_of(a, ba), y = text_of(b, bb);
    if (y.n == 0) return 1;
    if (y.n > x.n) return 0;
    if (y.n == 1) {
        // One character in a short text: a plain scan costs less than the
        // library's call.
        constexpr size_t kShortScan = 32;
        if (x.n > kShortScan) return std::memchr(x.p, y.p[0], x.n) != nullptr;
        for (size_t i = 0; i < x.n; ++i)
            if (x.p[i] == y.p[0]) return 1;
        return 0;
    }
    return memmem(x.p, x.n, y.p, y.n) != nullptr;
}

int op_follows(const mval* a, const mval* b) {
    // A string against an integer: mostly settled by the string's first
    // byte, without the integer's text.
    if (a->type == MV_STR && b->type == MV_INT) {
        if (int o = order_against_int(a)) return o > 0;
    } else if (a->type == MV_INT && b->type == MV_STR) {
        if (int o = order_against_int(b)) return o < 0;
    }
    char ba[96], bb[96];
    Text x = text_of(a, ba), y = text_of(b, bb);
    return text_follows(x.p, x.n, y.p, y.n);
}

int val_equal(mval* a, mval* b) {
    if (a->type == MV_OBJ || b->type == MV_OBJ) {
        if (a->type == MV_OBJ && b->type == MV_OBJ) return a->str == b->str;
        if (obj_text_hook == nullptr) err_raise(err::SYNTX_5_12);
        mval* obj = a->type == MV_OBJ ? a : b;
        mval text;
        obj_text_hook(&text, obj);
        *obj = text;
    }
    if ((a->type != MV_INT && a->type != MV_DEC && a->type != MV_STR) ||
        (b->type != MV_INT && b->type != MV_DEC && b->type != MV_STR))
        err_raise(err::SYNTX_5_12);
    return op_equals(a, b);
}

// ---- collation ---------------------------------------------------------------------------

namespace {

enum CollateClass { kEmpty = 0, kNumber = 1, kString = 2 };

// A canonic number begins with a digit, a point or a minus sign.
bool number_start(unsigned char c) { return c == '-' || c == '.' || unsigned(c - '0') < 10u; }

// Classifies a value for collation; a canonic number's value goes to *num.
int collate_class(const mval* v, mval* num) {
    if (is_number(v)) {
        *num = *v;
        return kNumber;
    }
    if (v->type != MV_STR) err_raise(err::SYNTX_5_12);
    if (v->len == 0) return kEmpty;
    unsigned char c = static_cast<unsigned char>(v->str[0]);
    if (!number_start(c)) return kString;
    // Up to nine digits without a leading zero: a canonic integer, read
    // here without the general scan.
    if (c != '0' && c != '-' && c != '.' && v->len <= 9) {
        int32_t n = 0;
        size_t i = 0;
        for (; i < v->len; ++i) {
            unsigned d = unsigned(static_cast<unsigned char>(v->str[i]) - '0');
            if (d >= 10u) break;
            n = n * 10 + int32_t(d);
        }
        if (i == v->len) {
            num->set_int(n);
            return kNumber;
        }
    }
    int saved = canon_flag;
    canon_flag = 1;
    size_t left = str_to_num(v->str, v->len, num);
    bool canonic = left == 0 && canon_flag != 0;
    canon_flag = saved;
    return canonic ? kNumber : kString;
}

}  // namespace

int collate_sorts_after(const mval* a, const mval* b) {
    if (a->type == MV_INT && b->type == MV_INT) return a->u.i > b->u.i;
    // Two texts that begin with no digit, sign or point are no numbers:
    // they collate as texts, with no look at their class.
    if (a->type == MV_STR && b->type == MV_STR && a->len && b->len && !number_start(a->str[0]) &&
        !number_start(b->str[0]))
        return text_follows(a->str, a->len, b->str, b->len);
    mval na, nb;
    int ca = collate_class(a, &na);
    int cb = collate_class(b, &nb);
    if (ca != cb) return ca > cb;
    switch (ca) {
    case kEmpty: return 0;
    case kNumber:
        if (na.type == MV_INT && nb.type == MV_INT) return na.u.i > nb.u.i;
        return num_compare(&na, &nb) > 0;
    default: return op_follows(a, b);
    }
}

int op_sorts_after(const mval* a, const mval* b) {
    if (sorts_domumps == nullptr) return collate_sorts_after(a, b);
    // Parameter table: 16-bit count, 6 unused bytes, then one value per entry.
    StapMark mark;
    stap_align8();
    char* table = stap_push(8 + 2 * sizeof(mval));
    std::memset(table, 0, 8);
    uint16_t count = 2;
    std::memcpy(table, &count, sizeof count);
    mval* entries = reinterpret_cast<mval*>(table + 8);
    entries[0] = *a;
    entries[1] = *b;
    mval result;
    result.set_none();
    sorts_domumps(&result, "SORTS", 5, "%zvkops", 7, table);
    // SORTS quits with an integer; any other number or text is taken by its
    // truth value rather than by reading an unrelated field.
    switch (result.type) {
    case MV_INT: return result.u.i != 0;
    case MV_DEC:
    case MV_STR: val_to_bool(&result); return result.u.i;
    default: return 0;
    }
}

// ---- concatenation --------------------------------------------------------------------------

void concat_start(mval* acc) {
    if (acc->type != MV_STR) err_raise(err::SYNTX_5_12);
    if ((acc->flags & MF_STORE_MASK) == MF_STORE_STAP && acc->str + acc->len == stap) {
        acc->flags = MF_STORE_STAP;
        return;
    }
    const size_t n = acc->len;
    const char* s = acc->str;
    char* p = stap_push(n);
    // The first operand is mostly a short literal ("K"_I): up to eight
    // bytes are copied without a library call, 4 to 8 as the first and
    // the last four (they overlap), 1 to 3 as the first, middle and last
    // byte, each read before anything is written.
    if (n > 8) {
        std::memcpy(p, s, n);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(p, &a, 4);
        std::memcpy(p + n - 4, &b, 4);
    } else if (n > 0) {
        const char a = s[0], b = s[n / 2], c = s[n - 1];
        p[0] = a;
        p[n / 2] = b;
        p[n - 1] = c;
    }
    acc->set_str(p, uint16_t(n), MF_STORE_STAP);
}

void concat_append(mval* acc, const mval* next) {
    if (next->type != MV_STR) err_raise(err::SYNTX_5_12);
    size_t total = size_t(acc->len) + next->len;
    if (total > 65535) err_raise(err::MXSTR_5_0, long(total));
    char* end = acc->str + acc->len;
    if (end > stap_limit || size_t(stap_limit - end) < next->len) err_raise(err::STKOV_6_5);
    // The chain's text always ends at or below stap; whatever the fetch of
    // this operand pushed after it is dead once its text is taken.
    if (next->str != end && next->len) std::memmove(end, next->str, next->len);
    stap = end + next->len;
    acc->len = uint16_t(total);
}

bool concat_in_place(char* text, uint16_t len, size_t room, const mval* second, mval* out) {
    if (second->type != MV_STR) err_raise(err::SYNTX_5_12);
    size_t total = size_t(len) + second->len;
    if (total > 65535) err_raise(err::MXSTR_5_0, long(total));
    if (room < second->len) return false;
    if (second->len) std::memmove(text + len, second->str, second->len);
    out->set_str(text, uint16_t(total), MF_STORE_DATA);
    return true;
}

}  // namespace zvk

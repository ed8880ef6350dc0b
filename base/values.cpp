// Value conversions: numeric interpretation of texts, canonic texts, integer,
// decimal and double forms of numbers.
#include "base/values.h"

#include <cstring>

#include "base/arith.h"
#include "base/errors.h"
#include "base/stringstack.h"

namespace zvk {

// Shared by the text readers below, which only ever clear it. To learn whether a text is canonic,
// set it non-zero before the call and test it afterwards. str_to_num leaves it alone for unread
// characters, so "12AB" is reported only through the returned count of 2. val_to_num and
// num_to_double can clear it too, because they call the same reader.
int canon_flag;

// 10^19 is the highest power of ten that 64 bits hold, so an exponent must be checked to be below
// 20 before it is used as an index here.
const uint64_t pow10_u64[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

namespace {

constexpr uint64_t kMaxMant = mreal::kMaxMant;

// 10^1..10^9 as 32-bit integers, indexed by the exponent.
constexpr int32_t kPow10Int[10] = {1,      10,      100,      1000,      10000,
                                   100000, 1000000, 10000000, 100000000, 1000000000};

// 10^(2^i) and 10^-(2^i), i = 0..5.
constexpr double kPow10Pos[6] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32};
constexpr double kPow10Neg[6] = {1e-1, 1e-2, 1e-4, 1e-8, 1e-16, 1e-32};

// 2^55 exactly, 2^110, 2^165 and 2^220 truncated to 17 significant digits.
struct StoredPow2 {
    uint64_t mant;
    int exp;
};
// Entry i holds 2^(55*(i+1)) as mant * 10^exp, so pow2_to_num finds its factor at n / 55 - 1. The
// four entries and a remainder of at most 54 cover n up to 274, which is where the limit of 275
// comes from.
constexpr StoredPow2 kPow2Dec[4] = {
    {36028797018963968ull, 0},
    {12980742146337069ull, 17},
    {46768052394588893ull, 33},
    {16849966666969149ull, 50},
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Two-digit pairs "00".."99" for integer texts.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A character below '0' wraps to a large unsigned value, so one comparison tests both ends of the
// range.
inline bool is_digit(unsigned char c) { return unsigned(c - '0') < 10; }

[[noreturn]] void bad_type() { err_raise(err::SYNTX_5_12); }

// Writes v's decimal digits ending at `end`; returns the first digit.
inline char* digits_backward(uint64_t v, char* end) {
    // Takes two digits per division: 12345 writes "45", then "23", and the code after the loop
    // adds the "1". The caller must have room for all digits before `end`.
    while (v >= 100) {
        unsigned r = unsigned(v % 100);
        v /= 100;
        end -= 2;
        end[0] = kDigitPairs[2 * r];
        end[1] = kDigitPairs[2 * r + 1];
    }
    if (v >= 10) {
        end -= 2;
        end[0] = kDigitPairs[2 * v];
        end[1] = kDigitPairs[2 * v + 1];
    } else {
        *--end = char('0' + v);
    }
    return end;
}

inline void set_zero_int(mval* out) { out->set_int(0); }

inline void set_dec(mval* out, uint64_t m, int e, bool neg) {
    mreal r;
    r.set(m, e, neg);
    out->set_dec(r);
}

// Decimal text of a mantissa and exponent into buf (ending at end); returns
// the start and the digits before the point.
char* dec_text(uint64_t m, int e, bool neg, char* end, int* int_digits) {
    char* w = end;
    // Zero is always the plain text "0": neither the exponent nor the sign is looked at.
    if (m == 0) {
        *--w = '0';
        *int_digits = 1;
        return w;
    }
    // The text is built from right to left, so the zeros of a positive exponent go in first: 12
    // with exponent 3 writes "000", then "12", and counts 5 integer digits.
    if (e >= 0) {
        for (int i = 0; i < e; ++i) *--w = '0';
        char* d = digits_backward(m, w);
        *int_digits = int(end - d);
        w = d;
    } else {
        int frac = -e;
        // Trailing zeros of a fraction are not canonic. 1500 with exponent -2 loses both zeros and
        // both fraction places, and comes out as "15" without a point.
        while (frac > 0 && m % 10 == 0) {
            m /= 10;
            --frac;
        }
        if (frac > 0) {
            // When the mantissa runs out, this loop goes on writing zeros up to the point: 5 with
            // exponent -3 becomes ".005".
            for (int i = 0; i < frac; ++i) {
                *--w = char('0' + m % 10);
                m /= 10;
            }
            *--w = '.';
        }
        // A pure fraction gets no zero before its point and reports 0 integer digits.
        if (m != 0) {
            char* d = digits_backward(m, w);
            *int_digits = int(w - d);
            w = d;
        } else {
            *int_digits = 0;
        }
    }
    if (neg) *--w = '-';
    return w;
}

// Steps over the signs that begin a number's text (s < end): each "-"
// turns the sign over.  One leading "-" keeps the text canonic; a "+" or
// any sign after the first clears canon_flag.  Returns the first character
// after the signs.
inline const unsigned char* take_signs(const unsigned char* s, const unsigned char* end, bool* neg) {
    // Reads *s unchecked, so the caller must have ruled out an empty text.
    if (*s == '-') {
        *neg = true;
        ++s;
    } else if (*s == '+') {
        canon_flag = 0;
        ++s;
    }
    while (s < end && (*s == '+' || *s == '-')) {
        // An even number of minus signs cancels out: "--5" is read as 5, with canon_flag cleared.
        if (*s == '-') *neg = !*neg;
        canon_flag = 0;
        ++s;
    }
    return s;
}

}  // namespace

// ---- numeric interpretation ----------------------------------------------------

size_t str_to_num(const char* p, size_t n, mval* out) {
    // An empty text counts as 0 but is not the canonic text of 0, so the flag is cleared.
    if (n == 0) {
        set_zero_int(out);
        canon_flag = 0;
        return 0;
    }
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const end = s + n;

    // The canonic text of an integer of up to 9 digits (what globals and
    // subscripts mostly hold) is read in one pass; it leaves canon_flag
    // as it is, as the full scan below would.
    if (n <= 10) {
        const unsigned char* q = s + (*s == '-' ? 1 : 0);
        // The first digit must be 1 to 9, which leaves "-0" and "007" to the full scan. Nine
        // digits give at most 999999999, so v and its negation fit 32 bits.
        if (q < end && unsigned(*q - '1') < 9u && end - q <= 9) {
            uint32_t v = 0;
            while (q < end && is_digit(*q)) v = v * 10 + unsigned(*q++ - '0');
            // If another character stopped the loop, as in "12.5", nothing has been stored and s
            // has not moved, so the full scan starts afresh.
            if (q == end) {
                out->set_int(*s == '-' ? -int32_t(v) : int32_t(v));
                return 0;
            }
        } else if (n == 1 && *s == '0') {
            set_zero_int(out);
            return 0;
        }
    }

    bool neg = false;
    s = take_signs(s, end, &neg);
    if (s == end) {  // nothing but signs
        set_zero_int(out);
        canon_flag = 0;
        return 0;
    }

    bool in_frac = false;
    if (*s == '.') {
        // The signs count as read but the point does not: "-.A" gives 0 and returns 2. Without a
        // minus sign canon_flag stays as it was, and only the returned count shows that the text
        // was no number.
        if (s + 1 == end || !is_digit(s[1])) {  // a point without digits: 0, point unconsumed
            set_zero_int(out);
            if (neg) canon_flag = 0;
            return size_t(end - s);
        }
        in_frac = true;
        ++s;
    } else if (!is_digit(*s)) {
        set_zero_int(out);
        if (neg) canon_flag = 0;
        return size_t(end - s);
    } else if (*s == '0' && s + 1 < end) {
        canon_flag = 0;  // leading zero
    }

    // The mantissa stays one 32-bit word while it fits 31 bits.
    uint32_t m32 = 0;
    uint64_t m = 0;
    bool wide = false;
    bool dropping = false;  // a digit did not fit: every later digit is dropped too
    int exp = 0;
    unsigned char last = 0;
    for (;;) {
        while (s < end && is_digit(*s)) {
            unsigned d = unsigned(*s - '0');
            last = *s;
            ++s;
            if (!wide) {
                // Lets m32 grow up to 2147483647. For "2147483648" the last digit fails the test,
                // so 214748364 moves to m and the digit is added there.
                if (m32 < 214748364u || (m32 == 214748364u && d <= 7)) {
                    m32 = m32 * 10 + d;
                    if (in_frac) --exp;
                    continue;
                }
                wide = true;
                m = m32;
            }
            // The mantissa may reach 72057594037927935, which is 2^56 - 1. For "72057594037927936"
            // the final 6 is dropped and exp becomes 1, so the value kept is 72057594037927930.
            // Once a digit is dropped, a later one must not be added even if it would fit, as it
            // would land in the wrong decimal place.
            if (!dropping && (m < 7205759403792793ull || (m == 7205759403792793ull && d <= 5))) {
                m = m * 10 + d;
                if (in_frac) --exp;
            } else {
                // The digit is dropped: in the integer part the exponent
                // counts it; in the fraction it is truncated.  A non-zero
                // digit lost makes the text something other than the
                // canonic form of the value kept.
                dropping = true;
                if (d != 0) canon_flag = 0;
                if (!in_frac) ++exp;
            }
        }
        if (s < end && *s == '.' && !in_frac) {
            in_frac = true;
            ++s;
            if (s == end) canon_flag = 0;  // "5."
            continue;
        }
        break;  // a second point or any other character ends the digits
    }
    // last is the last digit read, whether kept or dropped, so "1.50" is caught here.
    if (in_frac && last == '0') canon_flag = 0;  // trailing zero of a fraction
    if (!wide) m = m32;

    if (s < end && *s == 'E') {
        canon_flag = 0;
        // The exponent is read through q, and s moves only when a digit follows. "5E" and "5E+"
        // therefore give 5, with the "E" and what follows it counted as unread.
        const unsigned char* q = s + 1;
        bool eneg = false;
        if (q < end && (*q == '+' || *q == '-')) {
            eneg = (*q == '-');
            ++q;
        }
        if (q < end && is_digit(*q)) {
            int ev = 0;
            while (q < end && is_digit(*q)) {
                // Stops adding digits once ev reaches 99, which keeps it at 989 or less however
                // long the exponent is. The remaining digits are still consumed.
                if (ev < 99) ev = ev * 10 + (*q - '0');
                ++q;
            }
            exp += eneg ? -ev : ev;
            s = q;
        }
    }
    size_t left = size_t(end - s);

    // Zero is stored as an integer whatever its exponent, so it never carries a sign; "-0" is
    // therefore not canonic.
    if (m == 0) {
        set_zero_int(out);
        if (neg) canon_flag = 0;
        return left;
    }
    if (exp > 63) {
        // Moves powers of ten from the exponent into the mantissa while there is room: 1E65
        // becomes 100 with exponent 63.
        while (exp > 63 && m <= kMaxMant / 10) {
            m *= 10;
            --exp;
        }
        if (exp > 63) {  // beyond the decimal range: the largest decimal
            m = kMaxMant;
            exp = 63;
        }
        canon_flag = 0;
    } else if (exp < -64) {
        // The digits that fall below 10^-64 are cut off, not rounded: 1234E-66 becomes 12 with
        // exponent -64, and 5E-65 becomes 0.
        m = dec_scale_down(m, -64 - exp, nullptr);
        exp = -64;
        canon_flag = 0;
        if (m == 0) {
            set_zero_int(out);
            return left;
        }
    }
    // Only a magnitude up to 2147483647 with exponent 0 becomes an integer. "5E3" stays a decimal
    // with mantissa 5 and exponent 3, and "-2147483648" is a decimal too.
    if (m > 2147483647u || exp != 0) {
        set_dec(out, m, exp, neg);
    } else {
        int32_t v = int32_t(m);
        out->set_int(neg ? -v : v);
    }
    return left;
}

size_t str_to_num(const mval* s, mval* out) {
    switch (s->type) {
    case MV_STR: return str_to_num(s->str, s->len, out);
    case MV_INT:
    case MV_DEC:
        // A number is copied with its flags cleared and canon_flag is not touched; out may be s
        // itself.
        if (out != s) *out = *s;
        out->flags = 0;
        return 0;
    default: bad_type();
    }
}

int32_t str_to_int(const char* p, size_t n) {
    if (n == 0) {
        canon_flag = 0;
        return 0;
    }
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const end = s + n;
    bool neg = false;
    s = take_signs(s, end, &neg);
    if (s == end) {
        canon_flag = 0;
        return 0;
    }
    while (s < end && *s == '0') {  // leading zeros ("0" itself is reported not canonic)
        canon_flag = 0;
        ++s;
    }
    uint64_t acc = 0;
    bool over = false;
    while (s < end && is_digit(*s)) {
        if (!over) {
            acc = acc * 10 + unsigned(*s - '0');
            // acc may reach 2147483648, the magnitude of the lowest integer. Beyond that it stops
            // growing, so it cannot overflow, but the remaining digits are still passed over to
            // find what follows them.
            if (acc > 2147483648u) over = true;
        }
        ++s;
    }
    if (s < end) {
        // The fraction is skipped, which truncates towards zero: "-2.9" gives -2.
        if (*s == '.') {
            canon_flag = 0;
            ++s;
            while (s < end && is_digit(*s)) ++s;
        }
        if (s < end) {
            if (*s == 'E') {
                mval v;
                // An exponent can bring fraction digits into the integer part ("1.5E3" is 1500),
                // so the whole text is read again from its start. That reading handles the signs
                // itself, so neg must not be applied to its result.
                if (str_to_num(p, n, &v) != 0) canon_flag = 0;
                return v.type == MV_INT ? v.u.i : dec_to_int(&v.u.r);
            }
            canon_flag = 0;
        }
    }
    if (neg) {
        if (over) {
            canon_flag = 0;
            return INT32_MIN;
        }
        // Negating in 64 bits lets acc = 2147483648 become INT32_MIN without overflow; the same
        // magnitude without a minus sign is clamped below.
        return int32_t(-int64_t(acc));
    }
    if (over || acc > 2147483647u) {
        // Clamped: the text is not the canonic form of the value returned.
        canon_flag = 0;
        return INT32_MAX;
    }
    return int32_t(acc);
}

int32_t str_to_int(const mval* s) {
    switch (s->type) {
    case MV_STR: return str_to_int(s->str, s->len);
    case MV_INT: return s->u.i;
    case MV_DEC: return dec_to_int(&s->u.r);
    default: bad_type();
    }
}

int text_truth(const char* p, size_t n) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const end = s + n;
    while (s < end && (*s == '+' || *s == '-')) ++s;
    while (s < end && *s == '0') ++s;
    // Nothing but signs and zeros, or an empty text, is false. Otherwise the first character that
    // is not a zero decides, with one point allowed before it: "-0.05" is true and "00A" is false.
    // canon_flag is not touched.
    if (s == end) return 0;
    if (*s >= '1' && *s <= '9') return 1;
    if (*s != '.') return 0;
    ++s;
    while (s < end && *s == '0') ++s;
    return (s < end && *s >= '1' && *s <= '9') ? 1 : 0;
}

// ---- texts of numbers ------------------------------------------------------------

// The number of decimal digits of v (1 for 0).
inline unsigned digit_count(uint32_t v) {
    // bits * log10(2) estimates the count or one more; the table settles it.
    unsigned bits = 32u - unsigned(__builtin_clz(v | 1u));
    // 1233/4096 approximates log10(2). Both 999 and 1000 have 10 bits, so t is 3; comparing with
    // 10^3 then gives 3 digits for the first and 4 for the second. For 32 bits t is 9, the last
    // index of the table.
    unsigned t = (bits * 1233u) >> 12;
    return t + 1u - ((v | 1u) < uint32_t(kPow10Int[t]) ? 1u : 0u);
}

size_t int_to_text_any(int32_t v, char* dst) {
    // The magnitude in unsigned arithmetic holds the lowest integer too.
    uint32_t mag = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    char* p = dst;
    if (v < 0) *p++ = '-';
    // The exact digit count fixes where the text ends, so the digits can be filled in from the
    // right and the first one lands just after the sign. No NUL is written, and dst needs up to 11
    // bytes.
    char* end = p + digit_count(mag);
    char* w = end;
    while (mag >= 100) {
        unsigned r = mag % 100u;
        mag /= 100u;
        w -= 2;
        std::memcpy(w, kDigitPairs + 2 * r, 2);
    }
    if (mag >= 10) std::memcpy(w - 2, kDigitPairs + 2 * mag, 2);
    else w[-1] = char('0' + mag);
    return size_t(end - dst);
}

void int_to_str(int32_t v, mval* out) {
    // 11 bytes hold the longest text, "-2147483648". Only the bytes really used are then taken
    // from the string stack.
    stap_need(11);
    char* p = stap;
    size_t len = int_to_text(v, p);
    stap += len;
    out->set_str(p, uint16_t(len), MF_CANON_INT | MF_STORE_STAP);
}

int num_to_str(const mval* dec, mval* out) {
    if (dec->type == MV_INT) {
        // The value is copied before out is written because val_to_str passes the same record as
        // source and target.
        int32_t v = dec->u.i;
        int_to_str(v, out);
        // As for decimals, the result counts the digits before the point without the sign: -120
        // returns 3.
        return int(out->len) - (v < 0 ? 1 : 0);
    }
    if (dec->type != MV_DEC) bad_type();
    const mreal r = dec->u.r;
    // The longest text is a 17-digit mantissa with 63 zeros and a sign, 81 characters, so 96 bytes
    // are enough.
    char buf[96];
    char* end = buf + sizeof buf;
    int int_digits = 0;
    char* w = dec_text(r.mant(), r.exp(), r.neg() && r.mant() != 0, end, &int_digits);
    size_t len = size_t(end - w);
    char* p = stap_push_bytes(w, len);
    out->set_str(p, uint16_t(len), MF_CANON_DEC | MF_STORE_STAP);
    return int_digits;
}

void int_to_hex(mval* out, uint32_t v) {
    // All 8 bytes are taken although the text may be shorter: it is right-aligned in them, so 255
    // gives "FF" in the last two.
    char* p = stap_push(8);
    char* w = p + 8;
    do {
        *--w = kHexDigits[v & 15];
        v >>= 4;
    } while (v != 0);
    out->set_str(w, uint16_t(p + 8 - w), 0);
}

char* val_to_cstr(const mval* s, char* dst) {
    switch (s->type) {
    case MV_STR: {
        size_t len = s->len;
        // When dst is the top of the string stack, room is ensured here but stap is not advanced;
        // a caller that wants to keep the text must move it to the returned address, one past the
        // NUL. For any other dst the caller must provide the room.
        if (dst == stap) stap_need(len + 1);
        // The source may overlap dst, hence memmove; a text already in place only gets its NUL.
        if (s->str != dst && len != 0) std::memmove(dst, s->str, len);
        dst[len] = '\0';
        return dst + len + 1;
    }
    case MV_INT: {
        if (dst == stap) stap_need(12);
        size_t len = int_to_text(s->u.i, dst);
        dst[len] = '\0';
        return dst + len + 1;
    }
    case MV_DEC: {
        char buf[96];
        char* end = buf + sizeof buf;
        int int_digits;
        const mreal& r = s->u.r;
        char* w = dec_text(r.mant(), r.exp(), r.neg() && r.mant() != 0, end, &int_digits);
        size_t len = size_t(end - w);
        if (dst == stap) stap_need(len + 1);
        std::memcpy(dst, w, len);
        dst[len] = '\0';
        return dst + len + 1;
    }
    default: bad_type();
    }
}

// ---- conversions in place -------------------------------------------------------------

void val_to_bool(mval* v) {
    switch (v->type) {
    case MV_INT: v->set_int(v->u.i != 0); return;
    case MV_DEC: v->set_int(v->u.r.mant() != 0); return;
    case MV_STR: v->set_int(text_truth(v->str, v->len)); return;
    default: bad_type();
    }
}

void val_to_int(mval* v) {
    switch (v->type) {
    case MV_INT: return;
    case MV_DEC: v->set_int(dec_to_int(&v->u.r)); return;
    case MV_STR: v->set_int(str_to_int(v->str, v->len)); return;
    default: bad_type();
    }
}

void val_to_num(mval* v) {
    switch (v->type) {
    case MV_INT:
    case MV_DEC: return;
    case MV_STR: {
        // The result is built in a separate record, so v keeps its text until the conversion is
        // done. The count of unread characters is ignored: "12AB" becomes 12.
        mval n;
        str_to_num(v->str, v->len, &n);
        *v = n;
        return;
    }
    default: bad_type();
    }
}

void val_to_dec(mval* v) {
    // A text may turn into either an integer or a decimal, so the switch below then handles it
    // like a number that was given.
    if (v->type == MV_STR) val_to_num(v);
    switch (v->type) {
    case MV_DEC: return;
    case MV_INT: {
        int32_t i = v->u.i;
        // Widening before the negation gives INT32_MIN its true magnitude, 2147483648.
        uint64_t mag = i < 0 ? uint64_t(-int64_t(i)) : uint64_t(i);
        set_dec(v, mag, 0, i < 0);
        return;
    }
    default: bad_type();
    }
}

void val_to_str(mval* v) {
    switch (v->type) {
    case MV_STR: return;
    case MV_INT: int_to_str(v->u.i, v); return;
    case MV_DEC: num_to_str(v, v); return;
    default: bad_type();
    }
}

// ---- integer and decimal forms ------------------------------------------------------------

int32_t dec_to_int(const mreal* r) {
    uint64_t m = r->mant();
    int e = r->exp();
    bool neg = r->neg();
    bool over = false;
    if (e < 0) {
        m = dec_scale_down(m, -e, nullptr);
    } else if (e > 9) {
        // A non-zero mantissa times at least 10^10 is beyond any 32-bit integer, while zero stays
        // zero at every exponent.
        over = m != 0;
    } else if (e > 0) {
        uint64_t p = uint64_t(kPow10Int[e]);
        // A large mantissa times 10^9 can exceed 64 bits, so the product is checked by division
        // before it is formed.
        if (m > UINT64_MAX / p)
            over = true;
        else
            m *= p;
    }
    if (over || m > 2147483647u) {
        if (m == 2147483648u && neg && !over) return INT32_MIN;
        return neg ? INT32_MIN : INT32_MAX;
    }
    int32_t v = int32_t(m);
    return neg ? -v : v;
}

void num_narrow(mval* v) {
    if (v->type != MV_DEC) return;
    const mreal& r = v->u.r;
    // Only the stored form counts: 5 with exponent 3 stays a decimal although 5000 would fit an
    // integer.
    if (r.exp() != 0) return;
    uint64_t m = r.mant();
    if (m >= 2147483648u) return;
    int32_t i = int32_t(m);
    v->set_int(r.neg() ? -i : i);
}

// Unlike dec_to_int this neither truncates nor clamps: it returns false, with *out untouched,
// unless the value is a whole number of magnitude below 2^31. 1500 with exponent -2 gives 15, 1550
// with exponent -2 is refused, and so is -2147483648.
bool dec_exact_int(const mreal& r, int32_t* out) {
    uint64_t m = r.mant();
    const int e = r.exp();
    if (m != 0) {
        if (e < 0) {
            if (-e >= 20) return false;   // a mantissa has fewer digits
            const uint64_t p = pow10_u64[-e];
            if (m % p != 0) return false;
            m /= p;
        } else if (e > 0) {
            // Below 2^31 times at most 10^9: the product fits 64 bits.
            if (e > 9 || m >= (uint64_t(1) << 31)) return false;
            m *= uint64_t(kPow10Int[e]);
        }
        if (m >= (uint64_t(1) << 31)) return false;
    }
    const int32_t i = int32_t(m);
    *out = r.neg() ? -i : i;
    return true;
}

uint64_t dec_scale_down(uint64_t mant, int n, bool* inexact) {
    bool lost = false;
    // Ends early once the mantissa is 0, so a large n costs little. Afterwards either the mantissa
    // is 0 or n is at most 8, which the switch below relies on.
    while (n >= 9 && mant != 0) {
        if (mant % 1000000000u) lost = true;
        mant /= 1000000000u;
        n -= 9;
    }
    if (n > 0 && mant != 0) {
        // Each power a constant, which the compiler divides by with a
        // product instead of a machine division.
        uint64_t q;
        switch (n) {
        case 1: q = mant / 10u; break;
        case 2: q = mant / 100u; break;
        case 3: q = mant / 1000u; break;
        case 4: q = mant / 10000u; break;
        case 5: q = mant / 100000u; break;
        case 6: q = mant / 1000000u; break;
        case 7: q = mant / 10000000u; break;
        default: q = mant / 100000000u; break;  // n is 8
        }
        // Multiplying back finds a remainder without a second division: 1234567 with n = 3 gives
        // 1234, and 1234000 differs from the original, so digits were lost.
        if (q * pow10_u64[n] != mant) lost = true;
        mant = q;
    }
    if (inexact) *inexact = lost;
    return mant;
}

// ---- doubles --------------------------------------------------------------------------------

double pow10_double(int exp_byte) {
    // The low seven bits hold the exponent plus 64. A byte of 61 means -3, whose bits 1 and 2
    // select 1e-1 and 1e-2.
    int e = (exp_byte & 0x7F) - 64;
    const double* tab = kPow10Pos;
    if (e < 0) {
        tab = kPow10Neg;
        e = -e;
    }
    double d = 1.0;
    for (int i = 0; i < 6; ++i)
        if (e & (1 << i)) d *= tab[i];
    if (e & 64) d *= tab[5] * tab[5];  // 10^-64: |e| needs a seventh bit
    return d;
}

double num_to_double(const mval* v) {
    switch (v->type) {
    case MV_INT: return double(v->u.i);
    case MV_DEC: {
        const mreal& r = v->u.r;
        // The mantissa is lo plus the low 24 bits of hi, 56 bits in all, and the exponent lies in
        // the seven bits above them. A double keeps 53 bits, so a long mantissa may be rounded.
        double d = (double(r.lo) + double(r.hi & 0xFFFFFFu) * 4294967296.0) *
                   pow10_double(int((r.hi >> 24) & 0x7F));
        return r.neg() ? -d : d;
    }
    case MV_STR: {
        mval n;
        str_to_num(v->str, v->len, &n);
        // Recurses only once, because str_to_num leaves an integer or a decimal in n.
        return num_to_double(&n);
    }
    default: bad_type();
    }
}

namespace {

// A value record on the string stack, aligned for the mval.
mval* push_value() {
    // The record lives on the string stack, so the pointers returned by pow2_to_num and
    // double_to_num hold only until the caller drops stap below them.
    stap_align8();
    mval* v = reinterpret_cast<mval*>(stap_push(sizeof(mval)));
    set_dec(v, 0, 0, false);
    return v;
}

}  // namespace

mval* pow2_to_num(int n) {
    mval* v = push_value();
    if (n < 0 || n >= 275) err_raise(err::MXNUM_5_4);
    // Splits 2^n into 2^(n % 55), which is exact, and a stored power. For n = 120 that is 2^10 =
    // 1024 times entry 1, 2^110. From n = 110 on the stored factor is truncated, so the result is
    // approximate.
    set_dec(v, uint64_t(1) << (n % 55), 0, false);
    if (n >= 55) {
        const StoredPow2& p = kPow2Dec[n / 55 - 1];
        mval f;
        set_dec(&f, p.mant, p.exp, false);
        mreal_mul(v, &f);
    }
    return v;
}

mval* double_to_num(double d) {
    mval* v = push_value();
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    bool neg = (bits >> 63) != 0;
    int stored_exp = int((bits >> 52) & 0x7FF);
    uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
    if (stored_exp == 0) return v;          // zero and subnormals: below the decimal range
    if (stored_exp == 0x7FF) err_raise(err::MXNUM_5_4);  // infinity, NaN
    int kept = 52;
    // A zero fraction needs its own branch because __builtin_ctzll is undefined for 0.
    if (frac == 0) {
        kept = 0;
    } else {
        int tz = __builtin_ctzll(frac);
        frac >>= tz;
        kept = 52 - tz;
    }
    // Puts back the implied leading 1, giving d = mant * 2^k with the smallest whole mantissa. For
    // 0.75 the fraction shrinks to 1 with kept = 1, so mant is 3 and k is -2, and the result is 3
    // / 4.
    uint64_t mant = (uint64_t(1) << kept) | frac;
    int k = stored_exp - 1023 - kept;
    set_dec(v, mant, 0, neg);
    if (k == 0) return v;
    // pow2_to_num has the same limit; both bounds on k must stay within the range that function
    // accepts.
    if (k >= 275) err_raise(err::MXNUM_5_4);
    if (k <= -275) {  // below 2^-222: under 1E-64
        v->set_int(0);
        return v;
    }
    // Marks the stack just above the result, so that resetting stap to it releases the temporary
    // power while v remains.
    char* after = stap;
    // Only non-negative powers are available, so a negative k divides by 2^-k instead of
    // multiplying.
    mval* p = pow2_to_num(k > 0 ? k : -k);
    if (k > 0)
        mreal_mul(v, p);
    else
        mreal_div(v, p);
    stap = after;
    num_narrow(v);
    return v;
}

}  // namespace zvk

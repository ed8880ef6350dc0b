// Bit strings, $ZBOOLEAN, $ZHEX and $ZCRC: the byte-level cores and the
// operator-table entries that fetch their arguments.
#include <array>
#include <cstring>

#include "base/crc32.h"
#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/vm/vm.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/functions.h"
#include "engine/functions/zfunctions_internal.h"

namespace zvk {

// ---- bit-string cores -------------------------------------------------------------------

namespace {
// Computes on plain byte arrays in the core functions and wraps these in entries that take their
// arguments from the p-code. The opnd_ calls consume the operands one after another, so an entry
// fetches them in order, and all of them before it refuses a value. Entries that change bytes do
// so in room from writable_text or stap_push. The three helpers here turn a bit position counted
// from 1 into a range test, a byte index and a mask; with n = 2, bit 1 is in byte 1 and bit 9 in
// byte 0, both under mask 1.
inline bool bit_in_range(size_t n, int64_t i) { return i >= 1 && i <= int64_t(n) * 8; }
inline size_t bit_byte(size_t n, int64_t i) { return n - 1 - size_t((i - 1) >> 3); }
inline uint8_t bit_mask(int64_t i) { return uint8_t(1u << ((i - 1) & 7)); }
}  // namespace

int bits_get(const uint8_t* s, size_t n, int64_t i) {
    if (!bit_in_range(n, i)) return -1;
    return (s[bit_byte(n, i)] & bit_mask(i)) ? 1 : 0;
}

void bits_put(uint8_t* s, size_t n, int64_t i, int v) {
    uint8_t& b = s[bit_byte(n, i)];
    b = v ? uint8_t(b | bit_mask(i)) : uint8_t(b & ~bit_mask(i));
}

int64_t bits_count(const uint8_t* s, size_t n, int v) {
    int64_t ones = 0;
    for (size_t k = 0; k < n; ++k) ones += __builtin_popcount(s[k]);
    // Zero bits are what remains of 8n: the bytes 01 03 hold 3 ones, hence 13 zeros.
    return v ? ones : int64_t(n) * 8 - ones;
}

int64_t bits_find(const uint8_t* s, size_t n, int v, int64_t from) {
    int64_t last = int64_t(n) * 8;
    if (from < 1 || from > last) return 0;
    int64_t i = from;
    // Bit by bit up to a byte boundary, then whole bytes that cannot hold a
    // match are skipped.
    const uint8_t skip = v ? 0x00 : 0xFF;
    while (i <= last) {
        // With bytes 04 00, v = 1 and from = 1, the last byte is skipped whole, i becomes 9, and
        // the match at bit 11 returns 12, the position after it. A caller can pass that result on
        // as the next start.
        if (((i - 1) & 7) == 0) {
            while (i + 7 <= last && s[bit_byte(n, i)] == skip) i += 8;
            if (i > last) break;
        }
        if (bool(s[bit_byte(n, i)] & bit_mask(i)) == bool(v)) return i + 1;
        ++i;
    }
    return 0;
}

void bits_combine(uint8_t* a, size_t an, const uint8_t* b, size_t bn, int op) {
    // Only the common tail is changed. With a of 3 bytes and b of 1, the first two bytes of a keep
    // their value, even for AND.
    size_t m = an < bn ? an : bn;
    uint8_t* pa = a + an - m;
    const uint8_t* pb = b + bn - m;
    switch (op) {
    case 0: for (size_t k = 0; k < m; ++k) pa[k] &= pb[k]; break;
    case 1: for (size_t k = 0; k < m; ++k) pa[k] |= pb[k]; break;
    default: for (size_t k = 0; k < m; ++k) pa[k] ^= pb[k]; break;
    }
}

void zboolean_bytes(uint8_t* a, size_t an, const uint8_t* b, size_t bn, int op) {
    if (an == 0 || bn == 0) return;
    // Higher bits are ignored: 17 works as 1 and -1 as 15.
    op &= 15;
    size_t j = 0;
    for (size_t k = 0; k < an; ++k) {
        uint8_t x = a[k], y = b[j];
        uint8_t r;
        // Each bit of op answers one pair of input bits: 1 for x=1 y=1, 2 for x=1 y=0, 4 for x=0
        // y=1, 8 for x=0 y=0. So 6 = 2 + 4 is XOR and 7 = 1 + 2 + 4 is OR.
        switch (op) {
        case 0: r = 0; break;
        case 1: r = x & y; break;
        case 2: r = x & uint8_t(~y); break;
        case 3: r = x; break;
        case 4: r = uint8_t(~x) & y; break;
        case 5: r = y; break;
        case 6: r = x ^ y; break;
        case 7: r = x | y; break;
        case 8: r = uint8_t(~(x | y)); break;
        case 9: r = uint8_t(~(x ^ y)); break;
        case 10: r = uint8_t(~y); break;
        case 11: r = x | uint8_t(~y); break;
        case 12: r = uint8_t(~x); break;
        case 13: r = uint8_t(~x) | y; break;
        case 14: r = uint8_t(~(x & y)); break;
        default: r = 0xFF; break;
        }
        a[k] = r;
        if (++j == bn) j = 0;
    }
}

// ---- $ZHEX and $ZCRC cores --------------------------------------------------------------

int32_t zhex_parse(const char* p, size_t n) {
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) {
        unsigned c = uint8_t(p[k]);
        unsigned d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else break;
        // Each digit moves the earlier ones up four bits, so 1F gives 31, and beyond eight digits
        // only the last eight count. FFFFFFFF comes back as -1.
        v = (v << 4) | d;
    }
    return int32_t(v);
}

namespace {

// 16-entry tables of the reflected 16-bit polynomials, one nibble at a time.
constexpr std::array<uint16_t, 16> nibble_table(uint16_t poly) {
    std::array<uint16_t, 16> t{};
    for (unsigned i = 0; i < 16; ++i) {
        unsigned c = i;
        // Four shifts give the effect of one nibble on the remainder. For poly 0x8408, entry 1
        // goes 8408, 4204, 2102, 1081.
        for (int k = 0; k < 4; ++k) c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
        t[i] = uint16_t(c);
    }
    return t;
}
constexpr auto kNib8408 = nibble_table(0x8408);
constexpr auto kNibA001 = nibble_table(0xA001);

uint16_t crc16_msb(const uint8_t* s, size_t n, uint16_t crc, uint16_t poly) {
    for (size_t k = 0; k < n; ++k) {
        // The byte enters at the top and bits leave at the top. One byte 01 with crc 0 and poly
        // 0x8005 starts as 0100, reaches 8000 after seven shifts, and the eighth gives 8005.
        crc = uint16_t(crc ^ (unsigned(s[k]) << 8));
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ poly) : uint16_t(crc << 1);
    }
    return crc;
}

uint16_t crc16_nibbles(const uint8_t* s, size_t n, uint16_t crc, const std::array<uint16_t, 16>& t) {
    for (size_t k = 0; k < n; ++k) {
        unsigned b = s[k];
        // The low nibble goes first, as bits leave at the low end here. Looking up crc and data
        // separately equals one lookup of their XOR, because the table is linear under XOR.
        crc = uint16_t((crc >> 4) ^ t[crc & 15] ^ t[b & 15]);
        crc = uint16_t((crc >> 4) ^ t[crc & 15] ^ t[b >> 4]);
    }
    return crc;
}

}  // namespace

bool zcrc_compute(const uint8_t* s, size_t n, int32_t mode, const int32_t* args, int nargs,
                  int32_t* result) {
    switch (mode) {
    case 0:
    case 7: {
        if (nargs > 0) return false;
        uint8_t x = 0;
        for (size_t k = 0; k < n; ++k) x ^= s[k];
        *result = x;
        return true;
    }
    case 1: {
        if (nargs > 0) return false;
        int32_t sum = 0;
        for (size_t k = 0; k < n; ++k) sum += s[k];
        *result = sum;
        return true;
    }
    case 2: {
        if (nargs > 2) return false;
        uint16_t init = nargs >= 1 ? uint16_t(args[0]) : 0;
        uint16_t poly = nargs >= 2 ? uint16_t(args[1]) : 0x8005;
        *result = crc16_msb(s, n, init, poly);
        return true;
    }
    case 5:
    case 6:
    case 16: {
        // The polynomial is fixed by the mode here, so init is the only argument; 6 and 16 give
        // the same result.
        if (nargs > 1) return false;
        uint16_t init = nargs >= 1 ? uint16_t(args[0]) : 0;
        *result = crc16_nibbles(s, n, init, mode == 5 ? kNib8408 : kNibA001);
        return true;
    }
    // init is complemented on the way in and the state on the way out. A missing init counts as
    // -1, so crc32_update starts from 0.
    case 32: {
        if (nargs > 1) return false;
        *result = int32_t(~crc32_update(~uint32_t(nargs >= 1 ? args[0] : -1), s, n));
        return true;
    }
    default: return false;
    }
}

// ---- operator-table entries -----------------------------------------------------------

namespace zfn {

char* writable_text(const mval* v) {
    // Text on the string stack at or above the level's base is changed in place. Other text, such
    // as a variable's own, is copied, since writing to it would change what it belongs to.
    if ((v->flags & MF_STORE_MASK) == MF_STORE_STAP && v->str >= stap_level_base && v->str < stap)
        return v->str;
    if (reinterpret_cast<uintptr_t>(stap) & 1) stap_push(1);
    return stap_push_bytes(v->str, v->len);
}

namespace {

[[noreturn]] void bad_argument() { err_raise(err::SYNTX_5_12); }

inline const uint8_t* bytes(const mval& v) { return reinterpret_cast<const uint8_t*>(v.str); }

// $ZBAND, $ZBOR, $ZBXOR: a copy of a combined with b at their last bytes.
void combine(mval* out, int op) {
    mval a, b;
    opnd_str(&a);
    opnd_str(&b);
    char* t = writable_text(&a);
    bits_combine(reinterpret_cast<uint8_t*>(t), a.len, bytes(b), b.len, op);
    out->set_str(t, a.len, 0);
}

}  // namespace

void bits_entry(unsigned sub, mval* out) {
    // sub is the high byte of the function word. Where two numbers share a body, the larger one
    // has one more operand to fetch.
    switch (sub) {
    case 4: combine(out, 0); return;    // $ZBAND
    case 12: combine(out, 1); return;   // $ZBOR
    case 16: combine(out, 2); return;   // $ZBXOR
    case 5:                             // $ZBCOUNT(a)
    case 6: {                           // $ZBCOUNT(a, v)
        mval a;
        opnd_str(&a);
        int v = sub == 6 ? (opnd_int() != 0) : 1;
        out->set_int(int32_t(bits_count(bytes(a), a.len, v)));
        return;
    }
    case 7:                             // $ZBFIND(a, v)
    case 8: {                           // $ZBFIND(a, v, p)
        mval a;
        opnd_str(&a);
        int v = opnd_int() != 0;
        int32_t p = sub == 8 ? opnd_int() : 1;
        out->set_int(int32_t(bits_find(bytes(a), a.len, v, p)));
        return;
    }
    case 9: {                           // $ZBGET(a, i)
        mval a;
        opnd_str(&a);
        int32_t i = opnd_int();
        int r = bits_get(bytes(a), a.len, i);
        if (r < 0) out->set_str(stap, 0, 0);
        else out->set_int(r);
        return;
    }
    case 10: {                          // $ZBLEN(a)
        mval a;
        opnd_str(&a);
        out->set_int(int32_t(a.len) * 8);
        return;
    }
    case 11: {                          // $ZBNOT(a)
        mval a;
        opnd_str(&a);
        char* t = writable_text(&a);
        for (size_t k = 0; k < a.len; ++k) t[k] = char(~uint8_t(t[k]));
        out->set_str(t, a.len, 0);
        return;
    }
    case 13: {                          // $ZBSET(a, i, v)
        mval a;
        opnd_str(&a);
        int32_t i = opnd_int();
        int v = opnd_int() != 0;
        // bits_put does not test its position, so this is what keeps it inside a: 1 to 16 for two
        // bytes, and nothing for an empty string.
        if (!(i >= 1 && int64_t(i) <= int64_t(a.len) * 8)) bad_argument();
        char* t = writable_text(&a);
        bits_put(reinterpret_cast<uint8_t*>(t), a.len, i, v);
        out->set_str(t, a.len, 0);
        return;
    }
    case 14:                            // $ZBSTR(n)
    case 15: {                          // $ZBSTR(n, v)
        int32_t n = opnd_int();
        int v = sub == 15 ? (opnd_int() != 0) : 0;
        if (n < 1) return out->set_str(stap, 0, 0);
        // The room asked for is n bytes, as many as the string has bits.
        stap_need(size_t(n));
        // Rounded up to whole bytes: n = 12 gives 2 bytes, and the fill sets all 16 bits, not just
        // 12.
        size_t len = (size_t(n) + 7) / 8;
        char* t = stap_push(len);
        std::memset(t, v ? 0xFF : 0x00, len);
        out->set_str(t, uint16_t(len), 0);
        return;
    }
    default: bad_argument();
    }
}

// $ZBOOLEAN(a, b, op): the stored bytes of a combined with those of b; the
// result keeps a's type and size.
void zboolean_entry(uint16_t, mval* out) {
    mval a, b;
    opnd_val(&a);
    opnd_val(&b);
    int32_t op = opnd_int();
    uint8_t bb[8];
    const uint8_t* bp;
    size_t bn;
    // b is reduced to its stored bytes, 4 for an integer and 8 for a decimal, low word first. An
    // integer a therefore uses only the first 4 bytes of a decimal b.
    switch (b.type) {
    case MV_INT: std::memcpy(bb, &b.u.i, 4); bp = bb; bn = 4; break;
    case MV_DEC:
        std::memcpy(bb, &b.u.r.lo, 4);
        std::memcpy(bb + 4, &b.u.r.hi, 4);
        bp = bb;
        bn = 8;
        break;
    case MV_STR: bp = bytes(b); bn = b.len; break;
    default: bad_argument();
    }
    switch (a.type) {
    case MV_INT: {
        uint8_t ab[4];
        std::memcpy(ab, &a.u.i, 4);
        zboolean_bytes(ab, 4, bp, bn, op);
        int32_t r;
        std::memcpy(&r, ab, 4);
        out->set_int(r);
        return;
    }
    case MV_DEC: {
        uint8_t ab[8];
        std::memcpy(ab, &a.u.r.lo, 4);
        std::memcpy(ab + 4, &a.u.r.hi, 4);
        zboolean_bytes(ab, 8, bp, bn, op);
        mreal r;
        std::memcpy(&r.lo, ab, 4);
        std::memcpy(&r.hi, ab + 4, 4);
        out->set_dec(r);
        return;
    }
    case MV_STR: {
        // Nothing would change, so a is handed back where it lies, with its storage flags and
        // without a copy.
        if (a.len == 0 || bn == 0) return out->set_str(a.str, a.len, uint8_t(a.flags & MF_STORE_MASK));
        char* t = writable_text(&a);
        zboolean_bytes(reinterpret_cast<uint8_t*>(t), a.len, bp, bn, op);
        out->set_str(t, a.len, 0);
        return;
    }
    default: bad_argument();
    }
}

// $ZHEX(x): an integer to upper-case hexadecimal text, a text of
// hexadecimal digits to an integer.
void zhex_entry(uint16_t, mval* out) {
    mval x;
    opnd_valobj(&x);
    switch (x.type) {
    // The cast keeps the 32-bit pattern, so -1 is converted as FFFFFFFF.
    case MV_INT: int_to_hex(out, uint32_t(x.u.i)); return;
    case MV_DEC: int_to_hex(out, uint32_t(dec_to_int(&x.u.r))); return;
    case MV_STR: out->set_int(zhex_parse(x.str, x.len)); return;
    default: err_raise(err::SYNTX_4_11);
    }
}

// $ZCRC(s[, mode[, init[, poly]]]): every compiled argument is evaluated;
// surplus arguments are refused after that.
void zcrc_entry(uint16_t word, mval* out) {
    unsigned n = word >> 8;
    mval s;
    opnd_str(&s);
    // word >> 8 is at most 255, so at most 254 values are stored.
    int32_t args[256];
    unsigned more = n > 0 ? n - 1 : 0;
    for (unsigned k = 0; k < more; ++k) args[k] = opnd_int();
    int32_t mode = more >= 1 ? args[0] : 0;
    // The 32-bit table takes 1 KB of string stack where it is built on
    // demand; ours is constant, but a job without that room is refused alike.
    if (mode == 32) stap_need(1024);
    int32_t r;
    // The mode is not passed among the arguments: for four compiled operands more is 3, and
    // zcrc_compute gets init and poly with nargs 2.
    if (!zcrc_compute(bytes(s), s.len, mode, more >= 1 ? args + 1 : args, more >= 1 ? int(more - 1) : 0, &r))
        bad_argument();
    out->set_int(r);
}

}  // namespace zfn
}  // namespace zvk

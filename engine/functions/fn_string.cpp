// The string functions: $ASCII, $CHAR, $EXTRACT, $FIND, $LENGTH, $PIECE,
// $JUSTIFY with two arguments, $REVERSE, $TRANSLATE.
//
// Results that are parts of an argument refer to its bytes in place and
// keep its storage mark (the canonic field is dropped); new texts are built
// on the string stack.  Nothing here takes heap memory.
#include <cstring>

#include "engine/functions/fn_internal.h"
#include "engine/job/job.h"
#include "engine/vm/vm.h"

namespace zvk::fn {

long find_text(const char* s, size_t slen, const char* t, size_t tlen, size_t from) {
    if (tlen == 0) return long(from);
    if (from >= slen || slen - from < tlen) return -1;
    const char first = t[0];
    const char* p = s + from;
    const char* last = s + slen - tlen;   // the last place an occurrence can start
    while (p <= last) {
        p = static_cast<const char*>(std::memchr(p, first, size_t(last - p) + 1));
        if (!p) return -1;
        if (tlen == 1 || std::memcmp(p + 1, t + 1, tlen - 1) == 0) return long(p - s);
        ++p;
    }
    return -1;
}

namespace {

// Where the last search for a piece stopped: the piece's number and the
// offset where it starts, for a delimiter and the bytes of the string
// before that offset (a copy, since a string's storage is reused and
// changed in place).  The start of piece k depends on nothing but the
// delimiter and the bytes before it, so a later search for piece k or
// beyond in a string with the same first bytes goes on from there: a walk
// through all the pieces of a long list scans it once, not once per piece.
// Numbers below kMemoFrom are found quickly enough by scanning.
constexpr int32_t kMemoFrom = 8;
constexpr size_t kMemoDelimMax = 16;
struct piece_memo {
    size_t dlen = 0;   // 0: nothing remembered
    char delim[kMemoDelimMax];
    int32_t piece = 0;
    size_t at = 0;
    char text[65536];
};
piece_memo memo;

// The remembered piece (at most m) of s to start from, or piece 1.
int32_t memo_start(const mval& s, const char* d, size_t dlen, int32_t m, size_t* from, bool* hit) {
    *from = 0;
    *hit = false;
    if (m < kMemoFrom || memo.dlen != dlen || memo.piece > m || memo.at > s.len ||
        std::memcmp(memo.delim, d, dlen) != 0 || std::memcmp(memo.text, s.str, memo.at) != 0)
        return 1;
    *hit = true;
    *from = memo.at;
    return memo.piece;
}

// Remembers that piece m of s starts at offset `from`; `hit`: the memo
// held the first bytes of s already.
void memo_keep(const mval& s, const char* d, size_t dlen, int32_t m, size_t from, bool hit) {
    if (m < kMemoFrom || dlen > kMemoDelimMax) return;
    if (!hit) {
        std::memcpy(memo.delim, d, dlen);
        memo.dlen = dlen;
        std::memcpy(memo.text, s.str, from);
    } else if (from > memo.at) {
        std::memcpy(memo.text + memo.at, s.str + memo.at, from - memo.at);
    }
    memo.piece = m;
    memo.at = from;
}

// Pieces m through n (1 <= m <= n) of s for a one-byte delimiter c.
void pieces_by_byte(mval* out, const mval& s, char c, int32_t m, int32_t n) {
    const char* text = s.str;
    size_t len = s.len;
    size_t from;
    bool hit;
    for (int32_t i = memo_start(s, &c, 1, m, &from, &hit); i < m; ++i) {
        const void* at = std::memchr(text + from, c, len - from);
        if (!at) return empty_string(out);
        from = size_t(static_cast<const char*>(at) - text) + 1;
    }
    memo_keep(s, &c, 1, m, from, hit);
    size_t end = from;
    for (int32_t i = m; i <= n; ++i) {
        const void* at = std::memchr(text + end, c, len - end);
        if (!at) {
            end = len;
            break;
        }
        end = size_t(static_cast<const char*>(at) - text);
        if (i == n) break;
        ++end;
    }
    sub_string(out, s, from, end - from);
}

// The same for a delimiter of two or more bytes; matches do not overlap.
void pieces_by_text(mval* out, const mval& s, const mval& d, int32_t m, int32_t n) {
    size_t len = s.len;
    size_t from;
    bool hit;
    for (int32_t i = memo_start(s, d.str, d.len, m, &from, &hit); i < m; ++i) {
        long at = find_text(s.str, len, d.str, d.len, from);
        if (at < 0) return empty_string(out);
        from = size_t(at) + d.len;
    }
    memo_keep(s, d.str, d.len, m, from, hit);
    size_t end = from;
    for (int32_t i = m; i <= n; ++i) {
        long at = find_text(s.str, len, d.str, d.len, end);
        if (at < 0) {
            end = len;
            break;
        }
        end = size_t(at);
        if (i == n) break;
        end += d.len;
    }
    sub_string(out, s, from, end - from);
}

// Whether the text lies on the string stack in use, where a function may
// change it in place.
bool on_string_stack(const mval& s) {
    if ((s.flags & MF_STORE_MASK) != MF_STORE_STAP || s.len == 0) return false;
    const char* base = cur_job ? cur_job->strarea : nullptr;
    return base && s.str >= base && s.str + s.len <= stap;
}

// The argument's text where it may be changed: in place when it already
// lies on the string stack, else a copy there.
void own_copy(mval* s) {
    if (on_string_stack(*s)) {
        s->flags = MF_STORE_STAP;
        return;
    }
    mval v = *s;
    stack_string(s, v.str, v.len);
}

}  // namespace

// ---- $ASCII, $LENGTH, $FIND (integer results) ----------------------------------

int32_t fn_ascii1(uint16_t) {
    mval s;
    opnd_str(&s);
    return s.len ? int32_t(uint8_t(s.str[0])) : -1;
}

int32_t fn_ascii2(uint16_t) {
    mval s;
    opnd_str(&s);
    int32_t n = opnd_int();
    return (n >= 1 && n <= int32_t(s.len)) ? int32_t(uint8_t(s.str[n - 1])) : -1;
}

int32_t fn_length1(uint16_t) {
    mval s;
    opnd_str(&s);
    return s.len;
}

int32_t fn_length2(uint16_t) {
    mval s, d;
    opnd_str(&s);
    opnd_str(&d);
    if (d.len == 0) return 0;
    if (s.len == 0) return 1;
    int32_t count = 1;
    size_t from = 0;
    for (;;) {
        long at = find_text(s.str, s.len, d.str, d.len, from);
        if (at < 0) return count;
        ++count;
        from = size_t(at) + d.len;
    }
}

// Column 4, forms by bits 8-15: 0 and 1 a one-character literal whose
// length byte holds the start offset; 2 and 3 the general search with an
// optional start position.
int32_t fn_find(uint16_t w) {
    mval s;
    opnd_str(&s);
    if ((w >> 8) < 2) {
        uint16_t lit = next_word();
        size_t from = lit & 0xFFu;
        char c = char(lit >> 8);
        if (from >= s.len) return 0;
        const void* hit = std::memchr(s.str + from, c, s.len - from);
        return hit ? int32_t(static_cast<const char*>(hit) - s.str) + 2 : 0;
    }
    mval t;
    opnd_str(&t);
    int32_t p = (w >> 8) == 3 ? opnd_int() : 1;
    if (s.len == 0) return t.len == 0 ? 1 : 0;
    if (t.len == 0) return p < 1 ? 1 : p;
    size_t from = p < 1 ? 0 : size_t(p) - 1;
    long at = find_text(s.str, s.len, t.str, t.len, from);
    return at < 0 ? 0 : int32_t(at) + int32_t(t.len) + 1;
}

// $FIND(s, c, p, f): the bit-mask search.  Every argument is fetched first.
int32_t fn_find4(uint16_t) {
    mval s, c;
    opnd_str(&s);
    opnd_str(&c);
    int32_t p = opnd_int();
    int32_t f = opnd_int();
    if (s.len == 0) return 0;
    if (c.len != 1) err_raise(err::SYNTX_5_12);
    const uint8_t bits = uint8_t(c.str[0]);
    const bool want = (f & 2) == 0;
    auto hit = [&](size_t i) { return ((uint8_t(s.str[i]) & bits) == bits) == want; };
    const int32_t len = s.len;
    if (p < 1) p = 1;
    if ((f & 1) == 0) {
        for (int32_t i = p; i <= len; ++i)
            if (hit(size_t(i - 1))) return i;
    } else {
        for (int32_t i = p < len ? p : len; i >= 1; --i)
            if (hit(size_t(i - 1))) return i;
    }
    return 0;
}

// ---- $CHAR --------------------------------------------------------------------------

namespace {

// n integer arguments, one byte each; an argument's temporaries are
// dropped before its byte is stored, so the result grows in place.
void char_bytes(mval* out, unsigned n) {
    stap_need(n);
    char* start = stap;
    size_t len = 0;
    for (unsigned i = 0; i < n; ++i) {
        int32_t v = opnd_int();
        stap = start + len;
        if (v > 255) err_raise(err::SYNTX_5_12);
        if (v >= 0) {
            *stap_push(1) = char(v);
            ++len;
        }
    }
    out->set_str(start, uint16_t(len), MF_STORE_STAP);
}

}  // namespace

void fn_char(uint16_t w, mval* out) { char_bytes(out, w >> 8); }

// $CHAR with 63 or more arguments: a 16-bit count first.
void fn_char_counted(uint16_t, mval* out) { char_bytes(out, next_word()); }

// ---- $EXTRACT --------------------------------------------------------------------------

// The string, then the bytes {start offset, count} of literal positions.
void fn_extract_const(uint16_t, mval* out) {
    mval s;
    opnd_str(&s);
    size_t start = code_byte(pcodep, 0);
    size_t count = code_byte(pcodep, 1);
    ++pcodep;
    if (start >= s.len) return empty_string(out);
    size_t n = s.len - start < count ? s.len - start : count;
    sub_string(out, s, start, n);
}

// Bits 8-15: the argument count, 2 or 3.
void fn_extract(uint16_t w, mval* out) {
    mval s;
    opnd_str(&s);
    int32_t m = opnd_int();
    const int32_t len = s.len;
    if ((w >> 8) == 2) {
        if (m < 1 || m > len) return empty_string(out);
        return sub_string(out, s, size_t(m - 1), 1);
    }
    int32_t n = opnd_int();
    int32_t from = m < 1 ? 1 : m;
    int32_t to = n < len ? n : len;
    if (to < from) return empty_string(out);
    sub_string(out, s, size_t(from - 1), size_t(to - from + 1));
}

// ---- $JUSTIFY with two arguments ------------------------------------------------------

void fn_justify2(uint16_t, mval* out) {
    opnd_str(out);
    int32_t n = opnd_int();
    if (n <= int32_t(out->len)) return;
    if (n > 65535) err_raise(err::MXSTR_5_0, long(n));
    mval s = *out;
    char* d = stap_push(size_t(n));
    size_t pad = size_t(n) - s.len;
    std::memmove(d + pad, s.str, s.len);
    std::memset(d, ' ', pad);
    out->set_str(d, uint16_t(n), MF_STORE_STAP);
}

// ---- $PIECE ----------------------------------------------------------------------------

// One-character literal delimiter.  Bit 7 of bits 8-15 clear: the literal's
// length byte holds m-1 and bits 8-15 hold n-m.  Set: bits 8-14 give the
// argument count and the positions follow as operands.
void fn_piece_const(uint16_t w, mval* out) {
    mval s;
    opnd_str(&s);
    const unsigned high = w >> 8;
    const uint16_t lit = next_word();
    const char c = char(lit >> 8);
    if ((high & 0x80) == 0) {
        int32_t m = int32_t(lit & 0xFFu) + 1;
        return pieces_by_byte(out, s, c, m, m + int32_t(high));
    }
    const unsigned argc = high & 0x7Fu;
    int32_t m = opnd_int();
    int32_t n = m;
    if (argc == 4) {
        n = opnd_int();
        if (m < 1) m = 1;
    } else if (m < 1) {
        return empty_string(out);
    }
    if (n < m) return empty_string(out);
    pieces_by_byte(out, s, c, m, n);
}

// Bits 8-15: the argument count, 2 to 4.
void fn_piece(uint16_t w, mval* out) {
    const unsigned argc = w >> 8;
    mval s, d;
    opnd_str(&s);
    opnd_str(&d);
    int32_t m = 1, n = 1;
    if (argc >= 3) m = n = opnd_int();
    if (argc == 4) {
        n = opnd_int();
        if (m < 1) m = 1;
    } else if (argc == 3 && m < 1) {
        return empty_string(out);
    }
    if (n < m || d.len == 0) return empty_string(out);
    if (d.len >= s.len) {
        if (m != 1) return empty_string(out);
        if (n == 1 && d.len == s.len && std::memcmp(d.str, s.str, s.len) == 0) return empty_string(out);
        return sub_string(out, s, 0, s.len);
    }
    if (d.len == 1) return pieces_by_byte(out, s, d.str[0], m, n);
    pieces_by_text(out, s, d, m, n);
}

// ---- $REVERSE ---------------------------------------------------------------------------------

void fn_reverse(uint16_t, mval* out) {
    opnd_str(out);
    own_copy(out);
    char* a = out->str;
    char* b = out->str + out->len;
    while (a + 1 < b) {
        char t = *a;
        *a++ = *--b;
        *b = t;
    }
}

// ---- $TRANSLATE -----------------------------------------------------------------------------

void fn_translate(uint16_t, mval* out) {
    mval from, to;
    opnd_str(out);
    opnd_str(&from);
    opnd_str(&to);   // a missing third argument is compiled as the empty literal
    if (out->len == 0 || from.len == 0) return;
    const mval s = *out;
    stap_need(size_t(s.len) + 512);
    constexpr uint16_t kDelete = 0xFFFF;
    uint16_t map[256];
    for (unsigned i = 0; i < 256; ++i) map[i] = uint16_t(i);
    for (size_t i = to.len; i < from.len; ++i) map[uint8_t(from.str[i])] = kDelete;
    // Backwards, so that the first occurrence of a byte in `from` decides.
    for (size_t i = from.len < to.len ? from.len : to.len; i-- > 0;)
        map[uint8_t(from.str[i])] = uint8_t(to.str[i]);
    char* d = stap;
    size_t n = 0;
    for (size_t i = 0; i < s.len; ++i) {
        uint16_t m = map[uint8_t(s.str[i])];
        if (m != kDelete) d[n++] = char(m);
    }
    stap = d + n;
    out->set_str(d, uint16_t(n), MF_STORE_STAP);
}

}  // namespace zvk::fn

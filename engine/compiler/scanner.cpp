// The compiler's scanner, emitters, literal forms and intrinsic-name table.
#include "engine/compiler/scanner.h"

#include "engine/functions/function_table.h"

#include <array>
#include "base/errors.h"
#include "engine/job/job.h"
#include "base/mval.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

using namespace pcode;

// The single state every routine here shares: src and remain move together as the cursor, and out
// is the write position. A routine that replaces code it has already written does so by setting
// out back to that code's start and emitting again.
CmpState cst;

namespace {

// Bytes not assigned below stay 0, which is CC_OTHER; that covers NUL and everything from 0x80 up.
// Both letter cases share CC_LETTER, so case has to be folded separately with upper().
constexpr std::array<uint8_t, 256> make_class_table() {
    std::array<uint8_t, 256> t{};
    t['\n'] = CC_LF;
    t['\t'] = CC_TAB;
    t['\r'] = CC_CR;
    for (int c = 'A'; c <= 'Z'; c++) t[c] = CC_LETTER;
    for (int c = 'a'; c <= 'z'; c++) t[c] = CC_LETTER;
    for (int c = '0'; c <= '9'; c++) t[c] = CC_DIGIT;
    t['.'] = CC_DOT; t['^'] = CC_CARET; t['@'] = CC_AT; t['"'] = CC_QUOTE; t['('] = CC_LPAREN;
    t['$'] = CC_DOLLAR; t['%'] = CC_PERCENT; t['\''] = CC_APOS; t['-'] = CC_MINUS;
    t['+'] = CC_PLUS; t[')'] = CC_RPAREN; t[','] = CC_COMMA; t[' '] = CC_BLANK;
    t[';'] = CC_SEMI; t['*'] = CC_STAR; t['/'] = CC_SLASH; t['#'] = CC_HASH;
    t['\\'] = CC_BSLASH; t['_'] = CC_UNDERSCORE; t['='] = CC_EQUALS; t['<'] = CC_LT;
    t['>'] = CC_GT; t['['] = CC_LBRACKET; t[']'] = CC_RBRACKET; t['&'] = CC_AMP;
    t['!'] = CC_EXCL; t['?'] = CC_QUERY; t[':'] = CC_COLON; t['|'] = CC_BAR;
    t['{'] = CC_LBRACE; t['}'] = CC_RBRACE; t['`'] = CC_GRAVE; t['~'] = CC_TILDE;
    return t;
}
}  // namespace

const std::array<uint8_t, 256> kCharClass = make_class_table();

// ---------------------------------------------------------------------------

void nest_enter() {
    if (cst.depth >= MAX_NESTING) err_raise(err::STKOV_6_6);
    // The address of a local stands in for the stack pointer, so nesting is also refused when the
    // C stack runs low before MAX_NESTING is reached. This assumes a stack that grows downward.
    if (cur_job && cur_job->cstack_limit) {
        char here;
        if (&here < cur_job->cstack_limit) err_raise(err::STKOV_6_6);
    }
    // Counted only after both checks, so a refused level is not added to the depth.
    cst.depth++;
}

// The first position that is accepted wins, because held blocks later notes. A position outside 0
// to 512 is dropped without setting held, so a later error can still be recorded.
void err_note_pos(const char* at) {
    if (cst.err.held || !cst.err.origin || !at) return;
    long pos = long(at - cst.err.origin) + cst.err.bias;
    if (pos < 0 || pos > 512) return;
    cst.err.held = true;
    cst.err.pos = int32_t(pos);
    cst.err.line = cst.line_no;
}

char* out_need(size_t n) {
    // The order of the tests matters: with out past out_limit the difference would be negative and
    // turn into a huge size_t that passes. An exact fit is accepted. out itself is not advanced;
    // the caller does that after writing.
    if (!cst.out || cst.out > cst.out_limit || size_t(cst.out_limit - cst.out) < n) err_raise(err::STKOV_6_5);
    return cst.out;
}

void move_code(char* to, char* from, size_t n) {
    if (n == 0 || to == from) return;
    std::memmove(to, from, n);
    // The mark is an address inside the code, so it has to shift with the block that holds it.
    // Both range tests use the old location, with from + n excluded.
    if (cst.subs_ind_mark && cst.subs_ind_mark >= from && cst.subs_ind_mark < from + n)
        cst.subs_ind_mark += (to - from);
}

// The error takes two words: the code, never reversed, then the position, which follows the
// swapped order. The position must be read before remain is cleared. Both are also kept in cst so
// that reemit_expr_error can repeat them after the operand's code is discarded.
void emit_expr_error(int code) {
    err_note_here();
    uint16_t pos = remain_pos();
    cst.last_err = uint16_t(code & 0xFF);
    cst.last_err_pos = pos;
    emit_w(cst.last_err);
    emit_n16(pos);
    cst.remain = 0;
}

// By now remain is already 0, so the position comes from last_err_pos and not from remain_pos().
// EE_OPERAND is the fallback when no error word has been recorded.
void reemit_expr_error(char* at) {
    cst.out = at;
    emit_w(cst.last_err ? cst.last_err : uint16_t(EE_OPERAND));
    emit_n16(cst.last_err_pos);
    cst.remain = 0;
}

int operand_failed(char* at, int r) {
    if (r > 0) {
        cst.out = at;
        emit_expr_error(r);
    } else {
        reemit_expr_error(at);
    }
    return CC_ERROR;
}

// Unlike an expression error, the error word itself goes through emit_n16 and is reversed in the
// swapped order. last_err is left alone, so reemit_expr_error does not repeat this error.
void emit_cmd_error(int e) {
    err_note_here();
    uint16_t pos = remain_pos();
    emit_n16(cmd_err_word(unsigned(e)));
    emit_n16(pos);
    cst.remain = 0;
}

// ---------------------------------------------------------------------------
// String literals

namespace {

// The characters of a string literal have been placed at head + 4; write
// the head word in the form the length calls for and close the literal.
void finish_strlit(char* head, size_t len) {
    char* chars = head + 4;
    // Short form: the first character travels in the head word and the rest closes up behind it.
    // For "ABC", A goes into the head, B and C move from head + 5 to head + 2, and out becomes
    // head + 4. An empty string uses 0 as its first character, since nothing was stored at chars.
    if (len <= STR_SHORT_MAX) {
        unsigned char first = len ? uint8_t(chars[0]) : 0;
        put_w(head, short_str_word(unsigned(len), first));
        if (len > 1) std::memmove(head + 2, chars + 1, len - 1);
        cst.out = head + 2 + (len > 1 ? len - 1 : 0);
    } else if (len <= STR_LONG_MAX) {
        // The text slides down two bytes over itself, hence memmove.
        put_w(head, long_str_word(unsigned(len)));
        std::memmove(head + 2, chars, len);
        cst.out = head + 2 + len;
    } else {
        // The text is already in place here, since head + 4 is where this form keeps it. The
        // length word follows the swapped order but the head word does not.
        put_w(head, W_STR_HUGE);
        put_n16(head + 2, uint16_t(len));
        cst.out = head + 4 + len;
    }
    // An odd length gets a zero byte so that the next word starts at an even address; lit_size
    // counts this byte too.
    pad_even();
}

}  // namespace

int cmp_strlit(int mode, bool quoted) {
    // No marker is written for the numeric modes, where the literal is turned into a number below.
    if ((cst.line_flags & LF_COPY) && (mode == EM_ANY || mode == EM_TEXT)) emit_w(W_COPY);
    char* head = out_need(4);
    size_t len = 0;
    bool too_long = false;
    for (;;) {
        // Running out of source is an error only for a quoted literal; an unquoted one simply ends
        // here. A quoted literal that is both too long and unclosed reports EE_QUOTE, because this
        // test comes first.
        if (cst.remain <= 0) {
            if (quoted) {
                cst.out = head;
                return EE_QUOTE;
            }
            break;
        }
        char c = *cst.src;
        skip_char();
        if (c == '"' && quoted) {
            // A doubled quote stands for one quote character: a""b between quotes stores a"b. A
            // single quote closes the literal and has already been consumed.
            if (ch_peek() != '"') break;
            skip_char();
        }
        if (len >= STR_MAX) {
            too_long = true;   // keep scanning to the closing quote, store nothing more
            continue;
        }
        char* p = head + 4 + len;
        // The length is not known in advance and only the four head bytes were reserved, so the
        // limit is checked for each character.
        if (p >= cst.out_limit) err_raise(err::STKOV_6_5);
        *p = c;
        len++;
    }
    if (too_long) {
        cst.out = head;
        return EE_LONGSTR;
    }
    finish_strlit(head, len);
    if (mode == EM_NUM || mode == EM_INT) lit_to_num(head);
    return 0;
}

void emit_text_literal(const char* p, size_t n) {
    // Longer text is cut to STR_MAX without an error. The extra byte reserved below is for the
    // padding.
    if (n > STR_MAX) n = STR_MAX;
    char* head = out_need(4 + n + 1);
    std::memmove(head + 4, p, n);
    finish_strlit(head, n);
}

// ---------------------------------------------------------------------------
// Numeric literals

namespace {

// Picks the narrowest form that holds the mantissa: 16, 32 or 64 bits. In the two short forms the
// top byte of hi, with sign and exponent, travels in the head word, so only the mantissa follows;
// decode_num puts it back.
void emit_dec(mreal r) {
    uint64_t m = r.mant();
    uint16_t eb = uint16_t(r.hi >> 24);
    if (m < 0x8000) {
        emit_w(uint16_t(L_DEC16 | (eb << 8)));
        emit_n16(uint16_t(m));
    } else if (m < (uint64_t(1) << 31)) {
        emit_w(uint16_t(L_DEC32 | (eb << 8)));
        emit_n32(uint32_t(m));
    } else {
        emit_w(W_DEC64);
        // The halves change places as well as being reversed one by one, so the eight bytes come
        // out as one fully reversed number.
        if (cst.swapped) {
            emit_n32(r.hi);
            emit_n32(r.lo);
        } else {
            emit_n32(r.lo);
            emit_n32(r.hi);
        }
    }
}

// The literal of a number value; `negated` applies a folded "-".
void emit_num(const mval& v, bool negated) {
    if (v.type == MV_INT) {
        int64_t i = v.u.i;
        // Tested before the negation so that "-" before 0 also asks for the negative small form;
        // after negating, 0 would look like a plain 0.
        if (negated && i >= 0 && i <= SMALL_INT_MAX) {
            emit_w(small_int_word(unsigned(i), true));
            return;
        }
        // Done in 64 bits: negating -2147483648 gives 2147483648, which fails the 32-bit test
        // below and is written as a decimal.
        if (negated) i = -i;
        if (i >= 0 && i <= SMALL_INT_MAX) {
            emit_w(small_int_word(unsigned(i), false));
        } else if (i < 0 && i >= -int64_t(SMALL_INT_MAX)) {
            emit_w(small_int_word(unsigned(-i), true));
        } else if (i >= INT32_MIN && i <= INT32_MAX) {
            emit_w(W_INT32);
            emit_n32(uint32_t(int32_t(i)));
        } else {
            mreal r;
            r.set(uint64_t(i < 0 ? -i : i), 0, i < 0);
            emit_dec(r);
        }
        return;
    }
    mreal r = v.u.r;
    // The sign is the top bit of hi, which emit_dec carries along in either the head word or the
    // full hi half.
    if (negated) r.hi ^= 0x80000000u;
    emit_dec(r);
}

int hex_val(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decode the numeric literal at w into v.
void decode_num(const char* w, mval* v) {
    uint16_t word = get_w(w);
    uint8_t low = uint8_t(word);
    unsigned kind = (low >> 4) & 15u;
    if (kind == K_INT_SMALL || kind == K_INT_NEG) {
        // Twelve bits split over the head word: a low nibble of 1 and a high byte of 44 give 256 +
        // 44 = 300.
        int32_t n = int32_t((low & 15u) * 256u + (word >> 8));
        v->set_int(kind == K_INT_NEG ? -n : n);
        return;
    }
    mreal r{};
    switch (low & 3u) {
    case 0:
        v->set_int(int32_t(get_n32(w + 2)));
        return;
    case 1:
        r.set(get_n16(w + 2), 0, false);
        // set() was given exponent 0 and no sign; the head word's high byte now replaces that top
        // byte, undoing the split made by emit_dec.
        r.hi = (r.hi & 0x00FFFFFFu) | (uint32_t(word >> 8) << 24);
        break;
    case 2:
        r.set(get_n32(w + 2), 0, false);
        r.hi = (r.hi & 0x00FFFFFFu) | (uint32_t(word >> 8) << 24);
        break;
    default:
        if (cst.swapped) {
            r.hi = get_n32(w + 2);
            r.lo = get_n32(w + 6);
        } else {
            r.lo = get_n32(w + 2);
            r.hi = get_n32(w + 6);
        }
        break;
    }
    v->set_dec(r);
}

// Text of a string literal at w.
void decode_str(const char* w, const char** p, size_t* n, char* first) {
    // The text returned points into the compiled code itself, so it must be used before that code
    // is overwritten. The output parameter first is set only for the short forms.
    uint16_t word = get_w(w);
    uint8_t low = uint8_t(word);
    if (word == W_STR_HUGE) {
        *n = get_n16(w + 2);
        *p = w + 4;
        return;
    }
    unsigned kind = (low >> 4) & 15u;
    if (kind == K_STR_SHORT || kind == K_STR_CANON_INT) {
        // The first character is the head word's high byte and the rest
        // follows it, so the text is contiguous from w + 1.
        size_t len = low & 15u;
        *first = char(word >> 8);
        *n = len;
        *p = w + 1;   // w[1] is the first character, the rest follows at w + 2
        return;
    }
    *n = (low & 15u) * 256u + (word >> 8);
    *p = w + 2;
}

bool is_int32_text(const char* t, size_t n) {
    size_t i = 0;
    if (n && t[0] == '-') i = 1;
    // Rejects empty text and a lone "-". The limit of ten digits keeps the sum far below 64-bit
    // overflow and still admits -2147483648.
    if (i >= n || n - i > 10) return false;
    int64_t v = 0;
    for (size_t k = i; k < n; k++) {
        if (t[k] < '0' || t[k] > '9') return false;
        v = v * 10 + (t[k] - '0');
    }
    if (i) v = -v;
    return v >= INT32_MIN && v <= INT32_MAX;
}

}  // namespace

void emit_int_literal(int32_t v) {
    mval m;
    m.set_int(v);
    emit_num(m, false);
}

int cmp_numlit(bool negated, int mode) {
    char* head = cst.out;
    if (ch_peek() == '#') {
        skip_char();
        uint64_t v = 0;
        int digits = 0;
        bool big = false;
        while (cst.remain > 0 && hex_val(uint8_t(*cst.src)) >= 0) {
            int d = hex_val(uint8_t(*cst.src));
            skip_char();
            // Tests the top four bits before the shift would push them out. Leading zeros are
            // harmless because they leave v at 0, and big stays set so that the remaining digits
            // are still consumed.
            if (v >> 60) big = true;   // a further digit would pass 64 bits
            v = (v << 4) | unsigned(d);
            digits++;
        }
        if (digits == 0) return EE_OPERAND;
        // No numeric form holds 2^56 or more: refuse it rather than let the
        // top bits run into the exponent of the decimal form.
        if (big || v > mreal::kMaxMant) return EE_MXNUM;
        // Values below 2^32 are reinterpreted as signed 32-bit integers: #FF gives 255, but
        // #FFFFFFFF gives -1. From #100000000 on, the value stays positive as a decimal.
        if (v < (uint64_t(1) << 32)) {
            mval m;
            m.set_int(int32_t(uint32_t(v)));
            emit_num(m, negated);
        } else {
            mreal r;
            r.set(v, 0, negated);
            emit_dec(r);
        }
    } else {
        mval m;
        // str_to_num returns the number of characters it did not use, so the cursor advances by
        // the difference. Using none means there was no number here.
        size_t left = str_to_num(cst.src, size_t(cst.remain), &m);
        size_t used = size_t(cst.remain) - left;
        if (used == 0) return EE_OPERAND;
        cst.src += used;
        cst.remain -= int32_t(used);
        emit_num(m, negated);
    }
    if (mode == EM_TEXT) lit_to_text(head);
    return 0;
}

// Sizes include the padding byte, so they are even: a short string of 4 characters takes 2 + 3
// bytes, rounded up to 6. These cases must match what finish_strlit, emit_num and emit_dec write.
size_t lit_size(const char* w) {
    uint16_t word = get_w(w);
    uint8_t low = uint8_t(word);
    if (word == W_STR_HUGE) {
        size_t n = get_n16(w + 2);
        return (4 + n + 1) & ~size_t(1);
    }
    switch ((low >> 4) & 15u) {
    case K_STR_SHORT:
    case K_STR_CANON_INT: {
        size_t n = low & 15u;
        return (2 + (n > 1 ? n - 1 : 0) + 1) & ~size_t(1);
    }
    case K_STR_LONG:
    case K_STR_CANON_NUM: {
        size_t n = (low & 15u) * 256u + (word >> 8);
        return (2 + n + 1) & ~size_t(1);
    }
    case K_INT_SMALL:
    case K_INT_NEG:
        return 2;
    case K_NUMBER:
        switch (low & 15u) {
        case 0: return 6;
        case 1: return 4;
        case 2: return 6;
        case 3: return 10;
        default: return 0;
        }
    default:
        return 0;
    }
}

int lit_single(const char* start, const char* end) {
    if (end - start >= 2 && get_w(start) == W_COPY) start += 2;
    if (end - start < 2) return -1;
    size_t n = lit_size(start);
    // The literal must end exactly at end; any operator or second operand after it makes the code
    // more than a single literal.
    if (n == 0 || start + n != end) return -1;
    uint16_t word = get_w(start);
    if (word == W_STR_HUGE) return 0;
    unsigned kind = (word >> 4) & 15u;
    // Relies on the string kinds being numbered up to K_STR_CANON_NUM and the number kinds above
    // it.
    return kind <= K_STR_CANON_NUM ? 0 : 1;
}

void lit_to_text(char* start) {
    char* w = start;
    if (get_w(w) == W_COPY) w += 2;
    mval v;
    // The value is taken out of the code first, because the text is written over the same bytes
    // from start.
    decode_num(w, &v);
    char text[100];
    size_t n;
    bool canon_int;
    if (v.type == MV_INT) {
        n = int_to_text(v.u.i, text);
        canon_int = true;
    } else {
        // The decimal's canonic text is built on the string stack: above the
        // code compiled so far when that lies on the string stack, else at
        // its top.
        char* saved = stap;
        char* from = (saved && cst.out >= saved && cst.out < stap_limit) ? cst.out + 16 : saved;
        char* top = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(from) + 7) & ~uintptr_t(7));
        if (!top || top > stap_limit || size_t(stap_limit - top) < 128) err_raise(err::STKOV_6_5);
        // stap is raised for the duration of the conversion so that num_to_str builds its result
        // clear of the compiled code. The text is copied out before stap is restored.
        stap = top;
        mval out;
        mval dec = v;
        num_to_str(&dec, &out);
        n = out.len < sizeof text ? out.len : sizeof text;
        std::memcpy(text, out.str, n);
        stap = saved;
        // A decimal can still print as an integer; such text gets the same canonic-integer form as
        // an MV_INT value.
        canon_int = is_int32_text(text, n);
    }
    cst.out = start;
    if (cst.line_flags & LF_COPY) emit_w(W_COPY);
    if (canon_int) {
        // At most 11 characters, as in -2147483648. The first goes into the head word, so only n -
        // 1 follow.
        emit_w(short_str_word(unsigned(n), uint8_t(text[0]), L_CANON_INT));
        emit_bytes(text + 1, n - 1);
    } else {
        emit_w(long_str_word(unsigned(n), L_CANON_NUM));
        emit_bytes(text, n);
    }
    pad_even();
    cst.line_flags |= LF_CONVERTED;
}

// The text is decoded and converted before out returns to start, since the number overwrites it. A
// copy marker in front is overwritten too and not written again. The count of unused characters is
// ignored, so trailing text does not make the conversion fail.
void lit_to_num(char* start) {
    char* w = start;
    if (get_w(w) == W_COPY) w += 2;
    const char* p;
    size_t n;
    char first = 0;
    decode_str(w, &p, &n, &first);
    mval v;
    str_to_num(p, n, &v);
    cst.out = start;
    emit_num(v, false);
    cst.line_flags |= LF_CONVERTED;
}

// ---------------------------------------------------------------------------
// Intrinsic names: the keyword rows of the function table, in its order.

IntrinsicName intrinsic_lookup() {
    char name[24] = {};
    size_t len = 0, total = 0;
    // Points into the source, not at the upper-cased copy, so ext_name_in can compare the name
    // later only while the source text is still there.
    cst.name_start = cst.src;
    while (cls_peek() == CC_LETTER) {
        if (len < sizeof name) name[len++] = upper(*cst.src);
        total++;
        skip_char();
    }
    cst.name_len = uint16_t(total > 0xFFFF ? 0xFFFF : total);
    const bool want_fn = ch_peek() == '(';
    IntrinsicName r{SV_NONE, FN_NONE};
    // The buffer keeps 24 letters, but all of them are consumed and counted. A longer name is
    // incomplete in the buffer and therefore matches nothing.
    if (total > len) return r;
    const fntab::Row* row = fntab::keyword_lookup(name, total, want_fn);
    if (!row) return r;
    if (want_fn) r.fn = row->code;
    else r.sv = row->code;
    return r;
}

const char* intrinsic_name(uint8_t code, bool function) {
    const fntab::Row* row = function ? fntab::function_row(code) : fntab::variable_row(code);
    return row ? row->name : nullptr;
}

// ---------------------------------------------------------------------------

int name_bsearch(const NameTab* table, const char* key, size_t len) {
    // 0 also means not found, so an entry whose value is 0 cannot be told from a missing one. Keys
    // are compared byte for byte, without case folding.
    if (!table || !table->base || table->count == 0) return 0;
    int lo = 0, hi = table->count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const uint8_t* e = table->base + table->entries[mid].offset;
        size_t elen = e[0];
        size_t n = elen < len ? elen : len;
        int c = std::memcmp(e + 1, key, n);
        // When the common part is equal, the shorter name sorts first, so AB comes before ABC. The
        // table must be sorted by the same rule.
        if (c == 0) c = (elen < len) ? -1 : (elen > len ? 1 : 0);
        if (c == 0) return table->entries[mid].value;
        if (c < 0) lo = mid + 1;   // the key sorts after the entry
        else hi = mid - 1;
    }
    return 0;
}

const uint8_t* code_bsearch(const CodeTab* table, int code) {
    if (!table || !table->entries || table->count == 0) return nullptr;
    int lo = 0, hi = table->count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = table->entries[mid].code;
        // The offset is signed, so the result may lie before base.
        if (c == code) return table->base + table->entries[mid].offset;
        if (c < code) lo = mid + 1;
        else hi = mid - 1;
    }
    return nullptr;
}

bool ext_name_in(const char* list) {
    if (!list || !cst.name_start) return false;
    uint16_t total;
    // The length is copied bytewise, so the list need not be aligned, and it is read in native
    // order whatever cst.swapped says.
    std::memcpy(&total, list, 2);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(list + 2);
    const uint8_t* end = p + total;
    while (p < end) {
        size_t n = *p++;
        // A counted name that would run past the list's end stops the search instead of being
        // compared.
        if (p + n > end) break;
        if (n == cst.name_len) {
            size_t i = 0;
            while (i < n && upper(char(p[i])) == upper(cst.name_start[i])) i++;
            if (i == n) return true;
        }
        p += n;
    }
    return false;
}

}  // namespace zvk

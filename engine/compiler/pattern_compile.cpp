// Pattern compilation: the simple atom form (counts, class masks, short
// literals) and the general byte-coded form with alternation.
#include "engine/compiler/pattern_compile.h"

#include "engine/compiler/compiler.h"
#include "engine/compiler/scanner.h"

namespace zvk {

using namespace pcode;

namespace {

int code_mask(char c) {
    switch (upper(c)) {
    case 'A': return PAT_A;
    case 'C': return PAT_C;
    case 'E': return PAT_E;
    case 'L': return PAT_L;
    case 'N': return PAT_N;
    case 'P': return PAT_P;
    case 'U': return PAT_U;
    default: return -1;
    }
}

unsigned read_number(unsigned limit) {
    unsigned v = 0;
    while (cls_peek() == CC_DIGIT) {
        v = v * 10 + unsigned(*cst.src - '0');
        if (v > limit) v = limit;
        skip_char();
    }
    return v;
}

// A repeat count: n, n.m, .m, n. or "."; values clamped to `limit`.
void read_counts(unsigned limit, unsigned* mn, unsigned* mx, bool* has_max) {
    *mn = read_number(limit);
    if (ch_peek() == '.') {
        skip_char();
        if (cls_peek() == CC_DIGIT) {
            *mx = read_number(limit);
            *has_max = true;
        } else {
            *mx = 0;
            *has_max = false;
        }
    } else {
        *mx = *mn;
        *has_max = true;
    }
}

// A literal after its opening quote into buf (doubled quotes give one).
// Returns the length, -1 for a missing closing quote, -2 when longer than
// `max`, -3 for a character of 128 or above when `ascii_only`.
int read_literal(char* buf, int max, bool ascii_only) {
    int n = 0;
    for (;;) {
        if (cst.remain <= 0) return -1;
        char c = *cst.src;
        skip_char();
        if (c == '"') {
            if (ch_peek() != '"') return n;
            skip_char();
        }
        if (ascii_only && uint8_t(c) >= 128) return -3;
        if (n >= max) return -2;
        buf[n++] = c;
    }
}

void emit_short(unsigned v) {
    if (v < 240) {
        emit_byte(uint8_t(v));
    } else {
        emit_byte(uint8_t(0xF0 | (v >> 8)));
        emit_byte(uint8_t(v & 0xFF));
    }
}

// Fill a short number reserved as two bytes at p for the bytes that follow
// it up to the output, moving them down when one byte suffices.
void close_short(char* p) {
    size_t v = size_t(cst.out - (p + 2));
    if (v < 240) {
        p[0] = char(v);
        move_code(p + 1, p + 2, v);
        cst.out -= 1;
    } else {
        p[0] = char(0xF0 | (v >> 8));
        p[1] = char(v & 0xFF);
    }
}

// One general pattern (length, minimum length, atoms).  *minlen receives
// its minimum match length.
int general(unsigned* minlen) {
    NestGuard guard;
    char* head = out_need(3);
    cst.out += 3;   // two bytes for the length, one for the minimum length
    uint64_t total_min = 0;
    int atoms = 0;
    for (;;) {
        int c = cls_peek();
        if (c != CC_DIGIT && c != CC_DOT) break;
        unsigned mn, mx;
        bool has_max;
        read_counts(PAT_GENERAL_MAX, &mn, &mx, &has_max);
        if (has_max && mx < mn) return -10;
        emit_short(mn);
        emit_short(has_max ? mx : PAT_GENERAL_MAX);
        uint64_t atom_min;
        int p = ch_peek();
        if (p >= 0 && kCharClass[uint8_t(p)] == CC_LETTER) {
            int mask = 0;
            bool e = false;
            while (cls_peek() == CC_LETTER) {
                int m = code_mask(*cst.src);
                if (m < 0) return -7;
                if (m == PAT_E) e = true;
                mask |= m;
                skip_char();
            }
            emit_byte(uint8_t(e ? PAT_E : mask));
            atom_min = 1;
        } else if (p == '"') {
            skip_char();
            char buf[PAT_GENERAL_MAX + 1];
            int n = read_literal(buf, int(PAT_GENERAL_MAX), true);
            if (n < 0) return -9;
            emit_byte(PAT_MASK_LITERAL);
            emit_short(unsigned(n));
            emit_bytes(buf, size_t(n));
            atom_min = unsigned(n);
        } else if (p == '(') {
            skip_char();
            emit_byte(PAT_ALTERNATION);
            char* alen = out_need(2);
            cst.out += 2;
            unsigned alt_min = ~0u;
            for (;;) {
                unsigned m = 0;
                int r = general(&m);
                if (r < 0) return r;
                if (m < alt_min) alt_min = m;
                int s = cls_next();
                if (s == CC_COMMA) continue;
                if (s == CC_RPAREN) break;
                return -9;
            }
            close_short(alen);
            atom_min = alt_min;
        } else {
            return -7;
        }
        total_min += uint64_t(mn) * atom_min;
        if (total_min > 0xFFFF) total_min = 0xFFFF;
        atoms++;
    }
    if (atoms == 0) return -9;
    if (size_t(cst.out - (head + 2)) > PAT_GENERAL_MAX) return -9;
    head[2] = char(total_min > 255 ? 255 : total_min);
    close_short(head);
    *minlen = unsigned(total_min);
    return 1;
}

}  // namespace

int cmp_pattern_atoms(int* err) {
    *err = 0;
    if (ch_peek() == '@') {
        skip_char();
        emit_n16(0);
        emit_n16(0);
        emit_byte(PAT_MASK_INDIRECT);
        emit_byte(0);
        cst.line_flags |= LF_DYNAMIC;
        int r = cmp_operand(EM_TEXT, false);
        if (r != 0) *err = r;
        return 1;
    }
    int n = 0;
    for (;;) {
        int c = cls_peek();
        if (c != CC_DIGIT && c != CC_DOT) break;
        if (n >= 127) return 0;
        unsigned mn, mx;
        bool has_max;
        read_counts(PAT_NO_MAX, &mn, &mx, &has_max);
        if (has_max && mx < mn) return 0;
        emit_n16(uint16_t(mn));
        emit_n16(uint16_t(has_max ? mx : PAT_NO_MAX));
        int p = ch_peek();
        if (p >= 0 && kCharClass[uint8_t(p)] == CC_LETTER) {
            int mask = 0;
            bool e = false;
            while (cls_peek() == CC_LETTER) {
                int m = code_mask(*cst.src);
                if (m < 0) return 0;   // the general compiler reports it
                if (m == PAT_E) e = true;
                mask |= m;
                skip_char();
            }
            emit_byte(uint8_t(e ? PAT_E : mask));
            emit_byte(0);
        } else if (p == '"') {
            skip_char();
            char buf[256];
            int len = read_literal(buf, 255, false);
            if (len < 0) return 0;
            emit_byte(PAT_MASK_LITERAL);
            emit_byte(uint8_t(len));
            emit_bytes(buf, size_t(len));
            pad_even();
        } else {
            return 0;   // alternation or an atom without a body
        }
        n++;
    }
    return n;
}

int cmp_pattern() {
    unsigned minlen = 0;
    int r = general(&minlen);
    if (r < 0) return r;
    pad_even();
    return 1;
}

}  // namespace zvk

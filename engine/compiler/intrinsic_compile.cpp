// Compilation of "$" names: special variables, the compile routines of the
// intrinsic functions that the function table names (their argument forms,
// including the constant forms of $EXTRACT, $FIND and $PIECE), and
// extension $Z names.
#include "engine/compiler/entryref.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/scanner.h"
#include "engine/functions/function_table.h"

namespace zvk {

using namespace pcode;

namespace {

constexpr int UNBOUNDED = 0xFFFF;

int mode_of(char m) {
    switch (m) {
    case 'T': return EM_TEXT;
    case 'N': return EM_NUM;
    case 'I': return EM_INT;
    default: return EM_ANY;
    }
}

// Argument starts are kept so that a routine can inspect finished code and cut it off again. n
// goes on counting past eight, but at[] does not, so only the first eight positions may be looked
// up.
struct Args {
    int n = 0;
    char* at[8] = {};   // start of each of the first eight arguments' code
};

// The code of argument i runs to the next argument's start or the output.
inline char* arg_end(const Args& a, int i) { return i + 1 < a.n ? a.at[i + 1] : cst.out; }

// Compile the arguments up to ")" (the "(" already read).  `modes` gives
// the mode of each position ('T', 'N', 'I', 'A'), `rest` that of further
// positions; `min` are required, at most `max` allowed.  With
// `empty_after_first`, positions after the first may be empty (0xFFFF).
int fn_args(const char* modes, char rest, int min, int max, Args& a, bool empty_after_first = false) {
    a.n = 0;
    size_t nmodes = std::strlen(modes);
    // "()" is accepted only when nothing is required; otherwise the loop meets ")" as an empty
    // argument and returns EE_ARGS.
    if (ch_peek() == ')' && min == 0) {
        skip_char();
        return 0;
    }
    for (;;) {
        // Reached only after a comma once max arguments are done, so the surplus argument is
        // refused before any of its source is read.
        if (a.n >= max) return EE_ARGS;
        char m = size_t(a.n) < nmodes ? modes[a.n] : rest;
        if (a.n < 8) a.at[a.n] = cst.out;
        int c;
        int p = ch_peek();
        if (p == ',' || p == ')' || p < 0) {
            // The first position may not be empty even with empty_after_first. The end of the line
            // is reported as a missing parenthesis, not as a bad argument.
            if (!(empty_after_first && a.n >= 1) || p < 0) return p < 0 ? EE_PAREN : EE_ARGS;
            emit_w(W_EMPTY_ARG);
            c = cls_next();
        } else {
            c = cmp_expr(mode_of(m));
            if (c == CC_ERROR) return -1;
        }
        a.n++;
        if (c == CC_COMMA) continue;
        if (c == CC_RPAREN) break;
        return c == CC_END ? EE_PAREN : EE_ARGS;
    }
    return a.n < min ? EE_ARGS : 0;
}

// A variable argument (name reference) for $DATA, $GET, $ORDER and the
// like.  *cls receives the class after it.
int varref_arg(unsigned flags, int* cls) {
    int c = cmp_varref(flags, false);
    if (c == CC_ERROR) return -1;
    if (c < 0) return EE_ARGS;
    *cls = c;
    return 0;
}

// After the last argument: ")" must have ended it.
inline int closing(int cls) { return cls == CC_RPAREN ? 0 : cls == CC_END ? EE_PAREN : EE_ARGS; }

// Is [p, end) exactly one small non-negative integer literal (the 0x40
// form)?  Its value goes to *v.
bool small_lit(const char* p, const char* end, int* v) {
    if (end - p != 2) return false;
    uint16_t w = get_w(p);
    if (((w >> 4) & 15u) != K_INT_SMALL) return false;
    *v = int((w & 15u) * 256u + (w >> 8));
    return true;
}

// Is [p, end) exactly one string literal of one character?
bool char_lit(const char* p, const char* end) {
    if (end - p != 2) return false;
    uint8_t low = uint8_t(get_w(p));
    return low == 0x01 || low == (L_CANON_INT | 0x01);
}

// Function word, then a 16-bit count of the arguments, then the arguments.
int counted_args(char* word_at, uint16_t word, const char* modes, char rest, int min, int max,
                 bool empty_after_first = false, int count_bias = 0) {
    put_w(word_at, word);
    char* count = reserve_w();
    Args a;
    int r = fn_args(modes, rest, min, max, a, empty_after_first);
    if (r != 0) return r;
    put_n16(count, uint16_t(a.n - count_bias));
    return 0;
}

// Extension $Z names: accepted when they start with "ZZ" and have three or
// more letters, or when the run-time extension list names them.
bool ext_section_has(int section) {
    const char* p = cst.ext_list;
    if (!p) return false;
    for (int i = 0; i < section; i++) {
        uint16_t n;
        std::memcpy(&n, p, 2);
        p += 2 + n;
    }
    return ext_name_in(p);
}

// Output is the word, an info word, the name in upper case padded to an even length, then any
// arguments. The info word holds the argument count in its first byte and the name length in its
// second, hence the limit of 255 on both. It is filled last because the count is known only after
// the arguments are compiled.
int cmp_ext_name(char* start, bool fn) {
    const char* name = cst.name_start;
    size_t len = cst.name_len;
    if (len == 0 || upper(name[0]) != 'Z') return EE_FUNCT;
    bool ok = (len >= 3 && upper(name[1]) == 'Z') || ext_section_has(fn ? 1 : 2);
    if (!ok || len > 255) return EE_FUNCT;
    cst.line_flags |= LF_DYNAMIC;
    cst.out = start;
    emit_w(fn ? W_EXT_FUNC : W_EXT_SVAR);
    char* info = reserve_w();
    for (size_t i = 0; i < len; i++) emit_byte(uint8_t(upper(name[i])));
    pad_even();
    int n = 0;
    if (fn) {
        skip_char();   // "("
        Args a;
        int r = fn_args("", 'A', 0, 255, a);
        if (r != 0) return r;
        n = a.n;
    }
    info[0] = char(n);
    info[1] = char(len);
    return 0;
}

}  // namespace

// ---- compile routines: one per function form, named by the function table ----------

namespace fncompile {

int ascii(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TI", 'I', 1, 2, a)) return r;
    put_w(w, a.n == 1 ? F_ASCII1 : F_ASCII2);
    return 0;
}

// The short form keeps the count in the word's high byte. When that overflows, source and output
// are both rewound to the state before the first argument and everything is compiled again,
// because the counted form needs an extra word ahead of the arguments.
int char_(int, char* w, char* start) {
    Args a;
    const char* src0 = cst.src;
    int32_t rem0 = cst.remain;
    int r = fn_args("", 'I', 1, int(F_CHAR_MAX_SHORT), a);
    if (r == 0) {
        put_w(w, uint16_t((a.n << 8) | F_CHAR));
        return 0;
    }
    // a.n below the limit means the error came from an earlier argument, and a negative peek means
    // the line ended after the comma; neither would be cured by the longer form.
    if (r != EE_ARGS || a.n < int(F_CHAR_MAX_SHORT) || ch_peek() < 0) return r;
    // A 64th argument follows: compile them all again in the counted form.
    cst.src = src0;
    cst.remain = rem0;
    cst.out = start;
    char* word = reserve_w();
    return counted_args(word, F_CHAR_LONG, "", 'I', 1, UNBOUNDED);
}

int data(int, char* w, char*) {
    int r = 0, cls = 0;
    put_w(w, F_DATA);
    // A job parameter such as $DATA($1) is handled here, because the flags 3 given to cmp_varref
    // do not include "$" names. cmp_dollar_n expects the "$" to be read already.
    if (ch_peek() == '$' && cls_peek2() == CC_DIGIT) {
        skip_char();
        if ((r = cmp_dollar_n())) return r;
        return closing(cls_next());
    }
    if ((r = varref_arg(3, &cls))) return r;
    return closing(cls);
}

int extract(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TII", 'I', 1, 3, a)) return r;
    int s = 1, e = 1;
    bool constant = a.n == 1;
    // With two arguments the end equals the start, one character. A third argument that is not a
    // small literal makes the whole call non-constant, although the start was one.
    if (a.n >= 2 && small_lit(a.at[1], arg_end(a, 1), &s)) {
        e = s;
        constant = a.n == 2 || small_lit(a.at[2], arg_end(a, 2), &e);
    }
    // Both values must fit a byte, so starts run from 1 to 256 and lengths from 1 to 255.
    // $EXTRACT(x,3,5) drops the two literals' code and emits the bytes 2 and 3; $EXTRACT(x) emits
    // 0 and 1. A start of 0 or an end before the start takes the general form.
    if (constant && s >= 1 && s - 1 <= 255 && e >= s && e - s + 1 < 256) {
        if (a.n >= 2) cst.out = a.at[1];
        emit_byte(uint8_t(s - 1));
        emit_byte(uint8_t(e - s + 1));
        put_w(w, F_EXTRACT_CONST);
    } else {
        put_w(w, a.n == 2 ? F_EXTRACT2 : F_EXTRACT3);
    }
    return 0;
}

int find(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TTII", 'I', 2, 4, a)) return r;
    if (a.n == 4) {
        put_w(w, F_FIND4);
        return 0;
    }
    int n = 1;
    // $FIND(x,"a",3) keeps the literal's word, but its length byte 1 becomes the offset 2, and the
    // third argument's code is cut off. The length can be overwritten because this form implies
    // one character. A start of 0 or above 256 takes the general form.
    if (char_lit(a.at[1], arg_end(a, 1)) &&
        (a.n == 2 || (small_lit(a.at[2], arg_end(a, 2), &n) && n >= 1 && n - 1 <= 255))) {
        a.at[1][0] = char(uint8_t(n - 1));   // the start offset replaces the length byte
        if (a.n == 3) cst.out = a.at[2];
        put_w(w, a.n == 2 ? F_FIND_CHAR2 : F_FIND_CHAR3);
    } else {
        put_w(w, a.n == 2 ? F_FIND2 : F_FIND3);
    }
    return 0;
}

int fnumber(int, char* w, char*) {
    Args a;
    if (int r = fn_args("NTI", 'I', 2, 3, a)) return r;
    put_w(w, a.n == 2 ? F_FNUMBER2 : F_FNUMBER3);
    return 0;
}

int get(int, char* w, char*) {
    int cls = 0;
    if (int r = varref_arg(3, &cls)) return r;
    if (cls == CC_COMMA) {
        cls = cmp_expr(EM_ANY);
        if (cls == CC_ERROR) return -1;
        put_w(w, F_GET2);
    } else {
        put_w(w, F_GET1);
    }
    return closing(cls);
}

int justify(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TII", 'I', 2, 3, a)) return r;
    put_w(w, a.n == 2 ? F_JUSTIFY2 : F_JUSTIFY3);
    return 0;
}

int length(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TT", 'T', 1, 2, a)) return r;
    put_w(w, a.n == 1 ? F_LENGTH1 : F_LENGTH2);
    return 0;
}

// $NEXT, $ORDER, $ZSORT, $ZNEXT and $QUERY: the family member in bits 8-15.
int order(int fn, char* w, char*) {
    unsigned e = fn == FN_NEXT ? ORD_NEXT : fn == FN_ZNEXT ? ORD_ZNEXT : fn == FN_QUERY ? ORD_QUERY : ORD_ORDER;
    // With no argument there is no variable to compile, so F_ORDER_EMPTY stands in its place
    // behind the ordinary one-argument word.
    if (ch_peek() == ')') {
        skip_char();
        emit_w(F_ORDER_EMPTY);
        put_w(w, uint16_t((e << 8) | F_ORDER1));
        return 0;
    }
    int cls = 0;
    if (int r = varref_arg(3, &cls)) return r;
    if (cls == CC_COMMA) {
        cls = cmp_expr(EM_ANY);
        if (cls == CC_ERROR) return -1;
        put_w(w, uint16_t((e << 8) | F_ORDER2));
    } else {
        put_w(w, uint16_t((e << 8) | F_ORDER1));
    }
    return closing(cls);
}

// The same code as $ORDER(variable,-1).
int zprevious(int, char* w, char*) {
    int r = 0, cls = 0;
    if ((r = varref_arg(3, &cls))) return r;
    if ((r = closing(cls))) return r;
    put_w(w, uint16_t((ORD_ORDER << 8) | F_ORDER2));
    // The direction goes after the variable's code, where $ORDER would have compiled its second
    // argument, and only once ")" has been confirmed.
    emit_w(small_int_word(1, true));
    return 0;
}

// Three forms: a delimiter that is not a one-character literal gives F_PIECE with the count; a
// one-character delimiter with constant positions gives the packed F_PIECE_CONST; the same
// delimiter with computed positions gives F_PIECE_CONST with bit 7 of the high byte set and all
// the arguments kept.
int piece(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TTII", 'I', 2, 4, a)) return r;
    if (!char_lit(a.at[1], arg_end(a, 1))) {
        put_w(w, uint16_t((a.n << 8) | F_PIECE));
        return 0;
    }
    int m = 1, n = 1;
    bool constant = a.n == 2;
    if (a.n >= 3 && small_lit(a.at[2], arg_end(a, 2), &m) && m >= 1 && m - 1 <= 255) {
        n = m;
        // The span n - m shares its byte with the 0x80 mark of the computed form, so it may not
        // exceed 127.
        constant = a.n == 3 || (small_lit(a.at[3], arg_end(a, 3), &n) && n - m >= 0 && n - m <= 127);
    }
    // $PIECE(x,"^",2,4) has m = 2 and n = 4: the delimiter's length byte becomes 1, the high byte
    // of the function word becomes 2, and the code of both positions is dropped.
    if (constant) {
        a.at[1][0] = char(uint8_t(m - 1));
        cst.out = arg_end(a, 1);
        put_w(w, uint16_t(((a.n == 4 ? n - m : 0) << 8) | F_PIECE_CONST));
    } else {
        put_w(w, uint16_t(((0x80 | a.n) << 8) | F_PIECE_CONST));
    }
    return 0;
}

int random(int, char* w, char*) {
    Args a;
    if (int r = fn_args("N", 'N', 1, 1, a)) return r;
    put_w(w, F_RANDOM);
    return 0;
}

// Each pair is the condition's code, a skip word, then the value's code. The skip word holds the
// value's length in words, so 6 bytes of code store 3, which lets a false condition step over it.
// The total after the function word counts words from `start` to the end of the last value.
int select(int, char* w, char* start) {
    put_w(w, F_SELECT);
    char* total = reserve_w();
    for (;;) {
        int c = cmp_expr(EM_INT);
        if (c == CC_ERROR) return -1;
        if (c != CC_COLON) return c == CC_END ? EE_PAREN : EE_ARGS;
        char* skip = reserve_w();
        c = cmp_expr(EM_ANY);
        if (c == CC_ERROR) return -1;
        put_n16(skip, uint16_t((cst.out - (skip + 2)) / 2));
        if (c == CC_COMMA) continue;
        if (int r = closing(c)) return r;
        break;
    }
    put_n16(total, uint16_t((cst.out - start) / 2));
    return 0;
}

int text(int, char* w, char*) {
    put_w(w, F_TEXT);
    int c = cmp_entryref(ERK_FULL, ERP_NONE);
    if (c == CC_ERROR) return -1;
    if (c < 0) return EE_ARGS;
    return closing(c);
}

// A missing third argument is the word 0.
int translate(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TTT", 'T', 2, 3, a)) return r;
    if (a.n == 2) emit_w(0);
    put_w(w, F_TRANSLATE);
    return 0;
}

int view(int, char* w, char*) {
    Args a;
    if (int r = fn_args("NNNN", 'N', 1, 4, a)) return r;
    // Arguments cannot be left out here, so the mask is simply the low a.n bits: three arguments
    // give (1 << 3) - 1 = 7 in the high byte.
    put_w(w, uint16_t((((1u << a.n) - 1) << 8) | F_VIEW));
    return 0;
}

// $ZBN("",n[,u[,g]]) works on blocks, $ZBN(ref) on a global's top block.
int zbn(int, char* w, char*) {
    Args a;
    // The block form is recognised from the raw characters, so the empty string produces no code
    // and the count covers only what follows it. Checking remain first keeps the three reads
    // inside the line.
    if (cst.remain >= 3 && cst.src[0] == '"' && cst.src[1] == '"' && cst.src[2] == ',') {
        cst.src += 3;
        cst.remain -= 3;
        if (int r = fn_args("NNN", 'N', 1, 3, a)) return r;
        put_w(w, a.n == 1 ? F_ZBN_NUM1 : a.n == 2 ? F_ZBN_NUM2 : F_ZBN_NUM3);
        return 0;
    }
    put_w(w, F_ZBN_VAR);
    int cls = 0;
    if (int r = varref_arg(2, &cls)) return r;
    return closing(cls);
}

int zboolean(int, char* w, char*) {
    Args a;
    if (int r = fn_args("AAI", 'I', 3, 3, a)) return r;
    put_w(w, F_ZBOOLEAN);
    return 0;
}

int zcrc(int, char* w, char*) {
    Args a;
    if (int r = fn_args("T", 'I', 1, 255, a)) return r;
    put_w(w, uint16_t((a.n << 8) | F_ZCRC));
    return 0;
}

int zcall(int, char* w, char*) {
    put_w(w, W_EXTCALL);
    if (int r = cmp_extcall(1)) return r;
    emit_w(0);
    return closing(cls_next());
}

int zdate(int, char* w, char*) {
    Args a;
    cst.line_flags |= LF_DYNAMIC;
    if (int r = fn_args("III", 'I', 1, 3, a)) return r;
    put_w(w, uint16_t((a.n << 8) | F_ZDATE));
    return 0;
}

int zhex(int, char* w, char*) {
    Args a;
    if (int r = fn_args("A", 'A', 1, 1, a)) return r;
    put_w(w, F_ZHEX);
    return 0;
}

int znet(int, char* w, char*) {
    Args a;
    if (int r = fn_args("IT", 'T', 1, 2, a)) return r;
    put_w(w, a.n == 1 ? F_ZNET1 : F_ZNET2);
    return 0;
}

int zos(int, char* w, char*) {
    Args a;
    if (int r = fn_args("ITT", 'T', 1, 3, a)) return r;
    put_w(w, uint16_t((a.n << 8) | F_ZOS));
    return 0;
}

int zuci(int, char* w, char*) {
    Args a;
    if (int r = fn_args("AA", 'A', 1, 2, a)) return r;
    put_w(w, a.n == 1 ? F_ZUCI1 : F_ZUCI2);
    return 0;
}

int zverify(int, char* w, char*) { return counted_args(w, F_ZVERIFY, "IIII", 'I', 1, 4, true); }

int zwidth(int, char* w, char*) { return counted_args(w, F_ZWIDTH, "TN", 'N', 1, 2); }

// $ZBC(sub, ...): the second and third arguments may be block images passed
// by reference (".name"), which subfunctions 0 and 1 change in place; the
// word's bits 13 and 14 mark them.
int zbc(int, char* w, char*) {
    int n = 0;
    unsigned refs = 0;
    for (;;) {
        if (n >= 4) return EE_ARGS;
        int c;
        if ((n == 1 || n == 2) && ch_peek() == '.') {
            skip_char();
            refs |= 1u << n;
            // The flags leave out TF_GLOBAL, so a global cannot be passed by reference.
            c = cmp_varref(0x01, false);
            if (c == CC_ERROR) return -1;
            if (c < 0) return EE_ARGS;
        } else {
            int p = ch_peek();
            if (p == ',' || p == ')' || p < 0) return p < 0 ? EE_PAREN : EE_ARGS;
            c = cmp_expr(n == 0 ? EM_INT : EM_ANY);
            if (c == CC_ERROR) return -1;
        }
        ++n;
        if (c == CC_COMMA) continue;
        if (c == CC_RPAREN) break;
        return c == CC_END ? EE_PAREN : EE_ARGS;
    }
    put_w(w, uint16_t((refs << 12) | (unsigned(n) << 8) | F_ZBC));
    return 0;
}

int zhost(int, char* w, char*) {
    Args a;
    if (int r = fn_args("IT", 'T', 2, 2, a)) return r;
    put_w(w, F_ZHOST);
    return 0;
}

int zposition(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TIN", 'N', 2, 3, a)) return r;
    put_w(w, a.n == 2 ? F_ZPOSITION2 : F_ZPOSITION3);
    return 0;
}

// The first argument is compiled like the others but left out of the stored count.
int zzvk(int, char* w, char*) { return counted_args(w, F_ZZVK, "I", 'A', 1, UNBOUNDED, false, 1); }

int name(int, char* w, char*) {
    int cls = 0;
    if (int r = varref_arg(3, &cls)) return r;
    if (cls == CC_COMMA) {
        cls = cmp_expr(EM_INT);
        if (cls == CC_ERROR) return -1;
        put_w(w, F_NAME2);
    } else {
        put_w(w, F_NAME1);
    }
    return closing(cls);
}

int zdevice(int, char* w, char*) {
    Args a;
    if (int r = fn_args("A", 'A', 1, 1, a)) return r;
    put_w(w, F_ZDEVICE);
    return 0;
}

int bits_two(int fn, char* w, char*) {
    Args a;
    if (int r = fn_args("TT", 'T', 2, 2, a)) return r;
    put_w(w, fn == FN_ZBAND ? F_ZBAND : fn == FN_ZBOR ? F_ZBOR : F_ZBXOR);
    return 0;
}

int zbcount(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TI", 'I', 1, 2, a)) return r;
    put_w(w, a.n == 1 ? F_ZBCOUNT1 : F_ZBCOUNT2);
    return 0;
}

int zbfind(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TII", 'I', 2, 3, a)) return r;
    put_w(w, a.n == 2 ? F_ZBFIND2 : F_ZBFIND3);
    return 0;
}

int zbget(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TI", 'I', 2, 2, a)) return r;
    put_w(w, F_ZBGET);
    return 0;
}

int bits_one(int fn, char* w, char*) {
    Args a;
    if (int r = fn_args("T", 'T', 1, 1, a)) return r;
    put_w(w, fn == FN_ZBLEN ? F_ZBLEN : F_ZBNOT);
    return 0;
}

int zbset(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TII", 'I', 3, 3, a)) return r;
    put_w(w, F_ZBSET);
    return 0;
}

int zbstr(int, char* w, char*) {
    Args a;
    if (int r = fn_args("II", 'I', 1, 2, a)) return r;
    put_w(w, a.n == 1 ? F_ZBSTR1 : F_ZBSTR2);
    return 0;
}

int zhl(int, char* w, char*) {
    Args a;
    cst.line_flags |= LF_DYNAMIC;
    if (int r = fn_args("IAN", 'N', 1, 3, a)) return r;
    put_w(w, uint16_t((a.n << 8) | F_ZHL));
    return 0;
}

int one_text(int fn, char* w, char*) {
    Args a;
    if (int r = fn_args("T", 'T', 1, 1, a)) return r;
    put_w(w, fn == FN_REVERSE ? F_REVERSE : fn == FN_ZLCASE ? F_ZLCASE : fn == FN_ZUCASE ? F_ZUCASE : F_QLENGTH);
    return 0;
}

int qsubscript(int, char* w, char*) {
    Args a;
    if (int r = fn_args("TI", 'I', 2, 2, a)) return r;
    put_w(w, F_QSUBSCRIPT);
    return 0;
}

int stack(int, char* w, char*) { return counted_args(w, F_STACK, "IT", 'T', 1, 2); }

int objreference(int, char* w, char*) { return counted_args(w, F_OBJREFERENCE, "AA", 'A', 1, 2); }

// A mask word of the positions present, then those arguments.
int object(int fn, char* w, char*) {
    put_w(w, fn == FN_CREATEOBJECT ? F_CREATEOBJECT : F_GETOBJECT);
    char* maskw = reserve_w();
    unsigned mask = 0;
    for (int pos = 0;; pos++) {
        if (pos >= 16) return EE_ARGS;
        int c;
        int p = ch_peek();
        if (p == ',' || p == ')') {
            c = cls_next();
        } else {
            c = cmp_expr(EM_ANY);
            if (c == CC_ERROR) return -1;
            mask |= 1u << pos;
        }
        if (c == CC_COMMA) continue;
        if (int r = closing(c)) return r;
        break;
    }
    put_n16(maskw, uint16_t(mask));
    return 0;
}

int window_text(int fn, char* w, char*) {
    return counted_args(w, fn == FN_WFONT ? F_WFONT : fn == FN_WTFIT ? F_WTFIT : F_WTWIDTH, "A", 'A', 1,
                        UNBOUNDED);
}

int zchar(int, char* w, char*) { return counted_args(w, F_ZCHAR, "I", 'I', 1, UNBOUNDED); }

int args_refused(int, char*, char*) { return EE_ARGS; }

int unknown(int, char*, char*) { return EE_FUNCT; }

}  // namespace fncompile

// A "(" after the name decides between function and special variable. Nothing may be emitted
// between taking `start` and the word, since errors, rewinds and the object form all go back to
// that position.
int cmp_intrinsic() {
    char* start = cst.out;
    IntrinsicName nm = intrinsic_lookup();
    if (ch_peek() == '(') {
        // The "(" stays unread here, because cmp_ext_name skips it itself after writing the name.
        if (nm.fn == FN_NONE) return cmp_ext_name(start, true);
        skip_char();
        const fntab::Row* row = fntab::function_row(nm.fn);
        char* w = reserve_w();   // the function word, which the compile routine writes
        return row ? row->compile(nm.fn, w, start) : EE_FUNCT;
    }
    if (nm.sv == SV_NONE) return cmp_ext_name(start, false);
    emit_w(kSvWord[nm.sv]);
    if (nm.sv == SV_HOROLOG && upper(cst.name_start[0]) == 'Z') cst.line_flags |= LF_DYNAMIC;   // $ZHL
    if (member_start_after_dot()) {
        // Only these four variables can head a member chain. Their word, already emitted, is
        // overwritten at `start` with the object form before the chain is compiled. For others obj
        // is 0 and the "." is left unread for the caller.
        uint16_t obj = nm.sv == SV_IO ? SV_IO_OBJECT
                       : nm.sv == SV_JOB ? SV_JOB_OBJECT
                       : nm.sv == SV_SYSTEM ? SV_SYSTEM_OBJECT
                       : nm.sv == SV_ZVKOBJECTS ? kSvWord[SV_ZVKOBJECTS] : 0;
        if (obj) {
            put_w(start, obj);
            return cmp_members(start);
        }
    }
    return 0;
}

}  // namespace zvk

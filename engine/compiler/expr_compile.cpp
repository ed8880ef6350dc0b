// Expression compiler: operators in prefix order, operands, variables,
// targets, intrinsic functions and special variables, member chains,
// extrinsic and external calls.
#include "engine/compiler/compiler.h"

#include "engine/compiler/entryref.h"
#include "base/errors.h"
#include "engine/compiler/pattern_compile.h"
#include "engine/compiler/scanner.h"

namespace zvk {

using namespace pcode;

namespace {

// Undo the read of `cls` (nothing was consumed at the end of the text).
inline void unread(int cls) {
    if (cls != CC_END) step_back();
}

}  // namespace

// Characters that may start a member name after ".".
bool member_start_after_dot() {
    if (ch_peek() != '.') return false;
    // A digit after the dot does not qualify, so in "A.5" the variable ends before the dot.
    int c = cls_peek2();
    return c == CC_LETTER || c == CC_PERCENT || c == CC_DOLLAR || c == CC_QUOTE || c == CC_CARET;
}

namespace {

// Scan a name (letters and digits after its first character, which is at
// the cursor) and return its length; the cursor moves past it.
size_t scan_name() {
    size_t n = 0;
    // The first character is taken unchecked, which lets a leading "%" through; callers have
    // tested it beforehand. At the end of the text the length is 0 and the cursor stays.
    if (cst.remain > 0) {
        skip_char();
        n = 1;
    }
    while (is_name_char(cls_peek())) {
        skip_char();
        n++;
    }
    return n;
}

// Emit a counted name of at most eight characters, padded to even.
void emit_counted_name(const char* p, size_t n) {
    if (n > NAME_SIGNIFICANT) n = NAME_SIGNIFICANT;
    emit_byte(uint8_t(n));
    emit_bytes(p, n);
    pad_even();
}

// Subscript list "(" ... ")" at the cursor ("(" not yet read), each in
// `mode`; at most 254.  Returns 0 with the count, or an operand error.
int cmp_subscripts(int mode, int* count) {
    skip_char();   // "("
    int n = 0;
    for (;;) {
        // Tested before each subscript, so the list fails as soon as one too many begins, before
        // any code for it is written.
        if (n >= int(MAX_SUBSCRIPTS)) return EE_ARGS;
        int c = cmp_expr(mode);
        // cmp_expr has already written its error word, which -1 tells the caller. The positive EE_
        // codes mean that the error word still has to be written.
        if (c == CC_ERROR) return -1;
        n++;
        if (c == CC_COMMA) continue;
        if (c == CC_RPAREN) break;
        return EE_PAREN;
    }
    *count = n;
    return 0;
}

// Set the subscript count into the high byte of the reference word at p.
void set_nsubs(char* p, int n) { p[1] = char(uint8_t(n)); }

}  // namespace

// ---------------------------------------------------------------------------
// Compiled-local table

void clvn_init(uint8_t* table, uint16_t capacity) {
    // The header holds the entry count and the offset where the lowest name text begins. With no
    // names yet, that offset is the capacity, the end of the table.
    uint16_t zero = 0;
    std::memcpy(table, &zero, 2);
    std::memcpy(table + 2, &capacity, 2);
}

// Finds or adds a name and returns its index, or -1 when there is no table or no room; cmp_local
// then writes the name itself into the code. Entries are only appended here, so a slot number
// already compiled stays valid while later names arrive.
int clvn_slot(const char* name, size_t len) {
    uint8_t* t = cst.clvntbl;
    if (!t) return -1;
    if (len > NAME_SIGNIFICANT) len = NAME_SIGNIFICANT;
    uint16_t count, text;
    std::memcpy(&count, t, 2);
    std::memcpy(&text, t + 2, 2);
    uint8_t hash = 0;
    for (size_t i = 0; i < len; i++) hash = uint8_t(hash + uint8_t(name[i]));
    for (uint16_t i = 0; i < count; i++) {
        const uint8_t* e = t + 4 + 4 * i;
        // Sum and length sort out most entries before the text is compared; names with equal sums,
        // such as "AB" and "BA", are told apart by memcmp.
        if (e[0] != hash || e[1] != len) continue;
        uint16_t off;
        std::memcpy(&off, e + 2, 2);
        if (std::memcmp(t + off, name, len) == 0) return i;
    }
    // Append when the new entry and its text still fit between the entries
    // growing up and the texts growing down.
    size_t entries_end = 4 + 4 * (size_t(count) + 1);
    // The first test keeps the unsigned subtraction in the second from wrapping. With capacity 32
    // and an empty table, "ABC" needs entries up to 8 and text from 29, so it fits as slot 0; a
    // following "I" needs 12 and 28 and becomes slot 1.
    if (text < len || entries_end > size_t(text) - len) return -1;
    text = uint16_t(text - len);
    std::memcpy(t + text, name, len);
    uint8_t* e = t + 4 + 4 * count;
    e[0] = hash;
    e[1] = uint8_t(len);
    std::memcpy(e + 2, &text, 2);
    count++;
    std::memcpy(t, &count, 2);
    std::memcpy(t + 2, &text, 2);
    return count - 1;
}

// ---------------------------------------------------------------------------
// Expressions

int cmp_expr_or_empty(int mode) {
    // Only a comma marks an omitted argument here. It is consumed like the terminator of a real
    // expression, so the caller continues the same way in both cases.
    if (ch_peek() == ',') {
        skip_char();
        emit_w(W_EMPTY_ARG);
        return CC_COMMA;
    }
    return cmp_expr(mode);
}

// Operators have equal rank and bind from left to right. Each new operator goes in front of those
// before it, while operands keep their source order: "1+2*3" becomes OP_MUL OP_ADD 1 2 3, that is
// (1+2)*3. Returns the class of the character that ended the expression, already consumed, or
// CC_ERROR once an error word is in the code.
int cmp_expr(int mode) {
    NestGuard guard;
    // Operator words are stacked downwards from base + sp; operands are
    // written upwards from base + opnd.  Offsets, because the operand code
    // moves when the operator stack needs room.
    char* base = out_need(8);
    std::memset(base, 0, 8);
    cst.out += 8;
    size_t sp = 8, opnd = 8;
    // The mode for the next operand comes from the operator before it. The first operand has none
    // yet, so it is compiled as EM_ANY and adjusted by first_operand_to when its operator is
    // known.
    int pending = EM_ANY;
    bool any_op = false;
    int result = CC_ERROR;

    auto push = [&](uint16_t w) {
        // The reserved eight bytes hold four operator words. The fifth finds sp at 0, and all code
        // moves up by eight; sp and opnd move along so that they keep naming the same words.
        if (sp == 0) {
            out_need(8);
            move_code(base + 8, base, size_t(cst.out - base));
            cst.out += 8;
            sp += 8;
            opnd += 8;
        }
        sp -= 2;
        put_w(base + sp, w);
    };
    auto first_operand_to = [&](int want) {
        // Before the first operator the first operand alone fills the
        // operand area; a literal there takes the operator's form.
        if (any_op) return;
        // Here kind 0 is a text literal and kind 1 a number: in "5"+1 the text becomes numeric, in
        // 5_"a" the number becomes text. Anything but a single literal is left as it is.
        int kind = lit_single(base + opnd, cst.out);
        if (want == EM_NUM && kind == 0) lit_to_num(base + opnd);
        else if (want == EM_TEXT && kind == 1) lit_to_text(base + opnd);
    };

    bool need_operand = true;
    for (;;) {
        if (need_operand) {
            char* ostart = cst.out;
            int r = cmp_operand(pending, false);
            if (r != 0) {
                // An error word inside the operand's partial code makes
                // the operand as a whole that error.
                operand_failed(ostart, r);
                // result is still CC_ERROR. Operators already stacked stay in front of the error
                // word, unlike the cases below that set sp to 0 and give up the whole expression.
                break;
            }
        }
        need_operand = true;
        int c = cls_next();
        bool negate = false;
        // An apostrophe after an operand can only negate the operator that follows, as in A'=B; at
        // an operand position cmp_operand takes it as the unary not.
        if (c == CC_APOS) {
            negate = true;
            c = cls_next();
            if (c == CC_RBRACKET || c == CC_EQUALS || c == CC_LT || c == CC_GT || c == CC_LBRACKET ||
                c == CC_AMP || c == CC_EXCL || c == CC_QUERY) {
                // negatable
            } else {
                // Not at an operand position: the whole expression becomes the error.
                cst.out = base;
                // The output restarts at base, so no operator area is left in front; with sp at 0
                // the closing move at done shifts nothing.
                sp = 0;
                emit_expr_error(EE_NOT);
                break;
            }
        }
        uint16_t op = 0;
        int op_mode = EM_ANY;
        switch (c) {
        case CC_EQUALS: op = OP_EQ; op_mode = EM_ANY; break;
        case CC_LT: op = OP_LT; op_mode = EM_NUM; break;
        case CC_GT: op = OP_GT; op_mode = EM_NUM; break;
        case CC_LBRACKET: op = OP_CONTAINS; op_mode = EM_TEXT; break;
        case CC_RBRACKET:
            // One character of lookahead separates "]]" from "]". The two need different operand
            // modes, and only the doubled form marks the line LF_DYNAMIC.
            if (ch_peek() == ']') {
                skip_char();
                op = OP_SORTS_AFTER;
                op_mode = EM_ANY;
                cst.line_flags |= LF_DYNAMIC;
            } else {
                op = OP_FOLLOWS;
                op_mode = EM_TEXT;
            }
            break;
        case CC_AMP: op = OP_AND; op_mode = EM_NUM; break;
        case CC_EXCL: op = OP_OR; op_mode = EM_NUM; break;
        case CC_PLUS: op = OP_ADD; op_mode = EM_NUM; break;
        case CC_MINUS: op = OP_SUB; op_mode = EM_NUM; break;
        case CC_STAR:
            if (ch_peek() == '*') {
                skip_char();
                op = OP_POWER;
            } else {
                op = OP_MUL;
            }
            op_mode = EM_NUM;
            break;
        case CC_SLASH: op = OP_DIV; op_mode = EM_NUM; break;
        case CC_BSLASH: op = OP_INTDIV; op_mode = EM_NUM; break;
        case CC_HASH: op = OP_MOD; op_mode = EM_NUM; break;
        case CC_UNDERSCORE: {
            first_operand_to(EM_TEXT);
            // When no operator is stacked, the word at base + sp belongs to the first operand and
            // must not be read as an operator.
            uint16_t top = sp < opnd ? get_w(base + sp) : 0;
            if (any_op && !(cst.line_flags & LF_SECOND) && (top & 0xFF) == OP_CONCAT &&
                (top >> 8) <= CONCAT_MAX_N - 1) {
                // A chain such as A_B_C needs no second operator: adding 0x100 raises the count in
                // the high byte of the concatenation word on top. Once that count reaches
                // CONCAT_MAX_N, or another operator is on top, a new word is pushed instead.
                put_w(base + sp, uint16_t(top + 0x100));
            } else {
                bool before = (cst.line_flags & (LF_CONCAT | LF_SECOND)) != 0;
                cst.line_flags |= LF_CONCAT;
                // The stack grows downwards, so W_COPY, pushed first, ends up directly behind the
                // concatenation word in the finished code.
                if (before) push(W_COPY);
                push(concat_word(1));
            }
            any_op = true;
            pending = EM_TEXT;
            continue;
        }
        case CC_QUERY: {
            first_operand_to(EM_TEXT);
            // The operator's place is taken before the pattern is compiled, because its word
            // depends on the atom count. Pushing later could also move code written after out0 was
            // saved.
            push(0);
            size_t at = sp;
            any_op = true;
            const char* src0 = cst.src;
            int32_t rem0 = cst.remain;
            char* out0 = cst.out;
            int err = 0;
            int n = cmp_pattern_atoms(&err);
            uint16_t word;
            if (err != 0) {
                // A failed pattern takes the place of the whole expression.
                sp = 0;
                operand_failed(base, err);
                goto done;
            }
            if (n > 0) {
                word = uint16_t((n << 8) | OP_PATTERN);
            } else {
                // No atoms and no error: the pattern is read again from its first character by the
                // general compiler, over whatever output the first attempt produced.
                cst.src = src0;
                cst.remain = rem0;
                cst.out = out0;
                int g = cmp_pattern();
                if (g != 1) {
                    sp = 0;
                    cst.out = base;
                    emit_expr_error(g == -10 ? EE_REPEAT : g == -9 ? EE_ARGS : EE_OPERAND);
                    goto done;
                }
                word = OP_PATTERN_GENERAL;
            }
            if (negate) word = uint16_t(word + OP_NEGATE);
            put_w(base + at, word);
            // The pattern was the right-hand side, so the next turn goes straight to the following
            // operator, as in A?1N&B.
            need_operand = false;
            continue;
        }
        default:
            if (negate) {
                sp = 0;
                cst.out = base;
                emit_expr_error(EE_NOT);
                goto done;
            }
            // The expression ends here.
            if (!any_op) {
                // A lone literal has no operator to choose its form, so the caller's mode does;
                // EM_INT is treated like EM_NUM.
                int kind = lit_single(base + opnd, cst.out);
                if (mode == EM_TEXT && kind == 1) lit_to_text(base + opnd);
                else if ((mode == EM_NUM || mode == EM_INT) && kind == 0) lit_to_num(base + opnd);
            }
            result = c;
            goto done;
        }
        if (negate) op = uint16_t(op | OP_NEGATE);
        if (op_mode != EM_ANY) first_operand_to(op_mode);
        push(op);
        any_op = true;
        pending = op_mode;
    }
done:
    // Close the gap between the operator stack and the reserved start.
    move_code(base, base + sp, size_t(cst.out - (base + sp)));
    // One operator leaves sp at 6, so the code slides down six bytes and begins with that
    // operator; with no operator it slides down the full eight.
    cst.out -= sp;
    return result;
}

// ---------------------------------------------------------------------------
// Operands

int cmp_dollar_n() {
    unsigned v = 0;
    while (cls_peek() == CC_DIGIT) {
        v = v * 10 + unsigned(*cst.src - '0');
        // The cap keeps a long run of digits from overflowing, while anything above 9 still fails
        // below: $12 is an error, $007 is 7.
        if (v > 1000) v = 1000;
        skip_char();
    }
    if (v > 9) return EE_FUNCT;
    emit_w(W_DOLLAR_N);
    emit_n16(uint16_t(v));
    return 0;
}

// Compiles one operand with its prefixes and leaves the cursor on the character after it. Returns
// 0, -1 when an error word is already in the code, or a positive EE_ code that the caller turns
// into one with operand_failed. in_indirection is set for the operand behind an "@", which alone
// may be followed by "@(".
int cmp_operand(int mode, bool in_indirection) {
    NestGuard guard;
    int r = 0;
    int c = cls_next();
    switch (c) {
    case CC_LETTER:
    case CC_PERCENT:
        step_back();
        r = cmp_local(TF_MEMBERS | 0x01);
        break;
    case CC_DIGIT:
    case CC_HASH:
        step_back();
        r = cmp_numlit(false, mode);
        break;
    case CC_DOT: {
        int n = cls_peek();
        if (is_name_start(n)) {
            emit_w(W_DOT_NAME);
            r = cmp_local(TF_NOSUBS);
        } else if (n == CC_AT) {
            // Its word carries no position, but a compile check still
            // reports the error the line raises when it runs.
            err_note_here();
            skip_char();
            emit_w(W_DOT_INDIRECT_ERR);
            emit_w(W_INDIRECT);
            cst.line_flags |= LF_DYNAMIC;
            r = cmp_operand(EM_ANY, true);
        } else {
            // The dot belongs to a number such as .5, so the number scanner has to see it.
            step_back();
            r = cmp_numlit(false, mode);
        }
        break;
    }
    case CC_CARET:
        step_back();
        r = cmp_global();
        break;
    case CC_AT:
        emit_w(W_INDIRECT);
        cst.line_flags |= LF_DYNAMIC;
        r = cmp_operand(EM_ANY, true);
        break;
    case CC_QUOTE:
        r = cmp_strlit(mode, true);
        break;
    case CC_LPAREN: {
        // Parentheses leave no word of their own, since the prefix order already groups: "2*(3+4)"
        // becomes OP_MUL 2 OP_ADD 3 4.
        int e = cmp_expr(mode);
        if (e == CC_ERROR) return -1;
        if (e != CC_RPAREN) return EE_PAREN;
        break;
    }
    case CC_DOLLAR: {
        int n = cls_peek();
        if (n == CC_DIGIT) {
            if (int e = cmp_dollar_n()) return e;
        } else if (n == CC_DOLLAR) {
            skip_char();
            emit_w(W_EXTRINSIC);
            cst.line_flags |= LF_DYNAMIC | LF_ACTUALS;
            int e = cmp_entryref(ERK_FULL, ERP_EXTRINSIC);
            if (e == CC_ERROR) return -1;
            if (e < 0) return EE_FUNCT;
            // cmp_entryref has consumed the character after the reference, but cmp_expr still has
            // to read it as an operator or terminator.
            unread(e);
            emit_w(0);
        } else if (n == CC_AMP) {
            skip_char();
            emit_w(W_EXTCALL);
            // Every external reference ends with its postcondition word; in
            // an expression it is always 0, as after $ZCALL.
            r = cmp_extcall(0);
            if (r == 0) emit_w(0);
        } else {
            r = cmp_intrinsic();
        }
        break;
    }
    case CC_APOS:
        emit_w(OP_NOT);
        // The not covers just the next operand, not the rest of the expression: 'A=B compares the
        // negated A with B.
        r = cmp_operand(EM_INT, false);
        break;
    case CC_PLUS:
    case CC_MINUS: {
        bool neg = (c == CC_MINUS);
        while (cls_peek() == CC_PLUS || cls_peek() == CC_MINUS) {
            // A run of signs folds into one: "--5" flips neg back to false and compiles the
            // literal 5. Before anything but a number a single sign word remains, so "--A" still
            // gets OP_PLUS.
            if (cls_peek() == CC_MINUS) neg = !neg;
            skip_char();
        }
        int n = cls_peek();
        if (n == CC_DIGIT || n == CC_DOT) {
            r = cmp_numlit(neg, mode);
        } else {
            emit_w(neg ? OP_MINUS : OP_PLUS);
            r = cmp_operand(EM_NUM, false);
        }
        break;
    }
    default:
        // The offending character goes back, so the cursor stands on it when the caller reports
        // the error.
        unread(c);
        return EE_OPERAND;
    }
    if (r != 0) return r;
    if (in_indirection && ch_peek() == '@' && ch_peek2() == '(') {
        // "@X@(subs)": subscript indirection header after the operand.
        skip_char();
        char* head = reserve_w();
        char* lenw = reserve_w();
        int n = 0;
        int e = cmp_subscripts(EM_TEXT, &n);
        if (e != 0) return e;
        put_w(head, uint16_t((n << 8) | V_SUBS_IND));
        // Length of the subscript code in words, counted from behind this word: subscripts that
        // take 12 bytes give 6.
        put_n16(lenw, uint16_t((cst.out - (lenw + 2)) / 2));
        cst.subs_ind_mark = head;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Variables

int cmp_local(unsigned flags) {
    // The first word's address is kept because both later steps return to it: the subscript count
    // goes into its high byte, and a member chain is inserted in front of it.
    char* start = cst.out;
    const char* name = cst.src;
    size_t total = scan_name();
    size_t len = total < NAME_SIGNIFICANT ? total : NAME_SIGNIFICANT;
    bool subs_ok = !(flags & (TF_NOSUBS | TF_LIST_NOSUBS));
    bool paren = subs_ok && ch_peek() == '(';
    // The slot form is tried first, so even a single letter takes a slot when the table has room;
    // the other two forms serve when clvn_slot gives -1 or TF_NO_TABLE is set.
    int slot = (flags & TF_NO_TABLE) ? -1 : clvn_slot(name, len);
    if (slot >= 0) {
        emit_w(V_LOCAL_SLOT);
        emit_n16(uint16_t(slot));
    } else if (len == 1 && !paren) {
        // The letter fills the high byte, where "A" gives 0x4100 beside V_LOCAL_LETTER. A
        // subscript count needs the same byte, so a letter with subscripts takes the named form.
        emit_w(uint16_t(((uint8_t(name[0]) & 0x7F) << 8) | V_LOCAL_LETTER));
    } else {
        emit_w(V_LOCAL_NAMED);
        emit_byte(uint8_t(len));
        emit_bytes(name, len);
        pad_even();
    }
    if (paren) {
        int n = 0;
        int e = cmp_subscripts(EM_ANY, &n);
        if (e != 0) return e;
        set_nsubs(start, n);
    }
    if ((flags & (TF_MEMBERS | TF_MEMBERS2)) && member_start_after_dot()) return cmp_members(start);
    return 0;
}

// The environment of an extended reference, from its opening "[" or "|"
// to the closing one: the 0x82 word, one or two expressions.
static int cmp_environment(bool bar) {
    skip_char();
    emit_w(V_GLOBAL_EXT);
    for (int k = 0;; k++) {
        int e;
        if (bar) {
            e = cmp_expr(EM_TEXT);
            if (e == CC_ERROR) return -1;
        } else {
            // Inside brackets just one operand is read, because cmp_expr would take the closing
            // "]" for an operator. A bar is no operator, so between bars a full expression can be
            // compiled.
            int r = cmp_operand(EM_TEXT, false);
            if (r != 0) return r;
            e = cls_next();
        }
        // Only the first comma is accepted, which limits the environment to two parts;
        // V_GLOBAL_ENV2 stands between them.
        if (e == CC_COMMA && k == 0) {
            emit_w(V_GLOBAL_ENV2);
            continue;
        }
        if (e == (bar ? CC_BAR : CC_RBRACKET)) return 0;
        return EE_PAREN;
    }
}

int cmp_global() {
    char* start = cst.out;
    skip_char();   // "^"
    cst.line_flags |= LF_GLOBAL;
    int c = cls_peek();
    // Stays equal to start unless an environment is written; the "^" followed by a blank is
    // accepted only in that case.
    char* word = start;
    if (c == CC_DOLLAR) {
        skip_char();
        cst.line_flags |= LF_DYNAMIC;
        // ^$|env|NAME or ^$[env]NAME: the environment goes in front of the
        // variable's word, as for a global.
        c = cls_peek();
        if (c == CC_LBRACKET || c == CC_BAR) {
            int r = cmp_environment(c == CC_BAR);
            if (r != 0) return r;
        }
        if (!is_name_start(cls_peek())) return EE_OPERAND;
        const char* name = cst.src;
        size_t n = scan_name();
        emit_w(V_SSVN);
        emit_counted_name(name, n);
    } else {
        if (c == CC_LBRACKET || c == CC_BAR) {
            int r = cmp_environment(c == CC_BAR);
            if (r != 0) return r;
            word = cst.out;
            c = cls_peek();
        }
        if (c == CC_LPAREN) {
            // No name is written: the subscripts alone follow, and the "(" is left for the list
            // step below.
            emit_w(V_GLOBAL_NAKED);
        } else if (is_name_start(c)) {
            const char* name = cst.src;
            size_t n = scan_name();
            emit_w((cst.line_flags & LF_COPY) ? V_GLOBAL_COPY : V_GLOBAL);
            emit_counted_name(name, n);
        } else if (c == CC_BLANK && word == start) {
            emit_w(V_GLOBAL_BLANK);
            return 0;
        } else {
            return EE_OPERAND;
        }
    }
    if (ch_peek() == '(') {
        int n = 0;
        // Subscripts of globals are compiled in EM_TEXT, those of locals in EM_ANY, so a lone
        // numeric literal takes its text form here.
        int e = cmp_subscripts(EM_TEXT, &n);
        if (e != 0) return e;
        set_nsubs(start, n);   // an extended reference keeps the count in its 0x82 word
    }
    if (member_start_after_dot()) return cmp_members(start);
    return 0;
}

int cmp_members(char* start) {
    size_t n = size_t(cst.out - start);
    out_need(4);
    // The variable is already compiled when its first dot is seen, so its code moves up by four
    // bytes to let W_MEMBERS and the count word stand in front of it.
    move_code(start + 4, start, n);
    cst.out += 4;
    put_w(start, W_MEMBERS);
    int count = 0;
    while (member_start_after_dot()) {
        skip_char();   // "."
        if (count >= int(MAX_MEMBERS)) return EE_ARGS;
        int r = cmp_member();
        if (r != 0) return r;
        count++;
    }
    // The count sits in the high byte: A.B.C has two members and stores 0x0200.
    put_w(start + 2, uint16_t(count << 8));
    return 0;
}

namespace {

// A member or named-argument name at the cursor: a quoted string, "^"
// and a number (a dispatch identifier), or letters, "$", "%" and digits.
// Writes the identifier after the word at `head` and puts the form
// (character count, or 255) into the word's high byte.
int cmp_member_name(char* head) {
    if (ch_peek() == '^') {
        skip_char();
        bool neg = false;
        if (ch_peek() == '-' || ch_peek() == '+') {
            neg = ch_peek() == '-';
            skip_char();
        }
        uint64_t v = 0;
        int digits = 0;
        if (ch_peek() == '#') {
            skip_char();
            for (;;) {
                int ch = ch_peek();
                int d = (ch >= '0' && ch <= '9') ? ch - '0'
                        : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                        : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : -1;
                if (d < 0) break;
                // Just the low 32 bits are kept, so in a longer hexadecimal number the last eight
                // digits count. The decimal branch wraps alike: 4294967297 becomes 1.
                v = ((v << 4) | unsigned(d)) & 0xFFFFFFFFull;
                digits++;
                skip_char();
            }
        } else {
            while (cls_peek() == CC_DIGIT) {
                v = (v * 10 + unsigned(*cst.src - '0')) & 0xFFFFFFFFull;
                digits++;
                skip_char();
            }
        }
        if (digits == 0) return EE_OPERAND;
        uint32_t id = uint32_t(v);
        // Two's complement in 32 bits: "^-5" is stored as 0xFFFFFFFB.
        if (neg) id = uint32_t(0u - id);
        head[1] = char(MEMBER_DISPID);
        emit_n32(id);
        return 0;
    }
    unsigned n = 0;
    if (ch_peek() == '"') {
        skip_char();
        for (;;) {
            if (cst.remain <= 0) return EE_QUOTE;
            char ch = *cst.src;
            skip_char();
            if (ch == '"') {
                // A doubled quote stands for one quote character: "a""b" gives three characters. A
                // single one ends the name.
                if (ch_peek() != '"') break;
                skip_char();
            }
            if (++n > MAX_MEMBER_NAME) return EE_ARGS;
            // Each character takes a full word. The cast to uint8_t keeps bytes from 0x80 up from
            // being sign-extended.
            emit_w(uint8_t(ch));
        }
    } else {
        for (;;) {
            int c = cls_peek();
            if (c != CC_LETTER && c != CC_DIGIT && c != CC_DOLLAR && c != CC_PERCENT) break;
            if (++n > MAX_MEMBER_NAME) return EE_ARGS;
            emit_w(uint8_t(*cst.src));
            skip_char();
        }
    }
    if (n == 0) return EE_OPERAND;
    head[1] = char(n);
    return 0;
}

// Does a named argument ("name=" or "^number=") start at the cursor?
bool named_arg_ahead() {
    // Looks ahead on copies of the cursor and consumes nothing, so cmp_member can still compile
    // the text as an ordinary expression. An argument "x=1" therefore counts as named, whereas
    // "(x=1)" is a comparison.
    int32_t i = 0;
    const char* p = cst.src;
    int32_t n = cst.remain;
    if (n <= 0) return false;
    if (p[0] == '^') {
        i = 1;
        if (i < n && (p[i] == '-' || p[i] == '+')) i++;
        if (i < n && p[i] == '#') i++;
        int32_t d0 = i;
        while (i < n && (kCharClass[uint8_t(p[i])] == CC_DIGIT || kCharClass[uint8_t(p[i])] == CC_LETTER)) i++;
        if (i == d0) return false;
    } else {
        if (!is_name_start(kCharClass[uint8_t(p[0])])) return false;
        while (i < n) {
            int c = kCharClass[uint8_t(p[i])];
            if (c != CC_LETTER && c != CC_DIGIT && c != CC_DOLLAR && c != CC_PERCENT) break;
            i++;
        }
    }
    return i < n && p[i] == '=';
}

}  // namespace

int cmp_member() {
    // The head word is completed in two steps: cmp_member_name sets its high byte to the name
    // form, and the low byte receives the argument count at the end.
    char* head = reserve_w();
    int r = cmp_member_name(head);
    if (r != 0) return r;
    pad_even();
    if (ch_peek() != '(') return 0;
    skip_char();
    int nargs = 0;
    if (ch_peek() == ')') {
        skip_char();
    } else {
        for (;;) {
            if (nargs >= int(MAX_ACTUALS)) return EE_ARGS;
            int c;
            int p = ch_peek();
            if (p == ',' || p == ')') {
                // The separator is consumed as the argument's terminator, so "(1,,3)" counts three
                // arguments.
                emit_w(W_EMPTY_PARAM);
                c = cls_next();
            } else if (p == '.' && is_name_start(cls_peek2())) {
                skip_char();
                emit_w(W_BYREF);
                cst.line_flags |= LF_BYREF;
                int e = cmp_local(0x109);
                if (e != 0) return e;
                c = cls_next();
            } else {
                if (named_arg_ahead()) {
                    emit_w(W_NAMED_ARG);
                    char* nh = reserve_w();
                    int e = cmp_member_name(nh);
                    if (e != 0) return e;
                    pad_even();
                    skip_char();   // "="
                }
                c = cmp_expr(EM_ANY);
                if (c == CC_ERROR) return -1;
            }
            nargs++;
            if (c == CC_COMMA) continue;
            if (c == CC_RPAREN) break;
            return EE_PAREN;
        }
    }
    // One more than the number of arguments, so that empty parentheses store 1 and two arguments
    // store 3. A member without parentheses has returned before this store.
    head[0] = char(nargs + 1);
    return 0;
}

// Compiles a variable used as a target; flags tell which kinds are allowed. Returns the class of
// the character after it, already consumed, a negative CE_ code for a form that is not permitted,
// or what operand_failed gives for an error inside the target.
int cmp_varref(unsigned flags, bool empty_ok) {
    char* start = cst.out;
    int c = cls_peek();
    int r;
    switch (c) {
    case CC_END:
    case CC_BLANK:
    case CC_SEMI:
        if (!empty_ok) {
            err_note_here();
            return -CE_NOT_VARIABLE;
        }
        // An omitted target is a single zero word, and the character that ended it is consumed as
        // after a real one.
        emit_n16(0);
        return cls_next();
    case CC_LETTER:
    case CC_PERCENT:
        r = cmp_local((flags & 0x7F) | (flags & (TF_NO_TABLE | TF_MEMBERS | TF_MEMBERS2)));
        break;
    case CC_CARET:
        if (!(flags & TF_GLOBAL)) {
            err_note_here();
            return -CE_GLOBAL;
        }
        r = cmp_global();
        break;
    case CC_DOLLAR:
        if (!(flags & TF_INTRINSIC)) {
            err_note_here();
            return -CE_FUNCTION;
        }
        // cmp_intrinsic starts behind the "$", as it does when called from cmp_operand.
        skip_char();
        r = cmp_intrinsic();
        break;
    case CC_AT:
        skip_char();
        emit_w(name_ind_word(flags & 0xFF));
        cst.line_flags |= LF_DYNAMIC;
        r = cmp_operand(EM_ANY, true);
        break;
    case CC_LPAREN: {
        if (!(flags & TF_LIST)) {
            err_note_here();
            return -1;
        }
        skip_char();
        char* count = reserve_w();
        // Bits 4 to 7 of flags hold the permissions for the list's elements. Shifted down, they
        // can be tested with the same TF_ bits as a single target: flags 0x30 gives inner 3.
        unsigned inner = (flags >> 4) & 15u;
        unsigned n = 0;
        for (;;) {
            if (n >= 255) {
                err_note_here();
                return -CE_OTHER;
            }
            // The count is kept current so that an error word inside a
            // target is reached when the list is read.
            count[0] = char(uint8_t((n + 1) >> 8));   // stored high byte first
            count[1] = char(uint8_t(n + 1));
            // Start of this element's code, so that a failure is handled for it alone and the
            // targets before it stay in the code.
            char* elem = cst.out;
            int k = cls_peek();
            if (k == CC_LETTER || k == CC_PERCENT) {
                r = cmp_local((flags & 0xFF) | (flags & TF_NO_TABLE));
            } else if (k == CC_CARET) {
                if (!(inner & TF_GLOBAL)) {
                    err_note_here();
                    return -CE_GLOBAL;
                }
                r = cmp_global();
            } else if (k == CC_DOLLAR) {
                if (!(inner & TF_INTRINSIC)) {
                    err_note_here();
                    return -CE_FUNCTION;
                }
                skip_char();
                r = cmp_intrinsic();
            } else if (k == CC_AT) {
                skip_char();
                emit_w(name_ind_word(inner));
                cst.line_flags |= LF_DYNAMIC;
                r = cmp_operand(EM_ANY, true);
            } else {
                err_note_here();
                return -CE_NOT_VARIABLE;
            }
            // An expression error below (a subscript, an indirect
            // operand) is raised as that expression error.
            if (r != 0) return operand_failed(elem, r);
            n++;
            int e = cls_next();
            if (e == CC_COMMA) continue;
            if (e == CC_RPAREN) break;
            err_note_here();
            return -1;
        }
        count[0] = char(uint8_t(n >> 8));
        count[1] = char(uint8_t(n));
        // The ")" was consumed by the loop; this reads the character behind the list, as the other
        // forms do for theirs.
        return cls_next();
    }
    default:
        err_note_here();
        return -CE_NOT_VARIABLE;
    }
    // An expression error below a target (a subscript, an indirect
    // operand) is raised as that expression error.
    if (r != 0) return operand_failed(start, r);
    return cls_next();
}

// ---------------------------------------------------------------------------
// External references

int cmp_extcall(int kind) {
    // Names: letters, digits, "%" and quoted parts (the quotes dropped);
    // the part before a "." is the package.
    char names[2][256];
    size_t lens[2] = {0, 0};
    int which = 0;
    bool dot = false;
    for (;;) {
        int ch = ch_peek();
        if (ch == '"') {
            skip_char();
            for (;;) {
                if (cst.remain <= 0) return EE_QUOTE;
                char q = *cst.src;
                skip_char();
                if (q == '"') {
                    if (ch_peek() != '"') break;
                    skip_char();
                }
                // Characters beyond 255 are read but not stored, so the cursor still reaches the
                // end of the name and the length fits its byte.
                if (lens[which] < 255) names[which][lens[which]++] = q;
            }
            continue;
        }
        int c = cls_peek();
        if (c == CC_LETTER || c == CC_DIGIT || c == CC_PERCENT) {
            if (lens[which] < 255) names[which][lens[which]++] = *cst.src;
            skip_char();
            continue;
        }
        // The first dot switches to the second buffer; another one ends the name and stays at the
        // cursor.
        if (c == CC_DOT && !dot) {
            skip_char();
            dot = true;
            which = 1;
            continue;
        }
        break;
    }
    const char* pkg = dot ? names[0] : nullptr;
    size_t plen = dot ? lens[0] : 0;
    // Without a dot the only name read is the function's, although it lies in the first buffer.
    const char* fn = dot ? names[1] : names[0];
    size_t flen = dot ? lens[1] : lens[0];
    if (flen == 0) return EE_OPERAND;
    char* head = out_need(2);
    emit_byte(XR_FLAGS);
    emit_byte(uint8_t(plen));
    if (plen) {
        uint8_t sum = 0;
        for (size_t i = 0; i < plen; i++) sum = uint8_t(sum + uint8_t(pkg[i]));
        // The check byte, a character sum modulo 256, is written just for a package; without one
        // the function's length follows the zero package length directly.
        emit_byte(sum);
        emit_bytes(pkg, plen);
    }
    emit_byte(uint8_t(flen));
    emit_bytes(fn, flen);
    pad_even();
    // Both words precede the arguments but depend on them, so they are reserved here and filled in
    // at the end.
    char* lenw = reserve_w();
    char* countw = reserve_w();
    unsigned n = 0;
    int open = ch_peek();
    bool comma_form = (kind == 1 && open == ',');
    if (open == '(' || comma_form) {
        skip_char();
        cst.line_flags |= LF_ACTUALS;
        if (open == '(' && ch_peek() == ')') {
            skip_char();
        } else {
            for (;;) {
                // An omitted argument has no form of its own here: a comma in its place reaches
                // cmp_expr and becomes an operand error.
                if (n >= MAX_ACTUALS) return EE_ARGS;
                int c;
                if (ch_peek() == '.' && is_name_start(cls_peek2())) {
                    skip_char();
                    emit_w(W_BYREF);
                    cst.line_flags |= LF_BYREF;
                    int e = cmp_local(0x109);
                    if (e != 0) return e;
                    c = cls_next();
                } else {
                    c = cmp_expr(EM_ANY);
                    if (c == CC_ERROR) return -1;
                }
                n++;
                if (c == CC_COMMA) continue;
                if (c == CC_RPAREN) {
                    if (comma_form) step_back();   // the ")" closes $ZCALL itself
                    break;
                }
                return comma_form ? EE_ARGS : EE_PAREN;
            }
        }
    }
    // Replaces the flag byte written at the start, now that at least one argument is known to
    // exist; "()" keeps XR_FLAGS.
    if (n) head[0] = char(XR_FLAGS_ARGS);
    // Counts the words of argument code behind the count word, which is itself left out: eight
    // bytes of arguments give 4, none give 0.
    put_n16(lenw, uint16_t((cst.out - (countw + 2)) / 2));
    put_n16(countw, uint16_t(n));
    return 0;
}

}  // namespace zvk

// Entry references: label, offset, routine and actual parameters, label
// and routine indirection, object method calls, and compile-time
// resolution of the routine's own labels into line numbers.
#include "engine/compiler/entryref.h"

#include "engine/compiler/compiler.h"
#include "engine/compiler/scanner.h"

namespace zvk {

using namespace pcode;

// Compiles the target of a call or jump into a kind byte whose flag bits tell which fields follow:
// a label, an offset expression, a routine name and a counted parameter list. cmp_entryref reads
// these from left to right, takes source and appends output through the shared cst state, and
// updates the kind byte as parts are found. When a member chain turns up, it hands over to
// object_form, which returns to the remembered source start and compiles the text again as a
// variable. label_lookup walks the table in cst.labels, so that a plain label of the same routine
// shrinks to its line number.
int label_lookup(const uint8_t* t, const char* name, size_t len) {
    if (!t) return -1;
    if (len > NAME_SIGNIFICANT) len = NAME_SIGNIFICANT;
    while (t[0]) {
        size_t l = t[0];
        if (l == len && std::memcmp(t + 2, name, len) == 0) return (t[2 + l] << 8) | t[3 + l];
        // Steps over length byte, check byte, l characters and two index bytes; a three-letter
        // label advances 7.
        t += 4 + l;
    }
    return -1;
}

namespace {

// The object method form: the reference at [src, out) is compiled again
// as a local variable (or structured system variable) with its member
// chain behind the kind byte 0x0A.
int object_form(char* start, const char* src, int32_t remain, bool ssvn) {
    // Source cursor and output go back together, so the label code already written from start on
    // is overwritten, not followed, by the object form.
    cst.src = src;
    cst.remain = remain;
    cst.out = start;
    emit_byte(ER_FORM_OBJECT);
    pad_even();
    char* var = cst.out;
    int r = ssvn ? cmp_global() : cmp_local(TF_MEMBERS | 0x01);
    if (r != 0) {
        if (r > 0 && r != EE_PAREN) return -8;
        return operand_failed(var, r);
    }
    // cmp_members puts W_MEMBERS in front of the variable's code. Another word here means that a
    // variable was compiled without a member chain, which is no method call.
    if (get_w(var) != W_MEMBERS) return ssvn ? -7 : -8;
    return cls_next();
}

}  // namespace

int cmp_entryref(int kind, int params) {
    char* start = out_need(4);
    // Source position kept for object_form, which has to read the whole reference a second time.
    const char* src0 = cst.src;
    int32_t rem0 = cst.remain;
    emit_byte(0);   // kind byte, set at the end
    uint8_t parts = 0;
    const char* label = nullptr;
    size_t llen = 0;
    uint8_t sum = 0;
    bool label_ind = false;

    int c = cls_peek();
    if (is_name_start(c) || c == CC_DIGIT) {
        label = cst.src;
        bool digits_only = true;
        size_t total = 0;
        while (is_name_char(cls_peek()) || (total == 0 && cls_peek() == CC_PERCENT)) {
            if (cls_peek() != CC_DIGIT) digits_only = false;
            skip_char();
            total++;
        }
        if (kind == ERK_ROUTINE && digits_only) {
            err_note_here();
            return -8;
        }
        // The scan has passed the whole name, but only its first NAME_SIGNIFICANT characters reach
        // the check byte, the code and the later table lookup.
        llen = total < NAME_SIGNIFICANT ? total : NAME_SIGNIFICANT;
        // The check byte is the character sum modulo 256: "AB" gives 65 + 66 = 131.
        for (size_t i = 0; i < llen; i++) sum = uint8_t(sum + uint8_t(label[i]));
        emit_byte(sum);
        emit_byte(uint8_t(llen));
        emit_bytes(label, llen);
        parts |= ER_LABEL;
        // The kind byte is brought up to date at each stage, because the error returns below leave
        // without reaching the final store.
        start[0] = char(parts);
    } else if (c == CC_AT && kind != ERK_ROUTINE) {
        if (params == ERP_EXTRINSIC) {
            err_note_here();
            return -8;
        }
        skip_char();
        emit_byte(0);   // check byte
        emit_byte(0);   // length 0: the label is given by indirection
        // Kind, check and length make three bytes; the operand code that follows consists of words
        // and must start on an even offset.
        pad_even();
        cst.line_flags |= LF_DYNAMIC;
        parts |= ER_LABEL;
        start[0] = char(parts);
        label_ind = true;
        char* at = cst.out;
        int r = cmp_operand(EM_TEXT, true);
        if (r < 0) return operand_failed(at, r);
        if (r > 0) {
            err_note_here();
            return -4;
        }
    } else if (c == CC_CARET) {
        // Nothing is consumed: the "^" stays at the cursor for the routine step below, and parts
        // stays 0 to show that no label came first.
        if (kind != ERK_FULL) {
            err_note_here();
            return -8;
        }
    } else if (c == CC_PLUS && kind != ERK_ROUTINE && params != ERP_EXTRINSIC) {
        // an offset without a label
    } else if (kind == ERK_LINE2 && (c == CC_END || c == CC_BLANK || c == CC_SEMI || c == CC_COMMA)) {
        emit_byte(0);
        emit_byte(1);
        emit_byte(0);
        return cls_next();
    } else {
        err_note_here();
        return -8;
    }

    // Offset.
    if (ch_peek() == '+' && params != ERP_EXTRINSIC) {
        if (kind == ERK_ROUTINE) {
            err_note_here();
            return -8;
        }
        skip_char();
        pad_even();
        parts |= ER_OFFSET;
        start[0] = char(parts);
        int e = cmp_expr(EM_INT);
        if (e == CC_ERROR) return CC_ERROR;
        // cmp_expr has consumed the character that ended the offset. It is given back so that the
        // tests for "^" and "(" below can see it; at the end of the text nothing was consumed.
        if (e != CC_END) step_back();
    }

    // Object method call: a plain label followed by ".".
    if (kind == ERK_FULL && parts == ER_LABEL && !label_ind && ch_peek() == '.' && member_start_after_dot())
        return object_form(start, src0, rem0, false);

    // Routine.
    if (ch_peek() == '^') {
        if (kind != ERK_FULL) {
            // Lines of ZINSERT, ZPRINT, ZREMOVE and routines of ZLOAD, ZSAVE
            // end here; the command rejects the "^".
            pad_even();
            start[0] = char(parts);
            return cls_next();
        }
        skip_char();
        int r = cls_peek();
        if (is_name_start(r)) {
            const char* name = cst.src;
            size_t total = 0;
            while (is_name_char(cls_peek()) || (total == 0 && cls_peek() == CC_PERCENT)) {
                skip_char();
                total++;
            }
            size_t n = total < NAME_SIGNIFICANT ? total : NAME_SIGNIFICANT;
            emit_byte(uint8_t(n));
            emit_bytes(name, n);
        } else if (r == CC_AT) {
            skip_char();
            emit_byte(0);
            pad_even();
            cst.line_flags |= LF_DYNAMIC;
            start[0] = char(parts | ER_ROUTINE);
            char* at = cst.out;
            int e = cmp_operand(EM_TEXT, true);
            if (e < 0) return operand_failed(at, e);
            if (e > 0) {
                err_note_here();
                return -4;
            }
        } else if (r == CC_DOLLAR && parts == 0) {
            // object_form passes the cursor to cmp_global, which skips the "^" itself.
            step_back();   // back to the "^"
            return object_form(start, cst.src, cst.remain, true);
        } else {
            err_note_here();
            return -7;
        }
        parts |= ER_ROUTINE;
    }
    pad_even();

    // Actual parameters.
    if (params != ERP_NONE && ch_peek() == '(') {
        skip_char();
        parts |= ER_PARAMS;
        start[0] = char(parts);
        cst.line_flags |= LF_ACTUALS;
        // The count stands in front of the parameters but is known only after them, so its word is
        // reserved now and filled in as they are compiled.
        char* count = reserve_w();
        unsigned n = 0;
        if (ch_peek() == ')') {
            skip_char();
        } else {
            for (;;) {
                if (n >= MAX_ACTUALS) {
                    err_note_here();
                    return -1;
                }
                put_n16(count, uint16_t(n + 1));   // current, so an error inside is reached
                int e;
                int p = ch_peek();
                if (p == ',' || p == ')') {
                    // An omitted parameter still takes a place: "(1,)" compiles 1, then
                    // W_EMPTY_PARAM when it meets the ")", and the count is 2. Empty parentheses
                    // were handled above and count 0.
                    emit_w(W_EMPTY_PARAM);
                    e = cls_next();
                } else if (p == '.' && is_name_start(cls_peek2())) {
                    skip_char();
                    emit_w(W_BYREF);
                    cst.line_flags |= LF_BYREF;
                    char* at = cst.out;
                    int r = cmp_local(0x109);
                    if (r != 0) return operand_failed(at, r);
                    e = cls_next();
                } else {
                    e = cmp_expr(EM_ANY);
                    if (e == CC_ERROR) return CC_ERROR;
                }
                n++;
                if (e == CC_COMMA) continue;
                if (e == CC_RPAREN) break;
                err_note_here();
                return -1;
            }
        }
        put_n16(count, uint16_t(n));
        // A label with actual parameters followed by "." is an object method call.
        if (kind == ERK_FULL && (parts & ~ER_PARAMS) == ER_LABEL && !label_ind && member_start_after_dot()) {
            return object_form(start, src0, rem0, false);
        }
    } else if (params == ERP_EXTRINSIC) {
        parts |= ER_PARAMS;
        cst.line_flags |= LF_ACTUALS;
        emit_n16(0);
    }

    // A plain label of the routine being compiled becomes its line number.
    if (kind == ERK_FULL && params != ERP_EXTRINSIC && parts == ER_LABEL && !label_ind && cst.labels) {
        // parts equal to ER_LABEL excludes an offset, a routine and parameters; an indirect label
        // has no text to look up. A label that is not found keeps its name in the code.
        int line = label_lookup(cst.labels, label, llen);
        if (line >= 0 && line + 1 <= int(SMALL_INT_FIELD_MAX)) {
            // The label text is dropped and replaced by four bytes: kind, check byte and one
            // literal word. The number is the table index plus one, so index 4 becomes 5.
            cst.out = start;
            emit_byte(ER_OFFSET);
            emit_byte(sum);
            // The number's two bytes are swapped within the word: 300 is 0x012C and contributes
            // 0x2C01 beside L_INT_SMALL.
            emit_w(uint16_t(L_INT_SMALL | ((line + 1) >> 8) | (((line + 1) & 0xFF) << 8)));
            return cls_next();
        }
    }
    start[0] = char(parts);
    return cls_next();
}

}  // namespace zvk

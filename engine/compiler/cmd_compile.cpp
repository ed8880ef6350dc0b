// Command layer of the compiler: keywords, line bodies, level dots,
// postconditionals, argument groups, and one compile routine per command.
#include "engine/compiler/cmd_compile.h"

#include "engine/commands/command_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/entryref.h"
#include "engine/job/job.h"
#include "engine/compiler/scanner.h"

namespace zvk {

using namespace pcode;

// Turns the text of a line into code words, written through the cursor that all routines share in
// cst: src and remain on the source, out on the code, line_flags for what the line has used so
// far. cmp_line_prefix handles the level dots and hands the rest to cmp_line, which runs
// compile_body once or twice. compile_body takes one command at a time: kw_lookup gives its code,
// then the postconditional is written, then cmp_args calls the command's routine for its arguments
// and gathers them into groups. Words whose value depends on later text are reserved first and
// patched afterwards, so out may be set back only to a point that no pending patch lies beyond.
const NameTab* ctl_names[2] = {nullptr, nullptr};

// {length}{counted names}: ZHOROLOG.
const char kBuiltinExtCommands[] = {9, 0, 8, 'Z', 'H', 'O', 'R', 'O', 'L', 'O', 'G'};

namespace {

// The extension command's name, kept from kw_lookup for its compile
// routine (the scratch is reused by "$" names in a postconditional).
const char* ext_cmd_name = nullptr;
// Length of that name in the source, capped at 65535 by kw_lookup; c_extension cuts it further to
// fit one byte.
uint16_t ext_cmd_len = 0;

}  // namespace

// Reads the command name at the cursor and leaves the cursor on the first character after it.
// There is no failure result: a name that matches nothing comes back as C_EXTENSION, with its
// position noted for error reports.
int kw_lookup() {
    const char* name = cst.src;
    char buf[16];
    buf[0] = '\0';  // a name of no letters reads as none below
    size_t len = 0, total = 0;
    if (ch_peek() == '%') {
        skip_char();
        buf[len++] = '%';
        total++;
    }
    while (cls_peek() == CC_LETTER) {
        // Letters past the sixteenth are counted in total but not stored, so total > len later
        // marks a name that is too long for buf. A name of 20 letters ends with total 20 and len
        // 16, and the keyword search is skipped for it.
        if (len < sizeof buf) buf[len++] = upper(*cst.src);
        total++;
        skip_char();
    }
    cst.name_start = name;
    cst.name_len = uint16_t(total > 0xFFFF ? 0xFFFF : total);
    ext_cmd_name = name;
    ext_cmd_len = cst.name_len;
    if (buf[0] == '%') {
        err_note_pos(name);
        return C_EXTENSION;
    }
    // Names of three or more letters that begin with ZZ are extension commands and return without
    // an error position. The exact name ZZVK is let through to the keyword table; ZZVKA, with
    // total 5, is not.
    bool zz = total >= 3 && buf[0] == 'Z' && buf[1] == 'Z';
    if (zz && !(total == 4 && std::memcmp(buf, "ZZVK", 4) == 0)) return C_EXTENSION;
    if (total <= len) {
        if (const CommandRow* row = command_by_keyword(buf, total)) return row->code;
    }
    // An unknown name still compiles as an extension command. The only difference from a known one
    // is that its position is noted here.
    bool known = ext_name_in(kBuiltinExtCommands) || (cst.ext_list && ext_name_in(cst.ext_list));
    if (!known) err_note_pos(name);
    return C_EXTENSION;
}

namespace {

// ---------------------------------------------------------------------------
// Helpers for the command routines.  Each routine is called at the start of
// one argument and returns the class that ended it (consumed), CC_ERROR
// after an error word, or -e for the command error (2,e).

inline bool arg_empty() {
    // Peeks without consuming, so a caller that finds the argument empty must still take the
    // ending character with cls_next. A comma does not count as an empty argument here.
    int c = cls_peek();
    return c == CC_END || c == CC_BLANK || c == CC_SEMI;
}

// ":" and an integer expression, or the word 0 (the argument's own
// postconditional of DO, GOTO, XECUTE and ZCALL).
int arg_condition(int c) {
    // c is the result of the part before the condition. Errors pass straight through, so no
    // condition word is written after an error word; a colon has already been consumed, which puts
    // the cursor on the condition itself.
    if (c < 0 || c == CC_ERROR) return c;
    if (c == CC_COLON) return cmp_expr(EM_INT);
    emit_n16(0);
    return c;
}

// Device-parameter list after the device expression (which returned c).
int dev_params(int mode, int c) {
    // Holds the number of parameters written. It is updated before an expression is compiled, so
    // an error word left by that expression is counted as a parameter.
    char* count = reserve_w();
    // group counts the colons and pos the places inside parentheses; a parameter's tag word has
    // group in its low byte and pos in its high byte. With ":5:(1::3)" the tags are 0x0101, 0x0102
    // and 0x0302 and the count is 3: the omitted second place in the list writes nothing but still
    // advances pos.
    unsigned n = 0, group = 0;
    while (c == CC_COLON) {
        group++;
        int p = ch_peek();
        if (p == '(') {
            skip_char();
            unsigned pos = 0;
            for (;;) {
                pos++;
                int q = ch_peek();
                int e;
                if (q == ':' || q == ')') {
                    e = cls_next();
                } else {
                    emit_n16(uint16_t((group & 0xFF) | ((pos & 0xFF) << 8)));
                    put_n16(count, uint16_t(++n));
                    e = cmp_expr(mode);
                    if (e == CC_ERROR) return e;
                }
                if (e == CC_COLON) continue;
                if (e == CC_RPAREN) break;
                // The list is not closed: one more parameter raises (3,6).
                emit_n16(uint16_t((group & 0xFF) | (((pos + 1) & 0xFF) << 8)));
                put_n16(count, uint16_t(++n));
                emit_expr_error(EE_PAREN);
                return CC_ERROR;
            }
            // Takes the character after the closing parenthesis; another colon there starts the
            // next group.
            c = cls_next();
        } else if (p == ':' || p == ',' || p == ' ' || p == ';' || p < 0) {
            // An omitted parameter writes no word. The group number has already gone up, so the
            // parameters after it keep their positions.
            c = cls_next();
        } else {
            emit_n16(uint16_t((group & 0xFF) | (1u << 8)));
            put_n16(count, uint16_t(++n));
            c = cmp_expr(mode);
            if (c == CC_ERROR) return c;
        }
    }
    // Sets the final count, which is also what records 0 when no colon followed the device.
    put_n16(count, uint16_t(n));
    return c;
}

// READ/WRITE format items "!", "#", "?col" packed four to a word.
int format_items(bool read) {
    // Items fill the word from its high nibble down. "!!?10" puts FI_NEWLINE at bits 12 and 8 and
    // FI_TAB at bit 4, and the code of the column expression follows the word.
    char* word_at = reserve_w();
    uint16_t word = 0;
    int nib = 0;
    // A READ argument that starts with "!" or "#" gives its first nibble to FI_PROMPT, which
    // leaves room for three items in that word. One that starts with "?" gets no such mark.
    if (read && (ch_peek() == '!' || ch_peek() == '#')) {
        word = uint16_t(FI_PROMPT << 12);
        nib = 1;
    }
    for (;;) {
        int ch = ch_peek();
        unsigned item = ch == '!' ? FI_NEWLINE : ch == '#' ? FI_FORMFEED : ch == '?' ? FI_TAB : 0;
        if (!item) break;
        skip_char();
        // A full word is stored only once another item is known to follow, so a fifth item opens
        // the second word.
        if (nib == 4) {
            put_n16(word_at, word);
            word_at = reserve_w();
            word = 0;
            nib = 0;
        }
        word = uint16_t(word | (item << (12 - 4 * nib)));
        nib++;
        if (item == FI_TAB) {
            put_n16(word_at, word);
            return cmp_expr(EM_INT);   // the column; it ends the argument's items
        }
    }
    put_n16(word_at, word);
    if (nib == 4) emit_n16(0);   // a full word: the items end in the next one
    return cls_next();
}

// "/" control of READ and WRITE (the "/" already read).
int control(bool skip_only) {
    int first = cls_peek();
    if (first != CC_LETTER && first != CC_QUERY) {
        err_note_here();
        return -CE_OTHER;
    }
    const char* name = cst.src;
    size_t total = 0;
    // The first character may be a letter or "?"; from the second on, any name character is
    // accepted. The loop moves the cursor past the whole name, however long it is.
    while (total == 0 ? (cls_peek() == CC_LETTER || cls_peek() == CC_QUERY) : is_name_char(cls_peek())) {
        skip_char();
        total++;
    }
    // The name stored in the code is cut at CONTROL_NAME_MAX, while the table search below still
    // uses the full length in total.
    size_t n = total < CONTROL_NAME_MAX ? total : CONTROL_NAME_MAX;
    if (skip_only) {
        // Controls are not wanted here: the control and its parameters
        // compile to the empty marker.
        emit_n16(W_EMPTY_ARG);
        // Skips to the matching parenthesis, counting depth outside quotes. A doubled quote inside
        // a string flips quoted twice and so leaves it as it was, and parentheses within strings
        // do not count.
        if (ch_peek() == '(') {
            int depth = 0;
            bool quoted = false;
            while (cst.remain > 0) {
                char c = *cst.src;
                skip_char();
                if (c == '"') quoted = !quoted;
                else if (!quoted && c == '(') depth++;
                else if (!quoted && c == ')' && --depth == 0) break;
            }
        }
        return cls_next();
    }
    emit_n16(WR_CONTROL);
    // The two tables are tried in order, and 0 means not found. An unknown control still compiles:
    // its code word is 0 and its name follows in the code.
    int code = name_bsearch(ctl_names[0], name, total);
    if (code == 0) code = name_bsearch(ctl_names[1], name, total);
    emit_n16(uint16_t(code));
    // Byte sum, modulo 256, of the stored characters as they stand in the source, with no change
    // of case: "AB" gives 65 + 66 = 131.
    uint8_t sum = 0;
    for (size_t i = 0; i < n; i++) sum = uint8_t(sum + uint8_t(name[i]));
    emit_byte(sum);
    // Keeps the address of the parameter byte, which sits between the sum and the name length. It
    // stays 0 when there are no parentheses; with them it ends as the number of parameters plus
    // one, so two parameters give 3.
    char* nparams = cst.out;
    emit_byte(0);
    emit_byte(uint8_t(n));
    emit_bytes(name, n);
    pad_even();
    if (ch_peek() != '(') return cls_next();
    skip_char();
    unsigned np = 0;
    for (;;) {
        *nparams = char(np + 2);   // kept current, so an error word is read as a parameter
        // With 253 parameters done, the byte written just above is already 255, the most it can
        // hold, so one more parameter becomes the error word instead.
        if (np >= 253) {
            emit_expr_error(EE_ARGS);
            return CC_ERROR;
        }
        int c = cmp_expr(EM_ANY);
        if (c == CC_ERROR) return c;
        np++;
        if (c == CC_COMMA) continue;
        if (c == CC_RPAREN) break;
        *nparams = char(np + 2);
        emit_expr_error(EE_PAREN);
        return CC_ERROR;
    }
    *nparams = char(np + 1);
    return cls_next();
}

}  // namespace

// ---------------------------------------------------------------------------
// Command routines: the compile column of the command table.

namespace cmdc {

// For commands that take no argument: writes no words, and returns the ending class or the error
// that makes cmp_args write a command error.
int c_none() {
    if (!arg_empty()) return -CE_OTHER;
    return cls_next();
}

// With no argument, a word 0 stands where the expression would begin. Many routines below mark the
// empty form in the same way.
int c_zero_or_int() {   // BREAK, IF
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    return cmp_expr(EM_INT);
}

int c_device() {   // CLOSE, OPEN, USE, ZUSE
    int c = cmp_expr(EM_INT);
    if (c == CC_ERROR) return c;
    return dev_params(EM_ANY, c);
}

int c_do() {
    if (arg_empty()) {
        // The argumentless form has the same shape as the others: its own word, then a condition
        // word of 0.
        emit_n16(DO_ARGLESS);
        emit_n16(0);
        // cmp_line_prefix tests this flag in prev_flags, to give the next line a level word even
        // when that line has no dots.
        cst.line_cmp_flags |= LCF_ARGLESS_DO;
        return cls_next();
    }
    if (ch_peek() == '&') {
        skip_char();
        // Marks where the call's code starts; operand_failed needs that address when cmp_extcall
        // reports a failure.
        char* at = cst.out;
        int r = cmp_extcall(0);
        if (r != 0) return operand_failed(at, r);
        return arg_condition(cls_next());
    }
    return arg_condition(cmp_entryref(ERK_FULL, ERP_LIST));
}

int c_for() {
    // Holds the length of the whole parameter area in words, counting this word itself. The
    // argumentless FOR therefore stores 1, and a two-word variable, a form word and a one-word
    // value give 5.
    char* count = reserve_w();
    if (arg_empty()) {
        put_n16(count, 1);
        return cls_next();
    }
    int c = cmp_varref(0x01, false);
    if (c < 0 || c == CC_ERROR) return c;
    if (c != CC_EQUALS) {
        err_note_here();
        return -CE_EQUALS;
    }
    // The count and form words are kept current, so that an error word
    // in a parameter is reached when the FOR runs.
    char* first_form = cst.out;
    for (;;) {
        char* form = reserve_w();
        char* start = cst.out;
        c = cmp_expr(EM_ANY);
        if (c != CC_ERROR && c == CC_COLON) {
            // Whether a value is the start of a range shows only at the colon, after it has been
            // compiled as EM_ANY. The literal case is therefore turned into a number afterwards.
            if (lit_single(start, cst.out) == 0) lit_to_num(start);
            put_n16(form, FOR_STEP);
            c = cmp_expr(EM_NUM);
            if (c == CC_COLON) {
                // The form is raised step by step: "1:2:10" is FOR_STEP at the first colon and
                // FOR_RANGE at the second. Storing it before the expression is compiled means that
                // an error word there is read under the right form.
                put_n16(form, FOR_RANGE);
                c = cmp_expr(EM_NUM);
            }
        }
        if (c == CC_ERROR && form != first_form) {
            // The parameters are read one after the other as the loop goes
            // on, and the rest of the line (the loop's body) is abandoned:
            // an error in a later parameter would be reached only after
            // the earlier ones had run an empty body, perhaps for ever.
            // The list becomes one single value that is the error, raised
            // before any round.
            cst.out = first_form;
            emit_n16(FOR_SINGLE);
            reemit_expr_error(cst.out);
        }
        put_n16(count, uint16_t((cst.out - count) / 2));
        if (c != CC_COMMA) break;
    }
    return c;
}

int c_goto() { return arg_condition(cmp_entryref(ERK_FULL, ERP_NONE)); }

int c_hang() { return cmp_expr(EM_NUM); }

int c_h() {   // "H", "HA": HANG word; an empty argument halts
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    return cmp_expr(EM_NUM);
}

int c_job() {
    // Counts the environment expressions between the entry reference and the parameters; it ends
    // as 0 when there is no bracket or bar.
    char* count = reserve_w();
    int c = cmp_entryref(ERK_FULL, ERP_LIST);
    if (c < 0 || c == CC_ERROR) return c;
    unsigned n = 0;
    char* last_env = nullptr;
    if (c == CC_LBRACKET || c == CC_BAR) {
        bool bar = (c == CC_BAR);
        for (;;) {
            put_n16(count, uint16_t(n + 1));   // current, so an error word is read as an environment
            // Three environments are the most. This test is reached after a comma that follows the
            // third, when the word above has just been set to 4 to include the error word.
            if (n >= 3) {
                emit_expr_error(EE_ARGS);
                return CC_ERROR;
            }
            int e;
            last_env = cst.out;
            // Between bars a full expression is compiled and its ending character is consumed with
            // it. In brackets only an operand is taken, which leaves that character unread, hence
            // the extra cls_next.
            if (bar) {
                e = cmp_expr(EM_TEXT);
                if (e == CC_ERROR) return e;
            } else {
                char* at = cst.out;
                int r = cmp_operand(EM_TEXT, false);
                if (r != 0) return operand_failed(at, r);
                e = cls_next();
            }
            n++;
            if (e == CC_COMMA) continue;
            if (e == (bar ? CC_BAR : CC_RBRACKET)) break;
            if (n >= 3) {
                // no room for one more environment expression: the last
                // one becomes the error
                cst.out = last_env;
            } else {
                put_n16(count, uint16_t(n + 1));
            }
            emit_expr_error(EE_PAREN);
            return CC_ERROR;
        }
        c = cls_next();
    }
    put_n16(count, uint16_t(n));
    return dev_params(EM_INT, c);
}

int c_kill() {
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    return cmp_varref(0x93, false);
}

// The mode word exists for LOCK only; the timeout word and the names follow it. With no argument
// the same header is written as zeros plus one 0 in place of the names: three words for LOCK, two
// for ZALLOCATE.
int lock_common(bool mode_word) {
    if (arg_empty()) {
        emit_n16(0);
        emit_n16(0);
        if (mode_word) emit_n16(0);
        return cls_next();
    }
    if (mode_word) {
        uint16_t mode = LOCK_PLAIN;
        if (ch_peek() == '+') mode = LOCK_INCR;
        else if (ch_peek() == '-') mode = LOCK_DECR;
        if (mode != LOCK_PLAIN) skip_char();
        emit_n16(mode);
    }
    // Set to 1 only if a colon follows the names. The timeout expression comes after them in the
    // code, so this word announces it in advance.
    char* timeout = reserve_w();
    int c = cmp_varref(0x33 | TF_NO_TABLE, false);
    if (c != CC_COLON) return c;
    put_n16(timeout, 1);
    return cmp_expr(EM_INT);
}
int c_lock() { return lock_common(true); }
int c_zallocate() { return lock_common(false); }

// Both sides are compiled with the same flags, target first. A missing "=" returns an error, and
// cmp_args then drops the words of the target.
int c_merge() {
    int c = cmp_varref(0x03, false);
    if (c < 0 || c == CC_ERROR) return c;
    if (c != CC_EQUALS) {
        err_note_here();
        return -CE_EQUALS;
    }
    return cmp_varref(0x03, false);
}

int c_new() {
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    return cmp_varref(0x9D, false);
}

int c_quit(bool integer) {
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    // The word 1 says that a value follows, against 0 for the bare form. QUIT keeps the value in
    // any form, while ZQUIT asks for an integer.
    emit_n16(1);
    return cmp_expr(integer ? EM_INT : EM_ANY);
}
int c_quit_any() { return c_quit(false); }
int c_zquit() { return c_quit(true); }

int c_read() {
    int ch = ch_peek();
    if (ch == '!' || ch == '#' || ch == '?') return format_items(true);
    if (ch == '/') {
        skip_char();
        return control((cst.line_cmp_flags & LCF_NO_CONTROLS) != 0);
    }
    if (ch == '"') {
        skip_char();
        emit_n16(RD_PROMPT);
        char* at = cst.out;
        int r = cmp_strlit(EM_TEXT, true);
        if (r != 0) return operand_failed(at, r);
        return cls_next();
    }
    // The header is kept current, so that an error word in the variable,
    // length or timeout is reached when the READ runs.
    char* header = reserve_w();
    // Collects the header bits, stored again before each part they announce. "X#3:5" ends as
    // RD_VAR with RD_LENGTH and RD_TIMEOUT, with the length's code ahead of the timeout's; "*X:5"
    // has RD_STAR and RD_TIMEOUT.
    uint16_t h = RD_VAR;
    bool star = false;
    int c;
    if (ch == '*') {
        skip_char();
        star = true;
        h |= RD_STAR;
        put_n16(header, h);
        // Indirection after "*" is written by hand as a name word and an operand. LF_DYNAMIC has
        // to be set here too, because cmp_line relies on it to decide on a second pass.
        if (ch_peek() == '@') {
            skip_char();
            emit_w(name_ind_word(0x01));
            cst.line_flags |= LF_DYNAMIC;
            char* at = cst.out;
            int r = cmp_operand(EM_ANY, true);
            if (r != 0) return operand_failed(at, r);
            c = cls_next();
        } else {
            c = cmp_varref(0x03, false);
        }
    } else {
        put_n16(header, h);
        c = cmp_varref(0x03, false);
    }
    if (c < 0 || c == CC_ERROR) return c;
    if (c == CC_HASH) {
        // A length makes no sense for a single-character read, so "*X#3" is refused, and the words
        // written so far are dropped by cmp_args.
        if (star) {
            err_note_here();
            return -CE_PCERR;
        }
        h |= RD_LENGTH;
        put_n16(header, h);
        c = cmp_expr(EM_INT);
        if (c == CC_ERROR) return c;
    }
    if (c == CC_COLON) {
        h |= RD_TIMEOUT;
        put_n16(header, h);
        c = cmp_expr(EM_INT);
    }
    return c;
}

int c_write() {
    if (arg_empty()) {
        emit_n16(WR_ALL);
        return cls_next();
    }
    // The first character alone picks the form. Format items return at once, because they are
    // packed words without a leading WR_ word, unlike the other forms.
    int ch = ch_peek();
    if (ch == '!' || ch == '#' || ch == '?') return format_items(false);
    if (ch == '*') {
        skip_char();
        emit_n16(WR_CHAR);
        return cmp_expr(EM_INT);
    }
    if (ch == '/') {
        skip_char();
        return control((cst.line_cmp_flags & LCF_NO_CONTROLS) != 0);
    }
    emit_n16(WR_EXPR);
    return cmp_expr(EM_TEXT);
}

int set_common(unsigned flags, bool assign) {
    char* target = cst.out;
    int ch = ch_peek();
    int c;
    // A target beginning with "$" or "&" is compiled as an operand, which leaves the "=" unread,
    // so cls_next fetches it. cmp_varref has already consumed the character that ended its
    // reference.
    if (ch == '$' || ch == '&') {
        int r = cmp_operand(EM_ANY, false);
        if (r != 0) return operand_failed(target, r);
        c = cls_next();
    } else {
        c = cmp_varref(flags | TF_MEMBERS, false);
        if (c < 0 || c == CC_ERROR) return c;
    }
    if (c != CC_EQUALS) {
        err_note_here();
        return -CE_EQUALS;
    }
    // The value is compiled as text only for SET with a target that begins with "^". A list such
    // as "(^A,B)" begins with "(" and so uses EM_ANY, as does c_assign for any target.
    return cmp_expr(!assign && ch == '^' ? EM_TEXT : EM_ANY);
}
int c_set() { return set_common(0x77, false); }
int c_assign() { return set_common(0x11, true); }

// Writes one flags word, then the variable list if there is one, then the transaction id
// expression if given. The flags word is stored before the list and before the id, so that an
// error word inside them is read with the matching bits set.
int c_tstart() {
    char* flags_at = reserve_w();
    uint16_t flags = 0;
    if (arg_empty()) return cls_next();
    int ch = ch_peek();
    if (ch == '*') {
        skip_char();
        flags |= TS_ALL;
    } else if (ch == '(') {
        put_n16(flags_at, uint16_t(flags | TS_LIST));
        // For "()" both characters are stepped over by moving the cursor directly, and a count of
        // 0 is written; cmp_varref is not called.
        if (ch_peek2() == ')') {
            cst.src += 2;
            cst.remain -= 2;
            emit_n16(0);
        } else {
            int c = cmp_varref(0x98, false);
            if (c < 0 || c == CC_ERROR) return c;
            // cmp_varref consumed the character that ended the list, but the common cls_next below
            // reads it again. At the end of the text nothing was consumed, so there is nothing to
            // give back.
            if (c != CC_END) step_back();
        }
        flags |= TS_LIST;
    } else if (ch >= 0 && is_name_start(kCharClass[uint8_t(ch)])) {
        put_n16(flags_at, uint16_t(flags | TS_LIST));
        emit_byte(0);   // a list of one name: the count 1 stored high byte first
        emit_byte(1);
        char* at = cst.out;
        int r = cmp_local(TF_NOSUBS);
        if (r != 0) return operand_failed(at, r);
        flags |= TS_LIST;
    } else if (ch != ':') {
        err_note_here();
        return -CE_TRANSACTION_ARG;
    }
    int c = cls_next();
    if (c == CC_COLON) {
        bool paren = ch_peek() == '(';
        if (paren) skip_char();
        // Parameters are separated by colons, with or without the parentheses. The flag tests in
        // the branches refuse a keyword that is given twice.
        for (;;) {
            char k = upper(char(ch_peek()));
            if (k == 'S' && !(flags & TS_SERIAL)) {
                skip_char();
                const char* rest = "ERIAL";
                // Accepts any abbreviation, since the loop stops at the first letter that differs.
                // In "SERX" the X is left for cls_next, and its class then fails as an unexpected
                // ending, here inside parentheses and otherwise in cmp_args.
                while (*rest && upper(char(ch_peek())) == *rest) {
                    skip_char();
                    rest++;
                }
                flags |= TS_SERIAL;
                c = cls_next();
            } else if (k == 'T' && !(flags & TS_TRANSID)) {
                skip_char();
                const char* rest = "RANSACTIONID";
                while (*rest && upper(char(ch_peek())) == *rest) {
                    skip_char();
                    rest++;
                }
                // Unlike SERIAL, this keyword needs a value, so after its full or shortened name
                // an "=" must follow at once.
                if (ch_peek() != '=') {
                    err_note_here();
                    return -CE_TRANSACTION_ARG;
                }
                skip_char();
                flags |= TS_TRANSID;
                put_n16(flags_at, flags);
                c = cmp_expr(EM_ANY);
                if (c == CC_ERROR) return c;
            } else {
                err_note_here();
                return -CE_TRANSACTION_ARG;
            }
            if (c == CC_COLON) continue;
            if (paren) {
                if (c != CC_RPAREN) {
                    err_note_here();
                    return -CE_TRANSACTION_ARG;
                }
                c = cls_next();
            }
            break;
        }
    }
    put_n16(flags_at, flags);
    return c;
}

int c_trans_end() {   // TCOMMIT, TRESTART, TROLLBACK
    if (!arg_empty()) {
        err_note_here();
        return -CE_TRANSACTION_ARG;
    }
    emit_n16(0);
    return cls_next();
}

int c_view() {
    // The form word is kept current, so that an error word in a part is
    // reached when the VIEW runs.
    char* form_at = reserve_w();
    // Each part present adds a bit: 1 for the first, then 2, 4, 8 and 16. An omitted part adds
    // neither bit nor code, so "1::3" gives form 5 with two expressions.
    uint16_t form = 1;
    put_n16(form_at, form);
    int c = cmp_expr(EM_NUM);
    if (c == CC_COLON) {
        int ch = ch_peek();
        if (ch == ':') {
            c = cls_next();
        } else {
            form |= 2;
            put_n16(form_at, form);
            if (ch == '"') {
                c = cmp_expr(EM_TEXT);
            } else {
                // The type of the second part depends on what follows it: a number if a third part
                // comes, else text. It is tried as a number first, and the state saved here allows
                // a fresh start as text when no colon follows.
                const char* src = cst.src;
                int32_t rem = cst.remain;
                char* at = cst.out;
                uint16_t lf = cst.line_flags;
                c = cmp_expr(EM_NUM);
                if (c != CC_COLON && c != CC_ERROR) {
                    cst.src = src;
                    cst.remain = rem;
                    cst.out = at;
                    // The flags gathered by the abandoned attempt are taken back as well, or they
                    // could cause a second pass of cmp_line without need. An error in the attempt
                    // is kept and not tried again as text.
                    cst.line_flags = lf;
                    c = cmp_expr(EM_TEXT);
                }
            }
        }
    }
    if (c == CC_COLON) {
        if (ch_peek() == ':') {
            c = cls_next();
        } else {
            form |= 4;
            put_n16(form_at, form);
            c = cmp_expr(EM_ANY);
        }
    }
    if (c == CC_COLON) {
        int ch = ch_peek();
        // The fourth part may also be left out at the end of the argument; the fifth has no such
        // test, so its colon must be followed by an expression.
        if (ch == ':' || ch == ' ' || ch == ',' || ch < 0) {
            c = cls_next();
        } else {
            form |= 8;
            put_n16(form_at, form);
            c = cmp_expr(EM_NUM);
        }
    }
    if (c == CC_COLON) {
        form |= 16;
        put_n16(form_at, form);
        c = cmp_expr(EM_NUM);
    }
    return c;
}

int c_xecute() {
    emit_n16(0);
    return arg_condition(cmp_expr(EM_TEXT));
}

int c_zcall() {
    char* at = cst.out;
    int r = cmp_extcall(0);
    if (r != 0) return operand_failed(at, r);
    return arg_condition(cls_next());
}

int c_zflush() {
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    emit_n16(1);
    int c = cmp_expr(EM_INT);
    if (c == CC_ERROR) return c;
    // Once a first value is given, the second is required; a lone value is a command error, and
    // its words are dropped.
    if (c != CC_COLON) {
        err_note_here();
        return -CE_ZFLUSH_COLON;
    }
    return cmp_expr(EM_INT);
}

int c_zinsert() {
    // Becomes 1 when a colon and a line reference follow the text. It stands ahead of the text, so
    // the text's code need not be read first to know this.
    char* flag = reserve_w();
    int c = cmp_expr(EM_TEXT);
    if (c != CC_COLON) return c;
    put_n16(flag, 1);
    return cmp_entryref(ERK_LINE, ERP_NONE);
}

int c_zload() {
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    return cmp_entryref(ERK_ROUTINE, ERP_NONE);
}

int c_print() {   // PRINT, ZPRINT, ZREMOVE
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    // Number of line references: 1 for a single line, 2 for a range. The argumentless form writes
    // 0 in the same place.
    char* count = reserve_w();
    put_n16(count, 1);
    int c = cmp_entryref(ERK_LINE, ERP_NONE);
    if (c != CC_COLON) return c;
    put_n16(count, 2);
    return cmp_entryref(ERK_LINE2, ERP_NONE);
}

int c_zsave() {
    if (arg_empty()) {
        emit_n16(0);
        // The second part has a word even when it is left out. "A::2" compiles to the reference,
        // ZSAVE_DEFAULT, W_EMPTY_ARG and the value 2.
        emit_w(ZSAVE_DEFAULT);
        return cls_next();
    }
    int c = cmp_entryref(ERK_ROUTINE, ERP_NONE);
    if (c < 0 || c == CC_ERROR) return c;
    if (c != CC_COLON) {
        emit_w(ZSAVE_DEFAULT);
        return c;
    }
    if (ch_peek() == ':') {
        emit_w(ZSAVE_DEFAULT);
        c = cls_next();
    } else {
        c = cmp_expr(EM_INT);
        if (c == CC_ERROR) return c;
    }
    if (c == CC_COLON) {
        // This marker precedes the third part and appears only when that part is given.
        emit_w(W_EMPTY_ARG);
        c = cmp_expr(EM_INT);
    }
    return c;
}

int c_zzvk() {
    char* count = reserve_w();
    put_n16(count, 1);
    int c = cmp_expr(EM_INT);
    if (c != CC_COLON) return c;
    put_n16(count, 2);
    return cmp_expr(EM_INT);
}

int c_ztrap() {
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    char* count = reserve_w();
    unsigned n = 0;
    int c;
    // The count is raised before the expression is compiled, so an error word is included. One
    // expression is compiled even if no colon follows.
    do {
        put_n16(count, uint16_t(++n));
        c = cmp_expr(EM_ANY);
    } while (c == CC_COLON);
    return c;
}

int c_znew() { return cmp_varref(0x09, false); }

int c_zwrite() {
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    return cmp_varref(0x01, false);
}

int c_zsync() {
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    return cmp_varref(0x02, false);
}

int c_estart() {
    emit_n16(XC_ESTART);
    if (arg_empty()) {
        emit_n16(0);
        return cls_next();
    }
    char* count = reserve_w();
    put_n16(count, 1);
    int c;
    if (ch_peek() == ':') {
        // An omitted first parameter still gets a word, which keeps the entry reference in second
        // place and lets a count of 2 be read in one way.
        emit_w(W_EMPTY_PARAM);
        c = cls_next();
    } else {
        c = cmp_expr(EM_ANY);
    }
    if (c != CC_COLON) return c;
    put_n16(count, 2);
    return cmp_entryref(ERK_FULL, ERP_NONE);
}

int c_estop() {
    // Both words go out before c_none checks the argument. If it reports an error, cmp_args sets
    // out back and they vanish.
    emit_n16(XC_ESTOP);
    emit_n16(0);
    return c_none();
}

int c_etrigger() {
    emit_n16(XC_ETRIGGER);
    char* count = reserve_w();
    put_n16(count, 1);
    // The reference must be one of ^$W...( ... ).
    bool ok = cst.remain >= 3 && cst.src[0] == '^' && cst.src[1] == '$' && upper(cst.src[2]) == 'W';
    if (ok) {
        // Looks ahead without moving the cursor: the rest of the name may be of any length, but
        // "(" must come right after it. cmp_global then reads the reference again from "^".
        int32_t i = 3;
        while (i < cst.remain && is_name_char(kCharClass[uint8_t(cst.src[i])])) i++;
        ok = i < cst.remain && cst.src[i] == '(';
    }
    if (!ok) {
        err_note_here();
        return -CE_OTHER;
    }
    char* at = cst.out;
    int r = cmp_global();
    if (r != 0) return operand_failed(at, r);
    int c = cls_next();
    if (c != CC_COLON) return c;
    put_n16(count, 2);
    return cmp_varref(0x03, false);
}

int c_extension() {
    emit_n16(XC_EXTENSION);
    // First byte: the number of parts; second byte: the length of the name. Both are filled in at
    // the end, or just before an error word, which is then counted as a part.
    char* info = reserve_w();
    // The length must fit one byte, so a longer name is cut at 255 characters.
    size_t len = ext_cmd_len > 255 ? 255 : ext_cmd_len;
    for (size_t i = 0; i < len; i++) emit_byte(uint8_t(upper(ext_cmd_name[i])));
    pad_even();
    unsigned n = 0;
    if (!arg_empty()) {
        // Each ":"-separated part is passed as its source text.
        for (;;) {
            const char* part = cst.src;
            int depth = 0;
            bool bad = false;
            // Finds the end of one part: a colon or blank outside parentheses. Inside parentheses
            // those two make the argument bad, as does an unmatched ")". A comma or semicolon is
            // no separator here and stays in the part's text.
            while (cst.remain > 0) {
                char ch = *cst.src;
                // A string is skipped as a whole, so the colons, blanks and parentheses in it have
                // no effect. A doubled quote continues the string; running out of text before the
                // closing quote makes the argument bad.
                if (ch == '"') {
                    skip_char();
                    bool closed = false;
                    while (cst.remain > 0) {
                        char q = *cst.src;
                        skip_char();
                        if (q == '"') {
                            if (ch_peek() == '"') {
                                skip_char();
                                continue;
                            }
                            closed = true;
                            break;
                        }
                    }
                    if (!closed) bad = true;
                    continue;
                }
                if (ch == '(') depth++;
                else if (ch == ')' && --depth < 0) bad = true;
                else if ((ch == ':' || ch == ' ') && depth == 0) break;
                else if (ch == ':' || ch == ' ') bad = true;
                if (bad) break;
                skip_char();
            }
            if (bad || depth > 0) {
                // The error word takes the place of this argument.
                info[0] = char(n + 1 > 255 ? 255 : n + 1);
                info[1] = char(len);
                emit_expr_error(EE_ARGS);
                return CC_ERROR;
            }
            emit_text_literal(part, size_t(cst.src - part));
            n++;
            if (ch_peek() != ':') break;
            skip_char();
        }
    }
    info[0] = char(n > 255 ? 255 : n);
    info[1] = char(len);
    return cls_next();
}

}  // namespace cmdc

// ---------------------------------------------------------------------------
// Argument lists

int cmp_args(int code) {
    // A code outside the table ends with CC_ERROR and writes no word at all.
    if (code < 0 || code >= C_COUNT) return CC_ERROR;
    const CommandRow& info = kCommands[size_t(code)];
    cmdc::CompileRoutine routine = info.compile;
    if (!routine) {
        // A command without a compile routine becomes an error word raised when it is reached;
        // clearing remain abandons the rest of the line.
        emit_n16(W_ERR_CMMND);
        cst.remain = 0;
        return CC_ERROR;
    }
    unsigned row = word_code(info.word);   // the code the emitted words carry
    bool extended = row == C_EXTENDED;
    bool decided = code != C_SET;          // SET picks its fast form after the first argument
    bool first = true;

    // Every group starts with a word that tells the command and how many arguments follow. It is
    // reserved here and filled by close_group once the number is known.
    char* group = reserve_w();
    unsigned in_group = 0;
    // One argument gives the plain command word, row << 4; more give repeat_word with their
    // number. The reserved word of a group that stayed empty is removed, so no command word
    // without arguments is left behind.
    auto close_group = [&]() {
        if (in_group == 0) {
            if (cst.out == group + 2) cst.out = group;   // nothing in it: drop the word
            return;
        }
        put_n16(group, in_group == 1 ? uint16_t(row << 4) : repeat_word(row, in_group));
    };
    // Drops the failed argument's words, closes the group over the arguments before it, then adds
    // the error word. With "A,B,?" for KILL, A and B stay as a group of two and the error comes
    // after them.
    auto fail = [&](char* at, int e) {
        cst.out = at;
        close_group();
        emit_cmd_error(e);
        return CC_ERROR;
    };

    for (;;) {
        char* arg = cst.out;
        // Argument indirection: "@" and an operand that is the whole argument.
        if ((info.flags & CF_ARGIND) && ch_peek() == '@') {
            // Whether "@" covers the whole argument is known only after its operand has been read.
            // The state is saved so that something like "@X@(1)" or "@X=1" can be compiled again
            // by the command's routine.
            const char* src = cst.src;
            int32_t rem = cst.remain;
            uint16_t lf = cst.line_flags;
            skip_char();
            int r = cmp_operand(EM_TEXT, false);
            int next = cls_peek();
            if (r == 0 && (next == CC_END || next == CC_COMMA || next == CC_BLANK || next == CC_SEMI)) {
                cst.line_flags |= LF_DYNAMIC;
                size_t head = extended ? 4 : 2;
                size_t n = size_t(cst.out - arg);
                // The indirect argument is a group of its own: it takes the
                // place of the open group's word when that group is empty.
                char* at = arg;
                // An empty group's reserved word lies directly before arg, so it becomes the
                // indirect argument's head; for a one-word head the operand then does not have to
                // move.
                if (in_group == 0) at = group;
                else close_group();
                out_need(head + 2);
                move_code(at + head, arg, n);
                cst.out = at + head + n;
                if (extended) {
                    put_n16(at, W_EXTENDED);
                    put_n16(at + 2, uint16_t(XC_ARGIND | (unsigned(code) << 8)));
                } else {
                    put_n16(at, argind_word(row));
                }
                cst.argcount++;
                // An indirect first argument also rules out the fast forms of SET, because that
                // choice is made only while first is true.
                first = false;
                group = reserve_w();
                in_group = 0;
                int c = cls_next();
                if (c == CC_COMMA) {
                    if (arg_empty()) {
                        close_group();
                        emit_cmd_error(CE_OTHER);
                        return CC_ERROR;
                    }
                    continue;
                }
                // The group just reserved for a next argument is empty, so this only takes its
                // word away again.
                close_group();
                return c;
            }
            cst.src = src;
            cst.remain = rem;
            cst.out = arg;
            cst.line_flags = lf;
        }
        if (in_group == MAX_REPEAT) {
            close_group();
            group = reserve_w();
            in_group = 0;
            // arg must follow the new group's word: fail sets out back to it, and the fast form
            // test reads the target's first word from it.
            arg = cst.out;
        }
        int c = routine();
        if (c < 0) return fail(arg, -c);
        // Also counts an argument that ended in CC_ERROR, because its error word stands within the
        // argument and is reached there.
        in_group++;
        cst.argcount++;
        if (first && !decided) {
            // SET of one local or global on a line without dynamic forms
            // takes the fast form.
            decided = true;
            // Decided by the first target alone, and row then serves for all groups of this SET.
            // If the line already holds a dynamic form, the general word is kept.
            if (!(cst.line_flags & LF_DYNAMIC)) {
                uint16_t w = get_w(arg);
                if (is_local_word(w)) row = C_SET_LOCAL;
                else if (is_global_word(w)) row = C_SET_GLOBAL;
            }
        }
        first = false;
        if (c == CC_ERROR) {
            close_group();
            return CC_ERROR;
        }
        if (c == CC_COMMA) {
            // QUIT takes one argument. The one already compiled stays in the code and the error
            // word follows it.
            if (code == C_QUIT) {
                close_group();
                emit_cmd_error(CE_OTHER);
                return CC_ERROR;
            }
            // A comma promises another argument; if none follows, the arguments so far are kept
            // and an error word comes after them.
            if (arg_empty()) {
                close_group();
                emit_cmd_error(CE_OTHER);
                return CC_ERROR;
            }
            continue;
        }
        if (c == CC_END || c == CC_BLANK || c == CC_SEMI) {
            close_group();
            return c;
        }
        // The argument ended on a character that cannot follow it.
        in_group--;
        // argcount ends up in the postconditional's word, so the argument must be taken out of it
        // as well as out of in_group before fail drops its words.
        cst.argcount--;
        return fail(arg, CE_OTHER);
    }
}

// ---------------------------------------------------------------------------
// Lines

namespace {

// One pass over a line body; returns the end word's address.
char* compile_body(const char* text, int32_t len) {
    cst.src = text;
    cst.remain = len;
    // Cleared at the start of each pass, so that only a DO in this line's own body sets it.
    cst.line_cmp_flags &= uint16_t(~LCF_ARGLESS_DO);
    bool comment = false;
    for (;;) {
        while (ch_peek() == ' ') skip_char();
        if (cst.remain <= 0) break;
        uint8_t ch = uint8_t(*cst.src);
        if (ch >= 128) break;
        int cls = kCharClass[ch];
        if (cls == CC_SEMI) {
            comment = true;
            break;
        }
        if (cls != CC_LETTER && cls != CC_PERCENT) {
            err_note_here();
            emit_n16(W_ERR_CMMND);
            cst.remain = 0;
            break;
        }
        char* cmd_start = cst.out;
        int code = kw_lookup();
        // Consumes one character after the keyword. After a single blank the cursor is on the
        // first argument; a second blank is then what arg_empty sees as a missing argument.
        int after = cls_next();
        bool postcond = false;
        if (after == CC_COLON) {
            postcond = true;
        } else if (after == CC_SEMI) {
            // The semicolon is given back so that the command's routine sees an empty argument and
            // consumes it itself; its CC_SEMI result then marks the line as having a comment.
            step_back();
        } else if (after != CC_END && after != CC_BLANK) {
            err_note_pos(cst.src - 1);
            emit_n16(W_ERR_SYNTX);
            cst.remain = 0;
            break;
        }
        const CommandRow& info = kCommands[size_t(code)];
        char* cond = nullptr;
        char* skip = nullptr;
        if (postcond) {
            if (!(info.flags & CF_POSTCOND)) {
                err_note_pos(cst.src - 1);
                emit_n16(W_ERR_SYNTX);
                cst.remain = 0;
                break;
            }
            cond = cst.out;
            // Placeholder only: after the arguments are compiled it is replaced by cond_word with
            // their number.
            emit_n16(W_COND);
            int c = cmp_expr(EM_INT);
            if (c == CC_ERROR) {
                // Stands in for the skip length, since the command itself is not compiled after an
                // error in its condition.
                emit_n16(0);
                break;
            }
            if (c != CC_END && c != CC_BLANK && c != CC_SEMI) {
                // The command's condition words are thrown away, so the syntax error is raised
                // whether or not the condition would hold.
                cst.out = cmd_start;
                err_note_pos(cst.src - 1);
                emit_n16(W_ERR_SYNTX);
                cst.remain = 0;
                break;
            }
            if (c == CC_SEMI) step_back();
            skip = reserve_w();
        }
        cst.argcount = 0;
        int c = cmp_args(code);
        if (postcond) {
            // Number of words from just after the skip word to the end of the command: 6 bytes of
            // code give 3. It must be computed before the next command is compiled.
            put_n16(skip, uint16_t((cst.out - (skip + 2)) / 2));
            put_n16(cond, cond_word(cst.argcount));
        }
        if (c == CC_ERROR) break;
        if (c == CC_END) break;
        if (c == CC_SEMI) {
            comment = true;
            break;
        }
        if (c == CC_BLANK) continue;
        err_note_pos(cst.src - 1);
        emit_n16(W_ERR_SYNTX);
        cst.remain = 0;
        break;
    }
    // The end word is written after errors too, so the code of a line is closed in every case. Its
    // address is what cmp_line returns.
    char* end = cst.out;
    emit_n16(comment ? W_END_COMMENT : W_END);
    return end;
}

}  // namespace

char* cmp_line(const char* text, int32_t len) {
    char* start = cst.out;
    cst.line_flags = 0;
    cst.subs_ind_mark = nullptr;
    char* end = compile_body(text, len);
    uint16_t f = cst.line_flags;
    // What the line needs is known only after one full pass. A line with dynamic forms is compiled
    // again if it also had converted literals, globals or concatenations; LF_SECOND keeps that to
    // one repeat.
    if ((f & LF_DYNAMIC) && !(f & LF_SECOND) && (f & (LF_CONVERTED | LF_GLOBAL | LF_CONCAT))) {
        // Second compilation: the line builds code at run time, so literals
        // and first concatenation operands get copy markers.
        cst.out = start;
        cst.subs_ind_mark = nullptr;
        // Set before the pass because compile_body does not clear line_flags. A concatenation
        // alone causes the second pass but does not add LF_COPY.
        cst.line_flags = uint16_t(LF_SECOND | ((f & (LF_CONVERTED | LF_GLOBAL)) ? LF_COPY : 0));
        end = compile_body(text, len);
    }
    return end;
}

int cmp_line_prefix(const char* text, int32_t len, int prev_level, unsigned prev_flags) {
    int level = 0;
    int32_t i = 0;
    // Blanks may stand between the dots: ". . K A" has level 2, and the body starts at K.
    while (i < len && (text[i] == ' ' || text[i] == '.')) {
        if (text[i] == '.') level++;
        i++;
    }
    // Cleared here as well as in compile_body, because a line without a body returns below and
    // would otherwise keep the flag of the line before.
    cst.line_cmp_flags &= uint16_t(~LCF_ARGLESS_DO);
    if (level > MAX_DOT_LEVEL) {
        // The level field holds 63 at most: a deeper line is refused when
        // it is reached instead of running at a wrong level.
        emit_n16(level_word(MAX_DOT_LEVEL));
        cst.src = text + i;
        cst.remain = len - i;
        emit_cmd_error(CE_OTHER);
        emit_n16(W_END);
        return level;
    }
    if (level > 0) emit_n16(level_word(unsigned(level)));
    else if (prev_level > 0 || (prev_flags & LCF_ARGLESS_DO)) emit_n16(W_LEVEL);
    if (i >= len) {
        emit_n16(W_END);
        return level;
    }
    cmp_line(text + i, len - i);
    return level;
}

// Takes the whole label text and writes W_FORMALS, a count word and the names. It moves the shared
// cursor into the label, so a caller in the middle of a line must not rely on src and remain
// afterwards.
void cmp_formals(const char* label, size_t len) {
    size_t i = 0;
    while (i < len && label[i] != '(') i++;
    emit_n16(W_FORMALS);
    char* count = reserve_w();
    char* names_at = cst.out;
    if (i >= len) return;
    cst.src = label + i + 1;
    cst.remain = int32_t(len - i - 1);
    const char* names[MAX_ACTUALS];
    size_t lens[MAX_ACTUALS];
    unsigned n = 0;
    if (ch_peek() == ')') return;
    for (;;) {
        // A bad name or one name too many discards the whole list: out goes back to the first name
        // and the count becomes 0, with the position noted.
        if (!is_name_start(cls_peek()) || n >= MAX_ACTUALS) {
            err_note_here();
            cst.out = names_at;
            put_n16(count, 0);
            return;
        }
        const char* name = cst.src;
        char* at = cst.out;
        int r = cmp_local(TF_NOSUBS);
        size_t nl = size_t(cst.src - name);
        // Names are compared by their first NAME_SIGNIFICANT characters, so two longer names that
        // differ only after that count as the same formal.
        if (nl > NAME_SIGNIFICANT) nl = NAME_SIGNIFICANT;
        if (r != 0) {
            err_note_here();
            cst.out = names_at;
            put_n16(count, 0);
            return;
        }
        for (unsigned k = 0; k < n; k++) {
            if (lens[k] == nl && std::memcmp(names[k], name, nl) == 0) {
                err_note_pos(name);
                cst.out = at;
                // The error word stands in place of the repeated name, so it
                // is raised when the label is entered with parameters.
                emit_w(uint16_t(((n + 1) << 8) | EE_DUP_FORMAL));
                // The error word counts as a parameter, and the rest of the list is not read: for
                // "(A,B,A)" the count is 3, with the error in the third place.
                put_n16(count, uint16_t(n + 1));
                return;
            }
        }
        names[n] = name;
        lens[n] = nl;
        n++;
        int c = cls_next();
        if (c == CC_COMMA) continue;
        if (c == CC_RPAREN) break;
        err_note_here();
        cst.out = names_at;
        put_n16(count, 0);
        return;
    }
    put_n16(count, uint16_t(n));
}

}  // namespace zvk

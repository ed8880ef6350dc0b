// The p-code disassembler: command words through the command table,
// operands by kind, functions and special variables by name.
#include "engine/compiler/disasm.h"

#include <cstdio>

#include "engine/commands/command_table.h"
#include "engine/compiler/pcode.h"
#include "engine/compiler/scanner.h"

namespace zvk {

using namespace pcode;

namespace {

// Operator and function words of fixed layout.  Forms: a fixed number of
// operands; the operand count in the high byte (the word's low byte is the
// key); a 16-bit count word, then that many operands.
enum WordForm : uint8_t { WF_FIXED, WF_HIGH_COUNT, WF_COUNTED };

// Turns p-code words back into a listing, one line per command, headed by its word offset.
// disassemble hands the words to a Disassembler, whose run loop calls command until the words end
// or failed_ is set. command picks a layout by the word's code, arguments and argument follow the
// command's form, and operand recurses through the prefix code. The methods share the read
// position p_ and the flag failed_, so decoding steps must run in the order the words lie. When a
// layout can't be followed, rest prints the words in hex and the listing ends.
struct OperatorWord {
    uint16_t word;
    const char* text;  // infix operator, or the function name when fn is set
    uint8_t fn;        // FnCode, FN_NONE for an operator
    WordForm form;
    // Used for WF_FIXED rows; the other forms take their count from the code, so their rows hold
    // 0.
    uint8_t operands;
};

// function searches this table from the top and takes the first match. A row with FN_NONE must
// have a text, because it is appended without a null check; rows with a function code leave it
// null.
constexpr OperatorWord kOperatorWords[] = {
    {OP_NOT, "'", FN_NONE, WF_FIXED, 1},
    {OP_PLUS, "+", FN_NONE, WF_FIXED, 1},
    {OP_MINUS, "-", FN_NONE, WF_FIXED, 1},
    {OP_EQ, "=", FN_NONE, WF_FIXED, 2},
    {OP_LT, "<", FN_NONE, WF_FIXED, 2},
    {OP_GT, ">", FN_NONE, WF_FIXED, 2},
    {OP_CONTAINS, "[", FN_NONE, WF_FIXED, 2},
    {OP_FOLLOWS, "]", FN_NONE, WF_FIXED, 2},
    {OP_SORTS_AFTER, "]]", FN_NONE, WF_FIXED, 2},
    {OP_AND, "&", FN_NONE, WF_FIXED, 2},
    {OP_OR, "!", FN_NONE, WF_FIXED, 2},
    {OP_ADD, "+", FN_NONE, WF_FIXED, 2},
    {OP_SUB, "-", FN_NONE, WF_FIXED, 2},
    {OP_MUL, "*", FN_NONE, WF_FIXED, 2},
    {OP_DIV, "/", FN_NONE, WF_FIXED, 2},
    {OP_INTDIV, "\\", FN_NONE, WF_FIXED, 2},
    {OP_MOD, "#", FN_NONE, WF_FIXED, 2},
    {OP_POWER, "**", FN_NONE, WF_FIXED, 2},
    {F_ASCII1, nullptr, FN_ASCII, WF_FIXED, 1},
    {F_ASCII2, nullptr, FN_ASCII, WF_FIXED, 2},
    {F_CHAR, nullptr, FN_CHAR, WF_HIGH_COUNT, 0},
    {F_CHAR_LONG, nullptr, FN_CHAR, WF_COUNTED, 0},
    {F_DATA, nullptr, FN_DATA, WF_FIXED, 1},
    {F_EXTRACT2, nullptr, FN_EXTRACT, WF_FIXED, 2},
    {F_EXTRACT3, nullptr, FN_EXTRACT, WF_FIXED, 3},
    {F_FIND2, nullptr, FN_FIND, WF_FIXED, 2},
    {F_FIND3, nullptr, FN_FIND, WF_FIXED, 3},
    {F_FNUMBER2, nullptr, FN_FNUMBER, WF_FIXED, 2},
    {F_FNUMBER3, nullptr, FN_FNUMBER, WF_FIXED, 3},
    {F_GET1, nullptr, FN_GET, WF_FIXED, 1},
    {F_GET2, nullptr, FN_GET, WF_FIXED, 2},
    {F_JUSTIFY2, nullptr, FN_JUSTIFY, WF_FIXED, 2},
    {F_JUSTIFY3, nullptr, FN_JUSTIFY, WF_FIXED, 3},
    {F_LENGTH1, nullptr, FN_LENGTH, WF_FIXED, 1},
    {F_LENGTH2, nullptr, FN_LENGTH, WF_FIXED, 2},
    {F_PIECE, nullptr, FN_PIECE, WF_HIGH_COUNT, 0},
    {F_RANDOM, nullptr, FN_RANDOM, WF_FIXED, 1},
    {F_TRANSLATE, nullptr, FN_TRANSLATE, WF_FIXED, 3},
    {F_NAME1, nullptr, FN_NAME, WF_FIXED, 1},
    {F_NAME2, nullptr, FN_NAME, WF_FIXED, 2},
    {F_REVERSE, nullptr, FN_REVERSE, WF_FIXED, 1},
    {F_ZLCASE, nullptr, FN_ZLCASE, WF_FIXED, 1},
    {F_ZUCASE, nullptr, FN_ZUCASE, WF_FIXED, 1},
    {F_QLENGTH, nullptr, FN_QLENGTH, WF_FIXED, 1},
    {F_QSUBSCRIPT, nullptr, FN_QSUBSCRIPT, WF_FIXED, 2},
    {F_ZCHAR, nullptr, FN_ZCHAR, WF_COUNTED, 0},
    {F_ZVERIFY, nullptr, FN_ZVERIFY, WF_COUNTED, 0},
    {F_ZWIDTH, nullptr, FN_ZWIDTH, WF_COUNTED, 0},
    {F_STACK, nullptr, FN_STACK, WF_COUNTED, 0},
    {F_OBJREFERENCE, nullptr, FN_OBJREFERENCE, WF_COUNTED, 0},
    {F_WFONT, nullptr, FN_WFONT, WF_COUNTED, 0},
    {F_WTFIT, nullptr, FN_WTFIT, WF_COUNTED, 0},
    {F_WTWIDTH, nullptr, FN_WTWIDTH, WF_COUNTED, 0},
};

// The $ORDER family: word (e << 8) | F_ORDER1 or F_ORDER2, e the member.
constexpr uint8_t order_member(unsigned e) {
    // A member without a name here gives FN_NONE, which function turns into a failure.
    return e == ORD_NEXT    ? FN_NEXT
           : e == ORD_ORDER ? FN_ORDER
           : e == ORD_ZNEXT ? FN_ZNEXT
           : e == ORD_QUERY ? FN_QUERY
                            : FN_NONE;
}

class Disassembler {
  public:
    // count is in 16-bit words, not bytes. The words are not copied, so they must stay in place
    // until run has returned.
    Disassembler(const uint16_t* words, size_t count) : start_(words), p_(words), end_(words + count) {}

    // Ends on any input, because command takes at least one word per call.
    std::string run() {
        while (p_ < end_ && !failed_) command();
        return out_;
    }

  private:
    const uint16_t* start_;
    const uint16_t* p_;
    const uint16_t* end_;
    // Stays set once a read or layout fails, which stops the counted loops through more() and then
    // run. arguments clears it briefly before rest sets it again.
    bool failed_ = false;
    std::string out_;

    bool more() const { return p_ < end_ && !failed_; }
    // Past the end this returns 0, which is also a valid word, so a caller that cares must look at
    // failed_ and not at the value.
    uint16_t next() {
        if (p_ >= end_) {
            failed_ = true;
            return 0;
        }
        return *p_++;
    }
    // Returns a placeholder so that methods building a string can fail and return in one step.
    std::string fail() {
        failed_ = true;
        return "?";
    }
    static std::string hex(uint16_t w) {
        char b[8];
        std::snprintf(b, sizeof b, "%04X", w);
        return b;
    }

    // Bytes of an embedded item in memory order.
    std::string bytes(size_t skip, size_t n) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(p_);
        // Rounds up to whole words: a 4-character name after its length byte takes (1 + 4 + 1) / 2
        // = 3 words, the sixth byte being padding. If the words run out, p_ stays where it is and
        // the text is empty.
        size_t words = (skip + n + 1) / 2;
        if (size_t(end_ - p_) < words) {
            failed_ = true;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(b + skip), n);
        p_ += words;
        return s;
    }
    static std::string quoted(const std::string& s) {
        std::string q = "\"";
        for (char ch : s) {
            // Quotes are doubled as in M source, and bytes outside 32 to 126 become \x and two hex
            // digits, so a line feed shows as \x0A and cannot break the listing's line.
            if (ch == '"')
                q += "\"\"";
            else if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126) {
                char b[8];
                std::snprintf(b, sizeof b, "\\x%02X", static_cast<unsigned char>(ch));
                q += b;
            } else {
                q += ch;
            }
        }
        return q + "\"";
    }
    // A counted name: a length byte and the characters, padded to even.
    std::string counted_name() {
        if (p_ >= end_) return fail();
        // Taken as the first byte in memory, not as half of a word value, so the result does not
        // depend on the machine's byte order. An empty name still takes one word.
        size_t n = reinterpret_cast<const unsigned char*>(p_)[0];
        return bytes(1, n);
    }
    std::string subscripts(unsigned n) {
        if (n == 0) return {};
        std::string s = "(";
        for (unsigned i = 0; i < n && more(); ++i) {
            if (i) s += ',';
            s += operand();
        }
        return s + ")";
    }
    std::string operands(unsigned n) {
        std::string s;
        // The count comes from the code and may be larger than what is left; more() then ends the
        // loop at the first failed read or at the end of the words.
        for (unsigned i = 0; i < n && more(); ++i) {
            if (i) s += ',';
            s += operand();
        }
        return s;
    }
    std::string u32(bool is_signed) {
        // The low half comes first, and the two declarators are evaluated in order: words 0x0001
        // and 0x0002 give 0x00020001, which is 131073.
        uint16_t lo = next(), hi = next();
        uint32_t v = uint32_t(lo) | (uint32_t(hi) << 16);
        return is_signed ? std::to_string(int32_t(v)) : std::to_string(v);
    }
    // Decimal literal: exponent+64 with the sign in bit 7, a mantissa.
    static std::string decimal(unsigned head, uint32_t mant) {
        // A head of 0xBE has the sign bit set and 0x3E = 62 below it, so the exponent is 62 - 64 =
        // -2; with mantissa 125 the result is "-125E-2".
        int exp = int(head & 0x7Fu) - 64;
        return std::string(head & 0x80u ? "-" : "") + std::to_string(mant) + "E" + std::to_string(exp);
    }

    // Takes one complete operand, head word first. Operators, functions and subscripted references
    // call back into this method for their parts, so no length is needed to find where an operand
    // ends.
    std::string operand() {
        uint16_t w = next();
        if (failed_) return "?";
        unsigned lo = w & 0xFFu, hi = w >> 8;
        switch (word_kind(w)) {
        case K_STR_SHORT: {
            // The length is in the low four bits and the first character in the high byte, so n -
            // 1 characters follow. For n = 4 that is 3 bytes in 2 words.
            unsigned n = w & 15u;
            if (n == 0) return "\"\"";
            return quoted(std::string(1, char(hi)) + bytes(0, n - 1));
        }
        // The length has 12 bits, its top four in the low nibble: nibble 1 with high byte 0x2C
        // gives 300 bytes, or 150 words.
        case K_STR_LONG: return quoted(bytes(0, ((w & 15u) << 8) | hi));
        // The canonic text of a number: shown as the number.
        case K_STR_CANON_INT: {
            unsigned n = w & 15u;
            // Unlike the short string, a length of 0 is refused, as there would be no digits to
            // show.
            return n == 0 ? fail() : std::string(1, char(hi)) + bytes(0, n - 1);
        }
        case K_STR_CANON_NUM: return bytes(0, ((w & 15u) << 8) | hi);
        // Both small integer forms hold a 12-bit magnitude, up to 4095, split like the long
        // string's length; the sign lies in the word's kind.
        case K_INT_SMALL: return std::to_string(((w & 15u) << 8) | hi);
        case K_INT_NEG: return "-" + std::to_string(((w & 15u) << 8) | hi);
        case K_NUMBER:
            switch (lo) {
            case 0x60: return u32(true);
            case L_DEC16: return decimal(hi, next());
            case L_DEC32: {
                // Two named values make the low half come off first. Two next() calls inside one
                // expression could run in either order.
                uint16_t a = next(), b = next();
                return decimal(hi, uint32_t(a) | (uint32_t(b) << 16));
            }
            case 0x63: {
                std::string s = "mreal(";
                for (int i = 0; i < 4; ++i) s += (i ? " " : "") + hex(next());
                return s + ")";
            }
            default: return fail();
            }
        case K_LOCAL:
            switch (lo) {
            // The high byte holds the letter itself, which leaves no place for a subscript count,
            // so this form has no subscripts.
            case V_LOCAL_LETTER: return std::string(1, char(hi));
            case V_LOCAL_NAMED: {
                // Read in its own statement because the name lies before the subscripts, and the
                // operands of + have no fixed order of evaluation.
                std::string name = counted_name();
                return name + subscripts(hi);
            }
            case V_LOCAL_SLOT: {
                // Only the slot number is in the code; the name itself is in the compiled-local
                // table, which is not passed in, so the listing shows "#" and the number.
                uint16_t slot = next();
                return "#" + std::to_string(slot) + subscripts(hi);
            }
            default: return fail();
            }
        case K_GLOBAL: return global(w);
        case K_NAME_IND:
            if (lo == V_NAME_IND) return "@" + operand();
            return fail();
        case K_ERROR: return error_word(w);
        default: return function(w);
        }
    }

    std::string global(uint16_t w) {
        // The count comes from the first word even for an extended reference, where the
        // environment operands lie between that word and the one giving the form.
        unsigned nsubs = w >> 8;
        std::string env, name;
        uint8_t form = uint8_t(w & 0xFFu);
        if (form == V_GLOBAL_EXT) {
            env = "[";
            env += operand();
            // Peeked at first, because the second environment is optional: without its marker this
            // word is already the form word read below.
            if (p_ < end_ && *p_ == V_GLOBAL_ENV2) {
                ++p_;
                env += "," + operand();
            }
            env += "]";
            form = uint8_t(next() & 0xFFu);
        }
        switch (form) {
        case V_GLOBAL_NAKED:
        case V_GLOBAL_BLANK: break;
        case V_GLOBAL:
        case V_GLOBAL_COPY: name = counted_name(); break;
        case V_SSVN: name = counted_name(); return "^$" + env + name + (nsubs ? subscripts(nsubs) : "");
        default: return fail();
        }
        return "^" + env + name + (nsubs || name.empty() ? subscripts(nsubs) : "");
    }

    std::string error_word(uint16_t w) {
        if (w == W_EMPTY_ARG) return "<empty>";
        // Tested before the general rule: this word keeps the formal's number in its high byte and
        // has no position word, while the errors below need a zero high byte and are followed by
        // their position.
        if ((w & 0xFFu) == EE_DUP_FORMAL && (w >> 8) != 0)
            return "<3,2 formal " + std::to_string(w >> 8) + ">";
        if ((w >> 8) != 0) return fail();
        uint16_t pos = next();
        return "<3," + std::to_string(w & 15u) + " @" + std::to_string(pos) + ">";
    }

    std::string call(uint8_t fn, const std::string& args) {
        // The flag asks for a function name here and for a special variable's name in function; a
        // null result is shown as "?".
        const char* name = intrinsic_name(fn, true);
        return std::string("$") + (name ? name : "?") + "(" + args + ")";
    }

    std::string function(uint16_t w) {
        // Whole-word matches come first, then words known by their low byte, then the operator
        // table. The index into kSvWord doubles as the code that intrinsic_name expects.
        for (unsigned sv = 0; sv < SV_COUNT; ++sv)
            if (kSvWord[sv] == w) {
                const char* name = intrinsic_name(uint8_t(sv), false);
                return std::string("$") + (name ? name : "?");
            }
        unsigned lo = w & 0xFFu, hi = w >> 8;
        if (w == W_COPY) return "copy(" + operand() + ")";  // second compilation
        if (w == W_DOLLAR_N) return "$" + std::to_string(next());
        if (w == W_DOT_NAME) return "." + operand();
        if (w == W_EXTRINSIC) {
            std::string s = "$$";
            // The reference must be closed by a 0 word. In a command argument the same place may
            // hold a postcondition instead.
            if (!entry_reference(&s) || next() != 0) return fail();
            return s;
        }
        if (w == F_SELECT) {
            // The total counts the words from F_SELECT on.
            uint16_t total = next();
            // The total includes F_SELECT and the total word, so a total of 10 leaves 8 words.
            // Below 2 the subtraction would go negative, and beyond the end the stop pointer would
            // lie outside the words.
            if (failed_ || total < 2 || size_t(end_ - p_) < size_t(total - 2)) return fail();
            const uint16_t* stop = p_ + (total - 2);
            std::string s = call(FN_SELECT, "");
            // Drops the closing parenthesis that call has added, so that the pairs can be
            // appended.
            s.pop_back();
            for (bool first = true; p_ < stop && more(); first = false) {
                std::string cond = operand();
                // Read just to move past it, since operand finds the end of the value by itself.
                next();  // the value's word count
                s += (first ? "" : ",") + cond + ":" + operand();
            }
            // The last value has to end exactly at the stated total; stopping short of it or
            // running over means the words were misread.
            if (p_ != stop) return fail();
            return s + ")";
        }
        if (w == F_EXTRACT_CONST) {
            std::string text = operand();
            uint16_t pos = next();
            // The low byte is a start counted from 0 and the high byte a length: 0x0302 gives
            // first = 3 and last = 3 + 3 - 1 = 5.
            unsigned first = (pos & 0xFFu) + 1, last = first + (pos >> 8) - 1;
            return call(FN_EXTRACT, text + "," + std::to_string(first) + "," + std::to_string(last));
        }
        if (lo == F_ORDER1 || lo == F_ORDER2) {
            uint8_t fn = order_member(hi);
            if (fn == FN_NONE) return fail();
            return call(fn, operands(lo == F_ORDER1 ? 1 : 2));
        }
        if (lo == OP_CONCAT) {
            std::string s = "(";
            // The high byte is one less than the number of operands, so 2 stands for three and
            // gives (a_b_c).
            for (unsigned i = 0; i <= hi && more(); ++i) s += (i ? "_" : "") + operand();
            return s + ")";
        }
        bool negated = (w & OP_NEGATE) != 0;
        uint16_t base = uint16_t(w & ~OP_NEGATE);
        for (const OperatorWord& o : kOperatorWords) {
            if (o.form == WF_HIGH_COUNT ? lo != o.word : (negated ? base : w) != o.word) continue;
            if (o.fn == FN_NONE) {
                if (o.operands == 1) return std::string(negated ? "'" : "") + o.text + operand();
                // Left and right are read in separate statements, because both move p_ and must
                // come off in code order.
                std::string a = operand();
                std::string b = operand();
                return "(" + a + (negated ? "'" : "") + o.text + b + ")";
            }
            if (negated) break;
            // The operand count comes from the table row, the word's high byte or the next word,
            // depending on the form.
            unsigned n = o.form == WF_FIXED ? o.operands : o.form == WF_HIGH_COUNT ? hi : next();
            return call(o.fn, operands(n));
        }
        return fail();
    }

    // ---- commands --------------------------------------------------------------

    void line(const uint16_t* at, const std::string& text) {
        char b[16];
        // The offset is in words from the start of the code. Four digits are a minimum width; ten
        // digits, two spaces and the terminator still fit in the buffer.
        std::snprintf(b, sizeof b, "%04u  ", unsigned(at - start_));
        out_ += b;
        out_ += text;
        while (!out_.empty() && out_.back() == ' ') out_.pop_back();
        out_ += '\n';
    }
    // The rest of the code as words, after a layout not followed.
    void rest(const uint16_t* at, std::string text) {
        // Starts again at the command's first word, so words already decoded appear in the dump
        // too. Setting failed_ afterwards ends run, since the start of the next command is
        // unknown.
        for (const uint16_t* q = at; q < end_; ++q) {
            text += ' ';
            text += hex(*q);
        }
        p_ = end_;
        failed_ = true;
        line(at, text);
    }

    // The code is used as an index without a range check, so it must be a row of kCommands.
    static std::string keyword(unsigned code) { return kCommands[code].name; }

    // One argument of a command of the given form; false when the layout
    // is not followed.
    bool argument(ArgForm form, std::string* s) {
        // Text may have been appended to *s by the time this returns false; arguments then throws
        // its copy away.
        switch (form) {
        case AF_NONE: return true;
        case AF_OPERAND: *s += operand(); return !failed_;
        case AF_ZERO_OR_OPERAND:
            if (p_ < end_ && *p_ == 0) {
                ++p_;
                return true;
            }
            *s += operand();
            return !failed_;
        case AF_FLAG_OPERAND: {
            uint16_t flag = next();
            // Flag 0 means no operand and 1 means one follows; a larger flag is refused as another
            // layout.
            if (flag == 1) *s += operand();
            return !failed_ && flag <= 1;
        }
        case AF_XECUTE: {
            if (next() != 0) return false;
            *s += operand();
            // A 0 word stands for no postcondition; otherwise the words here are the condition's
            // operand.
            if (p_ < end_ && *p_ == 0)
                ++p_;
            else
                *s += ":" + operand();
            return !failed_;
        }
        case AF_DEVICE: {
            *s += operand();
            unsigned n = next();
            for (unsigned i = 0; i < n && more(); ++i) {
                // Shown as low byte, dot, high byte: the word 0x0201 followed by its value gives
                // ":1.2=" and the value.
                uint16_t gp = next();
                *s += ":" + std::to_string(gp & 0xFFu) + "." + std::to_string(gp >> 8) + "=" + operand();
            }
            return !failed_;
        }
        case AF_COUNTED: {
            unsigned n = next();
            for (unsigned i = 0; i < n && more(); ++i) *s += (i ? ":" : "") + operand();
            return !failed_;
        }
        case AF_ASSIGN: {
            // A target that failed to compile is an error word, and the
            // argument ends with it.
            bool error = p_ < end_ && word_kind(*p_) == K_ERROR;
            // The error test has to come before this read, which moves p_ past the word it looks
            // at.
            std::string target = operand();
            *s += error ? target : target + "=" + operand();
            return !failed_;
        }
        case AF_FORMAT: return format_items(s);
        case AF_ENTRY: {
            // The argumentless form is exactly these two words. Both are taken, and the command is
            // listed by its keyword alone.
            if (end_ - p_ >= 2 && p_[0] == DO_ARGLESS && p_[1] == 0) {
                p_ += 2;
                return true;
            }
            if (!entry_reference(s)) return false;
            if (p_ < end_ && *p_ == 0)
                ++p_;
            else
                *s += ":" + operand();
            return !failed_;
        }
        // Forms without a layout here, AF_OTHER among them, end up in the raw dump of arguments.
        default: return false;
        }
    }

    // Entry reference: a kind byte (parts | form); with a label its check
    // byte, length and characters (length 0: an indirect operand follows);
    // with an offset, its operand; with a routine, its counted name (length
    // 0: an indirect operand); word-aligned between parts; with actuals, a
    // count and the actuals.  A plain offset part after the check byte is
    // a label of the routine resolved to its line number.
    bool entry_reference(std::string* s) {
        // The parts are packed as bytes, so the walk uses a base b, an offset at and a size avail
        // in bytes, with at starting behind the kind byte. Once operand has been called, p_ has
        // moved and all three must be set again from it.
        const unsigned char* b = reinterpret_cast<const unsigned char*>(p_);
        size_t avail = size_t(end_ - p_) * 2, at = 1;
        if (avail < 2) return false;
        uint8_t kind = b[0];
        if ((kind & 0x0Fu) != ER_FORM_PLAIN) return false;
        // Rounds at up to an even offset and moves p_ there, which must happen before operand or
        // next is used. With kind, check and length bytes, a 4-character label ends at 7 and is
        // rounded to 8, while a 3-character one ends at 6 and stays.
        auto align = [&]() {
            at = (at + 1) & ~size_t(1);
            p_ = reinterpret_cast<const uint16_t*>(b + at);
        };
        if (kind & ER_LABEL) {
            if (at + 2 > avail) return false;
            // The byte at at is the label's check byte, which is skipped and not shown; the length
            // follows it.
            size_t n = b[at + 1];
            at += 2;
            if (at + n > avail) return false;
            if (n == 0) {
                align();
                *s += "@" + operand();
                if (failed_) return false;
                b = reinterpret_cast<const unsigned char*>(p_);
                avail = size_t(end_ - p_) * 2;
                at = 0;
            } else {
                s->append(reinterpret_cast<const char*>(b + at), n);
                at += n;
            }
        } else if (kind == ER_OFFSET) {
            ++at;  // the check byte of a resolved label, or padding
        }
        if (kind & ER_OFFSET) {
            align();
            *s += '+';
            *s += operand();
            if (failed_) return false;
            b = reinterpret_cast<const unsigned char*>(p_);
            avail = size_t(end_ - p_) * 2;
            at = 0;
        }
        if (kind & ER_ROUTINE) {
            if (at + 1 > avail) return false;
            // There is no alignment before this byte: after a label it follows the last character
            // directly, and after an operand it opens a new word.
            size_t n = b[at++];
            if (at + n > avail) return false;
            if (n == 0) {
                align();
                *s += "^@" + operand();
                if (failed_) return false;
                b = reinterpret_cast<const unsigned char*>(p_);
                avail = size_t(end_ - p_) * 2;
                at = 0;
            } else {
                *s += "^" + std::string(reinterpret_cast<const char*>(b + at), n);
                at += n;
            }
        }
        // Brings p_ up to date even if the last part was a plain name. avail is even, so rounding
        // up cannot pass the end.
        align();
        if (kind & ER_PARAMS) {
            unsigned n = next();
            *s += "(";
            for (unsigned i = 0; i < n && more(); ++i) {
                if (i) *s += ",";
                // An omitted actual has its own word and leaves its place empty, and a
                // by-reference one gets a leading dot, as in "(a,,.b)".
                if (p_ < end_ && *p_ == W_EMPTY_PARAM) {
                    ++p_;
                } else if (p_ < end_ && *p_ == W_BYREF) {
                    ++p_;
                    *s += "." + operand();
                } else {
                    *s += operand();
                }
            }
            *s += ")";
        }
        return !failed_;
    }

    bool format_items(std::string* s) {
        uint16_t w = next();
        // Three words stand for a whole argument; anything else is taken as the first word of
        // packed format items.
        switch (w) {
        case WR_EXPR: *s += operand(); return !failed_;
        case WR_CHAR: *s += "*" + operand(); return !failed_;
        case WR_ALL: return true;
        default: break;
        }
        for (;;) {
            for (int nib = 0; nib < 4; ++nib) {
                // Items are four bits wide, highest first, with shifts of 12, 8, 4 and 0. Two
                // newlines, a tab and its operand 5 come out as "!!?5".
                unsigned item = (w >> (12 - 4 * nib)) & 15u;
                if (item == FI_END) return true;
                if (item == FI_NEWLINE)
                    *s += "!";
                else if (item == FI_FORMFEED)
                    *s += "#";
                else if (item == FI_TAB) {
                    *s += "?" + operand();
                    // A tab ends the list, so the remaining items of the word are not looked at.
                    return !failed_;
                } else {
                    return false;
                }
            }
            // Four items without an end mark fill a word, and the list goes on in the next one.
            w = next();
            if (failed_) return false;
        }
    }

    // Runs arguments of `code`; false when its layout was not followed
    // (the words from `at` on are then shown raw).
    void arguments(const uint16_t* at, const std::string& head, unsigned code, unsigned runs) {
        ArgForm form = kCommands[code].args;
        std::string text = head;
        // One command word may cover several arguments, which are joined with commas and printed
        // only if all of them decode.
        const uint16_t* args = p_;
        for (unsigned i = 0; i < runs; ++i) {
            std::string a;
            if (!argument(form, &a) || failed_) {
                failed_ = false;
                p_ = args;
                // The text built so far is dropped. The " ?" marks a known layout that did not
                // fit; AF_OTHER has none to follow, so it goes without the mark.
                rest(at, head + (form == AF_OTHER ? "" : " ?") + " |");
                return;
            }
            text += (i ? "," : " ") + a;
        }
        line(at, text);
    }

    void command() {
        const uint16_t* at = p_;
        uint16_t w = next();
        unsigned code = word_code(w);
        switch (code) {
        case C_NONE:
            if (w == W_END) return line(at, "end");
            return rest(at, "invalid " + hex(w) + " |");
        case C_COMMENT_END: return line(at, "end ;");
        case C_COND: {
            std::string cond = operand();
            // Read to step over it, as the listing runs straight on through the code and the value
            // is not needed.
            uint16_t skip = next();
            if (failed_) return rest(at, "cond |");
            (void)skip;
            return conditioned(at, ":" + cond);
        }
        case C_REPEAT: {
            // The top six bits give the command row and the low four the number of arguments less
            // one, so a low nibble of 2 means three.
            unsigned target = w >> 10;
            return arguments(at, keyword(target), target, (w & 15u) + 1);
        }
        case C_ERR1: return line(at, "error 1," + std::to_string(w & 15u));
        case C_ERR2: {
            uint16_t pos = next();
            return line(at, "error 2," + std::to_string(w >> 10) + " @" + std::to_string(pos));
        }
        case C_ARGIND: {
            std::string a = operand();
            if (failed_) return rest(at, keyword(w >> 10) + " @? |");
            return line(at, keyword(w >> 10) + " @" + a);
        }
        case C_INDEND: return line(at, "end of indirection");
        case C_LEVEL: return line(at, "level " + std::to_string(w >> 10));
        case C_EXTENDED: {
            uint16_t x = next();
            // The row is in the low byte of the second word and must lie from XC_FIRST to XC_LAST.
            // Even a valid one gets its words in raw hex, which ends the listing there.
            unsigned row = x & 0xFFu;
            if (failed_ || row < XC_FIRST || row > XC_LAST) return rest(at, "extended " + hex(x) + " |");
            return rest(at, keyword(row) + " |");
        }
        default: break;
        }
        // Control rows not handled in the switch have no argument layout, so they are refused
        // before keyword and arguments are used.
        if (kCommands[code].args == AF_CONTROL) return rest(at, "invalid " + hex(w) + " |");
        arguments(at, keyword(code), code, 1);
    }

    // The command a postconditional governs, with the condition after its keyword.
    void conditioned(const uint16_t* at, const std::string& cond) {
        if (p_ >= end_) return rest(at, "cond" + cond + " |");
        // Repeated and indirect commands are handled here again so that the condition can stand
        // right after the keyword. at still points to the condition word, so the line shows that
        // word's offset.
        uint16_t w = *p_;
        unsigned code = word_code(w);
        if (code == C_REPEAT) {
            ++p_;
            unsigned target = w >> 10;
            return arguments(at, keyword(target) + cond, target, (w & 15u) + 1);
        }
        if (code == C_ARGIND) {
            ++p_;
            std::string a = operand();
            if (failed_) return rest(at, keyword(w >> 10) + cond + " @? |");
            return line(at, keyword(w >> 10) + cond + " @" + a);
        }
        // A control word cannot be governed by a condition, so the dump starts at the condition
        // word.
        if (kCommands[code].args == AF_CONTROL) return rest(at, "cond" + cond + " |");
        ++p_;
        arguments(at, keyword(code) + cond, code, 1);
    }
};

}  // namespace

std::string disassemble(const uint16_t* words, size_t count) {
    // A null pointer gives an empty listing whatever the count.
    if (!words) return {};
    return Disassembler(words, count).run();
}

}  // namespace zvk

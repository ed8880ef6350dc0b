// Compilation entry points: state set-up, direct-mode and XECUTE texts,
// argument, name and pattern indirection texts.
#include "engine/compiler/compiler.h"
#include "engine/compiler/entryref.h"

#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/compiler/pattern_compile.h"
#include "engine/compiler/scanner.h"
#include "base/stringstack.h"

namespace zvk {

using namespace pcode;

// Prepares the shared compiler state cst and runs one source text through the routine for its
// kind. cmp_begin resets the output window, tables, flags and error record; cmp_set_origin must
// come after it, since that reset also wipes the origin and line number. Apart from compile_text,
// which hands its text to cmp_line, the text entry points set the cursor (src and remain)
// themselves. They then use the class or count the compile routine returns, and what remains of
// the text, to tell a complete text from one in error or left over.
void cmp_begin(char* out, char* limit, uint8_t* clvntbl, const uint8_t* labels) {
    cst.out = out;
    cst.out_limit = limit;
    cst.clvntbl = clvntbl;
    cst.labels = labels;
    cst.swapped = cur_job && (cur_job->errstate & ES_BYTE_SWAP);
    cst.depth = 0;
    cst.line_flags = 0;
    cst.line_cmp_flags = 0;
    cst.subs_ind_mark = nullptr;
    cst.name_start = nullptr;
    cst.name_len = 0;
    cst.err = ErrPos{};
    cst.line_no = 0;
    cst.last_err = 0;
    cst.last_err_pos = 0;
}

void cmp_set_origin(const char* origin, int32_t bias, int32_t line_no) {
    cst.err.origin = origin;
    cst.err.bias = bias;
    cst.line_no = line_no;
}

bool cmp_error_pos(int32_t* line, int32_t* pos) {
    if (!cst.err.held) return false;
    *line = cst.err.line;
    *pos = cst.err.pos;
    return true;
}

char* cmp_out() { return cst.out; }

unsigned cmp_line_flags() { return cst.line_cmp_flags; }
void cmp_set_line_flags(unsigned flags) { cst.line_cmp_flags = uint16_t(flags); }

namespace {
// Longer texts are cut to 0x7FFFFFFF, since a plain cast could turn the signed remaining count
// negative and make the text look used up.
int32_t clamp_len(size_t len) { return len > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(len); }
}  // namespace

CompiledText compile_text(const char* text, size_t len, uint16_t capacity) {
    stap_align4();
    uint8_t* table = reinterpret_cast<uint8_t*>(stap_push(capacity));
    clvn_init(table, capacity);
    char* code = stap;
    cmp_begin(code, stap_limit, table, nullptr);
    cmp_set_origin(text, 0, 0);
    char* end = cmp_line(text, clamp_len(len));
    uint16_t zero = 0;
    std::memcpy(table + 2, &zero, 2);   // compilation over: clvntext 0
    // cmp_line returns the address of the end word itself, so two more bytes keep that word from
    // being overwritten by the next push.
    stap = end + 2;
    return CompiledText{table, code, end, clvn_count(table)};
}

char* cmp_entryref_text(const char* text, size_t len, char* out, char* limit, bool* left_over) {
    cmp_begin(out, limit, nullptr, nullptr);
    cmp_set_origin(text, 0, 0);
    cst.src = text;
    cst.remain = clamp_len(len);
    const int c = cmp_entryref(ERK_FULL, ERP_NONE);
    *left_over = c >= 0 && c != CC_ERROR && c != CC_END;
    return c == CC_END ? cst.out : nullptr;
}

char* cmp_args_text(int code, const char* text, size_t len, char* out, char* limit) {
    cmp_begin(out, limit, nullptr, nullptr);
    cmp_set_origin(text, 0, 0);
    cst.src = text;
    cst.remain = clamp_len(len);
    cst.argcount = 0;
    int c = cmp_args(code);
    // After CC_ERROR an error word is already in the output, so no second one is added. The
    // closing word follows in either case.
    if (c != CC_END && c != CC_ERROR) emit_n16(W_ERR_SYNTX);
    emit_n16(W_INDIRECT_END);
    return cst.out;
}

VarrefResult cmp_varref_text(unsigned flags, const char* text, size_t len, char* out, char* limit,
                             bool use_table) {
    // Must be read before cmp_begin, which replaces cst.clvntbl with its argument; this carries
    // the current table over into the new compilation.
    uint8_t* table = use_table ? cst.clvntbl : nullptr;
    cmp_begin(out, limit, table, nullptr);
    cmp_set_origin(text, 0, 0);
    cst.src = text;
    cst.remain = clamp_len(len);
    VarrefResult res{0, 0, nullptr};
    if (ch_peek() == '@') {
        // Indirection of indirection: the rest is an indirect operand.
        skip_char();
        int r = cmp_operand(EM_TEXT, true);
        res.end = cst.out;
        if (r != 0) {
            res.status = 1;
            return res;
        }
        if (cst.remain > 0) res.status = 2;
        return res;
    }
    unsigned f = flags | (use_table ? 0u : unsigned(TF_NO_TABLE));
    int c = cmp_varref(f, false);
    res.end = cst.out;
    if (c < 0) {
        res.status = 1;
        // cmp_varref reports a command error as -e, so a return of -7 is stored as 7.
        res.error = -c;
    } else if (c == CC_ERROR) {
        res.status = 1;
    } else if (c != CC_END) {
        res.status = 2;
    }
    return res;
}

uint16_t cmp_pattern_text(const char* text, size_t len, char* out, char* limit, char** end) {
    cmp_begin(out, limit, nullptr, nullptr);
    cst.src = text;
    cst.remain = clamp_len(len);
    int err = 0;
    int n = cmp_pattern_atoms(&err);
    uint16_t word = 0;
    if (err == 0 && n > 0 && cst.remain <= 0) {
        word = uint16_t((n << 8) | OP_PATTERN);
    } else if (err == 0) {
        // The first attempt has moved the cursor and may have written words, so source, count and
        // output all go back to the start. A nonzero err skips this second attempt and gives 0.
        cst.src = text;
        cst.remain = clamp_len(len);
        cst.out = out;
        if (cmp_pattern() == 1 && cst.remain <= 0) word = OP_PATTERN_GENERAL;
    }
    *end = cst.out;
    return word;
}

}  // namespace zvk

// Routine line text: $TEXT, level source texts and error place labels, from
// the routine buffer or from a stored routine's source records.
#include "engine/routines/routine.h"

#include <cstring>

#include "base/errors.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/pcode.h"
#include "engine/levels/levels.h"
#include "engine/job/job.h"
#include "base/perfcount.h"
#include "engine/routines/routine_chain.h"
#include "engine/vm/vm.h"
#include "base/stringstack.h"

namespace zvk {

namespace {

// Performance counter of $TEXT calls.
constexpr int kPerfText = 34;
// Longest line body shown in error reports.
constexpr size_t kLevelTextMax = 300;

// A frame with no rtnframe of its own stands for itself, so callers can pass a frame of either
// kind and read rtnname and rtblkno from the result.
const lvframe* routine_frame(const lvframe* f) { return f->rtnframe ? f->rtnframe : f; }

// Both tests are needed: rtblkno is the block a chain is opened on, and zero means there is none.
bool stored(const lvframe* r) { return rtn_source(r) == XD_RTN_STORED && r->rtblkno != 0; }

// The line a parsed reference designates in a stored routine, as $TEXT's
// value; "" when there is none.
void stored_text(uint32_t first, const entryref& er, mval* out) {
    // An unlabelled offset arrives already reduced by one (+0 is -1 in text_fn), so it is a line
    // index counted from 0. With a label it is added to the label's index: LAB+2 with LAB at index
    // 5 gives 7.
    int32_t target = er.offset;
    if (er.lablen) {
        RtnChain chain(first);
        if (chain.status() != 0) {
            out->set_str(stap, 0);
            return;
        }
        // The format matters for the label search alone; an unlabelled +n is read without this
        // check.
        if (chain.format() < RH_FORMAT_CURRENT) err_raise(err::PLDER_6_7);
        int32_t line = chain_label_line(chain, er.label, er.lablen, er.labhash, 3304);
        if (line < 0) {
            out->set_str(stap, 0);
            return;
        }
        target += line;
    }
    RtnChain chain(first);
    src_line sl;
    if (chain.status() != 0 || !chain_source_line(chain, target, &sl)) {
        out->set_str(stap, 0);
        return;
    }
    // This must run while the chain is still open, because text_value copies the line out of it.
    text_value(out, sl.text, sl.len, sl.lablen);
}

}  // namespace

// Inserts one blank between label and body: stored text "LABS X=1" with lablen 3 becomes "LAB S
// X=1", 9 characters from 8. With lablen 0 the value starts with the blank.
void text_value(mval* out, const char* text, size_t len, size_t lablen) {
    if (!text) {
        out->set_str(stap, 0);
        return;
    }
    // Keeps len - lablen from wrapping round in the second copy.
    if (lablen > len) lablen = len;
    size_t n = len + 1;
    // Lengths are 16 bits wide, so a line of 65535 characters plus the blank is refused rather
    // than cut.
    if (n > 0xFFFF) err_raise(err::MXSTR_5_0, long(n));
    char* p = stap_push(n);
    std::memcpy(p, text, lablen);
    p[lablen] = ' ';
    std::memcpy(p + lablen + 1, text + lablen, len - lablen);
    out->set_str(p, uint16_t(n), MF_STORE_STAP);
}

void text_value(mval* out, const rtn_line* line) {
    if (!line) text_value(out, nullptr, 0, 0);
    else text_value(out, line->text, line->len, line->lablen);
}

// The value points at the frame's own rtnname and nothing is copied, so it is good just as long as
// the frame keeps that name. strnlen bounds the scan for a name that fills the field without a
// terminating zero.
void rtn_name_value(mval* out, const lvframe* frame) {
    const lvframe* r = routine_frame(frame);
    char* name = const_cast<char*>(r->rtnname);
    out->set_str(name, uint16_t(strnlen(name, kRtnNameMax)), MF_STORE_CODE);
}

namespace {

// Whether the compiled reference at `at` is "@" and an operand alone: the
// argument of $TEXT given by indirection.
bool whole_indirection(const uint16_t* at) {
    // The whole kind byte is compared, so a reference with further kind bits set does not match. A
    // length byte of 0 tells the operand form from a label written out.
    const auto* b = reinterpret_cast<const uint8_t*>(at);
    return b[0] == (pcode::ER_LABEL | pcode::ER_FORM_PLAIN) && b[2] == 0;
}

// $TEXT(@X): X's value is the whole argument, an entry reference of its
// own ("LABEL+2^ROU", "+3", "^ROU", or a label); it is compiled on the
// string stack and parsed in place of the operand.  A value that is again
// "@" and an operand is followed the same way.  Leaves pcodep after the
// operand in the caller's code.
void text_indirect(entryref* er) {
    pcodep += 2;   // the kind, check and length bytes and the padding
    mval text;
    opnd_str(&text);
    // The caller's code goes on after the operand, also after an error.
    struct Resume {
        // Taken after opnd_str, so it is the place just past the operand. The loop below points
        // pcodep into the string stack, and the destructor brings it back when err_raise throws as
        // well.
        const uint16_t* at;
        ~Resume() { pcodep = at; }
    } resume{pcodep};
    for (;;) {
        if (text.len == 0) err_raise(err::INDER_5_8);
        // The compiled code is read through pcodep as 16-bit words, so it must start aligned.
        stap_align8();
        char* code = stap;
        bool left_over = false;
        char* end = cmp_entryref_text(text.str, text.len, code, stap_limit, &left_over);
        if (!end) err_raise(left_over ? err::INDER_5_9 : err::INDER_2_10);
        // Claims the compiled code on the stack; otherwise text pushed by the next opnd_str could
        // overwrite code still being read.
        stap = end;
        pcodep = reinterpret_cast<const uint16_t*>(code);
        // With X="@Y" and Y="LAB+2", the first pass compiles to another lone operand and goes
        // round again; the second compiles LAB+2 and leaves the loop.
        if (!whole_indirection(pcodep)) break;
        pcodep += 2;
        opnd_str(&text);
    }
    entryref_parse(er, false);
    if (er->kind != pcode::ER_FORM_PLAIN) err_raise(err::INDER_2_10);
}

}  // namespace

void text_fn(uint16_t, mval* out) {
    perf_count(kPerfText);
    entryref er;
    if (whole_indirection(pcodep)) text_indirect(&er);
    else entryref_parse(&er, false);
    const lvframe* f = cur_job->curframe;
    // The +0 form must be taken before the test for negative offsets, which would otherwise reject
    // its -1.
    if (er.lablen == 0 && (er.form & ERF_OFFSET) && er.offset == -1) {
        if (er.rtnlen) err_raise(err::LINER_2_8);
        rtn_name_value(out, f);
        return;
    }
    if (er.offset < 0) err_raise(err::MINUS_3_11);
    if (er.rtnlen) {
        // An unset dir_find and a routine that is not found both end as the empty string, not as
        // an error.
        int32_t first = rtn_store.dir_find ? rtn_store.dir_find(er.rtn, er.rtnlen, cur_job->ucivol) : 0;
        if (first <= 0) {
            out->set_str(stap, 0);
            return;
        }
        stored_text(uint32_t(first), er, out);
        return;
    }
    const lvframe* r = routine_frame(f);
    // A named routine is always read from storage; without a name, the current level decides
    // between its stored source and the routine buffer searched by rtn_find.
    if (stored(r)) {
        stored_text(r->rtblkno, er, out);
        return;
    }
    rtn_pos pos;
    if (rtn_find(er.label, er.lablen, er.offset, &pos) != 0) {
        out->set_str(stap, 0);
        return;
    }
    text_value(out, pos.line);
}

// Returns the line's number counted from 1, or 0 when there is none, and gives the body without
// its label. LAB+2 with LAB at index 4 reads index 6 and returns 7; an unlabelled +3 reads index 2
// and returns 3.
int32_t rtn_stored_line(const char* rtn, size_t rlen, const char* label, size_t llen, int32_t offset,
                        mval* body) {
    // Set first so that every early return leaves body as a valid empty string.
    body->set_str(stap, 0);
    if (rlen == 0 || rlen > kRtnNameMax || llen > 8 || !rtn_store.dir_find || !cur_job) return 0;
    int32_t first = rtn_store.dir_find(rtn, rlen, cur_job->ucivol);
    if (first <= 0) return 0;
    // Line indexes count from 0: +1 with no label is index 0.
    int32_t index = offset - 1;
    if (llen) {
        RtnChain chain{uint32_t(first)};
        if (chain.status() != 0) return 0;
        if (chain.format() < RH_FORMAT_CURRENT) err_raise(err::PLDER_6_7);
        int32_t line = chain_label_line(chain, label, llen, 0, 3304);
        if (line < 0) return 0;
        index = line + offset;
    }
    // Catches +0 without a label, whose index is -1, and offsets that reach above the first line.
    if (index < 0) return 0;
    RtnChain chain{uint32_t(first)};
    src_line sl;
    if (chain.status() != 0 || !chain_source_line(chain, index, &sl)) return 0;
    size_t lab = sl.lablen > sl.len ? sl.len : sl.lablen;
    char* p = stap_push(size_t(sl.len) - lab);
    std::memcpy(p, sl.text + lab, size_t(sl.len) - lab);
    body->set_str(p, uint16_t(sl.len - lab), MF_STORE_STAP);
    return index + 1;
}

int frame_line_text(mval* out, const lvframe* frame, int flags) {
    char* const mark = stap;
    try {
        const lvframe* r = routine_frame(frame);
        // The line number comes from the frame passed in, while the text comes from its routine
        // frame. lineno counts from 1, the index from 0.
        int32_t index = int32_t(frame->lineno) - 1;
        const char* text = nullptr;
        size_t len = 0, lablen = 0;
        if (r->rtblkno == 0) {
            if (const rtn_line* l = rtn_line_at(index)) {
                text = l->text;
                len = l->len;
                lablen = l->lablen;
            }
            if (text) {
                if (flags & FLT_WHOLE) {
                    text_value(out, text, len, lablen);
                    return 0;
                }
                const char* part = (flags & FLT_LABEL) ? text : text + lablen;
                size_t n = (flags & FLT_LABEL) ? lablen : len - lablen;
                // An overlong body is dropped whole, not cut to the limit; labels are exempt.
                if (!(flags & FLT_LABEL) && n > kLevelTextMax) n = 0;
                // Uses no string stack, but the value depends on the buffer line staying where it
                // is.
                if (flags & FLT_IN_PLACE) {
                    out->set_str(const_cast<char*>(part), uint16_t(n), MF_STORE_DATA);
                } else {
                    char* p = stap_push(n);
                    std::memcpy(p, part, n);
                    out->set_str(p, uint16_t(n), MF_STORE_STAP);
                }
                return 0;
            }
        } else {
            RtnChain chain(r->rtblkno);
            src_line sl;
            if (chain.status() == 0 && chain_source_line(chain, index, &sl)) {
                if (flags & FLT_WHOLE) {
                    // text_value copies the line before the chain closes.
                    text_value(out, sl.text, sl.len, sl.lablen);
                    return 0;
                }
                const char* part = (flags & FLT_LABEL) ? sl.text : sl.text + sl.lablen;
                size_t n = (flags & FLT_LABEL) ? sl.lablen : size_t(sl.len - sl.lablen);
                if (!(flags & FLT_LABEL) && n > kLevelTextMax) n = 0;
                // The chain is closed when this returns: the text is copied.
                char* p = stap_push(n);
                std::memcpy(p, part, n);
                out->set_str(p, uint16_t(n), MF_STORE_STAP);
                return 0;
            }
        }
        // A line that does not exist is no failure: the value is empty and the result still 0.
        out->set_str(stap, 0);
        return 0;
    } catch (const MError&) {
        // Gives back whatever was pushed before the error, so a failed read leaves the string
        // stack as it was found.
        stap = mark;
        out->set_str(stap, 0);
        return 1;
    }
}

// The sources are tried in order: text kept in the error record wins over the level's current
// position, and an XECUTE level uses its own text because it has no routine line to read.
void level_source_text(const lvframe* frame, mval* out) {
    if (frame->errrec && frame->errrec->source) {
        out->set_str(frame->errrec->source, frame->errrec->srclen, MF_STORE_DATA);
        return;
    }
    if (frame->state == FS_XECUTE) {
        // A srclen of 0xFFFF is a marker, not a length, and gives an empty text.
        uint16_t n = frame->srclen == 0xFFFF ? 0 : frame->srclen;
        out->set_str(const_cast<char*>(frame->src ? frame->src : ""), frame->src ? n : 0, MF_STORE_DATA);
        return;
    }
    // The result can be ignored, since on an error the value is already empty.
    frame_line_text(out, frame, FLT_IN_PLACE);
}

// The label is written without a terminating zero, so the returned length must be used.
size_t frame_label(const lvframe* frame, char* label, int* offset) {
    const lvframe* r = routine_frame(frame);
    int32_t index = int32_t(frame->lineno) - 1;
    if (index < 0) {
        *offset = 0;
        return 0;
    }
    int32_t at = -1;
    size_t len = 0;
    try {
        if (r->rtblkno == 0) {
            int32_t k = 0;
            // One pass down to the current line, each label overwriting the one before, leaves the
            // nearest. With labels at 0 and 4 and index 6, the second is kept and the offset is 2.
            for (const rtn_line* l = rtn_st()->head; l && k <= index; l = l->next, ++k) {
                size_t ll = l->label_len();
                if (ll) {
                    at = k;
                    len = ll < kRtnNameMax ? ll : kRtnNameMax;
                    std::memcpy(label, l->text, len);
                }
            }
        } else {
            RtnChain chain(r->rtblkno);
            if (chain.status() == 0) at = chain_label_before(chain, index, label, &len);
        }
    } catch (const MError&) {
        // A read error counts as finding no label, so the place is still reported as an offset
        // from the routine's start.
        at = -1;
    }
    if (at < 0) {
        *offset = index + 1;
        return 0;
    }
    *offset = index - at;
    return len;
}

}  // namespace zvk

// The routine buffer: the job's routine state record, inserting, finding,
// listing and deleting source lines, the editability rules, ZLOAD from the
// current device and the reading of stored source records.
#include <cstring>

#include "devices/io.h"
#include "engine/routines/routine.h"
#include "base/errors.h"
#include "engine/levels/levels.h"
#include "base/memory.h"
#include "engine/job/jobs.h"
#include "base/stringstack.h"

namespace zvk {

namespace {

inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_sep(char c) { return c == ' ' || c == '\t'; }

void line_free(job_rec* job, rtn_line* l) { part_free(l, rtn_line_bytes(l->len), job); }

// A new line record holding the given pieces.
rtn_line* line_new(const char* label, size_t ll, const char* formals, size_t fl, const char* body, size_t bl) {
    size_t len = ll + fl + bl;
    auto* l = static_cast<rtn_line*>(part_alloc(rtn_line_bytes(len)));
    l->next = nullptr;
    l->len = uint16_t(len);
    l->lablen = uint8_t(ll + fl);
    if (ll) std::memcpy(l->text, label, ll);
    if (fl) std::memcpy(l->text + ll, formals, fl);
    if (bl) std::memcpy(l->text + ll + fl, body, bl);
    return l;
}

// Links a record after the current line and makes it current.
void link_after_current(rtn_state* s, rtn_line* l) {
    if (s->cur) {
        l->next = s->cur->next;
        s->cur->next = l;
    } else {
        l->next = s->head;
        s->head = l;
    }
    s->cur = l;
    ++s->nlines;
    rtn_lines_changed(s);
}

[[noreturn]] void isynt() { err_raise(err::ISYNT_4_10); }

// Scans a name of the formal list at text[i]: "%" or a letter, then letters
// and digits.  Returns the index after it.
size_t scan_formal(const char* text, size_t len, size_t i) {
    if (i >= len || !(is_letter(text[i]) || text[i] == '%')) isynt();
    ++i;
    while (i < len && (is_letter(text[i]) || is_digit(text[i]))) ++i;
    return i;
}

}  // namespace

size_t rtn_line::label_len() const {
    const void* paren = std::memchr(text, '(', lablen);
    return paren ? size_t(static_cast<const char*>(paren) - text) : lablen;
}

// ---- the state record ------------------------------------------------------------

rtn_state* rtn_st_of(job_rec* job) {
    if (job->rtnbuf) return job->rtnbuf;
    void* p = sysmem_alloc(job, sizeof(rtn_state));
    if (!p) err_raise(err::PGMOV_6_1, long(sizeof(rtn_state)));
    std::memset(p, 0, sizeof(rtn_state));
    static_cast<rtn_state*>(p)->run_key = kNoRunKey;
    job->rtnbuf = static_cast<rtn_state*>(p);
    return job->rtnbuf;
}


void rtn_state_free(job_rec* job) {
    rtn_state* s = job->rtnbuf;
    if (!s) return;
    for (rtn_line* l = s->head; l;) {
        rtn_line* n = l->next;
        line_free(job, l);
        l = n;
    }
    if (s->run_block) sysmem_free(job, s->run_block, s->run_size);
    if (s->adopt_slots) sysmem_free(job, s->adopt_slots, sizeof(void*) * s->adopt_room);
    for (auto& k : s->kept)
        if (k.slots) sysmem_free(job, k.slots, sizeof(void*) * k.room);
    label_memo_forget(s);
    sysmem_free(job, s, sizeof(rtn_state));
    job->rtnbuf = nullptr;
}

// ---- inserting -------------------------------------------------------------------

void rtn_insert(const char* text, size_t len) {
    rtn_state* s = rtn_st();
    if (s->desc.saveopt) err_raise(err::PROT_4_14);
    if (len == 0 || len > 0xFFFF) isynt();
    if (len > kLineMax && !(cur_job->jobopts & JO_LONG_LINES)) isynt();

    // Label: digits only when it starts with a digit, otherwise "%", "$"
    // or a letter followed by letters and digits.  Eight characters are kept.
    size_t i = 0;
    if (is_digit(text[0])) {
        while (i < len && is_digit(text[i])) ++i;
    } else if (is_letter(text[0]) || text[0] == '%' || text[0] == '$') {
        ++i;
        while (i < len && (is_letter(text[i]) || is_digit(text[i]))) ++i;
    }
    size_t keep = i < kRtnNameMax ? i : kRtnNameMax;

    // Formal list: names of at most eight characters each, rebuilt as stored.
    char formals[kLineMax + 1];
    size_t fl = 0;
    auto put = [&](const char* p, size_t n) {
        // The label and formal list share one length byte.
        if (keep + fl + n > 255) isynt();
        std::memcpy(formals + fl, p, n);
        fl += n;
    };
    if (i > 0 && i < len && text[i] == '(') {
        put("(", 1);
        ++i;
        if (i < len && text[i] == ')') {
            ++i;
        } else {
            for (;;) {
                size_t start = i;
                i = scan_formal(text, len, i);
                size_t n = i - start;
                put(text + start, n < kRtnNameMax ? n : kRtnNameMax);
                if (i >= len) isynt();
                if (text[i] == ')') {
                    ++i;
                    break;
                }
                if (text[i] != ',') isynt();
                put(",", 1);
                ++i;
            }
        }
        put(")", 1);
    }
    if (i >= len || !is_sep(text[i])) isynt();
    ++i;
    link_after_current(s, line_new(text, keep, formals, fl, text + i, len - i));
}

void rtn_append(const char* text, size_t len, uint8_t lablen) {
    rtn_state* s = rtn_st();
    if (lablen > len) lablen = uint8_t(len);
    if (len > 0xFFFF) err_raise(err::ISYNT_4_10);
    link_after_current(s, line_new(text, lablen, nullptr, 0, text + lablen, len - lablen));
}

// ---- deleting --------------------------------------------------------------------

void rtn_delete(bool all, rtn_line* from, rtn_line* to) {
    rtn_state* s = rtn_st();
    job_rec* job = cur_job;
    if (all) {
        for (rtn_line* l = s->head; l;) {
            rtn_line* n = l->next;
            line_free(job, l);
            l = n;
        }
        s->head = s->cur = nullptr;
        s->nlines = 0;
        s->desc.namelen = 0;
        std::memset(s->desc.name, 0, sizeof s->desc.name);
        s->desc.saveopt = 0;
        rtn_lines_changed(s);
        return;
    }
    rtn_line* first = from ? from->next : s->head;
    if (!first || !to) return;
    // Nothing is deleted unless the last line lies at or after the first.
    bool reached = false;
    for (rtn_line* l = first; l; l = l->next) {
        if (l == to) {
            reached = true;
            break;
        }
    }
    if (!reached) return;
    rtn_line* after = to->next;
    bool cur_gone = false;
    for (rtn_line* l = first; l != after;) {
        rtn_line* n = l->next;
        if (l == s->cur) cur_gone = true;
        line_free(job, l);
        --s->nlines;
        l = n;
    }
    if (from) from->next = after;
    else s->head = after;
    if (cur_gone) s->cur = from;
    rtn_lines_changed(s);
}

// ---- finding ---------------------------------------------------------------------

int rtn_find(const char* label, size_t llen, int offset, rtn_pos* out) {
    rtn_state* s = rtn_st();
    rtn_line* prev = nullptr;
    rtn_line* l = s->head;
    if (llen) {
        while (l && !(l->label_len() == llen && std::memcmp(l->text, label, llen) == 0)) {
            prev = l;
            l = l->next;
        }
        if (!l) return 1;
    }
    if (offset < 0) return 1;
    for (int k = 0; k < offset && l; ++k) {
        prev = l;
        l = l->next;
    }
    if (!l) return 1;
    out->prev = prev;
    out->line = l;
    return 0;
}

int rtn_locate(const char* label, size_t llen, int offset, rtn_pos* out) {
    if (rtn_find(label, llen, offset, out)) return 1;
    rtn_st()->cur = out->line;
    return 0;
}

rtn_line* rtn_line_at(int32_t index) {
    if (index < 0) return nullptr;
    rtn_line* l = rtn_st()->head;
    for (int32_t k = 0; k < index && l; ++k) l = l->next;
    return l;
}

int32_t rtn_line_index(const rtn_line* line) {
    int32_t k = 0;
    for (const rtn_line* l = rtn_st()->head; l; l = l->next, ++k)
        if (l == line) return k;
    return -1;
}

int rtn_position(rtn_pos* out, bool for_insert) {
    entryref er;
    entryref_parse(&er, false);
    if (er.form == 0) return 2;   // the empty second reference
    if (er.lablen == 0 && er.offset == -1 && for_insert) {
        out->prev = nullptr;
        out->line = nullptr;
        rtn_st()->cur = nullptr;
        return 0;
    }
    return rtn_locate(er.label, er.lablen, er.offset, out);
}

// ---- listing ---------------------------------------------------------------------

void rtn_list(rtn_line* from, rtn_line* to) {
    rtn_state* s = rtn_st();
    rtn_line* l = from ? from : s->head;
    while (l) {
        if (intr_pending.load(std::memory_order_acquire)) intr_raise();
        if (l->lablen) io_wtext(l->text, l->lablen);
        io_wtext("\t", 1);
        if (l->body_len()) io_wtext(l->body(), l->body_len());
        io_wnl();
        s->cur = l;
        if (l == to) break;
        l = l->next;
    }
    io_wnl();
}

// ---- editability -----------------------------------------------------------------

void rtn_editable(const lvframe* frame) {
    if (frame->state != FS_XECUTE) err_raise(err::CLOBR_4_8);
    for (const lvframe* f = frame; f; f = f->parent) {
        if (f->rtnframe == f && rtn_source(f) == XD_RTN_COMPILED) err_raise(err::CLOBR_4_8);
    }
}

void rtn_saveable(const lvframe* frame) {
    if (frame->state == FS_ROUTINE) err_raise(err::CLOBR_4_8);
}

// ---- ZLOAD from the device -------------------------------------------------------------

void rtn_load_device() {
    rtn_delete(true, nullptr, nullptr);
    // A line that cannot be inserted stops the insertion, but the rest of
    // the routine is still read up to its empty line, so that no line of it
    // is taken for a command of direct mode; the first error is raised then.
    bool failed = false;
    MError first{};
    for (;;) {
        if (intr_pending.load(std::memory_order_acquire)) intr_raise();
        StapMark mark;
        mval v;
        v.len = kReadPromptLine;
        io_read(&v, -1);
        if (v.type != MV_STR || v.len == 0) break;
        if (failed) continue;
        try {
            rtn_insert(v.str, v.len);
        } catch (const MError& e) {
            first = e;
            failed = true;
        }
    }
    if (failed) throw first;
}

// ---- stored source ----------------------------------------------------------------

uint16_t get_u16(const uint8_t* at, bool native) {
    return native ? uint16_t(at[0] | (at[1] << 8)) : uint16_t((at[0] << 8) | at[1]);
}

bool rtn_read_source(const uint8_t* data, const uint8_t* end, bool native, uint32_t* budget) {
    const uint8_t* p = data;
    while (*budget > 0 && p + 2 <= end) {
        uint16_t n = get_u16(p, native);
        if (n == 0xFFFF) return true;
        if (n & 0x8000) {
            // A run of lines whose text was not kept.
            uint32_t count = uint16_t(~n);
            if (count > *budget) count = *budget;
            for (uint32_t k = 0; k < count; ++k) rtn_append("", 0, 0);
            *budget -= count;
            p += 2;
            continue;
        }
        if (p + 3 + n > end) err_raise(err::PLDER_6_7);   // a record cut by the block's end: damaged
        rtn_append(reinterpret_cast<const char*>(p + 3), n, p[2]);
        --*budget;
        p += (size_t(n) + 4) & ~size_t(1);
    }
    return p + 2 <= end && get_u16(p, native) == 0xFFFF;
}

}  // namespace zvk

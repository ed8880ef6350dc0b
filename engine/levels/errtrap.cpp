// Error processing: records, texts, $ECODE, traps, unwinding and the
// direct-mode display.
#include "engine/levels/levels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "devices/io.h"
#include "engine/commands/commands.h"
#include "engine/compiler/compiler.h"
#include "base/errnames.h"
#include "base/evring.h"
#include "engine/vm/vm.h"
#include "engine/routines/routine.h"
#include "engine/job/job.h"
#include "base/memory.h"
#include "engine/job/jobs.h"
#include "base/stringstack.h"
#include "platform/host_memory.h"

namespace zvk {


namespace {

// Records in the partition heap start 8 bytes into their block: the heap
// keeps the block's size in its first 16 bits and our records hold
// pointers.
constexpr size_t kHead = 8;

// Returns a zeroed record kHead bytes into a new heap block, with the whole block size, head
// included, in *got. When no block is to be had and the allocator returns null, the result is null
// and *got keeps the caller's value.
template <typename T>
T* heap_new(size_t bytes, size_t* got, bool raise) {
    size_t total = kHead + bytes;
    void* block = raise ? part_alloc(total) : part_alloc(total, cur_job);
    if (!block) return nullptr;
    *got = total;
    std::memset(static_cast<char*>(block) + kHead, 0, bytes);
    return reinterpret_cast<T*>(static_cast<char*>(block) + kHead);
}

// total must be the size of the whole block, as heap_new gave it in *got or block_size_of reads
// it, not the size of the record alone. A null record is ignored.
void heap_free(void* rec, size_t total) {
    if (!rec) return;
    part_free(static_cast<char*>(rec) - kHead, total, cur_job);
}

// Reads the size the heap keeps in the block's first 16 bits, so rec must come from heap_new. The
// fixed entries of this file have no such head.
size_t block_size_of(const void* rec) {
    uint16_t n;
    std::memcpy(&n, static_cast<const char*>(rec) - kHead, 2);
    return n;
}

// ---- the error record ------------------------------------------------------------

err_rec* rec() { return cur_job ? reinterpret_cast<err_rec*>(cur_job->err) : nullptr; }

// ---- $ZE ----------------------------------------------------------------------------

char* ze_area() { return cur_job ? cur_job->errtext : nullptr; }

// Layout of the area: a 16-bit length, the letter Z, the text, one space. For "<UNDEF>" the length
// is 7, Z is at byte 2, the text at 3 to 9 and the space at 10. The length counts neither the Z
// nor the space. Longer text is cut to kZeMax.
void ze_store(const char* text, size_t n) {
    char* a = ze_area();
    if (!a) return;
    if (n > kZeMax) n = kZeMax;
    uint16_t len = uint16_t(n);
    std::memcpy(a, &len, 2);
    a[2] = 'Z';
    // memmove, because the text may lie in this same area.
    if (n) std::memmove(a + 3, text, n);
    a[3 + n] = ' ';
}

// ---- $ECODE lists -------------------------------------------------------------------

// The fixed entry that ends a list whose entries could not be allocated
// (not allocated itself: flag 0).
ecode_ent* pgmov_entry() {
    // One static entry serves all lists. It is linked only as the last one, with next null, so
    // several lists can end in it at the same time.
    alignas(ecode_ent) static char store[offsetof(ecode_ent, text) + 8];
    ecode_ent* e = reinterpret_cast<ecode_ent*>(store);
    e->len = 8;
    e->flag = 0;
    std::memcpy(e->text, "Z<PGMOV>", 8);
    return e;
}

size_t ecode_bytes(size_t len) { return offsetof(ecode_ent, text) + len; }

bool list_has(const ecode_ent* head, const char* text, size_t len) {
    for (const ecode_ent* e = head; e; e = e->next)
        if (e->len == len && std::memcmp(e->text, text, len) == 0) return true;
    return false;
}

// Counts each entry with the comma that follows it, but not the comma that opens the value: M6 and
// Z<UNDEF> give 3 + 9 = 12.
size_t list_total(const ecode_ent* head) {
    size_t t = 0;
    for (const ecode_ent* e = head; e; e = e->next) t += size_t(e->len) + 1;
    return t;
}

void list_free(ecode_ent* head) {
    while (head) {
        ecode_ent* next = head->next;
        // Only entries with flag 1 came from the heap; the fixed Z<PGMOV> entry is just dropped
        // from the list.
        if (head->flag & 1) heap_free(head, block_size_of(head));
        head = next;
    }
}

// Adds an entry to a list (newest first) unless it is there already or
// would pass the size limit.  When no entry can be had the fixed Z<PGMOV>
// entry is linked at the end, after which nothing more is added.
void list_add(ecode_ent** head, const char* text, size_t len, size_t limit) {
    // An empty entry has no meaning here, and the length field has 16 bits.
    if (len == 0 || len > 0xFFFF) return;
    if (list_has(*head, text, len)) return;
    ecode_ent* pgmov = pgmov_entry();
    if (list_has(*head, pgmov->text, pgmov->len)) return;
    // Staying strictly below the limit leaves one byte for the opening comma, so the finished
    // value is at most limit bytes long.
    if (len + 1 + list_total(*head) >= limit) return;
    size_t got = 0;
    ecode_ent* e = heap_new<ecode_ent>(ecode_bytes(len), &got, false);
    if (!e) {
        ecode_ent** tail = head;
        while (*tail) tail = &(*tail)->next;
        // The shared entry goes at the tail, as the oldest, and its next is cleared first so that
        // the list ends there.
        pgmov->next = nullptr;
        *tail = pgmov;
        return;
    }
    e->len = uint16_t(len);
    e->flag = 1;
    std::memcpy(e->text, text, len);
    e->next = *head;
    *head = e;
}

// "," + entries oldest first, each followed by ","; empty for no entries.
void list_value(const ecode_ent* head, mval* out) {
    if (!head) {
        out->set_str(stap, 0, 0);
        return;
    }
    size_t total = 1 + list_total(head);
    // The value is built on the string stack and lasts only until the caller gives that part of
    // the stack back.
    char* buf = stap_push(total);
    // Newest first in the list, newest last in the value: fill from the end.
    size_t end = total;
    // For the list Z<UNDEF>, M6 the total is 13: a comma goes to 12, Z<UNDEF> to 4 to 11, a comma
    // to 3 and M6 to 1 and 2. Byte 0 is left for the opening comma, giving ",M6,Z<UNDEF>,".
    for (const ecode_ent* e = head; e; e = e->next) {
        buf[--end] = ',';
        end -= e->len;
        std::memcpy(buf + end, e->text, e->len);
    }
    buf[0] = ',';
    out->set_str(buf, uint16_t(total > 0xFFFF ? 0xFFFF : total), 0);
}

// Returned by reference, so that callers can both walk the list and replace its head.
ecode_ent*& ecode_head() { return cur_job->ecodes; }

// ---- per-level records -------------------------------------------------------------------

// Stands in for a level whose record could not be allocated; never freed.
lv_errrec fixed_errrec;

// Null for empty text or when the heap is full; *size is written only on success. Callers set
// their length to 0 on null, so a failed copy costs the text but not the error processing.
char* heap_copy(const char* text, size_t n, uint16_t* size) {
    if (n == 0) return nullptr;
    size_t got = 0;
    char* p = heap_new<char>(n, &got, false);
    if (!p) return nullptr;
    std::memcpy(p, text, n);
    *size = uint16_t(got);
    return p;
}

// Gives the level's error record, making it on first use. The result is not null: without heap
// space the level gets the cleared fixed_errrec, which carries no place and no source.
lv_errrec* frame_errrec(lvframe* f) {
    if (f->errrec) return f->errrec;
    size_t got = 0;
    lv_errrec* r = heap_new<lv_errrec>(sizeof(lv_errrec), &got, false);
    if (!r) {
        std::memset(&fixed_errrec, 0, sizeof fixed_errrec);
        f->errrec = &fixed_errrec;
        return f->errrec;
    }
    // The place and the source line are copied now, because the frame moves on to other lines once
    // a trap runs in it.
    r->flags = LE_ALLOCATED | (f->state == FS_XECUTE ? LE_XECUTE : LE_ROUTINE);
    r->lineno = f->lineno;
    r->rtnloc[0] = f->rtnloc[0];
    r->rtnloc[1] = f->rtnloc[1];
    char place[64];
    size_t pn = err_place(f, place, sizeof place);
    r->place = heap_copy(place, pn, &r->placesize);
    r->placelen = r->place ? uint16_t(pn) : 0;
    if (f->src && f->srclen) {
        r->source = heap_copy(f->src, f->srclen, &r->srcsize);
        r->srclen = r->source ? f->srclen : 0;
    } else {
        // The line text is needed on the string stack only until heap_copy has taken it; the mark
        // then gives the space back.
        StapMark mark;
        mval text;
        text.set_str(nullptr, 0);
        frame_line_text(&text, f, FLT_WHOLE);   // a routine line, as $TEXT gives it
        if (text.type == MV_STR && text.len) {
            r->source = heap_copy(text.str, text.len, &r->srcsize);
            r->srclen = r->source ? text.len : 0;
        }
    }
    f->errrec = r;
    return r;
}

// ---- $ETRAP and $ZTRAP ----------------------------------------------------------------

etrap_text* etrap_rec() { return cur_job ? cur_job->etrap : nullptr; }

ztrap_ent*& ztrap_head() { return cur_job->ztraps; }

void ztrap_free(ztrap_ent* z) { heap_free(z, block_size_of(z)); }

// ---- clean-up chain ---------------------------------------------------------------------

cln_frame*& cln_head() { return cur_job->cleanup; }

// ---- output of the display -----------------------------------------------------------

void show(const char* text, size_t n) {
    // A device error is swallowed here, since the display runs in the middle of error processing
    // and must not start another error.
    try {
        io_wtext(text, n);
    } catch (const MError&) {
    }
}
void show_nl() {
    try {
        io_wnl();
    } catch (const MError&) {
    }
}

// Tests the recorded error rather than a thrown one, so err_unwind can ask without being handed
// the exception.
bool is_err(int cls, int code) {
    const err_rec* r = rec();
    return r && r->cls == cls && r->code == code;
}

// The Z entry of the current $ZE text ("Z" + text).
const char* ze_entry(size_t* n) {
    // ze_store keeps a Z directly before the text, so the $ECODE entry is read in place: "<UNDEF>"
    // of length 7 gives the 8 bytes "Z<UNDEF>". The pointer shows new text after the next
    // ze_store. A current job is required.
    char* a = ze_area();
    uint16_t len;
    std::memcpy(&len, a, 2);
    *n = size_t(len) + 1;
    return a + 2;
}

// Pops the current frame after its level was left by an error.
void frame_pop(lvframe* f) {
    job_rec* j = cur_job;
    // The saves must be dealt with while f is still the current frame, before its stack space and
    // its place in the chain are given up.
    if (f->nfswaps) {
        // A level left without its restore (error processing that failed):
        // its saves go back now, or are dropped.
        try {
            lvl_restore();
        } catch (...) {
        }
        // Whatever the restore left behind is released here, or it would stay allocated with no
        // frame to own it.
        if (f->nfswaps) lvl_frame_swaps_free(j, f);
    }
    dbg_quit_check(f->level);
    tp_frame_left(f);
    // Everything the level pushed goes at once, and the level base falls back to the same point.
    stap = stap_level_base = f->savedbase;
    if (f->et_pcode) {
        heap_free(f->et_pcode, f->et_size);
        f->et_pcode = nullptr;
    }
    j->curframe = f->parent;
    // The counters stop at 0, because error processing also sets dstack to 0 by itself.
    if (j->dstack > 0) --j->dstack;
    if (j->estack > 0) --j->estack;
    // The popped level's compiled names and slots lie on the string stack
    // just given back: the level saves restored next must see the caller's.
    if (j->curframe) frame_tables_current(j->curframe);
}

}  // namespace

// ---- clean-up chain ------------------------------------------------------------------

void cln_push(cln_frame* c, void (*action)(cln_frame*)) {
    // The entry belongs to the frame current at this moment, and cln_run matches on that frame.
    // The chain links the caller's own object, so it must be popped before that object goes out of
    // scope.
    c->owner = cur_job->curframe;
    c->action = action;
    c->next = cln_head();
    cln_head() = c;
}

void cln_pop(cln_frame* c) {
    if (!cur_job) return;
    // The whole chain is searched, and an entry that is not found is no error: cln_run may have
    // unlinked it already.
    for (cln_frame** p = &cln_head(); *p; p = &(*p)->next) {
        if (*p == c) {
            *p = c->next;
            c->next = nullptr;
            return;
        }
    }
}

// Runs the owner's entries, newest first, and stops at the first entry of another frame.
void cln_run(lvframe* owner) {
    if (!cur_job) return;
    cln_frame*& head = cln_head();
    while (head && head->owner == owner) {
        // Unlinked before its action is called, because an action may throw, as those of
        // xe_domumps do. The chain is then already correct and the entry cannot run twice.
        cln_frame* c = head;
        head = c->next;
        c->next = nullptr;
        if (c->action) c->action(c);
    }
}

// The number of exceptions in flight is kept, so that the destructor can tell a new one from one
// that was already unwinding when the scope was opened.
CleanupScope::CleanupScope(void (*action)(cln_frame*)) : exceptions_(std::uncaught_exceptions()) {
    cln_push(&entry, action);
}

CleanupScope::~CleanupScope() {
    bool linked = false;
    if (cur_job)
        for (cln_frame* c = cln_head(); c; c = c->next)
            if (c == &entry) linked = true;
    if (!linked) return;   // the error path already ran it
    cln_pop(&entry);
    // On a normal exit the entry is only unlinked. The action runs when the scope is left by an
    // exception and the error path has not yet run it.
    if (std::uncaught_exceptions() > exceptions_ && entry.action) entry.action(&entry);
}

// ---- $ZE -------------------------------------------------------------------------------

void ze_append(bool keep, const char* text, size_t len) {
    // With keep false the text replaces the old one. With keep true it is added up to kZeAppendMax
    // and the rest is cut; old text already past that limit stays but takes nothing more.
    char* a = ze_area();
    if (!a) return;
    uint16_t cur = 0;
    if (keep) std::memcpy(&cur, a, 2);
    size_t room = cur < kZeAppendMax ? kZeAppendMax - cur : 0;
    if (len > room) len = room;
    // Joined in a local buffer first, so that text may itself point into the $ZE area.
    char buf[kZeMax];
    std::memcpy(buf, a + 3, cur);
    std::memcpy(buf + cur, text, len);
    ze_store(buf, cur + len);
}

size_t ze_length() {
    char* a = ze_area();
    if (!a) return 0;
    uint16_t len;
    std::memcpy(&len, a, 2);
    return len;
}

const char* ze_text() {
    char* a = ze_area();
    return a ? a + 3 : "";
}

void ze_get(mval* out) {
    out->set_str(const_cast<char*>(ze_text()), uint16_t(ze_length()), MF_STORE_DATA);
}

void ze_clear_unless_error() {
    // Error texts begin with '<' and stay; any other text, such as "abc", is removed.
    if (ze_length() && ze_text()[0] != '<') ze_store("", 0);
}

// ---- the error record and texts -----------------------------------------------------

void err_record(int cls, int code, const char* extra, size_t extralen) {
    err_rec* r = rec();
    if (!r) return;
    r->cls = cls;
    r->code = code;
    // Marks the error as not yet entered in $ZE and $ECODE. process sets the flag once it has done
    // so, and xe_domumps reports the error itself when the flag is still clear.
    r->flags = uint8_t(r->flags & ~ER_REPORTED);
    if (extralen > kExtraMax) extralen = kExtraMax;
    r->extralen = uint8_t(extralen);
    if (extralen) std::memcpy(r->extratext, extra, extralen);
    // The numeric form takes the leading number of the extra text: "12" gives 12, "12,A" gives 12
    // and "A" gives 0. The copy is needed because extratext has no closing zero.
    char num[kExtraMax + 1];
    std::memcpy(num, r->extratext, extralen);
    num[extralen] = 0;
    r->extra = extralen ? int32_t(std::strtol(num, nullptr, 10)) : 0;
}

size_t err_place(const lvframe* f, char* out, size_t cap) {
    size_t n = 0;
    auto put = [&](const char* s, size_t k) {
        for (size_t i = 0; i < k && n + 1 < cap; ++i) out[n++] = s[i];
    };
    if (!f) {
        if (cap) out[0] = 0;
        return 0;
    }
    if (f->state == FS_XECUTE) {
        // Written once however many XECUTE levels are nested; the place then comes from the
        // nearest frame below them that is not an XECUTE.
        put("*XECUTE*", 8);
        while (f && f->state == FS_XECUTE) f = f->parent;
        if (!f) {
            out[n] = 0;
            return n;
        }
    }
    char label[9] = {0};
    // lineno counts from 1, so the offset starts as the distance from the first line; frame_label
    // may then change it to count from the label it finds.
    int offset = f->lineno > 0 ? f->lineno - 1 : 0;
    size_t ll = frame_label(f, label, &offset);
    if (ll > 8) ll = 8;
    // A label with formal parameters is cut at the bracket: "LAB(X" becomes "LAB". Setting ll to i
    // also ends the loop.
    for (size_t i = 0; i < ll; ++i)
        if (label[i] == '(') ll = i;
    put(label, ll);
    if (offset != 0) {
        char num[16];
        int k = std::snprintf(num, sizeof num, "+%d", offset);
        put(num, size_t(k));
    }
    size_t rl = strnlen(f->rtnname, sizeof f->rtnname - 1);
    if (rl) {
        put("^", 1);
        put(f->rtnname, rl);
    }
    out[n] = 0;
    return n;
}

// Builds the text from the recorded error and the current frame, so it must run after err_record
// and before any level is popped, or the place would be that of an outer level.
void err_text() {
    err_rec* r = rec();
    if (!r || !ze_area()) return;
    char place[64];
    err_place(cur_job->curframe, place, sizeof place);
    char extra[kExtraMax + 1];
    std::memcpy(extra, r->extratext, r->extralen);
    extra[r->extralen] = 0;
    char text[160];
    size_t n;
    if (r->cls == 6 && r->code == 17) {
        // ZTRAP: its own text stays; the place and the codes are added.
        size_t have = ze_length();
        std::memcpy(text, ze_text(), have);
        // With "<X>" as its own text and the place A^B the result is "<X>A^B:::6:17:".
        int k = std::snprintf(text + have, sizeof text - have, "%s:::%d:%d:", place, r->cls, r->code);
        n = have + size_t(k > 0 ? k : 0);
    } else {
        // Under the debugger the text tells the source command and its
        // argument where the error happened.
        char cmd[8] = "", arg[8] = "";
        if (dbg_present() && cur_job->curframe) dbg_position_numbers(cur_job->curframe, cmd, arg);
        n = err_format(text, sizeof text, r->cls, r->code, extra, r->extralen != 0, place, cmd, arg);
    }
    if (n > kZeMax) n = kZeMax;
    ze_store(text, n);
}

void err_ansi(int cls, int code) {
    err_info info = err_lookup(cls, code);
    // Errors without a standard M code add nothing. Otherwise the code, such as M6, goes into the
    // level's list and the job's list.
    if (!info.ansi) return;
    char text[8];
    int n = std::snprintf(text, sizeof text, "M%d", info.ansi);
    if (cur_job->curframe) stack_ecode_add(cur_job->curframe, text, size_t(n));
    ecode_add(text, size_t(n));
}

// ---- $ECODE ---------------------------------------------------------------------------

void ecode_add(const char* text, size_t len) {
    if (!cur_job) return;
    // Empty text clears $ECODE. The head is detached before the entries are freed, and the use
    // count of $ETRAP starts again, so err_unwind counts only errors since the last clearing.
    if (len == 0) {
        ecode_ent* head = ecode_head();
        ecode_head() = nullptr;
        list_free(head);
        if (etrap_text* et = etrap_rec()) et->usecount = 0;
        return;
    }
    list_add(&ecode_head(), text, len, kEcodeMax);
}

void ecode_get(mval* out) { list_value(cur_job ? ecode_head() : nullptr, out); }

bool ecode_empty() { return !cur_job || ecode_head() == nullptr; }

void stack_ecode_add(lvframe* f, const char* text, size_t len) {
    if (!f) return;
    if (len == 0) {
        frame_errrec_free(f);
        return;
    }
    lv_errrec* r = frame_errrec(f);
    // With maxstr of 4 or less the limit is 0, and list_add then accepts nothing.
    size_t limit = cur_job->maxstr > 4 ? cur_job->maxstr - 4 : 0;
    list_add(&r->entries, text, len, limit);
}

void frame_errrec_free(lvframe* f) {
    lv_errrec* r = f->errrec;
    if (!r) return;
    // Detached first, so the frame does not point to a record being freed.
    f->errrec = nullptr;
    list_free(r->entries);
    if (r == &fixed_errrec) {
        std::memset(&fixed_errrec, 0, sizeof fixed_errrec);
        return;
    }
    if (r->place) heap_free(r->place, r->placesize);
    if (r->source) heap_free(r->source, r->srcsize);
    if (r->trapsrc) heap_free(r->trapsrc, r->trapsize);
    heap_free(r, block_size_of(r));
}

// ---- $ETRAP -----------------------------------------------------------------------------

bool etrap_is_set() { return etrap_rec() != nullptr; }

void etrap_set(const char* text, size_t len) {
    job_rec* j = cur_job;
    if (!j) return;
    // While the job halts or drops its traps, setting $ETRAP works as clearing it.
    if ((j->errstate & ES_HALTING) || (j->flags & JF_DROP_TRAPS)) len = 0;
    etrap_text* old = etrap_rec();
    if (len == 0) {
        j->etrap = nullptr;
        if (old) heap_free(old, block_size_of(old));
        return;
    }
    if (len > 0xFFFF) len = 0xFFFF;
    size_t got = 0;
    // Allocated and filled before the old record is freed. If the allocation raises an error the
    // old trap stays in force, and text may point into the old record.
    etrap_text* et = heap_new<etrap_text>(offsetof(etrap_text, text) + len, &got, true);
    et->len = uint16_t(len);
    et->usecount = 0;
    std::memcpy(et->text, text, len);
    j->etrap = et;
    if (old) heap_free(old, block_size_of(old));
    // $ETRAP and a $ZTRAP entry of the same level do not stand together.
    if (j->curframe) ztrap_set(j->curframe, nullptr, 0);
}

// The copy belongs to the caller, who must pass it to etrap_discard or etrap_adopt. Its use count
// starts at 0.
etrap_text* etrap_copy() {
    etrap_text* et = etrap_rec();
    if (!et) return nullptr;
    size_t got = 0;
    etrap_text* kept = heap_new<etrap_text>(offsetof(etrap_text, text) + et->len, &got, true);
    kept->len = et->len;
    kept->usecount = 0;
    std::memcpy(kept->text, et->text, et->len);
    return kept;
}

void etrap_discard(etrap_text* kept) {
    if (kept) heap_free(kept, block_size_of(kept));
}

// Takes over kept on every path, so the caller must not use or free it afterwards. Null clears
// $ETRAP and leaves the $ZTRAP entries alone.
void etrap_adopt(etrap_text* kept) {
    job_rec* j = cur_job;
    if (!j) return etrap_discard(kept);
    if (kept && ((j->errstate & ES_HALTING) || (j->flags & JF_DROP_TRAPS))) {
        etrap_discard(kept);
        kept = nullptr;
    }
    etrap_text* old = etrap_rec();
    j->etrap = kept;
    etrap_discard(old);
    if (kept) {
        kept->usecount = 0;
        if (j->curframe) ztrap_set(j->curframe, nullptr, 0);
    }
}

void etrap_get(mval* out) {
    etrap_text* et = etrap_rec();
    if (!et) return out->set_str(stap, 0, 0);
    out->set_str(et->text, et->len, MF_STORE_DATA);
}

// ---- $ZTRAP -----------------------------------------------------------------------------

ztrap_ent* ztrap_newest() { return cur_job ? ztrap_head() : nullptr; }

// Keeps at most one entry per frame. A null frame removes all entries, empty text removes the
// frame's own, and other text replaces that entry or becomes the newest in the list.
void ztrap_set(lvframe* f, const char* text, size_t len) {
    job_rec* j = cur_job;
    if (!j) return;
    ztrap_ent*& head = ztrap_head();
    if (!f) {
        while (head) {
            ztrap_ent* z = head;
            head = z->next;
            ztrap_free(z);
        }
        return;
    }
    // at is the link that holds the frame's entry, or the null link at the end of the list.
    // Removal and replacement work through it without a special case for the head.
    ztrap_ent** at = &head;
    while (*at && (*at)->owner != f) at = &(*at)->next;
    if (len == 0) {
        if (*at) {
            ztrap_ent* z = *at;
            *at = z->next;
            ztrap_free(z);
        }
        return;
    }
    if (j->flags & JF_DROP_TRAPS) {
        // Only the one entry is kept.
        for (ztrap_ent** p = &head; *p;) {
            if ((*p)->owner != f) {
                ztrap_ent* z = *p;
                *p = z->next;
                ztrap_free(z);
            } else {
                p = &(*p)->next;
            }
        }
        // Searched again, because the link found before may have been inside an entry just freed.
        at = &head;
        while (*at && (*at)->owner != f) at = &(*at)->next;
    }
    // Leaves room for the two characters put in front: 0xFFF0 + 2 still fits the 16-bit length.
    if (len > 0xFFF0) len = 0xFFF0;
    size_t got = 0;
    ztrap_ent* z = heap_new<ztrap_ent>(offsetof(ztrap_ent, text) + 2 + len, &got, true);
    z->owner = f;
    level_rare_at(j, f->level);
    z->len = uint16_t(len + 2);
    // The text is a transfer target, so it is stored as a GOTO command: "^%ET" becomes "g ^%ET",
    // which trap_enter compiles as it stands. ztrap_get skips these two characters.
    z->text[0] = 'g';
    z->text[1] = ' ';
    std::memcpy(z->text + 2, text, len);
    if (*at) {
        // Replaced in place: the entry keeps its position in the list.
        ztrap_ent* old = *at;
        z->next = old->next;
        *at = z;
        ztrap_free(old);
    } else {
        z->next = head;
        head = z;
    }
}

void ztrap_get(mval* out) {
    ztrap_ent* z = ztrap_newest();
    if (!z) return out->set_str(stap, 0, 0);
    out->set_str(z->text + 2, uint16_t(z->len - 2), MF_STORE_DATA);
}

// ---- error reference ----------------------------------------------------------------------

void errref_set(const char* text, size_t len) {
    job_rec* j = cur_job;
    if (!j) return;
    if (j->errref) {
        heap_free(j->errref, block_size_of(j->errref));
        j->errref = nullptr;
    }
    if (len == 0) return;
    if (len > 0xFFFF) len = 0xFFFF;
    size_t got = 0;
    char* p = heap_new<char>(2 + len, &got, false);
    if (!p) return;
    uint16_t n = uint16_t(len);
    std::memcpy(p, &n, 2);
    std::memcpy(p + 2, text, len);
    j->errref = p;
}

void errref_get(mval* out) {
    const char* p = cur_job ? cur_job->errref : nullptr;
    if (!p) return out->set_str(stap, 0, 0);
    uint16_t n;
    std::memcpy(&n, p, 2);
    // Copied to the string stack, so the value survives a later errref_set that frees the stored
    // text.
    char* copy = stap_push(n);
    std::memcpy(copy, p + 2, n);
    out->set_str(copy, n, 0);
}

void err_gui_break(long extra) { err_raise(err::BKERR_6_2, extra); }
void err_estop(long extra) { err_raise(err::BKERR_6_34, extra); }

// Raises an error unless the n bytes at p can be read. With n of 0 the pointer is not looked at,
// and ES_VIEW_NOPROBE turns the test off.
void mem_probe(const void* p, size_t n) {
    if (cur_job && (cur_job->errstate & ES_VIEW_NOPROBE)) return;
    if (n == 0) return;
    if (!host_readable(p, n)) err_raise(err::MXMEM_5_6);
}

// ---- unwinding ------------------------------------------------------------------------------

err_outcome err_unwind(bool display) {
    // Leaves levels from the current one outwards until one has a trap or a catch, and returns
    // that frame as the current one. If none has, it ends at the handling frame with RS_HANDLING.
    // A clean-up action may throw, and then it does not return at all.
    job_rec* j = cur_job;
    if (etrap_text* et = etrap_rec()) {
        // Stops a trap that keeps failing: five unwindings raise the count to 5, and the sixth
        // removes $ETRAP unless $ECODE was cleared in between.
        if (et->usecount >= 5) etrap_set(nullptr, 0);
        else ++et->usecount;
    }
    bool saved_trap = lvl_saved_etrap();
    // The error is shown only in direct mode and only when no trap, current or saved by a level,
    // could still take it.
    bool show_it = display && (j->flags & JF_DIRECT) && !ztrap_newest() && !etrap_is_set() && !saved_trap;
    if (show_it) {
        // The error goes back to direct mode, which reads and writes on the
        // principal device: the text goes there too, never into a file or
        // buffer the program was writing.
        try {
            (void)io_use(0, 1, 0);
        } catch (const MError&) {
        }
        show_nl();
        show(ze_text(), ze_length());
    }
    // ESTOP, and a HALT passed to a caller: no trap runs on the way.
    bool estop = is_err(6, 34) || is_err(6, 2);
    for (lvframe* f = j->curframe; f;) {
        // The frame's clean-up entries run before its traps are looked at, so an entry that throws
        // ends the walk here.
        cln_run(f);
        if (!estop) {
            // Asked again for every frame, since lvl_restore below can change which $ETRAP is in
            // force.
            if (etrap_is_set()) {
                size_t n;
                const char* z = ze_entry(&n);
                // $ECODE and the level's own list must not be empty when the trap starts, so the
                // $ZE entry is added where nothing was recorded.
                if (ecode_empty()) ecode_add(z, n);
                if (!f->errrec || !f->errrec->entries) stack_ecode_add(f, z, n);
                // The job's link may be another routine's even where the
                // error started at this frame's routine: a call that linked
                // its routine and then found no such label or line there.
                // The re-link does nothing when the link is this frame's.
                rtn_relink_resumed(f);
                return {f, RS_TRAP};
            }
            ztrap_ent* z = ztrap_newest();
            // Only the newest entry is compared. Entries of inner frames were removed when those
            // frames were left.
            if (z && z->owner == f) {
                rtn_relink_resumed(f);
                frame_errrec_free(f);
                return {f, RS_TRAP};
            }
        }
        // Tested after the traps but also for ESTOP and HALT, so a catching frame stops those too.
        // The frame is left whole for the catcher.
        if (f->catchflags & FC_CATCH) return {f, RS_CATCH};
        // One line per level that the error leaves.
        if (show_it && f != j->handframe) {
            char line[160];
            char place[64];
            err_place(f, place, sizeof place);
            // Numbers below 10 get a leading space to line up: level 3 at A+1^B gives " 3) A+1^B
            // ".
            int k = std::snprintf(line, sizeof line, "%s%d) %s ", j->dstack < 10 ? " " : "", j->dstack, place);
            show_nl();
            show(line, size_t(k > 0 ? k : 0));
            if (f->src) {
                show(f->src, f->srclen);
            } else {
                StapMark mark;
                mval text;
                text.set_str(nullptr, 0);
                frame_line_text(&text, f, 0);
                if (text.type == MV_STR && text.len) show(text.str, text.len);
            }
        }
        // Done while f is still current, because the saved values belong to this level.
        lvl_restore();
        ztrap_set(f, nullptr, 0);
        frame_errrec_free(f);
        // The handling frame loses its saves, traps and error record but is not popped; the job
        // goes on in it.
        if (f == j->handframe) break;
        frame_pop(f);
        f = j->curframe;
    }
    if (show_it) {
        show_nl();
        show(ze_text(), ze_length());
        show(" ", 1);
        const lvframe* h = j->handframe;
        if (h && h->src) show(h->src, h->srclen);
    }
    return {j->handframe, RS_HANDLING};
}

// ---- err_process -----------------------------------------------------------------------------

namespace {

err_outcome process(const MError& e) {
    job_rec* j = cur_job;
    // The flags as they were before this error tell below whether it arose while another was being
    // processed.
    uint16_t old = j->errstate;
    j->errstate = uint16_t(j->errstate & ~ES_BYTE_SWAP);
    lvframe* cf = j->curframe;
    // Noted before the code below can create a record: a record that exists already means this
    // level has had an earlier error.
    bool had_info = cf && cf->errrec;

    if (!e.is(err::BKERR_6_2) && !e.is(err::ZQUIT_6_15) && !e.is(err::BKERR_6_34)) {
        ev_note(EV_ERROR, j->jobno, uint32_t(e.cls), uint32_t(e.code), uint32_t(j->dstack),
                cf ? uint32_t(cf->lineno) : 0);
    }
    // Must come before cln_run: a clean-up action may throw past this function, and xe_domumps
    // then reads the error from this record.
    err_record(e.cls, e.code, e.has_extra ? e.extra.data() : nullptr, e.has_extra ? e.extra.size() : 0);
    cln_run(cf);
    if (old & ES_SHELL_CALL) {
        if (!(e.is(err::INRPT_6_0)))
            j->errstate = uint16_t(j->errstate & ~(ES_SHELL_MODE | ES_SHELL_CALL));
    }
    j->errstate = uint16_t(j->errstate & ~ES_MNEM);
    intr_drop();

    bool nested = (old & ES_IN_ERROR) != 0;
    j->errstate |= ES_IN_ERROR;
    if (intr_principal_lost()) {
        // The terminal has gone (a hang-up or a request to end the
        // process): the job ends in order, whatever traps are set, so that
        // a trap that catches this or any later error cannot keep it alive.
        gvn_db_release(nested);
        return {j->handframe, RS_HALT};
    }
    // Losing the principal device halts the job at once in a nested error. Otherwise the traps get
    // their chance first, and the halt follows at the end if none takes it.
    bool principal_gone = e.is(err::DSCON_6_12) && j->curdev == j->prindev;
    if (nested) {
        if (principal_gone) return {j->handframe, RS_HALT};
        gvn_db_release(true);
    } else {
        gvn_db_release(false);
    }

    if (e.is(err::BKERR_6_2)) {
        j->errstate = uint16_t(j->errstate & ~ES_IN_ERROR);
        // Code run for another party by xe_domumps_naked_stays: the levels
        // end without their traps down to that call, whose clean-up entry
        // passes the HALT to its caller (err_unwind does not return then).
        if (halt_returns_to_caller()) err_unwind(false);
        return {j->handframe, RS_HALT};
    }
    bool texts = true;
    bool unwound = false;
    if (e.is(err::ZQUIT_6_15)) {
        long extra = e.has_extra ? std::strtol(e.extra.c_str(), nullptr, 10) : 0;
        // With 0 the error already in $ECODE or $ZE is passed on under its own texts. Any other
        // number leaves the levels without writing new texts.
        if (extra == 0) {
            if (!ecode_empty() || ze_length()) texts = false;
        } else {
            err_outcome o = err_unwind(false);
            if (o.status != RS_HANDLING) return o;
            unwound = true;
        }
    } else if (e.is(err::BKERR_6_34)) {
        // err_unwind sees from the record that this is ESTOP and passes over the traps.
        err_outcome o = err_unwind(false);
        if (o.status != RS_HANDLING) return o;
        unwound = true;
    }

    if (!unwound) {
        if (texts) {
            // The order fixes the order in $ECODE: the M code first, then the Z entry built from
            // the text that err_text has just stored.
            err_ansi(e.cls, e.code);
            err_text();
            // This error adds no Z entry here; err_unwind still adds one if $ECODE is empty when a
            // trap is found.
            if (!(e.is(err::ECODE_6_27))) {
                // Tells trap_enter that the level failed again after an earlier error, so that it
                // leaves the level instead of running $ETRAP there once more.
                if (had_info && cf->errrec) cf->errrec->flags |= LE_TRAPPED;
                size_t n;
                const char* z = ze_entry(&n);
                if (!nested && cf) stack_ecode_add(cf, z, n);
                ecode_add(z, n);
            }
            if (err_rec* r = rec()) r->flags |= ER_REPORTED;
            // The debugger may stop here, with $ZE telling the error; the
            // dialogue's own errors are not nested in this one.
            if (!nested && !e.is(err::DSCON_6_12) && !e.is(err::STKOV_6_6) && dbg_present()) {
                // Lowered only for the dialogue and raised again afterwards, so that the unwinding
                // below goes on as part of this error.
                j->errstate = uint16_t(j->errstate & ~ES_IN_ERROR);
                dbg_error_break(e.cls, e.code);
                j->errstate |= ES_IN_ERROR;
            }
        }
        if (j->updstate & US_ET_TRAP) {
            j->errstate |= ES_ET_ARMED;
            // Placed on the handling frame, so any trap of an inner level is met first.
            ztrap_set(j->handframe, "INT^%ET", 7);
        }
        err_outcome o = err_unwind(!nested);
        if (o.status != RS_HANDLING) return o;
        // Outside direct mode an error that no trap took gets one more try, with ^%ET set on the
        // handling frame. ES_ET_ARMED allows this once, so an error inside ^%ET does not start it
        // again.
        if (!(j->flags & JF_DIRECT) && !(j->errstate & ES_ET_ARMED)) {
            j->errstate |= ES_ET_ARMED;
            ztrap_set(j->handframe, "^%ET", 4);
            o = err_unwind(false);
            if (o.status != RS_HANDLING) return o;
        }
        // The job can go on only with its principal device. If that cannot be used, INT^%ET gets a
        // chance unless a %ET trap was armed before, and then the job halts.
        if (io_use(0, 1, 0) != 0) {
            if (!(j->errstate & ES_ET_ARMED)) {
                j->errstate |= ES_ET_ARMED;
                ztrap_set(j->handframe, "INT^%ET", 7);
                o = err_unwind(false);
                if (o.status != RS_HANDLING) return o;
            }
            return {j->handframe, RS_HALT};
        }
    }
    j->dstack = 0;
    if (principal_gone) {
        j->errstate = uint16_t(j->errstate & ~ES_IN_ERROR);
        return {j->handframe, RS_HALT};
    }
    return {j->handframe, RS_HANDLING};
}

}  // namespace

err_outcome err_process(const MError& e) {
    job_rec* j = cur_job;
    if (!j || !j->handframe) return {nullptr, RS_HANDLING};
    // A full partition: the error's records, its trap and the trap's
    // commands get the job's reserve.
    if (e.is(err::PGMOV_6_1)) part_grant_reserve(j);
    // Only M errors are caught here. What a clean-up entry throws to return to xe_domumps passes
    // through to that call.
    try {
        return process(e);
    } catch (const MError& inner) {
        // Processing itself failed (a device, a trap text that does not
        // fit): the error stays recorded and the job goes on at the
        // handling frame.
        while (j->curframe && j->curframe != j->handframe) frame_pop(j->curframe);
        j->dstack = 0;
        if (inner.is(err::BKERR_6_2)) return {j->handframe, RS_HALT};
        return {j->handframe, RS_HANDLING};
    }
}

// ---- traps ------------------------------------------------------------------------------------

int trap_enter(lvframe* f) {
    // Prepares the frame's trap and returns 0 with pcodep at its compiled code. It returns 1 when
    // the frame has no trap or the preparation failed; the failure is then in the error record.
    job_rec* j = cur_job;
    try {
        // The failed command's temporaries are gone with it.
        stap = stap_level_base;
        if (f->et_pcode) {
            heap_free(f->et_pcode, f->et_size);
            f->et_pcode = nullptr;
        }
        const char* src;
        size_t len;
        // Leaves the level either way: with an empty value when a value is expected ($QUIT true),
        // else with a plain QUIT.
        static const char kLeave[] = "Q:$Q \"\" Q";
        if (etrap_text* et = etrap_rec()) {
            if (f->errrec && (f->errrec->flags & LE_TRAPPED)) {
                // The handling frame has no level to quit, so $ETRAP is removed and the error
                // raised here is caught below, giving the result 1.
                if (f == j->handframe) {
                    etrap_set(nullptr, 0);
                    err_raise(err::ZQUIT_6_15);
                }
                src = kLeave;
                len = sizeof kLeave - 1;
            } else {
                src = et->text;
                len = et->len;
            }
        } else {
            // The frame's entry need not be the newest, so the whole list is searched.
            ztrap_ent* z = ztrap_head();
            while (z && z->owner != f) z = z->next;
            if (!z) return 1;
            src = z->text;
            len = z->len;
        }
        lv_errrec* r = frame_errrec(f);
        if (r != &fixed_errrec) {
            if (r->trapsrc) heap_free(r->trapsrc, r->trapsize);
            r->trapsrc = nullptr;
            r->traplen = 0;
            uint16_t size = 0;
            r->trapsrc = heap_copy(src, len, &size);
            r->trapsize = size;
            r->traplen = r->trapsrc ? uint16_t(len) : 0;
            // Compiles from the record's copy when there is one; otherwise from the trap's own
            // text, which stays in place until the code is ready.
            src = r->trapsrc ? r->trapsrc : src;
        }
        // The compiled form must fit 8 bytes per source character.
        size_t room = 8 * len + 16;
        StapMark mark;
        stap_align8();
        stap_need(room);
        char* out = stap;
        cmp_begin(out, out + room, nullptr, nullptr);
        char* end = cmp_line(src, int32_t(len));
        // Takes in the two bytes that follow the end cmp_line returned.
        size_t n = size_t(end + 2 - out);
        size_t got = 0;
        // The code must outlive the string stack space it was compiled in, so it moves to the
        // heap. The two bytes past the copy stay 0 from heap_new.
        char* code = heap_new<char>(n + 2, &got, true);
        std::memcpy(code, out, n);
        f->et_pcode = reinterpret_cast<uint16_t*>(code);
        // The whole block size, head included, as heap_free expects when the code is replaced or
        // the frame popped.
        f->et_size = uint32_t(got);
        level_rare_at(cur_job, f->level);
        pcodep = f->et_pcode;
        // A $ZTRAP serves one error: with its entry gone, an error in the trap's own code goes to
        // an outer level. Removed last, so a text that fails to compile keeps its entry.
        ztrap_set(f, nullptr, 0);
        return 0;
    } catch (const MError& e) {
        err_record(e.cls, e.code, e.has_extra ? e.extra.data() : nullptr, e.has_extra ? e.extra.size() : 0);
        return 1;
    }
}

// traprun holds the lowest trap level plus 1, with 0 for no trap. A trap at level 3 sets 4; one at
// level 5 started inside it leaves 4 standing.
TrapRunMark::TrapRunMark(int level) : saved_(cur_job->traprun) {
    if (saved_ == 0 || level + 1 < saved_) cur_job->traprun = int16_t(level + 1);
}

TrapRunMark::~TrapRunMark() { cur_job->traprun = saved_; }

bool level_opened_by_trap(const lvframe* f) {
    const job_rec* j = cur_job;
    // With traprun 4, frames at level 4 and above were opened by the trap, while the trap's own
    // level 3 was not.
    return j->traprun != 0 && f->level >= j->traprun;
}

// trap_enter must have returned 0 for this frame, since the code is taken from et_pcode.
void trap_run(lvframe* f) {
    job_rec* j = cur_job;
    // Error processing ends here, so an error in the trap's code counts as a new one and not as
    // nested.
    j->errstate = uint16_t(j->errstate & ~ES_IN_ERROR);
    TrapRunMark mark(f->level);
    pcodep = f->et_pcode;
    int r = exec_run_hook();
    // A trap that ends in a GOTO, as every $ZTRAP text begins with one, goes on at the new place
    // while the mark still stands.
    if (r == LR_GOTO) exec_level();
}

}  // namespace zvk

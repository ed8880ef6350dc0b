// Full-form dumps of the local store's records, the symbol tables of the
// levels, the NEW frames and the memory pools, all through trace_printf.
#include "engine/routines/routine.h"

#include <cstring>

#include "base/evring.h"
#include "base/memory.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "database/cache.h"
#include "database/database.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"

namespace zvk {

namespace {

// Chains are walked at most this far, so that a damaged list cannot keep a
// dump going for ever.
constexpr size_t kWalkCap = 1u << 20;

// Makes `var` the variable whose nodes are named (lvn_name_str names a
// subscript entry through the job's last name entry), for the scope.
class LastName {
public:
    // Saves the job's last name entry and puts it back when the scope ends, so a dump does not
    // change which variable the running code last named. Copying is deleted because a second
    // object would restore the saved value again, at the wrong time.
    explicit LastName(const NAMESTE* var) : saved_(cur_job->lastlname) {
        cur_job->lastlname = const_cast<NAMESTE*>(var);
    }
    ~LastName() { cur_job->lastlname = saved_; }
    LastName(const LastName&) = delete;
    LastName& operator=(const LastName&) = delete;
private:
    NAMESTE* saved_;
};

void print_name_text(const char* format, const void* node) {
    StapMark mark;
    mval name;
    lvn_name_str(&name, node);
    // The text may lie above the stack pointer: keep it below the line
    // that trace_printf builds.
    char* end = name.str + name.len + 1;
    // The extra byte counted in end is the one after the text, which %s needs as its terminator.
    // Without the raise, the line being built could overwrite the name while it is still being
    // read.
    if (stap < end) stap = end;
    trace_printf(format, static_cast<const void*>(name.str));
}

void print_dec(const mreal& r) {
    StapMark mark;
    mval num, text;
    num.set_dec(r);
    num_to_str(&num, &text);
    trace_printf("%Z", &text);
}

// The bytes of a text as they are.
void print_text(const char* p, size_t len) {
    // The bytes are wrapped in an mval so that their length travels with them. That length is
    // narrowed to 16 bits, so a caller may pass at most 65535 bytes.
    StapMark mark;
    mval v;
    v.set_str(const_cast<char*>(p), uint16_t(len));
    trace_printf("%Z", &v);
}

}  // namespace

// Writes the names of the set bits and then the closing bracket and line end; callers print the
// opening bracket first. It serves both the flags of a value and those of a name or subscript
// entry.
void dump_flags(uint16_t f) {
    static const struct {
        uint16_t bit;
        const char* name;
    } bits[] = {{KILLED, " KILLED"},     {SELECT, " SELECT"},     {INTVALID, " INTVALID"},
                {LNGVALID, " LNGVALID"}, {STRVALID, " STRVALID"}, {CANONIC, " CANONIC"},
                {CMPVALID, " CMPVALID"}, {CMPWANT, " CMPWANT"},   {CANONICI, " CANONICI"},
                {NAMELVN, " NAMELVN"}};
    for (const auto& b : bits)
        if (f & b.bit) trace_printf("%s", b.name);
    // The type is a field of several bits compared as a whole, not a set of independent flags, so
    // it is masked out and at most one type name is written. An unlisted type writes nothing.
    switch (f & TYPEMASK) {
    case TYPEINT: trace_printf(" TYPEINT"); break;
    case TYPELONG: trace_printf(" TYPELONG"); break;
    case TYPESTR: trace_printf(" TYPESTR"); break;
    case TYPEUNDF: trace_printf(" TYPEUNDF"); break;
    case TYPEOBJ: trace_printf(" TYPEOBJ"); break;
    default: break;
    }
    trace_printf(" ]\\n");
}

// Writes the length, then the text in single quotes: five bytes holding hello give 5='hello'.
void dump_counted(const char* text, size_t len) {
    trace_printf("%d='", len);
    print_text(text, len);
    trace_printf("'\\n");
}

// In the full form this recurses through dump_subs_full and dump_dv_full back to here, so the
// whole subtree is shown, killed entries included. The short form leaves killed entries out. The
// walk cap bounds the length of one chain of blocks, not the depth of the recursion. Either way
// the job's last name entry must already be the variable that owns the blocks.
void dump_block(const ptr_block* first, bool full) {
    size_t walked = 0;
    for (const ptr_block* b = first; b && walked < kWalkCap; b = b->Nextptr, ++walked) {
        // The loops take the number of entries from count() and not from the raw Count field, in
        // which 255 marks an empty block.
        const int n = b->count();
        if (full) {
            trace_printf("\\nBlock addr: %lx", b);
            trace_printf(", Count=%d", b->Count);
            trace_printf(" ,Psize=%d", b->Psize);
            trace_printf(", Flags=%d\\n", b->Flags);
            // Prevptr has two meanings: with Flags 0 it leads up to the owning DV, otherwise to
            // the previous block of the chain. Only the label differs, as the value is printed the
            // same way.
            trace_printf(b->Flags == 0 ? "DV parent=%lx" : "Prevptr=%lx", b->Prevptr);
            trace_printf(", Nextptr=%lx\\n", b->Nextptr);
            if (b->Count == 255) trace_printf("*** ptr_block is empty ***");
            for (int s = 0; s < n; ++s) trace_printf(" ix=%d, subste=%lx\\n", s, b->slots()[s]);
        }
        for (int s = 0; s < n; ++s) {
            const SUBSTE* e = b->slots()[s];
            if (full) dump_subs_full(e);
            else if (!(e->dv.dvflag & KILLED)) dump_subs_short(e);
        }
    }
}

// The raw fields are printed first whatever their state; what they point to is decoded only where
// the flags or the type vouch for it. A null record writes nothing, which dump_swap relies on for
// a name that had no value.
void dump_dv_full(const DV* d, bool value_only) {
    if (!d) return;
    trace_printf("DV(@%lx): subs=%lx, usecnt=%d, dvint=%ld, dvreal=%lx, dvstr=%lx, dvobj=%lx", d, d->subs,
                 d->usecnt, d->dvint, d->dvreal, d->dvstr, d->dvobj);
    trace_printf("\\n    dvflag=%x=[", d->dvflag);
    dump_flags(d->dvflag);
    // A non-null dvreal is not enough to decode it: either the decimal form is flagged valid or
    // the value's type is decimal. The string below follows the same rule.
    if (d->dvreal && ((d->dvflag & LNGVALID) || dv_type(d) == TYPELONG)) {
        trace_printf("dvreal == %8X =", d->dvreal);
        print_dec(*d->dvreal);
        trace_printf("\\n");
    }
    if (d->dvstr && ((d->dvflag & STRVALID) || dv_type(d) == TYPESTR)) {
        // The string buffer starts with two 16-bit counts, the room and then the length in use,
        // and the text follows at offset 4. The counts are copied out with memcpy, so no alignment
        // of the buffer is assumed.
        uint16_t max, len;
        std::memcpy(&max, d->dvstr, 2);
        std::memcpy(&len, d->dvstr + 2, 2);
        trace_printf("dvstr: max len=%d", max);
        // Up to 4092 bytes are shown whole. A string of 5000 bytes prints its true length, 5000,
        // and then only its first 4092 bytes.
        if (len >= 4093) {
            trace_printf(", str=%d=<trunc to 4K>='", len);
            print_text(d->dvstr + 4, 4092);
        } else {
            trace_printf(", str=%d='", len);
            print_text(d->dvstr + 4, len);
        }
        trace_printf("'\\n");
    }
    if (d->dvobj && (d->dvflag & TYPEMASK) == TYPEOBJ) trace_printf("dvobj == %lx (refs=%d)\\n", d->dvobj, 0);
    if (!value_only) dump_block(d->subs, true);
}

// The entry's name is built through the job's last name entry, so a caller must have set that to
// the owning variable, as dump_name_full and dump_locals do with LastName.
void dump_subs_full(const SUBSTE* e) {
    print_name_text("--> %s", e);
    trace_printf("\\nSUBSTE @%lx, ptr_block=%lx, name_strlen=%x, svint=%ld\\n", e, e->ptr_block, e->name_strlen,
                 e->svint);
    trace_printf("\\tnameflag=%x=[", e->nameflag);
    dump_flags(e->nameflag);
    // Only string and decimal keys need decoding here. For the other key types the svint printed
    // above is all that is shown.
    switch (e->key_type()) {
    case KEY_STR:
        if (e->name_strlen > 256) {
            trace_printf("\\tstring=%d=<trunc to 256>='", e->name_strlen);
            print_text(e->key_body(), 256);
        } else {
            trace_printf("\\tstring=%d='", e->name_strlen);
            print_text(e->key_body(), e->name_strlen);
        }
        trace_printf("'\\n");
        break;
    case TYPELONG: {
        const char* body = e->key_body();
        trace_printf(" == %4X%4X == ", body + 4, body);
        print_dec(e->key_dec());
        trace_printf("\\n");
        break;
    }
    default:
        break;
    }
    dump_dv_full(&e->dv, false);
}

void dump_name_full(const NAMESTE* e, bool with_blocks) {
    // Held until the function returns, so that the subscript entries reached from the value below
    // are named after this variable too.
    LastName last(e);
    print_name_text("%s", e);
    trace_printf("\\nNAMESTE @%lx, next=%lx, name_hash=%d, lvnlen=%d, index=%d, dv=%lx\\n", e, e->next, e->name_hash,
                 e->lvnlen, e->index, e->dv);
    trace_printf("\\tlvname= %8X", &e->lvname);
    trace_printf(" = '");
    trace_rawkey(&e->lvname, 8);
    trace_printf("',\\tnameflag=[");
    dump_flags(e->nameflag);
    // The sense is inverted: dump_dv_full takes a value_only flag, so asking for blocks passes
    // false.
    dump_dv_full(e->dv, !with_blocks);
}

// A node selects that one entry and its subtree. Without a node, a null job gives the short form
// of the current job's variables, and a given job gives the full form of both its name tables, in
// table order and not in name order.
void dump_locals(const job_rec* job, const void* node) {
    if (node) {
        if (lvn_is_name(node)) {
            dump_name_full(static_cast<const NAMESTE*>(node), true);
        } else {
            // A subscript entry is named through its job's last variable.
            LastName last(job ? job->lastlname : cur_job->lastlname);
            dump_subs_full(static_cast<const SUBSTE*>(node));
        }
        return;
    }
    if (!job) {
        dump_locals_short();
        return;
    }
    // Indexed by slot number: slot 0 is A, slot 26 is a and slot 52 is %. The string must stay in
    // step with the slot order of lnames1 and cover kOneLetterSlots characters.
    static const char ids[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz%";
    for (int s = 0; s < kOneLetterSlots; ++s) {
        const NAMESTE* e = job->lnames1[s];
        if (!e) continue;
        trace_printf("\\n***1-CHAR Hashq #%d, id='%c', name_ste= 0x%lx\\n", s, ids[s], e);
        trace_printf("--> ");
        dump_name_full(e, true);
    }
    // The other names hang in chains, one per hash queue. The step count starts again for each
    // queue, so one damaged chain does not cut the others short.
    for (int q = 0; q < kNameQueues; ++q) {
        const NAMESTE* head = job->lnames[q];
        if (!head) continue;
        trace_printf("\\n*** LVN hashq #%d @0x%lx, link=%lx\\n", q, &job->lnames[q], head);
        size_t walked = 0;
        for (const NAMESTE* e = head; e && walked < kWalkCap; e = e->next, ++walked) {
            trace_printf("--> ");
            dump_name_full(e, true);
        }
    }
}

void dump_levels(const job_rec* job) {
    const lvframe* f = job->curframe;
    // The level is read once from the innermost frame and then counted down by one per parent, so
    // the numbers shown follow the walk and not each frame's own level field.
    int level = f ? f->level : 0;
    size_t walked = 0;
    for (; f && walked < kWalkCap; f = f->parent, --level, ++walked) {
        // The slot table is taken from the routine frame when there is one. Several levels of the
        // same routine therefore show the same table, once for each level.
        const lvframe* r = f->rtnframe ? f->rtnframe : f;
        trace_printf("\\n\\nNesting level=%d, symxtbl=%lx, entries=%d", level, r->locptr, r->locnum);
        // cur_locptr describes the running job only, so the mark is withheld when another job's
        // frames are dumped.
        if (r->locptr && reinterpret_cast<NAMESTE**>(r->locptr) == cur_locptr && job == cur_job)
            trace_printf(" *** current table ***");
        if (!r->locptr) continue;
        for (int i = 0; i < r->locnum; ++i) {
            const auto* e = static_cast<const NAMESTE*>(r->locptr[i]);
            if (!e) continue;
            trace_printf("\\n\\nIndex#: %d, level=%d\\n", i, level);
            dump_name_full(e, true);
        }
    }
}

// A name's value a level saved by a swap, shown as its save node would be.
void dump_swap(uint64_t lvname, DV* old) {
    // A temporary entry is filled in so that dump_name_full can print the swap like any other
    // name; the hash and length are derived from the name word. The NAMESTE address in the output
    // is therefore that of this local and not of a stored record.
    NAMESTE held{};
    held.nameflag = uint16_t(NAME_FLAG | kSwapSave);
    held.lvname = lvname;
    held.name_hash = lvname_hash(lvname);
    held.lvnlen = lvname_len(lvname);
    held.index = kNoSlot;
    held.dv = old;
    dump_name_full(&held, false);
}

// The swaps a level holds in its frame show as the level's INCLUSIVE
// record would show them, after its records (they are older).
void dump_frame_swaps(const lvframe* f) {
    // There is no newframe record behind these swaps, so the frame's own address stands in its
    // place and the link and list heads are printed as zero.
    trace_printf("\\nlevel=%d, newframe=%lx", f->level, f);
    trace_printf(", nflink=%lx, nftype=%d[INCLUSIVE]", 0L, int(NFT_INCLUSIVE));
    trace_printf("\\n***INCLUSIVE_NEW list=%lx\\n", 0L);
    // Runs from the newest swap to the oldest: with three swaps held, the order is 2, 1, 0.
    for (unsigned k = f->nfswaps; k-- > 0;) {
        const frame_swap& w = f->fswaps[k];
        if (w.form != FSW_VALUE) {
            dump_swap(w.lvname, w.old);
            continue;
        }
        // A value swap shows as the record it came from, with its value.
        DV held{};
        // Only the flags, the integer and the string are kept in a value swap. The temporary DV
        // starts zeroed, so its decimal, object and subscript pointers print as null.
        held.dvflag = w.dvflag;
        held.dvint = w.dvint;
        held.dvstr = w.str;
        // Killed, of undefined type and without a string buffer means there is nothing to show, so
        // a null value is passed and no DV line appears. A killed value that still has a string
        // buffer is shown.
        dump_swap(w.lvname, (w.dvflag & KILLED) && dv_type(&held) == TYPEUNDF && !w.str ? nullptr : &held);
    }
    trace_printf("\\n***NEW sysvar list=%lx\\n", 0L);
}

void dump_newframes(const job_rec* job) {
    trace_printf("\\nNEW command frame display");
    size_t walked = 0;
    // The frames that hold swaps, deepest first, shown in level order with
    // the records.
    const lvframe* held = job->curframe;
    size_t frames = 0;
    // Shows the swap-holding frames deeper than the given level and stops at the first that is
    // not. The position is shared between calls, so each call resumes where the last one ended.
    // With records at levels 5 and 2 and swaps in frames 6, 5 and 3, the order is frame 6, record
    // 5, frames 5 and 3, record 2.
    auto frames_above = [&](int level) {
        for (; held && frames < kWalkCap; held = held->parent, ++frames) {
            if (held->level <= level) return;
            if (held->nfswaps) dump_frame_swaps(held);
        }
    };
    // The chain ends at a null link or at a record with a negative level.
    for (const newframe* nf = job->levsaves; nf && nf->level >= 0 && walked < kWalkCap; nf = nf->nflink, ++walked) {
        frames_above(nf->level);
        trace_printf("\\nlevel=%d, newframe=%lx", nf->level, nf);
        trace_printf(", nflink=%lx, nftype=%d[", nf->nflink, nf->nftype);
        const bool exclusive = nf->nftype == NFT_EXCLUSIVE;
        trace_printf(nf->nftype == NFT_INCLUSIVE ? "INCLUSIVE]"
                     : exclusive                 ? "EXCLUSIVE]"
                     : nf->nftype == NFT_LOCALS  ? "LOCALS]"
                                                 : "Z_NEW]");
        trace_printf(exclusive ? "\\n***EXCLUSIVE_NEW list=%lx\\n" : "\\n***INCLUSIVE_NEW list=%lx\\n", nf->saved);
        // One counter covers both the list of saved names and the swaps held in the record, so
        // together they stay within the walk cap; it restarts for the system variables.
        size_t n = 0;
        for (const NAMESTE* e = nf->saved; e && n < kWalkCap; e = e->next, ++n) dump_name_full(e, false);
        if (nf->nftype == NFT_INCLUSIVE) {
            // Swaps held in the record itself show as the save nodes would.
            for (unsigned k = nf->nswaps; k-- > 0 && n < kWalkCap; ++n) {
                // The swap count may exceed the room in the record. Indexes past the room are
                // passed over, so nothing beyond the record is read.
                if (k >= nf->swap_room()) continue;
                dump_swap(nf->swaps()[k].lvname, nf->swaps()[k].old);
            }
        }
        trace_printf("\\n***NEW sysvar list=%lx\\n", nf->sysvars);
        n = 0;
        for (const lvl_sysvar* s = nf->sysvars; s && n < kWalkCap; s = s->next, ++n) {
            trace_printf(" sflink=0x%x\\n", s->next);
            switch (s->kind) {
            case SVK_PLACE: trace_printf("place holder\\n"); break;
            case SVK_TEST: trace_printf("   $TEST=%d\\n", s->value); break;
            case SVK_ZARGS: trace_printf("   $0...n, ptrval=%lx\\n", s->saved); break;
            case SVK_ESTACK: trace_printf("   $ESTACK=%d\\n", s->value); break;
            case SVK_ETRAP:
                trace_printf("   $ETRAP=0x%lx\\n", s->saved);
                // A null saved pointer prints only its address; the text is read only when there
                // is one.
                if (const auto* et = static_cast<const etrap_text*>(s->saved)) {
                    trace_printf("     =");
                    dump_counted(et->text, et->len);
                    trace_printf("\\n");
                }
                break;
            default: trace_printf("???type=%d\\n", s->kind); break;
            }
        }
    }
    // Flushes the frames left below the last record. With no records at all, this call shows every
    // frame that holds swaps.
    frames_above(-1);
}

void dump_memory() {
    long total = 0;
    for (int k = 0; k < kPartClasses; ++k) {
        const void* head = sys_pool.class_list[k];
        if (!head) continue;
        const uint32_t size = part_class_size[size_t(k)];
        trace_printf("\\nmq-header=%lx, size=%d, mq chain:", &sys_pool.class_list[k], size);
        size_t count = 0;
        // A free block holds the link to the next one in its first word, so the chain is followed
        // by reading each block as a pointer.
        for (const void* b = head; b && count < kWalkCap; b = *static_cast<void* const*>(b), ++count)
            trace_printf(" %lx", b);
        trace_printf("\\ncount=%d, total in queue=%ld", count, count * size);
        // Blocks of one class share a size: three blocks of 64 bytes add 192 to the total.
        total += long(count * size);
    }
    trace_printf("\\nTotal memory on memhdrs= %ld", total);
    long fqes = 0, fsize = 0;
    uintptr_t first = 0;
    for (const PoolSpan& s : sys_pool.free_list()) {
        trace_printf("\\nFQE=%lx, size=%ld", uint32_t(s.addr), s.size);
        if (!first) first = s.addr;
        ++fqes;
        fsize += long(s.size);
    }
    trace_printf("\\nTotal FQEs=%ld, size=%ld", fqes, fsize);
    // The free size here is the pool's own figure, whereas the line before it gives the sum over
    // the spans just walked, so the two can be compared.
    trace_printf("\\nFree system memory size=%ld at %lx", sys_pool.free_bytes(), uint32_t(first));
}

void dump_events() { dump_events(event_ring); }

void dump_events(const ev_ring& ring) {
    for (size_t i = 0; i < kEventRing; ++i) {
        // Starts at the slot the ring will fill next and wraps round, which gives the entries
        // oldest first: with next at 5 the walk runs from 5 to the end and then from 0 to 4. A
        // zero code marks a slot without an event.
        const ev_entry& e = ring.slot[(ring.next + i) % kEventRing];
        if (!e.code) continue;
        trace_printf("%lx: %02x %02x %04x %04x %04x %04x", &e, e.code, e.job, e.v[0], e.v[1], e.v[2], e.v[3]);
        trace_printf("\\n");
    }
}

namespace {

void dump_naked(const naked_ind* n, const char* which) {
    // The caller's heading is itself the format, so it must take exactly one address.
    trace_printf(which, n);
    trace_printf("\\nptrblk=(%ld,0x%lx,%ld), grplace=%ld, glblast=(%ld,0x%lx,%ld)", n->ptrblk, n->ptrbuf, n->ptrgen,
                 n->grplace, n->glblast, n->lastbuf, n->lastgen);
    trace_printf(", grtype=%d, gnakdir=%u", n->grtype, n->gnakdir);
    trace_printf("\\nuciptr=%lx, ucinum=%x", n->uciptr, n->ucinum);
    trace_printf(", sysnum=%x", n->sysnum);
    trace_printf(", subtrans=%lx", n->subtrans);
    trace_printf(", dirflgs=%x,%x, grprot=%x", n->dirflgs[0], n->dirflgs[1], n->grprot);
    trace_printf("\\nnkdvgacc=%u", n->nkdvgacc);
    trace_printf(", nkdxplct=%u", n->nkdxplct);
    trace_printf(", namelen=%u", n->namelen);
    trace_printf(", nkdlen=%u", n->nkdlen);
    trace_printf(", len=%u", n->len);
    trace_printf(", flags=%x", n->flags);
    trace_printf(", glbfind_return=%lx", n->glbfind_return);
    trace_printf("\\ntext=%lx= '", n->text);
    trace_rawkey(n->text, n->len);  // len is a byte: it never passes text
    trace_printf("'\\n");
}

}  // namespace

void dump_nakeds(const job_rec* job) {
    static const char* const set_names[] = {"\\n1st global naked indicator: %lx", "\\n2nd global naked indicator: %lx",
                                            "\\n3rd global naked indicator: %lx"};
    // The current indicator is tested first, so one that is both current and a member of the set
    // of three is labelled as current.
    auto label = [&](const naked_ind* n) -> const char* {
        if (n == job->curnaked) return "\\ncurrent global naked indicator: %lx";
        if (n == job->rtnnaked) return "\\nroutine naked indicator: %lx";
        for (int i = 0; i < 3; ++i)
            if (job->nakeds && n == job->nakeds + i) return set_names[i];
        return "\\n**unknown** naked indicator: %lx";
    };
    if (job->rtnnaked) dump_naked(job->rtnnaked, "\\nroutine naked indicator: %lx");
    // Each indicator is shown once: the current one is left out when it is also the routine's, and
    // the loop below leaves out members already shown under either role.
    if (job->curnaked && job->curnaked != job->rtnnaked) dump_naked(job->curnaked, label(job->curnaked));
    if (job->nakeds)
        for (int i = 0; i < 3; ++i) {
            const naked_ind* n = job->nakeds + i;
            if (n != job->curnaked && n != job->rtnnaked) dump_naked(n, label(n));
        }
}

void dump_ssvn(const job_rec* job) {
    // The descriptor is 314 bytes long. Its head takes 13: a 16-bit subscript count at 0, the name
    // length at 4 and up to 8 bytes of name from 5, so the subscripts start at 13.
    constexpr size_t kSize = 314, kHead = 13;
    const uint8_t* d = job->ssvn;
    trace_printf("\\nSSVN descriptor: %lx", d);
    if (!d) return;
    uint16_t count;
    std::memcpy(&count, d, 2);
    // Longer lengths are cut to 8, the room for the name before the first subscript.
    const size_t namelen = d[4] <= 8 ? d[4] : 8;
    trace_printf("\\nname=^$");
    trace_rawkey(d + 5, namelen);
    trace_printf("\\n");
    size_t at = kHead;
    for (int i = 0; i < count && at < kSize; ++i) {
        // Each subscript is a length byte followed by its text: a length of 3 at offset 13 puts
        // the text at 14 to 16 and the next length at 17.
        const size_t len = d[at];
        // A length that runs past the descriptor shows what is there.
        const size_t shown = at + 1 + len <= kSize ? len : kSize - at - 1;
        trace_printf(" subscr# [%d]= '", i);
        trace_rawkey(d + at + 1, shown);
        trace_printf("'\\n");
        at += 1 + len;
    }
}

void dump_buffer(const BP* bp) {
    trace_printf("\\nbp=%lx t=%d f=%x b#=%ld u#=%d vg=%d,%d bfr=%lx,g#=%d", bp, bp->type, bp->flags, bp->blk, bp->use,
                 bp->vg, bp->ucinum, bp->bfr, bp->gen);
    // Two 16-bit values share this word, the high half printed first.
    if (bp->iwt) trace_printf(" iwt=%d,%d", bp->iwt >> 16, bp->iwt & 0xFFFFu);
    if (bp->bwt || bp->bwt_count) trace_printf(" bwt=%d,%d", bp->bwt, bp->bwt_count);
    const size_t cap = size_t(bpool.count) + 1;
    size_t n = 0;
    // The chain may end in null or lead back to the starting buffer; both end the walk, and the
    // cap stops a loop that misses the start.
    for (const BP* c = bp->chain; c && c != bp && n < cap; c = c->chain, ++n)
        trace_printf("\\n->bp=%lx t=%d f=%x b#=%ld u#=%d vg=%d,%d bfr=%lx", c, c->type, c->flags, c->blk, c->use, c->vg,
                     c->ucinum, c->bfr);
}

void dump_cache() {
    trace_printf("\\n\\nFormat of BP's");
    if (!buf_pool_exists()) return;
    // Every walk stops after as many steps as there are buffers, so that a
    // damaged chain cannot keep the dump going.
    const size_t cap = bpool.count;
    // The mask is the highest bucket number, so it is included: a mask of 7 means buckets 0 to 7.
    for (uint32_t b = 0; b <= bpool.hash_mask; ++b) {
        BP *first, *last;
        buf_bucket_ends(b, &first, &last);
        if (!first) continue;
        trace_printf("\\n\\nData Hash queue #: %d", b);
        trace_printf(", qhead=%lx, qtail=%lx", first, last);
        size_t n = 0;
        for (const BP* bp = first; bp && n < cap; bp = bp->hnext, ++n) dump_buffer(bp);
    }
    const char* const heads[] = {"\\n\\nUnmodified Free Queue= (%lx, %lx)", "\\n\\nModified Free Queue= (%lx, %lx)"};
    for (int m = 0; m < 2; ++m) {
        const bp_link* h = buf_free_queue(m == 1);
        trace_printf(heads[m], h->next, h->prev);
        size_t n = 0;
        // The queue is a ring through its head, so reaching the head again ends it, and an empty
        // queue shows nothing. The cast needs the link to be the first member of BP.
        for (const bp_link* l = h->next; l && l != h && n < cap; l = l->next, ++n)
            dump_buffer(reinterpret_cast<const BP*>(l));
    }
}

}  // namespace zvk

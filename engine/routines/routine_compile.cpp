// Routine compilation: the label table, the local-name table and the p-code
// of every line of the buffer, and the copy of the compiled buffer that
// levels run.
#include <cstring>

#include "engine/compiler/compiler.h"
#include "base/errors.h"
#include "base/memory.h"
#include "engine/compiler/pcode.h"
#include "engine/routines/routine.h"
#include "engine/routines/subst.h"
#include "engine/compiler/scanner.h"
#include "base/stringstack.h"

namespace zvk {

using namespace pcode;

namespace {

// The mask works only when a is a power of two: with a = 4, 0x1001 becomes 0x1004 and 0x1004
// stays.
inline char* align_up(char* p, size_t a) {
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~uintptr_t(a - 1));
}

// The first test must come first: a position past stap_limit would give a negative difference that
// turns into a huge size_t.
inline void need(const char* at, size_t n) {
    if (at > stap_limit || size_t(stap_limit - at) < n) err_raise(err::STKOV_6_5);
}

inline uint16_t load16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Clears the swapped-order flag for a scope (the running copy is always
// compiled in the machine's order) and puts it back.
class NativeOrder {
public:
    NativeOrder() : saved_(cur_job->errstate) { cur_job->errstate &= uint16_t(~ES_BYTE_SWAP); }
    // Only the swap bit is put back, so other errstate bits changed within the scope survive.
    ~NativeOrder() { cur_job->errstate = uint16_t((cur_job->errstate & ~ES_BYTE_SWAP) | (saved_ & ES_BYTE_SWAP)); }
    NativeOrder(const NativeOrder&) = delete;
    NativeOrder& operator=(const NativeOrder&) = delete;
private:
    uint16_t saved_;
};

// The descriptor of the routine being compiled: its name chooses the
// built-in substitution.  Null outside rtn_compile (the buffer's own).
const rtn_desc* compiling = nullptr;

}  // namespace

// Compares at most kRtnNameMax characters and no lengths, so b needs as many readable bytes as are
// compared.
bool same_chars(const char* a, size_t n, const char* b) {
    if (n > kRtnNameMax) n = kRtnNameMax;
    return std::memcmp(a, b, n) == 0;
}

// Each entry is a length byte, a one-byte character sum, the name, and the zero-based line index,
// high byte first. Label AB on the third line gives 2, 131 (65 + 66), A, B, 0, 2. Unlabelled lines
// add no entry but still advance the index.
char* rtn_labels(char* at) {
    char* p = at;
    uint32_t index = 0;
    for (const rtn_line* l = rtn_st()->head; l; l = l->next, ++index) {
        if (!l->lablen) continue;
        // Line indexes are stored in 16 bits.
        if (index > 0xFFFF) err_raise(err::STKOV_6_5);
        size_t ll = l->label_len();
        // A zero length byte ends the table, so an empty name must not be entered.
        if (ll == 0) continue;
        need(p, ll + 4);
        uint8_t sum = 0;
        for (size_t k = 0; k < ll; ++k) sum = uint8_t(sum + uint8_t(l->text[k]));
        p[0] = char(ll);
        p[1] = char(sum);
        std::memcpy(p + 2, l->text, ll);
        p[2 + ll] = char(index >> 8);
        p[3 + ll] = char(index & 0xFF);
        p += 4 + ll;
    }
    // One byte for the terminator and one for the padding that leaves the end on an even address.
    need(p, 2);
    *p++ = 0;
    if (reinterpret_cast<uintptr_t>(p) & 1) *p++ = 0;
    return p;
}

// Writes each line as a count word followed by that many words, and a zero word after the last
// line. The address returned is that of the final zero, not the one past it.
char* rtn_compile_lines(char* at) {
    cst.out = at;
    int prev_level = 0;
    unsigned prev_flags = 0;
    int32_t line_no = 0;
    int subst = subst_select(compiling ? compiling : &rtn_st()->desc);
    std::string replaced;
    for (const rtn_line* l = rtn_st()->head; l; l = l->next) {
        ++line_no;
        char* count = reserve_w();
        cmp_set_origin(l->text, 0, line_no);
        char* skip = nullptr;
        if (l->lablen && l->text[l->lablen - 1] == ')') {
            // A line with a formal list that follows a nested line or an argumentless DO gets
            // W_LEVEL ahead of its formals.
            if (prev_level > 0 || (prev_flags & LCF_ARGLESS_DO)) emit_n16(W_LEVEL);
            cmp_formals(l->text, l->lablen);
            skip = reserve_w();
        }
        const char* body = l->body();
        size_t body_len = l->body_len();
        if (subst && subst_step(&subst, l, &replaced)) {
            body = replaced.data();
            body_len = replaced.size();
        }
        cmp_set_origin(body, int32_t(l->lablen) + 1, line_no);
        int level = cmp_line_prefix(body, int32_t(body_len), prev_level, prev_flags);
        // The word after the formals holds the length of the rest of the line: with ten words
        // after it, out is skip + 22 and 10 is stored.
        if (skip) put_n16(skip, uint16_t((cst.out - skip - 2) / 2));
        size_t words = size_t(cst.out - count - 2) / 2;
        if (words > 0xFFFF) err_raise(err::STKOV_6_5);
        put_n16(count, uint16_t(words));
        prev_level = level;
        prev_flags = cmp_line_flags();
    }
    emit_n16(0);
    return cst.out - 2;
}

// Closes the gap between the entries, which grow up from byte 4, and the name texts at the top
// end. With capacity 1000, two entries and texts from 980, the entries end at 12, so the texts
// move down 968 and an offset of 990 becomes 22; the size is then 32. Offsets are read in machine
// order, so this must run before any swapping.
void clvn_compact(rtn_desc* desc, uint16_t capacity) {
    uint8_t* t = desc->obj.clvntab;
    uint16_t count = load16(t);
    uint16_t text = load16(t + 2);
    size_t entries_end = 4 + 4 * size_t(count);
    if (text > capacity) text = capacity;
    if (text < entries_end) return;   // not a table this compiler made
    size_t texts = size_t(capacity) - text;
    uint16_t dist = uint16_t(text - entries_end);
    if (dist) {
        std::memmove(t + entries_end, t + text, texts);
        for (uint16_t i = 0; i < count; ++i) {
            uint8_t* e = t + 4 + 4 * size_t(i);
            store16(e + 2, uint16_t(load16(e + 2) - dist));
        }
    }
    store16(t + 2, uint16_t(entries_end));
    desc->obj.clvn_size = uint32_t(entries_end + texts);
}

// Lays the label table, local-name table and p-code one after another on the string stack.
// desc->obj only points at them, so the result must be used or copied before that stack space is
// released.
uint8_t* rtn_compile(rtn_desc* desc, bool compact) {
    stap_align8();
    char* labels = stap;
    char* labels_end = rtn_labels(labels);
    char* table = align_up(labels_end, 4);
    need(table, kClvnCapacity);
    auto* clvn = reinterpret_cast<uint8_t*>(table);
    clvn_init(clvn, kClvnCapacity);
    char* pcode = table + kClvnCapacity;
    cmp_begin(pcode, stap_limit, clvn, reinterpret_cast<const uint8_t*>(labels));
    struct Compiling {
        explicit Compiling(const rtn_desc* d) : saved(compiling) { compiling = d; }
        // Runs when a compile error is thrown too, so compiling never keeps pointing at a
        // descriptor that is gone.
        ~Compiling() { compiling = saved; }
        const rtn_desc* saved;
    } naming(desc);
    char* end = rtn_compile_lines(pcode);
    // Later compilations (XECUTE, indirection) resolve no labels of this one.
    cst.labels = nullptr;
    // Steps over the final zero word, so later pushes do not overwrite it.
    stap = end + 2;

    rtn_object& o = desc->obj;
    o.labels = reinterpret_cast<uint8_t*>(labels);
    o.labels_size = uint32_t(labels_end - labels);
    o.clvntab = clvn;
    o.pcode = reinterpret_cast<uint16_t*>(pcode);
    o.pcode_words = uint32_t((end - pcode) / 2 + 1);
    o.nlines = rtn_st()->nlines;
    if (compact) clvn_compact(desc, kClvnCapacity);
    else o.clvn_size = kClvnCapacity;
    store16(clvn + 2, 0);   // compilation over
    // Only the count and the second word of each entry are swapped here. The count is read first
    // because the loop needs it in machine order.
    if (cur_job->errstate & ES_BYTE_SWAP) {
        uint16_t count = load16(clvn);
        for (uint16_t i = 0; i < count; ++i) {
            uint8_t* e = clvn + 4 + 4 * size_t(i);
            store16(e + 2, bswap16(load16(e + 2)));
        }
        store16(clvn, bswap16(count));
    }
    return clvn;
}

const rtn_object* rtn_buffer_object_build() {
    rtn_state* s = rtn_st();
    if (!s->head) return nullptr;
    if (s->run_valid && s->run_version == s->version) return &s->run;

    StapMark mark;
    NativeOrder order;
    // Compiling into a copy keeps pointers into the string stack out of the buffer's own
    // descriptor.
    rtn_desc d = s->desc;
    rtn_compile(&d, true);
    const rtn_object& o = d.obj;

    // One system-pool block: label table, local-name table, p-code, and the
    // index of the lines' starts.
    size_t lab_at = 0;
    size_t clvn_at = (o.labels_size + 7) & ~size_t(7);
    size_t code_at = (clvn_at + o.clvn_size + 7) & ~size_t(7);
    size_t index_at = (code_at + size_t(o.pcode_words) * 2 + 7) & ~size_t(7);
    // One extra index slot holds the position of the final zero word.
    size_t size = index_at + sizeof(uint32_t) * (size_t(o.nlines) + 1);
    auto* block = static_cast<char*>(sysmem_alloc(cur_job, size));
    if (!block) err_raise(err::PGMOV_6_1, long(size));
    std::memcpy(block + lab_at, o.labels, o.labels_size);
    std::memcpy(block + clvn_at, o.clvntab, o.clvn_size);
    std::memcpy(block + code_at, o.pcode, size_t(o.pcode_words) * 2);
    auto* index = reinterpret_cast<uint32_t*>(block + index_at);
    uint32_t at = 0;
    // Each count word leads to the next line: lines of 3 and 5 words start at 0 and 4, and the
    // final zero is at 10.
    for (uint32_t i = 0; i < o.nlines; ++i) {
        index[i] = at;
        at += 1u + o.pcode[at];
    }
    index[o.nlines] = at;   // the final 0x0000

    // The old copy is freed only now, so a failed compile or allocation leaves it in place.
    if (s->run_block) sysmem_free(cur_job, s->run_block, s->run_size);
    s->run_block = block;
    s->run_size = size;
    s->run.labels = reinterpret_cast<uint8_t*>(block + lab_at);
    s->run.labels_size = o.labels_size;
    s->run.clvntab = reinterpret_cast<uint8_t*>(block + clvn_at);
    s->run.clvn_size = o.clvn_size;
    s->run.pcode = reinterpret_cast<uint16_t*>(block + code_at);
    s->run.pcode_words = o.pcode_words;
    s->run.nlines = o.nlines;
    s->run_index = index;
    s->run_version = s->version;
    s->run_valid = true;
    // Keys count up from 1 for the whole process, so that no copy of any
    // job's buffer ever gets a key another copy had.
    static uint64_t last_run_key = 0;
    s->run_key = ++last_run_key;
    // The block table still held the address of the copy just freed.
    if (s->linked == RL_BUFFER) s->blocktab[0] = reinterpret_cast<const uint8_t*>(s->run.pcode);
    return &s->run;
}

// Returns the address of the line's count word for a zero-based index, or null when the buffer is
// empty or the index is out of range. The object is fetched first because a rebuild replaces
// run_index.
const uint16_t* rtn_buffer_line(int32_t index) {
    const rtn_object* o = rtn_buffer_object();
    if (!o || index < 0 || uint32_t(index) >= o->nlines) return nullptr;
    return o->pcode + rtn_st()->run_index[index];
}

}  // namespace zvk

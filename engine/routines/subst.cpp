// Built-in code substitution: the hash of the buffer, the choice of the
// recognised routine, the per-line state machine and the decoding of the
// built-in texts.
#include "engine/routines/subst.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "engine/routines/routine.h"
#include "engine/routines/routine_chain.h"

namespace zvk {

namespace {

// The built-in lines, in their stored (transposed) form: the list store
// (family 1), the save and restore of a variable set (2), the device
// defaults (3), the polling loop (4) and the message send (5).  Each text
// replaces the body of one line; the label stays.
constexpr uint16_t kF1T1[] = {7, 45, ' ', '%', '"', '1', '(', '(', 'I', '$', 'T', '1', 'I', '=', 'N', '%', 'L', ')', ',', '%', '%', ' ', 'O', '(', ')', 'S', '$', ' ', 'I', 'I', ',', '%', 'I', 'X', 'S', '(', '"', '+', 'T', 'G', '%', '=', 'S', '-', 'L', ')', ')'};
constexpr uint16_t kF1T2[] = {1, 1, 'Q'};
const uint16_t* const kFamily1Texts[] = {kF1T1, kF1T2};
constexpr uint16_t kF2T1[] = {5, 21, 'A', ' ', 'E', 'R', 'S', 'M', 'V', 'A', '%', ' ', 'A', 'V', ' ', 'E', 'S', '%', 'K', 'V', '%', '=', 'S'};
constexpr uint16_t kF2T2[] = {7, 10, 'E', 'S', 'S', '=', 'A', ' ', '$', 'V', '%', 'H'};
constexpr uint16_t kF2T3[] = {1, 1, 'Q'};
constexpr uint16_t kF2T4[] = {3, 35, '\'', '(', 'A', ')', 'K', 'V', 'S', ' ', 'A', '=', 'A', 'Q', '$', '%', 'V', ' ', ' ', 'A', ' ', '%', 'R', '%', 'V', ':', 'D', 'S', 'E', ' ', '%', 'R', 'M', 'V', 'S', 'S', 'E'};
constexpr uint16_t kF2T5[] = {5, 7, 'A', '%', 'K', 'V', 'S', ' ', 'E'};
constexpr uint16_t kF2T6[] = {1, 1, 'Q'};
const uint16_t* const kFamily2Texts[] = {kF2T1, kF2T2, kF2T3, kF2T4, kF2T5, kF2T6};
constexpr uint16_t kF3T1[] = {7, 13, '$', 'S', 'G', ' ', '(', '%', '%', 'D', 'D', 'V', 'V', '=', ')'};
constexpr uint16_t kF3T2[] = {1, 1, 'Q'};
const uint16_t* const kFamily3Texts[] = {kF3T1, kF3T2};
constexpr uint16_t kF4T1[] = {7, 13, 'G', 'S', '(', ' ', '%', '%', 'N', 'N', ')', '=', '+', '$', '1'};
constexpr uint16_t kF4T2[] = {7, 18, '0', 'N', '%', ' ', ' ', '1', '%', ' ', '0', '0', '>', ' ', 'I', '0', '=', 'N', 'S', 'Q'};
constexpr uint16_t kF4T3[] = {2, 3, ' ', 'H', '0'};
constexpr uint16_t kF4T4[] = {5, 7, '=', '%', 'S', '$', 'T', ' ', 'H'};
constexpr uint16_t kF4T5[] = {7, 11, 'S', '$', 'P', '%', ':', 'O', '(', 'Q', 'T', 'G', ')'};
constexpr uint16_t kF4T6[] = {7, 13, 'G', 'S', '(', ' ', '%', '%', 'C', 'C', ')', '=', '+', '$', '1'};
constexpr uint16_t kF4T7[] = {3, 4, '%', ' ', 'K', 'T'};
constexpr uint16_t kF4T8[] = {1, 1, 'Q'};
const uint16_t* const kFamily4Texts[] = {kF4T1, kF4T2, kF4T3, kF4T4, kF4T5, kF4T6, kF4T7, kF4T8};
constexpr uint16_t kF5T1[] = {5, 21, '(', ')', ' ', 'S', 'G', 'G', ' ', 'M', '$', 'S', '"', '%', ':', 'M', '"', ' ', 'Q', '%', '=', 'W', 'G'};
constexpr uint16_t kF5T2[] = {7, 9, '=', 'S', '%', 'S', '"', 'G', 'M', ' ', '"'};
constexpr uint16_t kF5T3[] = {1, 1, 'Q'};
const uint16_t* const kFamily5Texts[] = {kF5T1, kF5T2, kF5T3};


// The routines this system recognises: the name and the hash of the
// source must both match.  Family 1 and 3 routines come in more than one
// version, each with its own hash.
constexpr subst_routine kOwnRoutines[] = {
    {1773386772u, 4, "ZLST", 1}, {1951740811u, 4, "ZLST", 1}, {2100566631u, 4, "ZLST", 1},
    {1743378312u, 4, "ZSAV", 2}, {269173410u, 4, "ZDEV", 3},  {269174786u, 4, "ZDEV", 3},
    {467231243u, 8, "ZLOOPRTN", 4}, {434745282u, 6, "ZXMITR", 5},
};
const subst_table kOwnTable = {kOwnRoutines,
                               sizeof kOwnRoutines / sizeof kOwnRoutines[0],
                               {kFamily1Texts, kFamily2Texts, kFamily3Texts, kFamily4Texts, kFamily5Texts}};

const subst_table* table_in_use = &kOwnTable;

// The lines of each family in order: a label means "wait for the line with
// exactly this label", null "the next line".
const char* const kFamily1[] = {"STORLIST", nullptr};
const char* const kFamily2[] = {"SAVE", nullptr, nullptr, "RESTORE", nullptr, nullptr};
const char* const kFamily3[] = {"D", nullptr};
const char* const kFamily4[] = {"LOOP", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const char* const kFamily5[] = {"XMIT", nullptr, "XIT"};

struct family_steps {
    const char* const* labels;
    size_t count;
};
constexpr family_steps kFamilies[5] = {
    {kFamily1, 2}, {kFamily2, 6}, {kFamily3, 2}, {kFamily4, 8}, {kFamily5, 3},
};
static_assert(std::size(kFamily1Texts) == std::size(kFamily1) && std::size(kFamily2Texts) == std::size(kFamily2) &&
                  std::size(kFamily3Texts) == std::size(kFamily3) && std::size(kFamily4Texts) == std::size(kFamily4) &&
                  std::size(kFamily5Texts) == std::size(kFamily5),
              "one built-in text per replaced line of each family");

}  // namespace

uint32_t src_hash_step(uint32_t h, const char* text, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        h = (h << 1) | (h >> 31);
        h += uint32_t(int32_t(static_cast<signed char>(text[i])));
    }
    return h;
}

uint32_t src_hash() {
    uint32_t h = 0;
    for (const rtn_line* l = rtn_st()->head; l; l = l->next) h = src_hash_step(h, l->text, l->len);
    return h & 0x7FFFFFFFu;
}

const subst_table& subst_own_table() { return kOwnTable; }

const subst_table* subst_table_install(const subst_table* table) {
    const subst_table* old = table_in_use;
    table_in_use = table ? table : &kOwnTable;
    return old;
}

size_t subst_family_size(int family) {
    return family >= 1 && family <= 5 ? kFamilies[family - 1].count : 0;
}

int subst_select(const rtn_desc* desc) {
    const subst_table* t = table_in_use;
    if (!desc || !t) return 0;
    // The name is compared first: the hash reads the whole source.
    bool hashed = false;
    uint32_t h = 0;
    for (size_t i = 0; i < t->count; ++i) {
        const subst_routine& r = t->routines[i];
        if (!r.name || r.namelen != desc->namelen || !subst_family_size(r.family)) continue;
        if (std::memcmp(r.name, desc->name, r.namelen) != 0) continue;
        if (!hashed) {
            h = src_hash();
            hashed = true;
        }
        if (r.hash == h) return r.family * 100;
    }
    return 0;
}

bool subst_text(const uint16_t* text, std::string* out) {
    out->clear();
    if (!text) return false;
    size_t step = text[0];
    size_t n = text[1];
    if (n == 0) return true;
    if (step == 0 || step > n) return false;
    std::string buf(n, '\0');
    std::vector<bool> seen(n, false);
    size_t p = step;
    for (size_t i = 0; i < n; ++i) {
        if (seen[p - 1]) return false;   // the step and length share a factor
        seen[p - 1] = true;
        buf[p - 1] = char(text[2 + i] & 0xFF);
        p += step;
        if (p > n) p -= n;
    }
    *out = std::move(buf);
    return true;
}

bool subst_step(int* state, const rtn_line* line, std::string* body) {
    int s = *state;
    int family = s / 100;
    size_t index = size_t(s % 100);
    if (s <= 0 || family < 1 || family > 5 || index >= kFamilies[family - 1].count) {
        *state = 0;
        return false;
    }
    const family_steps& f = kFamilies[family - 1];
    if (const char* label = f.labels[index]) {
        size_t n = std::strlen(label);
        if (line->label_len() != n || std::memcmp(line->text, label, n) != 0) return false;
    }
    *state = index + 1 < f.count ? s + 1 : 0;
    const uint16_t* const* texts = table_in_use ? table_in_use->texts[family - 1] : nullptr;
    // A missing or malformed text leaves the line as written.
    return texts && subst_text(texts[index], body);
}

namespace {

// The hash (src_hash_step over each stored line) of the lines of SORTS in
// the system's own %zvkops, from its label to the line before the next
// label.
constexpr uint32_t kOwnSortsHash = 1813846374u;

// The hash of the lines of label SORTS in the chain, 0 when it has none.
uint32_t sorts_lines_hash(uint32_t first) {
    int32_t line;
    {
        RtnChain chain(first);
        if (chain.status() != 0 || chain.format() < RH_FORMAT_CURRENT) return 0;
        line = chain_label_line(chain, "SORTS", 5, 0, 3304);
        if (line < 0) return 0;
    }
    RtnChain lines(first);
    if (lines.status() != 0) return 0;
    uint32_t h = 0;
    src_line sl;
    for (int32_t i = line; chain_source_line(lines, i, &sl); ++i) {
        if (i > line && sl.lablen) break;
        h = src_hash_step(h, sl.text, sl.len);
    }
    return h & 0x7fffffffu;
}

}  // namespace

bool rtn_sorts_own(uint32_t first) { return sorts_lines_hash(first) == kOwnSortsHash; }

}  // namespace zvk

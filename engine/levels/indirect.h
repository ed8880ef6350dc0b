// Indirection and XECUTE: name indirection ("@" standing for a variable
// name), pattern indirection, XECUTE of a text with the code it caches
// behind a variable's value, the compile caches that argument indirection
// and XECUTE texts may use, and the merge of subscript indirection.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

struct DV;

// ---- name indirection ----------------------------------------------------------

// Evaluates the name-indirection operand whose word (kind 9; the cmp_varref
// flags in bits 8-15) has just been read, compiles the name it gives on the
// string stack (indirection of indirection and subscript indirection
// included) and returns the compiled reference; pcodep is left after the
// operand and its subscript-indirection header.  The caller runs its own
// operation on the reference by pointing pcodep at it.  Errors: (5,8)
// <INDER> empty text, (5,9) <INDER> text left over, (2,10) <INDER> a
// compile error, (6,6) <STKOV>.
const uint16_t* ind_name_code(uint16_t word);
// The same, with the flags given and merging of subscript indirection
// chosen by the caller (NEW and KILL of a name take no merged subscripts).
const uint16_t* ind_name_code_flags(uint16_t word, unsigned flags, bool merge);

// The operations of name indirection on the variable named.
enum : int {
    NI_TARGET = 0,     // locate as a target (a local is created)
    NI_KILL = 1,
    NI_KILL_NAME = 2,  // KILL of an unsubscripted local; nothing for a global
    NI_NEW = 3,        // NEW of a local name; nothing for a global
    NI_NEXT = 4,
    NI_ORDER = 5,
    NI_ZNEXT = 6,
    NI_QUERY = 7,
    NI_LOCK = 9,
    NI_DATA = 10,
    NI_GET = 11,
    NI_FETCH = 12,
    NI_NEW_EXCL = 13,  // exclusive NEW of a local name
    NI_ZBN = 14,
    NI_NAME = 15,      // the text of the name
    NI_IS_NAME = 16,   // the text must be a name (entry references)
    NI_PATTERN = 17,
    NI_MERGE = 21,     // locate as for 0 (MERGE, ETRIGGER)
    NI_OPS = 22,
};

struct ind_result {
    int kind;        // 7 a local, 8 a global or structured system variable
    DV* dv;          // a local's value record (NI_TARGET, NI_MERGE, NI_FETCH, NI_GET)
    void* gref;      // a global's reference record (NI_TARGET, NI_MERGE)
    mval value;      // NI_FETCH and NI_GET of a global, NI_NAME, NI_IS_NAME, NI_PATTERN's subject
    int32_t num;     // NI_DATA; NI_GET and NI_PATTERN: 1 or 0
};

// Evaluates the indirect operand at pcodep (its kind-9 word not yet read;
// for NI_IS_NAME and NI_PATTERN the operand alone) and performs op on the
// variable it names.  The operations served here:
// NI_TARGET, NI_MERGE, NI_DATA, NI_GET, NI_FETCH, NI_NAME,
// NI_IS_NAME, and NI_PATTERN (with result->value the subject: the pattern
// is compiled, then (3,7) <SYNTX>, as the pattern operator matches its
// indirect patterns itself); NI_KILL, NI_KILL_NAME, NI_NEW and NI_NEW_EXCL
// run the commands' operations (cmd_ref.h); the others raise (2,10)
// <INDER>.  Operations that take no
// structured system variable raise (2,5) <SYNTX> for one; those that take
// an unsubscripted name (4,6) <SYNTX> for subscripts.
void name_indirect(int op, unsigned flags, ind_result* result, const void* extra);

// The operand fetch of kind 9 (operation 12 with flags 3): a local answers
// its value record (the shared undefined record when absent), a global its
// value as a string in out and null.
DV* name_ind_fetch(uint16_t word, mval* out);

// Appends the subscripts of subscript-indirection groups to the compiled
// reference [code, end) on the string stack; returns the merged reference,
// which ends with a zero word.
struct subs_group {
    unsigned count;          // subscripts
    const uint16_t* code;    // their operands
    unsigned words;
};
const uint16_t* subs_merge(const uint16_t* code, const uint16_t* end, const subs_group* groups, int ngroups);

// ---- pattern indirection ------------------------------------------------------------

// Evaluates the operand at pcodep as a pattern text and compiles it on the
// string stack: *word receives the pattern word (simple atoms or general
// form) and the code follows it.  (3,7) <SYNTX> when the text is not a
// pattern or is left over.
const uint16_t* ind_pattern_code(uint16_t* word);

// ---- name texts -----------------------------------------------------------------------

// The text of the compiled variable reference at pcodep ($NAME, name
// indirection results), on the string stack.
void name_text(mval* out);
// Copies value to dest with each quote doubled; returns the bytes written.
size_t quote_text(char* dest, const mval* value);
// Checks that a text is a name (a letter or "%" and then letters and
// digits, or digits only): (5,9) <INDER> otherwise; cuts it to 8.
void name_check(mval* text);

// ---- XECUTE ---------------------------------------------------------------------------------

// The run-time handler of XECUTE (command-table row 32).
int cmd_xecute(uint16_t word);
// XECUTE levels running now.
extern int xecute_depth;

// Code cached behind a variable's string value: the tag byte after the
// text, a word count at the next even address, then the words.  Marks the
// variable CMPVALID; false when the block could not be enlarged.
bool dv_putcode(DV* var, const char* code, const char* end, uint8_t tag);
// Copies the cached code to dest and returns its end, or null when the
// variable holds no code with that tag.
char* dv_getcode(const DV* var, uint8_t tag, char* dest);

// ---- compile caches ---------------------------------------------------------------------------

struct icache_entry {
    icache_entry* link;
    uint16_t codewords;
    uint16_t textlen;
    uint32_t check;
    uint32_t key;
    uint32_t uses;
    size_t bytes;            // size the entry was taken with
    char* code() { return reinterpret_cast<char*>(this + 1); }
    char* text() { return code() + 2 * size_t(codewords); }
};

struct icache {
    uint32_t maximum;
    uint32_t count;
    uint32_t evictions;
    uint32_t evicted_uses;
    uint16_t mask;
    icache_entry* buckets[1];   // mask + 1 heads
};

// Makes a cache of the given maximum and 16-bit bucket mask (system pool);
// null when there is no memory.  icache_free gives it back.
icache* icache_create(uint32_t maximum, uint16_t mask);
void icache_free(icache* c);
// The bucket sum and the check value of a text (its last 32 characters).
void icache_hash(const char* text, size_t len, uint32_t* sum, uint32_t* check);
icache_entry* icache_find(icache* c, const char* text, size_t len, uint32_t key);
// Copies a hit's code to dest, counts the use, returns the end of the copy.
char* icache_copy(icache_entry* e, char* dest);
// Adds the code [code, end) under the text; evicts one entry when the
// maximum is passed.  Allocation failure leaves the text uncached.
void icache_add(icache* c, const char* text, size_t len, uint32_t key, const char* code, const char* end);

// The caches of argument indirection and XECUTE texts; null means no
// caching (nothing creates them by default).
extern icache* argind_cache;
extern icache* xecute_cache;

}  // namespace zvk

// Name indirection for the variable commands, their global call points,
// and the KILL and NEW operations of name indirection.
#include "engine/commands/commands.h"

#include <cstring>

#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/levels/levels.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "engine/compiler/pcode.h"

namespace zvk {

using namespace pcode;

const uint16_t* ind_enter(unsigned flags, bool merge_subs) {
    const uint16_t* code = ind_name_code_flags(pcodep[-1], flags, merge_subs);
    // Taken only after the compile call, which reads the operand behind the indirection word and
    // so moves pcodep to where the command continues.
    const uint16_t* resume = pcodep;
    pcodep = code;
    return resume;
}

uint16_t cur_slot_count() {
    if (!cur_locptr || !cur_clvntab) return 0;
    uint16_t n;
    // The count is the first two bytes of the table.
    std::memcpy(&n, cur_clvntab, 2);
    return n;
}

void* gvn_ref_fetch(uint16_t word) {
    return gvn_ref(word);
}

void gvn_ref_store(void* gref, const mval* value) {
    gvn_store(gref, value);
}

// ---- KILL and NEW through name indirection --------------------------------------

void ind_kill() {
    uint16_t w = *pcodep++;
    if (word_kind(w) == K_LOCAL) {
        DV* d = lvn_lookup(0, varref_fetch());
        // A record already marked KILLED is left alone, so killing a variable twice does nothing
        // more.
        if (!(d->dvflag & KILLED)) lvn_kill_node(cur_job, d, 1);
        return;
    }
    void* gref = gvn_ref_fetch(w);
    gvn_kill(gref);
}

void ind_kill_name() {
    ++pcodep;
    // Called for its effect on lastlname, which the next line reads; the record returned is not
    // needed.
    lvn_lookup(0, varref_fetch());
    if (NAMESTE* e = cur_job->lastlname) e->nameflag = uint16_t(e->nameflag | SELECT);
}

void ind_new() { new_inclusive(); }

void ind_new_excl(newframe* r) {
    if (!r) err_internal(6616);
    NAMESTE* c = new_name_take(2);
    // Pushed at the head, so names A then B leave the list as B, A.
    c->next = r->excl;
    r->excl = c;
}

}  // namespace zvk

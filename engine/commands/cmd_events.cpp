// The window system's event commands: ESTART (time-out and entry
// reference), ESTOP and ETRIGGER (a ^$WINDOW event reference and an array
// of event data, local or global), handed to the window model through
// window_hook.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "database/database.h"
#include "engine/commands/cmd_merge.h"
#include "engine/commands/cmd_pending.h"
#include "engine/commands/commands.h"
#include "engine/compiler/pcode.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/routines/routine.h"
#include "engine/vm/vm.h"

namespace zvk {

namespace {

// The entry reference as ESTART hands it on: the label, "+" and the offset
// when not 0, "^" and the routine; a reference without a routine names the
// running routine, so that the callback level, which runs in the system's
// routine, reaches the same line.
std::string entry_text(const entryref& er) {
    std::string t;
    if (er.label && er.lablen) t.append(er.label, er.lablen);
    if (er.form & ERF_OFFSET) {
        const long off = long(er.offset) + (er.label && er.lablen ? 0 : 1);
        if (off != 0) {
            t += '+';
            t += std::to_string(off);
        }
    }
    t += '^';
    if (er.rtn && er.rtnlen) {
        t.append(er.rtn, er.rtnlen);
    } else {
        const lvframe* f = cur_job->curframe;
        const lvframe* owner = f && f->rtnframe ? f->rtnframe : f;
        const char* name = owner ? owner->rtnname : "";
        if (!*name || *name == '*') err_raise(err::NOPGM_2_7);
        t += name;
    }
    return t;
}

}  // namespace

int cmd_estart(uint16_t) {
    const uint16_t count = *pcodep++;
    if (count > 2) err_raise(err::SYNTX_5_12);
    int32_t timeout = 0;
    bool has_timeout = false;
    std::string entry;
    if (count >= 1) {
        if (*pcodep == pcode::W_EMPTY_PARAM) {
            ++pcodep;
        } else {
            mval v;
            opnd_val(&v);
            if (v.type != MV_NONE) {
                StapMark mark;
                mval n = v;
                if (n.type == MV_STR) str_to_num(&v, &n);
                timeout = n.type == MV_INT   ? int32_t(n.u.i)
                          : n.type == MV_DEC ? int32_t(dec_to_int(&n.u.r))
                                             : 0;
                has_timeout = true;
            }
        }
    }
    if (count == 2) {
        entryref er{};
        entryref_parse(&er, true);
        entry = entry_text(er);
    }
    if (!window_hook.estart) err_raise(err::CMMND_2_13);
    window_hook.estart(has_timeout ? &timeout : nullptr, entry);
    return LR_CONTINUE;
}

int cmd_estop(uint16_t) {
    if (*pcodep++ != 0) err_raise(err::SYNTX_5_12);
    if (!window_hook.estop) err_raise(err::CMMND_2_13);
    window_hook.estop();
    return LR_CONTINUE;
}

int cmd_etrigger(uint16_t) {
    const uint16_t count = *pcodep++;
    const uint16_t w = *pcodep++;
    if (pcode::word_kind(w) != pcode::K_GLOBAL) err_raise(err::SYNTX_5_12);
    gvp* g = gvp_fetch(w);
    // The data array: its first level names the event's attributes.
    std::vector<window_node> nodes;
    if (count == 2) merge_operand_nodes(&nodes, 1);
    std::vector<std::string_view> data;
    for (const window_node& node : nodes) {
        if (node.subs.size() != 1) continue;
        data.push_back(node.subs[0]);
        data.push_back(node.value);
    }
    gvn_build(g, GOP_SET);
    if (g->type != VGSSVN || g->code != SSVN_WINDOW) err_raise(err::SYNTX_5_12);
    const uint8_t* desc = cur_job->ssvn;
    uint16_t nsubs;
    std::memcpy(&nsubs, desc + kSsvnCount, 2);
    std::vector<std::string> texts;
    const uint8_t* p = desc + kSsvnSubs;
    for (unsigned i = 0; i < nsubs; ++i) {
        const uint8_t n = *p++;
        texts.emplace_back(reinterpret_cast<const char*>(p), n);
        p += n;
    }
    std::vector<std::string_view> subs(texts.begin(), texts.end());
    if (!window_hook.etrigger) err_raise(err::CMMND_2_13);
    window_hook.etrigger(subs.data(), int(subs.size()), data.data(), int(data.size() / 2));
    return LR_CONTINUE;
}

}  // namespace zvk

// The routine commands (ZLOAD, ZINSERT, PRINT and ZPRINT, ZREMOVE, ZSAVE,
// ZSYNC), the direct-mode line insert, and the installation of the routine
// services into the command table, the operator table, the level code and
// error processing.
#include <cstring>

#include "database/network.h"
#include "devices/io.h"
#include "engine/commands/commands.h"
#include "engine/routines/routine.h"
#include "base/errors.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/compiler/pcode.h"
#include "base/stringstack.h"

namespace zvk {

using namespace pcode;

namespace {

void frame_name_set(lvframe* f, const char* name, size_t len) {
    if (len > kRtnNameMax) len = kRtnNameMax;
    std::memset(f->rtnname, 0, sizeof f->rtnname);
    if (len) std::memcpy(f->rtnname, name, len);
}

// The frame becomes the owner of the routine in the buffer: its own
// routine frame, block 0, "buffer, not compiled", the job's UCI and volume.
void frame_owns_buffer(lvframe* f) {
    f->rtnframe = f;
    f->rtblkno = 0;
    rtn_source_set(f, XD_RTN_BUFFER);
    f->rtnloc[0] = uint8_t(cur_job->ucivol >> 5);
    f->rtnloc[1] = uint8_t(cur_job->ucivol & 0x1F);
}

rtn_line* last_line() {
    rtn_line* l = rtn_st()->head;
    while (l && l->next) l = l->next;
    return l;
}

// A routine name given in the label field of a ZLOAD or ZSAVE reference.
void routine_name(const entryref& er, const char** name, size_t* len) {
    if (!(er.form & ERF_LABEL) || er.lablen == 0) err_raise(err::LINER_2_8);
    *name = er.label;
    *len = er.lablen;
}


}  // namespace

// Error processing re-links the routine of a frame it resumes.  It must not
// raise: a routine that can no longer be linked is left unlinked.
void rtn_relink_resumed(lvframe* f) {
    try {
        lvframe* r = f->rtnframe ? f->rtnframe : f;
        rtn_state* s = rtn_st();
        if (rtn_source(r) == XD_RTN_STORED && (s->linked != RL_STORED || s->linked_block != r->rtblkno))
            rtn_link(r, r->rtnname, strnlen(r->rtnname, kRtnNameMax));
        else if (rtn_source(r) == XD_RTN_COMPILED && s->linked != RL_BUFFER)
            rtn_link_buffer();
    } catch (const MError&) {
        rtn_unlink();
    }
}

void rtn_insert_direct(const char* text, size_t len) {
    rtn_editable(cur_job->curframe);
    rtn_insert(text, len);
}

int cmd_zinsert(uint16_t) {
    uint16_t has_pos = *pcodep++;
    mval text;
    opnd_str(&text);
    // Evaluating the position may change variables: the text is copied.
    char* copy = stap_push_bytes(text.str, text.len);
    rtn_editable(cur_job->curframe);
    if (has_pos) {
        rtn_pos pos;
        if (rtn_position(&pos, true) != 0) err_raise(err::LINER_4_2);
    }
    rtn_insert(copy, text.len);
    return LR_CONTINUE;
}

int cmd_zload(uint16_t) {
    lvframe* f = cur_job->curframe;
    rtn_state* s = rtn_st();
    rtn_editable(f);
    s->desc.name_changed = false;
    if (*pcodep == 0) {
        ++pcodep;
        rtn_load_device();
        frame_name_set(f, nullptr, 0);
    } else {
        entryref er;
        entryref_parse(&er, true);
        const char* name;
        size_t len;
        routine_name(er, &name, &len);
        if (rtn_load(name, len)) err_raise(err::NOPGM_4_3);
        frame_name_set(f, name, len);
    }
    frame_owns_buffer(f);
    return LR_CONTINUE;
}

int cmd_print(uint16_t) {
    uint16_t n = *pcodep++;
    switch (n) {
    case 0:
        rtn_list(nullptr, nullptr);
        break;
    case 1: {
        rtn_pos a;
        if (rtn_position(&a, false) != 0) err_raise(err::LINER_4_2);
        rtn_list(a.line, a.line);
        break;
    }
    case 2: {
        rtn_pos a, b;
        if (rtn_position(&a, false) != 0) err_raise(err::LINER_4_2);
        int r = rtn_position(&b, false);
        if (r == 1) err_raise(err::LINER_4_2);
        rtn_line* to = r == 2 ? nullptr : b.line;
        if (to && rtn_line_index(to) < rtn_line_index(a.line)) {
            io_wnl();   // a range that ends before it starts lists nothing
            break;
        }
        rtn_list(a.line, to);
        break;
    }
    default:
        err_internal(3301);
    }
    return LR_CONTINUE;
}

int cmd_zremove(uint16_t) {
    lvframe* f = cur_job->curframe;
    rtn_editable(f);
    uint16_t n = *pcodep++;
    switch (n) {
    case 0:
        rtn_delete(true, nullptr, nullptr);
        frame_name_set(f, nullptr, 0);
        frame_owns_buffer(f);
        break;
    case 1: {
        rtn_pos a;
        if (rtn_position(&a, false) != 0) err_raise(err::LINER_4_2);
        rtn_delete(false, a.prev, a.line);
        break;
    }
    case 2: {
        rtn_pos a, b;
        if (rtn_position(&a, false) != 0) err_raise(err::LINER_4_2);
        int r = rtn_position(&b, false);
        if (r == 1) err_raise(err::LINER_4_2);
        rtn_delete(false, a.prev, r == 2 ? last_line() : b.line);
        break;
    }
    default:
        err_internal(3302);
    }
    return LR_CONTINUE;
}

int cmd_zsave(uint16_t) {
    lvframe* f = cur_job->curframe;
    rtn_state* s = rtn_st();
    if (s->desc.saveopt) err_raise(err::PROT_4_14);
    rtn_saveable(f);
    entryref er{};
    bool named = *pcodep != 0;
    if (named) entryref_parse(&er, true);
    else ++pcodep;
    int32_t option = opnd_int();
    bool check = false;
    if (*pcodep == W_EMPTY_ARG) {
        ++pcodep;
        check = opnd_int() != 0;
    }
    if (named) {
        const char* name;
        size_t len;
        routine_name(er, &name, &len);
        if (s->head && !(s->desc.namelen == len && std::memcmp(s->desc.name, name, len) == 0))
            s->desc.name_changed = true;
        frame_name_set(f, name, len);
        s->desc.namelen = uint8_t(len);
        std::memset(s->desc.name, 0, sizeof s->desc.name);
        std::memcpy(s->desc.name, name, len);
    } else {
        size_t len = strnlen(f->rtnname, kRtnNameMax);
        if (len == 0) err_raise(err::NOPGM_2_7);
        s->desc.namelen = uint8_t(len);
        std::memset(s->desc.name, 0, sizeof s->desc.name);
        std::memcpy(s->desc.name, f->rtnname, len);
    }
    s->desc.saveopt = uint8_t(option);
    rtn_save(check);
    return LR_CONTINUE;
}

int cmd_zsync(uint16_t) {
    // Updates sent through mounted groups without waiting are carried out
    // there, and their failure raised, before ZSYNC ends.
    net_flush(-1);
    uint16_t w = *pcodep;
    if (w == 0) {
        ++pcodep;
        if (rtn_sync.sync_all) rtn_sync.sync_all();
        return LR_CONTINUE;
    }
    switch (word_kind(w)) {
    case K_GLOBAL: {
        ++pcodep;
        if ((w & 0xFF) == V_SSVN) err_raise(err::SYNTX_2_5);
        void* ref = gvn_ref(w);
        // A structured variable behind an environment is refused as one
        // without.
        if (static_cast<gvp*>(ref)->type == VGSSVN) err_raise(err::SYNTX_2_5);
        if (rtn_sync.sync_ref) rtn_sync.sync_ref(ref);
        return LR_CONTINUE;
    }
    case K_NAME_IND: {
        // The name is evaluated; with no remote volume group nothing waits.
        ++pcodep;
        mval name;
        opnd_str(&name);
        if (name.len == 0) err_raise(err::INDER_5_8);
        return LR_CONTINUE;
    }
    default:
        err_raise(err::SYNTX_2_1);
    }
}


}  // namespace zvk

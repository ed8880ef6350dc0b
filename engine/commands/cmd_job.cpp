// JOB (and ZJOB): a request to start a job.  This system runs one job and
// reaches no other system, so a request is never sent: with a time-out
// $TEST becomes 0, without one the request fails with (4,13) <NOSYS>.  The
// environment, the actual list and the job parameters are still evaluated
// and checked, and a UCI that does not exist is an error.
#include <cstring>

#include "base/errors.h"
#include "base/stringstack.h"
#include "database/database.h"
#include "database/volume.h"
#include "engine/commands/commands.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/routines/routine.h"
#include "engine/vm/vm.h"

namespace zvk {

namespace {

// A system name is held as a counted name of at most 15 characters.
constexpr size_t kSystemNameMax = 15;

// The packed form of a three-character name; (class, code) when a
// character lies outside the names' alphabet (codes 0x40-0x5F; small
// letters stand for capitals).
uint16_t packed(const char* p, err bad) {
    char up[3];
    for (int i = 0; i < 3; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        if (c < 0x40 || c > 0x5F) err_raise(bad);
        up[i] = char(c);
    }
    return name_pack(up);
}

struct job_env {
    uint16_t sys = 0;     // packed volume-group name, 0 = none
    uint16_t uci = 0;     // packed UCI name, then the UCI/volume word
    bool named = false;   // a system name was given
};

// The environment operands (0-3 of them), each fetched as a string.
job_env read_env(unsigned n) {
    job_env e;
    if (n == 0) {
        e.uci = cur_job->ucivol;
        return e;
    }
    mval v[3];
    for (unsigned i = 0; i < n; ++i) opnd_str(&v[i]);
    const char* p = v[0].str;
    const size_t len = v[0].len;
    size_t syslen = 0;
    if (len < 3) err_raise(err::NOUCI_4_9);
    if (len == 3) {
        e.uci = packed(p, err::NOUCI_4_9);
        if (n >= 2) {
            if (v[1].len != 3) err_raise(err::NOSYS_4_13);
            e.sys = packed(v[1].str, err::NOSYS_4_13);
        }
        if (n == 3) {
            e.named = true;
            syslen = v[2].len;
        }
    } else {
        if (n > 1 || p[3] != ',') err_raise(err::NOUCI_4_9);
        if (len < 7) err_raise(err::NOSYS_4_13);
        e.uci = packed(p, err::NOUCI_4_9);
        e.sys = packed(p + 4, err::NOSYS_4_13);
        if (len > 7) {
            if (p[7] != ',') err_raise(err::NOSYS_4_13);
            e.named = true;
            syslen = len - 8;
        }
    }
    if (syslen > kSystemNameMax) err_raise(err::NOSYS_4_13);
    // The environment must name a UCI that exists here, unless it belongs
    // to another system.
    if (uci_resolve(&e.sys, &e.uci) == 0) e.sys = 0;
    return e;
}

// Whether the UCI/volume word lies in a volume group mounted from another
// system.
bool remote_group(uint16_t ucivol) {
    const vg_rec* v = vg_tab[(ucivol >> 5) & 31];
    return v && (v->type & VGT_REMOTE);
}

}  // namespace

int cmd_job(uint16_t) {
    job_rec* j = cur_job;
    const unsigned nenv = *pcodep++;
    if (nenv > 3) err_raise(err::SYNTX_2_2);
    entryref er{};
    entryref_parse(&er, true);
    char* saved_base = stap_level_base;
    bool pushed = false;
    if (er.form & ERF_PARAMS) {
        lvframe f;
        frame_clear(&f);
        actuals_eval(&f);
        pushed = true;
        const auto* t = static_cast<const parmtab*>(f.actuals);
        for (unsigned i = 0; t && i < t->count; ++i)
            if (t->args()[i].type == MV_REF) err_raise(err::DPARM_4_26);
    }
    job_env env = read_env(nenv);

    int32_t timeout = -1;
    const uint16_t nparams = *pcodep++;
    for (unsigned i = 0; i < nparams; ++i) {
        const uint16_t pair = *pcodep++;
        const int32_t v = opnd_int();
        if (pair == 0x0101) continue;   // the partition size
        if (pair == 0x0201) {
            if (v != 0 && v != 1) err_raise(err::SYNTX_5_12, long(v));
            continue;
        }
        if (pair == 0x0102) {
            timeout = v < 0 ? -1 : v;
            continue;
        }
        err_raise(err::SYNTX_2_2);
    }
    if (pushed) stap_level_base = saved_base;

    // No other system is reachable: a request for one fails; a request for
    // a UCI here is not sent.
    j->hosterr[1] = 0;
    if (env.named || env.sys != 0 || remote_group(env.uci)) err_raise(err::NOSYS_4_13);
    if (timeout < 0) err_raise(err::NOSYS_4_13);
    j->test = 0;
    return LR_CONTINUE;
}

}  // namespace zvk

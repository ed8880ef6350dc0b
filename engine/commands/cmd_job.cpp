// JOB (and ZJOB): a request to start a job.  This system runs one job, so
// a job is only ever started by another system: an environment that names
// a configured system (by its key or its name), or a UCI of a group
// mounted from another system, sends the request there, with the entry
// reference and its actuals as text; the answer is the started job's
// number.  While the other system starts none the request is repeated
// after pauses of a second, within the time-out (for ever without one);
// $TEST says whether a job started.  Any other request starts nothing:
// with a time-out $TEST becomes 0, without one the request fails with
// (4,13) <NOSYS>.  The
// environment, the actual list and the job parameters are evaluated and
// checked first, and a UCI that does not exist is an error.
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "database/database.h"
#include "database/netjob.h"
#include "database/network.h"
#include "database/volume.h"
#include "engine/commands/commands.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/routines/routine.h"
#include "engine/vm/vm.h"
#include "platform/host_stream.h"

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
    std::string name;     // that name
    uint16_t uci_name = 0, vol_name = 0;   // the packed names as given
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
            e.name.assign(v[2].str, v[2].len);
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
            e.name.assign(p + 8, syslen);
        }
    }
    if (syslen > kSystemNameMax) err_raise(err::NOSYS_4_13);
    e.uci_name = e.uci;
    e.vol_name = e.sys;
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

// The entry reference as the request carries it: [label][+offset]^routine
// and the actuals in parentheses, numbers as their canonic text, strings
// quoted with inner quotes doubled, values left out as empty actuals.
std::string entry_text(const entryref& er, const parmtab* actuals) {
    std::string t;
    if (er.label && er.lablen) t.append(er.label, er.lablen);
    if (er.form & ERF_OFFSET) {
        // Without a label the offset is kept one less (line 1 is +1).
        long off = long(er.offset) + (er.label && er.lablen ? 0 : 1);
        if (off < 0) err_raise(err::SYNTX_2_2);
        t += '+';
        t += std::to_string(off);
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
    if (!actuals) return t;
    t += '(';
    for (unsigned i = 0; i < actuals->count; ++i) {
        if (i) t += ',';
        mval v = actuals->args()[i];
        if (v.type == MV_NONE) continue;
        if (v.type == MV_STR) {
            t += '"';
            for (uint16_t k = 0; k < v.len; ++k) {
                if (v.str[k] == '"') t += '"';
                t += v.str[k];
            }
            t += '"';
        } else if (v.type == MV_INT || v.type == MV_DEC) {
            val_to_str(&v);
            t.append(v.str, v.len);
        } else {
            err_internal(8101);
        }
    }
    t += ')';
    return t;
}

// Sends the request to the system the environment names; the started
// job's number (0 when the other system started none).
uint32_t job_remote(const job_env& env, const std::string& text) {
    netsys_rec* s = env.named ? net_findsysname(env.name) : net_findsys(env.sys);
    if (!s) err_raise(err::NOSYS_4_13);
    return net_job_request(s, env.vol_name, env.uci_name, text.data(), text.size());
}

// Sends the request until the other system starts a job: after each
// answer of none, a pause of 1000 ms and the request again, for as long as
// the time-out in seconds allows (without one, for ever).  Ctrl-C ends
// each pause.  The started job's number, 0 when the time ran out.
template <class F>
uint32_t repeat_request(int32_t timeout, F&& send) {
    const int64_t deadline = stream_clock_ms() + int64_t(timeout) * 1000;
    for (;;) {
        const uint32_t started = send();
        if (started & 0xFFFF) return started;
        if (timeout >= 0 && stream_clock_ms() + 1000 > deadline) return started;
        jsleep(0, 1000, 0);
        if (intr_pending.load(std::memory_order_acquire)) intr_raise();
    }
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
    const parmtab* actuals = nullptr;
    if (er.form & ERF_PARAMS) {
        lvframe f;
        frame_clear(&f);
        actuals_eval(&f);
        pushed = true;
        const auto* t = static_cast<const parmtab*>(f.actuals);
        for (unsigned i = 0; t && i < t->count; ++i)
            if (t->args()[i].type == MV_REF) err_raise(err::DPARM_4_26);
        actuals = t;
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
    j->hosterr[1] = 0;
    const bool mounted = !env.named && env.sys == 0 && remote_group(env.uci);
    if (env.named || env.sys != 0 || mounted) {
        // Another system starts the job: the one the environment names, or
        // the one the UCI's group is mounted from.
        const std::string text = entry_text(er, actuals);
        if (pushed) stap_level_base = saved_base;
        const uint32_t started = repeat_request(timeout, [&] {
            return mounted ? net_vg_job(env.uci, text.data(), text.size()) : job_remote(env, text);
        });
        j->hosterr[1] = started;
        j->test = uint16_t((started & 0xFFFF) != 0);
        return LR_CONTINUE;
    }
    if (pushed) stap_level_base = saved_base;

    // A request for a UCI here is not sent: no job can be started.
    if (timeout < 0) err_raise(err::NOSYS_4_13);
    j->test = 0;
    return LR_CONTINUE;
}

}  // namespace zvk

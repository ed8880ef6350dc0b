// $ZNET(code[, argument]): the network control function.
//
//   8   wait for the next request from another system (argument: seconds,
//       default for ever): its request code, 0 when none came in time; an
//       event raises (6,9) with extra 1 (a circuit dropped for what its
//       peer sent, or a peer refused) or 3 (the link failed)
//   14  open the server's link (listen on the configured port): 0, or the
//       host error number;  15 close it
//   16  wake the server (nothing to do in this one-job engine)
//   17  allocate the network resources: 0, -1 when memory ran out
//   32  start the network: read the configuration again (the argument is
//       not used: the configuration lives in the settings); the number of
//       remote systems
//   33  carry out the request in hand against this database, answer it and
//       return its buffer: the request code, 0 when none was in hand
//       (global and lock requests, and those of systems that mounted one
//       of this system's groups: describe, poll, block read, SET, KILL,
//       LOCK, flush; a SET or KILL sent without waiting gets no answer,
//       and its failure is kept for the flush of its circuit and group)
//   34  the port the server's link listens on (0 when closed)
//   35  "requests,replies,timeouts,refused" counters
//   36  the routine-load request in hand: "NAME,FROM" (the routine's name
//       and the first line wanted), "" when the request in hand is not one
//       (a malformed one is answered with an error and let go here)
//   37  answers the routine-load request in hand with the argument: lines,
//       each as two bytes of length (high, low) and its text; "" = no more
//   41  line N of routine R on system S: $ZNET(41,"S,R,N"), "" past its end
//       or when the routine is not there
//   42  $ZNET(42,"NAM"): the local group number of the group mounted as
//       NAM (settings Network/Mounts/NAM), mounting it now; -1 when no
//       mount has that name
//   43  "blocks read,updates,polls,copies dropped,flushes" of the mounted
//       groups
//   44  the job's network mode; $ZNET(44,M) sets it and gives the old one.
//       Bit 32: a SET or KILL through a mounted group waits for its
//       acknowledgement (else it is sent without waiting and its failure
//       is raised at the next flush)
// Other codes give -1.  Codes 8 and 33 need an open link, else (6,8).
//
// A request is served as a job of the UCI it names (the server job's own
// UCI for a reference without an environment): the access rules of that
// UCI apply to it, whatever the requester sends.  Its errors are answered
// to the requester as (class, code) and never raised here.
//
// A JOB request starts the host command of the setting Network/Server
// value JobCommand (split at blanks, never built from what the peer
// sent), with the entry reference on its standard input; the entry text
// must be a plain reference with literal actuals (net_job_entry_ok).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/gref.h"
#include "database/netjob.h"
#include "database/network.h"
#include "database/volume.h"
#include "engine/commands/commands.h"
#include "platform/host_process.h"
#include "platform/settings.h"
#include "engine/functions/fn_internal.h"
#include "base/values.h"

namespace zvk::fn {

namespace {

net_rbuf* in_hand = nullptr;   // the request the server job holds

long whole(const mval& v) {
    mval n = v;
    val_to_int(&n);
    return n.u.i;
}

void number(mval* out, long v) { out->set_int(int32_t(v)); }

// The text of a value as it is stored and answered.
void as_text(mval* v) {
    if (v->type != MV_STR) val_to_str(v);
}

struct reply_out {
    int n = -1;
    const uint8_t* data = nullptr;
    uint8_t eclass = 0, ecode = 0;
};

// The UCI/volume word here of a request's (system, UCI) words: the server
// job's own UCI for none; false (with the error in r) when they name
// another system (no forwarding) or no UCI here.
bool request_uci(uint16_t sys, uint16_t uci, uint16_t* ucivol, reply_out* r) {
    const std::string& me = net_cfg().name;
    if (me.size() == 3 && sys == name_pack(me.c_str())) sys = 0;
    *ucivol = cur_job->ucivol;
    if (uci == 0 && sys == 0) return true;
    int rc = uci_resolve(&sys, &uci);
    if (rc != 0) {
        r->eclass = 4, r->ecode = rc == 1 ? 13 : 9;
        return false;
    }
    *ucivol = uci;
    return true;
}

// The job's UCI word for the time one request is served: the access
// rules of that UCI (Part of the global references' protection) apply.
struct served_as {
    uint16_t saved = 0;
    bool on = false;
    void enter(uint16_t ucivol) {
        saved = db_cur->ucivol;
        if (ucivol == saved) return;
        gref_job_uci(ucivol);
        on = true;
    }
    ~served_as() {
        if (!on) return;
        try {
            gref_job_uci(saved);
        } catch (...) {
            db_cur->ucivol = saved;
        }
    }
};

// Makes the current descriptor name the request's node; false (with the
// error in r) when the environment is not one of this system's.
bool build_ref(const net_greq& q, int op, reply_out* r, served_as* as) {
    uint16_t ucivol;
    if (!request_uci(q.sysnum, q.ucinum, &ucivol, r)) return false;
    as->enter(ucivol);
    int nsubs_max = 63;
    mval* subs = reinterpret_cast<mval*>(stap_push(sizeof(mval) * size_t(nsubs_max)));
    int n = net_key_subs(q.key, q.len, q.namelen, q.attr, subs, nsubs_max);
    if (n < 0) {
        r->eclass = 5, r->ecode = 12;   // a key that does not decode
        return false;
    }
    gref_build_name(reinterpret_cast<const char*>(q.key), size_t(q.namelen - 1), subs, n, op, ucivol);
    return true;
}

// A request of a system that mounted one of this system's groups: the
// describe, poll and block reads are answered by the database; SET and
// KILL are carried out here as the server job, under its access rules, on
// the UCI the request names in the group it names.  The answer's bytes
// (the change part first) are in *out.
void serve_group(const net_rbuf* b, std::vector<uint8_t>* out, reply_out* r) {
    if (b->pkt[2] == NRQ_FLUSH) {
        if (net_vg_flush_serve(b, out, &r->eclass, &r->ecode) > 0) {
            r->n = int(out->size());
            r->data = out->data();
        }
        return;
    }
    int served = net_vg_serve(b->pkt, b->len, out, &r->eclass, &r->ecode);
    if (served < 0) return;
    if (served == 0) {
        net_vgreq q;
        if (!net_vgreq_decode(b->pkt, b->len, &q) || (q.op != 0 && q.op != 1)) {
            r->eclass = 4, r->ecode = 31;
            return;
        }
        if (!net_vg_offered(q.remidx) || q.uci == 0 || q.uci > UCI_TABLE_SIZE ||
            !vg_tab[q.remidx]->ucis[q.uci - 1].name) {
            r->eclass = 4, r->ecode = 13;
            return;
        }
        // An update sent without waiting: after a failure of one of them
        // the later ones of the circuit and group wait for the flush that
        // reports it, and are not carried out.
        const bool unacked = !(b->pkt[3] & NPF_REPLY);
        if (unacked && !net_unack_begin(b, b->pkt[11])) return;
        uint16_t saved_opts = cur_job->jobopts;
        try {
            uint16_t ucivol = uint16_t((q.remidx << 5) | q.uci);
            int nsubs_max = 63;
            mval* subs = reinterpret_cast<mval*>(stap_push(sizeof(mval) * size_t(nsubs_max)));
            int n = net_key_subs(q.key, q.len, q.namelen, q.attr, subs, nsubs_max);
            if (n < 0) {
                r->eclass = 5, r->ecode = 12;
                return;
            }
            gref_build_name(reinterpret_cast<const char*>(q.key), size_t(q.namelen - 1), subs, n,
                            q.op == 0 ? GOP_SET : GOP_KILL, ucivol);
            if (q.op == 0) {
                char* p = stap_push(q.vlen);
                if (q.vlen) std::memcpy(p, q.value, q.vlen);
                mval v;
                v.set_str(p, uint16_t(q.vlen), 0);
                gbl_set(&v);
            } else {
                gbl_kill();
            }
        } catch (const MError& e) {
            path_release();
            cur_job->jobopts = saved_opts;
            r->eclass = uint8_t(e.cls), r->ecode = uint8_t(e.code);
            return;
        }
        net_changes_put(q.remidx, q.counter, out);
    }
    r->n = int(out->size());
    r->data = out->data();
}

// Carries out a global request; the answer in r (its bytes on the string
// stack).
void serve_global(const net_greq& q, reply_out* r) {
    uint16_t saved_opts = cur_job->jobopts;
    cur_job->jobopts = uint16_t(saved_opts & ~0x4000);   // an absent node is reported, not ""
    try {
        served_as as;
        mval v;
        switch (q.code) {
        case NRQ_FETCH:
            if (!build_ref(q, GOP_FETCH, r, &as)) break;
            gbl_get(&v);
            if (v.type == MV_NONE) {
                r->eclass = 4, r->ecode = 1;
                break;
            }
            as_text(&v);
            r->n = v.len, r->data = reinterpret_cast<const uint8_t*>(v.str);
            break;
        case NRQ_SET: {
            if (!build_ref(q, GOP_SET, r, &as)) break;
            char* p = stap_push(q.vlen);
            if (q.vlen) std::memcpy(p, q.value, q.vlen);
            v.set_str(p, uint16_t(q.vlen), 0);
            gbl_set(&v);
            r->n = 0;
            break;
        }
        case NRQ_KILL:
            if (!build_ref(q, GOP_KILL, r, &as)) break;
            gbl_kill();
            r->n = 0;
            break;
        case NRQ_DATA: {
            if (!build_ref(q, GOP_DATA, r, &as)) break;
            int d = gbl_data();
            char* p = stap_push(3);
            int len = std::snprintf(p, 3, "%d", d);
            r->n = len, r->data = reinterpret_cast<uint8_t*>(p);
            break;
        }
        case NRQ_ORDER:
        case NRQ_ORDERREV:
            if (!build_ref(q, GOP_ORDER, r, &as)) break;
            if (q.code == NRQ_ORDER) gbl_order(&v, GOP_ORDER);
            else gbl_orderrev(&v, GOP_ORDER);
            as_text(&v);
            r->n = v.len, r->data = reinterpret_cast<const uint8_t*>(v.str);
            break;
        case NRQ_QUERY:
        case NRQ_QUERYREV: {
            if (!build_ref(q, GOP_QUERY, r, &as)) break;
            int end = q.code == NRQ_QUERY ? gbl_query() : gbl_queryrev();
            naked_ind* d = gref_cur();
            r->n = end ? 0 : d->len;
            r->data = d->text;
            break;
        }
        default:
            r->eclass = 4, r->ecode = 31;   // a request kind not served
            break;
        }
    } catch (const MError& e) {
        path_release();
        r->n = -1;
        r->eclass = uint8_t(e.cls), r->ecode = uint8_t(e.code);
    }
    cur_job->jobopts = saved_opts;
}

// The next global name after (or before) the one asked, in the directory
// of the request's UCI.
void serve_names(const net_rbuf* b, reply_out* r) {
    uint16_t sys, uci;
    int op;
    std::string name;
    if (!net_names_decode(b->pkt, b->len, &sys, &uci, &op, &name) || name.empty()) {
        r->eclass = 5, r->ecode = 12;
        return;
    }
    try {
        served_as as;
        uint16_t ucivol;
        if (!request_uci(sys, uci, &ucivol, r)) return;
        as.enter(ucivol);
        mval v;
        gref_build_name(name.data(), name.size(), nullptr, 0, GOP_ORDER, ucivol);
        if (op == 3) gbl_orderrev(&v, GOP_ORDER);
        else gbl_order(&v, GOP_ORDER);
        as_text(&v);
        r->n = v.len, r->data = reinterpret_cast<const uint8_t*>(v.str);
    } catch (const MError& e) {
        path_release();
        r->n = -1;
        r->eclass = uint8_t(e.cls), r->ecode = uint8_t(e.code);
    }
}

// A JOB request: the job is started by the configured host command, which
// reads its lines from its standard input: a switch to the request's UCI
// (by its name) and a DO of the entry reference, then HALT.  The UCI must
// exist here.  The answer is the new
// process's number, 0 when none was started (no command configured, or it
// could not be run).
void serve_job(const net_rbuf* b, reply_out* r) {
    uint16_t sys, uci, ucivol;
    std::string text;
    if (!net_job_decode(b->pkt, b->len, &sys, &uci, &text) || !net_job_entry_ok(text)) {
        r->eclass = 5, r->ecode = 12;
        return;
    }
    try {
        if (!request_uci(sys, uci, &ucivol, r)) return;
    } catch (const MError& e) {
        r->eclass = uint8_t(e.cls), r->ecode = uint8_t(e.code);
        return;
    }
    uint32_t pid = 0;
    std::string command;
    if (settings_get_string("Network/Server", "JobCommand", command) && !command.empty()) {
        // The started program finds the UCI by its name (letters of the
        // names' alphabet only, never a quote).
        std::string lines;
        if (uci != 0) {
            char three[4] = {};
            name_unpack(uci, three);
            lines = std::string("VIEW 2:$J:+$ZUCI(\"") + three + "\") ";
        }
        lines += "D " + text + "\nH\n";
        int err = 0;
        int p = host_spawn_fed(command.c_str(), lines.data(), lines.size(), &err);
        if (p > 0) pid = uint32_t(p);
    }
    char* out = stap_push(4);
    out[0] = char(pid >> 24), out[1] = char(pid >> 16), out[2] = char(pid >> 8), out[3] = char(pid);
    r->n = 4;
    r->data = reinterpret_cast<const uint8_t*>(out);
}

// Carries out a walk of names or a JOB request in hand, answers it and
// returns its buffer.
int serve_text(net_rbuf* b, int code) {
    char* mark = stap;
    reply_out r;
    if (code == NRQ_NAMES) serve_names(b, &r);
    else serve_job(b, &r);
    net_server_reply(b, r.data, r.n, r.eclass, r.ecode);
    stap = mark;
    net_reqfree(b);
    return code;
}

// A lock or unlock request: +8 the number of entries, then each entry: its
// length, the owner word, the UCI word, the name (length - 4 bytes).
void serve_lock(const net_rbuf* b, reply_out* r) {
    const uint8_t* p = b->pkt;
    size_t n = b->len;
    bool lock = p[2] == NRQ_LOCK;
    uint16_t job = uint16_t((p[4] << 8) | p[5]);
    if (n < 9) {
        r->eclass = 5, r->ecode = 12;
        return;
    }
    size_t at = 9;
    int granted = 1;
    try {
        for (int i = 0; i < p[8]; ++i) {
            if (at >= n || p[at] < 5 || at + 1 + p[at] > n) {
                r->eclass = 5, r->ecode = 12;
                return;
            }
            size_t len = size_t(p[at]) - 4;
            uint16_t uci = uint16_t((p[at + 3] << 8) | p[at + 4]);
            uint16_t sys = 0;
            uint16_t ucivol = cur_job->ucivol;
            if (uci != 0) {
                if (uci_resolve(&sys, &uci) != 0) {
                    r->eclass = 4, r->ecode = 13;
                    return;
                }
                ucivol = uci;
            }
            if (!lock_remote(lock, net_rbuf_circuit(b), job, ucivol, p + at + 5, len)) granted = 0;
            at += 1 + p[at];
        }
    } catch (const MError& e) {
        r->eclass = uint8_t(e.cls), r->ecode = uint8_t(e.code);
        return;
    }
    static const uint8_t yes = 'S';
    r->n = granted;
    r->data = &yes;
}

// A lock or unlock of a system that mounted one of this system's groups:
// one name of a UCI of that group.
void serve_group_lock(const net_rbuf* b, reply_out* r) {
    uint16_t ucivol = 0;
    const uint8_t* text = nullptr;
    size_t len = 0;
    if (!net_vg_lock_request(b->pkt, b->len, &ucivol, &text, &len)) {
        r->eclass = 5, r->ecode = 12;
        return;
    }
    uint16_t job = uint16_t((b->pkt[4] << 8) | b->pkt[5]);
    int granted;
    try {
        granted = lock_remote(b->pkt[2] == NRQ_LOCK_VG, net_rbuf_circuit(b), job, ucivol, text, len) ? 1 : 0;
    } catch (const MError& e) {
        r->eclass = uint8_t(e.cls), r->ecode = uint8_t(e.code);
        return;
    }
    static const uint8_t yes = 'S';
    r->n = granted;
    r->data = &yes;
}

// Carries out the request in hand and answers it.
int serve_current() {
    net_rbuf* b = in_hand;
    if (!b) return 0;
    in_hand = nullptr;
    int code = b->pkt[2];
    if (code == NRQ_NAMES || code == NRQ_JOB) return serve_text(b, code);
    char* mark = stap;
    reply_out r;
    net_greq q;
    std::vector<uint8_t> group_out;
    if (code == NRQ_LOCK || code == NRQ_UNLOCK) {
        serve_lock(b, &r);
    } else if (code == NRQ_LOCK_VG || code == NRQ_UNLOCK_VG) {
        serve_group_lock(b, &r);
    } else if (code == NRQ_GROUP || code == NRQ_POLL || code == NRQ_BLOCK || code == NRQ_FLUSH) {
        serve_group(b, &group_out, &r);
    } else if (net_greq_decode(b->pkt, b->len, &q)) {
        serve_global(q, &r);
    } else {
        r.eclass = 4, r.ecode = 31;
    }
    if (code == NRQ_GROUP && !(b->pkt[3] & NPF_REPLY)) {
        // An update sent without waiting gets no reply: its failure is
        // kept for the flush that follows it.
        if (r.n < 0) net_unack_fail(b, b->pkt[11], r.eclass, r.ecode);
    } else {
        net_server_reply(b, r.data, r.n, r.eclass, r.ecode);
    }
    stap = mark;
    net_reqfree(b);
    return code;
}

// The routine-load request in hand as "NAME,FROM".
void rtn_request_text(mval* out) {
    if (!in_hand || in_hand->pkt[2] != NRQ_RTNLOAD) return empty_string(out);
    uint16_t sys, uci;
    std::string name;
    int from;
    if (!net_rtn_request(in_hand->pkt, in_hand->len, &sys, &uci, &name, &from)) {
        net_server_reply(in_hand, nullptr, -1, 5, 12);
        net_reqfree(in_hand);
        in_hand = nullptr;
        return empty_string(out);
    }
    std::string t = name + "," + std::to_string(from);
    stack_string(out, t.data(), t.size());
}

// Answers the routine-load request in hand with packed lines.
int rtn_answer(const mval& lines) {
    if (!in_hand || in_hand->pkt[2] != NRQ_RTNLOAD) return 0;
    mval t = lines;
    as_text(&t);
    // The packed lines must hold together: the requester reads them so.
    size_t at = 0;
    while (at + 2 <= t.len) at += 2 + size_t((uint8_t(t.str[at]) << 8) | uint8_t(t.str[at + 1]));
    bool ok = at == t.len && size_t(t.len) + 16 <= kNetBufSize;
    if (ok) net_server_reply(in_hand, reinterpret_cast<const uint8_t*>(t.str), int(t.len));
    else net_server_reply(in_hand, nullptr, -1, 5, 0);
    net_reqfree(in_hand);
    in_hand = nullptr;
    return ok ? NRQ_RTNLOAD : 0;
}

// Line n of a routine on another system, fetched a reply's worth at a time.
struct rtn_chunk {
    uint16_t sys = 0;
    std::string name;
    int from = 0;
    std::vector<std::string> lines;
    bool end = false;
};
rtn_chunk chunk;

void remote_line(const mval& arg, mval* out) {
    mval t = arg;
    as_text(&t);
    std::string a(t.str, t.len);
    size_t c1 = a.find(','), c2 = c1 == std::string::npos ? c1 : a.find(',', c1 + 1);
    if (c1 != 3 || c2 == std::string::npos) err_raise(err::FUNCT_3_1);
    std::string sysname = a.substr(0, 3), name = a.substr(c1 + 1, c2 - c1 - 1);
    long n = std::strtol(a.c_str() + c2 + 1, nullptr, 10);
    if (n < 1 || n > 65535 || name.empty() || name.size() > 31) return empty_string(out);
    uint16_t sys = name_pack(sysname.c_str());
    bool same = chunk.sys == sys && chunk.name == name;
    if (!same || n < chunk.from || n >= chunk.from + int(chunk.lines.size())) {
        if (same && chunk.end && n >= chunk.from + int(chunk.lines.size())) return empty_string(out);
        chunk = rtn_chunk{};
        std::vector<std::string> lines;
        if (net_rtn_load(sys, 0, name.data(), name.size(), int(n), &lines) != 0) return empty_string(out);
        chunk.sys = sys, chunk.name = name, chunk.from = int(n), chunk.lines = std::move(lines);
        chunk.end = chunk.lines.empty();
        if (chunk.lines.empty()) return empty_string(out);
    }
    const std::string& line = chunk.lines[size_t(n - chunk.from)];
    stack_string(out, line.data(), line.size());
}

void need_link() {
    if (!net_link_is_open()) err_raise(err::DSTDB_6_8);
}

}  // namespace

void fn_znet(uint16_t word, mval* out) {
    bool two = word == pcode::F_ZNET2;
    mval x, y;
    opnd_valobj(&x);
    if (two) opnd_valobj(&y);
    long code = whole(x);
    switch (code) {
    case 8: {
        need_link();
        if (in_hand) return number(out, in_hand->pkt[2]);
        net_set_server_present(true);
        // An event is reported as an error that the server's M code traps;
        // the next call goes on with the next event or the requests.
        if (int ev = net_server_event()) err_raise(err::DDPER_6_9, ev);
        long secs = two ? whole(y) : -1;
        for (;;) {
            int slice = secs < 0 ? 1000 : int(secs > 3600 ? 3600000 : secs * 1000);
            in_hand = net_server_next(slice);
            if (in_hand || secs >= 0) break;
            if (int ev = net_server_event()) err_raise(err::DDPER_6_9, ev);
        }
        return number(out, in_hand ? in_hand->pkt[2] : 0);
    }
    case 14:
        net_circuit_gone = lock_remote_circuit_gone;
        return number(out, net_link_open());
    case 15:
        net_link_close();
        net_set_server_present(false);
        return number(out, 0);
    case 16: return number(out, 0);
    case 17: return number(out, net_alloc() ? -1 : 0);
    case 32: return number(out, net_config_load());
    case 33: need_link(); return number(out, serve_current());
    case 34: return number(out, net_link_port());
    case 36: need_link(); return rtn_request_text(out);
    case 37: need_link(); return number(out, two ? rtn_answer(y) : 0);
    case 41:
        if (!two) err_raise(err::FUNCT_3_1);
        return remote_line(y, out);
    case 42: {
        // The local group number of a mounted group, mounting it now.
        if (!two) err_raise(err::FUNCT_3_1);
        mval t = y;
        as_text(&t);
        char nm[4] = {};
        if (t.len != 3) return number(out, -1);
        for (int i = 0; i < 3; ++i) nm[i] = char(t.str[i] >= 'a' && t.str[i] <= 'z' ? t.str[i] - 32 : t.str[i]);
        for (int i = 0; i < 3; ++i)
            if (nm[i] < 'A' || nm[i] > 'Z') return number(out, -1);
        return number(out, net_mount_group(name_pack(nm)));
    }
    case 44:
        // The job's network mode: 32 makes updates through a mounted
        // group wait for their acknowledgement.
        if (two) {
            long m = whole(y);
            if (m < 0 || m > 255) err_raise(err::FUNCT_3_1);
            int old = net_job_mode(-1);
            net_job_mode(int(m));
            return number(out, old);
        }
        return number(out, net_job_mode(-1));
    case 43: {
        const net_vg_stats& s = net_vg_counters();
        char t[120];
        int n = std::snprintf(t, sizeof t, "%llu,%llu,%llu,%llu,%llu", (unsigned long long)s.block_reads,
                              (unsigned long long)s.updates, (unsigned long long)s.polls,
                              (unsigned long long)s.drops, (unsigned long long)s.flushes);
        return stack_string(out, t, size_t(n));
    }
    case 35: {
        const net_stats& s = net_counters();
        char t[96];
        int n = std::snprintf(t, sizeof t, "%llu,%llu,%llu,%llu", (unsigned long long)s.requests,
                              (unsigned long long)s.replies, (unsigned long long)s.timeouts,
                              (unsigned long long)net_server_refused());
        return stack_string(out, t, size_t(n));
    }
    default: return number(out, -1);
    }
}

}  // namespace zvk::fn

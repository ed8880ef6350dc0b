// $ZNET(code[, argument]): the network control function.
//
//   8   wait for the next request from another system (argument: seconds,
//       default for ever): its request code, 0 when none came in time
//   14  open the server's link (listen on the configured port): 0, or the
//       host error number;  15 close it
//   16  wake the server (nothing to do in this one-job engine)
//   17  allocate the network resources: 0, -1 when memory ran out
//   32  start the network: read the configuration again (the argument is
//       not used: the configuration lives in the settings); the number of
//       remote systems
//   33  carry out the request in hand against this database, answer it and
//       return its buffer: the request code, 0 when none was in hand
//   34  the port the server's link listens on (0 when closed)
//   35  "requests,replies,timeouts,refused" counters
// Other codes give -1.  Codes 8 and 33 need an open link, else (6,8).
//
// A request is served as the server job itself: its UCI is the default of
// a reference without an environment, its errors are answered to the
// requester as (class, code) and never raised here.
#include <cstdio>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/gref.h"
#include "database/network.h"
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

// Makes the current descriptor name the request's node; false (with the
// error in r) when the environment is not one of this system's.
bool build_ref(const net_greq& q, int op, reply_out* r) {
    uint16_t sys = q.sysnum, uci = q.ucinum;
    const std::string& me = net_cfg().name;
    if (me.size() == 3 && sys == name_pack(me.c_str())) sys = 0;
    uint16_t ucivol = cur_job->ucivol;
    if (uci != 0 || sys != 0) {
        if (uci_resolve(&sys, &uci) != 0) {
            r->eclass = 4, r->ecode = 13;   // names another system: no forwarding
            return false;
        }
        ucivol = uci;
    }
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

// Carries out a global request; the answer in r (its bytes on the string
// stack).
void serve_global(const net_greq& q, reply_out* r) {
    uint16_t saved_opts = cur_job->jobopts;
    cur_job->jobopts = uint16_t(saved_opts & ~0x4000);   // an absent node is reported, not ""
    try {
        mval v;
        switch (q.code) {
        case NRQ_FETCH:
            if (!build_ref(q, GOP_FETCH, r)) break;
            gbl_get(&v);
            if (v.type == MV_NONE) {
                r->eclass = 4, r->ecode = 1;
                break;
            }
            as_text(&v);
            r->n = v.len, r->data = reinterpret_cast<const uint8_t*>(v.str);
            break;
        case NRQ_SET: {
            if (!build_ref(q, GOP_SET, r)) break;
            char* p = stap_push(q.vlen);
            if (q.vlen) std::memcpy(p, q.value, q.vlen);
            v.set_str(p, uint16_t(q.vlen), 0);
            gbl_set(&v);
            r->n = 0;
            break;
        }
        case NRQ_KILL:
            if (!build_ref(q, GOP_KILL, r)) break;
            gbl_kill();
            r->n = 0;
            break;
        case NRQ_DATA: {
            if (!build_ref(q, GOP_DATA, r)) break;
            int d = gbl_data();
            char* p = stap_push(3);
            int len = std::snprintf(p, 3, "%d", d);
            r->n = len, r->data = reinterpret_cast<uint8_t*>(p);
            break;
        }
        case NRQ_ORDER:
        case NRQ_ORDERREV:
            if (!build_ref(q, GOP_ORDER, r)) break;
            if (q.code == NRQ_ORDER) gbl_order(&v, GOP_ORDER);
            else gbl_orderrev(&v, GOP_ORDER);
            as_text(&v);
            r->n = v.len, r->data = reinterpret_cast<const uint8_t*>(v.str);
            break;
        case NRQ_QUERY:
        case NRQ_QUERYREV: {
            if (!build_ref(q, GOP_QUERY, r)) break;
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

// Carries out the request in hand and answers it.
int serve_current() {
    net_rbuf* b = in_hand;
    if (!b) return 0;
    in_hand = nullptr;
    int code = b->pkt[2];
    char* mark = stap;
    reply_out r;
    net_greq q;
    if (net_greq_decode(b->pkt, b->len, &q)) {
        serve_global(q, &r);
    } else {
        r.eclass = 4, r.ecode = 31;
    }
    net_server_reply(b, r.data, r.n, r.eclass, r.ecode);
    stap = mark;
    net_reqfree(b);
    return code;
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
        long secs = two ? whole(y) : -1;
        for (;;) {
            int slice = secs < 0 ? 1000 : int(secs > 3600 ? 3600000 : secs * 1000);
            in_hand = net_server_next(slice);
            if (in_hand || secs >= 0) break;
        }
        return number(out, in_hand ? in_hand->pkt[2] : 0);
    }
    case 14: return number(out, net_link_open());
    case 15:
        net_link_close();
        net_set_server_present(false);
        return number(out, 0);
    case 16: return number(out, 0);
    case 17: return number(out, net_alloc() ? -1 : 0);
    case 32: return number(out, net_config_load());
    case 33: need_link(); return number(out, serve_current());
    case 34: return number(out, net_link_port());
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

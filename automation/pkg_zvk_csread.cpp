// The client server's request reader as functions of the package ZVK:
//   $&ZVK.CSREAD(circuit,take,loggedin) takes the bytes that came from a
//     client on that circuit of the TCP device (take 1; take 0 reads on in
//     the bytes kept) and reads them as far as one whole request; the request is
//     then stored in %zvkcs("c",circuit) for START^%zvkcs to serve, as
//     "r" (the code), "r",k (the fields), "r","rtn" and "r","a",j,...
//     (a call's routine and arguments), and "cnt" (the count).  The
//     result: "R" a request is ready and no bytes wait after it, "N" one is
//     ready and bytes of the next wait, "X" and "Y" the same for an Xecute
//     of a client that is logged in, left as its code alone in %zvkcs("x"),
//     "P" part of one has come, "" no bytes
//     wait, or the name of the error that ends the connection ("SYNTX",
//     "MXSTR", "PASSWD"), or "C" when the connection has ended.  Bytes
//     after a request wait for the next call (take 0 once the request is
//     served).
//     The plain requests of a client that is logged in (global set, get,
//     $DATA, $ORDER, KILL and $QUERY of a reference with a name and
//     subscripts as texts or integers; local set, get and kill of a name)
//     are served here and answered at once, with the replies M code would
//     give; the reader then reads on.  Anything else, and any of these
//     that meets an error (an undefined node, a full partition, ...), is
//     left for M code, which serves it as it always did and so gives the
//     error's reply.
//   $&ZVK.CSNEXT(listening,clients,ms,second) is the serving loop's wait:
//     it waits up to ms for one of the circuits (the listening ones and
//     the clients, ids separated by commas), takes what a client sent,
//     stores the clock's second as %zvkcs("c",circuit,"seen") and reads and
//     serves as CSREAD does, an Xecute of a client that is logged in too
//     (its code run by RUN^%zvkcs, called from here on the client's own
//     set of local variables and naked indicator with its circuit as $IO,
//     the end marker and the reply sent from here), and waits again while
//     the clients' requests were all served here and the clock is still
//     in `second` (that of
//     $H as seconds, day * 86400 + second of the day).  The result: "" when
//     a wait found nothing, the second has moved on or an interrupt waits;
//     a listening circuit's id when it has a connection to take (and ""
//     too when an Xecute served here ended its client's connection, or
//     with the error that ended its call, raised again); else a
//     client's id, a space and CSREAD's result for it (returned as well
//     when it is "" but part of a request had been kept before).
//   $&ZVK.CSFREE(circuit) forgets the bytes kept for a connection, and its
//     naked indicator.
//   $&ZVK.CSNAKED(circuit,op) op 1 makes the client's own naked indicator
//     the job's (none before its first global reference); op 0 keeps the
//     job's as the client's; op 2 forgets the client's.
//   $&ZVK.CSREPLY(circuit,k,f1,...,fk) sends a reply of k fields (2 to 5:
//     the type, the count, then up to three values) on that circuit in one
//     send, each field behind its length in four bytes, most significant
//     first; M errors as USE, WRITE and WRITE # of the circuit raise.
//   $&ZVK.CSGREF(text) is a global reference text as M code ("" when not
//     one): see cs::global_ref_code.
//   $&ZVK.CSRUN(code) runs a client's code for the routine's own
//     serving of it (XEC, CALL, LOCAL^%zvkcs) as the wait's Xecute runs it
//     (see run_client): "H" when the code HALTed, which ends that client's
//     session (the caller drops it), else "".
// The bytes of each connection are kept per job and circuit.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "automation/cs_request.h"
#include "automation/pkg_zvk_internal.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "database/database.h"
#include "devices/io.h"
#include "engine/functions/functions.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"

namespace zvk {

namespace {

std::mutex g_lock;
// The bytes kept for a connection, and how many it needs before a
// request can be read further.
struct Pending {
    std::string bytes;
    size_t want = 0;
    bool partial = false;    // the last read left part of a request ("P")
    bool logged_in = false;  // %zvkcs("c",circuit,"in") was seen 1
    int64_t seen = -1;       // the second last stored as "seen"
};
std::map<std::pair<const job_rec*, std::string>, Pending> g_pending;

// Each client's own naked indicator.  The server makes global references
// of its own (its users, its stop flag) and serves several clients: a
// client's naked reference must follow only that client's last global
// reference, never name the server's records or another client's.
std::map<std::pair<const job_rec*, std::string>, naked_kept> g_naked;

// Makes the client's naked indicator the job's: none before the client's
// first global reference.
void naked_enter(std::string_view circuit) {
    naked_kept kept{};
    bool have = false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_naked.find({cur_job, std::string(circuit)});
        if (it != g_naked.end()) {
            kept = it->second;
            have = true;
        }
    }
    if (have)
        naked_put_back(&kept);
    else
        naked_clear();
}

// Keeps the job's naked indicator as the client's (keep false: forgets
// it, so that the client's next request begins with none, as after the
// login, whose look-ups are the server's).
void naked_leave(std::string_view circuit, bool keep) {
    std::lock_guard<std::mutex> hold(g_lock);
    const std::pair<const job_rec*, std::string> key(cur_job, std::string(circuit));
    if (!keep) {
        g_naked.erase(key);
        return;
    }
    naked_kept kept{};
    naked_keep(&kept);
    if (kept.desc) g_naked[key] = kept;
}

// A reference to the subscripts of a node below another (at most
// kMaxSubs), in storage of its own, so that a look-up allocates nothing;
// the texts lie on the string stack (a StapMark frees them).
class Subs {
  public:
    static constexpr size_t kMaxSubs = 8;
    template <class... T>
    explicit Subs(const T&... subs) {
        static_assert(sizeof...(T) <= kMaxSubs, "more subscripts than Subs holds");
        ref()->nsubs = uint16_t(sizeof...(T));
        ref()->kind = REF_NAMED;
        size_t k = 0;
        (put(k++, subs), ...);
    }
    Subs(const Subs&) = delete;
    Subs& operator=(const Subs&) = delete;
    varref* ref() { return reinterpret_cast<varref*>(words_); }

  private:
    uint64_t words_[(sizeof(varref) + kMaxSubs * sizeof(mval)) / 8 + 1] = {};
    void put(size_t k, int32_t v) { ref()->subs()[k].set_int(v); }
    void put(size_t k, std::string_view v) {
        char* p = stap_push_bytes(v.data(), v.size());
        ref()->subs()[k].set_str(p, uint16_t(v.size()));
    }
    void put(size_t k, const char* v) { put(k, std::string_view(v)); }
};

template <class... T>
void store(DV* base, std::string_view value, const T&... subs) {
    StapMark mark;
    Subs s(subs...);
    mval v;
    v.set_str(stap_push_bytes(value.data(), value.size()), uint16_t(value.size()));
    dv_store(lvn_subs_lookup(base, s.ref(), 1), &v);
}

template <class... T>
void store(DV* base, int32_t value, const T&... subs) {
    StapMark mark;
    Subs s(subs...);
    mval v;
    v.set_int(value);
    dv_store(lvn_subs_lookup(base, s.ref(), 1), &v);
}

// %zvkcs("c",circuit), made when absent.
DV* client_node(std::string_view circuit) {
    StapMark mark;
    Subs s("c", circuit);
    static const char kName[] = "%zvkcs";
    s.ref()->name = lvname_pack(kName, sizeof kName - 1, &s.ref()->namelen);
    return lvn_lookup(1, s.ref());
}

// %zvkcs(name)=value: the server's own state.
void store_server(const char* name, std::string_view value) {
    StapMark mark;
    Subs s(name);
    static const char kName[] = "%zvkcs";
    s.ref()->name = lvname_pack(kName, sizeof kName - 1, &s.ref()->namelen);
    mval v;
    v.set_str(stap_push_bytes(value.data(), value.size()), uint16_t(value.size()));
    dv_store(lvn_lookup(1, s.ref()), &v);
}

// The room a request's sparse arrays need in the partition: twice their
// subscript text, their values and a margin for the server's own work.
uint64_t sparse_room(const cs::Request& r) {
    uint64_t need = 0;
    for (const cs::Arg& a : r.args)
        for (const cs::SparseNode& n : a.nodes) need += 2 * n.subs.size() + n.value.size();
    return need ? need + 65536 : 0;
}

void store_request(std::string_view circuit, const cs::Request& r) {
    DV* c = client_node(circuit);
    store(c, r.count, "cnt");
    store(c, r.code, "r");
    for (size_t k = 0; k < r.fields.size(); ++k) store(c, r.fields[k], "r", int32_t(k + 1));
    if (!cs::is_call(r.code)) return;
    store(c, r.routine, "r", "rtn");
    int32_t j = 0;
    for (const cs::Arg& a : r.args) {
        ++j;
        store(c, a.type, "r", "a", j, "t");
        if (a.type == 4 || a.type == 5) {
            store(c, int32_t(a.counts.size()), "r", "a", j, "n");
            for (size_t i = 0; i < a.counts.size(); ++i)
                store(c, a.counts[i], "r", "a", j, "d", int32_t(i + 1));
            for (const auto& [i, v] : a.elements) store(c, v, "r", "a", j, "e", int32_t(i));
        } else if (a.type == 8 || a.type == 9) {
            store(c, int32_t(a.nodes.size()), "r", "a", j, "s");
            store(c, std::string_view(), "r", "a", j, "s", 0, "a");
            if (a.has_top) store(c, a.top, "r", "a", j, "top");
            int32_t k = 0;
            for (const cs::SparseNode& n : a.nodes) {
                ++k;
                store(c, n.subs, "r", "a", j, "s", k, "a");
                store(c, n.value, "r", "a", j, "s", k, "b");
            }
        } else {
            store(c, a.value, "r", "a", j, "v");
        }
    }
}

// One field of a reply: its length in four bytes, most significant first,
// then its bytes.
void append_field(std::string* out, std::string_view field) {
    const auto len = uint32_t(field.size());
    const char word[4] = {char(len >> 24), char(len >> 16), char(len >> 8), char(len)};
    out->append(word, 4);
    out->append(field);
}

// A reply's fields, each behind its length, after the bytes of head, in
// *out (a buffer the caller keeps, so that a reply mostly costs no
// allocation).
void reply_bytes(std::string* out, std::initializer_list<std::string_view> fields,
                 std::string_view head = {}) {
    out->assign(head);
    for (const std::string_view f : fields) append_field(out, f);
}

// A value as the text a reply carries (numbers in canonic form, on the
// string stack: used before the caller's StapMark ends).
std::string_view value_text(mval v) {
    if (v.type == MV_NONE) return {};
    if (v.type != MV_STR) val_to_str(&v);
    return std::string_view(v.str, v.len);
}

bool is_value(const mval& v) { return v.type == MV_STR || v.type == MV_INT || v.type == MV_DEC; }

// The global request's operation on the plain reference: false (nothing
// done or changed) when M code is to serve it.
bool serve_global(int32_t code, const cs::Request& r, std::string* reply) {
    std::string name;
    std::vector<cs::PlainSub> plain;
    if (!cs::plain_global_ref(r.fields[0], &name, &plain) || !db_reachable()) return false;
    StapMark mark;
    char* text = stap_push_bytes(name.data(), name.size());
    stap_align8();
    auto* g = reinterpret_cast<gvp*>(stap_push(sizeof(gvp) + plain.size() * sizeof(mval)));
    std::memset(g, 0, sizeof *g);
    g->type = VGCHARS;
    g->nsubs = uint8_t(plain.size());
    g->uci = cur_job->ucivol;
    g->name = text;
    g->namelen = uint8_t(name.size());
    mval* subs = gvp_subs(g);
    for (size_t i = 0; i < plain.size(); ++i) {
        const std::string& t = plain[i].text;
        if (plain[i].integer)
            subs[i].set_int(plain[i].number);
        else
            subs[i].set_str(stap_push_bytes(t.data(), t.size()), uint16_t(t.size()));
    }
    mval out;
    out.set_none();
    switch (code) {
    case 3: {
        mval v;
        v.set_str(stap_push_bytes(r.fields[1].data(), r.fields[1].size()), uint16_t(r.fields[1].size()));
        gvn_store(g, &v);
        reply_bytes(reply, {"R", "0"});
        return true;
    }
    case 7:
        gvn_kill(g);
        reply_bytes(reply, {"R", "0"});
        return true;
    case 4:
        // A value fetch: a node without data is M's error to give.
        gvn_build(g, GOP_FETCH);
        gbl_get(&out);
        if (!is_value(out)) return false;
        break;
    case 5: out.set_int(fn_globals.data(g)); break;
    case 6: fn_globals.order(g, GOP_ORDER, 1, &out); break;
    case 17: fn_globals.order(g, GOP_ORDER, -1, &out); break;
    default: fn_globals.order(g, GOP_QUERY, 1, &out); break;
    }
    reply_bytes(reply, {"R", "1", value_text(out)});
    return true;
}

// The client's own set of local variables made current for the scope (as
// M code's LOCALSET does), the job's own again at its end.
class ClientSet {
  public:
    explicit ClientSet(std::string_view circuit) : job_(cur_job) {
        lvn_set_enter(job_, circuit.data(), circuit.size());
    }
    ~ClientSet() { lvn_set_leave(job_); }
    ClientSet(const ClientSet&) = delete;
    ClientSet& operator=(const ClientSet&) = delete;

  private:
    job_rec* job_;
};

// The local request on the client's own set of variables (made current
// for it, as M code's LOCALSET does): false when M code is to serve it.
bool serve_local(std::string_view circuit, int32_t code, const cs::Request& r, std::string* reply) {
    if (!cs::plain_local_name(r.fields[0])) return false;
    ClientSet set(circuit);
    StapMark mark;
    stap_align8();
    auto* ref = reinterpret_cast<varref*>(stap_push(sizeof(varref)));
    std::memset(ref, 0, sizeof *ref);
    ref->kind = REF_NAMED;
    ref->name = lvname_pack(r.fields[0].data(), r.fields[0].size(), &ref->namelen);
    if (code == 2) {
        mval v;
        if (!dv_fetch(lvn_lookup(0, ref), &v) || !is_value(v)) return false;
        reply_bytes(reply, {"R", "1", value_text(v)});
        return true;
    }
    if (code == 1) {
        mval v;
        const std::string& value = r.fields.size() > 1 ? r.fields[1] : std::string();
        v.set_str(stap_push_bytes(value.data(), value.size()), uint16_t(value.size()));
        dv_store(lvn_lookup(1, ref), &v);
    } else {
        DV* d = lvn_lookup(0, ref);
        if (!(d->dvflag & KILLED)) lvn_kill_node(cur_job, d, 1);
    }
    reply_bytes(reply, {"R", "0"});
    return true;
}

// Serves a request of a client that is logged in when it is a plain one
// (see above) and sends the reply: false when M code is to serve it.  An
// error of the operation leaves the request to M code, which meets it
// again and answers with it; an interrupt is asked for again, so that M
// code meets it too.  An error of the send is M's, raised after the call.
bool serve_plain(std::string_view circuit, const cs::Request& r) {
    if (r.code.empty() || r.code.size() > 2) return false;
    int32_t code = 0;
    for (char c : r.code) {
        if (c < '0' || c > '9') return false;
        code = code * 10 + (c - '0');
    }
    if (std::to_string(code) != r.code) return false;
    const bool local = code == 1 || code == 2 || code == 8;
    const bool global =
        code == 3 || code == 4 || code == 5 || code == 6 || code == 7 || code == 12 || code == 17;
    if (!local && !global) return false;
    if (r.count != (code == 1 || code == 3 ? 2 : 1) || r.fields.size() != size_t(r.count)) return false;
    // Built and sent with no M code between: one buffer serves every reply.
    static thread_local std::string reply;
    try {
        bool done = true;
        if (local) {
            done = serve_local(circuit, code, r, &reply);
        } else {
            naked_enter(circuit);
            done = serve_global(code, r, &reply);
            if (done) naked_leave(circuit, true);
        }
        if (!done) return false;
    } catch (const MError& e) {
        gvn_db_release(false);
        if (e.is(err::INRPT_6_0)) intr_post(INTR_BREAK);
        return false;
    } catch (const std::bad_alloc&) {
        gvn_db_release(false);
        return false;
    }
    tcp_send_bytes(circuit, reply);
    return true;
}

// The error that ended a call of M code, to be raised again: the newest
// of $ECODE's entries (ecode) other than <ZQUIT>, by which the levels the
// error left passed it on (its class and code: the fourth and fifth
// pieces of its text); a HALT as itself.
MError error_again(const job_rec* job, std::string_view ecode) {
    const err_rec* e = job->err;
    MError again{e ? e->cls : 6, e ? e->code : 1, {}, false};
    if (e && e->cls == 6 && e->code == 15) {
        size_t end = ecode.size();
        while (end > 0) {
            const size_t comma = ecode.rfind(',', end - 1);
            const size_t from = comma == std::string_view::npos ? 0 : comma + 1;
            const std::string_view entry = ecode.substr(from, end - from);
            end = comma == std::string_view::npos ? 0 : comma;
            if (entry.size() < 2 || entry[0] != 'Z' || entry.substr(1, 7) == "<ZQUIT>") continue;
            int piece[2] = {-1, -1};
            size_t at = 0;
            for (int k = 0; k < 5 && at != std::string_view::npos; ++k) {
                const size_t colon = entry.find(':', at);
                if (k >= 3) {
                    const std::string_view p =
                        entry.substr(at, colon == std::string_view::npos ? colon : colon - at);
                    int v = 0;
                    bool digits = !p.empty() && p.size() < 6;
                    for (char c : p) {
                        if (c < '0' || c > '9') digits = false;
                        v = v * 10 + (c - '0');
                    }
                    if (digits) piece[k - 3] = v;
                }
                at = colon == std::string_view::npos ? colon : colon + 1;
            }
            if (piece[0] > 0 && piece[1] >= 0) {
                again.cls = piece[0];
                again.code = piece[1];
                return again;
            }
        }
    }
    if (e && e->extralen) {
        again.extra.assign(e->extratext, e->extralen);
        again.has_extra = true;
    }
    return again;
}

// How serving an Xecute here ended.
enum class Xecuted { kServed, kClientGone, kErrorDeferred };

// The TCP device, and the circuit flags an Xecute's code runs with: WRITE !
// sends CR LF, reads are refused (the client waits for the reply).
constexpr int kTcpDevice = 56;
constexpr int32_t kXecuteFlags = 0x41, kNoReadFlag = 0x40;

// USE 56:(circuit:set) as M code would (with the circuit $IO already, as
// after the client's Xecute before, only what that USE changes).
void use_circuit(std::string_view circuit, int32_t set) {
    if (tcp_use_current(circuit, set)) return;
    StapMark mark;
    stap_align8();
    auto* items = reinterpret_cast<io_param*>(stap_push(sizeof(io_param) * 2));
    items[0].head = uint16_t(1u << 8 | 1u);
    items[0].value.set_str(stap_push_bytes(circuit.data(), circuit.size()), uint16_t(circuit.size()),
                           MF_STORE_STAP);
    items[1].head = uint16_t(2u << 8 | 1u);
    items[1].value.set_int(set);
    const io_plist list{2, items};
    if (io_use(kTcpDevice, 1, 0, &list) != 0) err_raise(err::NOPEN_5_5, kTcpDevice);
}

// Calls label^%zvkcs with the texts args as its actuals; with result, as a
// function whose value is copied there.  An error that ends the call is
// thrown as the one to raise again (error_again).
void call_server(const char* label, std::initializer_list<std::string_view> args, std::string* result) {
    job_rec* job = cur_job;
    StapMark mark;
    // No actuals: no actual list, as for a DO of a label without formals.
    parmtab* table = args.size() ? setup_parmtab(unsigned(args.size())) : nullptr;
    if (table) {
        mval* actual = table->args();
        for (std::string_view a : args)
            (actual++)->set_str(stap_push_bytes(a.data(), a.size()), uint16_t(a.size()), MF_STORE_STAP);
    }
    static const char kRoutine[] = "%zvkcs";
    mval value, ecode;
    value.set_none();
    ecode.set_none();
    if (!xe_domumps_naked_stays(result ? &value : nullptr, label, std::strlen(label), kRoutine,
                                sizeof kRoutine - 1, table, &ecode))
        throw error_again(job,
                          ecode.type == MV_STR ? std::string_view(ecode.str, ecode.len) : std::string_view());
    // The value lies above the string stack's top: taken before any push.
    if (result) {
        if (value.type == MV_STR)
            result->assign(value.str, value.len);
        else
            result->clear();
    }
}

// An unsubscripted local of the server's own (its name begins with
// %zvkcs, so it is the job's whichever set is current): its node, made
// when create.
DV* server_local(std::string_view name, int create) {
    StapMark mark;
    Subs s;
    s.ref()->name = lvname_pack(name.data(), name.size(), &s.ref()->namelen);
    return lvn_lookup(create, s.ref());
}

// What RUN^%zvkcs leaves for its caller: the error's text in %zvkcsE
// (made "" for the call) and %zvkcsF, true when the client's code left the
// partition full.  XEC^%zvkcs NEWs them; here they live for one call only
// (the wait runs with neither) and are taken after it, or killed when it
// ends otherwise.
class RunResults {
  public:
    RunResults() {
        mval empty;
        empty.set_str(stap, 0);
        dv_store(server_local(kError, 1), &empty);
    }
    ~RunResults() {
        if (taken_) return;
        try {
            take(kError);
            take(kFull);
        } catch (...) {}
    }
    RunResults(const RunResults&) = delete;
    RunResults& operator=(const RunResults&) = delete;
    // The error's text ("" for none) and the mark as text ("" when unset).
    void take(std::string* error, std::string* full) {
        *error = take(kError);
        *full = take(kFull);
        taken_ = true;
    }

  private:
    static constexpr std::string_view kError = "%zvkcsE", kFull = "%zvkcsF";
    bool taken_ = false;
    // The local's value as text ("" when undefined); the local goes.
    static std::string take(std::string_view name) {
        StapMark mark;
        DV* d = server_local(name, 0);
        std::string text;
        mval v;
        if (dv_fetch(d, &v) && v.type != MV_NONE) {
            if (v.type != MV_STR) val_to_str(&v);
            text.assign(v.str, v.len);
        }
        if (!(d->dvflag & KILLED)) lvn_kill_node(cur_job, d, 1);
        return text;
    }
};

// The text of the server's unsubscripted local name ("" when undefined).
std::string server_text(std::string_view name) {
    StapMark mark;
    mval v;
    if (!dv_fetch(server_local(name, 0), &v) || v.type == MV_NONE) return {};
    if (v.type != MV_STR) val_to_str(&v);
    return std::string(v.str, v.len);
}

// Whether the job's partition is full ($S 0).  $S first gives back empty
// name entries, a walk of every variable; it is needed only when the
// partition looks full without it.
bool partition_full() {
    const job_rec* j = cur_job;
    return j->partused >= j->partsize && sv_storage() == 0;
}

// Whether $ZE tells of a full partition (class 6, code 1: its fourth
// and fifth pieces, separated by colons, are "6:1").
bool ze_tells_overflow() {
    const std::string_view ze(ze_text(), ze_length());
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        at = ze.find(':', at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    const std::string_view rest = ze.substr(at);
    return rest.substr(0, 3) == "6:1" && (rest.size() == 3 || rest[3] == ':');
}

// Makes code the value of %zvkcsX, the server's own local that RUN^%zvkcs
// executes.  XECUTE keeps the code it compiled from a variable's text
// behind that value (from the second time it runs it), and any store of
// the variable drops that code; so a text that is already the value, a
// client sending the same line again, is left as it is, and its XECUTE
// runs the code compiled before.  The code a text compiles to names the
// routines it calls and is linked at each call, so a changed routine is
// called as it is now; a text that fails to compile is compiled (and
// fails) each time.
void keep_code(std::string_view code) {
    StapMark mark;
    DV* d = server_local("%zvkcsX", 1);
    mval v;
    if (dv_defined(d) && dv_type(d) == TYPESTR && dv_fetch(d, &v) && v.type == MV_STR &&
        v.len == code.size() && (code.empty() || std::memcmp(v.str, code.data(), code.size()) == 0))
        return;
    v.set_str(stap_push_bytes(code.data(), code.size()), uint16_t(code.size()), MF_STORE_STAP);
    dv_store(d, &v);
}

// Runs the client's code by RUN^%zvkcs, on the set of local variables,
// naked indicator and $IO the caller made current, with $ZE empty: true
// when the code HALTed.  A HALT ends the client's levels without their
// traps and comes back here (xe_domumps_naked_stays) instead of ending
// the server: the caller ends the client's session as its logout would.
// Code that ended without an error but trapped an overflow itself ($ZE
// still tells of it), or left the partition full, is treated as code
// that overflowed it (FULL^%zvkcs): its error is then the overflow.
bool run_client(std::string_view code) {
    ze_append(false, "", 0);
    keep_code(code);
    try {
        call_server("RUN", {}, nullptr);
    } catch (const MError& e) {
        if (e.is(err::BKERR_6_2)) return true;
        throw;
    }
    if ((ze_tells_overflow() || partition_full()) && server_text("%zvkcsE").empty())
        call_server("FULL", {}, nullptr);
    return false;
}

// Names the client whose Xecute an error ended, and what of its reply
// went out (phase), for the round's trap.
void name_client(const std::string& circuit, const char* phase) {
    try {
        store_server("ph", phase);
        store_server("cur", circuit);
    } catch (...) {}
}

// What the serving loop's wait keeps while it serves: whether it must end
// at once (the client went, or an error waits to be raised), and whether
// an Xecute served left its client's circuit $IO.  The principal device
// is made $IO again once, when the wait returns, rather than after each
// Xecute: a client's next Xecute in the same wait then finds its circuit
// current already (use_circuit).
struct WaitState {
    bool stop = false;
    bool client_io = false;
};

// An Xecute of a client that is logged in, served for the serving loop's
// wait as XEC^%zvkcs serves it: RUN^%zvkcs runs the code on the client's
// own set of local variables and its own naked indicator, made current
// here around the call, with $IO the client's circuit; then the end marker
// "<XEND>" and the reply ('O' and its count 0, or 'E' and the error's text
// as XE^%zvkcs gives it) go out behind the code's output in one send; a
// HALT in the code drops the client instead (run_client).  An error that
// ends this (the reply could not be sent, the circuit closed by the
// code) is raised again once the wait has returned, with %zvkcs("cur") naming the client
// and %zvkcs("ph") what of the reply went out, so that the round's trap
// (FAULT^%zvkcs) meets it as it meets one of XEC^%zvkcs.  Nothing of the
// server's reads those two while the Xecute runs here (the wait found
// "cur" ""), so they are stored only then.
Xecuted serve_xecute(const std::string& circuit, const std::string& code, WaitState* wait) {
    // Until the code has run and its reply gone out, $IO is not known to
    // be the circuit; after an error it is left as the error left it.
    wait->client_io = false;
    naked_enter(circuit);
    const char* phase = "x";
    try {
        // "-", or "F" when the client is to be dropped after the reply,
        // then the error's text as the client's.
        std::string ended;
        bool halted = false;
        {
            ClientSet set(circuit);
            use_circuit(circuit, kXecuteFlags);
            std::string error, full;
            {
                RunResults results;
                halted = run_client(code);
                results.take(&error, &full);
            }
            if (!halted) {
                if (!error.empty()) call_server("XE", {circuit, error, full}, &ended);
                // The reply goes to the circuit by its name, whatever device
                // the code left current; reads of it are allowed again.
                tcp_clear_flags(circuit, kNoReadFlag);
                static constexpr std::string_view kEnd = "<XEND>";
                // Built after the client's code and sent at once: one buffer
                // serves every Xecute's reply.
                static thread_local std::string reply;
                if (ended.size() > 1)
                    reply_bytes(&reply, {"E", "1", std::string_view(ended).substr(1)}, kEnd);
                else
                    reply_bytes(&reply, {"O", "0"}, kEnd);
                phase = "r";
                tcp_send_bytes(circuit, reply);
            }
        }
        // A HALT ends the client's session: no reply, its connection closed
        // (with its set left, DROP frees the client's variables at once).
        // The client's circuit stays $IO for the wait (the reply went out
        // by the circuit's name, so it is $IO only when the code left it
        // so, and use_circuit looks).
        if (halted || (!ended.empty() && ended[0] == 'F')) {
            if (io_use(0, 1, 0) != 0) err_raise(err::NOPEN_5_5, 0);
            call_server("DROP", {circuit}, nullptr);
        } else {
            wait->client_io = true;
        }
    } catch (const MError& e) {
        name_client(circuit, phase);
        xc_defer_m_error(e);
        return Xecuted::kErrorDeferred;
    } catch (const std::bad_alloc&) {
        name_client(circuit, phase);
        xc_defer_error(6, 1);
        return Xecuted::kErrorDeferred;
    }
    bool there;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        there = g_pending.count({cur_job, circuit}) != 0;
    }
    if (!there) return Xecuted::kClientGone;
    naked_leave(circuit, true);
    return Xecuted::kServed;
}

// Reads client circuit's requests and serves the plain ones (see the top
// of this file).  With wait (the serving loop's wait), an Xecute of a
// client that is logged in is served too (serve_xecute); wait->stop then
// tells that the wait must end at once: the client went, or an error
// waits to be raised.
const char* read_and_serve(const char* circuit, int32_t take, int32_t logged_in, WaitState* wait = nullptr) {
    const std::pair<const job_rec*, std::string> key(cur_job, circuit);
    for (;;) {
        cs::Request request;
        cs::Outcome o;
        bool more = false;
        try {
            std::lock_guard<std::mutex> hold(g_lock);
            Pending& p = g_pending[key];
            std::string& bytes = p.bytes;
            if (take && tcp_take_input(circuit, &bytes) < 0) return "C";
            take = 0;
            if (bytes.empty()) {
                p.partial = false;
                return "";
            }
            // A request mostly comes whole and is built at its first
            // reading.  One that comes in pieces is checked again only when
            // the piece it waits for has come, and built once it is whole.
            const bool first = !p.partial;
            p.partial = true;
            if (bytes.size() < p.want) return "P";
            o = cs::read_request(bytes, logged_in != 0, first ? &request : nullptr);
            if (o.state == cs::Read::kReady) {
                if (!first) o = cs::read_request(bytes, logged_in != 0, &request);
                bytes.erase(0, o.used);
                p.want = 0;
                p.partial = false;
                more = !bytes.empty();
            }
            if (o.state == cs::Read::kMore) {
                p.want = o.want;
                return "P";
            }
            if (o.state == cs::Read::kError) {
                g_pending.erase(key);
                return o.error;
            }
        } catch (const std::bad_alloc&) {
            xc_defer_error(6, 1);
            return "";
        }
        if (logged_in) {
            bool served = false;
            try {
                served = serve_plain(circuit, request);
            } catch (const MError& e) {
                // The reply could not be sent: FAULT^%zvkcs drops the
                // client, its reply begun.
                try {
                    store_server("ph", "r");
                } catch (...) {}
                xc_defer_m_error(e);
                return "";
            }
            if (served) continue;
            // An Xecute: served here for the wait, else its code alone, for
            // XEC^%zvkcs.
            if (request.code == "X" && request.count == 2 && request.fields.size() == 2) {
                if (wait) {
                    Xecuted how;
                    try {
                        how = serve_xecute(key.second, request.fields[0], wait);
                    } catch (const MError& e) {
                        xc_defer_m_error(e);
                        how = Xecuted::kErrorDeferred;
                    } catch (const std::bad_alloc&) {
                        xc_defer_error(6, 1);
                        how = Xecuted::kErrorDeferred;
                    }
                    if (how == Xecuted::kServed) continue;
                    wait->stop = true;
                    return "";
                }
                try {
                    store_server("x", request.fields[0]);
                } catch (const MError& e) {
                    xc_defer_m_error(e);
                    return "";
                }
                return more ? "Y" : "X";
            }
        }
        const uint64_t room = sparse_room(request);
        if (room && room > uint64_t(sv_storage())) return "MXSTR";
        try {
            store_request(circuit, request);
        } catch (const MError& e) {
            xc_defer_m_error(e);
            return "";
        } catch (const std::bad_alloc&) {
            xc_defer_error(6, 1);
            return "";
        }
        return more ? "N" : "R";
    }
}

const char* zvk_csread(const char* circuit, int32_t take, int32_t logged_in) {
    return read_and_serve(circuit, take, logged_in);
}

// Whether a circuit's id is one of a list's (ids separated by commas).
bool listed(std::string_view list, std::string_view id) {
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(at, end - at) == id) return true;
        at = end + 1;
    }
    return false;
}

// The second of the clock as $$NOW^%zvkcs counts it.
int64_t clock_second() {
    int64_t day = 0, sec = 0;
    horolog_current(&day, &sec);
    return day * 86400 + sec;
}

// Whether client circuit is logged in (%zvkcs("c",circuit,"in") 1); once it
// is, the connection stays so until it ends, which forgets the answer.
bool client_logged_in(const std::string& circuit, Pending* p) {
    if (p->logged_in) return true;
    StapMark mark;
    DV* c = client_node(circuit);
    Subs s("in");
    mval v;
    if (!dv_fetch(lvn_subs_lookup(c, s.ref(), 0), &v)) return false;
    if (v.type != MV_INT) {
        if (v.type == MV_NONE) return false;
        val_to_str(&v);
        p->logged_in = v.len == 1 && v.str[0] == '1';
    } else {
        p->logged_in = v.u.i == 1;
    }
    return p->logged_in;
}

// The serving loop's wait (zvk_csnext below), which serves wait->stop and
// wait->client_io as read_and_serve tells them.
const char* next_ready(const char* listening, const char* clients_text, int32_t ms, const char* second,
                       WaitState* wait) {
    static thread_local std::string result;
    result.clear();
    const int64_t round = second && *second ? std::strtoll(second, nullptr, 10) : -1;
    // The arguments are copied: an Xecute served here runs M code.
    const std::string clients = clients_text;
    std::string ids = listening;
    if (!clients.empty()) {
        if (!ids.empty()) ids += ',';
        ids += clients;
    }
    try {
        for (;;) {
            if (intr_pending.load(std::memory_order_acquire)) return "";
            const int64_t now = clock_second();
            if (now != round) return "";
            const std::string c = tcp_wait_ready(ids, ms);
            if (c.empty()) return "";
            if (!listed(clients, c)) {
                result = c;
                return result.c_str();
            }
            bool in, was_partial;
            bool store_seen;
            {
                std::lock_guard<std::mutex> hold(g_lock);
                Pending& p = g_pending[{cur_job, c}];
                was_partial = p.partial;
                in = client_logged_in(c, &p);
                store_seen = p.seen != now;
                p.seen = now;
            }
            if (store_seen) {
                char digits[24];
                const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(now));
                store(client_node(c), std::string_view(digits, size_t(n)), "seen");
            }
            const char* state = read_and_serve(c.c_str(), 1, in, wait);
            if (wait->stop) return "";
            if (*state || was_partial) {
                result = c + " " + state;
                return result.c_str();
            }
        }
    } catch (const MError& e) {
        xc_defer_m_error(e);
    } catch (const std::bad_alloc&) {
        xc_defer_error(6, 1);
    }
    return "";
}

// $&ZVK.CSNEXT(listening,clients,ms,second): see the top of this file.
// The serving loop's M code gets the principal device as $IO back after
// an Xecute served here, as it would after XEC^%zvkcs (an error of that
// USE is the one raised).
const char* zvk_csnext(const char* listening, const char* clients_text, int32_t ms, const char* second) {
    WaitState wait;
    const char* ready = next_ready(listening, clients_text, ms, second, &wait);
    if (wait.client_io) {
        try {
            if (io_use(0, 1, 0) != 0) err_raise(err::NOPEN_5_5, 0);
        } catch (const MError& e) {
            xc_defer_m_error(e);
            return "";
        }
    }
    return ready;
}

int32_t zvk_csfree(const char* circuit) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_naked.erase({cur_job, circuit});
    return int32_t(g_pending.erase({cur_job, circuit}));
}

int32_t zvk_csnaked(const char* circuit, int32_t op) {
    try {
        if (op == 1)
            naked_enter(circuit);
        else
            naked_leave(circuit, op == 0);
    } catch (const std::bad_alloc&) {
        xc_defer_error(6, 1);
    }
    return 0;
}

// A text16 argument as a view of its bytes.
std::string_view text16(const unsigned char* packed) {
    const size_t len = size_t(packed[0]) | size_t(packed[1]) << 8;
    return std::string_view(reinterpret_cast<const char*>(packed + 2), len);
}

int32_t zvk_csreply(const char* circuit, int32_t count, const unsigned char* f1, const unsigned char* f2,
                    const unsigned char* f3, const unsigned char* f4, const unsigned char* f5) {
    const unsigned char* fields[] = {f1, f2, f3, f4, f5};
    if (count < 2) count = 2;
    if (count > 5) count = 5;
    try {
        static thread_local std::string out;
        out.clear();
        for (int32_t k = 0; k < count; ++k) append_field(&out, text16(fields[k]));
        tcp_send_bytes(circuit, out);
    } catch (const MError& e) {
        xc_defer_m_error(e);
    } catch (const std::bad_alloc&) {
        xc_defer_error(6, 1);
    }
    return 0;
}

const char* zvk_csrun(const unsigned char* code) {
    try {
        return run_client(text16(code)) ? "H" : "";
    } catch (const MError& e) {
        xc_defer_m_error(e);
    } catch (const std::bad_alloc&) {
        xc_defer_error(6, 1);
    }
    return "";
}

const unsigned char* zvk_csgref(const unsigned char* packed) {
    static thread_local std::string out;
    const std::string code = cs::global_ref_code(text16(packed));
    out.assign(2, '\0');
    out[0] = char(code.size() & 0xFF);
    out[1] = char(code.size() >> 8);
    out += code;
    return reinterpret_cast<const unsigned char*>(out.data());
}

}  // namespace

void zvk_csread_functions(std::vector<xc_fn_spec>* fns) {
    auto e = [](auto f) { return reinterpret_cast<void*>(f); };
    fns->push_back({"CSREAD", "text*", {"in text", "in int", "in int"}, e(zvk_csread)});
    fns->push_back({"CSNEXT", "text*", {"in text", "in text", "in int", "in text"}, e(zvk_csnext)});
    fns->push_back({"CSFREE", "int", {"in text"}, e(zvk_csfree)});
    fns->push_back({"CSNAKED", "int", {"in text", "in int"}, e(zvk_csnaked)});
    fns->push_back({"CSREPLY",
                    "int",
                    {"in text", "in int", "in text16", "in text16", "in text16=", "in text16=", "in text16="},
                    e(zvk_csreply)});
    fns->push_back({"CSGREF", "text16*", {"in text16"}, e(zvk_csgref)});
    fns->push_back({"CSRUN", "text*", {"in text16"}, e(zvk_csrun)});
}

}  // namespace zvk

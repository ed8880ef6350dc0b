// Remote systems: the configuration, the routing of references to the
// system that serves them, and the requests a job sends there.
//
// One circuit per remote system, opened at its first use through the
// network link: the "TCP/IP" driver (loaded from the transport library at
// the link's start) connects, the "ZVKTCPLA" agent takes the server's
// status packet and exchanges the hello (which says this system's name)
// and the connect, and the accept makes the circuit open.  Requests are
// built in the circuit's output buffer within its send credit and sent
// one at a time; the agent's send and collect walks the packets that
// arrive and hands each to the reply dispatcher here, which puts the
// reply of the request in hand into the job's reply area.  The transport
// never blocks the engine thread: its waits watch the engine's wake-up,
// end when an interrupt is pending and are bounded by the reply time-out.
// A failed or timed-out circuit is torn down; the next request opens it
// again.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/stringstack.h"
#include "base/transport.h"
#include "database/database.h"
#include "database/net/net.h"
#include "database/netjob.h"
#include "database/network.h"
#include "platform/host_stream.h"
#include "platform/settings.h"
#include "platform/ui_alert.h"

namespace zvk {

net_services net_svc;

namespace {

netsys_rec* sys_list = nullptr;
net_config cfg;
bool cfg_loaded = false;
net_stats stats;
uint8_t job_seq = 0;

// The job's reply area: the reply packet that the dispatcher took from
// the circuit (the circuit's input buffer is reused by the next receive).
uint8_t reply_area[kNetBufSize];

const uint8_t* const kAwaiting = reinterpret_cast<const uint8_t*>(1);

uint16_t get16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

uint16_t pack3(const std::string& s) {
    if (s.size() != 3) return 0;
    char up[4] = {};
    for (int i = 0; i < 3; ++i) up[i] = char(std::toupper(static_cast<unsigned char>(s[size_t(i)])));
    return name_pack(up);
}

void ensure_config() {
    if (!cfg_loaded) net_config_load();
}

// The next sequence number of the job's requests; 0 is never used.
uint8_t next_seq() {
    if (++job_seq == 0) job_seq = 1;
    return job_seq;
}

uint16_t job_number() { return db_cur ? db_cur->jobno : 0; }

void check_interrupt() {
    if (net_svc.check_interrupt) net_svc.check_interrupt();
}

bool circuit_ready(const net_circ* c) {
    return c && c->state == kCircOpen && c->handle && !(c->flags & kCircClosing);
}

void circuit_drop(netsys_rec* s) {
    if (s->circ) zt_teardown(s->circ);
    s->state = 0;
}

// ---- the replies -----------------------------------------------------------------

// The reply in hand goes to the job's reply area, and the wait ends.
int hand_over(const uint8_t* pkt, size_t length) {
    if (length > sizeof reply_area) {
        net_cur.reply = nullptr;
        return 0;
    }
    std::memcpy(reply_area, pkt, length);
    net_cur.reply = reply_area;
    net_cur.reply_len = length;
    return 0;
}

// An accept: the window figures (option 32; 1 and 0 without it) and the
// keys the other system offers (option 0x23); a refusal (option 0x25)
// leaves the circuit unaccepted.  Every option is checked against the
// packet.
void accept(net_circ* c, const uint8_t* pkt, size_t length) {
    bool refused = false;
    c->window[0] = 1;
    c->window[1] = 0;
    size_t at = kNetHeader;
    while (at + 2 <= length && pkt[at] != 0) {
        const uint8_t tag = pkt[at], len = pkt[at + 1];
        const uint8_t* v = pkt + at + 2;
        if (at + 2 + len > length) break;
        if (tag == 0x25) refused = true;
        if (tag == 32 && len >= 2) c->window[0] = v[0], c->window[1] = v[1];
        if (tag == 0x23) {
            std::memset(c->peer_keys, 0, sizeof c->peer_keys);
            for (size_t i = 0; i < len / 2u && i < 32; ++i) c->peer_keys[i] = get16(v + 2 * i);
        }
        at += 2 + size_t(len);
    }
    if (refused) return;
    if (c->state != kCircOpen) ++net_system.open_circuits;
    c->state = kCircOpen;
    c->flags |= kCircAccepted;
}

// The reply dispatcher of the client circuits: control answers change the
// circuit; the reply to the job's request in hand (the request's letter
// with bit 0 set, the job's number and sequence) goes to the reply area;
// anything else is passed over.  Non-zero while the job still waits.
int client_dispatch(net_circ* c, const uint8_t* pkt, size_t length) {
    const bool waiting = net_cur.reply == kAwaiting;
    const uint8_t letter = pkt[2];
    switch (letter) {
    case 'Y':
        accept(c, pkt, length);
        return waiting && net_cur.request_code == 'X' ? hand_over(pkt, length) : waiting;
    case '?':
        if (length >= kNetHeader + 2) {
            const uint16_t g = get16(pkt + kNetHeader);
            c->credit = uint16_t(c->credit + g < 0xFFFF ? c->credit + g : 0xFFFF);
            c->credit_asked = uint16_t(c->credit_asked > g ? c->credit_asked - g : 0);
        }
        return waiting && net_cur.request_code == '>' ? hand_over(pkt, length) : waiting;
    case '[':
        // The other system will take no more requests on this circuit.
        c->flags |= kCircClosing;
        return 0;
    default: break;
    }
    if (waiting && (letter & 0xFE) == net_cur.request_code && get16(pkt + 4) == net_cur.jobno &&
        pkt[6] == net_cur.sequence)
        return hand_over(pkt, length);
    return waiting;
}

// ---- the link and the circuits ----------------------------------------------------

// The network link, started at the first remote request: the link record,
// the initialisation of the "TCP/IP" driver (which loads the transport
// library: a library that is missing or of another version shows its
// message once, and every request fails after it), then the link open.
bool link_start() {
    net_transport_bind();
    net_control.reply_timeout = uint8_t(cfg.timeout > 255 ? 255 : cfg.timeout);
    // This system's name, which the hello carries.
    const size_t nl = cfg.name.size() < sizeof net_control.system_name - 1 ? cfg.name.size()
                                                                          : sizeof net_control.system_name - 1;
    net_control.system_name[0] = uint8_t(nl);
    std::memcpy(net_control.system_name + 1, cfg.name.data(), nl);
    net_link* l = net_control.link;
    if (l && (l->state & kLinkOpen)) return true;
    if (!net_control.poll_interval) net_control.poll_interval = 10;
    if (!l) {
        l = net_link_new(net_drivers[1]);
        if (!l) return false;
        net_control.link = l;
    }
    if (!l->driver || !l->driver->init || l->driver->init(l, &net_control) != 0) return false;
    l->state = uint16_t((l->state | kLinkOpen) & ~kLinkFailed);
    l->buffer_size = uint16_t(kNetBufSize);
    return true;
}

// Opens the circuit of a remote system through the agent's connect: the
// server's status packet, the hello with this system's name, the connect
// and its accept.  False when it cannot be opened.
bool circuit_open(netsys_rec* s) {
    if (circuit_ready(s->circ)) return true;
    if (!link_start()) db_fail_detail(db_status::remote_error, 4 * 256 + 5);  // <NODEV>
    if (s->port == 0) return false;  // a system that only calls in
    tcp_conn_desc d{};
    d.port = s->port;
    if (!stream_resolve(s->address.c_str(), &d.address)) return false;
    if (!s->circ) {
        s->circ = static_cast<net_circ*>(std::calloc(1, sizeof(net_circ)));
        if (!s->circ) return false;
    }
    net_circ* c = s->circ;
    net_cur.jobno = job_number();
    net_cur.failure = 0;
    net_reply_dispatch = client_dispatch;
    const int rc = zt_connect(&d, &c);
    if (rc != 0 || !circuit_ready(s->circ)) {
        circuit_drop(s);
        check_interrupt();
        return false;
    }
    s->state = 16;
    return true;
}

// Puts a packet into the circuit's output buffer, within its send credit,
// and sends it.  False when the circuit failed (it is torn down) or no
// credit could be had.
bool send_packet(netsys_rec* s, const uint8_t* p, size_t n) {
    net_circ* c = s->circ;
    if (!circuit_ready(c) || n < kNetHeader || n > kNetBufSize) return false;
    if (net_reserve(c, int(n), 1 | 2) != 0 || !c->write_ptr || c->free_bytes < n) return false;
    std::memcpy(c->write_ptr, p, n);
    net_cur.jobno = get16(p + 4);
    net_cur.request_code = p[2];
    net_cur.sequence = p[6];
    net_cur.failure = 0;
    net_send(c, int(n), false);
    return c->handle != 0;
}

// Collects the packets that arrive until the reply to the request in hand
// is in the reply area: its length, 0 when none came within timeout_ms,
// -1 when the circuit failed.  Either way without a reply the circuit is
// torn down (a stream cut mid-packet cannot be trusted again).
long receive_packet(netsys_rec* s, int timeout_ms) {
    net_circ* c = s->circ;
    if (!circuit_ready(c) || !c->agent || !c->agent->exchange) return -1;
    const int secs = (timeout_ms + 999) / 1000;
    net_control.reply_timeout = uint8_t(secs < 1 ? 1 : secs > 255 ? 255 : secs);
    net_cur.reply = kAwaiting;
    net_cur.reply_len = 0;
    net_cur.failure = 0;
    net_reply_dispatch = client_dispatch;
    c->agent->exchange(c);
    if (net_cur.reply && net_cur.reply != kAwaiting) return long(net_cur.reply_len);
    net_cur.reply = nullptr;
    circuit_drop(s);
    return net_cur.failure == 2 ? 0 : -1;
}

// Sends a request and waits for its reply; the reply packet is left in
// the reply area (its length returned).  A read whose reply did not come
// in time is sent again (on a new circuit), as many times as configured.
long exchange(netsys_rec* s, const uint8_t* pkt, size_t n, bool update) {
    int tries = update ? 1 : 1 + cfg.retries;
    for (;;) {
        if (!circuit_open(s)) db_fail(db_status::circuit_unusable);
        if (!send_packet(s, pkt, n)) {
            const bool failed = !s->circ || !s->circ->handle;
            circuit_drop(s);
            check_interrupt();
            db_fail(failed ? db_status::no_reply : db_status::circuit_unusable);
        }
        ++stats.requests;
        long len = receive_packet(s, cfg.timeout * 1000);
        if (len > 0) {
            ++stats.replies;
            return len;
        }
        check_interrupt();
        if (len < 0) db_fail(db_status::no_reply);
        ++stats.timeouts;
        if (--tries <= 0) db_fail(db_status::no_reply);
    }
}

// Turns an error reply into the job's M error.
[[noreturn]] void raise_reply(const net_reply& r) {
    db_fail_detail(db_status::remote_error, r.eclass * 256 + r.ecode);
}

// The pause before a busy request is sent again, cut into slices so that
// Ctrl-C ends it.
void busy_pause(int ms) {
    while (ms > 0) {
        int slice = ms < 100 ? ms : 100;
        stream_sleep_ms(slice);
        ms -= slice;
        check_interrupt();
    }
}

// Sends a request and decodes its reply, which stays in the reply area
// (its length returned).  While the other system answers busy (6,10) the
// request is sent again (with a new sequence) after a pause of 5 seconds,
// but only within the request's time-out: once that has passed, the job
// gets no reply (6,8).
long request(netsys_rec* s, uint8_t* pkt, size_t n, bool update, net_reply* rep) {
    const int64_t deadline = stream_clock_ms() + int64_t(cfg.timeout) * 1000;
    for (;;) {
        long len = exchange(s, pkt, n, update);
        if (!net_reply_decode(reply_area, size_t(len), rep)) {
            circuit_drop(s);
            db_fail(db_status::no_reply);
        }
        if (!(rep->n < 0 && rep->eclass == 6 && rep->ecode == 10)) return len;
        ++stats.busy;
        int64_t left = deadline - stream_clock_ms();
        if (left <= 0) db_fail(db_status::no_reply);
        busy_pause(int(left < 5000 ? left : 5000));
        pkt[6] = next_seq();
    }
}

}  // namespace

// ---- configuration -------------------------------------------------------------

namespace {

// A configured system that cannot be used is named once per process, with
// the setting to mend, instead of leaving every request from or to it to
// fail without a word.
void skipped_system(const std::string& key, const char* why) {
    static std::vector<std::string> told;
    for (const std::string& k : told)
        if (k == key) return;
    told.push_back(key);
    const std::string text = "The network system of the setting \"" + key + "\" is not used: " + why + ".";
    ui_alert(text.c_str(), "Network");
}

}  // namespace

int net_config_load() {
    // Updates pending through mounted groups are settled on the circuits
    // they went by, before those close.
    net_flush(-1);
    net_close_all();
    net_clearsys();
    cfg = net_config{};
    cfg_loaded = true;
    net_offer_install();
    std::string v;
    uint32_t num = 0;
    if (settings_get_string("Network/Server", "Name", v)) cfg.name = v;
    if (settings_get_string("Network/Server", "Address", v)) cfg.address = v;
    if (settings_get_number("Network/Server", "Port", num) && num < 65536) cfg.port = uint16_t(num);
    if (settings_get_number("Network/Server", "Timeout", num) && num >= 1 && num <= 3600) cfg.timeout = int(num);
    if (settings_get_number("Network/Server", "Retries", num) && num <= 100) cfg.retries = int(num);
    if (settings_get_number("Network/Server", "Buffers", num) && num >= 1 && num <= 1024) cfg.buffers = int(num);
    if (settings_get_string("Network/Server", "Mountable", v)) cfg.mountable = v;
    std::vector<std::string> names;
    if (!settings_list_keys("Network/Systems", names)) {
        net_mounts_load();
        return 0;
    }
    int count = 0;
    for (const std::string& name : names) {
        std::string key = "Network/Systems/" + name;
        std::string address, keys;
        uint32_t port = 0;
        if (!settings_get_string(key, "Address", address) || address.empty()) {
            skipped_system(key, "it has no Address");
            continue;
        }
        // A system without a Port is one that only calls in: this system
        // serves it but never opens a circuit to it.
        std::string port_text;
        if (settings_get_string(key, "Port", port_text) &&
            (!settings_get_number(key, "Port", port) || port == 0 || port > 65535)) {
            skipped_system(key, "its Port is not a number from 1 to 65535");
            continue;
        }
        if (!settings_get_string(key, "Keys", keys)) keys = name;
        std::vector<uint16_t> packed;
        size_t at = 0;
        while (at <= keys.size() && packed.size() < 32) {
            size_t comma = keys.find(',', at);
            if (comma == std::string::npos) comma = keys.size();
            uint16_t k = pack3(keys.substr(at, comma - at));
            if (k) packed.push_back(k);
            at = comma + 1;
        }
        net_addsys(name, address, uint16_t(port), packed);
        ++count;
    }
    net_mounts_load();
    return count;
}

const net_config& net_cfg() {
    ensure_config();
    return cfg;
}

void net_cfg_set(const net_config& c) {
    cfg = c;
    cfg_loaded = true;
}

netsys_rec* net_systems() {
    ensure_config();
    return sys_list;
}

netsys_rec* net_addsys(const std::string& name, const std::string& address, uint16_t port,
                       const std::vector<uint16_t>& keys) {
    auto* s = new netsys_rec;
    s->name = name.substr(0, 255);
    s->address = address;
    s->port = port;
    size_t n = 0;
    for (uint16_t k : keys)
        if (k && n < 31) s->keys[n++] = k;
    netsys_rec** tail = &sys_list;
    while (*tail) tail = &(*tail)->next;
    *tail = s;
    return s;
}

void net_clearsys() {
    while (sys_list) {
        netsys_rec* s = sys_list;
        sys_list = s->next;
        zt_circ_free(s->circ);
        delete s;
    }
}

netsys_rec* net_findsys(uint16_t key) {
    ensure_config();
    if (!key) return nullptr;
    for (netsys_rec* s = sys_list; s; s = s->next)
        for (int i = 0; i < 32 && s->keys[i]; ++i)
            if (s->keys[i] == key) return s;
    return nullptr;
}

netsys_rec* net_findsysname(const std::string& name) {
    ensure_config();
    for (netsys_rec* s = sys_list; s; s = s->next)
        if (s->name.size() == name.size() &&
            std::equal(name.begin(), name.end(), s->name.begin(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)); }))
            return s;
    return nullptr;
}

netsys_rec* net_sysops(uint16_t key) {
    netsys_rec* s = net_findsys(key);
    if (!s) db_fail(db_status::no_system);
    return s;
}

void net_close_all() {
    for (netsys_rec* s = sys_list; s; s = s->next) {
        // The goodbye, then the teardown.
        if (circuit_ready(s->circ)) {
            net_cur.jobno = job_number();
            zt_close(s->circ);
        }
        circuit_drop(s);
    }
}

const net_stats& net_counters() { return stats; }

// ---- global requests ------------------------------------------------------------

int net_gref_request(int op, const char* value, size_t vlen, mval* result) {
    // Updates sent through mounted groups without waiting come first.
    net_flush(-1);
    naked_ind* d = db_cur->curnaked;
    uint8_t code = net_req_code(op);
    if (!code) {
        if (result) result->set_str(stap, 0, 0);
        return 0;
    }
    bool update = code == NRQ_SET || code == NRQ_KILL;
    if (code == NRQ_SET && vlen > kNetMaxSetValue) db_fail(db_status::remote_long_value, long(vlen));
    netsys_rec* s = net_sysops(d->sysnum);
    net_greq r;
    r.code = code;
    r.flags = uint8_t(NPF_REPLY | (update ? NPF_UPDATE : 0));
    r.job = job_number();
    r.sysnum = d->sysnum;
    r.ucinum = d->ucinum;
    r.grtype = d->grtype;
    r.attr = d->dirflgs[0];
    r.namelen = d->namelen;
    r.nkdlen = d->nkdlen;
    r.len = d->len;
    r.key = d->text;
    r.value = reinterpret_cast<const uint8_t*>(value);
    r.vlen = vlen;
    uint8_t pkt[kNetBufSize];
    r.seq = next_seq();
    size_t n = net_greq_encode(r, pkt, sizeof pkt);
    if (!n) db_fail(db_status::key_too_long);
    net_reply rep;
    request(s, pkt, n, update, &rep);
    if (rep.n >= 0) {
        if (code == NRQ_QUERY || code == NRQ_QUERYREV) {
            // The next node's key, or nothing at the end.
            int end = rep.n == 0;
            if (!end) {
                if (rep.n > kMaxKey || rep.n < d->namelen || std::memcmp(rep.data, d->text, d->namelen) != 0) {
                    db_fail(db_status::structure_damaged);
                }
                std::memcpy(d->text, rep.data, size_t(rep.n));
                d->len = uint8_t(rep.n);
                d->flags |= NF_NEXTKEY;
            }
            return end;
        }
        if (result && !update) {
            stap_need(size_t(rep.n) + 16);
            char* dst = stap_push(size_t(rep.n));
            if (rep.n) std::memcpy(dst, rep.data, size_t(rep.n));
            result->set_str(dst, uint16_t(rep.n), 0);
        }
        return 0;
    }
    if (rep.eclass == 4 && rep.ecode == 1) return 1;
    raise_reply(rep);
}

void net_send_noreply(netsys_rec* s, uint8_t* pkt, size_t n) {
    if (!circuit_open(s)) db_fail(db_status::circuit_unusable);
    pkt[3] = uint8_t(pkt[3] & ~NPF_REPLY);
    pkt[6] = next_seq();
    if (!send_packet(s, pkt, n)) {
        circuit_drop(s);
        db_fail(db_status::no_reply);
    }
    ++stats.requests;
}

int net_request(netsys_rec* s, uint8_t* pkt, size_t n, bool update, std::vector<uint8_t>* data, uint8_t* eclass,
                uint8_t* ecode) {
    pkt[6] = next_seq();
    net_reply rep;
    request(s, pkt, n, update, &rep);
    if (rep.n >= 0) data->assign(rep.data, rep.data + rep.n);
    if (rep.n >= 0) return 0;
    *eclass = rep.eclass;
    *ecode = rep.ecode;
    return -1;
}

[[noreturn]] void net_raise_remote(uint8_t eclass, uint8_t ecode) {
    db_fail_detail(db_status::remote_error, eclass * 256 + ecode);
}

int net_rtn_load(uint16_t sys, uint16_t uci, const char* name, size_t len, int from,
                 std::vector<std::string>* out) {
    out->clear();
    if (len == 0 || len > 31 || from < 1 || from > 65535) return 1;
    netsys_rec* s = net_sysops(sys);
    uint8_t pkt[64] = {};
    size_t n = 8 + 4 + 1 + len + 2;
    net_put_header(pkt, uint16_t(n), NRQ_RTNLOAD, NPF_REPLY, job_number(), next_seq());
    pkt[8] = uint8_t(sys >> 8), pkt[9] = uint8_t(sys);
    pkt[10] = uint8_t(uci >> 8), pkt[11] = uint8_t(uci);
    pkt[12] = uint8_t(len);
    std::memcpy(pkt + 13, name, len);
    pkt[13 + len] = uint8_t(from >> 8), pkt[14 + len] = uint8_t(from);
    net_reply rep;
    request(s, pkt, n, false, &rep);
    if (rep.n < 0) {
        net_reply copy = rep;
        if (copy.eclass == 4 && (copy.ecode == 1 || copy.ecode == 3)) return 1;
        raise_reply(copy);
    }
    // Lines, each as a 16-bit length and its bytes.
    const uint8_t* p = rep.data;
    const uint8_t* end = rep.data + rep.n;
    while (end - p >= 2) {
        size_t l = get16(p);
        p += 2;
        if (size_t(end - p) < l || l > kNetLineMax) break;
        out->emplace_back(reinterpret_cast<const char*>(p), l);
        p += l;
    }
    return 0;
}

int net_lock(uint16_t sys, uint16_t uci, bool lock, const char* text, size_t len) {
    // Updates pending through mounted groups are settled first; their
    // failure still lets an unlock go out, and is raised after it.
    std::exception_ptr failed;
    try {
        net_flush(-1);
    } catch (...) {
        if (lock) throw;
        failed = std::current_exception();
    }
    netsys_rec* s = net_sysops(sys);
    if (len > 250) db_fail(db_status::key_too_long);
    uint8_t pkt[300] = {};
    // One entry: its length, the owner word, the UCI word, the text.
    size_t n = 9 + 5 + len;
    uint8_t code = lock ? NRQ_LOCK : NRQ_UNLOCK;
    net_put_header(pkt, uint16_t(n), code, NPF_REPLY, job_number(), next_seq());
    pkt[8] = 1;
    pkt[9] = uint8_t(len + 4);
    pkt[10] = 0, pkt[11] = 0;
    pkt[12] = uint8_t(uci >> 8), pkt[13] = uint8_t(uci);
    std::memcpy(pkt + 14, text, len);
    net_reply rep;
    request(s, pkt, n, !lock, &rep);
    int granted = rep.n == 1 && rep.data[0] == 'S';
    net_reply copy = rep;
    if (failed) std::rethrow_exception(failed);
    if (copy.n < 0) raise_reply(copy);
    return granted;
}

// ---- JOB and the walk of global names ------------------------------------------

uint32_t net_job_request(netsys_rec* s, uint16_t sys, uint16_t uci, const char* text, size_t len) {
    if (len == 0 || len > kNetBufSize - 32) db_fail(db_status::key_too_long);
    // The job started there may read what this job wrote.
    net_flush(-1);
    uint8_t pkt[kNetBufSize];
    size_t n = 14 + len;
    net_put_header(pkt, uint16_t(n), NRQ_JOB, NPF_REPLY, job_number(), next_seq());
    pkt[8] = uint8_t(sys >> 8), pkt[9] = uint8_t(sys);
    pkt[10] = uint8_t(uci >> 8), pkt[11] = uint8_t(uci);
    pkt[12] = uint8_t(len >> 8), pkt[13] = uint8_t(len);
    std::memcpy(pkt + 14, text, len);
    net_reply rep;
    request(s, pkt, n, true, &rep);
    net_reply copy = rep;
    uint32_t job = 0;
    if (rep.n == 4) job = uint32_t(rep.data[0]) << 24 | uint32_t(rep.data[1]) << 16 | uint32_t(rep.data[2]) << 8 | rep.data[3];
    if (copy.n < 0) raise_reply(copy);
    if (copy.n != 4) db_fail(db_status::no_reply);
    return job;
}

void net_names_request(int op, mval* result) {
    naked_ind* d = db_cur->curnaked;
    netsys_rec* s = net_sysops(d->sysnum);
    // The name without its terminating 0x00.
    size_t nl = d->namelen > 0 ? size_t(d->namelen - 1) : 0;
    uint8_t pkt[64];
    if (nl > 31) db_fail(db_status::key_too_long);
    size_t n = 14 + nl;
    net_put_header(pkt, uint16_t(n), NRQ_NAMES, NPF_REPLY, job_number(), next_seq());
    pkt[8] = uint8_t(d->sysnum >> 8), pkt[9] = uint8_t(d->sysnum);
    pkt[10] = uint8_t(d->ucinum >> 8), pkt[11] = uint8_t(d->ucinum);
    pkt[12] = uint8_t(op);
    pkt[13] = uint8_t(nl);
    std::memcpy(pkt + 14, d->text, nl);
    net_reply rep;
    request(s, pkt, n, false, &rep);
    net_reply copy = rep;
    if (rep.n > 31) {
        db_fail(db_status::no_reply);
    }
    if (rep.n >= 0) {
        stap_need(size_t(rep.n) + 16);
        char* dst = stap_push(size_t(rep.n));
        if (rep.n) std::memcpy(dst, rep.data, size_t(rep.n));
        result->set_str(dst, uint16_t(rep.n), 0);
    }
    if (copy.n < 0) raise_reply(copy);
}

}  // namespace zvk

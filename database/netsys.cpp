// Remote systems: the configuration, the routing of references to the
// system that serves them, and the requests a job sends there.
//
// One circuit per remote system, opened at its first use: a TCP connection
// on which the server speaks first (a status packet), then the hello and
// the connect are exchanged, then requests go out one at a time and each
// waits for its reply.  Every wait is cut into 100 ms slices so that the
// engine can raise a pending interrupt between them.
#include <cctype>
#include <cstring>
#include <exception>

#include "base/stringstack.h"
#include "database/database.h"
#include "database/netjob.h"
#include "database/network.h"
#include "platform/host_stream.h"
#include "platform/settings.h"

namespace zvk {

net_services net_svc;

namespace {

netsys_rec* sys_list = nullptr;
net_config cfg;
bool cfg_loaded = false;
net_stats stats;
uint8_t job_seq = 0;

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

void circuit_drop(netsys_rec* s) {
    stream_close(s->fd);
    s->fd = -1;
    s->state = 0;
    s->in.clear();
    s->skip = 0;
}

// Receives until a whole packet is at the front of s->in or the time runs
// out: its length, 0 on time-out, -1 when the circuit failed.
long receive_packet(netsys_rec* s, int timeout_ms) {
    uint8_t chunk[kNetBufSize];
    for (;;) {
        long have = net_packet_take(s->in.data(), s->in.size(), kNetBufSize);
        if (have < 0) return -1;
        if (have > 0) return have;
        if (timeout_ms <= 0) return 0;
        int slice = timeout_ms < 100 ? timeout_ms : 100;
        long r = stream_recv(s->fd, chunk, sizeof chunk, slice);
        if (r < 0) return -1;
        net_packet_append(s->in, chunk, size_t(r), &s->skip);
        if (r == 0) {
            timeout_ms -= slice;
            if (net_svc.check_interrupt) net_svc.check_interrupt();
        }
    }
}

void consume(netsys_rec* s, size_t len) { net_packet_drop(s->in, len, &s->skip); }

bool send_packet(netsys_rec* s, const uint8_t* p, size_t n) {
    return net_packet_send(s->fd, p, n, cfg.timeout * 1000) == 0;
}

// Sends a control packet and waits for the reply letter `want`.
bool control_exchange(netsys_rec* s, const uint8_t* p, size_t n, uint8_t want) {
    if (!send_packet(s, p, n)) return false;
    long len = receive_packet(s, cfg.timeout * 1000);
    if (len <= 0) return false;
    bool ok = s->in[2] == want;
    consume(s, size_t(len));
    return ok;
}

// Opens the circuit of a remote system: connect, the server's status
// packet, hello, connect and accept.
bool circuit_open(netsys_rec* s) {
    if (s->state == 16 && s->fd >= 0) return true;
    circuit_drop(s);
    int err = 0;
    s->fd = stream_connect(s->address.c_str(), s->port, cfg.timeout * 1000, &err);
    if (s->fd < 0) return false;
    long len = receive_packet(s, cfg.timeout * 1000);
    if (len < 8 || s->in[2] != 0) {
        circuit_drop(s);
        return false;
    }
    consume(s, size_t(len));
    // The hello says this system's name (option 22): the other system
    // accepts only the configured systems, by address and name.
    uint8_t hello[18 + 2 + 8];
    const uint8_t opts[] = {17, 1, 1, 24, 1, 1, 23, 1, 1};
    std::memcpy(hello + 8, opts, sizeof opts);
    size_t hl = 8 + sizeof opts;
    size_t nl = cfg.name.size() < 8 ? cfg.name.size() : 8;
    if (nl) {
        hello[hl++] = 22;
        hello[hl++] = uint8_t(nl);
        std::memcpy(hello + hl, cfg.name.data(), nl);
        hl += nl;
    }
    hello[hl++] = 0;
    net_put_header(hello, uint16_t(hl), 'T', NPF_REPLY, job_number(), 0);
    if (!control_exchange(s, hello, hl, 'U')) {
        circuit_drop(s);
        return false;
    }
    // The connect: protocol version, this installation's identification
    // (zeros here), an empty installation text.
    uint8_t conn[8 + 43] = {};
    net_put_header(conn, sizeof conn, 'X', NPF_REPLY, job_number(), 0);
    const uint8_t body[43] = {0x20, 2, 1, 2, 0x21, 4, 0, 0, 0, 0, 0x29, 2, 0, 0, 0x22, 2, 0, 0,
                              0x26, 1, 0, 0x2a, 4, 0, 0, 0, 0, 0x24, 8, 0, 0, 0, 0, 0, 0, 0,
                              0, 0x27, 3, 9, 12, 0, 0};
    std::memcpy(conn + 8, body, sizeof body);
    if (!control_exchange(s, conn, sizeof conn, 'Y')) {
        circuit_drop(s);
        return false;
    }
    s->state = 16;
    return true;
}

// Sends a request and waits for its reply; the reply packet is left at
// the front of s->in (its length returned).  Retries and busy pauses as
// the request kind allows.
long exchange(netsys_rec* s, const uint8_t* pkt, size_t n, bool update) {
    int tries = update ? 1 : 1 + cfg.retries;
    for (;;) {
        if (!circuit_open(s)) db_fail(db_status::circuit_unusable);
        if (!send_packet(s, pkt, n)) {
            circuit_drop(s);
            db_fail(db_status::no_reply);
        }
        ++stats.requests;
        int64_t deadline = stream_clock_ms() + int64_t(cfg.timeout) * 1000;
        for (;;) {
            int64_t left = deadline - stream_clock_ms();
            long len = left > 0 ? receive_packet(s, int(left)) : 0;
            if (len < 0) {
                circuit_drop(s);
                db_fail(db_status::no_reply);
            }
            if (len == 0) break;   // time-out
            const uint8_t* p = s->in.data();
            // A reply is the request's letter with bit 0 set, for this job
            // and sequence; anything else is passed over.
            if (p[2] == (pkt[2] | 1) && get16(p + 4) == get16(pkt + 4) && p[6] == pkt[6]) {
                ++stats.replies;
                return len;
            }
            consume(s, size_t(len));
        }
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
        if (net_svc.check_interrupt) net_svc.check_interrupt();
    }
}

// Sends a request and decodes its reply, which stays at the front of
// s->in (its length returned) until the caller consumes it.  While the
// other system answers busy (6,10) the request is sent again (with a new
// sequence) after a pause of 5 seconds, but only within the request's
// time-out: once that has passed, the job gets no reply (6,8).
long request(netsys_rec* s, uint8_t* pkt, size_t n, bool update, net_reply* rep) {
    const int64_t deadline = stream_clock_ms() + int64_t(cfg.timeout) * 1000;
    for (;;) {
        long len = exchange(s, pkt, n, update);
        if (!net_reply_decode(s->in.data(), size_t(len), rep)) {
            consume(s, size_t(len));
            circuit_drop(s);
            db_fail(db_status::no_reply);
        }
        if (!(rep->n < 0 && rep->eclass == 6 && rep->ecode == 10)) return len;
        consume(s, size_t(len));
        ++stats.busy;
        int64_t left = deadline - stream_clock_ms();
        if (left <= 0) db_fail(db_status::no_reply);
        busy_pause(int(left < 5000 ? left : 5000));
        pkt[6] = next_seq();
    }
}

}  // namespace

// ---- configuration -------------------------------------------------------------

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
        if (!settings_get_string(key, "Address", address)) continue;
        if (!settings_get_number(key, "Port", port) || port == 0 || port > 65535) continue;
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
        circuit_drop(s);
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
        if (s->fd >= 0 && s->state == 16) {
            uint8_t bye[8];
            net_put_header(bye, 8, 'V', 0, job_number(), 0);
            send_packet(s, bye, sizeof bye);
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
    long len = request(s, pkt, n, update, &rep);
    if (rep.n >= 0) {
        if (code == NRQ_QUERY || code == NRQ_QUERYREV) {
            // The next node's key, or nothing at the end.
            int end = rep.n == 0;
            if (!end) {
                if (rep.n > kMaxKey || rep.n < d->namelen || std::memcmp(rep.data, d->text, d->namelen) != 0) {
                    consume(s, size_t(len));
                    db_fail(db_status::structure_damaged);
                }
                std::memcpy(d->text, rep.data, size_t(rep.n));
                d->len = uint8_t(rep.n);
                d->flags |= NF_NEXTKEY;
            }
            consume(s, size_t(len));
            return end;
        }
        if (result && !update) {
            stap_need(size_t(rep.n) + 16);
            char* dst = stap_push(size_t(rep.n));
            if (rep.n) std::memcpy(dst, rep.data, size_t(rep.n));
            result->set_str(dst, uint16_t(rep.n), 0);
        }
        consume(s, size_t(len));
        return 0;
    }
    consume(s, size_t(len));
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
    long len = request(s, pkt, n, update, &rep);
    if (rep.n >= 0) data->assign(rep.data, rep.data + rep.n);
    consume(s, size_t(len));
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
    long plen = request(s, pkt, n, false, &rep);
    if (rep.n < 0) {
        net_reply copy = rep;
        consume(s, size_t(plen));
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
    consume(s, size_t(plen));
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
    long plen = request(s, pkt, n, !lock, &rep);
    int granted = rep.n == 1 && rep.data[0] == 'S';
    net_reply copy = rep;
    consume(s, size_t(plen));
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
    long plen = request(s, pkt, n, true, &rep);
    net_reply copy = rep;
    uint32_t job = 0;
    if (rep.n == 4) job = uint32_t(rep.data[0]) << 24 | uint32_t(rep.data[1]) << 16 | uint32_t(rep.data[2]) << 8 | rep.data[3];
    consume(s, size_t(plen));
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
    long plen = request(s, pkt, n, false, &rep);
    net_reply copy = rep;
    if (rep.n > 31) {
        consume(s, size_t(plen));
        db_fail(db_status::no_reply);
    }
    if (rep.n >= 0) {
        stap_need(size_t(rep.n) + 16);
        char* dst = stap_push(size_t(rep.n));
        if (rep.n) std::memcpy(dst, rep.data, size_t(rep.n));
        result->set_str(dst, uint16_t(rep.n), 0);
    }
    consume(s, size_t(plen));
    if (copy.n < 0) raise_reply(copy);
}

}  // namespace zvk

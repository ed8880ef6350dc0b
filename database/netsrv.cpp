// The serving side of the network: the listening link, the circuits that
// other systems opened to this one, the pool of request buffers and the
// queues through which requests reach the server job.
//
// Circuits' control packets (hello, connect, credit, goodbye) are answered
// here at once; requests are copied into a pool buffer and queued, and the
// server job's M code takes them one at a time (net_server_next), has them
// carried out and answers each (net_server_reply), then returns the buffer.
// Everything a peer sends is outside input: a packet whose length is below
// the header or above the buffer drops its circuit; a peer whose address
// is not that of a configured system is refused at connect, and one whose
// hello does not say the name of the configured system at that address is
// refused at its hello.
#include <cstring>
#include <deque>
#include <memory>

#include "base/stringstack.h"
#include "database/block.h"
#include "database/database.h"
#include "database/net/net.h"
#include "database/network.h"
#include "database/volume.h"
#include "platform/host_stream.h"

namespace zvk {

struct net_conn {
    int fd = -1;
    std::string peer;
    std::vector<uint8_t> in;
    size_t skip = 0;
    uint8_t state = 0;       // 0 just accepted, 2 hello done, 16 open
    uint16_t flags = 0;      // bit 4 accepted, bit 5 accept sent
    int pending = 0;         // requests queued and not yet answered
    uint16_t id = 0;         // circuit number
    bool closing = false;
    // Unacknowledged updates since the last flush, by the requester's
    // local group number: how many came, and the first failure.
    struct unack_rec {
        uint32_t count = 0;
        uint8_t eclass = 0, ecode = 0;
    } unack[VG_COUNT];
};

namespace {

int listen_fd = -1;
uint16_t listen_port = 0;
std::vector<std::unique_ptr<net_conn>> conns;
std::vector<std::unique_ptr<net_rbuf>> pool_store;
net_rbuf* free_list = nullptr;
int free_count = 0;
net_rbuf* queue_head = nullptr;  // server request queue
net_rbuf* queue_tail = nullptr;
bool server_present = false;
uint16_t next_id = 0;
int circuit_events = 0;   // circuits dropped for their peer's bytes, not yet reported
bool link_failed = false;
uint64_t refused = 0;

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

bool send_all(net_conn* c, const uint8_t* p, size_t n) {
    if (c->fd < 0) return false;
    if (net_packet_send(c->fd, p, n, 5000) != 0) {
        c->closing = true;
        return false;
    }
    return true;
}

bool peer_configured(const std::string& address) {
    for (netsys_rec* s = net_systems(); s; s = s->next)
        if (s->address == address) return true;
    return false;
}

// The name a hello says (option 22), "" when it says none.
std::string hello_name(const uint8_t* p, size_t n) {
    size_t at = kNetHeader;
    while (at + 2 <= n && p[at] != 0) {
        size_t len = p[at + 1];
        if (at + 2 + len > n) break;
        if (p[at] == 22) return std::string(reinterpret_cast<const char*>(p + at + 2), len);
        at += 2 + len;
    }
    return {};
}

// A peer is served only when the name its hello says is that of a
// configured system whose address is the peer's.
bool peer_named(const net_conn* c, const uint8_t* p, size_t n) {
    const std::string name = hello_name(p, n);
    if (name.empty()) return false;
    const netsys_rec* s = net_findsysname(name);
    return s && s->address == c->peer;
}

// The packed keys this system offers: its own name, then the names of
// its defined, mounted volume groups that are not themselves mounted from
// another system and not excluded (bit g of `excluded`).
}  // namespace

int net_offered(uint32_t excluded, uint16_t* keys) {
    int n = 0;
    const std::string& name = net_cfg().name;
    if (name.size() == 3) keys[n++] = name_pack(name.c_str());
    for (int g = 0; g < VG_COUNT && n < 32; ++g) {
        const vg_rec* v = vg_tab[g];
        if (!v || !v->pname || v->state != VGS_MOUNTED || (v->type & VGT_REMOTE) || (excluded >> g & 1)) continue;
        keys[n++] = v->pname;
    }
    return n;
}

namespace {

std::vector<uint16_t> offered_keys() {
    uint16_t keys[32];
    int n = net_offered(0, keys);
    return std::vector<uint16_t>(keys, keys + n);
}

// Answers one control packet of a circuit; false when the circuit ends.
bool control(net_conn* c, const uint8_t* p, size_t n) {
    uint8_t out[128];
    uint8_t letter = p[2];
    uint16_t job = uint16_t((p[4] << 8) | p[5]);
    switch (letter) {
    case 'T': {   // hello: our answers to its options
        if (c->state != 0 || !peer_named(c, p, n)) return false;
        const std::string& name = net_cfg().name;
        size_t nl = name.size() < 8 ? name.size() : 8;
        size_t len = 8 + 3 + 3 + 2 + nl + 1;
        net_put_header(out, uint16_t(len), 'U', 0, job, p[6]);
        uint8_t* o = out + 8;
        *o++ = 17, *o++ = 1, *o++ = 1;
        *o++ = 23, *o++ = 1, *o++ = 1;
        *o++ = 22, *o++ = uint8_t(nl);
        std::memcpy(o, name.data(), nl);
        o += nl;
        *o++ = 0;
        c->state = 2;
        return send_all(c, out, len);
    }
    case 'X': {   // connect: the accept with the offered keys
        if (c->state < 2) return false;
        std::vector<uint16_t> keys = offered_keys();
        size_t len = 8 + 4 + 2 + 2 * keys.size() + 1;
        net_put_header(out, uint16_t(len), 'Y', 0, job, p[6]);
        uint8_t* o = out + 8;
        *o++ = 0x20, *o++ = 2, *o++ = 1, *o++ = 2;
        *o++ = 0x23, *o++ = uint8_t(2 * keys.size());
        for (uint16_t k : keys) put16(o, k), o += 2;
        *o++ = 0;
        c->state = 16;
        c->flags |= 0x20;
        return send_all(c, out, len);
    }
    case '>': {   // credit request: grant what was asked
        uint16_t want = n >= 10 ? uint16_t((p[8] << 8) | p[9]) : 1;
        net_put_header(out, 10, '?', 0, job, 0);
        put16(out + 8, want);
        return send_all(c, out, 10);
    }
    case 'V':     // goodbye
        net_put_header(out, 8, 'W', 0, job, p[6]);
        send_all(c, out, 8);
        return false;
    case '!':     // release
        return true;
    default:
        return false;
    }
}

bool is_request(uint8_t letter) {
    return (letter & 1) == 0 && letter >= 2 && letter <= 60 && letter != '>';
}

// Takes the whole packets that arrived on a circuit; false when the
// circuit must end (closed, failed, malformed).
bool take_packets(net_conn* c) {
    while (!c->in.empty()) {
        long len = net_packet_take(c->in.data(), c->in.size(), kNetBufSize);
        if (len < 0) {
            ++refused;
            ++circuit_events;
            return false;
        }
        if (len == 0) return true;
        const uint8_t* p = c->in.data();
        if (c->state == 16 && is_request(p[2])) {
            net_rbuf* b = net_buf_get();
            if (!b) return true;   // no buffer: the packet waits where it is
            std::memcpy(b->pkt, p, size_t(len));
            b->len = uint16_t(len);
            b->circuit = c;
            b->state = 1;
            ++c->pending;
            net_queue(b, true);
        } else if (!control(c, p, size_t(len))) {
            if (p[2] != 'V') {
                ++refused;
                ++circuit_events;
            }
            return false;
        }
        net_packet_drop(c->in, size_t(len), &c->skip);
    }
    return true;
}

void conn_close(net_conn* c) {
    stream_close(c->fd);
    c->fd = -1;
    c->state = 0;
    c->closing = true;
}

// Drops the circuits that ended and have no request in a buffer.
void sweep() {
    for (size_t i = 0; i < conns.size();) {
        net_conn* c = conns[i].get();
        if (c->closing && c->fd >= 0) conn_close(c);
        if (c->closing && c->pending == 0) {
            if (net_circuit_gone) net_circuit_gone(c->id);
            conns.erase(conns.begin() + long(i));
            continue;
        }
        ++i;
    }
}

void accept_new() {
    if (listen_fd < 0) return;
    for (;;) {
        std::string peer;
        int fd = stream_accept(listen_fd, &peer);
        if (fd < 0) return;
        if (!peer_configured(peer) || conns.size() >= 64) {
            ++refused;
            ++circuit_events;
            stream_close(fd);
            continue;
        }
        auto c = std::make_unique<net_conn>();
        c->fd = fd;
        c->peer = peer;
        next_id = uint16_t(next_id % 0x7FFF + 1);
        c->id = next_id;
        // The server speaks first: status 0 and the base of job numbers.
        uint8_t first[8] = {0, 8, 0, 0, 0, 0, 0, 1};
        if (stream_send(fd, first, sizeof first, 5000) != 0) {
            stream_close(fd);
            continue;
        }
        conns.push_back(std::move(c));
    }
}

// Reads what the circuits have without waiting.
void read_all() {
    uint8_t chunk[kNetBufSize];
    for (auto& cp : conns) {
        net_conn* c = cp.get();
        if (c->closing) continue;
        // Bounded: at most one buffer's worth waits unread per circuit.
        while (c->in.size() < 2 * kNetBufSize) {
            long r = stream_recv(c->fd, chunk, sizeof chunk, 0);
            if (r < 0) {
                c->closing = true;
                break;
            }
            if (r == 0) break;
            net_packet_append(c->in, chunk, size_t(r), &c->skip);
        }
        if (!c->closing && !take_packets(c)) c->closing = true;
    }
    sweep();
}

net_rbuf* dequeue() {
    net_rbuf* b = queue_head;
    if (!b) return nullptr;
    queue_head = b->qlink;
    if (!queue_head) queue_tail = nullptr;
    b->qlink = nullptr;
    return b;
}

}  // namespace

// ---- the link --------------------------------------------------------------------

int net_link_open() {
    if (listen_fd >= 0) return 0;
    const net_config& c = net_cfg();
    int err = 0;
    listen_fd = stream_listen(c.address.empty() ? "127.0.0.1" : c.address.c_str(), c.port, &err);
    if (listen_fd < 0) return err ? err : 1;
    listen_port = stream_local_port(listen_fd);
    if (net_alloc() != 0) {
        net_link_close();
        return 12;
    }
    return 0;
}

void net_link_close() {
    for (auto& c : conns) conn_close(c.get());
    sweep();
    stream_close(listen_fd);
    listen_fd = -1;
    listen_port = 0;
}

uint16_t net_link_port() { return listen_port; }
bool net_link_is_open() { return listen_fd >= 0; }

// ---- the pool and the queues -----------------------------------------------------

int net_alloc() {
    if (!pool_store.empty()) return 0;
    int n = net_cfg().buffers;
    try {
        for (int i = 0; i < n; ++i) pool_store.push_back(std::make_unique<net_rbuf>());
    } catch (const std::bad_alloc&) {
        pool_store.clear();
        return 1;
    }
    free_list = nullptr;
    free_count = 0;
    for (auto& b : pool_store) net_buf_put(b.get());
    return 0;
}

net_rbuf* net_buf_get() {
    net_rbuf* b = free_list;
    if (!b) return nullptr;
    free_list = b->link;
    --free_count;
    b->link = nullptr;
    b->flags = 1;
    return b;
}

void net_buf_put(net_rbuf* b) {
    b->flags = 0;
    b->state = 0;
    b->circuit = nullptr;
    b->qlink = nullptr;
    b->len = 0;
    b->link = free_list;
    free_list = b;
    ++free_count;
}

int net_buf_free_count() { return free_count; }

void net_queue(net_rbuf* b, bool to_server) {
    (void)to_server;   // one queue: every request goes to the server job
    if (!b) return;
    if (!server_present) {
        if (b->circuit && b->circuit->pending > 0) --b->circuit->pending;
        net_buf_put(b);
        return;
    }
    b->qlink = nullptr;
    if (queue_tail) queue_tail->qlink = b;
    else queue_head = b;
    queue_tail = b;
}

void net_reqfree(net_rbuf* b) {
    if (!b) return;
    if (b->circuit && b->circuit->pending > 0) --b->circuit->pending;
    net_buf_put(b);
    sweep();
}

void net_set_server_present(bool present) { server_present = present; }

// ---- the server loop's step --------------------------------------------------------

net_rbuf* net_server_next(int timeout_ms) {
    int64_t deadline = stream_clock_ms() + timeout_ms;
    for (;;) {
        if (net_rbuf* b = dequeue()) return b;
        accept_new();
        read_all();
        if (net_rbuf* b = dequeue()) return b;
        int64_t left = deadline - stream_clock_ms();
        if (left <= 0) return nullptr;
        std::vector<int> fds;
        if (listen_fd >= 0) fds.push_back(listen_fd);
        for (auto& c : conns)
            if (!c->closing) fds.push_back(c->fd);
        if (fds.empty()) {
            stream_sleep_ms(int(left < 100 ? left : 100));
            if (net_svc.check_interrupt) net_svc.check_interrupt();
            continue;
        }
        stream_wait(fds.data(), int(fds.size()), int(left < 100 ? left : 100));
        if (net_svc.check_interrupt) net_svc.check_interrupt();
    }
}

bool net_server_reply(net_rbuf* b, const uint8_t* data, int n, uint8_t eclass, uint8_t ecode) {
    net_conn* c = b->circuit;
    if (!c || c->closing) return false;
    uint8_t out[kNetBufSize];
    size_t len = net_reply_encode(out, sizeof out, b->pkt[2], uint16_t((b->pkt[4] << 8) | b->pkt[5]), b->pkt[6],
                                  data, n, eclass, ecode);
    if (!len) len = net_reply_encode(out, sizeof out, b->pkt[2], uint16_t((b->pkt[4] << 8) | b->pkt[5]),
                                     b->pkt[6], nullptr, -1, 6, 5);
    return send_all(c, out, len);
}

namespace {

// The record of a circuit's unacknowledged updates for a requester's
// group tag, or null when the request has no circuit or the tag is bad.
net_conn::unack_rec* unack_of(const net_rbuf* b, int tag) {
    if (!b->circuit || tag < 0 || tag >= VG_COUNT) return nullptr;
    return &b->circuit->unack[tag];
}

}  // namespace

bool net_unack_begin(const net_rbuf* b, int tag) {
    net_conn::unack_rec* u = unack_of(b, tag);
    if (!u) return false;
    ++u->count;
    return u->eclass == 0 && u->ecode == 0;
}

void net_unack_fail(const net_rbuf* b, int tag, uint8_t eclass, uint8_t ecode) {
    net_conn::unack_rec* u = unack_of(b, tag);
    if (!u || u->eclass || u->ecode) return;
    // An error without class and code still counts as one.
    u->eclass = eclass || ecode ? eclass : 7;
    u->ecode = ecode;
}

uint32_t net_unack_take(const net_rbuf* b, int tag, uint8_t* eclass, uint8_t* ecode) {
    *eclass = *ecode = 0;
    net_conn::unack_rec* u = unack_of(b, tag);
    if (!u) return 0;
    const net_conn::unack_rec taken = *u;
    *u = net_conn::unack_rec{};
    *eclass = taken.eclass;
    *ecode = taken.ecode;
    return taken.count;
}

uint64_t net_server_refused() { return refused; }

int net_server_event() {
    if (link_failed) {
        link_failed = false;
        return 3;
    }
    if (circuit_events > 0) {
        --circuit_events;
        return 1;
    }
    return 0;
}

void (*net_circuit_gone)(uint16_t circuit) = nullptr;

uint16_t net_rbuf_circuit(const net_rbuf* b) { return b->circuit ? b->circuit->id : 0; }

int net_key_subs(const uint8_t* key, int len, int namelen, uint8_t attr, mval* subs, int max) {
    if (namelen < 2 || namelen > len || namelen > 32 || key[namelen - 1] != 0) return -1;
    for (int i = 0; i < namelen - 1; ++i) {
        uint8_t ch = key[i];
        bool alpha = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        bool ok = alpha || (i == 0 ? ch == '%' : (ch >= '0' && ch <= '9'));
        if (!ok) return -1;
    }
    bool raw = (attr & DA_STRCOLL) != 0;
    int off = namelen, n = 0;
    while (off < len) {
        if (n >= max) return -1;
        char buf[kMaxKey + 1];
        uint16_t sl;
        uint8_t fl;
        int used = key_get_sub(key + off, key + len, raw, buf, &sl, &fl);
        if (used <= 0) return -1;
        char* dst = stap_push(sl);
        std::memcpy(dst, buf, sl);
        subs[n++].set_str(dst, sl, fl);
        off += used;
    }
    return n;
}

void net_server_poll(int flag) {
    if (!flag) return;
    accept_new();
    read_all();
}

// Where the circuits meet the serving side: the groups an accept offers,
// and the periodic call of both.
void net_offer_install() { net_offered_groups = net_offered; }

void net_periodic() {
    net_poll(1);
    net_server_poll(1);
}

}  // namespace zvk

// The "OMILLA" agent's circuits: connect on first use, requests with one
// outstanding reply, close, and the agent record.
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "database/net/net.h"

namespace zvk {

namespace {

const net_driver* driver_of(const net_circ* c) {
    return c && c->link ? c->link->driver : nullptr;
}

// An open circuit that is already closing counts as unusable, so no new packet is started on it.
// om_attach asks this again after each step that calls the driver, since such a call may have
// changed the state.
bool usable(const net_circ* c) { return c->state == kCircOpen && !(c->flags & kCircClosing); }

// The driver connection is dropped and the connection flags cleared.
void om_disconnect(net_circ* c) {
    // The driver's connect entry serves both ways: 1 opens and returns the handle, 0 drops it.
    // Clearing the handle afterwards keeps a second call from dropping the same connection twice.
    const net_driver* d = driver_of(c);
    if (c->handle && d && d->connect) d->connect(0, c);
    c->handle = 0;
    c->proto_flags &= uint16_t(~(kOmConnected | kOmConnectSent | kOmConnecting));
}

// Sends the packet p (n bytes, its length word included) and receives the
// reply into the circuit's input buffer; the reply's length or -1.
int exchange(net_circ* c, const uint8_t* p, size_t n) {
    const net_driver* d = driver_of(c);
    if (!d || !d->send || !d->receive || !c->input) return -1;
    if (d->send(c, p, int(n)) != 0) return -1;
    const int room = c->buffer_size;
    for (;;) {
        // The length is both input and output of receive, so it is set back to the full room
        // before each attempt. Otherwise a short stray packet would shrink the room offered to the
        // next one.
        int len = room;
        // The header length is checked before the sequence and job number at offsets 12 and 14 are
        // read. A driver failure, a short packet and an oversized one end the exchange alike.
        if (d->receive(c, c->input, &len) != 0 || len < int(kOmHeader) || len > room) return -1;
        // A reply for another sequence or job only returns its buffer.
        if (load_u16le(c->input + 12) != c->sequence || load_u16le(c->input + 14) != net_cur.jobno)
            continue;
        return len;
    }
}

// Does nothing when the circuit is connected already; otherwise it opens the driver connection,
// sends the connect request (code 1) and waits for its reply. Every failure goes through fail,
// which drops the connection and its flags first and then raises or returns the error, as raise
// asks. The circuit record itself stays allocated and listed.
int om_attach(net_circ* c, bool raise) {
    auto fail = [&](int extra) {
        om_disconnect(c);
        if (raise) {
            if (extra) err_raise(err::DSTDB_6_16, extra);
            err_raise(err::DSTDB_6_16);
        }
        return int(err::DSTDB_6_16);
    };
    if (!usable(c)) return fail(0);
    if (c->proto_flags & kOmConnected) return 0;
    const net_driver* d = driver_of(c);
    if (!d || !d->connect) return fail(0);
    c->proto_flags |= kOmConnecting;
    c->handle = d->connect(1, c);
    if (!c->handle) return fail(0);
    if (d->open && d->open(1, c, c->port) != 0) return fail(0);
    if (!usable(c)) return fail(0);
    if (c->proto_flags & kOmServerSide) {
        c->proto_flags &= uint16_t(~kOmServerSide);
        net_control.server_closed = 0;
    }
    c->proto_flags |= kOmConnectSent;
    uint8_t pkt[512];
    const uint16_t seq = om_next_sequence(c);
    size_t body = om_connect_body(c->buffer_size, net_control.system_name,
                                  reinterpret_cast<const char*>(c->srv_params + 1), c->srv_params[0],
                                  "", 0, pkt + kOmHeader, sizeof pkt - kOmHeader);
    if (body == 0) return fail(0);
    // The length word leaves out its own four bytes: a 30-byte body gives 42 in the word and 46
    // bytes on the wire.
    om_header(pkt, uint32_t(12 + body), 1, seq, net_cur.jobno);
    const int len = exchange(c, pkt, kOmHeader + body);
    if (len < 0 || !usable(c)) return fail(0);
    char none[1];
    // Code 1 yields no value, so a buffer with no room is enough; just the error matters here.
    om_reply r = om_decode(1, c->input, size_t(len), none, 0);
    if (r.error) return fail(r.error);
    // Cannot wrap below zero, because exchange rejects a reply shorter than the header.
    size_t keep = size_t(len) - kOmHeader;
    if (keep > sizeof c->srv_params) keep = sizeof c->srv_params;
    // Until now srv_params held the counted text kept by om_connect_params, which the request
    // above has used; from here on it holds the reply's body.
    std::memcpy(c->srv_params, c->input + kOmHeader, keep);
    c->proto_flags = uint16_t((c->proto_flags | kOmConnected) & ~kOmConnecting);
    return 0;
}

// Bit 2 of flags asks for the error as a result; without it an oversized length is raised.
// zt_reserve keeps the same convention.
int om_reserve(net_circ* c, int length, int flags) {
    if (length > c->buffer_size) {
        if (flags & 2) return int(err::MXSTR_5_0);
        err_raise(err::MXSTR_5_0, length);
    }
    return 0;
}

int om_prepare(net_circ* c) {
    // Made once and kept until om_close frees it. At least one byte is requested, so a null result
    // means lack of memory even when buffer_size is 0.
    if (!c->input) c->input = static_cast<uint8_t*>(std::calloc(1, c->buffer_size ? c->buffer_size : 1));
    return c->input ? 0 : 1;
}

int om_send(net_circ*) { return 0; }
int om_send_release(net_circ*) { return 0; }

int om_connect_entry(const void* parameters, net_circ** out);

// Returns 0 for a circuit that is not usable and 1 once closed. The record is neither freed nor
// taken off the list here.
int om_close(net_circ* c) {
    if (!usable(c)) return 0;
    // All three flags must be set, so a circuit that was opened but never connected is closed
    // without any packet.
    if ((c->proto_flags & (kOmClient | kOmConnected | kOmConnectSent)) ==
        (kOmClient | kOmConnected | kOmConnectSent)) {
        uint8_t pkt[kOmHeader + 2];
        om_header(pkt, 12, 33, om_next_sequence(c), net_cur.jobno);
        const net_driver* d = driver_of(c);
        if (d && d->send) d->send(c, pkt, int(kOmHeader));
        // The second packet carries two zero bytes after the header, hence 14 where the bare
        // header had 12. Send results are ignored, since the circuit goes down either way.
        om_header(pkt, 14, 3, om_next_sequence(c), net_cur.jobno);
        pkt[kOmHeader] = pkt[kOmHeader + 1] = 0;
        if (d && d->send) d->send(c, pkt, int(sizeof pkt));
    }
    om_disconnect(c);
    c->state = kCircClosed;
    std::free(c->input);
    c->input = nullptr;
    return 1;
}

int om_lock_entry(net_circ*, int, void*) { return int(err::DSTDB_6_16); }
int om_request_entry(net_circ*, int, void*) { return 0; }
int om_job(net_circ*, void*) { err_raise(err::NOSYS_4_31); }
int om_none(net_circ*) { return 0; }
int om_notify(net_circ*, int) { return 0; }

const net_requests kOmRequests = {om_lock_entry, om_request_entry, om_job, om_none, om_notify};

int ret0(net_circ*) { return 0; }
int notify0(net_circ*, int) { return 0; }
int serve_none(net_circ*, void*) { return 1; }
int release_reply(net_circ*, void*) { return 0; }
int om_received(void*) { return 0; }

}  // namespace

// Connection parameters: client flag, counted peer name; for a client a
// 4-byte address, 16-bit port, two counted texts, then up to 32 16-bit
// keys (low byte first) ended by a zero byte.  Every count is bounded by
// the record it lands in.
int om_connect_params(const uint8_t* p, size_t n, net_circ* c) {
    // Returns 1 as soon as the block proves too short, leaving the fields read so far in the
    // circuit; om_connect_entry then frees the whole record.
    size_t at = 0;
    auto need = [&](size_t k) { return at + k <= n; };
    if (!need(2)) return 1;
    const bool client = p[at++] != 0;
    size_t nl = p[at++];
    if (!need(nl)) return 1;
    // The copy is cut to the field, but the position moves on by the full count, so a long name
    // does not shift what follows.
    c->name_len = uint8_t(nl > sizeof c->name ? sizeof c->name : nl);
    std::memcpy(c->name, p + at, c->name_len);
    c->name_key = net_name_key(c->name, c->name_len);
    at += nl;
    if (!client) return 0;
    c->proto_flags |= kOmClient;
    if (!need(6)) return 1;
    c->addr_len = 4;
    std::memcpy(c->addr, p + at, 4);
    c->port = load_u16le(p + at + 4);
    at += 6;
    // The first text is kept (counted) for the connect request.
    if (!need(1) || !need(1 + size_t(p[at]))) return 1;
    size_t t1 = p[at];
    size_t keep = t1 > sizeof c->srv_params - 1 ? sizeof c->srv_params - 1 : t1;
    c->srv_params[0] = uint8_t(keep);
    std::memcpy(c->srv_params + 1, p + at + 1, keep);
    at += 1 + t1;
    if (!need(1) || !need(1 + size_t(p[at]))) return 1;
    // The second text is checked and stepped over, not stored.
    at += 1 + size_t(p[at]);
    // The list also ends without error at the end of the block or after 32 keys. A single nonzero
    // byte left over is half a key and fails.
    for (int i = 0; i < 32 && need(1) && p[at] != 0; ++i) {
        if (!need(2)) return 1;
        c->peer_keys[i] = load_u16le(p + at);
        at += 2;
    }
    return 0;
}

namespace {

// Sends nothing: it parses the parameters and links a record, and om_attach makes the network
// connection. Returns 17 without memory, 1 for missing or bad parameters, 0 on success.
int om_connect_entry(const void* parameters, net_circ** out) {
    if (out) *out = nullptr;
    auto* c = static_cast<net_circ*>(std::calloc(1, sizeof(net_circ)));
    if (!c) return 17;
    const auto* block = static_cast<const uint8_t*>(parameters);
    // The block is counted: its first two bytes (little-endian) give its size.
    if (!block || om_connect_params(block + 2, load_u16le(block), c) != 0) {
        std::free(c);
        return 1;
    }
    c->link = net_control.link;
    c->agent = &kAgentOmilla;
    c->requests = &kOmRequests;
    c->buffer_size = c->link ? c->link->buffer_size : 0;
    c->sizing[0] = c->sizing[1] = 1;
    c->limit = 1;
    c->state = kCircOpen;
    c->flags |= kCircListed;
    // The new record goes to the head of the list, so the old head needs its back link set.
    c->next = net_control.omilla;
    if (c->next) c->next->prev = c;
    net_control.omilla = c;
    if (out) *out = c;
    return 0;
}

}  // namespace

// Sends one request on a global reference and decodes its answer into out, at most room bytes. The
// value is used for operation 0 alone. Failures are raised, not returned; an undefined result is
// no failure and shows in reply->undefined.
int om_request_ref(net_circ* c, int operation, const om_ref& ref, const char* value, size_t vlen,
                   char* out, size_t room, om_reply* reply) {
    *reply = om_reply{};
    const int code = om_code(operation);
    if (code == 0) return 0;  // nothing sent: the empty result
    om_attach(c, true);
    if (om_prepare(c) != 0) err_raise(err::DSTDB_6_16);
    // The packet is limited to buffer_size by room_pkt; the 64 extra bytes keep the header and
    // flag byte inside the allocation even for a tiny buffer_size.
    uint8_t* pkt = static_cast<uint8_t*>(std::malloc(size_t(c->buffer_size) + 64));
    if (!pkt) err_raise(err::DSTDB_6_16);
    // Frees the packet on the normal return and when an exception passes through.
    struct Free {
        uint8_t* p;
        ~Free() { std::free(p); }
    } keep{pkt};
    const size_t room_pkt = c->buffer_size;
    size_t at = kOmHeader;
    if (operation == 0 || operation == 1) pkt[at++] = 1;
    const size_t rl = om_reference(ref, pkt + at, room_pkt > at ? room_pkt - at : 0);
    if (rl == 0) err_raise(err::MXSTR_5_0);
    at += rl;
    if (operation == 0) {
        if (vlen > 0xFFFF || at + 2 + vlen > room_pkt) err_raise(err::MXSTR_5_0);
        store_u16le(pkt + at, uint16_t(vlen));
        std::memcpy(pkt + at + 2, value, vlen);
        at += 2 + vlen;
    }
    om_header(pkt, uint32_t(at - 4), code, om_next_sequence(c), net_cur.jobno);
    const int len = exchange(c, pkt, at);
    if (len < 0) err_raise(err::DSTDB_6_8);
    *reply = om_decode(code, c->input, size_t(len), out, room);
    // The error number holds two bytes: 6 and 16 arrive as 6 * 256 + 16 = 1552 and are split here
    // into 6 and 16 again.
    if (reply->error) err_raise_coded(reply->error >> 8, reply->error & 0xFF);
    return 0;
}

// The entries go by position, so a new one must match the order in net_agent. The null stands
// where kAgentZvktcpla has zt_flush; net_reserve tests that entry before calling it.
const net_agent kAgentOmilla = {
    {'O', 'M', 'I', 'L', 'L', 'A', 0, 0},
    3, &kOmRequests, 32,
    om_reserve, nullptr, om_send, om_send_release, om_connect_entry, notify0, serve_none,
    ret0, release_reply, ret0, om_prepare, om_close, ret0, ret0, om_received,
};

// Null-ended, and handed to the driver by tcp_driver_init after a successful init.
net_agent* const kNetAgents[3] = {const_cast<net_agent*>(&kAgentOmilla),
                                  const_cast<net_agent*>(&kAgentZvktcpla), nullptr};

}  // namespace zvk

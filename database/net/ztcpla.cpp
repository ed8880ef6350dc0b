// The "ZVKTCPLA" circuit agent: control packets and their options, send
// credit, the reserve, send and collect of packets, connect, teardown and
// the periodic poll of the one TCP circuit.
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/transport.h"
#include "database/database.h"
#include "database/net/net.h"

namespace zvk {

net_ctl net_control{};
net_sysarea net_system{};
net_job net_cur{};

// Each of these four hooks may stay null: no groups are then offered, default_dispatch handles the
// replies, and the unmount and poll steps are left out.
int (*net_offered_groups)(uint32_t excluded, uint16_t* keys) = nullptr;
int (*net_reply_dispatch)(net_circ* c, const uint8_t* pkt, size_t length) = nullptr;
void (*net_unmount_hook)(int mount) = nullptr;
void (*net_poll_request_hook)(net_circ* c, int group) = nullptr;

namespace {

const net_driver* driver_of(const net_circ* c) {
    return c && c->link ? c->link->driver : nullptr;
}

bool deferred_mode() { return (net_system.options & 0x10) != 0; }

// The groups an accept offers (at most 32).
int offered(const net_circ* c, uint16_t* keys) {
    if (!net_offered_groups) return 0;
    // The caller's array must hold 32 keys. The result is clamped to 0 to 32, so the option's
    // length byte, two per key, is at most 64.
    int n = net_offered_groups(c->excluded, keys);
    return n < 0 ? 0 : (n > 32 ? 32 : n);
}

// Both net_pkt_len and net_ctl_build decide by this test. They must agree, or the length reserved
// would not match the packet built.
bool accepts(const net_circ* c, char letter, int answer) {
    return (letter == 'Y' || letter == '\\') && answer == 1 && c->reason == 0;
}

// Writes tag, length and value without a bounds check and returns the next free position. The room
// comes from net_pkt_len, so a new option must be counted there as well.
uint8_t* put_option(uint8_t* p, uint8_t tag, const uint8_t* value, uint8_t len) {
    *p++ = tag;
    *p++ = len;
    if (len) std::memcpy(p, value, len);
    return p + len;
}

// Changes the count just on a real move into or out of the open state, so opening an open circuit
// again does not count twice, and the count does not drop below 0.
void count_open(net_circ* c, uint8_t state) {
    if (c->state == kCircOpen && state != kCircOpen && net_system.open_circuits)
        --net_system.open_circuits;
    if (c->state != kCircOpen && state == kCircOpen) ++net_system.open_circuits;
    c->state = state;
}

// The reply dispatcher until the remote requests install theirs: the
// reply is the packet itself.
int default_dispatch(net_circ*, const uint8_t* pkt, size_t length) {
    net_cur.reply = pkt;
    net_cur.reply_len = length;
    return 0;
}

int dispatch(net_circ* c, const uint8_t* pkt, size_t length) {
    return (net_reply_dispatch ? net_reply_dispatch : default_dispatch)(c, pkt, length);
}

// Sends the output buffer's pending bytes through the driver; false on a
// failure.
bool send_pending(net_circ* c) {
    // A circuit without an output buffer has nothing to send, which counts as success.
    if (!c->output || !c->write_ptr) return true;
    size_t n = size_t(c->write_ptr - c->output);
    if (n == 0) return true;
    const net_driver* d = driver_of(c);
    const int r = d && d->send ? d->send(c, c->output, int(n)) : 1;
    // The bytes stay in the buffer on failure; callers tear the circuit down. The driver's code is
    // kept in net_cur.failure.
    if (r != 0) {
        net_cur.failure = r;
        return false;
    }
    c->write_ptr = c->output;
    c->free_bytes = c->buffer_size;
    return true;
}

void reset_output(net_circ* c) {
    c->write_ptr = c->output;
    c->free_bytes = c->output ? c->buffer_size : 0;
}

// Offers the driver the link's full buffer size, which is also what zt_connect allocates for
// input. On success the length is at least a packet header, so callers may read the header without
// a further check.
int receive(net_circ* c, int* length) {
    const net_driver* d = driver_of(c);
    *length = c->link ? c->link->buffer_size : 0;
    if (!d || !d->receive || !c->input) return 1;
    int r = d->receive(c, c->input, length);
    if (r == 0 && (*length < int(kPktHeader) || *length > (c->link ? c->link->buffer_size : 0))) r = 1;
    if (r) net_cur.failure = r;
    return r;
}

// Ends the circuit after a failed transfer. The record remains on its list, so the caller's
// pointer stays valid.
int zt_fail(net_circ* c) {
    zt_teardown(c);
    return 0;
}

}  // namespace

// ---- names ----------------------------------------------------------------------

uint16_t net_name_key(const uint8_t* name, size_t len) {
    // Packs five bits of each of the first three characters, with bit 0 left clear. ABC gives 1 <<
    // 11, 2 << 6 and 3 << 1, together 2182. Upper and lower case letters give the same key, and
    // missing characters count as 0.
    uint16_t k = 0;
    if (len > 0) k = uint16_t(k | ((name[0] & 0x1F) << 11));
    if (len > 1) k = uint16_t(k | ((name[1] & 0x1F) << 6));
    if (len > 2) k = uint16_t(k | ((name[2] & 0x1F) << 1));
    return k;
}

// Takes the key away from each OMILLA circuit other than c, closing the gap so that the keys stay
// packed at the front of the table.
void net_key_release(net_circ* c, uint16_t key) {
    for (net_circ* o = net_control.omilla; o; o = o->next) {
        if (o == c) continue;
        for (int i = 0; i < 32; ++i) {
            if (o->peer_keys[i] != key) continue;
            std::memmove(&o->peer_keys[i], &o->peer_keys[i + 1], sizeof(uint16_t) * size_t(31 - i));
            o->peer_keys[31] = 0;
            // The next key has moved into this slot, so the slot is looked at again; without this,
            // two equal keys side by side would leave one behind.
            --i;
        }
    }
}

// ---- control packets -----------------------------------------------------------

size_t net_install_len() {
    return net_system.installation ? std::strlen(net_system.installation) : 0;
}

// Gives the body length without the packet header, and must follow net_ctl_build byte for byte,
// because room is reserved by this number before anything is written.
int net_pkt_len(const net_circ* c, char letter, int answer) {
    switch (letter) {
    case 'X': {
        // The fixed options of 'X' take 37 bytes, the text option's tag, length, 9 and 12 another
        // 4, the NUL and the end byte 2: 43 in all. Over 124 characters the text needs a second
        // option, whose tag and length add 2.
        size_t t = net_install_len();
        return int(t > 124 ? 45 + t : 43 + t);
    }
    case 'Y':
    case '\\':
        if (accepts(c, letter, answer)) {
            uint16_t keys[32];
            // Version option 4 bytes, tag and length of the key list 2, end byte 1, and two bytes
            // for each key.
            return 7 + 2 * offered(c, keys);
        }
        return 4;
    case '>': return 2;
    default: return 0;
    }
}

// Besides writing the packet this changes the circuit: its state, its accept flag and its stored
// reason. It should run once per packet, after the room has been reserved. A result of 0 means
// that the packet is not allowed in the present state and nothing was written.
size_t net_ctl_build(net_circ* c, char letter, int answer, uint8_t* p, uint8_t reason) {
    if (letter == 'X' && c->state < kCircConnecting) return 0;
    if (letter == 'Z' && !(c->state == kCircConnecting && (c->flags & kCircAccepted))) return 0;
    // Measured before the switch, which may clear c->reason; accepts would answer differently
    // afterwards.
    const size_t body = size_t(net_pkt_len(c, letter, answer));
    const size_t total = kPktHeader + body;
    store_u16be(p, uint16_t(total));
    p[2] = uint8_t(letter);
    p[3] = 0;
    store_u16be(p + 4, net_cur.jobno);
    p[6] = 0;
    p[7] = 0;
    uint8_t* q = p + kPktHeader;
    static const uint8_t kVersion[2] = {1, 2};
    uint8_t v[8];
    switch (letter) {
    case 'X': {
        q = put_option(q, 0x20, kVersion, 2);
        store_u32be(v, net_system.system_number);
        q = put_option(q, 0x21, v, 4);
        store_u16be(v, net_system.option29);
        q = put_option(q, 0x29, v, 2);
        // Stored low byte first, unlike the other numbers in this packet.
        store_u16le(v, net_control.conn_param);
        q = put_option(q, 0x22, v, 2);
        v[0] = uint8_t(net_system.option2a);
        q = put_option(q, 0x26, v, 1);
        store_u32be(v, net_system.option2a);
        q = put_option(q, 0x2a, v, 4);
        q = put_option(q, 0x24, net_control.option24, 8);
        // The installation text with its NUL after 9 and 12; a value over
        // 127 bytes goes on in option 0x28.
        const size_t t = net_install_len();
        const uint8_t* text = reinterpret_cast<const uint8_t*>(net_system.installation);
        // The value is 9, 12, the text and its NUL. A text of 10 gives 13 bytes in one option. A
        // text of 200 gives 203: the first option takes 127, with 125 characters, and the second
        // takes the remaining 75 and the NUL, 76 bytes.
        const size_t value = 2 + t + 1;
        const size_t first = value > 127 ? 127 : value;
        *q++ = 0x27;
        *q++ = uint8_t(first);
        *q++ = 9;
        *q++ = 12;
        const size_t in_first = first - 2 < t ? first - 2 : t;
        if (in_first) std::memcpy(q, text, in_first);
        q += in_first;
        if (value <= 127) {
            *q++ = 0;
        } else {
            // Can be 0: a text of 125 fills the first option exactly, and the second then carries
            // the NUL alone.
            const size_t rest = t - in_first;
            *q++ = 0x28;
            *q++ = uint8_t(rest + 1);
            if (rest) std::memcpy(q, text + in_first, rest);
            q += rest;
            *q++ = 0;
        }
        *q++ = 0;
        // A circuit that is already open keeps its state when 'X' is sent again.
        if (c->state != kCircOpen) c->state = kCircConnectSent;
        break;
    }
    case 'Y':
    case '\\':
        if (accepts(c, letter, answer)) {
            count_open(c, kCircOpen);
            if (letter == 'Y') c->flags |= kCircAcceptSent;
            q = put_option(q, 0x20, kVersion, 2);
            uint16_t keys[32];
            // Asked a second time after net_pkt_len, so the hook must give the same count for the
            // same excluded groups.
            const int n = offered(c, keys);
            *q++ = 0x23;
            *q++ = uint8_t(2 * n);
            for (int i = 0; i < n; ++i, q += 2) store_u16be(q, keys[i]);
            *q++ = 0;
        } else {
            // A reason stored in the circuit wins over the argument. It is used up here, so that
            // it does not refuse the next accept too.
            v[0] = c->reason ? c->reason : reason;
            c->reason = 0;
            q = put_option(q, 0x25, v, 1);
            *q++ = 0;
        }
        break;
    case '>': {
        // The units asked for: what the packet in hand lacks, or a whole
        // buffer's worth when that is more, so that a stream of small
        // requests asks once per buffer rather than once per request.  A
        // request that named no count was granted one unit, too few for
        // any packet of more than 62 bytes.
        const int full = (c->buffer_size + 64) / 64;
        store_u16be(q, uint16_t(c->credit_asked > full ? c->credit_asked : full));
        q += 2;
        break;
    }
    case '[': c->flags &= uint16_t(~kCircAcceptSent); break;
    default: break;
    }
    return size_t(q - p);
}

// Sets the starting credit while credit_limit is 0. With buffer_size 1024 and both sizings at 3,
// units is 17, so credit becomes 2 * 17 = 34 and the limit 3 * 8 = 24. If sizing[0] is 0 the limit
// stays 0, and each further call sets the credit afresh.
void net_first_credit(net_circ* c) {
    if (c->credit_limit != 0) return;
    const int units = (c->buffer_size + 64) / 64;
    int second = c->sizing[1] * 2 / 3;
    if (second < 1) second = 1;
    c->credit = uint16_t(second * units);
    c->credit_limit = uint16_t(c->sizing[0] * (units / 2));
    c->poll_counter = net_control.poll_interval;
}

// Makes sure of both credit and buffer room before a packet is written at write_ptr. Bit 1 of
// flags asks for the credit check and bit 8 waives it; with bit 2 failures come back as a result
// instead of being raised. It does not take the credit, which net_send does.
int net_reserve(net_circ* c, int length, int flags) {
    const net_agent* a = c->agent;
    if (!a || !a->reserve) return 1;
    // Credit counts units of 64 bytes, with one more at an exact multiple: 63 bytes need 1 unit,
    // 64 need 2. net_send uses the same formula.
    const int need = (length + 64) / 64;
    for (;;) {
        if ((flags & 1) && !(flags & 8)) {
            while (c->credit < need) {
                if (a->flush) a->flush(c);
                if (net_cur.interrupt && *net_cur.interrupt) return 1;
                // A nonzero credit_asked marks a request under way. The '>' packet passes through
                // net_reserve itself, and this mark keeps that inner call from asking again.
                if ((c->window[0] > 1 || c->window[1] > 0) && c->credit_asked == 0) {
                    c->credit_asked = uint16_t(need - c->credit);
                    const uint8_t* r = net_ctl_packet(c, '>', 0);
                    if (!r && c->credit_asked) {
                        if (flags & 2) return 1;
                        err_raise(err::DSTDB_6_16);
                    }
                    // The count was cleared while the answer was handled, so the wait is over;
                    // whether the credit suffices is tested again below.
                    if (c->credit_asked == 0) break;
                }
                // One M job: nobody else can grant credit while this job
                // waits, so the wait ends here.
                if (flags & 2) return 1;
                err_raise(err::DSTDB_6_16);
            }
        }
        int r = a->reserve(c, length, flags);
        if (r) return r;
        // The agent's reserve may have sent output or changed the circuit, so the credit is
        // checked once more before the room is accepted.
        if ((flags & 1) && !(flags & 8) && c->credit < need) continue;
        if (c->free_bytes >= length) break;
    }
    if (c->write_ptr && c->free_bytes >= 4) c->write_ptr[3] = 0;
    return 0;
}

// Completes the packet that was built at write_ptr, charges its credit and sends it with whatever
// else is pending. With reply false the result is null even on success; a failed send then shows
// in the circuit's closed state.
const uint8_t* net_send(net_circ* c, int length, bool reply) {
    if (!c->write_ptr || length < int(kPktHeader) || length > c->free_bytes) return nullptr;
    store_u16be(c->write_ptr, uint16_t(length));
    const int units = (length + 64) / 64;
    // Held at 0 instead of wrapping, as packets sent without a credit check may cost more than is
    // left.
    c->credit = uint16_t(c->credit > units ? c->credit - units : 0);
    ++c->request_count;
    // Moves to where the next packet would start, which may lie past a pad byte, so the room is
    // reduced by the step and not by the length.
    const size_t step = net_pkt_step(size_t(length));
    c->write_ptr += step;
    c->free_bytes = uint16_t(c->free_bytes > step ? c->free_bytes - step : 0);
    if (!reply) {
        if (!send_pending(c)) zt_fail(c);
        return nullptr;
    }
    // The address 1 stands for "no reply yet". The dispatcher replaces it during the exchange; if
    // it is still there afterwards no packet answered, and the caller gets null. It must not be
    // dereferenced.
    net_cur.reply = reinterpret_cast<const uint8_t*>(1);
    net_cur.reply_len = 0;
    const net_agent* a = c->agent;
    if (!a || !a->exchange || a->exchange(c) != 0) return nullptr;
    if (net_cur.reply == reinterpret_cast<const uint8_t*>(1)) return nullptr;
    return net_cur.reply;
}

// Reserves room for a control packet, builds it and sends it, returning the answer or null. The
// state tests repeat those of net_ctl_build so that a forbidden packet costs no credit request and
// no flush.
const uint8_t* net_ctl_packet(net_circ* c, char letter, int answer, uint8_t reason) {
    if (letter == 'X' && c->state < kCircConnecting) return nullptr;
    if (letter == 'Z' && !(c->state == kCircConnecting && (c->flags & kCircAccepted))) return nullptr;
    net_first_credit(c);
    const int length = int(kPktHeader) + net_pkt_len(c, letter, answer);
    if (net_reserve(c, length, 3) != 0 || !c->write_ptr) return nullptr;
    const size_t n = net_ctl_build(c, letter, answer, c->write_ptr, reason);
    if (n == 0) return nullptr;
    net_cur.request_code = uint8_t(letter);
    if (!deferred_mode()) return net_send(c, int(n), true);
    // Sent without waiting, so the null returned here is no sign of failure; zt_connect looks at
    // the circuit's state for that reason.
    if (c->flags & kCircNoUnmount) return net_send(c, int(n), false);
    return net_send(c, int(n), true);
}

// ---- the agent -----------------------------------------------------------------

int zt_reserve(net_circ* c, int length, int flags) {
    if (length > c->buffer_size) {
        if (flags & 2) return int(err::MXSTR_5_0);
        err_raise(err::MXSTR_5_0, length);
    }
    if (!c->output) return 1;
    if (c->write_ptr && c->write_ptr != c->output && c->free_bytes < length) {
        // Pending output that leaves too little room goes out first; output
        // that fits stays where it is.
        if (!send_pending(c)) {
            // Teardown frees the output buffer, so the caller must give up the packet it meant to
            // build.
            zt_teardown(c);
            return 1;
        }
    }
    // With nothing pending the full buffer is offered again, whatever free_bytes said before.
    if (!c->write_ptr || c->write_ptr == c->output) reset_output(c);
    return 0;
}

// A driver without a post entry has nothing to flush, which counts as success.
int zt_flush(net_circ* c) {
    const net_driver* d = driver_of(c);
    return d && d->post ? d->post(c) : 0;
}

// Splits one received buffer into its packets and dispatches those that are answers. The result is
// that of the last packet dispatched, nonzero when another buffer is to be received; it is 0 if
// none was.
int zt_walk(net_circ* c, const uint8_t* p, size_t n) {
    int more = 0;
    size_t at = 0;
    while (at + kPktHeader <= n) {
        const size_t len = load_u16be(p + at);
        // A length below the header's or past the end stops the walk; a step of 0 could otherwise
        // loop for ever.
        if (len < kPktHeader || len > n - at) break;
        const uint8_t letter = p[at + 2];
        // Answers have an odd letter code, with 'z' and '\\' as the even exceptions: 'Y' (0x59) is
        // dispatched, 'Z' (0x5A) is passed over.
        if ((letter & 1) || letter == 'z' || letter == '\\') more = dispatch(c, p + at, len);
        at += net_pkt_step(len);
    }
    return more;
}

// Sends the pending output and receives until the dispatcher wants no more. The low bit of
// exchange_flags is held meanwhile, so zt_periodic does not read the same connection and take the
// answer away.
int zt_exchange(net_circ* c) {
    net_control.exchange_flags |= 1;
    int rc = 0;
    if (!send_pending(c)) {
        rc = 1;
    } else {
        for (;;) {
            int n = 0;
            if (receive(c, &n) != 0) {
                rc = 1;
                break;
            }
            if (!zt_walk(c, c->input, size_t(n))) break;
        }
    }
    if (rc) {
        zt_fail(c);
        // Teardown has freed the input buffer, into which the reply may point. After a success the
        // reply stays usable until the next receive overwrites that buffer.
        net_cur.reply = nullptr;
    } else {
        reset_output(c);
    }
    net_control.exchange_flags &= uint16_t(~1u);
    return rc;
}

// Builds the first packet sent after the greeting and returns its length. With a name of 3 bytes
// that is 8 + 9 + 5 + 1 = 23.
size_t zt_hello(uint8_t* p, uint16_t jobno) {
    p[2] = 'T';
    p[3] = 1;
    store_u16be(p + 4, jobno);
    p[6] = 0;
    p[7] = 0;
    // Three options of tag, length and value, the form that zt_hello_reply reads.
    const uint8_t body[] = {17, 1, 1, 24, 1, 1, 23, 1, 1};
    std::memcpy(p + 8, body, sizeof body);
    size_t n = 8 + sizeof body;
    // The name by which the other system accepts this one.
    size_t nl = net_control.system_name[0];
    // The count byte is limited to the field, so a wrong count cannot read beyond it.
    if (nl > sizeof net_control.system_name - 1) nl = sizeof net_control.system_name - 1;
    if (nl) {
        p[n++] = 22;
        p[n++] = uint8_t(nl);
        std::memcpy(p + n, net_control.system_name + 1, nl);
        n += nl;
    }
    p[n++] = 0;
    // The length goes in last, as it depends on the name.
    store_u16be(p, uint16_t(n));
    return n;
}

uint8_t net_hello_option25 = 0;

// Reads the options up to a zero tag or the end of the packet. Unknown tags are stepped over by
// their length, and an option that runs past the end stops the reading with the earlier ones
// already applied.
void zt_hello_reply(net_circ* c, const uint8_t* pkt, size_t length) {
    size_t at = kPktHeader;
    while (at + 2 <= length && pkt[at] != 0) {
        const uint8_t tag = pkt[at], len = pkt[at + 1];
        const uint8_t* v = pkt + at + 2;
        if (at + 2 + len > length) break;
        switch (tag) {
        case 17:
            // The flag is the reverse of the option: a value of 1 clears it, anything else sets
            // it.
            if (len >= 1 && v[0] == 1)
                c->flags &= uint16_t(~kCircOpt17);
            else
                c->flags |= kCircOpt17;
            break;
        case 20:
            c->addr_len = len > sizeof c->addr ? uint8_t(sizeof c->addr) : len;
            std::memcpy(c->addr, v, c->addr_len);
            break;
        case 22:
            c->name_len = len > sizeof c->name ? uint8_t(sizeof c->name) : len;
            std::memcpy(c->name, v, c->name_len);
            // The key is derived from the stored name, so it has to follow each change of it.
            c->name_key = net_name_key(c->name, c->name_len);
            break;
        case 23:
            // This flag later decides whether zt_teardown calls the unmount hook and whether
            // net_ctl_packet waits for an answer in deferred mode.
            if (len >= 1 && v[0] != 0)
                c->flags |= kCircNoUnmount;
            else
                c->flags &= uint16_t(~kCircNoUnmount);
            break;
        case 25:
            if (len >= 1) net_hello_option25 = v[0];
            break;
        default: break;
        }
        at += 2 + size_t(len);
    }
}

// Brings a circuit down from whatever state it is in and may be called again on one already down:
// the handle is 0 and the buffers are null by then. The record itself is not freed; zt_circ_free
// does that.
void zt_teardown(net_circ* c) {
    if (c->state == kCircOpen) {
        if (net_system.open_circuits) --net_system.open_circuits;
        std::memset(c->use_marks, 0, sizeof c->use_marks);
    }
    c->state = kCircClosed;
    c->flags |= kCircClosing;
    if (c->handle) {
        // Mount numbers are stored plus one so that 0 can mark an empty slot: a slot holding 5 is
        // mount 4.
        if (!(c->flags & kCircNoUnmount))
            for (int i = 0; i < 32; ++i)
                if (c->mounts[i] && net_unmount_hook) net_unmount_hook(c->mounts[i] - 1);
        net_system.remote_job_base = 0;
        const net_driver* d = driver_of(c);
        // Comes after the unmount calls, while the handle is still set for them.
        if (d && d->connect) d->connect(0, c);
        c->handle = 0;
    }
    if (net_cur.circuit == c) net_cur.circuit = nullptr;
    std::free(c->input);
    std::free(c->output);
    // The null pointers are what send_pending, receive and net_send test, so late calls on this
    // circuit fail or do nothing instead of using freed memory.
    c->input = c->output = c->write_ptr = nullptr;
    c->free_bytes = 0;
}

namespace {

bool on_tcp_list(const net_circ* c) {
    for (const net_circ* o = net_control.tcp_circuits; o; o = o->next)
        if (o == c) return true;
    return false;
}

// The record for a connect: `want` when given (a record of the caller's,
// put on the TCP list when it is not there yet), else the list's one
// shared record, made at its first use.  Zero-filled but for its links.
net_circ* zt_circ_new(net_circ* want) {
    net_circ* c = want ? want : net_control.tcp_circuits;
    if (!c) {
        c = static_cast<net_circ*>(std::calloc(1, sizeof(net_circ)));
        if (!c) return nullptr;
    }
    // Found out before the record is cleared, because a listed record has links that must survive
    // the memset.
    const bool listed = on_tcp_list(c);
    if (listed) {
        // Has to precede the memset, which would lose the handle and the buffer pointers.
        if (c->handle || c->input || c->output) zt_teardown(c);
        net_circ* next = c->next;
        net_circ* prev = c->prev;
        std::memset(c, 0, sizeof *c);
        c->next = next;
        c->prev = prev;
    } else {
        // A caller's record that is not on the list is cleared without a teardown, so it must not
        // own a connection or buffers.
        std::memset(c, 0, sizeof *c);
        c->next = net_control.tcp_circuits;
        if (c->next) c->next->prev = c;
        net_control.tcp_circuits = c;
    }
    c->kind = 1;
    c->flags = kCircListed;
    return c;
}

// Sends a packet built at the start of the output buffer and receives one
// answer into the input buffer; its length, or -1.
int send_and_receive(net_circ* c, size_t n) {
    // Used for the hello exchange, outside the credit and write_ptr bookkeeping; the caller resets
    // the output afterwards.
    const net_driver* d = driver_of(c);
    // A packet of odd length goes with its pad byte, where the next one
    // would start.
    const size_t step = net_pkt_step(n);
    if (step > n) c->output[n] = 0;
    if (!d || !d->send || d->send(c, c->output, int(step)) != 0) return -1;
    int len = 0;
    if (receive(c, &len) != 0 || len < int(kPktHeader)) return -1;
    return len;
}

}  // namespace

// The record must come from the heap, as it is freed here. It is taken off the list first, or
// net_poll would walk through freed memory.
void zt_circ_free(net_circ* c) {
    if (!c) return;
    zt_teardown(c);
    if (on_tcp_list(c)) {
        if (c->prev) c->prev->next = c->next;
        else net_control.tcp_circuits = c->next;
        if (c->next) c->next->prev = c->prev;
    }
    std::free(c);
}

// Connects in order: record, buffers, socket, greeting, hello, then the 'X' packet. A failure
// returns a nonzero code, tears the circuit down and leaves *out null; the record stays on the TCP
// list for the next connect to reuse.
int zt_connect(const void* parameters, net_circ** out) {
    // out works both ways: the record passed in is read before the pointer is cleared.
    net_circ* want = out ? *out : nullptr;
    if (out) *out = nullptr;
    net_circ* c = zt_circ_new(want);
    if (!c) return 17;
    net_link* link = net_control.link;
    c->link = link;
    c->agent = &kAgentZvktcpla;
    c->requests = kAgentZvktcpla.requests;
    const uint16_t bufsize = link ? link->buffer_size : 0;
    // Packets may fill the link's buffer less its header, while both buffers are allocated at full
    // size: 1024 with a header of 24 leaves 1000.
    c->buffer_size = uint16_t(link && bufsize > link->header_size ? bufsize - link->header_size : 0);
    c->input = bufsize ? static_cast<uint8_t*>(std::malloc(bufsize)) : nullptr;
    c->output = bufsize ? static_cast<uint8_t*>(std::malloc(bufsize)) : nullptr;
    if (!c->input || !c->output || c->buffer_size < 32) {
        zt_teardown(c);
        return 20;
    }
    reset_output(c);
    int word = 0;
    uint8_t area[20] = {};
    const int sock =
        tcp_ops.connect_desc(static_cast<const tcp_conn_desc*>(parameters), &word, area, 20);
    if (sock < 0) {
        zt_teardown(c);
        // The negative socket result is passed on as a positive code.
        return -sock;
    }
    if (tcp_ops.attach(c, sock) != 0) {
        zt_teardown(c);
        return 18;
    }
    int len = 0;
    if (receive(c, &len) != 0 || len < 8) {
        zt_teardown(c);
        return 19;
    }
    if (c->input[2] != 0) {
        // Copied out first, since teardown frees the buffer it is read from.
        const int status = c->input[2];
        zt_teardown(c);
        return status;
    }
    net_system.remote_job_base = load_u32be(c->input + 4) - 1;
    net_cur.circuit = c;
    const size_t hello = zt_hello(c->output, net_cur.jobno);
    len = send_and_receive(c, hello);
    if (len < 0) {
        zt_teardown(c);
        return 21;
    }
    zt_hello_reply(c, c->input, size_t(len));
    reset_output(c);
    // net_ctl_packet refuses 'X' in an earlier state, so this must be set before the call below.
    count_open(c, kCircConnecting);
    // A null answer alone is no failure, since the packet may have been sent without waiting; it
    // counts as one just when the circuit has been closed as well.
    if (!net_ctl_packet(c, 'X', 0) && c->state == kCircClosed) {
        zt_teardown(c);
        return 22;
    }
    if (out) *out = c;
    return 0;
}

// Sends a bare 8-byte 'V' packet when there is still a connection, then tears down whatever the
// outcome.
int zt_close(net_circ* c) {
    if (c->handle && c->output) {
        // Drops output not yet sent, so 'V' is the one packet that goes out; it also skips
        // net_reserve, so closing does not wait for credit.
        reset_output(c);
        uint8_t* p = c->write_ptr;
        store_u16be(p, 8);
        p[2] = 'V';
        p[3] = 1;
        store_u16be(p + 4, net_cur.jobno);
        p[6] = p[7] = 0;
        net_send(c, 8, false);
    }
    zt_teardown(c);
    return 1;
}

int zt_periodic(net_circ* c) {
    // Leaves the circuit alone while an exchange is running, as both would read from the same
    // connection.
    if (c->state != kCircOpen || (net_control.exchange_flags & 1)) return 0;
    net_control.exchange_flags |= 1;
    if (c->pending & 1) {
        // Cleared before receiving, so a mark set during the reads is kept for the next round.
        c->pending &= uint8_t(~1u);
        net_cur.request_code = 42;
        for (;;) {
            int n = 0;
            if (receive(c, &n) != 0) break;
            if (!zt_walk(c, c->input, size_t(n))) break;
        }
    }
    // A counter of 0 means no polling. With poll_interval 3 the hooks run on every third call that
    // gets this far.
    if (c->poll_counter != 0 && --c->poll_counter == 0) {
        c->poll_counter = net_control.poll_interval;
        for (int g = 0; g < 32; ++g)
            if (c->mounts[g] && net_poll_request_hook) net_poll_request_hook(c, g);
    }
    // Sends in one go whatever the handlers and hooks above have put into the output buffer.
    if (!send_pending(c)) {
        zt_fail(c);
    } else {
        reset_output(c);
    }
    net_control.exchange_flags &= uint16_t(~1u);
    return 0;
}

void net_poll(int flag) {
    if (!flag) return;
    // The next link is read after the periodic call. That works because a failing circuit is torn
    // down but stays on the list and is not freed.
    for (net_circ* c = net_control.tcp_circuits; c; c = c->next)
        if (c->agent && c->agent->periodic) c->agent->periodic(c);
}

// ---- the agent records ------------------------------------------------------------

namespace {
int ret0(net_circ*) { return 0; }
int ret1(net_circ*) { return 1; }
int notify1(net_circ*, int) { return 1; }
int serve1(net_circ*, void*) { return 1; }
int op9_0(net_circ*, void*) { return 0; }
int received0(void*) { return 0; }
}  // namespace

// The entries go by position, as in kAgentOmilla. net_reserve, net_send and net_poll reach
// zt_reserve, zt_exchange and zt_periodic through this record, and zt_connect copies its null
// requests pointer into the circuit.
const net_agent kAgentZvktcpla = {
    {'Z', 'V', 'K', 'T', 'C', 'P', 'L', 'A'},
    1, nullptr, 1,
    zt_reserve, zt_flush, ret0, zt_exchange, zt_connect, notify1, serve1, ret1, op9_0, ret0,
    ret0, zt_close, ret0, zt_periodic, received0,
};

}  // namespace zvk

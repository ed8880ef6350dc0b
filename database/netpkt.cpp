// Request and reply packets between systems (layout in network.h).
#include <cstring>

#include "database/netjob.h"
#include "database/network.h"
#include "platform/host_stream.h"

namespace zvk {

namespace {

// Shifting byte by byte gives the same wire order on any host and works at odd offsets, such as
// the count after a routine name. For example, 0x1234 is written as 0x12, 0x34.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
uint16_t get16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Operation number -> request code; 0 where the operation has none.
constexpr uint8_t kOpCodes[19] = {
    NRQ_SET, NRQ_KILL, 0, NRQ_ORDERREV, NRQ_ORDER, NRQ_ORDER, NRQ_QUERY, NRQ_QUERY, NRQ_ORDER, 0,
    NRQ_DATA, 0, NRQ_FETCH, 0, 0, 0, 0, 0, NRQ_QUERYREV,
};

constexpr size_t kGreqFixed = 18;   // header and the fixed fields

}  // namespace

// The range check keeps the table index within 0 to 18. Operations 4, 5 and 8 share NRQ_ORDER, so
// the code alone cannot tell them apart.
uint8_t net_req_code(int op) { return op >= 0 && op < 19 ? kOpCodes[op] : 0; }

// The length counts the header itself, so a packet with no body says 8.
void net_put_header(uint8_t* p, uint16_t length, uint8_t code, uint8_t flags, uint16_t job, uint8_t seq) {
    put16(p, length);
    p[2] = code;
    p[3] = flags;
    put16(p + 4, job);
    p[6] = seq;
    p[7] = 0;
}

// Returns 0, with nothing written, when the packet would exceed the room or the 16-bit length
// word. A SET with a 5-byte key, an environment block and a 3-byte value takes 18 + 5 + 16 + 3 =
// 42 bytes.
size_t net_greq_encode(const net_greq& r, uint8_t* out, size_t room) {
    size_t n = kGreqFixed + r.len + (r.env ? 16 : 0) + (r.code == NRQ_SET ? r.vlen : 0);
    if (n > room || n > 0xFFFF) return 0;
    net_put_header(out, uint16_t(n), r.code, r.flags, r.job, r.seq);
    put16(out + 8, r.sysnum);
    put16(out + 10, r.ucinum);
    out[12] = r.grtype;
    out[13] = r.attr;
    out[14] = 0;
    out[15] = r.namelen;
    out[16] = r.nkdlen;
    out[17] = r.len;
    if (r.len) std::memcpy(out + kGreqFixed, r.key, r.len);
    size_t at = kGreqFixed + r.len;
    // No byte marks the block's presence. The decoder infers it from the code and NPF_REPLY, so
    // env must be set exactly for a SET or KILL without that flag, or the value would be read from
    // the wrong place.
    if (r.env) {
        std::memcpy(out + at, r.env, 16);
        at += 16;
    }
    if (r.code == NRQ_SET && r.vlen) std::memcpy(out + at, r.value, r.vlen);
    return n;
}

bool net_greq_decode(const uint8_t* p, size_t n, net_greq* r) {
    // The buffer must hold exactly one packet, without the pad byte that follows an odd length.
    if (n < kGreqFixed || get16(p) != n) return false;
    r->code = p[2];
    r->flags = p[3];
    r->job = get16(p + 4);
    r->seq = p[6];
    r->sysnum = get16(p + 8);
    r->ucinum = get16(p + 10);
    r->grtype = p[12];
    r->attr = p[13];
    r->namelen = p[15];
    r->nkdlen = p[16];
    r->len = p[17];
    if (kGreqFixed + r->len > n) return false;
    if (r->namelen > r->len || r->nkdlen > r->len) return false;
    // The key, env and value point into the packet and are not copied, so the packet must outlive
    // the decoded request.
    r->key = p + kGreqFixed;
    size_t at = kGreqFixed + r->len;
    r->env = nullptr;
    r->value = nullptr;
    r->vlen = 0;
    // An update sent without waiting carries the job's environment block.
    if ((r->code == NRQ_SET || r->code == NRQ_KILL) && !(r->flags & NPF_REPLY)) {
        if (at + 16 > n) return false;
        r->env = p + at;
        at += 16;
    }
    if (r->code == NRQ_SET) {
        r->value = p + at;
        // The value has no length field of its own: whatever follows the key and the optional
        // block belongs to it, and nothing left means an empty value.
        r->vlen = n - at;
        if (r->vlen > kNetMaxSetValue) return false;
    } else if (at != n) {
        return false;
    }
    return true;
}

// A negative n selects the error form, which carries the class and code instead of data. Three
// data bytes make a 13-byte packet, an error one of 12.
size_t net_reply_encode(uint8_t* out, size_t room, uint8_t code, uint16_t job, uint8_t seq,
                        const uint8_t* data, int n, uint8_t eclass, uint8_t ecode) {
    size_t len = kNetHeader + 2 + (n >= 0 ? size_t(n) : 2);
    if (len > room || len > 0xFFFF) return 0;
    // Request codes are even, and the reply is the next odd number: 36 is answered by 37.
    net_put_header(out, uint16_t(len), uint8_t(code | 1), 0, job, seq);
    if (n >= 0) {
        put16(out + 8, uint16_t(n));
        if (n) std::memcpy(out + 10, data, size_t(n));
    } else {
        put16(out + 8, 0xFFFF);
        out[10] = eclass;
        out[11] = ecode;
    }
    return len;
}

bool net_reply_decode(const uint8_t* p, size_t n, net_reply* r) {
    if (n < kNetHeader + 2) return false;
    // The count is read as signed, so 0xFFFF becomes -1 and takes the error path. Data counts
    // therefore end at 32767.
    int16_t v = int16_t(get16(p + 8));
    if (v >= 0) {
        if (kNetHeader + 2 + size_t(v) > n) return false;
        r->n = v;
        r->data = p + 10;
        return true;
    }
    if (n < kNetHeader + 4) return false;
    r->n = -1;
    r->data = nullptr;
    r->eclass = p[10];
    r->ecode = p[11];
    // A zero class and code followed by a further byte means the peer reported a single error
    // number, which is translated here.
    if (r->eclass == 0 && r->ecode == 0 && n >= kNetHeader + 5) net_error_number(p[12], &r->eclass, &r->ecode);
    return true;
}

void net_error_number(uint8_t number, uint8_t* eclass, uint8_t* ecode) {
    switch (number) {
    case 5: *eclass = 5, *ecode = 0; break;
    case 13: *eclass = 6, *ecode = 10; break;
    case 7: *eclass = 2, *ecode = 5; break;
    default: *eclass = 6, *ecode = 8; break;
    }
}

// Returns the length of the first whole packet, 0 while more bytes are needed, or -1 when the
// stream cannot be followed any further.
long net_packet_take(const uint8_t* buf, size_t n, size_t limit) {
    if (n < 2) return 0;
    size_t len = get16(buf);
    // This comes before the completeness test so that a bad length fails at once. A length of 0
    // would otherwise be returned as "wait for more", and one above the limit might never be
    // completed.
    if (len < kNetHeader || len > limit) return -1;
    if (n < len) return 0;
    return long(len);
}

bool net_rtn_request(const uint8_t* pkt, size_t n, uint16_t* sys, uint16_t* uci, std::string* name, int* from) {
    if (n < 15 || get16(pkt) != n || pkt[2] != NRQ_RTNLOAD) return false;
    size_t len = pkt[12];
    // The name sits between its length byte and a two-byte number, so a 4-letter name needs
    // exactly 13 + 4 + 2 = 19 bytes.
    if (len == 0 || len > 31 || 13 + len + 2 != n) return false;
    const uint8_t* p = pkt + 13;
    for (size_t i = 0; i < len; ++i) {
        uint8_t c = p[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!(alpha || (i == 0 ? c == '%' : (c >= '0' && c <= '9')))) return false;
    }
    *sys = get16(pkt + 8);
    *uci = get16(pkt + 10);
    name->assign(reinterpret_cast<const char*>(p), len);
    *from = get16(p + len);
    return *from >= 1;
}

namespace {

bool name_char(char c, bool first) {
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return alpha || (first ? c == '%' : (c >= '0' && c <= '9'));
}

// A name at t[i...]: advances i; false when there is none or it is too long.
bool take_name(const std::string& t, size_t& i) {
    size_t start = i;
    while (i < t.size() && name_char(t[i], i == start)) ++i;
    // The index has moved even on failure, so callers must give up rather than try another
    // reading.
    return i > start && i - start <= 31;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// One actual at t[i...], up to the "," or ")" after it.
bool take_actual(const std::string& t, size_t& i) {
    if (i < t.size() && t[i] == '"') {
        for (++i; i < t.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(t[i]);
            if (c < 32 || c == 127) return false;
            if (c != '"') continue;
            // A doubled quote stands for one quote inside the string and does not end it; a single
            // one does.
            if (i + 1 < t.size() && t[i + 1] == '"') {
                ++i;
                continue;
            }
            ++i;
            return true;
        }
        return false;
    }
    if (i < t.size() && t[i] == '-') ++i;
    size_t digits = 0;
    while (i < t.size() && digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        size_t frac = 0;
        while (i < t.size() && digit(t[i])) ++i, ++frac;
        // A point needs a digit after it: ".5" passes, "5." does not.
        if (frac == 0) return false;
        digits += frac;
    }
    // An empty actual is allowed; a lone "-" is not.
    return digits > 0 || (i > 0 && t[i - 1] != '-');
}

}  // namespace

bool net_job_entry_ok(const std::string& t) {
    if (t.empty() || t.size() > 2000) return false;
    size_t i = 0;
    if (t[i] != '+' && t[i] != '^' && !take_name(t, i)) return false;
    if (i < t.size() && t[i] == '+') {
        ++i;
        size_t start = i;
        while (i < t.size() && digit(t[i]) && i - start < 5) ++i;
        if (i == start) return false;
    }
    // The offset loop stops after five digits, so a sixth is left standing here and the text is
    // refused.
    if (i >= t.size() || t[i] != '^') return false;
    ++i;
    if (!take_name(t, i)) return false;
    if (i == t.size()) return true;
    if (t[i] != '(') return false;
    ++i;
    if (i < t.size() && t[i] == ')') return i + 1 == t.size();
    // Each round takes one actual and its separator. In "(1,)" the second actual is empty and the
    // ")" then ends the text; anything after that parenthesis fails.
    for (;;) {
        if (!take_actual(t, i)) return false;
        if (i >= t.size()) return false;
        if (t[i] == ')') return i + 1 == t.size();
        if (t[i] != ',') return false;
        ++i;
    }
}

// Only the framing is checked here; whether the text may be run is for net_job_entry_ok to decide.
bool net_job_decode(const uint8_t* p, size_t n, uint16_t* sys, uint16_t* uci, std::string* text) {
    if (n < 14 || get16(p) != n || p[2] != NRQ_JOB) return false;
    size_t len = get16(p + 12);
    if (len == 0 || 14 + len != n) return false;
    *sys = get16(p + 8);
    *uci = get16(p + 10);
    text->assign(reinterpret_cast<const char*>(p + 14), len);
    return true;
}

bool net_names_decode(const uint8_t* p, size_t n, uint16_t* sys, uint16_t* uci, int* op, std::string* name) {
    if (n < 14 || get16(p) != n || p[2] != NRQ_NAMES) return false;
    size_t len = p[13];
    // An empty name is accepted, unlike in a routine request.
    if (len > 31 || 14 + len != n) return false;
    int o = p[12];
    if (o != 3 && o != 4 && o != 5) return false;
    const uint8_t* q = p + 14;
    for (size_t i = 0; i < len; ++i) {
        uint8_t c = q[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!(alpha || (i == 0 ? c == '%' : (c >= '0' && c <= '9')))) return false;
    }
    *sys = get16(p + 8);
    *uci = get16(p + 10);
    *op = o;
    name->assign(reinterpret_cast<const char*>(q), len);
    return true;
}

void net_packet_drop(std::vector<uint8_t>& in, size_t length, size_t* skip) {
    size_t step = net_packet_step(length);
    // The step may reach past the bytes received. With 13 bytes in and a step of 14, the buffer is
    // emptied and skip becomes 1, which net_packet_append takes off the next arrival.
    if (step > in.size()) {
        *skip = step - in.size();
        step = in.size();
    }
    in.erase(in.begin(), in.begin() + long(step));
}

void net_packet_append(std::vector<uint8_t>& in, const uint8_t* p, size_t n, size_t* skip) {
    size_t drop = *skip < n ? *skip : n;
    *skip -= drop;
    in.insert(in.end(), p + drop, p + n);
}

int net_packet_send(int fd, const uint8_t* p, size_t n, int timeout_ms) {
    if (!(n & 1)) return stream_send(fd, p, n, timeout_ms);
    uint8_t buf[kNetBufSize + 1];
    if (n > kNetBufSize) return -1;
    std::memcpy(buf, p, n);
    // The pad byte makes the transmitted size even while the header keeps the odd length, so the
    // receiver has to step over it.
    buf[n] = 0;
    return stream_send(fd, buf, n + 1, timeout_ms);
}

}  // namespace zvk

// The "OMILLA" circuit agent: its little-endian packets with the length
// word in front, operation codes, request references, the connect
// request, and the decoding of replies (every count checked against the
// bytes received).
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "database/net/net.h"

namespace zvk {

// Several operations share a code. 0 means that the operation has no packet, and om_request_ref
// then returns an empty reply without sending.
int om_code(int operation) {
    switch (operation) {
    case 0: return 10;
    case 1: return 13;
    case 3: return 25;
    case 4:
    case 5:
    case 8: return 23;
    case 6:
    case 7: return 24;
    case 10: return 21;
    case 12: return 20;
    case 18: return 26;
    default: return 0;
    }
}

// Zero is left out: after 65535 the addition wraps to 0 and the next sequence is 1. exchange
// compares the reply with the number stored here, so a caller takes one number per packet.
uint16_t om_next_sequence(net_circ* c) {
    c->sequence = uint16_t(c->sequence + 1);
    if (c->sequence == 0) c->sequence = 1;
    return c->sequence;
}

// Writes without a bounds check, so p must have room for kOmHeader bytes. The length is the
// packet's size less the four bytes of the length word itself.
size_t om_header(uint8_t* p, uint32_t length, int code, uint16_t sequence, uint16_t jobno) {
    store_u32le(p, length);
    p[4] = 11;
    p[5] = 1;
    p[6] = 0;
    p[7] = uint8_t(code);
    store_u16le(p + 8, net_control.omilla_hdr[0]);
    store_u16le(p + 10, net_control.omilla_hdr[1]);
    store_u16le(p + 12, sequence);
    store_u16le(p + 14, jobno);
    return kOmHeader;
}

namespace {

// A counted text (length byte, bytes); false when it does not fit.
bool put_counted(uint8_t*& q, const uint8_t* end, const char* s, size_t n) {
    // The count has to fit one byte, and the room must cover that byte too: a 10-byte text needs
    // 11 bytes free.
    if (n > 255 || size_t(end - q) < n + 1) return false;
    *q++ = uint8_t(n);
    if (n) std::memcpy(q, s, n);
    q += n;
    return true;
}

bool put_bytes(uint8_t*& q, const uint8_t* end, std::initializer_list<uint8_t> bytes) {
    if (size_t(end - q) < bytes.size()) return false;
    for (uint8_t b : bytes) *q++ = b;
    return true;
}

// Reading a reply body: every take is checked against its end.
struct reader {
    const uint8_t* p;
    const uint8_t* end;
    // Once false it stays false, as no read sets it back. Callers may therefore do several reads
    // and test once at the end.
    bool ok = true;
    // A failed read gives 0 and leaves the position where it was.
    int byte() {
        if (p >= end) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    int u16() {
        if (end - p < 2) {
            ok = false;
            return 0;
        }
        int v = load_u16le(p);
        p += 2;
        return v;
    }
    // Null means failure; a count of 0 succeeds, even at the very end, and gives a pointer that
    // must not be read through.
    const uint8_t* take(size_t n) {
        if (size_t(end - p) < n) {
            ok = false;
            return nullptr;
        }
        const uint8_t* r = p;
        p += n;
        return r;
    }
};

struct writer {
    char* out;
    size_t room;
    size_t n = 0;
    bool over = false;
    // A piece that does not fit is dropped whole and marks the overflow; n counts just the bytes
    // really stored.
    void put(const void* s, size_t len) {
        if (n + len > room) {
            over = true;
            return;
        }
        if (len) std::memcpy(out + n, s, len);
        n += len;
    }
    void put(char c) { put(&c, 1); }
};

// Used when a reply reports failure without an error pair of its own. Unlisted numbers become the
// syntax error.
int map_error_number(int e) {
    switch (e) {
    case 1: return int(err::PROT_4_14);
    case 2: return int(err::NOUCI_4_9);
    case 3:
    case 4: return int(err::SBSCR_5_13);
    case 5: return int(err::MXSTR_5_0);
    case 6: return int(err::DKFUL_7_34);
    case 13: return int(err::INHIB_6_10);
    default: return int(err::SYNTX_2_5);
    }
}

}  // namespace

// Layout: a 16-bit environment length and its text, then the counted name with '^' in front, then
// each subscript counted. With an empty environment, name ABC and subscript 1 that is 2 + 5 + 2 =
// 9 bytes. Returns 0 when something does not fit, which cannot be mistaken for a real length.
size_t om_reference(const om_ref& r, uint8_t* out, size_t room) {
    uint8_t* q = out;
    const uint8_t* end = out + room;
    if (r.env_len > 0xFFFF || room < 2 + r.env_len) return 0;
    store_u16le(q, uint16_t(r.env_len));
    q += 2;
    if (r.env_len) std::memcpy(q, r.env, r.env_len);
    q += r.env_len;
    // The room needed is the name plus two bytes, for its count and the '^'.
    if (r.name_len + 1 > 255 || size_t(end - q) < r.name_len + 2) return 0;
    *q++ = uint8_t(r.name_len + 1);
    *q++ = '^';
    std::memcpy(q, r.name, r.name_len);
    q += r.name_len;
    for (int i = 0; i < r.nsubs; ++i)
        if (!put_counted(q, end, r.subs[i], r.sub_lens[i])) return 0;
    return size_t(q - out);
}

// Returns the length of the body, or 0 when room runs out; a partly written body may then be left
// in out.
size_t om_connect_body(uint16_t buffer_size, const uint8_t* system_name, const char* text1,
                       size_t len1, const char* text2, size_t len2, uint8_t* out, size_t room) {
    uint8_t* q = out;
    const uint8_t* end = out + room;
    if (!put_bytes(q, end, {1, 0, 0, 0, 255, 0, 1, 0, 255, 0, 1, 0, 255, 0, 1, 0})) return 0;
    if (end - q < 2) return 0;
    store_u16le(q, buffer_size);
    q += 2;
    if (!put_bytes(q, end, {1, 0, 1, 0, 1, 1})) return 0;
    if (!put_counted(q, end, "ZVK", 3)) return 0;
    char agent[64];
    size_t sn = system_name ? system_name[0] : 0;
    // The name is cut to 20 bytes, so with "_AGENT" the text is at most 26 and fits the array.
    if (sn > 20) sn = 20;
    if (sn) std::memcpy(agent, system_name + 1, sn);
    std::memcpy(agent + sn, "_AGENT", 6);
    if (!put_counted(q, end, agent, sn + 6)) return 0;
    if (!put_counted(q, end, text1, len1) || !put_counted(q, end, text2, len2)) return 0;
    if (!put_bytes(q, end, {0})) return 0;
    return size_t(q - out);
}

// Turns a received packet into a result: an error, an undefined mark, or a value written to out
// with its length. The code is that of the request, since it decides how the body is laid out.
om_reply om_decode(int code, const uint8_t* pkt, size_t n, char* out, size_t room) {
    om_reply r;
    if (n < kOmHeader) {
        r.error = int(err::DSTDB_6_8);
        return r;
    }
    // The length word is not taken at its word: the end is cut to the bytes received and raised to
    // the header's, so the reader gets a range that is never negative.
    size_t total = size_t(load_u32le(pkt)) + 4;
    if (total > n) total = n;
    if (total < kOmHeader) total = kOmHeader;
    const uint8_t* h = pkt + 4;
    if (load_u16le(h + 2) != 0) {
        // The pair in h[4] and h[5] is the error itself when either byte is set; otherwise h[3] is
        // translated.
        if (h[4] || h[5])
            r.error = h[4] * 256 + h[5];
        else
            r.error = map_error_number(h[3]);
        // An undefined variable is an ordinary outcome for the caller, so it is moved from the
        // error to its own mark.
        if (r.error == int(err::UNDEF_4_1)) {
            r.error = 0;
            r.undefined = true;
        }
        return r;
    }
    reader in{pkt + kOmHeader, pkt + total};
    writer w{out, room};
    switch (code) {
    case 20: {
        // A first byte of 0 says that there is no value. If the byte is missing altogether,
        // undefined stays false and the check at the end reports the error.
        if (in.byte() == 0 || !in.ok) {
            r.undefined = in.ok;
            break;
        }
        // If this read fails it gives 0 and the take below succeeds with nothing, but in.ok stays
        // false and the reply still ends as an error.
        const int len = in.u16();
        const uint8_t* v = in.take(size_t(len));
        if (v) w.put(v, size_t(len));
        break;
    }
    case 21: {
        const int d = in.byte();
        if (!in.ok) break;
        // Tested from the top down, so a value in between falls to the next lower step: 5 gives
        // "1", 10 gives "10".
        const char* text = d >= 11 ? "11" : d >= 10 ? "10" : d >= 1 ? "1" : "0";
        w.put(text, std::strlen(text));
        break;
    }
    case 22:
    case 25:
    case 23: {
        const int len = in.byte();
        const uint8_t* v = in.take(size_t(len));
        if (!v) break;
        // For code 23 a text of "-1" is turned into the empty result; for 22 and 25 it is kept as
        // data.
        if (code == 23 && len == 2 && v[0] == '-' && v[1] == '1') break;
        w.put(v, size_t(len));
        break;
    }
    case 24:
    case 26: {
        const int envlen = in.u16();
        const uint8_t* env = in.take(size_t(envlen));
        const int namelen = in.byte();
        const uint8_t* name = in.take(size_t(namelen));
        // Must come before name[0] is looked at, because a failed take leaves a null pointer.
        if (!in.ok) break;
        w.put('^');
        w.put(env, size_t(envlen));
        // The name is sent with its '^'.
        if (namelen > 0 && name[0] == '^')
            w.put(name + 1, size_t(namelen - 1));
        else
            w.put(name, size_t(namelen));
        bool first = true;
        // Rebuilds the subscript list with each one quoted and inner quotes doubled: name ^A with
        // subscripts x"y and 2 gives ^A("x""y","2").
        while (in.ok && in.p < in.end) {
            const int len = in.byte();
            const uint8_t* s = in.take(size_t(len));
            if (!s) break;
            w.put(first ? '(' : ',');
            first = false;
            w.put('"');
            for (int i = 0; i < len; ++i) {
                if (s[i] == '"') w.put('"');
                w.put(char(s[i]));
            }
            w.put('"');
        }
        // A name without subscripts gets no parentheses at all.
        if (!first) w.put(')');
        break;
    }
    case 30: {
        const int b = in.byte();
        if (in.ok) w.put(char(b));
        break;
    }
    default: break;  // 1, 2, 3, 10, 13, 31-33: an empty success
    }
    if (!in.ok) r.error = int(err::DSTDB_6_8);
    // Checked last, so an overflow of the caller's buffer outranks a truncated reply. The length
    // set below covers what was stored before the overflow.
    if (w.over) r.error = int(err::MXSTR_5_0);
    r.length = w.n;
    return r;
}

}  // namespace zvk

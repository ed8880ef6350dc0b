// The TCP socket device (56): each OPEN makes a circuit of the opening
// job; WRITE /SOCKET(address,port) connects it, or with an empty address
// listens and accepts one connection into a new circuit; READ and WRITE go
// through the circuit's two buffers; the socket work is the transport
// library's (base/transport.h).
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/transport.h"
#include "base/values.h"
#include "devices/driver.h"
#include "platform/wake.h"

namespace zvk {

namespace {

constexpr int kTcpDevice = 56;

// One circuit: a device record of its own after the device's record.
struct tcp_circ {
    devrec head;
    tcp_circ* next;
    uint32_t id;  // the circuit identifier M code names it by
    tcp_chan ch;
};

struct tcp_device {
    devrec head;
    tcp_circ* first;
};

tcp_device device;
uint32_t next_id = 0x10000;

extern const dev_vect kTcpDriver;

tcp_circ* of(tcp_chan* c) {
    return reinterpret_cast<tcp_circ*>(reinterpret_cast<char*>(c) - offsetof(tcp_circ, ch));
}
tcp_circ* of(devrec* d) { return reinterpret_cast<tcp_circ*>(d); }
bool is_circuit(const devrec* d) { return d && d != &device.head && d->driver == &kTcpDriver; }

int16_t job_number() {
    io_job j;
    return running_job_for_devices(&j) ? int16_t(j.number) : 0;
}

const mnemsp* tcp_space() { return mnem_find("TCP", 3); }

void set_key(devrec* d, const char* p, size_t n) {
    if (n > sizeof d->key - 1) n = sizeof d->key - 1;
    std::memcpy(d->key, p, n);
    d->key[n] = 0;
    d->keylen = uint8_t(n);
}

void key_is_id(devrec* d, uint32_t id) {
    char text[12];
    int n = std::snprintf(text, sizeof text, "%X", unsigned(id));
    set_key(d, text, size_t(n));
}

void free_circuit(tcp_circ* c) {
    std::free(c->ch.input);
    std::free(c->ch.output);
    std::free(c);
}

// Allocates a zeroed circuit with its buffers and links it behind the
// device record (at_front) or at the end of the list.
tcp_circ* circ_new(bool at_front) {
    auto* c = static_cast<tcp_circ*>(std::calloc(1, sizeof(tcp_circ)));
    if (!c) return nullptr;
    c->ch.input = static_cast<char*>(std::calloc(1, kTcpBufferSize));
    c->ch.output = static_cast<char*>(std::calloc(1, kTcpBufferSize));
    if (!c->ch.input || !c->ch.output) {
        free_circuit(c);
        return nullptr;
    }
    c->id = next_id++;
    c->head.number = kTcpDevice;
    c->head.cls = kClassTcp;
    c->head.driver = &kTcpDriver;
    c->head.space = tcp_space();
    c->head.ctxflags = kCtxSpaceChosen;
    c->ch.socket = -1;
    c->ch.owner = job_number();
    if (at_front || !device.first) {
        c->next = device.first;
        device.first = c;
    } else {
        tcp_circ* t = device.first;
        while (t->next) t = t->next;
        t->next = c;
    }
    return c;
}

// The allocator the transport uses for an accepted connection.
tcp_chan* circnew_for_transport(void*, int at_front) {
    tcp_circ* c = circ_new(at_front != 0);
    return c ? &c->ch : nullptr;
}

void unlink(tcp_circ* c) {
    for (tcp_circ** p = &device.first; *p; p = &(*p)->next)
        if (*p == c) {
            *p = c->next;
            return;
        }
}

// An identifier parameter: hexadecimal digits up to the first other
// character.  False when the parameter is absent or empty.
bool id_param(mval** slots, uint32_t* id) {
    if (!slots || !slots[0] || slots[0]->type != MV_STR || slots[0]->len == 0) return false;
    uint32_t v = 0;
    for (uint16_t i = 0; i < slots[0]->len; ++i) {
        char ch = slots[0]->str[i];
        int d = ch >= '0' && ch <= '9'   ? ch - '0'
                : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                         : -1;
        if (d < 0) break;
        v = v * 16 + uint32_t(d);
    }
    *id = v;
    return true;
}

// The job's circuit named by the identifier (moved to the front), or
// without one the job's first circuit (for an OPEN, a not connected one).
tcp_circ* find(mval** slots, bool for_open, bool* named) {
    const int16_t me = job_number();
    uint32_t id = 0;
    *named = id_param(slots, &id);
    for (tcp_circ* c = device.first; c; c = c->next) {
        if (c->ch.owner != me) continue;
        if (*named) {
            if (c->id != id) continue;
            unlink(c);
            c->next = device.first;
            device.first = c;
            return c;
        }
        if (!for_open || !(c->ch.flags & kTcpConnected)) return c;
    }
    return nullptr;
}

int32_t int_param(mval** slots, int pos) {
    if (!slots || !slots[pos - 1]) return 0;
    mval t = *slots[pos - 1];
    val_to_int(&t);
    return t.u.i;
}

constexpr uint16_t kParamFlags = kTcpCrLf | kTcpSendEach | kTcpSendLine | kTcpNoRead | kTcpRecord;

// Clears the bits of parameter 3, then sets those of parameter 2.
uint16_t apply_flags(uint16_t flags, mval** slots) {
    flags = uint16_t(flags & ~(uint16_t(int_param(slots, 3)) & kParamFlags));
    return uint16_t(flags | (uint16_t(int_param(slots, 2)) & kParamFlags));
}

// Gives a circuit its new mode flags; what is buffered goes out first
// when record mode changes, so it is sent in the mode it was written in.
void set_circuit_flags(tcp_circ* c, uint16_t flags) {
    if ((flags ^ c->ch.flags) & kTcpRecord) tcp_ops.send(&c->ch);
    c->ch.flags = flags;
}

void close_circuit(tcp_circ* c) {
    io_job j;
    if (running_job_for_devices(&j) && *j.current == &c->head) io_current_gone(&c->head);
    if (c->ch.socket >= 0) tcp_ops.send(&c->ch);
    tcp_ops.close(&c->ch);
    unlink(c);
    free_circuit(c);
}

// ---- the driver's slots ---------------------------------------------------------

int tcp_devopen(devrec* d, int mode, mval** slots, int, int) {
    if (mode == 2) return 0;
    io_job j;
    const bool job = running_job_for_devices(&j);
    bool named = false;
    if (mode == 0) {
        // An identifier reopens that circuit; without one each OPEN makes
        // a new circuit.
        uint32_t id = 0;
        tcp_circ* c = id_param(slots, &id) ? find(slots, true, &named) : nullptr;
        bool made = false;
        if (!c) {
            c = circ_new(true);
            if (!c) {
                if (slots && (slots[0] || slots[1] || slots[2])) err_raise(err::PGMOV_6_1, 1500);
                return 1;
            }
            made = true;
        }
        const int32_t p2 = int_param(slots, 2);
        if (p2 & 0x8) c->ch.flags |= kTcpExclusive;
        const uint32_t kind = (p2 & 0x10) ? 2 : 1;
        std::memcpy(c->ch.address + kTcpAddrKind, &kind, 4);
        c->ch.status = 0;
        c->ch.error = 0;
        c->ch.flags = uint16_t(c->ch.flags & ~kTcpReadState);
        int r;
        try {
            r = tcp_ops.open(&c->ch);
        } catch (...) {
            if (made) {
                unlink(c);
                free_circuit(c);
            }
            throw;
        }
        if (r != 0) {
            unlink(c);
            free_circuit(c);
            return 1;
        }
        c->ch.flags = apply_flags(c->ch.flags, slots);
        return 0;
    }
    // USE: the circuit named, or the job's first.
    devrec* const old = job ? *j.current : nullptr;
    tcp_circ* c = find(slots, false, &named);
    if (!c || c->head.space != tcp_space()) {
        if (job) *j.current = old == d ? nullptr : old;
        err_raise(err::NOPEN_5_5, kTcpDevice);
    }
    if (int_param(slots, 2) & 0x8) c->ch.flags |= kTcpExclusive;
    if (job) *j.current = &c->head;
    if (!named) key_is_id(&c->head, c->id);
    set_circuit_flags(c, apply_flags(c->ch.flags, slots));
    return 0;
}

int tcp_devclose(devrec*, mval** slots, int) {
    const int16_t me = job_number();
    uint32_t id = 0;
    if (id_param(slots, &id)) {
        for (tcp_circ* c = device.first; c; c = c->next)
            if (c->ch.owner == me && c->id == id) {
                close_circuit(c);
                break;
            }
        return 0;
    }
    for (tcp_circ* c = device.first; c;) {
        tcp_circ* next = c->next;
        if (c->ch.owner == me) close_circuit(c);
        c = next;
    }
    return 0;
}

// A transport failure noted on the circuit ends the WRITE.
void check_error(tcp_circ* c) {
    if (c->ch.error) err_raise(err::DSCON_6_12, c->ch.status);
}

void refuse_write(tcp_circ* c) {
    if ((c->ch.flags & (kTcpServer | kTcpExclusive)) == (kTcpServer | kTcpExclusive) ||
        !(c->ch.flags & kTcpConnected))
        err_raise(err::MODER_5_14);
}

tcp_circ* need_circuit(devrec* d) {
    if (!is_circuit(d)) err_raise(err::NOPEN_5_5, kTcpDevice);
    return of(d);
}

int tcp_wstr(devrec* d, const char* p, size_t n) {
    tcp_circ* c = need_circuit(d);
    refuse_write(c);
    c->ch.status = 0;
    c->ch.error = 0;
    c->ch.flags = uint16_t(c->ch.flags & ~(kTcpReadError | kTcpReadAbort | kTcpReadEnd));
    if (n == 0) return 0;
    io_trackxy(d, p, n, nullptr);
    while (n > 0) {
        const int k = n > 0x7FFF ? 0x7FFF : int(n);
        tcp_ops.write(&c->ch, p, k);
        p += k;
        n -= size_t(k);
    }
    if (c->ch.flags & kTcpSendEach) tcp_ops.send(&c->ch);
    check_error(c);
    return c->ch.error;
}

int tcp_wchar(devrec* d, int code) {
    tcp_circ* c = need_circuit(d);
    char b = char(code);
    tcp_wstr(d, &b, 1);
    tcp_ops.send(&c->ch);
    check_error(c);
    return 0;
}

int tcp_format(devrec* d, int code) {
    tcp_circ* c = need_circuit(d);
    if ((c->ch.flags & (kTcpServer | kTcpExclusive)) == (kTcpServer | kTcpExclusive))
        err_raise(err::MODER_5_14);
    if (code == kFormatNewLine) {
        if (c->ch.flags & kTcpCrLf) tcp_ops.write(&c->ch, "\r\n", 2);
        d->x = 0;
        ++d->y;
        if (c->ch.flags & kTcpSendLine) tcp_ops.send(&c->ch);
    } else if (code == kFormatNewPage) {
        if (c->ch.flags & kTcpSendLine) tcp_ops.write(&c->ch, "\r\f", 2);
        d->x = 0;
        d->y = 0;
        tcp_ops.send(&c->ch);
    } else {
        return 0;
    }
    check_error(c);
    return 0;
}

int tcp_interrupt(devrec* d) {
    if (is_circuit(d)) tcp_ops.abort(&of(d)->ch);
    return 0;
}

// Takes bytes from the input buffer, reading more from the transport when
// it runs dry; false when a read state ended it.
bool fill(tcp_circ* c, int timeout_s) {
    if (c->ch.in_index < c->ch.in_fill) return true;
    c->ch.in_fill = c->ch.in_index = 0;
    tcp_ops.read(&c->ch, timeout_s);
    io_raise_interrupt();
    if (c->ch.in_index < c->ch.in_fill) return true;
    if (!(c->ch.flags & kTcpReadState)) return fill(c, timeout_s);
    return false;
}

int tcp_rdstr(devrec* d, char* buffer, uint16_t* length, int timeout_s) {
    tcp_circ* c = need_circuit(d);
    const uint16_t form = *length;
    *length = 0;
    if (!(c->ch.flags & kTcpConnected)) {
        c->ch.status = -2;
        c->ch.error = 1;
        return timeout_s;
    }
    if (c->ch.flags & kTcpNoRead) err_raise(err::MODER_5_14);
    c->ch.status = 0;
    c->ch.error = 0;
    c->ch.flags = uint16_t(c->ch.flags & ~kTcpReadState);
    const bool line = form == kReadLine;
    const bool record = line && (c->ch.flags & kTcpRecord);
    const size_t capacity = line ? kReadLineRoom : 32767;
    size_t want;
    if (form == kReadChar) {
        want = 1;
    } else if (!line) {
        want = form;
        if (want > capacity) err_raise(err::STKOV_6_18, long(want));
    } else if (record) {
        uint8_t len[2];
        int got = 0;
        while (got < 2) {
            if (!fill(c, timeout_s)) {
                if (!(c->ch.flags & kTcpReadEnd)) return (c->ch.flags & kTcpReadTimeout) ? 0 : 1;
                if (got == 0) return 0;
                c->ch.status = -10;
                c->ch.error = 1;
                return 1;
            }
            len[got++] = uint8_t(c->ch.input[c->ch.in_index++]);
        }
        want = size_t(len[0] << 8 | len[1]);
        if (want > capacity) err_raise(err::STKOV_6_18, long(want));
    } else {
        want = capacity - 4;
    }
    size_t n = 0;
    while (n < want) {
        if (c->ch.in_index >= c->ch.in_fill) {
            if (line && !record && n > 0) break;
            if (!fill(c, timeout_s)) break;
        }
        size_t k = size_t(c->ch.in_fill - c->ch.in_index);
        if (k > want - n) k = want - n;
        std::memcpy(buffer + n, c->ch.input + c->ch.in_index, k);
        c->ch.in_index = int16_t(c->ch.in_index + k);
        n += k;
    }
    *length = uint16_t(n);
    if (c->ch.flags & kTcpReadEnd) {
        if (record && n < want) {
            c->ch.status = -10;
            c->ch.error = 1;
        } else if (!record) {
            return n > 0 ? (timeout_s == 0 ? 1 : timeout_s) : 0;
        }
    }
    // A wait that ran out with nothing read is a time-out.
    if (n < want && (c->ch.flags & kTcpReadTimeout) && timeout_s >= 0) return 0;
    return timeout_s == 0 ? 1 : timeout_s;
}

int32_t tcp_status(devrec* d, int kind) {
    if (!is_circuit(d)) return -1;
    tcp_circ* c = of(d);
    switch (kind) {
    case 2: return c->ch.in_fill - c->ch.in_index;
    case 3: return c->ch.status;
    case 6: return c->ch.error;
    default: return -1;
    }
}

int tcp_device_value(devrec* d, const mval* in, mval* out) { return io_devvalue(d, in, out); }

constexpr uint16_t kOpenKinds[11] = {10, 3, 0, 0, 0, 0, 0, 0, 3, 3, 3};
constexpr uint16_t kCloseKinds[2] = {1, 3};

const dev_vect kTcpDriver = {
    .record_size = sizeof(tcp_circ),
    .open = tcp_devopen,
    .close = tcp_devclose,
    .write_char = tcp_wchar,
    .write_string = tcp_wstr,
    .format = tcp_format,
    .interrupt = tcp_interrupt,
    .read = tcp_rdstr,
    .status = tcp_status,
    .open_kinds = kOpenKinds,
    .close_kinds = kCloseKinds,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = tcp_device_value,
};

}  // namespace

// WRITE /SOCKET(address, port): 0 done, 1 not.  WRITE /SOCKET("", port,
// local) makes the circuit listen on the local address only (an address of
// this machine, such as 127.0.0.1; 0.0.0.0 is every address) and returns at
// once: the two-argument form then accepts the connections, one a call, as
// it does on a circuit that listens on every address.  A circuit that has
// a socket already cannot listen anew (-6).
int tcp_socket(devrec* d, const char* address, size_t alen, int port, const char* local, size_t llen) {
    if (!is_circuit(d)) return 1;
    tcp_circ* c = of(d);
    const uint16_t f = c->ch.flags;
    if ((f & kTcpConnected) && !(f & (kTcpServer | kTcpExclusive))) {
        c->ch.status = -6;
        c->ch.error = 1;
        return 1;
    }
    if (local) {
        if (alen > 0 || llen == 0) return 1;
        if (c->ch.socket != -1) {
            c->ch.status = -6;
            c->ch.error = 1;
            return 1;
        }
        char at[256];
        if (llen > sizeof at - 1) llen = sizeof at - 1;
        std::memcpy(at, local, llen);
        at[llen] = 0;
        c->ch.status = 0;
        c->ch.error = 0;
        c->ch.flags = uint16_t((f & ~(kTcpReadError | kTcpReadAbort | kTcpReadEnd)) | kTcpServer);
        if (tcp_ops.connect(&c->ch, at, port) != &c->ch) return 1;
        c->ch.flags |= kTcpConnected;
        return 0;
    }
    c->ch.status = 0;
    c->ch.error = 0;
    c->ch.flags = uint16_t(f & ~(kTcpReadError | kTcpReadAbort | kTcpReadEnd));
    char addr[256];
    if (alen > sizeof addr - 1) alen = sizeof addr - 1;
    std::memcpy(addr, address, alen);
    addr[alen] = 0;
    if (alen > 0) {
        if ((f & kTcpServer) && (f & kTcpExclusive) && c->ch.socket != -1) {
            c->ch.status = -6;
            c->ch.error = 1;
            return 1;
        }
        c->ch.flags = uint16_t(c->ch.flags & ~kTcpServer);
    } else {
        c->ch.flags |= kTcpServer;
    }
    tcp_chan* r = tcp_ops.connect(&c->ch, addr, port);
    if (!r) return 1;
    c->ch.flags |= kTcpConnected;
    // The peer's address: the whole text when short, else up to its comma.
    const char* peer = r->output;
    size_t n = strnlen(peer, kTcpBufferSize);
    if (n >= 31) {
        const char* comma = static_cast<const char*>(std::memchr(peer, ',', n));
        n = comma ? size_t(comma - peer) : n;
        if (n > 31) n = 31;
    }
    set_key(&c->head, peer, n);
    if (r != &c->ch) {
        tcp_circ* a = of(r);
        a->head.space = tcp_space();
        a->head.ctxflags = kCtxSpaceChosen;
        a->head.driver = &kTcpDriver;
        a->head.cls = kClassTcp;
        a->ch.owner = job_number();
        a->ch.flags |= kTcpConnected | kTcpServer;
        std::memcpy(a->ch.address, c->ch.address, sizeof a->ch.address);
        set_key(&a->head, c->head.key, c->head.keylen);
        key_is_id(&c->head, a->id);
    }
    return 0;
}

// A circuit's name, its number in hexadecimal (1 to 8 digits), read into
// *v; false for any other text.
static bool circuit_id_of(std::string_view id, uint32_t* v) {
    if (id.empty() || id.size() > 8) return false;
    uint32_t n = 0;
    for (char ch : id) {
        const int d = ch >= '0' && ch <= '9'   ? ch - '0'
                      : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                      : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                               : -1;
        if (d < 0) return false;
        n = n * 16 + uint32_t(d);
    }
    *v = n;
    return true;
}

std::string tcp_wait_ready(std::string_view ids, int timeout_ms) {
    const int16_t me = job_number();
    // (Trivial, so that the lists on the stack cost nothing until filled.)
    struct named {
        const char* text;  // in ids
        uint32_t len;
        uint32_t id;
    };
    // Each list is made once a wait (a serving loop waits once a request).
    // The wait may pump, so they are the call's own: on the stack for the
    // few circuits a wait mostly names, else on the heap.
    constexpr size_t kMaxIds = 4096, kOnStack = 32;
    const size_t most = std::min(size_t(std::count(ids.begin(), ids.end(), ',')) + 1, kMaxIds);
    named want_here[kOnStack];
    int fds_here[kOnStack];
    size_t which_here[kOnStack];
    std::vector<named> want_heap;
    std::vector<int> fds_heap;
    std::vector<size_t> which_heap;
    named* want = want_here;
    int* fds = fds_here;
    size_t* which = which_here;
    if (most > kOnStack) {
        want_heap.resize(most);
        fds_heap.resize(most);
        which_heap.resize(most);
        want = want_heap.data();
        fds = fds_heap.data();
        which = which_heap.data();
    }
    size_t nwant = 0;
    size_t at = 0;
    while (at <= ids.size() && nwant < most) {
        size_t end = ids.find(',', at);
        if (end == std::string_view::npos) end = ids.size();
        std::string_view part = ids.substr(at, end - at);
        if (uint32_t v; circuit_id_of(part, &v)) want[nwant++] = {part.data(), uint32_t(part.size()), v};
        at = end + 1;
    }
    // The circuits are looked up again after every slice: M code may not
    // run meanwhile, but an interrupt may end the wait.
    constexpr int kSliceMs = 200;
    int left = timeout_ms < 0 ? 0 : timeout_ms;
    for (;;) {
        size_t nfds = 0;
        for (size_t i = 0; i < nwant; ++i) {
            tcp_circ* c = device.first;
            while (c && !(c->ch.owner == me && c->id == want[i].id)) c = c->next;
            if (!c) continue;
            if (c->ch.in_index < c->ch.in_fill || c->ch.socket < 0)
                return std::string(want[i].text, want[i].len);
            fds[nfds] = c->ch.socket;
            which[nfds++] = i;
        }
        const int slice = left > kSliceMs ? kSliceMs : left;
        const int r = wake_poll_readable(fds, int(nfds), slice);
        if (r >= 0) return std::string(want[which[size_t(r)]].text, want[which[size_t(r)]].len);
        if (tcp_ptrs.wait(-1, 1, 0)) return std::string();  // the engine takes the interrupt
        left -= slice;
        if (left <= 0) return std::string();
    }
}

// The running job's circuit named by id (hexadecimal, up to 8 digits),
// or null when id names none.
static tcp_circ* circuit_by_id(std::string_view id) {
    uint32_t v;
    if (!circuit_id_of(id, &v)) return nullptr;
    const int16_t me = job_number();
    tcp_circ* c = device.first;
    while (c && !(c->ch.owner == me && c->id == v)) c = c->next;
    return c;
}

long tcp_take_input(std::string_view id, std::string* out) {
    tcp_circ* c = circuit_by_id(id);
    if (!c || !(c->ch.flags & kTcpConnected)) return -1;
    if (c->ch.in_index >= c->ch.in_fill) {
        c->ch.status = 0;
        c->ch.error = 0;
        c->ch.flags = uint16_t(c->ch.flags & ~kTcpReadState);
        tcp_ops.read(&c->ch, 0);
    }
    const long n = c->ch.in_fill - c->ch.in_index;
    out->append(c->ch.input + c->ch.in_index, size_t(n));
    c->ch.in_index = c->ch.in_fill;
    if (n == 0 && (c->ch.flags & (kTcpReadEnd | kTcpReadError))) return -1;
    return n;
}

void tcp_send_bytes(std::string_view id, std::string_view bytes) {
    tcp_circ* c = circuit_by_id(id);
    if (!c) err_raise(err::NOPEN_5_5, kTcpDevice);
    tcp_wstr(&c->head, bytes.data(), bytes.size());
    c->head.x = 0;
    c->head.y = 0;
    tcp_ops.send(&c->ch);
    check_error(c);
}

void tcp_clear_flags(std::string_view id, int32_t bits) {
    tcp_circ* c = circuit_by_id(id);
    if (!c) err_raise(err::NOPEN_5_5, kTcpDevice);
    set_circuit_flags(c, uint16_t(c->ch.flags & ~(uint16_t(bits) & kParamFlags)));
}

bool tcp_use_current(std::string_view id, int32_t bits) {
    io_job j;
    if (!running_job_for_devices(&j) || *j.io != kTcpDevice) return false;
    tcp_circ* c = circuit_by_id(id);
    if (!c || *j.current != &c->head || c->head.space != tcp_space()) return false;
    *j.flags &= uint16_t(~(kJobOutputOnly | kJobFileError1 | kJobFileError2));
    if (bits & 0x8) c->ch.flags |= kTcpExclusive;
    if (device.first != c) {
        unlink(c);
        c->next = device.first;
        device.first = c;
    }
    set_circuit_flags(c, uint16_t(c->ch.flags | (uint16_t(bits) & kParamFlags)));
    return true;
}

void tcp_urgent(devrec* d) {
    if (is_circuit(d)) of(d)->ch.flags |= kTcpUrgent;
}

devrec* tcp_device_init() {
    while (device.first) {
        tcp_circ* c = device.first;
        tcp_ops.close(&c->ch);
        device.first = c->next;
        free_circuit(c);
    }
    device = tcp_device{};
    device.head.number = kTcpDevice;
    device.head.cls = kClassTcp;
    device.head.driver = &kTcpDriver;
    device.head.ctxflags = kCtxShared;
    tcp_set_device(circnew_for_transport, tcp_space(), &kTcpDriver);
    return &device.head;
}

}  // namespace zvk

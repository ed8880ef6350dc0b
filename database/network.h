// Remote systems: the routing of references to other systems, the request
// packets that carry global operations to them and the replies, and the
// serving side that answers other systems' requests against this
// database.  Packets are big-endian.  Nothing here knows the engine: the
// engine lends an interrupt check and the serving of one request.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/mval.h"

namespace zvk {

struct naked_ind;
struct BP;
struct net_rbuf;
struct net_circ;

// ---- packets -------------------------------------------------------------------

inline constexpr size_t kNetHeader = 8;
inline constexpr size_t kNetBufSize = 3000;    // a circuit's buffer
inline constexpr size_t kNetMaxSetValue = 511; // longest value a remote SET carries
inline constexpr uint16_t kNetLineMax = 900;   // longest routine line a remote save carries

// Header flags.
enum : uint8_t { NPF_REPLY = 0x01, NPF_UPDATE = 0x10, NPF_VALUE = 0x20, NPF_LIST = 0x40, NPF_EXTREF = 0x80 };

// Request codes (letters) of the request kinds; a reply's letter is the
// request's with bit 0 set.
enum : uint8_t {
    NRQ_LOCK_VG = 2,
    NRQ_UNLOCK_VG = 4,
    NRQ_LOCK = 6,
    NRQ_UNLOCK = 8,
    NRQ_FETCH = 10,
    NRQ_SET = 12,
    NRQ_KILL = 14,
    NRQ_ORDER = 16,
    NRQ_QUERY = 18,
    NRQ_DATA = 20,
    NRQ_QUERYREV = 22,
    NRQ_ORDERREV = 24,
    NRQ_JOB = 26,
    NRQ_GROUP = 40,    // '(' operation on a remote-mounted volume group
    NRQ_POLL = 42,     // '*'
    NRQ_RTNSAVE = 52,
    NRQ_RTNLOAD = 54,
    NRQ_FLUSH = 60,    // '<'
};

// The request code of a global operation number (0 SET, 1 KILL, 3 backward
// walk, 4 $NEXT, 5 $ORDER, 6/7 $QUERY, 8 forward walk, 10 $DATA, 12 fetch,
// 18 $QUERY backward); 0 for the operations that have none.
uint8_t net_req_code(int op);

// The fields of a global request (after the header).
struct net_greq {
    uint8_t code = 0, flags = 0;
    uint16_t job = 0;
    uint8_t seq = 0;
    uint16_t sysnum = 0, ucinum = 0;
    uint8_t grtype = 0, attr = 0, namelen = 0, nkdlen = 0, len = 0;
    const uint8_t* key = nullptr;
    const uint8_t* env = nullptr;   // 16 bytes, unacknowledged updates only
    const uint8_t* value = nullptr; // SET only
    size_t vlen = 0;
};

// Writes the 8-byte header.
void net_put_header(uint8_t* p, uint16_t length, uint8_t code, uint8_t flags, uint16_t job, uint8_t seq);
// Encodes a global request into out (room bytes): its length, or 0 when it
// does not fit.  A SET value longer than kNetMaxSetValue is the caller's to
// refuse first.
size_t net_greq_encode(const net_greq& r, uint8_t* out, size_t room);
// Decodes a global request of n bytes, checking every length against n:
// false for a malformed one.
bool net_greq_decode(const uint8_t* p, size_t n, net_greq* r);

// A reply: n >= 0 bytes of result, or an M error (class, code).
struct net_reply {
    int n = 0;
    const uint8_t* data = nullptr;
    uint8_t eclass = 0, ecode = 0;
};
// Encodes a reply for request code `code`: the result (n >= 0) or, with
// data null and n < 0, the error (eclass, ecode).  Its length, 0 when it
// does not fit.
size_t net_reply_encode(uint8_t* out, size_t room, uint8_t code, uint16_t job, uint8_t seq,
                        const uint8_t* data, int n, uint8_t eclass = 0, uint8_t ecode = 0);
// Decodes the body of a reply packet (n bytes, header included); false when
// malformed (a result that runs past the packet).
bool net_reply_decode(const uint8_t* p, size_t n, net_reply* r);
// The (class, code) that an error reply whose class and code are both 0
// stands for, by its error number (5 -> (5,0), 13 -> (6,10), 7 -> (2,5)).
void net_error_number(uint8_t number, uint8_t* eclass, uint8_t* ecode);

// Walks the whole packets at the front of buf[0..n): the length of the
// first one (its letter at p[2]), 0 when the bytes do not yet hold a whole
// one, -1 when the length field is malformed (below 8 or above the buffer).
long net_packet_take(const uint8_t* buf, size_t n, size_t limit);
// Where the next packet starts after one of `length` bytes (made even).
inline size_t net_packet_step(size_t length) { return (length + 1) & ~size_t(1); }
// Drops a taken packet of `length` bytes (and its pad byte) from the front
// of a circuit's input; a pad byte that has not arrived yet is left in
// *skip for net_packet_append to drop.
void net_packet_drop(std::vector<uint8_t>& in, size_t length, size_t* skip);
// Appends received bytes to a circuit's input, dropping a pending pad byte.
void net_packet_append(std::vector<uint8_t>& in, const uint8_t* p, size_t n, size_t* skip);
// Sends a packet and its pad byte (for an odd length) in one write.
int net_packet_send(int fd, const uint8_t* p, size_t n, int timeout_ms);

// ---- remote systems and routing ------------------------------------------------

// A remote system: its name, the packed keys (environment names) that it
// serves, where it listens, and its circuit.
struct netsys_rec {
    netsys_rec* next = nullptr;
    std::string name;
    uint16_t keys[32] = {};
    int status = 0;
    std::string address;
    uint16_t port = 0;
    net_circ* circ = nullptr;    // its "ZVKTCPLA" circuit, made at the first use
    uint8_t state = 0;           // 0 closed, 16 open
};

// Reads the network configuration (the settings key "Network"): the remote
// systems under "Network/Systems/NAME" with values Address, Port and Keys
// (environment names separated by ","; default the system's own name), and
// this system's server values under "Network/Server" (Name, Address, Port,
// Timeout, Retries, Buffers).  Replaces what was read before; closes open
// circuits.  Returns the number of remote systems.
int net_config_load();
// The configuration as it stands.
struct net_config {
    std::string name;        // this system's name (3 letters) or ""
    std::string address;     // the server's listening address
    uint16_t port = 0;       // the server's port, 0 = no server
    int timeout = 30;        // reply time-out in seconds
    int retries = 2;         // retries of a timed-out read
    int buffers = 16;        // request buffers of the server's pool
    std::string mountable;   // groups other systems may mount, separated by ","
};
const net_config& net_cfg();
// Lets tests and the start code set the configuration directly.
void net_cfg_set(const net_config& c);
netsys_rec* net_systems();
// Adds a remote system record (tests and the start code).
netsys_rec* net_addsys(const std::string& name, const std::string& address, uint16_t port,
                       const std::vector<uint16_t>& keys);
void net_clearsys();

netsys_rec* net_findsys(uint16_t key);
netsys_rec* net_findsysname(const std::string& name);
// The record that serves the key; no_system when none does.
netsys_rec* net_sysops(uint16_t key);

// ---- requests to other systems --------------------------------------------------

// Services the engine lends the network: a check between waits that raises
// the job's pending interrupt.
struct net_services {
    void (*check_interrupt)() = nullptr;
};
extern net_services net_svc;

// Global operation op of the current descriptor on the system that serves
// its system word.  For SET the value is the string to store.  The result
// (fetch, $DATA, $ORDER text) goes to *result (a string on the string
// stack); returns 1 when the other system answered "undefined" (4,1), else
// 0.  For $QUERY the next key replaces the descriptor's key (returns 1 at
// the end).
int net_gref_request(int op, const char* value, size_t vlen, mval* result);
// Lines of a routine stored on the system that serves `sys` (its UCI
// word `uci`, 0 = the server's own): the lines from number `from` on, as
// many as one reply holds, each without its line end; none past the end.
// 0 done, 1 no such routine or a bad name.
int net_rtn_load(uint16_t sys, uint16_t uci, const char* name, size_t len, int from,
                 std::vector<std::string>* out);
// The routine request in hand on the serving side: decodes its name and
// first line number; false when malformed (bad name).
bool net_rtn_request(const uint8_t* pkt, size_t n, uint16_t* sys, uint16_t* uci, std::string* name, int* from);
// A lock request to the system that serves `sys`: lock (true) or unlock of
// the named resource text for this job; 1 granted, 0 refused.
int net_lock(uint16_t sys, uint16_t uci, bool lock, const char* text, size_t len);
// One request with a reply on a remote system's circuit (the header's
// sequence byte is filled here): 0 with the result bytes in *data, or -1
// with the other system's error in *eclass, *ecode.  A busy answer is
// asked again after pauses of 5 s, for at most the reply time-out; no
// reply raises (6,8), a circuit that cannot be opened (6,16).
int net_request(netsys_rec* s, uint8_t* pkt, size_t n, bool update, std::vector<uint8_t>* data, uint8_t* eclass,
                uint8_t* ecode);
// Sends a request that wants no reply (its reply flag is cleared and its
// sequence byte filled here); a circuit that cannot be opened raises
// (6,16), a failed send (6,8).
void net_send_noreply(netsys_rec* s, uint8_t* pkt, size_t n);
// Raises another system's error (class, code) as the job's M error.
[[noreturn]] void net_raise_remote(uint8_t eclass, uint8_t ecode);
// Closes every circuit (teardown at exit and reconfiguration).
void net_close_all();
// Requests sent and replies received since the start.
struct net_stats {
    uint64_t requests = 0, replies = 0, timeouts = 0, busy = 0;
};
const net_stats& net_counters();

// ---- volume groups mounted from another system -----------------------------------
//
// A group of another system is mounted here under a local name (settings
// "Network/Mounts/NAME": System, Group, Poll).  Its UCIs are this system's
// UCI words of a local group record of type VGT_REMOTE.  Reads run the
// ordinary database code over copies of the other system's blocks, which
// the block cache keeps under the local group number and fetches one at a
// time (request code 48) when missing; SET and KILL travel as code-40
// requests that the other system carries out under its own access rules.
// Every reply brings the other system's list of blocks changed since the
// counter last seen, and the copies of those blocks are dropped.

inline constexpr uint8_t NRQ_BLOCK = 48;   // '0' read one block of a mounted group
// Operation numbers of code 40 beyond the global operations.
inline constexpr uint8_t NVG_DESCRIBE = 20;
// The longest change list one reply carries; more changes flush the copies.
inline constexpr uint16_t kNetChangeMax = 128;

// The serving side's log of changed blocks: every change of a block of a
// local group is counted, and the last blocks are kept for the change
// lists that replies to mounting systems carry.
void net_block_changed(int g, uint32_t block);
// Appends the change part for a system that last saw `counter` of group
// g: this run's identification (u32), the counter now (u32), and the
// blocks changed since (u16 count, then u32 each, the most recent last),
// or 0xFFFF when they are no longer all known.
void net_changes_put(int g, uint32_t counter, std::vector<uint8_t>* out);
// A code-40 request as the serving side reads it.
struct net_vgreq {
    uint8_t op = 0, remidx = 0, uci = 0;
    uint32_t counter = 0, aux = 0;
    uint8_t grtype = 0, attr = 0, namelen = 0, nkdlen = 0, len = 0;
    const uint8_t* key = nullptr;
    const uint8_t* value = nullptr;   // SET only
    size_t vlen = 0;
};
// Decodes a code-40 request of n bytes, every length checked against n.
bool net_vgreq_decode(const uint8_t* p, size_t n, net_vgreq* r);
// Answers the requests of mounting systems that need no M code (describe,
// poll, block read) into *out: 1 answered, -1 refused with (*eclass,
// *ecode), 0 when the request is a SET or KILL, which the engine carries
// out (then appending net_changes_put for the group).
int net_vg_serve(const uint8_t* p, size_t n, std::vector<uint8_t>* out, uint8_t* eclass, uint8_t* ecode);
// Whether local group g is offered to mounting systems: served here and
// named in the server's setting Mountable.
bool net_vg_offered(int g);
// Reads the mount settings (called by net_config_load).
void net_mounts_load();
// The local group number of the mounted group whose local name is the
// packed `pname`, mounting it now (connect, learn its UCI table) when it
// is configured and not yet mounted; -1 when no mount has that name.
// A mount that cannot be reached raises the network error.
int net_mount_group(uint16_t pname);
// Whether local group g is a group mounted from another system.
bool net_vg_is_mounted(int g);
// Reads block req->blk of a mounted group into req->bfr (the block
// cache's read of a group of type VGT_REMOTE): IOS_DONE, or IOS_HOSTERR
// with the failure kept for net_vg_read_failed.
int net_vg_read_block(BP* req);
// Raises the failure of the last net_vg_read_block.
[[noreturn]] void net_vg_read_failed(int32_t block);
// Brings the copies of group g up to date when its poll interval has run
// out since the last reply (a poll request, code 42).
void net_vg_sync(int g);
// Raised whenever copies are dropped: a read that saw it change may have
// combined blocks of two moments and runs again.
uint64_t net_vg_epoch();
// SET (op 0, the value) or KILL (op 1) of the current descriptor, whose
// UCI lies in a mounted group, carried out by the other system.
void net_vg_update(int op, const char* value, size_t vlen);
// A lock (true) or unlock of a name (its key bytes) of a UCI of a mounted
// group (ucivol, the local word), held on the system it belongs to
// (request codes 2 and 4): 1 granted, 0 refused.
int net_vg_lock(uint16_t ucivol, bool lock, const char* text, size_t len);
// Decodes the one entry of a mounted group's lock request (codes 2, 4)
// for the serving side: the group's UCI word here and the name; false
// when malformed or when it names no UCI of an offered group.
bool net_vg_lock_request(const uint8_t* p, size_t n, uint16_t* ucivol, const uint8_t** text, size_t* len);
// Drops every copy of group g's blocks (g = -1: of every mounted group):
// the number of groups flushed.
int net_vg_flush(int g);
// ---- pipelined updates through a mounted group -------------------------------------
//
// A SET or KILL through a mounted group is sent without waiting for a
// reply (code 40 without the reply flag, the local group number at +11)
// unless the job's network mode asks for acknowledged updates; the group
// is then pending.  A flush request (code 60 '<', 14 bytes: +8 remote
// index, +9 local group number, +10 u32 counter) is answered ('=') once
// every earlier request of the circuit is carried out: the change part,
// then u32 the number of unacknowledged updates of that group received
// since the last flush, and the (class, code) of the first of them that
// failed (0, 0 for none).  After a failure the serving side carries out
// no further update of that circuit and group until the flush, so the
// other system holds exactly the updates that came before the failure.

inline constexpr uint8_t NET_MODE_ACKED = 0x20;   // updates wait for their acknowledgement
// The job's network mode: its value; a value >= 0 replaces it first.
int net_job_mode(int set);
// Sends the flush request of every group with pending updates (g = -1) or
// of group g only, and waits for the acknowledgements.  The first failure
// of the updates is raised as the M error it was; updates that did not
// all arrive raise (6,8).  The pending mark clears either way.
void net_flush(int g);
// Whether updates of group g (-1: of any group) await their flush.
bool net_vg_pending(int g);
// The serving side: notes an unacknowledged update (tag: the requester's
// local group number) that came in b; false when an earlier one of that
// circuit and tag failed since the last flush, and this one is then not
// to be carried out.
bool net_unack_begin(const net_rbuf* b, int tag);
// Keeps the first failure of the unacknowledged updates of that tag.
void net_unack_fail(const net_rbuf* b, int tag, uint8_t eclass, uint8_t ecode);
// Takes the count and the first failure since the last flush, and starts
// both again.
uint32_t net_unack_take(const net_rbuf* b, int tag, uint8_t* eclass, uint8_t* ecode);
// Answers a flush request in b into *out: 1, or -1 refused with
// (*eclass, *ecode).
int net_vg_flush_serve(const net_rbuf* b, std::vector<uint8_t>* out, uint8_t* eclass, uint8_t* ecode);

// Counters of the mounted groups since the start.
struct net_vg_stats {
    uint64_t block_reads = 0, updates = 0, polls = 0, drops = 0, flushes = 0;
};
const net_vg_stats& net_vg_counters();

// Runs a read of mounted group g until no copy it may have used was
// dropped while it ran; the descriptor's key (text, *len, *nkdlen) is put
// back before each new try.  A group whose blocks keep changing under
// eight tries gives up with (6,8).
[[noreturn]] void net_vg_unsettled();
template <class F>
auto net_vg_read(int g, uint8_t* text, uint8_t* len, uint8_t* nkdlen, F&& f) -> decltype(f()) {
    net_vg_sync(g);
    uint8_t saved[256];
    const uint8_t slen = *len, snkd = *nkdlen;
    std::memcpy(saved, text, slen);
    for (int tries = 0; tries < 8; ++tries) {
        uint64_t e = net_vg_epoch();
        if (tries) {
            std::memcpy(text, saved, slen);
            *len = slen;
            *nkdlen = snkd;
        }
        auto r = f();
        if (e == net_vg_epoch()) return r;
    }
    net_vg_unsettled();
}

// ---- the serving side -------------------------------------------------------------

// A request buffer of the server's pool.
struct net_conn;
struct net_rbuf {
    net_rbuf* link = nullptr;   // free list, circuit reserve list or second queue
    void* owner = nullptr;      // the link it was taken for
    net_conn* circuit = nullptr;
    uint16_t dataoff = 0;
    uint8_t proto = 1;
    uint8_t state = 0;          // 0 free, 1 received, 2 served by a job of its own
    uint8_t flags = 0;          // bit 0 from the pool, bit 1 a link reserve buffer, bit 2 reply pending
    net_rbuf* qlink = nullptr;  // server request queue
    uint16_t len = 0;
    uint8_t pkt[kNetBufSize];
};

// Opens the server's listening link on the configured port: 0, or the host
// error number.  A port of 0 in the configuration picks a free one.
int net_link_open();
void net_link_close();
uint16_t net_link_port();
bool net_link_is_open();
// Sizes the pool (the configured number of buffers): 0, or 1 when it
// cannot be had.
int net_alloc();

// The pool and the queues.
net_rbuf* net_buf_get();
void net_buf_put(net_rbuf* b);
int net_buf_free_count();
// Hands a received request to the service (a null buffer only wakes the
// server); with no server present the buffer goes straight back.
void net_queue(net_rbuf* b, bool to_server);
void net_reqfree(net_rbuf* b);
void net_set_server_present(bool present);

// Checks the name part of a key that another system sent (a global name,
// its 0x00 at namelen - 1) and decodes its subscripts into subs (strings on
// the string stack): their number, or -1 when the key is malformed or has
// more than max.  raw: the sender's subscripts are raw text.
int net_key_subs(const uint8_t* key, int len, int namelen, uint8_t attr, mval* subs, int max);

// One step of the server loop: takes new connections, reads what arrived,
// answers the circuits' control packets, queues requests; then the first
// queued request, or null when none arrived within timeout_ms.
net_rbuf* net_server_next(int timeout_ms);
// Sends a reply for the request in b on its circuit (the reply's result or
// error as net_reply_encode takes them).  False when the circuit is gone.
bool net_server_reply(net_rbuf* b, const uint8_t* data, int n, uint8_t eclass = 0, uint8_t ecode = 0);
// The number of the circuit a request came on (1-32767), and the call made
// when a circuit has gone (its jobs' locks are given up).
uint16_t net_rbuf_circuit(const net_rbuf* b);
extern void (*net_circuit_gone)(uint16_t circuit);
// The keys this system offers to a peer (at most 32): its own name, then
// the names of its mounted local volume groups not excluded (bit g of
// `excluded`).  The circuits' accept lists them.
int net_offered(uint32_t excluded, uint16_t* keys);
// Makes the circuits' accept use net_offered (at the network's start).
void net_offer_install();
// The next event for the server's M code, taken: 1 a circuit was dropped
// for what its peer sent (or a peer that is not configured was refused),
// 3 the link failed, 0 none.
int net_server_event();
// The remote peers' packets refused (malformed, unknown peer) so far.
uint64_t net_server_refused();
// Periodic work of the serving side: with flag non-zero, reads what the
// circuits have and drops circuits whose peer went away.
void net_server_poll(int flag);
// The network's periodic call (about once a second): the client circuits'
// poll (net_poll) and the serving side's.
void net_periodic();

}  // namespace zvk

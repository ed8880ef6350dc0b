// Network circuits: the shared network records (the control block, the
// network driver record, links, circuits and circuit agents), the packet
// format of the "ZVKTCPLA" agent with its control packets, the "OMILLA"
// agent's packets and reply decoding, and the byte-order routines.
//
// Records that hold pointers are laid out for 64 bits; what crosses the
// wire is built byte by byte (big-endian for "ZVKTCPLA", little-endian for
// "OMILLA").  The transport library (transport/) includes this header for
// the records it shares with the program; it calls nothing declared here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/byteorder.h"

namespace zvk {

struct net_circ;
struct net_link;
struct net_agent;


// ---- the network control block ---------------------------------------------------

// One per process; its address goes to the transport library.  Fields in
// the order of their offsets; fields the network code does not use are
// left out.
struct net_ctl {
    net_agent** protocols;     // agents by protocol number - 1 (entry 2: "OMILLA")
    net_circ* omilla;          // "OMILLA" circuits (doubly linked)
    void* free_buffers;        // free request buffers (server side)
    void* queue_head;          // server request queue
    void* queue_tail;
    net_circ* spare;           // spare circuit records
    uint32_t buffer_waiters;   // jobs waiting for a free request buffer
    void** drivers;            // network driver table (net_driver pointers)
    uint8_t poll_interval;     // default 10; reload of the circuits' poll counters
    uint8_t server_closed;     // cleared when a server-side "OMILLA" circuit closes
    uint8_t poll_pending;      // the server loop runs every "OMILLA" periodic
    uint16_t free_count;       // free request buffers
    uint8_t option24[8];       // copied into option 0x24 of 'X'
    uint16_t conn_param;       // copied (little-endian) into option 0x22 of 'X'
    uint8_t join_count;        // second server queue: jobs that may still join
    uint8_t system_name[21];   // counted text: the "OMILLA" agent name's system name
    void* queue2_head;         // second server queue
    void* queue2_tail;
    uint8_t reply_timeout;     // seconds, default 30
    uint16_t env_count;        // entries of the environment table
    const uint8_t** env_table;  // {u16 system, u16 UCI, u16 length, text}
    uint16_t omilla_hdr[2];    // copied into every "OMILLA" header
    net_circ* tcp_circuits;    // the "ZVKTCPLA" circuit record (one, reused)
    uint16_t exchange_flags;   // bit 0 while a "ZVKTCPLA" exchange runs
    net_link* link;            // the current link
};

// The fields of the system area that the network code reads or writes.
struct net_sysarea {
    uint8_t options;           // bit 4: the deferred-write mode
    uint16_t option29;         // copied into option 0x29
    uint8_t server_present;    // a network server job exists
    uint32_t system_number;    // the installation's number ($SYSTEM)
    uint32_t option2a;         // copied into options 0x26 (low byte) and 0x2a
    uint8_t server_state;      // bit 0 reported as (6,9); bit 7 circuits need attention
    uint32_t remote_job_base;  // job-number base of remote jobs
    uint32_t open_circuits;    // circuits in state 16
    const char* installation;  // the installation text of option 0x27/0x28 (may be null)
};

extern net_ctl net_control;
extern net_sysarea net_system;

// ---- the network driver record --------------------------------------------------

// A network driver; the transport library's "dtcpdrv" record is copied over
// the built-in "TCP/IP" entry at its first initialisation.
struct net_driver {
    char name[8];                 // zero-padded
    net_agent* const* agents;     // null-terminated; written by the engine
    int (*send)(net_circ* c, const uint8_t* p, int length);  // 0 sent
    int (*init)(net_link* link, net_ctl* ctl);               // 0 success
    int (*close)(net_link* link);
    void* unused24;
    int (*service)(net_link* link);
    int (*notify)(net_link* link, net_circ* c, int event);   // written by the engine
    int (*open)(int mode, net_circ* c, int port);
    int (*post)(net_circ* c);                                // flush queued output
    intptr_t (*connect)(int connect, net_circ* c);           // 1: handle or 0; 0: disconnect
    int (*setup)(net_link* link);                            // may be null
    int (*receive)(net_circ* c, uint8_t* p, int* length);    // 0 received; length in/out
};

// ---- links ----------------------------------------------------------------------

struct net_link {
    net_link* next;
    uint16_t state;          // bit 12 open; kLinkFailed marks a failed link
    net_driver* driver;
    void* reserve;           // reserve list of request buffers
    uint16_t header_size;
    uint16_t buffer_size;    // 3000 once open: the "ZVKTCPLA" buffers' size
    uint8_t spare;           // reserve buffers that go back to the pool
    uint8_t byte103;         // 6 at creation
    uint8_t driver_area[128];  // the driver's own
};
enum : uint16_t { kLinkOpen = 0x1000, kLinkFailed = 0x8000 };

// ---- circuits -------------------------------------------------------------------

// Circuit flags (net_circ::flags).
enum : uint16_t {
    kCircNoUnmount = 1 << 1,   // option 23 of the hello reply: no unmount at teardown
    kCircBusy = 1 << 2,
    kCircAttention = 1 << 3,
    kCircAccepted = 1 << 4,
    kCircAcceptSent = 1 << 5,
    kCircListed = 1 << 6,
    kCircWindowWait = 1 << 11,
    kCircOpt17 = 1 << 13,      // set unless option 17 of the hello reply says 1
    kCircForJob = 1 << 14,
    kCircClosing = 1 << 15,
};

// Circuit states.
enum : uint8_t { kCircClosed = 0, kCircConnecting = 2, kCircConnectSent = 4, kCircOpen = 16 };

struct net_circ {
    net_circ* next;
    net_circ* prev;
    net_link* link;
    const void* requests;     // the agent's request vector
    uint16_t flags;           // kCirc*
    void* reserve;            // request buffers reserved for this circuit
    const net_agent* agent;
    uint8_t addr_len;         // option 20
    uint8_t addr[16];
    uint16_t port;
    uint8_t name_len;         // option 22
    uint8_t name[32];
    uint16_t peer_keys[32];   // peer volume-group keys
    uint16_t free_bytes;      // in the output buffer
    uint8_t* write_ptr;       // into the output buffer
    uint8_t state;            // kCirc states
    uint8_t sizing[2];        // first credit (OMILLA: send and receive buffer counts)
    uint16_t buffer_size;     // usable: the link's buffer size less its header size
    uint16_t name_key;        // packed first three letters of the peer name
    uint16_t sequence;        // "OMILLA" sequence counter
    uint32_t window_queue;    // scheduler word
    uint16_t request_count;
    uint16_t kind;            // 1: the TCP circuit; kept when the record is reset
    uint32_t excluded;        // bit i: group i is not offered to this peer
    intptr_t handle;          // the driver's connection (ZVKTCPLA: the socket + 1)
    uint16_t conn_port;
    uint8_t poll_counter;
    uint8_t pending;          // kCirc*Pending (OMILLA: outstanding count)
    uint8_t limit;            // OMILLA: outstanding limit
    uint16_t credit;          // send credit in 64-byte units
    uint16_t credit_limit;
    uint16_t credit_asked;    // requested, not yet granted
    uint8_t window[2];        // the peer's window figures
    uint8_t reason;           // pending reason for the next refusal
    uint8_t* input;           // link buffer size each
    uint8_t* output;
    uint8_t use_marks[32];    // per volume group
    uint8_t mounts[32];       // per-group mount numbers, 0 none
    // "OMILLA" agent fields.
    uint16_t proto_flags;     // kOm* below
    uint8_t srv_params[32];   // the server's parameters from the connect reply
    uint8_t last_op;          // operation code of the outstanding request
};
// Bits of net_circ::pending on a "ZVKTCPLA" circuit.
enum : uint8_t {
    kCircReceivePending = 1 << 0,
    kCircPadPending = 1 << 1,   // the driver still has to drop a pad byte
};
enum : uint16_t {
    kOmClient = 1 << 0,
    kOmConnected = 1 << 1,
    kOmConnectSent = 1 << 2,
    kOmServerSide = 1 << 4,
    kOmConnecting = 1 << 6,
};

// ---- circuit agents ------------------------------------------------------------

// The request operations of an agent (the remote requests use them).
struct net_requests {
    int (*lock)(net_circ* c, int flags, void* node);        // 0 LOCK
    int (*request)(net_circ* c, int operation, void* value);  // 1 a global request
    int (*job)(net_circ* c, void* args);                    // 2 JOB
    int (*op3)(net_circ* c);                                // 3
    int (*notify)(net_circ* c, int letter);                 // 4
};

struct net_agent {
    char name[8];
    uint32_t protocol;        // 1 "ZVKTCPLA", 3 "OMILLA"
    const net_requests* requests;
    uint32_t window;          // 1 "ZVKTCPLA", 32 "OMILLA"
    int (*reserve)(net_circ* c, int length, int flags);  // 1
    int (*flush)(net_circ* c);                            // 2
    int (*queue)(net_circ* c);                            // 3
    int (*exchange)(net_circ* c);                         // 4 send and collect
    int (*connect)(const void* parameters, net_circ** out);  // 5: 0 or an error number
    int (*notify)(net_circ* c, int letter);               // 6
    int (*serve)(net_circ* c, void* buffer);              // 7
    int (*op8)(net_circ* c);                              // 8
    int (*op9)(net_circ* c, void* buffer);                // 9
    int (*op10)(net_circ* c);                             // 10
    int (*check)(net_circ* c);                            // 11
    int (*close)(net_circ* c);                            // 12
    int (*op13)(net_circ* c);                             // 13
    int (*periodic)(net_circ* c);                         // 14
    int (*received)(void* buffer);                        // 15
};

extern const net_agent kAgentZvktcpla;
extern const net_agent kAgentOmilla;
// Null-terminated: "OMILLA", then "ZVKTCPLA".
extern net_agent* const kNetAgents[3];

// ---- the running job's network fields ----------------------------------------------

struct net_job {
    uint16_t jobno;           // the sender's job number in packets
    const uint8_t* reply;     // the reply pointer: 1 while a reply is awaited
    size_t reply_len;
    net_circ* circuit;        // the job's network circuit
    uint8_t request_code;     // the current network request code
    uint8_t sequence;         // the job's request sequence
    volatile int* interrupt;  // non-zero while an interrupt is pending (may be null)
    int failure;              // the driver's answer of the last failed send or
                              // receive (2: its time-out ran out), else 0
};
extern net_job net_cur;

// ---- "ZVKTCPLA" packets ----------------------------------------------------------
//
//   +0 u16  total length, header included; the next packet starts at the
//           length made even
//   +2 u8   letter
//   +3 u8   flags: bit 0 reply wanted
//   +4 u16  job number of the sender
//   +6 u8   sequence (requests)
//   +7 u8   0
//   +8      body; control bodies are option lists {tag, length, value}
//           ended by tag 0

constexpr size_t kPktHeader = 8;
inline size_t net_pkt_step(size_t length) { return (length + 1) & ~size_t(1); }

// The body length of the control packet `letter` (answer 1: the positive
// 'Y' / '\\'): the packet is always 8 + this long.
int net_pkt_len(const net_circ* c, char letter, int answer);
// The text of the installation that 'X' carries (options 0x27, 0x28).
size_t net_install_len();
// Writes the header and body of the control packet into p (room for
// 8 + net_pkt_len bytes) and applies its state changes; returns the bytes
// written, 0 when the letter does not apply to the circuit.
// reason: the byte after the letter in the caller's text (a refusal's
// reason when none is pending).
size_t net_ctl_build(net_circ* c, char letter, int answer, uint8_t* p, uint8_t reason = 0);
// Builds and sends a control packet: the reply (null when none came, the
// letter did not apply or no room could be reserved).
const uint8_t* net_ctl_packet(net_circ* c, char letter, int answer, uint8_t reason = 0);
// The first credit of a circuit, when its limit is still 0.
void net_first_credit(net_circ* c);
// Room for a packet of `length` bytes: flags bit 0 needs send credit,
// bit 1 returns failures, bit 3 no credit wait.  0 when room is made.
int net_reserve(net_circ* c, int length, int flags);
// The sends of the remote requests: the packet at the write pointer of
// `length` bytes is sent; with `reply` the reply is returned (null none).
const uint8_t* net_send(net_circ* c, int length, bool reply);

// The volume groups that an accept offers: keys of defined, mounted,
// local groups; set by the database (tests may replace it).  Returns the
// count written to keys (at most 32); excluded is the circuit's mask.
extern int (*net_offered_groups)(uint32_t excluded, uint16_t* keys);
// Where a reply packet goes ('z', '\\' and odd letters): returns non-zero
// while the dispatcher wants more packets.  Set by the remote requests.
extern int (*net_reply_dispatch)(net_circ* c, const uint8_t* pkt, size_t length);
// The unmount of a group mounted from the peer at teardown (number - 1).
extern void (*net_unmount_hook)(int mount);
// The poll request ('*') of one volume group mounted over the circuit.
extern void (*net_poll_request_hook)(net_circ* c, int group);

// The "ZVKTCPLA" agent's operations.
int zt_reserve(net_circ* c, int length, int flags);
int zt_flush(net_circ* c);
int zt_exchange(net_circ* c);
// parameters: a tcp_conn_desc (base/transport.h).  0 or an error number:
// 17 no record, 18 attach, 19 first packet, 20 buffers, 21 hello, 22 'X',
// the peer's status byte, or the negated failure of the transport's connect.
// A record in *out on entry is used for the circuit (it joins the list of
// TCP circuits); with none the one shared record of the list is.
int zt_connect(const void* parameters, net_circ** out);
// Tears a circuit down, takes it off the list of TCP circuits and frees it.
void zt_circ_free(net_circ* c);
int zt_close(net_circ* c);
int zt_periodic(net_circ* c);
void zt_teardown(net_circ* c);
// With a non-zero flag: the periodic operation of every TCP circuit
// (about once a second).
void net_poll(int flag);
// The hello packet 'T' into p (room for 52 bytes): 18 bytes, and when
// net_ctl's system name is set, option 22 with that name (at most 20
// characters), by which the other system knows this one.  The reply's
// options are applied by zt_hello_reply.
size_t zt_hello(uint8_t* p, uint16_t jobno);
void zt_hello_reply(net_circ* c, const uint8_t* pkt, size_t length);
// Walks the packets of a received buffer: a packet whose length field is
// below 8 or runs past the bytes received ends the walk.  Returns the
// dispatcher's last answer (non-zero: more wanted).
int zt_walk(net_circ* c, const uint8_t* p, size_t n);

// Removes key from the peer keys of every other "OMILLA" circuit.
void net_key_release(net_circ* c, uint16_t key);
// Packs the first three letters of a name: a << 11 | b << 6 | c << 1.
uint16_t net_name_key(const uint8_t* name, size_t len);

// ---- "OMILLA" packets --------------------------------------------------------------
//
//   +0  u32  length of what follows (little-endian)
//   +4  12-byte header: 11, 1, 0, operation code, the two 16-bit values of
//            net_ctl, 16-bit sequence, 16-bit job number
//   +16 body

constexpr size_t kOmHeader = 16;

// Operation codes by the remote request's operation number (0 none).
int om_code(int operation);
// The next sequence number of a circuit (never 0).
uint16_t om_next_sequence(net_circ* c);
// Writes the length word and header; returns kOmHeader.
size_t om_header(uint8_t* p, uint32_t length, int code, uint16_t sequence, uint16_t jobno);
// The reference part of a request body: environment, name, subscripts
// (each already text).  Returns the bytes written, 0 when out is too small.
struct om_ref {
    const char* env;       // "UCI,VOL" or an environment table text
    size_t env_len;
    const char* name;      // the global name without '^'
    size_t name_len;
    const char* const* subs;
    const size_t* sub_lens;
    int nsubs;
};
size_t om_reference(const om_ref& r, uint8_t* out, size_t room);
// The connect request (code 1) into out; returns its length, 0 too small.
size_t om_connect_body(uint16_t buffer_size, const uint8_t* system_name, const char* text1,
                       size_t len1, const char* text2, size_t len2, uint8_t* out, size_t room);

// Reads an "OMILLA" connection-parameter block (n bytes) into c.
int om_connect_params(const uint8_t* p, size_t n, net_circ* c);

struct om_reply {
    int error = 0;          // class * 256 + code of an error reply, else 0
    bool undefined = false;  // (4,1): the value is undefined
    size_t length = 0;      // the value's bytes in out
};
// Decodes the reply to an operation of code `code` (pkt: the whole packet
// with its length word; n: the bytes received).  The value goes to out,
// at most room bytes: a longer value is (5,0).  Every count in the packet
// is checked against n.
om_reply om_decode(int code, const uint8_t* pkt, size_t n, char* out, size_t room);
// Sends the global request `operation` for the reference (SET: with the
// value) over an "OMILLA" circuit, connecting it on first use, and decodes
// the reply into out.  An error reply is raised; an operation without a
// code sends nothing and leaves the reply empty.
int om_request_ref(net_circ* c, int operation, const om_ref& ref, const char* value, size_t vlen,
                   char* out, size_t room, om_reply* reply);

// ---- the network driver table ------------------------------------------------------

// The built-in "TCP/IP" entry: until its first initialisation only its
// init slot is set (tcp_driver_init), which loads the transport library
// and copies its driver record over the entry.
extern net_driver net_tcpip;
// {empty entry, "TCP/IP", null}.
extern net_driver* net_drivers[3];
int tcp_driver_init(net_link* link, net_ctl* ctl);
// The engine's notification entry written into the entry after a
// successful initialisation (the server side sets it).
extern int (*net_drv_notify)(net_link* link, net_circ* c, int event);
// A link record for the driver, zero-filled, byte 103 set to 6.
net_link* net_link_new(net_driver* driver);
// Puts net_control and net_system into the transport's pointer block.
void net_transport_bind();

}  // namespace zvk

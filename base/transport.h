// The network transport: the shared library that does the socket work of
// TCP socket circuits (device 56) and of network circuits, loaded by name
// at first use, and the ten-operation vector through which both reach it.
// The records here are the contract between the program and the library:
// the library is built from transport/ against this header alone.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

struct net_circ;  // database/net/net.h

// The part of a TCP socket circuit that the transport works on; the
// device's circuit record holds it after its own head, next link and
// context (devices/tcpdev.cpp).  Fields in the order of the record.
struct tcp_chan {
    char* input;         // kTcpBufferSize bytes
    char* output;        // kTcpBufferSize bytes; after a connect it starts with
                         // the peer's address as NUL-terminated text
    int32_t status;      // 0, or a negative code of the last failure
    int32_t error;       // 1 after a failure the transport or the device reported
    int32_t socket;      // the transport's socket, -1 when created
    uint16_t flags;      // kTcp* below
    int16_t owner;       // job number of the owning job
    int16_t in_fill;     // bytes in the input buffer
    int16_t in_index;    // next byte to hand out
    uint8_t address[20];  // first word: address kind 1 or 2; the ports lie in it
    // The transport's own: output bytes queued, and the abort request
    // (set by any thread, taken by the operation it ends).
    int16_t out_fill;
    volatile int32_t abort;
};

constexpr int kTcpBufferSize = 1500;

// Circuit flags (tcp_chan::flags).
enum : uint16_t {
    kTcpCrLf = 0x1,        // WRITE ! sends CR LF
    kTcpSendEach = 0x2,    // every WRITE is followed by a send
    kTcpServer = 0x4,      // listening, or accepted from a listening circuit
    kTcpExclusive = 0x8,   // with kTcpServer: writes and a second SOCKET refused
    kTcpSendLine = 0x20,   // WRITE ! ends with a send; WRITE # sends CR FF
    kTcpNoRead = 0x40,     // reads are refused
    kTcpRecord = 0x80,     // records: a 2-byte big-endian length, then the bytes
    kTcpReadState = 0x400 | 0x800 | 0x1000 | 0x2000,  // any of them ends a READ
    kTcpReadTimeout = 0x400,
    kTcpReadError = 0x800,
    kTcpReadAbort = 0x1000,
    kTcpReadEnd = 0x2000,  // no more data will come
    kTcpUrgent = 0x4000,
    kTcpConnected = 0x8000,
};

// Offsets in tcp_chan::address: the address kind (32-bit), the port
// (16-bit, host order), the peer's IPv4 address (4 bytes, network order).
constexpr size_t kTcpAddrKind = 0, kTcpAddrPort = 4, kTcpAddrPeer = 8;

// The connect parameters of a network circuit (transport slot 8).
struct tcp_conn_desc {
    uint16_t port;
    uint32_t address;  // IPv4, network order
    uint32_t more[3];
};

// What the program hands to the library's connect (slot 6) besides the
// circuit, the address and the port: the allocator of a circuit for an
// accepted connection, the "TCP" mnemonic space and the TCP driver vector.
using tcp_circnew_fn = tcp_chan* (*)(void* device, int at_front);

// The library's vector ("tcp_h_vect"): ten slots.
struct tcp_lib_vect {
    int (*open)(tcp_chan* c);                                     // 0: 0 ready
    int (*close)(tcp_chan* c);                                    // 1
    int (*read)(tcp_chan* c, int timeout_s);                      // 2: into the input buffer
    int (*send)(tcp_chan* c);                                     // 3: the output buffer
    int (*abort)(tcp_chan* c);                                    // 4: any thread
    int (*write)(tcp_chan* c, const char* p, int count);          // 5: queue bytes
    tcp_chan* (*connect)(tcp_chan* c, const char* address, int port, tcp_circnew_fn circnew,
                         const void* space, const void* vect);    // 6
    int (*attach)(net_circ* circuit, int socket);                 // 7: non-zero failure
    int (*connect_desc)(const tcp_conn_desc* d, int* word, uint8_t* area, int size);  // 8
    int (*read_n)(int socket, uint8_t* p, int n);                 // 9
};
static_assert(sizeof(tcp_lib_vect) == 10 * sizeof(void*));

// The program's vector: the library's, with slot 6 wrapped so that the
// device's three values follow the library's own arguments.  Before the
// library is loaded slot 0 loads it (raising (4,5) with 56 when that
// fails) and the others are stand-ins (2, 3, 4 do nothing, the others
// return 0).
struct tcp_vect {
    int (*open)(tcp_chan* c);
    int (*close)(tcp_chan* c);
    int (*read)(tcp_chan* c, int timeout_s);
    int (*send)(tcp_chan* c);
    int (*abort)(tcp_chan* c);
    int (*write)(tcp_chan* c, const char* p, int count);
    tcp_chan* (*connect)(tcp_chan* c, const char* address, int port);
    int (*attach)(net_circ* circuit, int socket);
    int (*connect_desc)(const tcp_conn_desc* d, int* word, uint8_t* area, int size);
    int (*read_n)(int socket, uint8_t* p, int n);
};
extern tcp_vect tcp_ops;

// The pointer block whose address the library's "ZvkPtrs" receives.
struct zvk_ptrs {
    uint8_t* system_area;  // first byte: bit 4 the deferred-write mode
    void* net_ctl;         // the network control block (database/net/net.h)
    void (*wake)();        // ends a wait of the engine thread; any thread
    // Runs the program's pump while the engine thread waits for the socket
    // fd (events: 1 readable, 2 writable) at most timeout_ms; returns 1
    // when the job has an interrupt pending (the wait must end), else 0.
    int (*wait)(int fd, int events, int timeout_ms);
};
extern zvk_ptrs tcp_ptrs;

// The library's file name, the exports it must have, and the text both
// the program and the library carry as their product version.
inline constexpr char kTransportFile[] = "libzvktcp2.so";
inline constexpr char kTransportVersionExport[] = "ZvkProductVersion";
inline constexpr char kProductVersion[] = "2.0.1";
// The version the program compares with the library's (tests change it;
// null restores kProductVersion).
void tcp_set_program_version(const char* version);
// The setting that names the library's path (a string value), taking
// precedence over the folder of the program.
inline constexpr char kTransportSettingKey[] = "Network";
inline constexpr char kTransportSettingName[] = "TransportLibrary";

// 1 when the library is bound (at once if it already was), 0 when not: a
// load failure or a version mismatch shows one alert and is remembered; a
// missing export shows an alert and is tried again at the next use.
int tcp_load_transport();
// The library's 64-byte network driver record ("dtcpdrv"), null before
// the library is bound.
const void* tcp_driver_record();
// Where the library is looked for: an explicit path (tests); empty: the
// setting, else beside the program.
void tcp_set_library_path(const char* path);
// The device's values that the wrapped connect passes on.
void tcp_set_device(tcp_circnew_fn circnew, const void* space, const void* vect);
// Forgets the library and the latch (tests): the stand-ins are back.
void tcp_transport_reset();

}  // namespace zvk

// The network packet fuzz: random and damaged circuit packets, request and
// reply records, fed in process to every decoder of database/net, the
// packet assembly of the serving and requesting sides, and the transport
// library's whole-packet receive.  Each decoder runs on a copy that ends at
// an unmapped page, so a read past the packet faults in any build.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/rng.h"

namespace zvk::fuzz {

using Bytes = std::vector<uint8_t>;

// What a case was built from; every decoder sees every case, the kind only
// steers the generator (and names the case in reports).
enum class PacketKind {
    control,      // a "ZVKTCPLA" control packet with its option list
    request,      // a global request between systems
    reply,        // the reply to one
    routine,      // a routine-lines request
    omilla,       // an "OMILLA" reply of one operation code
    params,       // an "OMILLA" connection-parameter block
    stream,       // several packets back to back, as read from a circuit
};

struct PacketCase {
    PacketKind kind = PacketKind::control;
    int code = 0;               // the "OMILLA" operation decoded
    size_t room = 0;            // the reply area given to the decoders
    Bytes bytes;
    std::vector<size_t> chunks;  // how the stream arrives (sizes, summed to bytes.size())
};

class PacketGen {
  public:
    explicit PacketGen(uint64_t seed) : r_(seed) {}
    PacketCase make();

  private:
    Bytes control();
    Bytes request();
    Bytes reply();
    Bytes routine();
    Bytes omilla(int code);
    Bytes params();
    Bytes one(PacketKind k, int code);
    void damage(Bytes& b, bool omilla_length);
    Rng r_;
};

// The transport library to feed through a socket pair (its "dtcpdrv"
// receive); without one that part is left out.  False when it cannot be
// loaded.
bool packet_transport(const std::string& path);

// Runs the case through the decoders: "" when every check held, else what
// went wrong.  A read or write out of bounds ends the process (a fault, or
// a sanitizer report under the sanitizer build).
std::string feed_packet(const PacketCase& c);

// The case as text, for a report: kind, code, room, chunks, hex bytes.
std::string packet_text(const PacketCase& c);

}  // namespace zvk::fuzz

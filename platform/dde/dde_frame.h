// The wire form of the data exchange between programs: every message is
// one frame, a 32-bit little-endian length and a body of that many bytes:
//   kind (8 bits), flags (8 bits), transaction id (32 bits),
//   then three texts, each a 32-bit length and its bytes: the first name
//   (a topic or an item), the second name, the data.
// A body longer than kMaxBody, shorter than its fixed part, whose texts do
// not fill it exactly or whose kind is unknown is garbage: the connection
// that sent it is closed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zvk::dde {

enum FrameKind : std::uint8_t {
    kConnect = 1,     // client: a = topic, b = the client's own service name
    kConnectAck = 2,  // server: flags kOk when the topic is served
    kListTopics = 3,  // client: the topics a service serves (no conversation)
    kTopicList = 4,   // server: a = its service name, data = topics joined by tabs
    kRequest = 5,     // client: a = item
    kPoke = 6,        // client: a = item, data
    kExecute = 7,     // client: data = the command
    kAdviseStart = 8, // client: a = item, flags kHot for a hot loop
    kAdviseStop = 9,  // client: a = item
    kResult = 10,     // server: the answer to the transaction with this id
    kAdviseData = 11, // server: a = item; data when kHasData
    kDisconnect = 12, // either side: the conversation ends
};

// Flags.
constexpr std::uint8_t kOk = 1;       // kConnectAck, kResult: accepted / done
constexpr std::uint8_t kHasData = 2;  // kResult, kAdviseData: data follows
constexpr std::uint8_t kHot = 4;      // kAdviseStart: the data comes with each change
constexpr std::uint8_t kBusy = 8;     // kResult: refused because the server was busy

constexpr std::uint32_t kMaxBody = 1u << 20;
constexpr std::size_t kFixedBody = 1 + 1 + 4 + 3 * 4;

struct Frame {
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    std::uint32_t id = 0;
    std::string a, b, data;
};

// Appends the frame's bytes to out; false when it would be too long.
bool EncodeFrame(const Frame& f, std::string& out);

enum class Decode { kFrame, kNeedMore, kGarbage };
// Takes one frame from the front of `in`: kFrame removes its bytes and
// fills *f; kNeedMore leaves `in` as it was.
Decode DecodeFrame(std::string& in, Frame* f);

bool KnownKind(std::uint8_t kind);

}  // namespace zvk::dde

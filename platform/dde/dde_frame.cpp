// Frames of the data exchange as bytes.
#include "platform/dde/dde_frame.h"

namespace zvk::dde {

namespace {

// Shifting fixes the byte order whatever the host's: 0x0102 becomes 02 01 00 00.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller must make sure that four bytes exist at this position. The unsigned cast keeps a byte
// such as 0x80 from spreading its sign into the higher bits.
std::uint32_t get32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

}  // namespace

// The range test relies on the kinds being numbered without gaps.
bool KnownKind(std::uint8_t kind) { return kind >= kConnect && kind <= kDisconnect; }

bool EncodeFrame(const Frame& f, std::string& out) {
    const std::size_t body = kFixedBody + f.a.size() + f.b.size() + f.data.size();
    // Refused before anything is appended, so out stays unchanged.
    if (body > kMaxBody) return false;
    put32(out, static_cast<std::uint32_t>(body));
    out.push_back(static_cast<char>(f.kind));
    out.push_back(static_cast<char>(f.flags));
    put32(out, f.id);
    for (const std::string* s : {&f.a, &f.b, &f.data}) {
        put32(out, static_cast<std::uint32_t>(s->size()));
        out += *s;
    }
    return true;
}

Decode DecodeFrame(std::string& in, Frame* f) {
    if (in.size() < 4) return Decode::kNeedMore;
    const std::uint32_t body = get32(in, 0);
    // Judged from the length alone, so an oversized body is never waited for.
    if (body < kFixedBody || body > kMaxBody) return Decode::kGarbage;
    // The kind is known as soon as it arrives: garbage need not be waited for.
    if (in.size() >= 5 && !KnownKind(static_cast<std::uint8_t>(in[4]))) return Decode::kGarbage;
    if (in.size() < 4 + std::size_t(body)) return Decode::kNeedMore;
    std::size_t at = 4;
    Frame out;
    out.kind = static_cast<std::uint8_t>(in[at++]);
    out.flags = static_cast<std::uint8_t>(in[at++]);
    out.id = get32(in, at);
    at += 4;
    const std::size_t end = 4 + std::size_t(body);
    for (std::string* s : {&out.a, &out.b, &out.data}) {
        // at never passes end, so the unsigned subtraction cannot wrap.
        if (end - at < 4) return Decode::kGarbage;
        const std::uint32_t len = get32(in, at);
        at += 4;
        if (len > end - at) return Decode::kGarbage;
        s->assign(in, at, len);
        at += len;
    }
    // Texts that end early are refused: a body of 20 with three empty texts leaves 2 bytes over.
    if (at != end) return Decode::kGarbage;
    // Bytes of a following frame stay in front for the next call.
    in.erase(0, end);
    *f = std::move(out);
    return Decode::kFrame;
}

}  // namespace zvk::dde

// Sparse-array strings and their wire streams.
#include "client/command/sparse_stream.h"

#include <cstring>

#include "platform/host_codepage.h"

namespace zvk::command {

namespace {

// Turns a sparse string into wire bytes, and builds such a string from the pieces of a stream.
// Reading walks the units with UnitReader, which checks every length before it copies, and each
// step appends to the stream the bytes it has just consumed. SparseBuilder only appends: after the
// head, its caller supplies lengths, tags, data and the closing zeros in stream order.
constexpr char16_t kMarker = 0xF0F0;
constexpr std::u16string_view kTag = u"SPARSE";
constexpr size_t kHeadUnits = 7;
constexpr uint32_t kNoValue = 0xFFFFFFFFu;

// Reads the string's units with every length checked against what is left.
struct UnitReader {
    std::u16string_view u;
    size_t pos = kHeadUnits;
    // The subtraction cannot wrap: is_sparse_units ensures at least 11 units before reading starts
    // at unit 7, and each step checks what is left before moving pos.
    size_t left() const { return u.size() - pos; }
    // Four raw bytes (two units) appended to out; their value in *v.
    bool word(std::string* out, uint32_t* v) {
        if (left() < 2) return false;
        unsigned char b[4];
        std::memcpy(b, u.data() + pos, 4);
        pos += 2;
        out->append(reinterpret_cast<const char*>(b), 4);
        *v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        return true;
    }
    bool tag(std::string* out, uint16_t* v) {
        if (left() < 1) return false;
        unsigned char b[2];
        std::memcpy(b, u.data() + pos, 2);
        pos += 1;
        out->append(reinterpret_cast<const char*>(b), 2);
        *v = uint16_t(b[0] << 8 | b[1]);
        return true;
    }
    bool data(std::string* out, uint32_t n) {
        // Comparing n with the rest, not adding it to pos, keeps a huge length from wrapping
        // round.
        if (n > left()) return false;
        for (size_t i = 0; i < n; ++i) out->push_back(char(host_ansi_byte(u[pos + i])));
        pos += n;
        return true;
    }
};

}  // namespace

bool is_sparse_units(std::u16string_view units) {
    return units.size() > 10 && units[0] == kMarker && units.substr(1, 6) == kTag;
}

bool sparse_units_to_stream(std::u16string_view units, std::string* stream) {
    stream->clear();
    if (!is_sparse_units(units)) return false;
    UnitReader r{units};
    uint32_t head = 0;
    if (!r.word(stream, &head)) return false;
    if (head != kNoValue && !r.data(stream, head)) return false;
    for (;;) {
        uint32_t a = 0, b = 0;
        uint16_t tag = 0;
        if (!r.word(stream, &a) || !r.tag(stream, &tag)) return false;
        // Both must be zero to end the stream; a zero length with another tag is a record whose
        // first data is empty. Units after the end are ignored.
        if (a == 0 && tag == 0) return true;
        if (!r.data(stream, a) || !r.word(stream, &b) || !r.data(stream, b)) return false;
    }
}

SparseBuilder::SparseBuilder() {
    units_.push_back(kMarker);
    units_.append(kTag);
}

// length(5) stores the bytes 00 00 00 05; copied unchanged into units, they are read back as 5 by
// word() whatever the host's byte order.
void SparseBuilder::length(uint32_t word) {
    unsigned char b[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    char16_t u[2];
    std::memcpy(u, b, 4);
    units_.append(u, 2);
}

void SparseBuilder::tag(const char bytes[2]) {
    char16_t u;
    std::memcpy(&u, bytes, 2);
    units_.push_back(u);
}

void SparseBuilder::data(std::string_view bytes) {
    for (char c : bytes) units_.push_back(host_ansi_char(uint8_t(c)));
}

void SparseBuilder::data(std::u16string_view units) { units_.append(units); }

}  // namespace zvk::command

// Reading the earlier generation's property set and taking it over.
#include "controls/report/report_convert.h"

#include <vector>

#include "platform/host_codepage.h"

namespace zvk::ctl::report {

using namespace zvk::com;

namespace {

// Decodes a serialised property set from a stream into arrays indexed by the rows of kConvertRows,
// then copies what was found into a report state. In turns the stream's reads into exact-length
// ones and puts little-endian numbers together; read_conversion drives it, seeking to a listed
// property and back to the list. The dictionary has to be met first, because later properties are
// matched by the ids it assigns. ConvertValues carries the result to apply_conversion, its found
// flags telling a value that was read from a default one.
class In {
  public:
    explicit In(Stream* s) : s_(s) {}
    HRESULT bytes(void* buf, uint32_t n) {
        uint32_t got = 0;
        if (HRESULT h = s_->read(buf, n, &got); failed(h)) return h;
        // A read that succeeds but delivers fewer bytes than asked becomes a failure, so S_OK
        // means the whole buffer is filled.
        return got == n ? S_OK : STG_E_READFAULT;
    }
    HRESULT u32(uint32_t* v) {
        // Built from single bytes, the value does not depend on the host's byte order: 1C 00 00 00
        // gives 28.
        uint8_t b[4];
        if (HRESULT h = bytes(b, 4); failed(h)) return h;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return S_OK;
    }
    // n bytes of text, read as they come (a length the stream does not
    // back fails when the stream ends, before anything big is allocated).
    HRESULT text(uint32_t n, std::string* out) {
        out->clear();
        char chunk[4096];
        while (n > 0) {
            const uint32_t k = n < sizeof chunk ? n : uint32_t(sizeof chunk);
            if (HRESULT h = bytes(chunk, k); failed(h)) return h;
            out->append(chunk, k);
            n -= k;
        }
        // The text ends at its zero.
        const size_t z = out->find('\0');
        if (z != std::string::npos) out->resize(z);
        return S_OK;
    }
    HRESULT seek_set(uint64_t at) {
        uint64_t pos = 0;
        return s_->seek(int64_t(at), 0, &pos);
    }
    HRESULT tell(uint64_t* at) { return s_->seek(0, 1, at); }

  private:
    Stream* s_;
};

#define ZVK_TRY(x)                           \
    do {                                     \
        if (HRESULT h_ = (x); failed(h_)) return h_; \
    } while (0)

}  // namespace

HRESULT read_conversion(Stream* s, ConvertValues* out) {
    if (!s || !out) return E_POINTER;
    In in(s);
    uint8_t header[28];
    ZVK_TRY(in.bytes(header, sizeof header));
    if ((header[0] | header[1] << 8) != 0xFFFE) return E_UNEXPECTED;
    const uint32_t sections = uint32_t(header[24]) | uint32_t(header[25]) << 8 | uint32_t(header[26]) << 16 |
                              uint32_t(header[27]) << 24;
    // One section gives 28 + 20 = 48. Widening to 64 bits before the multiplication keeps a large
    // count from wrapping.
    ZVK_TRY(in.seek_set(28 + uint64_t(sections) * 20));
    uint32_t size = 0, count = 0;
    ZVK_TRY(in.u32(&size));
    ZVK_TRY(in.u32(&count));
    uint64_t start = 0;
    ZVK_TRY(in.tell(&start));
    // The size and count just read took 8 bytes, so this steps back to the section's start, the
    // base of the property offsets.
    start -= 8;
    std::array<uint32_t, kConvertCount> ids{};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, offset = 0;
        ZVK_TRY(in.u32(&id));
        ZVK_TRY(in.u32(&offset));
        // Reading a value moves the stream away from the list; the seek that ends the loop body
        // returns here for the next entry.
        uint64_t back = 0;
        ZVK_TRY(in.tell(&back));
        if (id == 0) {
            ZVK_TRY(in.seek_set(start + offset));
            // A dictionary starts the matching afresh: ids and found flags from an earlier one are
            // dropped.
            ids.fill(0);
            out->found.fill(false);
            uint32_t entries = 0;
            ZVK_TRY(in.u32(&entries));
            for (uint32_t e = 0; e < entries; ++e) {
                uint32_t eid = 0, len = 0;
                std::string name;
                ZVK_TRY(in.u32(&eid));
                ZVK_TRY(in.u32(&len));
                ZVK_TRY(in.text(len, &name));
                // An id of 0 marks a row still free, so the first entry with a row's name keeps it
                // and a repeated name changes nothing.
                for (size_t r = 0; r < kConvertCount; ++r)
                    if (ids[r] == 0 && host_equal_any_case(name, kConvertRows[r].name)) {
                        ids[r] = eid;
                        break;
                    }
            }
        } else {
            size_t row = kConvertCount;
            for (size_t r = 0; r < kConvertCount; ++r)
                if (ids[r] == id) {
                    row = r;
                    break;
                }
            if (row < kConvertCount) {
                // The 4 bytes skipped are the type word; the row's number flag decides how the
                // value is read.
                ZVK_TRY(in.seek_set(start + offset + 4));
                if (kConvertRows[row].number) {
                    uint8_t b[4];
                    ZVK_TRY(in.bytes(b, 4));
                    // The low 16 bits are taken as signed, so FF FF becomes -1.
                    out->number[row] = int16_t(b[0] | b[1] << 8);
                } else {
                    uint32_t n = 0;
                    ZVK_TRY(in.u32(&n));
                    ZVK_TRY(in.text(n, &out->text[row]));
                }
                out->found[row] = true;
            }
        }
        ZVK_TRY(in.seek_set(back));
    }
    return S_OK;
}

void apply_conversion(ReportState& s, const ConvertValues& v) {
    // Maps a value outside the property's list to its fallback: a collation of 5 becomes 2, a file
    // type of 14 becomes 0.
    auto checked = [](uint16_t prop, int32_t x) -> int32_t {
        switch (prop) {
        case pPrinterCollation: return x >= 0 && x <= 2 ? x : 2;
        case pPrintFileType:
            return (x >= 0 && x <= 13) || x == 15 || x == 17 || (x >= 19 && x <= 24) ? x : 0;
        case pDestination: return (x >= 0 && x <= 3) || x == 6 ? x : 0;
        case pReportSource: return x == 0 || x == 1 || x == 3 ? x : 0;
        case pWindowBorderStyle: return x >= 0 && x <= 3 ? x : 2;
        case pWindowState: return x >= 0 && x <= 2 ? x : 0;
        default: return x;
        }
    };
    for (size_t r = 0; r < kConvertCount; ++r) {
        const uint16_t p = kConvertRows[r].prop;
        // A row the set did not supply leaves the state's present value in place.
        if (!v.found[r] || p == kPropCount) continue;
        if (kConvertRows[r].number)
            s.num[p] = kProps[p].type == PropType::ENUM ? checked(p, v.number[r]) : v.number[r];
        else
            s.text[p] = host_ansi_to_utf8(v.text[r]);  // the set's texts are ANSI; ours UTF-8
    }
}

}  // namespace zvk::ctl::report

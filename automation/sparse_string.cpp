// Encoder and decoder of the sparse-array string.
#include "automation/sparse_string.h"

#include <algorithm>
#include <cstring>

#include "automation/mval_variant.h"

namespace zvk {

namespace {

constexpr char16_t kMarker = 0xF0F0;
constexpr char16_t kTag[] = u"SPARSE";
// Tells a top node without a value apart from one holding an empty string, which is written with
// length 0.
constexpr uint32_t kNoValue = 0xFFFFFFFFu;
// The marker unit plus the six tag units; decoding starts reading right after them.
constexpr size_t kHeadUnits = 7;

// Integers lie as big-endian bytes in the unit array, whatever the host's
// order of the bytes of one unit.
void put32(std::u16string* out, uint32_t v) {
    // Going through a byte array keeps the layout fixed: the value 1 is stored as bytes 00 00 00
    // 01, which a little-endian host sees as the units 0x0000 and 0x0100.
    unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    char16_t u[2];
    std::memcpy(u, b, 4);
    out->append(u, 2);
}

void put16(std::u16string* out, uint16_t v) {
    unsigned char b[2] = {uint8_t(v >> 8), uint8_t(v)};
    char16_t u;
    std::memcpy(&u, b, 2);
    out->push_back(u);
}

// The length written is the byte count, so it matches the units appended only because the
// conversion yields one unit per byte.
void put_text(std::u16string* out, std::string_view bytes) {
    put32(out, uint32_t(bytes.size()));
    out->append(ansi_to_units(bytes));
}

// Reader over the units with every length checked against what is left.
struct Reader {
    std::u16string_view u;
    // Never exceeds u.size(), since each read checks left() before advancing; the subtraction in
    // left() therefore cannot wrap.
    size_t pos = 0;
    size_t left() const { return u.size() - pos; }
    bool get32(uint32_t* v) {
        if (left() < 2) return false;
        unsigned char b[4];
        std::memcpy(b, u.data() + pos, 4);
        *v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        pos += 2;
        return true;
    }
    bool get16(uint16_t* v) {
        if (left() < 1) return false;
        unsigned char b[2];
        std::memcpy(b, u.data() + pos, 2);
        *v = uint16_t(b[0] << 8 | b[1]);
        pos += 1;
        return true;
    }
    bool text(uint32_t n, std::string* out) {
        // Comparing n with what is left, rather than pos + n with the size, leaves no sum that a
        // huge length could overflow.
        if (n > left()) return false;
        *out = units_to_ansi(u.substr(pos, n));
        pos += n;
        return true;
    }
};

}  // namespace

bool is_sparse_string(std::u16string_view units) {
    // Head (7), top length (2) and a bare zero length (2) make 11 units, the shortest string the
    // decoder can accept. The size test comes first because it also protects units[0].
    return units.size() > 10 && units[0] == kMarker && units.substr(1, 6) == kTag;
}

std::string sparse_sub_text(const std::vector<SparseSub>& subs) {
    std::string t;
    for (const SparseSub& s : subs) {
        // Each subscript adds at least one character, an empty string giving two quotes, so t is
        // empty only before the first. The integer 1 and the string a"b give 1,"a""b".
        if (!t.empty()) t += ',';
        if (s.is_int) {
            t += std::to_string(s.num);
            continue;
        }
        t += '"';
        for (char c : s.text) {
            if (c == '"') t += '"';
            t += c;
        }
        t += '"';
    }
    return t;
}

bool sparse_split_subs(std::string_view text, std::vector<SparseSub>* out) {
    out->clear();
    size_t k = 0;
    while (true) {
        SparseSub s;
        if (k < text.size() && text[k] == '"') {
            ++k;
            while (true) {
                if (k >= text.size()) return false;   // quote not closed
                if (text[k] == '"') {
                    if (k + 1 < text.size() && text[k + 1] == '"') {
                        s.text += '"';
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                s.text += text[k++];
            }
        } else {
            // Without a further comma find returns npos, which min turns into the end of the text.
            // For an empty text this leaves no digits, and the split fails.
            size_t end = std::min(text.find(',', k), text.size());
            std::string_view d = text.substr(k, end - k);
            bool neg = !d.empty() && d[0] == '-';
            std::string_view digits = d.substr(neg ? 1 : 0);
            // Canonic integers only: digits, no leading zero, no "-0".
            if (digits.empty() || digits.size() > 10) return false;
            if (digits.size() > 1 && digits[0] == '0') return false;
            if (neg && digits == "0") return false;
            // Ten digits fit easily in 64 bits, so the range is checked only after the sign is
            // applied; that lets -2147483648 through while 2147483648 is refused.
            int64_t v = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') return false;
                v = v * 10 + (c - '0');
            }
            if (neg) v = -v;
            if (v < INT32_MIN || v > INT32_MAX) return false;
            s.is_int = true;
            s.num = int32_t(v);
            k = end;
        }
        out->push_back(std::move(s));
        if (k == text.size()) return true;
        if (text[k] != ',') return false;   // text after a closing quote
        ++k;
        if (k == text.size()) return false; // a trailing comma
    }
}

bool sparse_encode(const SparseTree& tree, std::u16string* result) {
    // Built apart from the result, so that a node without subscripts leaves the caller's string
    // unchanged.
    std::u16string out;
    out.push_back(kMarker);
    out.append(kTag, 6);
    if (tree.has_top)
        put_text(&out, tree.top);
    else
        put32(&out, kNoValue);
    std::string prev;
    for (const SparseNode& n : tree.nodes) {
        if (n.subs.empty()) return false;
        std::string t = sparse_sub_text(n.subs);
        size_t p = 0;
        // The shared count travels in 16 bits, so a longer common prefix is cut at 0xFFFF and the
        // rest is sent again.
        size_t most = std::min({prev.size(), t.size(), size_t(0xFFFF)});
        while (p < most && prev[p] == t[p]) ++p;
        // A node has a subscript, so its text is never empty; should two
        // nodes share a text, one unit is still sent so that N is never 0,
        // which would read as the end.
        if (p == t.size()) --p;
        // After 1,2 the text 1,25 shares 3 units and sends N = 1, P = 3 and "5". The step back
        // above also serves a text that begins the previous one: after 12, the text 1 goes out
        // whole with P = 0.
        put32(&out, uint32_t(t.size() - p));
        put16(&out, uint16_t(p));
        out.append(ansi_to_units(std::string_view(t).substr(p)));
        put_text(&out, n.value);
        prev = std::move(t);
    }
    put32(&out, 0);
    put16(&out, 0);
    *result = std::move(out);
    return true;
}

bool sparse_decode(std::u16string_view units, SparseTree* out) {
    *out = SparseTree{};
    if (!is_sparse_string(units)) return false;
    Reader r{units, kHeadUnits};
    uint32_t len;
    if (!r.get32(&len)) return false;
    if (len != kNoValue) {
        if (!r.text(len, &out->top)) return false;
        out->has_top = true;
    }
    std::string prev;
    while (true) {
        uint32_t n;
        if (!r.get32(&n)) return false;   // no end
        // Neither the zero tag nor any units after it are looked at.
        if (n == 0) return true;
        uint16_t p;
        std::string added;
        SparseNode node;
        // The test of p must precede the substr below. For the first node prev is empty, so only P
        // = 0 passes.
        if (!r.get16(&p) || p > prev.size() || !r.text(n, &added)) return false;
        // The prefix may end inside a number or a quoted string, so the whole text is rebuilt
        // before it is split.
        std::string t = prev.substr(0, p) + added;
        if (!sparse_split_subs(t, &node.subs)) return false;
        if (!r.get32(&len) || !r.text(len, &node.value)) return false;
        // Reached only once subscripts and value are both read, so a fault never leaves a
        // half-filled node in the tree.
        out->nodes.push_back(std::move(node));
        prev = std::move(t);
    }
}

}  // namespace zvk

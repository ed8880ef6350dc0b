// Block layout helpers, the key encoding and node walking.
#include "database/block.h"

#include <cstdio>
#include <cstring>

namespace zvk {

// The zero fill also leaves the used count at 0, so a NodeWalk over the new block ends at once
// without finding a node.
void blk_init(uint8_t* b, uint8_t type, uint8_t flags, int32_t own) {
    std::memset(b, 0, kBlkSize);
    b[kTrType] = type;
    b[kTrFlags] = flags;
    blk_set_own(b, own);
    blk_touched(b);
}

// ---- key encoding ------------------------------------------------------------

namespace {
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Accepts only the one spelling a number may have as a key, so equal numbers cannot become
// different keys. "100", "-7" and ".5" pass; "007", "-0", "0.5", "1." and "1.50" do not, nor does
// a lone "-", which has no digit. A text refused here can still be stored with key_put_string.
bool key_canonic(const char* p, size_t n) {
    if (n == 0 || n > 126) return false;
    if (n == 1 && p[0] == '0') return true;
    size_t i = p[0] == '-' ? 1 : 0;
    if (i < n && p[i] == '0') return false;  // leading zero, "-0", "0.5"
    size_t digits = 0;
    while (i < n && is_digit(p[i])) ++i, ++digits;
    if (i < n) {
        if (p[i] != '.') return false;
        ++i;
        size_t frac = 0;
        while (i < n && is_digit(p[i])) ++i, ++frac;
        if (i != n || frac == 0 || p[n - 1] == '0') return false;
        digits += frac;
    }
    return digits > 0;
}

// Builds bytes that sort in numeric order under a plain byte comparison. The first byte carries
// the sign and the count k of integer digits, so the decimal point is dropped: "12.5" becomes
// kKeyPosBase + 2, '1', '2', '5', 0 and returns 5. The text must already be canonic, since nothing
// is checked here, and dst needs n + 2 bytes.
int key_put_number(uint8_t* dst, const char* p, size_t n) {
    if (n == 1 && p[0] == '0') {
        dst[0] = kKeyZero;
        dst[1] = 0;
        return 2;
    }
    bool neg = p[0] == '-';
    size_t i = neg ? 1 : 0;
    int k = 0;
    while (i + size_t(k) < n && p[i + size_t(k)] != '.') ++k;
    int o = 1;
    if (!neg) {
        dst[0] = uint8_t(kKeyPosBase + k);
        for (; i < n; ++i)
            if (p[i] != '.') dst[o++] = uint8_t(p[i]);
    } else {
        // More integer digits mean a smaller negative number, hence the subtraction. Each digit is
        // mirrored by 0x69 - c, which turns '0' into '9' and '9' into '0', so larger digits sort
        // first.
        dst[0] = uint8_t(kKeyNegBase - k);
        for (; i < n; ++i)
            if (p[i] != '.') dst[o++] = uint8_t(0x69 - p[i]);
        // The 0xff makes a negative number sort after its longer extensions: -1.5 gives 0x38,
        // 0x34, 0xff and -1 gives 0x38, 0xff, so -1.5 comes first as it must.
        dst[o++] = 0xff;
    }
    dst[o++] = 0;
    return o;
}

// The empty string is a lone 0 byte and so sorts before every other subscript. A text holding a 0
// byte is refused with -1, because that byte ends a subscript and the rest would be read as the
// next one. Otherwise dst needs n + 2 bytes.
int key_put_string(uint8_t* dst, const char* p, size_t n) {
    if (n == 0) {
        dst[0] = 0;
        return 1;
    }
    if (std::memchr(p, 0, n)) return -1;
    dst[0] = kKeyString;
    std::memcpy(dst + 1, p, n);
    dst[n + 1] = 0;
    return int(n) + 2;
}

// Stores the text with no type byte, so it can be read back only with raw set in key_get_sub;
// nothing in the bytes tells the two forms apart.
int key_put_raw(uint8_t* dst, const char* p, size_t n) {
    if (n && std::memchr(p, 0, n)) return -1;
    std::memcpy(dst, p, n);
    dst[n] = 0;
    return int(n) + 1;
}

namespace {
// Canonic integer field for a digit string: 16 when it fits 32 bits.
uint8_t number_flags(const char* digits, int n, bool neg, bool frac) {
    if (frac || n > 10) return MF_CANON_NUM;
    if (n < 10) return MF_CANON_INT;
    // Both sides have ten digits, so comparing them as text is comparing them as numbers. The
    // negative range reaches one further: 2147483648 is an integer with a minus sign and not
    // without.
    int c = std::memcmp(digits, neg ? "2147483648" : "2147483647", 10);
    return c <= 0 ? MF_CANON_INT : MF_CANON_NUM;
}
}  // namespace

// The key must be one name and its closing 0, with at least one character before it. '%' is
// allowed only in first place and digits only after it.
bool gname_key_valid(const uint8_t* key, int klen) {
    if (klen < 2 || key[klen - 1] != 0) return false;
    for (int i = 0; i < klen - 1; ++i) {
        uint8_t c = key[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!(letter || (i == 0 ? c == '%' : c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Decodes the subscripts one after another just to see that each is well formed and that the last
// ends exactly within klen. With from equal to klen there are no subscripts and the key passes.
bool key_subs_valid(const uint8_t* key, int from, int klen, bool raw) {
    char text[264];  // key_get_sub writes up to 256 bytes
    uint16_t len;
    uint8_t flags;
    for (int off = from; off < klen;) {
        int n = key_get_sub(key + off, key + klen, raw, text, &len, &flags);
        if (n == 0) return false;
        off += n;
    }
    return true;
}

// Decodes one subscript and returns the bytes it takes up including its closing 0, so callers step
// by the result; 0 means damaged or cut off. The flags stay 0 for strings and are set for numbers,
// which is how key_text decides on quotes.
int key_get_sub(const uint8_t* k, const uint8_t* end, bool raw, char* out, uint16_t* len,
                uint8_t* flags) {
    const uint8_t* q = k;
    *flags = 0;
    *len = 0;
    if (q >= end) return 0;
    // A text runs to its 0x00 (at most kMaxKey of its bytes are kept).
    auto text = [&](const uint8_t* from) {
        const void* z = std::memchr(from, 0, size_t(end - from));
        if (!z) return 0;
        const uint8_t* stop = static_cast<const uint8_t*>(z);
        size_t n = size_t(stop - from);
        // Only the copy is cut short. The returned length still covers the whole text, so the
        // caller lands on the next subscript.
        if (n > size_t(kMaxKey)) n = size_t(kMaxKey);
        std::memcpy(out, from, n);
        *len = uint16_t(n);
        return int(stop - k) + 1;
    };
    if (raw) return text(q);
    uint8_t m = *q++;
    int n = 0;
    if (m == 0) return 1;  // empty string
    if (m == kKeyString) return q < end ? text(q) : 0;
    if (m == kKeyZero) {
        if (q >= end || *q) return 0;
        out[0] = '0';
        *len = 1;
        *flags = MF_CANON_INT;
        return 2;
    }
    bool neg = m < kKeyZero;
    // Undoes the first byte of key_put_number: the distance from the base is the number of digits
    // before the decimal point.
    int intdig = neg ? kKeyNegBase - m : m - kKeyPosBase;
    if (neg) out[n++] = '-';
    int start = n;
    int digits = 0;
    uint8_t stop = neg ? 0xff : 0x00;
    while (q < end && *q != stop) {
        uint8_t c = neg ? uint8_t(0x69 - *q) : *q;
        if (c < '0' || c > '9' || n >= 250) return 0;
        // The point is written only when a further digit follows, so whole numbers get none. With
        // intdig 2 the digits 125 become "12.5"; with intdig 0 a 5 becomes ".5".
        if (digits == intdig) out[n++] = '.';
        out[n++] = char(c);
        ++digits, ++q;
    }
    // A number that ran into the end of the key, or has fewer digits than its first byte
    // announces, is damaged.
    if (q >= end || digits < intdig) return 0;
    if (neg) {
        ++q;  // the 0xff
        if (q >= end || *q) return 0;
    }
    *len = uint16_t(n);
    *flags = number_flags(out + start, digits, neg, digits > intdig);
    return int(q - k) + 1;
}

// Shows a key as name(sub,sub): numbers bare, strings quoted with inner quotes doubled. A key that
// ends with its name gets no parentheses, and a subscript that cannot be decoded ends the list,
// since the start of the next one is then unknown.
std::string key_text(const uint8_t* key, int len, bool raw) {
    std::string s;
    int i = 0;
    while (i < len && key[i]) s += char(key[i++]);
    if (i >= len) return s;
    ++i;
    if (i >= len) return s;
    s += '(';
    bool first = true;
    while (i < len) {
        char buf[kMaxKey + 1];
        uint16_t n;
        uint8_t f;
        int used = key_get_sub(key + i, key + len, raw, buf, &n, &f);
        if (!first) s += ',';
        first = false;
        if (!used) {
            s += "<damaged>";
            break;
        }
        if (f) {
            s.append(buf, n);
        } else {
            s += '"';
            for (int j = 0; j < n; ++j) {
                if (buf[j] == '"') s += '"';
                s += buf[j];
            }
            s += '"';
        }
        i += used;
    }
    s += ')';
    return s;
}

// ---- node walking ------------------------------------------------------------

bool NodeWalk::step() {
    int at = next;
    // Fewer than two bytes left ends the walk without setting bad; a caller that cares about stray
    // bytes must compare next with the used count, as zbc_pack does.
    if (at + 2 > used) return false;
    int p = at == 0 ? 0 : img[at];
    int s = img[at + 1];
    // A prefix longer than the previous key would claim bytes that were never read.
    if (p > klen || p + s > kMaxKey || at + 2 + s > used) {
        bad = true;
        return false;
    }
    std::memcpy(key + p, img + at + 2, size_t(s));
    int vp = at + 2 + s;
    int vs = vp < used ? blk_value_size(img, img + vp) : -1;
    if (vs < 0 || vp + vs > used) {
        bad = true;
        return false;
    }
    // The position fields move only once the whole node has passed its checks. After a failure
    // they still describe the last good node, though the bytes in key may already be overwritten.
    pos = at;
    prefix = p;
    stored = s;
    klen = p + s;
    vpos = vp;
    vsize = vs;
    next = vp + vs;
    return true;
}

// Needed before appending to a block that already has nodes: it makes the next put share its
// prefix with the block's last key instead of storing the key whole.
void NodeWriter::set_prev(const uint8_t* key, int len) {
    std::memcpy(prev, key, size_t(len));
    prevlen = len;
    first = false;
}

// Uses the same prefix rule as put, so the answer is exactly what put will add as long as no other
// node is written in between.
int NodeWriter::node_size(const uint8_t* key, int klen, int vlen) const {
    int p = first ? 0 : key_common(prev, prevlen, key, klen);
    return 2 + klen - p + vlen;
}

// Neither checks for room nor updates the block's used count. The caller tests node_size first and
// stores pos as the used count after its last put.
void NodeWriter::put(const uint8_t* key, int klen, const uint8_t* val, int vlen) {
    int p = first ? 0 : key_common(prev, prevlen, key, klen);
    img[pos] = uint8_t(p);
    img[pos + 1] = uint8_t(klen - p);
    if (klen > p) std::memcpy(img + pos + 2, key + p, size_t(klen - p));
    if (vlen) std::memcpy(img + pos + 2 + klen - p, val, size_t(vlen));
    pos += 2 + klen - p + vlen;
    if (klen) std::memcpy(prev, key, size_t(klen));
    prevlen = klen;
    first = false;
}

std::string blk_dump(const uint8_t* b) {
    char line[160];
    std::snprintf(line, sizeof line, "block %d type %d flags 0x%02x used %d right %d\n", blk_own(b),
                  blk_type(b), blk_flags(b), blk_used(b), blk_right(b));
    std::string s = line;
    uint8_t t = blk_bare_type(b);
    if (t != BT_GDIR && t != BT_PTR && t != BT_DATA && t != BT_RDIR) return s;
    NodeWalk w(b);
    // Keys in these two types hold names without type bytes, so they must be decoded as raw text.
    bool raw = t == BT_GDIR || t == BT_RDIR;
    while (w.step()) {
        std::snprintf(line, sizeof line, "  %4d p=%-3d s=%-3d ", w.pos, w.prefix, w.stored);
        s += line;
        s += key_text(w.key, w.klen, raw);
        const uint8_t* v = b + w.vpos;
        if (t == BT_DATA) {
            std::snprintf(line, sizeof line, "  [type %d, %d bytes]\n", v[0], w.vsize);
        } else {
            std::snprintf(line, sizeof line, "  -> %d\n", get_ptr3(v));
        }
        s += line;
    }
    if (w.bad) s += "  <damaged node>\n";
    return s;
}

}  // namespace zvk

// ---- node splicing -------------------------------------------------------------

namespace zvk {

// The new node shares prefix bytes with the node before it; extra is how many more bytes the old
// node at pos shares with the new key than its own prefix count says. Inserting "ABC" between "AA"
// and "ABD" has prefix 1 and extra 1: "ABD" goes from prefix 1, stored 2 to prefix 2, stored 1.
// The caller must have made sure of the room.
void blk_insert_node(uint8_t* img, int pos, int prefix, int extra, const uint8_t* key, int klen,
                     const uint8_t* val, int vlen) {
    int used = blk_used(img);
    int size = 2 + klen - prefix + vlen;
    if (pos < used) {
        int oldp = pos == 0 ? 0 : img[pos];
        int s = img[pos + 1];
        // The tail moves first because the new node overwrites the old header and key. The old
        // node gets a fresh header and loses extra bytes, so the block grows by size - extra.
        std::memmove(img + pos + size + 2, img + pos + 2 + extra, size_t(used - (pos + 2 + extra)));
        img[pos + size] = uint8_t(oldp + extra);
        img[pos + size + 1] = uint8_t(s - extra);
        used += size - extra;
    } else {
        used += size;
    }
    img[pos] = uint8_t(prefix);
    img[pos + 1] = uint8_t(klen - prefix);
    std::memcpy(img + pos + 2, key + prefix, size_t(klen - prefix));
    if (vlen) std::memcpy(img + pos + 2 + klen - prefix, val, size_t(vlen));
    blk_set_used(img, used);
}

namespace {

// Replaces bytes [from, to) of the used data by n bytes of src.
void splice(uint8_t* img, int from, int to, const uint8_t* src, int n) {
    int used = blk_used(img);
    std::memmove(img + from + n, img + to, size_t(used - to));
    std::memcpy(img + from, src, size_t(n));
    blk_set_used(img, used + n - (to - from));
}

// Deletes [a, b) (commit) or measures it.  Only the nodes from a to b are
// read: in ascending keys, the bytes the key before a shares with the key
// at b are the fewest any node from a to b shares with the node before it
// (the least of their prefix counts), and the bytes of b's key from there
// on are the stored bytes of those nodes laid over one another.
int delete_nodes(uint8_t* img, int a, int b, bool commit) {
    int used = blk_used(img);
    if (b >= used) {
        if (commit) blk_set_used(img, a);
        return a - used;
    }
    // One node (a single KILL): the node at b keeps the bytes it shares
    // with the node before a, and takes from a's key the bytes between
    // that and its own prefix, which lie in place already after a's
    // header.  So its header is rewritten and the rest of the block moves
    // down once.
    if (a + 2 <= used && b + 2 <= used) {
        const int pa = a == 0 ? 0 : img[a];
        const int sa = img[a + 1];
        const int va = a + 2 + sa;
        const int vs = va < used ? blk_value_size(img, img + va) : -1;
        const int pb = img[b];
        const int sb = img[b + 1];
        // Holds only if exactly one well-formed node lies between a and b; anything else goes to
        // the general loop below.
        if (vs >= 0 && va + vs == b && pa + sa <= kMaxKey && pb <= pa + sa && pb + sb <= kMaxKey &&
            b + 2 + sb <= used) {
            if (pb < pa) {
                // The node at b shares fewer bytes with a than a with the
                // node before: it is stored against that node as it is.
                if (commit) {
                    std::memmove(img + a, img + b, size_t(used - b));
                    blk_set_used(img, used - (b - a));
                }
                return a - b;
            }
            // With "AB" before, "ACD" at a (prefix 1) and "ACE" at b (prefix 2), keep is 1: the
            // 'C' stays in place, "E" moves down behind it, and the header becomes prefix 1,
            // stored 2.
            const int keep = pb - pa;  // bytes of a's key kept for b
            const int delta = a + 2 + keep - (b + 2);
            if (commit) {
                img[a] = uint8_t(pa);
                img[a + 1] = uint8_t(keep + sb);
                std::memmove(img + a + 2 + keep, img + b + 2, size_t(used - b - 2));
                blk_set_used(img, used + delta);
            }
            return delta;
        }
    }
    uint8_t key[kMaxKey + 1];
    int newp = kMaxKey;
    int pos = a, klen = 0, vpos = 0;
    for (;;) {
        if (pos > b || pos + 2 > used) return 0;  // not a node boundary: nothing done
        int p = pos == 0 ? 0 : img[pos];
        int s = img[pos + 1];
        // The prefix of the node at a refers to a key that is not read here, so it cannot be
        // checked against klen; those bytes are not needed, as newp never exceeds that prefix.
        if (p > kMaxKey - s || pos + 2 + s > used || (pos != a && p > klen)) return 0;
        if (p < newp) newp = p;
        std::memcpy(key + p, img + pos + 2, size_t(s));
        klen = p + s;
        vpos = pos + 2 + s;
        // Stops before the value of the node at b, which stays as it is; only the bytes from a up
        // to that value are replaced.
        if (pos == b) break;
        int vs = vpos < used ? blk_value_size(img, img + vpos) : -1;
        if (vs < 0 || vpos + vs > used) return 0;
        pos = vpos + vs;
    }
    if (a == 0) newp = 0;
    uint8_t head[2 + kMaxKey];
    head[0] = uint8_t(newp);
    head[1] = uint8_t(klen - newp);
    std::memcpy(head + 2, key + newp, size_t(klen - newp));
    int n = 2 + klen - newp;
    int delta = n - (vpos - a);
    if (commit) splice(img, a, vpos, head, n);
    return delta;
}

// Rewrites the key of the node at pos (commit) or measures it.
int rekey_node(uint8_t* img, int pos, const uint8_t* key, int klen, bool commit) {
    NodeWalk w(img);
    uint8_t prev[kMaxKey + 1];
    int prevlen = 0;
    bool found = false;
    while (w.step()) {
        if (w.pos == pos) {
            found = true;
            break;
        }
        std::memcpy(prev, w.key, size_t(w.klen));
        prevlen = w.klen;
    }
    if (!found) return 0;
    int vpos = w.vpos, vsize = w.vsize;
    uint8_t buf[2 + kMaxKey + 16 + 2 + kMaxKey];
    int newp = pos == 0 ? 0 : key_common(prev, prevlen, key, klen);
    int n = 0;
    buf[n++] = uint8_t(newp);
    buf[n++] = uint8_t(klen - newp);
    std::memcpy(buf + n, key + newp, size_t(klen - newp));
    n += klen - newp;
    std::memcpy(buf + n, img + vpos, size_t(vsize));
    n += vsize;
    int to = vpos + vsize;
    if (w.step()) {
        int np = key_common(key, klen, w.key, w.klen);
        buf[n++] = uint8_t(np);
        buf[n++] = uint8_t(w.klen - np);
        std::memcpy(buf + n, w.key + np, size_t(w.klen - np));
        n += w.klen - np;
        // The next node's value is left in place, so the replaced range ends where it begins.
        to = w.vpos;
    }
    int delta = n - (to - pos);
    if (commit) splice(img, pos, to, buf, n);
    return delta;
}

}  // namespace

int blk_delete_nodes(uint8_t* img, int a, int b) { return delete_nodes(img, a, b, true); }
// Gives the change in the used count that blk_delete_nodes would make, negative when space is
// freed. The const_cast holds because the image is written only when commit is set.
int blk_delete_growth(const uint8_t* img, int a, int b) {
    return delete_nodes(const_cast<uint8_t*>(img), a, b, false);
}
int blk_rekey_node(uint8_t* img, int pos, const uint8_t* key, int klen) {
    return rekey_node(img, pos, key, klen, true);
}
// Lets a caller see whether a longer key still fits before blk_rekey_node changes the image; both
// run the same calculation.
int blk_rekey_growth(const uint8_t* img, int pos, const uint8_t* key, int klen) {
    return rekey_node(const_cast<uint8_t*>(img), pos, key, klen, false);
}

}  // namespace zvk

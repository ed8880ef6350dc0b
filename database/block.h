// Database blocks: the 1 KB block layout, block types, the node format of
// keyed blocks, block pointers, global directory entries, UCI table
// entries, data-node values and the key encoding whose byte order is M
// collation order.
//
// Block (1024 bytes, little-endian unless stated):
//
//   offset  size  field
//   0       1012  data area (keyed blocks use at most 1011 bytes: the last
//                 byte stays free for the search's end marker; long-value
//                 continuation blocks use all 1012)
//   1012    4     right link: next block at the same level (0 = rightmost);
//                 next block of a long-value or routine chain
//   1016    4     bits 0-23 own block number; bits 24-31 journal stamp high
//   1020    1     type: bits 0-5 block type, bit 6 long-data mark
//   1021    1     flags: bit 7 bottom level; bits 0-6 journal stamp low
//   1022    2     end of used data (map blocks: free-block count)
//
// Node of a keyed block:
//
//   0       1     prefix count p (bytes shared with the previous key)
//   1       1     stored length s
//   2       s     key bytes p .. p+s-1
//   2+s     -     value: 3-byte pointer (pointer blocks, upper directory
//                 levels), 11-byte global entry (bottom directory blocks),
//                 typed value (data blocks)
//
// Block pointers (3 bytes), decimal values (8 bytes) and long-value
// headers inside nodes are big-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/byteorder.h"
#include "base/mval.h"
#include "database/database.h"

namespace zvk {

// ---- sizes and trailer ---------------------------------------------------

inline constexpr int kBlkSize = 1024;
inline constexpr int kBlkData = 1012;      // data area of every block
inline constexpr int kBlkKeyedMax = 1011;  // keyed blocks never pass this
inline constexpr int kTrRight = 1012;
inline constexpr int kTrOwn = 1016;
inline constexpr int kTrType = 1020;
inline constexpr int kTrFlags = 1021;
inline constexpr int kTrUsed = 1022;
// kMaxKey (longest key, name included): database/database.h.
inline constexpr int kLongPiece = 1012;    // bytes per long-value block
inline constexpr int kLongMin = 512;       // shortest value kept in a chain

// Block types (trailer byte 1020).
enum : uint8_t {
    BT_FREE = 0,
    BT_GDIR = 1,       // global directory
    BT_PTR = 2,        // pointer block of a global's tree
    BT_DATA = 3,       // data block of a global
    BT_LONG = 4,       // long-value continuation block
    BT_RDIR = 5,       // routine directory
    BT_RTN = 6,        // first block of a routine
    BT_RTNCONT = 7,    // routine continuation block
    BT_MAP = 8,        // map block
    BT_UCI = 14,       // UCI table block
    BT_BACKUP = 16,    // backup history block
    BT_PTR_LONG = 66,  // pointer block above a data block with long values
    BT_DATA_LONG = 67, // data block holding at least one long value
};
inline constexpr uint8_t kTypeMask = 0x3f;
inline constexpr uint8_t kLongMark = 0x40;
inline constexpr uint8_t kBottom = 0x80;

// Value types of data nodes.
enum : uint8_t {
    DV_INT = 0,    // 4 bytes, two's complement, least significant first
    DV_DEC = 2,    // 8-byte mreal, most significant byte first
    DV_STR = 3,    // length byte, 0..255 bytes
    DV_NONE = 7,   // key only (the name node of every global)
    DV_STR2 = 8,   // (n - 256) byte, 256..511 bytes
    DV_LONG = 11,  // n (2 bytes big-endian), m, m block pointers
};

// 3-byte block pointer, most significant byte first.
inline int32_t get_ptr3(const uint8_t* p) { return int32_t(p[0]) << 16 | int32_t(p[1]) << 8 | p[2]; }
inline void put_ptr3(uint8_t* p, int32_t blk) {
    p[0] = uint8_t(blk >> 16);
    p[1] = uint8_t(blk >> 8);
    p[2] = uint8_t(blk);
}

// ---- trailer accessors ---------------------------------------------------

inline int32_t blk_right(const uint8_t* b) { return int32_t(load_u32le(b + kTrRight)); }
inline void blk_set_right(uint8_t* b, int32_t r) { store_u32le(b + kTrRight, uint32_t(r)); }
inline int32_t blk_own(const uint8_t* b) { return int32_t(load_u32le(b + kTrOwn) & 0xffffff); }
// Writes the whole own-number word: a new block starts with journal stamp 0.
inline void blk_set_own(uint8_t* b, int32_t n) { store_u32le(b + kTrOwn, uint32_t(n) & 0xffffff); }
inline uint8_t blk_type(const uint8_t* b) { return b[kTrType]; }
inline uint8_t blk_bare_type(const uint8_t* b) { return b[kTrType] & kTypeMask; }
inline uint8_t blk_flags(const uint8_t* b) { return b[kTrFlags]; }
inline bool blk_is_bottom(const uint8_t* b) { return (b[kTrFlags] & kBottom) != 0; }
inline int blk_used(const uint8_t* b) { return load_u16le(b + kTrUsed); }
// Raises the version of a cached block's image (database/nodeindex.h), so
// that nothing remembered of its node layout is used again.
void blk_touched(const uint8_t* img);
// The used count never passes the block size.  Every change of a keyed
// block's layout sets it, so this is where the image's version is raised.
// A keyed block that shrinks gets zeros where its nodes were: nothing past
// the used data reads as nodes, so the volume checker can tell a used
// length that lost nodes from a sound block.
inline void blk_set_used(uint8_t* b, int n) {
    int old = load_u16le(b + kTrUsed);
    store_u16le(b + kTrUsed, uint16_t(n));
    uint8_t t = b[kTrType] & kTypeMask;
    if (n >= 0 && n < old && n < kBlkKeyedMax && (t == BT_GDIR || t == BT_PTR || t == BT_DATA || t == BT_RDIR))
        std::memset(b + n, 0, size_t((old < kBlkKeyedMax ? old : kBlkKeyedMax) - n));
    blk_touched(b);
}

// A fresh keyed block image: empty data area, the given type, flags and
// own number, right link 0.
void blk_init(uint8_t* b, uint8_t type, uint8_t flags, int32_t own);

// ---- global directory entries (value of a bottom directory node) --------

inline constexpr int kDirEntry = 11;
inline constexpr int kDirTop = 0;      // 3: top block of the global's tree
inline constexpr int kDirAttr = 3;     // 1: attribute byte
inline constexpr int kDirProt = 4;     // 1: protection byte
inline constexpr int kDirPlace = 8;    // 3: allocation place

// Attribute byte bits.
enum : uint8_t {
    DA_STRCOLL = 0x01,   // subscripts stored as raw text
    DA_NOKILL = 0x20,    // KILL of the whole global refused
    DA_NOJRNL = 0x40,    // never journaled
    DA_JRNL = 0x80,      // journaled
};

// ---- data values -----------------------------------------------------------

// Size of the typed value at v (type byte included), or -1 for a type that
// is not defined.
inline int dval_size(const uint8_t* v) {
    switch (v[0]) {
    case DV_INT: return 5;
    case DV_DEC: return 9;
    case DV_STR: return 2 + v[1];
    case DV_NONE: return 1;
    case DV_STR2: return 2 + 256 + v[1];
    case DV_LONG: return 4 + 3 * v[3];
    default: return -1;
    }
}

// Blocks of a long value of n bytes.
inline constexpr int lval_blocks(int n) { return (n + kLongPiece - 1) / kLongPiece; }
// Bytes the value of a string of n bytes takes in a node.
inline constexpr int dval_slot(int n) { return n < kLongMin ? n + 2 : 4 + 3 * lval_blocks(n); }

// Value size of the node value at v in block b: typed in data blocks, 11
// bytes in bottom global directory blocks, 3 elsewhere.  -1 for an
// undefined data value type.
inline int blk_value_size(const uint8_t* b, const uint8_t* v) {
    uint8_t t = blk_bare_type(b);
    if (t == BT_DATA) return dval_size(v);
    if (t == BT_GDIR && blk_is_bottom(b)) return kDirEntry;
    return 3;
}

// ---- key encoding ----------------------------------------------------------

// Markers of encoded subscripts.
inline constexpr uint8_t kKeyString = 0xff;
inline constexpr uint8_t kKeyZero = 0x7f;
inline constexpr uint8_t kKeyPosBase = 0x80;  // + integer digit count
inline constexpr uint8_t kKeyNegBase = 0x7e;  // - integer digit count

// True when the text is a canonic number: "0", or an optional "-", digits
// without a leading zero (or none), optionally "." and digits not ending in
// "0", at least one digit, at most 126 characters.
bool key_canonic(const char* p, size_t n);

// Encodings; each writes at dst and returns the number of bytes written
// (terminator included).  The caller keeps the room (text length + 3).
int key_put_number(uint8_t* dst, const char* p, size_t n);  // canonic text
int key_put_string(uint8_t* dst, const char* p, size_t n);  // 0xff text 0x00; -1 on a 0x00 byte
int key_put_raw(uint8_t* dst, const char* p, size_t n);     // text 0x00; -1 on a 0x00 byte

// Decodes the subscript at k (bytes up to end).  Writes its text to out
// (room for 256 bytes), its length to *len and its value flags (canonic
// integer 16, canonic number 32, string 0) to *flags.  Returns the bytes
// taken, terminator included, or 0 when the subscript runs past end.
int key_get_sub(const uint8_t* k, const uint8_t* end, bool raw, char* out, uint16_t* len,
                uint8_t* flags);

// True when a global-directory key is a global's name: "%" or a letter,
// then letters and digits, ended by its 0x00 byte.
bool gname_key_valid(const uint8_t* key, int klen);

// True when the subscripts of a global's key from offset `from` on all
// decode (key_get_sub): what every $ORDER and $QUERY step relies on.
bool key_subs_valid(const uint8_t* key, int from, int klen, bool raw);

// Text of a whole key's subscripts after its name, for diagnostics:
// "NAME(sub,...)" with strings quoted.
std::string key_text(const uint8_t* key, int len, bool raw);

// ---- node walking ------------------------------------------------------------

// Walks the nodes of a keyed block from its start, rebuilding each key.
// Stops at the end of used data, at a node that runs past it, or at an
// undefined value type (bad set).
struct NodeWalk {
    const uint8_t* img;
    int used;
    int pos = 0;       // start of the current node
    int next = 0;      // start of the node after it
    int vpos = 0;      // start of its value
    int vsize = 0;
    int prefix = 0;
    int stored = 0;
    int klen = 0;
    bool bad = false;  // the walk ended at a damaged node
    uint8_t key[kMaxKey + 1];

    explicit NodeWalk(const uint8_t* b) : img(b), used(blk_used(b)) {}
    // Moves to the first node (first call) or the next; false at the end.
    bool step();
};

// Lays out nodes one after another with canonic prefix compression.
// Used to rebuild blocks from whole keys (splits, cuts, tests).
struct NodeWriter {
    uint8_t* img;
    int pos = 0;
    int prevlen = 0;
    uint8_t prev[kMaxKey + 1];
    bool first = true;

    explicit NodeWriter(uint8_t* b, int start = 0) : img(b), pos(start) {}
    // The key of the node before start, when appending after existing nodes.
    void set_prev(const uint8_t* key, int len);
    // Bytes the node would take.
    int node_size(const uint8_t* key, int klen, int vlen) const;
    // Writes the node; the caller has checked the room.
    void put(const uint8_t* key, int klen, const uint8_t* val, int vlen);
};

// Splices a node in at pos, a position returned by a search whose
// blk_prefix and blk_extra are passed: the new node gets prefix `prefix`,
// the node that was at pos gains `extra` on its prefix count and loses as
// many stored bytes.  The caller has checked the room
// (2 + klen - prefix + vlen - extra bytes).  Updates the end of used data.
void blk_insert_node(uint8_t* img, int pos, int prefix, int extra, const uint8_t* key, int klen,
                     const uint8_t* val, int vlen);

// Removes the nodes from node start a up to node start b (or the end of
// used data) and re-compresses the node at b against the node before a.
// Returns the change of used bytes (<= 0 unless the node at b must take
// back key bytes).
int blk_delete_nodes(uint8_t* img, int a, int b);

// Bytes blk_delete_nodes would add or remove, without changing the block.
int blk_delete_growth(const uint8_t* img, int a, int b);

// Rewrites the key of the node at pos (its value kept) and re-compresses
// the node after it.  Returns the change of used bytes; the caller has
// checked the room for a growth.
int blk_rekey_node(uint8_t* img, int pos, const uint8_t* key, int klen);
int blk_rekey_growth(const uint8_t* img, int pos, const uint8_t* key, int klen);

// Length of the common prefix of a and b, both at least n bytes long, when
// their first s bytes are known to agree: eight bytes at a time, the first
// differing byte being the lowest set byte of the difference read
// little-endian.  A tail shorter than eight bytes is read as the last
// eight bytes of the n (already compared bytes compare equal again), so
// nothing past n is read.  Below eight, four to seven bytes are read as
// the first four and the last four (they overlap the same way), and only
// fewer than four run a byte loop.  The result is at most n.
inline int key_common_from(const uint8_t* a, const uint8_t* b, int s, int n) {
    int i = s;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return i + __builtin_ctzll(x ^ y) / 8;
    }
    if (i >= n) return n;
    if (n >= 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        return x != y ? n - 8 + __builtin_ctzll(x ^ y) / 8 : n;
    }
    if (n - i >= 4) {
        uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        if (x != y) return i + __builtin_ctz(x ^ y) / 8;
        std::memcpy(&x, a + n - 4, 4);
        std::memcpy(&y, b + n - 4, 4);
        return x != y ? n - 4 + __builtin_ctz(x ^ y) / 8 : n;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Length of the common prefix of two byte strings.
inline int key_common(const uint8_t* a, int alen, const uint8_t* b, int blen) {
    return key_common_from(a, b, 0, alen < blen ? alen : blen);
}

// Byte order of two keys (a shorter key that begins the other is smaller):
// negative, 0 or positive.  Inline and eight bytes at a time, since the
// keys of a search are short and a library call costs more than the
// comparison.
inline int key_order(const uint8_t* a, int al, const uint8_t* b, int bl) {
    int n = al < bl ? al : bl;
    int i = key_common_from(a, b, 0, n);
    if (i < n) return a[i] < b[i] ? -1 : 1;
    return al - bl;
}

// One line per node: offset, prefix, stored length, key text, value.
std::string blk_dump(const uint8_t* b);

}  // namespace zvk

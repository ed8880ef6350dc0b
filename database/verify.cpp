// $ZVERIFY's block walk: checks the blocks below one starting block (a
// global directory, a global's pointer and data levels with their long
// values, the routine directory and stored routines, or a map block) on
// copies of the blocks, and returns the errors it found as text.  A
// damaged block is described, never followed past its bytes.
//
// Each error entry reads "code,path,offset": the path starts with the
// block where the error is, followed by the blocks above it up to the
// starting block, joined by ":".  Entries are separated by "^".
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "database/block.h"
#include "database/blockio.h"
#include "database/cache.h"
#include "database/mapblock.h"
#include "database/rtnstore.h"
#include "database/volume.h"

namespace zvk {

namespace {

constexpr int kMaxDepth = 512;

enum : int {
    ZV_ONE_LEVEL = 1,
    ZV_SHALLOW = 4,
    ZV_SUBSCRIPTS = 8,
};

struct zv_stop {};  // ends the walk

struct Walker {
    int group;
    int flags;
    int budget;
    size_t maxlen;
    bool (*interrupted)();
    bool trace = false;
    std::string result;
    int depth = 0;
    int32_t path[kMaxDepth + 1] = {};
    std::vector<std::vector<uint8_t>> bufs;
    int start_type = 0;  // bare type of the starting block
    // The global being walked: its name part of keys (name and 0x00).
    uint8_t name[kMaxKey + 1] = {};
    int namelen = 0;
    int32_t total_blocks;

    uint8_t* buf() {
        if (bufs.size() <= size_t(depth)) bufs.resize(size_t(depth) + 1, std::vector<uint8_t>(kBlkSize));
        return bufs[size_t(depth)].data();
    }

    // A line of the walk's trace on the job's device; what cannot be
    // written is dropped.
    void say(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!trace || !db_svc.console_text) return;
        char text[160];
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
        if (n <= 0) return;
        try {
            db_svc.console_text(text, size_t(n < int(sizeof text) ? n : int(sizeof text) - 1));
        } catch (...) {
        }
    }

    void error(int offset, int code) {
        std::string entry = std::to_string(code) + ",";
        for (int d = depth; d >= 0; --d) {
            entry += std::to_string(path[d]);
            if (d) entry += ':';
        }
        entry += ',';
        entry += std::to_string(offset);
        size_t add = entry.size() + (result.empty() ? 0 : 1);
        if (result.size() + add > maxlen) throw zv_stop{};
        if (!result.empty()) result += '^';
        result += entry;
        if (budget > 1) {
            --budget;
            return;
        }
        throw zv_stop{};
    }

    bool copy_block(int32_t block, uint8_t* out) {
        if (block < 0 || block >= total_blocks) return false;
        try {
            return blk_copy(out, block) != 0;
        } catch (const MError&) {
            return false;
        } catch (const db_failure&) {
            return false;
        }
    }

    // Reads block into the current depth's buffer; false when it cannot be
    // walked.  expected: a block type, or 0 for any.
    const uint8_t* read(int32_t block, int expected) {
        path[depth] = block;
        uint8_t* b = buf();
        say("\n$ZV: blk#=%ld, btype=%d", long(block), expected);
        int32_t map = map_block_of(block);
        if (!copy_block(map, b)) {
            error(1, 70);
            return nullptr;
        }
        if (block == map) {
            if (b[1] != kMapSystem) error(1, 64);
        } else {
            uint8_t st = b[block & 511];
            if (st == 0 || (st >= kMapWaitLo && st <= kMapWaitHi)) error(1, 4);
            if (!copy_block(block, b)) {
                error(1, 70);
                return nullptr;
            }
        }
        say(", mapbn#=%ld, rlink=%ld, btype2=%x, hdrnext=%d", long(map), long(blk_right(b)), unsigned(b[kTrType]),
            int(load_u16le(b + kTrFlags)));
        if (blk_own(b) != block) error(0, 6);
        if (expected != 0 && blk_type(b) != expected && (blk_type(b) & kTypeMask) != (expected & kTypeMask)) {
            error(0, 3);
            return nullptr;
        }
        return b;
    }

    // The global name at the start of a key; sets name/namelen.
    void take_name(const uint8_t* key, int klen) {
        int i = 0;
        for (; i < klen && key[i] != 0; ++i) {
            uint8_t c = key[i];
            bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            bool ok = i == 0 ? (letter || c == '%') : (letter || (c >= '0' && c <= '9'));
            if (!ok) error(2 + i, 17);
            if (i == 8) error(2 + i, 15);
        }
        if (i == klen) error(2 + i, 16);
        if (i == 0) error(2, 13);
        namelen = i < klen ? i + 1 : klen;
        std::memcpy(name, key, size_t(namelen));
    }

    // Subscript encoding checks of a data-level key from the name part on.
    void check_subscripts(const uint8_t* key, int klen, int nodepos) {
        int i = namelen;
        while (i < klen) {
            uint8_t m = key[i++];
            if (m == 0) continue;  // the empty string
            if (m == kKeyString) {
                while (i < klen && key[i] != 0) ++i;
                if (i >= klen) error(nodepos, 34);
                ++i;
                continue;
            }
            if (m == kKeyZero) {
                if (i >= klen || key[i] != 0) error(nodepos, 34);
                ++i;
                continue;
            }
            bool neg = m < kKeyZero;
            int digits = 0;
            while (i < klen && key[i] != 0 && !(neg && key[i] == 0xff)) {
                uint8_t d = key[i];
                if (d < '0' || d > '9') error(nodepos, 33);
                if (digits == 0 && m != kKeyPosBase && m != kKeyNegBase && d == (neg ? '9' : '0'))
                    error(nodepos, 36);
                ++digits;
                ++i;
            }
            if (neg) {
                if (i >= klen || key[i] != 0xff) {
                    error(nodepos, 34);
                    return;
                }
                ++i;
            }
            if (i >= klen || key[i] != 0) {
                error(nodepos, 34);
                return;
            }
            ++i;
        }
    }

    void longdata(const uint8_t* v, int nodepos, uint8_t parent_type) {
        if (blk_type(buf()) != BT_DATA_LONG) error(nodepos, 57);
        if (parent_type != 0 && parent_type != BT_PTR_LONG) error(nodepos, 55);
        int total = load_u16be(v + 1);
        int count = v[3];
        int32_t prev = 0;
        ++depth;
        try {
            for (int i = 0; i < count; ++i) {
                int32_t b = get_ptr3(v + 4 + 3 * i);
                if (b == 0) {
                    --depth;
                    error(nodepos, 54);
                    ++depth;
                    continue;
                }
                const uint8_t* img = read(b, BT_LONG);
                if (!img) continue;
                (void)prev;
                int32_t want = i + 1 < count ? get_ptr3(v + 4 + 3 * (i + 1)) : 0;
                if (blk_right(img) != want) error(kTrRight, 58);
                int want_used = i + 1 < count ? kLongPiece : total - i * kLongPiece;
                if (blk_used(img) != want_used) error(kTrUsed, i + 1 < count ? 59 : 58);
                prev = b;
            }
        } catch (...) {
            --depth;
            throw;
        }
        --depth;
    }

    // A stored routine's chain from its first block, counted against its
    // header; then its twin in the other byte order when the header names
    // a sound one; and the code of the chain the engine runs, judged as
    // its load judges it (rtn_code_check): code it would refuse is
    // reported here, 64 + the fault (65-68).
    void routine(int32_t first, bool twin = false) {
        ++depth;
        try {
            const uint8_t* img = read(first, BT_RTN);
            if (img) {
                uint8_t head[kBlkSize];
                std::memcpy(head, img, kBlkSize);
                int nl = head[RH_NAMELEN] > kRtnNameMax ? int(kRtnNameMax) : head[RH_NAMELEN];
                say(", Rtn='%.*s'\n", nl, reinterpret_cast<const char*>(head + RH_NAME));
                // The p-code blocks as the load reads them, and their numbers.
                const unsigned count = head[RH_CODEBLOCKS];
                std::vector<uint8_t> code(img, img + kBlkSize);
                std::vector<int32_t> code_at{first};
                // The source starts in the label table's last block when there
                // is a label table.
                int expected = head[RH_CODEBLOCKS] + head[RH_LABBLOCKS] + head[RH_SRCBLOCKS] -
                               (head[RH_LABBLOCKS] ? 1 : 0);
                int seen = 1;
                int32_t next = blk_right(img);
                while (next != 0) {
                    if (seen >= expected) {
                        error(kTrRight, 52);
                        break;
                    }
                    ++seen;
                    if (!read(next, BT_RTNCONT)) break;
                    if (code_at.size() < count) {
                        code.insert(code.end(), buf(), buf() + kBlkSize);
                        code_at.push_back(next);
                    }
                    next = blk_right(buf());
                    if (interrupted && interrupted()) throw zv_stop{};
                }
                if (seen < expected) error(kTrRight, 53);
                // The chain judged is the one that runs: this one in this
                // machine's byte order, else its twin.  Code only in the
                // other order is not run here; it is damage only where the
                // group keeps every routine's code in this order too.
                bool runs = rtn_native(head);
                if (!twin) {
                    int32_t t = sound_twin(head, first);
                    if (t) {
                        path[depth] = first;
                        routine(t, true);
                    }
                    runs = runs || (!t && (vg_tab[group]->rtn_order & RO_NATIVE));
                }
                if (runs && code_at.size() >= count) {
                    rtn_code_verdict v = rtn_code_check(code.data(), count);
                    if (v.fault != RCF_NONE) {
                        path[depth] = code_at[v.fault == RCF_LINES ? v.block : 0];
                        error(int(v.offset), 64 + int(v.fault));
                    }
                }
            }
        } catch (...) {
            --depth;
            throw;
        }
        --depth;
    }

    // The twin a routine's first block names, when it is one the engine
    // may run in the chain's place (rtn_twin_sound); 0 otherwise.
    int32_t sound_twin(const uint8_t* head, int32_t first) {
        uint32_t t = rtn_twin_of(head);
        if (t == 0 || t == uint32_t(first) || t >= uint32_t(total_blocks)) return 0;
        std::vector<uint8_t> other(kBlkSize);
        if (!copy_block(int32_t(t), other.data()) || blk_type(other.data()) != BT_RTN) return 0;
        return rtn_twin_sound(head, uint32_t(first), other.data()) ? int32_t(t) : 0;
    }

    void map(const uint8_t* img, int32_t block) {
        for (;;) {
            if ((block & 511) != 1) error(0, 63);
            int count = 0, first_free = -1;
            for (int i = 0; i < 512; ++i) {
                uint8_t st = img[i];
                if (st == 0 || (st >= kMapWaitLo && st <= kMapWaitHi)) {
                    ++count;
                    if (first_free < 0) first_free = i;
                }
            }
            int hint = load_u16le(img + kMapHint);
            if (first_free >= 0 && first_free < hint) error(first_free, 60);
            if (count != blk_used(img)) error(kTrUsed, 61);
            if (!(flags & ZV_ONE_LEVEL) || blk_right(img) == 0) return;
            block = blk_right(img);
            img = read(block, BT_MAP);
            if (!img) return;
        }
    }

    // One keyed block at the current depth (and, in one-level mode, its
    // right siblings).  ekey: the key its first node must have (null in
    // one-level mode: above prev instead).  want_right: its right link, or
    // -1 when not known.  Returns the last key of the block through last.
    void walk(const uint8_t* img, const uint8_t* ekey, int eklen, int32_t want_right, uint8_t parent_type,
              uint8_t* last, int* lastlen) {
        bool one = (flags & ZV_ONE_LEVEL) != 0;
        uint8_t prevkey[kMaxKey + 1];
        int prevlen = -1;  // the key before this block's first node (one-level: previous block's last)
        for (;;) {
            if (depth >= kMaxDepth) {
                error(0, 51);
                throw zv_stop{};
            }
            if (interrupted && interrupted()) throw zv_stop{};
            if (want_right >= 0 && blk_right(img) != want_right) error(kTrRight, 5);
            uint8_t type = blk_type(img);
            uint8_t bare = type & kTypeMask;
            bool bottom = blk_is_bottom(img);
            bool dir = bare == BT_GDIR || bare == BT_RDIR;
            if (type == BT_PTR_LONG && !bottom) error(0, 56);
            int used = blk_used(img);
            bool overfull = used > kBlkKeyedMax;
            if (overfull) {
                error(kTrUsed, 40);
                used = kBlkKeyedMax;
            }
            uint8_t key[kMaxKey + 1] = {};
            int klen = 0;
            int pos = 0;
            int index = 0;
            while (pos < used) {
                if (pos + 2 > used) {
                    error(pos, 40);
                    break;
                }
                int prefix = img[pos], stored = img[pos + 1];
                if (index == 0) {
                    if (prefix != 0) error(pos, 10);
                }
                if (prefix + stored >= 256) {
                    error(pos, 22);
                    break;
                }
                if (pos + 2 + stored > used) {
                    error(pos, 40);
                    break;
                }
                int prev_klen = klen;
                uint8_t prev[kMaxKey + 1];
                std::memcpy(prev, key, size_t(klen));
                bool empty_first = dir && index == 0 && stored == 0 && prefix == 0;
                if (!empty_first) {
                    if (stored == 0) error(pos, 11);
                    if (index > 0 && prefix > prev_klen) {
                        error(pos, 12);
                        break;
                    }
                }
                std::memcpy(key + prefix, img + pos + 2, size_t(stored));
                klen = prefix + stored;
                if (index > 0 && stored > 0 && prefix < prev_klen && img[pos + 2] == prev[prefix]) error(pos, 32);
                if (!empty_first && klen > 0 && key[klen - 1] != 0) error(pos, 18);
                if (index == 0) {
                    if (ekey && !one) {
                        if (klen != eklen)
                            error(pos, 20);
                        else if (std::memcmp(key, ekey, size_t(klen)) != 0)
                            error(pos, 21);
                    } else if (prevlen >= 0 && !(std::lexicographical_compare(prevkey, prevkey + prevlen, key, key + klen))) {
                        error(pos, 30);
                    }
                } else if (!std::lexicographical_compare(prev, prev + prev_klen, key, key + klen)) {
                    error(pos, 30);
                }
                if (!dir && namelen > 0) {
                    if (index > 0 && prefix < namelen) error(pos, 14);
                    if (klen < namelen || std::memcmp(key, name, size_t(namelen)) != 0) error(pos, 30);
                }
                int vpos = pos + 2 + stored;
                int vsize;
                if (bare == BT_DATA) {
                    if (vpos >= used) {
                        error(pos, 40);
                        break;
                    }
                    vsize = dval_size(img + vpos);
                    if (vsize < 0) {
                        error(vpos, 2);
                        break;
                    }
                } else {
                    vsize = bare == BT_GDIR && bottom ? kDirEntry : 3;
                }
                if (vpos + vsize > used) {
                    error(pos, 40);
                    break;
                }
                const uint8_t* v = img + vpos;
                if (bare == BT_DATA) {
                    if ((flags & ZV_SUBSCRIPTS) && namelen > 0) check_subscripts(key, klen, pos);
                    if (v[0] == DV_LONG) longdata(v, pos, parent_type);
                } else {
                    descend(img, bare, bottom, index, pos, v, key, klen, vpos + vsize, used, dir);
                }
                pos = vpos + vsize;
                ++index;
            }
            std::memcpy(last, key, size_t(klen));
            *lastlen = klen;
            if (trace) {
                std::string text = key_text(key, klen, (flags & ZV_SUBSCRIPTS) == 0 && namelen == 0);
                say("\n$ZV: done, blk=%ld, key=%d='%.100s'\n", long(path[depth]), klen, text.c_str());
            }
            if (!one) return;
            int32_t right = blk_right(img);
            if (right == 0) return;
            std::memcpy(prevkey, key, size_t(klen));
            prevlen = klen;
            img = read(right, type);
            if (!img) return;
            want_right = -1;
        }
    }

    // The first pointer of the node list at next (or of the right sibling
    // of the block when next is its end): the right link the child must
    // have; -1 when it cannot be told.
    int32_t expected_right(const uint8_t* img, int next, int used, int vsize_of_next_dir, bool bottom_dir) {
        (void)bottom_dir;
        if (next + 2 <= used) {
            int stored = img[next + 1];
            int vpos = next + 2 + stored;
            if (vpos + vsize_of_next_dir <= used) return get_ptr3(img + vpos);
            return -1;
        }
        int32_t right = blk_right(img);
        if (right == 0) return 0;
        std::vector<uint8_t> sib(kBlkSize);
        if (!copy_block(right, sib.data())) return -1;
        if (blk_used(sib.data()) < 5) return -1;
        int stored = sib[1];
        int vpos = 2 + stored;
        if (vpos + 3 > blk_used(sib.data())) return -1;
        return get_ptr3(sib.data() + vpos);
    }

    void descend(const uint8_t* img, uint8_t bare, bool bottom, int index, int pos, const uint8_t* v,
                 const uint8_t* key, int klen, int next, int used, bool dir) {
        bool one = (flags & ZV_ONE_LEVEL) != 0;
        int32_t child = get_ptr3(v);
        if (bare == BT_GDIR && bottom) {
            if (child == 0) {
                if (index != 0) error(pos, 50);
                return;
            }
            if (one) return;
            // A global: its tree from its top pointer block.
            uint8_t saved_name[kMaxKey + 1];
            std::memcpy(saved_name, name, sizeof name);
            int saved_namelen = namelen, saved_flags = flags;
            if (v[kDirAttr] & DA_STRCOLL)
                flags &= ~ZV_SUBSCRIPTS;
            else
                flags |= ZV_SUBSCRIPTS;
            ++depth;
            try {
                const uint8_t* top = read(child, BT_PTR);
                if (top) {
                    namelen = 0;
                    take_name(key, klen);
                    uint8_t last[kMaxKey + 1];
                    int lastlen = 0;
                    walk(top, key, klen, -1, 0, last, &lastlen);
                }
            } catch (...) {
                --depth;
                std::memcpy(name, saved_name, sizeof name);
                namelen = saved_namelen;
                flags = saved_flags;
                throw;
            }
            --depth;
            std::memcpy(name, saved_name, sizeof name);
            namelen = saved_namelen;
            flags = saved_flags;
            return;
        }
        if (child == 0) {
            // The leftmost node of a routine directory may point nowhere.
            if (!(bare == BT_RDIR && index == 0)) error(pos, 50);
            return;
        }
        if (one) return;
        int want_type;
        if (bare == BT_PTR) {
            if (bottom && (flags & ZV_SHALLOW) && start_type == BT_GDIR) return;
            want_type = bottom ? BT_DATA : BT_PTR;
        } else if (bare == BT_RDIR) {
            if (bottom) {
                if ((flags & ZV_SHALLOW) && start_type == BT_RDIR) return;
                routine(child);
                return;
            }
            want_type = BT_RDIR;
        } else {
            want_type = BT_GDIR;
        }
        int32_t want_right = expected_right(img, next, used, 3, false);
        ++depth;
        try {
            const uint8_t* c = read(child, want_type);
            if (c) {
                uint8_t last[kMaxKey + 1];
                int lastlen = 0;
                // Routine directory separators need not be the child's first key.
                bool keyed_sep = bare != BT_RDIR;
                walk(c, keyed_sep ? key : nullptr, klen, want_right, blk_type(img), last, &lastlen);
                // The next node of the parent must lie above all of the child.
                if (next + 2 <= used) {
                    uint8_t nkey[kMaxKey + 1];
                    int p = img[next], s = img[next + 1];
                    if (p <= klen && p + s < 256 && next + 2 + s <= used) {
                        std::memcpy(nkey, key, size_t(p));
                        std::memcpy(nkey + p, img + next + 2, size_t(s));
                        if (lastlen > 0 &&
                            !std::lexicographical_compare(last, last + lastlen, nkey, nkey + p + s)) {
                            --depth;
                            error(next, 31);
                            ++depth;
                        }
                    }
                }
            }
        } catch (...) {
            --depth;
            throw;
        }
        --depth;
        (void)dir;
    }

    void start(int32_t block) {
        const uint8_t* img = read(block, 0);
        if (!img) return;
        uint8_t type = blk_type(img);
        uint8_t bare = type & kTypeMask;
        start_type = bare;
        uint8_t last[kMaxKey + 1];
        int lastlen = 0;
        switch (type) {
        case BT_GDIR:
        case BT_RDIR:
            walk(img, nullptr, 0, -1, 0, last, &lastlen);
            return;
        case BT_PTR:
        case BT_DATA:
        case BT_PTR_LONG:
        case BT_DATA_LONG: {
            int used = blk_used(img);
            if (used >= 2 && img[1] > 0 && 2 + img[1] <= used && used <= kBlkKeyedMax) {
                take_name(img + 2, img[1]);
            }
            walk(img, nullptr, 0, -1, 0, last, &lastlen);
            return;
        }
        case BT_RTN:
        case BT_RTNCONT:
            --depth;
            routine(block);
            ++depth;
            return;
        case BT_MAP: map(img, block); return;
        case 10:
        case 11:
        case 12: return;
        default: error(0, 2); return;
        }
    }
};

}  // namespace

std::string blk_verify(int32_t block, int group, int flags, int budget, bool (*interrupted)(), bool trace) {
    if (group < 0 || group >= VG_COUNT || !vg_tab[group] || vg_tab[group]->state < VGS_MOUNTED_JOB)
        db_fail(db_status::no_system);
    if (flags < 0) flags = 1;
    if (budget <= 0) {
        budget = 0;
        flags |= ZV_ONE_LEVEL;
    }
    Walker w{};
    w.group = group;
    w.flags = flags;
    w.budget = budget;
    w.maxlen = db_cur && db_cur->maxstr > 4 ? db_cur->maxstr - 4 : 32763;
    w.interrupted = interrupted;
    w.trace = trace;
    w.total_blocks = int32_t(vg_tab[group]->total_blocks);
    uint8_t saved = db_cur->vgacc;
    db_cur->vgacc = uint8_t(group);
    try {
        w.start(block);
    } catch (const zv_stop&) {
    } catch (...) {
        db_cur->vgacc = saved;
        throw;
    }
    db_cur->vgacc = saved;
    return w.result;
}

}  // namespace zvk

// Raw block access for VIEW and $ZBC: copies of block images, whole images
// written back through the cache, and the $ZBC operations on 1 KB images
// (searches, node lists, entering a child into a pointer block, packing
// data nodes).
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/stringstack.h"
#include "database/bij.h"
#include "database/blockio.h"
#include "database/cache.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/mapblock.h"
#include "database/search.h"
#include "database/updundo.h"
#include "database/volume.h"

namespace zvk {

namespace {

// The job's block group for one operation; the job's own is back afterwards.
struct group_scope {
    uint8_t saved;
    explicit group_scope(int group) : saved(db_cur->vgacc) { db_cur->vgacc = uint8_t(group); }
    ~group_scope() { db_cur->vgacc = saved; }
    group_scope(const group_scope&) = delete;
    group_scope& operator=(const group_scope&) = delete;
};

vg_rec* usable_group(int group) {
    if (group < 0 || group >= VG_COUNT || !vg_tab[group] || vg_tab[group]->state < VGS_MOUNTED_JOB)
        db_fail(db_status::no_system);
    return vg_tab[group];
}

// Entries of a pointer block or of a node list must come in ascending
// order: class 999, code 9, shown as <SYNTX>.
[[noreturn]] void out_of_order() { err_raise_coded(999, 9); }

bool keyed_pointer_type(uint8_t t) { return t == BT_PTR || t == BT_PTR_LONG; }
bool keyed_data_type(uint8_t t) { return t == BT_DATA || t == BT_DATA_LONG; }

// A keyed image whose used count would take a walk past its data area is
// walked as far as the area goes.
int safe_used(const uint8_t* img) {
    int used = blk_used(img);
    return used > kBlkKeyedMax ? kBlkKeyedMax : used;
}

// The first node's key of a keyed image (prefix count 0 expected); its
// length, or -1 when the image has no usable first node.
int first_key(const uint8_t* img, uint8_t* key) {
    int used = safe_used(img);
    if (used < 2) return -1;
    int stored = img[1];
    if (img[0] != 0 || stored == 0 || 2 + stored > used) return -1;
    std::memcpy(key, img + 2, size_t(stored));
    return stored;
}

// The last node's full key of a keyed image; its length (0 when empty).
int last_key(const uint8_t* img, uint8_t* key) {
    uint8_t copy[kBlkSize];
    std::memcpy(copy, img, kBlkSize);
    store_u16le(copy + kTrUsed, uint16_t(safe_used(img)));
    NodeWalk w(copy);
    int len = 0;
    while (w.step()) {
        std::memcpy(key, w.key, size_t(w.klen));
        len = w.klen;
    }
    return len;
}

}  // namespace

int vg_access(int g, uint8_t* state, uint16_t* owner) {
    if (g < 0 || g >= VG_COUNT || !vg_tab[g]) return -1;
    *state = vg_tab[g]->state;
    *owner = vg_tab[g]->owner;
    return vg_tab[g]->access;
}

void blk_view_read(int32_t block, int group, uint8_t* out) {
    usable_group(group);
    group_scope scope(group);
    if (!blk_copy(out, block)) err_raise(err::DKHER_7_33, long(block));
}

void blk_view_write(int32_t block, int group, const uint8_t* image) {
    vg_rec* vg = usable_group(group);
    if (!(vg->access & VGA_WRITE)) db_fail(db_status::group_read_only);
    group_scope scope(group);
    update_section section(group, BIJK_UPDATE);
    BP* bp = buf_obtain(block, 2);
    // The block's present image is read first, whatever it holds, so that
    // its before image can be taken; a block that cannot be read raises
    // (7,33) and releases the buffer.
    if (!bp->valid()) buf_read(bp, 0);
    try {
        bij_prepare(bp);
        std::memcpy(bp->bfr, image, kBlkSize);
        bp->type = image[kTrType];
        bp->flags |= BF_VALID | BF_CHANGED;
        blk_touched(bp->bfr);
    } catch (...) {
        buf_release(bp);
        throw;
    }
    buf_release(bp);
    // Directory results remembered for the group may name what changed.
    gref_forgetvol(0, group);
}

int blk_view_raw(int letter, int32_t block, const char* name, size_t len, uint8_t* page) {
    if (block < 0) return IOS_EOF;
    BP req{};
    req.bfr = page;
    bool write = letter != 'R';
    // A raw write goes to the file itself: a file opened read-only or held
    // in memory is not written.
    if (write && len >= 4 && len <= 5 && std::memcmp(name, "DB/", 3) == 0) {
        unsigned n = 0;
        for (size_t i = 3; i < len; ++i) n = n * 10 + unsigned(name[i] - '0');
        if (n < vftab.count && vftab.rec[n] && (vftab.rec[n]->flags & (VF_READONLY | VF_MEMORY)))
            return IOS_HOSTERR;
    }
    // The groups that hold the file, with the block's number in each.
    auto each_holder = [&](unsigned findex, auto&& fn) {
        for (int g = 0; g < VG_COUNT; ++g) {
            vg_rec* vg = vg_tab[g];
            if (!vg || vg->state < VGS_MOUNTED_JOB || (vg->type & VGT_REMOTE)) continue;
            uint32_t base = 0;
            for (unsigned d = 0; d < vg->nfiles && d < 2; ++d) {
                if (vg->files[d].findex == findex) fn(g, int32_t(base + uint32_t(block)));
                base += vg->files[d].capacity;
            }
        }
    };
    if (!write && len >= 4 && len <= 5 && std::memcmp(name, "DB/", 3) == 0) {
        // A raw read sees what the cache holds: a changed buffer of the
        // block is written out first.
        unsigned n = 0;
        for (size_t i = 3; i < len; ++i) n = n * 10 + unsigned(name[i] - '0');
        each_holder(n, [](int g, int32_t b) {
            BP* bp = buf_find(b, g);
            if (bp && (bp->flags & BF_DIRTY) && !bp->busy() && buf_hold(bp)) {
                (void)buf_write(bp, 1);
                buf_release(bp);
            }
        });
    }
    int status = am_raw(&req, letter, uint32_t(block), name, uint32_t(len));
    if (status != IOS_DONE || !write) return status;
    // The cache must not keep (or write back over) an older image of the
    // block: each group holding the file drops its buffer of it.
    each_holder(req.findex, [](int g, int32_t b) {
        group_scope scope(g);
        buf_drop(b);
    });
    return status;
}

// ---- $ZBC ----------------------------------------------------------------

int zbc_enter(uint8_t* parent, const uint8_t* child, int limit) {
    if (limit > kBlkKeyedMax) limit = kBlkKeyedMax;
    uint8_t key[kMaxKey + 1];
    int klen = first_key(child, key);
    if (klen < 0) out_of_order();
    int32_t own = blk_own(child);
    int used = safe_used(parent);
    int prefix = 0;
    int pos = 0;
    if (used > 0) {
        pos = blk_find_ptr(parent, key, klen);
        if (blk_found == kFoundExact) {
            put_ptr3(parent + pos, own);
            if (blk_type(child) == BT_DATA_LONG) parent[kTrType] = BT_PTR_LONG;
            blk_touched(parent);
            return 0;
        }
        if (blk_found != kFoundEnd) out_of_order();
        prefix = blk_prefix;
        pos = used;
    }
    int size = 2 + klen - prefix + 3;
    if (pos + size > limit) return 1;
    parent[pos] = uint8_t(prefix);
    parent[pos + 1] = uint8_t(klen - prefix);
    std::memcpy(parent + pos + 2, key + prefix, size_t(klen - prefix));
    put_ptr3(parent + pos + 2 + klen - prefix, own);
    blk_set_used(parent, pos + size);
    if (blk_type(child) == BT_DATA_LONG) parent[kTrType] = BT_PTR_LONG;
    return 0;
}

int zbc_pack(uint8_t* dest, uint8_t* over, const uint8_t* source, int limit) {
    if (limit > kBlkKeyedMax) limit = kBlkKeyedMax;
    uint8_t src[kBlkSize];
    std::memcpy(src, source, kBlkSize);
    store_u16le(src + kTrUsed, uint16_t(safe_used(source)));
    // Every node's size first: a value of an undefined type refuses the
    // whole operation before anything changes.
    NodeWalk check(src);
    while (check.step()) {
    }
    if (check.bad || check.next != blk_used(src)) err_raise(err::SYNTX_4_11);

    int dused = safe_used(dest);
    NodeWriter dw(dest, dused);
    if (dused > 0) {
        uint8_t last[kMaxKey + 1];
        int llen = last_key(dest, last);
        uint8_t first[kMaxKey + 1];
        int flen = first_key(src, first);
        if (flen >= 0) {
            blk_find_data(dest, first, flen);
            if (blk_found != kFoundEnd) out_of_order();
        }
        dw.set_prev(last, llen);
    }
    bool long_values = false;
    bool overflowed = false;
    NodeWriter ow(over);
    NodeWalk w(src);
    while (w.step()) {
        const uint8_t* v = src + w.vpos;
        int vlen = w.vsize;
        if (!overflowed && dw.pos + dw.node_size(w.key, w.klen, vlen) <= limit) {
            dw.put(w.key, w.klen, v, vlen);
            if (v[0] == DV_LONG) long_values = true;
            continue;
        }
        if (!overflowed) {
            overflowed = true;
            uint8_t type = dest[kTrType], flags = dest[kTrFlags];
            std::memset(over, 0, kBlkSize);
            over[kTrType] = type;
            over[kTrFlags] = flags;
            blk_set_own(over, blk_right(dest));
            blk_touched(over);
        }
        // The overflow's first node takes its whole key back: a source
        // that was full to the last byte may not fit in one block again.
        if (ow.pos + ow.node_size(w.key, w.klen, vlen) > kBlkKeyedMax) err_raise(err::SYNTX_4_11);
        ow.put(w.key, w.klen, v, vlen);
    }
    blk_set_used(dest, dw.pos);
    // The types follow what each image now holds.
    auto retype = [](uint8_t* img) {
        NodeWalk n(img);
        bool lv = false;
        while (n.step())
            if (img[n.vpos] == DV_LONG) lv = true;
        img[kTrType] = lv ? BT_DATA_LONG : BT_DATA;
    };
    (void)long_values;
    retype(dest);
    if (!overflowed) return 0;
    blk_set_used(over, ow.pos);
    blk_set_right(over, 0);
    retype(over);
    return 1;
}

std::string zbc_descend(const uint8_t* key, int klen, int32_t block, int group) {
    usable_group(group);
    group_scope scope(group);
    std::string out = std::to_string(block);
    int32_t b = block;
    // Deeper than any tree can be: a damaged chain of pointers ends here.
    for (int depth = 0; depth < 64; ++depth) {
        const uint8_t* img = buf_look(b, BT_PTR)->bfr;
        bool bottom = blk_is_bottom(img);
        int pos = blk_find_ptr(img, key, klen);
        int32_t child = blk_child(img, pos);
        out += ',';
        out += std::to_string(child);
        if (bottom || child <= 0) return out;
        b = child;
    }
    db_fail(db_status::structure_damaged, b);
}

std::string zbc_search(const uint8_t* img, const uint8_t* key, int klen) {
    uint8_t t = blk_type(img);
    uint8_t copy[kBlkSize];
    std::memcpy(copy, img, kBlkSize);
    store_u16le(copy + kTrUsed, uint16_t(safe_used(img)));
    int pos;
    if (keyed_pointer_type(t))
        pos = blk_find_ptr(copy, key, klen);
    else if (keyed_data_type(t))
        pos = blk_find_data(copy, key, klen);
    else
        err_raise(err::SYNTX_4_11);
    char text[64];
    int n = std::snprintf(text, sizeof text, "%d,%d,%d,%d", pos, blk_found, blk_extra, blk_prefix);
    return std::string(text, size_t(n));
}

void zbc_node(const uint8_t* img, int mode, int n, int group, mval* out) {
    uint8_t t = blk_bare_type(img);
    if (t != BT_GDIR && t != BT_PTR && t != BT_DATA) {
        out->set_int(-1);
        return;
    }
    uint8_t copy[kBlkSize];
    std::memcpy(copy, img, kBlkSize);
    store_u16le(copy + kTrUsed, uint16_t(safe_used(img)));
    NodeWalk w(copy);
    if (mode == 0) {
        int count = 0;
        while (count < 9999 && w.step()) ++count;
        if (w.bad) {
            out->set_int(-1);
            return;
        }
        out->set_int(count);
        return;
    }
    if (n < 1) n = 1;
    // Node n, or the last node when there are fewer.
    int seen = 0;
    int pos = -1, vpos = 0, klen = 0;
    uint8_t key[kMaxKey + 1];
    while (seen < n && w.step()) {
        ++seen;
        pos = w.pos;
        vpos = w.vpos;
        klen = w.klen;
        std::memcpy(key, w.key, size_t(klen));
    }
    if (w.bad && seen < n) {
        out->set_int(-1);
        return;
    }
    if (pos < 0) {
        // No node at all: an empty key, no value, offset 0.
        if (mode == 3) {
            out->set_int(0);
        } else {
            char* d = stap_push(mode == 1 ? 1 : 0);
            if (mode == 1) d[0] = 0;
            out->set_str(d, uint16_t(mode == 1 ? 1 : 0), 0);
        }
        return;
    }
    if (mode == 3) {
        out->set_int(pos);
        return;
    }
    if (mode == 1) {
        char* d = stap_push(size_t(klen) + 1);
        d[0] = char(klen);
        std::memcpy(d + 1, key, size_t(klen));
        out->set_str(d, uint16_t(klen + 1), 0);
        return;
    }
    const uint8_t* v = copy + vpos;
    if (t != BT_DATA) {
        out->set_int(get_ptr3(v));
        return;
    }
    switch (v[0]) {
    case DV_INT: out->set_int(int32_t(load_u32le(v + 1))); return;
    case DV_DEC: {
        mreal r;
        r.hi = load_u32be(v + 1);
        r.lo = load_u32be(v + 5);
        out->set_dec(r);
        return;
    }
    case DV_STR:
    case DV_STR2: {
        size_t len = v[0] == DV_STR ? v[1] : size_t(256 + v[1]);
        char* d = stap_push(len);
        std::memcpy(d, v + 2, len);
        out->set_str(d, uint16_t(len), 0);
        return;
    }
    case DV_NONE: {
        static const char undef[] = "..UNDEF";
        char* d = stap_push(7);
        std::memcpy(d, undef, 7);
        out->set_str(d, 7, 0);
        return;
    }
    case DV_LONG: {
        usable_group(group);
        group_scope scope(group);
        lval_read(v, out);
        return;
    }
    default: out->set_int(-1); return;
    }
}

}  // namespace zvk

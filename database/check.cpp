// The volume checker: a level-by-level walk of every tree, the chains
// hanging from them, and the maps against what the walk reached.
#include "database/check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "database/block.h"
#include "database/blockio.h"
#include "database/cache.h"
#include "database/mapblock.h"
#include "database/rtnstore.h"
#include "database/search.h"
#include "database/volcreate.h"
#include "database/volume.h"
#include "platform/file.h"

namespace zvk {

namespace {

using Bytes = std::vector<uint8_t>;

// Longest chain a stored routine may have (three parts of 255 blocks).
constexpr int kRoutineChainMax = 3 * 255 + 1;
// Deeper than any tree a volume can hold.
constexpr int kDepthMax = 40;

enum class tree_kind { global_directory, global, routine_directory };

std::string num(long v) { return std::to_string(v); }

struct Walker {
    volume_check& out;
    const check_options& opt;
    std::map<std::string, uint8_t> attrs;  // directory attribute byte of each global found
    bool tails_zeroed = false;             // the volume's block 0 carries kVolTailsZeroed

    void fail(const std::string& s) {
        if (out.findings.size() < opt.max_findings) out.findings.push_back(s);
    }
    bool reach(int32_t b) {
        if (!out.blocks.insert(b).second) {
            fail("block " + num(b) + " reached twice");
            return false;
        }
        return true;
    }

    // A copy of a block: reading long values and children reuses buffers.
    void read(int32_t b, int type, uint8_t* copy) { std::memcpy(copy, buf_look_raw(b, type)->bfr, kBlkSize); }

    // Nodes of a keyed block, with canonic prefixes and ascending keys.
    std::vector<std::pair<Bytes, int>> keyed(const uint8_t* img, int32_t b) {
        std::vector<std::pair<Bytes, int>> nodes;
        if (blk_own(img) != b) fail("block " + num(b) + " names itself " + num(blk_own(img)));
        if (blk_used(img) > kBlkKeyedMax) {
            fail("block " + num(b) + " overfull");
            return nodes;
        }
        NodeWalk w(img);
        Bytes prev;
        while (w.step()) {
            Bytes k(w.key, w.key + w.klen);
            if (!nodes.empty()) {
                if (!(prev < k)) fail("block " + num(b) + " keys out of order");
                if (w.prefix != key_common(prev.data(), int(prev.size()), k.data(), int(k.size())))
                    fail("block " + num(b) + " prefix not canonic at " + num(w.pos));
            }
            nodes.emplace_back(k, w.vpos);
            prev = k;
        }
        if (w.bad || w.next != blk_used(img)) fail("block " + num(b) + " damaged nodes");
        return nodes;
    }

    // Whole nodes past a keyed block's used length that carry its keys on
    // in order, with canonic prefixes and below the next block's first key
    // (bound; null at a level's end): nodes a shrunk used length lost.  A
    // block that shrinks has zeros there (blk_set_used), and a split's
    // moved nodes lie at or above the bound.  Only in volumes that carry
    // the mark of that rule: older files may hold killed nodes there.
    void lost_nodes(const uint8_t* img, int32_t b, const Bytes& last, const Bytes* bound, const Bytes* name) {
        if (!tails_zeroed) return;
        int used = blk_used(img);
        Bytes key = last;
        int pos = used, found = 0;
        while (pos + 2 <= kBlkKeyedMax) {
            int p = img[pos], s = img[pos + 1];
            if (s == 0 || p > int(key.size()) || p + s > kMaxKey || pos + 2 + s > kBlkKeyedMax) break;
            Bytes k(key.begin(), key.begin() + p);
            k.insert(k.end(), img + pos + 2, img + pos + 2 + s);
            if (!(key < k) || (p < int(key.size()) && k[size_t(p)] == key[size_t(p)]) || k.back() != 0) break;
            if (bound && !(k < *bound)) break;
            if (name && (k.size() < name->size() || !std::equal(name->begin(), name->end(), k.begin()))) break;
            int vp = pos + 2 + s;
            int vs = vp < kBlkKeyedMax ? blk_value_size(img, img + vp) : -1;
            if (vs < 0 || vp + vs > kBlkKeyedMax) break;
            key = std::move(k);
            pos = vp + vs;
            ++found;
        }
        if (found)
            fail("block " + num(b) + " holds " + num(found) + " nodes past its used length " + num(used));
    }

    std::string long_value(const uint8_t* v) {
        int n = load_u16be(v + 1);
        int m = v[3];
        std::string s;
        if (m != lval_blocks(n) || n < kLongMin) {
            fail("long value header");
            return s;
        }
        for (int i = 0; i < m; ++i) {
            int32_t b = get_ptr3(v + 4 + 3 * i);
            if (!reach(b)) return s;
            uint8_t img[kBlkSize];
            read(b, BT_LONG, img);
            int32_t want = i + 1 < m ? get_ptr3(v + 4 + 3 * (i + 1)) : 0;
            if (blk_right(img) != want) fail("long chain link of block " + num(b));
            int piece = blk_used(img);
            if (piece != std::min(kLongPiece, n - i * kLongPiece)) {
                fail("long piece size of block " + num(b));
                piece = std::clamp(piece, 0, kLongPiece);
            }
            s.append(reinterpret_cast<const char*>(img), size_t(piece));
        }
        return s;
    }

    std::string value(const uint8_t* v) {
        switch (v[0]) {
        case DV_STR: return std::string(reinterpret_cast<const char*>(v + 2), v[1]);
        case DV_STR2: return std::string(reinterpret_cast<const char*>(v + 2), size_t(256 + v[1]));
        case DV_LONG: return long_value(v);
        default: fail("value type " + num(v[0])); return {};
        }
    }

    // A stored routine: a first block and its continuation blocks, linked
    // by their right links; then the twin copy in the other byte order that
    // its header names, whose header must name this chain back; then the
    // code of the chain the engine runs (this one, or its twin when this
    // one is in the other byte order), judged as the load judges it.
    void routine_chain(int32_t first, bool twin = false) {
        if (!twin) ++out.routines;
        int32_t b = first;
        for (int i = 0; b != 0; ++i) {
            if (i == kRoutineChainMax) {
                fail("routine chain from block " + num(first) + " too long");
                return;
            }
            if (!reach(b)) return;
            uint8_t img[kBlkSize];
            read(b, i == 0 ? BT_RTN : BT_RTNCONT, img);
            if (blk_own(img) != b) fail("block " + num(b) + " names itself " + num(blk_own(img)));
            b = blk_right(img);
        }
        if (twin) return;
        uint8_t head[kBlkSize];
        read(first, BT_RTN, head);
        const int32_t t = twin_of(first, head);
        if (rtn_native(head)) routine_code(first);
        else if (t) routine_code(t);
        // Code only in the other order is not run here; it is damage only
        // where the group keeps every routine's code in this order too.
        else if (vg_tab[0]->rtn_order & RO_NATIVE) routine_code(first);
    }

    // The sound twin of the chain at first (walked), 0 when it names none
    // or one that is not sound (reported).
    int32_t twin_of(int32_t first, const uint8_t* head) {
        uint32_t t = rtn_twin_of(head);
        if (!t) return 0;
        uint8_t other[kBlkSize];
        if (t > 0xFFFFFF || t == uint32_t(first) || out.blocks.count(int32_t(t))) {
            fail("routine at block " + num(first) + " names twin " + num(long(t)));
            return 0;
        }
        try {
            read(int32_t(t), BT_RTN, other);
        } catch (const MError&) {
            fail("routine at block " + num(first) + ": twin " + num(long(t)) + " cannot be read");
            return 0;
        }
        if (!rtn_twin_sound(head, uint32_t(first), other)) {
            fail("routine at block " + num(first) + ": twin " + num(long(t)) + " does not name it back");
            return 0;
        }
        routine_chain(int32_t(t), true);
        return int32_t(t);
    }

    // The p-code blocks of the chain at run (walked already), as many as
    // its header counts, judged by rtn_code_check.
    void routine_code(int32_t run) {
        Bytes code(kBlkSize);
        read(run, BT_RTN, code.data());
        const unsigned count = code[RH_CODEBLOCKS];
        int32_t b = blk_right(code.data());
        for (unsigned i = 1; i < count; ++i) {
            if (b == 0) {
                fail("routine at block " + num(run) + ": the chain ends before its " + num(count) +
                     " p-code blocks");
                return;
            }
            code.resize(size_t(i + 1) * kBlkSize);
            uint8_t* img = code.data() + size_t(i) * kBlkSize;
            read(b, BT_RTNCONT, img);
            b = blk_right(img);
        }
        const rtn_code_verdict v = rtn_code_check(code.data(), count);
        if (v.fault != RCF_NONE)
            fail("routine at block " + num(run) + " cannot be run: " + rtn_code_fault_text(v.fault) +
                 " (chain block " + num(long(v.block)) + ", byte " + num(long(v.offset)) + ")");
    }

    // One tree, level by level: each level's blocks in child order must be
    // its right-link chain; in global trees each block's first key is its
    // separator.
    // raw: the global's subscripts are stored as text (directory attribute).
    void tree(int32_t root, const Bytes& name_key, tree_kind kind, const std::string& uci, bool raw = false) {
        std::vector<int32_t> level{root};
        std::vector<Bytes> seps{name_key};
        bool dir = kind != tree_kind::global;
        uint8_t want_type = kind == tree_kind::global_directory ? BT_GDIR : BT_RDIR;
        // In a global tree the type each block must have: a global's top
        // block is a pointer block, and a pointer block's bottom flag says
        // whether its children are data blocks, as every descent reads it.
        uint8_t top_type = dir ? want_type : uint8_t(BT_PTR);
        std::vector<uint8_t> wants{top_type};
        for (int depth = 0; depth < kDepthMax; ++depth) {
            std::vector<int32_t> next;
            std::vector<Bytes> nseps;
            std::vector<uint8_t> nwants;
            Bytes last_key;
            bool leaf = false;
            for (size_t i = 0; i < level.size(); ++i) {
                int32_t b = level[i];
                if (!reach(b)) return;
                uint8_t img[kBlkSize];
                read(b, 0, img);
                uint8_t bare = blk_bare_type(img);
                bool bottom = blk_is_bottom(img);
                if (dir ? bare != want_type : (bare != BT_PTR && bare != BT_DATA)) {
                    fail("block " + num(b) + " of type " + num(blk_type(img)));
                    continue;
                }
                if (bare != wants[i]) {
                    fail("block " + num(b) + " of type " + num(blk_type(img)) + " where a block of type " +
                         num(wants[i]) + " belongs");
                    continue;
                }
                bool is_leaf = dir ? bottom : bare == BT_DATA;
                if (i == 0)
                    leaf = is_leaf;
                else if (leaf != is_leaf)
                    fail("uneven depth at block " + num(b));
                int32_t want_right = i + 1 < level.size() ? level[i + 1] : 0;
                if (blk_right(img) != want_right)
                    fail("right link of block " + num(b) + " is " + num(blk_right(img)) + ", expected " +
                         num(want_right));
                auto nodes_of = keyed(img, b);
                if (nodes_of.empty()) {
                    // An empty routine directory is one empty bottom block.
                    if (!(kind == tree_kind::routine_directory && depth == 0 && bottom))
                        fail("empty block " + num(b));
                    continue;
                }
                if (kind != tree_kind::routine_directory && nodes_of[0].first != seps[i])
                    fail("separator of block " + num(b) + " is not its first key");
                const Bytes* bound = kind != tree_kind::routine_directory && i + 1 < level.size() ? &seps[i + 1] : nullptr;
                lost_nodes(img, b, nodes_of.back().first, bound, dir ? nullptr : &name_key);
                for (auto& [k, vpos] : nodes_of) {
                    if (!last_key.empty() && !(last_key < k))
                        fail("level keys out of order at block " + num(b));
                    last_key = k;
                    if (!dir && (k.size() < name_key.size() ||
                                 !std::equal(name_key.begin(), name_key.end(), k.begin())))
                        fail("foreign key in block " + num(b));
                    const uint8_t* v = img + vpos;
                    if (!is_leaf) {
                        int32_t child = get_ptr3(v);
                        // A routine directory's empty-key node may point nowhere.
                        if (child == 0 && kind == tree_kind::routine_directory) continue;
                        next.push_back(child);
                        nseps.push_back(k);
                        nwants.push_back(dir ? want_type : bottom ? uint8_t(BT_DATA) : uint8_t(BT_PTR));
                    } else if (kind == tree_kind::global_directory) {
                        if (k.empty()) continue;
                        if (!gname_key_valid(k.data(), int(k.size()))) {
                            fail("directory block " + num(b) + " holds a name that is no global's: " +
                                 key_text(k.data(), int(k.size()), true));
                            continue;
                        }
                        std::string name = uci + std::string(k.begin(), k.end() - 1);
                        out.globals[name] = get_ptr3(v + kDirTop);
                        attrs[name] = v[kDirAttr];
                    } else if (kind == tree_kind::routine_directory) {
                        // A name's walk decodes the key up to its 0x00 byte.
                        if (!k.empty() &&
                            (!gname_key_valid(k.data(), int(k.size())) || k.size() - 1 > kRtnNameMax)) {
                            fail("routine directory block " + num(b) + " holds a name that is no routine's: " +
                                 key_text(k.data(), int(k.size()), true));
                        }
                        if (int32_t first = get_ptr3(v)) routine_chain(first);
                    } else if (!key_subs_valid(k.data(), int(name_key.size()), int(k.size()), raw)) {
                        fail("block " + num(b) + " holds a key whose subscripts do not decode at " + num(vpos));
                    } else if (v[0] == DV_NONE) {
                        if (k != name_key) fail("a node without data that is not the name node");
                    } else {
                        if (v[0] == DV_LONG && blk_type(img) != BT_DATA_LONG)
                            fail("long value in a block of type 3");
                        std::string s = value(v);
                        if (opt.keep_nodes && uci.empty()) out.nodes[k] = std::move(s);
                    }
                }
                if (!is_leaf && bottom && !dir) {
                    for (auto& [k, vpos] : nodes_of) {
                        int32_t c = get_ptr3(img + vpos);
                        if (blk_type(buf_look_raw(c, 0)->bfr) == BT_DATA_LONG && blk_type(img) != BT_PTR_LONG)
                            fail("pointer block " + num(b) + " above long values is not type 66");
                    }
                }
            }
            if (leaf) return;
            level = std::move(next);
            seps = std::move(nseps);
            wants = std::move(nwants);
            if (level.empty()) return;
        }
        fail("tree at block " + num(root) + " too deep");
    }

    // Runs one part of the walk; an error the cache raises (an unreadable
    // block, a block of the wrong type) is a finding, and the walk goes on.
    template <class Fn>
    void guarded(const std::string& what, Fn fn) {
        try {
            fn();
        } catch (const MError& e) {
            fail(what + ": error (" + num(e.cls) + "," + num(e.code) + ")" +
                 (e.has_extra ? " " + e.extra : ""));
        } catch (const db_failure& f) {
            // A program without the engine (zvkvol) sees failures as statuses.
            fail(what + ": failure " + num(int(f.status)) + " (" + num(f.detail) + ")" +
                 (f.has_extra ? " " + num(int(f.extra)) : ""));
        }
    }
};

// Reads block `blk` of the group from file i, whose first block is base.
bool file_block(int i, uint32_t base, uint32_t blocks, uint32_t blk, uint8_t* img) {
    return blk >= base && blk - base < blocks && read_file_block(uint16_t(i), blk - base, img);
}

// The label of file i (its first block is base, the file holds `blocks`
// blocks): every field a start or a mount reads, against the file and the
// blocks it names.
void label_check(int i, const char* path, const uint8_t* l, uint32_t base, uint32_t blocks,
                 std::vector<std::string>& f) {
    auto bad = [&](const std::string& s) { f.push_back("label of " + std::string(path) + ": " + s); };
    uint8_t img[BLOCK_SIZE];
    vol_label v = label_decode(l);
    if (std::memcmp(v.tag, "ZWT0", 4) != 0) bad("tag is not ZWT0");
    if (v.capacity % GROUP_BLOCKS != 0 || uint64_t(base) + v.capacity > (uint64_t(1) << 24))
        bad("capacity " + num(long(v.capacity)) + " is no whole number of groups within the block numbers");
    if (v.groups == 0 || uint64_t(v.groups) * GROUP_BLOCKS > v.capacity)
        bad(num(v.groups) + " groups present do not fit its capacity " + num(long(v.capacity)));
    else if (blocks <= uint32_t(v.groups - 1) * GROUP_BLOCKS)
        bad(num(v.groups) + " groups present, but the file holds " + num(long(blocks)) + " blocks");
    if (v.pname == 0 || (v.pname & 1)) bad("volume name word " + num(v.pname) + " is no packed name");
    // Each file's label counts its own blocks: a second file's are added at
    // the mount.
    if (v.total_groups < v.groups || v.total_blocks != uint32_t(v.total_groups) * GROUP_BLOCKS ||
        v.total_blocks != v.capacity)
        bad("total of " + num(long(v.total_blocks)) + " blocks in " + num(v.total_groups) + " groups, capacity " +
            num(long(v.capacity)));
    if (v.rtn_order & ~uint16_t(RO_NATIVE | RO_SWAPPED)) bad("routine byte orders word " + num(v.rtn_order));
    auto names = [&](uint32_t blk, uint8_t type, const char* what) {
        if (!file_block(i, base, blocks, blk, img) || blk_own(img) != int32_t(blk) || blk_type(img) != type)
            bad(std::string(what) + " " + num(long(blk)) + " is no block of type " + num(type) + " in the file");
    };
    names(v.ucitab, BT_UCI, "UCI table block");
    if (i == 0 && v.backup_blk) names(v.backup_blk, BT_BACKUP, "backup history block");
    // A journal failure sets a bit in the status block's first byte: it
    // must be no block the volume's structure lives in.
    if (i == 0 && v.status_blk) {
        uint32_t sb = v.status_blk, map = (sb & ~(GROUP_BLOCKS - 1)) | 1;
        if (sb >= blocks || sb <= NEWVOL_UCITAB || sb == map || sb == v.ucitab || sb == v.cfg_blk ||
            sb == v.backup_blk || !file_block(i, base, blocks, map, img) || img[sb % GROUP_BLOCKS] != kMapSystem)
            bad("status block " + num(long(sb)) + " is no system block of its own");
    }
    if (v.cfg_blk) {
        if (!file_block(i, base, blocks, v.cfg_blk, img)) {
            bad("configuration block " + num(long(v.cfg_blk)) + " lies outside the file");
        } else if (std::string why = cfg_block_fault(img, v.cfg_blk); !why.empty()) {
            bad("configuration block " + num(long(v.cfg_blk)) + " is damaged: " + why);
        } else {
            // Its map keeps it from being allocated.
            uint32_t map = ((v.cfg_blk - base) & ~(GROUP_BLOCKS - 1)) | 1;
            if (!file_block(i, base, blocks, base + map, img) || img[(v.cfg_blk - base) % GROUP_BLOCKS] != kMapSystem)
                bad("configuration block " + num(long(v.cfg_blk)) + " is not a system block in its map");
        }
    }
}

}  // namespace

volume_check check_volume(const check_options& opt) {
    volume_check out;
    Walker w{out, opt, {}};
    vg_rec* vg = vg_tab[0];
    if (!vg || vg->state != VGS_MOUNTED) {
        w.fail("volume group 0 is not mounted");
        return out;
    }
    w.guarded("block 0", [&] {
        uint8_t label[kBlkSize];
        w.read(0, 0, label);
        w.tails_zeroed = vol_tails_zeroed(label);
    });
    // Each UCI's global directory, its globals and its routine directory.
    for (int u = 0; u < UCI_TABLE_SIZE; ++u) {
        const uci_entry& e = vg->ucis[u];
        if (e.name == 0) continue;
        std::string uci;
        if (u != 0) uci.append("[").append(num(u + 1)).append("]");
        // UCIs may share their directories: a tree is walked once.
        if (e.gdir_root && !out.blocks.count(int32_t(e.gdir_root))) {
            auto before = out.globals;
            w.guarded("global directory of UCI " + num(u + 1),
                      [&] { w.tree(int32_t(e.gdir_root), Bytes(), tree_kind::global_directory, uci); });
            for (auto& [name, top] : out.globals) {
                if (before.count(name) || name.compare(0, uci.size(), uci) != 0) continue;
                Bytes nk(name.begin() + long(uci.size()), name.end());
                nk.push_back(0);
                bool raw = (w.attrs[name] & DA_STRCOLL) != 0;
                w.guarded("global " + name, [&] { w.tree(top, nk, tree_kind::global, uci, raw); });
            }
        }
        if (e.rdir_root && !out.blocks.count(int32_t(e.rdir_root)))
            w.guarded("routine directory of UCI " + num(u + 1),
                      [&] { w.tree(int32_t(e.rdir_root), Bytes(), tree_kind::routine_directory, uci); });
    }
    // The maps: every block in use is reached, every block reached is in use.
    for (uint32_t g = 0; g < vg->total_groups; ++g) {
        w.guarded("map of group " + num(long(g)), [&] {
            uint8_t m[kBlkSize];
            w.read(int32_t(g * GROUP_BLOCKS + 1), BT_MAP, m);
            int free_count = 0;
            for (uint32_t i = 0; i < GROUP_BLOCKS; ++i) {
                int32_t b = int32_t(g * GROUP_BLOCKS + i);
                uint8_t st = m[i];
                bool waiting = st >= kMapWaitLo && st <= kMapWaitHi;
                if (st == 0 || waiting) ++free_count;
                bool in_use = st != 0 && st != kMapBeyond && st != kMapSystem && !waiting;
                bool reached = out.blocks.count(b) != 0;
                if (in_use && !reached) w.fail("block " + num(b) + " in use but not reached (leak)");
                if (reached && !in_use && st != kMapSystem)
                    w.fail("block " + num(b) + " reached but free in its map");
            }
            uint16_t count = load_u16le(m + kTrUsed);
            if (count == kMapDamaged)
                w.fail("map of group " + num(long(g)) + " marked damaged");
            else if (free_count != count)
                w.fail("free count of group " + num(long(g)) + " is " + num(count) + ", counted " +
                       num(free_count));
        });
    }
    return out;
}


volume_check check_volume_file(const char* path, const check_options& opt) {
    return check_volume_files(path, nullptr, opt);
}

volume_check check_volume_files(const char* first, const char* second, const check_options& opt) {
    volume_check out;
    db_vg_table_init();
    const char* paths[2] = {first, second};
    int nfiles = second ? 2 : 1;
    for (int i = 0; i < nfiles; ++i) {
        vfile_rec* f = vftab.rec[i];
        vfile_set_name(f, paths[i]);
        f->flags |= VF_OPENREQ | VF_READONLY;
    }
    BP req{};
    if (am_open_all(&req) != IOS_DONE) {
        for (int i = 0; i < nfiles; ++i) {
            const vfile_rec* f = vftab.rec[i];
            if ((f->flags & VF_OPEN) != VF_OPEN)
                out.findings.push_back(std::string("cannot open ") + paths[i] + " (host error " +
                                       num(long(f->bound)) + ")");
        }
        db_close_all();
        return out;
    }
    // The mount would take the defaults for a missing label: a checked file
    // must have its own.
    uint8_t label[BLOCK_SIZE];
    std::vector<std::string> label_findings;
    uint32_t capacity[2] = {0, 0};
    uint32_t cfg_blk = 0;
    for (int i = 0; i < nfiles; ++i) {
        if (!read_file_block(uint16_t(i), 0, label) || load_u32le(label + label_off::capacity) == 0) {
            out.findings.push_back(std::string("no readable label in ") + paths[i]);
            db_close_all();
            return out;
        }
        capacity[i] = load_u32le(label + label_off::capacity);
        cfg_blk = load_u32le(label + label_off::cfg_blk);
        uint64_t size = 0;
        File* file = vftab.rec[i]->file;
        uint32_t blocks = file && file->size(&size).ok() ? uint32_t(std::min<uint64_t>(size / BLOCK_SIZE, 1u << 24))
                                                          : vftab.rec[i]->image_blocks;
        label_check(i, paths[i], label, i == 0 ? 0 : capacity[0], blocks, label_findings);
    }
    if (second) {
        // As at start-up: the second label names the group's configuration
        // block, whose application volume names the second file's UCI.
        cfg_area = static_cast<cfg_block*>(std::calloc(1, sizeof(cfg_block)));
        if (!cfg_area) {
            out.findings.push_back("no memory");
            db_close_all();
            return out;
        }
        uint32_t c = capacity[0];
        if (cfg_blk == 0 || cfg_blk < c ||
            !read_file_block(1, cfg_blk - c, reinterpret_cast<uint8_t*>(cfg_area)))
            std::memcpy(cfg_area->appvol, "APP", 3);
    }
    try {
        db_pool_init(256, buf_hash_mask_for(256));
        if (vol_mount_label() != 0)
            out.findings.push_back(std::string("cannot mount ") + first);
        else if (second && vg_tab[0]->nfiles != 2)
            out.findings.push_back(std::string("the label of ") + second + " does not continue " + first +
                                   " (capacity " + num(long(capacity[1])) + " after " + num(long(capacity[0])) +
                                   ")");
        else
            out = check_volume(opt);
    } catch (const MError& e) {
        out.findings.push_back("mount: error (" + num(e.cls) + "," + num(e.code) + ")");
    } catch (const db_failure& f) {
        out.findings.push_back("mount: failure " + num(int(f.status)));
    }
    out.findings.insert(out.findings.begin(), label_findings.begin(), label_findings.end());
    db_close_all();
    return out;
}

}  // namespace zvk

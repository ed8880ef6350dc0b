// Globals on a mounted volume: SET, fetch, $DATA, $ORDER, $QUERY, KILL and
// naked references, checked against a std::map model, with a walk of every
// block that proves the trees sound and the maps exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/bij.h"
#include "database/block.h"
#include "database/cache.h"
#include "database/check.h"
#include "database/gget.h"
#include "database/gkill.h"
#include "database/gorder.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/mapblock.h"
#include "database/search.h"
#include "database/volcreate.h"
#include "database/volextend.h"
#include "database/volume.h"
#include "base/errors.h"
#include "engine/job/job.h"
#include "base/memory.h"
#include "base/stringstack.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::MountedJobFixture;
using zvk::testing::alert_log;

namespace {

using Bytes = std::vector<uint8_t>;

bool starts_with(const Bytes& k, const Bytes& prefix) {
    return k.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), k.begin());
}

// A subscript as M code would hold it: text, or an integer value.
struct Sub {
    std::string text;
    bool is_int = false;
    int32_t i = 0;
    Sub() = default;
    Sub(const char* t) : text(t) {}
    Sub(std::string t) : text(std::move(t)) {}
    Sub(int v) : text(std::to_string(v)), is_int(true), i(v) {}
};
using Subs = std::vector<Sub>;

Bytes encode_key(const std::string& name, const Subs& subs, bool raw = false) {
    Bytes k(name.begin(), name.end());
    k.push_back(0);
    for (auto& s : subs) {
        uint8_t buf[300];
        int n = raw ? key_put_raw(buf, s.text.data(), s.text.size())
                    : key_canonic(s.text.data(), s.text.size()) ? key_put_number(buf, s.text.data(), s.text.size())
                                                               : key_put_string(buf, s.text.data(), s.text.size());
        k.insert(k.end(), buf, buf + n);
    }
    return k;
}

// ---- the tree checker ----------------------------------------------------------

// Every block of the volume: trees and chains reached from the directory,
// against the state bytes of the maps (database/check.h).
volume_check walk_volume() { return check_volume(); }

// ---- the fixture ---------------------------------------------------------------

class Globals : public MountedJobFixture<256 * 1024> {
protected:
    const char* volume_name() const override { return "glb.zvk"; }
    uint32_t blocks() override { return 4096; }

    void ref(const std::string& name, const Subs& subs, int op, uint16_t ucivol = 0) {
        stap = stap_level_base;
        std::vector<mval> v(subs.size());
        for (size_t i = 0; i < subs.size(); ++i) {
            if (subs[i].is_int) v[i].set_int(subs[i].i);
            else v[i].set_str(const_cast<char*>(subs[i].text.data()), uint16_t(subs[i].text.size()), 0);
        }
        gref_build_name(name.data(), name.size(), v.data(), int(v.size()), op, ucivol);
    }
    void set(const std::string& name, const Subs& subs, const std::string& value) {
        ref(name, subs, GOP_SET);
        mval m;
        m.set_str(const_cast<char*>(value.data()), uint16_t(value.size()), 0);
        gbl_set(&m);
    }
    std::optional<std::string> get(const std::string& name, const Subs& subs) {
        ref(name, subs, GOP_FETCH);
        mval m;
        gbl_get(&m);
        if (m.type == MV_NONE) return std::nullopt;
        EXPECT_EQ(m.type, MV_STR);
        return std::string(m.str, m.len);
    }
    int data(const std::string& name, const Subs& subs) {
        ref(name, subs, GOP_DATA);
        return gbl_data();
    }
    void kill(const std::string& name, const Subs& subs) {
        ref(name, subs, GOP_KILL);
        gbl_kill();
    }
    std::string order(const std::string& name, const Subs& subs, int dir = 1, int code = 5) {
        ref(name, subs, code == 4 ? GOP_NEXT : GOP_ORDER);
        mval m;
        if (dir > 0) gbl_order(&m, code);
        else gbl_orderrev(&m, code);
        if (m.type == MV_INT) return std::to_string(m.u.i);
        return std::string(m.str, m.len);
    }
    // $QUERY: the reference text, "" at the end.
    std::string query(const std::string& name, const Subs& subs, int dir = 1) {
        ref(name, subs, GOP_QUERY);
        int end = dir > 0 ? gbl_query() : gbl_queryrev();
        if (end) return "";
        mval m;
        gbl_reftext(&m, 0);
        return std::string(m.str, m.len);
    }

    int free_total() {
        int n = 0;
        for (int g = 0; g < vg_tab[0]->total_groups; ++g) n += map_free_count(g);
        return n;
    }

    void expect_sound(const char* where) {
        volume_check w = walk_volume();
        for (auto& e : w.findings) ADD_FAILURE() << where << ": " << e;
        // No block is left held, and the cache's own invariants hold.
        for (uint32_t i = 0; i < bpool.count; ++i)
            if (bpool.headers[i].use != 0) ADD_FAILURE() << where << ": block " << bpool.headers[i].blk << " still held";
        if (const char* bad = buf_check_invariants()) ADD_FAILURE() << where << ": cache: " << bad;
        EXPECT_EQ(upd_count(), 0) << where;
    }

    static void expect_error(int cls, int code, const std::function<void()>& fn) {
        try {
            fn();
            ADD_FAILURE() << "no error, expected (" << cls << "," << code << ")";
        } catch (const MError& e) {
            EXPECT_EQ(e.cls, cls);
            EXPECT_EQ(e.code, code);
        }
    }
};

}  // namespace

// ---- layout of a new global ------------------------------------------------------

TEST_F(Globals, NewGlobalBlocksByteForByte) {
    int before = free_total();
    set("X", {1}, "a");
    EXPECT_EQ(free_total(), before - 2);  // a pointer block and a data block
    const uint8_t* dir = buf_look(2, BT_GDIR)->bfr;
    // Empty-key node (13 bytes), then "X" 0x00 with its entry.
    ASSERT_EQ(blk_used(dir), 13 + 2 + 2 + 11);
    const uint8_t* e = dir + 13;
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[1], 2);
    EXPECT_EQ(e[2], 'X');
    EXPECT_EQ(e[3], 0);
    int32_t top = get_ptr3(e + 4);
    EXPECT_EQ(e[4 + kDirAttr], 0);
    EXPECT_EQ(e[4 + kDirProt], 0xc3);
    for (int i = 5; i < 11; ++i) EXPECT_EQ(e[4 + i], 0);

    const uint8_t* p = buf_look(top, BT_PTR)->bfr;
    EXPECT_EQ(blk_type(p), BT_PTR);
    EXPECT_EQ(blk_flags(p), 0x80);
    EXPECT_EQ(blk_used(p), 1 + 1 + 5);
    EXPECT_EQ(blk_right(p), 0);
    const uint8_t pn[] = {0, 2, 'X', 0};
    EXPECT_EQ(std::memcmp(p, pn, 4), 0);
    int32_t data = get_ptr3(p + 4);

    const uint8_t* d = buf_look(data, BT_DATA)->bfr;
    const uint8_t dn[] = {0, 2, 'X', 0, DV_NONE, 2, 3, 0x81, '1', 0, DV_STR, 1, 'a'};
    ASSERT_EQ(blk_used(d), int(sizeof dn));
    EXPECT_EQ(std::memcmp(d, dn, sizeof dn), 0);
    EXPECT_EQ(blk_type(d), BT_DATA);
    expect_sound("new global");
}

// ---- values ------------------------------------------------------------------

TEST_F(Globals, ValueFormsAndLongValues) {
    struct Case {
        int len;
        uint8_t type;
        int blocks;
    } cases[] = {{0, DV_STR, 0},    {255, DV_STR, 0},  {256, DV_STR2, 0},  {511, DV_STR2, 0},
                 {512, DV_LONG, 1}, {1012, DV_LONG, 1}, {1013, DV_LONG, 2}, {32767, DV_LONG, 33}};
    int base = free_total();
    set("V", {0}, "x");
    base -= 2;
    for (auto& c : cases) {
        std::string v(size_t(c.len), 'a');
        for (size_t i = 0; i < v.size(); ++i) v[i] = char('a' + i % 23);
        set("V", {1}, v);
        EXPECT_EQ(get("V", {1}), v) << c.len;
        ref("V", {1}, GOP_FETCH);
        naked_ind* d = cur_job->curnaked;
        const uint8_t* img = buf_look(d->glblast, BT_DATA)->bfr;
        int pos = blk_find_data(img, d->text, d->len);
        ASSERT_EQ(blk_found, kFoundExact);
        EXPECT_EQ(img[pos], c.type) << c.len;
        if (c.type == DV_LONG) {
            EXPECT_EQ(load_u16be(img + pos + 1), c.len);
            EXPECT_EQ(img[pos + 3], c.blocks);
            EXPECT_EQ(blk_type(img), BT_DATA_LONG);
        }
        EXPECT_EQ(free_total(), base - c.blocks) << c.len;
        expect_sound("long values");
    }
    // 2000 bytes, then 10 bytes: both continuation blocks come back; then
    // 2000 and 1000 bytes: the first block is kept, the second freed.
    set("V", {2}, std::string(2000, 'q'));
    int with2 = free_total();
    set("V", {2}, "short");
    EXPECT_EQ(free_total(), with2 + 2);
    set("V", {2}, std::string(2000, 'r'));
    EXPECT_EQ(free_total(), with2);
    ref("V", {2}, GOP_FETCH);
    int32_t first = 0;
    {
        naked_ind* d = cur_job->curnaked;
        const uint8_t* img = buf_look(d->glblast, BT_DATA)->bfr;
        int pos = blk_find_data(img, d->text, d->len);
        first = get_ptr3(img + pos + 4);
    }
    set("V", {2}, std::string(1000, 's'));
    EXPECT_EQ(free_total(), with2 + 1);
    ref("V", {2}, GOP_FETCH);
    {
        naked_ind* d = cur_job->curnaked;
        const uint8_t* img = buf_look(d->glblast, BT_DATA)->bfr;
        int pos = blk_find_data(img, d->text, d->len);
        EXPECT_EQ(get_ptr3(img + pos + 4), first);
    }
    EXPECT_EQ(get("V", {2}), std::string(1000, 's'));
    expect_sound("replaced long values");
    // Above the job's string limit.
    job_.maxstr = 1000;
    expect_error(5, 0, [&] { set("V", {3}, std::string(1001, 'z')); });
    job_.maxstr = 32768;
    // Numbers are stored as their text.
    ref("V", {4}, GOP_SET);
    mval n;
    n.set_int(-42);
    gbl_set(&n);
    EXPECT_EQ(get("V", {4}), "-42");
    kill("V", {});
    EXPECT_EQ(free_total(), base + 2);
    expect_sound("after kill");
}

// Short values (a fetch copies up to sixteen bytes in one move) come back
// whole at every length and every place in their blocks, the end of a
// block included.
TEST_F(Globals, ShortValuesComeBackWholeAnywhereInTheirBlocks) {
    auto value = [](int i) {
        std::string v(size_t(i % 21), ' ');
        for (size_t k = 0; k < v.size(); ++k) v[k] = char('A' + (i + int(k) * 7) % 53);
        return v;
    };
    for (int i = 0; i < 600; ++i) set("W", {i}, value(i));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 600; ++i) EXPECT_EQ(get("W", {round ? 599 - i : i}), value(round ? 599 - i : i));
    expect_sound("short values");
}

TEST_F(Globals, StoredNumberFormsAreRead) {
    // Values are written as text, but a volume may hold the integer form
    // (least significant byte first) and the decimal form (most significant
    // first); a value of the same slot size is overwritten with each.
    struct Case {
        std::vector<uint8_t> stored;
        uint8_t type;
        int32_t i;
        uint32_t hi, lo;
    } cases[] = {
        {{DV_INT, 0xd6, 0xff, 0xff, 0xff}, MV_INT, -42, 0, 0},
        {{DV_INT, 0x78, 0x56, 0x34, 0x12}, MV_INT, 0x12345678, 0, 0},
        {{DV_DEC, 0x81, 0x92, 0xa3, 0xb4, 0x01, 0x02, 0x03, 0x84}, MV_DEC, 0, 0x8192a3b4, 0x01020384},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.stored[0]));
        // A string whose node takes as many bytes: length byte plus text.
        set("N", {1}, std::string(k.stored.size() - 2, 'x'));
        ref("N", {1}, GOP_FETCH);
        naked_ind* d = cur_job->curnaked;
        BP* bp = buf_get(d->glblast, BT_DATA, 2);
        int pos = blk_find_data(bp->bfr, d->text, d->len);
        ASSERT_EQ(blk_found, kFoundExact);
        std::memcpy(bp->bfr + pos, k.stored.data(), k.stored.size());
        bp->flags |= BF_CHANGED;
        buf_release(bp);
        ref("N", {1}, GOP_FETCH);
        mval m;
        gbl_get(&m);
        ASSERT_EQ(m.type, k.type);
        if (k.type == MV_INT) {
            EXPECT_EQ(m.u.i, k.i);
        } else {
            EXPECT_EQ(m.u.r.hi, k.hi);
            EXPECT_EQ(m.u.r.lo, k.lo);
        }
    }
}

// ---- loads -----------------------------------------------------------------------

TEST_F(Globals, AscendingLoadFillsEveryBlockButTheLast) {
    int base = free_total();
    const int n = 3000;
    ref("A", {}, GOP_SET);
    for (int i = 1; i <= n; ++i) set("A", {i}, "value " + std::to_string(i));
    int32_t top;
    {
        ref("A", {1}, GOP_FETCH);
        top = cur_job->curnaked->ptrblk;
    }
    // Walk the data level: each block could not take the next block's first node.
    int32_t blk = cur_job->curnaked->glblast;
    // Find the leftmost data block by descending along first pointers.
    const uint8_t* img = buf_look(top, BT_PTR)->bfr;
    while (true) {
        int32_t c = get_ptr3(img + 2 + img[1]);
        if (blk_is_bottom(img)) {
            blk = c;
            break;
        }
        img = buf_look(c, BT_PTR)->bfr;
    }
    int blocks = 0;
    while (blk) {
        const uint8_t* b = buf_look(blk, BT_DATA)->bfr;
        int32_t right = blk_right(b);
        if (right) {
            const uint8_t* nb = buf_look(right, BT_DATA)->bfr;
            int first_node = 2 + nb[1] + dval_size(nb + 2 + nb[1]);
            // The next node would share the name and the marker at least.
            EXPECT_GT(blk_used(b) + first_node - 3, kBlkKeyedMax) << "block " << blk << " not full";
        }
        ++blocks;
        blk = right;
    }
    EXPECT_GT(blocks, 30);
    ref("A", {1}, GOP_FETCH);
    EXPECT_EQ(cur_job->curnaked->ptrblk, top);
    expect_sound("ascending load");
    kill("A", {});
    EXPECT_EQ(free_total(), base);
    expect_sound("after kill");
}

namespace {

// Random subscripts: numbers, decimals, negative numbers, strings of
// various lengths (long ones make deep trees).
Sub random_sub(std::mt19937& rng) {
    switch (rng() % 7) {
    case 0: return Sub(int(rng() % 200) - 100);
    case 1: return Sub(std::to_string(int(rng() % 1000)) + "." + std::to_string(1 + rng() % 9));
    case 2: return Sub("-." + std::to_string(1 + rng() % 99));
    case 3: return Sub(std::string(1 + rng() % 40, char('A' + rng() % 4)));
    case 4: return Sub(std::string(1, char('a' + rng() % 26)));
    case 5: return Sub(std::to_string(rng() % 30));
    default: return Sub(std::string(20 + rng() % 60, char('k' + rng() % 3)) + std::to_string(rng() % 50));
    }
}

}  // namespace

TEST_F(Globals, RandomLoadMatchesAModel) {
    std::mt19937 rng(12345);
    int base = free_total();
    std::map<Bytes, std::string> model;
    std::map<Bytes, std::pair<std::string, Subs>> refs;
    const char* names[] = {"G", "H", "%Z", "LONGERNAME"};
    for (int step = 0; step < 6000; ++step) {
        std::string name = names[rng() % 4];
        Subs subs;
        int depth = 1 + int(rng() % 4);
        for (int i = 0; i < depth; ++i) subs.push_back(random_sub(rng));
        Bytes k = encode_key(name, subs);
        int act = int(rng() % 10);
        if (act < 7) {
            std::string v;
            int r = int(rng() % 50);
            size_t len = r == 0 ? 600 + rng() % 3000 : r == 1 ? 256 + rng() % 256 : rng() % 30;
            for (size_t i = 0; i < len; ++i) v += char('0' + rng() % 40);
            set(name, subs, v);
            model[k] = v;
            refs[k] = {name, subs};
        } else if (act < 9) {
            // KILL a node that exists (with its subtree), or a random one.
            if (!refs.empty() && rng() % 2) {
                auto it = refs.begin();
                std::advance(it, long(rng() % refs.size()));
                name = it->second.first;
                subs = it->second.second;
                subs.resize(1 + rng() % subs.size());
                k = encode_key(name, subs);
            }
            kill(name, subs);
            for (auto it = model.lower_bound(k); it != model.end() && it->first.size() >= k.size() &&
                                                 std::equal(k.begin(), k.end(), it->first.begin());)
                it = model.erase(it);
            for (auto it = refs.lower_bound(k); it != refs.end() && it->first.size() >= k.size() &&
                                                std::equal(k.begin(), k.end(), it->first.begin());)
                it = refs.erase(it);
        } else {
            auto v = get(name, subs);
            auto it = model.find(k);
            if (it == model.end()) EXPECT_FALSE(v.has_value());
            else EXPECT_EQ(v, it->second);
        }
        if (step % 1500 == 1499) {
            volume_check w = walk_volume();
            for (auto& e : w.findings) ADD_FAILURE() << "step " << step << ": " << e;
            EXPECT_EQ(w.nodes, model) << "step " << step;
            if (::testing::Test::HasFailure()) return;
        }
    }
    // $ORDER and $QUERY in both directions against the model.
    for (int probe = 0; probe < 400 && !refs.empty(); ++probe) {
        auto it = refs.begin();
        std::advance(it, long(rng() % refs.size()));
        const std::string& name = it->second.first;
        Subs subs = it->second.second;
        // $QUERY forward: the next node of the model in key order, same global.
        auto nx = model.upper_bound(it->first);
        Bytes nk(name.begin(), name.end());
        nk.push_back(0);
        bool more = nx != model.end() && starts_with(nx->first, nk);
        std::string q = query(name, subs);
        if (!more) EXPECT_EQ(q, "");
        else EXPECT_EQ(q, "^" + key_text(nx->first.data(), int(nx->first.size()), false)) << probe;
        // Backward.
        auto pv = model.lower_bound(it->first);
        bool less = pv != model.begin() && starts_with(std::prev(pv)->first, nk);
        std::string qb = query(name, subs, -1);
        if (!less) EXPECT_EQ(qb, "");
        else EXPECT_EQ(qb, "^" + key_text(std::prev(pv)->first.data(), int(std::prev(pv)->first.size()), false));
        // $ORDER at the last subscript's level, both directions: compare with
        // the subscripts of the model's nodes under the same parent.
        Subs parent(subs.begin(), subs.end() - 1);
        Bytes pk = encode_key(name, parent);
        std::vector<Bytes> level;
        for (auto m = model.lower_bound(pk); m != model.end() && starts_with(m->first, pk); ++m) {
            if (m->first.size() == pk.size()) continue;
            // The child subscript: up to its terminator.
            size_t end = pk.size();
            uint8_t marker = m->first[end];
            if (marker == 0) end += 1;
            else if (marker < 0x7f) {
                while (m->first[end] != 0xff) ++end;
                end += 2;
            } else {
                ++end;
                while (m->first[end] != 0) ++end;
                ++end;
            }
            Bytes c(m->first.begin(), m->first.begin() + long(end));
            if (level.empty() || level.back() != c) level.push_back(c);
        }
        // Forward.
        auto after = std::upper_bound(level.begin(), level.end(), encode_key(name, subs));
        std::string got = order(name, subs);
        if (after == level.end()) {
            EXPECT_EQ(got, "");
        } else {
            Subs s = parent;
            s.push_back(Sub(got));
            EXPECT_EQ(encode_key(name, s), *after) << "order forward " << probe;
        }
        // Backward.
        auto before = std::lower_bound(level.begin(), level.end(), encode_key(name, subs));
        std::string gotb = order(name, subs, -1);
        if (before == level.begin()) {
            EXPECT_EQ(gotb, "");
        } else {
            Subs s = parent;
            s.push_back(Sub(gotb));
            EXPECT_EQ(encode_key(name, s), *std::prev(before)) << "order backward " << probe;
        }
        if (::testing::Test::HasFailure()) return;
    }
    // KILL everything: the free counts are what they were.
    for (const char* n : names) kill(n, {});
    EXPECT_EQ(free_total(), base);
    volume_check w = walk_volume();
    for (auto& e : w.findings) ADD_FAILURE() << "end: " << e;
    EXPECT_TRUE(w.globals.empty());
}

TEST_F(Globals, RandomKillsOfLargeSubtreesInDeepTrees) {
    std::mt19937 rng(99);
    int base = free_total();
    std::map<Bytes, std::string> model;
    for (int round = 0; round < 30; ++round) {
        // Long keys make pointer blocks hold few nodes: the trees get deep.
        int keylen = round % 3 == 0 ? 150 + int(rng() % 80) : 10 + int(rng() % 40);
        for (int i = 0; i < 250; ++i) {
            Subs subs = {Sub(int(rng() % 6)), Sub(int(rng() % 300)),
                         Sub(std::string(size_t(keylen), char('a' + rng() % 3)) + std::to_string(rng() % 1000))};
            std::string v = rng() % 40 == 0 ? std::string(700 + rng() % 2500, 'L') : std::string(rng() % 20, 'v');
            set("R", subs, v);
            model[encode_key("R", subs)] = v;
        }
        Subs k = rng() % 3 == 0 ? Subs{Sub(int(rng() % 6))} : Subs{Sub(int(rng() % 6)), Sub(int(rng() % 300))};
        kill("R", k);
        Bytes kb = encode_key("R", k);
        for (auto it = model.lower_bound(kb);
             it != model.end() && it->first.size() >= kb.size() && std::equal(kb.begin(), kb.end(), it->first.begin());)
            it = model.erase(it);
        volume_check w = walk_volume();
        for (auto& e : w.findings) ADD_FAILURE() << "round " << round << ": " << e;
        EXPECT_EQ(w.nodes, model) << "round " << round;
        if (::testing::Test::HasFailure()) return;
    }
    kill("R", {});
    EXPECT_EQ(free_total(), base);
    expect_sound("all killed");
}

TEST_F(Globals, ManyGlobalsSplitTheDirectory) {
    std::mt19937 rng(5);
    int base = free_total();
    std::set<std::string> names;
    while (names.size() < 400) {
        std::string n(1, char('A' + rng() % 26));
        for (int i = 0, len = 8 + int(rng() % 24); i < len; ++i) n += char('A' + rng() % 26);
        names.insert(n);
    }
    for (auto& n : names) set(n, {1}, n);
    expect_sound("directory grown");
    EXPECT_NE(blk_is_bottom(buf_look(2, BT_GDIR)->bfr), true);  // the root grew; still block 2
    // The level of names, both ways.
    std::string cur;
    std::vector<std::string> seen;
    for (;;) {
        ref(cur.empty() ? "A" : cur, {}, GOP_ORDER);
        if (cur.empty()) {
            // Start from before every name.
            naked_ind* d = cur_job->curnaked;
            d->text[0] = 0;
            d->namelen = d->len = 1;
        }
        mval m;
        gbl_order(&m, 5);
        if (m.len == 0) break;
        cur.assign(m.str, m.len);
        seen.push_back(cur);
        if (seen.size() > 500) break;
    }
    EXPECT_EQ(seen, std::vector<std::string>(names.begin(), names.end()));
    ref(*names.rbegin(), {}, GOP_ORDER);
    mval m;
    gbl_orderrev(&m, 5);
    EXPECT_EQ(std::string(m.str, m.len), *std::next(names.rbegin()));
    // KILL of whole globals in random order.
    std::vector<std::string> order_(names.begin(), names.end());
    std::shuffle(order_.begin(), order_.end(), rng);
    for (size_t i = 0; i < order_.size(); ++i) {
        kill(order_[i], {});
        if (i % 100 == 99) expect_sound("globals killed");
        if (::testing::Test::HasFailure()) return;
    }
    // Every global's blocks are back; the directory keeps the levels it
    // grew (its leftmost blocks hold the empty-key node), one block each.
    volume_check w = walk_volume();
    EXPECT_TRUE(w.globals.empty());
    // The walk reaches the routine directory's root (block 3) as well.
    ASSERT_EQ(w.blocks.count(NEWVOL_RDIR), 1u);
    size_t dir_blocks = w.blocks.size() - 1;
    EXPECT_LE(dir_blocks, 3u);
    EXPECT_EQ(free_total(), base - int(dir_blocks - 1));
}

TEST_F(Globals, KillRangesAcrossBlocks) {
    int base = free_total();
    // Many nodes under ^K(5) between ^K(1..4) and ^K(6..9), spanning blocks
    // and pointer levels.
    for (int i = 1; i <= 9; ++i) set("K", {i}, "top" + std::to_string(i));
    for (int j = 1; j <= 2500; ++j) set("K", {5, j}, std::string(30, 'v'));
    set("K", {"1.5"}, "one and a half");
    set("K", {1, "A"}, "child of 1");
    set("K", {10}, "ten");
    expect_sound("before kill");
    kill("K", {5});
    expect_sound("after kill of the middle");
    EXPECT_EQ(data("K", {5}), 0);
    EXPECT_EQ(get("K", {4}), "top4");
    EXPECT_EQ(get("K", {6}), "top6");
    EXPECT_EQ(order("K", {4}), "6");
    EXPECT_EQ(order("K", {6}, -1), "4");
    // ^K(1) goes with its children; ^K(10) and ^K(1.5) stay.
    kill("K", {1});
    EXPECT_EQ(data("K", {1}), 0);
    EXPECT_EQ(get("K", {"1.5"}), "one and a half");
    EXPECT_EQ(get("K", {10}), "ten");
    // Killing what is not there changes nothing.
    kill("K", {77});
    expect_sound("after kills");
    // The left part of a range, then the right part.
    for (int j = 1; j <= 2000; ++j) set("K", {20, j}, std::string(40, 'w'));
    for (int j = 1; j <= 2000; j += 2) kill("K", {20, j});
    expect_sound("after alternate kills");
    kill("K", {20});
    kill("K", {});
    EXPECT_EQ(free_total(), base);
    expect_sound("empty");
}

// ---- $DATA, $ORDER, $QUERY edge cases --------------------------------------------

TEST_F(Globals, DataCases) {
    set("D", {1, 1}, "x");
    EXPECT_EQ(data("D", {}), 10);
    set("D", {}, "top");
    EXPECT_EQ(data("D", {}), 11);
    EXPECT_EQ(data("D", {1}), 10);
    set("D", {10}, "ten");
    set("D", {2}, "two");
    EXPECT_EQ(data("D", {2}), 1);
    EXPECT_EQ(data("D", {10}), 1);
    set("D", {1}, "one");
    EXPECT_EQ(data("D", {1}), 11);
    EXPECT_EQ(data("D", {3}), 0);
    EXPECT_EQ(data("NOSUCH", {1}), 0);
    // A descendant that is the first node of the next data block: ^E(1)
    // has no data, ^E(0) ends one block and ^E(1,i) begins the next.
    set("E", {0}, "zero");
    for (int i = 0; i < 200; ++i) set("E", {1, i}, std::string(40, 'e'));
    int first_of_block = -1;
    for (int i = 1; i < 200 && first_of_block < 0; ++i) {
        ref("E", {1, i}, GOP_FETCH);
        mval m;
        gbl_get(&m);
        const uint8_t* img = buf_look(cur_job->curnaked->glblast, BT_DATA)->bfr;
        NodeWalk w(img);
        w.step();
        if (Bytes(w.key, w.key + w.klen) == encode_key("E", {1, i})) first_of_block = i;
    }
    ASSERT_GT(first_of_block, 0);
    for (int i = 0; i < first_of_block; ++i) kill("E", {1, i});
    expect_sound("kills before the block");
    ref("E", {1}, GOP_DATA);
    EXPECT_EQ(gbl_data(), 10);
    {
        naked_ind* d = cur_job->curnaked;
        const uint8_t* img = buf_look(d->glblast, BT_DATA)->bfr;
        blk_find_data(img, d->text, d->len);
        EXPECT_EQ(blk_found, kFoundEnd);  // decided by the right sibling
    }
    EXPECT_EQ(data("E", {0}), 1);
    expect_sound("data");
}

TEST_F(Globals, OrderAndQueryEdges) {
    set("O", {1, 5}, "a");
    set("O", {2}, "b");
    EXPECT_EQ(order("O", {1}), "2");
    set("O", {"1.5"}, "c");
    EXPECT_EQ(order("O", {1}), "1.5");
    EXPECT_EQ(order("O", {""}), "1");
    EXPECT_EQ(order("O", {""}, -1), "2");
    EXPECT_EQ(order("O", {-1}, 1, 4), "1");    // $NEXT(^O(-1)): from the start
    EXPECT_EQ(order("O", {2}, 1, 4), "-1");    // $NEXT at the end
    EXPECT_EQ(order("O", {2}, 1, 5), "");      // $ORDER at the end
    set("O", {-1}, "minus");
    EXPECT_EQ(order("O", {-1}, 1, 5), "1");    // $ORDER keeps -1 as a subscript
    EXPECT_EQ(order("O", {-1}, 1, 4), "-1");   // $NEXT starts before -1 and finds it
    EXPECT_EQ(order("O", {1, ""}), "5");
    EXPECT_EQ(order("O", {1, ""}, -1), "5");
    // $QUERY.
    EXPECT_EQ(query("O", {1}), "^O(1,5)");
    expect_error(5, 13, [&] { set("O", {1, ""}, "empty child"); });
    job_.jobopts |= 0x80;
    set("O", {1, ""}, "empty child");
    job_.jobopts &= uint16_t(~0x80);
    EXPECT_EQ(query("O", {1}), "^O(1,\"\")");
    EXPECT_EQ(query("O", {}), "^O(-1)");
    EXPECT_EQ(query("O", {2}), "");
    EXPECT_EQ(query("O", {-1}, -1), "");
    EXPECT_EQ(query("O", {2}, -1), "^O(1.5)");
    // Subscripts of 16 and 17 digits in a reference text.
    set("O", {"1234567890123456"}, "16");
    set("O", {"12345678901234567"}, "17");
    EXPECT_EQ(query("O", {"1234567890123"}), "^O(1234567890123456)");
    EXPECT_EQ(query("O", {"1234567890123456"}), "^O(\"12345678901234567\")");
    EXPECT_EQ(query("O", {"A\"B"}), "");
    set("O", {"A\"B"}, "q");
    EXPECT_EQ(query("O", {"A"}), "^O(\"A\"\"B\")");
    // The level of global names.
    ref("O", {}, GOP_ORDER);
    mval m;
    gbl_order(&m, 5);
    EXPECT_EQ(std::string(m.str, m.len), "");
    set("P", {1}, "p");
    set("AA", {1}, "p");
    ref("O", {}, GOP_ORDER);
    gbl_order(&m, 5);
    EXPECT_EQ(std::string(m.str, m.len), "P");
    ref("O", {}, GOP_ORDER);
    gbl_orderrev(&m, 5);
    EXPECT_EQ(std::string(m.str, m.len), "AA");
    expect_sound("order");
}

TEST_F(Globals, StringCollationGlobal) {
    gdef_attr = DA_STRCOLL;
    set("S", {"9"}, "nine");
    gdef_attr = 0;
    set("S", {"10"}, "ten");
    set("S", {"A"}, "a");
    EXPECT_EQ(order("S", {""}), "10");
    EXPECT_EQ(order("S", {"10"}), "9");
    EXPECT_EQ(order("S", {"9"}), "A");
    ref("S", {"10"}, GOP_FETCH);
    EXPECT_EQ(cur_job->curnaked->dirflgs[0] & DA_STRCOLL, DA_STRCOLL);
    const uint8_t raw[] = {'S', 0, '1', '0', 0};
    EXPECT_EQ(cur_job->curnaked->len, sizeof raw);
    EXPECT_EQ(std::memcmp(cur_job->curnaked->text, raw, sizeof raw), 0);
    EXPECT_EQ(get("S", {"10"}), "ten");
}

// The subtree walks decode a key subscript by subscript from an offset.
TEST_F(Globals, KeySubscriptsDecodeFromAnOffset) {
    struct Case {
        const char* name;
        bool raw;
        Subs subs;
        std::vector<std::string> texts;
        std::vector<uint8_t> canon;  // 0 a string, else canonic number
    };
    const Case cases[] = {
        {"KA", false, {1, "-2.5", "01", "", "x"}, {"1", "-2.5", "01", "", "x"}, {1, 1, 0, 0, 0}},
        {"KB", true, {"10", "A"}, {"10", "A"}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdef_attr = c.raw ? DA_STRCOLL : 0;
        uint16_t opts = job_.jobopts;
        job_.jobopts = uint16_t(opts | 0x180);
        ref(c.name, c.subs, GOP_FETCH);
        job_.jobopts = opts;
        gdef_attr = 0;
        naked_ind* d = cur_job->curnaked;
        int off = d->namelen;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            mval m;
            off = gbl_key_sub(off, &m);
            EXPECT_EQ(std::string(m.str, m.len), c.texts[i]) << i;
            EXPECT_EQ((m.flags & MF_CANON_MASK) != 0, c.canon[i] != 0) << i;
        }
        EXPECT_EQ(off, d->len);
        // A key cut inside its last subscript is damage, never a read past it.
        d->len = uint8_t(d->len - 1);
        int last = d->namelen;
        for (size_t i = 0; i + 1 < c.texts.size(); ++i) {
            mval m;
            last = gbl_key_sub(last, &m);
        }
        expect_error(7, 41, [&] {
            mval m;
            gbl_key_sub(last, &m);
        });
    }
}

// ---- references ---------------------------------------------------------------------

TEST_F(Globals, NakedReferences) {
    set("N", {1, 2}, "a");
    ref("", {3}, GOP_SET);
    mval v;
    v.set_str(const_cast<char*>("b"), 1, 0);
    gbl_set(&v);
    EXPECT_EQ(get("N", {1, 3}), "b");
    ref("N", {}, GOP_FETCH);
    expect_error(4, 4, [&] { ref("", {1}, GOP_FETCH); });
    // Four globals in turn: the fifth reference finds ^A gone.
    set("A", {1}, "a");
    set("B", {1}, "b");
    set("C", {1}, "c");
    set("D", {1}, "d");
    auto held = [&](const char* n) {
        for (int i = 0; i < 3; ++i)
            if (job_.nakeds[i].namelen == 2 && job_.nakeds[i].text[0] == n[0]) return true;
        return false;
    };
    EXPECT_FALSE(held("A"));
    EXPECT_TRUE(held("B"));
    EXPECT_TRUE(held("C"));
    EXPECT_TRUE(held("D"));
    EXPECT_EQ(get("A", {1}), "a");
    EXPECT_TRUE(held("A"));
    EXPECT_FALSE(held("B"));
}

TEST_F(Globals, SubscriptLimits) {
    // The key limit: 255 bytes in all.
    std::string s200(200, 'x');
    std::string s50(50, 'y');
    set("L", {s200, std::string(40, 'z')}, "fits");
    expect_error(5, 13, [&] { set("L", {s200, s50}, "too long"); });
    // The group's maximum key length.
    vg_tab[0]->maxkey = 64;
    std::string k52(52 - 2 - 2, 'k');  // "L" 0x00, then 0xff k... 0x00: 52 bytes
    set("L", {k52, std::string(10, 'a')}, "ok");
    expect_error(5, 13, [&] { set("L", {k52, std::string(11, 'a')}, "no"); });
    vg_tab[0]->maxkey = 255;
    // Null subscripts: refused unless the options allow them; allowed last in walks.
    expect_error(5, 13, [&] { set("L", {""}, "x"); });
    expect_error(5, 13, [&] { get("L", {"", 1}); });
    EXPECT_EQ(order("L", {""}), k52);
    // A 0x00 byte in a string subscript.
    expect_error(5, 13, [&] { set("L", {std::string("a\0b", 3)}, "x"); });
    expect_sound("limits");
}

// A subscript gives the key bytes of its text's encoding in every form M
// code may hold it: an integer, a string flagged as a canonic integer, a
// string without flags (a number when its text is canonic).  Near the key
// limit each form is refused exactly when its text no longer fits, and a
// string with a 0x00 byte (in its first eight, later or last bytes, of a
// short text in any place) is
// refused whatever its length.
TEST_F(Globals, SubscriptFormsGiveTheKeysOfTheirTexts) {
    enum Form { INT, CANON_INT, PLAIN };
    const std::vector<std::string> integers = {"0",  "7",   "10",         "-3",          "-10",
                                               "123456", "2147483647", "-2147483648", "99999999"};
    const std::vector<std::string> texts = {"abc", "K12", "ab", "-a", ".", "9x", "abcdefgh", "abcdefghi", std::string(16, 's'),
                                            std::string(17, 't'), "007", "-0", ".5", "1.5", "-1.25",
                                            "1E3", "+1", " 1", "12345678901", "V", "-"};
    auto key_of = [&](const std::string& first, const std::string& text, Form form, int op) {
        stap = stap_level_base;
        mval v[2];
        v[0].set_str(const_cast<char*>(first.data()), uint16_t(first.size()), 0);
        if (form == INT) v[1].set_int(int32_t(std::stol(text)));
        else v[1].set_str(const_cast<char*>(text.data()), uint16_t(text.size()), form == CANON_INT ? MF_CANON_INT : 0);
        gref_build_name("F", 1, v, 2, op);
        naked_ind* d = cur_job->curnaked;
        EXPECT_EQ(d->nkdlen, 2 + first.size() + 2) << text;
        return Bytes(d->text, d->text + d->len);
    };
    struct Row {
        std::string text;
        Form form;
    };
    std::vector<Row> rows;
    for (const std::string& t : integers)
        for (Form f : {INT, CANON_INT, PLAIN}) rows.push_back({t, f});
    for (const std::string& t : texts) rows.push_back({t, PLAIN});
    for (const Row& r : rows) {
        SCOPED_TRACE("subscript \"" + r.text + "\" form " + std::to_string(int(r.form)));
        for (int op : {GOP_FETCH, GOP_SET, GOP_ORDER}) EXPECT_EQ(key_of("p", r.text, r.form, op), encode_key("F", {"p", r.text}));
        // The limit: "F" 0x00, the first subscript's L + 2 bytes, then the
        // text's n bytes must leave the two bytes of the encoding.
        for (size_t l = 230; l <= 252; ++l) {
            std::string first(l, 'x');
            if (4 + l + r.text.size() > 253) expect_error(5, 13, [&] { key_of(first, r.text, r.form, GOP_FETCH); });
            else EXPECT_EQ(key_of(first, r.text, r.form, GOP_FETCH), encode_key("F", {first, r.text})) << l;
        }
    }
    for (const std::string& zero : {std::string("\0", 1), std::string("\0a", 2), std::string("a\0", 2),
                                    std::string("\0ab", 3), std::string("a\0b", 3), std::string("ab\0", 3),
                                    std::string("abcdefg\0", 8),
                                    std::string("abcdefgh\0ij", 11), std::string(20, 'z') + std::string("\0", 1)})
        expect_error(5, 13, [&] { key_of("p", zero, PLAIN, GOP_SET); });
}

TEST_F(Globals, ProtectionAndKillAttribute) {
    // A second UCI sharing nothing but the group.
    vg_rec* vg = vg_tab[0];
    vg->ucis[1] = vg->ucis[0];
    vg->ucis[1].name = name_pack("USR");
    set("PR", {1}, "x");
    // From UCI 2 an extended reference to UCI 1: another UCI of the same
    // group has level 0 under 0xc3.
    job_.ucivol = 2;
    std::memset(nakeds_, 0, sizeof nakeds_);
    expect_error(4, 14, [&] {
        ref("PR", {1}, GOP_FETCH, 1);
        mval m;
        gbl_get(&m);
    });
    set("PR2", {1}, "in USR");
    // The manager's UCI has level 3 on another UCI's globals.
    job_.ucivol = 1;
    std::memset(nakeds_, 0, sizeof nakeds_);
    ref("PR2", {1}, GOP_FETCH, 2);
    mval m;
    gbl_get(&m);
    EXPECT_EQ(std::string(m.str, m.len), "in USR");
    ref("PR2", {1}, GOP_KILL, 2);
    gbl_kill();
    // Level 2 in the global's own UCI: SET works, KILL does not.
    ref("PR", {1}, GOP_FETCH);
    BP* dir = buf_get(2, BT_GDIR, 2);
    int pos = blk_find_entry(dir->bfr, reinterpret_cast<const uint8_t*>("PR\0"), 3);
    ASSERT_EQ(blk_found, kFoundExact);
    dir->bfr[pos + kDirProt] = 0xc2;
    dir->flags |= BF_CHANGED;
    buf_release(dir);
    std::memset(nakeds_, 0, sizeof nakeds_);  // forget the cached entry
    set("PR", {2}, "y");
    expect_error(4, 14, [&] { kill("PR", {1}); });
    // The no-kill attribute refuses KILL of the whole global only.
    dir = buf_get(2, BT_GDIR, 2);
    pos = blk_find_entry(dir->bfr, reinterpret_cast<const uint8_t*>("PR\0"), 3);
    dir->bfr[pos + kDirProt] = 0xc3;
    dir->bfr[pos + kDirAttr] = DA_NOKILL;
    dir->flags |= BF_CHANGED;
    buf_release(dir);
    std::memset(nakeds_, 0, sizeof nakeds_);
    expect_error(4, 14, [&] { kill("PR", {}); });
    kill("PR", {1});
    EXPECT_EQ(data("PR", {1}), 0);
    EXPECT_EQ(get("PR", {2}), "y");
    // "%" globals default to 0xd7.
    set("%G", {1}, "pct");
    ref("%G", {1}, GOP_FETCH);
    EXPECT_EQ(cur_job->curnaked->dirflgs[1], 0xd7);
    expect_sound("protection");
}

// ---- maps ------------------------------------------------------------------------------

TEST_F(Globals, FreeThatTheMapCannotHoldDamagesIt) {
    // A block freed twice, and a block freed in a group whose free count
    // already says all 512 are free (one more would not fit the map's
    // count word), both leave the map marked damaged.
    struct Case {
        const char* what;
        bool free_first;
        uint16_t count;   // free count written into the map, 0 to leave it
    } cases[] = {
        {"double free", true, 0},
        {"count of a full group", false, 512},
        {"count at the word's top", false, 0xffff},
    };
    set("M", {1}, "x");
    ref("M", {1}, GOP_FETCH);
    int32_t data_blk = cur_job->curnaked->glblast;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BP* bp = blk_alloc(BT_DATA, 0, 1);
        int32_t b = bp->blk;
        buf_release(bp);
        EXPECT_NE(b, data_blk);
        if (k.free_first) blk_free(b, nullptr);
        if (k.count) {
            BP* map = buf_get(map_block_of(b), BT_MAP, 2);
            store_u16le(map->bfr + kTrUsed, k.count);
            map->flags |= BF_CHANGED;
            buf_release(map);
        }
        expect_error(7, 38, [&] { blk_free(b, nullptr); });
        blk_relheld();
        EXPECT_EQ(map_free_count(b / 512), kMapDamaged);
        // Allocation skips the damaged group.
        BP* nb = blk_alloc(BT_DATA, 0, 1);
        EXPECT_NE(nb->blk / 512, b / 512);
        buf_release(nb);
    }
}

class SmallVolume : public Globals {
protected:
    uint32_t blocks() override { return 600; }
};

TEST_F(SmallVolume, FullVolumeGivesDkful) {
    // 600 blocks: two groups; group 1 ends at block 599 (the rest is 0xfe).
    const uint8_t* m = buf_look(513, BT_MAP)->bfr;
    EXPECT_EQ(m[599 - 512], 0);
    EXPECT_EQ(m[600 - 512], kMapBeyond);
    bool full = false;
    int i = 0;
    try {
        for (i = 0; i < 100000; ++i) set("F", {i}, std::string(200, 'f'));
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 7);
        EXPECT_EQ(e.code, 34);
        full = true;
    }
    EXPECT_TRUE(full);
    EXPECT_GT(i, 1000);
    blk_relheld();
    // What was stored is intact and every block is accounted for.
    for (int j = 0; j < i; j += 97) EXPECT_EQ(get("F", {j}), std::string(200, 'f'));
    expect_sound("full volume");
    kill("F", {});
    expect_sound("emptied");
    EXPECT_EQ(free_total(), 600 - 5 - 2);  // label, maps, directories, UCI table, configuration
}

TEST_F(Globals, JournaledFreesWaitForTheJournal) {
    set("J", {1}, "x");
    bij_ctl* c = bij_of(0);
    ASSERT_NE(c, nullptr);
    c->handle = 7;
    vg_tab[0]->access |= VGA_BIJ;
    c->units = 64;   // a ring for the before-images the map changes take
    c->curseq = 10;
    c->oldseq = c->dur_oldseq = c->last_oldseq = 10;
    BP* bp = blk_alloc(BT_DATA, 0, 1);
    int32_t b = bp->blk;
    buf_release(bp);
    int before = map_free_count(b / 512);
    blk_free(b, nullptr);
    const uint8_t* m = buf_look(map_block_of(b), BT_MAP)->bfr;
    EXPECT_EQ(m[b & 511], 0x80 + 10);
    EXPECT_EQ(map_free_count(b / 512), before + 1);
    // Not handed out while the journal still needs sequence 10.
    bp = blk_alloc(BT_DATA, 0, 1);
    int32_t other = bp->blk;
    buf_release(bp);
    EXPECT_NE(other, b);
    // Nor while only memory knows the newer oldest sequence: the last unit
    // on disk still names 10, and recovery would roll back to it.
    c->oldseq = c->dur_oldseq = 11;
    bp = blk_alloc(BT_DATA, 0, 1);
    EXPECT_NE(bp->blk, b);
    buf_release(bp);
    c->last_oldseq = 11;
    bp = blk_alloc(BT_DATA, 0, 1);
    EXPECT_EQ(bp->blk, b);
    buf_release(bp);
    // A free 64 or more sequences on rebases the waiting states.
    blk_free(other, nullptr);  // waits at sequence 10
    c->curseq = 100;
    c->oldseq = c->dur_oldseq = c->last_oldseq = 95;
    blk_free(b, nullptr);
    m = buf_look(map_block_of(b), BT_MAP)->bfr;
    EXPECT_EQ(load_u32le(m + kMapBase), 95u);
    EXPECT_EQ(m[b & 511], 0x80 + 5);
    EXPECT_EQ(m[other & 511], 0);  // sequence 10 is no longer needed
    c->handle = -1;
    vg_tab[0]->access &= uint16_t(~VGA_BIJ);
    c->curseq = c->oldseq = c->dur_oldseq = c->last_oldseq = 0;
    // Freeing b again: it is waiting, so this is a double free.
    expect_error(7, 38, [&] { blk_free(b, nullptr); });
    blk_relheld();
}

TEST_F(Globals, ReserveAreaGivesDkres) {
    vg_rec* vg = vg_tab[0];
    int base = free_total();
    // Index blocks in the reserve: the value is stored, then <DKRES>.
    vg->ucis[0].reserve[0][0] = 0;
    vg->ucis[0].reserve[0][1] = 0xffff;
    try {
        set("RS", {1}, "kept");
        ADD_FAILURE() << "no <DKRES>";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 7);
        EXPECT_EQ(e.code, 40);
        EXPECT_EQ(e.extra, "1");
    }
    EXPECT_EQ(get("RS", {1}), "kept");
    vg->ucis[0].reserve[0][0] = 0xffff;
    // A new data block in the reserve: <DKRES> without storing.
    vg->ucis[0].reserve[1][0] = 0;
    vg->ucis[0].reserve[1][1] = 0xffff;
    int i = 2;
    int free_before = 0;
    try {
        for (; i < 1000; ++i) {
            free_before = free_total();
            set("RS", {i}, std::string(50, 'r'));
        }
        ADD_FAILURE() << "no <DKRES>";
    } catch (const MError& e) {
        EXPECT_EQ(e.code, 40);
        EXPECT_EQ(e.extra, "0");
    }
    blk_relheld();
    vg->ucis[0].reserve[1][0] = 0xffff;
    EXPECT_EQ(data("RS", {i}), 0);
    EXPECT_EQ(free_total(), free_before);
    expect_sound("reserve");
    kill("RS", {});
    EXPECT_EQ(free_total(), base);
}

TEST_F(Globals, PercentGlobalsAndReferenceText) {
    vg_rec* vg = vg_tab[0];
    vg->ucis[1] = vg->ucis[0];
    vg->ucis[1].name = name_pack("USR");
    job_.ucivol = 2;
    // No "%" UCI named anywhere: "%" globals live in UCI word 1.
    ref("%ABC", {1}, GOP_FETCH);
    EXPECT_EQ(cur_job->curnaked->ucinum, 1);
    ref("%mABC", {1}, GOP_FETCH);
    EXPECT_EQ(cur_job->curnaked->ucinum, 1);
    EXPECT_EQ(cur_job->curnaked->flags & (NF_PCT | NF_PCTM), NF_PCT | NF_PCTM);
    // A UCI that names its "%" UCI.
    vg->ucis[1].pct_uci = 2;
    gref_unresolveall();  // descriptors are reused by name until told otherwise
    ref("%ABC", {1}, GOP_FETCH);
    EXPECT_EQ(cur_job->curnaked->ucinum, 2);
    ref("%mABC", {1}, GOP_FETCH);
    EXPECT_EQ(cur_job->curnaked->ucinum, 1);
    // The text of an extended reference names the UCI.
    ref("T", {1, "a\"b"}, GOP_FETCH, 1);
    mval m;
    gbl_reftext(&m, 0);
    EXPECT_EQ(std::string(m.str, m.len), "^|\"MGR\"|T(1,\"a\"\"b\")");
    job_.jobopts |= 0x0008;
    gbl_reftext(&m, 0);
    EXPECT_EQ(std::string(m.str, m.len), "^[\"MGR\"]T(1,\"a\"\"b\")");
    gbl_reftext(&m, 2);
    EXPECT_EQ(std::string(m.str, m.len), "^[\"MGR\"]T(1,\"a\"\"b\")");  // written extended
    job_.jobopts &= uint16_t(~0x0008);
    job_.ucivol = 1;
    ref("T", {1}, GOP_FETCH);
    gbl_reftext(&m, 0);
    EXPECT_EQ(std::string(m.str, m.len), "^T(1)");
    // An absent node reads as the empty string under job options bit 14.
    job_.jobopts |= 0x4000;
    mval v;
    gbl_get(&v);
    EXPECT_EQ(v.type, MV_STR);
    EXPECT_EQ(v.len, 0);
    job_.jobopts &= uint16_t(~0x4000);
    gbl_get(&v);
    EXPECT_EQ(v.type, MV_NONE);
}

TEST_F(Globals, DamagedBlocksGiveErrorsNotCrashes) {
    set("Z", {1}, "abc");
    ref("Z", {1}, GOP_FETCH);
    int32_t blk = cur_job->curnaked->glblast;
    auto poke = [&](const std::function<void(uint8_t*)>& f) {
        BP* bp = buf_get(blk, BT_DATA, 2);
        f(bp->bfr);
        bp->flags |= BF_CHANGED;
        buf_release(bp);
    };
    const Bytes k = encode_key("Z", {1});
    int vpos = 0;
    {
        const uint8_t* img = buf_look(blk, BT_DATA)->bfr;
        vpos = blk_find_data(img, k.data(), int(k.size()));
    }
    // A value that claims to run past the used data.
    poke([&](uint8_t* b) {
        b[vpos] = DV_STR2;
        b[vpos + 1] = 255;
    });
    expect_error(7, 41, [&] { get("Z", {1}); });
    // An undefined value type.
    poke([&](uint8_t* b) { b[vpos] = 9; });
    expect_error(4, 11, [&] { get("Z", {1}); });
    // A trailer that claims more used data than a block has, and a node
    // whose stored length runs off the block: searches stay inside it.
    poke([&](uint8_t* b) {
        b[vpos] = DV_STR;
        blk_set_used(b, 4000);
        b[1] = 250;
    });
    try {
        get("Z", {1});
        data("Z", {2});
        order("Z", {""});
        query("Z", {});
    } catch (const MError&) {
        // A clean M error is as good as an answer here.
    }
}

// An impossible used length in a global's top pointer block, in one of its
// data blocks or in the global directory, damaged in the cached image or
// in the file: every operation that reaches the block answers <DKSER>
// instead of copying or walking past the block, and the checker still runs
// and reports it.
TEST_F(Globals, ImpossibleUsedLengthsGiveErrors) {
    enum Where { TOP, DATA, DIR };
    // The operations that surely reach the damaged block must raise; the
    // others may work from blocks remembered from the last access, or (a
    // KILL of the whole global) free a data block without reading it.
    const std::set<std::string> every = {"SET splitting", "SET of a node", "fetch", "$DATA", "KILL of a node",
                                         "KILL of the global", "$ORDER", "$ORDER backwards", "$QUERY",
                                         "$QUERY backwards"};
    auto every_but = [&](const std::string& op) {
        std::set<std::string> r = every;
        r.erase(op);
        return r;
    };
    struct Damage {
        const char* what;
        Where where;
        uint16_t used;
        bool on_disk;
        std::set<std::string> reach;
    } damages[] = {
        {"top pointer block, 60000, on disk", TOP, 60000, true, every},
        {"top pointer block, 60000, cached", TOP, 60000, false, {"SET splitting", "KILL of a node"}},
        {"data block, 2000, on disk", DATA, 2000, true, every_but("KILL of the global")},
        {"data block, 2000, cached", DATA, 2000, false,
         {"SET splitting", "SET of a node", "fetch", "$DATA", "KILL of a node", "$ORDER", "$QUERY"}},
        {"data block, 1012, cached", DATA, 1012, false, {"SET of a node", "fetch", "KILL of a node"}},
        {"directory block, 65535, on disk", DIR, 65535, true, every},
        {"directory block, 65535, cached", DIR, 65535, false, {"KILL of the global"}},
    };
    struct Op {
        const char* what;
        std::function<void()> run;
    } ops[] = {
        {"SET splitting", [&] { set("U", {"new"}, std::string(500, 'n')); }},
        {"SET of a node", [&] { set("U", {2}, "w"); }},
        {"fetch", [&] { get("U", {2}); }},
        {"$DATA", [&] { data("U", {2}); }},
        {"KILL of a node", [&] { kill("U", {2}); }},
        {"KILL of the global", [&] { kill("U", {}); }},
        {"$ORDER", [&] { order("U", {1}); }},
        {"$ORDER backwards", [&] { order("U", {3}, -1); }},
        {"$QUERY", [&] { query("U", {1}); }},
        {"$QUERY backwards", [&] { query("U", {3}, -1); }},
    };
    set("V", {1}, "other");
    const int types[] = {BT_PTR, BT_DATA, BT_GDIR};
    for (const Damage& dmg : damages) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(dmg.what) + ": " + op.what);
            kill("U", {});
            for (int i = 1; i <= 3; ++i) set("U", {i}, std::string(200, char('a' + i)));
            ref("U", {1}, GOP_FETCH);
            const int32_t blocks[] = {cur_job->curnaked->ptrblk, cur_job->curnaked->glblast, 2};
            const int32_t blk = blocks[dmg.where];
            uint8_t good[kBlkSize];
            std::memcpy(good, buf_look(blk, types[dmg.where])->bfr, kBlkSize);
            auto patch_file = [&](const uint8_t* img) {
                buf_flush(0);
                std::fstream f(vol, std::ios::in | std::ios::out | std::ios::binary);
                f.seekp(std::streamoff(blk) * kBlkSize);
                f.write(reinterpret_cast<const char*>(img), kBlkSize);
            };
            uint8_t bad[kBlkSize];
            std::memcpy(bad, good, kBlkSize);
            blk_set_used(bad, dmg.used);
            if (dmg.on_disk) patch_file(bad);
            else std::memcpy(buf_look_raw(blk, types[dmg.where])->bfr, bad, kBlkSize);

            bool raised = false;
            try {
                op.run();
            } catch (const MError& e) {
                raised = true;
                EXPECT_EQ(e.cls, 7);
                EXPECT_EQ(e.code, 41);
            }
            if (dmg.reach.count(op.what)) EXPECT_TRUE(raised) << "no error";
            // The checker walks the damaged volume and names the block.
            volume_check w = walk_volume();
            const std::string finding = "block " + std::to_string(blk) + " overfull";
            const bool freed = !raised && std::string(op.what) == "KILL of the global";
            if (!freed)
                EXPECT_NE(std::find(w.findings.begin(), w.findings.end(), finding), w.findings.end())
                    << ::testing::PrintToString(w.findings);

            if (dmg.on_disk) patch_file(good);
            else std::memcpy(buf_look_raw(blk, types[dmg.where])->bfr, good, kBlkSize);
            expect_sound("repaired");
            // An operation stopped by the damage changed nothing.
            if (raised) EXPECT_EQ(get("U", {2}), std::string(200, 'c'));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Keys out of order in a damaged block: stepping through them with $ORDER
// or $QUERY must never come back to a key it has passed.  Each walk is
// bounded; it ends at the level's end or with <DKSER>.
TEST_F(Globals, KeysOutOfOrderNeverLoop) {
    for (int i = 1; i <= 4; ++i) set("O", {i}, "v");
    ref("O", {1}, GOP_FETCH);
    const int32_t blk = cur_job->curnaked->glblast;
    uint8_t good[kBlkSize];
    std::memcpy(good, buf_look(blk, BT_DATA)->bfr, kBlkSize);
    // Positions of the nodes' digit bytes, in block order.
    std::vector<int> digits;
    for (int i = 1; i <= 4; ++i) {
        const Bytes k = encode_key("O", {i});
        blk_find_data(good, k.data(), int(k.size()));
        ASSERT_EQ(blk_found, kFoundExact);
        const int node = blk_node;
        int at = node + 2 + good[node + 1] - 1;
        while (at > node + 1 && good[at] != '0' + i) --at;
        ASSERT_GT(at, node + 1) << i;
        digits.push_back(at);
    }

    struct Case {
        const char* what;
        std::vector<int> order;  // the digit each node gets, in block order
    } cases[] = {
        {"third and fourth swapped", {1, 2, 4, 3}},
        {"second and third swapped", {1, 3, 2, 4}},
        {"descending", {4, 3, 2, 1}},
        {"last moved first", {1, 4, 2, 3}},
    };
    using Walk = std::function<std::string(const std::string&)>;
    struct Direction {
        const char* what;
        Walk step;
        int sign;  // +1: every answer must be after the last one
    } walks[] = {
        {"$ORDER", [&](const std::string& s) { return order("O", {s.empty() ? Sub("") : Sub(std::stoi(s))}); }, 1},
        {"$ORDER backwards",
         [&](const std::string& s) { return order("O", {s.empty() ? Sub("") : Sub(std::stoi(s))}, -1); }, -1},
        {"$QUERY",
         [&](const std::string& s) {
             std::string q = query("O", s.empty() ? Subs{} : Subs{std::stoi(s)});
             return q.empty() ? q : q.substr(3, q.size() - 4);  // ^O(n) -> n
         },
         1},
        {"$QUERY backwards",
         [&](const std::string& s) {
             std::string q = query("O", s.empty() ? Subs{5} : Subs{std::stoi(s)}, -1);
             return q.empty() ? q : q.substr(3, q.size() - 4);
         },
         -1},
    };
    for (const Case& c : cases) {
        uint8_t bad[kBlkSize];
        std::memcpy(bad, good, kBlkSize);
        for (size_t i = 0; i < digits.size(); ++i) bad[digits[i]] = uint8_t('0' + c.order[i]);
        for (const Direction& w : walks) {
            SCOPED_TRACE(std::string(c.what) + ", " + w.what);
            std::memcpy(buf_look_raw(blk, BT_DATA)->bfr, bad, kBlkSize);
            std::string at;
            int steps = 0;
            try {
                for (; steps < 20; ++steps) {
                    std::string next = w.step(at);
                    if (next.empty()) break;
                    if (!at.empty()) {
                        EXPECT_EQ(std::stoi(next) > std::stoi(at) ? 1 : -1, w.sign) << at << " -> " << next;
                    }
                    at = next;
                }
            } catch (const MError& e) {
                EXPECT_EQ(e.cls, 7);
                EXPECT_EQ(e.code, 41);
            }
            EXPECT_LT(steps, 20) << "the walk did not end";
            EXPECT_FALSE(walk_volume().sound());
            std::memcpy(buf_look_raw(blk, BT_DATA)->bfr, good, kBlkSize);
            expect_sound("repaired");
        }
    }
}

// Global names out of order in the directory: the walk over the names
// ends too.
TEST_F(Globals, NamesOutOfOrderNeverLoop) {
    for (const char* n : {"GA", "GB", "GC", "GD"}) set(n, {1}, n);
    const int32_t dir = 2;
    uint8_t good[kBlkSize];
    std::memcpy(good, buf_look(dir, BT_GDIR)->bfr, kBlkSize);
    // The second letters of "GC" and "GD" in their directory nodes.
    int c = -1, d = -1;
    for (int i = 0; i + 1 < blk_used(good); ++i) {
        if (good[i] == 'C' && good[i + 1] == 0) c = i;
        if (good[i] == 'D' && good[i + 1] == 0) d = i;
    }
    ASSERT_GT(c, 0);
    ASSERT_GT(d, c);
    uint8_t bad[kBlkSize];
    std::memcpy(bad, good, kBlkSize);
    bad[c] = 'D';
    bad[d] = 'C';
    for (int dir_sign : {1, -1}) {
        SCOPED_TRACE(dir_sign);
        std::memcpy(buf_look_raw(dir, BT_GDIR)->bfr, bad, kBlkSize);
        std::string name = "";
        int steps = 0;
        try {
            for (; steps < 20; ++steps) {
                ref(name.empty() ? (dir_sign > 0 ? "A" : "GZ") : name, {}, GOP_ORDER);
                mval m;
                if (dir_sign > 0) gbl_order(&m, 5);
                else gbl_orderrev(&m, 5);
                std::string next(m.str, m.len);
                if (next.empty()) break;
                if (!name.empty()) EXPECT_EQ(next > name ? 1 : -1, dir_sign) << name << " -> " << next;
                name = next;
            }
        } catch (const MError& e) {
            EXPECT_EQ(e.cls, 7);
            EXPECT_EQ(e.code, 41);
        }
        EXPECT_LT(steps, 20) << "the walk did not end";
        std::memcpy(buf_look_raw(dir, BT_GDIR)->bfr, good, kBlkSize);
        expect_sound("repaired");
    }
}

TEST_F(Globals, KillWhoseNewSeparatorSplitsAFullParent) {
    // ^F("A",1..2) fill the first data block, ^F("A",3) begins the second,
    // which also holds a key of some 200 bytes; many ^F("B",i) fill the
    // bottom pointer block with short separators.  Killing ^F("A") makes
    // the long key the second block's separator, which no longer fits.
    std::string longsub = "AB" + std::string(200, 'x');
    set("F", {"A", 1}, std::string(450, 'a'));
    set("F", {"A", 2}, std::string(450, 'a'));
    set("F", {"A", 3}, std::string(450, 'a'));
    set("F", {longsub}, std::string(50, 'l'));
    for (int i = 1; i <= 400; ++i) set("F", {"B", i}, std::string(450, 'b'));
    expect_sound("loaded");
    ref("F", {"A", 3}, GOP_FETCH);
    mval m;
    gbl_get(&m);
    int32_t right_edge = cur_job->curnaked->glblast;
    int32_t top = cur_job->curnaked->ptrblk;
    kill("F", {"A"});
    expect_sound("after the kill");
    EXPECT_EQ(data("F", {"A"}), 0);
    EXPECT_EQ(get("F", {longsub}), std::string(50, 'l'));
    EXPECT_EQ(order("F", {""}), longsub);
    EXPECT_EQ(order("F", {longsub}), "B");
    // The block that began with ^F("A",3) now begins with the long key.
    const uint8_t* img = buf_look(right_edge, BT_DATA)->bfr;
    Bytes want = encode_key("F", {longsub});
    ASSERT_EQ(img[1], want.size());
    EXPECT_EQ(std::memcmp(img + 2, want.data(), want.size()), 0);
    ref("F", {"B", 1}, GOP_FETCH);
    EXPECT_EQ(cur_job->curnaked->ptrblk, top);  // the root stays where it was
    kill("F", {});
    expect_sound("empty");
}

namespace {

struct IndexNode {
    Bytes key;
    int32_t ptr;
    int pos;
};

std::vector<IndexNode> index_nodes(const uint8_t* img) {
    std::vector<IndexNode> out;
    NodeWalk w(img);
    while (w.step()) out.push_back({Bytes(w.key, w.key + w.klen), get_ptr3(img + w.vpos), w.pos});
    return out;
}

// The data area an index block holding these nodes has, canonically
// compressed.
Bytes index_bytes(const std::vector<IndexNode>& nodes) {
    uint8_t img[kBlkSize] = {};
    NodeWriter w(img);
    for (const IndexNode& n : nodes) {
        uint8_t p[3];
        put_ptr3(p, n.ptr);
        w.put(n.key.data(), int(n.key.size()), p, 3);
    }
    return Bytes(img, img + w.pos);
}

Bytes used_bytes(const uint8_t* img) { return Bytes(img, img + blk_used(img)); }

// The blocks from the top block down to the data block whose key range
// holds the key.
std::vector<int32_t> descent(int32_t top, const Bytes& key) {
    std::vector<int32_t> path;
    int32_t blk = top;
    for (int depth = 0; depth < 8; ++depth) {
        const uint8_t* img = buf_look(blk, BT_PTR)->bfr;
        path.push_back(blk);
        int pos = blk_find_ptr(img, key.data(), int(key.size()));
        blk = blk_child(img, pos);
        if (blk_is_bottom(img)) break;
    }
    path.push_back(blk);
    return path;
}

}  // namespace

TEST_F(Globals, KillSplitsAnOverfullIndexBlockPastItsMiddle) {
    // Data blocks of two 400-byte values each, ^G("K0001") up; the block
    // that begins with ^G("K0101") also holds a key of some 160 bytes.
    // Killing ^G("K0101") makes that long key the block's separator, which
    // no longer fits in the bottom pointer block above it: that block is
    // split at its first node boundary beyond byte 505 (the rewritten
    // separator staying in the left half) and the new half is posted one
    // level up.  When that block is the root, the root keeps its number
    // and becomes a two-node index over a copy of its old content and the
    // new half.
    struct Case {
        const char* global;
        int keys;
        bool root;
    } cases[] = {{"GP", 400, false}, {"GR", 260, true}};
    auto sub = [](int i) {
        char b[16];
        std::snprintf(b, sizeof b, "K%04d", i);
        return std::string(b);
    };
    const std::string val(400, 'v');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global);
        for (int i = 1; i <= c.keys; ++i) set(c.global, {sub(i)}, val);
        const std::string longsub = sub(101) + std::string(150, 'x');
        set(c.global, {longsub}, "long");
        expect_sound("loaded");

        ref(c.global, {sub(101)}, GOP_FETCH);
        mval m;
        gbl_get(&m);
        int32_t top = cur_job->curnaked->ptrblk;
        Bytes killed = encode_key(c.global, {sub(101)});
        std::vector<int32_t> path = descent(top, killed);
        ASSERT_EQ(path.size(), c.root ? 2u : 3u);
        int32_t data_blk = path.back(), parent = path[path.size() - 2];
        const uint8_t* dimg = buf_look(data_blk, BT_DATA)->bfr;
        ASSERT_EQ(Bytes(dimg + 2, dimg + 2 + dimg[1]), killed) << "the block begins with the killed node";

        // What the parent should become.
        uint8_t pre[kBlkSize];
        std::memcpy(pre, buf_look(parent, BT_PTR)->bfr, kBlkSize);
        std::vector<IndexNode> nodes = index_nodes(pre);
        ASSERT_GT(blk_used(pre), 900) << "the parent is nearly full";
        size_t cut = 0;
        while (cut < nodes.size() && nodes[cut].pos <= 505) ++cut;
        ASSERT_LT(cut, nodes.size());
        std::vector<IndexNode> left(nodes.begin(), nodes.begin() + long(cut));
        std::vector<IndexNode> right(nodes.begin() + long(cut), nodes.end());
        auto sep = std::find_if(left.begin(), left.end(), [&](const IndexNode& n) { return n.ptr == data_blk; });
        ASSERT_NE(sep, left.end()) << "the separator lies in the left half";
        sep->key = encode_key(c.global, {longsub});

        kill(c.global, {sub(101)});
        expect_sound("after the kill");

        const uint8_t* pimg = buf_look(parent, BT_PTR)->bfr;
        int32_t low = parent;  // the block that holds the left half
        if (c.root) {
            // The root: its first key over the copy, then the new half.
            std::vector<IndexNode> rn = index_nodes(pimg);
            ASSERT_EQ(rn.size(), 2u);
            EXPECT_EQ(rn[0].key, nodes[0].key);
            EXPECT_EQ(blk_right(pimg), 0);
            EXPECT_FALSE(blk_is_bottom(pimg));
            low = rn[0].ptr;
            EXPECT_EQ(rn[1].key, right[0].key);
        }
        const uint8_t* limg = buf_look(low, BT_PTR)->bfr;
        EXPECT_EQ(used_bytes(limg), index_bytes(left));
        int32_t high = blk_right(limg);
        ASSERT_NE(high, 0);
        const uint8_t* himg = buf_look(high, BT_PTR)->bfr;
        EXPECT_EQ(used_bytes(himg), index_bytes(right));
        EXPECT_EQ(blk_flags(himg), blk_flags(pre));
        EXPECT_EQ(blk_type(himg), blk_type(pre));
        EXPECT_EQ(blk_right(himg), blk_right(pre));
        if (!c.root) {
            // The new half's separator follows the old block's in the parent.
            std::vector<IndexNode> up = index_nodes(buf_look(path[0], BT_PTR)->bfr);
            auto at = std::find_if(up.begin(), up.end(), [&](const IndexNode& n) { return n.ptr == parent; });
            ASSERT_NE(at, up.end());
            ASSERT_NE(at + 1, up.end());
            EXPECT_EQ(at[1].ptr, high);
            EXPECT_EQ(at[1].key, right[0].key);
        } else {
            EXPECT_EQ(index_nodes(pimg)[1].ptr, high);
        }

        // Every value is still there.
        EXPECT_EQ(data(c.global, {sub(101)}), 0);
        EXPECT_EQ(get(c.global, {longsub}), "long");
        for (int i = 1; i <= c.keys; ++i)
            if (i != 101) ASSERT_EQ(get(c.global, {sub(i)}), val) << i;
        EXPECT_EQ(order(c.global, {sub(100)}), longsub);
        kill(c.global, {});
        expect_sound("empty");
    }
}

TEST_F(Globals, KillsThatLengthenSeparatorsKeepTheTreeSound) {
    // Each ^S("Annnn") is followed by a sibling whose subscript extends it
    // by some 180 bytes; some have children spanning blocks.  Killing the
    // short nodes in random order turns short separators into long ones at
    // every level: index blocks split, new halves are posted upwards and
    // the root splits, while every value stays readable.
    std::mt19937 rng(4242);
    int base = free_total();
    std::map<Bytes, std::string> model;
    auto sub = [](int i) {
        char b[8];
        std::snprintf(b, sizeof b, "A%04d", i);
        return std::string(b);
    };
    auto put = [&](const Subs& s, const std::string& v) {
        set("S", s, v);
        model[encode_key("S", s)] = v;
    };
    std::vector<int> order_of_kills;
    for (int i = 1; i <= 700; ++i) {
        put({sub(i)}, std::string(300, 'a'));
        put({sub(i) + std::string(190 + rng() % 55, 'x')}, "long");
        if (i % 9 == 0)
            for (int j = 1; j <= 25; ++j) put({sub(i), j}, std::string(100, 'c'));
        order_of_kills.push_back(i);
    }
    expect_sound("loaded");
    std::shuffle(order_of_kills.begin(), order_of_kills.end(), rng);
    for (size_t n = 0; n < order_of_kills.size(); ++n) {
        Subs k = {sub(order_of_kills[n])};
        kill("S", k);
        Bytes kb = encode_key("S", k);
        for (auto it = model.lower_bound(kb);
             it != model.end() && it->first.size() >= kb.size() && std::equal(kb.begin(), kb.end(), it->first.begin());)
            it = model.erase(it);
        if (n % 70 == 69 || n + 1 == order_of_kills.size()) {
            volume_check w = walk_volume();
            for (auto& e : w.findings) ADD_FAILURE() << "kill " << n << ": " << e;
            EXPECT_EQ(w.nodes, model) << "kill " << n;
            if (::testing::Test::HasFailure()) return;
        }
    }
    kill("S", {});
    EXPECT_EQ(free_total(), base);
    expect_sound("all killed");
}

// ---- a volume group of two files ---------------------------------------------------

class TwoFileGroup : public Globals {
protected:
    uint32_t blocks() override { return 640; }  // capacity 1024: two groups

    // Mounts the fixture's volume again, with a second file when one is
    // named; the job's descriptors start afresh.
    void remount(const std::string& second) {
        db_close_all();
        std::vector<std::string> words = {"+ZVKDBXX=" + vol};
        if (!second.empty()) {
            words.push_back("+ZVKAPPLID=" + path("app"));
            words.push_back("+ZVKAPPLDB=" + second);
        }
        start(words, 256);
        std::memset(nakeds_, 0, sizeof nakeds_);
        std::memset(rtnnaked_, 0, sizeof rtnnaked_);
    }
};

TEST_F(TwoFileGroup, AGlobalSpillsIntoTheSecondFileAndReadsBackWhole) {
    std::string second = path("second.zvk");
    std::string err;
    ASSERT_EQ(vol_extend(vol.c_str(), second.c_str(), 1536, nullptr, &err), 0u) << err;
    remount(second);
    EXPECT_TRUE(alert_log::texts().empty());
    vg_rec* vg = vg_tab[0];
    ASSERT_EQ(vg->nfiles, 2);
    EXPECT_EQ(vg->total_blocks, 1024u + 1536u);
    EXPECT_EQ(vg->ucis[1].name, name_pack("APP"));
    expect_sound("mounted");

    // The manager UCI allocates up to the second file's first group; some
    // 830 blocks of data pass the first file's 635 free ones.  The
    // application UCI lives in the second file.
    const uint16_t app = 2;
    auto value = [](int i) { return std::to_string(i) + std::string(300, char('a' + i % 26)); };
    for (int i = 1; i <= 2500; ++i) set("BIG", {i}, value(i));
    for (int i = 1; i <= 300; ++i) {
        ref("APPG", {i}, GOP_SET, app);
        mval m;
        std::string v = value(i) + "app";
        m.set_str(v.data(), uint16_t(v.size()), 0);
        gbl_set(&m);
    }
    volume_check w = walk_volume();
    for (auto& e : w.findings) ADD_FAILURE() << e;
    int32_t highest = *w.blocks.rbegin();
    EXPECT_GE(highest, 1024) << "the global reached the second file";
    EXPECT_LT(highest, 1024 + 1536);
    EXPECT_EQ(w.globals.count("BIG"), 1u);
    EXPECT_EQ(w.globals.count("[2]APPG"), 1u);
    EXPECT_GE(w.globals["[2]APPG"], 1024);

    // Both files checked as one group, then mounted again and read whole.
    db_close_all();
    volume_check both = check_volume_files(vol.c_str(), second.c_str());
    for (auto& e : both.findings) ADD_FAILURE() << "both files: " << e;
    EXPECT_EQ(both.blocks, w.blocks);
    EXPECT_FALSE(check_volume_file(vol.c_str()).sound()) << "the first file alone lacks blocks";
    remount(second);
    for (int i = 1; i <= 2500; ++i) ASSERT_EQ(get("BIG", {i}), value(i)) << i;
    for (int i = 1; i <= 300; ++i) {
        ref("APPG", {i}, GOP_FETCH, app);
        mval m;
        gbl_get(&m);
        ASSERT_EQ(std::string(m.str, m.len), value(i) + "app") << i;
    }
    kill("BIG", {});
    expect_sound("after the kill");
}

TEST_F(TwoFileGroup, SecondFilesThatDoNotFitAreFindingsNotCrashes) {
    // What the checker says of each; the database open of a missing one
    // names the file and the error.
    std::string missing = path("missing.zvk");
    std::string empty = path("empty.zvk");
    std::ofstream(empty, std::ios::binary).write(std::string(4096, '\0').data(), 4096);
    std::string own = make_volume("own.zvk", 1024);  // numbered from 0
    std::string past = path("past.zvk");
    {
        std::string err;
        ASSERT_EQ(vol_extend(vol.c_str(), past.c_str(), 600, nullptr, &err), 0u) << err;
        std::fstream f(past, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(label_off::capacity);
        const char c[4] = {0, 0, 0, 1};  // 1 << 24 blocks
        f.write(c, 4);
    }
    db_close_all();
    struct Case {
        const char* what;
        std::string second;
        std::string finding;  // the first finding begins with it
    } cases[] = {
        {"missing", missing, "cannot open " + missing + " (host error 2)"},
        {"no label", empty, "no readable label in " + empty},
        {"a volume of its own", own, "map of group 2: error (7,35)"},
        {"block numbers past 24 bits", past, "the label of " + past + " does not continue " + vol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        volume_check r = check_volume_files(vol.c_str(), c.second.c_str());
        ASSERT_FALSE(r.findings.empty());
        bool seen = false;
        for (const std::string& f : r.findings) seen = seen || f.compare(0, c.finding.size(), c.finding) == 0;
        EXPECT_TRUE(seen) << r.findings[0];
    }
    alert_log::clear();
    options({"+ZVKIXX", "+ZVKDBXX=" + vol, "+ZVKAPPLID=" + path("app"), "+ZVKAPPLDB=" + missing});
    db_open();
    ASSERT_EQ(alert_log::texts().size(), 1u);
    EXPECT_EQ(alert_log::texts()[0], "Error opening database " + missing + "\nError code = FILE NOT FOUND");
}

// ---- failures and the job context across the engine boundary ----------------------

namespace {

MError raised_by(const std::function<void()>& f) {
    try {
        f();
    } catch (const MError& e) {
        return e;
    }
    ADD_FAILURE() << "no M error raised";
    return MError{-1, -1, {}, false};
}

}  // namespace

// A database failure becomes the M error the database raised itself before
// it reported statuses: the same class, code and extra text.
TEST(DatabaseFailures, StatusesBecomeTheirMErrors) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        int cls, code;
        const char* extra;   // null: none
    } cases[] = {
        {"plain", [] { db_fail(db_status::naked_undefined); }, 4, 4, nullptr},
        {"with a value", [] { db_fail(db_status::structure_damaged, 1234); }, 7, 41, "1234"},
        {"a zero value is still shown", [] { db_fail(db_status::reserve_used, 0); }, 7, 40, "0"},
        {"first row", [] { db_fail(db_status::value_too_long, 40000); }, 5, 0, "40000"},
        {"last row", [] { db_fail(db_status::parent_key_missing, 77); }, 7, 43, "77"},
        {"internal: the check is the code",
         [] { db_fail_detail(db_status::internal, 5111, 9); }, 0, 5111, "9"},
        {"internal without a value", [] { db_fail_detail(db_status::internal, 6636); }, 0, 6636, nullptr},
        {"wrong block type: the type is the code",
         [] { db_fail_detail(db_status::wrong_block_type, 3, 512); }, 7, 3, "512"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MError e = raised_by(c.fail);
        EXPECT_EQ(e.cls, c.cls);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.has_extra, c.extra != nullptr);
        if (c.extra) EXPECT_EQ(e.extra, c.extra);
    }
}

// Without an engine to raise M errors the failure itself is thrown, status,
// detail and value intact.
TEST(DatabaseFailures, WithoutAnEngineTheFailureIsThrown) {
    auto saved = db_svc.raise;
    db_svc.raise = nullptr;
    try {
        db_fail_detail(db_status::wrong_block_type, 5, 99);
        ADD_FAILURE() << "nothing thrown";
    } catch (const db_failure& f) {
        EXPECT_EQ(f.status, db_status::wrong_block_type);
        EXPECT_EQ(f.detail, 5);
        EXPECT_EQ(f.extra, 99);
        EXPECT_TRUE(f.has_extra);
    }
    db_svc.raise = saved;
}

// Making a job current makes its database context current; the database
// reads and writes the very words the engine's job record holds.
TEST(DatabaseContext, FollowsTheCurrentJob) {
    job_rec* saved = cur_job;
    job_rec a{}, b{};
    a.ucivol = 0x21;
    b.ucivol = 0x42;
    for (job_rec* j : {&a, &b, static_cast<job_rec*>(nullptr), &a}) {
        cur_job = j;
        EXPECT_EQ(db_cur, static_cast<db_job*>(j));
        if (j) {
            EXPECT_EQ(db_cur->ucivol, j->ucivol);
            db_cur->in_reserve = true;
            EXPECT_TRUE(j->in_reserve);
            j->in_reserve = false;
        }
    }
    cur_job = saved;
}

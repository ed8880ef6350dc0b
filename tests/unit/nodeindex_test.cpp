// Node indexes of cached blocks and the remembered descent path: a search
// through an index answers as the plain pass over the same bytes does, an
// index never outlives a change of its block, and a remembered path is
// never followed once one of its blocks changed or the key left its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/block.h"
#include "database/cache.h"
#include "database/check.h"
#include "database/gget.h"
#include "database/gkill.h"
#include "database/gorder.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/gtree.h"
#include "database/nodeindex.h"
#include "database/search.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::MountedJobFixture;

namespace {

using Bytes = std::vector<uint8_t>;

class NodeIndex : public MountedJobFixture<256 * 1024> {
protected:
    const char* volume_name() const override { return "nix.zvk"; }
    uint32_t blocks() override { return 4096; }

    // A reference with string subscripts (canonic numbers become numbers).
    void ref(const std::string& name, const std::vector<std::string>& subs, int op) {
        stap = stap_level_base;
        std::vector<mval> v(subs.size());
        for (size_t i = 0; i < subs.size(); ++i)
            v[i].set_str(const_cast<char*>(subs[i].data()), uint16_t(subs[i].size()), 0);
        gref_build_name(name.data(), name.size(), v.data(), int(v.size()), op);
    }
    void set(const std::string& name, const std::vector<std::string>& subs, const std::string& value) {
        ref(name, subs, GOP_SET);
        mval m;
        m.set_str(const_cast<char*>(value.data()), uint16_t(value.size()), 0);
        gbl_set(&m);
    }
    std::optional<std::string> get(const std::string& name, const std::vector<std::string>& subs) {
        ref(name, subs, GOP_FETCH);
        mval m;
        gbl_get(&m);
        if (m.type == MV_NONE) return std::nullopt;
        return std::string(m.str, m.len);
    }
    void kill(const std::string& name, const std::vector<std::string>& subs) {
        ref(name, subs, GOP_KILL);
        gbl_kill();
    }
    std::string order(const std::string& name, const std::vector<std::string>& subs) {
        ref(name, subs, GOP_ORDER);
        mval m;
        gbl_order(&m, 5);
        return std::string(m.str, m.len);
    }
    std::string order_back(const std::string& name, const std::vector<std::string>& subs) {
        ref(name, subs, GOP_ORDER);
        mval m;
        gbl_orderrev(&m, 5);
        return std::string(m.str, m.len);
    }
    // The keys of a $ORDER walk in one direction.
    std::vector<std::string> walk(const std::string& name, bool back) {
        std::vector<std::string> keys;
        for (std::string k = back ? order_back(name, {""}) : order(name, {""}); !k.empty();
             k = back ? order_back(name, {k}) : order(name, {k})) {
            keys.push_back(k);
            if (keys.size() > 100000) break;
        }
        return keys;
    }
    // The encoded key of the current descriptor.
    Bytes cur_key() {
        naked_ind* d = cur_job->curnaked;
        return Bytes(d->text, d->text + d->len);
    }

    // Every block of a global's tree, level by level from the top.
    std::vector<std::vector<int32_t>> tree(const std::string& name) {
        ref(name, {"1"}, GOP_FETCH);
        gbl_data();
        std::vector<std::vector<int32_t>> levels;
        std::vector<int32_t> level{cur_job->curnaked->ptrblk};
        for (;;) {
            levels.push_back(level);
            const uint8_t* img = buf_look(level[0], BT_PTR)->bfr;
            bool bottom = blk_is_bottom(img);
            std::vector<int32_t> next;
            for (int32_t b : level) {
                NodeWalk w(buf_look(b, BT_PTR)->bfr);
                while (w.step()) next.push_back(get_ptr3(w.img + w.vpos));
            }
            if (bottom) {
                levels.push_back(next);
                return levels;
            }
            level = next;
        }
    }

    // The full keys of a block's nodes.
    static std::vector<Bytes> keys_of(const uint8_t* img) {
        std::vector<Bytes> keys;
        NodeWalk w(img);
        while (w.step()) keys.emplace_back(w.key, w.key + w.klen);
        return keys;
    }

    struct Found {
        int pos, found, node, prefix, extra;
        bool operator==(const Found&) const = default;
    };
    static Found search(const uint8_t* img, const Bytes& key, bool data) {
        int pos = data ? blk_find_data(img, key.data(), int(key.size())) : blk_find_ptr(img, key.data(), int(key.size()));
        if (blk_found == kFoundExact) return {pos, blk_found, blk_node, 0, 0};
        return {pos, blk_found, blk_node, blk_prefix, blk_extra};
    }

    // Probe keys around every key of a block: the key, the key cut by one
    // byte, with a byte added, with its last byte raised and lowered, and
    // keys before the first and after the last.
    static std::vector<Bytes> probes(const std::vector<Bytes>& keys) {
        std::vector<Bytes> out;
        for (const Bytes& k : keys) {
            out.push_back(k);
            if (k.size() > 1) out.emplace_back(k.begin(), k.end() - 1);
            Bytes longer = k;
            longer.push_back(0);
            out.push_back(longer);
            longer.back() = 0x81;
            out.push_back(longer);
            Bytes up = k, down = k;
            if (up.back() < 0xff) ++up.back();
            if (down.back() > 0) --down.back();
            out.push_back(up);
            out.push_back(down);
        }
        if (!keys.empty()) {
            Bytes before = keys.front();
            before.back() = 0;
            out.push_back(before);
            Bytes after = keys.back();
            after.push_back(0xff);
            out.push_back(after);
        }
        return out;
    }

    // Searches the cached image until its index is built, then compares
    // every probe's answer with the plain pass over a copy of the bytes
    // (a copy outside the pool is never indexed).
    void expect_same_answers(int32_t blk, bool data, const char* where) {
        SCOPED_TRACE(std::string(where) + ", block " + std::to_string(blk));
        const uint8_t* img = buf_look(blk, data ? BT_DATA : BT_PTR)->bfr;
        uint8_t copy[kBlkSize];
        std::memcpy(copy, img, kBlkSize);
        std::vector<Bytes> keys = keys_of(copy);
        ASSERT_FALSE(keys.empty());
        for (int i = 0; i < kNixBuildAfter; ++i) search(img, keys[0], data);
        ASSERT_NE(nix_peek(img, data ? nix_kind::data : nix_kind::ptr), nullptr);
        uint64_t used = nix_counts.used;
        int n = 0;
        for (const Bytes& k : probes(keys)) {
            Found a = search(img, k, data);
            Found b = search(copy, k, data);
            EXPECT_TRUE(a == b) << "probe " << ::testing::PrintToString(k) << ": pos " << a.pos << "/" << b.pos
                                << " found " << a.found << "/" << b.found << " node " << a.node << "/" << b.node
                                << " prefix " << a.prefix << "/" << b.prefix << " extra " << a.extra << "/"
                                << b.extra;
            ++n;
        }
        EXPECT_EQ(nix_counts.used, used + uint64_t(n)) << "the index was not used";
        // The lookups that read the index alone (a fetch's value, a
        // descent's child) answer as the plain pass does.
        for (const Bytes& k : probes(keys)) {
            int klen = int(k.size());
            Found b = search(copy, k, data);
            if (data) {
                // Where the key lies against the block's keys, read from
                // the index alone.
                int range = key_order(k.data(), klen, keys.front().data(), int(keys.front().size())) < 0 ? -1
                            : key_order(k.data(), klen, keys.back().data(), int(keys.back().size())) > 0 ? 1
                                                                                                       : 0;
                EXPECT_EQ(nix_range(img, k.data(), klen), range) << "probe " << ::testing::PrintToString(k);
                int expect = b.found == kFoundExact                 ? b.pos
                             : b.found == kFoundAfter && b.pos != 0 ? kLookAbsent
                                                                    : kLookOutside;
                EXPECT_EQ(blk_lookup_data(img, k.data(), klen), expect)
                    << "probe " << ::testing::PrintToString(k);
            } else {
                int32_t expect = blk_child(copy, b.pos);
                EXPECT_EQ(blk_child_for(img, k.data(), klen), expect)
                    << "probe " << ::testing::PrintToString(k);
                // The same with the node that names the key itself.
                int at = -2, node = -2;
                EXPECT_EQ(blk_child_at(img, k.data(), klen, &at, &node), expect)
                    << "probe " << ::testing::PrintToString(k);
                EXPECT_EQ(at, b.found == kFoundExact ? b.node : -1) << "probe " << ::testing::PrintToString(k);
                if (at >= 0) EXPECT_EQ(nix_node_at(nix_peek(img, nix_kind::ptr), at), node);
            }
        }
    }

    void expect_sound(const char* where) {
        volume_check w = check_volume();
        for (auto& e : w.findings) ADD_FAILURE() << where << ": " << e;
    }
};

std::string key_for(int i) { return std::to_string(i); }

}  // namespace

// Keys of every shape: numbers, decimals, negatives, strings sharing long
// prefixes, nested subscripts; every pointer and data block of the tree is
// searched through its index and by the plain pass.
TEST_F(NodeIndex, IndexedSearchAnswersAsThePlainPass) {
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::string> subs;
        switch (rng() % 5) {
        case 0: subs = {std::to_string(int(rng() % 100000) - 50000)}; break;
        case 1: subs = {std::to_string(rng() % 1000) + "." + std::to_string(1 + rng() % 99)}; break;
        case 2: subs = {std::string(10 + rng() % 60, 'p') + std::to_string(rng() % 1000)}; break;
        case 3: subs = {"n", std::to_string(rng() % 500), std::string(1 + rng() % 5, char('a' + rng() % 26))}; break;
        default: subs = {std::string(1, char('A' + rng() % 26)), std::to_string(rng() % 100)}; break;
        }
        set("X", subs, std::string(rng() % 40, 'v'));
    }
    auto levels = tree("X");
    ASSERT_GE(levels.size(), 3u) << "the tree needs two pointer levels";
    for (size_t l = 0; l < levels.size(); ++l)
        for (int32_t b : levels[l]) expect_same_answers(b, l + 1 == levels.size(), l + 1 == levels.size() ? "data" : "pointer");
    expect_sound("after the searches");
}

// A fetch first tries the node after the one the last fetch of the block
// found: fetches forwards, backwards, by strides and of absent keys
// between the nodes (before and after every block's index is built) each
// give the model's value.
TEST_F(NodeIndex, FetchesInAnyOrderFindTheirNodes) {
    std::map<int, std::string> model;
    for (int i = 0; i < 3000; i += 3) {
        set("H", {key_for(i)}, "h" + key_for(i));
        model[i] = "h" + key_for(i);
    }
    auto check = [&](int i) {
        std::optional<std::string> v = get("H", {key_for(i)});
        auto it = model.find(i);
        if (it == model.end()) EXPECT_FALSE(v) << i;
        else EXPECT_EQ(v, it->second) << i;
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        for (int i = 0; i < 3000; ++i) check(i);
        for (int i = 2999; i >= 0; --i) check(i);
        for (int i = 0; i < 3000; i += 2) check(i);
        for (int i = 2998; i >= 0; i -= 6) check(i);
        for (int i = 0; i < 3000; i += 7) check(i % 2 ? 2999 - i : i);
    }
}

// After each kind of change of an indexed block, the next search must see
// the block as it now is: an index of the old layout would name nodes
// that moved.  Each case indexes a data block, changes it through the
// global operations and compares answers and values.
TEST_F(NodeIndex, NoIndexOutlivesAChangeOfItsBlock) {
    using Model = std::map<std::vector<std::string>, std::string>;
    const int first = 200;
    struct Case {
        const char* what;
        std::function<void(Model&)> change;
    } cases[] = {
        {"a longer value", [&](Model& m) {
             set("C", {key_for(first + 1)}, m[{key_for(first + 1)}] = std::string(60, 'L'));
         }},
        {"a shorter value", [&](Model& m) { set("C", {key_for(first + 1)}, m[{key_for(first + 1)}] = "s"); }},
        {"a KILL of a node", [&](Model& m) {
             kill("C", {key_for(first + 2), "1"});
             m.erase({key_for(first + 2), "1"});
         }},
        {"a KILL of a subtree", [&](Model& m) {
             kill("C", {key_for(first + 3)});
             m.erase({key_for(first + 3)});
             m.erase({key_for(first + 3), "1"});
         }},
        {"an insert", [&](Model& m) { set("C", {key_for(first) + ".5"}, m[{key_for(first) + ".5"}] = "ins"); }},
        {"a split", [&](Model& m) {
             for (int j = 1; j <= 40; ++j) {
                 std::vector<std::string> k = {key_for(first + 1), std::to_string(j)};
                 set("C", k, m[k] = std::string(30, 'x'));
             }
         }},
        {"the global killed and made again", [&](Model& m) {
             kill("C", {});
             m.clear();
             for (int i = 399; i >= 100; i -= 2) set("C", {key_for(i)}, m[{key_for(i)}] = "again" + key_for(i));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kill("C", {});
        Model model;
        for (int i = 100; i < 400; ++i) {
            set("C", {key_for(i)}, model[{key_for(i)}] = "value " + key_for(i));
            set("C", {key_for(i), "1"}, model[{key_for(i), "1"}] = "child");
        }
        // A block in the middle, indexed by repeated fetches.
        ref("C", {key_for(first)}, GOP_FETCH);
        gbl_data();
        const int32_t blk = cur_job->curnaked->glblast;
        for (int i = 0; i < kNixBuildAfter + 1; ++i) get("C", {key_for(first)});
        ASSERT_NE(nix_peek(buf_look(blk, BT_DATA)->bfr, nix_kind::data), nullptr);
        c.change(model);
        // The index of the old layout is gone, and every answer is right.
        if (BP* bp = buf_find(blk, 0); bp && bp->valid()) EXPECT_EQ(nix_peek(bp->bfr, nix_kind::data), nullptr);
        for (int round = 0; round < 2; ++round) {
            for (int i = 100; i < 400; ++i) {
                for (const std::vector<std::string>& k :
                     {std::vector<std::string>{key_for(i)}, std::vector<std::string>{key_for(i), "1"}}) {
                    auto it = model.find(k);
                    std::optional<std::string> v = get("C", k);
                    if (it == model.end()) EXPECT_FALSE(v.has_value()) << i;
                    else EXPECT_EQ(v.value_or("<none>"), it->second) << i;
                }
            }
        }
        BP* bp = buf_find(blk, 0);
        if (bp && bp->valid() && blk_bare_type(bp->bfr) == BT_DATA) expect_same_answers(blk, true, c.what);
        expect_sound(c.what);
        if (::testing::Test::HasFailure()) return;
    }
}

// A search trusts an index while its buffer's version stands: an image
// made afresh in the buffer (a new block number, or the same one emptied)
// raises the version, so the index of the old image is not used.
TEST_F(NodeIndex, AFreshImageIsNotSearchedWithTheOldIndex) {
    for (int i = 100; i < 300; ++i) set("F", {key_for(i)}, "f" + key_for(i));
    ref("F", {key_for(200)}, GOP_FETCH);
    gbl_data();
    const int32_t blk = cur_job->curnaked->glblast;
    for (int i = 0; i < kNixBuildAfter + 1; ++i) get("F", {key_for(200)});
    uint8_t* img = buf_look(blk, BT_DATA)->bfr;
    ASSERT_NE(nix_for(img, nix_kind::data), nullptr);
    uint8_t saved[kBlkSize];
    std::memcpy(saved, img, kBlkSize);
    for (int32_t own : {blk, blk + 1}) {
        SCOPED_TRACE(own);
        blk_init(img, saved[kTrType], saved[kTrFlags], own);
        EXPECT_EQ(nix_for(img, nix_kind::data), nullptr);
        EXPECT_EQ(blk_find_data(img, cur_key().data(), int(cur_key().size())), 0);
        EXPECT_EQ(blk_found, kFoundEnd);
        // The old image back, as a repair would write it.
        std::memcpy(img, saved, kBlkSize);
        blk_touched(img);
        for (int i = 100; i < 300; ++i)
            EXPECT_EQ(get("F", {key_for(i)}).value_or("<none>"), "f" + key_for(i));
    }
    expect_sound("fresh image");
}

// A pool of more buffers than there are index records: the records go
// round, and a buffer whose record was handed to another one searches
// without it (and is indexed again) rather than with the other block's.
class NodeIndexManyBuffers : public NodeIndex {
protected:
    const char* volume_name() const override { return "nixmany.zvk"; }
    uint32_t blocks() override { return 12288; }
    uint32_t buffers() override { return 5120; }
};

TEST_F(NodeIndexManyBuffers, ARecordHandedOnIsNotUsedByItsLastOwner) {
    // Three nodes a data block: 4,300 blocks, each indexed by its
    // fetches, the records going round, and again in two more rounds.
    const std::string big(300, 'v');
    const int n = 12900;
    for (int i = 0; i < n; ++i) set("R", {key_for(100000 + i)}, big + key_for(i));
    const uint64_t built = nix_counts.built;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < kNixBuildAfter; ++k) {
                std::optional<std::string> v = get("R", {key_for(100000 + i)});
                ASSERT_EQ(v.value_or("<none>"), big + key_for(i)) << i;
            }
        }
    }
    EXPECT_GT(nix_counts.built - built, uint64_t(3 * 4096));
    expect_sound("records handed on");
}

// A SET that changes an indexed data block in place (a value grown,
// shrunk or kept in length, a node inserted before, between or after the
// others) carries the index over instead of dropping it: the carried
// index must answer every probe as the plain pass over the new bytes does,
// and no index is built again.  A long value's change is not carried.
TEST_F(NodeIndex, ACarriedIndexAnswersAsThePlainPass) {
    struct Case {
        const char* what;
        std::vector<std::string> key;
        std::string value;
        bool carried;
    } cases[] = {
        {"a longer value", {"20"}, std::string(40, 'L'), true},
        {"a shorter value", {"20"}, "s", true},
        {"a value of the same length", {"22"}, "v99", true},
        {"an insert between two nodes", {"21"}, "m", true},
        {"an insert below a node", {"24", "abc"}, "p", true},
        {"an insert sharing most of the next key", {"30", "abcdefg"}, "d", true},
        {"an insert before the first", {"1"}, "f", true},
        {"an append after the last", {"99"}, "e", true},
        {"a long value", {"26"}, std::string(2000, 'x'), false},
        {"a short value over a long one", {"26"}, "short", false},
    };
    for (int i = 10; i < 40; i += 2) set("T", {key_for(i)}, "v" + key_for(i));
    set("T", {"30", "abcdefgh"}, "n");
    ref("T", {"20"}, GOP_FETCH);
    gbl_data();
    const int32_t blk = cur_job->curnaked->glblast;
    std::map<std::vector<std::string>, std::string> model;
    for (int i = 10; i < 40; i += 2) model[{key_for(i)}] = "v" + key_for(i);
    model[{"30", "abcdefgh"}] = "n";
    const size_t others = keys_of(buf_look(blk, BT_DATA)->bfr).size() - model.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_same_answers(blk, true, "before");
        uint64_t built = nix_counts.built;
        set("T", c.key, model[c.key] = c.value);
        ASSERT_EQ(keys_of(buf_look(blk, BT_DATA)->bfr).size(), others + model.size()) << "one block holds them all";
        expect_same_answers(blk, true, c.what);
        if (c.carried) EXPECT_EQ(nix_counts.built, built) << "the index was built again";
        for (const auto& [k, v] : model) EXPECT_EQ(get("T", k).value_or("<none>"), v);
        if (::testing::Test::HasFailure()) return;
    }
    expect_sound("after the changes");
}

// The keys of a block all begin with the same bytes, and a search places
// a key by the eight bytes after them: an append after the last key that
// shares fewer of those bytes shortens the prefix the carried index works
// with, by less or more than eight bytes.  After each append every probe
// must get the plain pass's answer.  (The global's first data block also
// holds the node of the bare name, so the block taken is its last.)
TEST_F(NodeIndex, ACarriedIndexFollowsAShorterCommonPrefix) {
    const std::string stem = "a-long-common-stem-of-keys/";
    for (int i = 100; i < 200; ++i) set("L", {stem + key_for(i)}, std::string(40, 'v'));
    ref("L", {stem + "199"}, GOP_FETCH);
    gbl_data();
    const int32_t blk = cur_job->curnaked->glblast;
    {
        std::vector<Bytes> keys = keys_of(buf_look(blk, BT_DATA)->bfr);
        ASSERT_GE(keys.size(), 2u);
        const Bytes& k = keys.front();
        ASSERT_GT(k.size(), 3 + stem.size());
        ASSERT_EQ(std::string(k.begin() + 3, k.begin() + 3 + long(stem.size())), stem) << "the block is the last";
    }
    struct Case {
        const char* what;
        std::string sub;
    } cases[] = {
        {"the prefix kept", stem + "1995"},
        {"one or two bytes fewer", stem + "2"},
        {"a longer key, the prefix kept", stem + "2" + std::string(30, 'z')},
        {"four bytes fewer", stem.substr(0, 23) + "~"},
        {"thirteen bytes fewer", stem.substr(0, 10) + "~~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_same_answers(blk, true, "before");
        uint64_t built = nix_counts.built;
        set("L", {c.sub}, "n");
        expect_same_answers(blk, true, c.what);
        EXPECT_EQ(nix_counts.built, built) << "the index was built again";
        EXPECT_EQ(get("L", {c.sub}).value_or("<none>"), "n");
        if (::testing::Test::HasFailure()) return;
    }
    expect_sound("after the inserts");
}

// The values themselves after the changes, against a model: a stale index
// would answer a fetch from the wrong node.
TEST_F(NodeIndex, FetchesAfterChangesMatchAModel) {
    std::mt19937 rng(99);
    std::map<int, std::string> model;
    for (int round = 0; round < 4000; ++round) {
        int k = int(rng() % 600);
        switch (rng() % 6) {
        case 0:
            kill("M", {key_for(k)});
            model.erase(k);
            break;
        case 1:
        case 2: {
            std::string v(rng() % 120, char('a' + rng() % 26));
            set("M", {key_for(k)}, v);
            model[k] = v;
            break;
        }
        default: {
            std::optional<std::string> v = get("M", {key_for(k)});
            auto it = model.find(k);
            if (it == model.end()) EXPECT_FALSE(v.has_value()) << k;
            else EXPECT_EQ(v.value_or("<none>"), it->second) << k;
        }
        }
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(nix_counts.used, 0u);
    expect_sound("after the model run");
}

// A block damaged after it was indexed: a used length past what a keyed
// block holds gives <DKSER>, and a stored key length that runs off the
// block gives an M error or an answer, never a crash.
TEST_F(NodeIndex, DamageAfterIndexingGivesErrors) {
    for (int i = 1; i <= 30; ++i) set("D", {key_for(i)}, "v" + key_for(i));
    ref("D", {"5"}, GOP_FETCH);
    gbl_data();
    const int32_t blk = cur_job->curnaked->glblast;
    uint8_t good[kBlkSize];
    std::memcpy(good, buf_look(blk, BT_DATA)->bfr, kBlkSize);
    struct Case {
        const char* what;
        std::function<void(uint8_t*)> damage;
        bool must_raise;
    } cases[] = {
        {"used length past the block", [](uint8_t* b) { blk_set_used(b, 2000); }, true},
        {"stored length off the block", [](uint8_t* b) { b[1] = 250; }, false},
        {"a later node's stored length off the block", [](uint8_t* b) {
             NodeWalk w(b);
             for (int n = 0; n < 10 && w.step();) ++n;
             b[w.pos + 1] = 255;
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < kNixBuildAfter + 1; ++i) get("D", {"5"});
        ASSERT_NE(nix_peek(buf_look(blk, BT_DATA)->bfr, nix_kind::data), nullptr);
        // Damage the cached image the way a changed block is written.
        BP* bp = buf_get(blk, BT_DATA, 2);
        c.damage(bp->bfr);
        bp->flags |= BF_CHANGED;
        buf_release(bp);
        bool raised = false;
        try {
            for (int i = 1; i <= 30; ++i) get("D", {key_for(i)});
            order("D", {"3"});
        } catch (const MError& e) {
            raised = true;
            if (c.must_raise) {
                EXPECT_EQ(e.cls, 7);
                EXPECT_EQ(e.code, 41);
            }
        }
        if (c.must_raise) EXPECT_TRUE(raised);
        // The repair goes through the raw look, which takes a block whatever
        // its used length says (the damaged image is already marked dirty).
        std::memcpy(buf_look_raw(blk, BT_DATA)->bfr, good, kBlkSize);
        for (int i = 1; i <= 30; ++i) EXPECT_EQ(get("D", {key_for(i)}).value_or("<none>"), "v" + key_for(i));
    }
}

// ---- the remembered path -------------------------------------------------------------

namespace {

// A global of `count` keys whose tree has two pointer levels.
std::string deep_value(int i) { return "value of " + std::to_string(i) + std::string(20, '.'); }

}  // namespace

// Fetches near each other start at the remembered bottom pointer block; a
// key outside its range descends from the top, and every answer is right.
TEST_F(NodeIndex, NearbyFetchesUseTheRememberedPath) {
    const int count = 20000;
    for (int i = 1; i <= count; ++i) set("P", {key_for(i)}, deep_value(i));
    ASSERT_GE(tree("P").size(), 3u);
    uint64_t hits = gtree_path_hits;
    for (int i = 1; i <= count; i += 7) ASSERT_EQ(get("P", {key_for(i)}).value_or(""), deep_value(i)) << i;
    EXPECT_GT(gtree_path_hits, hits) << "no descent used the remembered path";
    // Scattered fetches: many leave the remembered range.
    std::mt19937 rng(3);
    for (int n = 0; n < 3000; ++n) {
        int i = 1 + int(rng() % count);
        ASSERT_EQ(get("P", {key_for(i)}).value_or(""), deep_value(i)) << i;
    }
    EXPECT_EQ(get("P", {key_for(count + 1)}), std::nullopt);
    EXPECT_EQ(order("P", {key_for(count)}), "");
}

// A remembered path whose pointer blocks changed since (here a split of
// the bottom pointer block by SETs below it, which go through the held
// descent and never through the remembered path) is not followed: keys
// that moved to the new sibling are found there.
TEST_F(NodeIndex, AChangedPathIsNotFollowed) {
    const int count = 20000;
    for (int i = 1; i <= count; ++i) set("Q", {key_for(i)}, deep_value(i));
    auto levels = tree("Q");
    ASSERT_GE(levels.size(), 3u);
    // Remember the path of a key in the middle, with indexes built.
    const int mid = count / 2;
    for (int i = 0; i < 3 * kNixBuildAfter; ++i) get("Q", {key_for(mid + (i % 3) * 50)});
    // Grow the keys around mid: long values split the data blocks, the
    // bottom pointer block fills and splits.
    std::map<int, std::string> model;
    for (int i = mid - 300; i <= mid + 300; ++i) {
        std::string v = std::string(200, char('a' + i % 26)) + key_for(i);
        set("Q", {key_for(i), "x"}, v);
        model[i] = v;
    }
    auto after = tree("Q");
    size_t bottom = after.size() - 2;
    EXPECT_GT(after[bottom].size(), levels[levels.size() - 2].size()) << "no pointer block split";
    for (auto& [i, v] : model) {
        ASSERT_EQ(get("Q", {key_for(i), "x"}).value_or("<none>"), v) << i;
        ASSERT_EQ(get("Q", {key_for(i)}).value_or("<none>"), deep_value(i)) << i;
    }
    expect_sound("after the splits");
}

// A KILL of a run of keys empties whole data blocks and takes their
// pointers out of the bottom pointer block: the path remembered before it
// is not followed into the freed blocks, whose buffers may still hold
// their old images, and fetches on both sides of the run find what is
// left.
TEST_F(NodeIndex, APathChangedByAKillIsNotFollowed) {
    const int count = 20000;
    for (int i = 1; i <= count; ++i) set("K", {key_for(i)}, deep_value(i));
    ASSERT_GE(tree("K").size(), 3u);
    const int mid = count / 2;
    for (int i = 0; i < 3 * kNixBuildAfter; ++i) get("K", {key_for(mid + (i % 3) * 50)});
    uint64_t hits = gtree_path_hits;
    for (int i = mid - 200; i <= mid + 200; i += 7)
        ASSERT_EQ(get("K", {key_for(i)}).value_or(""), deep_value(i));
    ASSERT_GT(gtree_path_hits, hits) << "the path is not in use";
    for (int i = mid - 300; i <= mid + 300; ++i) kill("K", {key_for(i)});
    for (int i = mid - 500; i <= mid + 500; ++i) {
        bool gone = i >= mid - 300 && i <= mid + 300;
        ASSERT_EQ(get("K", {key_for(i)}), gone ? std::nullopt : std::optional<std::string>(deep_value(i)))
            << i;
    }
    expect_sound("after the KILLs");
}

// KILLs in scattered order of nodes with and without descendants, some
// holding long values: those of a lone node inside its data block change
// that block alone, the rest take the walk from the top; fetches, $DATA
// and a walk match a model, and the volume keeps no freed block or
// long-value chain.
TEST_F(NodeIndex, KillsOfLoneNodesMatchAModel) {
    const int count = 3000;
    std::map<std::vector<std::string>, std::string> model;
    for (int i = 1; i <= count; ++i) {
        std::string v = i % 50 == 0 ? std::string(700, char('a' + i % 26)) : deep_value(i);
        set("L", {key_for(i)}, v);
        model[{key_for(i)}] = v;
        if (i % 3 == 0) {
            set("L", {key_for(i), "c"}, "child " + key_for(i));
            model[{key_for(i), "c"}] = "child " + key_for(i);
        }
    }
    uint64_t lone = gkill_lone_nodes;
    std::mt19937 rng(5);
    std::vector<int> order;
    for (int i = 1; i <= count; ++i) order.push_back(i);
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t n = 0; n < order.size() * 2 / 3; ++n) {
        int i = order[n];
        kill("L", {key_for(i)});
        model.erase({key_for(i)});
        model.erase({key_for(i), "c"});
    }
    EXPECT_GT(gkill_lone_nodes, lone) << "no KILL took the lone node's way";
    for (int i = 1; i <= count; ++i) {
        auto it = model.find({key_for(i)});
        bool child = model.count({key_for(i), "c"}) != 0;
        ASSERT_EQ(get("L", {key_for(i)}),
                  it == model.end() ? std::nullopt : std::optional<std::string>(it->second))
            << i;
        ref("L", {key_for(i)}, GOP_DATA);
        ASSERT_EQ(gbl_data(), (it == model.end() ? 0 : 1) + (child ? 10 : 0)) << i;
    }
    std::vector<std::string> keys = walk("L", false);
    std::set<std::string> top_level;
    for (auto& [k, v] : model) top_level.insert(k[0]);
    EXPECT_EQ(keys.size(), top_level.size());
    expect_sound("after the KILLs");
}

// A KILL of a node at any place in an indexed data block (the first, one
// in the middle, the last, the node before the last) carries the block's
// index over the removal: after each KILL every index a search would use
// describes its block (nix_check_invariants), every probe gets the plain
// pass's answer, and no index was built again.  A KILL of a block's first
// node rewrites its separator in the pointer block above, whose index is
// carried too.
TEST_F(NodeIndex, AnIndexCarriedOverKillsAnswersAsThePlainPass) {
    for (int i = 1000; i < 1400; ++i) set("X", {key_for(i)}, "v" + key_for(i));
    auto levels = tree("X");
    ASSERT_GE(levels.back().size(), 3u);
    // A data block in the middle of the global, and its pointer block.
    const int32_t blk = levels.back()[1];
    const int32_t parent = levels[levels.size() - 2][0];
    struct Case {
        const char* what;
        int at;  // the node killed: from the block's start, or from its end when negative
    } cases[] = {
        {"the first node", 0}, {"a middle node", 5}, {"the last node", -1},
        {"the node before the last", -2}, {"the first node again", 0}, {"the second node", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> keys = keys_of(buf_look(blk, BT_DATA)->bfr);
        ASSERT_GE(keys.size(), 4u);
        expect_same_answers(blk, true, "before");
        expect_same_answers(parent, false, "the parent before");
        const Bytes victim = keys[size_t(c.at >= 0 ? c.at : int(keys.size()) + c.at)];
        // The subscript whose encoded key is the victim's.
        std::string sub;
        for (int i = 1000; i < 1400 && sub.empty(); ++i) {
            ref("X", {key_for(i)}, GOP_FETCH);
            if (cur_key() == victim) sub = key_for(i);
        }
        ASSERT_FALSE(sub.empty());
        ASSERT_TRUE(get("X", {sub}).has_value()) << sub;
        uint64_t built = nix_counts.built;
        kill("X", {sub});
        EXPECT_EQ(nix_counts.built, built) << "an index was built again";
        const char* why = nix_check_invariants();
        EXPECT_EQ(why, nullptr) << why;
        // (A fetch of the killed key may search the block before this one.)
        EXPECT_EQ(get("X", {sub}), std::nullopt);
        EXPECT_EQ(keys_of(buf_look(blk, BT_DATA)->bfr).size(), keys.size() - 1);
        built = nix_counts.built;
        expect_same_answers(blk, true, c.what);
        expect_same_answers(parent, false, "the parent");
        EXPECT_EQ(nix_counts.built, built) << "the carried index was not used";
        if (::testing::Test::HasFailure()) return;
    }
    expect_sound("after the KILLs");
}

// KILLs of every node in ascending order, then in descending order, of
// globals whose tree has several levels: each KILL of a block's first node
// takes the short way (the node and the separators that name it), the
// node indexes agree with their blocks after every KILL, and the global
// ends empty with a sound volume.  The keys share long prefixes, so that
// a separator's rewrite changes how the node after it is compressed.
TEST_F(NodeIndex, KillsOfFirstNodesKeepEveryIndexTrue) {
    struct Case {
        const char* what;
        const char* name;
        std::string stem;
        bool ascending;
    } cases[] = {
        {"numbers, ascending", "A", "", true},
        {"strings with a long stem, ascending", "S", "a-long-stem-of-keys/", true},
        {"numbers, descending", "D", "", false},
    };
    const int count = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sub = [&](int i) { return c.stem.empty() ? key_for(i) : c.stem + key_for(i); };
        for (int i = 1; i <= count; ++i) set(c.name, {sub(i)}, deep_value(i));
        ASSERT_GE(tree(c.name).size(), 3u);
        uint64_t first = gkill_first_nodes;
        for (int n = 0; n < count; ++n) {
            int i = c.ascending ? 1 + n : count - n;
            kill(c.name, {sub(i)});
            if (n % 7 == 0 || n > count - 400) {
                const char* why = nix_check_invariants();
                ASSERT_EQ(why, nullptr) << "after the KILL of " << i << ": " << why;
                int next = c.ascending ? i + 1 : i - 1;
                if (next >= 1 && next <= count)
                    ASSERT_EQ(get(c.name, {sub(next)}).value_or("<none>"), deep_value(next)) << i;
                ASSERT_EQ(get(c.name, {sub(i)}), std::nullopt) << i;
            }
        }
        if (c.ascending) EXPECT_GT(gkill_first_nodes, first + uint64_t(count) / 2) << "the short way was not taken";
        ref(c.name, {}, GOP_DATA);
        EXPECT_EQ(gbl_data(), 0);
        expect_sound(c.what);
    }
}

// Single-node KILLs in ascending order, then in descending order from
// the end, then in random order, of a global whose tree has two pointer
// levels (numbers, and strings with a long shared stem after them): after
// each phase every node index agrees with its block, the volume checker
// finds nothing, $ORDER walks both ways give exactly the nodes left, and
// fetches of killed and kept nodes give the model's answer.
TEST_F(NodeIndex, KillsInEveryOrderLeaveExactlyTheRest) {
    // The subscripts in collation order: the numbers, then the strings.
    std::vector<std::string> all;
    const int numbers = 6000, strings = 3000;
    for (int i = 1; i <= numbers; ++i) all.push_back(key_for(i));
    std::vector<std::string> text;
    for (int i = 0; i < strings; ++i) text.push_back("stem-shared-by-every-key/" + std::to_string(100000 + i * 7));
    std::sort(text.begin(), text.end());
    all.insert(all.end(), text.begin(), text.end());
    for (size_t i = 0; i < all.size(); ++i) set("R", {all[i]}, deep_value(int(i)));
    ASSERT_GE(tree("R").size(), 3u) << "fewer than two pointer levels";
    std::vector<bool> alive(all.size(), true);
    auto check = [&](const char* phase) {
        SCOPED_TRACE(phase);
        const char* why = nix_check_invariants();
        ASSERT_EQ(why, nullptr) << why;
        expect_sound(phase);
        std::vector<std::string> left;
        for (size_t i = 0; i < all.size(); ++i)
            if (alive[i]) left.push_back(all[i]);
        ASSERT_EQ(walk("R", false), left);
        std::vector<std::string> back = walk("R", true);
        std::reverse(back.begin(), back.end());
        ASSERT_EQ(back, left);
        for (size_t i = 0; i < all.size(); i += 37)
            ASSERT_EQ(get("R", {all[i]}), alive[i] ? std::optional<std::string>(deep_value(int(i))) : std::nullopt)
                << all[i];
    };
    const size_t third = all.size() / 3;
    uint64_t first = gkill_first_nodes;
    for (size_t i = 0; i < third; ++i) {
        kill("R", {all[i]});
        alive[i] = false;
    }
    EXPECT_GT(gkill_first_nodes, first + third / 2) << "the short way was not taken";
    check("ascending");
    for (size_t n = 0; n < third; ++n) {
        size_t i = all.size() - 1 - n;
        kill("R", {all[i]});
        alive[i] = false;
    }
    check("descending");
    std::vector<size_t> rest;
    for (size_t i = third; i < all.size() - third; ++i) rest.push_back(i);
    std::mt19937 rng(11);
    std::shuffle(rest.begin(), rest.end(), rng);
    for (size_t n = 0; n < rest.size() * 3 / 4; ++n) {
        kill("R", {all[rest[n]]});
        alive[rest[n]] = false;
    }
    check("random");
    for (size_t n = rest.size() * 3 / 4; n < rest.size(); ++n) kill("R", {all[rest[n]]});
    ref("R", {}, GOP_DATA);
    EXPECT_EQ(gbl_data(), 0);
    expect_sound("emptied");
}

// Ascending single-node KILLs of keys whose lengths vary from one node to
// the next, so that each separator rewritten as its child's next key
// grows or shrinks and changes how the node after it is compressed: keys
// alternating long and short, keys of random lengths over two letters,
// keys near the longest a key may be (few to a pointer block, some
// rewrites do not fit and split it).  After every few KILLs each node index
// agrees with its block and the next key is found; at the end the global
// is empty, the volume sound, and the KILLs went to the path of the last
// one without a descent.
TEST_F(NodeIndex, AscendingKillsRewriteSeparatorsOfEveryLength) {
    struct Case {
        const char* what;
        const char* name;
        std::function<std::string(int)> sub;
        int count;
    } cases[] = {
        {"long and short in turn", "L",
         [](int i) {
             char stem[16];
             std::snprintf(stem, sizeof stem, "s%05d", i);
             return std::string(stem) + (i % 2 ? std::string(40 + i % 7, 'z') : "");
         },
         4000},
        {"random lengths over two letters", "T",
         [](int i) {
             std::mt19937 rng{uint32_t(i)};
             std::string k;
             const size_t len = 1 + rng() % 30;
             while (k.size() < len) k += char('a' + rng() % 2);
             return k + std::to_string(i);
         },
         4000},
        {"near the longest key", "N",
         [](int i) { return std::string(200, 'm') + std::to_string(100000 + i) + std::string(i % 13, 'q'); },
         1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> subs;
        for (int i = 0; i < c.count; ++i) subs.push_back(c.sub(i));
        std::sort(subs.begin(), subs.end());
        subs.erase(std::unique(subs.begin(), subs.end()), subs.end());
        for (size_t i = 0; i < subs.size(); ++i) set(c.name, {subs[i]}, deep_value(int(i)));
        ASSERT_GE(tree(c.name).size(), 3u) << "fewer than two pointer levels";
        const uint64_t first = gkill_first_nodes, hits = gkill_path_hits;
        for (size_t i = 0; i < subs.size(); ++i) {
            kill(c.name, {subs[i]});
            if (i % 5 == 0 || i + 300 > subs.size()) {
                const char* why = nix_check_invariants();
                ASSERT_EQ(why, nullptr) << "after the KILL of " << subs[i] << ": " << why;
                if (i + 1 < subs.size())
                    ASSERT_EQ(get(c.name, {subs[i + 1]}).value_or("<none>"), deep_value(int(i + 1)))
                        << subs[i];
                ASSERT_EQ(get(c.name, {subs[i]}), std::nullopt) << subs[i];
            }
            if (i % 500 == 0) expect_sound(subs[i].c_str());
        }
        EXPECT_GT(gkill_first_nodes, first + subs.size() / 2) << "the short way was not taken";
        EXPECT_GT(gkill_path_hits, hits + subs.size() / 4) << "no KILL went to the last one's path";
        ref(c.name, {}, GOP_DATA);
        EXPECT_EQ(gbl_data(), 0);
        expect_sound(c.what);
    }
}

// Between single-node KILLs in ascending order from the middle of a
// global, changes that do not go through the KILL's short way reach the
// blocks of its remembered path: SETs after the next key split its data
// block and add a node to the pointer block above; longer values just
// before the run split the block to its left, and KILLs there empty the
// blocks to its left, so the node naming the next key moves within that
// pointer block; a killed key SET again; a KILL of a
// node with descendants takes the held walk; a walk of another global
// larger than the cache reuses the path's buffers.  No KILL follows the
// path once one of its blocks changed: after each change and each KILL
// the indexes agree with their blocks, fetches give the model's answer,
// and the volume is sound.
TEST_F(NodeIndex, AChangedKillPathIsNotFollowed) {
    std::map<int, std::string> model;  // by the number each subscript is
    for (int i = 0; i < 6000; ++i) {
        set("C", {key_for(100000 + i * 10)}, deep_value(i));
        model[100000 + i * 10] = deep_value(i);
    }
    for (int i = 0; i < 3000; ++i) set("Other", {key_for(i)}, std::string(300, 'o'));
    ASSERT_GE(tree("C").size(), 3u);
    const int start = 100000 + 2000 * 10;
    auto put = [&](int k, const std::string& v) {
        set("C", {key_for(k)}, v);
        model[k] = v;
    };
    int grown = 0;  // keys below the run whose values grew
    struct Change {
        const char* what;
        std::function<void(int)> apply;  // given the number of the next key to kill
    } changes[] = {
        {"SETs after the next key split its block",
         [&](int next) {
             for (int j = 1; j <= 9; ++j) put(next + j, std::string(90, char('a' + j)));
         }},
        {"SETs before the run split the block to its left",
         [&](int) {
             for (int j = 0; j < 12; ++j, ++grown)
                 put(start - 10 * (1 + grown), std::string(120, char('k' + j % 8)));
         }},
        {"the blocks to its left emptied",
         [&](int) {
             for (int j = 0; j < 80; ++j, ++grown) {
                 kill("C", {key_for(start - 10 * (1 + grown))});
                 model.erase(start - 10 * (1 + grown));
             }
         }},
        {"a killed key set again", [&](int next) { put(next - 10, "back"); }},
        {"a node with descendants killed",
         [&](int next) {
             set("C", {key_for(next + 30), "child"}, "c");
             kill("C", {key_for(next + 30)});
             model.erase(next + 30);
         }},
        {"the cache reused",
         [&](int) {
             for (int j = 0; j < 3000; j += 3)
                 ASSERT_EQ(get("Other", {key_for(j)}).value_or(""), std::string(300, 'o'));
         }},
    };
    // Each KILL takes the smallest key of the run left.
    auto kill_next = [&](bool check) {
        auto it = model.lower_bound(start - 10);
        const int k = it->first;
        kill("C", {key_for(k)});
        it = model.erase(it);
        if (!check) return;
        const char* why = nix_check_invariants();
        ASSERT_EQ(why, nullptr) << "after the KILL of " << k << ": " << why;
        ASSERT_EQ(get("C", {key_for(k)}), std::nullopt) << k;
        if (it != model.end()) ASSERT_EQ(get("C", {key_for(it->first)}).value_or("<none>"), it->second) << k;
    };
    const uint64_t hits = gkill_path_hits;
    for (int round = 0; round < 18; ++round) {
        const Change& c = changes[round % 6];
        SCOPED_TRACE(c.what);
        // A run of KILLs remembers a path; the change; more KILLs.
        for (int n = 0; n < 40; ++n) kill_next(false);
        c.apply(model.lower_bound(start - 10)->first);
        for (int n = 0; n < 60; ++n) kill_next(true);
        if (HasFailure()) return;
        expect_sound(c.what);
    }
    EXPECT_GT(gkill_path_hits, hits) << "no KILL went to the last one's path";
    std::vector<std::string> left;
    for (auto& [k, v] : model) left.push_back(key_for(k));
    ASSERT_EQ(walk("C", false), left);
    for (auto& [k, v] : model) ASSERT_EQ(get("C", {key_for(k)}).value_or("<none>"), v) << k;
}

// ---- walks over block ends --------------------------------------------------------

// $ORDER walks in both directions over every block end of a global, after
// changes that split blocks (longer values), empty whole blocks (KILLs of
// runs of keys) and fill them again: each walk gives the model's keys, and
// the forward walk steps into the right sibling without a descent.
TEST_F(NodeIndex, WalksOverBlockEndsFollowChanges) {
    std::map<std::string, std::string> model;  // in collation order: all keys are strings
    auto key = [](int i) { return "k" + std::to_string(100000 + i); };
    for (int i = 0; i < 3000; ++i) {
        set("W", {key(i)}, "v" + std::to_string(i));
        model[key(i)] = "v";
    }
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"as set", [] {}},
        {"values grown, blocks split", [&] {
             for (int i = 1000; i < 1400; ++i) set("W", {key(i)}, std::string(60, 'x'));
         }},
        {"runs killed, blocks emptied", [&] {
             for (int i = 200; i < 700; ++i) {
                 kill("W", {key(i)});
                 model.erase(key(i));
             }
             kill("W", {key(2999)});
             model.erase(key(2999));
         }},
        {"runs set again, new keys between", [&] {
             for (int i = 300; i < 500; ++i) {
                 set("W", {key(i)}, "again");
                 model[key(i)] = "v";
                 set("W", {key(i) + "a"}, std::string(40, 'y'));
                 model[key(i) + "a"] = "v";
             }
         }},
    };
    std::vector<std::string> want;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        want.clear();
        for (const auto& [k, v] : model) want.push_back(k);
        uint64_t steps = gorder_sibling_steps;
        EXPECT_EQ(walk("W", false), want);
        EXPECT_GT(gorder_sibling_steps, steps) << "no step went on to the right sibling";
        std::vector<std::string> back = walk("W", true);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, want);
        // Walks that start from the middle of each block's keys.
        for (size_t i = 0; i + 1 < want.size(); i += 37) ASSERT_EQ(order("W", {want[i]}), want[i + 1]) << want[i];
        EXPECT_EQ(order("W", {want.back()}), "");
        if (::testing::Test::HasFailure()) return;
    }
    expect_sound("after the walks");
}

// A forward step that continues the step before (its subscript is that
// step's answer) goes on from the node after that answer while the
// answer's block is unchanged.  Whatever happens between two steps, the
// next step must answer from the global as it now is: each case walks to
// the middle of a block, changes the global, and takes the next step.
TEST_F(NodeIndex, AStepAfterAChangeSeesTheChange) {
    using Model = std::map<std::string, std::string>;  // first-level keys (all strings)
    auto key = [](int i) { return "k" + std::to_string(100 + i); };
    struct Case {
        const char* what;
        std::function<void(Model&)> change;
    } cases[] = {
        {"nothing", [](Model&) {}},
        {"a key set after the answer", [&](Model& m) { set("S", {key(50) + "a"}, m[key(50) + "a"] = "new"); }},
        {"the next key killed", [&](Model& m) {
             kill("S", {key(51)});
             m.erase(key(51));
         }},
        {"the answer killed", [&](Model& m) {
             kill("S", {key(50)});
             m.erase(key(50));
         }},
        {"a node below the answer set", [&](Model&) { set("S", {key(50), "x"}, "below"); }},
        {"the answer's value grown", [&](Model& m) { set("S", {key(50)}, m[key(50)] = std::string(80, 'g')); }},
        {"a block split", [&](Model& m) {
             for (int j = 0; j < 30; ++j) set("S", {key(50) + "b" + std::to_string(j)}, m[key(50) + "b" + std::to_string(j)] = std::string(40, 's'));
         }},
        {"another global fetched and walked", [&](Model&) {
             set("T", {"1"}, "t");
             get("T", {"1"});
             order("T", {""});
         }},
        {"the global killed and set again", [&](Model& m) {
             kill("S", {});
             m.clear();
             for (int i = 0; i < 120; i += 3) set("S", {key(i)}, m[key(i)] = "again");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kill("S", {});
        Model model;
        for (int i = 0; i < 120; ++i) set("S", {key(i)}, model[key(i)] = "v" + std::to_string(i));
        for (int i = 0; i < 120; i += 7) set("S", {key(i), "1"}, "child");
        // Step to the middle: the second step continues the first.
        ASSERT_EQ(order("S", {key(48)}), key(49));
        uint64_t memo = gorder_memo_steps;
        ASSERT_EQ(order("S", {key(49)}), key(50));
        EXPECT_EQ(gorder_memo_steps, memo + 1) << "the step did not go on from the answer before";
        c.change(model);
        auto next = model.upper_bound(key(50));
        EXPECT_EQ(order("S", {key(50)}), next == model.end() ? "" : next->first);
        // And a whole walk from there.
        std::string k = key(50);
        for (auto it = next; it != model.end(); ++it) {
            k = order("S", {k});
            ASSERT_EQ(k, it->first);
        }
        EXPECT_EQ(order("S", {k}), "");
        if (::testing::Test::HasFailure()) return;
    }
    expect_sound("after the steps");
}

// The local variable store: subscript collation and canonic numbers, block
// growth and splits, lookups with and without create, $DATA, the $ORDER,
// $NEXT and $QUERY walks, KILL forms, copies and merges, the tidy-up of the
// symbol table and the errors of bad input.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "engine/locals/locals_internal.h"
#include "base/memory.h"
#include "base/perfcount.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {
namespace {

// A subscript or value as a test writes it: an integer, a string, or a
// number given by its text (integer or decimal as the text reads).
struct Sub {
    enum Kind { Int, Str, Num } kind;
    int32_t i = 0;
    std::string text;
    Sub(int v) : kind(Int), i(v) {}
    Sub(const char* s) : kind(Str), text(s) {}
    Sub(std::string s) : kind(Str), text(std::move(s)) {}
    static Sub num(std::string t) {
        Sub s(std::move(t));
        s.kind = Num;
        return s;
    }
};
using Subs = std::vector<Sub>;

MError catch_error(auto&& fn) {
    try {
        fn();
    } catch (const MError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return MError{-1, -1, {}, false};
}

alignas(16) char string_area[1 << 20];

class LocalsTest : public ::testing::Test {
public:
    job_rec job{};

    void SetUp() override {
        job = job_rec{};
        job.maxblock = 32768;
        job.maxstr = 32768;
        job.partsize = 64u << 20;
        cur_job = &job;
        part_current = &job;
        stap_attach(string_area, string_area + sizeof string_area - 512);
        lv_tidy_hook = [](part_account* acct) { lvn_compact(static_cast<job_rec*>(acct)); };
        lv_services = LvServices{};
        cur_locptr = nullptr;
        cur_clvntab = nullptr;
    }
    void TearDown() override {
        const char* why = nullptr;
        EXPECT_TRUE(lvn_check_invariants(&job, &why)) << why;
        lvn_kill_all(&job);
        // Every record of the store goes back: nothing leaks.
        EXPECT_EQ(job.partused, 0u);
        cur_job = nullptr;
        part_current = nullptr;
        cur_locptr = nullptr;
        cur_clvntab = nullptr;
    }

    static void to_mval(const Sub& s, mval* m) {
        switch (s.kind) {
        case Sub::Int: m->set_int(s.i); break;
        case Sub::Str: m->set_str(stap_push_bytes(s.text.data(), s.text.size()), uint16_t(s.text.size())); break;
        case Sub::Num: str_to_num(s.text.data(), s.text.size(), m); break;
        }
    }

    // A named reference on the string stack.
    static varref* ref(const std::string& name, const Subs& subs = {}) {
        stap_align8();
        auto* r = reinterpret_cast<varref*>(stap_push(sizeof(varref)));
        std::memset(r, 0, sizeof *r);
        r->kind = REF_NAMED;
        r->name = lvname_pack(name.data(), name.size(), &r->namelen);
        r->nsubs = uint16_t(subs.size());
        auto* m = reinterpret_cast<mval*>(stap_push(sizeof(mval) * subs.size()));
        for (size_t i = 0; i < subs.size(); ++i) to_mval(subs[i], &m[i]);
        return r;
    }

    DV* node(const std::string& name, const Subs& subs = {}, int create = 0) {
        StapMark mark;
        return lvn_lookup(create, ref(name, subs));
    }
    void set(const std::string& name, const Subs& subs, const Sub& value) {
        StapMark mark;
        mval v;
        to_mval(value, &v);
        dv_store(lvn_lookup(1, ref(name, subs)), &v);
    }
    void kill(const std::string& name, const Subs& subs = {}) {
        StapMark mark;
        DV* d = lvn_lookup(0, ref(name, subs));
        if (!(d->dvflag & KILLED)) lvn_kill_node(&job, d, 1);
    }
    int data(const std::string& name, const Subs& subs = {}) { return lvn_data(node(name, subs)); }

    static std::string text_of(const mval& v) {
        StapMark mark;
        if (v.type == MV_INT) return std::to_string(v.u.i);
        if (v.type == MV_DEC) {
            mval s;
            num_to_str(&v, &s);
            return std::string(s.str, s.len);
        }
        if (v.type == MV_STR) return std::string(v.str, v.len);
        return "<none>";
    }
    std::string val(const std::string& name, const Subs& subs = {}) {
        mval v;
        dv_fetch(node(name, subs), &v);
        return text_of(v);
    }
    static std::string key_text(const SUBSTE* e) {
        mval k;
        lvn_key_value(e, &k);
        return text_of(k);
    }
    std::string name_text(const void* n) {
        StapMark mark;
        mval s;
        lvn_name_str(&s, n);
        EXPECT_EQ(s.str[s.len], '\0');
        return std::string(s.str, s.len);
    }
    // $ORDER / $NEXT: the next key's text, "" at the end; $QUERY: the next
    // reference's text, "" at the end.
    std::string walk(const std::string& name, const Subs& subs, int family, int dir) {
        StapMark mark;
        void* r = lvn_order_ref(ref(name, subs), family, dir);
        if (!r) return "";
        if (family == 3 || lvn_is_name(r)) return name_text(r);
        return key_text(static_cast<SUBSTE*>(r));
    }
    std::vector<std::string> keys(const std::string& name, const Subs& parent = {}, int dir = 1) {
        std::vector<std::string> out;
        Subs s = parent;
        s.push_back("");
        for (;;) {
            StapMark mark;
            auto* r = static_cast<SUBSTE*>(lvn_order_ref(ref(name, s), 2, dir));
            if (!r) break;
            out.push_back(key_text(r));
            mval k;
            lvn_key_value(r, &k);
            s.back() = k.type == MV_STR ? Sub(std::string(k.str, k.len)) : Sub::num(out.back());
        }
        return out;
    }
    // The blocks of a node's level: each block's slot count and entry count.
    std::vector<std::pair<int, int>> blocks(DV* d) {
        std::vector<std::pair<int, int>> out;
        for (ptr_block* b = d->subs; b; b = b->Nextptr) out.emplace_back(b->Psize, b->count());
        return out;
    }
    std::vector<const SUBSTE*> entries(DV* d) {
        std::vector<const SUBSTE*> out;
        for (ptr_block* b = d->subs; b; b = b->Nextptr)
            for (int s = 0; s < b->count(); ++s) out.push_back(b->slots()[s]);
        return out;
    }
    void check() {
        const char* why = nullptr;
        ASSERT_TRUE(lvn_check_invariants(&job, &why)) << why;
    }
};

// ---- collation and canonic numbers -------------------------------------------

TEST_F(LocalsTest, MixedKeysCollateNumbersThenStrings) {
    for (const Sub& k : Subs{2, Sub::num("2.5"), -3, "A", "a", "AB", 10}) set("X", {k}, "v");
    const std::vector<std::string> order = {"-3", "2", "2.5", "10", "A", "AB", "a"};
    EXPECT_EQ(keys("X"), order);
    EXPECT_EQ(keys("X", {}, -1), std::vector<std::string>(order.rbegin(), order.rend()));
    check();
}

TEST_F(LocalsTest, NumbersInterleaveByValueAcrossForms) {
    // Integers and decimals compare exactly, also where the integer parts
    // are equal or the decimal lies beyond the integer range.
    const Subs in = {Sub::num("-2147483649"), -2147483647 - 1, Sub::num("-1.5"), -1, Sub::num("-.5"), 0,
                     Sub::num(".5"),          Sub::num("1.25"),    1,  Sub::num("1.5"),  2147483647,
                     Sub::num("2147483648"),  Sub::num("1E30"),    Sub::num("1E-30"), "0.5", "-0", "\xff", ""};
    job.jobopts = JO_NULL_SUBS_LOOKUP;
    for (const Sub& k : in) set("N", {k}, "v");
    EXPECT_EQ(keys("N"), (std::vector<std::string>{"-2147483649", "-2147483648", "-1.5", "-1", "-.5", "0",
                                                    ".000000000000000000000000000001", ".5", "1", "1.25", "1.5",
                                                    "2147483647", "2147483648", "1000000000000000000000000000000",
                                                    "-0", "0.5", "\xff"}));
    check();
}

TEST_F(LocalsTest, CanonicNumberTextsBecomeNumericKeys) {
    struct Case {
        const char* text;
        int type;  // resulting key type
        const char* key;
    };
    const Case cases[] = {
        {"1", KEY_INT, "1"},        {"-5", KEY_INT, "-5"},          {"0", KEY_INT, "0"},
        {".5", TYPELONG, ".5"},     {"-.5", TYPELONG, "-.5"},       {"12.25", TYPELONG, "12.25"},
        {"2147483648", TYPELONG, "2147483648"}, {"-2147483648", KEY_INT, "-2147483648"},
        {"01", KEY_STR, "01"},      {"1.0", KEY_STR, "1.0"},        {"-0", KEY_STR, "-0"},
        {"0.5", KEY_STR, "0.5"},    {"+1", KEY_STR, "+1"},          {"5.", KEY_STR, "5."},
        {"1E2", KEY_STR, "1E2"},    {" 1", KEY_STR, " 1"},          {"12abc", KEY_STR, "12abc"},
        {"720575940379279359", KEY_STR, "720575940379279359"},
        // Canonic in form but far below the decimal range: stays a text.
        {".0000000000000000000000000000000000000000000000000000000000000000000001", KEY_STR,
         ".0000000000000000000000000000000000000000000000000000000000000000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StapMark mark;
        varref* r = ref("C", {c.text});
        DV* d = lvn_lookup(1, r);
        const SUBSTE* e = lv::entry_of(d);
        EXPECT_EQ(e->key_type(), c.type);
        EXPECT_EQ(key_text(e), c.key);
        // The reference is rewritten in place for a numeric key.
        EXPECT_EQ(r->subs()[0].type == MV_STR, c.type == KEY_STR);
    }
    EXPECT_EQ(data("C", {0}), 0);  // the tiny fraction did not land on 0
    check();
}

TEST_F(LocalsTest, TextAndNumberOfOneKeyNameOneNode) {
    set("X", {1}, "a");
    set("X", {"1"}, "b");
    set("X", {"01"}, "c");
    set("X", {"1.0"}, "d");
    set("X", {Sub::num("1.5")}, "e");
    set("X", {"1.5"}, "f");
    // A decimal that equals an integer finds the integer's node.
    set("X", {3}, "g");
    {
        StapMark mark;
        varref* r = ref("X", {0});
        r->subs()[0].type = MV_DEC;
        r->subs()[0].u.r.set(30, -1, false);
        mval v;
        dv_fetch(lvn_lookup(0, r), &v);
        EXPECT_EQ(text_of(v), "g");
    }
    EXPECT_EQ(keys("X"), (std::vector<std::string>{"1", "1.5", "3", "01", "1.0"}));
    EXPECT_EQ(val("X", {1}), "b");
    EXPECT_EQ(val("X", {Sub::num("1.5")}), "f");
}

// ---- blocks ----------------------------------------------------------------------

TEST_F(LocalsTest, AppendingFillsBlocksAndStartsSmallOne) {
    for (int i = 1; i <= 64; ++i) set("X", {i}, "v");
    DV* x = node("X");
    EXPECT_EQ(blocks(x), (std::vector<std::pair<int, int>>{{64, 64}}));
    set("X", {65}, "v");
    EXPECT_EQ(blocks(x), (std::vector<std::pair<int, int>>{{64, 64}, {4, 1}}));
    check();
}

TEST_F(LocalsTest, InsertIntoFullBlockSplitsInHalves) {
    for (int i = 1; i <= 64; ++i) set("X", {i * 2}, "v");
    DV* x = node("X");
    set("X", {3}, "low");
    EXPECT_EQ(blocks(x), (std::vector<std::pair<int, int>>{{64, 33}, {64, 32}}));
    for (int i = 1; i <= 64; ++i) set("Y", {i * 2}, "v");
    set("Y", {101}, "high");  // slot 50: lands in the new half
    EXPECT_EQ(blocks(node("Y")), (std::vector<std::pair<int, int>>{{64, 32}, {64, 33}}));
    EXPECT_EQ(val("X", {3}), "low");
    EXPECT_EQ(val("Y", {101}), "high");
    EXPECT_EQ(keys("X").size(), 65u);
    check();
}

TEST_F(LocalsTest, GrowthDoublesAndKeepsEntriesFindable) {
    std::vector<int> sizes;
    DV* x = nullptr;
    for (int i = 0; i < 40; ++i) {
        set("X", {(i * 37) % 40}, std::to_string(i));
        x = node("X");
        sizes.push_back(x->subs->Psize);
    }
    EXPECT_EQ(sizes[0], 2);
    EXPECT_EQ(sizes[2], 4);
    EXPECT_EQ(sizes[4], 8);
    EXPECT_EQ(sizes[8], 16);
    EXPECT_EQ(sizes[16], 32);
    EXPECT_EQ(sizes[32], 64);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(val("X", {(i * 37) % 40}), std::to_string(i));
    check();
}

// A model of one array: the defined nodes by path, in collation order.
struct MKey {
    bool num;
    int64_t milli;  // numbers: value x 1000
    std::string s;
    bool operator<(const MKey& o) const {
        if (num != o.num) return num;
        if (num) return milli < o.milli;
        return s < o.s;
    }
    bool operator==(const MKey& o) const { return num == o.num && milli == o.milli && s == o.s; }
};

std::string canon_milli(int64_t m) {
    const bool neg = m < 0;
    const uint64_t a = uint64_t(neg ? -m : m);
    std::string t = std::to_string(a / 1000);
    if (t == "0" && a % 1000) t.clear();
    if (a % 1000) {
        std::string f = std::to_string(a % 1000 + 1000).substr(1);
        while (f.back() == '0') f.pop_back();
        t += "." + f;
    }
    return (neg ? "-" : "") + t;
}

TEST_F(LocalsTest, RandomSetsAndKillsMatchAModel) {
    // The pool: integers, decimals (as numbers and as canonic texts),
    // texts that look like numbers but are not canonic, and plain texts.
    struct PoolKey {
        Sub sub;
        MKey key;
    };
    std::vector<PoolKey> pool;
    for (int i = -20; i <= 20; ++i) pool.push_back({Sub(i), {true, i * 1000, {}}});
    for (int q : {-7, -3, -1, 1, 3, 5, 9, 13}) {
        const int64_t m = q * 250;
        pool.push_back({Sub::num(canon_milli(m)), {true, m, {}}});
        pool.push_back({Sub(canon_milli(m)), {true, m, {}}});
    }
    for (const char* s : {"01", "1.0", "-0", "+2", "A", "AB", "a", "b", "\xff", "ZZZ", "1E2"})
        pool.push_back({Sub(s), {false, 0, s}});

    std::map<std::vector<MKey>, std::string> model;
    std::vector<std::vector<size_t>> paths;  // pool indexes, for building references
    std::mt19937 rng(12345);
    auto pick = [&] { return size_t(rng() % pool.size()); };
    auto subs_of = [&](const std::vector<size_t>& p) {
        Subs s;
        for (size_t i : p) s.push_back(pool[i].sub);
        return s;
    };
    auto mkeys_of = [&](const std::vector<size_t>& p) {
        std::vector<MKey> k;
        for (size_t i : p) k.push_back(pool[i].key);
        return k;
    };
    auto ref_text = [&](const std::vector<MKey>& k) {
        std::string t = "X";
        for (size_t i = 0; i < k.size(); ++i) {
            t += i ? "," : "(";
            if (k[i].num) {
                t += canon_milli(k[i].milli);
            } else {
                t += '"';
                for (char c : k[i].s) t += c == '"' ? std::string("\"\"") : std::string(1, c);
                t += '"';
            }
        }
        return k.empty() ? t : t + ")";
    };
    auto sub_of_key = [&](const MKey& k) { return k.num ? Sub::num(canon_milli(k.milli)) : Sub(k.s); };

    for (int step = 0; step < 3000; ++step) {
        std::vector<size_t> p;
        const int depth = 1 + int(rng() % 3);
        for (int d = 0; d < depth; ++d) p.push_back(pick());
        const auto mk = mkeys_of(p);
        if (rng() % 3 != 0) {
            const std::string v = "v" + std::to_string(step);
            set("X", subs_of(p), v);
            model[mk] = v;
        } else {
            // Kill a prefix of the path: the node and its subtree.
            p.resize(1 + rng() % p.size());
            const auto kk = mkeys_of(p);
            kill("X", subs_of(p));
            for (auto it = model.lower_bound(kk); it != model.end() && it->first.size() >= kk.size() &&
                                                  std::equal(kk.begin(), kk.end(), it->first.begin());)
                it = model.erase(it);
        }
        if (step % 250 != 249) continue;
        ASSERT_NO_FATAL_FAILURE(check());
        // $QUERY both ways along the whole array.
        std::vector<std::vector<MKey>> nodes;
        for (auto& [k, v] : model) nodes.push_back(k);
        std::string first = walk("X", {}, 3, 1);
        ASSERT_EQ(first, nodes.empty() ? "" : ref_text(nodes.front()));
        for (size_t i = 0; i < nodes.size(); ++i) {
            Subs s;
            for (auto& k : nodes[i]) s.push_back(sub_of_key(k));
            EXPECT_EQ(val("X", s), model[nodes[i]]);
            EXPECT_EQ(walk("X", s, 3, 1), i + 1 < nodes.size() ? ref_text(nodes[i + 1]) : "");
            EXPECT_EQ(walk("X", s, 3, -1), i > 0 ? ref_text(nodes[i - 1]) : "");
        }
        // $ORDER over the first level: the keys with data below or at them.
        std::vector<std::string> top;
        for (auto& k : nodes) {
            std::string t = k[0].num ? canon_milli(k[0].milli) : k[0].s;
            if (top.empty() || top.back() != t) top.push_back(t);
        }
        EXPECT_EQ(keys("X"), top);
        std::reverse(top.begin(), top.end());
        EXPECT_EQ(keys("X", {}, -1), top);
        // $DATA of every pool key at the first level.
        for (const PoolKey& pk : pool) {
            const std::vector<MKey> k1{pk.key};
            auto it = model.lower_bound(k1);
            const bool self = it != model.end() && it->first == k1;
            if (self) ++it;
            const bool below = it != model.end() && it->first.size() > 1 && it->first[0] == pk.key;
            EXPECT_EQ(data("X", {pk.sub}), (self ? 1 : 0) + (below ? 10 : 0));
        }
    }
}

TEST_F(LocalsTest, LargeLevelsUnderRandomInsertsAndKills) {
    // Two arrays of many blocks each, searched in turn, with nodes killed
    // so that blocks are split, emptied and freed between searches.
    std::map<int, std::string> model[2];
    const char* names[2] = {"P", "Q"};
    std::mt19937 rng(777);
    for (int step = 0; step < 40000; ++step) {
        const int a = int(rng() % 2);
        const int key = int(rng() % 3000) - 1000;
        if (rng() % 4 != 0) {
            const std::string v = std::to_string(step);
            set(names[a], {key}, v);
            model[a][key] = v;
        } else {
            // Kill a run of neighbours: whole blocks empty out.
            for (int k = key; k < key + 40; ++k) {
                kill(names[a], {k});
                model[a].erase(k);
            }
        }
        if (step % 5000 == 4999) {
            ASSERT_NO_FATAL_FAILURE(check());
            for (int b = 0; b < 2; ++b) {
                std::vector<std::string> want;
                for (auto& [k, v] : model[b]) want.push_back(std::to_string(k));
                ASSERT_EQ(keys(names[b]), want);
                for (auto& [k, v] : model[b]) ASSERT_EQ(val(names[b], {k}), v);
            }
        }
    }
}

// ---- deep trees -------------------------------------------------------------------

// Runs fn on a thread whose machine stack is only 256 KB.
void on_small_stack(void (*fn)(void*), void* arg) {
    struct Call {
        void (*fn)(void*);
        void* arg;
    } call{fn, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    ASSERT_EQ(pthread_create(
                  &t, &attr,
                  [](void* p) -> void* {
                      auto* c = static_cast<Call*>(p);
                      c->fn(c->arg);
                      return nullptr;
                  },
                  &call),
              0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

TEST_F(LocalsTest, DeepTreesAreWalkedCopiedAndReleasedWithoutRecursion) {
    // 30000 levels on a 256 KB machine stack: a walk that recursed per
    // level would run out of stack long before the bottom.
    on_small_stack(
        [](void* self) {
            auto* t = static_cast<LocalsTest*>(self);
            constexpr int kDepth = 30000;
            t->set("D", {}, "top");
            DV* d = t->node("D");
            for (int i = 0; i < kDepth; ++i) {
                StapMark mark;
                d = lvn_subs_lookup(d, ref("D", {i % 7}), 1);
            }
            mval v;
            to_mval("bottom", &v);
            dv_store(d, &v);
            EXPECT_EQ(t->data("D"), 11);
            {
                StapMark mark;
                auto* r = static_cast<SUBSTE*>(lvn_order_ref(ref("D"), 3, 1));
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(&r->dv, d);
                EXPECT_EQ(lvn_order_ref(ref("D", {0}), 3, -1), t->job.lastlname);  // back to D itself
            }
            DV* copy = lvn_dv_alloc(&t->job);
            lvn_copy_tree(copy, t->node("D"));
            lvn_merge_copy(copy, t->node("D"));
            EXPECT_TRUE(lvn_has_data(copy->subs));
            dv_release(&t->job, copy);
            lvn_dv_free(&t->job, copy);
            t->check();
            t->kill("D", {0});
            EXPECT_EQ(t->data("D"), 1);
            EXPECT_EQ(t->node("D")->subs, nullptr);
            t->set("E", {1}, "x");
            DV* e1 = t->node("E", {1});
            for (int i = 0; i < kDepth; ++i) {
                StapMark mark;
                e1 = lvn_subs_lookup(e1, ref("E", {i}), 1);
            }
            lvn_kill_all(&t->job);  // releases the deep tree too
        },
        this);
}

TEST_F(LocalsTest, PathsHundredsDeepLookUpAndKill) {
    Subs path;
    for (int i = 0; i < 255; ++i) path.push_back(i % 2 ? Sub("s" + std::to_string(i)) : Sub(i));
    set("P", path, "deep");
    EXPECT_EQ(val("P", path), "deep");
    Subs half(path.begin(), path.begin() + 100);
    EXPECT_EQ(data("P", half), 10);
    kill("P", path);  // emptied ancestors go too
    EXPECT_EQ(node("P")->subs, nullptr);
    EXPECT_EQ(data("P"), 0);
}

// ---- walks ------------------------------------------------------------------------

class WalkTest : public LocalsTest {
protected:
    void SetUp() override {
        LocalsTest::SetUp();
        set("X", {}, "top");
        set("X", {1}, "a");
        set("X", {1, 2}, "b");
        set("X", {1, 2, "z"}, "c");
        set("X", {2}, "d");
        set("X", {"a\"b"}, "e");
        set("Y", {5, 1}, "y");
    }
};

TEST_F(WalkTest, QueryBothDirections) {
    struct Case {
        const char* name;
        Subs from;
        int dir;
        const char* want;
    };
    const Case cases[] = {
        {"X", {}, 1, "X(1)"},
        {"X", {1}, 1, "X(1,2)"},
        {"X", {1, 2}, 1, "X(1,2,\"z\")"},
        {"X", {1, 2, "z"}, 1, "X(2)"},
        {"X", {2}, 1, "X(\"a\"\"b\")"},
        {"X", {"a\"b"}, 1, ""},
        {"X", {"a\"b"}, -1, "X(2)"},
        {"X", {2}, -1, "X(1,2,\"z\")"},
        {"X", {1, 2}, -1, "X(1)"},
        {"X", {1}, -1, "X"},  // the variable's own value comes first
        {"X", {}, -1, ""},
        // From absent nodes: where the key would be.
        {"X", {1, 5}, 1, "X(2)"},
        {"X", {1, 5}, -1, "X(1,2,\"z\")"},
        {"X", {1, 0}, 1, "X(1,2)"},
        {"X", {3, 1}, 1, "X(\"a\"\"b\")"},
        {"X", {2, 1}, 1, "X(\"a\"\"b\")"},
        {"X", {2, 1}, -1, "X(2)"},  // the node just found, defined
        {"X", {1, ""}, 1, "X(1,2)"},
        {"X", {1, ""}, -1, "X(1,2,\"z\")"},
        {"Y", {}, 1, "Y(5,1)"},
        {"Y", {5}, -1, ""},  // Y has no value of its own
        {"Y", {9}, -1, "Y(5,1)"},
        {"Q", {}, 1, ""},
        {"Q", {1}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " case " + std::to_string(&c - cases));
        EXPECT_EQ(walk(c.name, c.from, 3, c.dir), c.want);
    }
}

TEST_F(WalkTest, OrderAndNextBothDirections) {
    set("X", {Sub::num("-1.5")}, "n");
    struct Case {
        Subs from;
        int family, dir;
        const char* want;
    };
    const Case cases[] = {
        {{""}, 2, 1, "-1.5"},   {{""}, 2, -1, "a\"b"},  {{1}, 2, 1, "2"},     {{1}, 2, -1, "-1.5"},
        {{2}, 2, 1, "a\"b"},    {{"a\"b"}, 2, 1, ""},   {{0}, 2, 1, "1"},     {{0}, 2, -1, "-1.5"},
        {{"zz"}, 2, -1, "a\"b"}, {{"zz"}, 2, 1, ""},    {{1, ""}, 2, 1, "2"}, {{1, 2, ""}, 2, -1, "z"},
        {{5, 1}, 2, 1, ""},     {{-1}, 1, 1, "-1.5"},   {{-1}, 2, 1, "1"},    {{-1}, 1, -1, "a\"b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        EXPECT_EQ(walk("X", c.from, c.family, c.dir), c.want);
    }
}

TEST_F(WalkTest, NamesWalkInByteOrderAndSkipEmptyOnes) {
    set("%Z", {}, 1);
    set("AB", {}, 1);
    set("a", {}, 1);
    set("DEAD", {}, 1);
    kill("DEAD");
    node("NEWBIE", {}, 1);  // made, never given a value
    std::vector<std::string> names;
    for (NAMESTE* e = lvn_next_name(nullptr, 2); e; e = lvn_next_name(e, 2)) names.push_back(name_text(e));
    EXPECT_EQ(names, (std::vector<std::string>{"%Z", "AB", "X", "Y", "a"}));
    EXPECT_EQ(walk("X", {}, 2, 1), "Y");
    EXPECT_EQ(walk("X", {}, 2, -1), "AB");
    EXPECT_EQ(walk("B", {}, 2, 1), "X");   // from an absent name
    EXPECT_EQ(walk("B", {}, 2, -1), "AB");
    EXPECT_EQ(lvn_prev_name(nullptr, 2), lvn_find_name(&job, lvname_pack("a", 1)));
    EXPECT_EQ(lvn_prev_name(nullptr, 3), nullptr);
}

TEST_F(WalkTest, OrderSkipsEmptyKilledAndDatalessNodes) {
    job.jobopts = JO_NULL_SUBS_LOOKUP;
    set("E", {""}, "empty key");
    set("E", {1}, "one");
    node("E", {2, 7}, 1);  // a path with no value anywhere
    set("E", {3}, "three");
    set("E", {4, 1}, "four");
    kill("E", {4, 1});
    EXPECT_EQ(keys("E"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(walk("E", {3}, 3, 1), "E(\"\")");  // $QUERY shows it
    EXPECT_EQ(data("E", {2}), 0);
}

TEST_F(WalkTest, OrderThroughOperandReads) {
    // lvn_order reads the reference and the direction through the operand
    // services: at pcode for modes 5-7, at the instruction pointer for
    // negative modes.
    static varref* pending;
    static mval direction;
    static const uint16_t* read_at;
    lv_services.varref_fetch = [] { return pending; };
    lv_services.direction_fetch = [](const uint16_t* pcode, mval* out) {
        read_at = pcode;
        *out = direction;
    };
    StapMark mark;
    const uint16_t code[2] = {};
    pending = ref("X", {1});
    direction.set_int(1);
    auto* r = static_cast<SUBSTE*>(lvn_order(6, code));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(key_text(r), "2");
    EXPECT_EQ(read_at, code);
    pending = ref("X", {2});
    direction.set_int(-1);
    r = static_cast<SUBSTE*>(lvn_order(-2, code));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(key_text(r), "1");
    EXPECT_EQ(read_at, nullptr);
    pending = ref("X", {1});
    r = static_cast<SUBSTE*>(lvn_order(2, code));  // forward, nothing read
    EXPECT_EQ(key_text(r), "2");
    direction.set_int(2);
    EXPECT_EQ(catch_error([] { lvn_order(-2, nullptr); }).value(), 5 * 256 + 12);
    EXPECT_EQ(catch_error([] { lvn_order(4, nullptr); }).code, 9651);
}

TEST_F(WalkTest, DirectionOperands) {
    struct Case {
        Sub v;
        int want;  // 0: (5,12)
    };
    const Case cases[] = {{1, 1},      {-1, -1},         {"1", 1},          {"-1", -1}, {Sub::num("1.0"), 1},
                          {"+1", 0},   {"1.0", 0},       {2, 0},            {"", 0},    {Sub::num("-1E0"), -1},
                          {"01", 0},   {Sub::num(".5"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        StapMark mark;
        mval v;
        to_mval(c.v, &v);
        if (c.want) {
            EXPECT_EQ(walk_direction(&v), c.want);
        } else {
            MError e = catch_error([&] { walk_direction(&v); });
            EXPECT_EQ(e.value(), 5 * 256 + 12);
        }
    }
}

TEST_F(WalkTest, NameTextOfNodes) {
    set("X", {Sub::num("-2.50")}, "dec");
    set("LONGNAME9", {"q", 7}, "x");
    StapMark mark;
    EXPECT_EQ(walk("X", {Sub::num("-3")}, 3, 1), "X(-2.5)");
    EXPECT_EQ(walk("LONGNAME", {}, 3, 1), "LONGNAME(\"q\",7)");
    EXPECT_EQ(walk("X", {1, 2}, 3, 1), "X(1,2,\"z\")");
}

// ---- $DATA and kills ----------------------------------------------------------------

TEST_F(LocalsTest, DataValues) {
    set("A", {}, 1);
    set("B", {1}, 1);
    set("C", {}, 1);
    set("C", {1}, 1);
    node("U", {1}, 1);  // made without a value
    EXPECT_EQ(data("A"), 1);
    EXPECT_EQ(data("B"), 10);
    EXPECT_EQ(data("C"), 11);
    EXPECT_EQ(data("Z"), 0);
    EXPECT_EQ(data("B", {2}), 0);
    EXPECT_EQ(data("U"), 0);
    EXPECT_EQ(data("U", {1}), 0);
}

TEST_F(LocalsTest, KillNodeRemovesEmptiedAncestors) {
    set("X", {}, "top");
    set("X", {1, 2}, "leaf");
    const uint32_t before = job.partused;
    kill("X", {1, 2});
    EXPECT_EQ(data("X"), 1);  // X keeps its value, X(1) is gone
    EXPECT_EQ(node("X")->subs, nullptr);
    EXPECT_LT(job.partused, before);

    set("Y", {1}, "keep");
    set("Y", {1, 2}, "leaf");
    kill("Y", {1, 2});
    EXPECT_EQ(data("Y", {1}), 1);

    set("Z", {1, 2}, "a");
    set("Z", {1, 3}, "b");
    kill("Z", {1});
    EXPECT_EQ(data("Z"), 0);
    EXPECT_EQ(node("Z")->dvflag, DV_KILLED);
    kill("Z");          // twice: nothing happens
    kill("NOSUCH", {1});  // absent: nothing happens
    check();
}

TEST_F(LocalsTest, KilledNameIsReusedByTheNextStore) {
    set("K", {}, "a");
    NAMESTE* e = lvn_find_name(&job, lvname_pack("K", 1));
    kill("K");
    EXPECT_EQ(lvn_find_name(&job, lvname_pack("K", 1)), e);
    EXPECT_EQ(val("K"), "<none>");
    set("K", {}, 5);
    EXPECT_EQ(lvn_find_name(&job, lvname_pack("K", 1)), e);
    EXPECT_EQ(val("K"), "5");
}

TEST_F(LocalsTest, ExclusiveKillKeepsTheListedNames) {
    for (const char* n : {"A", "B", "C", "LONGER1", "LONGER2"}) set(n, {1}, n);
    EXPECT_TRUE(lvn_select_name(&job, lvname_pack("B", 1)));
    EXPECT_TRUE(lvn_select_name(&job, lvname_pack("LONGER2", 7)));
    EXPECT_FALSE(lvn_select_name(&job, lvname_pack("NONE", 4)));
    lvn_kill_unselected(&job);
    EXPECT_EQ(data("A"), 0);
    EXPECT_EQ(data("B"), 10);
    EXPECT_EQ(data("C"), 0);
    EXPECT_EQ(data("LONGER1"), 0);
    EXPECT_EQ(data("LONGER2"), 10);
    // The marks went with the walk: an argumentless kill takes everything.
    lvn_kill_unselected(&job);
    EXPECT_EQ(data("B"), 0);
    EXPECT_EQ(data("LONGER2"), 0);

    set("M", {}, 1);
    lvn_select_name(&job, lvname_pack("M", 1));
    lvn_clear_select(&job);  // a command that failed between mark and kill
    lvn_kill_unselected(&job);
    EXPECT_EQ(data("M"), 0);
}

TEST_F(LocalsTest, SharedValueRecordKilledForBothNames) {
    set("A", {}, "shared");
    set("A", {1}, "sub");
    NAMESTE* a = lvn_find_name(&job, lvname_pack("A", 1));
    {
        StapMark mark;
        DV* f = lvn_lookup(1, ref("F"));
        mval byref;
        byref.type = MV_REF;
        byref.flags = 0;
        byref.u.ref = a;
        dv_store(f, &byref);
    }
    EXPECT_EQ(val("F"), "shared");
    EXPECT_EQ(node("F"), node("A"));
    EXPECT_EQ(a->dv->usecnt, 1);
    kill("A");
    EXPECT_EQ(data("F"), 0);
    EXPECT_EQ(node("F"), a->dv);  // the shared record stays
    set("F", {}, "again");
    EXPECT_EQ(val("A"), "again");
}

TEST_F(LocalsTest, KillAllReleasesEverything) {
    for (int i = 0; i < 300; ++i) set("V" + std::to_string(i), {i, "x"}, std::string(i % 50, 'q'));
    EXPECT_GT(job.partused, 0u);
    lvn_kill_all(&job);
    EXPECT_EQ(job.partused, 0u);
    EXPECT_EQ(lvn_next_name(nullptr, 2), nullptr);
}

// ---- values ---------------------------------------------------------------------------

TEST_F(LocalsTest, StoreFlagsAndBlockReuse) {
    struct Case {
        Sub v;
        uint8_t flags;
        uint16_t dvflag;
    };
    const Case cases[] = {
        {"abc", 0, STRVALID | TYPESTR},
        {"12", MF_CANON_INT, STRVALID | CANONIC | CANONICI | TYPESTR},
        {"1.5", MF_CANON_NUM, STRVALID | CANONIC | TYPESTR},
        {7, 0, CANONIC | TYPEINT},
        {Sub::num("2.5"), 0, TYPELONG},
    };
    for (const Case& c : cases) {
        StapMark mark;
        mval v;
        to_mval(c.v, &v);
        v.flags = uint8_t(v.flags | c.flags);
        DV* d = dv_store(lvn_lookup(1, ref("S")), &v);
        EXPECT_EQ(d->dvflag, c.dvflag);
    }
    set("T", {}, "0123456789");
    const uint32_t used = job.partused;
    set("T", {}, 5);
    set("T", {}, "abcdefghij");  // the string block was kept for reuse
    EXPECT_EQ(job.partused, used);
    EXPECT_EQ(val("T"), "abcdefghij");
}

TEST_F(LocalsTest, StoreOfItsOwnTextMovesItFirst) {
    set("T", {}, "hello world");
    DV* d = node("T");
    StapMark mark;
    mval part;
    part.set_str(d->dvstr + 4 + 6, 5, MF_STORE_DATA);  // "world", inside the block
    dv_store(d, &part);
    EXPECT_EQ(val("T"), "world");
    mval whole;
    whole.set_str(d->dvstr + 4, 5, MF_STORE_DATA);  // built in place
    dv_store(d, &whole);
    EXPECT_EQ(val("T"), "world");
}

TEST_F(LocalsTest, CopyAndMergeTrees) {
    for (int i = 0; i < 70; ++i) set("S", {i, Sub::num("0.5")}, "s" + std::to_string(i));
    set("S", {}, "root");
    set("S", {"k"}, "text");
    DV* copy = lvn_dv_alloc(&job);
    lvn_copy_tree(copy, node("S"));
    // Same blocks, decimal keys marked as copies are.
    EXPECT_EQ(blocks(copy), blocks(node("S")));
    const auto ce = entries(copy);
    EXPECT_EQ(ce[3]->dv.subs->slots()[0]->nameflag, TYPELONG);

    set("M", {5}, "old");
    set("M", {500}, "mine");
    lvn_merge_copy(node("M"), copy);
    EXPECT_EQ(val("M"), "root");
    EXPECT_EQ(val("M", {5}), "old");  // the source node had no value
    EXPECT_EQ(val("M", {5, Sub::num(".5")}), "s5");
    EXPECT_EQ(val("M", {500}), "mine");
    EXPECT_EQ(val("M", {"k"}), "text");
    EXPECT_EQ(keys("M").size(), 72u);
    dv_release(&job, copy);
    lvn_dv_free(&job, copy);

    // A killed target with children afterwards is no longer killed.
    set("K", {}, 1);
    kill("K");
    set("Src", {1}, "x");
    lvn_merge_copy(node("K"), node("Src"));
    EXPECT_EQ(node("K")->dvflag, DV_UNDEF);
    EXPECT_EQ(data("K"), 10);
    check();
}

// ---- names ------------------------------------------------------------------------------

TEST_F(LocalsTest, NamesAreSignificantToEightCharacters) {
    set("ABCDEFGHI", {}, "first");
    EXPECT_EQ(val("ABCDEFGHZ"), "first");
    EXPECT_EQ(val("ABCDEFGH"), "first");
    EXPECT_EQ(val("ABCDEFG"), "<none>");
    NAMESTE* e = lvn_find_name(&job, lvname_pack("ABCDEFGHXYZ", 11));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lvnlen, 8);
    EXPECT_EQ(name_text(e), "ABCDEFGH");
}

TEST_F(LocalsTest, OneLetterAndCompiledSlots) {
    // A compiled-name table with entries "B" and "Long", and its slot cache.
    alignas(4) uint8_t table[64] = {};
    const uint16_t count = 2;
    std::memcpy(table, &count, 2);
    table[4 + 1] = 1;
    const uint16_t off0 = 40, off1 = 44;
    std::memcpy(table + 6, &off0, 2);
    table[8 + 1] = 4;
    std::memcpy(table + 10, &off1, 2);
    std::memcpy(table + 40, "B", 1);
    std::memcpy(table + 44, "Long", 4);
    NAMESTE* slots[2] = {};
    cur_clvntab = table;
    cur_locptr = slots;

    StapMark mark;
    auto slot_ref = [&](uint16_t index) {
        stap_align8();
        auto* r = reinterpret_cast<varref*>(stap_push(sizeof(varref)));
        std::memset(r, 0, sizeof *r);
        r->kind = REF_SLOT;
        r->index = index;
        return r;
    };
    varref* rb = slot_ref(0);
    EXPECT_TRUE(is_undef_dv(lvn_slot_lookup(0, rb)));
    EXPECT_EQ(slots[0], nullptr);
    mval v;
    v.set_int(3);
    dv_store(lvn_slot_lookup(1, rb), &v);
    ASSERT_NE(slots[0], nullptr);
    EXPECT_EQ(job.lnames1[1], slots[0]);  // "B" has one-letter slot 1
    EXPECT_EQ(rb->namelen, 1);
    EXPECT_EQ(val("B"), "3");
    dv_store(lvn_lookup(1, slot_ref(1)), &v);
    EXPECT_EQ(val("Long"), "3");

    // A one-letter reference to a character without a slot.
    stap_align8();
    auto* r1 = reinterpret_cast<varref*>(stap_push(sizeof(varref)));
    std::memset(r1, 0, sizeof *r1);
    r1->kind = REF_LETTER;
    r1->ch = '1';
    dv_store(lvn_lookup(1, r1), &v);
    EXPECT_EQ(val("A"), "<none>");

    // Bad reference kinds.
    r1->kind = 5;
    EXPECT_EQ(catch_error([&] { lvn_lookup(0, r1); }).code, 9917);
    EXPECT_EQ(catch_error([&] { lvn_order_ref(r1, 2, 1); }).code, 9651);

    // The tidy-up clears cached slots whose variable was killed.
    kill("B");
    lvn_compact(&job);
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(job.lnames1[1], nullptr);
    EXPECT_NE(slots[1], nullptr);
    cur_locptr = nullptr;
    cur_clvntab = nullptr;
}

// ---- tidy-up and partition limits -----------------------------------------------------

TEST_F(LocalsTest, TidyUpFreesKilledNamesWhenThePartitionIsFull) {
    for (int i = 0; i < 200; ++i) set("N" + std::to_string(i), {}, std::string(40, 'x'));
    for (int i = 0; i < 200; ++i) kill("N" + std::to_string(i));
    set("Q", {}, "q");
    const uint32_t kept = job.partused;
    EXPECT_GT(kept, 200u * (32 + 40));  // killed entries still hold their records
    job.partsize = kept + 64;
    const uint32_t runs = perf_counters[48];
    for (int i = 0; i < 20; ++i) set("NEW" + std::to_string(i), {}, i);
    EXPECT_EQ(perf_counters[48], runs + 1);
    EXPECT_TRUE(job.errstate & ES_TIDY);
    EXPECT_EQ(lvn_find_name(&job, lvname_pack("N7", 2)), nullptr);
    EXPECT_EQ(val("Q"), "q");
    EXPECT_EQ(val("NEW19"), "19");
    job.partsize = 64u << 20;
}

TEST_F(LocalsTest, PartitionExhaustedRaisesAndLeavesNoHalfMadeEntry) {
    set("A", {}, 1);
    job.partsize = job.partused + 32;  // room for a name entry, not its DV
    const uint32_t used = job.partused;
    MError e = catch_error([&] { set("NEWNAME", {}, 1); });
    EXPECT_EQ(e.value(), 6 * 256 + 1);
    EXPECT_EQ(e.extra, std::to_string(sizeof(DV)));
    EXPECT_EQ(lvn_find_name(&job, lvname_pack("NEWNAME", 7)), nullptr);
    EXPECT_EQ(job.partused, used);
    job.partsize = used;
    e = catch_error([&] { set("A", {}, Sub::num("1.5")); });
    EXPECT_EQ(e.value(), 6 * 256 + 1);
    EXPECT_EQ(data("A"), 0);  // left undefined where no value block came
    e = catch_error([&] { set("A", {1, 2, 3}, 1); });
    EXPECT_EQ(e.value(), 6 * 256 + 1);
    check();

    // Room for the new entry but not for the block it needs: the level
    // is left as it was.
    job.partsize = 64u << 20;
    for (int i = 1; i <= 64; ++i) set("B", {i}, i);
    set("B", {}, "b");
    job.partsize = job.partused + 64;
    e = catch_error([&] { set("B", {65}, 65); });  // a new 4-slot block
    EXPECT_EQ(e.value(), 6 * 256 + 1);
    e = catch_error([&] { set("B", {Sub::num("1.5")}, 0); });  // a split
    EXPECT_EQ(e.value(), 6 * 256 + 1);
    check();
    EXPECT_EQ(blocks(node("B")), (std::vector<std::pair<int, int>>{{64, 64}}));
    EXPECT_EQ(keys("B").size(), 64u);
    job.partsize = 64u << 20;
    set("B", {65}, 65);
    EXPECT_EQ(blocks(node("B")), (std::vector<std::pair<int, int>>{{64, 64}, {4, 1}}));
}

// ---- bad input -----------------------------------------------------------------------------

TEST_F(LocalsTest, EmptySubscripts) {
    const uint32_t used = job.partused;
    // Not allowed: raised before anything is made.
    EXPECT_EQ(catch_error([&] { set("X", {1, ""}, 1); }).value(), 5 * 256 + 13);
    EXPECT_EQ(catch_error([&] { set("X", {"", 1}, 1); }).value(), 5 * 256 + 13);
    EXPECT_EQ(job.partused, used);
    EXPECT_EQ(lvn_find_name(&job, lvname_pack("X", 1)), nullptr);
    // An absent X(1,"") without create.
    EXPECT_EQ(catch_error([&] { node("X", {1, ""}); }).value(), 5 * 256 + 13);
    job.jobopts = JO_NULL_SUBS_CHECK;
    EXPECT_TRUE(is_undef_dv(node("X", {1, ""})));
    // Otherwise absent nodes make nothing.
    EXPECT_TRUE(is_undef_dv(node("X", {1, 2})));
    EXPECT_EQ(job.partused, used);
    job.jobopts = JO_NULL_SUBS_LOOKUP;
    set("X", {1, ""}, "ok");
    EXPECT_EQ(val("X", {1, ""}), "ok");
    // A walk may start from an empty last subscript without either bit.
    job.jobopts = 0;
    EXPECT_EQ(subs_check_null(ref("X", {1, ""})->subs(), 2, 2, nullptr), 1);
    EXPECT_EQ(catch_error([&] { subs_check_null(ref("X", {"", 1})->subs(), 2, 2, nullptr); }).value(),
              5 * 256 + 13);
}

TEST_F(LocalsTest, OversizedStringsAndSubscripts) {
    std::string big(65000, 'k');
    MError e = catch_error([&] { set("X", {big}, 1); });
    EXPECT_EQ(e.value(), 5 * 256 + 0);
    EXPECT_EQ(e.extra, std::to_string(sizeof(SUBSTE) + big.size()));
    e = catch_error([&] { set("X", {}, std::string(32765, 'v')); });
    EXPECT_EQ(e.value(), 5 * 256 + 0);
    EXPECT_EQ(e.extra, "32765");
    set("X", {}, std::string(32764, 'v'));  // the largest that fits
    EXPECT_EQ(val("X").size(), 32764u);
    set("X", {std::string(30000, 's')}, "long key");
    EXPECT_EQ(val("X", {std::string(30000, 's')}), "long key");
    // A subscript that is no number and no string.
    StapMark mark;
    varref* r = ref("X", {1});
    r->subs()[0].set_none();
    EXPECT_EQ(catch_error([&] { lvn_lookup(1, r); }).value(), 5 * 256 + 13);
    r->subs()[0].type = MV_OBJ;
    EXPECT_EQ(catch_error([&] { lvn_lookup(0, r); }).value(), 5 * 256 + 13);
    check();
}

// ---- the lvn_has_data fault ------------------------------------------------------------------

TEST_F(LocalsTest, DataBehindABlockOfUndefinedLeftoversIsFound) {
    // X(1)'s level: a first block of 64 nodes without values, then a block
    // holding the one node with data.  The walk must look past the first
    // block.
    for (int k = 1; k <= 64; ++k) node("X", {1, k}, 1);
    set("X", {1, 100}, "data");
    DV* x1 = node("X", {1});
    ASSERT_EQ(blocks(x1), (std::vector<std::pair<int, int>>{{64, 64}, {4, 1}}));
    EXPECT_TRUE(lvn_has_data(x1->subs));
    EXPECT_EQ(keys("X"), std::vector<std::string>{"1"});
    EXPECT_EQ(walk("X", {0}, 2, 1), "1");
    EXPECT_EQ(walk("X", {2}, 2, -1), "1");
    EXPECT_EQ(data("X", {1}), 10);
    EXPECT_EQ(data("X"), 10);
    EXPECT_EQ(keys("X", {1}), std::vector<std::string>{"100"});
    kill("X", {1, 100});
    EXPECT_FALSE(lvn_has_data(x1->subs));
    EXPECT_EQ(keys("X"), std::vector<std::string>{});
    EXPECT_EQ(data("X"), 0);
}

// ---- the block index of long levels ------------------------------------------------------

// The index a level has (null for a short level).
const lv::LevelIndex* index_of_level(const DV* d) { return d->subs ? lv::index_of(d->subs) : nullptr; }

// The keys of each phase of a run: the order they are set in.
std::vector<int> key_order(const std::string& how, int n) {
    std::vector<int> k(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) k[size_t(i)] = i * 2;  // even keys leave room between them
    if (how == "descending") std::reverse(k.begin(), k.end());
    if (how == "random") std::shuffle(k.begin(), k.end(), std::mt19937(5));
    if (how == "outside-in")
        for (int i = 0; i < n; ++i) k[size_t(i)] = (i % 2 ? n - 1 - i / 2 : i / 2) * 2;
    return k;
}

TEST_F(LocalsTest, IndexFollowsEveryChangeOfALongLevel) {
    // Each row builds a level in one order, fills the gaps between its keys
    // (splitting full blocks), then kills in another order; the index is
    // checked against the chain, and every key looked up, after each phase.
    struct Row {
        const char* set;
        const char* kill;
        int n;
    };
    const Row rows[] = {
        {"ascending", "ascending", 3000},  {"ascending", "descending", 3000},
        {"descending", "random", 3000},    {"random", "ascending", 3000},
        {"outside-in", "random", 3000},    {"ascending", "random", 40000},  // pages of the index split
    };
    set("L", {}, 0);
    kill("L");
    const uint32_t before = job.partused;  // the name and its killed value record
    const uint32_t mismatches = lv::index_mismatches;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.set) + " / " + row.kill + " / " + std::to_string(row.n));
        std::map<int, int> model;
        for (int k : key_order(row.set, row.n)) {
            set("L", {k}, k);
            model[k] = k;
        }
        ASSERT_NO_FATAL_FAILURE(check());
        // Odd keys land inside full blocks.
        for (int i = 0; i < row.n; i += 3) {
            set("L", {i * 2 + 1}, -i);
            model[i * 2 + 1] = -i;
        }
        ASSERT_NO_FATAL_FAILURE(check());
        for (auto& [k, v] : model) ASSERT_EQ(val("L", {k}), std::to_string(v)) << k;
        ASSERT_EQ(val("L", {-1}), "<none>");
        ASSERT_EQ(val("L", {row.n * 2 + 5}), "<none>");
        ASSERT_NE(index_of_level(node("L")), nullptr);  // a long level, searched
        if (row.n >= 40000) EXPECT_GE(index_of_level(node("L"))->npages, 2u);  // its pages split
        std::vector<int> order;
        for (auto& [k, v] : model) order.push_back(k);
        if (std::string(row.kill) == "descending") std::reverse(order.begin(), order.end());
        if (std::string(row.kill) == "random") std::shuffle(order.begin(), order.end(), std::mt19937(9));
        size_t done = 0;
        for (int k : order) {
            kill("L", {k});
            model.erase(k);
            if (++done % 997 == 0) {
                ASSERT_NO_FATAL_FAILURE(check());
                if (!model.empty()) {
                    ASSERT_EQ(val("L", {model.begin()->first}), std::to_string(model.begin()->second));
                    ASSERT_EQ(val("L", {model.rbegin()->first}), std::to_string(model.rbegin()->second));
                }
                ASSERT_EQ(val("L", {k}), "<none>");
            }
        }
        EXPECT_EQ(data("L"), 0);
        // The index went with the last block: the partition is back where
        // it was.
        EXPECT_EQ(job.partused, before);
        // Every change found its block in the index (a lost one would
        // only show as an index dropped and built again).
        EXPECT_EQ(lv::index_mismatches, mismatches);
    }
}

TEST_F(LocalsTest, KillAtBlockEdgesKeepsLevelAndIndexWhole) {
    // Kill the first and the last entry of every block, one block at a
    // time, then empty whole blocks: each block edge moves under the index.
    for (int i = 0; i < 2000; ++i) set("E", {i}, i);
    DV* e = node("E");
    ASSERT_NE(index_of_level(e), nullptr);
    std::vector<std::pair<int, int>> edges;
    for (ptr_block* b = e->subs; b; b = b->Nextptr)
        edges.emplace_back(b->slots()[0]->svint, b->slots()[b->count() - 1]->svint);
    std::map<int, int> model;
    for (int i = 0; i < 2000; ++i) model[i] = i;
    for (auto [lo, hi] : edges) {
        kill("E", {lo});
        kill("E", {hi});
        model.erase(lo);
        model.erase(hi);
    }
    ASSERT_NO_FATAL_FAILURE(check());
    std::vector<std::string> want;
    for (auto& [k, v] : model) want.push_back(std::to_string(k));
    EXPECT_EQ(keys("E"), want);
    std::vector<std::string> back(want.rbegin(), want.rend());
    EXPECT_EQ(keys("E", {}, -1), back);
    // Whole blocks of the middle go, one key at a time.
    for (int i = 500; i < 1500; ++i) {
        kill("E", {i});
        model.erase(i);
    }
    ASSERT_NO_FATAL_FAILURE(check());
    for (auto& [k, v] : model) ASSERT_EQ(val("E", {k}), std::to_string(v));
    const int below = std::prev(model.lower_bound(500))->first;
    const int above = model.lower_bound(1500)->first;
    EXPECT_EQ(walk("E", {below}, 2, 1), std::to_string(above));
    EXPECT_EQ(walk("E", {above}, 2, -1), std::to_string(below));
    EXPECT_EQ(walk("E", {1000}, 2, 1), std::to_string(above));
    EXPECT_EQ(walk("E", {1000}, 2, -1), std::to_string(below));
}

TEST_F(LocalsTest, KillOfANodeLookedUpEarlierFindsItsBlock) {
    // A node is looked up, then other nodes of its level, and only then
    // killed by its value record (as a command that holds the record does):
    // the position the lookup left is stale, so the kill must find the
    // block and slot by other means, also when the node is the last of its
    // block and the block leaves the index.  Integer keys (a block that
    // keeps its keys) and string keys (found by the entry) both.
    struct Row {
        bool strings;
        bool alone;  // the node is the last left in its block
    };
    const Row rows[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.strings ? "strings" : "integers") + (row.alone ? " alone" : " among others"));
        auto key = [&](int i) -> Sub {
            if (!row.strings) return i;
            char t[16];
            std::snprintf(t, sizeof t, "k%05d", i);
            return std::string(t);
        };
        std::set<int> model;
        for (int i = 0; i < 2000; ++i) {
            set("K", {key(i)}, i);
            model.insert(i);
        }
        ASSERT_NE(index_of_level(node("K")), nullptr);
        const uint32_t mismatches = lv::index_mismatches;
        // A block of the middle, by its first and last keys.
        ptr_block* mid = node("K")->subs;
        for (int n = 0; n < 12; ++n) mid = mid->Nextptr;
        std::vector<int> in_mid;
        for (int s = 0; s < mid->count(); ++s) {
            mval k;
            lvn_key_value(mid->slots()[s], &k);
            in_mid.push_back(row.strings ? std::atoi(std::string(k.str + 1, k.len - 1).c_str()) : k.u.i);
        }
        ASSERT_GE(in_mid.size(), 2u);
        const int target = in_mid[in_mid.size() / 2];
        if (row.alone) {
            for (int k : in_mid) {
                if (k == target) continue;
                kill("K", {key(k)});
                model.erase(k);
            }
        }
        DV* d = node("K", {key(target)});
        ASSERT_FALSE(d->dvflag & KILLED);
        EXPECT_EQ(val("K", {key(0)}), "0");  // looks elsewhere in the level
        EXPECT_EQ(val("K", {key(1999)}), "1999");
        node("K", {key(0)});  // the job's last name is the variable's again
        lvn_kill_node(&job, d, 1);
        model.erase(target);
        ASSERT_NO_FATAL_FAILURE(check());
        EXPECT_EQ(lv::index_mismatches, mismatches);
        EXPECT_EQ(val("K", {key(target)}), "<none>");
        std::vector<std::string> want;  // zero-padded texts sort as the numbers do
        for (int k : model) want.push_back(row.strings ? key(k).text : std::to_string(k));
        EXPECT_EQ(keys("K"), want);
        for (int k : model) ASSERT_EQ(val("K", {key(k)}), std::to_string(k)) << k;
        kill("K");
    }
}

TEST_F(LocalsTest, WalksCrossBlockBoundariesBothWays) {
    // Two levels of many blocks; at every block boundary of the inner one,
    // $ORDER and $QUERY step across it both ways.
    for (int i = 0; i < 1500; ++i) set("W", {1, i * 10}, i);
    set("W", {}, "top");
    set("W", {2}, "two");
    DV* w1 = node("W", {1});
    ASSERT_NE(index_of_level(w1), nullptr);
    int boundaries = 0;
    for (ptr_block* b = w1->subs; b->Nextptr; b = b->Nextptr) {
        const int last = b->slots()[b->count() - 1]->svint;
        const int next = b->Nextptr->slots()[0]->svint;
        SCOPED_TRACE(last);
        EXPECT_EQ(walk("W", {1, last}, 2, 1), std::to_string(next));
        EXPECT_EQ(walk("W", {1, next}, 2, -1), std::to_string(last));
        EXPECT_EQ(walk("W", {1, last + 1}, 2, 1), std::to_string(next));  // absent key between the blocks
        EXPECT_EQ(walk("W", {1, next - 1}, 2, -1), std::to_string(last));
        EXPECT_EQ(walk("W", {1, last}, 3, 1), "W(1," + std::to_string(next) + ")");
        EXPECT_EQ(walk("W", {1, next}, 3, -1), "W(1," + std::to_string(last) + ")");
        ++boundaries;
    }
    EXPECT_GT(boundaries, 20);
    // The ends of the level lead out of it.
    EXPECT_EQ(walk("W", {1, 14990}, 3, 1), "W(2)");
    EXPECT_EQ(walk("W", {1, 0}, 3, -1), "W");
    EXPECT_EQ(walk("W", {1, 14990}, 2, 1), "");
    EXPECT_EQ(walk("W", {1, ""}, 2, -1), "14990");
    EXPECT_EQ(keys("W", {1}).size(), 1500u);
}

TEST_F(LocalsTest, LongLevelsCopyMergeAndKillWhole) {
    for (int i = 0; i < 3000; ++i) set("S", {i % 2 ? i : -i}, i);
    for (const char* n : {"C", "M"}) {
        set(n, {}, 0);
        kill(n);
    }
    const uint32_t with_source = job.partused;
    {
        StapMark mark;
        lvn_copy_tree(lvn_lookup(1, ref("C")), node("S"));
    }
    check();
    for (int i = 0; i < 3000; i += 7) EXPECT_EQ(val("C", {i % 2 ? i : -i}), std::to_string(i));
    {
        StapMark mark;
        lvn_merge_copy(lvn_lookup(1, ref("M", {5})), node("S"));
    }
    check();
    EXPECT_EQ(keys("M", {5}), keys("S"));
    EXPECT_NE(index_of_level(node("M", {5})), nullptr);
    kill("C");
    kill("M");
    check();
    EXPECT_EQ(job.partused, with_source);
    kill("S");
    EXPECT_EQ(data("S"), 0);
}

TEST_F(LocalsTest, FullPartitionRaisesAndTheLevelStaysWhole) {
    // Fill a small partition with one long level until it refuses; the
    // level stays searchable and whole, and gives all its room back.
    set("F", {}, 0);
    kill("F");
    const uint32_t empty = job.partused;  // the name and its killed value record
    for (int i = 0; i < 10; ++i) set("F", {i}, i);
    const uint32_t base = job.partused;
    job.partsize = base + 200 * 1024;
    int stored = 0;
    MError e = catch_error([&] {
        for (int i = 0;; ++i) {
            const int k = int((uint32_t(i) * 2654435761u) % 1000000u) + 10;
            set("F", {k}, i);
            ++stored;
        }
    });
    EXPECT_EQ(e.value(), 6 * 256 + 1);
    EXPECT_GT(stored, 1000);
    ASSERT_NO_FATAL_FAILURE(check());
    EXPECT_LE(job.partused, job.partsize);
    EXPECT_EQ(val("F", {3}), "3");
    const std::vector<std::string> all = keys("F");
    EXPECT_GE(all.size(), size_t(stored) + 10);
    for (const std::string& k : all) kill("F", {std::stoi(k)});
    EXPECT_EQ(data("F"), 0);
    EXPECT_EQ(job.partused, empty);
    job.partsize = 64u << 20;
    set("F", {1}, 1);
    EXPECT_EQ(val("F", {1}), "1");
}

TEST_F(LocalsTest, IndexSeparatorsHoldForEveryKeyForm) {
    // A long level of integers, decimals (with and without a fraction,
    // inside and beyond the 32-bit range) and strings, set and killed at
    // random: the separators stay between the blocks (checked with the
    // index), and the walk sees the model's keys in collation order.
    std::vector<Sub> pool;
    std::vector<MKey> mkeys;
    for (int i = 0; i < 1500; ++i) {
        pool.push_back(Sub(i * 4));
        mkeys.push_back({true, int64_t(i) * 4000, ""});
        pool.push_back(Sub::num(std::to_string(i * 4 + 1) + ".5"));
        mkeys.push_back({true, int64_t(i * 4 + 1) * 1000 + 500, ""});
        pool.push_back(Sub::num(std::to_string(3000000000LL + i * 2)));
        mkeys.push_back({true, (3000000000LL + i * 2) * 1000, ""});
        pool.push_back(Sub("s" + std::to_string(100000 + i)));
        mkeys.push_back({false, 0, "s" + std::to_string(100000 + i)});
    }
    std::mt19937 rng(31);
    std::map<MKey, int> model;
    const uint32_t mismatches = lv::index_mismatches;
    for (int step = 0; step < 30000; ++step) {
        const size_t j = rng() % pool.size();
        if (rng() % 3 != 0) {
            set("D", {pool[j]}, step);
            model[mkeys[j]] = step;
        } else {
            kill("D", {pool[j]});
            model.erase(mkeys[j]);
        }
        if (step % 7500 == 7499) ASSERT_NO_FATAL_FAILURE(check());
    }
    ASSERT_NE(index_of_level(node("D")), nullptr);
    std::vector<std::string> got = keys("D");
    ASSERT_EQ(got.size(), model.size());
    size_t n = 0;
    for (auto& [k, v] : model) {
        const std::string want = k.num ? canon_milli(k.milli) : k.s;
        ASSERT_EQ(got[n++], want);
    }
    EXPECT_EQ(lv::index_mismatches, mismatches);
}

}  // namespace
}  // namespace zvk

namespace zvk {
namespace {

// Blocks of 32 and 64 slots that carry the mark of integer keys.
int marked_blocks(DV* d) {
    int n = 0;
    for (ptr_block* b = d->subs; b; b = b->Nextptr) n += b->ints ? 1 : 0;
    return n;
}

TEST_F(LocalsTest, IntegerKeyArraysFollowSkewedAndMixedKeys) {
    // Integer keys far from evenly spread (two dense clusters and the ends
    // of the range) mislead every interpolated guess; a string and a
    // decimal key then come into integer blocks and go again.  Every key is
    // found, every absent one is not, and the check compares each block's
    // integer keys with its entries after each phase.
    std::vector<int> ks = {INT32_MIN, INT32_MAX, -1};
    for (int i = 0; i < 3000; ++i) {
        ks.push_back(i);
        ks.push_back(1000000000 + i * 3);
    }
    std::shuffle(ks.begin(), ks.end(), std::mt19937(5));
    for (int k : ks) set("K", {k}, k);
    ASSERT_NO_FATAL_FAILURE(check());
    DV* level = node("K");
    ASSERT_NE(index_of_level(level), nullptr);
    EXPECT_GT(marked_blocks(level), 60);  // the integer search is in use
    auto all_found = [&] {
        for (int k : ks) ASSERT_EQ(val("K", {k}), std::to_string(k)) << k;
        for (int k : {-2, 3000, 999999999, 1000000001, 1000009000, INT32_MIN + 1, INT32_MAX - 1})
            ASSERT_EQ(val("K", {k}), "<none>") << k;
    };
    ASSERT_NO_FATAL_FAILURE(all_found());
    // A decimal and a string among the integers: their blocks lose the
    // mark, the rest keep it.
    const int before = marked_blocks(level);
    set("K", {Sub::num("1500.5")}, "dec");
    set("K", {Sub::num("-1.5")}, "neg");
    set("K", {"x"}, "str");
    ASSERT_NO_FATAL_FAILURE(check());
    EXPECT_LT(marked_blocks(level), before);
    EXPECT_GE(marked_blocks(level), before - 3);
    ASSERT_NO_FATAL_FAILURE(all_found());
    EXPECT_EQ(val("K", {Sub::num("1500.5")}), "dec");
    EXPECT_EQ(walk("K", {1500}, 2, 1), "1500.5");
    EXPECT_EQ(walk("K", {1501}, 2, -1), "1500.5");
    EXPECT_EQ(walk("K", {INT32_MAX}, 2, 1), "x");
    // A copy keeps the marks of integer blocks and none of mixed ones.
    {
        StapMark mark;
        lvn_copy_tree(lvn_lookup(1, ref("C")), node("K"));
    }
    ASSERT_NO_FATAL_FAILURE(check());
    EXPECT_EQ(marked_blocks(node("C")), marked_blocks(level));
    EXPECT_EQ(keys("C"), keys("K"));
    kill("C");
    // Fill between the cluster's keys until blocks split and double; kill
    // the odd ones and every other key in random order.
    for (int i = 0; i < 3000; ++i) set("K", {1000000000 + i * 3 + 1}, "f");
    ASSERT_NO_FATAL_FAILURE(check());
    kill("K", {Sub::num("1500.5")});
    kill("K", {Sub::num("-1.5")});
    kill("K", {"x"});
    std::vector<int> order = ks;
    for (int i = 0; i < 3000; ++i) order.push_back(1000000000 + i * 3 + 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(6));
    size_t done = 0;
    for (int k : order) {
        ASSERT_NE(val("K", {k}), "<none>") << k;
        kill("K", {k});
        ASSERT_EQ(val("K", {k}), "<none>") << k;
        if (++done % 1500 == 0) ASSERT_NO_FATAL_FAILURE(check());
    }
    EXPECT_EQ(data("K"), 0);
}

}  // namespace
}  // namespace zvk

namespace zvk {
namespace {

TEST_F(LocalsTest, IntegralDecimalSubscriptsAreIntegerKeys) {
    // Arithmetic on large numbers gives decimals whose value is an integer
    // (X*16807#2147483647); as subscripts they are the integer keys, the
    // one form of such a number, whatever form the value came in.
    struct Case {
        uint64_t mant;
        int exp;
        bool neg;
        uint16_t key;   // the key type of the entry made
        int32_t svint;  // its integer part
    };
    const Case cases[] = {
        {50, -1, false, KEY_INT, 5},           {1422138373, 0, false, KEY_INT, 1422138373},
        {2147483648, 0, true, KEY_INT, INT32_MIN}, {2147483647, 0, false, KEY_INT, INT32_MAX},
        {2147483648, 0, false, TYPELONG, INT32_MAX},  // beyond the range: a decimal key
        {55, -1, false, TYPELONG, 5},          {0, 0, false, KEY_INT, 0},
    };
    for (const Case& c : cases) {
        StapMark mark;
        varref* r = ref("D", {1});
        mreal m;
        m.set(c.mant, c.exp, c.neg);
        r->subs()[0].set_dec(m);
        DV* d = lvn_lookup(1, r);
        mval v;
        v.set_int(7);
        dv_store(d, &v);
        const SUBSTE* e = lv::entry_of(d);
        EXPECT_EQ(e->key_type(), c.key) << c.mant << "E" << c.exp;
        EXPECT_EQ(e->svint, c.svint) << c.mant << "E" << c.exp;
    }
    // The integer form finds the same nodes.
    EXPECT_EQ(val("D", {5}), "7");
    EXPECT_EQ(val("D", {INT32_MIN}), "7");
    EXPECT_EQ(val("D", {1422138373}), "7");
    EXPECT_EQ(keys("D").size(), 7u);
    check();
}

}  // namespace
}  // namespace zvk

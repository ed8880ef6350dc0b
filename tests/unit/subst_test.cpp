// Built-in code substitution at compile time: the source hash, the
// transposed built-in texts, and which lines of which routine are replaced.
// A recognised routine must compile to exactly the code of its lines with
// the built-in texts written in; any other routine to the code as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/routines/routine.h"
#include "engine/routines/subst.h"
#include "base/stringstack.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

// The stored form of a text: the i-th stored unit is the character at the
// 1-based position p_i (p_0 = step, p_(i+1) = p_i + step, less n past n).
std::vector<uint16_t> transpose(const std::string& text, uint16_t step) {
    uint16_t n = uint16_t(text.size());
    std::vector<uint16_t> out = {step, n};
    size_t p = step;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(uint16_t(0x4100 | uint8_t(text[p - 1])));   // only the low byte counts
        p += step;
        if (p > n) p -= n;
    }
    return out;
}

TEST(SubstHash, RotatesAndAddsSignedBytes) {
    struct Case {
        std::string bytes;
        uint32_t want;
    } cases[] = {
        {"", 0},
        {"A", 65},
        {"ABC", 459},                                       // (65*2+66)*2+67
        {"\xff", 0x7FFFFFFF},                               // -1, top bit cleared
        {"\x80", 0x7FFFFF80},                               // -128
        {std::string("\x01") + std::string(32, '\0'), 1},   // rotated, not shifted, out of the top
        {std::string("\x01") + std::string(31, '\0'), 0},   // the bit sits in the cleared top bit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(src_hash_step(0, c.bytes.data(), c.bytes.size()) & 0x7FFFFFFFu, c.want)
            << testing::PrintToString(c.bytes);
    }
}

TEST(SubstText, DecodesTheTransposedForm) {
    struct Case {
        std::vector<uint16_t> stored;
        bool ok;
        std::string want;
    } cases[] = {
        {{2, 5, 'B', 'D', 'A', 'C', 'E'}, true, "ABCDE"},       // positions 2,4,1,3,5
        {{3, 7, 'L', '!', 'E', 'O', 'H', 'L', '!'}, true, "HELLO!!"},
        {{1, 3, 'x', 'y', 'z'}, true, "xyz"},
        {{4, 4, 'a', 'b', 'c', 'd'}, false, ""},                // step = n: position 4 again
        {{2, 4, 'a', 'b', 'c', 'd'}, false, ""},                // shares a factor with n
        {{0, 3, 'a', 'b', 'c'}, false, ""},
        {{5, 3, 'a', 'b', 'c'}, false, ""},
        {{1, 0}, true, ""},
    };
    for (const Case& c : cases) {
        std::string out = "junk";
        EXPECT_EQ(subst_text(c.stored.data(), &out), c.ok) << c.want;
        EXPECT_EQ(out, c.want);
    }
    std::string out;
    EXPECT_FALSE(subst_text(nullptr, &out));
    // The stored units' high bytes are ignored.
    std::vector<uint16_t> t = transpose("S X=\"a b\"", 4);
    ASSERT_TRUE(subst_text(t.data(), &out));
    EXPECT_EQ(out, "S X=\"a b\"");
}

class SubstTest : public test::RoutineJobFixture {
protected:
    void TearDown() override {
        subst_table_install(nullptr);
        rtn_delete(true, nullptr, nullptr);
        RoutineJobFixture::TearDown();
    }
    void load(const std::vector<std::string>& lines) {
        rtn_delete(true, nullptr, nullptr);
        for (const std::string& l : lines) rtn_insert(l.data(), l.size());
    }
    // The p-code of the buffer compiled under the name.
    std::vector<uint16_t> compile(const std::string& name) {
        StapMark mark;
        stap = stap_level_base = area_ + 16;
        rtn_desc d{};
        d.namelen = uint8_t(name.size());
        std::memcpy(d.name, name.data(), name.size());
        rtn_compile(&d, false);
        return std::vector<uint16_t>(d.obj.pcode, d.obj.pcode + d.obj.pcode_words);
    }
    std::vector<uint16_t> compile(const std::vector<std::string>& lines, const std::string& name) {
        load(lines);
        return compile(name);
    }
    const subst_table empty_table_{nullptr, 0, {}};
};

TEST_F(SubstTest, OnlyTheRoutineWithItsNameAndSourceIsReplaced) {
    const std::vector<std::string> source = {
        "TSAV ;keeps state",
        "SAVEX W 0",          // a longer label is not the one waited for
        "SAVE W 1",
        " W 2",
        " W 3",
        " W 4",               // waits here for RESTORE
        "RESTORE W 5",
        " W 6",
        " W 7",
        " W 8",               // the family has ended
    };
    const std::vector<std::string> replaced = {
        "TSAV ;keeps state", "SAVEX W 0",   "SAVE W \"s1\"", " W \"s2\"",  " W \"s3\"",
        " W 4",              "RESTORE W 9", " W $L(\"s5\")", " W 1+1",     " W 8",
    };
    std::vector<std::vector<uint16_t>> texts;
    for (auto [t, step] : {std::pair<const char*, uint16_t>{"W \"s1\"", 5}, {"W \"s2\"", 1}, {"W \"s3\"", 5},
                           {"W 9", 2}, {"W $L(\"s5\")", 7}, {"W 1+1", 3}}) {
        texts.push_back(transpose(t, step));
    }
    std::vector<const uint16_t*> ptrs;
    for (auto& t : texts) ptrs.push_back(t.data());

    load(source);
    uint32_t hash = src_hash();
    subst_routine routines[] = {
        {hash ^ 1, 4, "TSAV", 2},   // a near hash of the same name: no match
        {hash, 4, "TSAV", 2},
        {hash, 4, nullptr, 2},
    };
    subst_table table{routines, 3, {nullptr, ptrs.data(), nullptr, nullptr, nullptr}};
    std::vector<uint16_t> as_written = compile(source, "TSAV");
    std::vector<uint16_t> with_texts = compile(replaced, "TSAV");
    ASSERT_NE(as_written, with_texts);
    subst_table_install(&table);

    load(source);
    EXPECT_EQ(subst_select(&rtn_st()->desc), 0);   // the buffer's own name is empty
    std::vector<std::string> edited = source;
    edited[7] = " W 60";

    struct Case {
        const char* what;
        const std::vector<std::string>* lines;
        std::string name;
        bool substituted;
    } cases[] = {
        {"name and source", &source, "TSAV", true},
        {"other source, same name", &edited, "TSAV", false},
        {"same source, other name", &source, "TSAX", false},
        {"same source, shorter name", &source, "TSA", false},
        {"same source, longer name", &source, "TSAVE", false},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> got = compile(*c.lines, c.name);
        if (c.substituted) {
            EXPECT_EQ(got, with_texts) << c.what;
        } else {
            subst_table_install(nullptr);
            EXPECT_EQ(got, compile(*c.lines, c.name)) << c.what;
            subst_table_install(&table);
        }
    }
    // The system's own table selects nothing.
    subst_table_install(nullptr);
    EXPECT_EQ(compile(source, "TSAV"), as_written);
}

TEST_F(SubstTest, EachFamilyReplacesItsLines) {
    // Lines written as "label body"; the replaced bodies are W <n> with
    // the number of the text.
    struct Case {
        int family;
        std::vector<std::string> lines;
        std::vector<int> text_of_line;   // 0: compiled as written
    } cases[] = {
        {1, {"X W 0", " W 0", "STORLIST W 0", " W 0", " W 0"}, {0, 0, 1, 2, 0}},
        {3, {"DX W 0", "D W 0", "D W 0", " W 0"}, {0, 1, 2, 0}},
        {4, {"LOOP W 0", " W 0", "A W 0", " W 0", " W 0", " W 0", " W 0", " W 0", " W 0"},
         {1, 2, 3, 4, 5, 6, 7, 8, 0}},
        {5, {"XMIT W 0", "XIT W 0", "Y W 0", "XIT W 0", "XIT W 0"}, {1, 2, 0, 3, 0}},
        {5, {"XMIT(A) W 0", " W 0", "XIT(B) W 0"}, {1, 2, 3}},   // labels without their formal lists
    };
    for (const Case& c : cases) {
        size_t k = subst_family_size(c.family);
        ASSERT_GT(k, 0u);
        std::vector<std::vector<uint16_t>> texts;
        std::vector<const uint16_t*> ptrs;
        for (size_t i = 1; i <= k; ++i) texts.push_back(transpose("W " + std::to_string(i), 2));
        for (auto& t : texts) ptrs.push_back(t.data());
        load(c.lines);
        subst_routine r{src_hash(), 5, "TFAMX", uint8_t(c.family)};
        subst_table table{&r, 1, {}};
        table.texts[c.family - 1] = ptrs.data();
        subst_table_install(&table);
        std::vector<uint16_t> got = compile("TFAMX");
        subst_table_install(nullptr);

        std::vector<std::string> want = c.lines;
        for (size_t i = 0; i < want.size(); ++i) {
            if (!c.text_of_line[i]) continue;
            want[i] = want[i].substr(0, want[i].find(' ')) + " W " + std::to_string(c.text_of_line[i]);
        }
        EXPECT_EQ(got, compile(want, "TFAMX")) << "family " << c.family << ", " << c.lines[0];
    }
}

TEST_F(SubstTest, AnErrorInAReplacedLineIsPlacedInTheReplacedText) {
    std::vector<uint16_t> t1 = transpose("W 1,(2", 1);
    std::vector<uint16_t> t2 = transpose("Q", 1);
    const uint16_t* ptrs[] = {t1.data(), t2.data()};
    load({"R ;x", "D W 0", " Q"});
    subst_routine r{src_hash(), 4, "TERR", 3};
    subst_table table{&r, 1, {nullptr, nullptr, ptrs, nullptr, nullptr}};
    subst_table_install(&table);
    compile("TERR");
    int32_t line = 0, pos = 0;
    ASSERT_TRUE(cmp_error_pos(&line, &pos));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(pos, 8);   // as if "D W 1,(2" had been written
}

// The lines that each family replaces, as a routine would have them: the
// labels waited for, and "W 0" bodies everywhere.
std::vector<std::string> family_source(int family) {
    switch (family) {
    case 1: return {"ZL ;list", " W 0", "STORLIST W 0", " W 0", " W 0"};
    case 2: return {"SAVE W 0", " W 0", " W 0", " W 0", "RESTORE W 0", " W 0", " W 0", " W 0"};
    case 3: return {"D W 0", " W 0", " W 0"};
    case 4: return {"LOOP W 0", " W 0", " W 0", " W 0", " W 0", " W 0", " W 0", " W 0", " W 0"};
    case 5: return {"XMIT W 0", " W 0", " W 0", "XIT W 0", " W 0"};
    default: return {};
    }
}

// 32 comment characters, each "0" or "1", that bring the hash state
// `from` to `want` (either top bit).  A rotation by one bit is a doubling
// modulo 2^32 - 1, so after 32 characters of 48 + d_i the state is
// from + (the number whose bits are the d_i) less one for every carry out
// of the top bit, modulo 2^32 - 1; the carries are guessed and checked.
std::string hash_suffix(uint32_t from, uint32_t want) {
    constexpr uint64_t kMod = 0xFFFFFFFFu;
    for (uint64_t target : {uint64_t(want), uint64_t(want) | 0x80000000u}) {
        for (uint64_t carries = 0; carries <= 64; ++carries) {
            const uint64_t bits = (target + kMod - from + carries) % kMod;
            std::string s;
            for (int i = 31; i >= 0; --i) s += (bits >> i) & 1 ? '1' : '0';
            if ((src_hash_step(from, s.data(), s.size()) & 0x7FFFFFFFu) == want) return s;
        }
    }
    return {};
}

// Each routine the system recognises, with a source of its hash: exactly
// the lines of its family get the built-in texts, which must compile
// cleanly; the same source under another name of the same length, and
// the name with a source one character off, compile as written.
TEST_F(SubstTest, TheSystemsOwnRoutinesGetTheirBuiltInLines) {
    const subst_table& own = subst_own_table();
    ASSERT_EQ(own.count, 8u);
    for (size_t k = 0; k < own.count; ++k) {
        const subst_routine& r = own.routines[k];
        ASSERT_NE(r.name, nullptr);
        ASSERT_EQ(std::strlen(r.name), r.namelen);
        const std::string name(r.name, r.namelen);
        std::vector<std::string> lines = family_source(r.family);
        // The comment line that makes the source's hash the routine's.
        load(lines);
        uint32_t h = 0;
        for (const rtn_line* l = rtn_st()->head; l; l = l->next) h = src_hash_step(h, l->text, l->len);
        h = src_hash_step(h, ";", 1);
        const std::string tail = hash_suffix(h, r.hash);
        ASSERT_EQ(tail.size(), 32u) << name;
        lines.push_back(" ;" + tail);
        load(lines);
        ASSERT_EQ(src_hash(), r.hash) << name;

        // The lines with the built-in texts written in.
        std::vector<std::string> want = lines;
        const size_t texts = subst_family_size(r.family);
        size_t t = 0;
        const std::vector<std::string> waits[] = {{"STORLIST", ""},
                                                  {"SAVE", "", "", "RESTORE", "", ""},
                                                  {"D", ""},
                                                  {"LOOP", "", "", "", "", "", "", ""},
                                                  {"XMIT", "", "XIT"}};
        const std::vector<std::string>& wait = waits[r.family - 1];
        ASSERT_EQ(wait.size(), texts);
        for (size_t i = 0; i < want.size() && t < texts; ++i) {
            const std::string label = want[i].substr(0, want[i].find(' '));
            if (!wait[t].empty() && label != wait[t]) continue;
            std::string body;
            ASSERT_TRUE(subst_text(own.texts[r.family - 1][t], &body)) << name << " text " << t + 1;
            want[i] = label + " " + body;
            ++t;
        }
        ASSERT_EQ(t, texts) << name;

        std::vector<uint16_t> got = compile(lines, name);
        EXPECT_EQ(got, compile(want, name)) << name;
        int32_t eline = 0, epos = 0;
        EXPECT_FALSE(cmp_error_pos(&eline, &epos)) << name << ": error in line " << eline;
        std::string other = name;
        other[0] = other[0] == 'Q' ? 'R' : 'Q';
        subst_table_install(&empty_table_);
        std::vector<uint16_t> as_written = compile(lines, name);
        subst_table_install(nullptr);
        EXPECT_NE(got, as_written) << name;
        EXPECT_EQ(compile(lines, other), as_written) << name;
        std::vector<std::string> edited = lines;
        edited.back().back() = edited.back().back() == '0' ? '1' : '0';
        load(edited);
        subst_table_install(&empty_table_);
        std::vector<uint16_t> edited_as_written = compile(edited, name);
        subst_table_install(nullptr);
        EXPECT_EQ(compile(edited, name), edited_as_written) << name;
    }
}

}  // namespace

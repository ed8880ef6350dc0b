// $ZBN, $ZORDER and $ZREFERENCE on a mounted volume: block allocation and
// freeing through the function's operator-table entry, its argument
// checks, the top block of a global's reference, and the walk of the job's
// current global reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/gref.h"
#include "database/gset.h"
#include "database/mapblock.h"
#include "database/volume.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "base/memory.h"
#include "engine/vm/optab.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/pcode.h"
#include "engine/compiler/scanner.h"
#include "engine/functions/functions.h"
#include "base/stringstack.h"
#include "volume_fixture.h"

using namespace zvk;
using namespace zvk::pcode;
using zvk::testing::MountedJobFixture;

namespace {

class ZbnTest : public MountedJobFixture<32768> {
protected:
    const char* volume_name() const override { return "zbn.zvk"; }
    uint32_t blocks() override { return 2048; }

    void SetUp() override {
        MountedJobFixture::SetUp();
        saved_hooks_ = zfn_hook;
    }

    void TearDown() override {
        zfn_hook = saved_hooks_;
        MountedJobFixture::TearDown();
    }

    // Runs the number entry of column 13 on the compiled arguments.
    int32_t run(uint16_t word, std::vector<uint16_t> args) {
        code_ = std::move(args);
        code_.push_back(0);
        pcodep = code_.data();
        mval out;
        optab.number[13](word, &out);
        EXPECT_EQ(pcodep, code_.data() + code_.size() - 1) << "arguments not consumed";
        EXPECT_EQ(out.type, MV_INT);
        return out.u.i;
    }
    // The compiled reference of "$ZBN(ref)": the words after the function
    // word, up to the line's end word.
    static std::vector<uint16_t> ref_code(const std::string& ref) {
        const std::string src = "W $ZBN(" + ref + ")";
        CompiledText t = compile_text(src.data(), src.size());
        std::vector<uint16_t> w;
        for (char* p = t.code; p < t.end; p += 2) w.push_back(get_w(p));
        auto at = std::find(w.begin(), w.end(), F_ZBN_VAR);
        EXPECT_NE(at, w.end()) << ref;
        return at == w.end() ? w : std::vector<uint16_t>(at + 1, w.end());
    }
    static uint16_t lit(int v) { return small_int_word(unsigned(v < 0 ? -v : v), v < 0); }

    static std::pair<int, int> error_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const MError& e) {
            return {e.cls, e.code};
        }
        return {0, 0};
    }

    std::vector<uint16_t> code_;
    zfn_hooks saved_hooks_{};
};

TEST_F(ZbnTest, AllocatesFromTheMapGroupOfTheHintAndFreesAgain) {
    int before = map_free_count(0);
    int32_t a = run(F_ZBN_NUM1, {lit(0)});
    EXPECT_GT(a, 1);
    EXPECT_EQ(map_free_count(0), before - 1);
    int32_t b = run(F_ZBN_NUM2, {lit(600), lit(1)});   // the search starts in map group 1
    EXPECT_GE(b, 512);
    EXPECT_LT(b, 1024);
    EXPECT_EQ(run(F_ZBN_NUM3, {lit(-a), lit(1), lit(0)}), -a);
    EXPECT_EQ(run(F_ZBN_NUM1, {lit(-b)}), -b);
    EXPECT_EQ(map_free_count(0), before);
    // The block is free again: freeing it twice is a map error.
    EXPECT_EQ(error_of([&] { run(F_ZBN_NUM1, {lit(-a)}); }), std::make_pair(7, 38));
    // The job's own UCI and volume group are as before.
    EXPECT_EQ(job_.ucivol, 1);
}

TEST_F(ZbnTest, RefusesGroupsThatDoNotExist) {
    EXPECT_EQ(error_of([&] { run(F_ZBN_NUM3, {lit(0), lit(1), lit(32)}); }), std::make_pair(4, 13));
    EXPECT_EQ(error_of([&] { run(F_ZBN_NUM3, {lit(0), lit(1), lit(-1)}); }), std::make_pair(4, 13));
    EXPECT_EQ(error_of([&] { run(F_ZBN_NUM3, {lit(0), lit(1), lit(5)}); }), std::make_pair(4, 13));
    EXPECT_EQ(error_of([&] { run(uint16_t(0x08CD), {}); }), std::make_pair(2, 6));
    // A group that cannot be written.
    uint16_t access = vg_tab[0]->access;
    vg_tab[0]->access = uint16_t(access & ~VGA_WRITE);
    EXPECT_EQ(error_of([&] { run(F_ZBN_NUM1, {lit(0)}); }), std::make_pair(5, 20));
    vg_tab[0]->access = access;
}

TEST_F(ZbnTest, TopBlockOfAGlobal) {
    mval v;
    v.set_str(const_cast<char*>("x"), 1, 0);
    gref_build_name("G", 1, nullptr, 0, GOP_SET);
    gbl_set(&v);
    int32_t top = run(F_ZBN_VAR, ref_code("^G"));
    EXPECT_GT(top, 0);
    EXPECT_EQ(run(F_ZBN_VAR, ref_code("^H")), 0);
    // Structured system variables and operands that are no global.
    EXPECT_EQ(error_of([&] { run(F_ZBN_VAR, {uint16_t(V_SSVN)}); }), std::make_pair(2, 5));
    EXPECT_EQ(error_of([&] { run(F_ZBN_VAR, {lit(3)}); }), std::make_pair(5, 12));
}

TEST_F(ZbnTest, ZorderStepsTheCurrentReferenceAndZreferenceShowsIt) {
    auto set = [](const char* sub, const char* value) {
        mval k, v;
        k.set_str(const_cast<char*>(sub), uint16_t(std::strlen(sub)), 0);
        v.set_str(const_cast<char*>(value), uint16_t(std::strlen(value)), 0);
        gref_build_name("A", 1, &k, 1, GOP_SET);
        gbl_set(&v);
    };
    set("1", "one");
    set("2", "two");
    set("x", "last");
    auto sv = [](uint16_t word) {
        mval out;
        optab.string[14](word, &out);
        EXPECT_EQ(out.type, MV_STR);
        return std::string(out.str, out.len);
    };
    mval k;
    k.set_int(1);
    gref_build_name("A", 1, &k, 1, GOP_FETCH);
    EXPECT_EQ(sv(kSvWord[SV_ZREFERENCE]), "^A(1)");
    EXPECT_EQ(sv(kSvWord[SV_ZORDER]), "two");
    EXPECT_EQ(sv(kSvWord[SV_ZREFERENCE]), "^A(2)");
    EXPECT_EQ(sv(kSvWord[SV_ZORDER]), "last");
    EXPECT_EQ(sv(kSvWord[SV_ZREFERENCE]), "^A(\"x\")");
    EXPECT_EQ(error_of([&] { sv(kSvWord[SV_ZORDER]); }), std::make_pair(4, 1));
    EXPECT_EQ(sv(kSvWord[SV_ZREFERENCE]), "^A(\"x\")");
}

}  // namespace

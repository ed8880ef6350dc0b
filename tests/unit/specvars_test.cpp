// Special variables read in a job whose state the test sets: the current
// device, levels and FOR loops, $ZTRAP per level, $STORAGE, $QUIT,
// $SYSTEM, $HOROLOG and $ZDATE under the job's clock offsets; and the
// setters of $X, $Y, $KEY, $ECODE, $ETRAP, $ZTRAP, $ZERROR and $ZNAME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "engine/commands/commands.h"
#include "engine/compiler/pcode.h"
#include "engine/functions/functions.h"
#include "engine/levels/levels.h"
#include "job_fixture.h"

using namespace zvk;
using namespace zvk::pcode;

namespace {

// Each test writes the state it needs straight into job_, bottom_ or the globals, then reads it
// back through sv_get, or through M code run by direct(). Pointers to a test's own locals must be
// taken out of job_ and bottom_ before the test ends, because TearDown still runs after those
// locals are gone.
class SpecVars : public zvk::test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        // Copied after the base set-up, so TearDown puts back whatever hooks the base left in
        // place.
        saved_hooks_ = sv_hook;
    }
    void TearDown() override {
        sv_hook = saved_hooks_;
        // These two are globals outside job_, so a value left here would reach the next test;
        // SystemJobAndVersion, for one, expects to start with system number 0.
        jobno_base = 0;
        sys_number = 0;
        JobFixture::TearDown();
    }

    // Integers come back in decimal, so tests compare text alone. Any other type must be a string.
    // The check is an EXPECT because ASSERT macros cannot be used in a function that returns a
    // value.
    std::string text(int code) {
        mval v;
        sv_get(code, &v);
        if (v.type == MV_INT) return std::to_string(v.u.i);
        EXPECT_EQ(v.type, MV_STR);
        return std::string(v.str ? v.str : "", v.len);
    }

    // Runs f and returns the class and code of the MError it throws, or {0, 0} when it returns
    // normally. Exceptions of other types pass through and fail the test.
    static std::pair<int, int> error_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const MError& e) {
            return {e.cls, e.code};
        }
        return {0, 0};
    }

    // Meant for literals, whose storage outlives the mval. The length is taken up to the first NUL
    // and must fit in 16 bits.
    static mval str(const char* s) {
        mval v;
        v.set_str(const_cast<char*>(s), uint16_t(std::strlen(s)), MF_STORE_CODE);
        return v;
    }
    static mval num(int32_t i) {
        mval v;
        v.set_int(i);
        return v;
    }

    sv_hooks saved_hooks_{};
};

TEST_F(SpecVars, WithoutACurrentDeviceIoIsThePrincipalAndTheDeviceTextsAreEmpty) {
    job_.prindev = 7;
    // Device number 0 means there is no current device, so $IO falls back to prindev. The record
    // pointer is cleared separately because the device texts depend on it.
    job_.curdev = 0;
    devrec* saved = job_.curdevrec;
    job_.curdevrec = nullptr;
    EXPECT_EQ(text(SV_IO), "7");
    EXPECT_EQ(text(SV_PRINCIPAL), "7");
    EXPECT_EQ(text(SV_X), "0");
    EXPECT_EQ(text(SV_Y), "0");
    EXPECT_EQ(text(SV_DEVICE), "");
    EXPECT_EQ(text(SV_KEY), "");
    EXPECT_EQ(text(SV_ZA) + text(SV_ZB) + text(SV_ZC), "000");
    job_.curdevrec = saved;
    // prindev is still 7 here, so reading 1 shows that a nonzero curdev takes precedence.
    job_.curdev = 1;
    EXPECT_EQ(text(SV_IO), "1");
    EXPECT_EQ(text(SV_DEVICE), "0");   // no driver text: the status word
}

TEST_F(SpecVars, ZLevelAddsTheActiveForLoopsToTheLevel) {
    for_rec outer{}, inner{};
    // forstack points at the innermost loop and link leads outward, so the chain length is the
    // loop count: level 1 gives 1+1=2 with outer alone and 1+2=3 from inner.
    inner.link = &outer;
    job_.dstack = 1;
    EXPECT_EQ(text(SV_ZLEVEL), text(SV_STACK));
    job_.forstack = &outer;
    EXPECT_EQ(text(SV_ZLEVEL), "2");
    EXPECT_EQ(text(SV_STACK), "1");
    job_.forstack = &inner;
    EXPECT_EQ(text(SV_ZLEVEL), "3");
    job_.forstack = nullptr;
    job_.dstack = 0;
}

TEST_F(SpecVars, ZtrapReadsOnlyAtTheLevelThatSetIt) {
    ztrap_set(&bottom_, "ERR^X", 5);
    EXPECT_EQ(text(SV_ZTRAP), "ERR^X");
    // A second level above the bottom one, which is its own routine frame. It has no trap yet, so
    // $ZTRAP must read empty rather than find the parent's.
    lvframe inner{};
    inner.parent = &bottom_;
    inner.rtnframe = &inner;
    job_.curframe = &inner;
    EXPECT_EQ(text(SV_ZTRAP), "");
    ztrap_set(&inner, "IN^Y", 4);
    EXPECT_EQ(text(SV_ZTRAP), "IN^Y");
    // A null text of length 0 removes the trap of this frame only; back on the bottom frame ERR^X
    // still reads.
    ztrap_set(&inner, nullptr, 0);
    job_.curframe = &bottom_;
    EXPECT_EQ(text(SV_ZTRAP), "ERR^X");
}

TEST_F(SpecVars, StorageNeverReadsBelowZero) {
    job_.partsize = 1000;
    job_.partused = 400;
    EXPECT_EQ(text(SV_STORAGE), "600");
    // 1000-5000 would be -4000, which must read as 0.
    job_.partused = 5000;
    EXPECT_EQ(text(SV_STORAGE), "0");
    job_.partused = 1000;
    EXPECT_EQ(text(SV_STORAGE), "0");
}

TEST_F(SpecVars, QuitIsOneOnlyAtAnExtrinsicLevel) {
    EXPECT_EQ(text(SV_QUIT), "0");
    mval result;
    // A level counts as extrinsic when it has a place for a result; the value in it does not
    // matter here.
    bottom_.xresult = &result;
    EXPECT_EQ(text(SV_QUIT), "1");
    bottom_.xresult = nullptr;
}

TEST_F(SpecVars, SystemJobAndVersion) {
    EXPECT_TRUE(std::regex_match(text(SV_SYSTEM), std::regex("49,0;[0-9]+")));
    sys_number = 12;
    EXPECT_EQ(text(SV_SYSTEM), "49,12;" + std::to_string(start_stamp));
    // $JOB is the base plus the job's own number: 100+1=101.
    job_.jobno = 1;
    jobno_base = 100;
    EXPECT_EQ(text(SV_JOB), "101");
    EXPECT_EQ(direct("W $J,\",\",$ZV"), "101,Zorvantis, Version 2.0.0a");
    EXPECT_EQ(error_of([&] { text(SV_ZTIMER); }), std::make_pair(2, 6));
    EXPECT_EQ(error_of([&] { text(32); }), std::make_pair(2, 6));
}

TEST_F(SpecVars, HorologAppliesTheJobsOffsets) {
    job_.horoffs[0] = 2;
    // The seconds offset exceeds a day on purpose, so it must carry into the day.
    job_.horoffs[1] = 86400 + 10;
    std::string h = text(SV_HOROLOG);
    int64_t day, sec;
    horolog_with_offsets(horolog_day, horolog_sec, 2, 86400 + 10, &day, &sec);
    EXPECT_EQ(h, std::to_string(day) + "," + std::to_string(sec));
    // Two days of offset plus the carried one give 3. The extra 10 seconds can pass midnight as
    // well: at second 86395 the sum is 172805, two whole days and 5 seconds, which gives 4.
    EXPECT_EQ(day - horolog_day, horolog_sec + 10 >= 86400 ? 4 : 3);
    job_.horoffs[0] = job_.horoffs[1] = 0;
}

TEST_F(SpecVars, ZDateTakesTodayWithTheJobsDayOffset) {
    // The offset below is computed from horolog_day, so that must be current first.
    horolog_refresh();
    // Today moved into the 1900s: 1999 is written with two digits, 2000
    // with all four.
    job_.horoffs[0] = 40000 - horolog_day;
    EXPECT_EQ(direct("W $ZD(58073),\",\",$ZD(58074)"), "12/31/99,01/01/2000");
    job_.horoffs[0] = 0;
}

TEST_F(SpecVars, ZhlWithoutADayFormatsToday) {
    const char* old = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("LC_ALL", "C", 1);
    locale_time_reload();
    job_.horoffs[0] = 3;
    std::string out = direct("W $ZHL(1,-2)");
    int64_t day, sec;
    horolog_current(&day, &sec);
    date_rec d{};
    ASSERT_TRUE(horolog_date(day, &d));
    char want[kLocaleTextMax];
    int n = locale_date_text(d, -2, want);
    ASSERT_GT(n, 0);
    EXPECT_EQ(out, std::string(want, size_t(n)));
    // 45296 is 12*3600 + 34*60 + 56.
    EXPECT_EQ(direct("W $ZHL(2,-1,45296)"), "12:34:56");
    job_.horoffs[0] = 0;
    // An unset variable is not the same as an empty one, so it is removed again rather than set to
    // "".
    if (old) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
    locale_time_reload();
}

TEST_F(SpecVars, ZhlWithAFormatTextCallsHorologInM) {
    // Static so that the lambda, which captures nothing, can write to them.
    static std::string label, routine;
    static std::vector<mval> args;
    zfn_hook.domumps = [](mval* result, const char* l, size_t ll, const char* r, size_t rl, void* table) -> int {
        label.assign(l, ll);
        routine.assign(r, rl);
        uint16_t count;
        std::memcpy(&count, table, 2);
        // The argument table holds a 16-bit count at its start and the mvals from byte 8 on.
        args.assign(reinterpret_cast<mval*>(static_cast<char*>(table) + 8),
                    reinterpret_cast<mval*>(static_cast<char*>(table) + 8) + count);
        // The value is pushed on the string stack, which the call releases.
        static const char text[] = "formatted";
        char* p = stap_push_bytes(text, sizeof text - 1);
        result->set_str(p, sizeof text - 1, 0);
        return 0;
    };
    EXPECT_EQ(direct("W $ZHL(1,\"YYYY\",58133),\"|\""), "formatted|");
    EXPECT_EQ(label, "FMTDATE");
    EXPECT_EQ(routine, "%HOROLOG");
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(std::string(args[0].str, args[0].len), "YYYY");
    // Day 58074 is January 1, 2000, so 58133 is 59 days later: February 29, the 60th day of the
    // year. These follow the format text, hence the k+1 below.
    int want[5] = {2000, 2, 29, 60, 3};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(args[size_t(k) + 1].u.i, want[k]) << k;
    EXPECT_EQ(direct("W $ZHL(-2,\"HH\",3600.5)"), "formatted");
    EXPECT_EQ(label, "FMTTIME");
    ASSERT_EQ(args.size(), 2u);
    // The fraction of 3600.5 must reach the routine, so the time is passed as a decimal and not
    // cut to an integer.
    EXPECT_EQ(args[1].type, MV_DEC);
    // Without the service no routine can be loaded.
    zfn_hook.domumps = nullptr;
    EXPECT_NE(direct("W $ZHL(1,\"YYYY\",1)").find("<NOPGM>"), std::string::npos);
}

// ---- SET ----------------------------------------------------------------------------

TEST_F(SpecVars, SetXAndYConvertTheValueAndRefuseNegatives) {
    mval v = num(5);
    sv_set_x(&v);
    EXPECT_EQ(text(SV_X), "5");
    v = str("7abc");
    sv_set_y(&v);
    EXPECT_EQ(text(SV_Y), "7");
    mval d = str("3.9");
    // The fraction is dropped, not rounded: "3.9" sets 3.
    sv_set_x(&d);
    EXPECT_EQ(text(SV_X), "3");
    v = num(-1);
    EXPECT_EQ(error_of([&] { sv_set_x(&v); }), std::make_pair(5, 27));
    EXPECT_EQ(error_of([&] { sv_set_y(&v); }), std::make_pair(5, 27));
    // The refused -1 left the earlier value in place.
    EXPECT_EQ(text(SV_X), "3");
}

TEST_F(SpecVars, SetKeyKeepsThirtyOneCharactersAndNeedsADevice) {
    mval v = str("0123456789012345678901234567890123456789");
    sv_set_key(&v);
    EXPECT_EQ(text(SV_KEY), "0123456789012345678901234567890");
    v = num(42);
    sv_set_key(&v);
    EXPECT_EQ(text(SV_KEY), "42");
    devrec* saved = job_.curdevrec;
    job_.curdevrec = nullptr;
    EXPECT_EQ(error_of([&] { sv_set_key(&v); }), std::make_pair(5, 5));
    job_.curdevrec = saved;
}

TEST_F(SpecVars, SetEcodeChecksTheListAndStartsErrorProcessingWhenItWasEmpty) {
    // A list needs a comma at both ends and no empty entry between. ",X1," has its commas right
    // and still fails, so the entries themselves are checked too.
    for (const char* bad : {"M6", ",M6", ",X1,", ",,", ",", ",M6,,", "M6,"}) {
        mval v = str(bad);
        EXPECT_EQ(error_of([&] { sv_set_ecode(&v); }), std::make_pair(5, 21)) << bad;
    }
    EXPECT_EQ(ecode(), "");
    mval v = str(",M6,Z<UNDEF>,");
    // This error is not a refusal: the list is stored first, as the next check shows, and the
    // throw then starts error processing.
    EXPECT_EQ(error_of([&] { sv_set_ecode(&v); }), std::make_pair(6, 27));
    EXPECT_EQ(ecode(), ",M6,Z<UNDEF>,");
    ASSERT_NE(bottom_.errrec, nullptr);
    EXPECT_EQ(bottom_.errrec->flags & LE_TRAPPED, 0);   // the level had no entries before

    // Not empty before: replaced without an error, and the level's record,
    // which held entries, is marked as having trapped an error.
    v = str(",U13,");
    EXPECT_EQ(error_of([&] { sv_set_ecode(&v); }), std::make_pair(0, 0));
    EXPECT_EQ(ecode(), ",U13,");
    ASSERT_NE(bottom_.errrec, nullptr);
    EXPECT_NE(bottom_.errrec->flags & LE_TRAPPED, 0);
    ASSERT_NE(bottom_.errrec->entries, nullptr);
    EXPECT_EQ(std::string(bottom_.errrec->entries->text, bottom_.errrec->entries->len), "U13");
    EXPECT_EQ(bottom_.errrec->entries->next, nullptr);

    // The value may be $ECODE's own text.
    mval own;
    // The source may share storage with the list being replaced, so the setter must not lose the
    // old text before it has read the new value.
    ecode_get(&own);
    EXPECT_EQ(error_of([&] { sv_set_ecode(&own); }), std::make_pair(0, 0));
    EXPECT_EQ(ecode(), ",U13,");

    // Empty: both lists cleared, the level keeps its record.
    v = str("");
    sv_set_ecode(&v);
    EXPECT_EQ(ecode(), "");
    ASSERT_NE(bottom_.errrec, nullptr);
    EXPECT_EQ(bottom_.errrec->entries, nullptr);
}

TEST_F(SpecVars, SetZtrapClearsAndSavesEtrapAndSetEtrapRemovesZtrap) {
    mval v = str("W 1");
    sv_set_etrap(&v);
    EXPECT_TRUE(etrap_is_set());

    // A value beginning with "<" leaves $ETRAP.
    v = str("<X>");
    sv_set_ztrap(&v);
    EXPECT_TRUE(etrap_is_set());
    EXPECT_FALSE(lvl_saved_etrap());

    v = str("ERR^R");
    sv_set_ztrap(&v);
    EXPECT_FALSE(etrap_is_set());
    EXPECT_TRUE(lvl_saved_etrap());   // saved on the level, as NEW saves it
    EXPECT_EQ(text(SV_ZTRAP), "ERR^R");

    v = str("Q");
    sv_set_etrap(&v);
    EXPECT_EQ(text(SV_ZTRAP), "");
    EXPECT_EQ(text(SV_ETRAP), "Q");

    // $ETRAP reads as a copy: setting it again does not change a value read.
    mval read;
    sv_get(SV_ETRAP, &read);
    v = str("HALT");
    sv_set_etrap(&v);
    EXPECT_EQ(std::string(read.str, read.len), "Q");
}

TEST_F(SpecVars, SetZerrorKeepsEightyCharactersAndSetZnameEightOnAnXecuteLevel) {
    std::string longer(100, 'e');
    mval v;
    v.set_str(longer.data(), uint16_t(longer.size()), MF_STORE_DATA);
    sv_set_zerror(&v);
    EXPECT_EQ(ze(), std::string(80, 'e'));

    v = str("ABCDEFGHIJ");
    sv_set_zname(&v);
    EXPECT_EQ(text(SV_ZNAME), "ABCDEFGH");
    bottom_.state = FS_ROUTINE;
    // The same value was accepted just before; only the frame's state has changed, so the state
    // alone decides the refusal.
    EXPECT_EQ(error_of([&] { sv_set_zname(&v); }), std::make_pair(4, 8));
    bottom_.state = FS_XECUTE;
    bottom_.rtnname[0] = 0;
}

}  // namespace

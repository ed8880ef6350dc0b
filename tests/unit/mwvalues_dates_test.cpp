// The date gadget's values: VALUE, ZDATEFORMAT and ZMONTHS with their
// text forms and flags, the system's short-date order from the settings
// store or the locale, and the field widths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mwapi/values/date_values.h"
#include "platform/host_locale.h"
#include "platform/settings.h"

namespace zvk::mw {
namespace {

// Exercises the date, date-format and month-name values through their text forms, their flags and
// their pixel widths. A successful parse sets the changed flag beside the present flag, and a
// refused one leaves value and flags alone. The default field order comes from a picture text,
// taken from the settings or translated from the locale's format, and is remembered for the
// process. Tests that touch that remembered order therefore use a fixture which forgets it before
// and after. Widths depend on the field order, on the month names the format points to and on the
// last measuring.
TEST(MwDateValue, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        int day, month, year;
    };
    // The current year is 2026 throughout: two-digit years land in 20xx.
    const Case cases[] = {
        {"29/02/2000", true, 29, 2, 2000},
        {"29/02/1900", false, 0, 0, 0},  // no leap year
        {"29/02/2024", true, 29, 2, 2024},
        {"29/02/2023", false, 0, 0, 0},
        {"31/04/2000", false, 0, 0, 0},
        {"30/04/2000", true, 30, 4, 2000},
        {"31/12/9999", true, 31, 12, 9999},
        {"01/01/1000", true, 1, 1, 1000},
        {"5/3/96", true, 5, 3, 2096},
        {"5/3/00", true, 5, 3, 2000},
        {"01/13/1999", false, 0, 0, 0},
        {"00/01/1999", false, 0, 0, 0},
        {"32/01/1999", false, 0, 0, 0},
        {"01/00/1999", false, 0, 0, 0},
        {"01/01/999", false, 0, 0, 0},   // a three-character year
        {"01/01/0999", false, 0, 0, 0},  // in range as a piece, below 1000 as a year
        {"01/01/19999", false, 0, 0, 0},
        {"01/01/-1", false, 0, 0, 0},
        {"/01/1999", false, 0, 0, 0},
        {"01//1999", false, 0, 0, 0},
        {"01/01", false, 0, 0, 0},
        {"01/01/1999/", false, 0, 0, 0},
        {"01/01/1999/5", false, 0, 0, 0},
        {"a1/01/1999", false, 0, 0, 0},
        {" 1/01/1999", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"+1/+2/1999", true, 1, 2, 1999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MDateValue v;
        // The old value is a valid date that no row produces, and its changed flag is off, so both
        // a stray write and a missing flag would show.
        v.day = 7, v.month = 8, v.year = 1977;
        v.flags = kValuePresent;
        const status s = v.Parse(c.text, 2026);
        if (!c.ok) {
            EXPECT_EQ(s, status::bad_value);
            // A refused text changes nothing, flags included.
            EXPECT_EQ(v.Format(), "07/08/1977");
            EXPECT_EQ(v.flags, kValuePresent);
            continue;
        }
        // The date columns are compared after this point because a refused row holds zeros there.
        ASSERT_EQ(s, status::ok);
        EXPECT_EQ(v.day, c.day);
        EXPECT_EQ(v.month, c.month);
        EXPECT_EQ(v.year, c.year);
        EXPECT_EQ(v.flags, kValuePresent | kValueChanged);
    }
}

// The century is that of the year passed in, with no window around it: for 2150 the base is 2100,
// and 2100 + 96 is 2196. A date can so land far in the future, as 96 does when the current year is
// 2026.
TEST(MwDateValue, TwoDigitYearsTakeTheCurrentCentury) {
    MDateValue v;
    ASSERT_EQ(v.Parse("5/3/96", 1999), status::ok);
    EXPECT_EQ(v.year, 1996);
    ASSERT_EQ(v.Parse("5/3/96", 2150), status::ok);
    EXPECT_EQ(v.year, 2196);
    // 29 February of a two-digit year is checked in the full year.
    EXPECT_EQ(v.Parse("29/2/00", 1950), status::bad_value);  // 1900
    EXPECT_EQ(v.Parse("29/2/00", 2050), status::ok);         // 2000
}

TEST(MwDateValue, StartsAsTodayAndFormatsWithLeadingZeros) {
    MDateValue v;
    EXPECT_EQ(v.flags, kValuePresent | kValueChanged);
    // The start value follows the clock, so just its ranges can be checked. The day is compared
    // with the length of its own month, not with 31.
    EXPECT_GE(v.year, 2000);
    EXPECT_TRUE(v.month >= 1 && v.month <= 12);
    EXPECT_TRUE(v.day >= 1 && v.day <= v.DaysInMonth());
    v.day = 5, v.month = 3, v.year = 1996;
    EXPECT_EQ(v.Format(), "05/03/1996");
    v.day = 31, v.month = 12, v.year = 9999;
    EXPECT_EQ(v.Format(), "31/12/9999");
    // The length is the 10 characters of DD/MM/YYYY with nothing added for a terminator, unlike
    // the month names' length further down.
    EXPECT_EQ(int(v.Format().size()), MDateValue::kTextLength);
}

TEST(MwDateValue, MonthLengthsAndClamps) {
    struct Case {
        int month, year, days;
    };
    const Case cases[] = {{1, 2001, 31}, {2, 2001, 28}, {2, 2004, 29}, {2, 1900, 28}, {2, 2000, 29},
                          {4, 2001, 30}, {6, 2001, 30}, {9, 2001, 30}, {11, 2001, 30}, {12, 2001, 31}};
    for (const Case& c : cases) {
        MDateValue v;
        v.month = int16_t(c.month), v.year = int16_t(c.year);
        // The month length needs just the month and year set above; the day is still today's and
        // plays no part.
        EXPECT_EQ(v.DaysInMonth(), c.days) << c.month << "/" << c.year;
        EXPECT_EQ(v.ClampDay(0), 1);
        EXPECT_EQ(v.ClampDay(-5), 1);
        // The upper limit follows the month and the year: 31 becomes 28 in February 2001 and 29 in
        // February 2004. Month and year must therefore be set before a day is clamped.
        EXPECT_EQ(v.ClampDay(31), c.days);
        EXPECT_EQ(v.ClampDay(15), 15);
    }
    EXPECT_EQ(ClampYear(999), 1000);
    EXPECT_EQ(ClampYear(10000), 9999);
    EXPECT_EQ(ClampYear(1996), 1996);
    EXPECT_EQ(ClampMonth(0), 1);
    EXPECT_EQ(ClampMonth(-3), 1);
    EXPECT_EQ(ClampMonth(13), 12);
    EXPECT_EQ(ClampMonth(7), 7);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(1996));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2001));
}

// A format is exactly three bracketed places joined by hyphens. D is the day, M and O are the full
// and the short month, Y and A the four-digit and the two-digit year. A place may be empty, but a
// field may not come twice, and M with O or Y with A counts as twice. If all three places are
// empty, the day takes the first one.
TEST(MwDateFormatValue, ParseTable) {
    struct Case {
        const char* text;
        const char* reads;  // null: refused
        int day_at, month_at, year_at;
        int count;
    };
    const Case cases[] = {
        {"[D]-[M]-[Y]", "[D]-[M]-[Y]", 0, 1, 2, 3},
        {"[Y]-[O]-[D]", "[Y]-[O]-[D]", 2, 1, 0, 3},
        {"[M]-[D]-[A]", "[M]-[D]-[A]", 1, 0, 2, 3},
        {"[]-[D]-[]", "[]-[D]-[]", 1, -1, -1, 1},
        {"[]-[]-[]", "[D]-[]-[]", 0, -1, -1, 1},
        {"[O]-[]-[A]", "[O]-[]-[A]", -1, 0, 2, 2},
        {"[D]-[D]-[Y]", nullptr, 0, 0, 0, 0},
        {"[M]-[O]-[Y]", nullptr, 0, 0, 0, 0},
        {"[Y]-[A]-[D]", nullptr, 0, 0, 0, 0},
        {"[d]-[M]-[Y]", nullptr, 0, 0, 0, 0},
        {"[D]-[M]", nullptr, 0, 0, 0, 0},
        {"[D]-[M]-[Y]-[]", nullptr, 0, 0, 0, 0},
        {"[D]-[M]-[Y]-", nullptr, 0, 0, 0, 0},
        {"[D]-[M]-Y", nullptr, 0, 0, 0, 0},
        {"[D]-[MM]-[Y]", nullptr, 0, 0, 0, 0},
        {"[D]-[X]-[Y]", nullptr, 0, 0, 0, 0},
        {"[D] -[M]-[Y]", nullptr, 0, 0, 0, 0},
        {"", nullptr, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MDateFormatValue v;
        // The old order differs from the default a fresh value may hold, so a refusal that fell
        // back to the default would be noticed on most systems.
        ASSERT_EQ(v.Parse("[M]-[D]-[Y]"), status::ok);
        v.flags = kValuePresent;
        const status s = v.Parse(c.text);
        if (!c.reads) {
            EXPECT_EQ(s, status::bad_value);
            EXPECT_EQ(v.Format(), "[M]-[D]-[Y]");
            EXPECT_EQ(v.flags, kValuePresent);
            continue;
        }
        ASSERT_EQ(s, status::ok);
        EXPECT_EQ(v.Format(), c.reads);
        EXPECT_EQ(v.flags, kValuePresent | kValueChanged);
        // The count covers filled places: "[O]-[]-[A]" gives 2, although the year stays in the
        // third place.
        EXPECT_EQ(v.order.count, c.count);
        // Finds the place of a field in the stored order and gives -1 if it is absent. IndexOf
        // cannot serve here, since it answers 0 for an absent field.
        auto at = [&](int32_t f) {
            for (int i = 0; i < 3; ++i)
                if (v.order.order[std::size_t(i)] == f) return i;
            return -1;
        };
        EXPECT_EQ(at(kDateFieldDay), c.day_at);
        EXPECT_EQ(at(kDateFieldMonth), c.month_at);
        EXPECT_EQ(at(kDateFieldYear), c.year_at);
        // What is read back is accepted again.
        MDateFormatValue again;
        EXPECT_EQ(again.Parse(v.Format()), status::ok);
        // The order is compared as a whole, so the month and year forms have to survive the round
        // trip too.
        EXPECT_EQ(again.order, v.order);
    }
}

TEST(MwDateFormatValue, IndexOfAField) {
    MDateFormatValue v;
    ASSERT_EQ(v.Parse("[Y]-[]-[D]"), status::ok);
    EXPECT_EQ(v.IndexOf(kDateFieldYear), 0);
    EXPECT_EQ(v.IndexOf(kDateFieldDay), 2);
    // The answer is the same as for a field in the first place, so a caller that has to tell the
    // two apart must look at the order itself.
    EXPECT_EQ(v.IndexOf(kDateFieldMonth), 0);  // absent
}

// Fields are placed in the order in which their first letters appear, in either letter case, and
// the separators do not matter. Four month letters ask for the full name and four year letters for
// the four-digit year. Missing fields leave the last places empty, and a picture with no field
// letters gives the day alone.
TEST(MwDateOrder, FromShortDatePictures) {
    struct Case {
        const char* picture;
        MDateOrder order;
    };
    const int D = kDateFieldDay, M = kDateFieldMonth, Y = kDateFieldYear, N = kDateFieldNone;
    const Case cases[] = {
        // Two month letters, two day letters, four year letters.
        {"MM/dd/yyyy", {{M, D, Y}, kMonthAbbreviated, kYearFourDigits, 3}},
        {"dd mm yy", {{D, M, Y}, kMonthAbbreviated, kYearTwoDigits, 3}},
        {"d.MMMM.yyyy", {{D, M, Y}, kMonthFull, kYearFourDigits, 3}},
        {"yyyy-MM-dd", {{Y, M, D}, kMonthAbbreviated, kYearFourDigits, 3}},
        {"YY/MMMM/D", {{Y, M, D}, kMonthFull, kYearTwoDigits, 3}},
        {"dd/MM", {{D, M, N}, kMonthAbbreviated, kYearTwoDigits, 2}},
        {"MM/yyyy", {{M, Y, N}, kMonthAbbreviated, kYearFourDigits, 2}},
        {"", {{D, N, N}, kMonthAbbreviated, kYearTwoDigits, 1}},
        {"--", {{D, N, N}, kMonthAbbreviated, kYearTwoDigits, 1}},
        // Letters counted anywhere: five year letters are not four.
        {"yyyy/MM/dd y", {{Y, M, D}, kMonthAbbreviated, kYearTwoDigits, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // All parts of the order are compared at once. For "MM/yyyy" these are month, year, an
        // empty place, the short month, the four-digit year and a count of 2.
        EXPECT_EQ(ShortDateOrderFromPicture(c.picture), c.order);
    }
}

// Turns a strftime format into a picture. Flags such as the hyphen in "%-d" and the modifier in
// "%Ey" are dropped, "%F" and "%D" are spelled out, and a lone percent sign at the end gives
// nothing. Plain letters are dropped as well: the "y" of "day %d" would otherwise be counted as a
// year field when the picture is read.
TEST(MwDateOrder, PicturesFromLocaleFormats) {
    struct Case {
        const char* format;
        const char* picture;
    };
    const Case cases[] = {
        {"%m/%d/%y", "MM/dd/yy"},     {"%d.%m.%Y", "dd.MM.yyyy"}, {"%d/%m/%Y", "dd/MM/yyyy"},
        {"%Y-%m-%d", "yyyy-MM-dd"},   {"%F", "yyyy-MM-dd"},       {"%D", "MM/dd/yy"},
        {"%e %B %Y", "dd MMMM yyyy"}, {"%d %b %y", "dd MMM yy"},  {"%-d/%-m/%Y", "dd/MM/yyyy"},
        {"%Ey", "yy"},                {"day %d", " dd"},          {"%d%", "dd"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortDatePictureFromFormat(c.format), c.picture) << c.format;
}

// The system's order comes from the settings store when it holds
// "sShortDate", else from the user's time locale.
class MwSystemDateOrder : public ::testing::Test {
  protected:
    // Gives each test its own settings folder, named by process and test so that parallel runs do
    // not share one. The old LC_ALL is saved here because the tests may change it.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zvk-dates-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        settings_set_root(dir_.string());
        const char* lc = std::getenv("LC_ALL");
        // The text is copied because a later setenv may invalidate the pointer that getenv
        // returned.
        if (lc) saved_lc_all_ = lc;
        had_lc_all_ = lc != nullptr;
        // An order read by an earlier test in this process would otherwise still be in use.
        ForgetSystemDateOrder();
    }
    // Undoes the setup for the tests that follow. The variable must be restored before the locale
    // is reloaded, since the reload is what picks it up, and the remembered order is dropped last
    // so that the next reader starts from the restored state.
    void TearDown() override {
        settings_set_root("");
        std::filesystem::remove_all(dir_);
        // A variable that was unset has to be unset again, as an empty LC_ALL is not the same as
        // none in the environment.
        if (had_lc_all_) setenv("LC_ALL", saved_lc_all_.c_str(), 1);
        else unsetenv("LC_ALL");
        host_time_locale_reload();
        ForgetSystemDateOrder();
    }
    std::filesystem::path dir_;
    std::string saved_lc_all_;
    bool had_lc_all_ = false;
};

TEST_F(MwSystemDateOrder, TheSettingGivesTheDefaultOrder) {
    // The setting is written before anything asks for the order, because the first answer is kept.
    ASSERT_TRUE(settings_set_string(kShortDateKey, "sShortDate", "MM/dd/yyyy"));
    MMonthNamesValue months;
    MDateFormatValue v;
    // The format holds just the address of the names; they are declared first and so outlive it.
    v.months = &months;
    // Two month letters give the short month, O, and four year letters give Y.
    EXPECT_EQ(v.Format(), "[O]-[D]-[Y]");
    EXPECT_EQ(v.flags, kValuePresent | kValueChanged);
    // A SET and a KILL (back to the system's order).
    ASSERT_EQ(v.Parse("[Y]-[M]-[D]"), status::ok);
    v.flags = kValuePresent;
    v.ResetToSystem();
    EXPECT_EQ(v.Format(), "[O]-[D]-[Y]");
    EXPECT_EQ(v.flags, kValuePresent | kValueChanged);
    // Read once for the life of the process: a later change of the setting
    // is not seen.
    ASSERT_TRUE(settings_set_string(kShortDateKey, "sShortDate", "yyyy-MMMM-d"));
    v.ResetToSystem();
    EXPECT_EQ(v.Format(), "[O]-[D]-[Y]");
    // Dropping the remembered order makes the next reset read the setting again, now with four
    // month letters and so M.
    ForgetSystemDateOrder();
    v.ResetToSystem();
    EXPECT_EQ(v.Format(), "[Y]-[M]-[D]");
}

TEST_F(MwSystemDateOrder, WithoutTheSettingTheLocaleGivesIt) {
    // The C locale's date format is "%m/%d/%y".
    setenv("LC_ALL", "C", 1);
    // Changing the variable is not enough; the host's time locale is read again here.
    host_time_locale_reload();
    EXPECT_EQ(SystemShortDatePicture(), "MM/dd/yy");
    MDateFormatValue v;
    // The two year letters of the picture give A, the two-digit year.
    EXPECT_EQ(v.Format(), "[O]-[D]-[A]");
    // The setting, once there, is taken over the locale.
    ASSERT_TRUE(settings_set_string(kShortDateKey, "sShortDate", "dd.MM.yyyy"));
    ForgetSystemDateOrder();
    v.ResetToSystem();
    EXPECT_EQ(v.Format(), "[D]-[O]-[Y]");
}

TEST_F(MwSystemDateOrder, ALongSettingIsCut) {
    // Only the first 31 characters count: the year letters beyond are lost.
    ASSERT_TRUE(settings_set_string(kShortDateKey, "sShortDate", std::string(29, ' ') + "d M yyyy"));
    EXPECT_EQ(SystemShortDatePicture(), std::string(29, ' ') + "d ");
    // The day letter is character 30 and the space after it 31, so the month letter at 32 is lost
    // too and the day is the one field left.
    EXPECT_EQ(SystemDateOrder().count, 1);
}

// A month list needs exactly twelve names, that is eleven separators; the names themselves may be
// empty. Parsing marks the names as given by the program, and a reset brings the English ones back
// and clears that mark.
TEST(MwMonthNames, ParseFormatAndReset) {
    MMonthNamesValue v;
    EXPECT_EQ(v.Format(), "January#February#March#April#May#June#July#August#September#October#November#December");
    // The names have 74 letters together; eleven separators and one extra place make the other 12.
    EXPECT_EQ(v.Length(), 74 + 12);
    EXPECT_FALSE(v.FromM());
    EXPECT_EQ(v.flags, kValuePresent | kValueChanged);
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"Jan#Feb#Mar#Apr#Mai#Jun#Jul#Aug#Sep#Okt#Nov#Dez", true},
        {"###########", true},  // twelve empty names
        {"a#b#c#d#e#f#g#h#i#j#k", false},
        {"a#b#c#d#e#f#g#h#i#j#k#l#m", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MMonthNamesValue m;
        ASSERT_EQ(m.Parse("1#2#3#4#5#6#7#8#9#10#11#12"), status::ok);
        m.flags = kValuePresent;
        const status s = m.Parse(c.text);
        if (!c.ok) {
            EXPECT_EQ(s, status::bad_value);
            EXPECT_EQ(m.Format(), "1#2#3#4#5#6#7#8#9#10#11#12");
            EXPECT_EQ(m.flags, kValuePresent);
            continue;
        }
        ASSERT_EQ(s, status::ok);
        EXPECT_EQ(m.Format(), c.text);
        EXPECT_TRUE(m.FromM());
        EXPECT_EQ(m.flags, kValuePresent | kValueChanged);
        // For the row of twelve empty names this is 11 + 1, or 12.
        EXPECT_EQ(m.Length(), int(std::string(c.text).size()) + 1);
    }
    ASSERT_EQ(v.Parse("Jan#Feb#Mar#Apr#Mai#Jun#Jul#Aug#Sep#Okt#Nov#Dez"), status::ok);
    EXPECT_EQ(v.GetName(0), "Jan");
    EXPECT_EQ(v.GetName(11), "Dez");
    // Month indexes run from 0 to 11, and outside that range the name is empty instead of an
    // error.
    EXPECT_EQ(v.GetName(12), "");
    EXPECT_EQ(v.GetName(-1), "");
    v.flags = kValuePresent;
    v.Reset();
    EXPECT_EQ(v.GetName(8), "September");
    EXPECT_FALSE(v.FromM());
    // A reset counts as a change, just as a parse does.
    EXPECT_EQ(v.flags, kValuePresent | kValueChanged);
}

TEST(MwDateWidths, MeasuredInTheGadgetsFont) {
    // A font of 7 pixels a character, digits 6.
    MDateFont font;
    // Deliberately not the 7 that the measuring function returns, so a mix-up of the two would
    // show.
    font.char_width = 9;
    font.text_width = [](std::string_view s) {
        int w = 0;
        for (char c : s) w += c >= '0' && c <= '9' ? 6 : 7;
        return w;
    };
    MMonthNamesValue months;
    MDateFormatValue v;
    v.months = &months;
    ASSERT_EQ(v.Parse("[D]-[M]-[Y]"), status::ok);
    // Fills in the widths of the format and, through its pointer, the widest names of the month
    // list.
    v.Measure(font);
    EXPECT_EQ(v.char_width, 9);
    EXPECT_EQ(v.digit_width, 6);
    EXPECT_EQ(months.widest_name, 9 * 7);          // September
    EXPECT_EQ(months.widest_abbreviation, 3 * 7);  // three letters
    EXPECT_EQ(v.MonthWidth(), 63);
    EXPECT_EQ(v.YearWidth(), 24);
    // Two day digits take 12, "September" 63 and four year digits 24, together 99; nothing is
    // added for separators.
    EXPECT_EQ(v.TotalWidth(), 12 + 63 + 24);
    // Another order needs no new measuring, since the widths are worked out from the stored digit
    // and name widths.
    ASSERT_EQ(v.Parse("[A]-[]-[O]"), status::ok);
    EXPECT_EQ(v.MonthWidth(), 21);
    EXPECT_EQ(v.YearWidth(), 12);
    // The two-digit year takes 12 and the short month 21; the absent day adds nothing.
    EXPECT_EQ(v.TotalWidth(), 12 + 21);
    // Shorter names than three letters measure whole.
    ASSERT_EQ(months.Parse("J#F#M#A#M#J#J#A#S#O#N#De"), status::ok);
    // New names have no widths until they are measured, so this must come before the widths are
    // read.
    v.Measure(font);
    // The widest is "De" with two letters of 7 pixels, both as a full name and as an abbreviation.
    EXPECT_EQ(months.widest_abbreviation, 14);
    EXPECT_EQ(months.widest_name, 14);
    EXPECT_EQ(v.TotalWidth(), 12 + 14);
}

}  // namespace
}  // namespace zvk::mw

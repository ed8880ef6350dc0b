// The values of the date gadget: the date it shows (VALUE, "dd/mm/yyyy"),
// the order and looks of its three fields (ZDATEFORMAT, "[D]-[M]-[Y]"),
// and the month names it shows (ZMONTHS, twelve names joined by "#"),
// each with the present and changed flags of every attribute value; the
// system's short-date order that ZDATEFORMAT starts from; and the widths
// the gadget lays its fields out by, measured in its font.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mwapi/values/scalars.h"
#include "mwapi/values/status.h"

namespace zvk::mw {

// Divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);
// The year held to 1000..9999, the month to 1..12.
int ClampYear(int year);
int ClampMonth(int month);

// What the widths are measured with: the font's character width and the
// width of a text in the font (pixels).
struct MDateFont {
    int char_width = 0;
    std::function<int(std::string_view)> text_width;
};

// VALUE: day, month and year; made as today's local date, present and
// changed.
struct MDateValue {
    static constexpr int kTextLength = 10;
    uint8_t flags = 0;  // kValuePresent, kValueChanged
    int16_t day = 1;
    int16_t month = 1;
    int16_t year = 2000;

    MDateValue() { SetToday(); }
    void SetToday();
    // "day/month/year", each piece a number; the year piece has 2 or 4
    // characters, and 2 characters take the century of `current_year`.
    // The day must exist in that month (29 February only in leap years)
    // and the year end up within 1000..9999; a refused text leaves the
    // value unchanged.  The first form takes the current year from today.
    status Parse(std::string_view text);
    status Parse(std::string_view text, int current_year);
    // "%02d/%02d/%4d".
    std::string Format() const;
    // Days of the value's month in its year.
    int DaysInMonth() const;
    // A day held to the value's month: 1 below 1, else at most its days.
    int ClampDay(int day) const;
    bool Present() const { return (flags & kValuePresent) != 0; }
};

// ZMONTHS: twelve names, the built-in English ones until M gives others.
// The widest full name and the widest first three letters in the
// gadget's font are kept by Measure.
struct MMonthNamesValue {
    uint8_t flags = 0;
    int32_t widest_name = 0;
    int32_t widest_abbreviation = 0;

    MMonthNamesValue() { Reset(); }
    // Back to the built-in names, present and changed.
    void Reset();
    // Exactly eleven "#": the twelve pieces are the names (empty ones
    // allowed).  Anything else is refused and leaves the names as they were.
    status Parse(std::string_view text);
    // The names joined by "#".
    std::string Format() const;
    // The room Format needs: the names' lengths plus 12.
    int Length() const;
    // The name of a month index (0 January .. 11 December); empty outside.
    std::string_view GetName(int index) const;
    // Whether the names are M's own rather than the built-in ones.
    bool FromM() const { return from_m_; }
    void Measure(const MDateFont& font);

  private:
    std::array<std::string, 12> names_;
    bool from_m_ = false;
};

// The field codes of ZDATEFORMAT's positions.
enum : int32_t { kDateFieldDay = 0, kDateFieldMonth = 2, kDateFieldYear = 4, kDateFieldNone = 99 };
enum : int32_t { kMonthFull = 0, kMonthAbbreviated = 1 };
enum : int32_t { kYearFourDigits = 0, kYearTwoDigits = 1 };

// The order of the three positions, the looks of month and year and the
// number of positions that hold a field.
struct MDateOrder {
    std::array<int32_t, 3> order{kDateFieldDay, kDateFieldNone, kDateFieldNone};
    int32_t month_style = kMonthFull;
    int32_t year_style = kYearFourDigits;
    int32_t count = 1;
    bool operator==(const MDateOrder&) const = default;
};

// The order a short-date picture gives ("dd/MM/yyyy", "M/d/yy" ...): each
// field where its first letter (d, m or y in either case) stands; the
// month abbreviated unless there are exactly four month letters, the year
// two digits unless there are exactly four year letters; positions no
// field reaches stay empty; with no field at all the day stands alone.
MDateOrder ShortDateOrderFromPicture(std::string_view picture);
// The short-date picture of a C library date format (nl_langinfo's
// D_FMT, "%d.%m.%Y"): %d and %e a day, %m a month, %b and %h an
// abbreviated and %B a full month name, %y and %Y the year, %D and %F
// their fields; other conversions and letters are left out.
std::string ShortDatePictureFromFormat(std::string_view format);
// The system's short-date picture: the value "sShortDate" of the settings
// key kShortDateKey when it is set, else the user's time locale's date
// format, else "dd mm yy".  At most 31 characters are taken.
inline constexpr std::string_view kShortDateKey = "HKEY_CURRENT_USER\\Control Panel\\International";
std::string SystemShortDatePicture();
// The system's order, read once and kept for the life of the process.
const MDateOrder& SystemDateOrder();
// Makes the next SystemDateOrder read the system again (tests).
void ForgetSystemDateOrder();

// ZDATEFORMAT: the order of day, month and year with their looks; the
// widths of a digit and a character of the gadget's font; the gadget's
// ZMONTHS, whose name widths size the month field.
struct MDateFormatValue {
    static constexpr int kTextLength = 11;
    uint8_t flags = 0;
    MDateOrder order;
    int32_t digit_width = 0;
    int32_t char_width = 0;
    MMonthNamesValue* months = nullptr;  // not owned

    MDateFormatValue() { ResetToSystem(); }
    // The system's short-date order, present and changed.
    void ResetToSystem();
    // Three pieces separated by "-", each "[]" (no field) or "[" a letter
    // "]": D day, M month by name, O month abbreviated, Y four-digit and A
    // two-digit year; upper case only, a field at most once; three empty
    // positions put the day first.  A refused text leaves the value as it
    // was.
    status Parse(std::string_view text);
    std::string Format() const;
    // The position of a field code; 0 when it has none.
    int IndexOf(int32_t field) const;
    // Measures the digit "2", takes the character width and measures the
    // month names.
    void Measure(const MDateFont& font);
    int YearWidth() const;
    int MonthWidth() const;
    // Two digits for the day, the month's width and the year's, over the
    // positions that hold a field.
    int TotalWidth() const;
};

}  // namespace zvk::mw

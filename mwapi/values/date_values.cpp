// The date gadget's values, the system's short-date order and the field
// widths.
#include "mwapi/values/date_values.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "mwapi/values/text.h"
#include "platform/host_locale.h"
#include "platform/settings.h"

namespace zvk::mw {

namespace {

// Reads and writes the text of a date, of twelve month names and of a field order, and adds up
// pixel widths for the fields. The three parsers work on locals and write the object only after
// the last check, then mark it present and changed. A new field order is copied from one order
// cached for the process, worked out on first use from a settings value, the locale's date format
// or a fixed picture. The widths stay 0 until Measure runs, and neither new names nor a new order
// measures again, so Measure must follow such a change.
constexpr std::string_view kBuiltInMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
// Indexed by month minus one. The 28 for February is not read, because days_in answers month 2
// before it reaches the table.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The tm counts months from 0 and years from 1900, so callers add 1 and 1900. localtime_r fills
// the local tm instead of a buffer shared with other callers.
tm local_today() {
    const std::time_t now = std::time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    return t;
}

// A month outside 1..12 gives 31 instead of reading past the table. The value's fields are public,
// so such a month can arrive here.
int days_in(int month, int year) {
    if (month == 2) return IsLeapYear(year) ? 29 : 28;
    return month >= 1 && month <= 12 ? kMonthDays[month - 1] : 31;
}

// Handed out by reference so that SystemDateOrder can fill, and ForgetSystemDateOrder empty, the
// same optional.
std::optional<MDateOrder>& cached_order() {
    static std::optional<MDateOrder> order;
    return order;
}

}  // namespace

// 2024 and 2000 are leap years; 1900 is not, since 100 divides it and 400 does not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int ClampYear(int year) { return std::clamp(year, 1000, 9999); }
int ClampMonth(int month) { return std::clamp(month, 1, 12); }

// ---- VALUE ---------------------------------------------------------------------------------

void MDateValue::SetToday() {
    const tm t = local_today();
    day = int16_t(t.tm_mday);
    month = int16_t(t.tm_mon + 1);
    year = int16_t(t.tm_year + 1900);
    flags = kValuePresent | kValueChanged;
}

status MDateValue::Parse(std::string_view text) { return Parse(text, local_today().tm_year + 1900); }

status MDateValue::Parse(std::string_view text, int current_year) {
    std::string_view pieces[3];
    int n = 0;
    // The end is tested after a piece is stored, so the last piece is kept too. A fourth piece is
    // refused before it could be written past the array.
    for (PieceIter it(text, '/');; it.next()) {
        if (n == 3) return status::bad_value;
        pieces[n++] = it.piece();
        if (!it.more()) break;
    }
    if (n != 3 || (pieces[2].size() != 2 && pieces[2].size() != 4)) return status::bad_value;
    int16_t d = 0, m = 0, y = 0;
    if (!parse_short(pieces[0], d) || !parse_short(pieces[1], m) || !parse_short(pieces[2], y))
        return status::bad_value;
    if (d < 1 || d > 31 || m < 1 || m > 12 || y < 0 || y > 9999) return status::bad_value;
    int full_year = y;
    // Integer division drops the last two digits: with current_year 2024, "31" becomes 2000 + 31 =
    // 2031. The current century is always taken, even when the date then lies far ahead.
    if (pieces[2].size() == 2) full_year += current_year / 100 * 100;
    // The month length can be checked only now, because February depends on the full year: in this
    // century "29/02/24" passes and "29/02/23" does not. A four-character "0024" gets no century
    // and fails the lower bound.
    if (d > days_in(m, full_year) || full_year < 1000 || full_year > 9999) return status::bad_value;
    day = d;
    month = m;
    year = int16_t(full_year);
    flags = kValuePresent | kValueChanged;
    return status::ok;
}

std::string MDateValue::Format() const {
    char buf[32];
    // Day 5, month 3, year 2024 gives "05/03/2024". Three int16_t values with their signs and two
    // slashes need at most 20 characters, so the buffer holds them.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%4d", int(day), int(month), int(year));
    return buf;
}

int MDateValue::DaysInMonth() const { return days_in(month, year); }

// For February 2023, 31 becomes 28 and -4 becomes 1. Only the returned number is held to the
// month; the stored day is untouched.
int MDateValue::ClampDay(int d) const {
    if (d <= 0) return 1;
    return std::min(d, DaysInMonth());
}

// ---- ZMONTHS -------------------------------------------------------------------------------

void MMonthNamesValue::Reset() {
    for (int i = 0; i < 12; ++i) names_[std::size_t(i)] = kBuiltInMonths[i];
    from_m_ = false;
    flags = kValuePresent | kValueChanged;
}

status MMonthNamesValue::Parse(std::string_view text) {
    // Eleven separators make exactly twelve pieces, which is what keeps names[i++] below inside
    // the array.
    if (std::count(text.begin(), text.end(), '#') != 11) return status::bad_value;
    std::array<std::string, 12> names;
    std::size_t i = 0;
    for (PieceIter it(text, '#');; it.next()) {
        names[i++] = std::string(it.piece());
        if (!it.more()) break;
    }
    names_ = std::move(names);
    from_m_ = true;
    flags = kValuePresent | kValueChanged;
    return status::ok;
}

std::string MMonthNamesValue::Format() const {
    std::string out;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (i) out += '#';
        out += names_[i];
    }
    return out;
}

// One more than Format writes, since that joins with eleven "#". The built-in names have 74
// letters, so Format gives 85 characters and this gives 86.
int MMonthNamesValue::Length() const {
    int n = 12;
    for (const std::string& s : names_) n += int(s.size());
    return n;
}

std::string_view MMonthNamesValue::GetName(int index) const {
    return index >= 0 && index < 12 ? std::string_view(names_[std::size_t(index)]) : std::string_view();
}

void MMonthNamesValue::Measure(const MDateFont& font) {
    // Cleared first, so a font without a measuring function leaves both widths 0 and not those of
    // an earlier font.
    widest_name = widest_abbreviation = 0;
    if (!font.text_width) return;
    for (const std::string& s : names_) {
        widest_name = std::max(widest_name, int32_t(font.text_width(s)));
        widest_abbreviation =
            std::max(widest_abbreviation, int32_t(font.text_width(std::string_view(s).substr(0, 3))));
    }
}

// ---- the system's short-date order ------------------------------------------------------------

MDateOrder ShortDateOrderFromPicture(std::string_view picture) {
    MDateOrder o;
    o.order = {kDateFieldNone, kDateFieldNone, kDateFieldNone};
    int found = 0, month_letters = 0, year_letters = 0;
    bool day = false, month = false, year = false;
    // Gives a field the next free position the first time its letter turns up. Later letters of
    // the same field change nothing, so found cannot pass 3.
    auto add = [&](bool& seen, int32_t code) {
        if (seen) return;
        seen = true;
        o.order[std::size_t(found++)] = code;
    };
    for (char c : picture) {
        if (c == 'd' || c == 'D') add(day, kDateFieldDay);
        if (c == 'm' || c == 'M') {
            add(month, kDateFieldMonth);
            ++month_letters;
        }
        if (c == 'y' || c == 'Y') {
            add(year, kDateFieldYear);
            ++year_letters;
        }
    }
    // "d. MMMM yy" gives day, month, year with the full month and a two-digit year. The letters
    // are counted over the whole picture, not per run.
    o.month_style = month_letters == 4 ? kMonthFull : kMonthAbbreviated;
    o.year_style = year_letters == 4 ? kYearFourDigits : kYearTwoDigits;
    o.count = found;
    if (found == 0) {
        o.order[0] = kDateFieldDay;
        o.count = 1;
    }
    return o;
}

std::string ShortDatePictureFromFormat(std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            // Separators stay; letters of the format's own text would be
            // taken for fields.
            if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) out += c;
            continue;
        }
        // A lone "%" at the end has no conversion and is dropped.
        if (++i >= format.size()) break;
        char k = format[i];
        // Flags and widths of the GNU forms ("%-d", "%02m", "%Ey").
        while ((k == '-' || k == '_' || k == '0' || k == '^' || k == '#' || k == 'E' || k == 'O' ||
                (k >= '1' && k <= '9')) &&
               i + 1 < format.size())
            k = format[++i];
        switch (k) {
        case 'd':
        case 'e': out += "dd"; break;
        // Two letters keep the month's place, but ShortDateOrderFromPicture shows it abbreviated,
        // since only four month letters select the full name.
        case 'm': out += "MM"; break;
        case 'b':
        case 'h': out += "MMM"; break;
        case 'B': out += "MMMM"; break;
        case 'y': out += "yy"; break;
        case 'Y':
        case 'G': out += "yyyy"; break;
        case 'D': out += "MM/dd/yy"; break;
        case 'F': out += "yyyy-MM-dd"; break;
        case '%': out += '%'; break;
        default: break;
        }
    }
    return out;
}

std::string SystemShortDatePicture() {
    std::string picture;
    // A stored value is used without the fallbacks below. "dd mm yy" stands in only when the
    // locale gives no format or one that leaves an empty picture.
    if (!settings_get_string(kShortDateKey, "sShortDate", picture)) {
        const char* format = host_time_format(time_format_item::date);
        picture = format && *format ? ShortDatePictureFromFormat(format) : std::string();
        if (picture.empty()) picture = "dd mm yy";
    }
    if (picture.size() > 31) picture.resize(31);
    return picture;
}

// The reference points into the cache, so it must not be kept across ForgetSystemDateOrder.
// ResetToSystem copies the order for that reason.
const MDateOrder& SystemDateOrder() {
    std::optional<MDateOrder>& cached = cached_order();
    if (!cached) cached = ShortDateOrderFromPicture(SystemShortDatePicture());
    return *cached;
}

void ForgetSystemDateOrder() { cached_order().reset(); }

// ---- ZDATEFORMAT ---------------------------------------------------------------------------

void MDateFormatValue::ResetToSystem() {
    order = SystemDateOrder();
    flags = kValuePresent | kValueChanged;
}

status MDateFormatValue::Parse(std::string_view text) {
    MDateOrder o;
    o.count = 0;
    bool day = false, month = false, year = false;
    std::size_t at = 0;
    for (PieceIter it(text, '-');; it.next()) {
        // Refuses a fourth piece before order[at++] could write past the three positions; too few
        // pieces are caught after the loop.
        if (at == 3) return status::bad_value;
        const std::string_view p = it.piece();
        int32_t code = kDateFieldNone;
        if (p == "[]") {
            code = kDateFieldNone;
        } else if (p.size() == 3 && p[0] == '[' && p[2] == ']') {
            bool* seen = nullptr;
            switch (p[1]) {
            case 'D': code = kDateFieldDay, seen = &day; break;
            case 'M': code = kDateFieldMonth, seen = &month, o.month_style = kMonthFull; break;
            case 'O': code = kDateFieldMonth, seen = &month, o.month_style = kMonthAbbreviated; break;
            case 'Y': code = kDateFieldYear, seen = &year, o.year_style = kYearFourDigits; break;
            case 'A': code = kDateFieldYear, seen = &year, o.year_style = kYearTwoDigits; break;
            default: return status::bad_value;
            }
            // M and O share one flag, as do Y and A, so "[M]-[O]-[D]" is refused as two months.
            if (*seen) return status::bad_value;
            *seen = true;
            ++o.count;
        } else {
            return status::bad_value;
        }
        o.order[at++] = code;
        if (!it.more()) break;
    }
    if (at != 3) return status::bad_value;
    // "[]-[]-[]" is accepted and becomes "[D]-[]-[]", so a parsed order holds at least one field.
    if (o.count == 0) {
        o.order[0] = kDateFieldDay;
        o.count = 1;
    }
    order = o;
    flags = kValuePresent | kValueChanged;
    return status::ok;
}

std::string MDateFormatValue::Format() const {
    std::string out;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i) out += '-';
        out += '[';
        // An empty position matches no case and comes out as "[]", so gaps survive a round trip
        // through Parse.
        switch (order.order[i]) {
        case kDateFieldDay: out += 'D'; break;
        case kDateFieldMonth: out += order.month_style == kMonthAbbreviated ? 'O' : 'M'; break;
        case kDateFieldYear: out += order.year_style == kYearTwoDigits ? 'A' : 'Y'; break;
        default: break;
        }
        out += ']';
    }
    return out;
}

// The 0 for a missing field looks the same as the first position; a caller that must tell them
// apart has to check order.order[0] as well.
int MDateFormatValue::IndexOf(int32_t field) const {
    for (int i = 0; i < 3; ++i)
        if (order.order[std::size_t(i)] == field) return i;
    return 0;
}

void MDateFormatValue::Measure(const MDateFont& font) {
    char_width = font.char_width;
    // One digit stands for all of them: day and year widths are multiples of it.
    digit_width = font.text_width ? font.text_width("2") : 0;
    if (months) months->Measure(font);
}

int MDateFormatValue::YearWidth() const { return (order.year_style == kYearTwoDigits ? 2 : 4) * digit_width; }

int MDateFormatValue::MonthWidth() const {
    if (!months) return 0;
    return order.month_style == kMonthAbbreviated ? months->widest_abbreviation : months->widest_name;
}

// With digits 7 wide and a widest abbreviation of 24, "[D]-[O]-[Y]" takes 14 + 24 + 28 = 66.
// Nothing is added for separators.
int MDateFormatValue::TotalWidth() const {
    int total = 0;
    for (int32_t f : order.order) {
        if (f == kDateFieldDay) total += 2 * digit_width;
        if (f == kDateFieldMonth) total += MonthWidth();
        if (f == kDateFieldYear) total += YearWidth();
    }
    return total;
}

}  // namespace zvk::mw

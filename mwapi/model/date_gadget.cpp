// The date gadget's attributes and what its fields do.
#include "mwapi/model/date_gadget.h"

#include <algorithm>
#include <cctype>

#include "mwapi/model/event_guard.h"
#include "mwapi/model/keywords.h"

namespace zvk::mw {

namespace {

constexpr auto A = SetRule::Any;

const std::vector<MAttrRule>& date_rules() {
    static const std::vector<MAttrRule> rules =
        GadgetRules(true, {
                              {kw::VALUE, AttrForm::Text, nullptr, A, KillRule::None, DataRule::One},
                              {kw::ZDATEFORMAT, AttrForm::Text, nullptr, A, KillRule::None, DataRule::One},
                              {kw::ZMONTHS, AttrForm::Text, nullptr, A, KillRule::None, DataRule::One},
                          });
    return rules;
}

constexpr int kDateEvents[] = {kw::CHANGE, kw::FOCUS, kw::HELP, kw::SELECT, kw::UNFOCUS};

}  // namespace

MeZDate::MeZDate(MElementRef self, MElementRef parent)
    : MeTitledGadget(self, parent, date_rules(), etype::ZDATE, kDateEvents, int(std::size(kDateEvents))) {
    format_.months = &months_;
    // Today, the system's order and the built-in names, shown at the
    // first apply.
    table_.Store(kw::VALUE, date_.Format());
    table_.Store(kw::ZDATEFORMAT, format_.Format());
    table_.Store(kw::ZMONTHS, months_.Format());
    ShowAll();
}

MeZDate::~MeZDate() { presentation_.reset(); }

std::unique_ptr<MEntity> MakeZDateEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeZDate>(self, parent);
}

bool MeZDate::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::VALUE:
        *ok = date_.Parse(text) == status::ok;
        if (*ok) table_.Store(id, date_.Format());
        return true;
    case kw::ZDATEFORMAT:
        *ok = format_.Parse(text) == status::ok;
        if (*ok) table_.Store(id, format_.Format());
        return true;
    case kw::ZMONTHS:
        *ok = months_.Parse(text) == status::ok;
        if (*ok) table_.Store(id, months_.Format());
        return true;
    default: return MeTitledGadget::SpecialSet(id, text, ok);
    }
}

bool MeZDate::SpecialGet(int id, std::string& out) {
    switch (id) {
    case kw::VALUE: out += date_.Format(); return true;
    case kw::ZDATEFORMAT: out += format_.Format(); return true;
    case kw::ZMONTHS: out += months_.Format(); return true;
    default: return MeTitledGadget::SpecialGet(id, out);
    }
}

bool MeZDate::SpecialKill(int id) {
    switch (id) {
    case kw::VALUE:
        date_.SetToday();
        table_.Store(id, date_.Format());
        return true;
    case kw::ZDATEFORMAT:
        format_.ResetToSystem();
        table_.Store(id, format_.Format());
        return true;
    case kw::ZMONTHS:
        months_.Reset();
        table_.Store(id, months_.Format());
        return true;
    default: return MeTitledGadget::SpecialKill(id);
    }
}

int MeZDate::FieldOfCode(int32_t code) {
    switch (code) {
    case kDateFieldDay: return kDay;
    case kDateFieldMonth: return kMonth;
    case kDateFieldYear: return kYear;
    default: return -1;
    }
}

// ---- the fields ----------------------------------------------------------------------------

std::string MeZDate::Shown(int field) const {
    switch (field) {
    case kDay: return std::to_string(date_.day);
    case kMonth: {
        std::string name(months_.GetName(date_.month - 1));
        if (format_.order.month_style == kMonthAbbreviated && name.size() > 3) name.resize(3);
        return name;
    }
    case kYear: {
        std::string year = std::to_string(date_.year);
        if (format_.order.year_style == kYearTwoDigits && year.size() > 2) year.erase(0, year.size() - 2);
        return year;
    }
    default: return {};
    }
}

void MeZDate::ShowAll() {
    for (int f = kDay; f <= kYear; ++f) Show(f);
}

int MeZDate::FieldNumber(int field) const {
    const std::string& t = texts[std::size_t(field)];
    int n = 0;
    for (std::size_t i = 0; i < t.size() && i < 4 && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
        n = n * 10 + (t[i] - '0');
    return n;
}

int MeZDate::TypedYear() const {
    const int y = FieldNumber(kYear);
    // A short year falls in the stored year's century; three or four
    // digits typed into the two-digit look are the whole year.
    if (format_.order.year_style == kYearTwoDigits && y < 100) return date_.year / 100 * 100 + y;
    return y;
}

void MeZDate::KeepDate() {
    MAttrValue& v = table_.Value(kw::VALUE);
    v.present = true;
    v.text = date_.Format();
}

void MeZDate::OnUserEdit() {
    if (!EventFiringFlag()) return;
    MAttrValue& changed = table_.Value(kw::CHANGED);
    changed.present = true;
    changed.text.assign(1, '1');
}

int MeZDate::Step(int field, bool up, int count) {
    if (!table_.Truth(kw::CANCHANGE)) return 0;
    switch (field) {
    case kDay: return StepDay(up, count);
    case kMonth: return StepMonth(up);
    case kYear: return StepYear(up, count);
    default: return 0;
    }
}

int MeZDate::StepDay(bool up, int count) {
    int fired = 0;
    int d = FieldNumber(kDay) + (up ? count : -count);
    if (d <= 0) {
        fired += StepMonth(false);
        d = date_.DaysInMonth();
    } else if (d > date_.DaysInMonth()) {
        fired += StepMonth(true);
        d = 1;
    }
    if (d != date_.day) {
        date_.day = int16_t(date_.ClampDay(d));
        KeepDate();
        ++fired;
    }
    Show(kDay);
    return fired;
}

int MeZDate::StepMonth(bool up) {
    int fired = 0;
    int m = date_.month + (up ? 1 : -1);
    if (m == 13) {
        fired += StepYear(true, 1);
        m = 1;
    } else if (m == 0) {
        fired += StepYear(false, 1);
        m = 12;
    }
    if (m != date_.month) {
        date_.month = int16_t(ClampMonth(m));
        KeepDate();
        ++fired;
        Commit(kDay);
    }
    Show(kMonth);
    return fired;
}

int MeZDate::StepYear(bool up, int count) {
    int fired = 0;
    int y = TypedYear() + (up ? count : -count);
    if (y != date_.year) {
        date_.year = int16_t(ClampYear(y));
        KeepDate();
        ++fired;
        Commit(kDay);
    }
    Show(kYear);
    return fired;
}

void MeZDate::Commit(int field) {
    switch (field) {
    case kDay:
        date_.day = int16_t(date_.ClampDay(FieldNumber(kDay)));
        KeepDate();
        Show(kDay);
        break;
    case kMonth: {
        const int m = ClampMonth(date_.month);
        if (m != date_.month) {
            date_.month = int16_t(m);
            KeepDate();
        }
        Show(kMonth);
        break;
    }
    case kYear: {
        date_.year = int16_t(ClampYear(TypedYear()));
        KeepDate();
        Commit(kDay);
        Show(kYear);
        break;
    }
    default: break;
    }
}

}  // namespace zvk::mw

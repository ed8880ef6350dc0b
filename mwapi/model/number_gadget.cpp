// The number gadget's attributes, steps and clamping.
#include "mwapi/model/number_gadget.h"

#include <cmath>
#include <cstdlib>

#include "mwapi/model/keywords.h"
#include "mwapi/model/update_walk.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

// Keeps each number in two forms: parsed fields that the arithmetic uses, and formatted text in
// the attribute table that readers see. Setting or killing an attribute updates both, and input
// that does not parse touches neither. The range is not enforced when a value is set; that waits
// for TakeValueChange, which needs the change marks left on VALUE and SCROLLRANGE. Numbers that
// come from the user take the other path, through TakeUserValue, and leave no mark on VALUE.
constexpr auto A = SetRule::Any;

const std::vector<MAttrRule>& znum_rules() {
    // SCROLLBY has no default text because TakeStepDefault fills it in later. The defaults of the
    // other two are repeated as numbers in SpecialKill and in the member initializers, so the
    // places must agree.
    static const std::vector<MAttrRule> rules = GadgetRules(
        true,
        {kw::ACTIVE, kw::BCOLOR, kw::CANCEL, kw::CANCHANGE, kw::CHANGED, kw::EVENT, kw::FCOLOR, kw::FFACE, kw::FSIZE,
         kw::FSTYLE, kw::ID, kw::NEXTG, kw::POS, kw::PTYPE, kw::SITE, kw::SIZE, kw::TBCOLOR, kw::TFCOLOR,
         kw::TFFACE, kw::TFSIZE, kw::TFSTYLE, kw::TITLE, kw::TPOS, kw::TYPE, kw::UNITS, kw::VISIBLE, kw::YATTRS,
         kw::ZBLDMODE, kw::ZMESSAGE, kw::ZTOOLTIP},
        {
            {kw::SCROLLBY, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::One},
            {kw::SCROLLRANGE, AttrForm::Text, "0,100", A, KillRule::Default, DataRule::One},
            {kw::VALUE, AttrForm::Text, "0", A, KillRule::Default, DataRule::One},
        });
    return rules;
}

constexpr int kZNumEvents[] = {kw::CHANGE, kw::FOCUS, kw::HELP, kw::SELECT, kw::UNFOCUS};

}  // namespace

// Measures the numeric prefix by hand and converts only that: "-12.5kg" gives -12.5 and "1e5"
// gives 1, since exponents are not scanned.
float LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        // Digits after the point count too, so ".5" is a number while "." or "+" alone has none
        // and gives 0.
        digits += j - i - 1;
        i = j;
    }
    if (digits == 0) return 0;
    // strtod needs a terminated string, which a view does not promise; the cut also keeps it from
    // reading an exponent past the prefix.
    const std::string number(text.substr(0, i));
    const double d = std::strtod(number.c_str(), nullptr);
    // Beyond single precision: the largest number of its sign.
    constexpr double kMax = 3.4028234663852886e38;
    // Converting a double beyond float's range is undefined, so the bound comes before the cast;
    // an infinity from strtod is caught as well.
    return float(d > kMax ? kMax : d < -kMax ? -kMax : d);
}

MeZNum::MeZNum(MElementRef self, MElementRef parent)
    : MeTitledGadget(self, parent, znum_rules(), etype::ZNUM, kZNumEvents, int(std::size(kZNumEvents))) {
    // The field shows VALUE from the first apply on.
    table_.Value(kw::VALUE).changed = true;
}

std::unique_ptr<MEntity> MakeZNumEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeZNum>(self, parent);
}

// Rewrites the text from value_, so value_ must be set first. The flag decides whether the next
// TakeValueChange sees a change.
void MeZNum::StoreValue(bool changed) {
    MAttrValue& v = table_.Value(kw::VALUE);
    v.present = true;
    v.changed = changed;
    v.text = format_float(value_);
}

bool MeZNum::SpecialGet(int id, std::string& out) {
    // A VALUE or range given in the running command reads as the command's
    // end will apply it: held to the range.
    const bool given = table_.Value(kw::VALUE).changed || table_.Value(kw::SCROLLRANGE).changed;
    if (id != kw::VALUE || !given || !AwaitsCommandEnd(Self())) return MeTitledGadget::SpecialGet(id, out);
    // With the range 0,100 a VALUE just set to 150 reads as 100 here, while value_ stays 150 until
    // the apply.
    out += format_float(Clamp(value_));
    return true;
}

// The return value says that the attribute was handled here; whether the text was accepted is told
// by ok alone.
bool MeZNum::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::SCROLLBY: {
        float step = 0;
        int decimals = 0;
        *ok = parse_float_keep_decimals(text, step, decimals) == status::ok;
        if (*ok) {
            step_ = step;
            // Kept apart from the step because a float cannot hold it: 0.50 and 0.5 are the same
            // number but show different decimals.
            decimals_ = decimals;
            step_present_ = true;
            table_.Store(id, format_float(step));
        }
        return true;
    }
    case kw::SCROLLRANGE: {
        FloatPair v;
        *ok = parse_scale(text, v) == status::ok;
        if (*ok) {
            range_ = v;
            table_.Store(id, format_float_pair(v));
        }
        return true;
    }
    case kw::VALUE: {
        float v = 0;
        *ok = parse_float_value(text, v) == status::ok;
        if (*ok) {
            // Stored without clamping, as a SCROLLRANGE may still follow before the apply: 150
            // followed by the range 0,200 must stay 150.
            value_ = v;
            StoreValue(true);
        }
        return true;
    }
    default: return MeTitledGadget::SpecialSet(id, text, ok);
    }
}

bool MeZNum::SpecialKill(int id) {
    switch (id) {
    case kw::SCROLLBY:
        step_ = 1;
        decimals_ = 0;
        step_present_ = false;
        // The step already counts as 1, but the attribute stays absent until TakeStepDefault
        // writes it.
        table_.MarkAbsent(id);
        table_.Value(id).changed = true;
        return true;
    case kw::SCROLLRANGE:
        range_ = FloatPair{0, 100};
        table_.Store(id, format_float_pair(range_));
        return true;
    case kw::VALUE:
        value_ = 0;
        StoreValue(true);
        return true;
    default: return MeTitledGadget::SpecialKill(id);
    }
}

float MeZNum::Clamp(float v) const {
    if (v < range_.first) return range_.first;
    if (v > range_.second) return range_.second;
    return v;
}

std::string MeZNum::Shown(float v) const { return format_float(v, decimals_); }

// Takes the mark even when a step is present, so the early return leaves none behind.
void MeZNum::TakeStepDefault() {
    (void)table_.Value(kw::SCROLLBY).TakeChanged();
    if (step_present_) return;
    step_ = 1;
    step_present_ = true;
    table_.Value(kw::SCROLLBY).present = true;
    table_.Value(kw::SCROLLBY).text.assign(1, '1');  // assign: GCC 12 warns falsely on = "1" here
}

bool MeZNum::TakeValueChange() {
    // Both marks are taken into locals before the test; joined in one short-circuit condition, a
    // changed VALUE would leave the range's mark set for the next call.
    const bool value = table_.Value(kw::VALUE).TakeChanged();
    const bool range = table_.Value(kw::SCROLLRANGE).TakeChanged();
    if (!value && !range) return false;
    value_ = Clamp(value_);
    StoreValue(false);
    return true;
}

// Takes the number as given, without clamping; a caller that needs it in range passes a result of
// Clamp or Stepped.
void MeZNum::TakeUserValue(float v) {
    value_ = v;
    StoreValue(false);
    MarkUserChange();
}

void MeZNum::MarkUserChange() { StoreFromUser(kw::CHANGED, true); }

// Only computes the target and leaves value_ alone. The whole distance is added before clamping:
// from 98, one step of 5 up makes 103 and returns 100.
float MeZNum::Stepped(float current, bool up, int count) const {
    const float by = float(count) * step_;
    return Clamp(up ? current + by : current - by);
}

}  // namespace zvk::mw

// The scroll bar gadget's attributes and its positions.
#include "mwapi/model/scroll_bar.h"

#include <cmath>

#include "mwapi/model/keywords.h"
#include "mwapi/model/update_walk.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

// Keeps a scroll bar's range, steps, direction and value, both as parsed fields and as text in the
// attribute table, and converts between values and the whole positions a control counts in.
// MapScroll works out the positions, and PositionOf and ValueAt use its result in either
// direction. SETs and KILLs update the fields and leave changed marks that TakeSteps and SnapValue
// later take. TakeSteps has to run before Map, because Map reads the steps as they stand and
// TakeSteps fills in missing ones.
constexpr auto A = SetRule::Any;

const std::vector<MAttrRule>& scroll_rules() {
    // SCROLLBY and VALUE have no default text because theirs depends on the range: TakeSteps and
    // SnapValue supply it.
    static const std::vector<MAttrRule> rules = GadgetRules(
        true,
        {kw::ACTIVE, kw::BCOLOR, kw::CANCHANGE, kw::CHANGED, kw::EVENT, kw::FCOLOR, kw::ID, kw::NEXTG, kw::POS,
         kw::PTYPE, kw::SITE, kw::SIZE, kw::TBCOLOR, kw::TFCOLOR, kw::TFFACE, kw::TFSIZE, kw::TFSTYLE, kw::TITLE,
         kw::TPOS, kw::TYPE, kw::UNITS, kw::VISIBLE, kw::YATTRS, kw::ZBLDMODE, kw::ZMESSAGE, kw::ZTOOLTIP},
        {
            {kw::SCROLLBY, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
            {kw::SCROLLDIR, AttrForm::Text, "H", SetRule::Creation, KillRule::None, DataRule::One},
            {kw::SCROLLRANGE, AttrForm::Text, "0,100", A, KillRule::Default, DataRule::One},
            {kw::VALUE, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
        });
    return rules;
}

constexpr int kScrollEvents[] = {kw::HELP, kw::PDRAG, kw::SELECT};

// The smallest difference of two values that counts as a change.
constexpr float kValueEpsilon = 1.1920929e-7f;

}  // namespace

// ---- positions ------------------------------------------------------------------------

ScrollMap MapScroll(float min, float max, float small_step, float big_step) {
    ScrollMap m;
    m.min = min;
    const float span = max - min;
    // The finer step sets the unit, so both steps can be expressed in positions. Range 0 to 100
    // with steps 1 and 20 gives unit 1, 100 positions, 5 pages and a page of 20.
    const float unit = std::min(small_step, big_step);
    m.unit = unit;
    // Leaves before the divisions below, which a zero unit or an empty range would spoil.
    if (span == 0 || unit == 0) return m;
    // A step that is no use (negative, or beyond what a number holds)
    // leaves the control a single position. The quotients are taken in
    // the values' own single precision: in double, 1 / 0.1f is
    // 9.99999985 and the range's top would be a position short.
    const double positions = std::trunc(double(span / unit));
    if (!std::isfinite(positions) || positions <= 0) return m;
    if (positions > kMaxScrollPos) {
        // Too many positions for the control: the unit is widened until kMaxScrollPos of them span
        // the range, so values are then coarser than the step asked for.
        m.unit = span / float(kMaxScrollPos);
        m.max_pos = kMaxScrollPos;
    } else {
        m.max_pos = int(positions);
    }
    const float pages = span / big_step;
    const double page = std::trunc(double(float(m.max_pos) / pages));
    // A page never exceeds the whole range: a big step of 500 over 0 to 100 would give 500 and is
    // cut to 100. The finite test comes first because converting an infinity or NaN to int is
    // undefined.
    m.page = std::isfinite(page) && page > 0 ? int(std::min(page, double(m.max_pos))) : 0;
    return m;
}

int ScrollMap::PositionOf(float value, float max) const {
    // Written as a negation so that NaN, which fails every comparison, also falls to the minimum.
    if (!(value >= min)) value = min;
    if (unit == 0 || max_pos == 0) return 0;
    // The top of the range is the last position, whatever the rounding of
    // a coarser unit left.
    if (value >= max) return max_pos;
    // Rounds down to a position: with minimum 0 and unit 5, 47.9 gives 9, which ValueAt turns back
    // into 45.
    const double p = std::trunc(double((value - min) / unit));
    if (!(p > 0)) return 0;
    return p > max_pos ? max_pos : int(p);
}

float ScrollMap::ValueAt(int pos) const {
    if (pos < 0) pos = 0;
    if (pos > max_pos) pos = max_pos;
    return min + float(pos) * unit;
}

// ---- the entity -------------------------------------------------------------------------

MeScrollBar::MeScrollBar(MElementRef self, MElementRef parent)
    : MeTitledGadget(self, parent, scroll_rules(), etype::SCROLL, kScrollEvents, int(std::size(kScrollEvents))) {
    // The direction counts as changed from the start, without any SET.
    table_.Value(kw::SCROLLDIR).changed = true;
}

std::unique_ptr<MEntity> MakeScrollBarEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeScrollBar>(self, parent);
}

void MeScrollBar::StoreSteps() { table_.Store(kw::SCROLLBY, format_factor_pair(steps_)); }
void MeScrollBar::StoreRange() { table_.Store(kw::SCROLLRANGE, format_float_pair(range_)); }
// The caller decides whether the value still waits to be applied: a SET passes true, a snapped or
// user-made value false.
void MeScrollBar::StoreValue(bool changed) {
    MAttrValue& v = table_.Value(kw::VALUE);
    v.present = true;
    v.changed = changed;
    v.text = format_float(value_);
}

bool MeScrollBar::SpecialGet(int id, std::string& out) {
    // A VALUE or range given in the running command reads as the command's
    // end will apply it: held to the range and snapped to a position.
    const bool given = table_.Value(kw::VALUE).changed || table_.Value(kw::SCROLLRANGE).changed ||
                       table_.Value(kw::SCROLLBY).changed;
    if (id != kw::VALUE || !given || !AwaitsCommandEnd(Self())) return MeTitledGadget::SpecialGet(id, out);
    // Works on copies, since a read must not use up what TakeSteps and SnapValue will apply. The
    // filling in of missing steps has to match TakeSteps, or the value read now would differ from
    // the one applied. With range 0,50 and no SCROLLBY the steps are 1 and 10, so a VALUE of 12.7
    // reads as 12 and one of 80 as 50.
    FactorPair steps = steps_;
    const float fifth = (range_.second - range_.first) * 0.2f;
    if (!steps_present_) steps = FactorPair{true, 1, fifth};
    if (!steps.has_second) steps.second = fifth;
    const ScrollMap map = MapScroll(range_.first, range_.second, steps.first, steps.second);
    out += format_float(map.ValueAt(map.PositionOf(value_present_ ? value_ : range_.first, range_.second)));
    return true;
}

bool MeScrollBar::SpecialSet(int id, std::string_view text, bool* ok) {
    // Returning true means the id was dealt with here, and *ok tells whether the text parsed. Text
    // that does not parse leaves the fields and the table as they were.
    switch (id) {
    case kw::SCROLLBY: {
        FactorPair v;
        *ok = parse_factor_pair(text, v) == status::ok;
        if (*ok) {
            steps_ = v;
            steps_present_ = true;
            StoreSteps();
        }
        return true;
    }
    case kw::SCROLLDIR: {
        // Made with the control: later SETs are the rule's (taken, no
        // effect).
        if (Realized()) return false;
        int code = 0;
        *ok = parse_keyword(text, kScrollDirWords, code) == status::ok;
        if (*ok) {
            vertical_ = code == 1;
            table_.Store(id, std::string(format_keyword(kScrollDirWords, code)));
        }
        return true;
    }
    case kw::SCROLLRANGE: {
        FloatPair v;
        *ok = parse_scale(text, v) == status::ok;
        if (*ok) {
            // The value is not held to the new range here; SnapValue does that.
            range_ = v;
            StoreRange();
        }
        return true;
    }
    case kw::VALUE: {
        float v = 0;
        *ok = parse_float_value(text, v) == status::ok;
        if (*ok) {
            // Kept as given, even outside the range, so VALUE and SCROLLRANGE may be set in either
            // order: 150 followed by a range of 0,200 stays 150.
            value_ = v;
            value_present_ = true;
            StoreValue(true);
        }
        return true;
    }
    default: return MeTitledGadget::SpecialSet(id, text, ok);
    }
}

bool MeScrollBar::SpecialKill(int id) {
    switch (id) {
    case kw::SCROLLBY:
        // The old numbers stay in steps_, but without this flag TakeSteps replaces them with the
        // defaults.
        steps_present_ = false;
        table_.MarkAbsent(id);
        return true;
    case kw::SCROLLRANGE:
        // Must agree with the default text "0,100" in the rule table.
        range_ = FloatPair{0, 100};
        StoreRange();
        return true;
    case kw::VALUE:
        value_present_ = false;
        table_.MarkAbsent(id);
        // Marks the KILL as something to apply; until then a read in the same command gives the
        // bottom of the range.
        table_.Value(id).changed = true;
        return true;
    default: return MeTitledGadget::SpecialKill(id);
    }
}

bool MeScrollBar::TakeSteps() {
    // Both marks are taken before either is tested; joining the calls with || could leave the
    // second one set for the next apply.
    const bool by = table_.Value(kw::SCROLLBY).TakeChanged();
    const bool range = table_.Value(kw::SCROLLRANGE).TakeChanged();
    if (!by && !range && steps_present_) return false;
    const float fifth = (range_.second - range_.first) * 0.2f;
    if (!steps_present_) {
        // The default is a step of 1 and a fifth of the range, so 1 and 20 for 0,100. Once filled
        // in they count as given: a later range of 0,1000 keeps 20 until SCROLLBY is set or
        // killed.
        steps_ = FactorPair{true, 1, fifth};
        steps_present_ = true;
    } else if (!steps_.has_second) {
        steps_.second = fifth;
        steps_.has_second = true;
    }
    StoreSteps();
    // Cleared after storing, so the text written here is not taken for a new SET next time.
    table_.Value(kw::SCROLLBY).changed = false;
    return true;
}

ScrollMap MeScrollBar::Map() const { return MapScroll(range_.first, range_.second, steps_.first, steps_.second); }

int MeScrollBar::SnapValue(const ScrollMap& map) {
    (void)table_.Value(kw::VALUE).TakeChanged();
    if (!value_present_) value_ = range_.first;
    // The map must come from the current range, because the top of the range is compared here
    // separately from it.
    const int pos = map.PositionOf(value_, range_.second);
    // The value becomes exactly what its position stands for, so VALUE and the control agree.
    value_ = map.ValueAt(pos);
    value_present_ = true;
    StoreValue(false);
    return pos;
}

bool MeScrollBar::TakeUserValue(float value) {
    const bool moved = value < value_ || !(value < value_ + kValueEpsilon);
    // Replaced only after the comparison with the old value. Unlike SnapValue, this stores the
    // number as it comes, without snapping.
    value_ = value;
    value_present_ = true;
    StoreValue(false);
    return moved;
}

// Kept apart from TakeUserValue, which only reports a move and leaves CHANGED alone.
void MeScrollBar::MarkUserChange() { StoreFromUser(kw::CHANGED, true); }

}  // namespace zvk::mw

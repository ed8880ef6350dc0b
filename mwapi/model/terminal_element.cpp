// The terminal elements' attributes, their apply and a device's binding.
#include "mwapi/model/terminal_element.h"

#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"
#include "shell/terminal_windows.h"

namespace zvk::mw {

namespace {

using Form = AttrForm;
constexpr auto A = SetRule::Any;
constexpr auto C = SetRule::Creation;
constexpr auto N = SetRule::No;
constexpr auto One = DataRule::One;
constexpr auto Present = DataRule::Present;

// ZMTFONT and ZVTAREA are parsed by the entity (SpecialSet); their forms
// here only say that the table keeps text.
constexpr MAttrRule kMTermRules[] = {
    {kw::DISPLAY, Form::UShort, "300", C, KillRule::None, One},
    // Accepted and ignored: the first apply makes it APPLICATION.
    {kw::MODAL, Form::Modal, nullptr, N, KillRule::None, One},
    {kw::POS, Form::Pos, nullptr, A, KillRule::Absent, One},
    {kw::RESIZE, Form::Truth, "1", C, KillRule::None, One},
    {kw::SIZE, Form::Size, nullptr, A, KillRule::Absent, One},
    {kw::TITLE, Form::Text, nullptr, A, KillRule::Absent, Present},
    {kw::TYPE, Form::Text, nullptr, N, KillRule::None, One},
    {kw::UNITS, Form::Units, nullptr, A, KillRule::Absent, One},
    {kw::YATTRS, Form::Text, nullptr, A, KillRule::None, One},
    {kw::ZMAX, Form::Truth, "0", A, KillRule::Default, One},
    {kw::ZMTFONT, Form::Text, nullptr, A, KillRule::None, One},
    {kw::ZPROTECT, Form::Truth, nullptr, A, KillRule::Absent, Present},
    {kw::ZSCROLLAREA, Form::Size, nullptr, A, KillRule::Absent, One},
    {kw::ZTBVISIBLE, Form::Truth, "0", A, KillRule::Default, One},
    {kw::ZVTAREA, Form::Text, "80,24", A, KillRule::Default, One},
};

// Unlike in the MTERM table, MODAL may be given at creation here, so the first apply puts no value
// of its own there. ITITLE has a row only in this table, and Apply looks for that row to decide
// whether to fill it.
constexpr MAttrRule kZMTermRules[] = {
    {kw::DISPLAY, Form::UShort, "300", C, KillRule::None, One},
    {kw::ICON, Form::Icon, nullptr, A, KillRule::Absent, Present},
    {kw::ICONIFY, Form::Truth, "1", C, KillRule::None, One},
    {kw::ITITLE, Form::Text, nullptr, A, KillRule::Absent, Present},
    {kw::MIN, Form::Truth, "0", A, KillRule::Default, One},
    {kw::MODAL, Form::Modal, nullptr, C, KillRule::None, Present},
    {kw::POS, Form::Pos, nullptr, A, KillRule::Absent, One},
    {kw::RESIZE, Form::Truth, "1", C, KillRule::None, One},
    {kw::SIZE, Form::Size, nullptr, A, KillRule::Absent, One},
    {kw::TITLE, Form::Text, nullptr, A, KillRule::Absent, Present},
    {kw::TYPE, Form::Text, nullptr, N, KillRule::None, One},
    {kw::UNITS, Form::Units, nullptr, A, KillRule::Absent, One},
    {kw::YATTRS, Form::Text, nullptr, A, KillRule::None, One},
    {kw::ZMAX, Form::Truth, "0", A, KillRule::Default, One},
    {kw::ZMTFONT, Form::Text, nullptr, A, KillRule::None, One},
    {kw::ZNOCLOSE, Form::Truth, "0", C, KillRule::None, One},
    {kw::ZPROTECT, Form::Truth, nullptr, A, KillRule::Absent, Present},
    {kw::ZSCROLLAREA, Form::Size, nullptr, A, KillRule::Absent, One},
    {kw::ZTBVISIBLE, Form::Truth, "0", A, KillRule::Default, One},
    {kw::ZVTAREA, Form::Text, "80,24", A, KillRule::Default, One},
};

// Writes the numbers in the order given, so callers pass the horizontal one first. The text
// carries its own unit and does not lean on UNITS.
std::string cells(int first, int second) {
    std::string s;
    append_int(s, first);
    s += ',';
    append_int(s, second);
    s += ",CHAR";
    return s;
}

}  // namespace

MeMTermBase::MeMTermBase(MElementRef self, MElementRef parent, const MAttrRule* rules, int count, int type)
    : MEntity(self, parent, rules, count, type) {}

MeMTerm::MeMTerm(MElementRef self, MElementRef parent)
    : MeMTermBase(self, parent, kMTermRules, int(std::size(kMTermRules)), etype::MTERM) {}

MeZMTerm::MeZMTerm(MElementRef self, MElementRef parent)
    : MeMTermBase(self, parent, kZMTermRules, int(std::size(kZMTermRules)), etype::ZMTERM) {}

// Any type other than these two gives null, which the caller has to expect.
std::unique_ptr<MEntity> MakeTerminalEntity(int type, MElementRef self, MElementRef parent) {
    if (type == etype::MTERM) return std::make_unique<MeMTerm>(self, parent);
    if (type == etype::ZMTERM) return std::make_unique<MeZMTerm>(self, parent);
    return nullptr;
}

// The type is checked first because the static cast verifies nothing itself: it relies on elements
// of these two types holding an entity derived from MeMTermBase.
MeMTermBase* MeMTermBase::FromRef(MElementRef ref) {
    if (!ref.IsValid() || (ref.GetType() != etype::MTERM && ref.GetType() != etype::ZMTERM)) return nullptr;
    return static_cast<MeMTermBase*>(ref.GetEntity());
}

// What the presentation shows wins over the table for every attribute. TYPE has no stored text and
// is answered from the table's type; false means the attribute was not answered here.
bool MeMTermBase::SpecialGet(int id, std::string& out) {
    if (QueryShown(id, out)) return true;
    if (id != kw::TYPE) return false;
    out += table_.type == etype::MTERM ? "MTERM" : "ZMTERM";
    return true;
}

// The return value says whether the attribute is handled here, and ok whether its text parsed. A
// rejected text leaves the stored value as it was, and for other attributes ok is not touched.
bool MeMTermBase::SpecialSet(int id, std::string_view text, bool* ok) {
    if (id == kw::ZVTAREA) {
        IntPair screen;
        *ok = parse_positive_pair(text, screen) == status::ok;
        if (*ok) {
            // The parsed pair is formatted again, so the table holds one uniform spelling and not
            // the caller's own.
            table_.Store(id, format_pair(screen));
            // Set only after a good parse, so a rejected ZVTAREA does not count as given by M
            // code.
            screen_given_ = true;
        }
        return true;
    }
    if (id == kw::ZMTFONT) {
        FontCell cell;
        *ok = parse_font_cell(text, cell) == status::ok;
        if (*ok) table_.Store(id, format_font_cell(cell));
        return true;
    }
    return false;
}

bool MeMTermBase::SpecialKill(int id) {
    if (id == kw::ZMTFONT) {
        // Back to the stock terminal font, which the next apply names.
        table_.MarkAbsent(id);
        return true;
    }
    if (id == kw::ZVTAREA) {
        // The text returns to the rule's "80,24", and clearing the flag lets a size from the
        // device count as the screen's again.
        table_.ResetToInitial(id);
        screen_given_ = false;
        return true;
    }
    return false;
}

void MeMTermBase::Notify(MNotification& n) {
    if ((n.Code() == NotifyCode::Enable || n.Code() == NotifyCode::Modal) && presentation_) presentation_->Notify(n);
}

bool MeMTermBase::ApplyChanges() {
    if (!table_.changed) return true;
    // Cleared before the apply, so a change marked while it runs is kept for the next call. A
    // failed apply is not repeated until something marks the table again.
    table_.changed = false;
    return Apply();
}

// Fills in the missing attributes first, then makes the presentation on the first apply and lets
// it realize from the completed table.
bool MeMTermBase::Apply() {
    const bool first = !realized_;
    bool result = true;
    if (first) {
        // Another DISPLAY is reported as error 47 and replaced by 300, and the apply goes on. The
        // first apply is enough, since the rules let DISPLAY be set only at creation.
        if (table_.Text(kw::DISPLAY) != "300") {
            SetAttrError(kw::DISPLAY, 47);
            table_.Store(kw::DISPLAY, "300");
        }
        if (table_.type == etype::MTERM && !table_.Present(kw::MODAL)) table_.Store(kw::MODAL, "APPLICATION");
    }
    // Tested at each apply and not just the first, because TITLE can be killed later and then
    // needs its default again.
    if (!table_.Present(kw::TITLE)) {
        const std::string& name = Self().GetName();
        table_.Store(kw::TITLE, table_.type == etype::ZMTERM ? terminal_default_title(name) : name);
    }
    // Has to follow the TITLE default, which it copies when no icon title was given.
    if (table_.Rule(kw::ITITLE) && !table_.Present(kw::ITITLE)) table_.Store(kw::ITITLE, table_.Text(kw::TITLE));
    if (!table_.Present(kw::UNITS)) table_.Store(kw::UNITS, "CHAR");
    if (first && !MakePresentation()) {
        MModel::Get().Errors().SetElement(-1, Self());
        // Deleting the element can end this entity too, so a local reference is used and the
        // function returns without touching a member again.
        MElementRef self = Self();
        MElementRef::Delete(self, true);
        return false;
    }
    if (presentation_ && !presentation_->Realize(first)) result = false;
    // Set even when Realize failed: later applies are no longer first ones and do not make the
    // presentation again.
    realized_ = true;
    return result;
}

bool MeMTermBase::Bind(bool created) {
    if (state_ & kBound) return false;
    // Assigned and not merged, so no old kAttached bit survives. A new element gets 2 (kBound),
    // one that existed before gets 3.
    state_ = std::uint16_t(kBound | (created ? 0 : kExistedBefore));
    // Forces an apply even when the element was applied earlier and nothing has changed since.
    table_.changed = true;
    ApplyChanges();
    return true;
}

bool MeMTermBase::Unbind() {
    // Read before the state is cleared, which would lose the answer. Clearing also drops
    // kAttached, so SetScrollArea works again.
    const bool stays = (state_ & kExistedBefore) != 0;
    state_ = 0;
    return stays;
}

void MeMTermBase::SetPos(int row, int column) {
    // Arguments come row first but the text is column first: row 2, column 5 is stored as
    // "5,2,CHAR".
    table_.Store(kw::POS, cells(column, row));
    table_.changed = true;
    ApplyChanges();
}

void MeMTermBase::SetSize(int rows, int columns) {
    // 24 rows by 80 columns become "80,24,CHAR".
    table_.Store(kw::SIZE, cells(columns, rows));
    table_.changed = true;
    ApplyChanges();
}

void MeMTermBase::SetScrollArea(int rows, int columns) {
    // While a frame shows the screen the request is dropped, not kept for later.
    if (state_ & kAttached) return;
    table_.Store(kw::ZSCROLLAREA, cells(columns, rows));
    table_.changed = true;
    ApplyChanges();
}

void MeMTermBase::SetTitle(const std::string& text) {
    table_.Store(kw::TITLE, text);
    table_.changed = true;
    ApplyChanges();
}

}  // namespace zvk::mw

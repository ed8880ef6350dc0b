// The list gadgets' attributes and the model side of the user's picks.
#include "mwapi/model/list_gadgets.h"

#include "mwapi/model/display.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

// Holds the attribute rules, the event ids and the Special overrides through which M reads, sets
// and kills the attributes of LIST, LISTENTRY and ZLISTCOMBO. An override answers the ids it knows
// and returns true, and passes the others up, from MeListBox or MeListEntry to MeListGadget and
// then to MeTitledGadget. In a set, `ok` tells separately whether the text was accepted. Attribute
// values and their present and changed marks live in `table_`, choices and selection in
// `choices_`. What the user does comes in through UserSelect and TakeUserText, which update the
// model without marking the value for the gadget.
constexpr auto A = SetRule::Any;
constexpr auto N = SetRule::No;
using Form = AttrForm;

// What the three types share beyond the titled gadgets' attributes.
constexpr MAttrRule kChoiceRule = {kw::CHOICE, Form::Text, nullptr, N, KillRule::None, DataRule::Special};
constexpr MAttrRule kTopRule = {kw::TOPSHOW, Form::Text, nullptr, A, KillRule::None, DataRule::One};
constexpr MAttrRule kTabRule = {kw::ZTABSTOPS, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present};

// Built on the first call and kept until the program ends, so the reference passed to each
// gadget's constructor stays valid and the gadgets of one type share one table.
const std::vector<MAttrRule>& list_box_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        true, {kChoiceRule,
               {kw::SELECTMAX, Form::UShort, "1", SetRule::Creation, KillRule::None, DataRule::One},
               kTopRule,
               {kw::VALUE, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
               kTabRule});
    return rules;
}

// LISTENTRY and ZLISTCOMBO; ZLISTCOMBO has no TOPSHOW.
std::vector<MAttrRule> entry_rules(bool top) {
    std::vector<MAttrRule> rules = GadgetRules(
        true, {{kw::CHARMAX, Form::UShort, "0", A, KillRule::None, DataRule::One},
               kChoiceRule,
               {kw::INSELECT, Form::Text, nullptr, A, KillRule::Absent, DataRule::Special},
               {kw::SELECTVAL, Form::Text, nullptr, A, KillRule::Absent, DataRule::Special},
               kTopRule,
               {kw::VALUE, Form::Text, "", A, KillRule::Default, DataRule::One},
               {kw::ZHEIGHT, Form::Text, "1,CHAR", A, KillRule::Default, DataRule::One},
               kTabRule});
    // Taken out of the finished table by id, so the place GadgetRules gave the rule does not
    // matter.
    if (!top) std::erase_if(rules, [](const MAttrRule& r) { return r.id == kw::TOPSHOW; });
    return rules;
}

const std::vector<MAttrRule>& list_entry_rules() {
    static const std::vector<MAttrRule> rules = entry_rules(true);
    return rules;
}
const std::vector<MAttrRule>& list_combo_rules() {
    static const std::vector<MAttrRule> rules = entry_rules(false);
    return rules;
}

constexpr int kListBoxEvents[] = {kw::CHANGE, kw::DBLCLICK, kw::DESELECT, kw::FOCUS,
                                  kw::HELP,   kw::SELECT,   kw::UNFOCUS};
constexpr int kListEntryEvents[] = {kw::CHANGE, kw::CHAR,    kw::DBLCLICK, kw::DESELECT, kw::FOCUS,
                                    kw::HELP,   kw::KEYDOWN, kw::KEYUP,    kw::SELECT,   kw::UNFOCUS};
// Unlike LISTENTRY, no DBLCLICK here. The constructor takes the count from std::size, so an id can
// be added without touching a number elsewhere.
constexpr int kListComboEvents[] = {kw::CHANGE,  kw::CHAR,  kw::DESELECT, kw::FOCUS, kw::HELP,
                                    kw::KEYDOWN, kw::KEYUP, kw::SELECT,   kw::UNFOCUS};

}  // namespace

// ---- what the three share ------------------------------------------------------------------

MeListGadget::MeListGadget(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules, int type,
                           const int* events, int event_count)
    : MeTitledGadget(self, parent, rules, type, events, event_count), choices_(table_) {}

// The result adds 1 for a value and 2 for a level below. CHOICE has no value of its own, so it
// gives 2 or 0. Killed choices that still wait for the apply do not count: with three choices in
// the list and three removed, 3 > 3 is false and the answer is 0.
bool MeListGadget::SpecialData(int id, int* data) {
    if (id == kw::CHOICE) {
        *data = choices_.AnyLive() ? 2 : 0;
        return true;
    }
    return MeTitledGadget::SpecialData(id, data);
}

bool MeListGadget::SpecialGet(int id, std::string& out) {
    switch (id) {
    // Handled, with nothing appended: CHOICE itself reads as no text, the texts are one level
    // down.
    case kw::CHOICE: return true;
    case kw::TOPSHOW:
        // The row the user scrolled to, unless M set one not yet applied.
        if (QueryShown(id, out)) return true;
        out += choices_.List().format_top();
        return true;
    default: return MeTitledGadget::SpecialGet(id, out);
    }
}

bool MeListGadget::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::TOPSHOW:
        *ok = true;
        // Every text is accepted. The choice list and the table both get it, and SpecialKill
        // clears both again; a read is answered from the list's top, not from the stored text.
        choices_.List().select_top(text);
        table_.Store(id, std::string(text));
        return true;
    case kw::ZTABSTOPS: {
        std::vector<int32_t> stops;
        *ok = parse_tab_stops(text, stops) == status::ok;
        // Stored as formatted from the parsed stops, not as M wrote it. A text that does not parse
        // leaves the former value in place.
        if (*ok) table_.Store(id, format_tab_stops(stops));
        return true;
    }
    default: return MeTitledGadget::SpecialSet(id, text, ok);
    }
}

bool MeListGadget::SpecialKill(int id) {
    switch (id) {
    case kw::CHOICE: choices_.DeleteAll(); return true;
    case kw::TOPSHOW:
        choices_.List().clear_top();
        table_.MarkAbsent(id);
        return true;
    default: return MeTitledGadget::SpecialKill(id);
    }
}

std::unique_ptr<MSsvnNode> MeListGadget::SubNodeFor(int id) {
    if (id == kw::CHOICE) return MakeChoiceNode(choices_, Self());
    return MeTitledGadget::SubNodeFor(id);
}

std::vector<int32_t> MeListGadget::TabStops() const {
    std::vector<int32_t> stops;
    auto& t = const_cast<MAttrTbl&>(table_);
    // Absent gives an empty vector. The status can be dropped because SpecialSet stores only what
    // format_tab_stops made of a successful parse.
    if (t.Present(kw::ZTABSTOPS)) (void)parse_tab_stops(t.Text(kw::ZTABSTOPS), stops);
    return stops;
}

MESpec* MeListGadget::Firable(int id) const {
    MEventList* list = CurrentEvents();
    // Null covers three cases alike: no event list, no specification for the id, or one that
    // cannot fire now.
    MESpec* spec = list ? list->FindSpec(id) : nullptr;
    return spec && spec->CanFire() ? spec : nullptr;
}

MESpec* MeListGadget::UserSelect(ChoiceItem& item, bool on) {
    choices_.SetSelected(item, on);
    // The user's change is the model's already: nothing goes back.
    choices_.TakePending();
    // CHANGED reads 1 from now on. It is written directly with its changed mark off, so the user's
    // action does not become work for the next apply.
    MAttrValue& changed = table_.Value(kw::CHANGED);
    changed.present = true;
    changed.changed = false;
    changed.text.assign(1, '1');
    // Looked up last, when the selection and CHANGED are already up to date; the caller does the
    // firing.
    return Firable(on ? kw::SELECT : kw::DESELECT);
}

// ---- LIST ------------------------------------------------------------------------------------

MeListBox::MeListBox(MElementRef self, MElementRef parent)
    : MeListGadget(self, parent, list_box_rules(), etype::LIST, kListBoxEvents, int(std::size(kListBoxEvents))) {}

int MeListBox::SelectMax() const {
    auto& t = const_cast<MAttrTbl&>(table_);
    std::uint16_t n = 1;
    // Sets n back to 1, so the result does not depend on what a failed parse left in it. A stored
    // 0 parses and is returned as it is, meaning no limit.
    if (parse_ushort_value(t.Text(kw::SELECTMAX), n) != status::ok) n = 1;
    return n;
}

// VALUE has a value even with nothing selected, its count, so it never gives 0: no selection gives
// 1, two selected choices give 3.
bool MeListBox::SpecialData(int id, int* data) {
    if (id == kw::VALUE) {
        *data = choices_.SelectedCount() > 0 ? 3 : 1;
        return true;
    }
    return MeListGadget::SpecialData(id, data);
}

bool MeListBox::SpecialGet(int id, std::string& out) {
    if (id == kw::VALUE) {
        // The node itself reads as the number of selected choices, "0" when there are none; which
        // ones they are is found a level below.
        append_int(out, choices_.SelectedCount());
        return true;
    }
    return MeListGadget::SpecialGet(id, out);
}

bool MeListBox::SpecialKill(int id) {
    if (id == kw::VALUE) {
        // Only the selection goes; the choices stay in the list.
        choices_.ClearSelection();
        return true;
    }
    return MeListGadget::SpecialKill(id);
}

std::unique_ptr<MSsvnNode> MeListBox::SubNodeFor(int id) {
    // The limit is read here and passed as a number, so the node works with SELECTMAX as it was
    // when the node was made.
    if (id == kw::VALUE) return MakeSelectionNode(choices_, Self(), SelectMax());
    return MeListGadget::SubNodeFor(id);
}

// ---- LISTENTRY and ZLISTCOMBO ------------------------------------------------------------------

MeListEntry::MeListEntry(MElementRef self, MElementRef parent, int type)
    : MeListGadget(self, parent, type == etype::ZLISTCOMBO ? list_combo_rules() : list_entry_rules(), type,
                   type == etype::ZLISTCOMBO ? kListComboEvents : kListEntryEvents,
                   type == etype::ZLISTCOMBO ? int(std::size(kListComboEvents)) : int(std::size(kListEntryEvents))) {
    // The field's height is applied when the gadget is made.
    table_.Value(kw::ZHEIGHT).changed = true;
}

// Both report a value even when absent from the table, in step with SpecialGet, which answers an
// absent INSELECT with the range 0,0.
bool MeListEntry::SpecialData(int id, int* data) {
    if (id == kw::INSELECT || id == kw::SELECTVAL) {
        *data = 1;
        return true;
    }
    return MeListGadget::SpecialData(id, data);
}

bool MeListEntry::SpecialGet(int id, std::string& out) {
    switch (id) {
    // The table holds VALUE in ANSI, as the field shows it. The conversion happens only at M's
    // side, here and in SpecialSet, so Value() and TakeUserText work on the text unconverted.
    case kw::VALUE: out += ansi_to_oem_if(table_.Text(id), MeDisplay::OemMode()); return true;
    case kw::INSELECT:
    case kw::SELECTVAL:
    case kw::ZHEIGHT:
        // What the field shows now; the stored value until it exists.
        if (QueryShown(id, out)) return true;
        if (id == kw::INSELECT && !table_.Present(id))
            out += format_sel_range(0, 0);
        else
            out += table_.Text(id);
        return true;
    default: return MeListGadget::SpecialGet(id, out);
    }
}

bool MeListEntry::SpecialSet(int id, std::string_view text, bool* ok) {
    const bool oem = MeDisplay::OemMode();
    switch (id) {
    case kw::VALUE:
        *ok = true;
        table_.Store(id, oem_to_ansi_if(text, oem));
        return true;
    case kw::INSELECT: {
        SelRange r;
        *ok = parse_range(text, r) == status::ok;
        // Like the tab stops, the range is stored in its formatted form, and only when it parsed.
        if (*ok) table_.Store(id, format_sel_range(r.first, r.second));
        return true;
    }
    case kw::ZHEIGHT: {
        UnitValue v;
        *ok = parse_unit_number(text, true, v, oem) == status::ok;
        // The parse only checks the text; what is stored is M's own wording, with the unit it
        // gave.
        if (*ok) table_.Store(id, std::string(text));
        return true;
    }
    default: return MeListGadget::SpecialSet(id, text, ok);
    }
}

bool MeListEntry::SpecialKill(int id) {
    if (id == kw::CHARMAX) {
        // The limit last set is sent again.
        MAttrValue& v = table_.Value(id);
        // Only the marks change. The text is left alone, since it is the limit that has to be
        // sent.
        v.present = false;
        v.changed = true;
        return true;
    }
    return MeListGadget::SpecialKill(id);
}

// Expects ANSI text. Clearing the mark also means that a VALUE M set but the gadget has not
// applied yet gives way to what the user typed.
void MeListEntry::TakeUserText(const std::string& text) {
    MAttrValue& v = table_.Value(kw::VALUE);
    v.present = true;
    v.changed = false;
    v.text = text;
}

std::unique_ptr<MEntity> MakeListBoxEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeListBox>(self, parent);
}
std::unique_ptr<MEntity> MakeListEntryEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeListEntry>(self, parent, etype::LISTENTRY);
}
std::unique_ptr<MEntity> MakeListComboEntity(MElementRef self, MElementRef parent) {
    // Same class as LISTENTRY: the type passed here picks the rules and events in the constructor
    // and is what DropDown() tests.
    return std::make_unique<MeListEntry>(self, parent, etype::ZLISTCOMBO);
}

}  // namespace zvk::mw

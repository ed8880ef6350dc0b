// The long list gadget's attributes and the user's selections.
#include "mwapi/model/long_list.h"

#include <algorithm>
#include <iterator>

#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

// Adds to the LIST model what a long list needs: the scroll attributes, the events for going past
// the loaded rows, and the handling of a whole new selection reported by the gadget.
// OnUserSelection compares the reported rows with the selected marks in `choices_`, changes the
// model through UserSelect where allowed, and returns the rows the gadget must put back or take
// back. Setting other attributes falls through to MeListBox.
constexpr auto A = SetRule::Any;
constexpr auto C = SetRule::Creation;
constexpr auto N = SetRule::No;

const std::vector<MAttrRule>& long_list_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        true, {
                  {kw::CHOICE, AttrForm::Text, nullptr, N, KillRule::None, DataRule::Special},
                  {kw::SCROLLPOS, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
                  {kw::SCROLLRANGE, AttrForm::Text, "0,100", A, KillRule::Default, DataRule::One},
                  {kw::SELECTMAX, AttrForm::UShort, "1", C, KillRule::None, DataRule::One},
                  {kw::TOPSHOW, AttrForm::Text, nullptr, A, KillRule::None, DataRule::One},
                  {kw::VALUE, AttrForm::Text, nullptr, N, KillRule::None, DataRule::Special},
                  {kw::ZTABSTOPS, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
              });
    return rules;
}

constexpr int kLongListEvents[] = {kw::CHANGE, kw::DBLCLICK,  kw::DESELECT, kw::FOCUS, kw::GOBOTTOM,
                                   kw::GODOWN, kw::GODOWNBIG, kw::GOTOP,    kw::GOUP,  kw::GOUPBIG,
                                   kw::HELP,   kw::SELECT,    kw::UNFOCUS};

}  // namespace

MeLongList::MeLongList(MElementRef self, MElementRef parent)
    : MeListBox(self, parent, long_list_rules(), etype::LONGLIST, kLongListEvents,
                int(std::size(kLongListEvents))) {}

std::unique_ptr<MEntity> MakeLongListEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeLongList>(self, parent);
}

bool MeLongList::ApplyChanges() {
    // A specification added, removed or changed enables or disables a
    // scroll button: the gadget applies again.
    if (MEventList* events = EventListFor(kw::EVENT); events && events->changed) {
        events->changed = false;
        // Marked before the base call below, so that it sees the table as changed even when no
        // attribute was set. The list's own mark is cleared first, so one edit of the events
        // counts once.
        table_.changed = true;
    }
    return MeListBox::ApplyChanges();
}

bool MeLongList::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::SCROLLPOS: {
        float v = 0;
        *ok = parse_float_value(text, v) == status::ok;
        // Stored as the formatted number; whether it lies within SCROLLRANGE is not checked here.
        if (*ok) table_.Store(id, format_float(v));
        return true;
    }
    case kw::SCROLLRANGE: {
        FloatPair v;
        *ok = parse_scale(text, v) == status::ok;
        if (*ok) table_.Store(id, format_float_pair(v));
        return true;
    }
    default: return MeListBox::SpecialSet(id, text, ok);
    }
}

void MeLongList::OnUserSelection(const std::vector<int>& rows, std::vector<std::pair<ChoiceItem*, bool>>& fire,
                                 std::vector<int>& reselect, std::vector<int>& unselect) {
    auto& items = choices_.Items();
    const bool may_change = table_.Truth(kw::CANCHANGE);
    const int limit = SelectMax();
    // The binary search relies on `rows` being ascending.
    const auto in_rows = [&](int i) { return std::binary_search(rows.begin(), rows.end(), i); };
    // A row counts as added only if it exists in the model, is not yet selected and is not killed;
    // other rows are passed over silently.
    const auto added = [&](int row) {
        return row >= 0 && size_t(row) < items.size() && !items[size_t(row)].selected && !items[size_t(row)].removed();
    };
    // Checked before anything changes, because the loop below would already have deselected the
    // old row. With row 2 selected and an inactive row 5 picked, `unselect` gets 5, `reselect`
    // gets 2, and the model and `fire` stay untouched.
    if (limit == 1) {
        bool refused = false;
        for (int row : rows)
            if (added(row) && (items[size_t(row)].inactive() || !may_change)) refused = true;
        if (refused) {
            for (int row : rows)
                if (added(row)) unselect.push_back(row);
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].selected && !items[i].removed() && !in_rows(int(i))) reselect.push_back(int(i));
            return;
        }
    }
    // Deselecting comes first to make room. With a limit of 2, rows 1 and 3 selected and 3 and 6
    // reported, row 1 goes, the count falls to 1 and row 6 fits; the other way round it would be
    // refused.
    for (size_t i = 0; i < items.size(); ++i) {
        ChoiceItem& item = items[i];
        if (!item.selected || item.removed() || in_rows(int(i))) continue;
        if (!may_change) {
            reselect.push_back(int(i));
            continue;
        }
        UserSelect(item, false);
        fire.emplace_back(&item, false);
    }
    for (int row : rows) {
        if (!added(row)) continue;
        ChoiceItem& item = items[size_t(row)];
        // The count is read anew for each row, so lower rows win the remaining room: with a limit
        // of 3, two selected and rows 4 and 7 added, 4 is taken and 7 goes to `unselect`.
        if ((limit == 0 || choices_.SelectedCount() < limit) && !item.inactive() && may_change) {
            UserSelect(item, true);
            fire.emplace_back(&item, true);
        } else {
            unselect.push_back(row);
        }
    }
}

}  // namespace zvk::mw

// The list button gadget's attributes, its VALUE and the user's picks.
#include "mwapi/model/list_button.h"

#include <iterator>

#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

constexpr auto A = SetRule::Any;
constexpr auto N = SetRule::No;

const std::vector<MAttrRule>& list_button_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        true, {
                  {kw::CHOICE, AttrForm::Text, nullptr, N, KillRule::None, DataRule::Special},
                  {kw::VALUE, AttrForm::Text, nullptr, A, KillRule::None, DataRule::One},
                  {kw::ZHEIGHT, AttrForm::Text, "1,CHAR", A, KillRule::Default, DataRule::One},
                  {kw::ZTABSTOPS, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
              });
    return rules;
}

constexpr int kListButtonEvents[] = {kw::CHANGE, kw::DESELECT, kw::FOCUS, kw::HELP, kw::SELECT, kw::UNFOCUS};

}  // namespace

MeListButton::MeListButton(MElementRef self, MElementRef parent)
    : MeListGadget(self, parent, list_button_rules(), etype::LISTBUTTON, kListButtonEvents,
                   int(std::size(kListButtonEvents))) {}

std::unique_ptr<MEntity> MakeListButtonEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeListButton>(self, parent);
}

bool MeListButton::SpecialGet(int id, std::string& out) {
    switch (id) {
    case kw::VALUE: {
        // A VALUE that waits for the gadget's apply reads as the choice it
        // names (the text given when it names none yet: the apply decides;
        // an inactive choice is not chosen).
        if (table_.Value(kw::VALUE).changed) {
            const std::string& wanted = table_.Text(kw::VALUE);
            const ChoiceItem* item = wanted.empty() ? nullptr : choices_.Find(wanted);
            if (item == nullptr) {
                out += wanted;
                return true;
            }
            if (!item->inactive()) {
                out += item->key.text();
                return true;
            }
        }
        out += choices_.List().format_selected();
        return true;
    }
    case kw::ZHEIGHT:
        // The field's height as the presentation shows it.
        if (!QueryShown(id, out)) out += table_.Text(id);
        return true;
    default: return MeListGadget::SpecialGet(id, out);
    }
}

bool MeListButton::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::VALUE:
        // Resolved against the choices when the gadget is applied.
        table_.Store(kw::VALUE, std::string(text));
        *ok = true;
        return true;
    case kw::ZHEIGHT: {
        UnitValue v;
        *ok = parse_unit_number(text, true, v, MeDisplay::OemMode()) == status::ok;
        if (*ok) table_.Store(kw::ZHEIGHT, std::string(text));
        return true;
    }
    default: return MeListGadget::SpecialSet(id, text, ok);
    }
}

bool MeListButton::SpecialKill(int id) {
    if (id != kw::VALUE) return MeListGadget::SpecialKill(id);
    // The box shows no choice.
    table_.Store(kw::VALUE, std::string());
    return true;
}

bool MeListButton::ApplyValue(int* shown) {
    const std::string value = table_.Text(kw::VALUE);
    auto& items = choices_.Items();
    if (value.empty()) {
        choices_.ClearSelection();
        *shown = -1;
        return true;
    }
    size_t at = 0;
    ChoiceItem* item = choices_.Find(value, &at);
    if (item == nullptr) {
        SetAttrError(kw::VALUE, 48);
        return false;
    }
    if (!item->inactive()) {
        for (size_t i = 0; i < items.size(); ++i)
            if (&items[i] != item) choices_.SetSelected(items[i], false);
        choices_.SetSelected(*item, true);
    }
    *shown = int(at);
    return true;
}

int MeListButton::OnPick(int picked, int current, std::vector<std::pair<ChoiceItem*, bool>>& fire) {
    auto& items = choices_.Items();
    const auto valid = [&](int i) { return i >= 0 && size_t(i) < items.size() && !items[size_t(i)].removed(); };
    if (picked == current) return current;
    if (!valid(picked)) return picked < 0 ? -1 : current;
    const bool may_change = table_.Truth(kw::CANCHANGE);
    // Without CANCHANGE the user cannot move off a selected choice.
    if (!may_change && valid(current) && items[size_t(current)].selected) return current;
    ChoiceItem& next = items[size_t(picked)];
    // The new choice is judged first: a pick that cannot stand fires
    // nothing and takes nothing from the old one.
    if (!next.selected && (!may_change || next.inactive())) return current;
    if (valid(current)) {
        ChoiceItem& old = items[size_t(current)];
        if (old.selected && !old.inactive()) {
            UserSelect(old, false);
            fire.emplace_back(&old, false);
        }
    }
    if (!next.selected) {
        UserSelect(next, true);
        fire.emplace_back(&next, true);
    }
    return picked;
}

}  // namespace zvk::mw

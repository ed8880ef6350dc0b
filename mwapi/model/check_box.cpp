// The check box gadget's attributes and its toggle.
#include "mwapi/model/check_box.h"

#include "mwapi/model/keywords.h"

namespace zvk::mw {

namespace {

// Sets up the check box's attribute rules and events and turns a toggle by the user into stored
// values. The constructor hands both tables, which last as long as the program, to the base
// gadget. OnToggled returns the event specification and leaves the firing to its caller.
const std::vector<MAttrRule>& check_box_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        true,
        {kw::ACTIVE, kw::BCOLOR, kw::CANCEL, kw::CANCHANGE, kw::CHANGED, kw::EVENT, kw::FCOLOR, kw::ID, kw::NEXTG,
         kw::POS, kw::PTYPE, kw::SITE, kw::SIZE, kw::TFFACE, kw::TFSIZE, kw::TFSTYLE, kw::TITLE, kw::TYPE,
         kw::UNITS, kw::VISIBLE, kw::YATTRS, kw::ZBLDMODE, kw::ZMESSAGE, kw::ZTOOLTIP},
        {{kw::VALUE, AttrForm::Truth, "0", SetRule::Any, KillRule::Default, DataRule::One}});
    return rules;
}

constexpr int kCheckBoxEvents[] = {kw::CHANGE, kw::DESELECT, kw::FOCUS, kw::HELP, kw::SELECT, kw::UNFOCUS};

}  // namespace

MeCheckBox::MeCheckBox(MElementRef self, MElementRef parent)
    : MeTitledGadget(self, parent, check_box_rules(), etype::CHECK, kCheckBoxEvents,
                     int(std::size(kCheckBoxEvents))) {}

std::unique_ptr<MEntity> MakeCheckBoxEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeCheckBox>(self, parent);
}

MESpec* MeCheckBox::OnToggled(bool on, bool* taken) {
    *taken = table_.Truth(kw::CANCHANGE);
    // An absent CANCHANGE counts as 0 as well, since Truth needs a present "1".
    if (!*taken) return nullptr;
    StoreFromUser(kw::VALUE, on);
    StoreFromUser(kw::CHANGED, true);
    MEventList* list = CurrentEvents();
    MESpec* spec = list ? list->FindSpec(on ? kw::SELECT : kw::DESELECT) : nullptr;
    // Both values are stored by now, so null here with *taken true means a toggle without an
    // event.
    return spec && spec->CanFire() ? spec : nullptr;
}

}  // namespace zvk::mw

// The label gadget's attributes and its mnemonic.
#include "mwapi/model/label.h"

#include "mwapi/model/keywords.h"

namespace zvk::mw {

namespace {

// Supplies the label's attribute rules and lets its mnemonic lead to another gadget. The
// constructor registers no events. Notify takes up mnemonic notifications only, asks
// MnemonicTarget for the gadget to answer, and leaves other codes to MeTitledGadget.
const std::vector<MAttrRule>& label_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        true,
        {kw::BCOLOR, kw::FCOLOR, kw::ID, kw::NEXTG, kw::POS, kw::PTYPE, kw::SITE, kw::SIZE, kw::TFFACE, kw::TFSIZE,
         kw::TFSTYLE, kw::TITLE, kw::TYPE, kw::UNITS, kw::VISIBLE, kw::YATTRS, kw::ZBLDMODE},
        {{kw::FRAMED, AttrForm::Truth, "0", SetRule::Any, KillRule::Default, DataRule::One}});
    return rules;
}

}  // namespace

MeLabel::MeLabel(MElementRef self, MElementRef parent)
    : MeTitledGadget(self, parent, label_rules(), etype::LABEL, nullptr, 0) {}

std::unique_ptr<MEntity> MakeLabelEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeLabel>(self, parent);
}

MElementRef MnemonicTarget(MeGadget& prompt, unsigned character) {
    if (!prompt.MatchesMnemonic(character)) return MElementRef();
    const MElementRef next = prompt.NextRef();
    // IsGadget has to be tested first, because the next test goes through the entity.
    if (!next.IsGadget() || !next.GetEntity()->IsActive() || !IsVisibleChain(next, true)) return MElementRef();
    return next;
}

void MeLabel::Notify(MNotification& n) {
    if (n.Code() != NotifyCode::Mnemonic) return MeTitledGadget::Notify(n);
    // The cast relies on the code having been checked just above.
    auto& m = static_cast<MMnemonicNotification&>(n);
    const MElementRef target = MnemonicTarget(*this, m.character);
    // Without a target, match keeps whatever it held before.
    if (target.IsValid()) m.match = target;
}

}  // namespace zvk::mw

// The frame gadget's attributes, its size rule and its mnemonic.
#include "mwapi/model/frame_gadget.h"

#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/label.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

const std::vector<MAttrRule>& frame_rules() {
    // The constructors hand on only a pointer to these rows and their count, so the vector has to
    // outlive each frame.
    static const std::vector<MAttrRule> rules =
        GadgetRules(true,
                    {kw::BCOLOR, kw::FCOLOR, kw::ID, kw::NEXTG, kw::POS, kw::PTYPE, kw::SITE, kw::SIZE, kw::TFFACE,
                     kw::TFSIZE, kw::TFSTYLE, kw::TITLE, kw::TYPE, kw::UNITS, kw::VISIBLE, kw::YATTRS, kw::ZBLDMODE},
                    {});
    return rules;
}

}  // namespace

// With no event ids the frame's event list has nothing to admit, in line with EVENT being left out
// of its rows.
MeGroupFrame::MeGroupFrame(MElementRef self, MElementRef parent)
    : MeTitledGadget(self, parent, frame_rules(), etype::FRAME, nullptr, 0) {}

std::unique_ptr<MEntity> MakeGroupFrameEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeGroupFrame>(self, parent);
}

bool MeGroupFrame::ApplyChanges() {
    bool ok = true;
    MAttrValue& size = table_.Value(kw::SIZE);
    // The base constructor marks SIZE changed even when none was given; testing for presence
    // spares such a frame the error.
    if (table_.changed && size.present && size.changed) {
        UnitValue v;
        const bool both = parse_size(size.text, v, MeDisplay::OemMode()) == status::ok &&
                          (v.parts & (UnitValue::kFirst | UnitValue::kSecond)) ==
                              (UnitValue::kFirst | UnitValue::kSecond);
        // Width 40 with height 0 passes as a separator; 0 by 0, or a width alone, is refused.
        if (!both || (v.first == 0 && v.second == 0)) {
            SetAttrError(kw::SIZE, 47);
            // With the mark cleared, the base apply skips its sizing step for the refused text.
            size.changed = false;
            ok = false;
        }
    }
    // The base call stands first so that a refused SIZE doesn't short-circuit the other changes.
    // It may delete the gadget, so only the local is read afterwards.
    return MeTitledGadget::ApplyChanges() && ok;
}

void MeGroupFrame::Notify(MNotification& n) {
    if (n.Code() != NotifyCode::Mnemonic) return MeTitledGadget::Notify(n);
    auto& m = static_cast<MMnemonicNotification&>(n);
    const MElementRef target = MnemonicTarget(*this, m.character);
    // Without a valid target, a match set by an earlier gadget stays.
    if (target.IsValid()) m.match = target;
}

}  // namespace zvk::mw

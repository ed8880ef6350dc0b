// The GENERIC gadget's attributes.
#include "mwapi/model/generic_box.h"

#include "mwapi/model/keywords.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

// Sets up the GENERIC gadget from a static table of attribute rules and a list of events, both
// handed to the base constructor, and overrides the Special hooks for the attributes that need
// their own handling. DRAW is answered from the draw list, while DRAWTYPE and ZVIEWPORT are parsed
// and stored back in a normalised form. Identifiers not handled here go on to MeUntitledGadget.
constexpr auto A = SetRule::Any;

const std::vector<MAttrRule>& generic_box_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        false,
        {kw::ACTIVE, kw::BCOLOR, kw::CANCEL, kw::EVENT, kw::FCOLOR, kw::FFACE, kw::FSIZE, kw::FSTYLE, kw::ID,
         kw::NEXTG, kw::POS, kw::PTYPE, kw::SITE, kw::SIZE, kw::TYPE, kw::UNITS, kw::VISIBLE, kw::YATTRS,
         kw::ZBLDMODE, kw::ZMESSAGE, kw::ZTOOLTIP},
        {
            {kw::DRAW, AttrForm::Text, "", A, KillRule::None, DataRule::Special},
            {kw::DRAWTYPE, AttrForm::Text, "MDRAW", SetRule::Creation, KillRule::None, DataRule::One},
            {kw::FRAMED, AttrForm::Truth, "1", A, KillRule::Default, DataRule::One},
            {kw::ZVIEWPORT, AttrForm::Text, "0,0", A, KillRule::Default, DataRule::One},
        });
    return rules;
}

constexpr int kGenericBoxEvents[] = {kw::CHAR,  kw::CLICK, kw::DBLCLICK, kw::FOCUS, kw::HELP, kw::KEYDOWN,
                                     kw::KEYUP, kw::PDOWN, kw::PDRAG,    kw::PMOVE, kw::PUP,  kw::UNFOCUS};

}  // namespace

// table_ belongs to a base class, so it is already constructed when draw_ is initialised from it.
MeGenericBox::MeGenericBox(MElementRef self, MElementRef parent)
    : MeUntitledGadget(self, parent, generic_box_rules(), etype::GENERIC, kGenericBoxEvents,
                       int(std::size(kGenericBoxEvents))),
      draw_(table_) {}

std::unique_ptr<MEntity> MakeGenericBoxEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeGenericBox>(self, parent);
}

DrawType MeGenericBox::GetDrawType() const {
    DrawType v;
    auto& t = const_cast<MAttrTbl&>(table_);
    // Stored text that does not parse gives a default DrawType, not one the parser may have half
    // filled.
    if (parse_draw_type(t.Text(kw::DRAWTYPE), v) != status::ok) v = DrawType{};
    return v;
}

// DRAW has a value even when empty, its command count, so the answer is 1 for an empty list and 3
// once there are commands below it.
bool MeGenericBox::SpecialData(int id, int* data) {
    if (id != kw::DRAW) return MeUntitledGadget::SpecialData(id, data);
    *data = draw_.Count() > 0 ? 3 : 1;
    return true;
}

bool MeGenericBox::SpecialGet(int id, std::string& out) {
    if (id != kw::DRAW) return MeUntitledGadget::SpecialGet(id, out);
    draw_.CountText(out);
    return true;
}

bool MeGenericBox::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::DRAW:
        // The list is set command by command below it.
        *ok = true;
        return true;
    case kw::DRAWTYPE: {
        // Given when the gadget is made; later it is accepted and ignored.
        *ok = true;
        // *ok is already true here, so text that would not parse is not reported either.
        if (realized_) return true;
        DrawType v;
        *ok = parse_draw_type(text, v) == status::ok;
        if (*ok) table_.Store(id, format_draw_type(v));
        return true;
    }
    case kw::ZVIEWPORT: {
        IntPair v;
        *ok = parse_pair(text, v) == status::ok;
        // Only text that parsed reaches the table; a rejected SET leaves the former viewport in
        // place.
        if (*ok) table_.Store(id, format_pair(v));
        return true;
    }
    default: return MeUntitledGadget::SpecialSet(id, text, ok);
    }
}

bool MeGenericBox::SpecialKill(int id) {
    if (id != kw::DRAW) return MeUntitledGadget::SpecialKill(id);
    draw_.Clear();
    return true;
}

std::unique_ptr<MSsvnNode> MeGenericBox::SubNodeFor(int id) {
    if (id == kw::DRAW) return MakeDrawNode(draw_);
    return MeUntitledGadget::SubNodeFor(id);
}

}  // namespace zvk::mw

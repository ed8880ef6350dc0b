// The symbol gadget's attributes.
#include "mwapi/model/symbol.h"

#include "mwapi/model/keywords.h"
#include "mwapi/values/images.h"

namespace zvk::mw {

namespace {

const std::vector<MAttrRule>& symbol_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        false,
        {kw::ID, kw::NEXTG, kw::POS, kw::PTYPE, kw::SITE, kw::SIZE, kw::TYPE, kw::UNITS, kw::VISIBLE, kw::YATTRS,
         kw::ZBLDMODE, kw::ZMESSAGE},
        {{kw::RESOURCE, AttrForm::Text, "M,QUEST", SetRule::Any, KillRule::Default, DataRule::One}});
    return rules;
}

}  // namespace

MeSymbol::MeSymbol(MElementRef self, MElementRef parent)
    : MeUntitledGadget(self, parent, symbol_rules(), etype::SYMBOL, nullptr, 0) {}

std::unique_ptr<MEntity> MakeSymbolEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeSymbol>(self, parent);
}

bool MeSymbol::SpecialSet(int id, std::string_view text, bool* ok) {
    if (id != kw::RESOURCE) return MeUntitledGadget::SpecialSet(id, text, ok);
    // A message icon, or a reference read as an icon's; whether the file
    // can be shown is found when the symbol is applied.
    ImageSource v;
    *ok = parse_message_icon(text, "", v) == status::ok;
    if (*ok) table_.Store(id, format_image(v));
    return true;
}

}  // namespace zvk::mw

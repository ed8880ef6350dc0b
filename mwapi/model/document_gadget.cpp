// The document gadget's attributes.
#include "mwapi/model/document_gadget.h"

#include <algorithm>

#include "mwapi/model/keywords.h"
#include "mwapi/values/choices.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

constexpr auto A = SetRule::Any;
constexpr auto C = SetRule::Creation;

const std::vector<MAttrRule>& document_rules() {
    static const std::vector<MAttrRule> rules = [] {
        std::vector<MAttrRule> r = GadgetRules(
            true, {
                      {kw::CHARMAX, AttrForm::UShort, "0", C, KillRule::None, DataRule::One},
                      {kw::FRAMED, AttrForm::Truth, "1", A, KillRule::Default, DataRule::One},
                      {kw::INSELECT, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::One},
                      {kw::LINKACTION, AttrForm::Text, "POKE", A, KillRule::None, DataRule::One},
                      {kw::LINKITEM, AttrForm::Text, "", A, KillRule::Default, DataRule::One},
                      {kw::LINKMODE, AttrForm::Text, "NONE", A, KillRule::Default, DataRule::One},
                      {kw::LINKSOURCE, AttrForm::Text, "", A, KillRule::Default, DataRule::One},
                      {kw::LINKTIMEOUT, AttrForm::Positive, "1", A, KillRule::Default, DataRule::One},
                      {kw::SCROLL, AttrForm::Text, nullptr, C, KillRule::None, DataRule::One},
                      {kw::SELECTVAL, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::One},
                      {kw::VALUE, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::One},
                      {kw::ZHIDESEL, AttrForm::Truth, "1", C, KillRule::None, DataRule::One},
                      {kw::ZTABSTOPS, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
                      {kw::ZTOPSHOW, AttrForm::UShort, nullptr, A, KillRule::Absent, DataRule::One},
                  });
        // A document shows no tool tip.
        std::erase_if(r, [](const MAttrRule& rule) { return rule.id == kw::ZTOOLTIP; });
        return r;
    }();
    return rules;
}

constexpr int kDocumentEvents[] = {kw::CHANGE,     kw::CHAR,      kw::FOCUS,    kw::HELP,     kw::KEYDOWN,
                                   kw::KEYUP,      kw::LINKACTION, kw::LINKCLOSE, kw::LINKNOTIFY, kw::LINKOPEN,
                                   kw::LINKPOKE,   kw::LINKREQUEST, kw::LINKUPDATE, kw::UNFOCUS};

}  // namespace

MeDocument::MeDocument(MElementRef self, MElementRef parent)
    : MeText(self, parent, document_rules(), etype::DOCUMENT, kDocumentEvents, int(std::size(kDocumentEvents))) {}

std::unique_ptr<MEntity> MakeDocumentEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeDocument>(self, parent);
}

bool MeDocument::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::SCROLL: {
        // Once the field is made the scroll bars stay as they are: the
        // common rule takes the SET without effect.
        if (Realized()) return false;
        // The empty text changes nothing; a part given may not be negative.
        if (text.empty()) return true;
        UnitValue v;
        *ok = parse_size(text, v, false) == status::ok;
        if (*ok) table_.Store(id, std::string(text));
        return true;
    }
    case kw::ZTABSTOPS: {
        std::vector<int32_t> stops;
        *ok = parse_tab_stops(text, stops) == status::ok;
        if (*ok) table_.Store(id, format_tab_stops(stops));
        return true;
    }
    default: return MeText::SpecialSet(id, text, ok);
    }
}

bool MeDocument::SpecialGet(int id, std::string& out) {
    switch (id) {
    case kw::SCROLL:
    case kw::ZTOPSHOW:
        // What the field shows now; before it exists, what M gave.
        if (!presentation_ || !presentation_->QueryAttribute(id, out)) out += table_.Text(id);
        return true;
    default: return MeText::SpecialGet(id, out);
    }
}

std::vector<int32_t> MeDocument::TabStops() const {
    std::vector<int32_t> stops;
    auto& t = const_cast<MAttrTbl&>(table_);
    if (t.Present(kw::ZTABSTOPS)) (void)parse_tab_stops(t.Text(kw::ZTABSTOPS), stops);
    return stops;
}

}  // namespace zvk::mw

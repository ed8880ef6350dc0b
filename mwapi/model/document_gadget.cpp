// The document gadget's attributes.
#include "mwapi/model/document_gadget.h"

#include <algorithm>

#include "mwapi/model/keywords.h"
#include "mwapi/values/choices.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

// The text field's rows, with CHARMAX counting only as the field is made,
// the scroll bars, the top line and the tab stops; no mask and no tool tip.
const std::vector<MAttrRule>& document_rules() {
    static const std::vector<MAttrRule> rules = [] {
        std::vector<MAttrRule> r = TextRules();
        std::erase_if(r, [](const MAttrRule& rule) { return rule.id == kw::ZTOOLTIP || rule.id == kw::ZPASSWORDCHAR; });
        for (MAttrRule& rule : r)
            if (rule.id == kw::CHARMAX) rule.set = SetRule::Creation;
        r.push_back({kw::SCROLL, AttrForm::Text, nullptr, SetRule::Creation, KillRule::None, DataRule::One});
        r.push_back({kw::ZTABSTOPS, AttrForm::Text, nullptr, SetRule::Any, KillRule::Absent, DataRule::Present});
        r.push_back({kw::ZTOPSHOW, AttrForm::UShort, nullptr, SetRule::Any, KillRule::Absent, DataRule::One});
        return r;
    }();
    return rules;
}

}  // namespace

MeDocument::MeDocument(MElementRef self, MElementRef parent)
    : MeText(self, parent, document_rules(), etype::DOCUMENT, TextEvents().data(), int(TextEvents().size())) {}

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
        if (!QueryShown(id, out)) out += table_.Text(id);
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

// The text gadget's attributes and a user's edit.
#include "mwapi/model/text_gadget.h"

#include <algorithm>
#include <cstdlib>

#include "mwapi/model/display.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/update_walk.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

constexpr auto A = SetRule::Any;
constexpr auto C = SetRule::Creation;

}  // namespace

const std::vector<MAttrRule>& TextRules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        true, {
                  {kw::CHARMAX, AttrForm::UShort, "0", A, KillRule::None, DataRule::One},
                  {kw::FRAMED, AttrForm::Truth, "1", A, KillRule::Default, DataRule::One},
                  {kw::INSELECT, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::One},
                  {kw::LINKACTION, AttrForm::Text, "POKE", A, KillRule::None, DataRule::One},
                  {kw::LINKITEM, AttrForm::Text, "", A, KillRule::Default, DataRule::One},
                  {kw::LINKMODE, AttrForm::Text, "NONE", A, KillRule::Default, DataRule::One},
                  {kw::LINKSOURCE, AttrForm::Text, "", A, KillRule::Default, DataRule::One},
                  {kw::LINKTIMEOUT, AttrForm::Positive, "1", A, KillRule::Default, DataRule::One},
                  {kw::SELECTVAL, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::One},
                  {kw::VALUE, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::One},
                  {kw::ZHIDESEL, AttrForm::Truth, "1", C, KillRule::None, DataRule::One},
                  {kw::ZPASSWORDCHAR, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
              });
    return rules;
}

const std::vector<int>& TextEvents() {
    static const std::vector<int> events = {kw::CHANGE,     kw::CHAR,        kw::FOCUS,      kw::HELP,
                                            kw::KEYDOWN,    kw::KEYUP,       kw::LINKACTION, kw::LINKCLOSE,
                                            kw::LINKNOTIFY, kw::LINKOPEN,    kw::LINKPOKE,   kw::LINKREQUEST,
                                            kw::LINKUPDATE, kw::UNFOCUS};
    return events;
}

MeText::MeText(MElementRef self, MElementRef parent)
    : MeText(self, parent, TextRules(), etype::TEXT, TextEvents().data(), int(TextEvents().size())) {}

MeText::MeText(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules, int type,
               const int* events, int event_count)
    : MeTitledGadget(self, parent, rules, type, events, event_count) {
    // The field starts empty; VALUE is given to it at the first apply.
    table_.Value(kw::VALUE).changed = true;
    // LINKACTION's default is no request: a link made with the field
    // connects (it requests or advises) and pokes nothing until M sets an
    // action.
    table_.Value(kw::LINKACTION).changed = false;
}

MeText::~MeText() {
    // The link and item go before the presentation they read.
    link_.reset();
    item_.reset();
}

std::unique_ptr<MEntity> MakeTextEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeText>(self, parent);
}

bool MeText::Masked() const { return table_.Present(kw::ZPASSWORDCHAR); }

bool MeText::SpecialSet(int id, std::string_view text, bool* ok) {
    switch (id) {
    case kw::VALUE: table_.Store(id, oem_to_ansi_if(text, MeDisplay::OemMode())); return true;
    case kw::INSELECT: {
        SelRange r;
        *ok = parse_range(text, r) == status::ok;
        if (*ok) table_.Store(id, format_sel_range(r.first, r.second));
        return true;
    }
    case kw::LINKMODE: {
        int code = 0;
        *ok = parse_keyword(text, kLinkModeWords, code) == status::ok;
        if (*ok) table_.Store(id, std::string(format_keyword(kLinkModeWords, code)));
        return true;
    }
    case kw::LINKACTION: {
        // The empty text is taken and does nothing.
        if (text.empty()) return true;
        int code = 0;
        *ok = parse_keyword(text, kLinkActionWords, code) == status::ok;
        if (*ok) table_.Store(id, std::string(format_keyword(kLinkActionWords, code)));
        return true;
    }
    case kw::ZPASSWORDCHAR: {
        char c = 0;
        *ok = parse_char(text, c) == status::ok;
        if (*ok) table_.Store(id, std::string(1, c));
        return true;
    }
    default: return MeTitledGadget::SpecialSet(id, text, ok);
    }
}

bool MeText::SpecialGet(int id, std::string& out) {
    switch (id) {
    case kw::VALUE: {
        // What the field shows now; before it exists, what M gave it.
        std::string ansi;
        if (!QueryShown(id, ansi)) ansi = table_.Text(id);
        out += ansi_to_oem_if(ansi, MeDisplay::OemMode());
        return true;
    }
    case kw::INSELECT:
    case kw::SELECTVAL:
        if (PendingSelection(id, out)) return true;
        if (!QueryShown(id, out)) out += table_.Text(id);
        return true;
    // An action is done when it is set: it never reads back.
    case kw::LINKACTION: return true;
    default: return MeTitledGadget::SpecialGet(id, out);
    }
}

bool MeText::PendingSelection(int id, std::string& out) {
    // A SELECTVAL given waits to replace the selection: it reads as given.
    MAttrValue& range = table_.Value(kw::INSELECT);
    if (!presentation_ || !range.changed || table_.Value(kw::SELECTVAL).changed || !AwaitsCommandEnd(Self()))
        return false;
    // The selection the apply makes of the text the field will show, held
    // to the text as the field holds it.
    std::string text;
    if (!QueryShown(kw::VALUE, text)) text = table_.Text(kw::VALUE);
    const int length = int(text.size());
    int start = 0, count = 0;
    SelRange r;
    if (range.present && parse_range(range.text, r) == status::ok) {
        start = r.first;
        count = r.second;
    }
    start = std::clamp(start, 0, length);
    count = std::clamp(count, -start, length - start);
    const int from = std::min(start, start + count), to = std::max(start, start + count);
    if (id == kw::INSELECT)
        out += format_sel_range(from, to - from);
    else if (!Masked())
        out += ansi_to_oem_if(text.substr(std::size_t(from), std::size_t(to - from)), MeDisplay::OemMode());
    return true;
}

bool MeText::SpecialKill(int id) {
    if (id != kw::LINKACTION) return MeTitledGadget::SpecialKill(id);
    // The action stands again at the next apply.
    table_.Value(id).changed = true;
    return true;
}

bool MeText::ApplyChanges() {
    const MElementRef self = Self();
    // The apply of the gadget takes every mark: the link's are read first.
    LinkMarks marks;
    marks.value = table_.Value(kw::VALUE).changed;
    marks.action = table_.Value(kw::LINKACTION).changed;
    marks.mode = table_.Value(kw::LINKMODE).changed;
    marks.source = table_.Value(kw::LINKSOURCE).changed;
    marks.item = table_.Value(kw::LINKITEM).changed;
    const bool result = MeTitledGadget::ApplyChanges();
    // A failed first apply may have deleted the gadget.
    if (!self.IsValid() || self.GetEntity() != this || !realized_) return result;
    return ApplyLinks(marks) && result;
}

bool MeText::ApplyLinks(const LinkMarks& marks) {
    const bool value_changed = marks.value;
    if (!item_) {
        if (MDdeWindowTopic* topic = WindowTopicOf(table_.parent)) {
            item_ = std::make_unique<MDdeGadgetItem>(*this);
            item_->SetName(Self().GetName());
            item_->Attach(*topic);
        }
    } else if (value_changed) {
        item_->PostAdvise();
    }
    const bool action = marks.action, mode = marks.mode, source = marks.source, item = marks.item;
    bool result = true;
    int mode_code = kLinkNone;
    parse_keyword(table_.Text(kw::LINKMODE), kLinkModeWords, mode_code);
    if (mode || source || item) {
        if (link_) link_->Disconnect();
        if (mode && mode_code != kLinkNone) {
            if (!link_) link_ = std::make_unique<MDdeLink>(*this);
            result = link_->Connect(table_.Text(kw::LINKSOURCE), table_.Text(kw::LINKITEM), mode_code);
        }
    }
    if (action && link_ && link_->Connected()) {
        int action_code = -1;
        parse_keyword(table_.Text(kw::LINKACTION), kLinkActionWords, action_code);
        const float seconds = std::strtof(table_.Text(kw::LINKTIMEOUT).c_str(), nullptr);
        result = link_->Transact(seconds > 0 ? seconds : 1.0f, table_.Text(kw::LINKITEM), action_code) && result;
    }
    return result;
}

std::string MeText::LinkText() {
    std::string text;
    if (!QueryShown(kw::VALUE, text)) text = table_.Text(kw::VALUE);
    return text;
}

void MeText::LinkData(const std::string& data) { TakeLinkValue(data.substr(0, data.find("\r\n"))); }

void MeText::TakeLinkValue(std::string text) {
    table_.Store(kw::VALUE, std::move(text));
    table_.changed = true;
    // Shown now, and told to the programs that follow the field.
    ApplyChanges();
}

void MeText::OnUserEdit(std::string text) {
    if (EventFiringFlag()) {
        MAttrValue& changed = table_.Value(kw::CHANGED);
        changed.present = true;
        changed.text.assign(1, '1');
    }
    MAttrValue& value = table_.Value(kw::VALUE);
    value.present = true;
    value.text = std::move(text);
    if (item_) item_->PostAdvise();
}

}  // namespace zvk::mw

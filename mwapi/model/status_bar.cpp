// A window's status bar description and its subscript levels.
#include "mwapi/model/status_bar.h"

#include <cstring>
#include <utility>

#include "mwapi/model/display.h"
#include "mwapi/model/keyed_node.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

// Keeps the description of a window's status bar and serves it to M through three nested nodes:
// the bar's attributes, the panes under FIELD, and one pane's attributes. The nodes hold
// references into the MStatusBarValue and write through it, so it must outlive them. The first
// Create on the bar level makes the bar present with fresh defaults, and until then no key is
// found. Changes leave marks on the panes, the bar and the window's table, from which the display
// can tell what to bring up to date.
constexpr auto A = SetRule::Any;
constexpr auto N = SetRule::No;

// FIELD, SBPOS, STRETCH and UNITS have rules of their own in the node.
constexpr MAttrRule kBarRules[] = {
    {kw::FFACE, AttrForm::FontFace, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FIELD, AttrForm::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::FSIZE, AttrForm::FontSize, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::FSTYLE, AttrForm::FontStyle, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::MESSAGE, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::SBPOS, AttrForm::Text, "BOTTOM", A, KillRule::None, DataRule::One},
    {kw::STRETCH, AttrForm::Text, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::UNITS, AttrForm::Units, nullptr, A, KillRule::Default, DataRule::One},
    {kw::VISIBLE, AttrForm::Truth, "1", A, KillRule::Default, DataRule::One},
};
// The ids must ascend, because MSsvnIdNode finds them by binary search and steps through them in
// this order. A keyword needs an entry both here, to be reached, and in kBarRules, to have its
// rule.
constexpr int kBarIds[] = {kw::FFACE,  kw::FIELD,   kw::FSIZE, kw::FSTYLE, kw::MESSAGE,
                           kw::SBPOS, kw::STRETCH, kw::UNITS, kw::VISIBLE};
// These must ascend as well, for the same search.
constexpr int kPaneIds[] = {kw::STYLE, kw::TYPE, kw::WIDTH};

struct PaneTypeWord {
    const char* name;
    std::uint32_t type;
};
// Read in both directions, by word in ParsePaneType and by id in PaneTypeName, so words and ids
// must each be unique.
constexpr PaneTypeWord kPaneTypes[] = {
    {"TEXT", MStatusPane::kText},   {"CAPS", MStatusPane::kCaps},        {"NUM", MStatusPane::kNum},
    {"SCROLL", MStatusPane::kScroll}, {"OVR", MStatusPane::kOverwrite}, {"TIME", MStatusPane::kTime},
    {"MESSAGE", MStatusPane::kMessage},
};

// The pane's attributes: STYLE, TYPE and WIDTH.
class MStatusPaneNode : public MSsvnIdNode {
  public:
    // The pane is held by reference, so the node must not be used once that pane has been deleted.
    MStatusPaneNode(MStatusBarValue& bar, MStatusPane& pane, MElementRef window)
        : MSsvnIdNode(kPaneIds, int(std::size(kPaneIds))), bar_(bar), pane_(pane), window_(window) {}
    MElementRef GetRef() override { return window_; }
    // A pane has its three attributes from the start, so nothing is made here: a known keyword
    // answers 0, another key 46.
    int Create(const std::string_view*, MElementRef* out) override {
        *out = MElementRef();
        return position_ >= 0 ? 0 : 46;
    }
    void GetValue(std::string& out) override {
        if (!found_) return;
        switch (current_) {
        case kw::STYLE:
            out += pane_.style == MStatusPane::kNoBorders ? "NOBORDERS"
                   : pane_.style == MStatusPane::kPopOut  ? "POPOUT"
                                                          : "NORMAL";
            return;
        case kw::TYPE: out += PaneTypeName(pane_.type); return;
        case kw::WIDTH:
            // WIDTH reads back the computed pixel width, not the text that was set. Without a
            // formatter a width of 120 reads as "120".
            if (bar_.format_width) {
                out += bar_.format_width(pane_.width_px);
            } else {
                out += std::to_string(pane_.width_px);
            }
            return;
        default: return;
        }
    }
    bool SetValue(std::string_view text) override {
        if (!found_) return true;
        switch (current_) {
        case kw::STYLE: {
            // Only the first comma piece counts.
            const std::string_view word = text.substr(0, text.find(','));
            std::uint32_t style;
            // The words must match exactly, in upper case. "POPOUT,X" gives POPOUT, while an
            // unknown word fails and leaves the old style.
            if (word == "NORMAL") style = MStatusPane::kNormal;
            else if (word == "NOBORDERS") style = MStatusPane::kNoBorders;
            else if (word == "POPOUT") style = MStatusPane::kPopOut;
            else return false;
            pane_.style = style;
            break;
        }
        case kw::TYPE: return true;  // given when the pane is made
        case kw::WIDTH: {
            UnitValue v;
            // Parsing goes into a local value, so a bad text leaves the pane's width as it was.
            if (parse_unit_number(text, false, v, MeDisplay::OemMode()) != status::ok) return false;
            pane_.width = v;
            pane_.width_present = true;
            // The pixel width belonged to the old WIDTH; -1 marks it as not computed.
            pane_.width_px = -1;
            break;
        }
        default: return true;
        }
        // Both marks are needed: this one tells which pane changed, Touch tells the bar and the
        // window that something did.
        pane_.pane_changed = true;
        bar_.Touch();
        return true;
    }
    // Only STYLE and WIDTH can be killed, and the pane itself stays. A KILL of TYPE returns before
    // anything is marked.
    void Kill() override {
        if (!found_) return;
        if (current_ == kw::STYLE) {
            pane_.style = MStatusPane::kNormal;
        } else if (current_ == kw::WIDTH) {
            pane_.width_present = false;
            pane_.width_px = -1;
        } else {
            return;
        }
        pane_.pane_changed = true;
        bar_.Touch();
    }

  private:
    MStatusBarValue& bar_;
    MStatusPane& pane_;
    MElementRef window_;
};

// FIELD: the panes by name; a pane node's value is a text pane's text.
class MStatusFieldNode : public MKeyedNode<MStatusPane> {
  public:
    MStatusFieldNode(MStatusBarValue& bar, MElementRef window)
        : MKeyedNode(bar.Panes()), bar_(bar), window_(window) {}
    MElementRef GetRef() override { return window_; }
    int Data() override {
        MStatusPane* p = Current();
        if (!p) return 0;
        // A text pane has a value and descendants (1 + 2 = 3), even when its text is empty; an
        // indicator has only descendants.
        return p->type == MStatusPane::kText ? 3 : 2;
    }
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        const int status = bar_.CreatePane(key_, type_text);
        // Looking the key up again puts the node on the new pane, so that the SetValue or Uncreate
        // that follows reaches it.
        if (status == 0) SetKey(key_);
        return status;
    }
    // Create left the node on the new pane, so killing the current pane undoes it.
    void Uncreate() override { Kill(); }
    bool SetValue(std::string_view text) override {
        MStatusPane* p = Current();
        if (!p) return true;
        if (p->type != MStatusPane::kText) return false;
        // The text is kept in ANSI and turned back in GetValue, so in OEM mode both directions
        // must convert.
        p->text = oem_to_ansi_if(text, MeDisplay::OemMode());
        // Only the text mark is set, which keeps a new text apart from a change of style, width or
        // structure.
        p->text_changed = true;
        bar_.Touch();
        return true;
    }
    void GetValue(std::string& out) override {
        MStatusPane* p = Current();
        if (p && p->type == MStatusPane::kText) out += ansi_to_oem_if(p->text, MeDisplay::OemMode());
    }
    bool HasValue() override {
        MStatusPane* p = Current();
        return p && p->type == MStatusPane::kText;
    }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        MStatusPane* p = Current();
        return p ? std::make_unique<MStatusPaneNode>(bar_, *p, window_) : nullptr;
    }
    void Kill() override {
        if (!Current()) return;
        bar_.DeletePane(index_);
        // After the removal index_ no longer belongs to this pane, so the position is dropped.
        Reset();
    }

  private:
    MStatusBarValue& bar_;
    MElementRef window_;
};

// ZSTATUSBAR: the bar's nine attributes, found only while it is present.
class MStatusBarNode : public MSsvnIdNode {
  public:
    explicit MStatusBarNode(MStatusBarValue& bar, MElementRef window)
        : MSsvnIdNode(kBarIds, int(std::size(kBarIds))), bar_(bar), window_(window) {}
    MElementRef GetRef() override { return window_; }
    bool SetKey(std::string_view key) override {
        const bool known = MSsvnIdNode::SetKey(key);
        // While the bar is absent even a known key is not found, but position_ stays set, and by
        // it Create accepts the key for the first SET.
        found_ = known && bar_.Present();
        return found_;
    }
    bool PrevKey() override { return bar_.Present() ? MSsvnIdNode::PrevKey() : Stop(); }
    bool NextKey() override { return bar_.Present() ? MSsvnIdNode::NextKey() : Stop(); }
    int Data() override {
        if (!found_) return 0;
        MAttrTbl& t = bar_.Attrs();
        switch (current_) {
        case kw::FIELD: return bar_.PanesPresent() ? 2 : 0;
        case kw::MESSAGE:
        case kw::STRETCH: return t.Present(current_) ? 1 : 0;
        // The others answer 1 whether or not they are set: a killed FFACE is marked absent in the
        // table and still gives 1 here.
        default: return 1;
        }
    }
    bool HasValue() override { return found_ && current_ != kw::FIELD; }
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        if (type_text || position_ < 0) return 46;
        if (!bar_.Present()) {
            bar_.MakePresent();
            // Remembered so that Uncreate removes only a bar this node made, not one that was
            // there before.
            made_present_ = true;
        }
        found_ = true;
        return 0;
    }
    // A bar that a failed SET made present is absent again.
    void Uncreate() override {
        // The exchange clears the mark, so a second Uncreate does nothing.
        if (std::exchange(made_present_, false)) bar_.MakeAbsent();
    }
    void GetValue(std::string& out) override {
        if (!found_ || current_ == kw::FIELD) return;
        const std::string& text = bar_.Attrs().Text(current_);
        if (current_ == kw::MESSAGE)
            out += ansi_to_oem_if(text, MeDisplay::OemMode());
        else
            out += text;
    }
    bool SetValue(std::string_view text) override {
        if (!found_) return true;
        MAttrTbl& t = bar_.Attrs();
        switch (current_) {
        case kw::FIELD: return false;
        case kw::SBPOS:
            // Any other word fails before the table is touched. Once the window has made its bar,
            // a valid side is still accepted but no longer stored.
            if (text != "TOP" && text != "BOTTOM") return false;
            // The side counts until the window has made its bar.
            if (!bar_.created) t.Store(kw::SBPOS, std::string(text));
            bar_.Touch();
            return true;
        case kw::STRETCH: {
            std::size_t at;
            // STRETCH must name a pane that exists, so the pane has to be made first. DeletePane
            // and DeleteAllPanes keep this true by dropping STRETCH along with its pane.
            if (!bar_.Panes().find(MValue(text), at)) return false;
            t.Store(kw::STRETCH, std::string(text));
            break;
        }
        case kw::MESSAGE: t.Store(kw::MESSAGE, oem_to_ansi_if(text, MeDisplay::OemMode())); break;
        default: {
            const MAttrRule* r = t.Rule(current_);
            std::string stored;
            // The rule's form decides how the text is read. The result goes into a local string,
            // so a text that is refused leaves the stored value alone.
            if (!r || ParseAttrText(r->form, text, MeDisplay::OemMode(), &stored) != AttrParse::Stored)
                return false;
            t.Store(current_, std::move(stored));
            break;
        }
        }
        bar_.Touch();
        return true;
    }
    // Kills one attribute and leaves the bar present. SBPOS keeps its value and returns without
    // marking a change.
    void Kill() override {
        if (!found_) return;
        MAttrTbl& t = bar_.Attrs();
        switch (current_) {
        case kw::FIELD: bar_.DeleteAllPanes(); break;
        case kw::SBPOS: return;
        // The default for UNITS comes from the window, so the rules table has no fixed text for it
        // and it needs its own reset.
        case kw::UNITS: bar_.ResetUnits(); break;
        case kw::VISIBLE: t.ResetToInitial(kw::VISIBLE); break;
        default: t.MarkAbsent(current_); break;
        }
        bar_.Touch();
    }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        if (!found_ || current_ != kw::FIELD) return nullptr;
        return std::make_unique<MStatusFieldNode>(bar_, window_);
    }

  private:
    // Clears the key when a step is asked of an absent bar, as a step past the end does.
    bool Stop() {
        Reset();
        return false;
    }
    MStatusBarValue& bar_;
    MElementRef window_;
    bool made_present_ = false;
};

}  // namespace

// The match is exact, so "caps" is not CAPS. On failure *type is left untouched.
bool ParsePaneType(std::string_view text, std::uint32_t* type) {
    for (const PaneTypeWord& w : kPaneTypes)
        if (text == w.name) {
            *type = w.type;
            return true;
        }
    return false;
}

// An id that is not in the table reads as TEXT.
const char* PaneTypeName(std::uint32_t type) {
    for (const PaneTypeWord& w : kPaneTypes)
        if (type == w.type) return w.name;
    return "TEXT";
}

// The window's table is kept by reference and must outlive the bar. The bar's own table takes over
// its self, parent and type.
MStatusBarValue::MStatusBarValue(MAttrTbl& window)
    : window_(window), attrs_(kBarRules, int(std::size(kBarRules)), window.self, window.parent, window.type) {}

void MStatusBarValue::Touch() {
    changed_ = true;
    // TakeChanged clears only the bar's mark; the window's stays set until it is cleared
    // elsewhere.
    window_.changed = true;
}

void MStatusBarValue::ResetUnits() {
    // The text is copied, so a later change of the window's UNITS reaches the bar only through
    // another call.
    attrs_.Store(kw::UNITS, window_.Present(kw::UNITS) ? window_.Text(kw::UNITS) : std::string("PIXEL"));
}

void MStatusBarValue::MakePresent() {
    // A new table drops whatever an earlier bar had set. ResetUnits has to come after it, or the
    // UNITS it stores would be lost.
    attrs_ = MAttrTbl(kBarRules, int(std::size(kBarRules)), window_.self, window_.parent, window_.type);
    ResetUnits();
    panes_.clear();
    panes_present_ = false;
    structure_changed_ = true;
    // With the window's bar counted as not yet made, SBPOS can be stored again.
    created = false;
    present_ = true;
    Touch();
}

void MStatusBarValue::MakeAbsent() {
    // Killing an absent bar must not mark the window changed. The attributes are left alone below,
    // since MakePresent rebuilds them.
    if (!present_) return;
    present_ = false;
    panes_.clear();
    panes_present_ = false;
    Touch();
}

std::vector<std::uint32_t> MStatusBarValue::GetIndicators() const {
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < panes_.size(); ++i) ids.push_back(panes_[i].type);
    // A TEXT pane followed by a CAPS pane gives 0, 59137. No panes give a single 0, the same
    // answer as one text pane.
    if (ids.empty()) ids.push_back(0);
    return ids;
}

bool MStatusBarValue::TakeAnyPaneChanged() {
    bool any = false;
    for (std::size_t i = 0; i < panes_.size(); ++i) any = any || panes_[i].pane_changed;
    return any;
}

// Reading clears the mark, so a change is reported once and the caller must act on it then.
bool MStatusBarValue::TakeStructureChanged() {
    const bool was = structure_changed_;
    structure_changed_ = false;
    return was;
}

bool MStatusBarValue::TakeChanged() {
    const bool was = changed_;
    changed_ = false;
    return was;
}

// Adding or removing one pane can shift the others, so each is marked for both its look and its
// text. With no panes left only the structure mark is set.
void MStatusBarValue::MarkAllPanes() {
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        panes_[i].pane_changed = true;
        panes_[i].text_changed = true;
    }
    structure_changed_ = true;
}

int MStatusBarValue::CreatePane(std::string_view name, const std::string_view* type_text) {
    std::uint32_t type = MStatusPane::kText;
    // An argument that is no TYPE keyword leaves a text pane.
    if (type_text && !ParsePaneType(*type_text, &type)) type = MStatusPane::kText;
    // Each indicator shows once; text panes any number of times.
    if (type != MStatusPane::kText)
        for (std::size_t i = 0; i < panes_.size(); ++i)
            if (panes_[i].type == type) return 47;
    // The name becomes an MValue, as STRETCH does in its lookup, so both are compared in the same
    // way.
    const MValue key(name);
    std::size_t at;
    // A name already in use answers 0: the pane keeps its type and nothing is marked.
    if (panes_.find(key, at)) return 0;
    auto pane = std::make_unique<MStatusPane>();
    pane->key = key;
    pane->type = type;
    // The place comes from the failed find, so the insertion keeps the order that later finds
    // need.
    panes_.insert_at(at, std::move(pane));
    panes_present_ = true;
    MarkAllPanes();
    Touch();
    return 0;
}

void MStatusBarValue::DeletePane(std::size_t index) {
    if (index >= panes_.size()) return;
    // This must come before the removal, as it reads the key of the pane that is about to go.
    if (attrs_.Present(kw::STRETCH) && panes_[index].key.text() == attrs_.Text(kw::STRETCH))
        attrs_.MarkAbsent(kw::STRETCH);
    panes_.remove_at(index);
    MarkAllPanes();
    Touch();
}

void MStatusBarValue::DeleteAllPanes() {
    panes_.clear();
    panes_present_ = false;
    attrs_.MarkAbsent(kw::STRETCH);
    // The list is empty by now, so this only records that the structure changed.
    MarkAllPanes();
    Touch();
}

std::unique_ptr<MSsvnNode> MStatusBarValue::GetNode() {
    return std::make_unique<MStatusBarNode>(*this, window_.self);
}

}  // namespace zvk::mw

// The subscript levels of a list gadget's choices.
#include "mwapi/model/choice_nodes.h"

#include <iterator>
#include <new>

#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

// Gives the bridge's walks their nodes for a list gadget's choices, its selected values and the
// attributes below a choice, all working directly on the gadget's ChoiceList. SetKey and Step
// leave a key, an index and a found mark, and Current turns these into the choice or null. Setters
// and kills act only on what is positioned, then mark the table changed.
constexpr int kChoiceAttrIds[] = {kw::ACTIVE, kw::AID, kw::YATTRS};

// Below one choice: ACTIVE, AID and its "Y" attributes.
class MChoiceAttrNode : public MSsvnAttrNode {
  public:
    // The node keeps references to the list and the choice, so it must not be used after either is
    // gone.
    MChoiceAttrNode(MEntity& owner, ChoiceList& list, ChoiceItem& item)
        : MSsvnAttrNode(kChoiceAttrIds, int(std::size(kChoiceAttrIds)), &item.yattrs),
          owner_(owner),
          list_(list),
          item_(item),
          ref_(owner.Self()) {}
    MElementRef GetRef() override { return ref_; }
    int Data() override {
        if (current_ == kw::YATTRS) return YAttrsData();
        if (!found_) return 0;
        // ACTIVE has a value for every choice, AID only once it was set.
        return current_ == kw::AID ? (item_.aid_present ? 1 : 0) : 1;
    }
    bool HasValue() override { return current_ == kw::YATTRS ? user_pos_ >= 0 : found_; }
    bool SetValue(std::string_view text) override {
        bool ok = true;
        switch (current_) {
        case kw::ACTIVE: list_.set_active(item_, parse_truth(text)); break;
        case kw::AID:
            item_.aid.assign(text.data(), text.size());
            item_.aid_present = true;
            item_.change = ChoiceItem::kChangeAttr;
            break;
        case kw::YATTRS: ok = SetYAttrs(text); break;
        // A key that is none of these takes the SET without an error and marks nothing.
        default: return true;
        }
        if (ok) Changed();
        return ok;
    }
    void GetValue(std::string& out) override {
        switch (current_) {
        case kw::ACTIVE: out += ChoiceList::format_active(item_); break;
        case kw::AID: out += item_.aid; break;
        case kw::YATTRS: GetYAttrs(out); break;
        default: break;
        }
    }
    void Kill() override {
        switch (current_) {
        case kw::ACTIVE: list_.reset_active(item_); break;
        case kw::AID:
            item_.aid.clear();
            item_.aid_present = false;
            break;
        case kw::YATTRS: KillYAttrs(); break;
        default: return;
        }
        Changed();
    }

  private:
    void Changed() {
        owner_.Table().changed = true;
        list_.mark_changed();
    }
    MEntity& owner_;
    ChoiceList& list_;
    ChoiceItem& item_;
    MElementRef ref_;
};

}  // namespace

// ---- walking ---------------------------------------------------------------------------

ChoiceItem* MChoiceWalkNode::Current() {
    // Tested anew at each call, because the list may have shrunk or the choice been removed or
    // deselected since the key was set.
    if (!found_ || index_ >= list_.items().size()) return nullptr;
    ChoiceItem& item = list_.items()[index_];
    return Listed(item) ? &item : nullptr;
}

bool MChoiceWalkNode::SetKey(std::string_view key) {
    // The key is kept even when it is not found: Create makes the choice from it and Step starts
    // from its place.
    key_.assign(key.data(), key.size());
    index_ = 0;
    found_ = false;
    if (key.empty()) return false;
    found_ = list_.items().find(MValue(key), index_);
    if (found_ && !Listed(list_.items()[index_])) found_ = false;
    return found_;
}

// Going forward, i is the next candidate; going backward it is one past it, so the unsigned index
// never drops below 0. With A, a removed B and D, a step from A tries 1, skips B and lands on D at
// 2.
bool MChoiceWalkNode::Step(bool forward) {
    const auto& items = list_.items();
    std::size_t i;
    if (key_.empty()) {
        i = forward ? 0 : items.size();
    } else {
        // From the key's place: past it when it is listed (or stands in
        // the list removed), else from where it would be inserted.
        std::size_t at = 0;
        const bool there = items.find(MValue(key_), at);
        i = forward ? (there ? at + 1 : at) : at;
    }
    for (;;) {
        if (forward ? i >= items.size() : i == 0) {
            // Past the end the key is emptied, so another step would begin the level again.
            ClearKey();
            index_ = 0;
            return false;
        }
        if (!forward) --i;
        if (Listed(items[i])) break;
        if (forward) ++i;
    }
    index_ = i;
    key_.assign(items[i].key.text());
    found_ = true;
    return true;
}

bool MChoiceWalkNode::PrevKey() { return Step(false); }
bool MChoiceWalkNode::NextKey() { return Step(true); }

// ---- CHOICE ----------------------------------------------------------------------------

int MChoiceNode::Create(const std::string_view* type_text, MElementRef* out) {
    *out = MElementRef();
    if (type_text || key_.empty()) return 46;
    const MValue key(key_);
    std::size_t at = 0;
    // The rows are counted in 16 bits: a list that is full takes no more,
    // rather than a row index wrapping onto another choice.
    if (!list_.items().find(key, at) && list_.items().size() >= kMaxChoices) return -1;
    try {
        ChoiceItem& item = list_.add(key);
        // In OEM mode the text is set again from the key, this time with conversion.
        if (MeDisplay::OemMode()) list_.set_text(item, key_, true);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    Changed();
    // Adding may have put the choice at another index, and the SetValue that follows in a SET does
    // nothing unless the node is positioned on it.
    SetKey(key_);
    return 0;
}

bool MChoiceNode::SetValue(std::string_view text) {
    ChoiceItem* item = Current();
    // Without a choice the value is dropped and success is returned, so no error is raised.
    if (!item) return true;
    list_.set_text(*item, text, MeDisplay::OemMode());
    Changed();
    return true;
}

void MChoiceNode::GetValue(std::string& out) {
    if (ChoiceItem* item = Current()) out += ansi_to_oem_if(item->text, MeDisplay::OemMode());
}

std::unique_ptr<MSsvnNode> MChoiceNode::GetSubNode() {
    ChoiceItem* item = Current();
    return item ? std::make_unique<MChoiceAttrNode>(owner_, list_, *item) : nullptr;
}

void MChoiceNode::Kill() {
    if (!Current()) return;
    // The key stays, so a later step can still go on from the removed choice's place.
    list_.remove(MValue(key_));
    Changed();
    found_ = false;
}

// ---- VALUE(value) ----------------------------------------------------------------------

int MSelectionNode::Create(const std::string_view* type_text, MElementRef* out) {
    *out = MElementRef();
    if (type_text || key_.empty()) return 46;
    // Creates nothing: it only checks that the value is a choice, and the selecting is left to
    // SetValue.
    if (list_.find_live(MValue(key_)) == nullptr) return 48;
    Changed();
    return 0;
}

bool MSelectionNode::SetValue(std::string_view text) {
    if (key_.empty()) return true;
    // A refusal returns false, which MwSet records as error 47.
    if (list_.select(MValue(key_), text, limit_) != status::ok) return false;
    Changed();
    // This level lists selected choices only, so the key can be found only after the selection.
    SetKey(key_);
    return true;
}

void MSelectionNode::Kill() {
    // A choice that is not selected gives null here, so killing it changes nothing.
    if (!Current()) return;
    list_.deselect(MValue(key_));
    Changed();
    found_ = false;
}

}  // namespace zvk::mw

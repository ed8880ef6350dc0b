// The list gadgets' choices, their changes and their subscript levels.
#include "mwapi/model/list_choices.h"

#include <new>

#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

// Keeps a list gadget's choices with the bookkeeping needed to bring the display up to date later,
// and offers them as subscript levels. Most changes edit the item and queue it, and TakePending
// hands the queue over in one go. A killed choice that is no longer merely created stays in the
// list, marked removed, until Purge takes it out, so lookups and walks pass over such items. The
// node classes turn key, value and kill calls into ListChoices calls and hold only references to
// the choices.
ChoiceItem* ListChoices::Find(std::string_view value, std::size_t* index) {
    std::size_t at;
    if (value.empty() || !list_.items().find(MValue(value), at) || list_.items()[at].removed()) return nullptr;
    if (index) *index = at;
    return &list_.items()[at];
}

// The set keeps an item from being queued twice, while the vector keeps the order of first change.
// Both hold plain pointers, so an item must keep its address while listed and leave both before it
// is destroyed.
void ListChoices::Queue(ChoiceItem& item) {
    if (queued_.insert(&item).second) pending_.push_back(&item);
}

// Answers 0 when the choice is there afterwards, 47 when the list is full and -1 when memory runs
// out.
int ListChoices::Create(std::string_view value, bool oem_mode) {
    const MValue key(value);
    std::size_t at;
    KeyedList<ChoiceItem>& items = list_.items();
    if (items.find(key, at)) {
        // Killed in this command and set again: the choice comes back new.
        ChoiceItem& old = items[at];
        // Setting a live choice again changes nothing here; its text comes through SetText.
        if (!old.removed()) return 0;
        --removed_;
        old.state = 0;  // killed choices are shown ones
        // Until a text is set, a choice shows its own value.
        old.text = oem_to_ansi_if(value, oem_mode);
        old.attr = ChoiceItem::kAttrInitial;
        old.aid.clear();
        old.aid_present = false;
        old.change = ChoiceItem::kChangeText;
        // User attributes are filed under the item's address, which is used again here, so the
        // killed choice's would otherwise reappear.
        user_.erase(&old);
        Queue(old);
        redraw_ = true;
        Touch();
        return 0;
    }
    // The size includes killed choices not yet purged. The test follows the search so that a
    // killed choice can come back even when the list is full.
    if (items.size() >= kMaxChoices) return 47;
    try {
        ChoiceItem& made = list_.add(key);
        if (oem_mode) made.text = oem_to_ansi_if(value, true);
        Queue(made);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    Touch();
    return 0;
}

void ListChoices::SetText(ChoiceItem& item, std::string_view text, bool oem_mode) {
    item.text = oem_to_ansi_if(text, oem_mode);
    item.change = ChoiceItem::kChangeText;
    Queue(item);
    redraw_ = true;
    Touch();
}

void ListChoices::Kill(ChoiceItem& item) {
    if (item.removed()) return;
    // Done first so that selected_ stays right whichever way the choice goes.
    SetSelected(item, false);
    std::size_t at;
    if (item.state == ChoiceItem::kCreated && list_.items().find(item.key, at)) {
        // Never shown: nothing to take off the screen.
        Purge(at);
        // Purge has destroyed the item, so the reference must not be used from here on.
        Touch();
        return;
    }
    item.state = ChoiceItem::kRemoved;
    ++removed_;
    Queue(item);
    Touch();
}

void ListChoices::DeleteAll() {
    // The queue and the user attributes refer to items by address, so they are emptied along with
    // the list. No removal is queued for each choice; rebuild_ stands for them all.
    pending_.clear();
    queued_.clear();
    user_.clear();
    list_.items().clear();
    list_.clear_top();
    removed_ = 0;
    selected_ = 0;
    first_selected_ = nullptr;
    rebuild_ = true;
    Touch();
}

void ListChoices::SetActive(ChoiceItem& item, bool active) {
    list_.set_active(item, active);
    Queue(item);
    redraw_ = true;
    Touch();
}

void ListChoices::ResetActive(ChoiceItem& item) {
    list_.reset_active(item);
    Queue(item);
    redraw_ = true;
    Touch();
}

// The flag tells an AID set to the empty text from one that is absent. Unlike a change of text or
// ACTIVE, this queues nothing and asks for no redraw.
void ListChoices::SetAid(ChoiceItem& item, std::string_view aid, bool present) {
    item.aid.assign(aid);
    item.aid_present = present;
    Touch();
}

// Answers 48 when the value names no choice and 47 when the choice cannot be selected. node_value
// is the text being SET, which has to be empty.
int ListChoices::Select(std::string_view value, std::string_view node_value, int limit) {
    ChoiceItem* item = Find(value);
    if (item == nullptr) return 48;
    if (!node_value.empty() || item->inactive()) return 47;
    // Tested before the limit, so selecting the same choice again succeeds even when the limit is
    // reached.
    if (item->selected) return 0;
    // A limit of 0 means no limit; with a limit of 1, a second choice is refused while the first
    // stays selected.
    if (limit != 0 && selected_ >= limit) return 47;
    SetSelected(*item, true);
    return 0;
}

void ListChoices::SetSelected(ChoiceItem& item, bool on) {
    // Without this early return, a repeated call would count the same choice twice in selected_.
    if (item.selected == on) return;
    item.selected = on;
    selected_ += on ? 1 : -1;
    Queue(item);
    Touch();
}

int ListChoices::FirstSelected() {
    if (selected_ == 0) return -1;
    KeyedList<ChoiceItem>& items = list_.items();
    std::size_t at;
    // The remembered item will do only while it is the sole selection, since with two an earlier
    // one may have been added. Its position is looked up afresh because insertions and removals
    // shift it. Otherwise the list is asked again.
    if (selected_ == 1 && first_selected_ && first_selected_->selected && !first_selected_->removed() &&
        items.find(first_selected_->key, at) && &items[at] == first_selected_)
        return int(at);
    const int i = list_.first_selected();
    first_selected_ = i < 0 ? nullptr : &items[std::size_t(i)];
    return i;
}

void ListChoices::ClearSelection() {
    KeyedList<ChoiceItem>& items = list_.items();
    // Choices not selected return at once from SetSelected, so only those that change are queued.
    for (std::size_t i = 0; i < items.size(); ++i) SetSelected(items[i], false);
    Touch();
}

// The items still belong to the list. Purge can no longer strike an item from a vector already
// taken, so the caller must not use a pointer after purging its item. Clearing queued_ lets the
// same items be queued again.
std::vector<ChoiceItem*> ListChoices::TakePending() {
    std::vector<ChoiceItem*> out;
    out.swap(pending_);
    queued_.clear();
    return out;
}

// Reading the flag clears it, so one rebuild is reported once.
bool ListChoices::TakeRebuild() {
    const bool r = rebuild_;
    rebuild_ = false;
    return r;
}

void ListChoices::Purge(std::size_t index) {
    KeyedList<ChoiceItem>& items = list_.items();
    if (index >= items.size()) return;
    // The counts, the user attributes, the remembered selection and the queue are all settled
    // while the item still exists; after remove_at the pointer dangles.
    const ChoiceItem* gone = &items[index];
    if (gone->removed()) --removed_;
    if (gone->selected) --selected_;
    user_.erase(gone);
    if (gone == first_selected_) first_selected_ = nullptr;
    if (queued_.erase(gone)) std::erase(pending_, gone);
    // The top row follows the rows that stay.
    const int top = list_.top();
    items.remove_at(index);
    // With top at 5 and row 2 removed, the old top row now stands at 4, hence top - 1.
    if (top > int(index)) {
        list_.select_top(items[std::size_t(top - 1)].key.text());
    } else if (top == int(index)) {
        // The row that moves up becomes the top. When the last of four rows goes, index 3 is held
        // to 2, the new last row.
        if (items.empty())
            list_.clear_top();
        else
            list_.select_top(items[std::min(index, items.size() - 1)].key.text());
    }
}

// ---- the subscript levels ------------------------------------------------------------

namespace {

constexpr int kChoiceIds[] = {kw::ACTIVE, kw::AID, kw::YATTRS};

// ACTIVE, AID and YATTRS of one choice.
class MChoiceAttrNode : public MSsvnAttrNode {
  public:
    // The node refers to the choice and its user attributes directly, so it must not be used after
    // Purge or DeleteAll has removed them.
    MChoiceAttrNode(ListChoices& choices, ChoiceItem& item, MElementRef element)
        : MSsvnAttrNode(kChoiceIds, int(std::size(kChoiceIds)), &choices.UserAttrs(item)),
          choices_(choices),
          item_(item),
          element_(element) {}
    MElementRef GetRef() override { return element_; }
    int Data() override {
        if (current_ == kw::YATTRS) return YAttrsData();
        if (!found_) return 0;
        // ACTIVE has a value on each choice, while AID has one only after it was set.
        if (current_ == kw::AID) return item_.aid_present ? 1 : 0;
        return 1;
    }
    bool HasValue() override { return current_ == kw::YATTRS ? user_pos_ >= 0 : found_; }
    void GetValue(std::string& out) override {
        if (current_ == kw::YATTRS) {
            GetYAttrs(out);
            return;
        }
        if (!found_) return;
        if (current_ == kw::ACTIVE) out += ChoiceList::format_active(item_);
        if (current_ == kw::AID) out += item_.aid;
    }
    bool SetValue(std::string_view text) override {
        if (current_ == kw::YATTRS) return SetYAttrs(text);
        // A name that is not found is accepted without effect.
        if (!found_) return true;
        if (current_ == kw::ACTIVE) choices_.SetActive(item_, parse_truth(text));
        if (current_ == kw::AID) choices_.SetAid(item_, text, true);
        return true;
    }
    void Kill() override {
        if (current_ == kw::YATTRS) {
            KillYAttrs();
            return;
        }
        if (!found_) return;
        // ACTIVE cannot be absent, so killing it resets it instead.
        if (current_ == kw::ACTIVE) choices_.ResetActive(item_);
        if (current_ == kw::AID) choices_.SetAid(item_, "", false);
    }

  private:
    ListChoices& choices_;
    ChoiceItem& item_;
    MElementRef element_;
};

// A level over the choices that skips the killed ones (and, for VALUE,
// those not selected).
class MChoiceWalk : public MSsvnNode {
  public:
    MChoiceWalk(ListChoices& choices, MElementRef element, bool selected_only)
        : choices_(choices), element_(element), selected_only_(selected_only) {}
    MElementRef GetRef() override { return element_; }
    bool SetKey(std::string_view key) override {
        key_.assign(key.data(), key.size());
        KeyedList<ChoiceItem>& items = choices_.Items();
        index_ = 0;
        found_ = false;
        if (key.empty()) return false;
        // After a miss, index_ must be the place where the key would stand, because the steps
        // start from it. A killed choice also counts as a miss, with index_ on its row.
        found_ = items.find(MValue(key), index_) && Counts(items[index_]);
        return found_;
    }
    bool NextKey() override {
        KeyedList<ChoiceItem>& items = choices_.Items();
        // With keys A, C and E, a key of B stands at row 1 unfound, so the next is row 1 itself,
        // C; from C, found there, the search starts at row 2.
        std::size_t i = key_.empty() ? 0 : (found_ ? index_ + 1 : index_);
        while (i < items.size() && !Counts(items[i])) ++i;
        if (i >= items.size()) return Reset();
        Take(i);
        return true;
    }
    bool PrevKey() override {
        KeyedList<ChoiceItem>& items = choices_.Items();
        // The search looks below index_ whether or not the key was found: from B at row 1 it
        // reaches row 0, A.
        std::size_t i = key_.empty() ? items.size() : index_;
        while (i > 0 && !Counts(items[i - 1])) --i;
        if (i == 0) return Reset();
        Take(i - 1);
        return true;
    }

  protected:
    // The bound is checked again because the list may have shrunk since the key was set.
    ChoiceItem* Current() {
        KeyedList<ChoiceItem>& items = choices_.Items();
        return found_ && index_ < items.size() ? &items[index_] : nullptr;
    }
    bool Counts(const ChoiceItem& item) const { return !item.removed() && (!selected_only_ || item.selected); }
    bool Reset() {
        ClearKey();
        index_ = 0;
        return false;
    }
    void Take(std::size_t i) {
        index_ = i;
        key_.assign(choices_.Items()[i].key.text());
        found_ = true;
    }
    ListChoices& choices_;
    MElementRef element_;
    std::size_t index_ = 0;
    bool selected_only_;
};

class MChoiceNode : public MChoiceWalk {
  public:
    MChoiceNode(ListChoices& choices, MElementRef element) : MChoiceWalk(choices, element, false) {}
    // A choice has its text and, below it, at least ACTIVE.
    int Data() override { return Current() ? 3 : 0; }
    bool HasValue() override { return Current() != nullptr; }
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        if (type_text || key_.empty()) return 46;
        const int status = choices_.Create(key_, MeDisplay::OemMode());
        // Positions the node on the new choice, so that a following SetValue finds it. The copy is
        // needed because SetKey assigns to key_ from its argument.
        if (status == 0) SetKey(std::string(key_));
        return status;
    }
    void Uncreate() override { Kill(); }
    bool SetValue(std::string_view text) override {
        if (ChoiceItem* item = Current()) choices_.SetText(*item, text, MeDisplay::OemMode());
        return true;
    }
    void GetValue(std::string& out) override {
        // Texts are kept in ANSI and converted on the way out, the reverse of what SetText does.
        if (ChoiceItem* item = Current()) out += ansi_to_oem_if(item->text, MeDisplay::OemMode());
    }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        ChoiceItem* item = Current();
        return item ? std::make_unique<MChoiceAttrNode>(choices_, *item, element_) : nullptr;
    }
    void Kill() override {
        if (ChoiceItem* item = Current()) choices_.Kill(*item);
    }
};

class MSelectionNode : public MChoiceWalk {
  public:
    MSelectionNode(ListChoices& choices, MElementRef element, int limit)
        : MChoiceWalk(choices, element, true), limit_(limit) {}
    int Data() override { return Current() ? 1 : 0; }
    bool HasValue() override { return Current() != nullptr; }
    // A SET of a choice not yet selected: it must be a choice; the SET
    // itself selects it.
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        if (type_text) return 46;
        // Find sets index_ but not found_, so Current still answers null after this.
        return choices_.Find(key_, &index_) == nullptr ? 48 : 0;
    }
    // Works from key_, because an unselected choice is not a key of this level. The particular
    // code from Select is lost; the caller learns only that it failed.
    bool SetValue(std::string_view text) override { return choices_.Select(key_, text, limit_) == 0; }
    // Only the selection ends; the choice itself stays in the list.
    void Kill() override {
        if (ChoiceItem* item = Current()) choices_.SetSelected(*item, false);
    }

  private:
    int limit_;
};

}  // namespace

std::unique_ptr<MSsvnNode> MakeChoiceNode(ListChoices& choices, MElementRef element) {
    return std::make_unique<MChoiceNode>(choices, element);
}

std::unique_ptr<MSsvnNode> MakeSelectionNode(ListChoices& choices, MElementRef element, int limit) {
    return std::make_unique<MSelectionNode>(choices, element, limit);
}

}  // namespace zvk::mw

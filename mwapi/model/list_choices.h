// The choices of the list gadgets (LIST, LISTENTRY, ZLISTCOMBO) as M
// reaches them under CHOICE (each choice's text, ACTIVE, AID and YATTRS)
// and, for LIST, under VALUE (the selected choices), with what changed
// since the gadget last showed them: the gadget applies only the choices
// that changed, so filling a list one choice per command stays linear.
#pragma once
#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mwapi/model/attr_table.h"
#include "mwapi/model/ssvn_node.h"
#include "mwapi/values/choices.h"

namespace zvk::mw {

class ListChoices {
  public:
    // Rows of the list controls are counted in 16 bits.
    static constexpr std::size_t kMaxChoices = 65535;

    explicit ListChoices(MAttrTbl& owner) : owner_(owner) {}
    ListChoices(const ListChoices&) = delete;
    ListChoices& operator=(const ListChoices&) = delete;

    ChoiceList& List() { return list_; }
    KeyedList<ChoiceItem>& Items() { return list_.items(); }
    std::size_t Size() const { return list_.items().size(); }
    // The choice of a value that is not killed; null when none.
    ChoiceItem* Find(std::string_view value, std::size_t* index = nullptr);
    // Whether any choice is not killed.
    bool AnyLive() const { return Size() > removed_; }

    // SET of CHOICE(value) for a new value, whose text is the value
    // (converted from OEM in `oem_mode`): 0, or 47 when the list is full
    // (kMaxChoices), -1 when memory ran out.
    int Create(std::string_view value, bool oem_mode = false);
    void SetText(ChoiceItem& item, std::string_view text, bool oem_mode);
    // KILL of CHOICE(value): the choice is dropped at the next apply.
    void Kill(ChoiceItem& item);
    // KILL of CHOICE: every choice at once.
    void DeleteAll();
    void SetActive(ChoiceItem& item, bool active);
    void ResetActive(ChoiceItem& item);
    void SetAid(ChoiceItem& item, std::string_view aid, bool present);
    MUserAttrList& UserAttrs(const ChoiceItem& item) { return user_[&item]; }

    // The selection.  Select refuses a value that is no choice (48), a
    // non-empty node value, an inactive choice and a selection past
    // `limit` (SELECTMAX, 0: none) (47); selecting a selected choice
    // changes nothing.
    int Select(std::string_view value, std::string_view node_value, int limit);
    void SetSelected(ChoiceItem& item, bool on);
    void ClearSelection();
    int SelectedCount() const { return selected_; }
    // The index of the first selected choice, -1 when none.  Without a
    // walk through the list while none is selected, or while the one
    // selected choice is the one found last: an apply after each SET of
    // a fill costs no more as the list grows.
    int FirstSelected();

    // What the gadget has to show: the choices changed since it last
    // looked (each once, in no order); rebuild: the list changed as a
    // whole, every choice is shown again.
    std::vector<ChoiceItem*> TakePending();
    bool TakeRebuild();
    // A killed choice leaves the list (the gadget's apply, after its row
    // went).
    void Purge(std::size_t index);
    // The gadget shows every choice as it is now.
    void Shown(ChoiceItem& item) { item.state = ChoiceItem::kShown; }
    // The apply keeps track of whether a text or ACTIVE changed.
    bool TakeRedraw() {
        const bool r = redraw_;
        redraw_ = false;
        return r;
    }

  private:
    void Queue(ChoiceItem& item);
    void Touch() { owner_.changed = true; }

    MAttrTbl& owner_;
    ChoiceList list_;
    std::vector<ChoiceItem*> pending_;
    std::unordered_set<const ChoiceItem*> queued_;
    std::unordered_map<const ChoiceItem*, MUserAttrList> user_;
    std::size_t removed_ = 0;
    int selected_ = 0;
    const ChoiceItem* first_selected_ = nullptr;  // found by FirstSelected
    bool rebuild_ = false;
    bool redraw_ = false;
};

// The level below CHOICE: the choices in collation order, their texts and
// below each its ACTIVE, AID and YATTRS.
std::unique_ptr<MSsvnNode> MakeChoiceNode(ListChoices& choices, MElementRef element);
// The level below a LIST's VALUE: the selected choices; `limit` reads
// SELECTMAX.
std::unique_ptr<MSsvnNode> MakeSelectionNode(ListChoices& choices, MElementRef element, int limit);

}  // namespace zvk::mw

// The event specifications of a hosted control and their CEVENT level.
#include "mwapi/model/custom_events.h"

#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/mvalue.h"

namespace zvk::mw {

namespace {

// The names of a custom list: set to a callback, walked in name order.
class MSsvnCustomEventListNode : public MSsvnNode {
  public:
    MSsvnCustomEventListNode(MCustomEventList* list, bool* mark) : list_(list), mark_(mark) {}
    // For an absent name index_ becomes the place it would take, and both walks count from there.
    // With Click and KeyDown listed, Double gives index 1: NextKey then takes 1 (KeyDown) and
    // PrevKey takes 0 (Click).
    bool SetKey(std::string_view key) override {
        if (key.empty()) {
            Reset();
            return false;
        }
        key_.assign(key.data(), key.size());
        found_ = list_->FindIndex(key, &index_);
        return found_;
    }
    bool PrevKey() override {
        std::size_t i;
        if (key_.empty()) {
            if (list_->Count() == 0) return false;
            i = list_->Count() - 1;
        } else {
            if (index_ == 0) {
                Reset();
                return false;
            }
            i = index_ - 1;
        }
        Take(i);
        return true;
    }
    bool NextKey() override {
        std::size_t i = 0;
        if (!key_.empty()) i = found_ ? index_ + 1 : index_;
        if (i >= list_->Count()) {
            Reset();
            return false;
        }
        Take(i);
        return true;
    }
    // 0 without a specification, 2 for one with an empty callback, 3 for one that has a callback.
    int Data() override {
        MESpecCustom* s = Spec();
        if (!s) return 0;
        return s->Callback().empty() ? 2 : 3;
    }
    int Create(const std::string_view*, MElementRef* out) override {
        *out = MElementRef();
        if (found_ || key_.empty()) return 46;
        if (mark_) *mark_ = true;
        try {
            if (!list_->Add(std::make_unique<MESpecCustom>(key_, list_))) return 46;
        } catch (const std::bad_alloc&) {
            return -1;
        }
        list_->changed = true;
        // The name is present now, so its position is looked up again; GetValue and SetValue reach
        // the new specification only once found_ is set.
        found_ = list_->FindIndex(key_, &index_);
        return 0;
    }
    void GetValue(std::string& out) override {
        if (MESpecCustom* s = Spec()) out += s->Callback();
    }
    bool SetValue(std::string_view text) override {
        MESpecCustom* s = Spec();
        return s && s->SetCallback(text);
    }
    void Kill() override {
        MESpecCustom* s = Spec();
        if (!s) return;
        // Remove destroys the specification, so s is not used past this call, and Reset drops the
        // position that led to it.
        list_->Remove(s);
        list_->changed = true;
        Reset();
    }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        MESpecCustom* s = Spec();
        return s ? s->GetNode() : nullptr;
    }

  private:
    MESpecCustom* Spec() const { return found_ && index_ < list_->Count() ? list_->At(index_) : nullptr; }
    void Take(std::size_t i) {
        index_ = i;
        key_ = list_->At(i)->Name();
        found_ = true;
    }
    void Reset() {
        ClearKey();
        index_ = 0;
    }
    MCustomEventList* list_;
    bool* mark_;
    std::size_t index_ = 0;
};

}  // namespace

MESpecCustom::MESpecCustom(std::string_view name, MCustomEventList* owner)
    : MESpec(kw::CEVENT, owner), name_(name) {}

bool MESpecCustom::CanFire() const { return MModel::Get().Loop().Depth() > 0 && IsEnabled(); }

MCustomEventList::MCustomEventList() : MEventList(false, nullptr, 0) {}

bool MCustomEventList::FindIndex(std::string_view name, std::size_t* index) const {
    return find_collated(specs_.size(), [&](std::size_t i) -> std::string_view { return specs_[i]->Name(); }, name, index);
}

MESpecCustom* MCustomEventList::FindSpec(std::string_view name) const {
    std::size_t i;
    return FindIndex(name, &i) ? specs_[i].get() : nullptr;
}

// The list owns what it is given; a duplicate is refused and destroyed with the argument.
// Inserting at the place FindIndex gives keeps the name order that its search depends on.
bool MCustomEventList::Add(std::unique_ptr<MESpecCustom> spec) {
    std::size_t at;
    if (FindIndex(spec->Name(), &at)) return false;
    specs_.insert(specs_.begin() + long(at), std::move(spec));
    return true;
}

// Matches by address, not by name; a pointer that is not listed changes nothing. The erased
// specification is destroyed, so pointers to it from At or FindSpec end here.
void MCustomEventList::Remove(MESpecCustom* spec) {
    for (auto it = specs_.begin(); it != specs_.end(); ++it) {
        if (it->get() == spec) {
            specs_.erase(it);
            return;
        }
    }
}

// With A, B and C listed and a table that has only B, A and C are erased, first_removed becomes A
// and the answer is false. Without a table nothing is erased and first_removed stays empty.
bool MCustomEventList::Validate(std::string* first_removed) {
    first_removed->clear();
    if (!table_) return false;
    bool all_known = true;
    for (auto it = specs_.begin(); it != specs_.end();) {
        if (table_->HasEvent((*it)->Name())) {
            ++it;
            continue;
        }
        if (all_known) *first_removed = (*it)->Name();
        all_known = false;
        // erase gives the element after the removed one, so the loop must not advance again here.
        it = specs_.erase(it);
        changed = true;
    }
    return all_known;
}

// The node keeps plain pointers to the list and the mark, so both must outlive it.
std::unique_ptr<MSsvnNode> MCustomEventList::GetNode(bool* changed_mark) {
    return std::make_unique<MSsvnCustomEventListNode>(this, changed_mark);
}

}  // namespace zvk::mw

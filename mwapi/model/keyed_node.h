// A subscript level whose keys are the entries of a KeyedList (a status
// bar's panes, a toolbar's buttons): found by bisection, walked in the
// window collation.
#pragma once
#include <cstddef>
#include <string_view>

#include "mwapi/model/ssvn_node.h"
#include "mwapi/values/keyed_list.h"

namespace zvk::mw {

template <class Entry>
class MKeyedNode : public MSsvnNode {
  public:
    explicit MKeyedNode(KeyedList<Entry>& list) : list_(list) {}
    bool SetKey(std::string_view key) override {
        key_.assign(key.data(), key.size());
        index_ = 0;
        found_ = false;
        if (key.empty()) return false;
        found_ = list_.find(MValue(key), index_) && Counts(list_[index_]);
        return found_;
    }
    bool PrevKey() override {
        std::size_t i = key_.empty() ? list_.size() : index_;
        while (i > 0 && !Counts(list_[i - 1])) --i;
        if (i == 0) return Reset();
        Take(i - 1);
        return true;
    }
    bool NextKey() override {
        std::size_t i = key_.empty() ? 0 : (found_ ? index_ + 1 : index_);
        while (i < list_.size() && !Counts(list_[i])) ++i;
        if (i >= list_.size()) return Reset();
        Take(i);
        return true;
    }
    // The positioned entry, or null.
    Entry* Current() { return found_ && index_ < list_.size() ? &list_[index_] : nullptr; }
    std::size_t Index() const { return index_; }

  protected:
    // Whether an entry counts as a key of the level (an entry whose removal
    // is pending does not): the steps pass over the others.
    virtual bool Counts(const Entry& entry) const {
        (void)entry;
        return true;
    }
    bool Reset() {
        ClearKey();
        index_ = 0;
        return false;
    }
    void Take(std::size_t i) {
        index_ = i;
        key_.assign(list_[i].key.text());
        found_ = true;
    }
    KeyedList<Entry>& list_;
    std::size_t index_ = 0;
};

}  // namespace zvk::mw

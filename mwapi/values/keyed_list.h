// A list of entries kept in the order of their MValue keys and found by
// binary search: the choices of list gadgets, the rows and columns of
// tables and the cells of a row.
#pragma once
#include <memory>
#include <vector>

#include "mwapi/values/mvalue.h"

namespace zvk::mw {

// Entry must have a member `MValue key`.  Entries are owned and never move
// in memory, so a caller may hold one across an insertion.
template <class Entry>
class KeyedList {
  public:
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    Entry& operator[](size_t i) { return *items_[i]; }
    const Entry& operator[](size_t i) const { return *items_[i]; }

    // Whether the key is listed; `index` is its place, or where it would be
    // inserted.  The search starts at `from` (a walk over a range of
    // positions passes its lower bound).
    bool find(const MValue& key, size_t& index, size_t from = 0) const {
        size_t lo = from < items_.size() ? from : items_.size();
        size_t hi = items_.size();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            int c = items_[mid]->key.compare(key);
            if (c == 0) {
                index = mid;
                return true;
            }
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        index = lo;
        return false;
    }
    // Inserts at the place find gave; answers the new entry.
    Entry& insert_at(size_t index, std::unique_ptr<Entry> e) {
        return **items_.insert(items_.begin() + std::ptrdiff_t(index), std::move(e));
    }
    // Finds the key or inserts a new entry with it.
    Entry& find_or_insert(const MValue& key) {
        size_t at;
        if (find(key, at)) return *items_[at];
        auto e = std::make_unique<Entry>();
        e->key = key;
        return insert_at(at, std::move(e));
    }
    void remove_at(size_t index) { items_.erase(items_.begin() + std::ptrdiff_t(index)); }
    void clear() { items_.clear(); }

  private:
    std::vector<std::unique_ptr<Entry>> items_;
};

}  // namespace zvk::mw

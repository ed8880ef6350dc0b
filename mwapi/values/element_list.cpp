// Element lists and the text form of element references.
#include "mwapi/values/element_list.h"

#include <algorithm>

#include "mwapi/values/text.h"

namespace zvk::mw {

// Converts element references to and from eight hex digits and keeps growable arrays of them.
// Every insertion and single removal goes through resize, which changes the count by one and
// manages the storage; clear drops everything at once. Name searches rely on the caller to keep
// the entries sorted.
std::string format_element_ref(ElementRefWord ref) {
    std::string s;
    append_hex8(s, ref);
    return s;
}

bool parse_element_ref(std::string_view t, ElementRefWord& out) {
    uint32_t v;
    if (t.size() != 8 || !parse_hex(t, v)) return false;
    out = v;
    return true;
}

// Only the sign of delta counts: each call adds or drops one entry. Storage appears with the first
// entry and is freed with the last.
bool ElementList::resize(int delta) {
    if (delta < 0) {
        if (count_ == 0) return true;
        --count_;
        if (count_ == 0) {
            entries_.reset();
            capacity_ = 0;
        }
        return true;
    }
    if (count_ == 65535) return false;
    if (!entries_) {
        uint16_t cap = std::max<uint16_t>(initial_, 1);
        entries_ = std::make_unique<ElementRefWord[]>(cap);  // zero-filled
        capacity_ = cap;
    } else if (count_ == capacity_) {
        // Added in 32 bits so the sum cannot wrap: 65530 + 16 is 65546, held to 65535.
        uint32_t cap = uint32_t(capacity_) + std::max<uint16_t>(growth_, 1);
        if (cap > 65535) cap = 65535;
        auto bigger = std::make_unique<ElementRefWord[]>(cap);
        std::copy(entries_.get(), entries_.get() + count_, bigger.get());
        entries_ = std::move(bigger);
        capacity_ = uint16_t(cap);
    }
    ++count_;
    return true;
}

bool ElementList::insert_at(uint16_t index, ElementRefWord ref) {
    if (index > count_) index = count_;
    if (!resize(+1)) return false;
    // The count has already grown. Inserting at 1 in a list of three moves entries 1 and 2 to 2
    // and 3, last first, so none is overwritten.
    std::copy_backward(entries_.get() + index, entries_.get() + count_ - 1, entries_.get() + count_);
    entries_[index] = ref;
    return true;
}

void ElementList::remove_at(uint16_t index) {
    if (index >= count_) return;
    std::copy(entries_.get() + index + 1, entries_.get() + count_, entries_.get() + index);
    resize(-1);
}

void ElementList::remove(ElementRefWord ref) {
    int i = index_of(ref);
    if (i >= 0) remove_at(uint16_t(i));
}

int ElementList::index_of(ElementRefWord ref) const {
    for (uint16_t i = 0; i < count_; ++i)
        if (entries_[i] == ref) return i;
    return -1;
}

void ElementList::clear() {
    entries_.reset();
    count_ = 0;
    capacity_ = 0;
}

bool ElementList::search_by_name(const MValue& name, const std::function<MValue(ElementRefWord)>& name_of,
                                 uint16_t& index) const {
    // Signed, because hi becomes -1 when the name sorts before the first entry. Searching D in A,
    // C, E ends with lo = 2, the place before E.
    int lo = 0, hi = int(count_) - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = name_of(entries_[size_t(mid)]).compare(name);
        if (c == 0) {
            index = uint16_t(mid);
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    index = uint16_t(lo);
    return false;
}

void ElementList::notify_matching(const std::function<bool(ElementRefWord)>& matches,
                                  const std::function<void(ElementRefWord)>& deliver) {
    uint16_t i = 0;
    while (i < count_) {
        // Copied before the call, since the receiver may change the array or free it.
        ElementRefWord ref = entries_[i];
        if (ref != 0 && matches(ref)) deliver(ref);
        // Stay on this index when the receiver removed its entry.
        if (i < count_ && entries_[i] == ref) ++i;
    }
}

}  // namespace zvk::mw

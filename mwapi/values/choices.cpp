// Choice lists and tab stops.
#include "mwapi/values/choices.h"

#include "mwapi/values/text.h"

namespace zvk::mw {

ChoiceItem& ChoiceList::add(const MValue& value) {
    size_t at;
    // On a hit, `at` is the row of the value; on a miss it is the row where the value belongs,
    // which insert_at uses below. A live choice is returned as it is, without marking the list
    // changed.
    if (items_.find(value, at)) {
        ChoiceItem& item = items_[at];
        if (item.removed()) {
            // Killed and set again before the apply: a new choice in the
            // row the presentation still shows.
            item.text = std::string(value.text());
            item.selected = false;
            item.state = 0;
            item.change = ChoiceItem::kChangeText;
            item.attr = ChoiceItem::kAttrInitial;
            item.aid.clear();
            item.aid_present = false;
            item.yattrs.clear();
            changed_ = true;
        }
        return item;
    }
    auto item = std::make_unique<ChoiceItem>();
    item->key = value;
    item->text = std::string(value.text());
    changed_ = true;
    // A row inserted at or before the top pushes it down by one: with top_ 2, inserting at 1 or 2
    // makes it 3. With no top, -1 is below every index and stays.
    if (top_ >= int(at)) ++top_;
    return items_.insert_at(at, std::move(item));
}

void ChoiceList::set_text(ChoiceItem& item, std::string_view text, bool oem_mode) {
    item.text = oem_to_ansi_if(text, oem_mode);
    // Only kShown is reset. kCreated has to survive, because remove relies on it to know that the
    // choice was never shown.
    if (item.state == ChoiceItem::kShown) item.state = 0;
    item.change = ChoiceItem::kChangeText;
    changed_ = true;
}

bool ChoiceList::remove(const MValue& value) {
    size_t at;
    // A choice already marked removed is not found, so a second kill answers false.
    ChoiceItem* item = find_live(value, &at);
    if (item == nullptr) return false;
    changed_ = true;
    // The row stays in the list until purge_removed, so the indexes and top_ do not shift yet.
    if (item->state != ChoiceItem::kCreated) {
        item->state = ChoiceItem::kRemoved;
        return true;
    }
    // Never shown: nothing on the screen to take away.
    items_.remove_at(at);
    // Erasing shifts the later rows up: with top_ 3, taking out row 1 makes it 2, and taking out
    // row 3 leaves no top.
    if (top_ > int(at))
        --top_;
    else if (top_ == int(at))
        top_ = -1;
    return true;
}

ChoiceItem* ChoiceList::find_live(const MValue& value, size_t* index) {
    size_t at;
    if (!items_.find(value, at) || items_[at].removed()) return nullptr;
    if (index) *index = at;
    return &items_[at];
}

void ChoiceList::purge_removed() {
    // Going from the end keeps the indexes still to be visited valid after each erase. top_ is
    // corrected per row, just as in remove.
    for (size_t i = items_.size(); i-- > 0;) {
        if (items_[i].state != ChoiceItem::kRemoved) continue;
        items_.remove_at(i);
        if (top_ > int(i))
            --top_;
        else if (top_ == int(i))
            top_ = -1;
    }
}

void ChoiceList::delete_all() {
    items_.clear();
    top_ = -1;
    changed_ = true;
}

void ChoiceList::set_active(ChoiceItem& item, bool active) {
    // The two bits exclude each other, so one is set while the other is cleared: from the initial
    // 18, making a choice inactive gives 20, and making it active again gives 18.
    item.attr = uint8_t(active ? (item.attr | ChoiceItem::kActive) & ~ChoiceItem::kInactive
                               : (item.attr | ChoiceItem::kInactive) & ~ChoiceItem::kActive);
    item.attr |= ChoiceItem::kAttrChanged;
    item.change = ChoiceItem::kChangeAttr;
    changed_ = true;
}

void ChoiceList::reset_active(ChoiceItem& item) {
    item.attr = ChoiceItem::kAttrInitial;
    changed_ = true;
}

status ChoiceList::select(const MValue& value, std::string_view node_value, int limit) {
    size_t at;
    if (!items_.find(value, at)) return status::no_such_item;
    ChoiceItem& item = items_[at];
    if (!node_value.empty() || item.inactive()) return status::bad_value;
    if (!item.selected) {
        // Only a new selection is held to the limit. With limit 2 and two selected, a third is
        // refused, but selecting one of the two again succeeds.
        if (limit != 0 && selected_count() >= limit) return status::bad_value;
        item.selected = true;
        item.change = ChoiceItem::kChangeText;
    }
    changed_ = true;
    return status::ok;
}

bool ChoiceList::deselect(const MValue& value) {
    ChoiceItem* item = find_live(value);
    if (item == nullptr || !item->selected) return false;
    item->selected = false;
    item->change = ChoiceItem::kChangeText;
    changed_ = true;
    return true;
}

// remove leaves the selected flag on a row it marks, so killed choices have to be filtered out
// here and in first_selected.
int ChoiceList::selected_count() const {
    int n = 0;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].selected && !items_[i].removed()) ++n;
    return n;
}

// The index counts every row of the list, including those marked removed.
int ChoiceList::first_selected() const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].selected && !items_[i].removed()) return int(i);
    return -1;
}

int ChoiceList::first_live() const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].removed()) return int(i);
    return -1;
}

void ChoiceList::clear_selection() {
    for (size_t i = 0; i < items_.size(); ++i) items_[i].selected = false;
    changed_ = true;
}

std::string ChoiceList::format_selected() const {
    int i = first_selected();
    return i < 0 ? std::string() : std::string(items_[size_t(i)].key.text());
}

void ChoiceList::deselect_current() {
    int i = first_selected();
    if (i >= 0) items_[size_t(i)].selected = false;
    // The list is marked changed even when nothing was selected.
    changed_ = true;
}

void ChoiceList::select_top(std::string_view value) {
    changed_ = true;
    if (items_.empty()) {
        top_ = -1;
        return;
    }
    if (value.empty()) {
        top_ = 0;
        return;
    }
    // The result of find is not needed, since `at` is right either way. In a list A, C, E, the
    // value D gives row 2, which is E; F gives 3, past the end, and is brought back to the last
    // row.
    size_t at;
    items_.find(MValue(value), at);
    top_ = at < items_.size() ? int(at) : int(items_.size()) - 1;
}

std::string ChoiceList::format_top() const {
    // items() hands out the list for direct changes, so top_ is checked against the current size
    // before use.
    if (top_ < 0 || size_t(top_) >= items_.size()) return {};
    return std::string(items_[size_t(top_)].key.text());
}

// ---- tab stops -------------------------------------------------------------------------------

status parse_tab_stops(std::string_view t, std::vector<int32_t>& out) {
    if (t.empty()) return status::bad_value;
    // Stops are collected apart and moved to out at the end, so a refused text leaves out
    // untouched.
    std::vector<int32_t> stops;
    PieceIter it(t);
    do {
        int16_t v;
        if (!parse_short(it.piece(), v) || v < 0) return status::bad_value;
        // Equal neighbours are refused as well as falling ones: "8,16,16" fails at the third
        // piece.
        if (!stops.empty() && v <= stops.back()) return status::bad_value;
        stops.push_back(v);
    } while (it.next());
    out = std::move(stops);
    return status::ok;
}

std::string format_tab_stops(const std::vector<int32_t>& stops) {
    std::string s;
    for (size_t i = 0; i < stops.size(); ++i) {
        if (i) s += ',';
        append_int(s, stops[i]);
    }
    return s;
}

std::vector<int32_t> tab_stops_for_width(const std::vector<int32_t>& stops, int char_width) {
    std::vector<int32_t> out;
    out.reserve(stops.size());
    // The product is formed in 64 bits so that it cannot overflow before the division. The
    // division truncates: width 7 and stop 12 give 84 / 8, stored as 10.
    for (int32_t v : stops) out.push_back(int32_t(int64_t(char_width) * v / 8));
    return out;
}

}  // namespace zvk::mw

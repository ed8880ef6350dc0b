// Choice lists of the list gadgets (CHOICE, single VALUE, TOPSHOW and the
// selected values) and the ZTABSTOPS list.  The subscript nodes that walk
// a list belong to the window model; this is the list and its rules.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/values/keyed_list.h"
#include "mwapi/values/status.h"
#include "mwapi/values/user_attrs.h"

namespace zvk::mw {

struct ChoiceItem {
    // Presentation states: created and not yet shown, removed (deleted at
    // the next apply); 1 and 0 are the presentation's own.
    enum : int32_t { kShown = 1, kRemoved = 2, kCreated = 3 };
    // Change codes: created, ACTIVE or AID changed, text or selection changed.
    enum : uint8_t { kChangeCreated = 1, kChangeAttr = 16, kChangeText = 24 };
    // Attribute bits.
    enum : uint8_t { kActive = 2, kInactive = 4, kAttrChanged = 16, kAttrInitial = 18 };

    MValue key;        // the choice's subscript
    std::string text;  // what is shown, in ANSI
    bool selected = false;
    int32_t state = kCreated;
    uint8_t change = kChangeCreated;
    uint8_t attr = kAttrInitial;
    std::string aid;
    bool aid_present = false;
    MUserAttrList yattrs;  // the choice's own "Y" attributes

    bool inactive() const { return (attr & kInactive) != 0; }
    bool removed() const { return state == kRemoved; }
};

class ChoiceList {
  public:
    KeyedList<ChoiceItem>& items() { return items_; }
    const KeyedList<ChoiceItem>& items() const { return items_; }
    bool changed() const { return changed_; }
    void mark_changed() { changed_ = true; }
    bool take_changed() {
        bool c = changed_;
        changed_ = false;
        return c;
    }

    // SET of CHOICE(value): a new choice shows its value until given a
    // text; an existing one takes the text (converted from OEM while the
    // OEM mode is on).  A choice killed since the last apply comes back
    // as a new one in the row the presentation still shows (state 0).
    ChoiceItem& add(const MValue& value);
    void set_text(ChoiceItem& item, std::string_view text, bool oem_mode = false);
    // KILL of CHOICE(value): a choice the presentation shows is marked
    // removed and dropped when the gadget is applied (purge_removed); one
    // never shown goes at once.  False when there is no such choice.
    bool remove(const MValue& value);
    // The choice of a value that is not removed; null when none.
    ChoiceItem* find_live(const MValue& value, size_t* index = nullptr);
    void purge_removed();
    void delete_all();

    // ACTIVE of a choice.
    void set_active(ChoiceItem& item, bool active);
    void reset_active(ChoiceItem& item);
    static std::string_view format_active(const ChoiceItem& item) {
        return (item.attr & ChoiceItem::kActive) ? "1" : "0";
    }

    // Selection.  select refuses a value that is no choice (no_such_item),
    // an inactive choice, a non-empty node value, and a new selection past
    // the limit (bad_value).  `limit` is SELECTMAX, 0 for none.
    status select(const MValue& value, std::string_view node_value, int limit);
    bool deselect(const MValue& value);
    int selected_count() const;
    int first_selected() const;  // index, -1 when none
    int first_live() const;      // the first choice not removed, -1 when none
    void clear_selection();
    // The single VALUE: the first selected choice's value, or nothing.
    std::string format_selected() const;
    // KILL of a single VALUE: the first selected choice is deselected.
    void deselect_current();

    // TOPSHOW: "" makes the first choice current, a choice makes itself
    // current, any other value the first choice after it (or the last).
    void select_top(std::string_view value);
    void clear_top() {
        top_ = -1;
        changed_ = true;
    }
    std::string format_top() const;
    int top() const { return top_; }

  private:
    KeyedList<ChoiceItem> items_;
    int top_ = -1;
    bool changed_ = false;
};

// ZTABSTOPS: non-negative 16-bit numbers that increase strictly, in eighths
// of the average character width.
status parse_tab_stops(std::string_view text, std::vector<int32_t>& out);
std::string format_tab_stops(const std::vector<int32_t>& stops);
// The stops in device terms for an average character width.
std::vector<int32_t> tab_stops_for_width(const std::vector<int32_t>& stops, int char_width);

}  // namespace zvk::mw

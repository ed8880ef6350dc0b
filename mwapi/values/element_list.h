// Element lists: the growable arrays of element references behind the
// application's top-level windows, the elements changed by a command and
// each window's menus, timers and toolbars; and the text form in which an
// attribute value carries an element reference.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/values/mvalue.h"

namespace zvk::mw {

// An element reference in its 32-bit engine form: serial in the high 16
// bits, table index in the low 16; 0 is the null reference.
using ElementRefWord = uint32_t;

// The reference as 8 upper-case hexadecimal digits ("00010002").
std::string format_element_ref(ElementRefWord ref);
// Exactly 8 digits 0-9, A-F; false otherwise.
bool parse_element_ref(std::string_view text, ElementRefWord& out);

class ElementList {
  public:
    // Every list of the model starts with room for 16 and grows by 16.
    explicit ElementList(uint16_t initial = 16, uint16_t growth = 16) : initial_(initial), growth_(growth) {}

    uint16_t size() const { return count_; }
    uint16_t capacity() const { return capacity_; }
    bool empty() const { return count_ == 0; }
    ElementRefWord operator[](size_t i) const { return entries_[i]; }

    // False when the list already holds 65535 entries.
    bool insert_at(uint16_t index, ElementRefWord ref);
    bool push_back(ElementRefWord ref) { return insert_at(count_, ref); }
    void remove_at(uint16_t index);
    // Removes the first equal entry, if any.
    void remove(ElementRefWord ref);
    int index_of(ElementRefWord ref) const;
    void clear();

    // Binary search of a list kept in name order; `name_of` gives each
    // listed element's name.  `index` is the match or the insertion place.
    bool search_by_name(const MValue& name, const std::function<MValue(ElementRefWord)>& name_of,
                        uint16_t& index) const;

    // Hands every listed reference that `matches` accepts to `deliver`,
    // each once, in list order; null entries are skipped.  A receiver may
    // remove its own entry (its element deleted): the entry that moves into
    // its place is visited next.
    void notify_matching(const std::function<bool(ElementRefWord)>& matches,
                         const std::function<void(ElementRefWord)>& deliver);

  private:
    bool resize(int delta);

    std::unique_ptr<ElementRefWord[]> entries_;
    uint16_t count_ = 0;
    uint16_t capacity_ = 0;
    uint16_t initial_;
    uint16_t growth_;
};

}  // namespace zvk::mw

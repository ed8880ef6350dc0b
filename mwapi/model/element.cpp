// Element references, the element table and element lists.
#include "mwapi/model/element.h"

#include <cstdio>
#include <new>
#include <unordered_map>

#include "mwapi/model/entity.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/model.h"
#include "mwapi/values/mvalue.h"

namespace zvk::mw {

namespace {

// Ties 32-bit element references to the elements behind them, held as slots of one table, and
// keeps window numbers and sorted lists in terms of those references. A reference counts as valid
// while its serial equals the one in its slot. Freeing a slot zeroes that serial and a new element
// gets the next one, so old references stop matching. The getters look up the slot by index alone,
// so callers check IsValid first. The names below are indexed by etype code and must stay in the
// enum's order, the first 24 sorted for Parse.
constexpr std::string_view kTypeNames[etype::COUNT] = {
    "APPLICATION", "BUTTON",     "CHECK",     "CUSTOM",     "DOCUMENT", "FRAME",     "GENERIC", "LABEL",
    "LIST",        "LISTBUTTON", "LISTENTRY", "LONGLIST",   "MTERM",    "RADIO",     "SCROLL",  "SYMBOL",
    "TABLE",       "TEXT",       "ZDATE",     "ZLISTCOMBO", "ZMDI",     "ZMDICHILD", "ZMTERM",  "ZNUM",
    "ZSTATUSBAR",  "DISPLAY",    "MENU",      "TIMER",      "TOOLBAR",
};

// The default also catches the -1 that GetType returns for an index outside the table, so such a
// reference reads as Gadget. IsGadget therefore tests validity before the category.
Category category_of(int type) {
    switch (type) {
    case etype::DISPLAY: return Category::Display;
    case etype::APPLICATION:
    case etype::MTERM:
    case etype::ZMDI:
    case etype::ZMDICHILD:
    case etype::ZMTERM: return Category::Window;
    case etype::MENU: return Category::Menu;
    case etype::TIMER: return Category::Timer;
    case etype::ZSTATUSBAR: return Category::StatusBar;
    case etype::TOOLBAR: return Category::Toolbar;
    default: return Category::Gadget;
    }
}

}  // namespace

int MElementList::failures_to_inject = 0;

namespace {
// Never destroyed: the model, itself destroyed at the program's exit, clears
// it then, and the order of destruction of statics must not matter.
std::unordered_map<std::uint32_t, std::uint32_t>& window_map() {
    static auto* map = new std::unordered_map<std::uint32_t, std::uint32_t>;
    return *map;
}
}  // namespace

void MapWindow(std::uint32_t window, MElementRef ref) { window_map()[window] = ref.ToEngine(); }
void UnmapWindow(std::uint32_t window) { window_map().erase(window); }
void ClearWindowMap() { window_map().clear(); }

// An entry may outlive its element: the old reference still comes back, and only IsValid tells
// that the element is gone.
MElementRef LookupWindowRef(std::uint32_t window) {
    auto it = window_map().find(window);
    return it == window_map().end() ? MElementRef() : MElementRef::FromEngine(it->second);
}

std::string_view MTypeNames::Name(int type) {
    return type >= 0 && type < etype::COUNT ? kTypeNames[type] : std::string_view();
}

Category MTypeNames::CategoryOf(int type) { return category_of(type); }

int MTypeNames::Parse(std::string_view text) {
    // Only the first 24 names, which are in byte order, come from a TYPE text.
    int lo = 0, hi = etype::ZNUM;
    // Both bounds are inclusive. LABEL: 0..23 tries 11 (LONGLIST, too high), 0..10 tries 5 (FRAME,
    // too low), 6..10 tries 8 (LIST, too high), 6..7 tries 6 (GENERIC, too low), then 7 matches.
    // The comparison is by bytes, so lower-case text finds nothing.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = kTypeNames[mid].compare(text);
        if (c == 0) return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// ---- references ------------------------------------------------------------------

bool MElementRef::IsValid() const {
    // Without this test the null reference would match slot 0 whenever that slot is free, since
    // both serials are 0.
    if (serial_ == 0) return false;
    MElementSlot* s = MElementTable::Get().Slot(index_);
    return s && s->serial == serial_;
}

int MElementRef::GetType() const {
    MElementSlot* s = MElementTable::Get().Slot(index_);
    return s ? s->type : -1;
}

Category MElementRef::GetCategory() const { return category_of(GetType()); }

MEntity* MElementRef::GetEntity() const {
    MElementSlot* s = MElementTable::Get().Slot(index_);
    return s ? s->entity.get() : nullptr;
}

const std::string& MElementRef::GetName() const {
    static const std::string empty;
    MElementSlot* s = MElementTable::Get().Slot(index_);
    return s ? s->name : empty;
}

MElementRef MElementRef::GetParentRef() const {
    MEntity* e = GetEntity();
    return e ? e->Table().parent : MElementRef();
}

bool MElementRef::GetEntityFlag() const {
    MEntity* e = GetEntity();
    return e && e->Realized();
}

void MElementRef::AppendHex(std::string& out) const {
    // Two 16-bit numbers of four digits each plus the terminating zero: serial 1, index 10 gives
    // 0001000A.
    char t[9];
    std::snprintf(t, sizeof t, "%04X%04X", unsigned(serial_), unsigned(index_));
    out += t;
}

void MElementRef::Delete(MElementRef& ref, bool unlink) {
    if (!ref.IsValid()) {
        ref = MElementRef();
        return;
    }
    // Unlinking comes before Free because the category, the parent and the name are all read
    // through the slot. The display stands in no list, so it has nothing to leave.
    if (unlink) {
        if (ref.GetCategory() == Category::Window) {
            MModel::Get().Roots().windows.Remove(ref);
        } else if (ref.GetCategory() != Category::Display) {
            MElementRef parent = ref.GetParentRef();
            if (parent.IsValid()) parent.GetEntity()->RemoveChild(ref);
        }
    }
    MElementTable::Get().Slot(ref.index())->Free();
    ref = MElementRef();
}

// ---- the table -------------------------------------------------------------------

void MElementSlot::Free() {
    // Makes a second Free harmless, and lets Clear run over free slots too.
    if (serial == 0) return;
    if (entity) {
        MEventGuard guard;
        // The serial is still set here, so references to the element stay valid while its
        // destructor runs, but GetEntity already answers null because reset empties the pointer
        // first.
        entity.reset();
    }
    name.clear();
    serial = 0;
}

MElementTable& MElementTable::Get() {
    static MElementTable table;
    return table;
}

std::uint16_t MElementTable::AllocSlot() {
    // The slot found is not marked as taken: the caller must set its serial before the next call,
    // or the same index is handed out again.
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].serial == 0) return std::uint16_t(i);
    const std::size_t old = slots_.size();
    // Indices are 16 bits wide: a full table has no room for another.
    if (old + kGrowth > 0x10000) throw std::bad_alloc();
    // Sizes run 128, 144, 160 and so on up to 65536, and the first new slot is the answer. Growing
    // may move the slots, so a pointer from Slot must not be kept across a call that can create
    // elements.
    slots_.resize(old == 0 ? kFirstCapacity : old + kGrowth);
    return std::uint16_t(old);
}

std::uint16_t MElementTable::TakeSerial() {
    const std::uint16_t s = next_serial_;
    next_serial_ = std::uint16_t(next_serial_ == 0xFFFF ? 1 : next_serial_ + 1);
    return s;
}

std::size_t MElementTable::LiveCount() const {
    std::size_t n = 0;
    for (const MElementSlot& s : slots_)
        if (s.serial) ++n;
    return n;
}

void MElementTable::Clear() {
    // Entities go while the table still has its slots, so their destructors can look up other
    // elements. The counter then restarts at 1, so references from before may match new elements
    // and must not be kept.
    for (MElementSlot& s : slots_) s.Free();
    slots_.clear();
    next_serial_ = 1;
}

// ---- lists -----------------------------------------------------------------------

bool MElementList::Find(std::string_view name, std::size_t* index) const {
    // Names are read through the slots, and a freed slot has an empty name. An element must leave
    // the list before it is freed, or the order the search relies on is broken.
    return find_collated(refs_.size(), [&](std::size_t i) -> std::string_view { return refs_[i].GetName(); }, name, index);
}

bool MElementList::InsertAt(std::size_t index, MElementRef ref) {
    if (failures_to_inject > 0) {
        --failures_to_inject;
        return false;
    }
    try {
        refs_.insert(refs_.begin() + long(index), ref);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool MElementList::Remove(MElementRef ref) {
    for (std::size_t i = 0; i < refs_.size(); ++i) {
        if (refs_[i] == ref) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

MElementRef MElementList::NextAfter(MElementRef ref) const {
    // In a list of three, the last entry gives (2 + 1) % 3 = 0, the first. A reference that is not
    // in the list also gives the first.
    for (std::size_t i = 0; i < refs_.size(); ++i)
        if (refs_[i] == ref) return refs_[(i + 1) % refs_.size()];
    return refs_.front();
}

MElementRef MElementList::PrevBefore(MElementRef ref) const {
    // The size is added before 1 is taken away because the index is unsigned: for the first of
    // three, (0 + 3 - 1) % 3 = 2, the last.
    for (std::size_t i = 0; i < refs_.size(); ++i)
        if (refs_[i] == ref) return refs_[(i + refs_.size() - 1) % refs_.size()];
    return refs_.back();
}

}  // namespace zvk::mw

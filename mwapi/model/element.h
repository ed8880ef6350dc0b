// Element references and the element table: every display, window,
// gadget, menu, timer, toolbar and status bar is one slot of one table,
// and everything else names an element only by its reference (slot index
// and serial), so a reference outlives its element safely.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zvk::mw {

class MEntity;

// Element type codes; the first 24 names are in ascending byte order.
namespace etype {
enum : int {
    APPLICATION,
    BUTTON,
    CHECK,
    CUSTOM,
    DOCUMENT,
    FRAME,
    GENERIC,
    LABEL,
    LIST,
    LISTBUTTON,
    LISTENTRY,
    LONGLIST,
    MTERM,
    RADIO,
    SCROLL,
    SYMBOL,
    TABLE,
    TEXT,
    ZDATE,
    ZLISTCOMBO,
    ZMDI,
    ZMDICHILD,
    ZMTERM,
    ZNUM,
    ZSTATUSBAR,
    DISPLAY,
    MENU,
    TIMER,
    TOOLBAR,
    COUNT
};
}  // namespace etype

enum class Category : int { Display, Window, Gadget, Menu, Timer, StatusBar, Toolbar };

struct MTypeNames {
    static std::string_view Name(int type);
    static Category CategoryOf(int type);
    // The type of a TYPE text among the first 24 names; -1 when none.
    static int Parse(std::string_view text);
};

class MElementRef {
  public:
    MElementRef() = default;
    MElementRef(std::uint16_t serial, std::uint16_t index) : serial_(serial), index_(index) {}
    // Engine form: serial in the high 16 bits, index in the low.
    static MElementRef FromEngine(std::uint32_t value) {
        return MElementRef(std::uint16_t(value >> 16), std::uint16_t(value & 0xFFFF));
    }
    std::uint32_t ToEngine() const { return std::uint32_t(serial_) << 16 | index_; }

    std::uint16_t serial() const { return serial_; }
    std::uint16_t index() const { return index_; }
    bool IsNull() const { return serial_ == 0 && index_ == 0; }
    bool IsValid() const;
    int GetType() const;  // no validity check
    Category GetCategory() const;
    bool IsDisplay() const { return IsValid() && GetCategory() == Category::Display; }
    bool IsWindow() const { return IsValid() && GetCategory() == Category::Window; }
    bool IsGadget() const { return IsValid() && GetCategory() == Category::Gadget; }
    MEntity* GetEntity() const;
    const std::string& GetName() const;
    MElementRef GetParentRef() const;
    bool GetEntityFlag() const;  // realized
    // The 8-digit text form: upper-case hexadecimal, serial first.
    void AppendHex(std::string& out) const;
    // Deletes the element (unlinked from its parent's list when asked);
    // the variable becomes null in every case.
    static void Delete(MElementRef& ref, bool unlink);

    bool operator==(const MElementRef& o) const { return serial_ == o.serial_ && index_ == o.index_; }
    bool operator!=(const MElementRef& o) const { return !(*this == o); }

  private:
    std::uint16_t serial_ = 0;
    std::uint16_t index_ = 0;
};

struct MElementSlot {
    std::uint16_t serial = 0;  // 0: free
    int type = 0;
    std::string name;  // empty for the display
    std::unique_ptr<MEntity> entity;
    void Free();
};

class MElementTable {
  public:
    static constexpr std::uint16_t kFirstCapacity = 128;
    static constexpr std::uint16_t kGrowth = 16;

    static MElementTable& Get();
    // The lowest free slot, growing the table when every slot is live.
    std::uint16_t AllocSlot();
    // The serial for a new element.  The counter never hands out 0, which
    // marks a free slot: after 65,535 it goes on at 1.
    std::uint16_t TakeSerial();
    MElementSlot* Slot(std::uint16_t index) { return index < slots_.size() ? &slots_[index] : nullptr; }
    std::size_t Count() const { return slots_.size(); }
    std::size_t LiveCount() const;
    // Frees every slot and resets the counter (tests, program end).
    void Clear();
    void SetSerialForTests(std::uint16_t next) { next_serial_ = next; }

  private:
    std::vector<MElementSlot> slots_;
    std::uint16_t next_serial_ = 1;
};

// The window map: from a window of the window layer to the element it
// presents.  Presentations enter their windows when they make them and
// take them out when they destroy them.
void MapWindow(std::uint32_t window, MElementRef ref);
void UnmapWindow(std::uint32_t window);
// The element of a window; the null reference for one never mapped.
MElementRef LookupWindowRef(std::uint32_t window);
void ClearWindowMap();

// A growable list of element references in ascending name order (M
// collation), as the top-level window list keeps them.
class MElementList {
  public:
    std::size_t Count() const { return refs_.size(); }
    MElementRef At(std::size_t i) const { return refs_[i]; }
    // Binary search by name: found, and the index or the insertion index.
    bool Find(std::string_view name, std::size_t* index) const;
    // False when memory for the entry ran out (nothing inserted).
    bool InsertAt(std::size_t index, MElementRef ref);
    void Append(MElementRef ref) { refs_.push_back(ref); }
    bool Remove(MElementRef ref);
    void RemoveAt(std::size_t i) { refs_.erase(refs_.begin() + long(i)); }
    void Clear() { refs_.clear(); }
    bool Empty() const { return refs_.empty(); }
    MElementRef Last() const { return refs_.empty() ? MElementRef() : refs_.back(); }
    // The window after or before a given one, going round (callers pass a
    // nonempty list).
    MElementRef NextAfter(MElementRef ref) const;
    MElementRef PrevBefore(MElementRef ref) const;
    // Tests: the next n insertions fail as if memory ran out.
    static int failures_to_inject;

  private:
    std::vector<MElementRef> refs_;
};

}  // namespace zvk::mw

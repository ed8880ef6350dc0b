// The command table of a window that holds menus and tool bars: each MENU
// and TOOLBAR element of the window takes a slot, and the commands of its
// items or buttons are numbered slot × 256 + n, with n the item's or
// button's index plus 1 (1 to 255).  The window's frame hands every
// command, command-state update, menu selection and tooltip request to
// the table, which finds the owner and passes them on.  Also the window's
// accelerator list, whose entries name commands of this table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mwapi/model/element.h"

namespace zvk::mw {

class MESpec;
class MMenuItem;

// What the frame asks of a command's state before it shows a tool bar
// button (or a menu item) for it: the owner answers through these.
struct MCommandUI {
    bool enable_set = false;
    bool enabled = true;
    bool check_set = false;
    bool checked = false;
    void Enable(bool on) {
        enable_set = true;
        enabled = on;
    }
    void SetCheck(bool on) {
        check_set = true;
        checked = on;
    }
};

// What a MENU or TOOLBAR entity answers for the commands of its slot; n
// is the number in the command's low byte (the item's or button's index
// plus 1).  The defaults answer "not handled".
class MCommandOwner {
  public:
    virtual ~MCommandOwner() = default;
    // The item or button n was chosen (menu, button, accelerator); `spec`
    // is the specification to fire instead of the item's own, or null.
    virtual void OnCommand(int n, MESpec* spec) = 0;
    // The state of command n (tool bars answer); false when not handled.
    virtual bool UpdateCommandUI(int n, MCommandUI& ui) {
        (void)n;
        (void)ui;
        return false;
    }
    // The ZMESSAGE text of menu item n (empty when it has none); false when
    // the owner is no menu or n names no item.
    virtual bool ItemMessage(int n, std::string* out) {
        (void)n;
        (void)out;
        return false;
    }
    // The tooltip of button n (empty when it has none); false when the
    // owner is no tool bar or n names no button.
    virtual bool TooltipText(int n, std::string* out) {
        (void)n;
        (void)out;
        return false;
    }
    // Menu item n, or null (tool bars, n out of range).
    virtual MMenuItem* MenuItem(int n) {
        (void)n;
        return nullptr;
    }
};

class MCommandTable {
  public:
    static constexpr int kMaxSlots = 240;  // slots 0..239
    // Items or buttons one owner can number: n is one byte, and 0 names
    // no item.  An owner refuses to hold more, so that no command of one
    // owner ever carries the slot byte of another.
    static constexpr int kMaxItems = 255;

    // The command of item `index` (from 0) of the owner in `slot`; 0 when
    // the index cannot be numbered.
    static std::uint16_t CommandId(int slot, int index);
    static int SlotOf(std::uint32_t command) { return int(command >> 8 & 0xFF); }
    static int NumberOf(std::uint32_t command) { return int(command & 0xFF); }

    // The first free slot from 0 (or the next past the end); -1 when that
    // would be slot 240 or more.
    int AddOwner(MElementRef owner);
    // Frees the owner's slot; -1 when it had none.
    int RemoveOwner(MElementRef owner);
    int FindOwner(MElementRef owner) const;
    // The owner of the command's slot; the null reference when the slot
    // is free or beyond the table.
    MElementRef GetOwner(std::uint32_t command) const;
    MMenuItem* GetMenuItem(std::uint32_t command) const;
    // Passes a command to its MENU or TOOLBAR owner: false while events
    // may not fire, for a slot beyond the table, or for any other owner.
    bool OnCommand(std::uint32_t command, MESpec* spec) const;
    // The item's ZMESSAGE text for a MENU owner; false (no text) otherwise.
    bool GetItemMessage(std::uint32_t command, std::string* out) const;
    // A TOOLBAR owner's command state; false otherwise.
    bool UpdateCommandUI(std::uint32_t command, MCommandUI& ui) const;
    // A TOOLBAR owner's button tooltip; false otherwise.
    bool GetToolTipText(std::uint32_t command, std::string* out) const;

    std::size_t Count() const { return slots_.size(); }

  private:
    // The live MENU or TOOLBAR entity of a command's slot, or null.
    MCommandOwner* OwnerOf(std::uint32_t command, int* type) const;
    std::vector<MElementRef> slots_;
};

// The keyboard accelerators of a window: entries of a command (high 16
// bits) and a key code (low 16 bits), in the order they were added.  When
// two entries have the same key, the first one wins.
class MAccelTable {
  public:
    void Add(std::uint16_t command, std::uint16_t key);
    // The command of the first entry with the key; false when none.
    bool Lookup(std::uint16_t key, std::uint16_t* command) const;
    void RemoveCommand(std::uint16_t command);
    // Removes every entry whose command belongs to the slot.
    void RemoveOwner(int slot);
    std::size_t Count() const { return entries_.size(); }
    std::uint32_t At(std::size_t i) const { return entries_[i]; }

  private:
    std::vector<std::uint32_t> entries_;
};

}  // namespace zvk::mw

/*
 * Routes command numbers to the menus and tool bars of a window and keeps its accelerator keys. An
 * owner gets a slot from AddOwner, CommandId builds its numbers from that slot, and a later
 * request is split again into slot and item number. OwnerOf does the lookup and the type check
 * that the requests share. The accelerator list stores the same numbers, so when an owner goes its
 * entries must be removed as well, by slot, before another owner reuses it.
 */
#include "mwapi/model/command_table.h"

#include <algorithm>

#include "mwapi/model/entity.h"
#include "mwapi/model/event_guard.h"

namespace zvk::mw {

std::uint16_t MCommandTable::CommandId(int slot, int index) {
    // Index 0 in slot 2 gives 2 × 256 + 1 = 513. The low byte of a real command is at least 1, so
    // 0 can mean failure even for slot 0.
    if (slot < 0 || slot >= kMaxSlots || index < 0 || index >= kMaxItems) return 0;
    return std::uint16_t(slot << 8 | (index + 1));
}

int MCommandTable::AddOwner(MElementRef owner) {
    std::size_t slot = 0;
    while (slot < slots_.size() && !slots_[slot].IsNull()) ++slot;
    if (slot >= std::size_t(kMaxSlots)) return -1;
    if (slot == slots_.size()) slots_.push_back(owner);
    else slots_[slot] = owner;
    return int(slot);
}

int MCommandTable::RemoveOwner(MElementRef owner) {
    const int slot = FindOwner(owner);
    // The slot is emptied, not erased: erasing would shift the later owners and change their
    // command numbers.
    if (slot >= 0) slots_[std::size_t(slot)] = MElementRef();
    return slot;
}

int MCommandTable::FindOwner(MElementRef owner) const {
    // Free slots hold null references, so without this test a null owner would match the first
    // free one.
    if (owner.IsNull()) return -1;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i] == owner) return int(i);
    return -1;
}

MElementRef MCommandTable::GetOwner(std::uint32_t command) const {
    // Bits above the low 16 are ignored by SlotOf.
    const std::size_t slot = std::size_t(SlotOf(command));
    return slot < slots_.size() ? slots_[slot] : MElementRef();
}

MCommandOwner* MCommandTable::OwnerOf(std::uint32_t command, int* type) const {
    const MElementRef ref = GetOwner(command);
    if (!ref.IsValid()) return nullptr;
    *type = ref.GetType();
    if (*type != etype::MENU && *type != etype::TOOLBAR) return nullptr;
    return dynamic_cast<MCommandOwner*>(ref.GetEntity());
}

MMenuItem* MCommandTable::GetMenuItem(std::uint32_t command) const {
    int type = 0;
    MCommandOwner* owner = OwnerOf(command, &type);
    if (!owner || type != etype::MENU || NumberOf(command) == 0) return nullptr;
    return owner->MenuItem(NumberOf(command));
}

bool MCommandTable::OnCommand(std::uint32_t command, MESpec* spec) const {
    // Events are held back before the owner is looked up, so a command then counts as not handled.
    if (!EventFiringFlag()) return false;
    int type = 0;
    MCommandOwner* owner = OwnerOf(command, &type);
    if (!owner) return false;
    owner->OnCommand(NumberOf(command), spec);
    return true;
}

bool MCommandTable::GetItemMessage(std::uint32_t command, std::string* out) const {
    int type = 0;
    MCommandOwner* owner = OwnerOf(command, &type);
    if (!owner || type != etype::MENU) return false;
    return owner->ItemMessage(NumberOf(command), out);
}

bool MCommandTable::UpdateCommandUI(std::uint32_t command, MCommandUI& ui) const {
    int type = 0;
    MCommandOwner* owner = OwnerOf(command, &type);
    if (!owner || type != etype::TOOLBAR) return false;
    return owner->UpdateCommandUI(NumberOf(command), ui);
}

bool MCommandTable::GetToolTipText(std::uint32_t command, std::string* out) const {
    int type = 0;
    MCommandOwner* owner = OwnerOf(command, &type);
    if (!owner || type != etype::TOOLBAR) return false;
    return owner->TooltipText(NumberOf(command), out);
}

void MAccelTable::Add(std::uint16_t command, std::uint16_t key) {
    entries_.push_back(std::uint32_t(command) << 16 | key);
}

bool MAccelTable::Lookup(std::uint16_t key, std::uint16_t* command) const {
    for (std::uint32_t e : entries_) {
        if ((e & 0xFFFF) == key) {
            *command = std::uint16_t(e >> 16);
            return true;
        }
    }
    return false;
}

void MAccelTable::RemoveCommand(std::uint16_t command) {
    std::erase_if(entries_, [command](std::uint32_t e) { return (e >> 16) == command; });
}

void MAccelTable::RemoveOwner(int slot) {
    // The slot is the high byte of the command and so the top byte of the entry: command 513 is
    // 0x0201, and the shift gives 2.
    std::erase_if(entries_, [slot](std::uint32_t e) { return int(e >> 24) == slot; });
}

}  // namespace zvk::mw

// The long list gadget (LONGLIST): a window onto a list far longer than
// what is loaded.  M keeps in CHOICE only the rows it wants shown, picks
// the top row with TOPSHOW and tells where they lie in the whole list
// with SCROLLPOS within SCROLLRANGE; the gadget never scrolls past the
// loaded rows itself but fires GOTOP, GOUP, GOUPBIG, GODOWN, GODOWNBIG or
// GOBOTTOM when the user asks to go beyond them, and M answers by loading
// other rows.  Its selection is a LIST's: VALUE within SELECTMAX,
// CANCHANGE and each choice's ACTIVE, with SELECT and DESELECT.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mwapi/model/list_gadgets.h"

namespace zvk::mw {

class MeLongList : public MeListBox {
  public:
    MeLongList(MElementRef self, MElementRef parent);

    bool ApplyChanges() override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;

    // The user changed the list's selection to `rows` (the selected rows
    // of the list, ascending).  Choices the list dropped are deselected
    // when CANCHANGE allows, else put back (`reselect`); rows the list
    // added are selected when the choice is active, CANCHANGE allows and
    // SELECTMAX has room, else taken back (`unselect`); in a list of one
    // selection a refused row takes nothing from the row selected before.
    // The choices whose selection changed go to `fire`.
    void OnUserSelection(const std::vector<int>& rows, std::vector<std::pair<ChoiceItem*, bool>>& fire,
                         std::vector<int>& reselect, std::vector<int>& unselect);
};

std::unique_ptr<MEntity> MakeLongListEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw

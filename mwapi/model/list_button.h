// The list button gadget (LISTBUTTON): a drop-down list from which the
// user picks one choice.  Its choices are CHOICE (values in the window
// collation, texts, each choice with its own ACTIVE); VALUE names the
// selected one.  A pick deselects the old choice (DESELECT) and selects
// the new one (SELECT), setting CHANGED; CANCHANGE 0 keeps the selection
// where it is, and an inactive choice cannot be picked.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/list_gadgets.h"

namespace zvk::mw {

class MeListButton : public MeListGadget {
  public:
    MeListButton(MElementRef self, MElementRef parent);

    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;

    // Resolves a VALUE M set: the empty text deselects; a choice is
    // selected unless it is inactive, and `*shown` is its index either
    // way; a value that is no choice records MWAPI error 48 and fails,
    // the selection staying as it was.
    bool ApplyValue(int* shown);
    // The user picked row `picked` while row `current` was shown (-1:
    // none): the choices whose selection changed are added to `fire`
    // (DESELECT first, then SELECT); answers the row the control is to
    // show (`current` when the pick is undone).
    int OnPick(int picked, int current, std::vector<std::pair<ChoiceItem*, bool>>& fire);
};

std::unique_ptr<MEntity> MakeListButtonEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw

// The check box gadget (CHECK): its attributes with their defaults and
// codecs (VALUE, the box's state, a truth value; TITLE the text beside
// the box in the TFFACE, TFSIZE and TFSTYLE font), its events (CHANGE,
// DESELECT, FOCUS, HELP, SELECT, UNFOCUS) and what a toggle by the user
// does: VALUE flips, CHANGED becomes 1, and SELECT or DESELECT fires.
// The program, not the control, keeps the state.
#pragma once
#include <memory>

#include "mwapi/model/gadget.h"

namespace zvk::mw {

class MeCheckBox : public MeTitledGadget {
  public:
    MeCheckBox(MElementRef self, MElementRef parent);

    // The user toggled the box (a click or its mnemonic) to `on`: VALUE
    // and CHANGED take the change without being applied again; the
    // SELECT (on) or DESELECT (off) specification to fire, or null when
    // none may fire.  Nothing happens while CANCHANGE is 0 (null, and
    // *taken false).
    MESpec* OnToggled(bool on, bool* taken);
};

std::unique_ptr<MEntity> MakeCheckBoxEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw

// The radio button set (RADIO): its choices (CHOICE, walked in the window
// collation, each with its ACTIVE), VALUE naming the one chosen (resolved
// when the gadget is applied: a value that is no choice is MWAPI error
// 48), the grid its buttons fill (ROWCOL, given when it is made), FRAMED,
// its events (CHANGE, DESELECT, FOCUS, HELP, SELECT, UNFOCUS) and what a
// click on a choice does: the chosen one is deselected, the clicked one
// selected, CHANGED becomes 1, DESELECT and SELECT name their choices.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/gadget.h"
#include "mwapi/model/list_choices.h"
#include "mwapi/values/choices.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

class MeRadioButtonSet : public MeTitledGadget {
  public:
    MeRadioButtonSet(MElementRef self, MElementRef parent);
    ~MeRadioButtonSet() override;

    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;
    // Whether the title or a choice that is not inactive has the
    // mnemonic, while the gadget is shown and active.
    bool MatchesMnemonic(unsigned character) override;

    ListChoices& Choices() { return choices_; }
    // The grid ROWCOL gives (COL,1,V unless given when the set was made).
    RowColStep Grid() const;
    // The pending VALUE, when one was set or killed since the last apply:
    // the chosen choice becomes the one it names (none for the empty
    // text); false after recording MWAPI error 48 when it names no
    // choice.
    bool ApplyValue();

    // What a click fires, in order: the event and the choice it names.
    struct Firing {
        MESpec* spec;
        std::string choice;
    };
    // A click on the choice `key`: nothing while CANCHANGE is 0 or when
    // the choice is gone; else the chosen one is deselected (DESELECT),
    // the clicked one chosen (SELECT), CHANGED 1 (not applied again).  A
    // click on the chosen one deselects and selects it again.  The
    // events that may fire now are appended to `out`; false when the
    // click changed nothing.
    bool OnClick(const MValue& key, std::vector<Firing>* out);

  private:
    // `item` becomes the chosen choice (none for null), the one chosen
    // before is chosen no longer.
    void Choose(ChoiceItem* item);

    ListChoices choices_;
    std::string pending_value_;
};

std::unique_ptr<MEntity> MakeRadioButtonSetEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw

// The choices of a list gadget as the rows of its control (a list box or
// a combo box of the back end): only the choices that changed since the
// last apply are inserted, removed or redrawn, so a list filled one choice
// per command costs a row each time; inactive choices show greyed.  The
// select events the user's picks fire carry the choice as CHOICE.
#pragma once
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mwapi/model/list_choices.h"
#include "mwapi/values/units.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MeListGadget;
class MpGadget;

// Brings a control's parts (its rows, or a radio set's buttons) in line
// with the `pending` choices, those changed since the last apply: first,
// from the bottom up, `remove(place)` for each killed choice, where place is
// where its part stands (a new choice above it has no part yet), and the
// choice is purged; then, from the top down, `insert(index, item)` for each
// new choice and `update(index, item)` for each changed one, whose indexes
// `touched` receives.  False when an insert fails (the rest is left).
bool SyncChoiceParts(ListChoices& choices, const std::vector<ChoiceItem*>& pending,
                     std::vector<std::size_t>* touched, const std::function<void(std::size_t place)>& remove,
                     const std::function<bool(std::size_t index, ChoiceItem& item)>& insert,
                     const std::function<void(std::size_t index, ChoiceItem& item)>& update);
// Brings the control's rows in line with the choices; `touched` receives
// the indexes (rows) of the choices that changed and stay, and `all` is
// set when every row was made again.  With `grey` inactive choices show
// greyed and the user cannot pick them (a list box); a combo box's user
// picks them too, so there they show as the others.
void SyncRows(ListChoices& choices, ui::ItemsPeer& peer, std::vector<std::size_t>* touched, bool* all,
              bool grey = true);
// The widest choice text of a list in pixels, for a list that fits its
// choices: each choice is measured when it comes or changes, so a list
// filled one choice per command measures each text once, not all of them
// at every command.  Everything is measured again after a rebuild of the
// rows, a removal, or a change of font.
class ChoiceWidths {
  public:
    using Measure = std::function<int(std::string_view utf8)>;
    int Widest(KeyedList<ChoiceItem>& items, const std::vector<std::size_t>& touched, bool all,
               const ui::FontSpec& font, const Measure& measure);
    // The choices measured (those that stay).
    std::size_t Count() const { return width_of_.size(); }

  private:
    void Put(const std::string& key, int width);
    std::unordered_map<std::string, int> width_of_;
    std::multiset<int> widths_;
    ui::FontSpec font_;
    bool known_ = false;
};

// SIZE of a list in character units is the room of its rows, without the
// frame, the scroll bar and the rest of the `allowance` around them; in
// other units it is the window's.  The window's size for a SIZE given,
// from the window's size now (for a part left out), and SIZE as read.
bool InCharUnits(MpGadget& gadget);
ui::Size OuterSizeOf(MpGadget& gadget, const UnitValue& size, ui::Size now, ui::Size allowance);
std::string InnerSizeText(MpGadget& gadget, ui::Size outer, ui::Size allowance);

// A row as the control shows it.
ui::ItemList::Item RowOf(const ChoiceItem& item, bool grey = true);
// ZHEIGHT of a combo box in pixels: the height of its field's text (at
// least 1), and the same height read back in the gadget's units.
int FieldTextHeight(MpGadget& gadget);
std::string FieldTextHeightText(MpGadget& gadget);
// ZTABSTOPS as the controls take them: eighths of a character rounded to
// whole characters.
std::vector<int> ControlTabStops(const MeListGadget& gadget);
// Queues SELECT (on) or DESELECT of a choice from the gadget's event list
// when a specification may fire.
void FireChoiceEvent(MeListGadget& gadget, int event_class, const ChoiceItem& item, bool on);

}  // namespace zvk::mw

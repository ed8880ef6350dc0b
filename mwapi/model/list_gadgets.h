// The list gadgets: LIST (a list box whose VALUE is the set of selected
// choices, at most SELECTMAX of them), LISTENTRY (a field over a list
// always shown) and ZLISTCOMBO (a field with a list that drops down),
// whose VALUE is the field's text.  Their attributes with defaults and
// codecs, the choices under CHOICE, and what a user's pick does to the
// model and which events it fires.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/list_choices.h"

namespace zvk::mw {

// What the three list gadgets share: the choices and their levels.
class MeListGadget : public MeTitledGadget {
  public:
    MeListGadget(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules, int type,
                 const int* events, int event_count);

    ListChoices& Choices() { return choices_; }
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;

    // The tab stops of ZTABSTOPS (none when absent).
    std::vector<int32_t> TabStops() const;
    // The user's change of the selection: the choice's mark, CHANGED, and
    // the SELECT or DESELECT specification to fire (null when none may).
    MESpec* UserSelect(ChoiceItem& item, bool on);
    // The event specification of an id that can fire, or null.
    MESpec* Firable(int id) const;

  protected:
    ListChoices choices_;
};

class MeListBox : public MeListGadget {
  public:
    MeListBox(MElementRef self, MElementRef parent);
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialKill(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;
    // SELECTMAX: 0 for no limit.
    int SelectMax() const;

  protected:
    // A type with a LIST's selection and more (LONGLIST).
    MeListBox(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules, int type,
              const int* events, int event_count)
        : MeListGadget(self, parent, rules, type, events, event_count) {}
};

// LISTENTRY (with TOPSHOW) and ZLISTCOMBO (without).
class MeListEntry : public MeListGadget {
  public:
    MeListEntry(MElementRef self, MElementRef parent, int type);
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    bool SpecialData(int id, int* data) override;
    bool DropDown() const { return table_.type == etype::ZLISTCOMBO; }
    // VALUE as the field shows it (ANSI).
    const std::string& Value() { return table_.Text(kw::VALUE); }
    // The user's text: VALUE without the changed mark (not sent back).
    void TakeUserText(const std::string& text);
    // The choice the field took last (-1: none) follows the rows.
    int remembered = -1;
    // A pick sets it, the next typing drops the pick.
    bool choice_taken = false;
};

std::unique_ptr<MEntity> MakeListBoxEntity(MElementRef self, MElementRef parent);
std::unique_ptr<MEntity> MakeListEntryEntity(MElementRef self, MElementRef parent);
std::unique_ptr<MEntity> MakeListComboEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw

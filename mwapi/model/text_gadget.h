// The text gadget (TEXT): a one-line edit field.  Its attributes with
// their defaults and codecs (VALUE as an OEM text, the length limit
// CHARMAX, the mask ZPASSWORDCHAR, the selection INSELECT and SELECTVAL,
// FRAMED and ZHIDESEL as the field is made, the link attributes
// LINKSOURCE, LINKITEM, LINKMODE, LINKACTION and LINKTIMEOUT), its 14
// events, what a user's edit does to CHANGED and VALUE, and the field's
// part in the data exchange between programs: the item that serves it
// under its window's topic and its client link.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/dde_links.h"
#include "mwapi/model/gadget.h"

namespace zvk::mw {

class MeText : public MeTitledGadget, public MLinkHost {
  public:
    MeText(MElementRef self, MElementRef parent);
    ~MeText() override;

    bool ApplyChanges() override;

    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialKill(int id) override;

    // The user changed the field's text (ANSI): CHANGED becomes 1 while
    // events fire, and VALUE takes the text; neither is marked for the
    // next apply, which would send them back to the field.
    void OnUserEdit(std::string text);
    // Whether the field masks its text (ZPASSWORDCHAR is set).
    bool Masked() const;

    // The field as an end of the data exchange.
    MElementRef LinkElement() const override { return Self(); }
    MEventList* LinkEvents() override { return &OwnEvents(); }
    std::string LinkText() override;
    bool LinkMasked() const override { return Masked(); }
    // Takes the data up to its first line end as VALUE and shows it.
    void LinkData(const std::string& data) override;
    MDdeLink* Link() { return link_.get(); }

  protected:
    // A type built on the text field's attributes (the multi-line
    // DOCUMENT): its own rows and events.
    MeText(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules, int type, const int* events,
           int event_count);
    // Takes the text as VALUE and shows it.
    void TakeLinkValue(std::string text);

  private:
    // After the apply: the item under the window's topic, its advise when
    // VALUE changed, and the client link's connect and transaction.
    struct LinkMarks {
        bool value = false, action = false, mode = false, source = false, item = false;
    };
    bool ApplyLinks(const LinkMarks& marks);
    // INSELECT or SELECTVAL while a selection set in the running command
    // waits for its end: as the apply will make it (false: no such one).
    bool PendingSelection(int id, std::string& out);
    std::unique_ptr<MDdeGadgetItem> item_;
    std::unique_ptr<MDdeLink> link_;
};

std::unique_ptr<MEntity> MakeTextEntity(MElementRef self, MElementRef parent);

// The text field's attribute rows and its events, which a type built on
// it (the multi-line DOCUMENT) starts from.
const std::vector<MAttrRule>& TextRules();
const std::vector<int>& TextEvents();

}  // namespace zvk::mw

// The text gadget (TEXT): a one-line edit field.  Its attributes with
// their defaults and codecs (VALUE as an OEM text, the length limit
// CHARMAX, the mask ZPASSWORDCHAR, the selection INSELECT and SELECTVAL,
// FRAMED and ZHIDESEL as the field is made, the link attributes
// LINKSOURCE, LINKITEM, LINKMODE, LINKACTION and LINKTIMEOUT), its 14
// events, and what a user's edit does to CHANGED and VALUE.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/gadget.h"

namespace zvk::mw {

class MeText : public MeTitledGadget {
  public:
    MeText(MElementRef self, MElementRef parent);

    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialKill(int id) override;

    // The user changed the field's text (ANSI): CHANGED becomes 1 while
    // events fire, and VALUE takes the text; neither is marked for the
    // next apply, which would send them back to the field.
    void OnUserEdit(std::string text);
    // Whether the field masks its text (ZPASSWORDCHAR is set).
    bool Masked() const;

  protected:
    // A type built on the text field's attributes (the multi-line
    // DOCUMENT): its own rows and events.
    MeText(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules, int type, const int* events,
           int event_count);
};

std::unique_ptr<MEntity> MakeTextEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw

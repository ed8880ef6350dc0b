// The document gadget (DOCUMENT): a multi-line text field.  It has the
// text field's attributes (VALUE as the whole text with its line breaks,
// INSELECT, SELECTVAL, CANCHANGE, the link attributes) with CHARMAX,
// FRAMED and ZHIDESEL as the field is made, and adds the scroll bars
// asked for as it is made (SCROLL: "x,y,units", each part optional, not
// negative), the line shown at the top (ZTOPSHOW, counted from 1) and tab
// stops (ZTABSTOPS, in eighths of the average character width).  It has
// no tool tip.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/text_gadget.h"

namespace zvk::mw {

class MeDocument : public MeText {
  public:
    MeDocument(MElementRef self, MElementRef parent);

    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialGet(int id, std::string& out) override;
    // Takes the whole data, every line of it, as VALUE and shows it.
    void LinkData(const std::string& data) override { TakeLinkValue(data); }
    // The tab stops of ZTABSTOPS (none when it is not set).
    std::vector<int32_t> TabStops() const;
};

std::unique_ptr<MEntity> MakeDocumentEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw

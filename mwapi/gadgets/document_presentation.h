// The document gadget on the window layer: the back end's multi-line edit
// field (platform/ui/peers.h) with its title, built on the text field's
// presentation (VALUE, the selection, CANCHANGE, CHARMAX, the typed keys,
// CHANGED and the link hook are the same).  What a document adds: the
// scroll bars SCROLL asks for as it is made, ZTOPSHOW scrolling the line
// it names to the top (read back from the field), ZTABSTOPS as the
// field's tab stops, Enter starting a line and, with tab stops, Tab
// typing a tab.  Without SIZE it is 8 characters by 3 lines.
#pragma once
#include "mwapi/gadgets/text_presentation.h"
#include "mwapi/model/document_gadget.h"

namespace zvk::mw {

class MpDocument : public MpText {
  public:
    explicit MpDocument(MEntity& entity);

    MeDocument& Document() { return static_cast<MeDocument&>(Entity()); }

    bool RedrawIfDirtyGadget(bool first) override;
    // ZTOPSHOW as the field shows it, SCROLL as the field was made.
    bool QueryAttribute(int id, std::string& out) override;
    void FitToContent() override;

  protected:
    bool CreateWnd() override;
    std::uint32_t FieldStyle() override;
    ui::Size FrameRoom() const override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    bool HasTabStops() { return !Document().TabStops().empty(); }
    void ApplyTabStops();

    // The scroll origins SCROLL gave, in pixels (-1: that bar not asked).
    int scroll_x_ = -1, scroll_y_ = -1;
};

// The entity maker and presentation factory of DOCUMENT.
void RegisterDocument();

}  // namespace zvk::mw

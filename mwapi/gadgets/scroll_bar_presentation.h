// The scroll bar gadget on the window layer: the back end's scroll bar
// (platform/ui/peers.h), horizontal or vertical by SCROLLDIR as it is
// made, with its title beside or above it.  The control runs over the
// whole positions of the gadget's range and steps (MeScrollBar's map);
// the user's arrows, pages, ends and thumb move VALUE, set CHANGED and
// fire SELECT when the value changed, a drag PDRAG for each movement
// after its first.
#pragma once
#include <memory>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/scroll_bar.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpScrollBar : public MpTitledGadget {
  public:
    explicit MpScrollBar(MEntity& entity);
    ~MpScrollBar() override;

    MeScrollBar& Bar() { return static_cast<MeScrollBar&>(Entity()); }
    ui::ScrollBarPeer* Peer() { return peer_.get(); }

    bool Realize(bool create) override;
    void FitToContent() override;

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    // A scroll request of the user's (the SB_ code and the thumb's place).
    void OnScroll(std::uint32_t code, int pos);
    // VALUE takes the value of a position (held to the control's range).
    void TakePosition(int pos);
    // PDRAG of the thumb's drag: PBUTTON the first button, no PPOS.
    void FireDrag();
    // The user set a position: VALUE, CHANGED, SELECT when the value
    // changed, and the control moved there.
    void SetPosition(int pos);

    std::unique_ptr<ui::ScrollBarPeer> peer_;
    ScrollMap map_;
    // The position the control was last moved to.
    int pos_ = 0;
    bool value_changed_ = false;
    bool tracking_ = false;
};

// The entity maker and presentation factory of SCROLL.
void RegisterScrollBar();

}  // namespace zvk::mw

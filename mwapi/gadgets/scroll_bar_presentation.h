// The scroll bar gadget on the window layer: the back end's scroll bar
// (platform/ui/peers.h), horizontal or vertical by SCROLLDIR as it is
// made, with its title beside or above it.  The control runs over the
// whole positions of the gadget's range and steps (MeScrollBar's map);
// the user's arrows, pages, ends and thumb move VALUE, set CHANGED and
// fire SELECT when the value changed, a drag PDRAG for each movement
// after its first.  A press on any part of the bar takes the focus
// first: the scroll requests a back end's bar makes before the focus came
// (the leaving gadget's CHANGE or UNFOCUS holds it up) wait for it, and
// go when the focus is refused.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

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
    // The focus change a press asked for came to its end: the scroll
    // requests held for it go on, or go when it was refused.
    void ClearPendingPointer() override;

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
    // Scroll requests (code, position) made while the focus was on its way.
    std::vector<std::pair<std::uint32_t, int>> held_;
    // The focus was refused: the rest of that press's requests go too.
    bool dropping_ = false;
};

// The entity maker and presentation factory of SCROLL.
void RegisterScrollBar();

}  // namespace zvk::mw

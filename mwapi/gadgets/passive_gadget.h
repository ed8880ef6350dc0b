// The base of the gadgets that take neither the focus nor pointer events
// (label, frame, symbol): shown as one of the back end's controls, with
// the caption's font and the colours on it; a click on it leaves the
// focus where it was.
#pragma once
#include "mwapi/gadgets/gadget_presentation.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpPassiveGadget : public MpUntitledGadget {
  public:
    using MpUntitledGadget::MpUntitledGadget;
    // The untitled realize, then: no focus window (the build frame stands
    // in for the gadget in build mode), the title font and the colours on
    // the control; a gadget without SIZE fits its new caption.
    bool Realize(bool create) override;

  protected:
    // The back end's control that shows the gadget.
    virtual ui::ControlPeer& Control() = 0;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;
};

}  // namespace zvk::mw

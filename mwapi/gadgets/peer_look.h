// What the gadgets shown as the back end's controls share: the caption
// font of TFFACE, TFSTYLE and TFSIZE, and the colours of FCOLOR and
// BCOLOR handed to the control.
#pragma once
#include "mwapi/gadgets/gadget_presentation.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

// Whether TFFACE, TFSTYLE or TFSIZE changed (each mark is taken).
bool TakeTitleFontChange(MAttrTbl& t);

// A gadget without SIZE fits itself again when its caption or caption
// font changed (called before the changes are taken).
void RefitOnCaptionChange(MAttrTbl& t);

// The pointer messages of a control that takes neither the focus nor
// pointer events (a label, frame or symbol): a click on it leaves the
// focus where it was.
bool IsPointerMessage(std::uint32_t message);

// The window's frames go below its other gadgets again (a control made
// later goes below those made before it): what a frame groups stands over
// it and takes the pointer.
void LowerFrames(MpGadget& gadget);

// A control with colours of its own shows FCOLOR and BCOLOR (a default
// one by its role); one with neither keeps the desktop's.
void ShowPeerColours(MpGadget& gadget, ui::ControlPeer& peer);

}  // namespace zvk::mw

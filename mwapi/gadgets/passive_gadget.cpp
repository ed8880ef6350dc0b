// The gadgets without focus or pointer events.
#include "mwapi/gadgets/passive_gadget.h"

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/keywords.h"

namespace zvk::mw {

bool MpPassiveGadget::Realize(bool create) {
    MAttrTbl& t = Table();
    // Must stand before TakeTitleFontChange below, which clears the font marks this call reads.
    RefitOnCaptionChange(t);
    if (!MpUntitledGadget::Realize(create)) return false;
    if (!IsUnderBuildMode()) focus_hwnd_ = ui::kNoWindow;
    // The take comes before create in the condition so that the marks are cleared on create too,
    // not left for the next realize.
    if (TakeTitleFontChange(t) || create) {
        font_ = FontFrom(t, kw::TFFACE, kw::TFSTYLE, kw::TFSIZE);
        Control().set_font(font_);
    }
    ShowPeerColours(*this, Control());
    return true;
}

bool MpPassiveGadget::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    (void)w;
    (void)l;
    *result = 0;
    return IsPointerMessage(message);
}

}  // namespace zvk::mw

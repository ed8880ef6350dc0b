// The caption font and colours of gadgets shown as the back end's
// controls.
#include "mwapi/gadgets/peer_look.h"

#include "mwapi/model/keywords.h"

namespace zvk::mw {

bool TakeTitleFontChange(MAttrTbl& t) {
    // Each mark is taken into a local first. Joined directly with ||, a changed TFFACE would leave
    // the marks of TFSTYLE and TFSIZE set, and the next realize would build the font again.
    const bool face = t.Value(kw::TFFACE).TakeChanged();
    const bool style = t.Value(kw::TFSTYLE).TakeChanged();
    const bool size = t.Value(kw::TFSIZE).TakeChanged();
    return face || style || size;
}

void RefitOnCaptionChange(MAttrTbl& t) {
    if (t.Present(kw::SIZE)) return;
    // The marks are only read here, not taken, so the realize that follows still finds them.
    // Marking the absent SIZE as changed is what asks for the new fit.
    if (t.Value(kw::TITLE).changed || t.Value(kw::TFFACE).changed || t.Value(kw::TFSTYLE).changed ||
        t.Value(kw::TFSIZE).changed)
        t.Value(kw::SIZE).changed = true;
}

bool IsPointerMessage(std::uint32_t message) {
    switch (message) {
    case ui::WM_MOUSEMOVE:
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONUP:
    case ui::WM_LBUTTONDBLCLK:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONUP:
    case ui::WM_RBUTTONDBLCLK:
    case ui::WM_MBUTTONDOWN:
    case ui::WM_MBUTTONUP:
    case ui::WM_MBUTTONDBLCLK: return true;
    default: return false;
    }
}

void LowerFrames(MpGadget& gadget) {
    const MElementList gadgets = GadgetsOf(gadget.Table().parent);
    for (std::size_t i = 0; i < gadgets.Count(); ++i) {
        const MElementRef g = gadgets.At(i);
        if (!g.IsValid() || g.GetType() != etype::FRAME) continue;
        MpGadget* frame = GadgetPresentation(g);
        if (frame == nullptr || frame->Hwnd() == ui::kNoWindow) continue;
        // Only the stacking order changes: with NOMOVE and NOSIZE the empty rectangle is ignored.
        // Each frame goes to the very bottom in turn, so of several frames the last in the list
        // ends lowest.
        gadget.Ui().set_window_pos(frame->Hwnd(), ui::HWND_BOTTOM, ui::Rect{},
                                   ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    }
}

void ShowPeerColours(MpGadget& gadget, ui::ControlPeer& peer) {
    const MAttrTbl& t = gadget.Table();
    const bool own = (t.Present(kw::FCOLOR) && !t.Text(kw::FCOLOR).empty()) ||
                     (t.Present(kw::BCOLOR) && !t.Text(kw::BCOLOR).empty());
    // Once given, they stay given: back to the defaults by role.
    ui::Colour text, background;
    if (own || peer.colours(text, background)) peer.set_colours(gadget.TextColour(), gadget.BackgroundColour());
}

}  // namespace zvk::mw

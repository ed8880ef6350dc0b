// A press of the pointer on one of the back end's buttons that takes the
// focus first: the press asks for the focus (held and replayed while
// another element's leave callback runs), the release over the button
// clicks it through its peer, and a click notification that comes while
// the focus is still on its way is held until the focus came.  The push
// button, the check box and each button of a radio set use it.
#pragma once
#include <cstdint>
#include <functional>

#include "mwapi/windows/presentation.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class ButtonPress {
  public:
    // The pointer messages of a button's window `hwnd` (its peer `peer`)
    // that belongs to `gadget`: true when taken (*result holds the
    // answer).  `focus_here`: the focus is on the gadget already, so a
    // left press needs no request.
    bool OnMessage(MpWindow& gadget, ui::Hwnd hwnd, ui::ButtonPeer* peer, bool focus_here, std::uint32_t message,
                   ui::WParam w, ui::LParam l, ui::LResult* result);
    // A button that draws itself (no peer): the press that got the focus,
    // the moves while it is down and every release go on to `pass_on`,
    // whose button shows itself pushed and reports its own click.
    using PassOn = std::function<ui::LResult(std::uint32_t message, ui::WParam w, ui::LParam l)>;
    bool OnDrawnMessage(MpWindow& gadget, ui::Hwnd hwnd, const PassOn& pass_on, std::uint32_t message, ui::WParam w,
                        ui::LParam l, ui::LResult* result);
    // A click notification of the button: true when it is to run now;
    // false when it waits for the focus held up by a leave callback, or
    // when it ends a press whose focus change was refused.
    bool ClickNow(MpWindow& gadget, ui::Hwnd hwnd);
    // The focus change ended: the button whose held click is to run now
    // (the focus came to it), else none; the held click is gone either
    // way.
    ui::Hwnd TakeHeldClick(MpWindow& gadget);

  private:
    bool Handle(MpWindow& gadget, ui::Hwnd hwnd, ui::ButtonPeer* peer, const PassOn* pass_on, bool focus_here,
                std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result);

    // The button the left button went down on and has not come up.
    ui::Hwnd pressed_ = ui::kNoWindow;
    // A click that came while the focus was on its way to its button.
    ui::Hwnd held_ = ui::kNoWindow;
    // The last focus change towards the gadget ended elsewhere: the click
    // of a press made before it ended is not the user's to have.
    bool refused_ = false;
};

}  // namespace zvk::mw

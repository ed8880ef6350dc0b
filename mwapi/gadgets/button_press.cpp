// The focus before the click of a button control.
#include "mwapi/gadgets/button_press.h"

#include "mwapi/windows/window_events.h"

namespace zvk::mw {

bool ButtonPress::OnMessage(MpWindow& gadget, ui::Hwnd hwnd, ui::ButtonPeer* peer, bool focus_here,
                            std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    return Handle(gadget, hwnd, peer, nullptr, focus_here, message, w, l, result);
}

bool ButtonPress::OnDrawnMessage(MpWindow& gadget, ui::Hwnd hwnd, const PassOn& pass_on, std::uint32_t message,
                                 ui::WParam w, ui::LParam l, ui::LResult* result) {
    return Handle(gadget, hwnd, nullptr, &pass_on, false, message, w, l, result);
}

bool ButtonPress::Handle(MpWindow& gadget, ui::Hwnd hwnd, ui::ButtonPeer* peer, const PassOn* pass_on,
                         bool focus_here, std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    *result = 0;
    ui::Ui& u = gadget.Ui();
    const int x = ui::low_word_signed(l), y = ui::high_word_signed(l);
    switch (message) {
    // A press takes the focus first; while another element's leave
    // callback holds the focus, the press waits and is replayed.  A
    // double click is a second press.
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK:
        if (focus_here) {
            if (u.get_focus() != hwnd) u.set_focus(hwnd);
            pressed_ = hwnd;
        } else if (gadget.RequestFocus(hwnd, 1, w, x, y)) {
            pressed_ = hwnd;
        } else {
            return true;
        }
        if (pass_on) *result = (*pass_on)(message, w, l);
        return true;
    case ui::WM_MBUTTONDOWN:
    case ui::WM_MBUTTONDBLCLK: gadget.RequestFocus(hwnd, 2, w, x, y); return true;
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONDBLCLK: gadget.RequestFocus(hwnd, 3, w, x, y); return true;
    case ui::WM_LBUTTONUP: {
        if (!gadget.DeferAction(hwnd, 1, w, x, y)) return true;
        if (pass_on) {
            // The drawn button knows whether it was pushed.
            pressed_ = ui::kNoWindow;
            *result = (*pass_on)(message, w, l);
            return true;
        }
        // Released over the button it went down on: the back end's button
        // clicks.
        const bool click = pressed_ == hwnd && u.get_client_rect(hwnd).contains(ui::Point{x, y});
        pressed_ = ui::kNoWindow;
        if (click && peer) peer->user_click();
        return true;
    }
    case ui::WM_MBUTTONUP: gadget.DeferAction(hwnd, 2, w, x, y); return true;
    case ui::WM_RBUTTONUP: gadget.DeferAction(hwnd, 3, w, x, y); return true;
    // A move while a press waits for the focus is no release: the press
    // still ends with its own button's.
    case ui::WM_MOUSEMOVE:
        if (pass_on && pressed_ == hwnd) *result = (*pass_on)(message, w, l);
        return true;
    case ui::WM_KILLFOCUS:
        if (pressed_ == hwnd) pressed_ = ui::kNoWindow;
        return false;
    default: return false;
    }
}

bool ButtonPress::ClickNow(MpWindow& gadget, ui::Hwnd hwnd) {
    const bool focus_here = gadget.Ui().get_focus() == hwnd;
    if (FocusPair().unfocus_pending && !focus_here) {
        held_ = hwnd;
        return false;
    }
    // The release of a press whose focus change was refused: the click
    // goes with the press.
    const bool refused = refused_;
    refused_ = false;
    return focus_here || !refused;
}

ui::Hwnd ButtonPress::TakeHeldClick(MpWindow& gadget) {
    ui::Ui& u = gadget.Ui();
    const ui::Hwnd held = held_, focus = u.get_focus();
    held_ = ui::kNoWindow;
    // The focus did not come to the gadget (a button of its own): a click
    // of a press made while it was on its way is dropped when it comes.
    const ui::Hwnd own = gadget.FocusHwnd();
    refused_ = focus == ui::kNoWindow || (focus != own && u.get_parent(focus) != own);
    return held != ui::kNoWindow && focus == held ? held : ui::kNoWindow;
}

}  // namespace zvk::mw

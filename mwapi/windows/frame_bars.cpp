// The bars docked on a plain window's sides: its status bar made and kept
// in line with ZSTATUSBAR, the layout that gives each bar (the status bar,
// then the toolbars) its strip of the window, and the commands of the
// toolbars' buttons.
#include <algorithm>

#include "mwapi/model/app_window.h"
#include "mwapi/model/keywords.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/toolbar_presentation.h"

namespace zvk::mw {

bool MpAppWin::UpdateStatusBar() {
    auto* win = dynamic_cast<MeAppWin*>(&Entity());
    if (!win) return true;
    MStatusBarValue& value = win->StatusBar();
    if (!value.Present()) {
        // ZSTATUSBAR killed: the bar goes.
        if (status_bar_) {
            status_bar_->Forget();
            status_bar_.reset();
            LayoutBars();
        }
        return true;
    }
    if (!status_bar_) status_bar_ = std::make_unique<MpStatusBar>(*this, value);
    if (!status_bar_->Update()) {
        status_bar_->Forget();
        status_bar_.reset();
        Entity().SetAttrError(kw::ZSTATUSBAR, -1);
        return false;
    }
    LayoutBars();
    return true;
}

void MpAppWin::LayoutBars() {
    if (hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_)) return;
    const ui::Rect client = Ui().get_client_rect(hwnd_);
    ui::Rect room = client;
    // The menu bar keeps the top strip.
    if (MenuBar()) room.top = std::min(room.bottom, room.top + kMenuBarHeight);
    // The status bar spans the whole width at the top or the bottom; bars
    // stay above the gadgets they overlap.
    if (status_bar_ && status_bar_->Hwnd() != ui::kNoWindow) {
        const int h = status_bar_->Thickness();
        ui::Rect at;
        if (status_bar_->AtTop()) {
            at = ui::Rect{room.left, room.top, room.right, room.top + h};
            room.top += h;
        } else {
            at = ui::Rect{room.left, room.bottom - h, room.right, room.bottom};
            room.bottom -= h;
        }
        if (h > 0) Ui().set_window_pos(status_bar_->Hwnd(), ui::HWND_TOP, at, ui::SWP_NOACTIVATE);
    }
    // The toolbars in name order, each taking a strip of what is left on
    // its side.
    auto* win = dynamic_cast<MeAppWin*>(&Entity());
    if (!win) return;
    MElementList& bars = win->Collections().Toolbars();
    for (std::size_t i = 0; i < bars.Count(); ++i) {
        MElementRef ref = bars.At(i);
        auto* bar = ref.IsValid() ? dynamic_cast<MpToolbar*>(ref.GetEntity()->Presentation()) : nullptr;
        if (!bar || bar->Hwnd() == ui::kNoWindow) continue;
        const int t = bar->Thickness();
        if (t <= 0) continue;
        ui::Rect at;
        switch (bar->Side()) {
        case MDockSideValue::kTop:
            at = ui::Rect{room.left, room.top, room.right, room.top + t};
            room.top += t;
            break;
        case MDockSideValue::kBottom:
            at = ui::Rect{room.left, room.bottom - t, room.right, room.bottom};
            room.bottom -= t;
            break;
        case MDockSideValue::kLeft:
            at = ui::Rect{room.left, room.top, room.left + t, room.bottom};
            room.left += t;
            break;
        case MDockSideValue::kRight:
            at = ui::Rect{room.right - t, room.top, room.right, room.bottom};
            room.right -= t;
            break;
        }
        Ui().set_window_pos(bar->Hwnd(), ui::HWND_TOP, at, ui::SWP_NOACTIVATE);
    }
}

bool MpAppWin::OnBarCommand(ui::WParam w, ui::LParam l) {
    if (l == 0 || !MpToolbar::OfBar(Self(), ui::Hwnd(l))) return false;
    if (MCommandTable* commands = Entity().GetCommandTable()) commands->OnCommand(ui::low_word(w), nullptr);
    return true;
}

bool MpAppWin::OnBarHelp(ui::Point screen) {
    auto* win = dynamic_cast<MeAppWin*>(&Entity());
    if (!win) return false;
    MElementList& bars = win->Collections().Toolbars();
    for (std::size_t i = 0; i < bars.Count(); ++i) {
        MElementRef ref = bars.At(i);
        auto* bar = ref.IsValid() ? dynamic_cast<MpToolbar*>(ref.GetEntity()->Presentation()) : nullptr;
        if (!bar || bar->Thickness() <= 0) continue;
        const ui::Point at = Ui().screen_to_client(bar->Hwnd(), screen);
        const ui::Rect client = Ui().get_client_rect(bar->Hwnd());
        if (at.x < client.left || at.x >= client.right || at.y < client.top || at.y >= client.bottom) continue;
        if (!bar->HelpHitTest(at)) bar->FireHelp(ref);
        return true;
    }
    return false;
}

}  // namespace zvk::mw

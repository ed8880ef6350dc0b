// The bars docked on a plain window's sides: its status bar made and kept
// in line with ZSTATUSBAR, and the layout that gives each bar its strip
// of the window.
#include "mwapi/model/app_window.h"
#include "mwapi/model/keywords.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/status_bar_presentation.h"

namespace zvk::mw {

bool MpAppWin::UpdateStatusBar() {
    auto* win = dynamic_cast<MeAppWin*>(&Entity());
    if (!win) return true;
    MStatusBarValue& value = win->StatusBar();
    if (!value.Present()) {
        // ZSTATUSBAR killed: the bar goes.
        if (status_bar_) {
            status_bar_.reset();
            LayoutBars();
        }
        return true;
    }
    if (!status_bar_) status_bar_ = std::make_unique<MpStatusBar>(*this, value);
    if (!status_bar_->Update()) {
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
}

}  // namespace zvk::mw

// The layout of a frame's bars and its view, the status bar's upkeep, and
// the commands and help requests of the toolbars.
#include "mwapi/windows/frame_bars.h"

#include <algorithm>
#include <cstdint>

#include "mwapi/model/collections.h"
#include "mwapi/model/keywords.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/toolbar_presentation.h"

namespace zvk::mw {

namespace {

// The toolbar presentations of a window, in name order.  A toolbar whose
// entity is being deleted (its own end lays the bars out again) is passed
// over.
template <typename F>
void for_each_toolbar(MElementRef window, F f) {
    MWindowCollections* collections = CollectionsOf(window);
    if (!collections) return;
    MElementList& bars = collections->Toolbars();
    for (std::size_t i = 0; i < bars.Count(); ++i) {
        MElementRef ref = bars.At(i);
        MEntity* entity = ref.IsValid() ? ref.GetEntity() : nullptr;
        auto* bar = entity ? dynamic_cast<MpToolbar*>(entity->Presentation()) : nullptr;
        if (bar && bar->Hwnd() != ui::kNoWindow && !f(*bar, ref)) return;
    }
}

// Takes a strip `thickness` deep from `room` on one side; the strip.
ui::Rect take_strip(ui::Rect& room, MDockSideValue::Side side, int thickness) {
    ui::Rect at = room;
    switch (side) {
    case MDockSideValue::kTop:
        at.bottom = room.top = std::min(room.top + thickness, room.bottom);
        break;
    case MDockSideValue::kBottom:
        at.top = room.bottom = std::max(room.bottom - thickness, room.top);
        break;
    case MDockSideValue::kLeft:
        at.right = room.left = std::min(room.left + thickness, room.right);
        break;
    case MDockSideValue::kRight:
        at.left = room.right = std::max(room.right - thickness, room.left);
        break;
    }
    return at;
}

}  // namespace

FrameBars::FrameBars(MpWindow& window) : window_(window) {}

FrameBars::~FrameBars() = default;

FrameBars* FrameBars::Of(MElementRef window) { return dynamic_cast<FrameBars*>(WindowPresentation(window)); }

ui::Hwnd ViewOf(MpWindow& window) {
    auto* host = dynamic_cast<FrameBars*>(&window);
    return host ? host->ViewHwnd() : window.GadgetHost();
}

ui::Rect FrameBars::Arrange(ui::Rect client, bool place) {
    ui::Ui& u = window_.Ui();
    ui::Rect room = client;
    // The menu bar keeps the top strip.
    if (MenuBar()) {
        take_strip(room, MDockSideValue::kTop, kMenuBarHeight);
        if (place) PlaceMenuBar();
    }
    // The status bar spans the width left at the top or the bottom.
    if (status_bar_ && status_bar_->Hwnd() != ui::kNoWindow) {
        const int h = status_bar_->Thickness();
        const ui::Rect at =
            take_strip(room, status_bar_->AtTop() ? MDockSideValue::kTop : MDockSideValue::kBottom, h);
        if (place && h > 0) u.set_window_pos(status_bar_->Hwnd(), ui::HWND_TOP, at, ui::SWP_NOACTIVATE);
    }
    // The toolbars in name order, each taking a strip of what is left on
    // its side.
    for_each_toolbar(window_.Self(), [&](MpToolbar& bar, MElementRef) {
        const int t = bar.Thickness();
        if (t <= 0) return true;
        const ui::Rect at = take_strip(room, bar.Side(), t);
        if (place) u.set_window_pos(bar.Hwnd(), ui::HWND_TOP, at, ui::SWP_NOACTIVATE);
        return true;
    });
    return room;
}

void FrameBars::LayoutBars() {
    const ui::Hwnd frame = window_.Hwnd();
    if (frame == ui::kNoWindow || !window_.Ui().is_window(frame)) return;
    PlaceView(Arrange(window_.Ui().get_client_rect(frame), true));
}

ui::Size FrameBars::FrameSizeFor(ui::Size view) {
    // The strips are measured in a client area large enough for every
    // bar, so that none is cut short.
    constexpr int kRoomy = 16000;
    const ui::Rect room = Arrange(ui::Rect{0, 0, kRoomy, kRoomy}, false);
    // A view asked far past the desktop's range (a huge SIZE) saturates;
    // the window layer holds the frame to its range.
    auto plus = [](std::int32_t v, std::int32_t by) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} + by, INT32_MIN, INT32_MAX));
    };
    return ui::Size{plus(view.cx, kRoomy - room.width()), plus(view.cy, kRoomy - room.height())};
}

ui::Size FrameBars::ViewSize() {
    const ui::Rect r = window_.Ui().get_client_rect(ViewHwnd());
    return ui::Size{r.width(), r.height()};
}

bool FrameBars::RealizeToolbars() {
    MWindowCollections* collections = CollectionsOf(window_.Self());
    return !collections || MWindowCollections::Realize(collections->Toolbars());
}

ui::Point FrameBars::BarOrigin() { return ui::Point{0, MenuBar() ? kMenuBarHeight : 0}; }

bool FrameBars::UpdateStatusBar() {
    MStatusBarValue& value = StatusBarValue();
    if (!value.Present()) {
        // ZSTATUSBAR killed: the bar goes and the view grows.
        if (status_bar_) {
            status_bar_->Forget();
            status_bar_.reset();
            LayoutBars();
        }
        return true;
    }
    if (!status_bar_) status_bar_ = std::make_unique<MpStatusBar>(window_, value);
    if (!status_bar_->Update()) {
        status_bar_->Forget();
        status_bar_.reset();
        window_.Entity().SetAttrError(kw::ZSTATUSBAR, -1);
        LayoutBars();
        return false;
    }
    LayoutBars();
    return true;
}

MpToolbar* FrameBars::ToolbarOf(ui::Hwnd bar) {
    MpToolbar* found = nullptr;
    if (bar == ui::kNoWindow) return nullptr;
    for_each_toolbar(window_.Self(), [&](MpToolbar& p, MElementRef) {
        if (p.Hwnd() == bar) found = &p;
        return found == nullptr;
    });
    return found;
}

bool FrameBars::OnBarCommand(ui::WParam w, ui::LParam l) {
    if (l == 0 || !ToolbarOf(ui::Hwnd(l))) return false;
    if (MCommandTable* commands = window_.Entity().GetCommandTable()) commands->OnCommand(ui::low_word(w), nullptr);
    return true;
}

bool FrameBars::OnBarHelp(ui::Point screen) {
    ui::Ui& u = window_.Ui();
    // The pointer may rest on a toolbar (on the button that made the window
    // the user now types in) or be last known there: F1 is still about the
    // gadget or the MDI child that has the keyboard.
    const MElementRef keyboard = ElementAbout(u, u.get_focus());
    if (keyboard.IsValid() && keyboard != window_.Self()) return false;
    bool taken = false;
    for_each_toolbar(window_.Self(), [&](MpToolbar& bar, MElementRef ref) {
        if (bar.Thickness() <= 0) return true;
        const ui::Point at = u.screen_to_client(bar.Hwnd(), screen);
        const ui::Rect client = u.get_client_rect(bar.Hwnd());
        if (at.x < client.left || at.x >= client.right || at.y < client.top || at.y >= client.bottom) return true;
        if (!bar.HelpHitTest(at)) bar.FireHelp(ref);
        taken = true;
        return false;
    });
    return taken;
}

}  // namespace zvk::mw

// The bars of a window's frame and its view.  A plain window and an MDI
// frame carry bars along the sides of their frame: the menu bar along the
// top, the status bar at the top or the bottom, and the toolbars on any
// side, from the outside in.  What the bars leave is the view: the area in
// which the window's gadgets (an MDI frame's children) stand, whose corner
// their positions count from and whose size the window's SIZE reads.  A
// bar that comes, goes, shows, hides or changes its thickness moves the
// view; the frame keeps its size.
#pragma once
#include <memory>

#include "mwapi/model/status_bar.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/presentation.h"

namespace zvk::mw {

class MpStatusBar;
class MpToolbar;

class FrameBars : public MenuBarHost {
  public:
    explicit FrameBars(MpWindow& window);
    ~FrameBars() override;
    FrameBars(const FrameBars&) = delete;
    FrameBars& operator=(const FrameBars&) = delete;

    // The frame bars of a window element (null: it has none, or it is
    // going).
    static FrameBars* Of(MElementRef window);

    // The window's status bar (null: none); it shows the menu help too.
    MpStatusBar* StatusBarPresentation() { return status_bar_.get(); }
    MpStatusBar* MenuStatusBar() override { return status_bar_.get(); }
    // Gives each bar its strip of the frame and the view what is left.
    void LayoutBars();
    // The frame's size for a view of `view`: the bars' strips added.
    ui::Size FrameSizeFor(ui::Size view);
    // The window the view is (0 until it exists), and its size: the
    // window's SIZE.
    virtual ui::Hwnd ViewHwnd() const = 0;
    ui::Size ViewSize();
    // The client area the window's bars lie in, under the menu bar: a
    // toolbar's POS counts from its corner.
    ui::Point BarOrigin();

    // The toolbar of this window whose bar is `bar` (null: none).
    MpToolbar* ToolbarOf(ui::Hwnd bar);
    // WM_COMMAND of a toolbar's button (lParam its bar): passed to the
    // window's command table; false when no toolbar of the window sent it.
    bool OnBarCommand(ui::WParam w, ui::LParam l);
    // F1 with the pointer over a toolbar while the keyboard is on the
    // window itself: the HELP of the button under it, else the toolbar's
    // own; false when no toolbar is under the pointer, or a gadget or an
    // MDI child of the window has the keyboard (the request is its).
    bool OnBarHelp(ui::Point screen);

  protected:
    // ZSTATUSBAR applied: the bar made, kept in line with its description
    // or removed, and the bars laid out again.  False after recording
    // MWAPI error -1 on ZSTATUSBAR (the bar could not be made).
    bool UpdateStatusBar();
    // The window's toolbars applied now, before the window takes its size;
    // false when one failed (its error recorded).
    bool RealizeToolbars();
    // The window's ZSTATUSBAR description.
    virtual MStatusBarValue& StatusBarValue() = 0;
    // The view takes `room` (the frame's client coordinates).
    virtual void PlaceView(ui::Rect room) = 0;

    MElementRef MenuBarOwner() final { return window_.Self(); }
    ui::Hwnd MenuBarParent() final { return window_.Hwnd(); }
    void MenuBarChanged() final { LayoutBars(); }

  private:
    // The view's rectangle in a frame client area `client`; with `place`
    // each bar is moved to its strip on the way.
    ui::Rect Arrange(ui::Rect client, bool place);

    MpWindow& window_;
    std::unique_ptr<MpStatusBar> status_bar_;
};

// The window in which the gadgets of `window` stand: the view of a window
// with frame bars, else the window's gadget host (the window itself, or
// the pane a scrolling window moves).
ui::Hwnd ViewOf(MpWindow& window);

}  // namespace zvk::mw

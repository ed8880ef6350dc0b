// The modal effect of the top-level windows: plain windows, MDI frames
// and terminal windows.  Each presentation is a ModalWindow; while one is
// shown with MODAL "APPLICATION" it disables every other such window but
// ZSUPER ones (and those under a ZSUPER window) and APPLICATION-modal
// windows shown after it; "PARENT" disables its parent, "ANCESTORS"
// every window up its chain of parents.  A window's enabled state is
// worked out again from the shown modal windows whenever one is shown,
// hidden or goes (ReevaluateAll), so windows made meanwhile are disabled
// too and every window comes back enabled.  Minimising a modal window
// keeps its effect.  MDI children are left alone: their frame holds them.
#pragma once
#include <cstdint>

#include "mwapi/model/attr_table.h"
#include "mwapi/model/element.h"
#include "mwapi/model/notification.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

class ModalWindow {
  public:
    ModalWindow(const ModalWindow&) = delete;
    ModalWindow& operator=(const ModalWindow&) = delete;

    // The number of shown modal windows that disable this one.
    int DisableCount();
    // Whether this window, shown and modal, disables `them`, which was
    // shown APPLICATION-modal itself as number them_since (-1: it is not).
    bool Disables(MElementRef them, std::int32_t them_since);
    // Every top-level window works its enabled state out again.
    static void ReevaluateAll();
    // APPLICATION-modal windows shown now.
    static int AppModalCount();
    // The APPLICATION-modal window shown last of those shown now (null:
    // none).
    static MElementRef NewestAppModal();

  protected:
    ModalWindow();
    virtual ~ModalWindow();

    // The window's element and table.  Both must answer in the
    // destructor of the derived class too.
    virtual MElementRef ModalSelf() = 0;
    virtual MAttrTbl& ModalTable() = 0;

    bool IsModal();
    bool IsAppModal();
    // Shown or hidden (a minimised window counts as shown): a window shown
    // takes the next number of the order in which windows show.  The
    // caller works the others out again (ReevaluateAll).
    void SetModalShown(bool shown);
    // Before the window (`top`) shows: its owner on the desktop, which it
    // stays above, and whether it keeps the owner's input while it shows.
    // A PARENT- or ANCESTORS-modal window keeps its parent's; an
    // APPLICATION-modal one is owned by the active window when it
    // disables that one (not window #1, say).  A modal window left without
    // an owner stands over the application's active window, else its
    // first shown one, as a dialog that keeps that window's input only if
    // it disables it.
    void SetDesktopOwner(ui::Ui& ui, ui::Hwnd top);
    // A window notification's enabled state: MWinNotification (enabled:
    // the parent's) and a modal window gone (MModalNotification off);
    // false for other notifications.  `active`: the window's own ACTIVE
    // (with its parents'); in `build` mode no modal window disables it.
    bool EnabledFor(MNotification& n, bool active, bool build, bool* enabled);
    // The presentation goes: the windows a shown modal one disabled are
    // enabled again (not when the whole model is going).
    void ModalGone();

    bool modal_shown_ = false;
    std::int32_t show_sequence_ = -1;

  private:
    // The application's active top-level window, else the first shown one
    // (window #1 when it shows), other than `top`; none when none shows.
    ui::Hwnd DialogOwner(ui::Ui& ui, ui::Hwnd top);
};

}  // namespace zvk::mw

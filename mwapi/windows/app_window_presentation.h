// The plain window's presentation: a top-level window of the window layer
// with the window's caption, colours, font, position, size, enabled state,
// visibility, minimised and maximised state, icon, pointer and smallest
// size; its input becomes the window's events, and closing it fires CLOSE
// or deletes the element.  Modal windows disable the windows their MODAL
// names while they are shown; TIED windows move with their owner.  The
// top-level window is the frame, which carries the window's bars; its
// gadgets stand in the view, a child window in what the bars leave.
#pragma once
#include <cstdint>
#include <memory>

#include "mwapi/windows/frame_bars.h"
#include "mwapi/windows/modal_windows.h"
#include "mwapi/windows/presentation.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MeAppWin;

class MpAppWin : public MpWindow, public FrameBars, public ModalWindow {
  public:
    // A key of build mode (build_view), typed in the view or in one of its
    // gadgets; false outside build mode.
    bool BuildKey(std::uint32_t key, bool alt);
    explicit MpAppWin(MEntity& entity);
    ~MpAppWin() override;

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    MEventList* Events() override;
    // The enabled state worked out again (a window's enabled state
    // changed, or a modal window closed).
    void Notify(MNotification& n) override;
    // REL units of the gadgets count in the view's size.
    ui::Size ReferenceSize() override { return ViewSize(); }
    // The view's window (the frame's until the view is made); the gadgets
    // stand in it and the window's focus rests on it.
    ui::Hwnd ViewHwnd() const override { return view_ != ui::kNoWindow ? view_ : hwnd_; }
    bool RedrawIfDirty() override;
    // The view's colour (COLOR).
    ui::Colour FaceColour() override { return Background(); }

    // The menu bar (menu_presentation.cpp): the menu MENUBAR names (error
    // 48 when the window has no such menu).
    bool ApplyMenuBar();
    void DropMenuBar(MElementRef menu) override;

    // A minimised window is restored first.
    bool SetFocus() override;
    // A press on the view beside the gadgets leaves the keyboard on the
    // gadget of the window that has it (the one the window's activation
    // gave it back to, when the press activated the window).
    bool PressKeepsKeyboard(ui::Hwnd wnd) override;
    // While the window is active its status bar's message pane shows the
    // first ZMESSAGE present among its focus gadget, the window and the
    // display; nothing when none has one or the window is not active.
    void ShowStatusMessage() override;
    // The DEFBUTTON and ZCANCELBUTTON buttons, resolved (null: none).
    MElementRef DefaultButton() const { return default_button_; }
    MElementRef CancelButton() const { return cancel_button_; }
    // The snap grid's cell in pixels (none: 0, 0).
    ui::Size Grid() const { return grid_; }

  protected:
    MStatusBarValue& StatusBarValue() override;
    void PlaceView(ui::Rect room) override;

  private:
    bool CreateWnd();
    ui::LResult Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    // The view's messages: painting, the keys of the window (build mode,
    // the default and cancel buttons) and its input.
    ui::LResult ViewProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    // WM_KEYDOWN and WM_SYSKEYDOWN that the window takes itself.
    bool OnWindowKey(std::uint32_t message, ui::WParam w);
    // SIZE and SIZEWIN as they changed (after the bars, so that SIZE is
    // the view's size with them), and POS.
    void ApplyGeometry(bool size_changed, bool sizewin_changed, bool pos_changed);
    void Paint(ui::Hwnd hwnd);
    // The pointer on the view in build mode: the window's pointer events,
    // then the drags of build mode (build_view); false outside build mode.
    bool BuildPointer(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    void OnClose();
    // Whether the user may close the window: it has no parent, or a CLOSE
    // event.
    bool Closable();
    // WM_HELP: the HELP event of the gadget or window the request is about.
    void OnHelp(const ui::HelpInfo& info);
    bool FireWindowEvent(int id);
    MElementRef ModalSelf() override { return Self(); }
    MAttrTbl& ModalTable() override { return Table(); }
    ui::Colour Background();
    bool ApplyIcon();
    bool ApplyPointer();
    void ApplyMinSize();
    void ApplyGrid();
    bool ResolveButton(int id, MElementRef* out);
    // Where a TIED window's POS counts from: its owner's corner.
    ui::Point Origin();
    void OnMove(ui::Point now);
    void OnSize(ui::WParam kind, ui::Size now);
    // The visibility chain of child windows: a child window shows only
    // while its parent window is shown and not minimised.  Hiding or
    // minimising a window hides its shown child windows (and theirs);
    // showing or restoring it shows again those whose VISIBLE is on.
    void HideChildren();
    void ShowChildren();
    // This window hidden with its child windows; shown, its child windows
    // following.
    void Deactivate();
    void ShowNow();
    bool ParentKeepsHidden();
    // Activation: the focus goes on to the gadget NEXTG names the first
    // time the window shows, to the one ZNEXTG names (none for the empty
    // text), or back to the gadget that had it when the window was left.
    void OnActivate(bool active);
    // The activation's hand-off from the view to a gadget.
    void FocusGadgetOnActivation();
    bool SetInitialFocusByName(int id);
    bool ActivateFocus();
    void SetCaption(bool minimised);

    ui::Size last_client_{-1, -1};
    ui::Size grid_;  // the snap grid's cell in pixels
    MElementRef focus_gadget_;     // the gadget that last had the focus here
    bool pending_initial_focus_ = false;
    // Activated while the focus waited for an UNFOCUS or CHANGE callback:
    // the hand-off follows when the focus comes to the view.
    bool handoff_waits_ = false;
    ui::Point last_pos_;
    bool pos_known_ = false;
    int placement_ = 0;  // 0 normal, 1 minimised, 2 maximised
    ui::Hwnd view_ = ui::kNoWindow;
};

// Registers the presentations of the plain window and the display.
void RegisterWindowPresentations();

}  // namespace zvk::mw

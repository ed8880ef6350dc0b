// The MDI frame's and the MDI child's presentations.  The frame is a
// top-level window of the window layer whose client area is one child
// window, the MDI client (control id 0xE900): the window layer's MDI area
// (the toolkit's own on a desktop).  Each MDI child is a child window of
// that client, with its gadgets inside it, hosted by a sub-window of the
// area, whose frame (title bar, system buttons, sizing border) is the
// area's: the user's clicks, moves, sizes, minimise, maximise and close
// come back from it, and the child's rectangle is the part inside that
// frame.  Which child is
// active is the model's (MeMDI); the frame shows it (on top, with the
// focus) and does what the user asks of the children: Ctrl+Tab and
// Ctrl+F6 step to the next child (Shift: the previous one), Ctrl+F4
// closes the active one (its CLOSE event), and the MDI arrangements
// (tile, cascade, icon arrangement) place them.  A child's minimised and
// maximised states are the frame's to lay out: a minimised child is a
// caption strip along the bottom of the client area, a maximised one
// fills it.  A child with SCROLL (the default) holds its gadgets in a
// pane inside its window: when they reach past the window's right or
// bottom edge, the window shows the window layer's scroll bars, and
// scrolling moves the pane, so the gadgets show offset by the scroll
// position while their POS, and the points of the child's pointer
// events, stay in the unscrolled coordinates of the gadget area.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "mwapi/model/mdi_window.h"
#include "mwapi/windows/frame_bars.h"
#include "mwapi/windows/modal_windows.h"
#include "mwapi/windows/presentation.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpMDIChild;

class MpMDI : public MpWindow, public MMdiFrameView, public FrameBars, public ModalWindow {
  public:
    static constexpr std::uint32_t kClientId = 0xE900;
    // A minimised child's caption strip.
    static constexpr int kIconWidth = 160, kIconHeight = 24;
    // How far each child of a cascade lies below and right of the one
    // before.
    static constexpr int kCascadeStep = 24;
    // The commands of the window list's entries: the first child listed,
    // the next, ...  Menu items never reach them (their high byte is a
    // command slot, below 240).
    static constexpr std::uint32_t kFirstChildCommand = 0xFF00;

    explicit MpMDI(MEntity& entity);
    ~MpMDI() override;

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    MEventList* Events() override;
    void Notify(MNotification& n) override;
    std::uint32_t GetMdiClient() const override { return client_; }
    void ShowActiveChild(MPresentation* before, MElementRef now, bool deleting) override;
    // A child that is not the active one was shown: the active child stays
    // in front of it, and only its title bar is drawn active.
    void KeepActiveChildInFront();

    ui::Hwnd Client() const { return client_; }
    // The client area's MDI area (null: none yet).
    ui::MdiAreaPeer* Area() { return area_.get(); }
    // The sub-window hosting a child's window (0: none).
    int SubWindowOf(ui::Hwnd child) const { return area_ ? area_->number_of(child) : 0; }
    // How far a child's sub-window frame reaches past its window on each
    // side (0 without a frame).
    ui::Rect ChildFrame(ui::Hwnd child) const;
    ui::Size ClientSize() const;
    MeMDI& Frame();
    // The user activated a child (a click on it, Ctrl+Tab).
    void UserActivate(MElementRef child);
    // Ctrl+Tab and Ctrl+F6: the next child that can be active, in name
    // order (the previous one with Shift); false when there is none.
    bool ActivateNext(bool previous);
    // The user closes the active child (Ctrl+F4).
    void CloseActive();
    // The active child was minimised: the next child after it that can be
    // active and is not minimised becomes the active one, with the
    // keyboard; with none the client area takes the keyboard.
    void ActiveChildMinimised(MpMDIChild& child);
    // Arrangements of the children: tile (side by side, or one above the
    // other with `horizontal`), cascade, and the minimised children along
    // the bottom.  `skip_disabled` leaves disabled children where they
    // are.
    void Tile(bool horizontal, bool skip_disabled);
    void Cascade(bool skip_disabled);
    void ArrangeIcons();
    // Where a new child opens: a step below and right of the last one.
    ui::Rect NewChildRect();
    // A new child so placed, at its size: back at the top-left corner when
    // its frame would reach past the client area.
    void KeepCascadedInside(MpMDIChild& child);
    // Keys the frame takes from the client and every child: Ctrl+Tab,
    // Ctrl+F6 and Ctrl+F4, and Ctrl+F5 while the active child is
    // minimised.  True when taken.
    bool HandleFrameKey(std::uint32_t vk);
    // Alt+F6 (WM_SYSKEYDOWN): the next top-level window (plain window or
    // frame) after this frame in name order that is enabled and shown
    // becomes the active window (Shift: the one before); F6 alone is
    // taken and does nothing.  True when taken.
    bool HandleFrameSysKey(std::uint32_t vk);
    bool FireWindowEvent(int id);
    // The client area is the frame's view: what its bars leave.
    ui::Hwnd ViewHwnd() const override { return client_; }
    // While the frame is the active window its status bar shows the first
    // ZMESSAGE present among the active child's focus gadget, the active
    // child, the frame's focus gadget, the frame and the display; nothing
    // when none has one or the frame is not active.
    void ShowStatusMessage() override;

    // The menu bar: the MENUBAR menu of the active child when that names
    // one of the frame's menus, else the frame's own MENUBAR menu (a name
    // that is no menu of the frame shows none).  `going` is a menu or a
    // child being deleted, left out.
    void ApplyMenus(MElementRef going = MElementRef());
    void DropMenuBar(MElementRef menu) override;
    // The window list: after the items of the ZWINMENU menu, a separator
    // and an entry for each child that can be active, in the order they
    // were opened (its title, the active one checked); picking an entry
    // activates that child.  Kept
    // current as children come, go and change title.  `going` is a child
    // or the menu being deleted.
    void SetWindowMenu(MElementRef menu, bool on) override;
    void RefreshWindowList(MElementRef going = MElementRef());
    // A child's window was made: it is listed after those opened before.
    void ChildOpened(MElementRef child);

  protected:
    MStatusBarValue& StatusBarValue() override;
    void PlaceView(ui::Rect room) override;

  private:
    // ZWINMENU named again: the list moves to that menu.
    void ApplyWindowMenu();
    // A menu of the frame by name; none when `name` names none (or
    // `going`).
    MElementRef FindMenu(const std::string& name, MElementRef going);
    // The window list's entry `command` was picked: its child, restored
    // first when minimised, becomes the active one.
    void PickListed(std::uint32_t command);
    bool CreateWnd();
    ui::LResult FrameProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    ui::LResult ClientProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    void OnSize(ui::WParam kind);
    void Paint();
    void OnClose();
    std::vector<MpMDIChild*> ArrangedChildren(bool skip_disabled, bool minimised);

    // The user picked a sub-window of the area: activated it, or asked to
    // close it.
    void OnAreaActivate(int number);
    void OnAreaClose(int number);
    // The keyboard goes to the active child once the program waits: a
    // child made or killed by M hands it on only when the commands that
    // made it (its gadgets, NEXTG) are done, and whichever child is active
    // by then takes it.
    void FocusActiveChildLater();
    void FocusActiveChild();
    MElementRef ModalSelf() override { return Self(); }
    MAttrTbl& ModalTable() override { return Table(); }

    ui::Hwnd client_ = ui::kNoWindow;
    std::unique_ptr<ui::MdiAreaPeer> area_;
    ui::WindowProc area_proc_;  // the area's own procedure, under ours
    bool ending_ = false;       // the frame's end has begun: its element is no longer a frame
    int placement_ = 0;  // 0 normal, 1 minimised, 2 maximised
    int opened_ = 0;     // children opened so far, for the next one's place
    ui::Size last_client_{-1, -1};
    MElementRef window_menu_;            // the ZWINMENU menu holding the list
    std::vector<MElementRef> listed_;  // the children listed, by command
    std::vector<MElementRef> opened_order_;  // the children, oldest first
    bool list_separator_ = false;      // the list put a separator before it
};

class MpMDIChild : public MpWindow {
  public:
    explicit MpMDIChild(MEntity& entity);
    ~MpMDIChild() override;

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    MEventList* Events() override;
    void Notify(MNotification& n) override;
    ui::Size ReferenceSize() override { return GetSize(); }
    // POS is the corner of the child's frame in the client area; the
    // window inside the frame is where gadgets go.
    ui::Point GetPos() override;
    void SetPos(ui::Point at) override;
    // How far the frame reaches past the window on each side.
    ui::Rect FrameMargins();

    MpMDI* FramePresentation();
    // 0 normal, 1 minimised, 2 maximised.
    int Placement() const { return placement_; }
    // Minimises, maximises or restores the child; `user` fires MIN, MAX
    // or RESTORE and reports the state in MIN and ZMAX.
    void Place(int placement, bool user);
    // Places a normal child (an arrangement) with its frame in `rect`; a
    // minimised or maximised one is restored first, quietly.
    void MoveNormal(ui::Rect rect);
    // The client area changed size: a maximised child fills it again.
    void FollowClient();
    // Ctrl+F4, or the close command: CLOSE when the child has one, else
    // nothing (a child is closed by its program).
    void OnClose();
    // The child became the active one by itself (not by a click on one of
    // its gadgets): the focus goes to the gadget ZNEXTG names (the child
    // itself for the empty text), else, the first time, to the one NEXTG
    // names, else back to the gadget that had it when the child was left;
    // a gadget that cannot take it hands it along its tab chain.  False
    // when nothing could take it.
    bool FocusOnActivation();
    // The child has not had its first activation's focus yet (NEXTG's).
    bool FirstActivationDue() const { return first_activation_; }
    // Whether the focus is on the child or inside it.
    bool HasFocus();
    // The child is left: the gadget of it that has the focus is the one to
    // come back to.
    void RememberFocus();
    // A gadget of the child takes the focus (a click on it): an inactive
    // child becomes the active one first, and the focus stays with the
    // gadget.
    void FocusComing() override;
    // A press beside the child's gadgets (its window or their pane) leaves
    // the keyboard on the gadget of the child that has it; where the
    // keyboard was elsewhere (another child had it), the child hands it
    // on as at its activation.
    bool PressKeepsKeyboard(ui::Hwnd wnd) override;
    void PressTookKeyboard(ui::Hwnd wnd) override;
    // The child's help shows in its frame's status bar.
    void ShowStatusMessage() override {
        if (MpMDI* frame = FramePresentation()) frame->ShowStatusMessage();
    }
    // Ctrl+Tab, Ctrl+F6 and Ctrl+F4 in a gadget are the frame's.
    bool WindowKey(std::uint32_t vk) override;
    bool FireWindowEvent(int id);
    // The sub-window's close button shows while the child has a CLOSE
    // event.
    void ShowCloseButton();

    // With SCROLL the gadgets stand in the pane (made with the first);
    // without, in the window.
    ui::Hwnd GadgetHost() override;
    // The child's face: COLOR, else the client area's own colour.
    ui::Colour FaceColour() override;
    // Takes the extent of the gadgets again (their right and bottom
    // edges); the scroll bars follow it.
    void GadgetsChanged() override;
    // The point of the gadget area shown at the window's top-left corner,
    // the extent the bars scroll over, and a bar (null: none made yet).
    ui::Point ScrollPos() const { return scroll_; }
    ui::Size ScrollExtent() const { return extent_; }
    ui::ScrollBarPeer* ScrollBar(bool vertical) const { return bars_[vertical ? 1 : 0].get(); }

  private:
    bool CreateWnd();
    ui::LResult Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    void Paint(ui::Hwnd hwnd);
    void SetCaption();
    void OnGeometry();
    // SCROLL: the pane, the bars shown where the extent passes the window
    // (a bar takes room from the other direction), the position held to
    // what can be scrolled.
    bool MakeScrollPane();
    void PlaceScrollPane();
    ui::LResult PaneProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    void ScrollTo(ui::Point at);
    // A scroll request (SB_ code) for one direction: true when it counts
    // (the window scrolls in that direction).
    bool OnScroll(bool vertical, std::uint32_t code);
    // The scroll keys: PageUp, PageDown, Up and Down scroll vertically,
    // Left and Right horizontally (with Ctrl by pages), Home and End to the
    // left and right ends (with Ctrl to the top and bottom).
    bool ScrollKey(std::uint32_t vk);
    // A pointer message's point in the window made a point of the gadget
    // area.
    ui::LParam Unscrolled(ui::LParam l) const;

    int placement_ = 0;
    MElementRef frame_;  // the frame it was made in
    MElementRef focus_gadget_;  // the gadget that had the focus when it was left
    bool first_activation_ = true;
    ui::Rect normal_;  // where a minimised or maximised child restores to
    ui::Hwnd pane_ = ui::kNoWindow;  // SCROLL: the window the gadgets stand in
    std::unique_ptr<ui::ScrollBarPeer> bars_[2];  // horizontal, vertical
    ui::Size extent_{0, 0};
    ui::Point scroll_{0, 0};
    ui::Size view_{0, 0};  // the part of the window the bars leave
    // The DEFBUTTON and ZCANCELBUTTON push buttons (null: none).
};

// Registers the entity makers and presentations of both types.
void RegisterMdiPresentations();

}  // namespace zvk::mw

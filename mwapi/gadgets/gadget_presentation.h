// The gadget presentation bases: MpGadget owns what every gadget shows
// (its control window, the build frame of build mode, its font and
// background brush), MpTitledGadget adds a title window placed beside or
// above the control by TPOS, and MpUntitledGadget shows TITLE as the
// control's own text.  A gadget type derives its presentation from one of
// them and supplies its control window (CreateWnd) and what it paints.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mwapi/model/gadget.h"
#include "mwapi/values/brush_cache.h"
#include "mwapi/windows/build_tracker.h"
#include "mwapi/windows/presentation.h"

namespace zvk::mw {

class MpGadget : public MpWindow, public MGadgetView {
  public:
    explicit MpGadget(MEntity& entity);
    ~MpGadget() override;

    MeGadget& Gadget() { return static_cast<MeGadget&>(Entity()); }
    // The presentation of the window that holds the gadget (null once the
    // window is gone).
    MpWindow* WindowPresentation() { return mw::WindowPresentation(Table().parent); }
    ui::Hwnd BuildFrame() const { return frame_; }
    // The toolbar the gadget stands on (null when none).
    MElementRef Site() const { return site_; }
    bool IsUnderBuildMode() { return Gadget().UnderBuildMode(); }
    // The next control identifier of the process (the first is 101).
    static std::uint32_t NextControlId();
    // The window's tool tip over the gadget's control: ZTOOLTIP while the
    // gadget has it, on a tool bar or in the view, else none.
    virtual void ShowToolTip();
    // What a tool tip shows of an M text: its first 79 characters.
    static std::string ToolTipShown(const std::string& text);

    // ---- MPresentation and MpWindow ---------------------------------------
    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    std::uint32_t GetTitleWnd() const override { return title_; }
    // The title window and the build frame go right behind `window` too.
    void OnPlacedBehind(std::uint32_t window) override;
    MEventList* Events() override { return Gadget().CurrentEvents(); }
    // Under build mode the gadget's pointer events tell where the pointer
    // is in its window, where the gadget is being placed.
    ui::Point PointerOrigin() override { return IsUnderBuildMode() ? GetPos() : ui::Point{}; }
    ui::Point GetPos() override;
    void SetPos(ui::Point at) override;
    void SetSize(ui::Size size) override;
    bool SetVisible(bool show) override;
    bool SetEnabled(bool enable) override;
    bool SetFocus() override;

    // ---- MGadgetView ------------------------------------------------------
    void MoveInUnits(const UnitValue& pos) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    void DeviceSize(int* width, int* height) override;
    bool RedrawIfDirtyGadget(bool first) override;
    bool TakeMoved() override;
    void OnFocusLost(std::uint32_t next) override { (void)next; }
    bool QueueFocusLeave(const MESpec& spec, MElementRef next, int context) override;
    void ShowBuildFrame(bool selected, bool primary) override;
    void SetSelectionState(bool selected, bool primary, std::uint32_t key) override;
    MGadgetRect RectWithTitle() override;
    void RefreshBrushes() override;
    void AddToMoveList(std::vector<std::uint32_t>& list) override;
    void SizeByKey(unsigned key, bool ctrl, bool shift, int grid_x, int grid_y) override;
    void MoveInBuildMode(int dx, int dy) override;
    void OnMnemonic(unsigned character) override { (void)character; }

    // ---- what the gadget types use ----------------------------------------
    // The colour of FCOLOR and of BCOLOR (the background brush's).
    ui::Colour TextColour();
    ui::Colour BackgroundColour();
    // The colour of what the gadget stands on (its window's face, or a
    // toolbar's): what shows behind a title or a set of buttons unless M
    // gives them a colour, so the window has one background.
    ui::Colour StandingColour();
    // Whether M gave the attribute `id` a colour of its own.
    bool OwnColour(int id);
    // The edit-selection range of a text of `length` characters: start
    // clamped to the text, the length kept inside it; the anchor is
    // start + length and the caret start.
    static void ClampSelRange(int length, int start, int count, int* anchor, int* caret);
    // INSELECT taken when it changed: the selection it asks for in a field
    // of `length` characters, from <= to (absent or unreadable: the empty
    // selection at the start).  False when it did not change.
    bool TakeInselect(int length, int* from, int* to);
    // Whether a key typed in the control moves along the tab chain: Tab
    // forward, Shift+Tab back.  True when the focus moved.
    bool TabToNext(bool forward);
    // A key that went down in the gadget's control, before it is an event:
    // the window's own keys (an MDI child's Ctrl+Tab, Ctrl+F6 and Ctrl+F4),
    // Tab and Shift+Tab along the tab chain, Enter and Esc pressing the
    // window's default and cancel buttons.  True when taken.
    bool TakeGadgetKey(std::uint32_t vk);
    // An arrow key typed into the gadget while its window is in build
    // mode: the keyboard move of the selection (with Alt the primary
    // gadget's size), as in the window's view.  True when taken.
    bool TakeBuildKey(std::uint32_t vk, bool alt);
    // The build-mode events, from the window's ZBEVENT list while the
    // gadget is under build mode.
    void FireSelectEvent(bool selected, bool primary, std::uint32_t key_word);
    void FireResizeEvent();
    void FireMoveEvent(ui::Point before);

    // The width of a spin button beside a field (a number's or a date's
    // arrows): the desktop's scroll bars' width less 2, made odd so that
    // an arrow's tip falls on a pixel column, and at least 11.
    static int SpinButtonWidth(int scroll_bar_width);

  protected:
    enum : std::uint8_t { kPlaceTitle = 2, kMovedFlag = 4 };
    // SpinButtonWidth on this desktop.
    int SpinWidth() const;
    // Creates the control window (CreateControl); false when it cannot.
    virtual bool CreateWnd() = 0;
    // Makes the control: a child of the window (or of the toolbar it
    // stands on) with the next control identifier.
    bool CreateControl(std::uint32_t style, const std::string& text);
    // The window a control of the gadget stands in: the window's, or the
    // toolbar's it stands on (none when neither has one).
    ui::Hwnd ControlParent();
    // Takes a control peer's window (platform/ui/peers.h) as the gadget's
    // control: its messages pass through the gadget first (Tab, mnemonics,
    // focus, keys, Enter and Esc for the window's buttons), then on to the
    // peer, which paints and acts as the back end's control.
    void AdoptPeerWindow(ui::Hwnd hwnd);
    // Alt with a character (WM_SYSCHAR): the focus to the gadget whose
    // mnemonic it is, and that gadget's action; false when none has it.
    bool OnSysChar(unsigned character);
    // The handling after the gadget's: the peer's, or the default one for
    // a control the gadget paints itself.
    ui::LResult PassOn(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    // A back end's control inside the gadget's own window (a radio set's
    // buttons, a date's fields and arrows): the gadget's procedure sees its
    // messages first and passes them on to the control's own.
    template <class Peer>
    struct ChildControl {
        std::unique_ptr<Peer> peer;
        ui::WindowProc proc;  // the control's own
    };
    // The child's messages go to `first`, its window counts as the
    // gadget's.
    template <class Peer>
    void TakeChild(ChildControl<Peer>& child, ui::WindowProc first) {
        child.proc = Ui().set_window_proc(child.peer->hwnd(), std::move(first));
        MapWindow(child.peer->hwnd(), Self());
    }
    // The child let go: its messages back to its own procedure, then the
    // control gone.
    template <class Peer>
    void DropChild(ChildControl<Peer>& child) {
        if (child.peer && child.peer->hwnd() != ui::kNoWindow) {
            UnmapWindow(child.peer->hwnd());
            Ui().set_window_proc(child.peer->hwnd(), child.proc);
        }
        child.peer.reset();
    }
    // The control's messages a type handles itself first; true when taken.
    virtual bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
        (void)message;
        (void)w;
        (void)l;
        (void)result;
        return false;
    }
    // The pointer's buttons on a control that takes the focus: a press
    // asks for the focus first (held and replayed while another element's
    // leave callback runs), a release waits likewise, and what passes goes
    // on to the control.  True for the button messages (taken).
    bool PointerAfterFocus(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result);
    // Paints the control's client area (the base fills the background).
    virtual void Paint(ui::Canvas& canvas, ui::Rect client);
    virtual bool CreateBuildFrame();
    // The brush role of a default BCOLOR (window, or button face).
    ColorRole brush_role_ = ColorRole::background;
    CachedBrush* brush_ = nullptr;

    // The gadget's handling of its control's messages (OnControlMessage,
    // paint, Tab, Enter and Esc, mnemonics, the input events), then
    // PassOn; a type whose control holds windows of its own hands their
    // keys here too.
    ui::LResult ControlProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    // ControlProc without OnControlMessage: what every gadget does with a
    // message.  A type whose OnControlMessage hands the control's keys on
    // to a window inside it calls this for the keys that window gives
    // back (Tab, Enter, Esc), which would otherwise go round.
    ui::LResult GadgetProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);

    // Places the build frame around the control window again.
    void PlaceBuildFrame();

  private:
    ui::LResult FrameProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    // Build mode sized the gadget to `r` (the view's client coordinates):
    // ZGMOVE when its corner moved, then ZGRESIZE.
    void ApplyBuildRect(ui::Rect r);
    // The pointer on the build frame: the gadget's own pointer events; a
    // button down on a sizing handle of the primary gadget starts a size
    // drag, moves track it, the same button's up applies it; a button down
    // on the body selects (OnFrameSelect) and may start moving the
    // selected group; the ring of a frame that is not selected passes the
    // pointer on to the view.  True when the message was taken.
    bool OnFrameMouse(std::uint32_t message, ui::WParam w, ui::LParam l);
    // A click on the body: without Ctrl the gadget becomes the primary
    // selection (the others deselected unless it was selected already);
    // Ctrl adds it to the selection or takes it out (the primary mark
    // going to the first other selected gadget in the view's window order).
    void OnFrameSelect(std::uint32_t key);
    // WM_SETCURSOR on the frame: the sizing shape over a handle of the
    // primary gadget, the move shape over the body of a movable selected
    // one, "no" over a gadget target mode leaves out.
    bool OnFrameCursor();
    // Whether the window's build mode is target mode and whether it leaves
    // this gadget out (not a TARGET).
    bool TargetMode();
    bool LeftOutByTargetMode();
    void EndSizeDrag(bool apply);
    // Draws the frame: the selection border, the handles of the primary
    // gadget, hollow ones where it does not size.
    void PaintFrame(ui::Canvas& canvas);
    // Puts the frame in the z-order: the primary one over every other
    // window of the view, another one right above its gadget.
    void PlaceFrameInZOrder();
    // The size drag a handle started (build_frame.cpp).
    class SizeDrag;
    std::unique_ptr<BuildDrag> size_drag_;
    std::uint32_t select_key_ = 0xFFFF;  // the key code of a selection by the user
    void TakeBrush();

    MElementRef site_;
    ui::WindowProc peer_proc_;
    ui::Hwnd frame_ = ui::kNoWindow;
    bool frame_selected_ = false;
    bool frame_primary_ = false;

  protected:
    ui::Hwnd title_ = ui::kNoWindow;
};

class MpUntitledGadget : public MpGadget {
  public:
    using MpGadget::MpGadget;
    bool Realize(bool create) override;
};

class MpTitledGadget : public MpGadget {
  public:
    explicit MpTitledGadget(MEntity& entity);
    ~MpTitledGadget() override;
    bool Realize(bool create) override;
    bool RedrawIfDirtyGadget(bool first) override;
    bool SetEnabled(bool enable) override;
    void RefreshBrushes() override;
    const ui::FontSpec& TitleFont() const { return title_font_; }
    ui::Colour TitleTextColour();
    ui::Colour TitleBackgroundColour();
    // The title's text as shown: mnemonic marks taken out ("&&" shows "&").
    static std::string ShownTitle(std::string_view title);
    // Where the mnemonic's letter stands in the shown title (npos: none).
    static std::size_t MnemonicAt(std::string_view title);
    // TITLE as the characters M's ANSI text stands for: what the title
    // window, the control's caption and the measures take; shown, without
    // its mnemonic marks.
    static std::string TitleText(const MAttrTbl& t);
    static std::string ShownTitle(const MAttrTbl& t) { return ShownTitle(TitleText(t)); }

  private:
    void PlaceTitle();
    ui::LResult TitleProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    ui::FontSpec title_font_;
    CachedBrush* title_brush_ = nullptr;
};

// The brushes of every gadget, one per screen colour.
BrushCache& GadgetBrushes();
// The gadget presentation of an element (null when it has none).
MpGadget* GadgetPresentation(MElementRef ref);

}  // namespace zvk::mw

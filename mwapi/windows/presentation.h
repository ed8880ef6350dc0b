// The presentation bases: MpSized (an element with a font and the units
// it converts with) and MpWindow (one that owns a window of the window
// layer and turns its input into MWAPI events).  Concrete presentations
// derive from MpWindow; the model reaches them only through MPresentation.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/entity.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/graphic_cache.h"
#include "platform/ui/draw.h"
#include "platform/ui/ui.h"

namespace zvk::ui {
class ToolTipPeer;
}

namespace zvk::mw {

class MEventList;
class ControlContainer;
class MQEventWindow;

// What a control's request to its window (WM_HSCROLL, WM_VSCROLL) becomes
// as the window hands it back to the control: the message plus this.
inline constexpr std::uint32_t kReflected = 0x2000;

class MpSized : public MPresentation {
  public:
    explicit MpSized(MEntity& entity);

    MEntity& Entity() { return entity_; }
    MAttrTbl& Table() { return entity_.Table(); }
    MElementRef Self() { return entity_.Self(); }
    // The window layer this presentation shows on.
    ui::Ui& Ui() const { return ui_; }
    // The window layer of the running model.
    static ui::Ui& CurrentUi();

    // The element's font as the window layer draws it, taken from FFACE,
    // FSTYLE and FSIZE by TakeFont.
    const ui::FontSpec& Font() const { return font_; }
    // The font three attributes of a table give (FFACE, FSTYLE, FSIZE or
    // a title's TFFACE, TFSTYLE, TFSIZE); absent ones take the defaults.
    static ui::FontSpec FontFrom(const MAttrTbl& t, int face_id, int style_id, int size_id);
    ui::FontMetrics FontMetrics() const;
    // The width and height of a text in the element's font.
    ui::Size MeasureText(std::string_view text) const;
    // The element's UNITS, and what converting in them needs; the
    // reference gives REL its size (null: the screen).
    Units ElementUnits();
    UnitMetrics Metrics(MpSized* reference);
    // The size REL units divide; the screen's for the display.
    virtual ui::Size ReferenceSize();

  protected:
    void TakeFont();
    MEntity& entity_;
    ui::Ui& ui_;
    ui::FontSpec font_;
};

class MpWindow : public MpSized {
  public:
    explicit MpWindow(MEntity& entity);
    ~MpWindow() override;

    ui::Hwnd Hwnd() const { return hwnd_; }
    ui::Hwnd FocusHwnd() const { return focus_hwnd_; }
    // The icon (ICON) and pointer (PTYPE) images the window shows, held
    // in the graphic cache while it shows them.
    GraphicHold& IconImage() { return icon_image_; }
    GraphicHold& PointerImage() { return pointer_image_; }
    // The window that shows the element, for the host functions.
    std::uint32_t GetWnd() const override { return hwnd_; }
    // The window its gadgets are made in (a window with bars has a view of
    // its own, see ViewOf; one that scrolls them a pane the scroll bars
    // move).
    virtual ui::Hwnd GadgetHost() { return hwnd_; }
    // The colour of the face its gadgets stand on: titles, labels and the
    // like show it behind them unless M gives them a colour.
    virtual ui::Colour FaceColour();

    // The top-left corner in the parent's client coordinates (the screen
    // for a top-level window), and the client size.
    virtual ui::Point GetPos();
    virtual void SetPos(ui::Point at);
    virtual ui::Size GetSize();
    virtual void SetSize(ui::Size size);
    // True when the visibility or enabled state changed.
    virtual bool SetVisible(bool show);
    virtual bool SetEnabled(bool enable);
    // Repaints the whole window when a change asked for it.
    virtual bool RedrawIfDirty();
    virtual bool SetFocus();
    bool CanTakeFocus();
    void MarkDirty() { flags_ |= kRepaint; }
    // The tool tips over the window's gadgets, made when the first gadget
    // asks (null when the back end makes none); Existing: null before.
    ui::ToolTipPeer* ToolTips();
    ui::ToolTipPeer* ExistingToolTips() const { return tool_tips_.get(); }

    // ---- input events ---------------------------------------------------
    // The list events are looked up in (a window's active list).
    virtual MEventList* Events() = 0;
    // WM_SETFOCUS (quiet false) and RequestFocus (quiet true): 0 when the
    // element losing the focus queued an UNFOCUS, which the change waits
    // for (no window has the focus meanwhile), else 1.
    int HandleFocusChange(ui::Hwnd old, bool quiet);
    // One of the window's gadgets takes the focus while another window had
    // it (a click on the gadget): the window may first become the one in
    // front among its siblings (an MDI child the active one).
    virtual void FocusComing() {}
    // The message pane of the status bar that shows this window's help
    // (its own, an MDI child's frame's) takes the ZMESSAGE of the element
    // the user is on; a window without such a bar does nothing.
    virtual void ShowStatusMessage() {}
    // The ZMESSAGE of the first element of the chain that has one ("" when
    // none has), the display last.
    static std::string FirstZMessage(std::vector<MElementRef> chain);
    // A key that went down in one of the window's gadgets, offered to the
    // window first: true when the window took it.
    virtual bool WindowKey(std::uint32_t vk) {
        (void)vk;
        return false;
    }
    // WM_CHAR: 1 when a CHAR event was queued (the character is eaten).
    int FireChar(std::uint32_t ch);
    // WM_KEYDOWN and WM_KEYUP with the high word of their lParam.
    void FireKey(std::uint32_t vk, std::uint32_t key_flags);
    // The element's HELP event, naming `element` (the element the help
    // request was about): true when it was queued.
    bool FireHelp(MElementRef element);
    // Button code 1 left, 2 right, 16 middle; position in client pixels;
    // `key_flags` the message's (its MK_ bits the buttons held as it came,
    // which count beside the window layer's key state: a message sent
    // rather than taken from the queue leaves that state as it was).
    void FirePointerButton(unsigned button, std::uint32_t key_flags, int x, int y, bool up, ui::Hwnd wnd);
    int FirePointerMove(std::uint32_t key_flags, int x, int y);
    // `button` the event's button (1 left, 2 right, 16 middle, 0 none);
    // `held` the buttons the message says are down (PSTATE with the key
    // state's).
    void FirePointer(int event_id, unsigned button, int x, int y, std::uint32_t held = 0);
    // Where PPOS counts from, in the element's own pixels: its corner; a
    // gadget under build mode gives PPOS in its window's coordinates.
    virtual ui::Point PointerOrigin() { return {}; }
    // What a pointer event of the element names besides the pointer (a
    // table's row and column under it), added as it is queued.
    virtual void AddPointerAttrs(int event_id, int x, int y, MQEventWindow& event) {
        (void)event_id;
        (void)x;
        (void)y;
        (void)event;
    }

    // The focus before the click: a button pressed while another element
    // must first run its UNFOCUS callback is held, then replayed.
    int RequestFocus(ui::Hwnd wnd, int kind, std::uint64_t wparam, int x, int y);
    // A press on the element's own window `wnd`: true when it leaves the
    // keyboard where it is instead of asking for it (a window whose gadget
    // has it: a press beside the gadgets moves no keyboard).
    virtual bool PressKeepsKeyboard(ui::Hwnd wnd) {
        (void)wnd;
        return false;
    }
    // A press gave the element's own window `wnd` the keyboard, which it
    // did not have: the window may hand it on before the press fires its
    // events (to the gadget its activation gives it).
    virtual void PressTookKeyboard(ui::Hwnd wnd) { (void)wnd; }
    int DeferAction(ui::Hwnd wnd, int kind, std::uint64_t wparam, int x, int y);
    bool IsFocusPending() const { return held_kind_ != 0; }
    void ReplayButtonDown();
    void ReplayButtonUp();
    // The focus change that held a press came to its end (replayed or
    // dropped); a control that held a click of its own replays it when the
    // focus is now its own.
    virtual void ClearPendingPointer();
    // A control's notification to its window (WM_COMMAND with the
    // control's window in lParam), handed to the presentation whose window
    // the control is: true when taken.
    virtual bool OnControlNotify(std::uint32_t code) {
        (void)code;
        return false;
    }
    // Enter presses the default button unless the focus is on another
    // push button; Esc presses the cancel button.  The focus stays where
    // it is (PressInPlace).  True when the key was taken.
    bool PressDialogButton(std::uint32_t vk);
    // The control container of the window's view (control_container.h),
    // when a gadget made one; the window holds one reference.
    ControlContainer* Controls() const { return controls_; }
    void AdoptControls(ControlContainer* container) { controls_ = container; }

  protected:
    enum : std::uint8_t { kRepaint = 1 };
    // Enters the window in the element map (and forgets it in the
    // destructor).
    void Adopt(ui::Hwnd hwnd);
    // Handles the input messages of the element's window; true when the
    // message was taken and *result holds its answer.
    bool HandleInput(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result);
    // The pointer's messages of HandleInput: -1 for another message, 0
    // when a press or release waits for a focus change (held, replayed
    // later), 1 when its events were fired.
    int PointerInput(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    // The event class of a firing: ZBUILD for a build-mode list.
    int EventClass();
    // MIN and ZMAX of a top-level window, applied from its attribute
    // table without taking the activation from the window that has it;
    // ZMAX set while minimised waits for the restore.
    void ApplyPlacement(bool zmax_changed);

    ui::Hwnd hwnd_ = ui::kNoWindow;
    ui::Hwnd focus_hwnd_ = ui::kNoWindow;
    std::uint8_t flags_ = kRepaint;
    // The window's DEFBUTTON and ZCANCELBUTTON gadgets.
    MElementRef default_button_;
    MElementRef cancel_button_;

  private:
    GraphicHold icon_image_;
    GraphicHold pointer_image_;
    int held_kind_ = 0;
    int released_kind_ = 0;
    std::uint64_t held_wparam_ = 0;
    int held_x_ = 0, held_y_ = 0;
    ui::Hwnd held_wnd_ = ui::kNoWindow;
    bool up_recorded_ = false;
    std::uint64_t up_wparam_ = 0;
    int up_x_ = 0, up_y_ = 0;
    ui::Hwnd up_wnd_ = ui::kNoWindow;
    std::unique_ptr<ui::ToolTipPeer> tool_tips_;
    ControlContainer* controls_ = nullptr;
};

// The presentation of an element, when it has a window presentation.
MpWindow* WindowPresentation(MElementRef ref);
// A window's default button changed from one push button to another
// (either may be none): each shows it.
void ShowDefaultButton(MElementRef was, MElementRef now);
// A top-level window that M made visible takes the activation when the
// program next waits (a READ, an ESTART, a HANG), as a desktop program's
// new window does: of several shown before the wait, the last.  M code
// that sets the focus itself meanwhile (the display's FOCUS), or a window
// activated meanwhile, keeps the activation where it is.
void ActivateWhenWaiting(ui::Ui& ui, ui::Hwnd top);
void KeepActivation();
// A window layer going away takes its pending activation with it.
void ForgetActivationOn(const ui::Ui& ui);
// The program waits: the window shown last is activated, when it still
// shows, is enabled and is not minimised.
void ActivateShownWindow();
// The window that the next wait activates (none: kNoWindow).
ui::Hwnd WindowToActivate();
// The element a window stands for: the first one up from it that shows
// an element (invalid: none).
MElementRef ElementAbout(ui::Ui& ui, ui::Hwnd item);
// A help request (F1) about a window: HELP of the first element up from
// it, a gadget's, else its window's naming the gadget.  Plain windows, MDI
// frames and MDI children alike.
void FireHelpAbout(ui::Ui& ui, ui::Hwnd item);
// A truth value a window reports of itself (the user minimised it), unless
// M code changed it since: that change is still to be applied.
void ReportTruth(MAttrTbl& t, int id, bool value);

// The sides (UnitValue::kFirst for the width, kSecond for the height)
// that a window's SIZE or SIZEWIN gives.
int SidesSizeGives(MAttrTbl& t);

// A window's first apply makes its gadgets before the window shows
// (false in *ok when one failed).  A side of the client area that neither
// SIZE nor SIZEWIN gave takes the right or bottom edge of the union of the
// gadgets' rectangles, at least 1 pixel (also without gadgets); `client`
// is the client size SIZE and SIZEWIN left, the answer the one to take.
ui::Size RealizeGadgetsToFit(MpWindow& window, ui::Size client, bool* ok);

}  // namespace zvk::mw

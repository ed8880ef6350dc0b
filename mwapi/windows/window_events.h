// The events that window input makes: a queued event with the ^$EVENT
// attributes its input gave (PPOS, PBUTTON, PSTATE, KEY, PRIORFOCUS,
// NEXTFOCUS), and the application's focus pair that FOCUS and UNFOCUS
// are reckoned against.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/model/element.h"
#include "mwapi/model/queued_event.h"

namespace zvk::mw {

class MESpec;

class MQEventWindow : public MQEvent {
  public:
    MQEventWindow(int type, int class_kind, std::string callback, MElementRef element);
    ~MQEventWindow() override;
    void SetAttr(int id, std::string text) { attrs_[id] = std::move(text); }
    bool IsSameAs(const MQEvent& queued) const override;
    int HasAttr(int id) const override;
    void GetAttr(int id, std::string& out) const override;
    // UNFOCUS: the focus moves on when the callback let it (OK kept),
    // and a held click then reaches the element that gets it.
    void OnDelivered() override;
    bool HoldsFocusChange() const override;
    MElementRef next_focus;
    // A CHANGE whose gadget keeps the focus while Enter or Esc presses the
    // button next_focus (PressInPlace): no focus change waits for it, and
    // the button is pressed after the callback unless it refused.
    bool press_in_place = false;

  private:
    std::map<int, std::string> attrs_;
};

// The SELECT of a scroll bar or a number gadget: no CHOICE.  A scroll
// bar's asks to be delivered at once (when nothing waits and no callback
// runs) and takes the place of one of its own still queued, so a run of
// scrolling makes one callback with the last value.
class MQEventScrollSelect : public MQEventWindow {
  public:
    MQEventScrollSelect(int type, int class_kind, std::string callback, MElementRef element);
    bool DeliverNow() override { return synchronous != 0; }
    bool IsSameAs(const MQEvent& queued) const override;
};
// Queues the SELECT of a specification as above: false when nothing was
// queued.
bool FireScrollSelect(const MESpec& spec, int class_kind, MElementRef element);

// Queues an event: false when the queue took nothing.
bool QueueEvent(std::unique_ptr<MQEventWindow> event);
// A new event of a specification for an element.
std::unique_ptr<MQEventWindow> NewWindowEvent(const MESpec& spec, int class_kind, MElementRef element);

// The pointer buttons held now (1 left, 2 right, 16 middle), the state
// PSTATE writes.
unsigned PointerButtonsDown();

// The window (and gadget) that ^$DISPLAY reports as FOCUS.
struct MFocusPair {
    MElementRef window;
    MElementRef gadget;
    // An UNFOCUS of the window is queued: the focus change waits for it.
    bool unfocus_pending = false;
    // Its callback let the change happen: the next focus change does not
    // ask again.
    bool unfocus_ran = false;
    // That queued UNFOCUS or CHANGE (null when none waits): the element it
    // moves the focus to is the one the user asked for last.
    MQEventWindow* leave_event = nullptr;
    // A window the focus came to while M code ran (no events then) because
    // the window that had it went, as when a modal dialog is killed: its
    // FOCUS and its gadget's fire at ESTART's next wait.
    MElementRef focus_owed;
    // A mnemonic whose focus change waits for that callback: the gadget's
    // action follows once the focus comes to it.
    MElementRef mnemonic_target;
    unsigned mnemonic_character = 0;
    // A gadget the keyboard gives the focus to, waiting for that callback.
    MElementRef keyboard_target;
};
MFocusPair& FocusPair();
// At ESTART's wait: the FOCUS events owed to the window that has the focus
// (MFocusPair::focus_owed), queued when it has it still.
void FireOwedFocus();
// The keyboard came to a window that no window presentation shows (a
// terminal window, window #1): the focus pair moves to it after the
// UNFOCUS of the window it leaves, as it does for any other window.  The
// keyboard stays in the window while that callback is waited for (the
// callback's end gives it to the window's frame again, or back to the
// window left when it refused); 0 when it was moved on at once.
int NoteWindowFocus(MElementRef window);

// Alt with a character in a window, from one of its gadgets or from its
// view: the focus to the gadget whose title's mnemonic it is, then that
// gadget's action as a click on it does (a check box toggles, a button
// clicks), after the events of the gadget the focus leaves; false when no
// gadget answers.
bool MnemonicToGadget(MElementRef window, unsigned character);
// Enter or Esc presses a window's default or cancel button: the focus
// stays where it is (the desktop's way), but a changed value of the gadget
// that has it is taken first and fires its CHANGE naming the button, whose
// callback may refuse (OK killed, or the focus moved elsewhere) and so keep
// the button from being pressed.  Unless the button is a CANCEL gadget,
// which takes what was typed as it stands.  False when the button is not
// shown.
bool PressInPlace(MElementRef button);
// The focus to the gadget, then its action as a click on it does, with the
// character of the key that asked for it (0: none); while the callback of
// the element the focus leaves runs, the action waits for the focus and
// is dropped when the callback keeps it.  False when the gadget is not
// shown.
bool ActAfterFocus(MElementRef target, unsigned character);
// Tab or Shift+Tab gave the focus to a gadget: once it is there (now, or
// after the callback of the element it leaves) the gadget hears that the
// keyboard brought it (MGadgetView::OnKeyboardFocus).
void KeyboardFocusTo(MElementRef gadget);
// Tab (forward) or Shift+Tab from a window's view: the focus to its first
// (last) gadget in name order that takes it; false when none does.
bool TabIntoGadgets(MElementRef window, bool forward);

}  // namespace zvk::mw

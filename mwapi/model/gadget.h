// The gadget entity bases: what every gadget of a window shares on the
// model side (its attributes and their defaults taken from the window,
// the apply after each command that makes its presentation the first
// time, the NEXTG tab chain, the CHANGE or UNFOCUS of a focus leave,
// keyboard mnemonics, the default-button hooks, the reactions to what its
// window broadcasts, and the marks of build mode).  Each gadget type
// derives its entity from MeTitledGadget or MeUntitledGadget and its
// presentation from the gadget presentation bases above the windows.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/entity.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/notification.h"

namespace zvk::mw {

struct UnitValue;
class MESpec;

// A rectangle in a window's client coordinates (right and bottom
// exclusive); an empty one has right <= left or bottom <= top.
struct MGadgetRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

// What the gadget entity asks of its presentation, beside MPresentation.
// The gadget presentation bases implement it.
class MGadgetView {
  public:
    virtual ~MGadgetView() = default;
    // Moves or sizes the gadget to a value in its UNITS (numbers not given
    // keep their present value).
    virtual void MoveInUnits(const UnitValue& pos) = 0;
    virtual void SizeInUnits(const UnitValue& size) = 0;
    // A killed SIZE: the gadget fits itself to its content.
    virtual void FitToContent() = 0;
    // The control's size in pixels.
    virtual void DeviceSize(int* width, int* height) = 0;
    // Repaints what changed; first is set at the first apply.
    virtual bool RedrawIfDirtyGadget(bool first) = 0;
    // Whether the gadget moved since the last question (the question
    // clears it).
    virtual bool TakeMoved() = 0;
    // The gadget is losing the focus to `next` (no window: 0).
    virtual void OnFocusLost(std::uint32_t next) = 0;
    // What the user typed is taken as leaving the gadget takes it (a
    // number clamped into its range), while the gadget keeps the focus.
    virtual void CommitInput() {}
    // Queues the event of a focus leave (CHANGE or UNFOCUS) naming the
    // element getting the focus; true when it was queued.  With the
    // context kChangeInPlace the focus stays: the CHANGE of a button
    // pressed by Enter or Esc, which the callback may refuse.
    virtual bool QueueFocusLeave(const MESpec& spec, MElementRef next, int context) = 0;
    // The build frame shows whether the gadget is selected and primary.
    virtual void ShowBuildFrame(bool selected, bool primary) = 0;
    // The user changed the gadget's selection: its marks change (only
    // under build mode) and ZGSELECT or ZGDESELECT fires with `key`, the
    // key code of the pointer button that did it (0xFFFF: no click did).
    virtual void SetSelectionState(bool selected, bool primary, std::uint32_t key) = 0;
    // The control's rectangle united with its title's, in the window's
    // client coordinates.
    virtual MGadgetRect RectWithTitle() = 0;
    // Takes the background (and title) brushes again.
    virtual void RefreshBrushes() = 0;
    // Adds the build frame, control and title windows to a move list.
    virtual void AddToMoveList(std::vector<std::uint32_t>& list) = 0;
    // Build mode's keyboard sizing: an arrow key moves the bottom-right
    // corner by the grid's step (grid_x, grid_y; 0: no grid), 1 with Ctrl,
    // five steps with Shift; a change fires ZGRESIZE.
    virtual void SizeByKey(unsigned key, bool ctrl, bool shift, int grid_x, int grid_y) = 0;
    // Build mode moved the selected group by (dx, dy): the frame, control
    // and title follow and ZGMOVE fires.
    virtual void MoveInBuildMode(int dx, int dy) = 0;
    // The gadget's action for its mnemonic (a check box toggles, a button
    // clicks).
    virtual void OnMnemonic(unsigned character) = 0;
    // The keyboard brought the focus here (Tab, Shift+Tab or a mnemonic,
    // not a click), or the window opened with it here: a one-line text
    // field selects its text.
    virtual void OnKeyboardFocus() {}
    // A push button shows whether it is its window's default button.
    virtual void ShowDefault(bool on) { (void)on; }
};

// The rows of a gadget type's rules: those of every gadget (and of every
// titled gadget when asked) followed by the type's own.  The type keeps
// the result for as long as its elements live (a static).
std::vector<MAttrRule> GadgetRules(bool titled, std::initializer_list<MAttrRule> own);
// The same for a type that admits only some of the common attributes:
// the base rows of `admitted` and the type's own rows.
std::vector<MAttrRule> GadgetRules(bool titled, std::initializer_list<int> admitted,
                                   std::initializer_list<MAttrRule> own);

// The context of a focus-leave event whose gadget keeps the focus.
inline constexpr int kChangeInPlace = 1;

class MeGadget : public MEntity {
  public:
    // rules: the type's rows (GadgetRules); events: its sorted event ids.
    MeGadget(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules, int type,
             const int* events, int event_count);
    ~MeGadget() override;

    bool ApplyChanges() override;
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    MEventList* EventListFor(int id) override;

    // What the window broadcasts (mwapi/model/notification.h): realize,
    // enclosure, mnemonic, brushes and build-mode moves; the other codes
    // are ignored.
    void Notify(MNotification& n) override;
    // The window's defaults for absent values.
    virtual void InheritFromParent(MEntity& parent);
    // The presentation of the type (its registered factory); null when
    // none can be made.
    virtual std::unique_ptr<MPresentation> CreatePresentation();
    // Fires CHANGE (the value changed and CHANGE can fire) or else UNFOCUS
    // as the focus goes to `next`; true when an event was queued.
    bool FireFocusLeave(MElementRef next, int context);
    // Enter or Esc presses `button` while this gadget keeps the focus:
    // what was typed is taken, and a changed value fires CHANGE naming the
    // button (no UNFOCUS: the focus does not leave); true when it was
    // queued, and the button waits for its callback.
    bool FireChangeInPlace(MElementRef button);
    // Whether the gadget answers a mnemonic character.
    virtual bool MatchesMnemonic(unsigned character);
    // The default-button hook beside the entity's CanBeDefault and
    // CanPressAsButton: a push button shows whether it is the default.
    virtual void SetDefault(bool on) { (void)on; }

    // Build-mode marks of the gadget collection and the window (the
    // selection of its G collection reads them through SelectionBits).
    int SelectionBits() const override { return build_bits_ & (kSelectedBit | kPrimaryBit); }
    void MarkSelected() override;
    void MarkPrimary() override;
    void ClearSelected() override;
    // The ZBLDMODE bits (words and marks).
    std::uint8_t BuildBits() const { return build_bits_; }
    void SetBuildBits(std::uint8_t bits) { build_bits_ = bits; }
    bool UnderBuildMode() const;

    // The tab chain: the gadget NEXTG names, and the one whose NEXTG
    // names this gadget.
    MElementRef NextRef() const { return next_; }
    MElementRef PriorRef() const { return prior_; }
    void SetPriorRef(MElementRef ref) { prior_ = ref; }

    // The list the presentation fires events from: the window's ZBEVENT
    // under build mode, else the gadget's own.
    MEventList* CurrentEvents() const { return current_events_; }
    MEventList& OwnEvents() { return event_; }
    // Held off while a focus-leave callback hands the focus on, so that
    // the leave is not asked for again.
    void HoldFocusLeave(bool hold) { sized_ = !hold; }
    // The size of the control in pixels after the first apply (-1 before).
    int Width() const { return width_; }
    int Height() const { return height_; }
    MGadgetView* View() { return view_; }
    bool Titled() const { return titled_; }

  protected:
    // A truth value the user changed on the screen (a box's VALUE,
    // CHANGED): present, and not applied again (the control shows it).
    void StoreFromUser(int id, bool on);
    bool titled_ = false;

  private:
    MEventList event_;
    MEventList* current_events_ = nullptr;
    MGadgetView* view_ = nullptr;
    bool sized_ = true;
    int width_ = -1, height_ = -1;
    MElementRef next_, prior_;
    std::uint8_t build_bits_ = 0;
};

class MeTitledGadget : public MeGadget {
  public:
    MeTitledGadget(MElementRef self, MElementRef parent, const std::vector<MAttrRule>& rules, int type,
                   const int* events, int event_count);
    void InheritFromParent(MEntity& parent) override;
};

class MeUntitledGadget : public MeGadget {
  public:
    using MeGadget::MeGadget;
};

// Whether an element is visible through its enclosing elements: its own
// VISIBLE and its windows'; a minimized window hides its child windows
// but not its own gadgets.
bool IsVisibleChain(MElementRef ref, bool first_step = true);

// The gadgets of a window in name order: a copy of its G collection
// (empty for anything but a window).
MElementList GadgetsOf(MElementRef window);
// The gadget of a window's G collection with a name; null when none.
MElementRef FindGadget(MElementRef window, std::string_view name);
// Hands a notification to every gadget of a window in name order.
void NotifyGadgets(MElementRef window, MNotification& n);
// The gadget of a window whose mnemonic is `character` (the last in name
// order when several answer); null when none.
MElementRef FindMnemonicGadget(MElementRef window, unsigned character);
// Whether a text (a title, a choice's text) marks `character` as its
// mnemonic: "&" before it, in either case ("&&" is an ampersand).
bool TextHasMnemonic(std::string_view text, unsigned character);

}  // namespace zvk::mw

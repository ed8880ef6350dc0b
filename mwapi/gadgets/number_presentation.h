// The number gadget on the window layer: the back end's spin field
// (platform/ui/peers.h) with its title beside or above it.  The field
// shows VALUE with the decimals SCROLLBY was written with; typing takes
// only digits, Backspace, "+", "-" and "." and stores the number typed
// (CHANGED 1) at once; Up and Down step by SCROLLBY (the key's repeat
// count at once), as the arrows do, held to SCROLLRANGE, Page Up and
// Page Down by ten steps and the wheel by a step a notch; an arrow held
// down repeats on the window layer's timers (after 500 ms, then every
// 100 ms).  A step that changes the value fires SELECT; leaving the field
// holds the typed number to the range (SELECT when that changed it) and
// shows it again, before the CHANGE or UNFOCUS of the leave.  Without
// CANCHANGE the field is read-only and the arrows are greyed.
#pragma once
#include <memory>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/number_gadget.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpZNum : public MpTitledGadget {
  public:
    explicit MpZNum(MEntity& entity);
    ~MpZNum() override;

    MeZNum& Number() { return static_cast<MeZNum&>(Entity()); }
    ui::SpinPeer* Peer() { return peer_.get(); }

    // The auto-repeat's timers (WM_TIMER of the field's window).
    static constexpr std::uintptr_t kFirstRepeat = 10;
    static constexpr std::uintptr_t kRepeat = 11;
    static constexpr std::uint32_t kFirstRepeatMs = 500;
    static constexpr std::uint32_t kRepeatMs = 100;
    // The steps of Page Up and Page Down.
    static constexpr int kPageSteps = 10;

    bool Realize(bool create) override;
    void FitToContent() override;
    void SizeInUnits(const UnitValue& size) override;
    bool QueryAttribute(int id, std::string& out) override;
    bool OnControlNotify(std::uint32_t code) override;
    // Leaving the field, or Enter pressing a button from it, holds the
    // typed number to the range.
    void OnFocusLost(std::uint32_t next) override;
    void CommitInput() override;
    // Reached by Tab, Shift+Tab or a mnemonic, or focused as its window
    // opens, the field selects its number, so that typing replaces it.
    void OnKeyboardFocus() override;

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    void Show(float v);
    float ReadText() const;
    void Step(bool up, int count);
    void Validate();
    void FireSelect();
    void OnArrow(std::uint32_t code, int which);
    // What the field adds around its text in character units: a
    // character, the arrows and the frame.
    ui::Size Room() const;
    bool InCharUnits();

    std::unique_ptr<ui::SpinPeer> peer_;
    bool repeat_up_ = false;
};

// The entity maker and presentation factory of ZNUM.
void RegisterZNum();

}  // namespace zvk::mw

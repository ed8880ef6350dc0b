// The check box gadget on the window layer: the back end's own check box
// (platform/ui/peers.h) with TITLE beside the box in the title font and
// the box checked by VALUE; a click (after the focus came to it) or the
// gadget's mnemonic toggles it when CANCHANGE is 1 and fires SELECT or
// DESELECT; a size in character units is the text's room without the box.
#pragma once
#include <memory>

#include "mwapi/gadgets/button_press.h"
#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/check_box.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpCheckBox : public MpUntitledGadget {
  public:
    explicit MpCheckBox(MEntity& entity);
    ~MpCheckBox() override;

    MeCheckBox& CheckBox() { return static_cast<MeCheckBox&>(Entity()); }
    ui::ButtonPeer* Peer() { return peer_.get(); }

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    // The mnemonic toggles the box as a click does.
    void OnMnemonic(unsigned character) override;
    bool OnControlNotify(std::uint32_t code) override;
    void ClearPendingPointer() override;

    // The user's toggle: nothing while CANCHANGE is 0; else the box takes
    // the other state, VALUE and CHANGED follow, SELECT or DESELECT fires.
    void Toggle();

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    // What the box adds to its text's room: the box with the gap after it
    // and a character's width across, half a character's height down.
    ui::Size BoxMargin() const;
    ui::Size Box() const;
    bool InCharUnits();

    std::unique_ptr<ui::ButtonPeer> peer_;
    ButtonPress press_;
};

// The entity maker and presentation factory of CHECK.
void RegisterCheckBox();

}  // namespace zvk::mw

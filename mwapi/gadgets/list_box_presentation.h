// The LIST gadget on the window layer: the back end's list box
// (platform/ui/peers.h) holding the choices as rows, one selected, several
// (SELECTMAX above 1) or any number (SELECTMAX 0), inactive choices greyed
// and out of the user's reach, tabs aligned at ZTABSTOPS.  The user's
// selection becomes the model's within SELECTMAX and CANCHANGE, firing
// DESELECT and SELECT; a double click on a selected row fires DBLCLICK;
// a typed letter selects the next active choice it begins.
#pragma once
#include <memory>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/list_gadgets.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpListBox : public MpTitledGadget {
  public:
    explicit MpListBox(MEntity& entity);
    ~MpListBox() override;

    MeListBox& List() { return static_cast<MeListBox&>(Entity()); }
    ui::ListPeer* Peer() { return peer_.get(); }

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    bool OnControlNotify(std::uint32_t code) override;
    void ClearPendingPointer() override;

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    bool Multiple() const;
    // The control's selection becomes the model's (or is undone).
    void TakeUserSelection();
    // The control shows the selection VALUE holds.
    void ShowModelSelection();
    // The model's selection of a row shown in the control.
    void ShowSelection(std::size_t index);
    // The first-letter search from the row after the current one.
    bool SelectByLetter(unsigned character);
    // The frame and scroll bar around the rows.
    ui::Size Allowance() const;

    std::unique_ptr<ui::ListPeer> peer_;
    ui::FontSpec shown_font_;
    // A selection the user made while the focus waited for another
    // element's leave callback: taken once the focus came.
    bool held_selection_ = false;
    // The point of the double click the list's window was handed, which
    // the control's LBN_DBLCLK that follows tells of (a double click the
    // control takes itself, its point the control's).
    ui::Point double_click_at_;
    bool double_click_handed_ = false;
};

// The entity maker and presentation factory of LIST.
void RegisterListBox();

}  // namespace zvk::mw

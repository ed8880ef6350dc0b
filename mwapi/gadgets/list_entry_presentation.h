// LISTENTRY and ZLISTCOMBO on the window layer: the back end's combo box,
// a field over a list always shown (LISTENTRY) or a field whose list
// drops down (ZLISTCOMBO).  VALUE is the field's text: M's VALUE makes
// the choice with that text the current row, silently; the user's pick
// copies the choice's text into the field and fires SELECT (DESELECT for
// the choice picked before), typing drops the pick and VALUE follows the
// text; CANCHANGE 0 undoes both; CHARMAX bounds the text typed.  SIZE
// is the whole box, ZHEIGHT its field's text; INSELECT and SELECTVAL are
// the field's selection.  A double click on a LISTENTRY's row fires
// DBLCLICK.
#pragma once
#include <memory>
#include <string>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/list_gadgets.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpListEntry : public MpTitledGadget {
  public:
    explicit MpListEntry(MEntity& entity);
    ~MpListEntry() override;

    MeListEntry& Entry() { return static_cast<MeListEntry&>(Entity()); }
    ui::ComboPeer* Peer() { return peer_.get(); }

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    ui::Size GetSize() override;
    void SetSize(ui::Size size) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    bool OnControlNotify(std::uint32_t code) override;
    // A pick made while the focus came is taken once it came, or dropped
    // with the press when the focus is refused.
    void ClearPendingPointer() override;

  protected:
    bool CreateWnd() override;
    // A ZLISTCOMBO's left button released over it (its button or its
    // field), taken or held for a focus change: the box is left without a
    // current row, its field's text and the remembered pick kept, so that
    // picking that choice again fires nothing new.
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    // The row of the choice the field took last; -1 none.
    int Remembered();
    void Remember(const ChoiceItem* item);
    // M's VALUE: the field's text, and the first choice with that text.
    void ApplyValue();
    // The user picked a row (or typing dropped the pick).
    void OnPick();
    void OnTyping();
    void OnDoubleClick();
    // Whether the keyboard is in the box (its field's window or its own).
    bool HasFocus();
    // INSELECT and SELECTVAL onto the field, after VALUE.
    void ApplySelection();
    // The field's height: ZHEIGHT and its frame.
    int FieldHeight();
    // What the box takes around its rows' text: the frame and the scroll
    // bar across, the frames of the field and the list down.
    ui::Size Allowance() const;

    std::unique_ptr<ui::ComboPeer> peer_;
    ui::FontSpec shown_font_;
    std::string picked_;  // the remembered choice's value
    // A row the user picked waits for the focus.
    bool pick_held_ = false;
    // The last key or button down in the box was Up or Down: the pick it
    // makes selects the field's text whole.
    bool arrow_pick_ = false;
    // The whole box with its list; a drop-down box's window is its field.
    ui::Size size_{};
};

// The entity makers and presentation factories of LISTENTRY and
// ZLISTCOMBO.
void RegisterListEntry();

}  // namespace zvk::mw

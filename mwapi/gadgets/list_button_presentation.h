// The list button gadget on the window layer: the back end's drop-down
// list (platform/ui/peers.h, a combo box without a field) showing CHOICE,
// inactive choices greyed so that neither the pointer nor the keys pick
// them; VALUE applied to it, the user's picks turned into DESELECT and
// SELECT by the gadget's rules.  SIZE is the whole box with its dropped
// list; the control's window is the selection field, ZHEIGHT high.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/gadgets/list_rows.h"
#include "mwapi/model/list_button.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpListButton : public MpTitledGadget {
  public:
    explicit MpListButton(MEntity& entity);
    ~MpListButton() override;

    MeListButton& ListButton() { return static_cast<MeListButton&>(Entity()); }
    ui::ComboPeer* Peer() { return peer_.get(); }

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    ui::Size GetSize() override { return size_; }
    void SetSize(ui::Size size) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    bool OnControlNotify(std::uint32_t code) override;

  protected:
    bool CreateWnd() override;

  private:
    // The room a size in character units leaves around the text.
    ui::Size CharMargin() const;
    bool InCharUnits();
    // The selection field's height: ZHEIGHT and its frame.
    int FieldHeight();
    // The box shows a row as selected; the row of the choice it showed,
    // which moves as the rows above it come and go (-1 when the choice
    // was killed).
    void ShowRow(int row);
    int ShownChoiceRow();

    std::unique_ptr<ui::ComboPeer> peer_;
    ui::Size size_{};
    int current_ = -1;  // the row the box shows as selected
    std::string shown_;  // the value of its choice
    // The choices' widths, and what the last apply changed of them.
    ChoiceWidths widths_;
    std::vector<std::size_t> touched_;
    bool all_ = false;
};

// The entity maker and presentation factory of LISTBUTTON.
void RegisterListButton();

}  // namespace zvk::mw

// The radio button set on the window layer: a container window of its own
// (framed when FRAMED is 1) holding one of the back end's radio buttons
// (platform/ui/peers.h) per choice, laid out in the grid ROWCOL gives,
// with the gadget's title beside the container.  A click on a button
// (after the focus came to the set) chooses its choice; the arrow keys
// move the focus through the grid; a mnemonic of a choice's text focuses
// its button.
#pragma once
#include <memory>
#include <vector>

#include "mwapi/gadgets/button_press.h"
#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/radio_set.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpRadioButtonSet : public MpTitledGadget {
  public:
    explicit MpRadioButtonSet(MEntity& entity);
    ~MpRadioButtonSet() override;

    MeRadioButtonSet& RadioSet() { return static_cast<MeRadioButtonSet&>(Entity()); }
    // The buttons in choice order (tests look at them).
    std::size_t ButtonCount() const { return buttons_.size(); }
    ui::ButtonPeer* ButtonAt(std::size_t i) { return i < buttons_.size() ? buttons_[i].peer.get() : nullptr; }
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    void SetSize(ui::Size size) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    // The first enabled button whose text has the mnemonic takes the focus.
    void OnMnemonic(unsigned character) override;
    void ClearPendingPointer() override;
    // Every button shows ZTOOLTIP while the set has it.
    void ShowToolTip() override;

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;
    void Paint(ui::Canvas& canvas, ui::Rect client) override;

  private:
    struct Button : ChildControl<ui::ButtonPeer> {
        MValue key;  // the choice it shows
    };
    // The messages of a button's window, before its peer's.
    ui::LResult ButtonProc(std::size_t index, ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    void DestroyButtons();
    bool MakeButtons();
    // Whether the buttons show the choices as they are (same values, same
    // order).
    bool ShowsChoices();
    void Layout();
    // The index of a button's window, -1 for none of them.
    int IndexOf(ui::Hwnd hwnd) const;
    bool FocusInSet();
    // The focus goes to the remembered button, else the first enabled one.
    void FocusButton();
    // The arrow keys: the next enabled button in the grid that way.
    void MoveByArrow(std::size_t from, std::uint32_t vk);
    void Click(std::size_t index);
    void ShowChecks();
    // The frame allowance, the check cell, the row pitch of the font.
    int FrameRoom() const;
    ui::Size Cell() const;
    ui::Size InnerToOuter(ui::Size inner) const;
    ui::Size OuterToInner(ui::Size outer) const;
    bool InCharUnits();

    std::vector<Button> buttons_;
    int rows_ = 1, columns_ = 1;
    bool by_rows_ = false;  // the fill order: across the rows (H) or down the columns (V)
    int focus_ = -1;        // the button that last had the focus
    bool moving_ = false;   // the container hands the focus to a button
    ui::FontSpec buttons_font_;
    ButtonPress press_;
};

// The entity maker and presentation factory of RADIO.
void RegisterRadioButtonSet();

}  // namespace zvk::mw

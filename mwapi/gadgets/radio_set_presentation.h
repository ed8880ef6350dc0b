// The radio button set on the window layer: a container window of its own
// (framed when FRAMED is 1) holding one of the back end's radio buttons
// (platform/ui/peers.h) per choice, laid out in the grid ROWCOL gives,
// with the gadget's title beside the container.  A click on a button
// (after the focus came to the set) chooses its choice; the arrow keys
// move the focus through the grid; a mnemonic of a choice's text focuses
// its button.  M's changes to the choices change only the buttons of the
// choices that changed, and the buttons are laid out again at the next
// pump, so filling a set one choice per command stays linear.
#pragma once
#include <memory>
#include <vector>

#include "mwapi/gadgets/button_press.h"
#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/gadgets/list_rows.h"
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
    ui::ButtonPeer* ButtonAt(std::size_t i) {
        return i < buttons_.size() ? buttons_[i]->peer.get() : nullptr;
    }
    // Whether the buttons wait for the pump to be laid out.
    bool LayoutDue() const { return layout_due_; }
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
    // What every button shows alike; a change of it dresses them all.
    struct Look {
        bool active = true;
        bool own = false;  // FCOLOR or BCOLOR given
        ui::Colour text{}, background{};
        bool operator==(const Look&) const = default;
    };
    // The messages of a button's window, before its peer's.
    ui::LResult ButtonProc(Button& button, ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    void DestroyButtons();
    // A button for `item` made at `at` among the buttons.
    bool MakeButton(std::size_t at, ChoiceItem& item);
    void DropButton(std::size_t at);
    // The buttons brought in line with the choices: every one made again
    // (`all`), or only those of the choices changed since the last apply,
    // whose indexes go to `touched`.  False when a button could not be
    // made.
    bool SyncButtons(bool all, std::vector<std::size_t>* touched, bool* reshaped);
    // The grid's rows and columns for the buttons there are.
    void CountGrid();
    // A button shows its choice's text, state and the set's look.
    bool Dress(std::size_t index, bool font);
    // The layout waits for the pump (or a call that needs it now).
    void LayoutLater();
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
    void ShowCheck(std::size_t index);
    // The frame allowance, the check cell, the row pitch of the font.
    int FrameRoom() const;
    ui::Size Cell() const;
    ui::Size InnerToOuter(ui::Size inner) const;
    ui::Size OuterToInner(ui::Size outer) const;
    bool InCharUnits();

    // Each button where it was made, so its window procedure keeps it
    // as buttons come and go around it.
    std::vector<std::unique_ptr<Button>> buttons_;
    RowColStep grid_{true, false, 1};
    int rows_ = 1, columns_ = 1;
    bool layout_due_ = false, layout_posted_ = false;
    // What the last layout placed by: the buttons before `placed_` stand
    // where these put them, so a layout after choices came at the end of
    // a long set moves only the new buttons (a fill stays linear).
    struct Placing {
        int row_height = -1, column_width = -1, left = -1, top = -1, divisor = 0;
        bool by_rows = false;
        bool operator==(const Placing&) const = default;
    };
    Placing placing_;
    std::size_t placed_ = 0;
    Look look_;
    bool look_known_ = false;
    // The widest choice, measured as choices come and change.
    ChoiceWidths widths_;
    std::vector<std::size_t> touched_;
    bool all_ = true;
    bool by_rows_ = false;  // the fill order: across the rows (H) or down the columns (V)
    int focus_ = -1;        // the button that last had the focus
    bool moving_ = false;   // the container hands the focus to a button
    ui::FontSpec buttons_font_;
    ButtonPress press_;
};

// The entity maker and presentation factory of RADIO.
void RegisterRadioButtonSet();

}  // namespace zvk::mw

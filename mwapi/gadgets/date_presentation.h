// The date gadget on the window layer: a box of its own holding one of
// the back end's edit fields (platform/ui/peers.h) for each date field
// ZDATEFORMAT shows, in its order, and two buttons the box draws as the
// spin pair beside them, with the gadget's title.  Digits typed into
// the day or year field are taken into VALUE as the field is left; the
// month field shows a name and takes no typing.  Up and Down in a field
// and the spin buttons step the field that has (or last had) the focus,
// carrying at the ends of a month or year, each value changed firing
// SELECT; Ctrl with Left or Right moves between the fields.  A spin
// button held down repeats its step on the window layer's timers (after
// 500 ms, then every 100 ms).  ZTOOLTIP shows over every part of the box.
// The box is never narrower than its fields' content.
#pragma once
#include <array>
#include <memory>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/date_gadget.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class DateSpinButton;

class MpZDate : public MpTitledGadget {
  public:
    explicit MpZDate(MEntity& entity);
    ~MpZDate() override;

    MeZDate& Date() { return static_cast<MeZDate&>(Entity()); }
    // The auto-repeat's timers (WM_TIMER of the box) while a spin button
    // is held down.
    static constexpr std::uintptr_t kFirstRepeat = 10;
    static constexpr std::uintptr_t kRepeat = 11;
    static constexpr std::uint32_t kFirstRepeatMs = 500;
    static constexpr std::uint32_t kRepeatMs = 100;

    // The field peers (day, month, year) and the spin buttons' windows
    // (up, down).
    ui::EditPeer* FieldPeer(int field) { return fields_[std::size_t(field)].peer.get(); }
    ui::Hwnd SpinWindow(bool up) const;

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    void SetSize(ui::Size size) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    bool SetEnabled(bool enable) override;
    // The narrowest the box may be: the used fields' content with a
    // character's room each, and the spin buttons.
    int MinWidth();
    // A step of a field as the user makes it: SELECT for each value it
    // changed, the fields showing the result.
    void StepField(int field, bool up, int count);
    // Tab, Shift+Tab or the title's mnemonic brought the focus: the field
    // it lands in comes selected, as after Ctrl with an arrow, so digits
    // typed replace its value.
    void OnKeyboardFocus() override;

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;
    void Paint(ui::Canvas& canvas, ui::Rect client) override;

  private:
    using Field = ChildControl<ui::EditPeer>;
    using Spin = ChildControl<DateSpinButton>;
    ui::LResult FieldProc(int field, ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    ui::LResult SpinProc(int index, ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    // The field whose window this is (-1: none); whether the focus is in a
    // field.
    int FieldOf(ui::Hwnd hwnd) const;
    bool IsSpin(ui::Hwnd hwnd) const;
    bool FocusInFields();
    // The fields take what the entity says they show.
    void ShowTexts();
    // The user's typing as the entity's texts.
    void TakeTexts();
    void Commit(int field);
    void Measure();
    // What the box adds around its fields' content.
    ui::Size ContentRoom();
    void Layout();
    // The room the year field takes beyond its look's two digits while it
    // holds a longer year the user is typing (0 otherwise): it widens to
    // show every digit typed, and narrows again once the year is taken.
    int YearGrowth();
    // Lays the fields out again when the year field's growth changed.
    void FitYear();
    // The focus goes to a field (the current one, else the first shown).
    void FocusField(int field);
    void MoveBetweenFields(bool right);
    void FireSelect(int count);
    void DestroyChildren();
    // A spin button went down or came up: the repeat starts or stops.
    void OnSpinPushed(bool up, bool pushed);
    void StepCurrent(bool up);
    void ShowToolTip() override;

    std::array<Field, 3> fields_;
    std::array<Spin, 2> spins_;
    int current_ = -1;     // the field that last had the focus
    bool moving_ = false;  // the box hands the focus to a field
    bool repeat_up_ = false;
    int year_growth_ = 0;  // the year field's growth at the last layout
};

// The entity maker and presentation factory of ZDATE.
void RegisterZDate();

}  // namespace zvk::mw

// The check box gadget as the back end's check box.
#include "mwapi/gadgets/check_box_presentation.h"

#include <algorithm>

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_check_box(MEntity& entity) {
    if (dynamic_cast<MeCheckBox*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpCheckBox>(entity);
}

}  // namespace

void RegisterCheckBox() {
    SetEntityMaker(etype::CHECK, MakeCheckBoxEntity);
    SetPresentationFactory(etype::CHECK, make_check_box);
}

MpCheckBox::MpCheckBox(MEntity& entity) : MpUntitledGadget(entity) { brush_role_ = ColorRole::button_face; }

MpCheckBox::~MpCheckBox() {
    // The window forgets the box as the focus it gives back.
    MFocusPair& pair = FocusPair();
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

bool MpCheckBox::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    // A plain check box: only the program changes its state.
    peer_ = ui::peer_factory_of(u).button(u, parent, NextControlId(), ui::Rect{}, ui::BS_CHECKBOX, "");
    if (!peer_) return false;
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

bool MpCheckBox::Realize(bool create) {
    MAttrTbl& t = Table();
    RefitOnCaptionChange(t);
    if (!MpUntitledGadget::Realize(create)) return false;
    // The text beside the box is in the title font.
    if (TakeTitleFontChange(t) || create) {
        font_ = FontFrom(t, kw::TFFACE, kw::TFSTYLE, kw::TFSIZE);
        peer_->set_font(font_);
    }
    // The untitled base gave the control's window the text.
    peer_->set_text(Ui().get_window_text(hwnd_));
    ShowPeerColours(*this, *peer_);
    if (t.Value(kw::VALUE).TakeChanged() || create)
        peer_->set_check(t.Truth(kw::VALUE) ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    // The tooltip's text is read when it shows.
    (void)t.Value(kw::ZTOOLTIP).TakeChanged();
    return true;
}

// ---- size -------------------------------------------------------------------------------

ui::Size MpCheckBox::Box() const {
    const ui::Size box = peer_ ? peer_->indicator_size() : ui::Size{};
    return box.cx > 0 ? box : ui::Size{13, 13};
}

ui::Size MpCheckBox::BoxMargin() const {
    const ui::FontMetrics m = FontMetrics();
    return ui::Size{m.char_width + Box().cx, m.height / 2};
}

bool MpCheckBox::InCharUnits() {
    const UnitsKind k = ElementUnits().kind;
    return k == UnitsKind::chars || k == UnitsKind::char_sample;
}

void MpCheckBox::SizeInUnits(const UnitValue& size) {
    const Units units = effective_units(size, ElementUnits());
    if (units.kind != UnitsKind::chars && units.kind != UnitsKind::char_sample)
        return MpUntitledGadget::SizeInUnits(size);
    // In character units the size is the text's room: the box and its
    // gap go beside it, and the box is never cut.
    const ui::Size margin = BoxMargin();
    const ui::Size now = GetSize();
    const DevicePoint d = to_device(units, size.parts, size.first, size.second, Metrics(WindowPresentation()),
                                    DevicePoint{now.cx - margin.cx, now.cy - margin.cy});
    SetSize(ui::Size{std::max(d.x, 0) + margin.cx, std::max(std::max(d.y, 0) + margin.cy, Box().cy)});
}

bool MpCheckBox::QueryAttribute(int id, std::string& out) {
    if (id != kw::SIZE || hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_) || !InCharUnits())
        return MpUntitledGadget::QueryAttribute(id, out);
    const ui::Size s = GetSize(), margin = BoxMargin();
    out += format_in_units(std::max(s.cx - margin.cx, 0), std::max(s.cy - margin.cy, 0), ElementUnits(),
                           Metrics(WindowPresentation()));
    return true;
}

void MpCheckBox::FitToContent() {
    // As wide as the text drawn (no mnemonic marks), one character high;
    // the box goes beside it.
    const MAttrTbl& t = Table();
    const int width = t.Present(kw::TITLE) ? MeasureText(MpTitledGadget::ShownTitle(t)).cx : 0;
    const int height = width != 0 ? FontMetrics().height : 0;
    const ui::Size margin = BoxMargin();
    SetSize(ui::Size{width + margin.cx, std::max(height + margin.cy, Box().cy)});
}

// ---- toggles ----------------------------------------------------------------------------

void MpCheckBox::Toggle() {
    if (!peer_) return;
    const MElementRef self = Self();
    const bool on = peer_->check() != ui::BST_CHECKED;
    bool taken = false;
    MESpec* spec = CheckBox().OnToggled(on, &taken);
    if (!taken) return;
    peer_->set_check(on ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    if (spec) {
        // A build-mode list fires its events as ZBUILD.
        QueueEvent(NewWindowEvent(*spec, EventClass(), self));
    }
}

void MpCheckBox::OnMnemonic(unsigned character) {
    (void)character;
    if (Ui().is_window_enabled(hwnd_)) Toggle();
}

bool MpCheckBox::OnControlNotify(std::uint32_t code) {
    if (code != ui::BN_CLICKED) return false;
    if (press_.ClickNow(*this, hwnd_)) Toggle();
    return true;
}

void MpCheckBox::ClearPendingPointer() {
    MpUntitledGadget::ClearPendingPointer();
    if (press_.TakeHeldClick(*this) == hwnd_) Toggle();
}

bool MpCheckBox::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    return press_.OnMessage(*this, hwnd_, peer_.get(), false, message, w, l, result);
}

}  // namespace zvk::mw

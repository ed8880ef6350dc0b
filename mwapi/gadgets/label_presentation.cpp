// The label gadget as the back end's static text.
#include "mwapi/gadgets/label_presentation.h"

#include <algorithm>

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/label.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

// Wires the label to a static control and keeps its text and size in step with the attribute
// table. CreateWnd reads FRAMED into bordered_, and from then on that flag, not the attribute,
// decides the border room that sizing, querying and fitting share. SizeInUnits adds this room and
// QueryAttribute takes it off again, so a size given in character units reads back as the text's
// room.
std::unique_ptr<MPresentation> make_label(MEntity& entity) {
    if (dynamic_cast<MeLabel*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpLabel>(entity);
}

// One border line on each side.
constexpr int kBorder = 1;

bool char_units(const Units& u) { return u.kind == UnitsKind::chars || u.kind == UnitsKind::char_sample; }

}  // namespace

void RegisterLabel() {
    SetEntityMaker(etype::LABEL, MakeLabelEntity);
    SetPresentationFactory(etype::LABEL, make_label);
}

MpLabel::MpLabel(MEntity& entity) : MpPassiveGadget(entity) { brush_role_ = ColorRole::button_face; }

MpLabel::~MpLabel() {
    // The peer goes first and the handle is cleared after it, so the base destructors that run
    // next find no window.
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

bool MpLabel::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    // FRAMED counts as the label is made.
    bordered_ = Table().Truth(kw::FRAMED);
    ui::Ui& u = Ui();
    // A text wrapped at word breaks where the label is narrower than it,
    // its mnemonic underlined.
    peer_ = ui::peer_factory_of(u).static_text(
        u, parent, NextControlId(), ui::Rect{},
        ui::SS_LEFT | ui::SS_MNEMONIC | (bordered_ ? ui::WS_BORDER : 0u), "");
    if (!peer_) return false;
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

bool MpLabel::Realize(bool create) {
    // peer_ is used unchecked below, so a failed base step has to end here.
    if (!MpPassiveGadget::Realize(create)) return false;
    MAttrTbl& t = Table();
    (void)t.Value(kw::FRAMED).TakeChanged();
    // Set at each successful call, whether or not the title changed.
    peer_->set_text(MpTitledGadget::TitleText(t));
    return true;
}

// ---- size -------------------------------------------------------------------------------

ui::Size MpLabel::BorderRoom() {
    return bordered_ ? ui::Size{2 * kBorder, 2 * kBorder} : ui::Size{};
}

void MpLabel::SizeInUnits(const UnitValue& size) {
    const Units units = effective_units(size, ElementUnits());
    const ui::Size room = char_units(units) ? BorderRoom() : ui::Size{};
    const ui::Size now = GetSize();
    const DevicePoint d = to_device(units, size.parts, size.first, size.second, Metrics(WindowPresentation()),
                                    DevicePoint{now.cx - room.cx, now.cy - room.cy});
    // A negative result counts as 0 before the border is added. A framed label asked for 80 by 16
    // pixels' worth of characters becomes 82 by 18.
    SetSize(ui::Size{std::max(d.x, 0) + room.cx, std::max(d.y, 0) + room.cy});
}

bool MpLabel::QueryAttribute(int id, std::string& out) {
    if (id != kw::SIZE || hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_) || !char_units(ElementUnits()))
        return MpPassiveGadget::QueryAttribute(id, out);
    // In character units the size is the text's room inside the border.
    const ui::Size s = GetSize(), room = BorderRoom();
    out += format_in_units(std::max(s.cx - room.cx, 0), std::max(s.cy - room.cy, 0), ElementUnits(),
                           Metrics(WindowPresentation()));
    return true;
}

void MpLabel::FitToContent() {
    const ui::Size text = MeasureText(MpTitledGadget::ShownTitle(Table()));
    // An empty title has no height either, so a framed label without text shrinks to 2 by 2.
    const int height = text.cx > 0 ? FontMetrics().height : 0;
    const ui::Size room = BorderRoom();
    SetSize(ui::Size{text.cx + room.cx, height + room.cy});
}

}  // namespace zvk::mw

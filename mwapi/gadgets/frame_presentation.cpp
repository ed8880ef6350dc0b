// The frame gadget as the back end's group box or a separator line.
#include "mwapi/gadgets/frame_presentation.h"

#include <algorithm>

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/frame_gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_group_frame(MEntity& entity) {
    if (dynamic_cast<MeGroupFrame*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpGroupFrame>(entity);
}

// How thick a separator line is.
constexpr int kLine = 2;

}  // namespace

void RegisterGroupFrame() {
    SetEntityMaker(etype::FRAME, MakeGroupFrameEntity);
    SetPresentationFactory(etype::FRAME, make_group_frame);
}

MpGroupFrame::MpGroupFrame(MEntity& entity) : MpPassiveGadget(entity) { brush_role_ = ColorRole::button_face; }

MpGroupFrame::~MpGroupFrame() {
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

bool MpGroupFrame::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    peer_ = ui::peer_factory_of(u).button(u, parent, NextControlId(), ui::Rect{}, ui::BS_GROUPBOX, "");
    if (!peer_) return false;
    AdoptPeerWindow(peer_->hwnd());
    // Below the window's gadgets, made before it or after (they lower it
    // again as they are made): what it groups stands over it.
    LowerFrames(*this);
    return true;
}

bool MpGroupFrame::Realize(bool create) {
    if (!MpPassiveGadget::Realize(create)) return false;
    ShowCaption();
    return true;
}

void MpGroupFrame::ShowCaption() {
    // A line shows no caption.
    peer_->set_text(shape_ == kBox ? MpTitledGadget::ShownTitle(Table()) : std::string());
}

void MpGroupFrame::SizeInUnits(const UnitValue& size) {
    const ui::Size now = GetSize();
    const DevicePoint d = to_device(effective_units(size, ElementUnits()), size.parts, size.first, size.second,
                                    Metrics(WindowPresentation()), DevicePoint{now.cx, now.cy});
    ui::Size s{std::max(d.x, 0), std::max(d.y, 0)};
    // A zero width is a vertical line, else a zero height a horizontal one.
    shape_ = s.cx == 0 ? kVertical : s.cy == 0 ? kHorizontal : kBox;
    if (shape_ == kVertical) s.cx = kLine;
    if (shape_ == kHorizontal) s.cy = kLine;
    SetSize(s);
    if (peer_) ShowCaption();
}

bool MpGroupFrame::QueryAttribute(int id, std::string& out) {
    if (id != kw::SIZE || hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_) || shape_ == kBox)
        return MpPassiveGadget::QueryAttribute(id, out);
    // A line reads back zero thick.
    const ui::Size s = GetSize();
    out += format_in_units(shape_ == kVertical ? 0 : s.cx, shape_ == kHorizontal ? 0 : s.cy, ElementUnits(),
                           Metrics(WindowPresentation()));
    return true;
}

void MpGroupFrame::FitToContent() {
    const ui::FontMetrics m = FontMetrics();
    const MAttrTbl& t = Table();
    int width = m.char_width;
    if (t.Present(kw::TITLE)) width += MeasureText(MpTitledGadget::ShownTitle(t)).cx;
    shape_ = kBox;
    SetSize(ui::Size{width, m.height});
    if (peer_) ShowCaption();
}

}  // namespace zvk::mw

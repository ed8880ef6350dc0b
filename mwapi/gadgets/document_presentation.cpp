// The document gadget as the back end's multi-line edit field.
#include "mwapi/gadgets/document_presentation.h"

#include <algorithm>

#include "mwapi/model/keywords.h"
#include "mwapi/values/choices.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_document(MEntity& entity) {
    if (dynamic_cast<MeDocument*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpDocument>(entity);
}

// The room a scroll bar takes beside the text, in pixels.
constexpr int kScrollBarRoom = 16;

}  // namespace

void RegisterDocument() {
    SetEntityMaker(etype::DOCUMENT, MakeDocumentEntity);
    SetPresentationFactory(etype::DOCUMENT, make_document);
}

MpDocument::MpDocument(MEntity& entity) : MpText(entity) {}

bool MpDocument::CreateWnd() {
    // SCROLL counts as the field is made: each origin given asks for its
    // scroll bar.
    scroll_x_ = scroll_y_ = -1;
    MAttrTbl& t = Table();
    UnitValue v;
    if (t.Present(kw::SCROLL) && parse_size(t.Text(kw::SCROLL), v, false) == status::ok) {
        const DevicePoint d = to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second,
                                        Metrics(WindowPresentation()), DevicePoint{-1, -1});
        if ((v.parts & UnitValue::kFirst) && d.x >= 0) scroll_x_ = d.x;
        if ((v.parts & UnitValue::kSecond) && d.y >= 0) scroll_y_ = d.y;
    }
    return MpText::CreateWnd();
}

std::uint32_t MpDocument::FieldStyle() {
    MAttrTbl& t = Table();
    framed_ = t.Truth(kw::FRAMED);
    std::uint32_t style = ui::ES_MULTILINE;
    if (framed_) style |= ui::WS_BORDER;
    if (!t.Truth(kw::ZHIDESEL)) style |= ui::ES_NOHIDESEL;
    if (scroll_x_ >= 0) style |= ui::WS_HSCROLL;
    if (scroll_y_ >= 0) style |= ui::WS_VSCROLL;
    return style;
}

ui::Size MpDocument::FrameRoom() const {
    ui::Size room = MpText::FrameRoom();
    if (scroll_y_ >= 0) room.cx += kScrollBarRoom;
    if (scroll_x_ >= 0) room.cy += kScrollBarRoom;
    return room;
}

void MpDocument::FitToContent() {
    const ui::FontMetrics m = FontMetrics();
    const ui::Size room = FrameRoom();
    SetSize(ui::Size{8 * m.char_width + room.cx, 3 * m.height + room.cy});
}

void MpDocument::ApplyTabStops() {
    ui::EditPeer* peer = Peer();
    if (!peer) return;
    std::vector<int> pixels;
    for (int32_t s : tab_stops_for_width(Document().TabStops(), FontMetrics().char_width)) pixels.push_back(int(s));
    peer->set_tab_stops(std::move(pixels));
}

bool MpDocument::RedrawIfDirtyGadget(bool first) {
    MAttrTbl& t = Table();
    // The line asked for goes to the top after the selection, which would
    // otherwise scroll its caret into view over it.
    const bool top_changed = t.Value(kw::ZTOPSHOW).TakeChanged();
    const bool ok = MpText::RedrawIfDirtyGadget(first);
    ui::EditPeer* peer = Peer();
    if (!peer) return ok;
    if (t.Value(kw::ZTABSTOPS).TakeChanged() || first) ApplyTabStops();
    if (top_changed && t.Present(kw::ZTOPSHOW)) {
        std::uint16_t n = 0;
        if (!parse_ushort(t.Text(kw::ZTOPSHOW), n)) n = 0;
        const int f = peer->first_visible_line();
        // Line n (from 1) at the top; 0 shows the first line.
        peer->scroll_lines(n > 0 ? int(n) - f - 1 : -f);
    }
    return ok;
}

bool MpDocument::QueryAttribute(int id, std::string& out) {
    ui::EditPeer* peer = Peer();
    switch (id) {
    case kw::ZTOPSHOW:
        if (!peer || !peer->alive()) return false;
        // The first line shown, from 1; 0 for an empty document.
        out += std::to_string(peer->text().empty() ? 0 : peer->first_visible_line() + 1);
        return true;
    case kw::SCROLL:
        if (!peer || !peer->alive()) return false;
        if (Table().Present(kw::SCROLL)) {
            std::optional<int32_t> x, y;
            if (scroll_x_ >= 0) x = scroll_x_;
            if (scroll_y_ >= 0) y = scroll_y_;
            out += format_in_units(x, y, ElementUnits(), Metrics(WindowPresentation()));
        }
        return true;
    default: return MpText::QueryAttribute(id, out);
    }
}

bool MpDocument::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    // Enter starts a line, and with tab stops Tab types a tab: the keys
    // are the gadget's events first, then the field's, instead of the
    // window's default button and the tab chain.
    const bool ctrl = (Ui().get_key_state(ui::VK_CONTROL) & 0x8000) != 0;
    const bool field_key = (message == ui::WM_KEYDOWN || message == ui::WM_KEYUP) &&
                           (w == ui::VK_RETURN || (w == ui::VK_TAB && !ctrl && HasTabStops()));
    const bool field_char = message == ui::WM_CHAR && w == '\t' && HasTabStops();
    if (field_key || field_char) {
        *result = 0;
        if (!HandleInput(hwnd_, message, w, l, result)) *result = PassOn(hwnd_, message, w, l);
        return true;
    }
    return MpText::OnControlMessage(message, w, l, result);
}

}  // namespace zvk::mw

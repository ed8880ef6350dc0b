// The text gadget as the back end's edit field.
#include "mwapi/gadgets/text_presentation.h"

#include <algorithm>

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"
#include "platform/host_codepage.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_text(MEntity& entity) {
    if (dynamic_cast<MeText*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpText>(entity);
}

// The field's sunken edge and its border line, in pixels.
constexpr int kEdge = 2;
constexpr int kBorder = 1;

}  // namespace

void RegisterText() {
    SetEntityMaker(etype::TEXT, MakeTextEntity);
    SetPresentationFactory(etype::TEXT, make_text);
}

MpText::MpText(MEntity& entity) : MpTitledGadget(entity) { brush_role_ = ColorRole::button_face; }

MpText::~MpText() {
    // The window forgets the field as the focus it gives back.
    MFocusPair& pair = FocusPair();
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

bool MpText::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    const std::uint32_t style = FieldStyle();
    ui::Ui& u = Ui();
    peer_ = ui::peer_factory_of(u).edit(u, parent, NextControlId(), ui::Rect{}, style);
    if (!peer_) return false;
    peer_->set_keys_through_window(true);
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

std::uint32_t MpText::FieldStyle() {
    MAttrTbl& t = Table();
    // FRAMED and ZHIDESEL count as the field is made.
    framed_ = t.Truth(kw::FRAMED);
    std::uint32_t style = ui::ES_AUTOHSCROLL;
    if (framed_) style |= ui::WS_BORDER;
    if (!t.Truth(kw::ZHIDESEL)) style |= ui::ES_NOHIDESEL;
    return style;
}

bool MpText::Realize(bool create) {
    MAttrTbl& t = Table();
    // The background follows CANCHANGE: the window's colour while the
    // field is editable, the button face's while it is read-only.
    if (t.Value(kw::CANCHANGE).changed) {
        brush_role_ = t.Truth(kw::CANCHANGE) ? ColorRole::background : ColorRole::button_face;
        t.Value(kw::BCOLOR).changed = true;
    }
    const bool font_changed =
        t.Value(kw::FFACE).changed || t.Value(kw::FSTYLE).changed || t.Value(kw::FSIZE).changed;
    if (!MpTitledGadget::Realize(create)) return false;
    if (create || font_changed) peer_->set_font(font_);
    (void)t.Value(kw::FRAMED).TakeChanged();
    (void)t.Value(kw::ZHIDESEL).TakeChanged();
    if (t.Value(kw::CANCHANGE).TakeChanged()) peer_->set_read_only(!t.Truth(kw::CANCHANGE));
    if (t.Value(kw::CHARMAX).TakeChanged() || create) {
        std::uint16_t limit = 0;
        if (!parse_ushort(t.Text(kw::CHARMAX), limit)) limit = 0;
        peer_->set_limit(limit);
    }
    if (t.Value(kw::VALUE).TakeChanged()) {
        // A killed VALUE empties the field.
        MAttrValue& v = t.Value(kw::VALUE);
        v.present = true;
        peer_->set_text(host_ansi_to_utf8(v.text));
        MarkDirty();
    }
    if (t.Value(kw::ZPASSWORDCHAR).TakeChanged()) {
        const std::string& c = t.Text(kw::ZPASSWORDCHAR);
        peer_->set_password_char(c.empty() ? 0 : host_ansi_char(static_cast<std::uint8_t>(c[0])));
        MarkDirty();
    }
    // The links to other programs' data: this system has no conversations
    // for them to connect to, so their values are kept and nothing else.
    for (int id : {kw::LINKACTION, kw::LINKMODE, kw::LINKSOURCE, kw::LINKITEM, kw::LINKTIMEOUT})
        (void)t.Value(id).TakeChanged();
    // The tool tip reads ZTOOLTIP when it shows.
    (void)t.Value(kw::ZTOOLTIP).TakeChanged();
    ShowColours();
    return true;
}

void MpText::ShowColours() {
    ShowPeerColours(*this, *peer_);
    // A read-only field shows the button face even with default colours.
    if (!Table().Truth(kw::CANCHANGE)) peer_->set_colours(TextColour(), BackgroundColour());
}

bool MpText::RedrawIfDirtyGadget(bool first) {
    const bool ok = MpTitledGadget::RedrawIfDirtyGadget(first);
    MAttrTbl& t = Table();
    // After VALUE: the selection, then what replaces it.
    int from = 0, to = 0;
    if (TakeInselect(int(ui::utf8_to_chars(peer_->text()).size()), &from, &to)) peer_->set_selection(from, to);
    if (t.Value(kw::SELECTVAL).TakeChanged()) peer_->replace_selection(host_ansi_to_utf8(t.Text(kw::SELECTVAL)));
    return ok;
}

// ---- reads ------------------------------------------------------------------------------

bool MpText::QueryAttribute(int id, std::string& out) {
    if (!peer_ || !peer_->alive()) return MpTitledGadget::QueryAttribute(id, out);
    switch (id) {
    case kw::VALUE: out += host_utf8_to_ansi(peer_->text()); return true;
    case kw::INSELECT: {
        int start = 0, end = 0;
        peer_->selection(start, end);
        out += format_sel_range(start, end - start);
        return true;
    }
    case kw::SELECTVAL: {
        // A masked field gives its text to nobody but VALUE.
        if (Text().Masked()) return true;
        int start = 0, end = 0;
        peer_->selection(start, end);
        const std::u32string chars = ui::utf8_to_chars(peer_->text());
        start = std::clamp(start, 0, int(chars.size()));
        end = std::clamp(end, start, int(chars.size()));
        out += host_utf8_to_ansi(ui::chars_to_utf8(chars.substr(std::size_t(start), std::size_t(end - start))));
        return true;
    }
    case kw::SIZE: {
        if (hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_)) return false;
        // The text area's size, never negative.
        const ui::Size s = GetSize(), room = FrameRoom();
        out += format_in_units(std::max(s.cx - room.cx, 0), std::max(s.cy - room.cy, 0), ElementUnits(),
                               Metrics(WindowPresentation()));
        return true;
    }
    default: return MpTitledGadget::QueryAttribute(id, out);
    }
}

// ---- size -------------------------------------------------------------------------------

ui::Size MpText::FrameRoom() const {
    if (!framed_) return ui::Size{2 * kBorder, 0};
    return ui::Size{2 * kEdge + 4 * kBorder, 2 * kEdge + 2 * kBorder};
}

void MpText::SizeInUnits(const UnitValue& size) {
    const ui::Size room = FrameRoom();
    const ui::Size now = GetSize();
    const DevicePoint d = to_device(effective_units(size, ElementUnits()), size.parts, size.first, size.second,
                                    Metrics(WindowPresentation()), DevicePoint{now.cx - room.cx, now.cy - room.cy});
    SetSize(ui::Size{std::max(d.x, 0) + room.cx, std::max(d.y, 0) + room.cy});
}

void MpText::FitToContent() {
    // The field's text once it is made, else VALUE; five characters when
    // there is none.
    const std::string text = peer_ && peer_->alive() ? peer_->text() : host_ansi_to_utf8(Table().Text(kw::VALUE));
    const ui::FontMetrics m = FontMetrics();
    int width = text.empty() ? 0 : MeasureText(text).cx;
    if (width <= 0) width = 5 * m.char_width;
    const ui::Size room = FrameRoom();
    SetSize(ui::Size{width + room.cx, m.height + room.cy});
}

// ---- the user ---------------------------------------------------------------------------

bool MpText::OnControlNotify(std::uint32_t code) {
    if (code == ui::EN_CHANGE) {
        Text().OnUserEdit(host_utf8_to_ansi(peer_->text()));
        return true;
    }
    return code == ui::EN_MAXTEXT;
}

void MpText::OnFocusLost(std::uint32_t next) {
    (void)next;
    CommitInput();
}

void MpText::CommitInput() {
    if (!peer_ || !peer_->alive()) return;
    std::string now = host_utf8_to_ansi(peer_->text());
    if (now != Table().Text(kw::VALUE)) Text().OnUserEdit(std::move(now));
}

void MpText::OnKeyboardFocus() {
    if (!peer_ || !peer_->alive() || (Ui().get_style(peer_->hwnd()) & ui::ES_MULTILINE) != 0) return;
    peer_->set_selection(0, -1);
}

bool MpText::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    // A press takes the focus first; while another element's leave
    // callback holds the focus, the press (and its release) wait and are
    // replayed.  What passes goes on to the field.
    return PointerAfterFocus(message, w, l, result);
}

}  // namespace zvk::mw

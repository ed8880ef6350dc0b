// The push button gadget as the back end's push button.
#include "mwapi/gadgets/push_button_presentation.h"

#include <algorithm>

#include "mwapi/gadgets/gadget_images.h"
#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/images.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_push_button(MEntity& entity) {
    if (dynamic_cast<MePushButton*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpPushButton>(entity);
}

}  // namespace

void RegisterPushButton() {
    SetEntityMaker(etype::BUTTON, MakePushButtonEntity);
    SetPresentationFactory(etype::BUTTON, make_push_button);
}

MpPushButton::MpPushButton(MEntity& entity) : MpUntitledGadget(entity) {}

MpPushButton::~MpPushButton() {
    // The window forgets the button as the focus it gives back.
    MFocusPair& pair = FocusPair();
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

bool MpPushButton::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    peer_ = ui::peer_factory_of(u).button(u, parent, NextControlId(), ui::Rect{}, ui::BS_PUSHBUTTON, "");
    if (!peer_) return false;
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

bool MpPushButton::Realize(bool create) {
    RefitOnCaptionChange(Table());
    if (!MpUntitledGadget::Realize(create)) return false;
    MAttrTbl& t = Table();
    MePushButton& button = Button();
    bool ok = true;
    if (create) ShowDefault(button.IsDefault());
    // The caption is in the title font.
    if (TakeTitleFontChange(t) || create) {
        font_ = FontFrom(t, kw::TFFACE, kw::TFSTYLE, kw::TFSIZE);
        peer_->set_font(font_);
    }
    // The untitled base gave the control's window the caption.
    peer_->set_text(Ui().get_window_text(hwnd_));
    (void)t.Value(kw::ZIMAGE).TakeChanged();
    if (t.Value(kw::RESOURCE).TakeChanged() && t.Present(kw::RESOURCE)) {
        // Only a bitmap or an icon file that can be read is an image.
        ImageSource source;
        int width = 0, height = 0;
        if (parse_image_source(t.Text(kw::RESOURCE), 'B', "", source) != status::ok ||
            !GadgetImageSize(source, &width, &height)) {
            Entity().SetAttrError(kw::RESOURCE, 47);
            ok = false;
        }
    }
    const bool style_changed = t.Value(kw::ZSTYLE).TakeChanged();
    const bool value_changed = t.Value(kw::ZVALUE).TakeChanged();
    if (button.ButtonStyle() == MePushButton::kPush && t.Truth(kw::ZVALUE)) {
        // A push button keeps no checked state.
        MAttrValue& v = t.Value(kw::ZVALUE);
        v.text.assign(1, '0');
        v.changed = false;
    }
    if (style_changed || value_changed) ShowCheck();
    return ok;
}

void MpPushButton::ShowCheck() {
    if (peer_) peer_->set_check(Table().Truth(kw::ZVALUE) ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

void MpPushButton::ShowDefault(bool on) {
    if (peer_) peer_->set_default(on);
}

// ---- size -------------------------------------------------------------------------------

ui::Size MpPushButton::CharMargin() const {
    const ui::FontMetrics m = FontMetrics();
    return ui::Size{2 * m.char_width, m.height * 6 / 8};
}

bool MpPushButton::InCharUnits() {
    const UnitsKind k = ElementUnits().kind;
    return k == UnitsKind::chars || k == UnitsKind::char_sample;
}

void MpPushButton::SizeInUnits(const UnitValue& size) {
    const Units units = effective_units(size, ElementUnits());
    const bool chars = units.kind == UnitsKind::chars || units.kind == UnitsKind::char_sample;
    const ui::Size margin = chars ? CharMargin() : ui::Size{};
    const ui::Size now = GetSize();
    const DevicePoint d = to_device(units, size.parts, size.first, size.second, Metrics(WindowPresentation()),
                                    DevicePoint{now.cx - margin.cx, now.cy - margin.cy});
    SetSize(ui::Size{std::max(d.x, 0) + margin.cx, std::max(d.y, 0) + margin.cy});
}

bool MpPushButton::QueryAttribute(int id, std::string& out) {
    if (id != kw::SIZE || hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_) || !InCharUnits())
        return MpUntitledGadget::QueryAttribute(id, out);
    // In character units the size is the caption's room, without the margin.
    const ui::Size s = GetSize(), margin = CharMargin();
    out += format_in_units(std::max(s.cx - margin.cx, 0), std::max(s.cy - margin.cy, 0), ElementUnits(),
                           Metrics(WindowPresentation()));
    return true;
}

void MpPushButton::FitToContent() {
    const ui::FontMetrics m = FontMetrics();
    const MAttrTbl& t = Table();
    const int width = t.Present(kw::TITLE) ? MeasureText(MpTitledGadget::ShownTitle(t.Text(kw::TITLE))).cx
                                           : m.char_width;
    const ui::Size margin = CharMargin();
    SetSize(ui::Size{width + margin.cx, m.height + margin.cy});
}

// ---- clicks -----------------------------------------------------------------------------

void MpPushButton::Click() {
    const MElementRef self = Self();
    MESpec* spec = Button().OnClick();
    ShowCheck();
    if (spec) QueueEvent(NewWindowEvent(*spec, kClassWindow, self));
}

void MpPushButton::OnMnemonic(unsigned character) {
    (void)character;
    if (Ui().is_window_enabled(hwnd_)) Click();
}

bool MpPushButton::OnControlNotify(std::uint32_t code) {
    if (code != ui::BN_CLICKED) return false;
    // A click whose focus change waits for another element's leave
    // callback runs when the focus came; it is dropped when the callback
    // kept the focus.
    if (FocusPair().unfocus_pending && Ui().get_focus() != hwnd_) {
        held_click_ = true;
        return true;
    }
    Click();
    return true;
}

void MpPushButton::ClearPendingPointer() {
    MpUntitledGadget::ClearPendingPointer();
    if (!held_click_) return;
    held_click_ = false;
    if (Ui().get_focus() == hwnd_) Click();
}

bool MpPushButton::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    *result = 0;
    const int x = ui::low_word_signed(l), y = ui::high_word_signed(l);
    switch (message) {
    // A press takes the focus first; while another element's leave
    // callback holds the focus, the press waits and is replayed.  A
    // double click is a second press.
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK:
        if (RequestFocus(hwnd_, 1, w, x, y)) pressed_ = true;
        return true;
    case ui::WM_MBUTTONDOWN:
    case ui::WM_MBUTTONDBLCLK: RequestFocus(hwnd_, 2, w, x, y); return true;
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONDBLCLK: RequestFocus(hwnd_, 3, w, x, y); return true;
    case ui::WM_LBUTTONUP: {
        if (!DeferAction(hwnd_, 1, w, x, y)) return true;
        // Released over the button: the back end's button clicks.
        const bool click = pressed_ && Ui().get_client_rect(hwnd_).contains(ui::Point{x, y});
        pressed_ = false;
        if (click && peer_) peer_->user_click();
        return true;
    }
    case ui::WM_MBUTTONUP: DeferAction(hwnd_, 2, w, x, y); return true;
    case ui::WM_RBUTTONUP: DeferAction(hwnd_, 3, w, x, y); return true;
    // A move while a press waits for the focus is no release: the press
    // still ends with its own button's.
    case ui::WM_MOUSEMOVE: return true;
    case ui::WM_KILLFOCUS: pressed_ = false; return false;
    case ui::WM_KEYDOWN:
        // Enter on a push button presses it, the default button or not.
        if (w == ui::VK_RETURN) {
            FireKey(std::uint32_t(w), std::uint32_t((std::uint64_t(l) >> 16) & 0xFFFF));
            if (Ui().is_window_enabled(hwnd_)) Click();
            return true;
        }
        return false;
    default: return false;
    }
}

}  // namespace zvk::mw

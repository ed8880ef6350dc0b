// The push button gadget as the back end's push button.
#include "mwapi/gadgets/push_button_presentation.h"

#include <algorithm>

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/images.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"

namespace zvk::mw {

namespace {

// Refuses an entity that is not an MePushButton, which is what lets Button() cast without a check.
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
    // The windows go before the image, because the drawn one keeps the bare pointer SetImage gave
    // it.
    peer_.reset();
    drawn_.reset();
    hwnd_ = ui::kNoWindow;
    AppGraphicCache().Release(image_);
}

bool MpPushButton::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    // The kind of window follows image_ alone, so TakeImage has to run before this. One of peer_
    // and drawn_ is filled; ChooseWindow empties both before it calls here, so that they are not
    // set together.
    if (image_ != nullptr) {
        // The face shows the image: the system draws the button.
        auto drawn = std::make_unique<CMPushButton>([this] { OnControlNotify(ui::BN_CLICKED); });
        if (!drawn->Create(u, "", ui::WS_CHILD | ui::WS_CLIPSIBLINGS, ui::Rect{}, parent, NextControlId()))
            return false;
        drawn_ = std::move(drawn);
        AdoptPeerWindow(drawn_->hwnd());
    } else {
        peer_ = ui::peer_factory_of(u).button(u, parent, NextControlId(), ui::Rect{}, ui::BS_PUSHBUTTON, "");
        if (!peer_) return false;
        // Its mnemonic is the window's to answer: of the gadgets sharing
        // the letter the window picks one, whichever back end shows it.
        peer_->set_mnemonic_to_owner(true);
        AdoptPeerWindow(peer_->hwnd());
    }
    LowerFrames(*this);
    return true;
}

ImagePlacement MpPushButton::Placement() {
    ImagePlacement p;
    // ZIMAGE is parsed anew at each call. A text that does not parse gives the default placement,
    // dropping whatever the parse had filled in.
    if (parse_image_placement(Table().Text(kw::ZIMAGE), p) != status::ok) p = ImagePlacement{};
    return p;
}

bool MpPushButton::TakeImage() {
    MAttrTbl& t = Table();
    AppGraphicCache().Release(image_);
    // A button without RESOURCE is no error. One that does not parse, names another kind or does
    // not load ends in error 47 below.
    if (!t.Present(kw::RESOURCE)) return true;
    ImageSource source;
    if (parse_image_source(t.Text(kw::RESOURCE), 'B', "", source) == status::ok &&
        (source.image_kind() == ImageSource::kBitmap || source.image_kind() == ImageSource::kIcon))
        image_ = AppGraphicCache().Acquire(source);
    if (image_ != nullptr) return true;
    // Nothing that loads: the button shows no image.
    Entity().SetAttrError(kw::RESOURCE, 47);
    return false;
}

bool MpPushButton::ChooseWindow() {
    // The window already suits when there is both an image and a drawn window, or neither.
    // Changing one image for another therefore keeps the window and its state.
    if ((image_ != nullptr) == (drawn_ != nullptr)) return true;
    ui::Ui& u = Ui();
    // The old window's state is read before CreateWnd, which puts the new window into hwnd_.
    const ui::Hwnd old = hwnd_;
    const ui::Rect r = u.get_window_rect_in_parent(old);
    const bool visible = (u.get_style(old) & ui::WS_VISIBLE) != 0;
    const bool enabled = u.is_window_enabled(old);
    const bool focused = u.get_focus() == old;
    const bool focus_window = focus_hwnd_ == old;
    const std::string text = u.get_window_text(old);
    // The old owners are held, not destroyed: a failed CreateWnd puts them back, and the old
    // window must still exist to mark the place for the new one.
    std::unique_ptr<ui::ButtonPeer> old_peer = std::move(peer_);
    std::unique_ptr<CMPushButton> old_drawn = std::move(drawn_);
    // The old window reaches this presentation no more.
    u.set_window_proc(old, [&u](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
        return u.def_window_proc(h, m, w, l);
    });
    if (!CreateWnd()) {
        peer_ = std::move(old_peer);
        drawn_ = std::move(old_drawn);
        AdoptPeerWindow(old);
        return false;
    }
    const ui::Hwnd now = hwnd_;
    UnmapWindow(old);
    const ui::Hwnd keep_focus = focus_hwnd_;
    Adopt(now);
    if (!focus_window) focus_hwnd_ = keep_focus == old ? now : ui::kNoWindow;
    u.set_window_text(now, text);
    // Inserted directly behind the old window, the new one takes its place in the stacking order,
    // and so in the Tab order, once the old one is gone. That is why the old owners are released
    // only after this.
    u.set_window_pos(now, old, r, ui::SWP_NOACTIVATE);
    u.enable_window(now, enabled);
    if (visible) u.show_window(now, ui::SW_SHOWNA);
    old_peer.reset();
    old_drawn.reset();
    if (focused) u.set_focus(now);
    if (peer_) peer_->set_font(font_);
    if (drawn_) drawn_->SetFont(font_);
    // The new window knows neither the default look nor the check state, so both are sent again.
    // The image is not set here: Realize does it right after, as RESOURCE changed.
    ShowDefault(Button().IsDefault());
    ShowCheck();
    return true;
}

bool MpPushButton::Realize(bool create) {
    RefitOnCaptionChange(Table());
    MAttrTbl& t = Table();
    bool ok = true;
    // The image first: whether the system draws the button follows it.
    const bool resource_changed = t.Value(kw::RESOURCE).TakeChanged();
    // A failed image does not stop the realize. TakeImage returns false only with image_ null, so
    // the button goes on as a plain one with its caption, and the false is returned at the very
    // end.
    if (resource_changed || create) ok = TakeImage();
    if (!MpUntitledGadget::Realize(create)) return false;
    if (!create && resource_changed && !ChooseWindow()) return false;
    MePushButton& button = Button();
    if (create) ShowDefault(button.IsDefault());
    // The caption is in the title font.
    if (TakeTitleFontChange(t) || create) {
        font_ = FontFrom(t, kw::TFFACE, kw::TFSTYLE, kw::TFSIZE);
        if (peer_) peer_->set_font(font_);
        if (drawn_) drawn_->SetFont(font_);
    }
    // The untitled base gave the control's window the caption.
    if (peer_) peer_->set_text(Ui().get_window_text(hwnd_));
    // A changed RESOURCE needs SetImage even with the same ZIMAGE, because TakeImage released the
    // graphic the drawn window was pointing to.
    if (t.Value(kw::ZIMAGE).TakeChanged() || resource_changed || create) {
        if (drawn_) drawn_->SetImage(image_, Placement(), button.ButtonStyle());
        MarkDirty();
    }
    // Both marks are taken before either is tested, so that a changed ZSTYLE does not leave the
    // mark of ZVALUE behind.
    const bool style_changed = t.Value(kw::ZSTYLE).TakeChanged();
    const bool value_changed = t.Value(kw::ZVALUE).TakeChanged();
    if (button.ButtonStyle() == MePushButton::kPush && t.Truth(kw::ZVALUE)) {
        // A push button keeps no checked state.
        MAttrValue& v = t.Value(kw::ZVALUE);
        v.text.assign(1, '0');
        v.changed = false;
    }
    if (style_changed && drawn_) {
        drawn_->SetKind(button.ButtonStyle());
        drawn_->SetImage(image_, Placement(), button.ButtonStyle());
    }
    if (style_changed || value_changed) ShowCheck();
    return ok;
}

void MpPushButton::ShowCheck() {
    const int state = Table().Truth(kw::ZVALUE) ? ui::BST_CHECKED : ui::BST_UNCHECKED;
    if (peer_) peer_->set_check(state);
    if (drawn_) Ui().send_message(drawn_->hwnd(), ui::BM_SETCHECK, ui::WParam(state), 0);
}

void MpPushButton::ShowDefault(bool on) {
    if (peer_) peer_->set_default(on);
    // For BM_SETSTYLE 1 is the default push button and 0 the plain one; the last argument asks for
    // a redraw.
    if (drawn_) Ui().send_message(drawn_->hwnd(), BM_SETSTYLE, on ? 1 : 0, 1);
}

bool MpPushButton::RedrawIfDirtyGadget(bool first) {
    // A whole-button image without STRETCH: a window larger than the
    // strip (inside its edge) fits itself to one frame.
    const ImagePlacement p = Placement();
    ui::Size image;
    if (image_ != nullptr && (p.bits & ImagePlacement::kFull) != 0 && (p.bits & 0xF) != ImagePlacement::stretch &&
        image_->GetSize(&image)) {
        const ui::Rect client = Ui().get_client_rect(hwnd_);
        const int edge = Button().ButtonStyle() == MePushButton::kPush ? 2 : 1;
        // The test uses the whole strip, while FitToContent sets the width of one frame. A push
        // button with a strip of 64 by 16 in 4 frames is refitted to 16 by 16 once its client area
        // is wider than 68 or higher than 20. After that the test fails, so it does not refit at
        // each redraw.
        if (image.cx < client.width() - 2 * edge || image.cy < client.height() - 2 * edge) FitToContent();
    }
    return MpUntitledGadget::RedrawIfDirtyGadget(first);
}

// ---- size -------------------------------------------------------------------------------

ui::Size MpPushButton::CharMargin() const {
    // Two characters across and three quarters of a line down: a font 8 wide and 16 high gives 16
    // by 12. The division drops fractions, so a height of 13 gives 9.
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
    // The margin comes off the current size before the conversion and is added again after it, so
    // a dimension that to_device hands back unchanged keeps its size. With a margin of 16 by 12, a
    // converted 80 by 16 makes a window of 96 by 28. Negative results count as 0, so in character
    // units the button is never smaller than its margin.
    const DevicePoint d = to_device(units, size.parts, size.first, size.second, Metrics(WindowPresentation()),
                                    DevicePoint{now.cx - margin.cx, now.cy - margin.cy});
    SetSize(ui::Size{std::max(d.x, 0) + margin.cx, std::max(d.y, 0) + margin.cy});
}

// The reverse of SizeInUnits: a window of 96 by 28 with a margin of 16 by 12 is reported from 80
// by 16. A window smaller than the margin gives 0, not a negative size.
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
    const ImagePlacement p = Placement();
    ui::Size image;
    if (image_ != nullptr && (p.bits & ImagePlacement::kFull) != 0 && image_->GetSize(&image)) {
        // The whole button is one frame of the image.
        SetSize(ui::Size{image.cx / std::max<int>(p.count, 1), image.cy});
        return;
    }
    const ui::FontMetrics m = FontMetrics();
    const MAttrTbl& t = Table();
    // Without TITLE the button gets the width of one character, so it does not shrink to the bare
    // margin.
    const int width = t.Present(kw::TITLE) ? MeasureText(MpTitledGadget::ShownTitle(t)).cx : m.char_width;
    const ui::Size margin = CharMargin();
    SetSize(ui::Size{width + margin.cx, m.height + margin.cy});
}

// ---- clicks -----------------------------------------------------------------------------

void MpPushButton::Click() {
    const MElementRef self = Self();
    // OnClick works on the model, and ShowCheck then brings the window in line with ZVALUE. The
    // event is queued, not run here; with no spec nothing is fired, but the check state is still
    // shown.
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
    // Both kinds of window end here, the drawn one through the callback given in CreateWnd. A
    // click that ClickNow does not let through waits for ClearPendingPointer, yet the notification
    // counts as handled.
    if (press_.ClickNow(*this, hwnd_)) Click();
    return true;
}

void MpPushButton::ClearPendingPointer() {
    MpUntitledGadget::ClearPendingPointer();
    // The held click names its window. If that is no longer hwnd_, for instance because
    // ChooseWindow replaced it meanwhile, the click is dropped.
    if (press_.TakeHeldClick(*this) == hwnd_) Click();
}

bool MpPushButton::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    *result = 0;
    if (message == ui::WM_KEYDOWN) {
        // Enter on a push button presses it, the default button or not.
        if (w != ui::VK_RETURN) return false;
        // The high word of the message's second parameter holds the scan code and key flags. The
        // key is fired before the click, and also on a disabled button, which then does not click.
        FireKey(std::uint32_t(w), std::uint32_t((std::uint64_t(l) >> 16) & 0xFFFF));
        if (Ui().is_window_enabled(hwnd_)) Click();
        return true;
    }
    if (!drawn_) return press_.OnMessage(*this, hwnd_, peer_.get(), false, message, w, l, result);
    return press_.OnDrawnMessage(
        *this, hwnd_,
        [this](std::uint32_t m, ui::WParam pw, ui::LParam pl) {
            // The check is set on the window before PassOn lets the button report the click. This
            // is only the window's view: when Click runs, ShowCheck sets it again from ZVALUE, so
            // the model has the last word.
            if (m == ui::WM_LBUTTONUP && drawn_->Pushed()) {
                // Released while pushed: RADIO checks, CHECK flips, then
                // the button reports the click.
                const int style = Button().ButtonStyle();
                if (style == MePushButton::kRadio) Ui().send_message(hwnd_, ui::BM_SETCHECK, 1, 0);
                if (style == MePushButton::kCheck)
                    Ui().send_message(hwnd_, ui::BM_SETCHECK, drawn_->Checked() ? 0 : 1, 0);
            }
            return PassOn(hwnd_, m, pw, pl);
        },
        message, w, l, result);
}

}  // namespace zvk::mw

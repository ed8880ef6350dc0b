// The number gadget as the back end's spin field.
#include "mwapi/gadgets/number_presentation.h"

#include <algorithm>
#include <cstdint>

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"
#include "platform/host_codepage.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_znum(MEntity& entity) {
    // An entity of another type gets no presentation.
    if (dynamic_cast<MeZNum*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpZNum>(entity);
}

// The characters the field takes: digits, Backspace, signs and the point.
bool takes_character(std::uint32_t c) {
    // All other characters are refused, control codes such as Tab and Enter included.
    return (c >= '0' && c <= '9') || c == 8 || c == '+' || c == '-' || c == '.';
}

}  // namespace

void RegisterZNum() {
    SetEntityMaker(etype::ZNUM, MakeZNumEntity);
    SetPresentationFactory(etype::ZNUM, make_znum);
}

MpZNum::MpZNum(MEntity& entity) : MpTitledGadget(entity) {}

MpZNum::~MpZNum() {
    // The focus pair lives on after this gadget, so it must not keep a reference to it.
    MFocusPair& pair = FocusPair();
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    // The window belongs to the peer and goes with it, so the handle is cleared at once and the
    // base class destructor finds no stale one.
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

bool MpZNum::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    // The spin field is created with an empty rectangle and is itself the gadget's window; there
    // is no container around it.
    peer_ = ui::peer_factory_of(u).spin_box(u, parent, NextControlId(), ui::Rect{}, ui::WS_BORDER);
    if (!peer_) return false;
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

bool MpZNum::Realize(bool create) {
    MAttrTbl& t = Table();
    // The flags are read before the base class runs, since it may take them while it applies the
    // font.
    const bool font_changed =
        t.Value(kw::FFACE).changed || t.Value(kw::FSTYLE).changed || t.Value(kw::FSIZE).changed;
    if (!MpTitledGadget::Realize(create)) return false;
    MeZNum& n = Number();
    n.TakeStepDefault();
    // TakeChanged stands before create so the flag is also cleared on the first pass; the value
    // test below does the same.
    if (t.Value(kw::CANCHANGE).TakeChanged() || create) {
        const bool can = t.Truth(kw::CANCHANGE);
        // Read-only stops typing and the greyed arrows show it; Step tests CANCHANGE again for
        // itself, as keys, wheel and timer also lead there.
        peer_->set_read_only(!can);
        peer_->set_arrows_greyed(!can);
    }
    if (create || font_changed) peer_->set_font(font_);
    if (n.TakeValueChange() || create) Show(n.Value());
    ShowPeerColours(*this, *peer_);
    (void)t.Value(kw::ZTOOLTIP).TakeChanged();
    return true;
}

void MpZNum::Show(float v) {
    if (peer_) peer_->set_text(Number().Shown(v));
}

float MpZNum::ReadText() const {
    // Without a live field the number reads as 0.
    if (!peer_ || !peer_->alive()) return 0;
    std::string text = host_utf8_to_ansi(peer_->text());
    // At most 40 characters are considered, and of those the leading number counts.
    if (text.size() > 40) text.resize(40);
    return LeadingNumber(text);
}

void MpZNum::FireSelect() {
    MEventList* events = Events();
    MESpec* spec = events ? events->FindSpec(kw::SELECT) : nullptr;
    if (spec && spec->CanFire()) FireScrollSelect(*spec, EventClass(), Self());
}

void MpZNum::Step(bool up, int count) {
    if (!Table().Truth(kw::CANCHANGE)) return;
    // A step starts from the text in the field, not from the stored value, so digits typed but not
    // yet committed are counted.
    const float current = ReadText();
    const float target = Number().Stepped(current, up, count);
    // A step at a bound changes nothing and fires nothing.
    if (target == current) return;
    // The new value is stored before SELECT fires and the field is rewritten after it.
    Number().TakeUserValue(target);
    FireSelect();
    Show(target);
}

void MpZNum::Validate() {
    const float typed = ReadText();
    const float clamped = Number().Clamp(typed);
    // Both tests are needed. Typing stores its value at once, so with an upper bound of 10 a typed
    // 15 may already be the stored value; the second test still catches it, stores 10 and fires
    // SELECT.
    if (typed != Number().Value() || typed != clamped) {
        Number().TakeUserValue(clamped);
        FireSelect();
    }
    // The text is rewritten even when the number did not change, which brings what was typed into
    // the display form.
    Show(clamped);
}

void MpZNum::OnFocusLost(std::uint32_t next) {
    (void)next;
    CommitInput();
}

void MpZNum::CommitInput() {
    if (peer_ && peer_->alive()) Validate();
}

void MpZNum::OnKeyboardFocus() {
    if (peer_ && peer_->alive()) peer_->select_all();
}

// ---- the user ---------------------------------------------------------------------------

bool MpZNum::OnControlNotify(std::uint32_t code) {
    // The number is stored without a SELECT; that event comes from a step or from Validate.
    if (code != ui::EN_CHANGE) return false;
    // A change that came without a typed character (the toolkit's own
    // editing): the number as it stands.
    Number().TakeUserValue(ReadText());
    return true;
}

void MpZNum::OnArrow(std::uint32_t code, int which) {
    ui::Ui& u = Ui();
    switch (code) {
    case ui::SB_LINEUP:
    case ui::SB_LINEDOWN:
        // Held down: a step after the first delay, then at the repeat rate.
        repeat_up_ = code == ui::SB_LINEUP;
        // The press itself does not step here, it just starts the first delay. The step for a
        // click arrives as SB_THUMBPOSITION, and the timers add the repeats.
        u.set_timer(hwnd_, kFirstRepeat, kFirstRepeatMs);
        u.kill_timer(hwnd_, kRepeat);
        break;
    case ui::SB_ENDSCROLL:
        // Either timer may be running when the arrow is let go, so both are stopped.
        u.kill_timer(hwnd_, kFirstRepeat);
        u.kill_timer(hwnd_, kRepeat);
        break;
    case ui::SB_THUMBPOSITION: Step(which == 1, 1); break;
    case ui::SB_THUMBTRACK: {
        // The wheel: a step for each notch, up or down.
        const int notches = std::int16_t(std::uint16_t(which));
        if (notches != 0) Step(notches > 0, notches > 0 ? notches : -notches);
        break;
    }
    default: break;
    }
}

bool MpZNum::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    *result = 0;
    switch (message) {
    // The low word carries the scroll code and the high word the direction or the wheel's notches.
    case kReflected + ui::WM_VSCROLL: OnArrow(ui::low_word(w), int(ui::high_word(w))); return true;
    case ui::WM_TIMER:
        // The first delay runs once and hands over to the repeat timer. Both cases then go on to
        // Step, in the direction remembered at the press.
        if (w == kFirstRepeat) {
            Ui().kill_timer(hwnd_, kFirstRepeat);
            Ui().set_timer(hwnd_, kRepeat, kRepeatMs);
        } else if (w != kRepeat) {
            // Other timers on this window are not ours to consume.
            return false;
        }
        Step(repeat_up_, 1);
        return true;
    case ui::WM_CHAR: {
        // Other characters are swallowed: no event, nothing typed.
        if (!takes_character(std::uint32_t(w))) return true;
        const MElementRef self = Self();
        (void)FireChar(std::uint32_t(w));
        *result = PassOn(hwnd_, message, w, l);
        // Stored as typed, also when the field is read-only: leaving it
        // then fires CHANGE.
        if (self.IsValid()) Number().TakeUserValue(ReadText());
        return true;
    }
    case ui::WM_KEYDOWN:
        if (w != ui::VK_UP && w != ui::VK_DOWN && w != ui::VK_PRIOR && w != ui::VK_NEXT) return false;
        {
            // The key event may destroy the gadget; the reference tells afterwards whether
            // stepping is still possible.
            const MElementRef self = Self();
            FireKey(std::uint32_t(w), std::uint32_t((std::uint64_t(l) >> 16) & 0xFFFF));
            if (!self.IsValid()) return true;
            // The low word holds how often a held key repeated since the last message, at least 1
            // here. Page Down with a count of 3 makes 3 * kPageSteps steps in one call.
            const int repeat = std::max(1, int(ui::low_word(std::uint64_t(l))));
            // Page Up and Page Down step as a spin field's do: ten steps.
            const bool page = w == ui::VK_PRIOR || w == ui::VK_NEXT;
            Step(w == ui::VK_UP || w == ui::VK_PRIOR, page ? kPageSteps * repeat : repeat);
        }
        return true;
    default: return PointerAfterFocus(message, w, l, result);
    }
}

// ---- size -------------------------------------------------------------------------------

ui::Size MpZNum::Room() const {
    // The room beside the text is one character width, the arrows and 4 pixels; above and below it
    // is 6 together. Setting, querying and fitting the size all use it, so they agree.
    const ui::FontMetrics m = FontMetrics();
    return ui::Size{m.char_width + SpinWidth() + 4, 6};
}

bool MpZNum::InCharUnits() {
    const UnitsKind k = ElementUnits().kind;
    return k == UnitsKind::chars || k == UnitsKind::char_sample;
}

void MpZNum::SizeInUnits(const UnitValue& size) {
    const Units units = effective_units(size, ElementUnits());
    if (units.kind != UnitsKind::chars && units.kind != UnitsKind::char_sample)
        return MpTitledGadget::SizeInUnits(size);
    // In character units the size is the text's: the arrows and frame go
    // beside and around it.
    const ui::Size room = Room();
    const ui::Size now = GetSize();
    // The current size goes in as text size, without the room: a gadget 130 wide with a room of 30
    // passes 100.
    const DevicePoint d = to_device(units, size.parts, size.first, size.second, Metrics(WindowPresentation()),
                                    DevicePoint{now.cx - room.cx, now.cy - room.cy});
    // A negative result counts as zero, so the gadget keeps at least the room for its arrows and
    // frame.
    SetSize(ui::Size{std::max(d.x, 0) + room.cx, std::max(d.y, 0) + room.cy});
}

bool MpZNum::QueryAttribute(int id, std::string& out) {
    if (id != kw::SIZE || hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_) || !InCharUnits())
        return MpTitledGadget::QueryAttribute(id, out);
    // The reverse of SizeInUnits: the room comes off again before the size is put into units.
    const ui::Size s = GetSize(), room = Room();
    out += format_in_units(std::max(s.cx - room.cx, 0), std::max(s.cy - room.cy, 0), ElementUnits(),
                           Metrics(WindowPresentation()));
    return true;
}

void MpZNum::FitToContent() {
    // VALUE's width as M reads it, one character high.
    const ui::FontMetrics m = FontMetrics();
    // The width comes from format_float, while the field shows the result of Shown, so the two
    // texts can differ in length.
    int width = MeasureText(format_float(Number().Value())).cx;
    // When the text measures nothing, five characters' width is used instead.
    if (width <= 0) width = 5 * m.char_width;
    const ui::Size room = Room();
    SetSize(ui::Size{width + room.cx, m.height + room.cy});
}

}  // namespace zvk::mw

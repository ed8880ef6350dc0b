// The date gadget as a box of the back end's edit fields and buttons.
#include "mwapi/gadgets/date_presentation.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "mwapi/gadgets/bitmap_button.h"
#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"
#include "platform/ui/ui_types.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_date(MEntity& entity) {
    if (dynamic_cast<MeZDate*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpZDate>(entity);
}

// The control ids of the box's children: the spin buttons, then the day,
// month and year fields.
constexpr std::uint32_t kUpId = 1, kDownId = 2, kFirstFieldId = 3;
// The box's sunken edge.
constexpr int kEdgeRoom = 3;
// What the box adds to the character height.
constexpr int kHeightRoom = 6;

// An arrow on a spin button's face: the toolkit's spin arrow on its
// button face, else a triangle pointing up or down, grey on a disabled
// button, which never shows pushed.
void paint_spin(ui::Canvas& canvas, const ui::Rect& face, bool pushed, bool up, bool greyed) {
    // The toolkit's own button and spin arrow where it has them.
    using Part = ui::Canvas::Part;
    if (greyed) pushed = false;
    if (canvas.standard_part(face, Part::button_face, !greyed, pushed)) {
        (void)canvas.standard_part(face, up ? Part::spin_up : Part::spin_down, !greyed, pushed);
        return;
    }
    const ui::Colour face_colour{212, 208, 200}, light{255, 255, 255}, shadow{128, 128, 128}, black{0, 0, 0};
    const ui::Colour dark = greyed ? shadow : black;
    if (greyed) pushed = false;
    canvas.fill_rect(face, face_colour);
    const int r = face.right - 1, b = face.bottom - 1;
    canvas.line({face.left, face.top}, {r, face.top}, pushed ? shadow : light);
    canvas.line({face.left, face.top}, {face.left, b}, pushed ? shadow : light);
    canvas.line({face.left, b}, {r + 1, b}, pushed ? light : dark);
    canvas.line({r, face.top}, {r, b}, pushed ? light : dark);
    const int half = std::max(1, std::min(face.width() - 6, face.height() - 4) / 2);
    const int cx = (face.left + face.right) / 2 + (pushed ? 1 : 0);
    const int top = (face.top + face.bottom - half) / 2 + (pushed ? 1 : 0);
    for (int i = 0; i < half; ++i) {
        const int w = up ? i : half - 1 - i;
        canvas.line({cx - w, top + i}, {cx + w + 1, top + i}, dark);
    }
}

bool is_ctrl_down(ui::Ui& u) { return (u.get_key_state(ui::VK_CONTROL) & 0x8000) != 0; }

}  // namespace

// A spin button of the box: a button window the box draws, tracked as any
// button (the pointer going off it lets it up, back on pushes it again);
// each time it goes down or comes up, and each click, it tells the box.
class DateSpinButton : public CMBitmapButton {
  public:
    DateSpinButton(bool up, std::function<void(bool)> pushed, std::function<void()> clicked)
        : up_(up), pushed_(std::move(pushed)), clicked_(std::move(clicked)) {}

  protected:
    void DrawItem(ui::Canvas& canvas, const DrawRequest& request) override {
        if (request.action == ODA_FOCUS) return;
        paint_spin(canvas, request.item, (request.state & ODS_SELECTED) != 0, up_,
                   (request.state & ODS_DISABLED) != 0);
    }
    void OnPushedChange(bool pushed) override {
        if (pushed_) pushed_(pushed);
    }
    void OnClicked() override {
        if (clicked_) clicked_();
    }

  private:
    bool up_;
    std::function<void(bool)> pushed_;
    std::function<void()> clicked_;
};

void RegisterZDate() {
    SetEntityMaker(etype::ZDATE, MakeZDateEntity);
    SetPresentationFactory(etype::ZDATE, make_date);
}

MpZDate::MpZDate(MEntity& entity) : MpTitledGadget(entity) {}

MpZDate::~MpZDate() {
    // The window forgets the box as the focus it gives back.
    MFocusPair& pair = FocusPair();
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    DestroyChildren();
}

void MpZDate::DestroyChildren() {
    // The box has no fields while they go: a focused one hands the focus
    // to the box, which finds none to pass it on to.
    std::array<Field, 3> fields = std::move(fields_);
    std::array<Spin, 2> spins = std::move(spins_);
    for (Field& f : fields_) f.peer.reset();
    for (Spin& s : spins_) s.peer.reset();
    current_ = -1;
    if (MpWindow* window = WindowPresentation(); window && window->ExistingToolTips()) {
        for (Field& f : fields)
            if (f.peer) window->ExistingToolTips()->remove_tool(f.peer->hwnd());
        for (Spin& s : spins)
            if (s.peer) window->ExistingToolTips()->remove_tool(s.peer->hwnd());
    }
    for (Field& f : fields) DropChild(f);
    for (Spin& s : spins) DropChild(s);
}

bool MpZDate::CreateWnd() {
    if (!CreateControl(0, std::string())) return false;
    ui::Ui& u = Ui();
    ui::PeerFactory& make = ui::peer_factory_of(u);
    const std::uint32_t child = ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS;
    for (int i = 0; i < 3; ++i) {
        Field& f = fields_[std::size_t(i)];
        f.peer = make.edit(u, hwnd_, kFirstFieldId + std::uint32_t(i), ui::Rect{},
                           child | ui::WS_BORDER | ui::ES_AUTOHSCROLL);
        if (!f.peer) return false;
        // The keys come through the field's window, where the box takes
        // the arrows and what may not be typed.
        f.peer->set_keys_through_window(true);
        if (i == MeZDate::kMonth) f.peer->set_read_only(true);
        // The day takes two digits, the year four (a whole year typed into
        // the two-digit look counts as that year).
        else f.peer->set_limit(i == MeZDate::kDay ? 2 : 4);
        TakeChild(f, [this, i](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
            return FieldProc(i, h, m, w, l);
        });
    }
    for (int i = 0; i < 2; ++i) {
        Spin& s = spins_[std::size_t(i)];
        const bool up = i == 0;
        s.peer = std::make_unique<DateSpinButton>(
            up, [this, up](bool pushed) { OnSpinPushed(up, pushed); }, [this, up] { StepCurrent(up); });
        if (!s.peer->Create(u, up ? "+" : "-", child, ui::Rect{}, hwnd_, up ? kUpId : kDownId)) {
            s.peer.reset();
            return false;
        }
        TakeChild(s, [this, i](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
            return SpinProc(i, h, m, w, l);
        });
    }
    LowerFrames(*this);
    return true;
}

// ---- apply -------------------------------------------------------------------------------

bool MpZDate::Realize(bool create) {
    MAttrTbl& t = Table();
    const bool font_changed =
        t.Value(kw::FFACE).changed || t.Value(kw::FSTYLE).changed || t.Value(kw::FSIZE).changed;
    if (!MpTitledGadget::Realize(create)) return false;
    if (create || font_changed)
        for (Field& f : fields_) f.peer->set_font(font_);
    if (t.Value(kw::CANCHANGE).TakeChanged() || create) {
        const bool can = t.Truth(kw::CANCHANGE);
        fields_[MeZDate::kDay].peer->set_read_only(!can);
        fields_[MeZDate::kYear].peer->set_read_only(!can);
        for (Spin& s : spins_) Ui().enable_window(s.peer->hwnd(), can && Ui().is_window_enabled(hwnd_));
    }
    const bool months = t.Value(kw::ZMONTHS).TakeChanged();
    const bool format = t.Value(kw::ZDATEFORMAT).TakeChanged();
    const bool value = t.Value(kw::VALUE).TakeChanged();
    if (months || format || create || font_changed) {
        Measure();
        // The box keeps room for its fields.
        SetSize(GetSize());
    }
    if (value || format || months || create) {
        Date().ShowAll();
        ShowTexts();
    }
    if (t.Value(kw::ZTOOLTIP).TakeChanged() || create) ShowToolTip();
    for (Field& f : fields_) ShowPeerColours(*this, *f.peer);
    return true;
}

void MpZDate::ShowToolTip() {
    // The box and every window in it: the fields and the spin buttons.
    MpWindow* window = WindowPresentation();
    const MAttrTbl& t = Table();
    const bool shown = t.Present(kw::ZTOOLTIP);
    ui::ToolTipPeer* tips = window == nullptr ? nullptr : shown ? window->ToolTips() : window->ExistingToolTips();
    if (tips == nullptr) return;
    const std::string text = shown ? ToolTipShown(t.Text(kw::ZTOOLTIP)) : std::string();
    std::vector<ui::Hwnd> parts{hwnd_};
    for (const Field& f : fields_)
        if (f.peer) parts.push_back(f.peer->hwnd());
    for (const Spin& s : spins_)
        if (s.peer) parts.push_back(s.peer->hwnd());
    for (const ui::Hwnd h : parts) {
        if (h == ui::kNoWindow) continue;
        if (!shown) tips->remove_tool(h);
        else if (!tips->set_tool_text(h, text)) tips->add_tool(h, ui::Rect{}, text);
    }
}

ui::Hwnd MpZDate::SpinWindow(bool up) const {
    const Spin& s = spins_[up ? 0 : 1];
    return s.peer ? s.peer->hwnd() : ui::kNoWindow;
}

void MpZDate::StepCurrent(bool up) { StepField(current_ >= 0 ? current_ : MeZDate::kDay, up, 1); }

void MpZDate::OnSpinPushed(bool up, bool pushed) {
    // Held down: a step after the first delay, then at the repeat rate.
    ui::Ui& u = Ui();
    if (hwnd_ == ui::kNoWindow) return;
    u.kill_timer(hwnd_, kRepeat);
    if (pushed) {
        repeat_up_ = up;
        u.set_timer(hwnd_, kFirstRepeat, kFirstRepeatMs);
    } else {
        u.kill_timer(hwnd_, kFirstRepeat);
    }
}

void MpZDate::Measure() {
    MDateFont font;
    font.char_width = FontMetrics().char_width;
    font.text_width = [this](std::string_view text) { return MeasureText(text).cx; };
    Date().Format().Measure(font);
}

int MpZDate::MinWidth() {
    const MDateFormatValue& f = Date().Format();
    return f.order.count * (f.char_width - 1) + f.TotalWidth() + SpinWidth() + kEdgeRoom;
}

ui::Size MpZDate::ContentRoom() {
    const MDateFormatValue& f = Date().Format();
    return ui::Size{f.order.count * (f.char_width - 1) + SpinWidth() + kEdgeRoom, kHeightRoom};
}

void MpZDate::SetSize(ui::Size size) {
    if (fields_[0].peer) size.cx = std::max(size.cx, MinWidth());
    MpTitledGadget::SetSize(size);
    Layout();
}

void MpZDate::SizeInUnits(const UnitValue& size) {
    Measure();
    const ui::Size room = ContentRoom();
    const ui::Size now = GetSize();
    const DevicePoint d = to_device(effective_units(size, ElementUnits()), size.parts, size.first, size.second,
                                    Metrics(WindowPresentation()), DevicePoint{now.cx - room.cx, now.cy - room.cy});
    SetSize(ui::Size{std::max(d.x, 0) + room.cx, std::max(d.y, 0) + room.cy});
}

void MpZDate::FitToContent() {
    Measure();
    SetSize(ui::Size{MinWidth(), FontMetrics().height + kHeightRoom});
}

bool MpZDate::QueryAttribute(int id, std::string& out) {
    if (id != kw::SIZE || hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_))
        return MpTitledGadget::QueryAttribute(id, out);
    // The fields' content, without the box's own room.
    const ui::Size s = GetSize(), room = ContentRoom();
    out += format_in_units(std::max(s.cx - room.cx, 0), std::max(s.cy - room.cy, 0), ElementUnits(),
                           Metrics(WindowPresentation()));
    return true;
}

void MpZDate::Layout() {
    if (!fields_[0].peer || hwnd_ == ui::kNoWindow) return;
    ui::Ui& u = Ui();
    const ui::Rect client = u.get_client_rect(hwnd_);
    const int cx = client.width(), cy = client.height();
    const MDateFormatValue& f = Date().Format();
    const int count = std::clamp(int(f.order.count), 1, 3);
    // A longer year being typed widens its field out of the spare room
    // first; without enough, it pushes the spin buttons on.
    year_growth_ = YearGrowth();
    const int min = MinWidth() + year_growth_;
    int extra = 0, remainder = 0;
    if (cx >= min) {
        extra = (cx - min) / count;
        remainder = (cx - min) % count;
    }
    // Every position that names a field shows it, an empty one between
    // two fields included; the last field shown takes the remainder.
    std::array<bool, 3> placed{};
    int last = -1;
    for (int slot = 0; slot < 3; ++slot)
        if (MeZDate::FieldOfCode(f.order.order[std::size_t(slot)]) >= 0) last = slot;
    int x = 1;
    for (int slot = 0; slot < 3; ++slot) {
        const int field = MeZDate::FieldOfCode(f.order.order[std::size_t(slot)]);
        if (field < 0) continue;
        int content = 0;
        switch (field) {
        case MeZDate::kDay: content = 2 * f.digit_width; break;
        case MeZDate::kMonth: content = f.MonthWidth(); break;
        default: content = f.YearWidth() + year_growth_; break;
        }
        const int width = f.char_width + extra + content + (slot == last ? remainder : 0);
        const ui::Hwnd h = fields_[std::size_t(field)].peer->hwnd();
        u.move_window(h, ui::Rect{x, 1, x + width, 1 + std::max(cy - 3, 1)});
        u.show_window(h, ui::SW_SHOW);
        placed[std::size_t(field)] = true;
        x += width - 1;
    }
    for (int i = 0; i < 3; ++i)
        if (!placed[std::size_t(i)]) u.show_window(fields_[std::size_t(i)].peer->hwnd(), ui::SW_HIDE);
    const int h = std::max(cy - 4, 2), y = 2;
    u.move_window(spins_[0].peer->hwnd(), ui::Rect{x, y, x + SpinWidth(), y + h / 2});
    u.move_window(spins_[1].peer->hwnd(), ui::Rect{x, y + h / 2, x + SpinWidth(), y + h});
    u.invalidate_rect(hwnd_, nullptr, false);
}

int MpZDate::YearGrowth() {
    const MDateFormatValue& f = Date().Format();
    const ui::EditPeer* year = fields_[MeZDate::kYear].peer.get();
    if (f.order.year_style != kYearTwoDigits || year == nullptr) return 0;
    bool shown = false;
    for (int slot = 0; slot < 3; ++slot)
        shown = shown || MeZDate::FieldOfCode(f.order.order[std::size_t(slot)]) == MeZDate::kYear;
    if (!shown) return 0;
    const int typed = int(year->text().size());
    return typed > 2 ? (typed - 2) * f.digit_width : 0;
}

void MpZDate::FitYear() {
    if (YearGrowth() != year_growth_) Layout();
}

void MpZDate::Paint(ui::Canvas& canvas, ui::Rect client) {
    canvas.fill_rect(client, BackgroundColour());
    // The sunken edge around the fields.
    const int r = client.right - 1, b = client.bottom - 1;
    canvas.line({client.left, client.top}, {r, client.top}, ui::Colour{128, 128, 128});
    canvas.line({client.left, client.top}, {client.left, b}, ui::Colour{128, 128, 128});
    canvas.line({client.left, b}, {r + 1, b}, ui::Colour{255, 255, 255});
    canvas.line({r, client.top}, {r, b}, ui::Colour{255, 255, 255});
}

bool MpZDate::SetEnabled(bool enable) {
    const bool changed = MpTitledGadget::SetEnabled(enable);
    ui::Ui& u = Ui();
    for (Field& f : fields_)
        if (f.peer) u.enable_window(f.peer->hwnd(), enable);
    for (Spin& s : spins_)
        if (s.peer) u.enable_window(s.peer->hwnd(), enable && Table().Truth(kw::CANCHANGE));
    return changed;
}

// ---- the fields ----------------------------------------------------------------------------

int MpZDate::FieldOf(ui::Hwnd hwnd) const {
    if (hwnd == ui::kNoWindow) return -1;
    for (int i = 0; i < 3; ++i)
        if (fields_[std::size_t(i)].peer && fields_[std::size_t(i)].peer->hwnd() == hwnd) return i;
    return -1;
}

bool MpZDate::IsSpin(ui::Hwnd hwnd) const {
    return hwnd != ui::kNoWindow && ((spins_[0].peer && spins_[0].peer->hwnd() == hwnd) ||
                                     (spins_[1].peer && spins_[1].peer->hwnd() == hwnd));
}

bool MpZDate::FocusInFields() { return FieldOf(Ui().get_focus()) >= 0; }

void MpZDate::ShowTexts() {
    MeZDate& d = Date();
    for (int i = 0; i < 3; ++i) {
        ui::EditPeer* p = fields_[std::size_t(i)].peer.get();
        if (p && p->text() != d.texts[std::size_t(i)]) p->set_text(d.texts[std::size_t(i)]);
    }
    FitYear();
}

void MpZDate::TakeTexts() {
    MeZDate& d = Date();
    for (int i = 0; i < 3; ++i)
        if (ui::EditPeer* p = fields_[std::size_t(i)].peer.get()) d.texts[std::size_t(i)] = p->text();
}

void MpZDate::Commit(int field) {
    TakeTexts();
    Date().Commit(field);
    ShowTexts();
}

void MpZDate::StepField(int field, bool up, int count) {
    if (field < 0) return;
    TakeTexts();
    const int fired = Date().Step(field, up, count);
    ShowTexts();
    if (fired > 0) Date().OnUserEdit();
    FireSelect(fired);
}

void MpZDate::FireSelect(int count) {
    MEventList* list = Gadget().CurrentEvents();
    for (int i = 0; i < count; ++i) {
        MESpec* spec = list ? list->FindSpec(kw::SELECT) : nullptr;
        if (!spec || !spec->CanFire()) return;
        QueueEvent(NewWindowEvent(*spec, EventClass(), Self()));
    }
}

void MpZDate::FocusField(int field) {
    if (field < 0) {
        // The first field the format shows.
        const MDateFormatValue& f = Date().Format();
        for (int slot = 0; slot < 3 && field < 0; ++slot) field = MeZDate::FieldOfCode(f.order.order[std::size_t(slot)]);
        if (field < 0) field = MeZDate::kDay;
    }
    // While the fields go there is none to take it.
    if (!fields_[std::size_t(field)].peer) return;
    moving_ = true;
    Ui().set_focus(fields_[std::size_t(field)].peer->hwnd());
    moving_ = false;
}

void MpZDate::MoveBetweenFields(bool right) {
    // The fields shown, in the format's order; the move wraps round.
    const MDateFormatValue& f = Date().Format();
    std::vector<int> shown;
    for (int slot = 0; slot < 3; ++slot)
        if (const int field = MeZDate::FieldOfCode(f.order.order[std::size_t(slot)]); field >= 0) shown.push_back(field);
    const int n = int(shown.size());
    if (n < 2) return;
    int p = 0;
    for (int i = 0; i < n; ++i)
        if (shown[std::size_t(i)] == current_) p = i;
    const int target = shown[std::size_t(((right ? p + 1 : p - 1) + n) % n)];
    ui::EditPeer* peer = fields_[std::size_t(target)].peer.get();
    if (!peer) return;
    Ui().set_focus(peer->hwnd());
    // The field comes selected, as in the toolkit's own date field: what
    // is typed next replaces its value.
    if (fields_[std::size_t(target)].peer.get() == peer) peer->set_selection(0, -1);
}

void MpZDate::OnKeyboardFocus() {
    const int field = FieldOf(Ui().get_focus());
    if (field >= 0) fields_[std::size_t(field)].peer->set_selection(0, -1);
}

ui::LResult MpZDate::FieldProc(int field, ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    Field& f = fields_[std::size_t(field)];
    ui::Ui& u = Ui();
    if (!f.peer) return u.def_window_proc(hwnd, message, w, l);
    ui::LResult result = 0;
    switch (message) {
    case ui::WM_SETFOCUS: {
        // The widget takes the keyboard first.
        if (f.proc) f.proc(hwnd, message, w, l);
        current_ = field;
        // Between the box's own windows the focus moves without events.
        const ui::Hwnd from = ui::Hwnd(w);
        const bool inside = FieldOf(from) >= 0 || IsSpin(from) || from == hwnd_;
        if (!inside || moving_) HandleFocusChange(from, false);
        return 0;
    }
    case ui::WM_KILLFOCUS: {
        // Leaving a field takes its digits into VALUE.
        if (Date().texts[std::size_t(field)] != f.peer->text()) Date().OnUserEdit();
        Commit(field);
        return f.proc ? f.proc(hwnd, message, w, l) : 0;
    }
    case ui::WM_KEYDOWN: {
        const std::uint32_t vk = std::uint32_t(w);
        if (vk == ui::VK_UP || vk == ui::VK_DOWN) {
            (void)HandleInput(hwnd, message, w, l, &result);
            StepField(field, vk == ui::VK_UP, std::max<int>(1, int(ui::low_word(std::uint64_t(l)))));
            return 0;
        }
        if ((vk == ui::VK_LEFT || vk == ui::VK_RIGHT) && is_ctrl_down(u)) {
            MoveBetweenFields(vk == ui::VK_RIGHT);
            return 0;
        }
        // Tab, Enter, Esc and the window's keys are the gadget's: the
        // focus moves on, or the default or cancel button is pressed.  (The
        // box's own handling would send them back to this field.)
        if (vk == ui::VK_TAB || vk == ui::VK_RETURN || vk == ui::VK_ESCAPE) return GadgetProc(hwnd, message, w, l);
        if (HandleInput(hwnd, message, w, l, &result)) return result;
        // The month's name cannot be edited (F1 still asks for help).
        if (field == MeZDate::kMonth && vk != ui::VK_LEFT && vk != ui::VK_RIGHT && vk != ui::VK_F1) return 0;
        return f.proc ? f.proc(hwnd, message, w, l) : 0;
    }
    case ui::WM_CHAR: {
        // Digits and Backspace type into the day and year; nothing into the
        // month.
        const bool typed = (w >= '0' && w <= '9') || w == '\b';
        if (HandleInput(hwnd, message, w, l, &result)) return result;
        if (!typed || field == MeZDate::kMonth) return 0;
        return f.proc ? f.proc(hwnd, message, w, l) : 0;
    }
    case ui::WM_KEYUP:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_SYSKEYUP:
        if (HandleInput(hwnd, message, w, l, &result)) return result;
        return f.proc ? f.proc(hwnd, message, w, l) : 0;
    case ui::WM_SYSCHAR: return ControlProc(hwnd, message, w, l);
    case ui::WM_LBUTTONDOWN:
    case ui::WM_MBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_LBUTTONUP:
    case ui::WM_MBUTTONUP:
    case ui::WM_RBUTTONUP: {
        const bool down = message == ui::WM_LBUTTONDOWN || message == ui::WM_MBUTTONDOWN || message == ui::WM_RBUTTONDOWN;
        const int kind = message == ui::WM_LBUTTONDOWN || message == ui::WM_LBUTTONUP   ? 1
                         : message == ui::WM_MBUTTONDOWN || message == ui::WM_MBUTTONUP ? 2
                                                                                        : 3;
        const int x = ui::low_word_signed(l), y = ui::high_word_signed(l);
        // Inside the box a click goes straight on; from outside it takes
        // the gadget's focus first (held while a leave callback runs).
        bool passes = true;
        if (down && !FocusInFields()) passes = RequestFocus(hwnd, kind, w, x, y) != 0;
        else if (!down && (IsFocusPending() || u.get_focus() != hwnd)) passes = DeferAction(hwnd, kind, w, x, y) != 0;
        if (passes && f.proc) return f.proc(hwnd, message, w, l);
        return 0;
    }
    default: break;
    }
    return f.proc ? f.proc(hwnd, message, w, l) : u.def_window_proc(hwnd, message, w, l);
}

ui::LResult MpZDate::SpinProc(int index, ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    Spin& s = spins_[std::size_t(index)];
    if (message == ui::WM_SETFOCUS) {
        // A spin button keeps no focus: it goes back to the field, which
        // was committed as it lost it.
        if (s.proc) s.proc(hwnd, message, w, l);
        const ui::Hwnd from = ui::Hwnd(w);
        if (FieldOf(from) >= 0) Ui().set_focus(from);
        else FocusField(current_);
        return 0;
    }
    return s.proc ? s.proc(hwnd, message, w, l) : Ui().def_window_proc(hwnd, message, w, l);
}

bool MpZDate::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    *result = 0;
    switch (message) {
    case ui::WM_SETFOCUS:
        // The box hands the focus to the field that last had it; while
        // the box is the focus already (or a change waits) the change runs
        // here.
        if (FocusPair().gadget == Self() || FocusPair().unfocus_pending)
            if (HandleFocusChange(ui::Hwnd(w), false) == 0) return true;
        if (Ui().get_focus() == hwnd_) FocusField(current_);
        return true;
    case ui::WM_SIZE: Layout(); return false;
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
    case ui::WM_CHAR:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_SYSKEYUP: {
        // Keys sent to the box are its current field's.
        const int field = current_ >= 0 ? current_ : MeZDate::kDay;
        const ui::Hwnd h = fields_[std::size_t(field)].peer ? fields_[std::size_t(field)].peer->hwnd() : ui::kNoWindow;
        if (h == ui::kNoWindow) return false;
        *result = FieldProc(field, h, message, w, l);
        return true;
    }
    case ui::WM_TIMER:
        if (w == kFirstRepeat) {
            Ui().kill_timer(hwnd_, kFirstRepeat);
            Ui().set_timer(hwnd_, kRepeat, kRepeatMs);
        } else if (w != kRepeat) {
            return false;
        }
        StepCurrent(repeat_up_);
        return true;
    case ui::WM_COMMAND: {
        const std::uint32_t id = ui::low_word(w), code = ui::high_word(w);
        if (code == ui::EN_CHANGE && id >= kFirstFieldId && id < kFirstFieldId + 3 &&
            fields_[id - kFirstFieldId].peer) {
            const int field = int(id - kFirstFieldId);
            Date().texts[std::size_t(field)] = fields_[std::size_t(field)].peer->text();
            Date().OnUserEdit();
            if (field == MeZDate::kYear) FitYear();
        }
        return true;
    }
    default: return false;
    }
}

}  // namespace zvk::mw

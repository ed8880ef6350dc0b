// The radio button set as a container of the back end's radio buttons.
#include "mwapi/gadgets/radio_set_presentation.h"

#include <algorithm>
#include <new>

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"
#include "platform/host_codepage.h"
#include "platform/ui/control_look.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_radio_set(MEntity& entity) {
    if (dynamic_cast<MeRadioButtonSet*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpRadioButtonSet>(entity);
}

// The box of a radio button before any button tells the desktop's.
constexpr ui::Size kDefaultCell{13, 13};

bool is_arrow(ui::WParam vk) {
    return vk == ui::VK_UP || vk == ui::VK_DOWN || vk == ui::VK_LEFT || vk == ui::VK_RIGHT;
}

}  // namespace

void RegisterRadioButtonSet() {
    SetEntityMaker(etype::RADIO, MakeRadioButtonSetEntity);
    SetPresentationFactory(etype::RADIO, make_radio_set);
}

MpRadioButtonSet::MpRadioButtonSet(MEntity& entity) : MpTitledGadget(entity) {
    brush_role_ = ColorRole::button_face;
}

MpRadioButtonSet::~MpRadioButtonSet() {
    // The window forgets the set as the focus it gives back.
    MFocusPair& pair = FocusPair();
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    DestroyButtons();
}

bool MpRadioButtonSet::CreateWnd() { return CreateControl(0, std::string()); }

// ---- the buttons ------------------------------------------------------------------------

void MpRadioButtonSet::DestroyButtons() {
    // The set has no buttons while they go: a focused one hands the focus
    // to the container, which finds none to pass it on to.
    std::vector<Button> old = std::move(buttons_);
    buttons_.clear();
    focus_ = -1;
    MpWindow* window = WindowPresentation();
    ui::ToolTipPeer* tips = window ? window->ExistingToolTips() : nullptr;
    for (Button& b : old) {
        if (tips && b.peer && b.peer->hwnd() != ui::kNoWindow) tips->remove_tool(b.peer->hwnd());
        DropChild(b);
    }
}

bool MpRadioButtonSet::MakeButtons() {
    ui::Ui& u = Ui();
    auto& items = RadioSet().Choices().Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        ChoiceItem& item = items[i];
        Button b;
        try {
            b.key = item.key;
            // Plain radio buttons: the set, not the button, keeps the
            // state.  The index is the control id (16 bits: a set holds at
            // most 65,535 choices).
            b.peer = ui::peer_factory_of(u).button(
                u, hwnd_, std::uint32_t(i), ui::Rect{},
                ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS | ui::BS_RADIOBUTTON,
                host_ansi_to_utf8(item.text));
        } catch (const std::bad_alloc&) {
            b.peer.reset();
        }
        if (!b.peer) {
            MModel::Get().Errors().SetElement(-1, Self());
            return false;
        }
        TakeChild(b, [this, i](ui::Hwnd hwnd, std::uint32_t m, ui::WParam w, ui::LParam l) {
            return ButtonProc(i, hwnd, m, w, l);
        });
        item.state = ChoiceItem::kShown;
        buttons_.push_back(std::move(b));
    }
    return true;
}

bool MpRadioButtonSet::ShowsChoices() {
    const auto& items = RadioSet().Choices().Items();
    if (items.size() != buttons_.size()) return false;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].key.compare(buttons_[i].key) != 0) return false;
    return true;
}

int MpRadioButtonSet::IndexOf(ui::Hwnd hwnd) const {
    if (hwnd == ui::kNoWindow) return -1;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].peer && buttons_[i].peer->hwnd() == hwnd) return int(i);
    return -1;
}

bool MpRadioButtonSet::FocusInSet() {
    const ui::Hwnd f = Ui().get_focus();
    return f != ui::kNoWindow && (f == hwnd_ || IndexOf(f) >= 0);
}

// ---- apply -------------------------------------------------------------------------------

bool MpRadioButtonSet::Realize(bool create) {
    if (!MpTitledGadget::Realize(create)) return false;
    MAttrTbl& t = Table();
    MeRadioButtonSet& set = RadioSet();
    ListChoices& choices = set.Choices();
    ui::Ui& u = Ui();
    bool ok = true;
    // Killed choices go now; the buttons are made again when the choices
    // are not those they show.
    for (std::size_t i = choices.Size(); i-- > 0;)
        if (choices.Items()[i].removed()) choices.Purge(i);
    (void)choices.TakePending();
    (void)choices.TakeRebuild();
    (void)choices.TakeRedraw();
    const bool framed = t.Value(kw::FRAMED).TakeChanged();
    const bool structure = create || !ShowsChoices();
    bool had_focus = false;
    if (structure) {
        const RowColStep grid = set.Grid();
        const int n = int(choices.Size());
        const int k = std::max(grid.count, 1);
        const int other = std::max((n + k - 1) / k, 1);
        columns_ = grid.column ? k : other;
        rows_ = grid.column ? other : k;
        by_rows_ = grid.horizontal;
        had_focus = !create && FocusInSet();
        DestroyButtons();
        if (!MakeButtons()) ok = false;
        ShowToolTip();
    }
    (void)t.Value(kw::ROWCOL).TakeChanged();
    if (!set.ApplyValue()) ok = false;

    const bool font_changed = structure || !(Font() == buttons_font_);
    buttons_font_ = Font();
    const bool active = t.Truth(kw::ACTIVE);
    bool texts_changed = false, any_enabled = false;
    auto& items = choices.Items();
    for (std::size_t i = 0; i < buttons_.size() && i < items.size(); ++i) {
        ui::ButtonPeer& peer = *buttons_[i].peer;
        const ChoiceItem& item = items[i];
        if (font_changed) peer.set_font(Font());
        // The caption shows the characters M's ANSI text stands for.
        const std::string caption = host_ansi_to_utf8(item.text);
        if (peer.text() != caption) {
            peer.set_text(caption);
            texts_changed = true;
        }
        ShowPeerColours(*this, peer);
        const bool enable = active && !item.inactive();
        u.enable_window(peer.hwnd(), enable);
        any_enabled = any_enabled || enable;
    }
    ShowChecks();
    // Without SIZE the set fits its choices again.
    if (!t.Present(kw::SIZE) && (structure || font_changed || texts_changed)) t.Value(kw::SIZE).changed = true;
    if (structure || font_changed || framed) Layout();
    if (framed) u.invalidate_rect(hwnd_, nullptr, true);
    // With no button to take it the set takes no focus.
    if (!IsUnderBuildMode()) focus_hwnd_ = any_enabled ? hwnd_ : ui::kNoWindow;
    // Buttons made again while the focus was in the set: it stays there.
    if (had_focus) FocusButton();
    return ok;
}

void MpRadioButtonSet::ShowToolTip() {
    MpWindow* window = WindowPresentation();
    const MAttrTbl& t = Table();
    const bool shown = t.Present(kw::ZTOOLTIP);
    ui::ToolTipPeer* tips = window == nullptr ? nullptr : shown ? window->ToolTips() : window->ExistingToolTips();
    if (tips == nullptr) return;
    const std::string text = shown ? ToolTipShown(t.Text(kw::ZTOOLTIP)) : std::string();
    for (const Button& b : buttons_) {
        const ui::Hwnd h = b.peer->hwnd();
        if (!shown)
            tips->remove_tool(h);
        else if (!tips->set_tool_text(h, text))
            tips->add_tool(h, ui::Rect{}, text);
    }
}

void MpRadioButtonSet::ShowChecks() {
    const auto& items = RadioSet().Choices().Items();
    for (std::size_t i = 0; i < buttons_.size() && i < items.size(); ++i) {
        const bool on = items[i].selected;
        // The chosen button is where the focus comes back to.
        if (on && buttons_[i].peer->check() != ui::BST_CHECKED) focus_ = int(i);
        buttons_[i].peer->set_check(on ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    }
}

// ---- geometry ------------------------------------------------------------------------------

int MpRadioButtonSet::FrameRoom() const { return entity_.Table().Truth(kw::FRAMED) ? 4 : 0; }

ui::Size MpRadioButtonSet::Cell() const {
    const ui::Size s = buttons_.empty() ? ui::Size{} : buttons_.front().peer->indicator_size();
    return s.cx > 0 && s.cy > 0 ? s : kDefaultCell;
}

void MpRadioButtonSet::Layout() {
    if (buttons_.empty()) return;
    ui::Ui& u = Ui();
    const ui::Rect client = u.get_client_rect(hwnd_);
    const ui::Size cell = Cell();
    const int d = FrameRoom();
    const int text_width = std::max(client.width() - d - cell.cx, 0);
    const int height = std::max(client.height() - d, 0);
    const int row_height = std::max(height / rows_, int(cell.cy));
    const int column_width = std::max(text_width / columns_ - cell.cx, cell.cx * 5 / 4) + cell.cx;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const int at = int(i);
        const int row = by_rows_ ? at / columns_ : at % rows_;
        const int column = by_rows_ ? at % columns_ : at / rows_;
        const int left = column * column_width + cell.cx + d / 2;
        const int top = d / 2 + row * row_height;
        u.move_window(buttons_[i].peer->hwnd(), ui::Rect{left, top, left + column_width - d / 2, top + row_height});
    }
}

void MpRadioButtonSet::SetSize(ui::Size size) {
    MpTitledGadget::SetSize(size);
    Layout();
}

bool MpRadioButtonSet::InCharUnits() {
    const UnitsKind k = ElementUnits().kind;
    return k == UnitsKind::chars || k == UnitsKind::char_sample;
}

// The outer size (the container) and the inner one (the room of the
// choices' texts) differ by the frame, the boxes and gaps of each column
// and the extra height of each row.
ui::Size MpRadioButtonSet::InnerToOuter(ui::Size inner) const {
    const ui::FontMetrics m = FontMetrics();
    const ui::Size cell = Cell();
    const int a = std::max(m.height, 1), c = std::max(a + a / 2, int(cell.cy));
    const int spacing = m.char_width;
    int width = inner.cx + (spacing + 2 * cell.cx) * columns_ + cell.cx;
    int height = inner.cy + (c - a) * (inner.cy / a);
    if (inner.cy % a != 0) height += cell.cy < c ? a / 4 : cell.cy - a;
    const int d = FrameRoom();
    return ui::Size{width + d, height + d};
}

ui::Size MpRadioButtonSet::OuterToInner(ui::Size outer) const {
    const ui::FontMetrics m = FontMetrics();
    const ui::Size cell = Cell();
    const int a = std::max(m.height, 1), c = std::max(a + a / 2, int(cell.cy));
    const int spacing = m.char_width;
    const int d = FrameRoom();
    const int w = outer.cx - d, h = outer.cy - d;
    const int width = w - (spacing + 2 * cell.cx) * columns_ - cell.cx;
    int height = h - (h / c) * (c - a);
    if (h % c != 0) height += cell.cy < c ? -(a / 4) : a - cell.cy;
    return ui::Size{std::max(width, 0), std::max(height, 0)};
}

void MpRadioButtonSet::SizeInUnits(const UnitValue& size) {
    const Units units = effective_units(size, ElementUnits());
    if (units.kind != UnitsKind::chars && units.kind != UnitsKind::char_sample)
        return MpTitledGadget::SizeInUnits(size);
    // In character units the size is the room of the choices' texts.
    const ui::Size now = OuterToInner(GetSize());
    const DevicePoint d = to_device(units, size.parts, size.first, size.second, Metrics(WindowPresentation()),
                                    DevicePoint{now.cx, now.cy});
    SetSize(InnerToOuter(ui::Size{std::max(d.x, 0), std::max(d.y, 0)}));
}

bool MpRadioButtonSet::QueryAttribute(int id, std::string& out) {
    if (id != kw::SIZE || hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_) || !InCharUnits())
        return MpTitledGadget::QueryAttribute(id, out);
    const ui::Size inner = OuterToInner(GetSize());
    out += format_in_units(inner.cx, inner.cy, ElementUnits(), Metrics(WindowPresentation()));
    return true;
}

void MpRadioButtonSet::FitToContent() {
    // A column is as wide as the widest choice (five characters without
    // any), a row one character high.
    const ui::FontMetrics m = FontMetrics();
    const auto& items = RadioSet().Choices().Items();
    int widest = items.empty() ? 5 * m.char_width : 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string shown = MpTitledGadget::ShownTitle(host_ansi_to_utf8(items[i].text));
        widest = std::max(widest, int(MeasureText(shown).cx));
    }
    SetSize(InnerToOuter(ui::Size{widest * columns_, m.height * rows_}));
}

void MpRadioButtonSet::Paint(ui::Canvas& canvas, ui::Rect client) {
    canvas.fill_rect(client, BackgroundColour());
    if (FrameRoom() == 0) return;
    // An etched frame: a shadow line and a highlight one pixel right and
    // below it.
    const ui::Rect shadow{client.left, client.top, client.right - 1, client.bottom - 1};
    canvas.frame_rect(ui::Rect{shadow.left + 1, shadow.top + 1, shadow.right + 1, shadow.bottom + 1},
                      ui::look::kHighlight);
    canvas.frame_rect(shadow, ui::look::kShadow);
}

// ---- focus, keys and clicks -----------------------------------------------------------------

void MpRadioButtonSet::FocusButton() {
    const bool remembered = focus_ >= 0 && std::size_t(focus_) < buttons_.size() &&
                            Ui().is_window_enabled(buttons_[std::size_t(focus_)].peer->hwnd());
    int target = remembered ? focus_ : -1;
    for (std::size_t i = 0; target < 0 && i < buttons_.size(); ++i)
        if (Ui().is_window_enabled(buttons_[i].peer->hwnd())) target = int(i);
    focus_ = target;
    if (target < 0) return;
    moving_ = true;
    Ui().set_focus(buttons_[std::size_t(target)].peer->hwnd());
    moving_ = false;
}

void MpRadioButtonSet::MoveByArrow(std::size_t from, std::uint32_t vk) {
    const int n = int(buttons_.size());
    const int rows = rows_, columns = columns_;
    int row = by_rows_ ? int(from) / columns : int(from) % rows;
    int column = by_rows_ ? int(from) % columns : int(from) / rows;
    // Positions in the fill order; those past the last button and the
    // disabled ones are passed over.
    for (int step = 0; step < rows * columns; ++step) {
        switch (vk) {
        case ui::VK_UP:
            if (--row < 0) row = rows - 1, column = column == 0 ? columns - 1 : column - 1;
            break;
        case ui::VK_DOWN:
            if (++row >= rows) row = 0, column = column + 1 >= columns ? 0 : column + 1;
            break;
        case ui::VK_LEFT:
            if (--column < 0) column = columns - 1, row = row == 0 ? rows - 1 : row - 1;
            break;
        default:
            if (++column >= columns) column = 0, row = row + 1 >= rows ? 0 : row + 1;
            break;
        }
        const int at = by_rows_ ? row * columns + column : column * rows + row;
        if (at >= n || at == int(from)) continue;
        const ui::Hwnd h = buttons_[std::size_t(at)].peer->hwnd();
        if (!Ui().is_window_enabled(h)) continue;
        // The button the arrow comes to is chosen as well, as a click on
        // it would (CANCHANGE may refuse it); the choice waits for the
        // focus, which a callback may hold elsewhere.
        const MElementRef self = Self();
        Ui().set_focus(h);
        if (self.IsValid() && std::size_t(at) < buttons_.size() && buttons_[std::size_t(at)].peer->hwnd() == h &&
            Ui().get_focus() == h)
            Click(std::size_t(at));
        return;
    }
}

void MpRadioButtonSet::OnMnemonic(unsigned character) {
    const auto& items = RadioSet().Choices().Items();
    for (std::size_t i = 0; i < buttons_.size() && i < items.size(); ++i) {
        if (items[i].inactive() || !TextHasMnemonic(items[i].text, character)) continue;
        const ui::Hwnd h = buttons_[i].peer->hwnd();
        if (!Ui().is_window_enabled(h)) continue;
        if (Ui().get_focus() != h) Ui().set_focus(h);
        return;
    }
}

void MpRadioButtonSet::Click(std::size_t index) {
    if (index >= buttons_.size()) return;
    const MElementRef self = Self();
    std::vector<MeRadioButtonSet::Firing> fire;
    if (!RadioSet().OnClick(buttons_[index].key, &fire)) return;
    ShowChecks();
    focus_ = int(index);
    for (const MeRadioButtonSet::Firing& f : fire) {
        auto event = NewWindowEvent(*f.spec, EventClass(), self);
        event->SetAttr(kw::CHOICE, f.choice);
        QueueEvent(std::move(event));
    }
}

void MpRadioButtonSet::ClearPendingPointer() {
    MpTitledGadget::ClearPendingPointer();
    const int held = IndexOf(press_.TakeHeldClick(*this));
    if (held >= 0) Click(std::size_t(held));
}

ui::LResult MpRadioButtonSet::ButtonProc(std::size_t index, ui::Hwnd hwnd, std::uint32_t message, ui::WParam w,
                                         ui::LParam l) {
    ui::LResult result = 0;
    switch (message) {
    case ui::WM_SETFOCUS: {
        // The widget takes the keyboard first.
        if (index < buttons_.size() && buttons_[index].proc) buttons_[index].proc(hwnd, message, w, l);
        const bool from_inside = IndexOf(ui::Hwnd(w)) >= 0 || ui::Hwnd(w) == hwnd_;
        focus_ = int(index);
        // Coming from outside the set (or handed on by the container) it
        // is the gadget's focus change: UNFOCUS or CHANGE of the gadget
        // that had it, FOCUS of this one.
        if (!from_inside || moving_) HandleFocusChange(ui::Hwnd(w), false);
        return 0;
    }
    case ui::WM_KEYDOWN:
        if (is_arrow(w)) {
            MoveByArrow(index, std::uint32_t(w));
            return 0;
        }
        [[fallthrough]];
    case ui::WM_KEYUP:
        if (w == ui::VK_SPACE) {
            // The gadget's key event, then the button itself: Space pushes
            // it and clicks it as it comes up.
            FireKey(std::uint32_t(w), std::uint32_t((std::uint64_t(l) >> 16) & 0xFFFF));
            if (index < buttons_.size() && buttons_[index].proc) return buttons_[index].proc(hwnd, message, w, l);
            return 0;
        }
        return ControlProc(hwnd, message, w, l);
    case ui::WM_CHAR:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_SYSKEYUP:
    case ui::WM_SYSCHAR: return ControlProc(hwnd, message, w, l);
    default: break;
    }
    ui::ButtonPeer* peer = index < buttons_.size() ? buttons_[index].peer.get() : nullptr;
    if (press_.OnMessage(*this, hwnd, peer, FocusInSet(), message, w, l, &result)) return result;
    if (index < buttons_.size() && buttons_[index].proc) return buttons_[index].proc(hwnd, message, w, l);
    return Ui().def_window_proc(hwnd, message, w, l);
}

bool MpRadioButtonSet::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    *result = 0;
    switch (message) {
    case ui::WM_SETFOCUS:
        // The set's own window hands the focus to a button; while the set
        // is the focus already (or a change waits) the change runs here.
        if (FocusPair().gadget == Self() || FocusPair().unfocus_pending)
            if (HandleFocusChange(ui::Hwnd(w), false) == 0) return true;
        if (Ui().get_focus() == hwnd_) FocusButton();
        return true;
    case ui::WM_COMMAND: {
        // A button's click; other notifications are left alone.
        const std::size_t index = ui::low_word(w);
        if (ui::high_word(w) != ui::BN_CLICKED || index >= buttons_.size() ||
            buttons_[index].peer->hwnd() != ui::Hwnd(l))
            return true;
        if (press_.ClickNow(*this, ui::Hwnd(l))) Click(index);
        return true;
    }
    default: return false;
    }
}

}  // namespace zvk::mw

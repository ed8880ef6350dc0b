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

// Posted to the set's window when its buttons wait to be laid out.
constexpr std::uint32_t kLayoutDue = ui::WM_USER + 0x201;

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
    std::vector<std::unique_ptr<Button>> old = std::move(buttons_);
    buttons_.clear();
    placed_ = 0;
    focus_ = -1;
    MpWindow* window = WindowPresentation();
    ui::ToolTipPeer* tips = window ? window->ExistingToolTips() : nullptr;
    for (auto& b : old) {
        if (tips && b->peer && b->peer->hwnd() != ui::kNoWindow) tips->remove_tool(b->peer->hwnd());
        DropChild(*b);
    }
}

bool MpRadioButtonSet::MakeButton(std::size_t at, ChoiceItem& item) {
    ui::Ui& u = Ui();
    std::unique_ptr<Button> b;
    try {
        b = std::make_unique<Button>();
        b->key = item.key;
        // Plain radio buttons: the set, not the button, keeps the state.
        // Control ids are 16 bits: a set holds at most 65,535 choices.
        b->peer = ui::peer_factory_of(u).button(
            u, hwnd_, std::uint32_t(at & 0xFFFF), ui::Rect{},
            ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_CLIPSIBLINGS | ui::BS_RADIOBUTTON,
            host_ansi_to_utf8(item.text));
        if (b->peer) {
            buttons_.insert(buttons_.begin() + std::ptrdiff_t(at), nullptr);
            placed_ = std::min(placed_, at);
        }
    } catch (const std::bad_alloc&) {
        if (b) b->peer.reset();
    }
    if (!b || !b->peer) {
        MModel::Get().Errors().SetElement(-1, Self());
        return false;
    }
    Button* button = b.get();
    buttons_[at] = std::move(b);
    TakeChild(*button, [this, button](ui::Hwnd hwnd, std::uint32_t m, ui::WParam w, ui::LParam l) {
        return ButtonProc(*button, hwnd, m, w, l);
    });
    item.state = ChoiceItem::kShown;
    // In the set's font from the start: a button made after the first
    // fill is dressed only for what changed later.
    button->peer->set_font(Font());
    if (focus_ >= int(at)) ++focus_;
    // A new button shows the set's tooltip as the others do.
    if (Table().Present(kw::ZTOOLTIP))
        if (MpWindow* window = WindowPresentation())
            if (ui::ToolTipPeer* tips = window->ToolTips())
                tips->add_tool(button->peer->hwnd(), ui::Rect{}, ToolTipShown(Table().Text(kw::ZTOOLTIP)));
    return true;
}

void MpRadioButtonSet::DropButton(std::size_t at) {
    if (at >= buttons_.size()) return;
    std::unique_ptr<Button> b = std::move(buttons_[at]);
    buttons_.erase(buttons_.begin() + std::ptrdiff_t(at));
    placed_ = std::min(placed_, at);
    if (focus_ == int(at))
        focus_ = -1;
    else if (focus_ > int(at))
        --focus_;
    MpWindow* window = WindowPresentation();
    if (ui::ToolTipPeer* tips = window ? window->ExistingToolTips() : nullptr)
        if (b->peer && b->peer->hwnd() != ui::kNoWindow) tips->remove_tool(b->peer->hwnd());
    DropChild(*b);
}

bool MpRadioButtonSet::SyncButtons(bool all, std::vector<std::size_t>* touched, bool* reshaped) {
    ListChoices& choices = RadioSet().Choices();
    KeyedList<ChoiceItem>& items = choices.Items();
    std::vector<ChoiceItem*> pending = choices.TakePending();
    touched->clear();
    if (all) {
        // Killed choices go; every button is made again.
        for (std::size_t i = items.size(); i-- > 0;)
            if (items[i].removed()) choices.Purge(i);
        DestroyButtons();
        *reshaped = true;
        buttons_.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!MakeButton(i, items[i])) return false;
        return true;
    }
    return SyncChoiceParts(
        choices, pending, touched,
        [&](std::size_t place) {
            DropButton(place);
            *reshaped = true;
        },
        [&](std::size_t i, ChoiceItem& item) {
            *reshaped = true;
            return MakeButton(i, item);
        },
        [](std::size_t, ChoiceItem&) {});
}

bool MpRadioButtonSet::Dress(std::size_t index, bool font) {
    const auto& items = RadioSet().Choices().Items();
    if (index >= buttons_.size() || index >= items.size()) return false;
    ui::ButtonPeer& peer = *buttons_[index]->peer;
    const ChoiceItem& item = items[index];
    if (font) peer.set_font(Font());
    // The caption shows the characters M's ANSI text stands for.
    bool changed = false;
    const std::string caption = host_ansi_to_utf8(item.text);
    if (peer.text() != caption) {
        peer.set_text(caption);
        changed = true;
    }
    ShowPeerColours(*this, peer);
    Ui().enable_window(peer.hwnd(), look_.active && !item.inactive());
    ShowCheck(index);
    return changed;
}

int MpRadioButtonSet::IndexOf(ui::Hwnd hwnd) const {
    if (hwnd == ui::kNoWindow) return -1;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->peer && buttons_[i]->peer->hwnd() == hwnd) return int(i);
    return -1;
}

bool MpRadioButtonSet::FocusInSet() {
    // The buttons are the container's only children.
    const ui::Hwnd f = Ui().get_focus();
    return f != ui::kNoWindow && hwnd_ != ui::kNoWindow && (f == hwnd_ || Ui().get_parent(f) == hwnd_);
}

// ---- apply -------------------------------------------------------------------------------

void MpRadioButtonSet::CountGrid() {
    const int n = int(buttons_.size());
    const int k = std::max(grid_.count, 1);
    const int other = std::max((n + k - 1) / k, 1);
    columns_ = grid_.column ? k : other;
    rows_ = grid_.column ? other : k;
    by_rows_ = grid_.horizontal;
}

bool MpRadioButtonSet::Realize(bool create) {
    if (!MpTitledGadget::Realize(create)) return false;
    MAttrTbl& t = Table();
    MeRadioButtonSet& set = RadioSet();
    ListChoices& choices = set.Choices();
    ui::Ui& u = Ui();
    bool ok = true;
    // The grid is the one given when the set was made.
    if (create) grid_ = set.Grid();
    (void)t.Value(kw::ROWCOL).TakeChanged();
    const bool rebuild = choices.TakeRebuild() || create;
    (void)choices.TakeRedraw();
    const bool framed = t.Value(kw::FRAMED).TakeChanged();
    const bool had_focus = !create && FocusInSet();
    // Changes the fit to the choices did not measure (the set had SIZE)
    // leave its widths out of step: it measures them all when it fits.
    if (!touched_.empty()) all_ = true;
    bool reshaped = false;
    std::vector<std::size_t> touched;
    if (!SyncButtons(rebuild, &touched, &reshaped)) ok = false;
    if (rebuild || reshaped) {
        CountGrid();
        if (rebuild) ShowToolTip();
    }
    // VALUE chooses now; the choices it deselects and selects show it.
    if (!set.ApplyValue()) ok = false;
    for (ChoiceItem* p : choices.TakePending()) {
        std::size_t i;
        if (choices.Items().find(p->key, i) && &choices.Items()[i] == p && i < buttons_.size())
            touched.push_back(i);
    }

    const bool font_changed = rebuild || !(Font() == buttons_font_);
    buttons_font_ = Font();
    Look look;
    look.active = t.Truth(kw::ACTIVE);
    look.own = (t.Present(kw::FCOLOR) && !t.Text(kw::FCOLOR).empty()) ||
               (t.Present(kw::BCOLOR) && !t.Text(kw::BCOLOR).empty());
    look.text = TextColour();
    look.background = BackgroundColour();
    const bool dress_all = rebuild || font_changed || !look_known_ || !(look == look_);
    look_ = look;
    look_known_ = true;
    bool texts_changed = false;
    if (dress_all) {
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            texts_changed = Dress(i, font_changed) || texts_changed;
    } else {
        for (std::size_t i : touched) texts_changed = Dress(i, false) || texts_changed;
    }
    touched_ = std::move(touched);
    all_ = all_ || dress_all;
    // Without SIZE the set fits its choices again.
    if (!t.Present(kw::SIZE) && (reshaped || font_changed || texts_changed)) t.Value(kw::SIZE).changed = true;
    if (reshaped || font_changed || framed) LayoutLater();
    if (framed) u.invalidate_rect(hwnd_, nullptr, true);
    // With no button to take it the set takes no focus.
    bool any_enabled = false;
    if (look.active)
        for (std::size_t i = 0; i < buttons_.size() && !any_enabled; ++i)
            any_enabled = u.is_window_enabled(buttons_[i]->peer->hwnd());
    if (!IsUnderBuildMode()) focus_hwnd_ = any_enabled ? hwnd_ : ui::kNoWindow;
    // Buttons made again while the focus was in the set: it stays there.
    if (had_focus && !FocusInSet()) FocusButton();
    return ok;
}

void MpRadioButtonSet::ShowToolTip() {
    MpWindow* window = WindowPresentation();
    const MAttrTbl& t = Table();
    const bool shown = t.Present(kw::ZTOOLTIP);
    ui::ToolTipPeer* tips = window == nullptr ? nullptr : shown ? window->ToolTips() : window->ExistingToolTips();
    if (tips == nullptr) return;
    const std::string text = shown ? ToolTipShown(t.Text(kw::ZTOOLTIP)) : std::string();
    for (const auto& b : buttons_) {
        const ui::Hwnd h = b->peer->hwnd();
        if (!shown)
            tips->remove_tool(h);
        else if (!tips->set_tool_text(h, text))
            tips->add_tool(h, ui::Rect{}, text);
    }
}

void MpRadioButtonSet::ShowCheck(std::size_t index) {
    const auto& items = RadioSet().Choices().Items();
    if (index >= buttons_.size() || index >= items.size()) return;
    ui::ButtonPeer& peer = *buttons_[index]->peer;
    const bool on = items[index].selected;
    // The chosen button is where the focus comes back to.
    if (on && peer.check() != ui::BST_CHECKED) focus_ = int(index);
    peer.set_check(on ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

void MpRadioButtonSet::ShowChecks() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) ShowCheck(i);
}

// ---- geometry ------------------------------------------------------------------------------

int MpRadioButtonSet::FrameRoom() const { return entity_.Table().Truth(kw::FRAMED) ? 4 : 0; }

ui::Size MpRadioButtonSet::Cell() const {
    const ui::Size s = buttons_.empty() ? ui::Size{} : buttons_.front()->peer->indicator_size();
    return s.cx > 0 && s.cy > 0 ? s : kDefaultCell;
}

void MpRadioButtonSet::LayoutLater() {
    layout_due_ = true;
    if (!layout_posted_)
        layout_posted_ = hwnd_ != ui::kNoWindow && Ui().post_message(hwnd_, kLayoutDue, 0, 0);
    if (!layout_posted_) Layout();
}

void MpRadioButtonSet::Layout() {
    layout_due_ = false;
    if (buttons_.empty()) return;
    ui::Ui& u = Ui();
    const ui::Rect client = u.get_client_rect(hwnd_);
    const ui::Size cell = Cell();
    const int d = FrameRoom();
    const int text_width = std::max(client.width() - d - cell.cx, 0);
    const int height = std::max(client.height() - d, 0);
    const int row_height = std::max(height / rows_, int(cell.cy));
    const int column_width = std::max(text_width / columns_ - cell.cx, cell.cx * 5 / 4) + cell.cx;
    Placing now;
    now.row_height = row_height;
    now.column_width = column_width;
    now.left = cell.cx + d / 2;
    now.top = d / 2;
    now.divisor = by_rows_ ? columns_ : rows_;
    now.by_rows = by_rows_;
    // A button keeps its place when nothing it is placed by changed; with
    // a new divisor (more rows in a column) the buttons before both the
    // old and the new one still stand in the first row or column.
    std::size_t from = 0;
    if (placing_.divisor > 0) {
        Placing same = now;
        same.divisor = placing_.divisor;
        if (same == placing_)
            from = now.divisor == placing_.divisor
                       ? placed_
                       : std::min({placed_, std::size_t(now.divisor), std::size_t(placing_.divisor)});
    }
    placing_ = now;
    placed_ = buttons_.size();
    for (std::size_t i = from; i < buttons_.size(); ++i) {
        const int at = int(i);
        const int row = by_rows_ ? at / columns_ : at % rows_;
        const int column = by_rows_ ? at % columns_ : at / rows_;
        const int left = column * column_width + cell.cx + d / 2;
        const int top = d / 2 + row * row_height;
        u.move_window(buttons_[i]->peer->hwnd(),
                      ui::Rect{left, top, left + column_width - d / 2, top + row_height});
    }
}

void MpRadioButtonSet::SetSize(ui::Size size) {
    MpTitledGadget::SetSize(size);
    LayoutLater();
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
    // Each choice is measured as it comes or changes, not all of them at
    // every apply.
    const ui::FontMetrics m = FontMetrics();
    auto& items = RadioSet().Choices().Items();
    int widest = 5 * m.char_width;
    if (!items.empty())
        widest = widths_.Widest(items, touched_, all_, Font(), [this](std::string_view utf8) {
            return int(MeasureText(MpTitledGadget::ShownTitle(utf8)).cx);
        });
    touched_.clear();
    all_ = false;
    SetSize(InnerToOuter(ui::Size{widest * columns_, m.height * rows_}));
}

void MpRadioButtonSet::Paint(ui::Canvas& canvas, ui::Rect client) {
    // The set stands on the window's face unless M gives it a colour.
    canvas.fill_rect(client, OwnColour(kw::BCOLOR) ? BackgroundColour() : StandingColour());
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
                            Ui().is_window_enabled(buttons_[std::size_t(focus_)]->peer->hwnd());
    int target = remembered ? focus_ : -1;
    for (std::size_t i = 0; target < 0 && i < buttons_.size(); ++i)
        if (Ui().is_window_enabled(buttons_[i]->peer->hwnd())) target = int(i);
    focus_ = target;
    if (target < 0) return;
    moving_ = true;
    Ui().set_focus(buttons_[std::size_t(target)]->peer->hwnd());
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
        const ui::Hwnd h = buttons_[std::size_t(at)]->peer->hwnd();
        if (!Ui().is_window_enabled(h)) continue;
        // The button the arrow comes to is chosen as well, as a click on
        // it would (CANCHANGE may refuse it); the choice waits for the
        // focus, which a callback may hold elsewhere.
        const MElementRef self = Self();
        Ui().set_focus(h);
        if (self.IsValid() && std::size_t(at) < buttons_.size() && buttons_[std::size_t(at)]->peer->hwnd() == h &&
            Ui().get_focus() == h)
            Click(std::size_t(at));
        return;
    }
}

void MpRadioButtonSet::OnMnemonic(unsigned character) {
    const auto& items = RadioSet().Choices().Items();
    for (std::size_t i = 0; i < buttons_.size() && i < items.size(); ++i) {
        if (items[i].inactive() || !TextHasMnemonic(items[i].text, character)) continue;
        const ui::Hwnd h = buttons_[i]->peer->hwnd();
        if (!Ui().is_window_enabled(h)) continue;
        // The mnemonic does what a click on its button does: the focus
        // comes to the button and the choice is made (CANCHANGE may refuse
        // it), once the focus is there.
        const MElementRef self = Self();
        if (Ui().get_focus() != h) Ui().set_focus(h);
        if (self.IsValid() && i < buttons_.size() && buttons_[i]->peer->hwnd() == h && Ui().get_focus() == h)
            Click(i);
        return;
    }
}

void MpRadioButtonSet::Click(std::size_t index) {
    if (index >= buttons_.size()) return;
    const MElementRef self = Self();
    std::vector<MeRadioButtonSet::Firing> fire;
    if (!RadioSet().OnClick(buttons_[index]->key, &fire)) return;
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

ui::LResult MpRadioButtonSet::ButtonProc(Button& button, ui::Hwnd hwnd, std::uint32_t message, ui::WParam w,
                                         ui::LParam l) {
    ui::LResult result = 0;
    switch (message) {
    case ui::WM_SETFOCUS: {
        // The widget takes the keyboard first.
        if (button.proc) button.proc(hwnd, message, w, l);
        const bool from_inside = IndexOf(ui::Hwnd(w)) >= 0 || ui::Hwnd(w) == hwnd_;
        focus_ = IndexOf(hwnd);
        // Coming from outside the set (or handed on by the container) it
        // is the gadget's focus change: UNFOCUS or CHANGE of the gadget
        // that had it, FOCUS of this one.
        if (!from_inside || moving_) HandleFocusChange(ui::Hwnd(w), false);
        return 0;
    }
    case ui::WM_KEYDOWN:
        if (is_arrow(w)) {
            if (const int index = IndexOf(hwnd); index >= 0)
                MoveByArrow(std::size_t(index), std::uint32_t(w));
            return 0;
        }
        [[fallthrough]];
    case ui::WM_KEYUP:
        if (w == ui::VK_SPACE) {
            // The gadget's key event, then the button itself: Space pushes
            // it and clicks it as it comes up.
            FireKey(std::uint32_t(w), std::uint32_t((std::uint64_t(l) >> 16) & 0xFFFF));
            if (IndexOf(hwnd) >= 0 && button.proc) return button.proc(hwnd, message, w, l);
            return 0;
        }
        return ControlProc(hwnd, message, w, l);
    case ui::WM_CHAR:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_SYSKEYUP:
    case ui::WM_SYSCHAR: return ControlProc(hwnd, message, w, l);
    default: break;
    }
    if (press_.OnMessage(*this, hwnd, button.peer.get(), FocusInSet(), message, w, l, &result)) return result;
    if (button.proc) return button.proc(hwnd, message, w, l);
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
        const int index = ui::high_word(w) == ui::BN_CLICKED ? IndexOf(ui::Hwnd(l)) : -1;
        if (index < 0) return true;
        if (press_.ClickNow(*this, ui::Hwnd(l))) Click(std::size_t(index));
        return true;
    }
    case kLayoutDue:
        layout_posted_ = false;
        if (layout_due_) Layout();
        return true;
    default: return false;
    }
}

}  // namespace zvk::mw

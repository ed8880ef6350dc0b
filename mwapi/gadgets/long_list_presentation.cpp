// The long list gadget as a container of ours around the back end's list.
#include "mwapi/gadgets/long_list_presentation.h"

#include <algorithm>
#include <vector>

#include "mwapi/gadgets/list_rows.h"
#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"
#include "platform/host_codepage.h"

namespace zvk::mw {

namespace {

using L = LongListLayout;

// The list is child 10 of its container.
constexpr std::uint32_t kListId = 10;
// The container's frame around the rows, top and bottom together.
constexpr int kFrame = 2 * L::kEdge;

// The order must match the button indexes of LongListLayout: firing, enabling and the key mapping
// in OnListKey all index this table.
constexpr int kGoEvents[L::kButtons] = {kw::GOTOP, kw::GOBOTTOM, kw::GOUPBIG, kw::GODOWNBIG, kw::GOUP, kw::GODOWN};

std::unique_ptr<MPresentation> make_long_list(MEntity& entity) {
    // LongList() casts the entity with static_cast and no check, so this test is what keeps a
    // wrong entity type out.
    if (dynamic_cast<MeLongList*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpLongList>(entity);
}

}  // namespace

void RegisterLongList() {
    SetEntityMaker(etype::LONGLIST, MakeLongListEntity);
    SetPresentationFactory(etype::LONGLIST, make_long_list);
}

MpLongList::MpLongList(MEntity& entity) : MpTitledGadget(entity) {}

MpLongList::~MpLongList() {
    // The focus pair outlives this gadget, so a reference to it must not stay behind.
    MFocusPair& pair = FocusPair();
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    if (list_) {
        // The window procedure installed in CreateWnd captures this. The list's former procedure
        // goes back before the peer is destroyed, so messages sent during its destruction do not
        // reach a half destroyed gadget.
        const ui::Hwnd h = list_->hwnd();
        if (h != ui::kNoWindow) {
            UnmapWindow(h);
            if (Ui().is_window(h)) Ui().set_window_proc(h, list_proc_);
        }
    }
    list_.reset();
}

bool MpLongList::CreateWnd() {
    // The container has to exist first, as it is the list's parent window.
    if (!CreateControl(0, "")) return false;
    // The list's selection style follows SelectMax: 0 gives extended selection, 1 the plain single
    // choice list, and other values multiple selection. The style is set at creation, and the rest
    // of the class asks SelectMax again to choose between the current row and the selected flags.
    const int max = LongList().SelectMax();
    const std::uint32_t mode = max == 0 ? ui::LBS_EXTENDEDSEL : max == 1 ? 0 : ui::LBS_MULTIPLESEL;
    ui::Ui& u = Ui();
    // The container's thumb and buttons move the rows: the list shows no
    // scroll bar of its own.
    list_ = ui::peer_factory_of(u).list_box(
        u, hwnd_, kListId, ui::Rect{},
        ui::LBS_NOTIFY | ui::LBS_USETABSTOPS | ui::LBS_NOSCROLLBAR | ui::WS_VISIBLE | mode);
    if (!list_) return false;
    list_->set_keys_through_window(true);
    const ui::Hwnd h = list_->hwnd();
    // The former procedure is kept because ListProc hands on to it whatever it does not consume;
    // the destructor puts it back.
    list_proc_ = u.set_window_proc(h, [this](ui::Hwnd hw, std::uint32_t m, ui::WParam w, ui::LParam l) {
        return ListProc(hw, m, w, l);
    });
    // The list's window is mapped to this gadget in its own right, and the destructor undoes this
    // with UnmapWindow.
    MapWindow(h, Self());
    LowerFrames(*this);
    return true;
}

bool MpLongList::Realize(bool create) {
    if (!MpTitledGadget::Realize(create)) return false;
    // The keyboard goes to the list, not to its container.
    if (create && list_ && focus_hwnd_ == hwnd_) focus_hwnd_ = list_->hwnd();
    // Font and colours are applied on every pass, not just on creation.
    list_->set_font(Font());
    ShowPeerColours(*this, *list_);
    return true;
}

// ---- size -------------------------------------------------------------------------------

int MpLongList::RowHeight() { return std::max(FontMetrics().height, 1); }

int MpLongList::CalcListHeight(int height, int* rows) {
    const int h = RowHeight();
    // Rounds up to whole rows: with 16 pixel rows a height of 100 becomes 7 rows and 112 pixels.
    // Zero or a negative height still gives one row. RowHeight() is at least 1, so the division
    // cannot fail.
    const int n = height > 0 ? (height + h - 1) / h : 1;
    if (rows) *rows = n;
    return n * h;
}

ui::Size MpLongList::InnerMargin() const {
    // The margin uses the metrics of a default font, not the gadget's own, and counts the button
    // column and the track whether or not they are shown. It therefore stays the same when FFACE
    // or SCROLLPOS changes.
    const ui::FontMetrics base = ui::fixed_metrics(ui::FontSpec{});
    return ui::Size{base.char_width / 2 + L::kButtonWidth + L::kTrackWidth + 3 * 2, kFrame};
}

bool MpLongList::InCharUnits() {
    const UnitsKind k = ElementUnits().kind;
    return k == UnitsKind::chars || k == UnitsKind::char_sample;
}

void MpLongList::SetSize(ui::Size size) {
    // Always a whole number of rows within the frame.
    const int rows_height = CalcListHeight(std::max(size.cy - kFrame, 0));
    MpTitledGadget::SetSize(ui::Size{size.cx, rows_height + kFrame});
    LayOut();
}

void MpLongList::SizeInUnits(const UnitValue& size) {
    const Units units = effective_units(size, ElementUnits());
    const bool chars = units.kind == UnitsKind::chars || units.kind == UnitsKind::char_sample;
    // In character units a size means the text area alone. The margin comes off the current size
    // before the conversion and goes back on after it, so both sides of the conversion speak of
    // the same area; in other units it is zero.
    const ui::Size margin = chars ? InnerMargin() : ui::Size{};
    const ui::Size now = GetSize();
    const DevicePoint d = to_device(units, size.parts, size.first, size.second, Metrics(WindowPresentation()),
                                    DevicePoint{now.cx - margin.cx, now.cy - margin.cy});
    SetSize(ui::Size{std::max(d.x, 0) + margin.cx, std::max(d.y, 0) + margin.cy});
}

bool MpLongList::QueryAttribute(int id, std::string& out) {
    // Both answers below need a live window, so without one the query fails.
    if (hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_)) return false;
    if (id == kw::TOPSHOW) {
        // The choice in the list's top row as it shows now.
        const int top = list_ ? list_->top_index() : -1;
        // An empty list, or a top row beyond the items, adds nothing to out, yet the query still
        // counts as answered.
        auto& items = LongList().Choices().Items();
        if (top >= 0 && size_t(top) < items.size()) out += items[size_t(top)].key.text();
        return true;
    }
    if (id != kw::SIZE || !InCharUnits()) return MpTitledGadget::QueryAttribute(id, out);
    // Takes off the same margin that SizeInUnits adds, so the size reads back in text terms. A
    // gadget smaller than the margin reads as zero.
    const ui::Size s = GetSize(), margin = InnerMargin();
    out += format_in_units(std::max(s.cx - margin.cx, 0), std::max(s.cy - margin.cy, 0), ElementUnits(),
                           Metrics(WindowPresentation()));
    return true;
}

void MpLongList::FitToContent() {
    const ui::FontMetrics m = FontMetrics();
    auto& items = LongList().Choices().Items();
    int width = 0, rows = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // Removed choices stay in the item list but take no part in the fit, neither in the width
        // nor in the row count.
        if (items[i].removed()) continue;
        width = std::max(width, MeasureText(host_ansi_to_utf8(items[i].text)).cx);
        ++rows;
    }
    // With no rows to measure, the gadget gets room for three rows of seven characters.
    if (rows == 0) {
        width = 7 * m.char_width;
        rows = 3;
    }
    const ui::Size margin = InnerMargin();
    // The margin's height equals the frame SetSize takes off, so the row count comes through its
    // rounding unchanged.
    SetSize(ui::Size{width + margin.cx, rows * RowHeight() + margin.cy});
}

void MpLongList::LayOut() {
    if (hwnd_ == ui::kNoWindow || !list_) return;
    const ui::Rect c = Ui().get_client_rect(hwnd_);
    // Worked out from the client area on each call, so a new row height or container size gives
    // whole rows again. The result also decides the buttons: with 16 pixel rows, six rows make 102
    // and allow six buttons, five rows make 86 and allow four.
    const int list_height = CalcListHeight(c.height() - kFrame) + kFrame;
    layout_ = LayOutLongList(c.width(), c.height(), list_height, track_shown_);
    Ui().move_window(list_->hwnd(), layout_.list);
    Ui().invalidate_rect(hwnd_, nullptr, true);
}

// ---- the model onto the screen -----------------------------------------------------------

bool MpLongList::RedrawIfDirtyGadget(bool first) {
    // The steps below depend on their order: row height, rows and selections, top row, track,
    // thumb. Each one notes whether a repaint is needed, and a single invalidation at the end
    // serves them all.
    if (!MpTitledGadget::RedrawIfDirtyGadget(first)) return false;
    MAttrTbl& t = Table();
    MeLongList& ll = LongList();
    ListChoices& choices = ll.Choices();
    bool repaint = false;
    const int h = RowHeight();
    // The layout counts in whole rows, so a new font height means laying out again as well as
    // telling the list.
    if (h != item_height_) {
        item_height_ = h;
        list_->set_item_height(h);
        LayOut();
    }
    // SyncRows reports the rows it changed here, or sets all when every row has to be looked at.
    std::vector<std::size_t> touched;
    bool all = false;
    SyncRows(choices, *list_, &touched, &all);
    if (all || !touched.empty()) {
        auto& items = choices.Items();
        // A single choice list is driven through its current row, the other kinds through each
        // row's selected flag.
        const bool single = ll.SelectMax() == 1;
        const auto show = [&](std::size_t i) {
            ChoiceItem& item = items[i];
            // A choice made inactive loses its selection.
            if (item.selected && item.inactive()) choices.SetSelected(item, false);
            if (!single && item.selected != list_->is_selected(int(i))) list_->set_selected(int(i), item.selected);
        };
        // Only the rows that changed are looked at, so filling the list one
        // row a command stays linear.
        if (all) {
            for (std::size_t i = 0; i < items.size(); ++i) show(i);
            if (single) list_->set_current(choices.List().first_selected());
        } else {
            for (std::size_t i : touched) {
                show(i);
                if (!single) continue;
                // A row that lost its selection clears the current row just when it still is the
                // current row. If the choice moves from row 5 to row 2, row 2 becomes current
                // first, and row 5 must not wipe that out.
                if (items[i].selected)
                    list_->set_current(int(i));
                else if (list_->current() == int(i))
                    list_->set_current(-1);
            }
        }
        (void)choices.TakePending();
        repaint = true;
    }
    // The top row is set after the rows are in, since the index means nothing to a list not yet
    // filled. TakeChanged stands first so that its flag is cleared even when all is set.
    if (t.Value(kw::TOPSHOW).TakeChanged() || all) {
        const int top = choices.List().top();
        list_->set_top_index(top < 0 ? 0 : top);
    }
    // Taken on a line of its own: inside the condition below, a changed SCROLLPOS would skip the
    // call and leave this flag set for the next pass.
    const bool range_changed = t.Value(kw::SCROLLRANGE).TakeChanged();
    if (t.Value(kw::SCROLLPOS).TakeChanged() || range_changed || first) {
        // The track appears when SCROLLPOS is present and goes when it is not, and the list's
        // width changes with it.
        const bool shown = t.Present(kw::SCROLLPOS);
        if (shown != track_shown_) {
            track_shown_ = shown;
            LayOut();
        }
        if (shown) {
            FloatPair range{0, 100};
            if (parse_scale(t.Text(kw::SCROLLRANGE), range) != status::ok) range = FloatPair{0, 100};
            float pos = 0;
            (void)parse_float_value(t.Text(kw::SCROLLPOS), pos);
            const float held = std::clamp(pos, range.first, range.second);
            if (held != pos) {
                // Read back as it stands.
                MAttrValue& v = t.Value(kw::SCROLLPOS);
                // The held value replaces the text, and the changed flag is cleared so the next
                // pass does not take the correction for a new assignment.
                v.text = format_float(held);
                v.changed = false;
            }
            const float span = range.second - range.first;
            // For a range of 1 to 201 and a position of 51, the span is 200, the percentage 25 and
            // the positions 201. A range of one value gives 0 percent and one position, and the
            // division is avoided.
            thumb_.percent = span > 0 ? (held - range.first) / span * 100 : 0;
            thumb_.positions = int(span + 1);
        }
        repaint = true;
    }
    // Must follow both places above that may lay out again, as either can change the list's
    // height.
    thumb_.rows = layout_.list.height() / std::max(h, 1);
    if (t.Value(kw::ZTABSTOPS).TakeChanged() || first) {
        list_->set_tab_stops(ControlTabStops(ll));
        repaint = true;
    }
    MEventList* events = Events();
    for (int i = 0; i < L::kButtons; ++i) {
        // A button is enabled while its GO event has a specification that is enabled. The answer
        // is kept in enabled_, which both painting and the press handling read.
        const MESpec* spec = events ? events->FindSpec(kGoEvents[i]) : nullptr;
        const bool on = spec != nullptr && spec->IsEnabled();
        if (on != enabled_[std::size_t(i)]) {
            enabled_[std::size_t(i)] = on;
            repaint = true;
        }
    }
    // No erase is asked for, because painting fills the whole client area itself.
    if (repaint) Ui().invalidate_rect(hwnd_, nullptr, false);
    return true;
}

void MpLongList::Paint(ui::Canvas& canvas, ui::Rect client) {
    PaintLongList(canvas, client, layout_, thumb_, enabled_, pushed_);
}

// ---- events ------------------------------------------------------------------------------

void MpLongList::FireGoEvent(int button, bool from_keyboard) {
    if (button < 0 || button >= L::kButtons) return;
    MEventList* events = Events();
    // CanFire is asked at the moment of firing; the enabled_ flags reflect the last redraw and are
    // not relied on here.
    MESpec* spec = events ? events->FindSpec(kGoEvents[button]) : nullptr;
    if (spec == nullptr || !spec->CanFire()) return;
    auto event = NewWindowEvent(*spec, EventClass(), Self());
    // Control and Shift held together give KEY the value CTRL+SHIFT. With no modifier held KEY is
    // still set, to an empty string, while a button press does not set it at all.
    if (from_keyboard) {
        std::string keys;
        const auto held = [&](std::uint32_t vk) { return (Ui().get_key_state(vk) & 0x8000) != 0; };
        for (auto [vk, name] : {std::pair{ui::VK_MENU, "ALT"}, {ui::VK_CONTROL, "CTRL"}, {ui::VK_SHIFT, "SHIFT"}}) {
            if (!held(vk)) continue;
            if (!keys.empty()) keys += '+';
            keys += name;
        }
        event->SetAttr(kw::KEY, keys);
    }
    QueueEvent(std::move(event));
}

bool MpLongList::OnListKey(std::uint32_t vk) {
    const int count = list_->count();
    const int caret = list_->current();
    const int top = list_->top_index();
    const int rows = std::max(list_->rows_visible(), 1);
    // Without rows there is nothing to move to: every key asks M.
    const bool at_top = count <= 0 || (caret >= 0 && caret <= top);
    // With top row 10, 8 visible rows and 50 in all, the last shown row is 17; with 15 in all it
    // is 14. A caret of -1 is at neither edge as long as there are rows.
    const bool at_bottom = count <= 0 || (caret >= 0 && caret >= std::min(top + rows, count) - 1);
    int fire = -1;
    switch (vk) {
    // Home and End ask for the ends of the whole list wherever the caret stands. The page and
    // arrow keys do so just at the matching edge; elsewhere the list moves its own caret.
    case ui::VK_HOME: fire = 0; break;
    case ui::VK_END: fire = 1; break;
    case ui::VK_PRIOR: fire = at_top ? 2 : -1; break;
    case ui::VK_NEXT: fire = at_bottom ? 3 : -1; break;
    case ui::VK_UP:
    case ui::VK_LEFT: fire = at_top ? 4 : -1; break;
    case ui::VK_DOWN:
    case ui::VK_RIGHT: fire = at_bottom ? 5 : -1; break;
    default: return false;
    }
    // False leaves the key to the list, so ListProc passes it on.
    if (fire < 0) return false;
    FireGoEvent(fire, true);
    return true;
}

void MpLongList::ClearPendingPointer() {
    MpTitledGadget::ClearPendingPointer();
    // When the focus did reach the list, the held pick stays and ListProc handles it after the
    // FOCUS event.
    if (!selection_held_ || !list_ || Ui().get_focus() == list_->hwnd()) return;
    // The focus was refused: the pick goes, the list shows the choices
    // selected as before.
    selection_held_ = false;
    auto& items = LongList().Choices().Items();
    if (LongList().SelectMax() == 1) {
        list_->set_current(LongList().Choices().List().first_selected());
        return;
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].selected != list_->is_selected(int(i))) list_->set_selected(int(i), items[i].selected);
}

void MpLongList::OnUserSelection() {
    std::vector<int> rows;
    // The rows come from the list as the toolkit now shows them, before the gadget's own rules
    // have been applied.
    if (LongList().SelectMax() == 1) {
        if (const int c = list_->current(); c >= 0) rows.push_back(c);
    } else {
        rows = list_->selected_items();
    }
    std::vector<std::pair<ChoiceItem*, bool>> fire;
    std::vector<int> reselect, unselect;
    MeLongList& ll = LongList();
    // The model decides: it fills fire with the choices whose state changed for good, and the
    // other two with the rows the list must put back.
    ll.OnUserSelection(rows, fire, reselect, unselect);
    // What the gadget refused is undone on the list, as the program.
    for (int r : unselect) list_->set_selected(r, false);
    for (int r : reselect) list_->set_selected(r, true);
    // Events come last, after the list has been corrected.
    for (const auto& [item, on] : fire) FireChoiceEvent(ll, EventClass(), *item, on);
}

bool MpLongList::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    *result = 0;
    // The words are signed because under capture the pointer can be left of or above the
    // container, giving negative positions.
    const int x = ui::low_word_signed(l), y = ui::high_word_signed(l);
    switch (message) {
    case ui::WM_SETFOCUS:
        // The container hands the keyboard to its list.
        if (list_) Ui().set_focus(list_->hwnd());
        return true;
    case ui::WM_SIZE: LayOut(); return true;
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
    case ui::WM_CHAR:
        // Keys sent to the container are its list's.
        if (list_) *result = Ui().send_message(list_->hwnd(), message, w, l);
        return list_ != nullptr;
    case ui::WM_COMMAND: {
        // Notifications are taken from our own list and no other window.
        if (!list_ || ui::Hwnd(l) != list_->hwnd()) return false;
        const std::uint32_t code = ui::high_word(w);
        if (code == ui::LBN_SELCHANGE) {
            // The toolkit picks the row at the press, before the focus
            // comes: while the leaving element's CHANGE or UNFOCUS holds
            // the focus up, the pick waits for it.
            if (Ui().get_focus() != list_->hwnd() && FocusPair().unfocus_pending)
                selection_held_ = true;
            else
                OnUserSelection();
        } else if (code == ui::LBN_DBLCLK && Table().Truth(kw::CANCHANGE)) {
            // The row the pointer double-clicked, at the pointer's place
            // in the gadget (the container around the list).
            const ui::Point in_list = list_->double_click_point();
            // A point that hits no row falls back to the current one. The event then needs that
            // row to be selected and active.
            int row = list_->item_at(in_list);
            if (row < 0) row = list_->current();
            auto& items = LongList().Choices().Items();
            if (row >= 0 && size_t(row) < items.size() && items[size_t(row)].selected &&
                !items[size_t(row)].inactive()) {
                const ui::Point at = Ui().screen_to_client(hwnd_, Ui().client_to_screen(list_->hwnd(), in_list));
                FirePointer(kw::DBLCLICK, ui::MK_LBUTTON, at.x, at.y);
            }
        }
        return true;
    }
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK: {
        const int button = LongListButtonAt(layout_, ui::Point{x, y});
        // A press on a disabled button or between the buttons is consumed without effect.
        if (button < 0 || !enabled_[std::size_t(button)]) return true;
        // The focus comes to the list first (a button never keeps it); while
        // another element's leave callback holds it up the press waits.
        if (!RequestFocus(hwnd_, 1, w, x, y)) return true;
        // The button goes down once the focus request has succeeded. The capture brings the
        // release here even when the pointer has left the container.
        pushed_ = button;
        Ui().set_capture(hwnd_);
        Ui().invalidate_rect(hwnd_, nullptr, false);
        return true;
    }
    case ui::WM_LBUTTONUP: {
        if (!DeferAction(hwnd_, 1, w, x, y) || pushed_ < 0) return true;
        // The pushed state and the capture are given up before the event is fired, so neither is
        // still set when its handling begins.
        const int button = pushed_;
        pushed_ = -1;
        Ui().release_capture();
        Ui().invalidate_rect(hwnd_, nullptr, false);
        // Sliding off the button before letting go cancels the press.
        if (LongListButtonAt(layout_, ui::Point{x, y}) == button) FireGoEvent(button, false);
        return true;
    }
    default: return false;
    }
}

ui::LResult MpLongList::ListProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    const auto pass_on = [&] {
        return list_proc_ ? list_proc_(hwnd, message, w, l) : Ui().def_window_proc(hwnd, message, w, l);
    };
    switch (message) {
    case ui::WM_SETFOCUS:
    case ui::WM_KILLFOCUS: {
        // The list takes (or gives up) the keyboard first; the focus events
        // may move the focus on at once.
        pass_on();
        // Focus handlers may destroy the gadget, so a reference is taken first and checked before
        // any member is touched again.
        const MElementRef self = Self();
        HandleInput(hwnd, message, w, l, &result);
        // A row picked while the focus was on its way: its events follow
        // the FOCUS.
        if (message == ui::WM_SETFOCUS && self.IsValid() && selection_held_ && list_ &&
            Ui().get_focus() == list_->hwnd()) {
            selection_held_ = false;
            OnUserSelection();
        }
        return 0;
    }
    case ui::WM_KEYDOWN: {
        const std::uint32_t vk = std::uint32_t(w);
        // The order matters: the gadget's own keys come first, then the key event, then the GO
        // event at an edge, and the list sees the key just when none of these stopped it.
        if (TakeGadgetKey(vk)) return 0;
        const MElementRef self = Self();
        HandleInput(hwnd, message, w, l, &result);
        if (!self.IsValid()) return 0;
        if (OnListKey(vk)) return 0;
        return pass_on();
    }
    case ui::WM_CHAR:
        // A Tab character is dropped so that the list does not act on it.
        if (w == '\t') return 0;
        if (HandleInput(hwnd, message, w, l, &result)) return result;
        return pass_on();
    case ui::WM_SYSCHAR:
        // The keyboard is in the list: a mnemonic is the window's, as from
        // the gadget's own window.
        if (OnSysChar(unsigned(w))) return 0;
        return pass_on();
    case ui::WM_SYSKEYDOWN: {
        // A key with Alt held: at the edges of the shown rows it asks for
        // other rows as without Alt, KEY naming ALT.
        const MElementRef self = Self();
        HandleInput(hwnd, message, w, l, &result);
        if (!self.IsValid()) return 0;
        if (OnListKey(std::uint32_t(w))) return 0;
        return pass_on();
    }
    default:
        if (message >= ui::WM_MOUSEFIRST && message <= ui::WM_MOUSELAST) {
            // A mouse message the gadget handled stops here with its result, and the list does not
            // see it.
            if (HandleInput(hwnd, message, w, l, &result)) return result;
        } else if (message == ui::WM_KEYUP || message == ui::WM_SYSKEYUP) {
            // A key release is reported to the gadget, but its return value is ignored and the
            // list receives the message in any case.
            HandleInput(hwnd, message, w, l, &result);
        }
        return pass_on();
    }
}

}  // namespace zvk::mw

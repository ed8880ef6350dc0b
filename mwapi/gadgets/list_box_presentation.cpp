// The LIST gadget as the back end's list box.
#include "mwapi/gadgets/list_box_presentation.h"

#include <algorithm>
#include <cctype>

#include "mwapi/gadgets/list_rows.h"
#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/keywords.h"
#include "mwapi/windows/window_events.h"
#include "platform/host_codepage.h"
#include "platform/ui/messages.h"

namespace zvk::mw {

namespace {

// Keeps a list box control and the model's choices in step in both directions, with row i standing
// for choice i. Realize pushes rows, font, tab stops and selection to the control. A click or
// typed letter changes the control first, then TakeUserSelection compares it with the model and
// either updates the model and fires events or puts the control back. A pick made while a leave
// callback is pending is marked in held_selection_ and settled by ClearPendingPointer.
constexpr int kScrollBarWidth = 16;

std::unique_ptr<MPresentation> make_list_box(MEntity& entity) {
    if (dynamic_cast<MeListBox*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpListBox>(entity);
}

}  // namespace

void RegisterListBox() {
    SetEntityMaker(etype::LIST, MakeListBoxEntity);
    SetPresentationFactory(etype::LIST, make_list_box);
}

MpListBox::MpListBox(MEntity& entity) : MpTitledGadget(entity) {}

MpListBox::~MpListBox() {
    MFocusPair& pair = FocusPair();
    // The shared focus pair must not go on naming a gadget that is being destroyed.
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

// Reads the style the control was made with, not SELECTMAX, so a later change of SELECTMAX does
// not alter the answer. Without a control it is false.
bool MpListBox::Multiple() const { return peer_ && (peer_->style() & (ui::LBS_MULTIPLESEL | ui::LBS_EXTENDEDSEL)); }

bool MpListBox::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    // SELECTMAX counts as the list is made: 1 selects one choice, more
    // toggle choices with a click, 0 takes ranges with Shift and Ctrl.
    const int max = List().SelectMax();
    const std::uint32_t selection = max == 1 ? 0u : max == 0 ? ui::LBS_EXTENDEDSEL : ui::LBS_MULTIPLESEL;
    ui::Ui& u = Ui();
    // LBS_NOTIFY makes the control send the LBN_SELCHANGE and LBN_DBLCLK that OnControlNotify
    // waits for, and LBS_USETABSTOPS makes it expand tabs at the stops Realize sets.
    peer_ = ui::peer_factory_of(u).list_box(u, parent, NextControlId(), ui::Rect{},
                                            ui::WS_BORDER | ui::LBS_NOTIFY | ui::LBS_USETABSTOPS | selection);
    if (!peer_) return false;
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

bool MpListBox::Realize(bool create) {
    if (!MpTitledGadget::Realize(create)) return false;
    MAttrTbl& t = Table();
    ListChoices& choices = List().Choices();
    // shown_font_ is the font last given to the control, so an unchanged font is not set again.
    if (create || !(Font() == shown_font_)) {
        shown_font_ = Font();
        peer_->set_font(Font());
    }
    ShowPeerColours(*this, *peer_);
    (void)t.Value(kw::SELECTMAX).TakeChanged();
    // TakeChanged stands before create so that the flag is cleared on creation too. The other way
    // round, the short circuit would leave it set and the next Realize would set the stops again.
    if (t.Value(kw::ZTABSTOPS).TakeChanged() || create) {
        peer_->set_tab_stops(ControlTabStops(List()));
    }
    std::vector<std::size_t> touched;
    bool all = false;
    SyncRows(choices, *peer_, &touched, &all);
    KeyedList<ChoiceItem>& items = choices.Items();
    if (all) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].selected) ShowSelection(i);
    } else {
        // Unselected choices go through here as well, since a touched row may have to lose its
        // selection in the control.
        for (std::size_t i : touched) ShowSelection(i);
    }
    // Deselecting an inactive choice is no change to show again.
    (void)choices.TakePending();
    (void)choices.TakeRedraw();
    // The top row is set again when all is reported, even with TOPSHOW unchanged. TakeChanged
    // comes first, so the flag is cleared for an empty list too.
    if ((t.Value(kw::TOPSHOW).TakeChanged() || all) && !items.empty()) {
        const int top = choices.List().top();
        peer_->set_top_index(top < 0 ? 0 : top);
    }
    return true;
}

// Shows one choice's state; index must be a valid choice, as it is not checked. In a single
// selection list an unselected choice clears the current row just when that row is its own: with
// row 2 current, showing unselected choice 4 leaves row 2 alone.
void MpListBox::ShowSelection(std::size_t index) {
    ListChoices& choices = List().Choices();
    ChoiceItem& item = choices.Items()[index];
    // An inactive choice cannot stay selected.
    if (item.selected && item.inactive()) choices.SetSelected(item, false);
    const int row = int(index);
    if (Multiple())
        peer_->set_selected(row, item.selected);
    else if (item.selected)
        peer_->set_current(row);
    else if (peer_->current() == row)
        peer_->set_current(-1);
}

bool MpListBox::QueryAttribute(int id, std::string& out) {
    if (id == kw::TOPSHOW) {
        // The row the user scrolled to, while the rows are the choices.
        ListChoices& choices = List().Choices();
        // If the counts differ, the rows do not match the choices yet and a row number could name
        // the wrong choice, so no value is given.
        if (!peer_ || choices.Items().empty() || peer_->count() != int(choices.Items().size())) return false;
        const int top = peer_->top_index();
        if (top < 0 || std::size_t(top) >= choices.Items().size()) return false;
        // The answer is the choice's key, not the text its row shows.
        out += choices.Items()[std::size_t(top)].key.text();
        return true;
    }
    if (id == kw::SIZE && hwnd_ != ui::kNoWindow && Ui().is_window(hwnd_) && InCharUnits(*this)) {
        // In character units SIZE is the rows' room, without the frame.
        out += InnerSizeText(*this, GetSize(), Allowance());
        return true;
    }
    return MpTitledGadget::QueryAttribute(id, out);
}

// ---- size -------------------------------------------------------------------------------

ui::Size MpListBox::Allowance() const {
    const ui::FontMetrics m = FontMetrics();
    // With a character width of 8 this is 4 + 16 + 4 = 24 wide and 4 high.
    return ui::Size{m.char_width / 2 + kScrollBarWidth + 4, 4};
}

void MpListBox::SizeInUnits(const UnitValue& size) { SetSize(OuterSizeOf(*this, size, GetSize(), Allowance())); }

void MpListBox::FitToContent() {
    const ui::FontMetrics m = FontMetrics();
    KeyedList<ChoiceItem>& items = List().Choices().Items();
    int width = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        width = std::max(width, MeasureText(host_ansi_to_utf8(items[i].text)).cx);
    // An empty list gets room for 7 characters and 3 rows. At a character width of 8 and a height
    // of 16 that is 56 + 24 = 80 by 48 + 4 = 52.
    if (items.empty()) width = 7 * m.char_width;
    // Above 10 choices the height stops growing: 25 choices at a height of 16 give 10 * 16 + 4 =
    // 164.
    const int rows = items.empty() ? 3 : int(std::min<std::size_t>(items.size(), 10));
    const ui::Size a = Allowance();
    SetSize(ui::Size{width + a.cx, rows * m.height + a.cy});
}

// ---- the user ---------------------------------------------------------------------------

void MpListBox::TakeUserSelection() {
    MeListBox& list = List();
    ListChoices& choices = list.Choices();
    KeyedList<ChoiceItem>& items = choices.Items();
    if (items.empty() || !peer_) return;
    // Read once, before any undo below changes the control. The binary search in in_control needs
    // these rows in ascending order.
    std::vector<int> shown = peer_->selected_items();
    const bool multiple = Multiple();
    const bool can_change = Table().Truth(kw::CANCHANGE);
    // With nothing selected in the model there is no row to go back to, and neither loop below
    // clears a refused pick in a single selection list, so it is cleared here.
    if (choices.SelectedCount() == 0 && !multiple && !can_change) {
        peer_->set_current(-1);
        return;
    }
    const int event_class = EventClass();
    const MElementRef self = Self();
    auto in_control = [&](std::size_t i) { return std::binary_search(shown.begin(), shown.end(), int(i)); };
    // Choices the user took out of the selection.
    for (std::size_t i = 0; i < items.size() && self.IsValid(); ++i) {
        ChoiceItem& item = items[i];
        // Choices that are selected in both places need nothing, and removed ones are passed over.
        if (!item.selected || item.removed() || in_control(i)) continue;
        if (can_change) {
            list.UserSelect(item, false);
            FireChoiceEvent(list, event_class, item, false);
        } else if (multiple) {
            peer_->set_selected(int(i), true);
        } else {
            // A single selection list has one current row, so setting the old one back also drops
            // the user's pick.
            peer_->set_current(int(i));
        }
    }
    // Choices the user added, within SELECTMAX.
    const int max = list.SelectMax();
    // Additions come after removals so that the freed places count. With SELECTMAX 1 and choice 2
    // selected, a pick of 5 first deselects 2, the count falls to 0, and 0 < 1 lets 5 in. In the
    // other order 1 < 1 would refuse it.
    for (int row : shown) {
        if (row < 0 || std::size_t(row) >= items.size()) continue;
        ChoiceItem& item = items[std::size_t(row)];
        if (item.selected || item.removed()) continue;
        // SELECTMAX 0 sets no limit. With SELECTMAX 3 and three choices selected, 3 < 3 fails and
        // a fourth row is unselected again in a multiple list.
        if ((max == 0 || choices.SelectedCount() < max) && !item.inactive() && can_change) {
            list.UserSelect(item, true);
            FireChoiceEvent(list, event_class, item, true);
        } else if (multiple) {
            peer_->set_selected(row, false);
        }
    }
}

bool MpListBox::SelectByLetter(unsigned character) {
    if (!peer_) return false;
    KeyedList<ChoiceItem>& items = List().Choices().Items();
    const int n = int(items.size());
    // Row numbers are used as choice indexes below, so the search needs equal counts.
    if (n == 0 || peer_->count() != n) return false;
    // Case is ignored, and just the low byte of the character is compared with the first byte of
    // the text.
    const int typed = std::toupper(int(character & 0xFF));
    const int from = peer_->current();
    int found = -1;
    for (int k = 1; k <= n && found < 0; ++k) {
        // Starts after the current row, wraps round, and tries the current row last. With 5 rows
        // and row 3 current the order is 4, 0, 1, 2, 3; with no current row it is 0 to 4.
        const int i = ((from < 0 ? -1 : from) + k) % n;
        const ChoiceItem& item = items[std::size_t(i)];
        if (!item.text.empty() && !item.inactive() && std::toupper(static_cast<unsigned char>(item.text[0])) == typed)
            found = i;
    }
    if (found < 0) return false;
    const int max = List().SelectMax();
    // A typed letter replaces the whole selection when SELECTMAX is 0. Above 1 it adds to the
    // selection while there is room; at the limit the control stays as it is, though the letter
    // still counts as handled.
    if (max == 0) {
        for (int row : peer_->selected_items()) peer_->set_selected(row, false);
        peer_->set_selected(found, true);
    } else if (max == 1) {
        peer_->set_current(found);
    } else if (int(peer_->selected_items().size()) < max) {
        peer_->set_selected(found, true);
    }
    // So far just the control has changed; this applies CANCHANGE, updates the model and fires the
    // events.
    TakeUserSelection();
    return true;
}

bool MpListBox::OnControlNotify(std::uint32_t code) {
    if (code == ui::LBN_SELCHANGE) {
        // A pick while another element's leave callback holds the focus
        // waits for it; it is taken once the focus came.
        if (FocusPair().unfocus_pending && Ui().get_focus() != hwnd_) {
            // The control keeps showing the pick meanwhile, while the model stays unchanged until
            // ClearPendingPointer settles it.
            held_selection_ = true;
            return true;
        }
        // A pick that reaches a list without the focus and with no focus
        // change waiting came from a press whose focus change was refused
        // (the leave callback kept the focus where it was): it is dropped,
        // and the control shows the model's selection again.
        if (Ui().get_focus() != hwnd_ && Ui().get_focus() != ui::kNoWindow) {
            ShowModelSelection();
            return true;
        }
        TakeUserSelection();
        return true;
    }
    if (code == ui::LBN_DBLCLK) {
        if (!peer_) return true;
        // The point of the gadget the double click came at.
        const ui::Point at = double_click_handed_ ? double_click_at_ : peer_->double_click_point();
        // Cleared before the early returns, so that a handed point is not used for a later double
        // click the control takes itself.
        double_click_handed_ = false;
        if (!Table().Truth(kw::CANCHANGE)) return true;
        const int row = peer_->current();
        KeyedList<ChoiceItem>& items = List().Choices().Items();
        // The current row of a multiple list can be unselected, for instance when a click has just
        // toggled it off, and then no event fires.
        if (row < 0 || std::size_t(row) >= items.size() || !peer_->is_selected(row) ||
            items[std::size_t(row)].inactive())
            return true;
        FirePointer(kw::DBLCLICK, ui::MK_LBUTTON, at.x, at.y);
        return true;
    }
    return false;
}

void MpListBox::ClearPendingPointer() {
    MpTitledGadget::ClearPendingPointer();
    if (!held_selection_) return;
    // Cleared before the selection is taken, so that a further call arriving while its events run
    // does not take it again.
    held_selection_ = false;
    if (Ui().get_focus() == hwnd_) {
        TakeUserSelection();
        return;
    }
    // The leave callback kept the focus: the control shows the model's
    // selection again.
    ShowModelSelection();
}

void MpListBox::ShowModelSelection() {
    KeyedList<ChoiceItem>& items = List().Choices().Items();
    // The loop shows just the selected choice of a single selection list, so without this a
    // dropped pick would stay current when the model has none selected.
    if (!Multiple()) peer_->set_current(-1);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (Multiple() || items[i].selected) ShowSelection(i);
}

bool MpListBox::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    *result = 0;
    const int x = ui::low_word_signed(l), y = ui::high_word_signed(l);
    switch (message) {
    // A press takes the focus first (held and replayed while a leave
    // callback runs); a row of an inactive choice takes no click.
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK: {
        if (!RequestFocus(hwnd_, 1, w, x, y) || !peer_) return true;
        const int row = peer_->item_at(ui::Point{x, y});
        // A press below the last row or on a greyed row still counts as handled, though it selects
        // nothing.
        if (row < 0 || peer_->item_greyed(row)) return true;
        if (message == ui::WM_LBUTTONDBLCLK) {
            double_click_handed_ = peer_->user_double_click(row);
            double_click_at_ = ui::Point{x, y};
        } else {
            ui::Modifiers keys;
            keys.shift = (w & ui::MK_SHIFT) != 0;
            keys.ctrl = (w & ui::MK_CONTROL) != 0;
            peer_->user_click(row, keys);
        }
        return true;
    }
    case ui::WM_MBUTTONDOWN:
    // The middle and right buttons ask for the focus but leave the selection alone.
    case ui::WM_MBUTTONDBLCLK: RequestFocus(hwnd_, 2, w, x, y); return true;
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONDBLCLK: RequestFocus(hwnd_, 3, w, x, y); return true;
    case ui::WM_LBUTTONUP: DeferAction(hwnd_, 1, w, x, y); return true;
    case ui::WM_MBUTTONUP: DeferAction(hwnd_, 2, w, x, y); return true;
    case ui::WM_RBUTTONUP: DeferAction(hwnd_, 3, w, x, y); return true;
    // Reported as handled with nothing done, so moving the mouse changes no selection here.
    case ui::WM_MOUSEMOVE: return true;
    case ui::WM_CHAR:
        // Tab is left unhandled and does not start a letter search.
        if (w == '\t') return false;
        return SelectByLetter(unsigned(w));
    default: return false;
    }
}

}  // namespace zvk::mw

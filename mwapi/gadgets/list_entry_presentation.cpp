// LISTENTRY and ZLISTCOMBO as the back end's combo boxes.
#include "mwapi/gadgets/list_entry_presentation.h"

#include <algorithm>

#include "mwapi/gadgets/list_rows.h"
#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"
#include "mwapi/windows/window_events.h"
#include "platform/host_codepage.h"
#include "platform/ui/messages.h"

namespace zvk::mw {

namespace {

constexpr int kScrollBarWidth = 16;
constexpr int kFieldFrame = 8;  // the field's frame around its text

std::unique_ptr<MPresentation> make_list_entry(MEntity& entity) {
    if (dynamic_cast<MeListEntry*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpListEntry>(entity);
}

}  // namespace

void RegisterListEntry() {
    SetEntityMaker(etype::LISTENTRY, MakeListEntryEntity);
    SetPresentationFactory(etype::LISTENTRY, make_list_entry);
    SetEntityMaker(etype::ZLISTCOMBO, MakeListComboEntity);
    SetPresentationFactory(etype::ZLISTCOMBO, make_list_entry);
}

MpListEntry::MpListEntry(MEntity& entity) : MpTitledGadget(entity) {}

MpListEntry::~MpListEntry() {
    MFocusPair& pair = FocusPair();
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

bool MpListEntry::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    const std::uint32_t kind = Entry().DropDown() ? ui::CBS_DROPDOWN : ui::CBS_SIMPLE;
    peer_ = ui::peer_factory_of(u).combo_box(u, parent, NextControlId(), ui::Rect{}, kind);
    if (!peer_) return false;
    // The field's keys come through the gadget first: KEYDOWN, CHAR and
    // KEYUP fire, and a CHAR that fired takes its character.
    peer_->set_keys_through_window(true);
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

int MpListEntry::Remembered() {
    if (picked_.empty()) return -1;
    std::size_t at;
    return Entry().Choices().Find(picked_, &at) ? int(at) : -1;
}

void MpListEntry::Remember(const ChoiceItem* item) { picked_ = item ? std::string(item->key.text()) : std::string(); }

bool MpListEntry::Realize(bool create) {
    if (!MpTitledGadget::Realize(create)) return false;
    MAttrTbl& t = Table();
    MeListEntry& entry = Entry();
    ListChoices& choices = entry.Choices();
    if (create || !(Font() == shown_font_)) {
        shown_font_ = Font();
        peer_->set_font(Font());
    }
    ShowPeerColours(*this, *peer_);
    const std::string field = peer_->edit_text();
    std::vector<std::size_t> touched;
    bool all = false;
    // Inactive choices show greyed; the user still picks them into the
    // field.
    SyncRows(choices, *peer_, &touched, &all);
    (void)choices.TakeRedraw();
    (void)t.Value(kw::CHARMAX).TakeChanged();
    if (t.Value(kw::ZTABSTOPS).TakeChanged() || create) peer_->set_tab_stops(ControlTabStops(entry));
    // A drop-down box's field took its height with its size as it was made.
    if (t.Value(kw::ZHEIGHT).TakeChanged() || create) {
        if (!entry.DropDown())
            peer_->set_field_height(FieldHeight());
        else if (!create)
            SetSize(size_);
    }
    if (t.Value(kw::VALUE).TakeChanged() || create) {
        ApplyValue();
    } else if (all || !touched.empty()) {
        // The rows changed under the field: it keeps its text, and the
        // row of the choice it took, if that choice stays.
        const int row = Remembered();
        peer_->set_current(row);
        if (row < 0) Remember(nullptr);
        peer_->set_edit_text(field);
    }
    (void)choices.TakePending();
    ApplySelection();
    if (t.Rule(kw::TOPSHOW) && t.Value(kw::TOPSHOW).TakeChanged() && !choices.Items().empty()) {
        const int top = choices.List().top();
        peer_->set_top_index(top < 0 ? 0 : top);
    }
    return true;
}

void MpListEntry::ApplySelection() {
    MAttrTbl& t = Table();
    int from = 0, to = 0;
    if (TakeInselect(int(ui::utf8_to_chars(peer_->edit_text()).size()), &from, &to)) peer_->set_selection(from, to);
    // Absent, the selection goes; VALUE is the field's text then.
    if (t.Value(kw::SELECTVAL).TakeChanged()) {
        peer_->replace_selection(t.Present(kw::SELECTVAL) ? host_ansi_to_utf8(t.Text(kw::SELECTVAL)) : std::string());
        Entry().TakeUserText(host_utf8_to_ansi(peer_->edit_text()));
    }
}

bool MpListEntry::QueryAttribute(int id, std::string& out) {
    if (!peer_ || !peer_->alive()) return MpTitledGadget::QueryAttribute(id, out);
    switch (id) {
    case kw::ZHEIGHT: out += FieldTextHeightText(*this); return true;
    case kw::TOPSHOW: {
        // The row the user scrolled the list to, while the rows are the
        // choices (a drop-down box has no TOPSHOW).
        ListChoices& choices = Entry().Choices();
        const int top = peer_->top_index();
        if (!Table().Rule(kw::TOPSHOW) || peer_->count() != int(choices.Items().size()) || top < 0 ||
            std::size_t(top) >= choices.Items().size())
            return false;
        out += choices.Items()[std::size_t(top)].key.text();
        return true;
    }
    case kw::INSELECT:
    case kw::SELECTVAL: {
        int start = 0, end = 0;
        if (!peer_->selection(start, end)) return false;
        if (id == kw::INSELECT) {
            out += format_sel_range(start, end - start);
            return true;
        }
        const std::u32string chars = ui::utf8_to_chars(peer_->edit_text());
        start = std::clamp(start, 0, int(chars.size()));
        end = std::clamp(end, start, int(chars.size()));
        out += host_utf8_to_ansi(ui::chars_to_utf8(chars.substr(std::size_t(start), std::size_t(end - start))));
        return true;
    }
    case kw::SIZE:
        // In character units SIZE is the rows' room, without the frame.
        if (!InCharUnits(*this)) return MpTitledGadget::QueryAttribute(id, out);
        out += InnerSizeText(*this, GetSize(), Allowance());
        return true;
    default: return MpTitledGadget::QueryAttribute(id, out);
    }
}

// ---- size -------------------------------------------------------------------------------

int MpListEntry::FieldHeight() { return FieldTextHeight(*this) + kFieldFrame; }

ui::Size MpListEntry::GetSize() { return Entry().DropDown() ? size_ : MpTitledGadget::GetSize(); }

void MpListEntry::SetSize(ui::Size size) {
    if (!Entry().DropDown()) {
        MpTitledGadget::SetSize(size);
        return;
    }
    // The window is the field, ZHEIGHT high; the rest of the height is
    // the dropped list's.
    size_ = size;
    const int field = FieldHeight();
    MpTitledGadget::SetSize(ui::Size{size.cx, field});
    if (peer_) peer_->set_drop_height(std::max(size.cy - field, 0));
}

void MpListEntry::ApplyValue() {
    MeListEntry& entry = Entry();
    ListChoices& choices = entry.Choices();
    KeyedList<ChoiceItem>& items = choices.Items();
    const std::string value = entry.Value();
    const int before = Remembered();
    if (before >= 0) choices.SetSelected(items[std::size_t(before)], false);
    ChoiceItem* match = nullptr;
    std::size_t row = 0;
    for (std::size_t i = 0; i < items.size() && !match; ++i) {
        if (!items[i].removed() && items[i].text == value) {
            match = &items[i];
            row = i;
        }
    }
    if (match) {
        choices.SetSelected(*match, true);
        peer_->set_current(int(row));
    } else {
        peer_->set_current(-1);
    }
    Remember(match);
    peer_->set_edit_text(host_ansi_to_utf8(value));
    (void)choices.TakePending();
}

ui::Size MpListEntry::Allowance() const {
    const ui::FontMetrics m = FontMetrics();
    return ui::Size{m.char_width / 2 + kScrollBarWidth + 4, m.height / 2 + 4};
}

void MpListEntry::SizeInUnits(const UnitValue& size) { SetSize(OuterSizeOf(*this, size, GetSize(), Allowance())); }

void MpListEntry::FitToContent() {
    const ui::FontMetrics m = FontMetrics();
    KeyedList<ChoiceItem>& items = Entry().Choices().Items();
    int width = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        width = std::max(width, MeasureText(host_ansi_to_utf8(items[i].text)).cx);
    if (items.empty()) width = 7 * m.char_width;
    // The field and the list under it (a drop-down box's when dropped).
    const int rows = items.empty() ? 3 : int(std::min<std::size_t>(items.size() + 1, 10));
    const ui::Size a = Allowance();
    SetSize(ui::Size{width + a.cx, rows * m.height + a.cy});
}

// ---- the user ---------------------------------------------------------------------------

void MpListEntry::OnPick() {
    MeListEntry& entry = Entry();
    ListChoices& choices = entry.Choices();
    KeyedList<ChoiceItem>& items = choices.Items();
    const int row = peer_->current();
    const int earlier = Remembered();
    const bool arrow = arrow_pick_;
    arrow_pick_ = false;
    const bool can_change = Table().Truth(kw::CANCHANGE);
    const int event_class = EventClass();
    entry.choice_taken = true;
    if (row == earlier) return;
    if (earlier >= 0) {
        ChoiceItem& old = items[std::size_t(earlier)];
        if (!can_change && old.selected) {
            peer_->set_current(earlier);
            return;
        }
        if (old.selected && !old.inactive()) {
            entry.UserSelect(old, false);
            FireChoiceEvent(entry, event_class, old, false);
        }
    }
    if (row < 0 || std::size_t(row) >= items.size()) {
        Remember(nullptr);
        return;
    }
    ChoiceItem& item = items[std::size_t(row)];
    // The text an Up or Down pick puts into the field is selected whole,
    // so that what the user types next replaces it (typing "Os" after a
    // pick of Lisbon gave "LisbonOs"); a pointer's pick leaves the caret
    // after it.
    const bool select = arrow && HasFocus();
    const auto fill = [&](const std::string& text) {
        peer_->set_edit_text(host_ansi_to_utf8(text));
        if (select) peer_->set_selection(0, int(ui::utf8_to_chars(peer_->edit_text()).size()));
    };
    if (entry.DropDown()) {
        if (can_change) {
            fill(item.text);
            entry.TakeUserText(item.text);
            if (!item.selected) {
                if (!item.inactive()) {
                    entry.UserSelect(item, true);
                    FireChoiceEvent(entry, event_class, item, true);
                }
                Remember(&item);
                return;
            }
        }
        peer_->set_current(earlier);
        return;
    }
    if (!can_change && !item.selected) {
        peer_->set_current(earlier);
        return;
    }
    std::string text;
    if (!item.selected && !item.inactive()) {
        text = item.text;
        entry.UserSelect(item, true);
        FireChoiceEvent(entry, event_class, item, true);
    }
    fill(text);
    entry.TakeUserText(text);
    Remember(&item);
}

void MpListEntry::OnTyping() {
    MeListEntry& entry = Entry();
    MAttrTbl& t = Table();
    if (!t.Truth(kw::CANCHANGE)) {
        peer_->set_edit_text(host_ansi_to_utf8(entry.Value()));
        return;
    }
    std::string text = peer_->edit_text();
    // CHARMAX bounds what the user types.
    std::uint16_t max = 0;
    if (parse_ushort_value(t.Text(kw::CHARMAX), max) == status::ok && max > 0) {
        std::u32string chars = ui::utf8_to_chars(text);
        if (chars.size() > max) {
            chars.resize(max);
            text = ui::chars_to_utf8(chars);
            peer_->set_edit_text(text);
        }
    }
    if (entry.choice_taken) {
        // The first key after a pick drops the choice it took.
        entry.choice_taken = false;
        peer_->set_current(-1);
        peer_->set_edit_text(text);
        OnPick();
        entry.choice_taken = false;
    }
    entry.TakeUserText(host_utf8_to_ansi(text));
    MAttrValue& changed = t.Value(kw::CHANGED);
    changed.present = true;
    changed.changed = false;
    changed.text.assign(1, '1');
}

void MpListEntry::OnDoubleClick() {
    // The row double-clicked is the current one; an inactive choice's,
    // or any while CANCHANGE is 0, fires nothing.
    if (Entry().DropDown() || !Table().Truth(kw::CANCHANGE)) return;
    const int row = peer_->current();
    KeyedList<ChoiceItem>& items = Entry().Choices().Items();
    if (row < 0 || std::size_t(row) >= items.size() || items[std::size_t(row)].inactive()) return;
    const ui::Point at = Ui().screen_to_client(hwnd_, Ui().cursor_pos());
    FirePointer(kw::DBLCLICK, ui::MK_LBUTTON, at.x, at.y);
}

bool MpListEntry::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    if (message == ui::WM_KEYDOWN) arrow_pick_ = w == ui::VK_UP || w == ui::VK_DOWN;
    if (message == ui::WM_LBUTTONDOWN || message == ui::WM_RBUTTONDOWN || message == ui::WM_MBUTTONDOWN)
        arrow_pick_ = false;
    if (message != ui::WM_LBUTTONUP || !peer_ || !Entry().DropDown()) return false;
    // The release as any other: the input events, then the control.
    if (!HandleInput(hwnd_, message, w, l, result)) *result = PassOn(hwnd_, message, w, l);
    if (peer_ && peer_->current() >= 0) {
        const std::string text = peer_->edit_text();
        peer_->set_current(-1);
        peer_->set_edit_text(text);
    }
    return true;
}

bool MpListEntry::HasFocus() {
    const ui::Hwnd focus = Ui().get_focus();
    return focus != ui::kNoWindow && (focus == hwnd_ || Ui().get_parent(focus) == hwnd_);
}

void MpListEntry::ClearPendingPointer() {
    MpTitledGadget::ClearPendingPointer();
    if (!pick_held_ || !peer_) return;
    pick_held_ = false;
    if (HasFocus()) {
        OnPick();
        return;
    }
    // The focus was refused: the box shows the row and the text it had.
    const std::string text = host_ansi_to_utf8(Entry().Value());
    peer_->set_current(Remembered());
    peer_->set_edit_text(text);
}

bool MpListEntry::OnControlNotify(std::uint32_t code) {
    if (!peer_) return false;
    switch (code) {
    case ui::CBN_SELCHANGE:
        // The toolkit picks the row at the press, before the focus comes:
        // while the leaving element's CHANGE or UNFOCUS holds the focus up,
        // the pick waits for it, so that SELECT follows this gadget's FOCUS.
        if (FocusPair().unfocus_pending && !HasFocus()) {
            pick_held_ = true;
            return true;
        }
        OnPick();
        return true;
    case ui::CBN_EDITCHANGE: OnTyping(); return true;
    case ui::CBN_DBLCLK: OnDoubleClick(); return true;
    default: return false;
    }
}

}  // namespace zvk::mw

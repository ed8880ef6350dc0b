// The list button gadget as the back end's drop-down list.
#include "mwapi/gadgets/list_button_presentation.h"

#include <algorithm>

#include "mwapi/gadgets/list_rows.h"
#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"
#include "platform/host_codepage.h"

namespace zvk::mw {

namespace {

// Shows the choices in a drop-down list whose window is just the selection field, while size_
// keeps the full height with the dropped part. Realize syncs the rows, settles which one shows and
// records it through ShowRow, as a row in current_ and a key in shown_, so that the choice can be
// found again after rows move. A pick is judged by the model's OnPick, which names the row to show
// and the events to fire.
constexpr int kFieldFrame = 8;   // the field's frame around its text
constexpr int kScrollWidth = 16;  // the dropped list's scroll bar
constexpr int kMaxRows = 10;      // rows a fitted box drops

std::unique_ptr<MPresentation> make_list_button(MEntity& entity) {
    if (dynamic_cast<MeListButton*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpListButton>(entity);
}

}  // namespace

void RegisterListButton() {
    SetEntityMaker(etype::LISTBUTTON, MakeListButtonEntity);
    SetPresentationFactory(etype::LISTBUTTON, make_list_button);
}

MpListButton::MpListButton(MEntity& entity) : MpTitledGadget(entity) {}

MpListButton::~MpListButton() {
    MFocusPair& pair = FocusPair();
    // The shared focus pair must not keep a reference to a gadget that is going away.
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

bool MpListButton::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    peer_ = ui::peer_factory_of(u).combo_box(u, parent, NextControlId(), ui::Rect{},
                                             ui::CBS_DROPDOWNLIST);
    if (!peer_) return false;
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

bool MpListButton::Realize(bool create) {
    MAttrTbl& t = Table();
    MeListButton& lb = ListButton();
    ListChoices& choices = lb.Choices();
    // Taken before the base step, so the flag is cleared even when that step fails and this
    // returns early.
    const bool height_changed = t.Value(kw::ZHEIGHT).TakeChanged();
    if (!MpTitledGadget::Realize(create)) return false;
    bool ok = true;
    peer_->set_font(Font());
    ShowPeerColours(*this, *peer_);
    std::vector<std::size_t>& touched = touched_;
    bool& all = all_;
    // The results go to members because FitToContent reads them to learn which rows changed.
    SyncRows(choices, *peer_, &touched, &all);
    // A box without SIZE fits its choices again when they change.
    if (!t.Present(kw::SIZE) && (all || !touched.empty())) FitToContent();
    int shown = choices.FirstSelected();
    if (t.Value(kw::VALUE).TakeChanged()) {
        int named = -1;
        // A VALUE that fails makes Realize return false in the end, but the rest of the control is
        // still brought up to date.
        if (!lb.ApplyValue(&named)) ok = false;
        (void)choices.TakePending();
        // Read again, since applying VALUE may have changed the selection found above.
        shown = choices.FirstSelected();
        // An inactive choice named by VALUE shows, unselected.
        if (shown < 0 && named >= 0) shown = named;
    } else if (shown < 0 && !all) {
        // A choice shown unselected (an inactive one VALUE named) stays
        // shown in its new row; killed, nothing shows.
        shown = ShownChoiceRow();
    }
    if (shown != peer_->current()) peer_->set_current(shown);
    // Done even when the row number is unchanged, because another choice may now stand in that row
    // and its key must be the one remembered.
    ShowRow(shown);
    if (t.Value(kw::ZTABSTOPS).TakeChanged() || create) peer_->set_tab_stops(ControlTabStops(lb));
    (void)t.Value(kw::ZTOOLTIP).TakeChanged();
    // The total height stays and is divided anew. With a total of 200, a field growing from 28 to
    // 40 cuts the dropped part from 172 to 160.
    if (height_changed && !create) SetSize(size_);
    return ok;
}

void MpListButton::ShowRow(int row) {
    auto& items = ListButton().Choices().Items();
    // A row outside the choices counts as nothing shown: -1 and an empty key.
    current_ = row >= 0 && std::size_t(row) < items.size() ? row : -1;
    shown_ = current_ >= 0 ? std::string(items[std::size_t(current_)].key.text()) : std::string();
}

int MpListButton::ShownChoiceRow() {
    std::size_t at = 0;
    // Gives -1 when nothing was shown, when the choice is gone, or when its row is beyond those
    // the control has.
    if (shown_.empty() || !ListButton().Choices().Find(shown_, &at) || int(at) >= peer_->count()) return -1;
    return int(at);
}

// ---- size -------------------------------------------------------------------------------

ui::Size MpListButton::CharMargin() const {
    const ui::FontMetrics m = FontMetrics();
    const ui::FontMetrics base = ui::fixed_metrics(ui::FontSpec{});
    // The width comes from the default font and the height from the gadget's own. With a default
    // character width of 8 and a font height of 16 this is 4 + 16 + 4 = 24 by 8 + 6 = 14.
    return ui::Size{base.char_width / 2 + kScrollWidth + 4, m.height / 2 + 6};
}

bool MpListButton::InCharUnits() {
    const UnitsKind k = ElementUnits().kind;
    return k == UnitsKind::chars || k == UnitsKind::char_sample;
}

int MpListButton::FieldHeight() { return FieldTextHeight(*this) + kFieldFrame; }

void MpListButton::SetSize(ui::Size size) {
    size_ = size;
    // The window is the selection field; the rest of the height is the
    // dropped list's, whatever the number of choices.
    const int field = FieldHeight();
    // The base learns just the field's height, so the other size code here must work from size_ to
    // include the dropped part.
    MpTitledGadget::SetSize(ui::Size{size.cx, field});
    // A total below the field's height leaves the field whole and the dropped part at 0.
    if (peer_) peer_->set_drop_height(std::max(size.cy - field, 0));
}

void MpListButton::SizeInUnits(const UnitValue& size) {
    const Units units = effective_units(size, ElementUnits());
    const bool chars = units.kind == UnitsKind::chars || units.kind == UnitsKind::char_sample;
    const ui::Size margin = chars ? CharMargin() : ui::Size{};
    const DevicePoint d = to_device(units, size.parts, size.first, size.second, Metrics(WindowPresentation()),
                                    DevicePoint{size_.cx - margin.cx, size_.cy - margin.cy});
    // Negative results count as 0, so in character units the box is at least as large as its
    // margin.
    SetSize(ui::Size{std::max(d.x, 0) + margin.cx, std::max(d.y, 0) + margin.cy});
}

bool MpListButton::QueryAttribute(int id, std::string& out) {
    // Without a live window no attribute is answered here, not even those the base would handle.
    if (hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_)) return false;
    if (id == kw::ZHEIGHT) {
        // The field's text height, in the gadget's units.
        out += FieldTextHeightText(*this);
        return true;
    }
    if (id != kw::SIZE || !InCharUnits()) return MpTitledGadget::QueryAttribute(id, out);
    // In character units the size is the text's room, without the frame.
    const ui::Size margin = CharMargin();
    out += format_in_units(std::max(size_.cx - margin.cx, 0), std::max(size_.cy - margin.cy, 0), ElementUnits(),
                           Metrics(WindowPresentation()));
    return true;
}

void MpListButton::FitToContent() {
    const ui::FontMetrics m = FontMetrics();
    auto& items = ListButton().Choices().Items();
    int width = widths_.Widest(items, touched_, all_, Font(),
                               [this](std::string_view text) { return MeasureText(text).cx; });
    int rows = int(std::min<std::size_t>(widths_.Count(), std::size_t(kMaxRows)));
    if (rows == 0) {
        width = 7 * m.char_width;
        rows = 3;
    } else {
        ++rows;
    }
    // One row is added to the number of choices, then the sum is capped: 4 choices give 5 rows, 10
    // give 11 and so 10, and none give 3.
    rows = std::min(rows, kMaxRows);
    const ui::Size margin = CharMargin();
    SetSize(ui::Size{width + margin.cx, rows * m.height + margin.cy});
}

// ---- the user's pick -----------------------------------------------------------------------

bool MpListButton::OnControlNotify(std::uint32_t code) {
    if (code != ui::CBN_SELCHANGE || !peer_) return false;
    const int picked = peer_->current();
    std::vector<std::pair<ChoiceItem*, bool>> fire;
    MeListButton& lb = ListButton();
    const int shown = lb.OnPick(picked, current_, fire);
    // OnPick may settle on another row than the one picked, and then the control is set to that
    // row.
    if (shown != picked) peer_->set_current(shown);
    ShowRow(shown);
    // Events come last, when the control, current_ and shown_ already agree on the outcome.
    for (const auto& [item, on] : fire) FireChoiceEvent(lb, EventClass(), *item, on);
    return true;
}

}  // namespace zvk::mw

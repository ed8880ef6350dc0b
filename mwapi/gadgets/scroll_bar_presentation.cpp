// The scroll bar gadget as the back end's scroll bar.
#include "mwapi/gadgets/scroll_bar_presentation.h"

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/keys.h"
#include "mwapi/windows/window_events.h"
#include "platform/ui/backend.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_scroll_bar(MEntity& entity) {
    if (dynamic_cast<MeScrollBar*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpScrollBar>(entity);
}

// The length a bar without SIZE gets, in pixels.
constexpr int kFittedLength = 120;

}  // namespace

void RegisterScrollBar() {
    SetEntityMaker(etype::SCROLL, MakeScrollBarEntity);
    SetPresentationFactory(etype::SCROLL, make_scroll_bar);
}

MpScrollBar::MpScrollBar(MEntity& entity) : MpTitledGadget(entity) { brush_role_ = ColorRole::button_face; }

MpScrollBar::~MpScrollBar() {
    MFocusPair& pair = FocusPair();
    if (pair.gadget == Self()) pair.gadget = MElementRef();
    peer_.reset();
    hwnd_ = ui::kNoWindow;
}

bool MpScrollBar::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    // The direction counts as the control is made.
    const std::uint32_t style = Bar().Vertical() ? ui::SBS_VERT : ui::SBS_HORZ;
    peer_ = ui::peer_factory_of(u).scroll_bar(u, parent, NextControlId(), ui::Rect{}, style);
    if (!peer_) return false;
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

bool MpScrollBar::Realize(bool create) {
    MAttrTbl& t = Table();
    if (!MpTitledGadget::Realize(create)) return false;
    (void)t.Value(kw::SCROLLDIR).TakeChanged();
    const bool steps = Bar().TakeSteps();
    if (steps || create) {
        map_ = Bar().Map();
        peer_->set_range(0, map_.max_pos);
        // The thumb shows a page's share of the range.
        peer_->set_page_step(map_.page);
    }
    if (t.Value(kw::VALUE).changed || steps || create) {
        pos_ = Bar().SnapValue(map_);
        peer_->set_pos(pos_);
    }
    ShowPeerColours(*this, *peer_);
    (void)t.Value(kw::ZTOOLTIP).TakeChanged();
    return true;
}

void MpScrollBar::FitToContent() {
    // As thick as the desktop's scroll bars, and a border.
    const int thickness = Ui().backend().screen_info().scroll_bar_width + 2;
    SetSize(Bar().Vertical() ? ui::Size{thickness, kFittedLength} : ui::Size{kFittedLength, thickness});
}

// ---- the user ---------------------------------------------------------------------------

bool MpScrollBar::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    if (message == kReflected + ui::WM_HSCROLL || message == kReflected + ui::WM_VSCROLL) {
        *result = 0;
        // The message has 16 bits for the thumb's position: a bar with
        // more positions is asked where its thumb is.
        const int pos = map_.max_pos > 0xFFFF && peer_ ? peer_->pos() : int(ui::high_word(w));
        const std::uint32_t code = ui::low_word(w);
        if (dropping_) {
            // The press whose focus was refused moves nothing: the bar
            // shows VALUE again once it ends.
            if (code == ui::SB_ENDSCROLL || code == ui::SB_THUMBPOSITION) {
                dropping_ = false;
                tracking_ = false;
                if (peer_) peer_->set_pos(pos_);
            }
            return true;
        }
        // A back end's bar moves at the press, before the focus comes:
        // while the leaving element's CHANGE or UNFOCUS holds the focus
        // up, the request waits for it.
        if (Ui().get_focus() != hwnd_ && FocusPair().unfocus_pending) {
            held_.emplace_back(code, pos);
            return true;
        }
        OnScroll(code, pos);
        return true;
    }
    return PointerAfterFocus(message, w, l, result);
}

void MpScrollBar::ClearPendingPointer() {
    MpTitledGadget::ClearPendingPointer();
    if (held_.empty()) return;
    const std::vector<std::pair<std::uint32_t, int>> held = std::exchange(held_, {});
    if (Ui().get_focus() != hwnd_) {
        // Refused: the bar goes back to VALUE; a press still going on
        // (the thumb held) moves nothing more.
        tracking_ = false;
        if (peer_) peer_->set_pos(pos_);
        const std::uint32_t last = held.back().first;
        dropping_ = last != ui::SB_ENDSCROLL && last != ui::SB_THUMBPOSITION;
        return;
    }
    // Nothing of the gadget is used once a callback delivered at once may
    // have killed it.
    const MElementRef self = Self();
    for (const auto& [code, pos] : held) {
        if (!self.IsValid()) return;
        OnScroll(code, pos);
    }
}

void MpScrollBar::OnScroll(std::uint32_t code, int pos) {
    // The control may have moved itself already: the steps count from
    // where the gadget put it.
    switch (code) {
    case ui::SB_LINEUP: SetPosition(pos_ - 1); break;
    case ui::SB_LINEDOWN: SetPosition(pos_ + 1); break;
    case ui::SB_PAGEUP: SetPosition(pos_ - map_.page); break;
    case ui::SB_PAGEDOWN: SetPosition(pos_ + map_.page); break;
    case ui::SB_THUMBPOSITION:
        tracking_ = false;
        SetPosition(pos);
        break;
    case ui::SB_THUMBTRACK: {
        // The first movement of a drag only starts it.
        if (!tracking_) {
            tracking_ = true;
            break;
        }
        const MElementRef self = Self();
        TakePosition(pos);
        if (self.IsValid()) FireDrag();
        break;
    }
    case ui::SB_TOP: SetPosition(0); break;
    case ui::SB_BOTTOM: SetPosition(map_.max_pos); break;
    default: break;
    }
}

void MpScrollBar::FireDrag() {
    MEventList* events = Events();
    MESpec* spec = events ? events->FindSpec(kw::PDRAG) : nullptr;
    const auto held = [this](std::uint32_t vk) { return (Ui().get_key_state(vk) & 0x8000) != 0; };
    // The thumb is dragged with the first button; the drag has no point of
    // the pointer to tell (no PPOS).
    const KeyCode button = button_from_event(0, held(ui::VK_MENU), held(ui::VK_CONTROL), held(ui::VK_SHIFT));
    if (spec == nullptr || !spec->CanFire() || !spec->Accepts(button.code)) return;
    auto event = NewWindowEvent(*spec, EventClass(), Self());
    event->SetAttr(kw::PBUTTON, format_button(button));
    event->SetAttr(kw::PSTATE, format_button_state(PointerButtonsDown()));
    QueueEvent(std::move(event));
}

void MpScrollBar::TakePosition(int pos) {
    if (pos < 0) pos = 0;
    if (pos > map_.max_pos) pos = map_.max_pos;
    if (Bar().TakeUserValue(map_.ValueAt(pos))) value_changed_ = true;
}

void MpScrollBar::SetPosition(int pos) {
    if (pos < 0) pos = 0;
    if (pos > map_.max_pos) pos = map_.max_pos;
    TakePosition(pos);
    Bar().MarkUserChange();
    // The bar goes there before SELECT fires: a callback delivered at once
    // that sets VALUE moves it on, and the bar shows what VALUE says.
    pos_ = pos;
    if (peer_) peer_->set_pos(pos_);
    if (!value_changed_) return;
    value_changed_ = false;
    MEventList* events = Events();
    MESpec* spec = events ? events->FindSpec(kw::SELECT) : nullptr;
    // Nothing of the gadget is used after: the callback may kill it.
    if (spec && spec->CanFire()) FireScrollSelect(*spec, EventClass(), Self());
}

}  // namespace zvk::mw

// The tool bar peer kept in line with a TOOLBAR element, its commands and
// its pointer events.
#include "mwapi/windows/toolbar_presentation.h"

#include "mwapi/model/collections.h"
#include "mwapi/model/display.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/images.h"
#include "mwapi/windows/frame_bars.h"
#include "mwapi/windows/window_events.h"
#include "mwapi/windows/window_images.h"
#include "platform/ui/resource_images.h"

namespace zvk::mw {

namespace {

// The bars' control identifiers: one a slot.
constexpr std::uint32_t kToolbarIdBase = 0xE800;
// A tooltip shows at most this many characters.
constexpr std::size_t kTipLength = 79;

// The cut counts characters, not bytes, so a multi-byte UTF-8 character is never split: a tip of
// 100 characters keeps its first 79, and one of 79 or fewer comes back whole.
std::string cut_tip(const std::string& text) {
    std::u32string chars = ui::utf8_to_chars(text);
    if (chars.size() > kTipLength) chars.resize(kTipLength);
    return ui::chars_to_utf8(chars);
}

// Yields null for an entity that is not a toolbar and for a bar whose window could not be made. In
// the second case the half-made presentation is destroyed on the way out, so its destructor must
// cope with a missing peer and a negative slot.
std::unique_ptr<MPresentation> make_toolbar(MEntity& entity) {
    auto* bar = dynamic_cast<MeToolbar*>(&entity);
    if (!bar) return nullptr;
    auto p = std::make_unique<MpToolbar>(*bar);
    if (!p->CreateWnd()) return nullptr;
    return p;
}

}  // namespace

void RegisterToolbarPresentations() {
    SetEntityMaker(etype::TOOLBAR, MakeToolbarEntity);
    SetPresentationFactory(etype::TOOLBAR, make_toolbar);
}

MpToolbar::MpToolbar(MeToolbar& bar) : MpWindow(bar), bar_(bar), window_(bar.Table().parent) {}

// Undoes CreateWnd in an order that matters: the slot's accelerators and commands go first, then
// the gadgets, then the window procedure and the peer, and only then are the remaining bars laid
// out.
MpToolbar::~MpToolbar() {
    // Null while the window itself is being deleted.
    MEntity* window = window_.IsValid() ? window_.GetEntity() : nullptr;
    if (window && slot_ >= 0) {
        // Accelerators are filed under the slot number, commands under the element itself, so each
        // table is cleared by its own key.
        if (MAccelTable* accels = window->GetAccelTable()) accels->RemoveOwner(slot_);
        if (MCommandTable* commands = window->GetCommandTable()) commands->RemoveOwner(Self());
    }
    // The gadgets placed in the bar go with it.
    if (MWindowCollections* collections = window ? CollectionsOf(window_) : nullptr) {
        MElementList& gadgets = collections->Gadgets();
        const std::string name = Self().IsValid() ? Self().GetName() : std::string();
        // Runs from the last gadget to the first, so that a deletion which shortens the list does
        // not shift the entries still to be visited.
        for (std::size_t i = gadgets.Count(); i-- > 0;) {
            MElementRef g = gadgets.At(i);
            if (!g.IsValid()) continue;
            MAttrTbl& t = g.GetEntity()->Table();
            if (t.Present(kw::SITE) && t.Text(kw::SITE) == name) MElementRef::Delete(g, true);
        }
    }
    if (hwnd_ != ui::kNoWindow) {
        UnmapWindow(hwnd_);
        // The procedure installed by CreateWnd captures this object. The bar gets its former one
        // back before the peer is destroyed, so that no late message reaches a presentation that
        // is going.
        if (peer_proc_ && Ui().is_window(hwnd_)) Ui().set_window_proc(hwnd_, peer_proc_);
        hwnd_ = ui::kNoWindow;
    }
    peer_.reset();
    // The window's other bars and its view take the room (unless the
    // window is going too).
    if (window)
        if (auto* host = dynamic_cast<FrameBars*>(window->Presentation())) host->LayoutBars();
}

MpToolbar* MpToolbar::OfBar(MElementRef window, ui::Hwnd bar) {
    FrameBars* host = FrameBars::Of(window);
    return host ? host->ToolbarOf(bar) : nullptr;
}

// Needs a window that is already shown by a host and has a command table. The slot is taken before
// the peer because the control identifier is built from it: slot 2 gives 0xE802.
bool MpToolbar::CreateWnd() {
    MEntity* window = window_.IsValid() ? window_.GetEntity() : nullptr;
    if (!window) return false;
    MpWindow* host = WindowPresentation(window_);
    MCommandTable* commands = window->GetCommandTable();
    if (!host || !commands || host->Hwnd() == ui::kNoWindow) return false;
    // A bar without a slot would have buttons whose commands reach no
    // one: it is refused.
    slot_ = commands->AddOwner(Self());
    if (slot_ < 0) return false;
    ui::Ui& u = Ui();
    // Only the width of the client area is used. The bar starts one pixel high, and its real
    // thickness comes later from TBSIZE through the layout.
    const ui::Rect client = u.get_client_rect(host->Hwnd());
    peer_ = ui::peer_factory_of(u).tool_bar(u, host->Hwnd(), kToolbarIdBase + std::uint32_t(slot_),
                                            ui::Rect{0, 0, client.right, 1});
    if (!peer_) {
        // The slot is given back and marked as none, so the destructor, which tests for a slot of
        // 0 or more, does not release it a second time.
        commands->RemoveOwner(Self());
        slot_ = -1;
        return false;
    }
    peer_->set_vertical(bar_.Side().side == MDockSideValue::kLeft || bar_.Side().side == MDockSideValue::kRight);
    Adopt(peer_->hwnd());
    // The pointer on the bar becomes the toolbar's events before the bar
    // handles it.
    peer_proc_ = u.set_window_proc(hwnd_, [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
        return Proc(h, m, w, l);
    });
    return true;
}

// Turns pointer messages into M events and then hands the message on to the bar's former
// procedure, so the bar still presses and draws its buttons. Only a gadget's notification that was
// taken stops here.
ui::LResult MpToolbar::Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    // The notification of a gadget standing on the bar goes to the gadget.
    if (message == ui::WM_COMMAND && l != 0) {
        ui::LResult taken = 0;
        if (HandleInput(hwnd, message, w, l, &taken)) return taken;
    }
    // Read as signed words because a captured pointer can lie left of or above the bar: a low word
    // of 0xFFFF is x = -1, not 65535.
    const int x = ui::low_word_signed(l), y = ui::high_word_signed(l);
    // Stays 0 for every message that is not a press or release. A double click counts as a press,
    // so a fast second click is not lost.
    unsigned button = 0;
    bool up = false;
    switch (message) {
    case ui::WM_MOUSEMOVE: FirePointerMove(std::uint32_t(w), x, y); break;
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK: button = 1; break;
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONDBLCLK: button = 2; break;
    case ui::WM_MBUTTONDOWN:
    case ui::WM_MBUTTONDBLCLK: button = 16; break;
    case ui::WM_LBUTTONUP: button = 1, up = true; break;
    case ui::WM_RBUTTONUP: button = 2, up = true; break;
    case ui::WM_MBUTTONUP: button = 16, up = true; break;
    default: break;
    }
    // Copied to a local before any button event fires: once the element has gone, the member could
    // no longer be read.
    ui::WindowProc next = peer_proc_;
    if (button != 0) {
        MElementRef self = Self();
        FirePointerButton(button, std::uint32_t(w), x, y, up, hwnd);
        // A callback may not run here, but the element may have gone.
        if (!self.IsValid()) return next ? next(hwnd, message, w, l) : Ui().def_window_proc(hwnd, message, w, l);
    }
    return next ? next(hwnd, message, w, l) : Ui().def_window_proc(hwnd, message, w, l);
}

// The room the bar asks for, in TBSIZE's units: 0 without a live peer or while the bar's own
// visible bit is off, so a hidden bar takes no space. Text that does not begin with a number also
// counts as 0.
int MpToolbar::Thickness() {
    if (!peer_ || !peer_->alive() || !(Ui().get_style(hwnd_) & ui::WS_VISIBLE)) return 0;
    const std::string& text = bar_.Table().Text(kw::TBSIZE);
    return std::atoi(text.c_str());
}

// Takes a place counted from 0, whereas OnCommand and UpdateCommandUI receive a number counted
// from 1: their button n is CommandOf(n - 1).
std::uint32_t MpToolbar::CommandOf(std::size_t index) const {
    return MCommandTable::CommandId(slot_, int(index));
}

// Answers POS alone. For any other attribute, or without a live peer, it returns false and leaves
// the output untouched.
bool MpToolbar::QueryAttribute(int id, std::string& out) {
    if (id != kw::POS || !peer_ || !peer_->alive()) return false;
    // From the corner of the frame's client area below its menu bar.
    const ui::Rect r = Ui().get_window_rect_in_parent(hwnd_);
    FrameBars* host = FrameBars::Of(window_);
    const ui::Point origin = host ? host->BarOrigin() : ui::Point{};
    // A bar at 4,30 in its parent with a bar origin of 4,20 adds "0,10,PIXEL" to the output.
    out += std::to_string(r.left - origin.x);
    out += ',';
    out += std::to_string(r.top - origin.y);
    out += ",PIXEL";
    return true;
}

// The flag is set even if the picture fails to load. PutButtons then has no strip to give, and
// buttons with captions still appear as text.
void MpToolbar::TakeOwnPicture() {
    own_picture_ = true;
    ImageSource own;
    std::string ref = "R,,";
    ref += std::to_string(ui::kToolBarImage);
    if (parse_image_source(ref, 'B', "", own) != status::ok || image_.Take(own) == nullptr) image_.Drop();
}

// A missing RESOURCE is no error. One that cannot be used is: the attribute gets its error and the
// false result travels out through Realize, though the bar stays usable.
bool MpToolbar::ApplyResource() {
    MAttrTbl& t = bar_.Table();
    if (!t.Present(kw::RESOURCE)) {
        TakeOwnPicture();
        return true;
    }
    ImageSource img;
    // The tests depend on their order: the image may be asked for its pixels only after Take has
    // returned one.
    if (parse_image_source(t.Text(kw::RESOURCE), 'B', "", img) == status::ok &&
        img.image_kind() == ImageSource::kBitmap && image_.Take(img) != nullptr && image_.Get()->Pixels()) {
        own_picture_ = false;
        return true;
    }
    // The bar keeps its own picture.
    TakeOwnPicture();
    bar_.SetAttrError(kw::RESOURCE, 47);
    return false;
}

// Rebuilds the whole bar from the list. The items must be in the peer before their pictures are
// set, since set_image finds a button by its command identifier. Separators are items too, which
// keeps list places and peer places equal.
void MpToolbar::PutButtons() {
    KeyedList<MToolbarButton>& list = bar_.ButtonList().Buttons();
    std::vector<ui::ToolButton> items;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const MToolbarButton& b = list[i];
        ui::ToolButton item;
        switch (b.style.kind) {
        case MButtonStyleValue::kSeparator: item.kind = ui::ToolButton::kSeparator; break;
        case MButtonStyleValue::kPush: item.kind = ui::ToolButton::kPush; break;
        // Radio buttons also go in as check buttons; that a pressed one stays down is seen to by
        // OnCommand.
        default: item.kind = ui::ToolButton::kCheck; break;
        }
        item.id = CommandOf(i);
        item.text = b.caption;
        // A separator's IMAGE is its width.
        item.width = b.image;
        item.enabled = b.active;
        item.checked = b.value == 1;
        item.tip = cut_tip(b.tooltip);
        items.push_back(std::move(item));
    }
    peer_->set_buttons(items);
    const MSizePairValue isize = bar_.ImageSize();
    for (std::size_t i = 0; i < list.size(); ++i) {
        MToolbarButton& b = list[i];
        b.changed = false;
        if (b.style.kind == MButtonStyleValue::kSeparator) continue;
        // For a button with a caption and IMAGE 3, the index is -1 with the program's own picture
        // and 3 with M's RESOURCE. Without a caption it is 3 in both cases.
        ui::ToolImage image;
        // Without pictures of M's own a button with a caption is a text
        // button, as the desktop's toolbars show one; the program's one
        // picture stands only for a button without a caption.
        image.index = own_picture_ && !b.caption.empty() ? -1 : b.image;
        if (image_.Get()) image.strip = image_.Get()->Shared();
        image.size = ui::Size{isize.width, isize.height};
        peer_->set_image(CommandOf(i), image);
    }
    // The window's accelerators of the slot follow the buttons' numbers.
    MEntity* window = window_.IsValid() ? window_.GetEntity() : nullptr;
    if (MAccelTable* accels = window ? window->GetAccelTable() : nullptr) {
        // The slot's old keys go first, because a removed or moved button would otherwise leave
        // its key tied to a number that now means another button.
        accels->RemoveOwner(slot_);
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].accel_changed = false;
            if (list[i].accel_present) accels->Add(std::uint16_t(CommandOf(i)), list[i].accel_key.code);
        }
    }
}

// Brings the peer in line with whatever changed, or with everything when full is set. The picture
// is settled before the buttons, which use it, and the layout comes last, once for all the
// changes.
bool MpToolbar::Realize(bool full) {
    MAttrTbl& t = bar_.Table();
    bool ok = true;
    if (full) {
        // Build mode follows the window's.
        MAttrTbl& w = window_.GetEntity()->Table();
        if (!w.Present(kw::ZBLDMODE))
            t.MarkAbsent(kw::ZBLDMODE);
        else if (!t.Present(kw::ZBLDMODE))
            t.Store(kw::ZBLDMODE, "MOVE,SIZE");
    }
    MToolbarButtonList& buttons = bar_.ButtonList();
    // Both flags are taken into locals before they are tested: taken inside the condition below,
    // the second could be skipped and stay set for the next pass.
    const bool structure = buttons.TakeStructureChanged();
    const bool button = buttons.TakeButtonChanged();
    bool layout = false;
    // TakeChanged stands before full so that the flag is cleared in a full pass as well.
    const bool resource = t.Value(kw::RESOURCE).TakeChanged() || full;
    if (resource && !ApplyResource()) ok = false;
    if (bar_.bsize_changed || full) {
        bar_.bsize_changed = false;
        const MSizePairValue b = bar_.ButtonSize();
        peer_->set_button_size(ui::Size{b.width, b.height});
        layout = true;
    }
    const bool isize = bar_.isize_changed;
    bar_.isize_changed = false;
    // The buttons go into the bar again whenever one changed: their
    // numbers follow their places.
    if (structure || button || resource || isize || full) {
        PutButtons();
        layout = true;
    }
    if (t.Value(kw::TBSIZE).TakeChanged() || !t.Present(kw::TBSIZE) || full) {
        if (!t.Present(kw::TBSIZE)) {
            const MSizePairValue b = bar_.ButtonSize();
            const bool across = Side() == MDockSideValue::kTop || Side() == MDockSideValue::kBottom;
            // One and a half times the button's extent across the bar, in whole numbers: a height
            // of 22 gives 33, and 23 gives 34. Bars at the left or right use the width.
            t.Store(kw::TBSIZE, std::to_string((across ? b.height : b.width) * 3 / 2));
            // The default was stored here and not set by M, so it must not look like a change on
            // the next pass.
            t.Value(kw::TBSIZE).changed = false;
        }
        layout = true;
    }
    if (t.Value(kw::VISIBLE).TakeChanged() || full) {
        // Shown without taking the activation. This comes before the layout because Thickness
        // reads the visible bit.
        Ui().show_window(hwnd_, t.Truth(kw::VISIBLE) ? ui::SW_SHOWNA : ui::SW_HIDE);
        layout = true;
    }
    if (layout)
        if (FrameBars* host = FrameBars::Of(window_)) host->LayoutBars();
    return ok;
}

// A spec handed in by the caller is fired as it is, and event_id then plays no part. Without one,
// the button's own spec for event_id is looked up, and nothing is queued if there is none or it
// cannot fire. CHOICE carries the button's key.
void MpToolbar::FireButton(MToolbarButton& button, int event_id, MESpec* spec) {
    int kind = kClassZBuild;
    if (!spec) {
        spec = button.events.FindSpec(event_id);
        kind = kClassWindow;
    }
    if (!spec || !spec->CanFire()) return;
    auto event = NewWindowEvent(*spec, kind, Self());
    event->SetAttr(kw::CHOICE, std::string(button.key.text()));
    QueueEvent(std::move(event));
}

// Reached from a click, an accelerator or a menu. n counts from 1, so with five buttons 0 and 6
// are ignored.
void MpToolbar::OnCommand(int n, MESpec* spec) {
    KeyedList<MToolbarButton>& list = bar_.ButtonList().Buttons();
    if (n <= 0 || std::size_t(n) > list.size() || !peer_) return;
    MToolbarButton& b = list[std::size_t(n - 1)];
    const std::uint32_t id = CommandOf(std::size_t(n - 1));
    switch (b.style.kind) {
    case MButtonStyleValue::kSeparator:
    case MButtonStyleValue::kPush:
        FireButton(b, kw::SELECT, spec);
        b.value = 0;
        break;
    case MButtonStyleValue::kCheck: {
        // A click on the bar has flipped the button already; an
        // accelerator or a menu has not.
        bool checked = peer_->checked(id);
        // With a value of 0, a click finds the peer already checked, which differs, so it stands.
        // An accelerator finds it unchecked, equal to the value, so it is flipped here. Both end
        // with SELECT and a value of 1.
        if (checked == (b.value == 1)) {
            checked = !checked;
            peer_->set_state(id, b.active, checked);
        }
        FireButton(b, checked ? kw::SELECT : kw::DESELECT, spec);
        b.value = checked ? 1 : 0;
        break;
    }
    case MButtonStyleValue::kRadio:
        if (b.value == 1) {
            // Pressed again: it stays down, and nothing fires.
            peer_->set_state(id, b.active, true);
            break;
        }
        FireButton(b, kw::SELECT, spec);
        b.value = 1;
        // Needed for an accelerator, which has not pressed the button; after a click it only
        // confirms the state.
        peer_->set_state(id, b.active, true);
        break;
    }
}

// The right and bottom edges lie outside a button: one spanning 10 to 33 is hit at 10 but not at
// 33, so neighbours that touch never both match.
bool MpToolbar::HelpHitTest(ui::Point client) {
    KeyedList<MToolbarButton>& list = bar_.ButtonList().Buttons();
    for (std::size_t i = 0; i < list.size() && peer_; ++i) {
        const ui::Rect r = peer_->item_rect(i);
        if (client.x < r.left || client.x >= r.right || client.y < r.top || client.y >= r.bottom) continue;
        // A button without HELP answers the request with nothing.
        FireButton(list[i], kw::HELP, nullptr);
        return true;
    }
    return false;
}

// True means the number belongs to a button of this bar. Only a pressed radio button is marked as
// checked here; for the others just the enabled state is passed on.
bool MpToolbar::UpdateCommandUI(int n, MCommandUI& ui) {
    KeyedList<MToolbarButton>& list = bar_.ButtonList().Buttons();
    if (n <= 0) return false;
    if (std::size_t(n) <= list.size()) {
        const MToolbarButton& b = list[std::size_t(n - 1)];
        ui.Enable(b.active);
        if (b.style.kind == MButtonStyleValue::kRadio && b.value == 1) ui.SetCheck(true);
        return true;
    }
    return false;
}

}  // namespace zvk::mw

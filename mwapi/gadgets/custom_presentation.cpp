// The CUSTOM gadget's presentation: the hosted control and what it tells.
#include "mwapi/gadgets/custom_presentation.h"

#include <utility>
#include <vector>

#include "mwapi/gadgets/extended_control.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/images.h"
#include "mwapi/windows/control_container.h"
#include "mwapi/windows/window_events.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/ui/messages.h"
#include "shell/custom_storage.h"

namespace zvk::mw {

using namespace zvk::com;

namespace {

ControlStateLoader& state_loader() {
    static ControlStateLoader loader;
    return loader;
}

// The gadget whose control the extended control object is making now.
uint32_t g_being_created = 0;

// The CUSTOM gadget's presentation of an element that still exists.
MpCustom* CustomOf(uint32_t element) {
    const MElementRef ref = MElementRef::FromEngine(element);
    if (!element || !ref.IsValid()) return nullptr;
    MEntity* entity = ref.GetEntity();
    if (!entity || entity->Table().type != etype::CUSTOM) return nullptr;
    return static_cast<MpCustom*>(entity->Presentation());
}

// What the extended control asks of the gadget hosting it.
void HideHostedGadget(uint32_t element) {
    const MElementRef ref = MElementRef::FromEngine(element);
    if (!element || !ref.IsValid()) return;
    MEntity* entity = ref.GetEntity();
    if (!entity) return;
    // Invisible at run time: VISIBLE reads 0, and nothing waits to be applied.
    MAttrValue& visible = entity->Table().Value(kw::VISIBLE);
    visible.present = true;
    visible.text.assign(1, '0');
    visible.changed = false;
    // A control hidden while it is made has no window yet: the gadget's is
    // made hidden after it.
    if (MpCustom* p = CustomOf(element); p && p->Hwnd() != ui::kNoWindow) p->SetVisible(false);
}

void RefreshHostedBuildFrame(uint32_t element) {
    if (MpCustom* p = CustomOf(element)) p->RefitBuildFrame();
}

const ui::Image* HostedToolboxImage(uint32_t element) {
    MpCustom* p = CustomOf(element);
    return p ? p->ToolboxImage() : nullptr;
}

void SetHostedLastOleError(int32_t code) { MModel::Get().Errors().SetLastOleError(code); }

// Saved states come from the custom storage.
bool LoadFromCustomStorage(const std::string& name, bool resources_first, SavedControlState* out) {
    Guid clsid{};
    uint32_t storage_flag = 0;
    Ref<Stream> stream = zvk::MCustomStorage::LoadControlState(name, resources_first, &clsid, &storage_flag);
    if (!stream) return false;
    out->clsid = clsid;
    out->storage = storage_flag != 0;
    out->stream = stream.get();
    out->holder = Ref<Unknown>(stream.get());
    return true;
}

constexpr uint32_t kDvAspectContent = 1;
// What a control without an extent of its own is made.
constexpr ui::Size kDefaultControlSize{100, 30};

}  // namespace

void MpCustom::SetStateLoader(ControlStateLoader loader) { state_loader() = std::move(loader); }

MpCustom::MpCustom(MEntity& entity) : MpUntitledGadget(entity), clsid_(kExtendedClsid) {}

MpCustom::~MpCustom() {
    Custom().SetCustomView(nullptr);
    Custom().ControlEvents().SetEventTable(nullptr);
    if (MCtlSite* site = std::exchange(site_, nullptr)) {
        // The control's window goes with the control.
        if (hwnd_ != ui::kNoWindow) UnmapWindow(hwnd_);
        MCtlSite::Destroy(site);
        if (!Ui().is_window(hwnd_)) hwnd_ = ui::kNoWindow;
    }
    types_.reset();
}

std::unique_ptr<MPresentation> MakeCustomPresentation(MEntity& entity) { return std::make_unique<MpCustom>(entity); }

void RegisterCustom() {
    SetEntityMaker(etype::CUSTOM, MakeCustomEntity);
    SetPresentationFactory(etype::CUSTOM, MakeCustomPresentation);
    ExtendedHost host;
    host.being_created = [] { return g_being_created; };
    host.hide_gadget = HideHostedGadget;
    host.refresh_build_frame = RefreshHostedBuildFrame;
    host.toolbox_image = HostedToolboxImage;
    host.set_last_ole_error = SetHostedLastOleError;
    ExtendedSetHost(host);
    if (!state_loader()) MpCustom::SetStateLoader(LoadFromCustomStorage);
    // A control saves itself ("CopyToStorage") into the open custom storage.
    ControlContainer::SetStorageSource([]() -> Unknown* { return zvk::MCustomStorage::GetStorage().get(); });
}

const ui::Image* MpCustom::ToolboxImage() {
    if (!toolbox_tried_) {
        toolbox_tried_ = true;
        const std::string source = GetToolboxBitmapSource(guid_format(clsid_));
        ImageSource image;
        if (!source.empty() && parse_image_source(source, 'B', std::string_view(), image) == status::ok)
            toolbox_.Take(image);
    }
    return toolbox_.Get() ? toolbox_.Get()->Pixels() : nullptr;
}

bool MpCustom::ResolveClass(const std::string& text, ControlCreateSpec* spec, SavedControlState* state) {
    if (text.empty()) return false;
    if (text[0] == '<') {
        // "<name>": a saved state, at least one character between the marks.
        if (text.size() < 3) return false;
        const std::string name = text.substr(1, text.size() - 2);
        if (!state_loader()) return false;
        if (!state_loader()(name, !IsUnderBuildMode(), state) || !state->stream) return false;
        // A state names a class: only a class of the registry is made from it.
        ClassServers servers;
        if (failed(class_servers(state->clsid, &servers)) || servers.inproc.empty()) return false;
        spec->clsid = state->clsid;
        spec->state = state->stream;
        spec->state_is_storage = state->storage;
        return true;
    }
    if (text[0] == '{') {
        auto g = guid_parse(text);
        if (!g) return false;
        spec->clsid = *g;
        return true;
    }
    return succeeded(clsid_from_progid(utf8_to_utf16(text), &spec->clsid));
}

bool MpCustom::CreateWnd() {
    MeCustom& e = Custom();
    MErrorState& errors = MModel::Get().Errors();
    ControlCreateSpec spec;
    SavedControlState state;
    if (!ResolveClass(e.ControlText(), &spec, &state)) {
        errors.SetAttribute(56, Self(), kw::TYPE);
        return false;
    }
    clsid_ = spec.clsid;
    MpWindow* window = WindowPresentation();
    ControlContainer* container = window ? EnsureControlContainer(*window) : nullptr;
    if (!container) return false;
    // The site holds the extended control object, which makes the control
    // of the resolved class inside itself; this process serves its class
    // object while the control is made.
    if (RegisterExtendedFactory() != 1) {
        errors.SetAttribute(56, Self(), kw::TYPE);
        return false;
    }
    spec.hosted = spec.clsid;
    spec.clsid = kExtendedClsid;
    spec.control_id = NextControlId();
    spec.rect = {0, 0, kDefaultControlSize.cx, kDefaultControlSize.cy};
    ExtendedSetHostedClass(guid_format(spec.hosted));
    const uint32_t outer = std::exchange(g_being_created, Self().ToEngine());
    site_ = MCtlSite::Create(*container, this, Self(), spec);
    g_being_created = outer;
    ExtendedSetHostedClass(std::string());
    RevokeExtendedFactory();
    if (!site_) return false;
    types_ = MCtlEventListCache::Get().AcquireFromObject(site_->ControlUnknown());
    e.ControlEvents().SetEventTable(types_);
    // The control's own extent is its natural size.
    created_ = kDefaultControlSize;
    SizeL extent;
    if (site_->ControlObject() && succeeded(site_->ControlObject()->get_extent(kDvAspectContent, &extent)) &&
        extent.cx > 0 && extent.cy > 0) {
        const ui::ScreenInfo screen = Ui().backend().screen_info();
        created_ = {HimetricToPixels(extent.cx, screen.dpi_x), HimetricToPixels(extent.cy, screen.dpi_y)};
    }
    site_->SetRect({0, 0, created_.cx, created_.cy});
    if (site_->ControlHwnd() != ui::kNoWindow) {
        AdoptPeerWindow(site_->ControlHwnd());
    } else if (!CreateControl(0, std::string())) {
        // A control invisible at run time shows nothing: a hidden window of
        // the gadget's own keeps its place, size and order.
        e.ControlEvents().SetEventTable(nullptr);
        types_.reset();
        MCtlSite::Destroy(std::exchange(site_, nullptr));
        return false;
    }
    e.SetCustomView(this);
    return true;
}

bool MpCustom::Realize(bool create) {
    const bool ok = MpUntitledGadget::Realize(create);
    if (!ok && create) return false;
    MeCustom& e = Custom();
    // A control that acts as a label never takes the keyboard focus.
    if (create && BuildFrame() == ui::kNoWindow && ActsLikeLabel()) focus_hwnd_ = ui::kNoWindow;
    if (e.TakeControlEventsChanged()) {
        std::string first;
        if (!e.ControlEvents().Validate(&first)) {
            // The names the control does not fire are gone; the gadget stays.
            MModel::Get().Errors().SetBelow(47, Self(), {"CEVENT", first});
        }
    }
    (void)Table().Value(kw::ZEXCLUSIVE).TakeChanged();
    return ok;
}

bool MpCustom::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    if (message == ui::WM_MOUSEMOVE) {
        *result = PassOn(hwnd_, message, w, l);
        return true;
    }
    // A part of the control (its own child window) reacts to the press at
    // once, before the focus comes: while the leaving element's CHANGE or
    // UNFOCUS holds the focus up, what it tells the control waits.
    const bool notice = message == ui::WM_NOTIFY || (message == ui::WM_COMMAND && l != 0);
    if (notice && (!held_notices_.empty() || (FocusPair().unfocus_pending && !FocusInside()))) {
        held_notices_.push_back({message, w, l});
        *result = 0;
        return true;
    }
    const bool down = message == ui::WM_LBUTTONDOWN || message == ui::WM_RBUTTONDOWN ||
                      message == ui::WM_MBUTTONDOWN || message == ui::WM_LBUTTONDBLCLK ||
                      message == ui::WM_RBUTTONDBLCLK || message == ui::WM_MBUTTONDBLCLK;
    const MElementRef self = Self();
    const bool handled = PointerAfterFocus(message, w, l, result);
    // The press replayed once the focus came: what its parts told the
    // control follows it.
    if (down && self.IsValid() && !held_notices_.empty() && FocusInside()) PassHeldNotices();
    return handled;
}

void MpCustom::ClearPendingPointer() {
    MpUntitledGadget::ClearPendingPointer();
    if (held_notices_.empty()) return;
    if (FocusInside())
        PassHeldNotices();
    else
        held_notices_.clear();
}

bool MpCustom::FocusInside() {
    if (hwnd_ == ui::kNoWindow) return false;
    for (ui::Hwnd f = Ui().get_focus(); f != ui::kNoWindow; f = Ui().get_parent(f))
        if (f == hwnd_) return true;
    return false;
}

void MpCustom::PassHeldNotices() {
    const std::vector<HeldNotice> held = std::exchange(held_notices_, {});
    // A control's event delivered at once may kill the gadget.
    const MElementRef self = Self();
    for (const HeldNotice& n : held) {
        if (!self.IsValid() || hwnd_ == ui::kNoWindow) return;
        (void)PassOn(hwnd_, n.message, n.w, n.l);
    }
}

void MpCustom::PlaceSite() {
    if (!site_ || hwnd_ == ui::kNoWindow) return;
    site_->SetRect(Ui().get_window_rect_in_parent(hwnd_));
}

void MpCustom::FitToContent() {
    MpUntitledGadget::SetSize(created_);
    PlaceSite();
}

void MpCustom::SetPos(ui::Point at) {
    MpUntitledGadget::SetPos(at);
    PlaceSite();
}

void MpCustom::SetSize(ui::Size size) {
    MpUntitledGadget::SetSize(size);
    PlaceSite();
}

bool MpCustom::SetVisible(bool show) {
    if (show && !IsVisibleChain(Table().parent, true)) {
        // Shown with its window.
        pending_show_ = true;
        return MpUntitledGadget::SetVisible(false);
    }
    pending_show_ = false;
    if (show && site_ && site_->HiddenAtRunTime() && site_->ControlObject()) {
        // Asked to show, a control invisible at run time hides its gadget
        // again: VISIBLE reads 0.
        site_->ControlObject()->do_verb(OLEIVERB_SHOW, nullptr, site_, 0, site_->Container()->ViewHwnd(), nullptr);
        return MpUntitledGadget::SetVisible(false);
    }
    return MpUntitledGadget::SetVisible(show);
}

void MpCustom::ShowAgain() {
    if (pending_show_ && Table().Truth(kw::VISIBLE)) SetVisible(true);
}

void MpCustom::OnFocusLost(std::uint32_t next) {
    // The focus went nowhere: the control leaves its active state.
    if (next != 0 || !site_ || !site_->Container()) return;
    if (site_->Container()->ActiveSite() == site_) site_->Container()->OnUIActivate(nullptr);
}

void MpCustom::OnMnemonic(unsigned character) {
    if (!site_) return;
    // The mnemonic typed (Alt and the character) goes to the control, which
    // acts on it as on its own key (a tab strip selects the tab).
    if (character != 0)
        if (auto control = query<OleControl>(site_->ControlUnknown())) {
            ui::Msg msg;
            msg.hwnd = hwnd_;
            msg.message = ui::WM_SYSCHAR;
            msg.wparam = character;
            msg.character = character;
            (void)control->on_mnemonic(msg);
            return;
        }
    if (!site_->ControlDispatch()) return;
    // Activated by its mnemonic without a key: the control clicks itself.
    DispParams none{};
    site_->ControlDispatch()->invoke(DISPID_DOCLICK, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                                     nullptr);
}

std::uint32_t MpCustom::WantsEnterKey() const {
    return site_ ? site_->Info().flags & (CTRLINFO_EATS_RETURN | CTRLINFO_EATS_ESCAPE) : 0;
}

bool MpCustom::TranslateAccelerator(const ui::Msg& msg) { return site_ && site_->TranslateAccelerator(msg); }

int MpCustom::OnControlEvent(int kind, DispId id, DispParams* params) {
    MeCustom& e = Custom();
    switch (kind) {
    case kControlEventFired: e.FireControlEvent(types_, id, params); return 1;
    case kControlPropRequest: return e.FirePropChanging(types_ ? types_->GetPropertyName(id) : std::string());
    case kControlPropChanged: {
        if (Table().Present(kw::ZEXCLUSIVE) && types_ && types_->BooleanValue() && id == types_->ValueDispid() &&
            site_) {
            Variant v;
            if (succeeded(site_->GetProperty(id, VT_BOOL, &v)) && v.boolean) e.ResetExclusiveGroup();
            variant_clear(&v);
        }
        // The gadget may be gone after a callback: nothing of it is used.
        MElementRef self = Self();
        if (self.IsValid()) e.FirePropChanged(types_ ? types_->GetPropertyName(id) : std::string());
        return 1;
    }
    default: return 0;
    }
}

void MpCustom::OnControlFocus(bool got) {
    // The control took the focus itself: the window's focus follows.
    if (got && hwnd_ != ui::kNoWindow && Ui().get_focus() != hwnd_) Ui().set_focus(hwnd_);
}

std::string MpCustom::ControlDisplayName() { return Self().GetName(); }

bool MpCustom::MatchesControlMnemonic(unsigned character) {
    if (!site_) return false;
    unsigned vk = character & 0xFF;
    if (vk >= 'a' && vk <= 'z') vk -= 'a' - 'A';
    return site_->IsMatchingMnemonic(vk, false, false, true);
}

bool MpCustom::ActsLikeLabel() { return site_ && (site_->MiscStatus() & OLEMISC_ACTSLIKELABEL); }

bool MpCustom::ActsLikeButton() { return site_ && (site_->MiscStatus() & OLEMISC_ACTSLIKEBUTTON); }

void MpCustom::SetDefaultButton(bool on) {
    is_default_ = on;
    if (site_ && ActsLikeButton())
        if (auto control = query<OleControl>(site_->ControlUnknown()))
            control->on_ambient_property_change(kAmbientDisplayAsDefault);
}

void MpCustom::ResetExclusive() {
    if (!site_ || !types_ || !types_->BooleanValue()) return;
    site_->SetProperty(types_->ValueDispid(), variant_bool(false));
}

Dispatch* MpCustom::ControlDispatch() { return site_ ? site_->ControlDispatch() : nullptr; }

}  // namespace zvk::mw

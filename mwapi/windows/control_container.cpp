// The control containment of a client view: the container, the site and
// its sinks, and the ambient properties of the view.
#include "mwapi/windows/control_container.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "mwapi/model/keywords.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/windows/frame_bars.h"
#include "mwapi/windows/presentation.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch_table.h"

namespace zvk::mw {

using namespace zvk::com;

namespace {

constexpr uint32_t kDvAspectContent = 1;

// One source serves every container in the process. It sits in a function-local static, so it is
// built on first use, and SetStorageSource may leave it empty, which Ambient reads as no open
// storage.
ControlContainer::StorageSource& storage_source() {
    static ControlContainer::StorageSource source;
    return source;
}

RectL to_rectl(const ui::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
ui::Rect to_rect(const RectL& r) { return {r.left, r.top, r.right, r.bottom}; }

// Packs red into the low byte and leaves the top byte zero, which OLE reads as a plain RGB value
// and not a system colour index. Red 0x12, green 0x34, blue 0x56 gives 0x563412.
int32_t ole_colour(ui::Colour c) { return int32_t(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16); }

// The ambient font as a control reads it: a font object of its own with
// the view's face, size and weight.
constexpr MemberInfo kFontMembers[] = {
    {"Name", 0, MemberKind::get, VT_BSTR},
    {"Size", 2, MemberKind::get, VT_R8},
    {"Bold", 3, MemberKind::get, VT_BOOL},
    {"Italic", 4, MemberKind::get, VT_BOOL},
    {"Underline", 5, MemberKind::get, VT_BOOL},
    {"Strikethrough", 6, MemberKind::get, VT_BOOL},
    {"Weight", 7, MemberKind::get, VT_I2},
};

// Keeps its own copy of the font, so a control that holds on to the object goes on reading the
// values from the time it asked. A later change of the view's font shows only in a newly requested
// object.
class AmbientFont final : public TableObject<AmbientFont> {
  public:
    static constexpr Guid kIid = guid("{BEF6E003-A874-101A-8BBA-00AA00300CAB}");
    static constexpr ClassInfo kClass{kIid, "Font", kFontMembers};
    static_assert(class_info_valid(kClass));
    explicit AmbientFont(ui::FontSpec font) : font_(std::move(font)) {}

    HRESULT call(const MemberInfo& m, CallArgs&, Variant* result, ExcepInfo*) override {
        switch (m.dispid) {
        case 0: *result = variant_bstr(utf8_to_utf16(font_.face)); break;
        case 2: *result = variant_r8(font_.points); break;
        case 3: *result = variant_bool(font_.bold); break;
        case 4: *result = variant_bool(font_.italic); break;
        case 5:
        // Underline and Strikethrough share this answer: they read false whatever the font is.
        case 6: *result = variant_bool(false); break;
        // The weight is derived from the bold flag alone, so it is either 700 or 400.
        case 7: *result = variant_i2(font_.bold ? 700 : 400); break;
        default: return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    ui::FontSpec font_;
};

}  // namespace

// An inch is 2540 HIMETRIC units. Half of that is added before the division to round to the
// nearest pixel, and negative values are mirrored so that they round the same way: at 96 dpi 1000
// gives (96000 + 1270) / 2540 = 38, and -1000 gives -38. The product is 64 bits wide so that it
// cannot overflow.
int32_t HimetricToPixels(int32_t himetric, int32_t dpi) {
    const int64_t v = int64_t(himetric) * dpi;
    return int32_t(v >= 0 ? (v + 1270) / 2540 : -((-v + 1270) / 2540));
}

// The reverse conversion, rounded likewise. A round trip is not exact: 38 pixels at 96 dpi give
// (96520 + 48) / 96 = 1005, not the 1000 that led to 38. A resolution of zero or less yields 0
// instead of a division by zero.
int32_t PixelsToHimetric(int32_t pixels, int32_t dpi) {
    if (dpi <= 0) return 0;
    const int64_t v = int64_t(pixels) * 2540;
    return int32_t(v >= 0 ? (v + dpi / 2) / dpi : -((-v + dpi / 2) / dpi));
}

// ---- the sinks -------------------------------------------------------------------------

HRESULT ControlEventSink::query_interface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    // The class's event interface is a dispatch interface, so the same pointer serves for both
    // ids. The null check keeps a query for the null id from matching while the control has no
    // known event interface.
    if (iid == IID_IDispatch || (!(site_.EventIid() == Guid{}) && iid == site_.EventIid())) {
        *out = static_cast<Dispatch*>(this);
        add_ref();
        return S_OK;
    }
    return site_.query_interface(iid, out);
}
// The sink has no count of its own. A control that keeps the sink thereby keeps the whole site,
// and such references show up in the number Teardown returns.
uint32_t ControlEventSink::add_ref() { return site_.add_ref(); }
uint32_t ControlEventSink::release() { return site_.release(); }
HRESULT ControlEventSink::get_type_info_count(uint32_t* out) {
    if (out) *out = 0;
    return E_NOTIMPL;
}
HRESULT ControlEventSink::get_type_info(uint32_t, uint32_t, TypeInfo** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}
HRESULT ControlEventSink::get_ids_of_names(const Guid&, const char16_t* const*, uint32_t, uint32_t, DispId*) {
    return E_NOTIMPL;
}
HRESULT ControlEventSink::invoke(DispId id, const Guid&, uint32_t, uint16_t, DispParams* params, Variant* result,
                                 ExcepInfo*, uint32_t*) {
    // Events give nothing back, but the caller may still read or clear its result, so it is made
    // empty first.
    if (result) variant_init(result);
    return site_.FireEvent(id, params);
}

HRESULT ControlPropertySink::query_interface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IPropertyNotifySink) {
        *out = static_cast<PropertyNotifySink*>(this);
        add_ref();
        return S_OK;
    }
    return site_.query_interface(iid, out);
}
uint32_t ControlPropertySink::add_ref() { return site_.add_ref(); }
uint32_t ControlPropertySink::release() { return site_.release(); }
HRESULT ControlPropertySink::on_changed(DispId id) { return site_.PropertyChanged(id); }
HRESULT ControlPropertySink::on_request_edit(DispId id) { return site_.PropertyRequest(id); }

// ---- the site ----------------------------------------------------------------------------

ControlSite::ControlSite(ControlContainer& container, ControlSiteOwner* owner)
    : container_(&container), owner_(owner) {
    // Each site keeps its container's memory alive until the site itself is destroyed, even after
    // the container has been detached. That lets Serving ask the container at any time.
    container.add_ref();
}

// The gate for whatever needs the view. It turns false when this site is torn down or when the
// whole container is detached, whichever comes first, while the object may live on through
// references the control kept.
bool ControlSite::Serving() const { return container_ && container_->Attached() && !torn_; }

ControlSite::~ControlSite() {
    // The control may still hold the extender, which has only a plain pointer to this site, so
    // that pointer must be cleared before the site goes.
    DetachExtender();
    if (container_) container_->release();
}

// The sinks send ids they do not know back to the site. The two tests here accept exactly the ids
// those sinks answer themselves, so a query cannot circle between site and sink.
HRESULT ControlSite::query_more(const Guid& iid, void** out) {
    if (iid == IID_IPropertyNotifySink) return prop_sink_.query_interface(iid, out);
    if (!(event_iid_ == Guid{}) && iid == event_iid_) return event_sink_.query_interface(iid, out);
    return E_NOINTERFACE;
}

// Adding a reference returns the raised count, so one less is the count before the call. The pair
// leaves the count unchanged, and the caller must hold a reference, or the release would destroy
// the site.
uint32_t ControlSite::RefCount() {
    const uint32_t n = add_ref();
    release();
    return n - 1;
}

// The order is fixed: make the object, give it its site and its state, connect the sinks, then
// activate it. A failure before activation drops the object; a failed activation goes through
// Teardown, after which this site can serve no control.
HRESULT ControlSite::CreateControl(const ControlCreateSpec& spec) {
    if (!Serving()) return E_UNEXPECTED;
    clsid_ = spec.clsid;
    control_id_ = spec.control_id;
    rect_ = spec.rect;
    // Only a class the registry (or this process) serves is made.
    HRESULT hr = create_instance(spec.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unknown_.put_void());
    if (failed(hr)) return hr;
    object_ = query<OleObject>(unknown_.get());
    if (!object_) {
        unknown_.reset();
        return E_NOINTERFACE;
    }
    // Read before any state is loaded, because the status decides whether the control gets its
    // site first. A control that asks for this may read ambient properties while it loads or
    // initialises.
    object_->get_misc_status(kDvAspectContent, &misc_status_);
    const bool site_first = (misc_status_ & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (site_first) object_->set_client_site(this);

    // The saved state, or a new one.
    if (spec.state) {
        if (spec.state_is_storage) {
            hr = E_NOTIMPL;  // a compound file image needs the storage reader
        } else if (auto persist = query<PersistStreamInit>(unknown_.get())) {
            // A saved state is only given to the class it was saved from.
            Guid saved_by{};
            hr = persist->get_class_id(&saved_by);
            // When the spec names a hosted class, the saved state must carry that class's id and
            // not the id of the object just made. Without one, the created class itself is
            // expected.
            const Guid expected = spec.hosted == Guid{} ? spec.clsid : spec.hosted;
            if (succeeded(hr) && !(saved_by == expected)) hr = E_FAIL;
            if (succeeded(hr)) hr = persist->load(spec.state);
        } else {
            hr = E_NOINTERFACE;
        }
    } else if (auto persist = query<PersistStreamInit>(unknown_.get())) {
        hr = persist->init_new();
    } else {
        // With no state to restore, a control that lacks the stream interface is accepted just as
        // it was created.
        hr = S_OK;
    }
    if (failed(hr)) {
        // The site is taken back only where it was already given. Otherwise the control would keep
        // a reference to a site whose creation failed.
        if (site_first) object_->set_client_site(nullptr);
        object_.reset();
        unknown_.reset();
        return hr;
    }
    if (!site_first) object_->set_client_site(this);

    dispatch_ = query<Dispatch>(unknown_.get());
    // The mnemonics are fetched once here and again when the control reports a change, so
    // IsMatchingMnemonic can work from the stored copy without calling the control.
    if (auto control = query<OleControl>(unknown_.get())) control->get_control_info(&info_);
    // Connected before activation, so that events and property changes raised while the control
    // activates already reach the owner.
    ConnectSinks();

    // In place: the control makes its window in the view at its rectangle.
    // One invisible at run time is asked to show itself instead while the
    // view runs, which it answers with nothing to show (the extended
    // control hides its gadget); in design mode it is placed like any.
    RectL pos = to_rectl(rect_);
    hr = object_->do_verb(HiddenAtRunTime() ? OLEIVERB_SHOW : OLEIVERB_INPLACEACTIVATE, nullptr, this, 0,
                          container_->ViewHwnd(), &pos);
    if (failed(hr)) {
        Teardown();
        return hr;
    }
    in_place_ = query<OleInPlaceObject>(unknown_.get());
    active_ = query<OleInPlaceActiveObject>(unknown_.get());
    if (in_place_) {
        uint32_t h = 0;
        if (succeeded(in_place_->get_window(&h))) hwnd_ = h;
    }
    // A show_object call made during the verb maps nothing, because in_place_ is still empty at
    // that point. The window is therefore entered in the container's map here.
    if (hwnd_ != ui::kNoWindow) MapWindow();
    return S_OK;
}

// Depends on the view's mode at the moment of the call as well as on the control, so the answer
// can change when the window enters or leaves build mode.
bool ControlSite::HiddenAtRunTime() const {
    return (misc_status_ & OLEMISC_INVISIBLEATRUNTIME) && container_ && container_->UserMode();
}

void ControlSite::ConnectSinks() {
    auto points = query<ConnectionPointContainer>(unknown_.get());
    if (!points) return;
    // The events: the class's default outgoing interface.
    if (auto info = query<ProvideClassInfo>(unknown_.get())) {
        const CoClassInfo* coclass = nullptr;
        if (succeeded(info->get_class_info(&coclass)) && coclass) {
            // The restricted flag is part of the mask so that a restricted interface fails the
            // comparison: default plus source matches, while default plus source plus restricted
            // does not, nor does source alone.
            constexpr uint32_t mask = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FRESTRICTED;
            for (const ImplementedInterface& i : coclass->interfaces) {
                if ((i.flags & mask) == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE) && i.type) {
                    event_iid_ = i.type->iid;
                    break;
                }
            }
        }
    }
    // Without an event interface only this part is skipped. Property notifications below are
    // connected on their own.
    if (!(event_iid_ == Guid{})) {
        Ref<ConnectionPoint> point;
        if (succeeded(points->find_connection_point(event_iid_, point.put())) && point) {
            uint32_t cookie = 0;
            // The cookie is stored only when the connection was made, so zero means not connected
            // and DisconnectSinks skips that sink.
            if (succeeded(point->advise(static_cast<Dispatch*>(&event_sink_), &cookie))) event_cookie_ = cookie;
        }
    }
    Ref<ConnectionPoint> point;
    if (succeeded(points->find_connection_point(IID_IPropertyNotifySink, point.put())) && point) {
        uint32_t cookie = 0;
        if (succeeded(point->advise(static_cast<PropertyNotifySink*>(&prop_sink_), &cookie))) prop_cookie_ = cookie;
    }
}

// Needs unknown_ and event_iid_ as they were when connecting, so it must run before the control is
// released. Both cookies are cleared even if the control no longer finds the connection point, so
// no second attempt follows.
void ControlSite::DisconnectSinks() {
    auto points = query<ConnectionPointContainer>(unknown_.get());
    if (points && event_cookie_) {
        Ref<ConnectionPoint> point;
        if (succeeded(points->find_connection_point(event_iid_, point.put())) && point) point->unadvise(event_cookie_);
    }
    if (points && prop_cookie_) {
        Ref<ConnectionPoint> point;
        if (succeeded(points->find_connection_point(IID_IPropertyNotifySink, point.put())) && point)
            point->unadvise(prop_cookie_);
    }
    event_cookie_ = 0;
    prop_cookie_ = 0;
}

// Takes the control down from the outside in. The window and the sinks go first, so that closing
// raises no more events for the owner, and the interfaces are released only after the calls that
// need them. A final count of 3 means the container's own reference and 2 the control kept, so 2
// is returned.
uint32_t ControlSite::Teardown() {
    DetachExtender();
    UnmapWindow();
    // Must come while in_place_ is still set, because the container answers by asking this site
    // for its in-place object to deactivate. When DestroySite is the caller, the active site is
    // already cleared and this step is skipped.
    if (container_ && container_->ActiveSite() == this) container_->OnUIActivate(nullptr);
    DisconnectSinks();
    if (in_place_) {
        in_place_->in_place_deactivate();
        in_place_.reset();
    }
    if (object_) {
        object_->close(0);
        // Makes the control let go of the site. Without it the two could keep each other alive.
        object_->set_client_site(nullptr);
        object_.reset();
    }
    active_.reset();
    dispatch_.reset();
    unknown_.reset();
    hwnd_ = ui::kNoWindow;
    // From here on late calls from a control that kept a sink find no owner, and the event and
    // property handlers answer without calling anyone.
    owner_ = nullptr;
    torn_ = true;
    // The container holds one reference; what is above it the control kept.
    const uint32_t n = RefCount();
    return n > 1 ? n - 1 : 0;
}

// The rectangle is remembered even when the site no longer serves. The control is told its size in
// HIMETRIC first and then its place in pixels: 100 pixels at 96 dpi become an extent of 2646. The
// clip rectangle is the whole client area of the view.
void ControlSite::SetRect(const ui::Rect& r) {
    rect_ = r;
    if (!Serving()) return;
    const int32_t dpi = container_->Ui().backend().screen_info().dpi_x;
    if (object_)
        object_->set_extent(kDvAspectContent,
                            {PixelsToHimetric(r.width(), dpi), PixelsToHimetric(r.bottom - r.top, dpi)});
    if (in_place_) {
        const ui::Rect client = container_->Ui().get_client_rect(container_->ViewHwnd());
        in_place_->set_object_rects(to_rectl(r), to_rectl(client));
    }
}

HRESULT ControlSite::SetProperty(DispId id, const Variant& value) {
    if (!dispatch_) return E_NOINTERFACE;
    // The call takes a pointer to a changeable argument, so it is given a copy and the caller's
    // value stays as it is. The copy is cleared whether the call succeeds or not.
    Variant arg;
    HRESULT hr = variant_copy(&arg, &value);
    if (failed(hr)) return hr;
    // A property put must pass its new value as an argument named DISPID_PROPERTYPUT. Automation
    // objects may reject the call without that name.
    DispId put = DISPID_PROPERTYPUT;
    DispParams p{&arg, &put, 1, 1};
    hr = dispatch_->invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
    variant_clear(&arg);
    return hr;
}

HRESULT ControlSite::GetProperty(DispId id, VarType vt, Variant* out) {
    if (!out) return E_POINTER;
    // Emptied before anything can fail, so the caller never reads or clears an uninitialised value
    // on an error return.
    variant_init(out);
    if (!dispatch_) return E_NOINTERFACE;
    DispParams p{};
    Variant got;
    HRESULT hr = dispatch_->invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, &got, nullptr, nullptr);
    if (failed(hr)) return hr;
    // The control may answer in a type of its own choosing. The result is converted to the type
    // asked for, and a value that cannot be converted gives the conversion's error.
    hr = variant_change_type(out, &got, 0, vt);
    variant_clear(&got);
    return hr;
}

// All three modifiers must agree exactly: an accelerator for Alt+N does not match Ctrl+Alt+N.
bool ControlSite::IsMatchingMnemonic(uint32_t vk, bool ctrl, bool shift, bool alt) const {
    return std::any_of(info_.accelerators.begin(), info_.accelerators.end(), [&](const ControlAccelerator& a) {
        return a.vk == vk && a.ctrl == ctrl && a.shift == shift && a.alt == alt;
    });
}

bool ControlSite::TranslateAccelerator(const ui::Msg& msg) {
    // Compared with S_OK and not tested for success, because S_FALSE is a success code that means
    // the control did not use the key.
    return active_ && active_->translate_accelerator(msg) == S_OK;
}

// Asks the control for its window each time, since it may have made a new one. The old handle is
// then taken out of the map first, or it would go on leading to this site. If the control gives no
// window, the earlier mapping stays.
void ControlSite::MapWindow() {
    if (!Serving() || !in_place_) return;
    uint32_t h = 0;
    if (failed(in_place_->get_window(&h)) || h == 0) return;
    if (mapped_ && h != hwnd_) container_->UnmapWindow(hwnd_);
    hwnd_ = h;
    container_->MapWindow(hwnd_, this);
    mapped_ = true;
}

void ControlSite::UnmapWindow() {
    if (!mapped_) return;
    if (container_) container_->UnmapWindow(hwnd_);
    mapped_ = false;
}

HRESULT ControlSite::FireEvent(DispId id, DispParams* params) {
    if (owner_) owner_->OnControlEvent(kControlEventFired, id, params);
    return S_OK;
}

// S_FALSE is how a notification sink refuses a change, so the owner's answer decides. With no
// owner, changes are allowed.
HRESULT ControlSite::PropertyRequest(DispId id) {
    if (!owner_) return S_OK;
    return owner_->OnControlEvent(kControlPropRequest, id, nullptr) ? S_OK : S_FALSE;
}

HRESULT ControlSite::PropertyChanged(DispId id) {
    if (owner_) owner_->OnControlEvent(kControlPropChanged, id, nullptr);
    return S_OK;
}

// OleClientSite
HRESULT ControlSite::save_object() { return S_OK; }
HRESULT ControlSite::get_moniker(uint32_t, uint32_t, Unknown** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}
// Replaces whatever the list held, and leaves out sites that have no control at the moment.
HRESULT ControlContainer::objects(std::vector<Ref<Unknown>>* out) {
    if (!out) return E_POINTER;
    out->clear();
    for (ControlSite* site : sites_)
        if (Unknown* u = site->ControlUnknown()) out->push_back(Ref<Unknown>(u));
    return S_OK;
}

// The reference added here belongs to the caller. A site that no longer serves gives no container,
// so a control that outlives its place cannot reach the view through it.
HRESULT ControlSite::get_container(OleContainer** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Serving()) return E_NOINTERFACE;
    container_->add_ref();
    *out = container_;
    return S_OK;
}
HRESULT ControlSite::show_object() {
    MapWindow();
    return S_OK;
}
HRESULT ControlSite::on_show_window(bool) { return S_OK; }
HRESULT ControlSite::request_new_object_layout() { return E_NOTIMPL; }

// OleInPlaceSite
HRESULT ControlSite::get_window(uint32_t* hwnd) {
    if (!hwnd) return E_POINTER;
    *hwnd = 0;
    if (!Serving()) return E_FAIL;
    *hwnd = container_->ViewHwnd();
    return S_OK;
}
HRESULT ControlSite::context_sensitive_help(bool) { return E_NOTIMPL; }
HRESULT ControlSite::can_in_place_activate() {
    return Serving() ? S_OK : S_FALSE;
}
HRESULT ControlSite::on_in_place_activate() {
    in_place_active_ = true;
    return S_OK;
}
HRESULT ControlSite::on_ui_activate() {
    if (!Serving()) return E_UNEXPECTED;
    ui_active_ = true;
    container_->OnUIActivate(this);
    return S_OK;
}
HRESULT ControlSite::get_window_context(OleInPlaceFrame** frame, OleInPlaceUIWindow** doc, RectL* pos,
                                        RectL* clip, InPlaceFrameInfo* info) {
    // The results are cleared before the checks, so that every failure leaves null pointers. The
    // document window stays null on success too, which tells the control that the frame is also
    // its document window.
    if (frame) *frame = nullptr;
    if (doc) *doc = nullptr;
    if (!frame || !pos || !clip) return E_POINTER;
    if (!Serving()) return E_FAIL;
    container_->add_ref();
    *frame = container_;
    *pos = to_rectl(rect_);
    *clip = to_rectl(container_->Ui().get_client_rect(container_->ViewHwnd()));
    if (info) {
        info->mdi_app = false;
        // Climbs the parents from the view, so that the control gets the top-level window as the
        // frame even when the view is nested several levels deep.
        ui::Hwnd top = container_->ViewHwnd();
        while (container_->Ui().get_parent(top) != ui::kNoWindow) top = container_->Ui().get_parent(top);
        info->frame = top;
    }
    return S_OK;
}
HRESULT ControlSite::scroll(SizeL) { return S_FALSE; }
// The flag is cleared even after the site stops serving, but the container is told only while it
// can still act on it.
HRESULT ControlSite::on_ui_deactivate(bool) {
    ui_active_ = false;
    if (Serving()) container_->OnUIDeactivate(this);
    return S_OK;
}
HRESULT ControlSite::on_in_place_deactivate() {
    in_place_active_ = false;
    return S_OK;
}
HRESULT ControlSite::discard_undo_state() { return S_OK; }
HRESULT ControlSite::deactivate_and_undo() {
    if (in_place_) in_place_->ui_deactivate();
    return S_OK;
}
// The control asks for a new place and gets it unchanged. It must be called back with the
// rectangle, because a control moves its window only when its container tells it to.
HRESULT ControlSite::on_pos_rect_change(const RectL& pos) {
    rect_ = to_rect(pos);
    if (in_place_ && Serving()) {
        const ui::Rect client = container_->Ui().get_client_rect(container_->ViewHwnd());
        in_place_->set_object_rects(pos, to_rectl(client));
    }
    return S_OK;
}

// OleControlSite
HRESULT ControlSite::on_control_info_changed() {
    if (auto control = query<OleControl>(unknown_.get())) {
        ControlInfo info;
        // The stored information is replaced only after a successful read, so a failed one leaves
        // the earlier mnemonics working.
        if (succeeded(control->get_control_info(&info))) info_ = std::move(info);
    }
    return S_OK;
}
HRESULT ControlSite::lock_in_place_active(bool) { return S_OK; }
// The extended control a site hands its control.  While the site serves
// the control: when the site's object is itself an extended control, every
// call goes to that object (its own "Name", "CopyToStorage" and
// "ShowProperties", everything else passed on to the control it hosts);
// otherwise it answers "Name" (any case) with the name of the owner and
// knows nothing else.  Once the site is torn down "Name" reads empty and
// nothing else is known: it holds no reference to the site or the
// control, so a control that keeps it keeps nothing alive.
class SiteExtender final : public Object<Dispatch> {
  public:
    explicit SiteExtender(ControlSite* site) : site_(site) {}
    ~SiteExtender() override {
        // The site keeps a plain pointer to its extender. Clearing it here lets the next request
        // make a new one instead of using a destroyed object.
        if (site_) site_->extender_ = nullptr;
    }
    void Detach() { site_ = nullptr; }

    HRESULT get_type_info_count(uint32_t* out) override {
        if (Dispatch* d = Object()) return d->get_type_info_count(out);
        if (!out) return E_POINTER;
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t index, uint32_t lcid, TypeInfo** out) override {
        if (Dispatch* d = Object()) return d->get_type_info(index, lcid, out);
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t lcid,
                             DispId* ids) override {
        if (Dispatch* d = Object()) return d->get_ids_of_names(riid, names, count, lcid, ids);
        if (!names || !ids || count == 0) return E_POINTER;
        // A null name is treated as empty and so is not found. Setting bit 0x20 folds ASCII case:
        // 'N' is 0x4E and becomes 0x6E, the same as 'n'.
        std::u16string_view n = names[0] ? names[0] : u"";
        const bool is_name = n.size() == 4 && (n[0] | 0x20) == 'n' && (n[1] | 0x20) == 'a' &&
                             (n[2] | 0x20) == 'm' && (n[3] | 0x20) == 'e';
        for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        // Further names would be argument names, which this property does not have. The whole
        // request then fails, and every id, the first included, stays DISPID_UNKNOWN.
        if (!is_name || count > 1) return DISP_E_UNKNOWNNAME;
        ids[0] = kDispName;
        return S_OK;
    }
    HRESULT invoke(DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* arg_err) override {
        if (Dispatch* d = Object()) return d->invoke(id, riid, lcid, flags, params, result, excep, arg_err);
        // The name can only be read: a put falls in here as an unknown member, like any other id.
        if (id != kDispName || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (params && params->arg_count != 0) return DISP_E_BADPARAMCOUNT;
        const std::string name = site_ && site_->Serving() && site_->owner_ ? site_->owner_->ControlDisplayName()
                                                                          : std::string();
        if (result) *result = variant_bstr(utf8_to_utf16(name));
        return S_OK;
    }

  private:
    // The extended object the calls go to, or none.
    Dispatch* Object() const {
        // Decided anew on each call, so an extender the control has kept stops forwarding as soon
        // as the site is torn down.
        if (!site_ || !site_->Serving() || !site_->ObjectIsExtended()) return nullptr;
        return site_->dispatch_.get();
    }
    ControlSite* site_;
};

void ControlSite::DetachExtender() {
    if (extender_) extender_->Detach();
    extender_ = nullptr;
}

HRESULT ControlSite::get_extended_control(Dispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!Serving() || !owner_) return E_NOTIMPL;
    // An extended object can only be offered if it has a dispatch interface to forward to. For any
    // other control the extender has nothing to tell but the name, so without a name there is
    // none.
    if (ObjectIsExtended() ? !dispatch_ : owner_->ControlDisplayName().empty()) return E_NOTIMPL;
    // A site has at most one extender at a time, and repeated requests share it. The site does not
    // count as a holder: when the control releases the last reference, the object goes and clears
    // this pointer.
    if (extender_) {
        extender_->add_ref();
        *out = extender_;
        return S_OK;
    }
    Ref<SiteExtender> ext = make<SiteExtender>(this);
    extender_ = ext.get();
    *out = ext.detach();
    return S_OK;
}

HRESULT ControlSite::transform_coords(PointL* himetric, PointF* cont, uint32_t flags) {
    if (!himetric || !cont) return E_POINTER;
    // The usual 96 pixels per inch stand in when the site no longer serves or the screen reports
    // no usable resolution, which also keeps the divisions below from dividing by zero.
    int32_t dpi_x = 96, dpi_y = 96;
    if (Serving()) {
        const ui::ScreenInfo screen = container_->Ui().backend().screen_info();
        dpi_x = screen.dpi_x > 0 ? screen.dpi_x : 96;
        dpi_y = screen.dpi_y > 0 ? screen.dpi_y : 96;
    }
    // The device context of the control's window maps HIMETRIC with the
    // screen's pixels per inch, so its extents are those numbers.
    const auto muldiv = [](int64_t a, int64_t b, int64_t c) {
        const int64_t v = a * b;
        return int32_t(v >= 0 ? (v + c / 2) / c : -((-v + c / 2) / c));
    };
    if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
        // Sizes and positions round alike for positive values but not for negative ones: at 96 dpi
        // a size of -1000 gives (-96000 + 1270) / 2540 = -37, while a position of -1000 gives -38.
        // If both flags are set, the size rule is used.
        if (flags & XFORMCOORDS_SIZE) {
            cont->x = float((int64_t(himetric->x) * dpi_x + 1270) / 2540);
            cont->y = float((int64_t(himetric->y) * dpi_y + 1270) / 2540);
        } else if (flags & XFORMCOORDS_POSITION) {
            cont->x = float(muldiv(himetric->x, dpi_x, 2540));
            cont->y = float(muldiv(himetric->y, dpi_y, 2540));
        } else {
            return E_INVALIDARG;
        }
    } else if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
        // The container's value is cut to whole pixels before the conversion: 10.9 counts as 10,
        // and at 96 dpi that gives (48 + 25400) / 96 = 265.
        if (flags & XFORMCOORDS_SIZE) {
            himetric->x = int32_t((dpi_x / 2 + int64_t(int32_t(cont->x)) * 2540) / dpi_x);
            himetric->y = int32_t((dpi_y / 2 + int64_t(int32_t(cont->y)) * 2540) / dpi_y);
        } else if (flags & XFORMCOORDS_POSITION) {
            himetric->x = muldiv(int32_t(cont->x), 2540, dpi_x);
            himetric->y = muldiv(int32_t(cont->y), 2540, dpi_y);
        } else {
            return E_INVALIDARG;
        }
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT ControlSite::translate_accelerator(const ui::Msg&, uint32_t) { return S_FALSE; }
HRESULT ControlSite::on_focus(bool got_focus) {
    if (owner_) owner_->OnControlFocus(got_focus);
    return S_OK;
}
HRESULT ControlSite::show_property_frame() { return E_NOTIMPL; }

// Dispatch: the ambient properties
HRESULT ControlSite::get_type_info_count(uint32_t* out) {
    if (out) *out = 0;
    return E_NOTIMPL;
}
HRESULT ControlSite::get_type_info(uint32_t, uint32_t, TypeInfo** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}
HRESULT ControlSite::get_ids_of_names(const Guid&, const char16_t* const*, uint32_t, uint32_t, DispId*) {
    return E_NOTIMPL;
}
// Answers ambient properties by their ids alone, which is why looking up names is not supported.
// They are read-only, and a site that no longer serves knows none.
HRESULT ControlSite::invoke(DispId id, const Guid& riid, uint32_t, uint16_t flags, DispParams*, Variant* result,
                            ExcepInfo*, uint32_t*) {
    if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!Serving()) return DISP_E_MEMBERNOTFOUND;
    // A caller may pass no result. The value is then made here and cleared at once, so that an
    // object it holds, such as the font, is released.
    Variant scratch;
    HRESULT hr = container_->Ambient(id, *this, result ? result : &scratch);
    variant_clear(&scratch);
    return hr;
}

ui::WindowLayer* ControlSite::window_layer() {
    return Serving() ? &container_->Layer() : nullptr;
}

// ---- the container ---------------------------------------------------------------------

ControlContainer::ControlContainer(ui::Ui& ui, ui::Hwnd view, std::function<AmbientValues()> ambients)
    : ui_(ui), view_(view), ambients_(std::move(ambients)), layer_(ui, false) {}

// Every listed site holds a reference to the container, so the count cannot reach zero while sites
// remain. Whoever ends the view must therefore call Detach itself and not wait for this
// destructor.
ControlContainer::~ControlContainer() { Detach(); }

void ControlContainer::SetStorageSource(StorageSource source) { storage_source() = std::move(source); }

ControlSite* ControlContainer::CreateControl(ControlSiteOwner* owner, std::string_view progid_or_clsid,
                                             uint32_t control_id, const ui::Rect& rect, HRESULT* hr) {
    HRESULT status = S_OK;
    // Lets the rest write the status without asking whether the caller wanted it.
    if (!hr) hr = &status;
    ControlCreateSpec spec;
    *hr = clsid_from_string(utf8_to_utf16(progid_or_clsid), &spec.clsid);
    if (failed(*hr)) return nullptr;
    spec.control_id = control_id;
    spec.rect = rect;
    ControlSite* site = NewSite(owner);
    *hr = site->CreateControl(spec);
    if (failed(*hr)) {
        // A failed control leaves no site behind: it is taken from the list, torn down and
        // released, and the caller sees only the null result and the status.
        DestroySite(site);
        return nullptr;
    }
    return site;
}

// The pointer is looked up before it is used, so a site already removed gives 0 and nothing else
// happens. The result is the number of references the control kept, counted before the container
// gives up its own.
uint32_t ControlContainer::DestroySite(ControlSite* site) {
    auto at = std::find(sites_.begin(), sites_.end(), site);
    if (at == sites_.end()) return 0;
    // Removed before the teardown, so that calls the control makes while it closes no longer find
    // this site among the container's objects.
    sites_.erase(at);
    if (active_site_ == site) active_site_ = nullptr;
    const uint32_t kept = site->Teardown();
    site->release();
    return kept;
}

void ControlContainer::MapWindow(ui::Hwnd hwnd, ControlSite* site) {
    // The map holds plain pointers, so a site must take its window out again before it goes;
    // Teardown does this.
    if (hwnd != ui::kNoWindow) windows_[hwnd] = site;
}

void ControlContainer::UnmapWindow(ui::Hwnd hwnd) {
    windows_.erase(hwnd);
}

ControlSite* ControlContainer::SiteOfWindow(ui::Hwnd hwnd) const {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second;
}

void ControlContainer::OnUIActivate(ControlSite* site) {
    if (active_site_ == site) return;
    // The new site is stored before the old control is deactivated. That control reports back
    // through OnUIDeactivate, which then finds another active site and leaves it alone.
    ControlSite* before = std::exchange(active_site_, site);
    if (before && before->InPlaceObject()) before->InPlaceObject()->ui_deactivate();
    if (!site) active_object_.reset();
}

void ControlContainer::OnUIDeactivate(ControlSite* site) {
    // Only the site that is active now may clear the state. A late report from a control that has
    // already been replaced is ignored.
    if (active_site_ == site) {
        active_site_ = nullptr;
        active_object_.reset();
    }
}

HRESULT ControlContainer::Ambient(DispId id, ControlSite& site, Variant* out) {
    variant_init(out);
    // Asked for afresh on every read, so controls see the view's present colours, font and mode,
    // and nothing here has to be refreshed when they change.
    const AmbientValues v = ambients_ ? ambients_() : AmbientValues{};
    switch (id) {
    case DISPID_AMBIENT_BACKCOLOR: *out = variant_i4(ole_colour(v.back)); return S_OK;
    case DISPID_AMBIENT_FORECOLOR: *out = variant_i4(ole_colour(v.fore)); return S_OK;
    case DISPID_AMBIENT_FONT: {
        auto font = make<AmbientFont>(v.font);
        out->vt = VT_DISPATCH;
        // The reference made with the object passes into the variant, so clearing the variant
        // releases the font.
        out->disp = font.detach();
        return S_OK;
    }
    case DISPID_AMBIENT_USERMODE: *out = variant_bool(v.user_mode); return S_OK;
    case DISPID_AMBIENT_DISPLAYNAME:
        *out = variant_bstr(utf8_to_utf16(site.Owner() ? site.Owner()->ControlDisplayName() : std::string()));
        return S_OK;
    case kAmbientDisplayAsDefault:
        *out = variant_bool(site.Owner() && site.Owner()->ControlIsDefault());
        return S_OK;
    case DISPID_AMBIENT_LOCALEID: *out = variant_i4(int32_t(LOCALE_USER_DEFAULT)); return S_OK;
    case DISPID_AMBIENT_MESSAGEREFLECT:
    case DISPID_AMBIENT_UIDEAD:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING: *out = variant_bool(false); return S_OK;
    case 1: {
        // The custom storage a control saves itself into, while one is open.
        Unknown* storage = storage_source() ? storage_source()() : nullptr;
        if (!storage) return DISP_E_MEMBERNOTFOUND;
        // The source's pointer is only borrowed. The variant will release what it holds, so it
        // needs a reference of its own.
        storage->add_ref();
        out->vt = VT_UNKNOWN;
        out->unk = storage;
        return S_OK;
    }
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

// The caller must hold a reference: the last site to go releases its own, which could otherwise
// destroy the container in the middle of the loop. The attached flag falls last, so controls can
// still reach their container's services while they close, and a second call does nothing.
void ControlContainer::Detach() {
    if (!attached_) return;
    // Each site is torn down before the view goes; a control that keeps a
    // site finds it without a container's services.
    while (!sites_.empty()) DestroySite(sites_.back());
    windows_.clear();
    active_object_.reset();
    // Windows a dialog's bracket disabled take input again.
    modeless_off_ = 0;
    EnableModelessWindows();
    attached_ = false;
}

HRESULT ControlContainer::get_window(uint32_t* hwnd) {
    if (!hwnd) return E_POINTER;
    *hwnd = 0;
    if (!attached_) return E_FAIL;
    ui::Hwnd top = view_;
    while (ui_.get_parent(top) != ui::kNoWindow) top = ui_.get_parent(top);
    *hwnd = top;
    return S_OK;
}

HRESULT ControlContainer::set_active_object(OleInPlaceActiveObject* active, const std::string&) {
    active_object_ = Ref<OleInPlaceActiveObject>(active);
    return S_OK;
}

// Calls nest, and only the outermost pair acts: after off, off, on the windows are still disabled,
// and the second on enables them. Turning on works after a detach as well, but turning off does
// not.
HRESULT ControlContainer::enable_modeless(bool enable) {
    if (enable) {
        // More "on" than "off" changes nothing.
        if (modeless_off_ > 0 && --modeless_off_ == 0) EnableModelessWindows();
        return S_OK;
    }
    if (!attached_) return E_FAIL;
    if (modeless_off_++ > 0) return S_OK;
    ui::Hwnd own = view_;
    while (ui_.get_parent(own) != ui::kNoWindow) own = ui_.get_parent(own);
    const ui::Hwnd active = ui_.get_active_window();
    for (ui::Hwnd h : ui_.children(ui::kNoWindow)) {
        // Windows already disabled are passed over and not recorded, so the matching enable does
        // not wake a window that something else had disabled. The view's own top-level window and
        // the active one stay usable.
        if (h == own || h == active || !ui_.is_window_enabled(h)) continue;
        ui_.enable_window(h, false);
        modeless_taken_.push_back(h);
    }
    return S_OK;
}

void ControlContainer::EnableModelessWindows() {
    // A window that went meanwhile is skipped; one made meanwhile was never taken.
    for (ui::Hwnd h : std::exchange(modeless_taken_, {}))
        if (ui_.is_window(h)) ui_.enable_window(h, true);
}

// ---- a window's container ------------------------------------------------------------------

namespace {

constexpr SystemColors kAmbientSystemColors = {0x000000, 0xFFFFFF, 0xF0F0F0, 0xC8C8C8};

ui::Colour colour_from(std::string_view text, ColorRole role) {
    Color c;
    // Text that is not a colour counts as no colour given, and the role then decides which default
    // is used.
    if (parse_color(text, c) != status::ok) c = Color{};
    const std::uint32_t bgr = color_to_rgb(c, role, kAmbientSystemColors);
    return ui::Colour{std::uint8_t(bgr & 0xFF), std::uint8_t((bgr >> 8) & 0xFF), std::uint8_t((bgr >> 16) & 0xFF)};
}

// The view's window as its controls see it: its background, the text
// colour, its font, and user mode unless the window is in build mode.
AmbientValues window_ambients(MpWindow& window) {
    AmbientValues v;
    MAttrTbl& t = window.Table();
    v.back = colour_from(t.Text(kw::COLOR), ColorRole::background);
    v.fore = colour_from(std::string_view(), ColorRole::text);
    v.font = window.Font();
    // Only the presence of the attribute counts, not its value.
    v.user_mode = !t.Present(kw::ZBLDMODE);
    return v;
}

}  // namespace

// Only looks: a window that has hosted no control yet gives null, whereas EnsureControlContainer
// makes the container.
ControlContainer* FindControlContainer(MpWindow& window) { return window.Controls(); }

ControlContainer* EnsureControlContainer(MpWindow& window) {
    if (ControlContainer* c = window.Controls()) return c;
    // Hosted controls stand where the window's gadgets do: in its view,
    // or in the pane a scrolling window moves them in.
    const ui::Hwnd view = ViewOf(window);
    if (view == ui::kNoWindow) return nullptr;
    // The callback keeps a plain pointer and reads the window at each request, so the container
    // must not be asked for ambients once the window is gone.
    MpWindow* owner = &window;
    auto ambients = [owner]() { return window_ambients(*owner); };
    auto* c = new ControlContainer(window.Ui(), view, std::move(ambients));
    c->add_ref();
    window.AdoptControls(c);
    return c;
}

}  // namespace zvk::mw

// The control base: the embedding calls, in-place activation on the lent
// window layer, ambient properties, events, property notifications,
// persistence and the face.
#include "controls/base/control_base.h"

#include <algorithm>

#include "controls/base/property_frame.h"
#include "platform/com/bstr.h"
#include "platform/com/storage.h"
#include "platform/ui/messages.h"

namespace zvk::ctl {

using namespace zvk::com;

namespace {

// The interface of a coclass whose flags, among default, source and
// restricted, are exactly `want`.
const ClassInfo* implemented(const CoClassInfo& c, uint32_t want) {
    constexpr uint32_t mask = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FRESTRICTED;
    for (const ImplementedInterface& i : c.interfaces)
        if ((i.flags & mask) == want) return i.type;
    return nullptr;
}

const Guid& events_iid(const CoClassInfo& c) {
    static constexpr Guid none{};
    const ClassInfo* ev = implemented(c, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    return ev ? ev->iid : none;
}

ui::Rect to_rect(const RectL& r) { return ui::Rect{r.left, r.top, r.right, r.bottom}; }

// The most bytes a stream load takes: a control's state is small, and a
// damaged stream must not make us allocate without end.
constexpr uint32_t kMaxState = 1u << 20;

}  // namespace

ui::Colour colour_from_ole(uint32_t ole, ui::Colour system) {
    if (ole & 0x80000000u) return system;
    return ui::Colour{uint8_t(ole & 0xFF), uint8_t((ole >> 8) & 0xFF), uint8_t((ole >> 16) & 0xFF)};
}

uint32_t colour_to_ole(ui::Colour c) { return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16); }

int32_t himetric_from_pixels(int32_t px) { return (px * 2540 + 48) / 96; }
int32_t pixels_from_himetric(int32_t hm) { return (hm * 96 + 1270) / 2540; }

ControlBase::ControlBase(Unknown* outer, const CoClassInfo& coclass)
    : AggregableObject(outer),
      coclass_(coclass),
      members_(implemented(coclass, IMPLTYPEFLAG_FDEFAULT)),
      events_(*controlling(), *this, events_iid(coclass)),
      notify_(*controlling(), *this, IID_IPropertyNotifySink) {}

ControlBase::~ControlBase() {
    destroy_window();
    events_.unadvise_all();
    notify_.unadvise_all();
}

// ---- Dispatch ----

HRESULT ControlBase::get_type_info_count(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = members_ ? 1 : 0;
    return S_OK;
}

HRESULT ControlBase::get_type_info(uint32_t index, uint32_t, TypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!members_ || index != 0) return DISP_E_BADINDEX;
    *out = table_type_info(*members_).detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ControlBase::get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t,
                                      DispId* out) {
    static constexpr ClassInfo empty{};
    return table_get_ids_of_names(members_ ? *members_ : empty, riid, names, count, out);
}

HRESULT ControlBase::invoke(DispId id, const Guid& riid, uint32_t, uint16_t flags, DispParams* params,
                            Variant* result, ExcepInfo* excep, uint32_t* arg_err) {
    if (!members_) return DISP_E_MEMBERNOTFOUND;
    return table_invoke(*members_, *this, id, riid, flags, params, result, excep, arg_err);
}

// ---- OleObject ----

HRESULT ControlBase::set_client_site(OleClientSite* site) {
    site_ = Ref<OleClientSite>(site);
    if (site) ambient_changed(DISPID_UNKNOWN);
    return S_OK;
}

HRESULT ControlBase::get_client_site(OleClientSite** out) {
    if (!out) return E_POINTER;
    *out = Ref<OleClientSite>(site_).detach();
    return S_OK;
}

HRESULT ControlBase::close(uint32_t) {
    if (in_place_) in_place_deactivate();
    return S_OK;
}

HRESULT ControlBase::get_moniker(uint32_t, uint32_t, Unknown** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlBase::get_clipboard_data(uint32_t, Unknown** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlBase::enum_verbs(Unknown** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlBase::enum_advise(Unknown** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlBase::advise(Unknown*, uint32_t* cookie) {
    if (cookie) *cookie = 0;
    return E_NOTIMPL;
}

HRESULT ControlBase::do_verb(int32_t verb, const ui::Msg*, OleClientSite* site, int32_t, uint32_t,
                            const RectL*) {
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: {
        // Invisible at run time: nothing to show while the container runs.
        if ((misc_status() & OLEMISC_INVISIBLEATRUNTIME) && user_mode()) return S_OK;
        const bool ui_act = verb == OLEIVERB_UIACTIVATE && !(misc_status() & OLEMISC_NOUIACTIVATE);
        if (!windowed()) return S_OK;  // its container draws it
        HRESULT h = activate(ui_act, site);
        if (succeeded(h) && hwnd_ && layer_) layer_->show_window(hwnd_, ui::SW_SHOW);
        return h;
    }
    case OLEIVERB_HIDE:
        if (hwnd_ && layer_) layer_->show_window(hwnd_, ui::SW_HIDE);
        return S_OK;
    case OLEIVERB_PROPERTIES:
        return show_properties();
    case OLEIVERB_OPEN:
        return E_NOTIMPL;
    default:
        return E_NOTIMPL;
    }
}

// The "&Properties" verb: the frame of the control's pages, modal to the
// window the control lives in, on the layer its site lends.  The pages
// edit the control through its controlling object, so a container that
// wraps it sees every change as its own.
HRESULT ControlBase::show_properties() {
    Ref<SpecifyPropertyPages> specify = query<SpecifyPropertyPages>(controlling());
    std::vector<Guid> pages;
    if (!specify || failed(specify->get_pages(&pages)) || pages.empty()) return E_NOTIMPL;
    ui::WindowLayer* layer = window_layer();
    if (!layer) return E_UNEXPECTED;
    ui::Hwnd owner = ui::kNoWindow;
    Ref<OleInPlaceSite> ip = ip_site_;
    if (!ip) ip = query<OleInPlaceSite>(site_.get());
    uint32_t container = 0;
    if (ip && succeeded(ip->get_window(&container)) && container && layer->is_window(container)) {
        owner = container;
        for (ui::Hwnd up = layer->get_parent(owner); up && layer->is_window(up); up = layer->get_parent(owner))
            owner = up;
    }
    if (!owner) owner = layer->get_active_window();
    std::string caption = ambient_display_name();
    if (caption.empty()) caption = coclass_.name ? coclass_.name : "Control";
    Unknown* self = controlling();
    ModalBracket modal(*this);
    return show_property_frame(layer, owner, caption, std::span<Unknown* const>(&self, 1), pages);
}

HRESULT ControlBase::get_user_class_id(Guid* out) {
    if (!out) return E_POINTER;
    *out = coclass_.clsid;
    return S_OK;
}

HRESULT ControlBase::get_user_type(uint32_t, std::string* out) {
    if (!out) return E_POINTER;
    *out = coclass_.name ? coclass_.name : "";
    return S_OK;
}

HRESULT ControlBase::set_extent(uint32_t aspect, SizeL size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (size.cx < 0 || size.cy < 0) return E_INVALIDARG;
    extent_ = size;
    extent_set_ = true;
    return S_OK;
}

HRESULT ControlBase::get_extent(uint32_t aspect, SizeL* out) {
    if (!out) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *out = extent_set_ ? extent_ : natural_extent();
    return S_OK;
}

HRESULT ControlBase::get_misc_status(uint32_t aspect, uint32_t* status) {
    if (!status) return E_POINTER;
    *status = aspect == DVASPECT_CONTENT ? misc_status() : 0;
    return S_OK;
}

// ---- in-place activation ----

HRESULT ControlBase::activate(bool ui_act, OleClientSite* verb_site) {
    if (!in_place_) {
        OleClientSite* s = verb_site ? verb_site : site_.get();
        if (!s) return E_UNEXPECTED;
        Ref<OleInPlaceSite> ip = query<OleInPlaceSite>(s);
        if (!ip) return E_NOINTERFACE;
        Ref<ControlSiteWindows> lend = query<ControlSiteWindows>(s);
        if (!lend) lend = query<ControlSiteWindows>(site_.get());
        ui::WindowLayer* layer = lend ? lend->window_layer() : nullptr;
        if (!layer) return E_UNEXPECTED;
        HRESULT h = ip->can_in_place_activate();
        if (h != S_OK) return failed(h) ? h : E_FAIL;
        h = ip->on_in_place_activate();
        if (failed(h)) return h;
        uint32_t parent = 0;
        h = ip->get_window(&parent);
        Ref<OleInPlaceFrame> frame;
        Ref<OleInPlaceUIWindow> doc;
        RectL pos, clip;
        InPlaceFrameInfo info;
        if (succeeded(h)) h = ip->get_window_context(frame.put(), doc.put(), &pos, &clip, &info);
        if (failed(h)) {
            ip->on_in_place_deactivate();
            return h;
        }
        ui::CreateParams cp;
        cp.parent = parent;
        cp.style = ui::WS_CHILD | ui::WS_CLIPSIBLINGS;
        cp.rect = to_rect(pos);
        cp.text = coclass_.name ? coclass_.name : "";
        cp.proc = [this](ui::Hwnd hw, uint32_t m, ui::WParam w, ui::LParam l) { return window_proc(hw, m, w, l); };
        layer_ = layer;
        hwnd_ = layer->create_window(cp);
        if (!hwnd_) {
            layer_ = nullptr;
            ip->on_in_place_deactivate();
            return E_FAIL;
        }
        ip_site_ = std::move(ip);
        in_place_ = true;
        window_created();
        if (site_) site_->show_object();
    }
    if (ui_act && !ui_active_) {
        if (failed(ip_site_->on_ui_activate())) return S_OK;
        ui_active_ = true;
        Ref<OleInPlaceFrame> frame;
        Ref<OleInPlaceUIWindow> doc;
        RectL pos, clip;
        InPlaceFrameInfo info;
        if (succeeded(ip_site_->get_window_context(frame.put(), doc.put(), &pos, &clip, &info))) {
            if (frame) frame->set_active_object(this, "");
            if (doc) doc->set_active_object(this, "");
        }
        if (layer_ && hwnd_ && layer_->get_focus() != hwnd_) layer_->set_focus(hwnd_);
    }
    return S_OK;
}

HRESULT ControlBase::get_window(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = hwnd_;
    return hwnd_ ? S_OK : E_FAIL;
}

HRESULT ControlBase::ui_deactivate() {
    if (!ui_active_) return S_OK;
    ui_active_ = false;
    if (!ip_site_) return S_OK;
    clear_ui_active_object(ip_site_.get());
    ip_site_->on_ui_deactivate(false);
    return S_OK;
}

HRESULT ControlBase::in_place_deactivate() {
    if (!in_place_) return S_OK;
    ui_deactivate();
    destroy_window();
    in_place_ = false;
    Ref<OleInPlaceSite> ip = std::move(ip_site_);
    if (ip) ip->on_in_place_deactivate();
    return S_OK;
}

void ControlBase::destroy_window() {
    if (hwnd_ && layer_ && layer_->is_window(hwnd_)) {
        window_destroying();
        layer_->destroy_window(hwnd_);
    }
    hwnd_ = ui::kNoWindow;
    layer_ = nullptr;
}

HRESULT ControlBase::set_object_rects(const RectL& pos, const RectL&) {
    if (!hwnd_ || !layer_) return E_UNEXPECTED;
    layer_->move_window(hwnd_, to_rect(pos));
    return S_OK;
}

HRESULT ControlBase::translate_accelerator(const ui::Msg& msg) { return key(msg) ? S_OK : S_FALSE; }

// ---- OleControl ----

HRESULT ControlBase::get_control_info(ControlInfo* out) {
    if (!out) return E_POINTER;
    *out = control_info();
    return S_OK;
}

HRESULT ControlBase::on_mnemonic(const ui::Msg&) {
    mnemonic();
    return S_OK;
}

HRESULT ControlBase::on_ambient_property_change(DispId id) {
    ambient_changed(id);
    repaint();
    return S_OK;
}

HRESULT ControlBase::freeze_events(bool freeze) {
    if (freeze) {
        ++freeze_;
    } else if (freeze_ > 0) {
        --freeze_;
    }
    return S_OK;
}

// ---- connection points, class information ----

HRESULT ControlBase::enum_connection_points(std::vector<Guid>* out) {
    if (!out) return E_POINTER;
    out->clear();
    if (!(events_.interface_id() == Guid{})) out->push_back(events_.interface_id());
    out->push_back(notify_.interface_id());
    return S_OK;
}

HRESULT ControlBase::find_connection_point(const Guid& iid, ConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ConnectionPointPart* p = nullptr;
    if (!(iid == Guid{}) && iid == events_.interface_id()) p = &events_;
    if (iid == notify_.interface_id()) p = &notify_;
    if (!p) return CONNECT_E_NOCONNECTION;
    p->add_ref();
    *out = p;
    return S_OK;
}

HRESULT ControlBase::get_class_info(const CoClassInfo** out) {
    if (!out) return E_POINTER;
    *out = &coclass_;
    return S_OK;
}

// ---- PersistStreamInit ----

HRESULT ControlBase::get_class_id(Guid* out) {
    if (!out) return E_POINTER;
    *out = coclass_.clsid;
    return S_OK;
}

HRESULT ControlBase::load(Stream* stream) {
    if (!stream) return E_POINTER;
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    for (;;) {
        uint32_t got = 0;
        HRESULT h = stream->read(buf, sizeof buf, &got);
        if (failed(h)) return h;
        if (got == 0) break;
        if (bytes.size() + got > kMaxState) return STG_E_READFAULT;
        bytes.insert(bytes.end(), buf, buf + got);
    }
    HRESULT h = load_state(bytes);
    if (failed(h)) return h;
    dirty_ = false;
    repaint();
    return S_OK;
}

HRESULT ControlBase::save(Stream* stream, bool clear_dirty) {
    if (!stream) return E_POINTER;
    std::vector<uint8_t> bytes;
    save_state(&bytes);
    uint32_t written = 0;
    HRESULT h = stream->write(bytes.data(), uint32_t(bytes.size()), &written);
    if (failed(h)) return h;
    if (written != bytes.size()) return STG_E_MEDIUMFULL;
    if (clear_dirty) dirty_ = false;
    return S_OK;
}

HRESULT ControlBase::get_size_max(uint64_t* out) {
    if (!out) return E_POINTER;
    std::vector<uint8_t> bytes;
    save_state(&bytes);
    *out = bytes.size();
    return S_OK;
}

HRESULT ControlBase::init_new() {
    init_state();
    dirty_ = false;
    repaint();
    return S_OK;
}

// ---- ViewObject ----

HRESULT ControlBase::draw(uint32_t aspect, ui::Canvas* canvas, const ui::Rect& bounds) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!canvas) return E_INVALIDARG;
    ui::ClipScope clip(*canvas, bounds);
    paint(*canvas, bounds);
    return S_OK;
}

// ---- the window ----

ui::LResult ControlBase::window_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l) {
    ui::WindowLayer* layer = layer_;
    if (!layer) return 0;
    // The window's calls may release the control's last reference (an
    // event sink that lets go): it lives until the message is handled.
    Ref<Unknown> hold(controlling());
    switch (msg) {
    case ui::WM_ERASEBKGND:
        return 1;
    case ui::WM_PAINT: {
        layer->begin_paint(h);
        if (ui::Canvas* cv = layer->canvas(h)) {
            const ui::Rect r = layer->get_client_rect(h);
            paint(*cv, r);
        }
        layer->end_paint(h);
        return 0;
    }
    case ui::WM_SETFOCUS:
        tell_focus(true);
        repaint();
        break;
    case ui::WM_KILLFOCUS:
        tell_focus(false);
        repaint();
        break;
    default: {
        ui::LResult r = 0;
        if (message(msg, w, l, &r)) return r;
        break;
    }
    }
    return layer->def_window_proc(h, msg, w, l);
}

void ControlBase::repaint() {
    if (hwnd_ && layer_) layer_->invalidate_rect(hwnd_, nullptr, true);
}

void ControlBase::tell_focus(bool got) {
    if (Ref<OleControlSite> cs = query<OleControlSite>(site_.get())) cs->on_focus(got);
}

ControlBase::ModalBracket::ModalBracket(ControlBase& control) {
    // The in-place site of the activation, else the client site's own (a
    // control invisible at run time is never activated, yet its site
    // still names the frame it lives in).
    Ref<OleInPlaceSite> ip = control.ip_site_;
    if (!ip) ip = query<OleInPlaceSite>(control.site_.get());
    if (!ip) return;
    Ref<OleInPlaceUIWindow> doc;
    RectL pos, clip;
    InPlaceFrameInfo info;
    if (failed(ip->get_window_context(frame_.put(), doc.put(), &pos, &clip, &info))) frame_.reset();
    if (frame_) frame_->enable_modeless(false);
}

ControlBase::ModalBracket::~ModalBracket() {
    if (frame_) frame_->enable_modeless(true);
}

ui::WindowLayer* ControlBase::window_layer() {
    if (layer_) return layer_;
    Ref<ControlSiteWindows> lend = query<ControlSiteWindows>(site_.get());
    return lend ? lend->window_layer() : nullptr;
}

// ---- events and notifications ----

uint32_t ControlBase::fire_event(DispId id, Variant* args, uint32_t count) {
    if (freeze_ > 0) return 0;
    Ref<Unknown> hold(controlling());
    return events_.fire_dispatch(id, args, count);
}

bool ControlBase::fire_event_first(DispId id, Variant* args, uint32_t count) {
    if (freeze_ > 0) return false;
    Ref<Unknown> hold(controlling());
    return events_.first<Dispatch>([&](Dispatch* d) {
        DispParams params{args, nullptr, count, 0};
        ScopedVariant result;
        d->invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    });
}

bool ControlBase::request_edit(DispId id) {
    bool ok = true;
    Ref<Unknown> hold(controlling());
    notify_.for_each<PropertyNotifySink>([&](PropertyNotifySink* s) {
        if (ok && s->on_request_edit(id) == S_FALSE) ok = false;
    });
    return ok;
}

void ControlBase::changed(DispId id) {
    dirty_ = true;
    Ref<Unknown> hold(controlling());
    notify_.for_each<PropertyNotifySink>([&](PropertyNotifySink* s) { s->on_changed(id); });
    repaint();
}

// ---- ambient properties ----

bool ControlBase::ambient(DispId id, VarType vt, Variant* out) {
    Ref<Dispatch> amb = query<Dispatch>(site_.get());
    if (!amb) return false;
    ScopedVariant got;
    DispParams none;
    if (failed(amb->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &got, nullptr,
                           nullptr)))
        return false;
    if (vt == VT_VARIANT) return succeeded(variant_copy(out, &got));
    return succeeded(variant_change_type(out, &got, 0, vt));
}

bool ControlBase::user_mode() {
    ScopedVariant v;
    if (!ambient(DISPID_AMBIENT_USERMODE, VT_BOOL, &v)) return true;
    return v.boolean != VARIANT_FALSE;
}

ui::Colour ControlBase::ambient_back_colour() {
    ScopedVariant v;
    if (!ambient(DISPID_AMBIENT_BACKCOLOR, VT_I4, &v)) return ui::Colour{255, 255, 255};
    return colour_from_ole(uint32_t(v.i4), ui::Colour{255, 255, 255});
}

ui::Colour ControlBase::ambient_fore_colour() {
    ScopedVariant v;
    if (!ambient(DISPID_AMBIENT_FORECOLOR, VT_I4, &v)) return ui::Colour{0, 0, 0};
    return colour_from_ole(uint32_t(v.i4), ui::Colour{0, 0, 0});
}

ui::FontSpec ControlBase::ambient_font() {
    ui::FontSpec f;
    ScopedVariant v;
    if (!ambient(DISPID_AMBIENT_FONT, VT_VARIANT, &v)) return f;
    if (v.vt == VT_BSTR) {
        f.face = utf16_to_utf8(bstr_view(v.bstr));
        return f;
    }
    if (v.vt != VT_DISPATCH || !v.disp) return f;
    // A font object: its Name, Size, Bold and Italic.
    auto get = [&](const char16_t* name, VarType vt, Variant* out) {
        DispId id = DISPID_UNKNOWN;
        const char16_t* names[] = {name};
        if (failed(v.disp->get_ids_of_names(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
        ScopedVariant got;
        DispParams none;
        if (failed(v.disp->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &got, nullptr,
                                  nullptr)))
            return false;
        return succeeded(variant_change_type(out, &got, 0, vt));
    };
    ScopedVariant name, size, bold, italic;
    if (get(u"Name", VT_BSTR, &name)) f.face = utf16_to_utf8(bstr_view(name.bstr));
    if (get(u"Size", VT_I4, &size) && size.i4 > 0) f.points = size.i4;
    if (get(u"Bold", VT_BOOL, &bold)) f.bold = bold.boolean != VARIANT_FALSE;
    if (get(u"Italic", VT_BOOL, &italic)) f.italic = italic.boolean != VARIANT_FALSE;
    return f;
}

std::string ControlBase::ambient_display_name() {
    ScopedVariant v;
    if (!ambient(DISPID_AMBIENT_DISPLAYNAME, VT_BSTR, &v)) return {};
    return utf16_to_utf8(bstr_view(v.bstr));
}

}  // namespace zvk::ctl

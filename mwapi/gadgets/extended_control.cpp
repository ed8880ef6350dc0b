// "M.Extended": creation of the hosted control aggregated, the extender
// automation interface, the embedding calls and the storage format.
#include "mwapi/gadgets/extended_control.h"

#include <cstring>
#include <vector>

#include "mwapi/model/element.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/storage.h"
#include "platform/com/view_object.h"
#include "platform/ui/image.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_layer.h"

namespace zvk::mw {

using namespace zvk::com;

namespace {

ExtendedHost g_host;
// Holds the class text until creation parses it in OnCreateAggregates. It stays set afterwards, so
// a later object hosts the same class unless a new text is given first.
std::string g_hosted_text;
uint32_t g_factory_cookie = 0;
// Counts the registrations still held. The class object is registered while this is above zero,
// and g_factory_cookie means something only then.
int g_factory_count = 0;

constexpr const char* kSource = "Extended Control";

// HIMETRIC of a pixel count on the screen (96 dots an inch), rounded to
// the nearest as the platform's MulDiv does.
int32_t himetric_of(int32_t px) {
    // The product is taken in 64 bits, because px * 2540 overflows 32 bits from about 845,000
    // pixels on. Half the divisor is added before the division and negatives are mirrored: 96
    // gives 243888 / 96 = 2540, and -1 gives -(2588 / 96) = -26.
    const int64_t n = int64_t(px) * 2540;
    return int32_t(n >= 0 ? (n + 48) / 96 : -((-n + 48) / 96));
}

void put_guid(std::vector<uint8_t>* out, const Guid& g) {
    // Shifting writes the low byte first whatever the byte order of the machine. A data1 of
    // 0x81E23734 goes out as 34 37 E2 81, while data4 is already a byte array and is copied in
    // order.
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(v >> (8 * i)));
    };
    le(g.data1, 4);
    le(g.data2, 2);
    le(g.data3, 2);
    out->insert(out->end(), g.data4, g.data4 + 8);
}

HRESULT write_all(Stream* s, const std::vector<uint8_t>& bytes) {
    uint32_t written = 0;
    HRESULT h = s->write(bytes.data(), uint32_t(bytes.size()), &written);
    if (failed(h)) return h;
    // A stream may report success and still take fewer bytes than it was given. That counts as a
    // full medium, so a cut-off state is not reported as saved.
    return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

std::vector<uint8_t> header(const Guid& clsid, uint32_t kind) {
    std::vector<uint8_t> h;
    put_guid(&h, clsid);
    for (int i = 0; i < 4; ++i) h.push_back(uint8_t(kind >> (8 * i)));
    return h;
}

// Acts as the outer object of an aggregate: it owns the control through inner_, while the
// reference counts of the control's other interfaces land on this object. in_place_ decides who
// answers the embedding calls about windows, extents and deactivation: this object with its own
// window when true, the control when false.
class CExtended final : public Object<Dispatch, OleObject, OleInPlaceObject> {
  public:
    // The element is asked for once, at construction, so the host must already name the gadget
    // being created. Without a host entry it is 0, which later calls treat as having no gadget.
    CExtended() : element_(g_host.being_created ? g_host.being_created() : 0) {}
    ~CExtended() override;

    // Creates the hosted control; false (with *why) when it cannot be.
    bool OnCreateAggregates(HRESULT* why);
    HRESULT GetClassID(Guid* out) {
        if (!out) return E_POINTER;
        *out = kExtendedClsid;
        return S_OK;
    }

    // ---- Dispatch ----
    HRESULT get_type_info_count(uint32_t* out) override;
    HRESULT get_type_info(uint32_t index, uint32_t lcid, TypeInfo** out) override;
    HRESULT get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t lcid,
                             DispId* out) override;
    HRESULT invoke(DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* arg_err) override;

    // ---- OleObject ----
    HRESULT set_client_site(OleClientSite* site) override;
    HRESULT get_client_site(OleClientSite** out) override {
        // The forwarding methods share one rule: a control without OleObject gives E_NOTIMPL, and
        // an out pointer is set to null first so the caller never reads a stale one.
        if (!ole_) return pass_none(out);
        return ole_->get_client_site(out);
    }
    HRESULT set_host_names(const std::string& a, const std::string& o) override {
        return ole_ ? ole_->set_host_names(a, o) : E_NOTIMPL;
    }
    HRESULT close(uint32_t option) override { return ole_ ? ole_->close(option) : E_NOTIMPL; }
    HRESULT set_moniker(uint32_t which, Unknown* m) override { return ole_ ? ole_->set_moniker(which, m) : E_NOTIMPL; }
    HRESULT get_moniker(uint32_t assign, uint32_t which, Unknown** out) override {
        if (!ole_) return pass_none(out);
        return ole_->get_moniker(assign, which, out);
    }
    HRESULT init_from_data(Unknown* data, bool creation, uint32_t r) override {
        return ole_ ? ole_->init_from_data(data, creation, r) : E_NOTIMPL;
    }
    HRESULT get_clipboard_data(uint32_t r, Unknown** out) override {
        if (!ole_) return pass_none(out);
        return ole_->get_clipboard_data(r, out);
    }
    HRESULT do_verb(int32_t verb, const ui::Msg* msg, OleClientSite* site, int32_t index, uint32_t parent,
                    const RectL* pos) override;
    HRESULT enum_verbs(Unknown** out) override {
        if (!ole_) return pass_none(out);
        return ole_->enum_verbs(out);
    }
    HRESULT update() override { return ole_ ? ole_->update() : E_NOTIMPL; }
    HRESULT is_up_to_date() override { return ole_ ? ole_->is_up_to_date() : E_NOTIMPL; }
    HRESULT get_user_class_id(Guid* out) override { return ole_ ? ole_->get_user_class_id(out) : E_NOTIMPL; }
    HRESULT get_user_type(uint32_t form, std::string* out) override {
        return ole_ ? ole_->get_user_type(form, out) : E_NOTIMPL;
    }
    HRESULT set_extent(uint32_t aspect, SizeL size) override;
    HRESULT get_extent(uint32_t aspect, SizeL* out) override;
    HRESULT advise(Unknown* sink, uint32_t* cookie) override { return ole_ ? ole_->advise(sink, cookie) : E_NOTIMPL; }
    HRESULT unadvise(uint32_t cookie) override { return ole_ ? ole_->unadvise(cookie) : E_NOTIMPL; }
    HRESULT enum_advise(Unknown** out) override {
        if (!ole_) return pass_none(out);
        return ole_->enum_advise(out);
    }
    HRESULT get_misc_status(uint32_t aspect, uint32_t* status) override {
        return ole_ ? ole_->get_misc_status(aspect, status) : E_NOTIMPL;
    }
    HRESULT set_color_scheme(const void* p) override { return ole_ ? ole_->set_color_scheme(p) : E_NOTIMPL; }

    // ---- OleInPlaceObject ----
    HRESULT get_window(uint32_t* hwnd) override;
    HRESULT context_sensitive_help(bool enter) override { return ip_ ? ip_->context_sensitive_help(enter) : E_NOTIMPL; }
    HRESULT in_place_deactivate() override;
    HRESULT ui_deactivate() override;
    HRESULT set_object_rects(const RectL& pos, const RectL& clip) override;
    HRESULT reactivate_and_undo() override { return ip_ ? ip_->reactivate_and_undo() : E_NOTIMPL; }

  protected:
    // Every other interface is the hosted control's.
    HRESULT query_more(const Guid& id, void** out) override {
        // The control may ask its outer object for interfaces while it is still being created,
        // when inner_ is not yet set. Later lookups go to the control's own IUnknown, which does
        // not delegate back here, so they cannot loop.
        if (!inner_) return E_NOINTERFACE;
        return inner_->query_interface(id, out);
    }

  private:
    template <class T>
    static HRESULT pass_none(T** out) {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    bool user_mode();
    // The engine number can outlive its gadget, so it is checked again at each use and not just
    // when it is stored.
    bool element_valid() const { return element_ && MElementRef::FromEngine(element_).IsValid(); }
    // The host checks the element: it may have gone since.
    void HideGadget() {
        if (g_host.hide_gadget && element_) g_host.hide_gadget(element_);
    }
    HRESULT activate(bool ui_activate);
    HRESULT own_ui_deactivate();
    HRESULT own_in_place_deactivate();
    HRESULT copy_to_storage(const Variant& name, ExcepInfo* excep, uint32_t* arg_err);
    HRESULT save_to_stream(Stream* stream);
    ui::LResult window_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l);
    void destroy_own_window();

    uint32_t element_;
    Guid hosted_{};
    // The one counted reference that keeps the control alive. It is the control's own IUnknown,
    // not a delegating one, so releasing it really lets the control go.
    Ref<Unknown> inner_;
    // The control's interfaces, kept without a reference of their own: the
    // reference each lookup added went to this object, and was given back.
    Dispatch* disp_ = nullptr;
    OleObject* ole_ = nullptr;
    OleInPlaceObject* ip_ = nullptr;
    Ref<OleClientSite> site_;
    // Held from the verb that activates this object until in-place deactivation, or until the
    // client site is taken away.
    Ref<OleInPlaceSite> ip_site_;
    Ref<Dispatch> ambient_;
    // Set just before the own window is created and cleared after it is destroyed, because
    // window_proc needs it for messages sent during both.
    ui::WindowLayer* layer_ = nullptr;
    ui::Hwnd own_ = ui::kNoWindow;
    bool ui_active_ = false;
    bool in_place_ = false;
    SizeL cached_extent_{};
    // True until a refused set_extent has once made this object ask the control for its real
    // extent.
    bool extent_query_ = true;
    // True until the first show that reaches the control. Until then set_extent stores the size in
    // pending_extent_ and the control does not hear of it.
    bool pending_ = true;
    SizeL pending_extent_{};
};

class ExtendedFactory final : public Object<ClassFactory> {
  public:
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // This object is itself the outer object of the control and does not take part in a
        // further aggregate.
        if (outer) return CLASS_E_NOAGGREGATION;
        // The reference held by obj keeps the count above zero while OnCreateAggregates releases
        // the references its lookups added. If creation or the final lookup fails, dropping obj
        // destroys the half-made object.
        Ref<CExtended> obj = make<CExtended>();
        HRESULT why = E_FAIL;
        if (!obj->OnCreateAggregates(&why)) return why;
        return obj->query_interface(iid, out);
    }
    HRESULT lock_server(bool) override { return S_OK; }
};

// ---- creation ----

bool CExtended::OnCreateAggregates(HRESULT* why) {
    auto id = guid_parse(g_hosted_text);
    if (!id) {
        *why = CO_E_CLASSSTRING;
        return false;
    }
    hosted_ = *id;
    Ref<ClassFactory> factory;
    HRESULT h = get_class_object(hosted_, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.put_void());
    // COM requires an aggregated object to be asked for IUnknown at creation. This is the one
    // moment its non-delegating IUnknown is handed out.
    if (succeeded(h)) h = factory->create_instance(unknown(), IID_IUnknown, inner_.put_void());
    factory.reset();
    if (failed(h) || !inner_) {
        // A class that reports success without giving an object still has to yield a failure code,
        // for the host's error state as well as for the caller.
        if (succeeded(h)) h = E_NOINTERFACE;
        inner_.reset();
        if (g_host.set_last_ole_error) g_host.set_last_ole_error(h);
        *why = h;
        return false;
    }
    // Each lookup's reference went to this object: give it back at once.
    if (succeeded(inner_->query_interface(IID_IDispatch, reinterpret_cast<void**>(&disp_)))) release();
    // A control need not support this interface. The pointer then stays null, and the forwarding
    // methods test it on each call.
    if (succeeded(inner_->query_interface(IID_IOleObject, reinterpret_cast<void**>(&ole_)))) release();
    if (succeeded(inner_->query_interface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ip_)))) release();
    return true;
}

CExtended::~CExtended() {
    ambient_.reset();
    if (!inner_) return;
    // The window goes before the control and this object do, since its procedure captured this and
    // could otherwise be called on a dead object.
    destroy_own_window();
    // These pointers are cleared without a release because they hold no count. They must not be
    // used once inner_ is let go.
    disp_ = nullptr;
    ole_ = nullptr;
    ip_ = nullptr;
    try {
        inner_.reset();
    } catch (...) {
        // A control that throws while it goes is gone all the same.
    }
}

// ---- the extender automation interface ----

HRESULT CExtended::get_type_info_count(uint32_t* out) {
    if (!out) return E_POINTER;
    if (!disp_) {
        *out = 0;
        return S_OK;
    }
    return disp_->get_type_info_count(out);
}

HRESULT CExtended::get_type_info(uint32_t index, uint32_t lcid, TypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Without a control there is no type information (the count is 0).
    if (!disp_) return DISP_E_BADINDEX;
    return disp_->get_type_info(index, lcid, out);
}

HRESULT CExtended::get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t lcid,
                                    DispId* out) {
    // The call must name at least one member, since the first entry decides who answers. A null
    // first entry is treated as an empty name, which matches none of the own members and so goes
    // to the control.
    if (!(riid == IID_NULL) || count < 1 || !names || !out) return E_INVALIDARG;
    const std::u16string_view first = names[0] ? std::u16string_view(names[0]) : std::u16string_view();
    DispId own = DISPID_UNKNOWN;
    // Exact names, case and all: "name" is the control's.
    if (first == u"CopyToStorage") own = kDispCopyToStorage;
    if (first == u"Name") own = kDispName;
    if (first == u"ShowProperties") own = kDispShowProperties;
    if (own != DISPID_UNKNOWN) {
        out[0] = own;
        // Names after the first are parameter names in automation, and the members here offer
        // none.
        for (uint32_t i = 1; i < count; ++i) out[i] = DISPID_UNKNOWN;
        return S_OK;
    }
    if (!disp_) {
        for (uint32_t i = 0; i < count; ++i) out[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    return disp_->get_ids_of_names(riid, names, count, lcid, out);
}

HRESULT CExtended::invoke(DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, DispParams* params,
                          Variant* result, ExcepInfo* excep, uint32_t* arg_err) {
    if (!(riid == IID_NULL)) return E_INVALIDARG;
    // Own ids have the top bit set and are negative as signed numbers, so the range is compared
    // unsigned. 0x80010100 falls inside and goes to the switch, while an id such as 1 goes to the
    // control untouched.
    const uint32_t u = uint32_t(id);
    if (u < 0x80010000u || u > 0x8001FFFFu) {
        if (!disp_) return DISP_E_MEMBERNOTFOUND;
        return disp_->invoke(id, riid, lcid, flags, params, result, excep, arg_err);
    }
    // The own members can be called or read but not assigned, so a put is refused before the id is
    // even looked at.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return DISP_E_MEMBERNOTFOUND;
    // Missing params count as no arguments. The argument count checks below therefore also guard
    // params->args[0] against a null pointer.
    const uint32_t argc = params ? params->arg_count : 0;
    switch (id) {
    case kDispCopyToStorage:
        // The member exists in design mode only. At run time it answers as if the id were unknown.
        if (user_mode()) return DISP_E_MEMBERNOTFOUND;
        if (argc != 1) return DISP_E_BADPARAMCOUNT;
        return copy_to_storage(params->args[0], excep, arg_err);
    case kDispShowProperties: {
        if (argc != 0) return DISP_E_BADPARAMCOUNT;
        if (Ref<OleObject> o = query<OleObject>(inner_.get()))
            o->do_verb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, 0, nullptr);
        return S_OK;
    }
    case kDispName:
        if (argc != 0) return DISP_E_BADPARAMCOUNT;
        if (result) {
            // The caller's variant may still hold a value that owns memory, so it is cleared
            // before the new string is put in.
            variant_clear(result);
            result->vt = VT_BSTR;
            result->bstr = bstr_from_utf8(element_valid() ? ExtendedElementName(element_) : std::string());
        }
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CExtended::copy_to_storage(const Variant& arg, ExcepInfo* excep, uint32_t* arg_err) {
    ScopedVariant name;
    // Any value that converts to a string will do as the stream name. A failure points the caller
    // at argument 0, the only one.
    if (failed(variant_change_type(&name, &arg, 0, VT_BSTR))) {
        if (arg_err) *arg_err = 0;
        return DISP_E_BADVARTYPE;
    }
    if (!site_) return excepinfo_fill(excep, kExtNoContainer, kSource, "No access to container");
    Ref<Storage> storage;
    if (ambient_) {
        ScopedVariant got;
        DispParams none;
        if (succeeded(ambient_->invoke(kAmbientStorage, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                       &got, nullptr, nullptr))) {
            ScopedVariant unk;
            // An answer that is no object, or a null one, leaves storage empty and is reported
            // below as a storage error.
            if (succeeded(variant_change_type(&unk, &got, 0, VT_UNKNOWN)) && unk.unk)
                storage = query<Storage>(unk.unk);
        }
    }
    if (!storage) return excepinfo_fill(excep, kExtNoStorage, kSource, "Error trying to access storage");
    Ref<Stream> stream;
    const std::u16string n(bstr_view(name.bstr));
    // The create flag replaces a stream of the same name, so copying twice under one name keeps
    // the later state.
    if (failed(storage->create_stream(n.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream.put())) ||
        !stream)
        return excepinfo_fill(excep, kExtNoStream, kSource, "Error trying to create stream");
    return save_to_stream(stream.get());
}

HRESULT CExtended::save_to_stream(Stream* stream) {
    // Stream persistence is preferred. The compound file further down serves controls that offer
    // only PersistStorage, and a control with neither fails.
    if (Ref<PersistStreamInit> ps = query<PersistStreamInit>(inner_.get())) {
        // The control saves into memory first: a save that fails leaves
        // the container's stream without a header that promises a state.
        Ref<Stream> state = stream_on_memory();
        if (!state) return E_OUTOFMEMORY;
        HRESULT h = ps->save(state.get(), true);
        if (failed(h)) return h;
        std::vector<uint8_t> all = header(hosted_, 0);
        // Saving left the position at the end of the memory stream, so it is rewound before
        // reading. If that fails the loop is not entered and the error is returned below.
        h = state->seek(0, STREAM_SEEK_SET, nullptr);
        uint8_t buf[4096];
        // got starts at 1 just to enter the loop and is zeroed before each read, so a failed read
        // adds no stale bytes. A state of 5000 bytes is read as 4096, then 904, then 0, which ends
        // the loop.
        for (uint32_t got = 1; succeeded(h) && got > 0;) {
            got = 0;
            h = state->read(buf, sizeof buf, &got);
            all.insert(all.end(), buf, buf + got);
        }
        if (failed(h)) return h;
        return write_all(stream, all);
    }
    Ref<PersistStorage> pst = query<PersistStorage>(inner_.get());
    if (!pst) return E_FAIL;
    Ref<LockBytes> bytes = lock_bytes_on_memory();
    if (!bytes) return E_UNEXPECTED;
    Ref<Storage> file;
    HRESULT h = storage_create_on(bytes.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, file.put());
    if (succeeded(h)) h = pst->save(file.get(), false);
    // The storage is committed and then released before the bytes beneath it are read, so that the
    // image holds everything the control wrote.
    if (succeeded(h)) h = file->commit(0);
    file.reset();
    if (failed(h)) return h;
    std::vector<uint8_t> image;
    h = lock_bytes_contents(bytes.get(), &image);
    if (failed(h)) return h;
    std::vector<uint8_t> all = header(hosted_, 1);
    all.insert(all.end(), image.begin(), image.end());
    return write_all(stream, all);
}

// ---- embedding ----

bool CExtended::user_mode() {
    // Every doubt is settled as run time: no ambient properties, a failed read, or a value that is
    // no boolean. Design-only behaviour, such as CopyToStorage and showing the own window, needs a
    // container that clearly answers false.
    if (!ambient_) return true;
    ScopedVariant got;
    DispParams none;
    if (failed(ambient_->invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                &got, nullptr, nullptr)))
        return true;
    ScopedVariant b;
    if (failed(variant_change_type(&b, &got, 0, VT_BOOL))) return true;
    return b.boolean != VARIANT_FALSE;
}

HRESULT CExtended::set_client_site(OleClientSite* site) {
    // The site is recorded before the control is told, so calls the control makes back during
    // set_client_site find the new site and ambient properties. A null site also drops the
    // in-place site.
    site_ = Ref<OleClientSite>(site);
    ambient_.reset();
    if (site) ambient_ = query<Dispatch>(site);
    else ip_site_.reset();
    return ole_ ? ole_->set_client_site(site) : S_OK;
}

HRESULT CExtended::do_verb(int32_t verb, const ui::Msg* msg, OleClientSite* site, int32_t index, uint32_t parent,
                           const RectL* pos) {
    // misc stays 0 when the control cannot tell its status, and the control then counts as visible
    // at run time.
    uint32_t misc = 0;
    if (ole_) ole_->get_misc_status(DVASPECT_CONTENT, &misc);
    const bool user = user_mode();
    // The show verb does not reach the control here, and pending_ stays set, so a later show in
    // design mode still delivers the stored extent.
    if ((misc & OLEMISC_INVISIBLEATRUNTIME) && user && verb == OLEIVERB_SHOW) {
        HideGadget();
        return S_OK;
    }
    // The control gets the verb first, as it may activate itself and make a window. Only
    // afterwards does asking for its window tell whether this object has to stand in.
    HRESULT result = ole_ ? ole_->do_verb(verb, msg, site, index, parent, pos) : E_NOTIMPL;
    uint32_t control_window = 0;
    const bool has_window = ip_ && succeeded(ip_->get_window(&control_window)) && control_window != 0;
    switch (verb) {
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: {
        if (pending_ && verb == OLEIVERB_SHOW) {
            pending_ = false;
            // The extent goes to the control after its own show verb, and only then is the build
            // frame asked to fit around it. pending_ is cleared first, so a set_extent that
            // arrives meanwhile goes straight through.
            if (ole_) ole_->set_extent(DVASPECT_CONTENT, pending_extent_);
            if (g_host.refresh_build_frame && element_valid()) g_host.refresh_build_frame(element_);
        }
        // A control with a window of its own handles its activation itself, and its result stands.
        if (has_window && !in_place_) return result;
        if (!has_window && !in_place_) {
            // The in-place site comes from the site passed with the verb, not from the stored
            // client site.
            ip_site_ = query<OleInPlaceSite>(site);
            if (!ip_site_) return E_FAIL;
            result = activate(verb == OLEIVERB_UIACTIVATE);
            // activate may stop at several points. in_place_ becomes true only once the window
            // exists, so it is the test for success here.
            if (!in_place_) return result;
        }
        // The window is created without the visible style and shown in design mode alone. At run
        // time it exists but stays hidden.
        if (!user && own_ && layer_) layer_->show_window(own_, ui::SW_SHOW);
        return result;
    }
    case OLEIVERB_HIDE:
        if (in_place_ && own_ && layer_) layer_->show_window(own_, ui::SW_HIDE);
        return S_OK;
    default:
        return result;
    }
}

HRESULT CExtended::activate(bool ui_activate) {
    if (!ip_site_) return E_FAIL;
    // The layer that makes windows is lent by the stored client site, so set_client_site has to
    // come before activation.
    Ref<ControlSiteWindows> lend = query<ControlSiteWindows>(site_.get());
    ui::WindowLayer* layer = lend ? lend->window_layer() : nullptr;
    if (!layer) return E_FAIL;
    // The site is asked for permission, then told of the activation, then asked for its window and
    // context. This is the order in-place activation prescribes.
    HRESULT h = ip_site_->can_in_place_activate();
    if (failed(h)) return h;
    ip_site_->on_in_place_activate();
    uint32_t parent = 0;
    h = ip_site_->get_window(&parent);
    if (failed(h)) return h;
    Ref<OleInPlaceFrame> frame;
    Ref<OleInPlaceUIWindow> doc;
    RectL pos, clip;
    InPlaceFrameInfo info;
    const HRESULT context = ip_site_->get_window_context(frame.put(), doc.put(), &pos, &clip, &info);
    if (failed(context)) return context;
    if (!own_) {
        ui::CreateParams cp;
        cp.parent = parent;
        cp.style = ui::WS_CHILD | ui::WS_CLIPSIBLINGS | ui::WS_CLIPCHILDREN;
        // A starting place only, 32 wide and 30 high. The window is moved when the container calls
        // set_object_rects.
        cp.rect = ui::Rect{10, 10, 10 + 32, 10 + 30};
        cp.text = "";
        cp.create_param = ui::LParam(element_);
        // The procedure refers to this object without holding a reference. The window must
        // therefore be destroyed before the object, which the destructor sees to.
        cp.proc = [this](ui::Hwnd hw, uint32_t m, ui::WParam w, ui::LParam l) { return window_proc(hw, m, w, l); };
        // The window procedure answers its creation through the layer.
        layer_ = layer;
        own_ = layer->create_window(cp);
        if (!own_) {
            layer_ = nullptr;
            return E_FAIL;
        }
    }
    in_place_ = true;
    if (ui_activate) {
        ip_site_->on_ui_activate();
        ui_active_ = true;
        Ref<OleInPlaceActiveObject> active = query<OleInPlaceActiveObject>(inner_.get());
        // The control's active object, not this one, is given to the frame and the document
        // window, so they talk to the control directly.
        if (frame) frame->set_active_object(active.get(), "");
        if (doc) doc->set_active_object(active.get(), "");
    }
    if (site_) site_->show_object();
    return context;
}

HRESULT CExtended::own_ui_deactivate() {
    ui_active_ = false;
    if (!ip_site_) return S_OK;
    // The site hears of it only when it gave its window context.
    if (succeeded(clear_ui_active_object(ip_site_.get()))) ip_site_->on_ui_deactivate(false);
    return S_OK;
}

HRESULT CExtended::own_in_place_deactivate() {
    // The steps run inward to outward: the user interface first, then the window, then the flag.
    // From there on the embedding calls go to the control again.
    if (ui_active_) own_ui_deactivate();
    destroy_own_window();
    in_place_ = false;
    // The site is let go with the activation: a container that drops the
    // control while M still holds its object finds no reference of ours.
    Ref<OleInPlaceSite> ip = std::move(ip_site_);
    // The local reference keeps the site alive during this call, while ip_site_ is already empty
    // if the site calls back.
    if (ip) ip->on_in_place_deactivate();
    return S_OK;
}

void CExtended::destroy_own_window() {
    // The window may already have gone, for instance with its parent, so it is checked first. The
    // fields are reset afterwards in any case, which makes a second call harmless.
    if (own_ && layer_ && layer_->is_window(own_)) layer_->destroy_window(own_);
    own_ = ui::kNoWindow;
    layer_ = nullptr;
}

HRESULT CExtended::set_extent(uint32_t aspect, SizeL size) {
    // A size of -1 by -1 pixels means that none was given. After conversion it arrives as -26 by
    // -26 and is ignored, both before and after the first show.
    const int32_t none = himetric_of(-1);
    if (size.cx == none && size.cy == none) return S_OK;
    if (pending_) {
        pending_extent_ = size;
        return S_OK;
    }
    if (!ole_) return S_OK;
    const HRESULT h = ole_->set_extent(aspect, size);
    if (in_place_) {
        // The copy follows what the control accepted. On the first refusal the control is asked
        // for its real extent instead, and later refusals leave the copy as it is. The caller gets
        // S_OK either way.
        if (succeeded(h)) {
            cached_extent_ = size;
        } else if (extent_query_) {
            ole_->get_extent(aspect, &cached_extent_);
            extent_query_ = false;
        }
    }
    return S_OK;
}

HRESULT CExtended::get_extent(uint32_t aspect, SizeL* out) {
    if (!out) return E_POINTER;
    // In place, the copy kept by set_extent is answered and the control is not asked.
    if (in_place_) {
        *out = cached_extent_;
        return S_OK;
    }
    return ole_ ? ole_->get_extent(aspect, out) : E_NOTIMPL;
}

HRESULT CExtended::get_window(uint32_t* out) {
    if (!out) return E_POINTER;
    if (in_place_) {
        *out = own_;
        return S_OK;
    }
    if (!ip_) {
        *out = 0;
        return E_FAIL;
    }
    return ip_->get_window(out);
}

HRESULT CExtended::in_place_deactivate() {
    if (in_place_) return own_in_place_deactivate();
    if (!ip_) return E_FAIL;
    // The hosted control is foreign code, so an exception it throws is turned into a failure code
    // and does not reach the container.
    try {
        return ip_->in_place_deactivate();
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CExtended::ui_deactivate() {
    if (in_place_) return own_ui_deactivate();
    return ip_ ? ip_->ui_deactivate() : E_FAIL;
}

HRESULT CExtended::set_object_rects(const RectL& pos, const RectL& clip) {
    if (in_place_) {
        if (own_ && layer_) {
            layer_->move_window(own_, ui::Rect{pos.left, pos.top, pos.right, pos.bottom});
            // The image is stretched over the client area, so a new size needs the whole window
            // painted again. The clip rectangle plays no part for this window.
            layer_->invalidate_rect(own_, nullptr, true);
        }
        return S_OK;
    }
    return ip_ ? ip_->set_object_rects(pos, clip) : E_FAIL;
}

ui::LResult CExtended::window_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l) {
    // A local copy is used so that the paint begun here can be ended on the same layer even if
    // layer_ is cleared in between.
    ui::WindowLayer* layer = layer_;
    if (!layer) return 0;
    if (msg == ui::WM_PAINT) {
        // Begin and end are paired even when there is no image to draw; otherwise the window would
        // stay marked for painting and keep getting this message.
        layer->begin_paint(h);
        const ui::Image* image =
            g_host.toolbox_image && element_ ? g_host.toolbox_image(element_) : nullptr;
        if (image && !image->empty()) {
            if (ui::Canvas* cv = layer->canvas(h))
                cv->draw_image(layer->get_client_rect(h), *image, ui::Rect{0, 0, image->width, image->height},
                               false);
        }
        layer->end_paint(h);
        return 0;
    }
    return layer->def_window_proc(h, msg, w, l);
}

}  // namespace

// The entries are copied, and objects read them at each use, so a new host also takes effect for
// objects that already exist.
void ExtendedSetHost(const ExtendedHost& host) { g_host = host; }

void ExtendedSetHostedClass(const std::string& clsid_text) { g_hosted_text = clsid_text; }

int RegisterExtendedFactory() {
    // Later calls only raise the count. Each one that returned 1 needs its own
    // RevokeExtendedFactory before the class object is withdrawn.
    if (g_factory_count > 0) {
        ++g_factory_count;
        return 1;
    }
    // The ProgID names the class in the registry (served by this program
    // while it runs); a store that refuses it only stops lookups by name.
    Guid known{};
    // The registry is written only when the ProgID is missing or names another class.
    if (failed(clsid_from_progid(u"M.Extended", &known)) || !(known == kExtendedClsid)) {
        ClassRegistration r;
        r.clsid = kExtendedClsid;
        r.progid = kExtendedProgId;
        r.description = "Extended control";
        (void)class_register(r);
    }
    Ref<ExtendedFactory> f = make<ExtendedFactory>();
    if (failed(register_class_object(kExtendedClsid, f->unknown(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                     &g_factory_cookie)))
        return 0;
    // The count is set only after success, so a failed call leaves it at 0 and the next call tries
    // the registration again.
    g_factory_count = 1;
    return 1;
}

void RevokeExtendedFactory() {
    // A surplus call is ignored, so the count cannot fall below zero and the cookie is not revoked
    // twice.
    if (g_factory_count == 0) return;
    if (--g_factory_count == 0) revoke_class_object(g_factory_cookie);
}

std::string ExtendedElementName(std::uint32_t element) {
    const MElementRef ref = MElementRef::FromEngine(element);
    if (!element || !ref.IsValid()) return {};
    const MElementRef parent = ref.GetParentRef();
    // Without a valid parent the name part before the comma is empty. A gadget "Ok" in a window
    // "Main" gives "Main,G,Ok", and without the window it gives ",G,Ok".
    std::string name = parent.IsValid() ? parent.GetName() : std::string();
    name += ",G,";
    name += ref.GetName();
    return name;
}

}  // namespace zvk::mw

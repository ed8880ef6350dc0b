// A small control for the container's tests, served by this process: a
// window of its own made on the layer its site lends, a Value (a truth
// value) and a Caption, events through a connection point (Click with two
// parameters, one by reference; Changed without any), property
// notifications, mnemonics, and a switch to keep a reference to its site
// after it is closed, or to make no window at all.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/control.h"
#include "platform/com/dispatch_table.h"
#include "platform/ui/window_layer.h"

namespace zvk::mw::test {

using namespace zvk::com;

// Answered by unadvise for a cookie that is not in its map, and by find_connection_point for an
// interface without a connection point.
inline constexpr HRESULT kNoConnection = hr(0x80040200);
inline constexpr HRESULT kCannotConnect = hr(0x80040202);

inline constexpr char kTestCtlClsidText[] = "{5D0A1C77-3E21-4B5A-9C4E-7B2F11A0C001}";
inline constexpr Guid kTestCtlClsid = guid(kTestCtlClsidText);
inline constexpr Guid kTestCtlIid = guid("{5D0A1C77-3E21-4B5A-9C4E-7B2F11A0C002}");
inline constexpr Guid kTestCtlEventsIid = guid("{5D0A1C77-3E21-4B5A-9C4E-7B2F11A0C003}");

inline constexpr ParamInfo kTcBool[] = {{"value", VT_BOOL}};
inline constexpr ParamInfo kTcText[] = {{"value", VT_BSTR}};
inline constexpr ParamInfo kTcFire[] = {{"n", VT_I4}};
// The dispids 0, 1 and 2 are the case labels in TestCtl::call, so a change here needs the same
// change there. A get and a put share one dispid and are told apart there by their kind.
inline constexpr MemberInfo kTestCtlMembers[] = {
    {"Value", 0, MemberKind::get, VT_BOOL},
    {"Value", 0, MemberKind::put, VT_EMPTY, kTcBool},
    {"Caption", 1, MemberKind::get, VT_BSTR},
    {"Caption", 1, MemberKind::put, VT_EMPTY, kTcText},
    {"FireClick", 2, MemberKind::method, VT_I4, kTcFire},
};
// Events: Click(y, x) with x by reference, and Changed().
inline constexpr ParamInfo kTcClick[] = {{"y", VT_BSTR}, {"x", VT_BYREF | VT_I4}};
// These dispids are separate from the member table's: 1 is Click here but Caption there. FireClick
// and FireChanged pass 1 and 2 as plain numbers, so the three places must agree.
inline constexpr MemberInfo kTestCtlEvents[] = {
    {"Click", 1, MemberKind::method, VT_EMPTY, kTcClick},
    {"Changed", 2, MemberKind::method},
};
inline constexpr ClassInfo kTestCtlEventsInfo{kTestCtlEventsIid, "TestCtlEvents", kTestCtlEvents};
inline constexpr ClassInfo kTestCtlInfo{kTestCtlIid, "TestCtl", kTestCtlMembers};
// Both classes share this list. The first entry is the default interface for calls into the
// control, the second the default source, the one whose events it fires at its sinks.
inline constexpr ImplementedInterface kTestCtlImpl[] = {
    {&kTestCtlInfo, IMPLTYPEFLAG_FDEFAULT},
    {&kTestCtlEventsInfo, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
};
// The class declares its Value as a truth-value type of its own; the
// second class (the same control otherwise) as a plain truth value.
inline constexpr CoClassInfo kTestCtlCoClass{kTestCtlClsid, "TestCtl", kTestCtlImpl, ValueDecl::bool_alias};
inline constexpr char kPlainCtlClsidText[] = "{5D0A1C77-3E21-4B5A-9C4E-7B2F11A0C004}";
inline constexpr Guid kPlainCtlClsid = guid(kPlainCtlClsidText);
inline constexpr CoClassInfo kPlainCtlCoClass{kPlainCtlClsid, "PlainCtl", kTestCtlImpl};

// What the tests change of every new control.
struct TestCtlOptions {
    bool no_window = false;       // activates without a window
    // Read in set_client_site when null comes in: the old site_ then stays, and its reference is
    // held until another site is set or the control is destroyed.
    bool keep_site = false;       // keeps a reference to its site when closed
    bool fail_activate = false;   // refuses in-place activation
};
// One set of options for the whole process. The control reads them at the moment of use, not when
// it is made, so a change also reaches controls that already exist and lasts until it is set back.
inline TestCtlOptions& test_ctl_options() {
    static TestCtlOptions o;
    return o;
}

// Holds the sinks for one interface id, keyed by cookie. It has no pointer back to the control, so
// a client that keeps a connection point does not keep the control alive through it.
class TestConnectionPoint final : public Object<ConnectionPoint> {
  public:
    explicit TestConnectionPoint(const Guid& iid) : iid_(iid) {}
    HRESULT get_connection_interface(Guid* out) override {
        *out = iid_;
        return S_OK;
    }
    HRESULT get_connection_point_container(ConnectionPointContainer** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    // Stores what the sink answers for iid_, not the pointer passed in; the casts in FireClick,
    // RequestEdit and Changed depend on that. Cookies count up from 1 and are not reused on
    // unadvise: after 1 and 2 are given out and 1 is dropped, the next is 3. A sink advised twice
    // has two entries and hears each event twice.
    HRESULT advise(Unknown* sink, uint32_t* cookie) override {
        Ref<Unknown> s;
        if (failed(sink->query_interface(iid_, s.put_void()))) return kCannotConnect;
        *cookie = next_++;
        sinks_[*cookie] = std::move(s);
        return S_OK;
    }
    // Erasing the entry also drops the reference held on the sink. A second call with the same
    // cookie erases nothing and gives kNoConnection.
    HRESULT unadvise(uint32_t cookie) override { return sinks_.erase(cookie) ? S_OK : kNoConnection; }
    // Returns a copy in cookie order, so a sink that advises or unadvises while being called does
    // not disturb the caller's loop. The pointers are borrowed: each is good only while its
    // connection stays in the map.
    std::vector<Unknown*> Sinks() const {
        std::vector<Unknown*> out;
        for (auto& [c, s] : sinks_) out.push_back(s.get());
        return out;
    }
    std::size_t Count() const { return sinks_.size(); }

  private:
    Guid iid_;
    uint32_t next_ = 1;
    std::map<uint32_t, Ref<Unknown>> sinks_;
};

// Aggregable: the container's extended control object makes it inside
// itself.
class TestCtl final
    : public AggregableObject<Dispatch, OleObject, OleInPlaceObject, OleInPlaceActiveObject, OleControl,
                              ConnectionPointContainer, ProvideClassInfo, PersistStreamInit>,
      public MemberHandler {
  public:
    static constexpr ClassInfo kClass = kTestCtlInfo;
    static_assert(class_info_valid(kClass));
    static inline int live = 0;
    // The newest control, for tests that had the container make it and so hold no pointer of their
    // own. It is not a reference. With A made and then B, it points to B; destroying A leaves it
    // so, while destroying B makes it null even if A still lives.
    static inline TestCtl* last = nullptr;

    explicit TestCtl(Unknown* outer = nullptr, const Guid& cls = kTestCtlClsid)
        : AggregableObject(outer),
          clsid(cls),
          events_(make<TestConnectionPoint>(kTestCtlEventsIid)),
          props_(make<TestConnectionPoint>(IID_IPropertyNotifySink)) {
        ++live;
        last = this;
    }
    ~TestCtl() override {
        --live;
        if (last == this) last = nullptr;
    }

    Unknown* unknown() { return controlling(); }

    // ---- Dispatch, from the member table ----------------------------------------
    HRESULT get_type_info_count(uint32_t* out) override {
        if (!out) return E_POINTER;
        *out = 1;
        return S_OK;
    }
    // Clears the out pointer before the index is checked, so a bad index leaves null behind. Only
    // index 0 exists, in line with the count of 1 above; the detached reference belongs to the
    // caller.
    HRESULT get_type_info(uint32_t index, uint32_t, TypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        *out = table_type_info(kClass).detach();
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t,
                             DispId* out) override {
        return table_get_ids_of_names(kClass, riid, names, count, out);
    }
    HRESULT invoke(DispId id, const Guid& riid, uint32_t, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo* excep, uint32_t* arg_err) override {
        return table_invoke(kClass, *this, id, riid, flags, params, result, excep, arg_err);
    }

    // ---- the automation members --------------------------------------------
    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo*) override {
        // Reached from invoke through table_invoke, which is given this object as the handler for
        // the entries of kTestCtlMembers.
        switch (m.dispid) {
        case 0:
            if (m.kind == MemberKind::get) {
                *result = variant_bool(value);
            } else {
                // A sink may veto the new value. The put then still answers S_OK, but value stays
                // as it was and no change is announced. Caption below does not ask first.
                if (!RequestEdit(0)) return S_OK;
                // Whatever is not zero counts as true, so the usual automation true of -1 is
                // stored as plain true.
                value = a[0].boolean != 0;
                Changed(0);
            }
            return S_OK;
        case 1:
            if (m.kind == MemberKind::get) {
                *result = variant_bstr(utf8_to_utf16(caption));
            } else {
                caption = utf16_to_utf8(bstr_view(a[0].bstr));
                Changed(1);
            }
            return S_OK;
        case 2: *result = variant_i4(FireClick("why", a[0].i4)); return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // Fires Click(y, x) with x by reference; answers x after the sinks.
    int32_t FireClick(const std::string& y, int32_t x) {
        Variant args[2];
        int32_t xs = x;
        // DispParams carries arguments in reverse, so x, the second parameter of Click, sits at
        // index 0 and y at index 1.
        args[0].vt = VT_BYREF | VT_I4;  // last parameter first
        args[0].pi4 = &xs;
        args[1] = variant_bstr(utf8_to_utf16(y));
        DispParams p{args, nullptr, 2, 0};
        // The sinks share the one cell xs. With x = 5, a first sink that writes 7 makes the second
        // see 7, and 7 is returned unless that one changes it too. With no sinks x comes back
        // unchanged. The cast holds because advise stored the pointer the sink gave for the event
        // interface, which is called here as a Dispatch.
        for (Unknown* s : events_->Sinks())
            static_cast<Dispatch*>(s)->invoke(1, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr);
        // Frees the string made for y. The other argument only points at the local xs and owns
        // nothing.
        variant_clear(&args[1]);
        return xs;
    }
    void FireChanged() {
        DispParams p{};
        for (Unknown* s : events_->Sinks())
            static_cast<Dispatch*>(s)->invoke(2, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr);
    }
    // Asks the sinks in cookie order and stops at the first answer other than S_OK, so S_FALSE is
    // a refusal too and later sinks are not asked. Without sinks the edit is allowed.
    bool RequestEdit(DispId id) {
        for (Unknown* s : props_->Sinks())
            if (static_cast<PropertyNotifySink*>(s)->on_request_edit(id) != S_OK) return false;
        return true;
    }
    void Changed(DispId id) {
        for (Unknown* s : props_->Sinks()) static_cast<PropertyNotifySink*>(s)->on_changed(id);
    }
    std::size_t EventSinks() const { return events_->Count(); }
    OleClientSite* Site() const { return site_.get(); }

    Guid clsid;
    bool value = false;
    std::string caption;
    uint32_t hwnd = 0;
    RectL pos{}, clip{};
    SizeL extent{};
    // Log of set_client_site, ui_deactivate and init_new in the order they came, so that a test
    // can check the sequence and not just that each took place.
    std::vector<std::string> calls;

    // ---- OleObject ---------------------------------------------------------------
    HRESULT set_client_site(OleClientSite* site) override {
        calls.push_back(site ? "set_client_site" : "set_client_site(null)");
        if (site || !test_ctl_options().keep_site) site_ = Ref<OleClientSite>(site);
        return S_OK;
    }
    // The caller gets a reference of its own. With no site set the answer is null and still S_OK.
    // Site() above lends the pointer without adding a reference.
    HRESULT get_client_site(OleClientSite** out) override {
        *out = site_.get();
        if (*out) (*out)->add_ref();
        return S_OK;
    }
    HRESULT set_host_names(const std::string&, const std::string&) override { return S_OK; }
    // Deactivates but does not let go of the site; that takes set_client_site(null). Closing has
    // to come first, since the deactivation is reported through site_.
    HRESULT close(uint32_t) override {
        in_place_deactivate();
        return S_OK;
    }
    HRESULT set_moniker(uint32_t, Unknown*) override { return E_NOTIMPL; }
    HRESULT get_moniker(uint32_t, uint32_t, Unknown**) override { return E_NOTIMPL; }
    HRESULT init_from_data(Unknown*, bool, uint32_t) override { return E_NOTIMPL; }
    HRESULT get_clipboard_data(uint32_t, Unknown**) override { return E_NOTIMPL; }
    // Activates in a fixed order: ask the site, tell it activation begins, take the position, make
    // the window, then have the site show the object. It works with the site passed in, while
    // in_place_deactivate reports to site_, so set_client_site should have been given the same
    // site before.
    HRESULT do_verb(int32_t verb, const ui::Msg*, OleClientSite* site, int32_t, uint32_t parent,
                    const RectL* r) override {
        if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW) return E_NOTIMPL;
        // Tested before the site is asked anything, so a refused activation leaves no trace there.
        if (test_ctl_options().fail_activate) return E_FAIL;
        auto ips = query<OleInPlaceSite>(site);
        if (!ips || ips->can_in_place_activate() != S_OK) return E_FAIL;
        ips->on_in_place_activate();
        // Without a rectangle the position from an earlier activation or set_object_rects stays in
        // use.
        if (r) pos = *r;
        // With no_window set hwnd stays 0 and get_window answers E_FAIL, though the verb itself
        // succeeds.
        if (!test_ctl_options().no_window) {
            auto lender = query<ControlSiteWindows>(site);
            layer_ = lender ? lender->window_layer() : nullptr;
            if (!layer_) return E_FAIL;
            ui::CreateParams cp;
            cp.parent = parent;
            cp.style = ui::WS_CHILD | ui::WS_VISIBLE;
            cp.rect = {pos.left, pos.top, pos.right, pos.bottom};
            hwnd = layer_->create_window(cp);
        }
        site->show_object();
        return S_OK;
    }
    HRESULT enum_verbs(Unknown**) override { return E_NOTIMPL; }
    HRESULT update() override { return S_OK; }
    HRESULT is_up_to_date() override { return S_OK; }
    HRESULT get_user_class_id(Guid* out) override {
        *out = clsid;
        return S_OK;
    }
    HRESULT get_user_type(uint32_t, std::string*) override { return E_NOTIMPL; }
    // The first argument is ignored, so one size is kept and get_extent answers it for whatever
    // value it is asked with.
    HRESULT set_extent(uint32_t, SizeL size) override {
        extent = size;
        return S_OK;
    }
    HRESULT get_extent(uint32_t, SizeL* out) override {
        *out = extent;
        return S_OK;
    }
    HRESULT advise(Unknown*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT unadvise(uint32_t) override { return E_NOTIMPL; }
    HRESULT enum_advise(Unknown**) override { return E_NOTIMPL; }
    HRESULT get_misc_status(uint32_t, uint32_t* status) override {
        *status = misc;
        return S_OK;
    }
    HRESULT set_color_scheme(const void*) override { return E_NOTIMPL; }
    // Nothing in the class sets this; a test writes the status bits it wants get_misc_status to
    // report.
    uint32_t misc = 0;

    // ---- OleInPlaceObject / OleInPlaceActiveObject ---------------------------------
    HRESULT get_window(uint32_t* out) override {
        *out = hwnd;
        return hwnd ? S_OK : E_FAIL;
    }
    HRESULT context_sensitive_help(bool) override { return E_NOTIMPL; }
    // The window is gone and hwnd is 0 before the site hears of it, so a site that calls
    // get_window from the notification gets E_FAIL. A second call destroys nothing more but does
    // notify the site again.
    HRESULT in_place_deactivate() override {
        if (hwnd && layer_) layer_->destroy_window(hwnd);
        hwnd = 0;
        if (auto ips = query<OleInPlaceSite>(site_.get())) ips->on_in_place_deactivate();
        return S_OK;
    }
    HRESULT ui_deactivate() override {
        calls.push_back("ui_deactivate");
        return S_OK;
    }
    // Both rectangles are recorded, but only the position moves the window. Before activation
    // there is no window and the values are just kept.
    HRESULT set_object_rects(const RectL& p, const RectL& c) override {
        pos = p;
        clip = c;
        if (hwnd && layer_) layer_->move_window(hwnd, {p.left, p.top, p.right, p.bottom});
        return S_OK;
    }
    HRESULT reactivate_and_undo() override { return E_NOTIMPL; }
    // Takes only 'K' with message 0x100; S_FALSE tells the caller the key was not used and is
    // still its own to handle.
    HRESULT translate_accelerator(const ui::Msg& msg) override {
        return msg.message == 0x100 && msg.wparam == 'K' ? S_OK : S_FALSE;
    }
    HRESULT on_frame_window_activate(bool) override { return S_OK; }
    HRESULT on_doc_window_activate(bool) override { return S_OK; }
    HRESULT resize_border(const RectL&, OleInPlaceUIWindow*, bool) override { return S_OK; }
    HRESULT enable_modeless(bool) override { return S_OK; }

    // ---- OleControl ---------------------------------------------------------------
    HRESULT get_control_info(ControlInfo* out) override {
        out->accelerators = {{'T', false, false, true}};
        out->flags = CTRLINFO_EATS_RETURN;
        return S_OK;
    }
    HRESULT on_mnemonic(const ui::Msg&) override { return S_OK; }
    HRESULT on_ambient_property_change(DispId) override { return S_OK; }
    HRESULT freeze_events(bool) override { return S_OK; }

    // ---- ConnectionPointContainer / ProvideClassInfo --------------------------------
    HRESULT enum_connection_points(std::vector<Guid>* out) override {
        *out = {kTestCtlEventsIid, IID_IPropertyNotifySink};
        return S_OK;
    }
    // Copying the Ref before detaching adds the reference the caller receives, while the control
    // keeps its own. An unknown interface gives null and kNoConnection.
    HRESULT find_connection_point(const Guid& iid, ConnectionPoint** out) override {
        *out = nullptr;
        if (iid == kTestCtlEventsIid) *out = Ref<TestConnectionPoint>(events_).detach();
        if (iid == IID_IPropertyNotifySink) *out = Ref<TestConnectionPoint>(props_).detach();
        return *out ? S_OK : kNoConnection;
    }
    // Points at a constant that lives as long as the process, so the caller has nothing to free.
    // Every class id other than the plain one gets the TestCtl description.
    HRESULT get_class_info(const CoClassInfo** out) override {
        *out = clsid == kPlainCtlClsid ? &kPlainCtlCoClass : &kTestCtlCoClass;
        return S_OK;
    }

    // ---- PersistStreamInit ------------------------------------------------------------
    HRESULT get_class_id(Guid* out) override {
        *out = clsid;
        return S_OK;
    }
    // Stays S_FALSE even after Value or Caption has changed, in keeping with load and save, which
    // are not implemented.
    HRESULT is_dirty() override { return S_FALSE; }
    HRESULT load(Stream*) override { return E_NOTIMPL; }
    HRESULT save(Stream*, bool) override { return E_NOTIMPL; }
    HRESULT get_size_max(uint64_t*) override { return E_NOTIMPL; }
    HRESULT init_new() override {
        calls.push_back("init_new");
        return S_OK;
    }

  private:
    Ref<TestConnectionPoint> events_;
    Ref<TestConnectionPoint> props_;
    Ref<OleClientSite> site_;
    // Borrowed from the site at activation and not owned. It must outlive the window, since moving
    // and destroying the window go through it.
    ui::WindowLayer* layer_ = nullptr;
};

// One factory serves one class id and hands it to each control, which is how the same TestCtl type
// can answer as either class.
class TestCtlFactory final : public Object<ClassFactory> {
  public:
    explicit TestCtlFactory(const Guid& cls) : clsid_(cls) {}
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        return make_aggregable<TestCtl>(outer, iid, out, clsid_);
    }
    HRESULT lock_server(bool) override { return S_OK; }

  private:
    Guid clsid_;
};

// Serves both classes from this process while it lives.
class TestCtlRegistration {
  public:
    TestCtlRegistration() {
        // The Ref from make is a temporary that ends with this statement, so from then on the
        // registration's own reference is what keeps the factory alive, until the destructor
        // revokes the cookie.
        register_class_object(kTestCtlClsid, make<TestCtlFactory>(kTestCtlClsid).get(), CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &cookie_);
        register_class_object(kPlainCtlClsid, make<TestCtlFactory>(kPlainCtlClsid).get(), CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &cookie2_);
    }
    ~TestCtlRegistration() {
        revoke_class_object(cookie_);
        revoke_class_object(cookie2_);
    }

  private:
    uint32_t cookie_ = 0, cookie2_ = 0;
};

}  // namespace zvk::mw::test

// "M.Extended" in a headless test container: the hosted control created
// aggregated (and the creation's failures), the extender's own members
// with their DISPIDs and errors, everything else passed to the control,
// "CopyToStorage" writing both kinds of its stream layout byte for byte,
// and the embedding calls: a control invisible at run time, the first
// extent held back until the first show, the "Extended" window of a
// windowless control in design and user mode.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "com_test_util.h"
#include "controls/testctl/test_control.h"
#include "ctl_fake_site.h"
#include "mwapi/gadgets/extended_control.h"
#include "mwapi/model/element.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/storage.h"
#include "platform/com/view_object.h"
#include "platform/settings.h"
#include "platform/ui/image.h"

using namespace zvk::com;
using namespace ctltest;
namespace tc = zvk::ctl::testctl;
namespace mw = zvk::mw;
namespace fs = std::filesystem;

namespace {

// What the CUSTOM gadget's side was asked.
struct HostLog {
    // Handed to the extender by the first callback below. A test sets it before the object is
    // created, since the extender keeps the value it gets then.
    uint32_t creating = 0;
    // One entry for each hide or refresh request, in order, with the handle in decimal: 0x00010005
    // appears as "hide 65541".
    std::vector<std::string> calls;
    int32_t last_ole_error = 0;
    ui::Image toolbox = ui::Image::filled(4, 4, 0xFF00FF00);
};
// The callbacks in kHost capture nothing, so they reach the running test's log through this
// pointer. It must be set for as long as kHost is installed, because each callback dereferences it
// unchecked.
HostLog* g_log = nullptr;

// The initializers are positional, so their order has to follow the fields of ExtendedHost. Each
// callback looks at g_log when it is called, which lets one constant table serve every test.
const mw::ExtendedHost kHost = {
    [] { return g_log->creating; },
    [](uint32_t e) { g_log->calls.push_back("hide " + std::to_string(e)); },
    [](uint32_t e) { g_log->calls.push_back("refresh " + std::to_string(e)); },
    [](uint32_t) -> const ui::Image* { return &g_log->toolbox; },
    [](int32_t code) { g_log->last_ole_error = code; },
};

// Controls of the test's own, registered in this process: one with no
// persistence at all, one that saves into a storage only.
constexpr Guid kBareClsid = guid("{3D4C1E0A-6F2B-4A19-9C7E-1B2A3C4D5E6F}");
// Differs from the id above in its last byte only (70 instead of 6F), so a mix-up of the two is
// easy to overlook.
constexpr Guid kStorageClsid = guid("{3D4C1E0A-6F2B-4A19-9C7E-1B2A3C4D5E70}");
// Goes up in Bare's constructor and down in its destructor, so it shows whether destroying the
// extended object also released the control inside it.
int g_bare_alive = 0;

// Implements OleObject and nothing else of interest: no automation, no stream or storage
// persistence. Tests use it for the paths where the extender finds an interface absent. The outer
// object is passed to the base so that the extender can aggregate it.
class Bare final : public AggregableObject<OleObject> {
  public:
    explicit Bare(Unknown* outer) : AggregableObject(outer) { ++g_bare_alive; }
    ~Bare() override { --g_bare_alive; }
    HRESULT set_client_site(OleClientSite*) override { return S_OK; }
    // The site given to set_client_site is not kept, so there is nothing to hand back; the out
    // pointer is still set to null because the call reports success.
    HRESULT get_client_site(OleClientSite** o) override { *o = nullptr; return S_OK; }
    HRESULT set_host_names(const std::string&, const std::string&) override { return S_OK; }
    HRESULT close(uint32_t) override { return S_OK; }
    HRESULT set_moniker(uint32_t, Unknown*) override { return E_NOTIMPL; }
    HRESULT get_moniker(uint32_t, uint32_t, Unknown**) override { return E_NOTIMPL; }
    HRESULT init_from_data(Unknown*, bool, uint32_t) override { return E_NOTIMPL; }
    HRESULT get_clipboard_data(uint32_t, Unknown**) override { return E_NOTIMPL; }
    HRESULT do_verb(int32_t, const ui::Msg*, OleClientSite*, int32_t, uint32_t, const RectL*) override {
        return S_OK;
    }
    HRESULT enum_verbs(Unknown**) override { return E_NOTIMPL; }
    HRESULT update() override { return S_OK; }
    HRESULT is_up_to_date() override { return S_OK; }
    HRESULT get_user_class_id(Guid* o) override { *o = kBareClsid; return S_OK; }
    HRESULT get_user_type(uint32_t, std::string*) override { return E_NOTIMPL; }
    HRESULT set_extent(uint32_t, SizeL) override { return S_OK; }
    HRESULT get_extent(uint32_t, SizeL* o) override { *o = {}; return S_OK; }
    HRESULT advise(Unknown*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT unadvise(uint32_t) override { return E_NOTIMPL; }
    HRESULT enum_advise(Unknown**) override { return E_NOTIMPL; }
    // No status bits at all, so the extender sees neither an invisible nor any other special kind
    // of control here.
    HRESULT get_misc_status(uint32_t, uint32_t* s) override { *s = 0; return S_OK; }
    HRESULT set_color_scheme(const void*) override { return E_NOTIMPL; }
};

// Offers storage persistence without any stream persistence, which forces CopyToStorage onto its
// second layout, the one with an embedded compound file.
class StorageOnly final : public AggregableObject<PersistStorage> {
  public:
    explicit StorageOnly(Unknown* outer) : AggregableObject(outer) {}
    HRESULT get_class_id(Guid* o) override { *o = kStorageClsid; return S_OK; }
    HRESULT is_dirty() override { return S_OK; }
    HRESULT init_new(Storage*) override { return S_OK; }
    HRESULT load(Storage*) override { return E_NOTIMPL; }
    // Leaves one stream, "Contents", in whatever storage it is given. The test reopens the copied
    // compound file and looks for exactly this stream.
    HRESULT save(Storage* stg, bool) override {
        Ref<Stream> s;
        HRESULT h = stg->create_stream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s.put());
        if (failed(h)) return h;
        uint32_t n = 0;
        // Five bytes, without the terminating zero of the literal; the test compares against
        // exactly these five.
        return s->write("state", 5, &n);
    }
    HRESULT save_completed(Storage*) override { return S_OK; }
    HRESULT hands_off_storage() override { return S_OK; }
};

// Passes the outer object on to make_aggregable, which the extender depends on: it creates the
// hosted control as part of itself. A factory that dropped the outer would give the control an
// identity of its own.
template <class T>
class LocalFactory final : public Object<ClassFactory> {
  public:
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        return make_aggregable<T>(outer, iid, out);
    }
    HRESULT lock_server(bool) override { return S_OK; }
};

// Sets up a private settings folder, the control library, the host callbacks and the class
// registrations for each test, and undoes them afterwards. Much of this is process-wide state, so
// anything added to SetUp needs its counterpart in TearDown.
class MwExtended : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log = &log;
        // The process id keeps test processes running at the same time apart. The folder is
        // removed before it is made, in case an earlier process with the same id left one behind.
        base = fs::temp_directory_path() / ("zvk_ctlhost_" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "settings");
        zvk::settings_set_root((base / "settings").string());
        // The control library keeps a settings layer of its own, which
        // finds the folder by the environment.
        ::setenv("ZVK_SETTINGS", (base / "settings").c_str(), 1);
        // A fatal failure here skips the test body, but TearDown still runs, so TearDown has to
        // cope with a setup that stopped halfway, with cookies still 0 and no site.
        ASSERT_EQ(register_server_library(TESTCTL_MODULE, false), S_OK);
        mw::ExtendedSetHost(kHost);
        ASSERT_EQ(mw::RegisterExtendedFactory(), 1);
        // This second registration is why TearDown revokes twice.
        ASSERT_EQ(mw::RegisterExtendedFactory(), 1);  // counted, not registered twice
        ASSERT_EQ(register_class_object(kBareClsid, make<LocalFactory<Bare>>()->unknown(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &bare_cookie),
                  S_OK);
        ASSERT_EQ(register_class_object(kStorageClsid, make<LocalFactory<StorageOnly>>()->unknown(),
                                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &storage_cookie),
                  S_OK);
        // The site draws on the layer and frame of desk, so desk has to outlive it.
        site = make<FakeSite>(&desk.layer, desk.frame);
    }
    void TearDown() override {
        // The site goes first, while the classes, the host callbacks and the desk are all still
        // there for whatever its release sets off.
        site.reset();
        revoke_class_object(bare_cookie);
        revoke_class_object(storage_cookie);
        // One revoke for each of the two registrations in SetUp; with a single one the count would
        // stay at 1 and carry over into the next test.
        mw::RevokeExtendedFactory();
        mw::RevokeExtendedFactory();
        // The callbacks are taken out before g_log becomes null; the other way round, a late
        // callback would dereference a null pointer.
        mw::ExtendedSetHost({});
        g_log = nullptr;
        ::unsetenv("ZVK_SETTINGS");
        zvk::settings_set_root("");
        fs::remove_all(base);
    }
    // An "M.Extended" object hosting the class; null when creation failed
    // (*why then says why).
    Ref<Dispatch> extended(const std::string& clsid_text, HRESULT* why = nullptr) {
        // Object creation has no parameter for the hosted class, so it is set beforehand as shared
        // state. The setting stays until the next call replaces it, which is why the two steps are
        // kept together here.
        mw::ExtendedSetHostedClass(clsid_text);
        Ref<Dispatch> d;
        HRESULT h = create_instance(mw::kExtendedClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void());
        if (why) *why = h;
        return d;
    }
    // The usual way in for a registered class. It drops the failure code, so a caller that needs
    // the reason uses the overload above.
    Ref<Dispatch> extended(const Guid& clsid) { return extended(guid_format(clsid)); }
    // Creates the object and gives it the fixture's site. The user mode is put on the site first,
    // so that it can already be read while the client site is being set.
    Ref<Dispatch> sited(const Guid& clsid, bool user_mode) {
        site->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(user_mode));
        Ref<Dispatch> d = extended(clsid);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one; hence the null check on the next line.
        EXPECT_TRUE(d);
        if (d) EXPECT_EQ(query<OleObject>(d.get())->set_client_site(site.get()), S_OK);
        return d;
    }
    // Invokes by DISPID, bypassing the name lookup. Arguments are written in reading order, and
    // the helper takes them over: every one is cleared after the call, so a caller must not clear
    // or reuse a string or array it passed. An ExcepInfo stays the caller's to clear.
    static HRESULT call_id(Dispatch* d, DispId id, uint16_t flags, std::vector<Variant> args, Variant* result = nullptr,
                           ExcepInfo* ex = nullptr, uint32_t* arg_err = nullptr) {
        // Automation expects the last argument first: for {a, b} the array holds b at index 0 and
        // a at index 1. An argument error index counts in this reversed order too.
        std::vector<Variant> rev(args.rbegin(), args.rend());
        DispParams p{rev.data(), nullptr, uint32_t(rev.size()), 0};
        HRESULT h = d->invoke(id, IID_NULL, 0, flags, &p, result, ex, arg_err);
        for (Variant& v : rev) variant_clear(&v);
        return h;
    }
    // The container's storage, lent as ambient property 1.
    Ref<Storage> lend_storage() {
        // An in-memory compound file stands in for the container's. The ambient property stays set
        // on the site, so controls sited later in the same test find the same storage.
        Ref<Storage> stg;
        EXPECT_EQ(storage_create_on(lock_bytes_on_memory().get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                    stg.put()),
                  S_OK);
        Variant v;
        v.vt = VT_UNKNOWN;
        v.unk = stg.get();
        // Assigning the raw pointer does not count it, so the variant's reference is added by
        // hand; the returned Ref keeps its own.
        stg->add_ref();
        site->set_ambient(mw::kAmbientStorage, v);
        return stg;
    }
    // Gives the content of a stream, or an empty vector when it cannot be opened, so an absent
    // stream and an empty one look alike to the caller.
    static std::vector<uint8_t> stream_bytes(Storage* stg, const char16_t* name) {
        Ref<Stream> s;
        if (failed(stg->open_stream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, s.put()))) return {};
        // One read of up to 4096 bytes, then the vector is cut to the number received. Streams
        // compared through this helper have to fit in that.
        std::vector<uint8_t> all(4096);
        uint32_t got = 0;
        s->read(all.data(), uint32_t(all.size()), &got);
        all.resize(got);
        return all;
    }
    // Builds the expected 20-byte start of a copied stream: 16 bytes of class id, then the kind as
    // a four-byte little-endian number. The first three GUID fields are little-endian and the last
    // eight bytes stay in order, so {3D4C1E0A-6F2B-4A19-...} begins 0A 1E 4C 3D 2B 6F 19 4A.
    static std::vector<uint8_t> header(const Guid& g, uint8_t kind) {
        std::vector<uint8_t> h = {uint8_t(g.data1), uint8_t(g.data1 >> 8), uint8_t(g.data1 >> 16),
                                  uint8_t(g.data1 >> 24), uint8_t(g.data2), uint8_t(g.data2 >> 8),
                                  uint8_t(g.data3), uint8_t(g.data3 >> 8)};
        h.insert(h.end(), g.data4, g.data4 + 8);
        h.insert(h.end(), {kind, 0, 0, 0});
        return h;
    }

    HostLog log;
    fs::path base;
    // Declared before site, so that it is destroyed after it.
    Desk desk;
    Ref<FakeSite> site;
    uint32_t bare_cookie = 0, storage_cookie = 0;
};

// Reaches the control by several routes, names, type information, connection points and
// persistence, and checks that each one ends at the same object.
TEST_F(MwExtended, TheHostedControlIsAggregatedAndAnswersThroughTheExtendedObject) {
    Ref<Dispatch> d = extended(tc::kControlClsid);
    ASSERT_TRUE(d);
    Guid byname{};
    ASSERT_EQ(clsid_from_progid(u"M.Extended", &byname), S_OK);
    EXPECT_EQ(byname, mw::kExtendedClsid);
    // Members the extender does not own go to the control unchanged.
    ASSERT_EQ(comtest::call(d.get(), u"Caption", DISPATCH_PROPERTYPUT, {variant_bstr(u"&Hosted")}), S_OK);
    ScopedVariant r;
    // The lower-case spelling finds the property that was just put as "Caption": the control
    // matches names without regard to case, unlike the extender with its own names.
    ASSERT_EQ(comtest::call(d.get(), u"caption", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(comtest::text(r), u"&Hosted");
    uint32_t count = 0;
    EXPECT_EQ(d->get_type_info_count(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // The control's other interfaces come through, and they answer the
    // extended object's identity.
    Ref<ConnectionPointContainer> cpc = query<ConnectionPointContainer>(d.get());
    ASSERT_TRUE(cpc);
    Ref<Unknown> me, via;
    d->query_interface(IID_IUnknown, me.put_void());
    cpc->query_interface(IID_IUnknown, via.put_void());
    // COM identity is decided by comparing IUnknown pointers. Were the control not aggregated, its
    // connection point container would answer with an IUnknown of its own and this would fail.
    EXPECT_EQ(me.get(), via.get());
    Ref<PersistStreamInit> ps = query<PersistStreamInit>(d.get());
    Guid g;
    ASSERT_TRUE(ps);
    ASSERT_EQ(ps->get_class_id(&g), S_OK);
    // The class id is the hosted control's, not that of "M.Extended", since persistence is passed
    // straight through.
    EXPECT_EQ(g, tc::kControlClsid);
    // Events come from the control straight to the container's sink.
    Ref<EventSink> sink = make<EventSink>(tc::kEventsIid);
    Ref<ConnectionPoint> cp;
    ASSERT_EQ(cpc->find_connection_point(tc::kEventsIid, cp.put()), S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(cp->advise(sink->unknown(), &cookie), S_OK);
    ASSERT_EQ(comtest::call(d.get(), u"DoClick", DISPATCH_METHOD, {}), S_OK);
    EXPECT_EQ(sink->events, (std::vector<std::string>{"-600"}));
    cp->unadvise(cookie);
}

TEST_F(MwExtended, AControlThatCannotBeCreatedFailsTheCreationAndLeavesItsCode) {
    struct Case {
        std::string text;
        HRESULT why;
        int32_t last_ole_error;  // 0: none recorded
    };
    // A well-formed id that nobody registered gets as far as the creation, so its error is also
    // reported to the host. A ProgID in place of a class id is refused as a malformed class
    // string, and nothing is reported.
    const Case cases[] = {
        {"{11111111-2222-3333-4444-555555555555}", REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG},
        {"ZvkTest.Control", CO_E_CLASSSTRING, 0},
        {"", CO_E_CLASSSTRING, 0},
    };
    for (const Case& c : cases) {
        // Reset on every turn; otherwise the code left by the first case would still be there when
        // a later case expects 0.
        log.last_ole_error = 0;
        HRESULT why = S_OK;
        EXPECT_FALSE(extended(c.text, &why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
        EXPECT_EQ(log.last_ole_error, c.last_ole_error) << c.text;
    }
    // Destroying the extended object destroys the control it hosts.
    {
        Ref<Dispatch> d = extended(kBareClsid);
        ASSERT_TRUE(d);
        EXPECT_EQ(g_bare_alive, 1);
        // A control without automation: no type information, no names.
        uint32_t count = 9;
        EXPECT_EQ(d->get_type_info_count(&count), S_OK);
        // The count started at 9, so a 0 here was really written by the call.
        EXPECT_EQ(count, 0u);
        // A deliberately invalid pointer: the null check below then proves that the out parameter
        // is cleared even when the call fails.
        TypeInfo* ti = reinterpret_cast<TypeInfo*>(1);
        EXPECT_TRUE(failed(d->get_type_info(0, 0, &ti)));
        EXPECT_EQ(ti, nullptr);
        EXPECT_EQ(comtest::call(d.get(), u"Caption", DISPATCH_PROPERTYGET, {}), DISP_E_UNKNOWNNAME);
        // The same absence by the other route: a name fails in the lookup with DISP_E_UNKNOWNNAME,
        // while a DISPID passed directly fails in invoke.
        EXPECT_EQ(call_id(d.get(), DISPID_CAPTION, DISPATCH_PROPERTYGET, {}), DISP_E_MEMBERNOTFOUND);
    }
    // Must stay outside the block above, whose end releases the last reference to the extended
    // object.
    EXPECT_EQ(g_bare_alive, 0);
    // An outer object is refused.
    Ref<FakeSite> outer = make<FakeSite>(nullptr, 0);
    void* p = nullptr;
    mw::ExtendedSetHostedClass(guid_format(tc::kControlClsid));
    // Aggregation requires asking for IUnknown, and the hosted class is valid, so the outer object
    // is the only thing left to refuse. The helper extended() cannot be used because it never
    // passes an outer.
    EXPECT_EQ(create_instance(mw::kExtendedClsid, outer->unknown(), CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              CLASS_E_NOAGGREGATION);
}

// Name lookup splits in two: an exact match on the first name belongs to the extender, and
// anything else is passed to the control with its own matching rules.
TEST_F(MwExtended, TheExtendersOwnNamesAreExactAndTheRestAreTheControls) {
    Ref<Dispatch> d = extended(tc::kControlClsid);
    ASSERT_TRUE(d);
    struct Case {
        std::vector<const char16_t*> names;
        HRESULT expect;
        std::vector<DispId> ids;
    };
    // In the second case only "Name" is a member. The further names would be parameter names; they
    // come back as DISPID_UNKNOWN, yet the call as a whole succeeds.
    const Case cases[] = {
        {{u"CopyToStorage"}, S_OK, {mw::kDispCopyToStorage}},
        {{u"Name", u"x", u"y"}, S_OK, {mw::kDispName, DISPID_UNKNOWN, DISPID_UNKNOWN}},
        {{u"ShowProperties"}, S_OK, {mw::kDispShowProperties}},
        // Written otherwise, the name is the control's to answer.
        {{u"name"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{u"copytostorage"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{u"CAPTION"}, S_OK, {DISPID_CAPTION}},
    };
    for (const Case& c : cases) {
        // Filled with 99, which is neither an expected id nor DISPID_UNKNOWN, so a slot the call
        // leaves untouched makes the comparison fail.
        std::vector<DispId> got(c.names.size(), 99);
        EXPECT_EQ(d->get_ids_of_names(IID_NULL, c.names.data(), uint32_t(c.names.size()), 0, got.data()), c.expect);
        EXPECT_EQ(got, c.ids);
    }
    DispId id;
    const char16_t* one[] = {u"Name"};
    // The interface id is a reserved parameter in both lookup and invoke and has to be IID_NULL; a
    // count of no names is refused with the same code.
    EXPECT_EQ(d->get_ids_of_names(IID_IDispatch, one, 1, 0, &id), E_INVALIDARG);
    EXPECT_EQ(d->get_ids_of_names(IID_NULL, one, 0, 0, &id), E_INVALIDARG);
    DispParams none;
    EXPECT_EQ(d->invoke(mw::kDispName, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    // Inside the extender's range: unknown ids, puts and argument counts.
    EXPECT_EQ(call_id(d.get(), DispId(0x80010001), DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
    // Name can only be read. The put is turned down as an absent member, before the number of
    // arguments matters.
    EXPECT_EQ(call_id(d.get(), mw::kDispName, DISPATCH_PROPERTYPUT, {variant_bstr(u"x")}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(call_id(d.get(), mw::kDispName, DISPATCH_PROPERTYGET, {variant_i4(1)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(call_id(d.get(), mw::kDispShowProperties, DISPATCH_METHOD, {variant_i4(1)}), DISP_E_BADPARAMCOUNT);
    // The control has no property pages: ShowProperties answers S_OK all the same.
    EXPECT_EQ(call_id(d.get(), mw::kDispShowProperties, DISPATCH_METHOD, {}), S_OK);
}

// Shows that the gadget is looked up again on each read, and that its deletion leaves a readable,
// empty name instead of an error.
TEST_F(MwExtended, NameIsTheWindowAndGadgetWhileTheGadgetLives) {
    // A window's timer element stands in for the gadget: the name is made
    // of the element's and its parent window's names alike.
    mw::MwStart();
    const std::string wname = "MAIN", gname = "GRID1";
    mw::MElementRef window, gadget;
    ASSERT_EQ(mw::CreateEntity(&window, mw::etype::APPLICATION, mw::MModel::Get().DisplayRef(), &wname), 0);
    ASSERT_EQ(mw::CreateEntity(&gadget, mw::etype::TIMER, window, &gname), 0);
    ASSERT_TRUE(gadget.IsValid());
    // The extender asks for this handle while it is being created. It goes back to 0 right
    // afterwards, and the name still resolves, so the object must have kept the handle itself.
    log.creating = gadget.ToEngine();
    Ref<Dispatch> d = extended(tc::kControlClsid);
    log.creating = 0;
    ASSERT_TRUE(d);
    ScopedVariant r;
    r.vt = VT_I4;  // cleared before the answer
    ASSERT_EQ(call_id(d.get(), mw::kDispName, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BSTR);
    // Three parts joined by commas: the window's name, a fixed G, and the element's own name.
    EXPECT_EQ(comtest::text(r), u"MAIN,G,GRID1");
    mw::MElementRef doomed = gadget;
    mw::MElementRef::Delete(doomed, true);
    ScopedVariant after;
    ASSERT_EQ(call_id(d.get(), mw::kDispName, DISPATCH_PROPERTYGET, {}, &after), S_OK);
    // Still a string variant and still S_OK, so a caller can read the name without first checking
    // whether the gadget exists.
    EXPECT_EQ(after.vt, VT_BSTR);
    EXPECT_EQ(comtest::text(after), u"");
    // The object is released while the model that holds its gadget's elements is still running.
    d.reset();
    mw::MModel::Stop();
}

// Goes through the refusals first and then both layouts, all in one storage. The steps depend on
// order: the missing storage has to be tested before lend_storage() sets the ambient property for
// the rest of the test.
TEST_F(MwExtended, CopyToStorageWritesTheClassTheKindAndTheControlsState) {
    // In user mode (said, or not said at all) the member is not there.
    Ref<Dispatch> d = extended(tc::kControlClsid);
    EXPECT_EQ(call_id(d.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {variant_bstr(u"S")}),
              DISP_E_MEMBERNOTFOUND);
    d = sited(tc::kControlClsid, true);
    EXPECT_EQ(call_id(d.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {variant_bstr(u"S")}),
              DISP_E_MEMBERNOTFOUND);
    // This design-mode object serves all the calls up to the end of the kind 0 part.
    d = sited(tc::kControlClsid, false);
    // No storage lent: the exception of the extended control.
    ExcepInfo ex;
    EXPECT_EQ(call_id(d.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {variant_bstr(u"S")}, nullptr, &ex),
              DISP_E_EXCEPTION);
    EXPECT_EQ(ex.scode, mw::kExtNoStorage);
    // Of code and scode only one carries the error; here it is scode, so code has to stay 0.
    EXPECT_EQ(ex.code, 0);
    EXPECT_EQ(utf16_to_utf8(bstr_view(ex.source)), "Extended Control");
    EXPECT_EQ(utf16_to_utf8(bstr_view(ex.description)), "Error trying to access storage");
    // Frees the strings of the exception, so that the same structure can be filled again by the
    // next failing call.
    excepinfo_clear(&ex);
    Ref<Storage> stg = lend_storage();
    // A name the storage refuses.
    EXPECT_EQ(call_id(d.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {variant_bstr(u"a/b")}, nullptr, &ex),
              DISP_E_EXCEPTION);
    // The slash is not allowed in the name of a compound file element, so here the storage is
    // found but creating the stream fails.
    EXPECT_EQ(ex.scode, mw::kExtNoStream);
    EXPECT_EQ(utf16_to_utf8(bstr_view(ex.description)), "Error trying to create stream");
    excepinfo_clear(&ex);
    // Argument counts and types.
    EXPECT_EQ(call_id(d.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {variant_bstr(u"a"), variant_bstr(u"b")}),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(call_id(d.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT);
    Variant arr;
    arr.vt = VT_ARRAY | VT_I4;
    // An array has no conversion to a stream name. The call helper frees it along with the other
    // arguments.
    arr.array = safearray_create_vector(VT_I4, 0, 2);
    uint32_t arg_err = 7;
    EXPECT_EQ(call_id(d.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {arr}, nullptr, nullptr, &arg_err),
              DISP_E_BADVARTYPE);
    // Started at 7, so the 0 was written by the call: it is the position of the only argument.
    EXPECT_EQ(arg_err, 0u);

    // Kind 0: a number as the name becomes text; the control's state follows.
    comtest::call(d.get(), u"Caption", DISPATCH_PROPERTYPUT, {variant_bstr(u"Ab")});
    ASSERT_EQ(call_id(d.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {variant_i4(12)}), S_OK);
    std::vector<uint8_t> golden = header(tc::kControlClsid, 0);
    // These 18 bytes come after the 20 of the header, 38 in all. The caption's two characters lie
    // at offset 12 of the state, which is offset 32 of the stream.
    const uint8_t state[] = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'A', 'b', 0, 0, 0, 0};
    golden.insert(golden.end(), std::begin(state), std::end(state));
    EXPECT_EQ(stream_bytes(stg.get(), u"12"), golden);
    EXPECT_EQ(golden[0], 0x18);  // {32329218-...}: data1 little-endian

    // Kind 1: the control saves into a storage; its compound file follows.
    Ref<Dispatch> s = sited(kStorageClsid, false);
    ASSERT_EQ(call_id(s.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {variant_bstr(u"T")}), S_OK);
    std::vector<uint8_t> all = stream_bytes(stg.get(), u"T");
    const std::vector<uint8_t> h1 = header(kStorageClsid, 1);
    // Fatal on purpose: the comparison and the subspan below need at least the 20 header bytes to
    // be there.
    ASSERT_GT(all.size(), h1.size());
    EXPECT_TRUE(std::equal(h1.begin(), h1.end(), all.begin()));
    Ref<Storage> inner;
    // What follows the header has to be a complete compound file, so it is opened as a storage of
    // its own over just those bytes.
    ASSERT_EQ(storage_open_on(lock_bytes_on_memory(std::span<const uint8_t>(all).subspan(h1.size())).get(),
                              STGM_READ | STGM_SHARE_EXCLUSIVE, inner.put()),
              S_OK);
    EXPECT_EQ(stream_bytes(inner.get(), u"Contents"), (std::vector<uint8_t>{'s', 't', 'a', 't', 'e'}));

    // Neither persistence: E_FAIL and nothing written.
    Ref<Dispatch> b = sited(kBareClsid, false);
    // A plain failure code, not DISP_E_EXCEPTION as for the storage and stream errors above.
    EXPECT_EQ(call_id(b.get(), mw::kDispCopyToStorage, DISPATCH_METHOD, {variant_bstr(u"U")}), E_FAIL);
    EXPECT_TRUE(stream_bytes(stg.get(), u"U").empty());
}

TEST_F(MwExtended, AControlInvisibleAtRunTimeIsHiddenInUserModeOnly) {
    // Read during creation and sent back with each host request: 0x00010005 is 65536 + 5 = 65541,
    // the number in the expected log entry.
    log.creating = 0x00010005;
    Ref<Dispatch> d = sited(tc::kInvisibleClsid, true);
    Ref<OleObject> o = query<OleObject>(d.get());
    // Success is reported although nothing is shown; the window and the host log tell what really
    // happened.
    ASSERT_EQ(o->do_verb(OLEIVERB_SHOW, nullptr, site.get(), 0, desk.frame, &site->position), S_OK);
    // The gadget is gone from view, and the control never saw the verb.
    uint32_t w = 1;
    // The variable starts at 1, so the 0 checked next has to come from this call.
    query<OleInPlaceObject>(d.get())->get_window(&w);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"hide 65541"}));
    // In design mode it shows like any control.
    log.calls.clear();
    Ref<Dispatch> e = sited(tc::kInvisibleClsid, false);
    Ref<OleObject> oe = query<OleObject>(e.get());
    ASSERT_EQ(oe->do_verb(OLEIVERB_SHOW, nullptr, site.get(), 0, desk.frame, &site->position), S_OK);
    query<OleInPlaceObject>(e.get())->get_window(&w);
    EXPECT_NE(w, 0u);
    // A refresh request is allowed but not required. What matters is that the first entry, if
    // there is one, is not a hide.
    EXPECT_TRUE(log.calls.empty() || log.calls[0].rfind("refresh", 0) == 0);
    query<OleInPlaceObject>(e.get())->in_place_deactivate();
    oe->set_client_site(nullptr);
    o->set_client_site(nullptr);
}

// Sizes are in hundredths of a millimetre. At 96 pixels to the inch, -26 is -26 * 96 / 2540 =
// -0.98, which rounds to the -1 pixel that means no size.
TEST_F(MwExtended, TheFirstExtentWaitsForTheFirstShow) {
    Ref<Dispatch> d = sited(tc::kControlClsid, true);
    Ref<OleObject> o = query<OleObject>(d.get());
    SizeL natural;
    // The control's size before anyone sets one, kept to recognise later that an extent has not
    // reached it yet.
    ASSERT_EQ(o->get_extent(DVASPECT_CONTENT, &natural), S_OK);
    // (-1, -1) pixels means "no size" and is dropped.
    EXPECT_EQ(o->set_extent(DVASPECT_CONTENT, SizeL{-26, -26}), S_OK);
    // Accepted with S_OK but only remembered: the read that follows still gives the natural width.
    EXPECT_EQ(o->set_extent(DVASPECT_CONTENT, SizeL{5000, 800}), S_OK);
    SizeL now;
    ASSERT_EQ(o->get_extent(DVASPECT_CONTENT, &now), S_OK);
    EXPECT_EQ(now.cx, natural.cx);
    ASSERT_EQ(o->do_verb(OLEIVERB_INPLACEACTIVATE, nullptr, site.get(), 0, desk.frame, &site->position), S_OK);
    ASSERT_EQ(o->get_extent(DVASPECT_CONTENT, &now), S_OK);
    EXPECT_EQ(now.cx, natural.cx);  // only a show gives it
    // The object is already active in place by now, and the show verb still delivers the
    // remembered extent.
    ASSERT_EQ(o->do_verb(OLEIVERB_SHOW, nullptr, site.get(), 0, desk.frame, &site->position), S_OK);
    ASSERT_EQ(o->get_extent(DVASPECT_CONTENT, &now), S_OK);
    EXPECT_EQ(now.cx, 5000);
    EXPECT_EQ(now.cy, 800);
    // A windowed control: its own window, the extended object stays out.
    uint32_t w = 0;
    ASSERT_EQ(query<OleInPlaceObject>(d.get())->get_window(&w), S_OK);
    EXPECT_NE(w, 0u);
    // The window text tells whose window this is: the control's own, not one made by the extender.
    EXPECT_EQ(desk.facade.get_window_text(w), "ZvkTestControl");
    // Later extents go straight to the control.
    EXPECT_EQ(o->set_extent(DVASPECT_CONTENT, SizeL{100, 200}), S_OK);
    ASSERT_EQ(o->get_extent(DVASPECT_CONTENT, &now), S_OK);
    EXPECT_EQ(now.cx, 100);
    query<OleInPlaceObject>(d.get())->in_place_deactivate();
    o->set_client_site(nullptr);
}

TEST_F(MwExtended, AWindowlessControlGetsAnExtendedWindowShownInDesignModeOnly) {
    // The same steps run in both modes. The site and the log are shared by the two rounds, so
    // their counters are reset at the top of the loop.
    for (bool user : {false, true}) {
        log.calls.clear();
        log.creating = 0x00020007;
        site->shown = 0;
        Ref<Dispatch> d = sited(tc::kWindowlessClsid, user);
        Ref<OleObject> o = query<OleObject>(d.get());
        ASSERT_EQ(o->do_verb(OLEIVERB_SHOW, nullptr, site.get(), 0, desk.frame, &site->position), S_OK);
        Ref<OleInPlaceObject> ip = query<OleInPlaceObject>(d.get());
        uint32_t w = 0;
        // The control has no window to report, so a non-zero handle here is the extender's own
        // window.
        ASSERT_EQ(ip->get_window(&w), S_OK);
        ASSERT_NE(w, 0u);
        EXPECT_EQ(desk.facade.get_parent(w), desk.frame);
        // 32 wide and 30 high (42 - 10 and 40 - 10), the size the image drawn at 0, 0 has to cover
        // further down.
        EXPECT_EQ(desk.facade.get_window_rect_in_parent(w), (ui::Rect{10, 10, 42, 40}));
        // The window exists in both modes; only its visibility depends on the mode.
        EXPECT_EQ(desk.facade.is_window_visible(w), !user) << user;
        EXPECT_EQ(site->shown, 1);
        if (!user) {
            // Its face is the toolbox image stretched over it.
            desk.facade.update_window(w);
            bool image = false;
            for (const ui::DrawOp& op : desk.backend.drawing(w))
                image |= op.kind == ui::DrawOp::kImage && op.rect == (ui::Rect{0, 0, 32, 30});
            EXPECT_TRUE(image);
        }
        // Moved by the container, the extended window moves; the control
        // (which has no window) is not asked.
        ASSERT_EQ(ip->set_object_rects(RectL{1, 2, 51, 22}, RectL{1, 2, 51, 22}), S_OK);
        EXPECT_EQ(desk.facade.get_window_rect_in_parent(w), (ui::Rect{1, 2, 51, 22}));
        // While active its extent is the cached one.
        ASSERT_EQ(o->set_extent(DVASPECT_CONTENT, SizeL{300, 400}), S_OK);
        // Starts with values unlike both the old and the new extent, so a call that wrote nothing
        // would be noticed.
        SizeL e{7, 7};
        ASSERT_EQ(o->get_extent(DVASPECT_CONTENT, &e), S_OK);
        EXPECT_EQ(e.cx, 300);
        EXPECT_EQ(e.cy, 400);
        // UI activation makes the control the frame's active object.
        ASSERT_EQ(ip->in_place_deactivate(), S_OK);
        // Deactivation destroys the window instead of hiding it, so w must not be used after this
        // point.
        EXPECT_FALSE(desk.facade.is_window(w));
        // Starts from the inactive state left by the step before: the one verb has to activate in
        // place and then go on to UI activation.
        ASSERT_EQ(o->do_verb(OLEIVERB_UIACTIVATE, nullptr, site.get(), 0, desk.frame, &site->position), S_OK);
        EXPECT_TRUE(site->frame_->active_);
        // Gives up only the frame's active object. The object is still active in place, so
        // in_place_deactivate has to follow.
        ASSERT_EQ(ip->ui_deactivate(), S_OK);
        EXPECT_FALSE(site->frame_->active_);
        ASSERT_EQ(ip->in_place_deactivate(), S_OK);
        o->set_client_site(nullptr);
    }
}

// The site passed with the verb decides. The object was given a full site before, yet a poorer one
// or none at all in the call makes UI activation fail.
TEST_F(MwExtended, UIActivationWithoutAnInPlaceSiteFails) {
    Ref<Dispatch> d = sited(tc::kWindowlessClsid, true);
    Ref<OleObject> o = query<OleObject>(d.get());
    // A site that is only a client site.
    class ClientOnly final : public Object<OleClientSite> {
      public:
        HRESULT save_object() override { return E_NOTIMPL; }
        HRESULT get_moniker(uint32_t, uint32_t, Unknown**) override { return E_NOTIMPL; }
        HRESULT get_container(OleContainer**) override { return E_NOTIMPL; }
        HRESULT show_object() override { return S_OK; }
        HRESULT on_show_window(bool) override { return S_OK; }
        HRESULT request_new_object_layout() override { return E_NOTIMPL; }
    };
    // Implements the client site interface alone, so the extender's query for an in-place site
    // finds nothing.
    Ref<ClientOnly> bare = make<ClientOnly>();
    EXPECT_EQ(o->do_verb(OLEIVERB_UIACTIVATE, nullptr, bare.get(), 0, desk.frame, &site->position), E_FAIL);
    EXPECT_EQ(o->do_verb(OLEIVERB_UIACTIVATE, nullptr, nullptr, 0, desk.frame, &site->position), E_FAIL);
    uint32_t w = 5;
    // The failed verbs must not leave the object half activated: there is still no window to ask
    // for.
    EXPECT_TRUE(failed(query<OleInPlaceObject>(d.get())->get_window(&w)));
    o->set_client_site(nullptr);
}

}  // namespace

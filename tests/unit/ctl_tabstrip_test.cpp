// The tab-strip control ZVKControls.Tabstrip, made by its registered
// library, in a headless test container: its registration, every property
// with its errors, the 1-based tab collection and tab objects, the user's
// changes of tab with SelChanging's Cancel, keys, mnemonics and mouse
// events, its stream byte for byte, and damaged streams refused with a
// storage error (a table of damage and a fuzz of the loader).
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

#include "com_test_util.h"
#include "controls/tabstrip/tabstrip_control.h"
#include "ctl_fake_site.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/font_object.h"
#include "platform/com/property_page.h"
#include "platform/com/storage.h"
#include "platform/com/view_object.h"
#include "platform/settings.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"

using namespace zvk::com;
using namespace ctltest;
namespace ts = zvk::ctl::tabstrip;
namespace td = zvk::ctl::tabstrip::dispid;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The container's layer, keeping the tab bars the control makes.
class TabSpy final : public ForwardingLayer {
  public:
    using ForwardingLayer::ForwardingLayer;
    std::unique_ptr<ui::TabBarPeer> make_tab_bar(ui::Hwnd parent, std::uint32_t id, ui::Rect rect,
                                                 std::uint32_t style) override {
        auto p = in.make_tab_bar(parent, id, rect, style);
        made = p.get();
        ++count;
        return p;
    }
    ui::TabBarPeer* made = nullptr;
    int count = 0;
};

// The container's sink of the control's events: each event as a line of
// its DISPID and arguments; SelChanging is answered with `cancel`.
class TabSink final : public Object<Dispatch> {
  public:
    HRESULT query_interface(const Guid& id, void** out) override {
        if (id == ts::kTabstripEventsIid) {
            *out = static_cast<Dispatch*>(this);
            add_ref();
            return S_OK;
        }
        return Object<Dispatch>::query_interface(id, out);
    }
    HRESULT get_type_info_count(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const*, uint32_t, uint32_t, DispId*) override {
        return E_NOTIMPL;
    }
    HRESULT invoke(DispId id, const Guid&, uint32_t, uint16_t, DispParams* p, Variant*, ExcepInfo*,
                   uint32_t*) override {
        std::string line = std::to_string(id);
        for (uint32_t i = p->arg_count; i-- > 0;) {
            Variant& a = p->args[i];
            line += " ";
            if (a.vt == (VT_BYREF | VT_BOOL)) {
                line += *a.pbool ? "&true" : "&false";
                if (id == td::kSelChanging) *a.pbool = cancel ? VARIANT_TRUE : VARIANT_FALSE;
                continue;
            }
            ScopedVariant t;
            if (succeeded(variant_change_type(&t, &a, 0, VT_BSTR))) line += utf16_to_utf8(bstr_view(t.bstr));
        }
        events.push_back(line);
        if (id == td::kClick && on_click) on_click();
        return S_OK;
    }
    std::vector<std::string> events;
    bool cancel = false;
    std::function<void()> on_click;
};

using Lines = std::vector<std::string>;

HRESULT put(Dispatch* d, DispId id, Variant value, HRESULT* scode = nullptr, uint16_t how = DISPATCH_PROPERTYPUT) {
    ScopedVariant v(value);
    Variant args[1] = {v};
    DispId named = DISPID_PROPERTYPUT;
    DispParams p{args, &named, 1u, 1u};
    ExcepInfo e;
    HRESULT h = d->invoke(id, IID_NULL, 0, how, &p, nullptr, &e, nullptr);
    if (scode) *scode = e.scode;
    excepinfo_clear(&e);
    return h;
}

// A get by DISPID as text ("?" when it failed, "object" or "nothing").
std::string get(Dispatch* d, DispId id) {
    DispParams p{};
    ScopedVariant r, t;
    if (failed(d->invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, &r, nullptr, nullptr))) return "?";
    if (r.vt == VT_DISPATCH) return r.disp ? "object" : "nothing";
    if (r.vt == VT_UNKNOWN) return r.unk ? "object" : "nothing";
    if (failed(variant_change_type(&t, &r, VARIANT_ALPHABOOL, VT_BSTR))) return "?";
    return utf16_to_utf8(bstr_view(t.bstr));
}

Ref<Dispatch> get_object(Dispatch* d, DispId id) {
    DispParams p{};
    ScopedVariant r;
    if (failed(d->invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, &r, nullptr, nullptr)) || r.vt != VT_DISPATCH)
        return nullptr;
    return Ref<Dispatch>(r.disp);
}

// A method call (arguments first to last); its result in *result.
HRESULT call(Dispatch* d, DispId id, std::vector<Variant> args, Variant* result = nullptr, HRESULT* scode = nullptr) {
    std::vector<Variant> rev(args.rbegin(), args.rend());
    DispParams p{rev.data(), nullptr, uint32_t(rev.size()), 0u};
    ExcepInfo e;
    ScopedVariant scratch;
    HRESULT h = d->invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p, result ? result : &scratch, &e, nullptr);
    if (scode) *scode = e.scode;
    excepinfo_clear(&e);
    for (Variant& v : rev) variant_clear(&v);
    return h;
}

Ref<Dispatch> item(Dispatch* tabs, Variant index) {
    ScopedVariant r;
    if (failed(call(tabs, td::kItem, {index}, &r)) || r.vt != VT_DISPATCH) return nullptr;
    return Ref<Dispatch>(r.disp);
}

std::string caption(Dispatch* tabs, int index) {
    Ref<Dispatch> t = item(tabs, variant_i2(int16_t(index)));
    return t ? get(t.get(), td::kCaption) : "(none)";
}

int count(Dispatch* tabs) {
    ScopedVariant r;
    if (failed(call(tabs, td::kCount, {}, &r))) return -1;
    return r.i2;
}

// The captions of every tab, joined by '|'.
std::string captions(Dispatch* tabs) {
    std::string out;
    for (int i = 1; i <= count(tabs); ++i) {
        if (i > 1) out += '|';
        out += caption(tabs, i);
    }
    return out;
}

HRESULT add(Dispatch* tabs, int index, const char16_t* text, HRESULT* scode = nullptr) {
    return call(tabs, td::kAdd, {variant_i2(int16_t(index)), variant_bstr(text)}, nullptr, scode);
}

Bytes saved(Dispatch* d) {
    Ref<Stream> s = stream_on_memory();
    EXPECT_EQ(query<PersistStreamInit>(d)->save(s.get(), true), S_OK);
    Bytes out;
    uint64_t pos = 0;
    s->seek(0, STREAM_SEEK_SET, &pos);
    uint8_t buf[4096];
    uint32_t got = 0;
    while (succeeded(s->read(buf, sizeof buf, &got)) && got > 0) out.insert(out.end(), buf, buf + got);
    return out;
}

HRESULT load(Dispatch* d, const Bytes& b) {
    Ref<Stream> s = stream_on_memory(b);
    return query<PersistStreamInit>(d)->load(s.get());
}

void append(Bytes* b, std::initializer_list<int> v) {
    for (int x : v) b->push_back(uint8_t(x));
}
void append(Bytes* b, const std::string& s) { b->insert(b->end(), s.begin(), s.end()); }

// The stream up to the caption count: the header, the font's class and
// the default font's own data.
Bytes head(uint32_t version = ts::kStreamVersion) {
    Bytes b;
    append(&b, {int(version & 0xFF), int((version >> 8) & 0xFF), int((version >> 16) & 0xFF), int(version >> 24)});
    append(&b, {0xD8, 0x13, 0, 0, 0xD8, 0x13, 0, 0, 0x44, 0, 0, 0});  // 5080, 5080, 0x44
    append(&b, {0xFF, 0xFF, 0x00});
    // {BEF6E002-A874-101A-8BBA-00AA00300CAB}
    append(&b, {0x02, 0xE0, 0xF6, 0xBE, 0x74, 0xA8, 0x1A, 0x10, 0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB});
    // The font: layout 1, character set 1, no flags, weight 400, 8 points
    // in ten-thousandths, and its name.
    append(&b, {0x01, 0x01, 0x00, 0x00, 0x90, 0x01, 0x80, 0x38, 0x01, 0x00, 13});
    append(&b, std::string("MS Sans Serif"));
    return b;
}

class TabHost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(scratch.open("tabhost", CTRLS_MODULE), S_OK);
        site = make<FakeSite>(&spy, desk.frame);
        site->position = RectL{10, 10, 10 + 300, 10 + 200};
    }
    void TearDown() override {
        site.reset();
        scratch.close();
    }
    Ref<Dispatch> create() {
        Ref<Dispatch> d;
        EXPECT_EQ(create_instance(ts::kTabstripClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()),
                  S_OK);
        return d;
    }
    Ref<Dispatch> sited() {
        Ref<Dispatch> d = create();
        EXPECT_EQ(query<OleObject>(d.get())->set_client_site(site.get()), S_OK);
        return d;
    }
    Ref<Dispatch> show() {
        Ref<Dispatch> d = sited();
        EXPECT_EQ(query<OleObject>(d.get())->do_verb(OLEIVERB_SHOW, nullptr, site.get(), 0, desk.frame,
                                                     &site->position),
                  S_OK);
        return d;
    }
    static Ref<TabSink> advise(Dispatch* d) {
        Ref<TabSink> sink = make<TabSink>();
        Ref<ConnectionPoint> cp;
        EXPECT_EQ(query<ConnectionPointContainer>(d)->find_connection_point(ts::kTabstripEventsIid, cp.put()), S_OK);
        uint32_t cookie = 0;
        EXPECT_EQ(cp->advise(sink->unknown(), &cookie), S_OK);
        return sink;
    }
    ui::Hwnd window(Dispatch* d) {
        uint32_t h = 0;
        query<OleInPlaceObject>(d)->get_window(&h);
        return h;
    }

    ScratchSettings scratch;
    Desk desk;
    TabSpy spy{desk.layer};
    Ref<FakeSite> site;
};

TEST_F(TabHost, RegistrationMakesTheControlAndTheCollectionByProgId) {
    Guid id{};
    ASSERT_EQ(clsid_from_progid(u"ZVKControls.Tabstrip", &id), S_OK);
    EXPECT_EQ(id, ts::kTabstripClsid);
    ASSERT_EQ(clsid_from_progid(u"MTabs.MTabs", &id), S_OK);
    EXPECT_EQ(id, ts::kTabsClsid);
    // Tab objects are made only by the control and its collection.
    EXPECT_EQ(clsid_from_progid(u"MTab.MTab", &id), CO_E_CLASSSTRING);
    EXPECT_NE(create_instance(ts::kTabClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, nullptr), S_OK);

    Ref<Dispatch> d = create();
    ASSERT_TRUE(d);
    // Its pages, in the order shown: General, Tabs, the font page.
    Ref<SpecifyPropertyPages> pages = query<SpecifyPropertyPages>(d.get());
    ASSERT_TRUE(pages);
    std::vector<Guid> ids;
    ASSERT_EQ(pages->get_pages(&ids), S_OK);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], ts::kGeneralPageClsid);
    EXPECT_EQ(ids[1], ts::kTabsPageClsid);
    uint32_t misc = 0;
    ASSERT_EQ(query<OleObject>(d.get())->get_misc_status(DVASPECT_CONTENT, &misc), S_OK);
    EXPECT_EQ(misc, 131473u);
    SizeL ext{};
    ASSERT_EQ(query<OleObject>(d.get())->get_extent(DVASPECT_CONTENT, &ext), S_OK);
    EXPECT_EQ(ext.cx, 5080);
    EXPECT_EQ(ext.cy, 5080);

    // A collection made by its class identifier works on nothing.
    Ref<Dispatch> loose;
    ASSERT_EQ(create_instance(ts::kTabsClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, loose.put_void()), S_OK);
    EXPECT_EQ(count(loose.get()), 0);
    EXPECT_EQ(add(loose.get(), 1, u"x"), S_OK);
    EXPECT_EQ(call(loose.get(), td::kRemove, {variant_i2(1)}), S_OK);
    EXPECT_EQ(call(loose.get(), td::kClear, {}), S_OK);
    EXPECT_EQ(count(loose.get()), 0);
    EXPECT_FALSE(item(loose.get(), variant_i2(1)));
}

// What a container or a design environment reads of the classes beside
// their servers; unregistering takes it all but the component categories,
// which every library of such objects shares.
TEST_F(TabHost, RegistrationWritesWhatContainersReadAndUnregistrationTakesIt) {
    const std::string lib = fs::absolute(CTRLS_MODULE).string();
    const std::string k = "Classes/CLSID/{9A3363EB-8373-284E-F229-01C9F2CD3465}";
    const std::string tl = "Classes/TypeLib/{9A3363E8-8373-284E-F229-01C9F2CD3465}/1.2";
    const std::string cat = "Classes/Component Categories/";
    struct Case {
        std::string key;
        const char* name;
        std::string want;
    };
    const Case cases[] = {
        {k, "", "Brendlewick ZVK Tabstrip Control"},
        {k + "/ProgID", "", "ZVKControls.Tabstrip"},
        {k + "/VersionIndependentProgID", "", "ZVKControls.Tabstrip"},
        {k + "/InprocServer32", "ThreadingModel", "Apartment"},
        {k + "/Programmable", "", ""},
        {k + "/Control", "", ""},
        {k + "/Insertable", "", ""},
        {k + "/Verb/0", "", "&Properties,0,2"},
        {k + "/ToolboxBitmap32", "", lib + ", 1"},
        {k + "/MiscStatus", "", "0"},
        {k + "/MiscStatus/1", "", "131473"},
        {k + "/TypeLib", "", "{9A3363E8-8373-284E-F229-01C9F2CD3465}"},
        {k + "/Version", "", "1.2"},
        {"Classes/ZVKControls.Tabstrip/CLSID", "", "{9A3363EB-8373-284E-F229-01C9F2CD3465}"},
        {"Classes/CLSID/{35A22AC3-F3FC-452D-A054-773FA3BFB67D}/Programmable", "", ""},
        {"Classes/CLSID/{9A3363EC-8373-284E-F229-01C9F2CD3465}/Programmable", "", ""},
        {"Classes/CLSID/{AE863E43-B937-F9B7-BBF3-AA362C890781}/Programmable", "", ""},
        {tl, "", "Brendlewick ZVK Controls Version 1.2 TypeLibrary"},
        {tl + "/0/Win32", "", lib},
        {tl + "/Flags", "", "0"},
        {tl + "/HelpDir", "", ""},
        {cat + "{40FC6ED5-2438-11CF-A3DB-080036F12502}", "", "Automation Objects"},
        {cat + "{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "409", "Controls that are safely scriptable"},
        {cat + "{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "409", "Controls safely initializable from persistant data"},
    };
    std::string v;
    for (const Case& c : cases) {
        v = "?";
        EXPECT_TRUE(zvk::settings_get_string(c.key, c.name, v)) << c.key;
        EXPECT_EQ(v, c.want) << c.key;
    }
    // The control is in no implemented category.
    EXPECT_FALSE(zvk::settings_get_string(k + "/Implemented Categories", "", v));

    ASSERT_EQ(register_server_library(CTRLS_MODULE, true), S_OK);
    for (const Case& c : cases) {
        const bool shared = c.key.rfind(cat, 0) == 0;
        EXPECT_EQ(zvk::settings_get_string(c.key, c.name, v), shared) << c.key;
    }
    EXPECT_FALSE(zvk::settings_get_string("Classes/TypeLib/{9A3363E8-8373-284E-F229-01C9F2CD3465}", "", v));
    // Registered again, over what it left.
    ASSERT_EQ(register_server_library(CTRLS_MODULE, false), S_OK);
    EXPECT_TRUE(zvk::settings_get_string(k + "/Verb/0", "", v));
}

// The library may not be unloaded while anything it made lives: the
// control, its collection, a tab or a font it handed out.
TEST_F(TabHost, TheLibraryStaysWhileAnyOfItsObjectsLives) {
    Ref<Dispatch> d = create();
    void* lib = ::dlopen(CTRLS_MODULE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto can_unload = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllCanUnloadNow"));
    ASSERT_NE(can_unload, nullptr);
    EXPECT_EQ(can_unload(), S_FALSE);
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    Ref<Dispatch> tab = item(tabs.get(), variant_i2(1));
    Ref<Dispatch> font = get_object(d.get(), td::kFont);
    d.reset();
    EXPECT_EQ(can_unload(), S_FALSE);
    tabs.reset();
    EXPECT_EQ(can_unload(), S_FALSE);
    tab.reset();
    EXPECT_EQ(can_unload(), S_FALSE);
    font.reset();
    EXPECT_EQ(can_unload(), S_OK);
    ::dlclose(lib);
}

TEST_F(TabHost, EveryPropertyReadsAndWritesWithItsErrors) {
    Ref<Dispatch> d = sited();
    struct Case {
        DispId id;
        Variant value;
        HRESULT want;      // the put's result
        HRESULT scode;     // its dispatch error's code
        const char* read;  // what a get reads after it
    };
    const Case cases[] = {
        {td::kEnabled, variant_bool(false), S_OK, 0, "False"},
        {td::kEnabled, variant_bool(true), S_OK, 0, "True"},
        {td::kTabWidthStyle, variant_i2(2), S_OK, 0, "2"},
        {td::kTabWidthStyle, variant_i2(1), S_OK, 0, "1"},
        {td::kTabWidthStyle, variant_i2(3), DISP_E_EXCEPTION, ts::kBadValue, "1"},
        {td::kTabWidthStyle, variant_i2(-1), DISP_E_EXCEPTION, ts::kBadValue, "1"},
        {td::kTabWidthStyle, variant_bstr(u"zero"), DISP_E_TYPEMISMATCH, 0, "1"},
        {td::kTabWidthStyle, variant_i2(0), S_OK, 0, "0"},
        {td::kMultiRow, variant_bool(true), S_OK, 0, "True"},
        {td::kMultiRow, variant_i2(0), S_OK, 0, "False"},
        // Style takes any value and has nothing to read.
        {td::kStyle, variant_i2(99), S_OK, 0, "?"},
        // The read-only ones.
        {td::kTabs, variant_i2(1), DISP_E_MEMBERNOTFOUND, 0, "object"},
        {td::kSelectedItem, variant_i2(1), DISP_E_MEMBERNOTFOUND, 0, "object"},
        {td::kClientHeight, variant_i2(1), DISP_E_MEMBERNOTFOUND, 0, "0"},
        {td::kClientWidth, variant_i2(1), DISP_E_MEMBERNOTFOUND, 0, "0"},
        {td::kClientTop, variant_i2(1), DISP_E_MEMBERNOTFOUND, 0, "0"},
        {td::kClientLeft, variant_i2(1), DISP_E_MEMBERNOTFOUND, 0, "0"},
    };
    for (const Case& c : cases) {
        HRESULT scode = 0;
        EXPECT_EQ(put(d.get(), c.id, c.value, &scode), c.want) << c.id;
        EXPECT_EQ(scode, c.scode) << c.id;
        EXPECT_EQ(get(d.get(), c.id), c.read) << c.id;
    }
    // Enabled reads as 1 or 0, so M sees 1 for an enabled strip, not -1.
    for (bool on : {false, true}) {
        ASSERT_EQ(put(d.get(), td::kEnabled, variant_bool(on)), S_OK);
        DispParams p{};
        Variant r;
        ASSERT_EQ(d->invoke(td::kEnabled, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, &r, nullptr, nullptr), S_OK);
        EXPECT_EQ(r.vt, VT_BOOL);
        EXPECT_EQ(r.boolean, on ? 1 : 0);
    }

    // A refused edit changes nothing; the others are told before and after.
    Ref<NotifySink> notes = make<NotifySink>();
    Ref<ConnectionPoint> cp;
    ASSERT_EQ(query<ConnectionPointContainer>(d.get())->find_connection_point(IID_IPropertyNotifySink, cp.put()), S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(cp->advise(notes->unknown(), &cookie), S_OK);
    notes->refuse = td::kEnabled;
    EXPECT_EQ(put(d.get(), td::kEnabled, variant_bool(false)), S_OK);
    EXPECT_EQ(get(d.get(), td::kEnabled), "True");
    EXPECT_EQ(put(d.get(), td::kMultiRow, variant_bool(true)), S_OK);
    EXPECT_EQ(notes->log, (Lines{"request -514", "changed 3"}));
}

TEST_F(TabHost, TheFontIsACopyUnlessPutByReferenceAndNullMeansTheDesktops) {
    Ref<Dispatch> d = show();
    Ref<Dispatch> font = get_object(d.get(), td::kFont);
    ASSERT_TRUE(font);
    EXPECT_EQ(get(font.get(), 0), "MS Sans Serif");
    EXPECT_EQ(get(font.get(), 2), "8");
    EXPECT_EQ(get(font.get(), 3), "False");
    ASSERT_TRUE(spy.made && spy.made->font());
    EXPECT_EQ(spy.made->font()->face, "MS Sans Serif");

    Ref<Dispatch> mine;
    FontDesc desc;
    desc.name = "Courier New";
    desc.size = 120000;
    desc.weight = 700;
    ASSERT_EQ(font_create(desc, mine.put()), S_OK);
    // put: a copy, which later changes of the given font do not reach.
    ASSERT_EQ(put(d.get(), td::kFont, variant_dispatch(mine.get())), S_OK);
    EXPECT_EQ(spy.made->font()->face, "Courier New");
    EXPECT_EQ(spy.made->font()->points, 12);
    EXPECT_TRUE(spy.made->font()->bold);
    ASSERT_EQ(put(mine.get(), 0, variant_bstr(u"Arial")), S_OK);
    EXPECT_EQ(get(get_object(d.get(), td::kFont).get(), 0), "Courier New");
    EXPECT_NE(get_object(d.get(), td::kFont).get(), mine.get());
    // putref: the object itself.
    ASSERT_EQ(put(d.get(), td::kFont, variant_dispatch(mine.get()), nullptr, DISPATCH_PROPERTYPUTREF), S_OK);
    EXPECT_EQ(get_object(d.get(), td::kFont).get(), mine.get());
    // Null: the desktop's font, and no font object.
    Variant none{};
    none.vt = VT_DISPATCH;
    none.disp = nullptr;
    ASSERT_EQ(put(d.get(), td::kFont, none), S_OK);
    EXPECT_EQ(get(d.get(), td::kFont), "nothing");
    ASSERT_TRUE(spy.made);
    EXPECT_EQ(spy.made->font(), nullptr);
    EXPECT_EQ(spy.made->count(), 1);
    // Saved without a font, the stream says so and loads back.
    const Bytes b = saved(d.get());
    ASSERT_GT(b.size(), 19u);
    EXPECT_EQ(b[18], 0xFF);
    EXPECT_EQ(load(d.get(), b), S_OK);
}

TEST_F(TabHost, TheCollectionCountsFromOneAndRefusesBadIndexes) {
    Ref<Dispatch> d = sited();
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    ASSERT_TRUE(tabs);
    // The same collection every time.
    EXPECT_EQ(get_object(d.get(), td::kTabs).get(), tabs.get());
    EXPECT_EQ(captions(tabs.get()), "Tab1");
    EXPECT_EQ(get(d.get(), td::kSelectedItem), "object");

    EXPECT_EQ(add(tabs.get(), 2, u"Second"), S_OK);
    EXPECT_EQ(add(tabs.get(), 1, u"First"), S_OK);
    EXPECT_EQ(add(tabs.get(), 4, u"Last"), S_OK);
    EXPECT_EQ(captions(tabs.get()), "First|Tab1|Second|Last");

    // Out of range: no object from Item, an error from Add and Remove, and
    // nothing changes.
    EXPECT_FALSE(item(tabs.get(), variant_i2(0)));
    EXPECT_FALSE(item(tabs.get(), variant_i2(5)));
    EXPECT_FALSE(item(tabs.get(), variant_bstr(u"two")));
    ASSERT_TRUE(item(tabs.get(), variant_bstr(u"2")));
    EXPECT_EQ(get(item(tabs.get(), variant_bstr(u"2")).get(), td::kCaption), "Tab1");
    EXPECT_EQ(get(item(tabs.get(), variant_i2(4)).get(), td::kIndex), "4");
    struct Bad {
        DispId id;
        int index;
    };
    for (const Bad& b : {Bad{td::kAdd, 0}, Bad{td::kAdd, 6}, Bad{td::kAdd, -1}, Bad{td::kRemove, 0},
                         Bad{td::kRemove, 5}, Bad{td::kRemove, -32768}}) {
        HRESULT scode = 0;
        std::vector<Variant> args{variant_i2(int16_t(b.index))};
        if (b.id == td::kAdd) args.push_back(variant_bstr(u"x"));
        EXPECT_EQ(call(tabs.get(), b.id, args, nullptr, &scode), DISP_E_EXCEPTION)
            << b.id << " " << b.index;
        EXPECT_EQ(scode, ts::kBadIndex);
    }
    EXPECT_EQ(call(tabs.get(), td::kRemove, {variant_bstr(u"one")}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(captions(tabs.get()), "First|Tab1|Second|Last");

    // A tab object keeps its index: after the Remove of an earlier tab it
    // addresses the tab that moved into its place.
    Ref<Dispatch> third = item(tabs.get(), variant_i2(3));
    EXPECT_EQ(call(tabs.get(), td::kRemove, {variant_i2(1)}), S_OK);
    EXPECT_EQ(get(third.get(), td::kCaption), "Last");
    // Past the end now: nothing, and its puts do nothing.
    Ref<Dispatch> fourth = item(tabs.get(), variant_i2(3));
    EXPECT_EQ(call(tabs.get(), td::kRemove, {variant_i2(3)}), S_OK);
    EXPECT_EQ(get(fourth.get(), td::kCaption), "");
    EXPECT_EQ(put(fourth.get(), td::kCaption, variant_bstr(u"ghost")), S_OK);
    EXPECT_EQ(captions(tabs.get()), "Tab1|Second");

    // Captions: renamed through the tab; longer than the longest a
    // caption may be, refused.
    ASSERT_EQ(put(item(tabs.get(), variant_i2(2)).get(), td::kCaption, variant_bstr(u"Renamed")), S_OK);
    HRESULT scode = 0;
    std::u16string huge(ts::kMaxCaption + 1, u'x');
    EXPECT_EQ(put(item(tabs.get(), variant_i2(2)).get(), td::kCaption, variant_bstr(huge), &scode), DISP_E_EXCEPTION);
    EXPECT_EQ(scode, ts::kBadValue);
    EXPECT_EQ(add(tabs.get(), 1, huge.c_str(), &scode), DISP_E_EXCEPTION);
    EXPECT_EQ(scode, ts::kBadValue);
    huge.pop_back();
    EXPECT_EQ(add(tabs.get(), 3, huge.c_str()), S_OK);
    EXPECT_EQ(get(item(tabs.get(), variant_i2(3)).get(), td::kCaption).size(), ts::kMaxCaption);
    EXPECT_EQ(captions(tabs.get()).substr(0, 12), "Tab1|Renamed");

    // A missing caption is empty text; Clear leaves no tab and no selection.
    EXPECT_EQ(call(tabs.get(), td::kAdd, {variant_i2(1)}), S_OK);
    EXPECT_EQ(caption(tabs.get(), 1), "");
    EXPECT_EQ(call(tabs.get(), td::kClear, {}), S_OK);
    EXPECT_EQ(count(tabs.get()), 0);
    EXPECT_EQ(get(d.get(), td::kSelectedItem), "nothing");
    EXPECT_EQ(get(tabs.get(), td::kNewEnum), "nothing");

    // The collection and a tab kept after the control went answer nothing.
    EXPECT_EQ(add(tabs.get(), 1, u"Kept"), S_OK);
    Ref<Dispatch> kept = item(tabs.get(), variant_i2(1));
    query<OleObject>(d.get())->set_client_site(nullptr);
    d.reset();
    EXPECT_EQ(count(tabs.get()), 0);
    EXPECT_EQ(get(kept.get(), td::kCaption), "");
    EXPECT_EQ(add(tabs.get(), 1, u"late"), S_OK);
    EXPECT_EQ(put(kept.get(), td::kSelected, variant_bool(true)), S_OK);
}

TEST_F(TabHost, CancelInSelChangingKeepsTheTabAndSelChangeIsNotFired) {
    Ref<Dispatch> d = show();
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    ASSERT_EQ(add(tabs.get(), 2, u"Two"), S_OK);
    ASSERT_EQ(add(tabs.get(), 3, u"Three"), S_OK);
    ui::TabBarPeer* bar = spy.made;
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->count(), 3);
    EXPECT_EQ(bar->tab_text(2), "Three");
    Ref<TabSink> first = advise(d.get());
    Ref<TabSink> second = advise(d.get());

    // Allowed: SelChanging (to the first sink only) with the tab being
    // left, then SelChange with the new one, to both.
    ASSERT_TRUE(bar->user_select(2));
    desk.pump();
    EXPECT_EQ(first->events, (Lines{"2 1 &false", "1 3"}));
    EXPECT_EQ(second->events, (Lines{"1 3"}));
    EXPECT_EQ(bar->current(), 2);
    EXPECT_EQ(get(get_object(d.get(), td::kSelectedItem).get(), td::kIndex), "3");

    // A click: the press asks for the tab and its release is already
    // queued; SelChange comes before the release's MouseUp and Click,
    // which find the new tab selected.
    first->events.clear();
    second->events.clear();
    std::string index_at_click;
    second->on_click = [&] { index_at_click = get(get_object(d.get(), td::kSelectedItem).get(), td::kIndex); };
    ASSERT_TRUE(bar->user_select(1));
    desk.layer.post_message(window(d.get()), ui::WM_LBUTTONUP, 0, 0);
    desk.pump();
    EXPECT_EQ(first->events, (Lines{"2 3 &false", "1 2", "-607 1 0 0 0", "-600"}));
    EXPECT_EQ(index_at_click, "2");
    ASSERT_TRUE(bar->user_select(2));
    desk.pump();
    second->on_click = nullptr;

    // Cancelled: the tab stays and SelChange is not fired.
    first->events.clear();
    second->events.clear();
    first->cancel = true;
    ASSERT_TRUE(bar->user_select(0));
    desk.pump();
    EXPECT_EQ(first->events, (Lines{"2 3 &false"}));
    EXPECT_TRUE(second->events.empty());
    EXPECT_EQ(bar->current(), 2);
    EXPECT_EQ(get(get_object(d.get(), td::kSelectedItem).get(), td::kIndex), "3");

    // A tab's Selected selects it without any event.
    first->events.clear();
    ASSERT_EQ(put(item(tabs.get(), variant_i2(1)).get(), td::kSelected, variant_bool(true)), S_OK);
    desk.pump();
    EXPECT_TRUE(first->events.empty());
    EXPECT_EQ(bar->current(), 0);
    EXPECT_EQ(get(item(tabs.get(), variant_i2(1)).get(), td::kSelected), "True");
    EXPECT_EQ(get(item(tabs.get(), variant_i2(2)).get(), td::kSelected), "False");
}

TEST_F(TabHost, ArrowsAndMnemonicsMoveTheTabThroughTheSameQuestion) {
    Ref<Dispatch> d = show();
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    ASSERT_EQ(call(tabs.get(), td::kClear, {}), S_OK);
    for (const char16_t* c : {u"&Print", u"&Save", u"&Preview", u"Plain"}) ASSERT_EQ(add(tabs.get(), count(tabs.get()) + 1, c), S_OK);
    Ref<TabSink> sink = advise(d.get());
    const ui::Hwnd h = window(d.get());
    ASSERT_NE(h, 0u);
    auto send = [&](uint32_t msg, ui::WParam w) { return desk.layer.send_message(h, msg, w, 0); };

    // The arrows: Click and SelChange after SelChanging; nothing at the ends.
    send(ui::WM_KEYDOWN, ui::VK_LEFT);
    EXPECT_TRUE(sink->events.empty());
    send(ui::WM_KEYDOWN, ui::VK_RIGHT);
    EXPECT_EQ(sink->events, (Lines{"2 1 &false", "-600", "1 2"}));
    sink->events.clear();
    sink->cancel = true;
    send(ui::WM_KEYDOWN, ui::VK_RIGHT);
    EXPECT_EQ(sink->events, (Lines{"2 2 &false"}));
    EXPECT_EQ(spy.made->current(), 1);
    sink->cancel = false;
    send(ui::WM_KEYDOWN, ui::VK_RIGHT);
    send(ui::WM_KEYDOWN, ui::VK_RIGHT);
    sink->events.clear();
    send(ui::WM_KEYDOWN, ui::VK_RIGHT);
    EXPECT_TRUE(sink->events.empty());
    EXPECT_EQ(spy.made->current(), 3);

    // Alt and a letter, with or without Shift: each press moves to the next
    // tab after the current one with that mnemonic; a letter of none does
    // nothing.
    sink->events.clear();
    send(ui::WM_SYSCHAR, 'p');
    EXPECT_EQ(spy.made->current(), 0);
    send(ui::WM_SYSCHAR, 'P');
    EXPECT_EQ(spy.made->current(), 2);
    EXPECT_EQ(sink->events, (Lines{"2 4 &false", "1 1", "2 1 &false", "1 3"}));
    sink->events.clear();
    send(ui::WM_SYSCHAR, 'l');
    EXPECT_TRUE(sink->events.empty());

    // The accelerators the container is given: Alt with each mnemonic's
    // key, with and without Shift; renewed when a caption changes.
    ControlInfo info;
    ASSERT_EQ(query<OleControl>(d.get())->get_control_info(&info), S_OK);
    ASSERT_EQ(info.accelerators.size(), 6u);
    EXPECT_EQ(info.accelerators[2].vk, uint32_t('S'));
    EXPECT_TRUE(info.accelerators[2].alt);
    EXPECT_FALSE(info.accelerators[2].shift);
    EXPECT_TRUE(info.accelerators[3].shift);
    const int told = site->info_changed;
    ASSERT_EQ(add(tabs.get(), count(tabs.get()) + 1, u"E&xit"), S_OK);
    EXPECT_EQ(site->info_changed, told + 1);
    ASSERT_EQ(query<OleControl>(d.get())->get_control_info(&info), S_OK);
    EXPECT_EQ(info.accelerators.size(), 8u);
    EXPECT_EQ(info.accelerators.back().vk, uint32_t('X'));
    // The container routes the new one at once.
    ui::Msg m;
    m.message = ui::WM_SYSKEYDOWN;
    m.wparam = 'X';
    ASSERT_EQ(query<OleControl>(d.get())->on_mnemonic(m), S_OK);
    EXPECT_EQ(spy.made->current(), 4);
    EXPECT_EQ(sink->events.back(), "1 5");
}

// The bar with the focus takes Left and Right itself: the change asks the
// same question and fires Click as the control's own arrows do; a click
// fires Click only with its release; a key at either end asks nothing.
TEST_F(TabHost, KeysTheBarTakesFireClickAsTheControlsOwnArrowsDo) {
    Ref<Dispatch> d = show();
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    ASSERT_EQ(add(tabs.get(), 2, u"Two"), S_OK);
    ASSERT_EQ(add(tabs.get(), 3, u"Three"), S_OK);
    ui::TabBarPeer* bar = spy.made;
    ASSERT_TRUE(bar);
    Ref<TabSink> sink = advise(d.get());

    ASSERT_TRUE(bar->user_key(ui::VK_RIGHT));
    desk.pump();
    EXPECT_EQ(sink->events, (Lines{"2 1 &false", "-600", "1 2"}));
    EXPECT_EQ(bar->current(), 1);
    sink->events.clear();
    // Refused: neither Click nor SelChange.
    sink->cancel = true;
    ASSERT_TRUE(bar->user_key(ui::VK_LEFT));
    desk.pump();
    EXPECT_EQ(sink->events, (Lines{"2 2 &false"}));
    EXPECT_EQ(bar->current(), 1);
    sink->cancel = false;
    sink->events.clear();
    ASSERT_TRUE(bar->user_key(ui::VK_LEFT));
    desk.pump();
    EXPECT_EQ(sink->events, (Lines{"2 2 &false", "-600", "1 1"}));
    sink->events.clear();
    // The ends, and keys the bar does not take.
    EXPECT_FALSE(bar->user_key(ui::VK_LEFT));
    EXPECT_FALSE(bar->user_key(ui::VK_DOWN));
    EXPECT_FALSE(bar->user_key(ui::VK_RIGHT, ui::Modifiers{false, true}));
    desk.pump();
    EXPECT_TRUE(sink->events.empty());
    // The pointer's change has no Click of its own before the release.
    ASSERT_TRUE(bar->user_select(2));
    desk.pump();
    EXPECT_EQ(sink->events, (Lines{"2 1 &false", "1 3"}));
    sink->events.clear();
    ASSERT_FALSE(bar->user_key(ui::VK_RIGHT));
    ASSERT_TRUE(bar->user_key(ui::VK_LEFT));
    desk.pump();
    EXPECT_EQ(sink->events, (Lines{"2 3 &false", "-600", "1 2"}));
}

TEST_F(TabHost, MouseEventsCarryStockButtonCodesInContainerUnits) {
    Ref<Dispatch> d = show();
    Ref<TabSink> sink = advise(d.get());
    const ui::Hwnd h = window(d.get());
    auto at = [](int x, int y) { return ui::LParam(uint32_t(x) | (uint32_t(y) << 16)); };
    // Without the site's transform the position is 0, 0.
    desk.layer.send_message(h, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, at(96, 48));
    EXPECT_EQ(sink->events, (Lines{"-605 1 0 0 0"}));
    sink->events.clear();
    site->millimetres = true;
    struct Case {
        uint32_t msg;
        ui::WParam keys;
        Lines want;
    };
    const Case cases[] = {
        {ui::WM_LBUTTONDOWN, ui::MK_LBUTTON | ui::MK_SHIFT, {"-605 1 1 25.4 12.7"}},
        {ui::WM_LBUTTONUP, ui::MK_CONTROL, {"-607 1 2 25.4 12.7", "-600"}},
        {ui::WM_RBUTTONDOWN, ui::MK_RBUTTON, {"-605 2 0 25.4 12.7"}},
        {ui::WM_MBUTTONUP, ui::MK_SHIFT | ui::MK_CONTROL, {"-607 4 3 25.4 12.7", "-600"}},
        {ui::WM_MOUSEMOVE, ui::MK_LBUTTON | ui::MK_MBUTTON, {"-606 5 0 25.4 12.7"}},
        {ui::WM_MOUSEMOVE, 0, {"-606 0 0 25.4 12.7"}},
        {ui::WM_LBUTTONDBLCLK, ui::MK_LBUTTON, {"-601"}},
    };
    for (const Case& c : cases) {
        sink->events.clear();
        desk.layer.send_message(h, c.msg, c.keys, at(96, 48));
        EXPECT_EQ(sink->events, c.want) << c.msg;
    }
    // Disabled, the control fires none of them (its tab bar may still
    // pass the pointer on), and fires them again once enabled.
    ASSERT_EQ(put(d.get(), td::kEnabled, variant_bool(false)), S_OK);
    for (const Case& c : cases) {
        sink->events.clear();
        desk.layer.send_message(h, c.msg, c.keys, at(96, 48));
        EXPECT_TRUE(sink->events.empty()) << c.msg;
    }
    ASSERT_EQ(put(d.get(), td::kEnabled, variant_bool(true)), S_OK);
    sink->events.clear();
    desk.layer.send_message(h, ui::WM_LBUTTONUP, 0, at(96, 48));
    EXPECT_EQ(sink->events, (Lines{"-607 1 0 25.4 12.7", "-600"}));
}

// On the toolkit a press and release anywhere in the control, on a tab
// or in the page below the tabs, fire MouseDown, MouseUp and Click; a
// disabled control fires none of them.
TEST_F(TabHost, OnTheToolkitThePointerInThePageIsTheControlsToo) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    {
        ui::Ui facade(*qt);
        ui::FacadeWindowLayer layer(facade, true);
        ui::CreateParams p;
        p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
        p.rect = {100, 100, 100 + 420, 100 + 300};
        p.text = "Tabstrip";
        const ui::Hwnd frame = facade.create_window(p);
        Ref<FakeSite> host = make<FakeSite>(&layer, frame);
        host->position = RectL{10, 10, 10 + 300, 10 + 200};
        Ref<Dispatch> d = create();
        ASSERT_EQ(add(get_object(d.get(), td::kTabs).get(), 2, u"Two"), S_OK);
        ASSERT_EQ(query<OleObject>(d.get())->set_client_site(host.get()), S_OK);
        ASSERT_EQ(query<OleObject>(d.get())->do_verb(OLEIVERB_SHOW, nullptr, host.get(), 0, frame, &host->position),
                  S_OK);
        Ref<TabSink> sink = advise(d.get());
        settle_toolkit(facade, *qt);
        const ui::Hwnd h = window(d.get());
        ASSERT_NE(h, 0u);
        // The pointer's events, without its moves.
        auto pressed = [&] {
            Lines out;
            for (const std::string& e : sink->events)
                if (e.rfind("-606", 0) != 0) out.push_back(e.substr(0, e.find(' ')));
            return out;
        };
        auto click_at = [&](ui::Point in_control) {
            sink->events.clear();
            qt->post_click(frame, facade.screen_to_client(frame, facade.client_to_screen(h, in_control)));
            settle_toolkit(facade, *qt);
        };
        click_at({150, 150});  // in the page
        EXPECT_EQ(pressed(), (Lines{"-605", "-607", "-600"}));
        click_at({20, 10});  // on the first tab, the current one
        EXPECT_EQ(pressed(), (Lines{"-605", "-607", "-600"}));
        ASSERT_EQ(put(d.get(), td::kEnabled, variant_bool(false)), S_OK);
        settle_toolkit(facade, *qt);
        click_at({150, 150});
        EXPECT_EQ(pressed(), Lines{});
        click_at({20, 10});
        EXPECT_EQ(pressed(), Lines{});
        query<OleObject>(d.get())->close(0);
    }
}

TEST_F(TabHost, AStyleChangeInPlaceMakesTheTabBarAnewAndAnEqualOneDoesNot) {
    Ref<Dispatch> d = show();
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    ASSERT_EQ(add(tabs.get(), 2, u"Two"), S_OK);
    ASSERT_EQ(put(item(tabs.get(), variant_i2(2)).get(), td::kSelected, variant_bool(true)), S_OK);
    const int made = spy.count;
    ASSERT_EQ(put(d.get(), td::kMultiRow, variant_bool(false)), S_OK);
    EXPECT_EQ(spy.count, made);
    ASSERT_EQ(put(d.get(), td::kMultiRow, variant_bool(true)), S_OK);
    EXPECT_EQ(spy.count, made + 1);
    // The new bar shows the same tabs and selection.
    EXPECT_EQ(spy.made->count(), 2);
    EXPECT_EQ(spy.made->tab_text(1), "Two");
    EXPECT_EQ(spy.made->current(), 1);

    // Sizes: the tab's rectangle, a height for every tab, a fixed width
    // with TabWidthStyle 2; the display area lies below the tabs.
    Ref<Dispatch> two = item(tabs.get(), variant_i2(2));
    ASSERT_EQ(put(two.get(), td::kHeight, []{ Variant v{}; v.vt = VT_R4; v.r4 = 30.7f; return v; }()), S_OK);
    EXPECT_EQ(get(two.get(), td::kHeight), "30");
    EXPECT_EQ(get(item(tabs.get(), variant_i2(1)).get(), td::kHeight), "30");
    ASSERT_EQ(put(d.get(), td::kTabWidthStyle, variant_i2(2)), S_OK);
    ASSERT_EQ(put(two.get(), td::kWidth, variant_i2(80)), S_OK);
    EXPECT_EQ(get(two.get(), td::kWidth), "80");
    EXPECT_EQ(get(item(tabs.get(), variant_i2(1)).get(), td::kWidth), "80");
    EXPECT_EQ(get(two.get(), td::kLeft), std::to_string(std::stoi(get(item(tabs.get(), variant_i2(1)).get(), td::kLeft)) + 80));
    HRESULT scode = 0;
    EXPECT_EQ(put(two.get(), td::kWidth, variant_i2(-5), &scode), DISP_E_EXCEPTION);
    EXPECT_EQ(scode, ts::kBadValue);
    const int top = std::stoi(get(d.get(), td::kClientTop));
    EXPECT_GE(top, std::stoi(get(two.get(), td::kTop)) + 30);
    EXPECT_EQ(std::stoi(get(d.get(), td::kClientTop)) + std::stoi(get(d.get(), td::kClientHeight)) + 2, 200);
    EXPECT_EQ(get(d.get(), td::kClientWidth), "296");
}

TEST_F(TabHost, TheDefaultControlSavesTheseBytes) {
    Ref<Dispatch> d = create();
    EXPECT_EQ(query<PersistStreamInit>(d.get())->is_dirty(), S_OK);
    Bytes want = head();
    append(&want, {0x01, 0x00, 0x04});
    append(&want, std::string("Tab1"));
    append(&want, {0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(saved(d.get()), want);
    EXPECT_EQ(query<PersistStreamInit>(d.get())->is_dirty(), S_FALSE);
    uint64_t max = 0;
    EXPECT_EQ(query<PersistStreamInit>(d.get())->get_size_max(&max), E_NOTIMPL);
}

// A storage holds the same bytes in its stream "Contents"; the control is
// clean once the container says the save is complete.
TEST_F(TabHost, AStorageKeepsTheStreamsBytesInContents) {
    Ref<Dispatch> d = create();
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    ASSERT_EQ(add(tabs.get(), 2, u"&Second"), S_OK);
    ASSERT_EQ(put(d.get(), td::kMultiRow, variant_bool(true)), S_OK);
    Ref<PersistStorage> ps = query<PersistStorage>(d.get());
    ASSERT_TRUE(ps);
    Guid id{};
    ASSERT_EQ(ps->get_class_id(&id), S_OK);
    EXPECT_EQ(id, ts::kTabstripClsid);
    Ref<LockBytes> lb = lock_bytes_on_memory();
    Ref<Storage> stg;
    ASSERT_EQ(storage_create_on(lb.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stg.put()), S_OK);
    ASSERT_EQ(ps->save(stg.get(), false), S_OK);
    EXPECT_EQ(ps->is_dirty(), S_OK);
    ASSERT_EQ(ps->save_completed(nullptr), S_OK);
    EXPECT_EQ(ps->is_dirty(), S_FALSE);
    EXPECT_EQ(query<PersistStreamInit>(d.get())->is_dirty(), S_FALSE);
    // Byte for byte the stream's form.
    Ref<Stream> contents;
    ASSERT_EQ(stg->open_stream(u"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, contents.put()), S_OK);
    Bytes in_storage;
    uint8_t buf[512];
    uint32_t got = 0;
    while (succeeded(contents->read(buf, sizeof buf, &got)) && got > 0) in_storage.insert(in_storage.end(), buf, buf + got);
    contents.reset();
    EXPECT_EQ(in_storage, saved(d.get()));
    Bytes want = head();
    append(&want, {0x02, 0x00, 0x04});
    append(&want, std::string("Tab1"));
    append(&want, {0x07});
    append(&want, std::string("&Second"));
    append(&want, {0x00, 0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(in_storage, want);

    Ref<Dispatch> e = create();
    ASSERT_EQ(query<PersistStorage>(e.get())->load(stg.get()), S_OK);
    Ref<Dispatch> etabs = get_object(e.get(), td::kTabs);
    EXPECT_EQ(captions(etabs.get()), "Tab1|&Second");
    EXPECT_EQ(get(e.get(), td::kMultiRow), "True");
    // A storage without the stream is refused and changes nothing.
    Ref<Storage> empty;
    Ref<LockBytes> lb2 = lock_bytes_on_memory();
    ASSERT_EQ(storage_create_on(lb2.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, empty.put()), S_OK);
    EXPECT_TRUE(failed(query<PersistStorage>(e.get())->load(empty.get())));
    EXPECT_EQ(captions(etabs.get()), "Tab1|&Second");
    EXPECT_EQ(query<PersistStorage>(e.get())->load(nullptr), E_POINTER);
}

TEST_F(TabHost, CaptionLengthsTakeTheirPrefixesAndLoadBack) {
    Ref<Dispatch> d = create();
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    ASSERT_EQ(call(tabs.get(), td::kClear, {}), S_OK);
    const std::string c254(254, 'a'), c255(255, 'b'), c300(300, 'c');
    for (const std::string& c : {c254, c255, c300, std::string()})
        ASSERT_EQ(add(tabs.get(), count(tabs.get()) + 1, utf8_to_utf16(c).c_str()), S_OK);
    ASSERT_EQ(put(d.get(), td::kTabWidthStyle, variant_i2(2)), S_OK);
    ASSERT_EQ(put(d.get(), td::kMultiRow, variant_bool(true)), S_OK);
    Bytes want = head();
    append(&want, {0x04, 0x00});
    append(&want, {0xFE});
    append(&want, c254);
    append(&want, {0xFF, 0xFF, 0x00});
    append(&want, c255);
    append(&want, {0xFF, 0x2C, 0x01});
    append(&want, c300);
    append(&want, {0x00});
    append(&want, {0x00, 0x00, 0x02, 0x00, 0x01});
    const Bytes got = saved(d.get());
    EXPECT_EQ(got, want);

    Ref<Dispatch> back = create();
    ASSERT_EQ(load(back.get(), got), S_OK);
    Ref<Dispatch> back_tabs = get_object(back.get(), td::kTabs);
    EXPECT_EQ(count(back_tabs.get()), 4);
    EXPECT_EQ(caption(back_tabs.get(), 2), c255);
    EXPECT_EQ(get(back.get(), td::kTabWidthStyle), "2");
    EXPECT_EQ(get(back.get(), td::kMultiRow), "True");
    EXPECT_EQ(saved(back.get()), got);
    // A 32-bit length (the form past 65533 bytes) is read too.
    Bytes wide = head();
    append(&wide, {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00});
    append(&wide, std::string("abc"));
    append(&wide, {0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_EQ(load(back.get(), wide), S_OK);
    EXPECT_EQ(captions(back_tabs.get()), "abc");
}

TEST_F(TabHost, OlderStreamsAndStreamsWithoutAFontLoad) {
    Ref<Dispatch> d = create();
    ASSERT_EQ(put(d.get(), td::kTabWidthStyle, variant_i2(1)), S_OK);
    ASSERT_EQ(put(d.get(), td::kMultiRow, variant_bool(true)), S_OK);
    // Version 0x00010000: no trailer; the styles keep their values.
    Bytes old = head(0x00010000);
    append(&old, {0x02, 0x00, 0x03});
    append(&old, std::string("One"));
    append(&old, {0x04});
    append(&old, std::string("&Two"));
    ASSERT_EQ(load(d.get(), old), S_OK);
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    EXPECT_EQ(captions(tabs.get()), "One|&Two");
    EXPECT_EQ(get(d.get(), td::kTabWidthStyle), "1");
    EXPECT_EQ(get(d.get(), td::kMultiRow), "True");
    ControlInfo info;
    ASSERT_EQ(query<OleControl>(d.get())->get_control_info(&info), S_OK);
    EXPECT_EQ(info.accelerators.size(), 2u);

    // A second marker of 0xFF: the captions load and the font stays.
    Ref<Dispatch> mine;
    FontDesc desc;
    desc.name = "Times";
    ASSERT_EQ(font_create(desc, mine.put()), S_OK);
    ASSERT_EQ(put(d.get(), td::kFont, variant_dispatch(mine.get())), S_OK);
    Bytes nofont;
    append(&nofont, {0x02, 0x00, 0x01, 0x00, 0x10, 0x27, 0, 0, 0x10, 0x27, 0, 0, 0x44, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    append(&nofont, {0x01, 0x00, 0x01});
    append(&nofont, std::string("X"));
    append(&nofont, {0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_EQ(load(d.get(), nofont), S_OK);
    EXPECT_EQ(captions(tabs.get()), "X");
    EXPECT_EQ(get(get_object(d.get(), td::kFont).get(), 0), "Times");
    SizeL ext{};
    ASSERT_EQ(query<OleObject>(d.get())->get_extent(DVASPECT_CONTENT, &ext), S_OK);
    EXPECT_EQ(ext.cx, 10000);
    // A font object's data before the font (an object of the font class)
    // is read and dropped.
    Bytes extra = head();
    const Bytes plain = head();
    const Bytes font_part(plain.begin() + 19, plain.end());  // class id and data
    extra.erase(extra.begin() + 16, extra.begin() + 17);
    extra.insert(extra.begin() + 16, 0x00);
    extra.insert(extra.begin() + 17, font_part.begin(), font_part.end());
    append(&extra, {0x01, 0x00, 0x01});
    append(&extra, std::string("Y"));
    append(&extra, {0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_EQ(load(d.get(), extra), S_OK);
    EXPECT_EQ(captions(tabs.get()), "Y");
    EXPECT_EQ(get(get_object(d.get(), td::kFont).get(), 0), "MS Sans Serif");
}

// A stream that is not the layout: a storage error, the control as it was.
TEST_F(TabHost, DamagedStreamsAreRefusedAndChangeNothing) {
    Ref<Dispatch> d = create();
    Ref<Dispatch> tabs = get_object(d.get(), td::kTabs);
    ASSERT_EQ(add(tabs.get(), 2, u"Kept"), S_OK);
    ASSERT_EQ(put(d.get(), td::kTabWidthStyle, variant_i2(1)), S_OK);
    const Bytes before = saved(d.get());
    Bytes good = head();
    append(&good, {0x02, 0x00, 0x01});
    append(&good, std::string("A"));
    append(&good, {0x01});
    append(&good, std::string("B"));
    append(&good, {0x00, 0x00, 0x02, 0x00, 0x00});
    auto with = [&](size_t at, std::initializer_list<int> v) {
        Bytes b = good;
        size_t i = at;
        for (int x : v) b[i++] = uint8_t(x);
        return b;
    };
    std::vector<std::pair<std::string, Bytes>> cases;
    // Every stream cut short.
    for (size_t n = 0; n < good.size(); ++n) {
        std::string what = "cut at ";
        what += std::to_string(n);
        cases.emplace_back(what, Bytes(good.begin(), good.begin() + long(n)));
    }
    cases.emplace_back("negative extent", with(7, {0x80}));
    cases.emplace_back("an object of another class first", [&] {
        Bytes b = good;
        b[16] = 0x00;
        const uint8_t other[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        b.insert(b.begin() + 17, std::begin(other), std::end(other));
        return b;
    }());
    cases.emplace_back("font layout 2", with(35, {0x02}));
    cases.emplace_back("font weight 0", with(39, {0x00, 0x00}));
    cases.emplace_back("font size 0", with(41, {0, 0, 0, 0}));
    cases.emplace_back("unknown font flag", with(38, {0x80}));
    cases.emplace_back("font name past the end", with(45, {0xFF}));
    cases.emplace_back("more tabs than the stream holds", with(59, {0x03, 0x00}));
    cases.emplace_back("more tabs than a control has", with(59, {0x00, 0x80}));
    cases.emplace_back("caption past the end", with(61, {0x09}));
    cases.emplace_back("a 16-bit length past the end", with(61, {0xFF}));
    cases.emplace_back("a 32-bit length too long", [&] {
        Bytes b = head();
        append(&b, {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00});
        append(&b, std::string(65536, 'z'));
        append(&b, {0x00, 0x00, 0x00, 0x00, 0x00});
        return b;
    }());
    cases.emplace_back("TabWidthStyle 3", with(good.size() - 3, {0x03, 0x00}));
    cases.emplace_back("TabWidthStyle -1", with(good.size() - 3, {0xFF, 0xFF}));
    for (const auto& [what, bytes] : cases) {
        const HRESULT h = load(d.get(), bytes);
        EXPECT_EQ(h, STG_E_READFAULT) << what;
        EXPECT_EQ(saved(d.get()), before) << what;
    }
    EXPECT_EQ(load(d.get(), good), S_OK);
    EXPECT_EQ(captions(tabs.get()), "A|B");
}

TEST_F(TabHost, FuzzedStreamsNeverCrashTheLoader) {
    Ref<Dispatch> d = sited();
    ASSERT_EQ(query<OleObject>(d.get())->do_verb(OLEIVERB_SHOW, nullptr, site.get(), 0, desk.frame, &site->position),
              S_OK);
    Bytes good = head();
    append(&good, {0x03, 0x00, 0x04});
    append(&good, std::string("&One"));
    append(&good, {0xFF, 0x05, 0x00});
    append(&good, std::string("Two&x"));
    append(&good, {0x00});
    append(&good, {0x00, 0x00, 0x02, 0x00, 0x01});
    std::mt19937 rng(20261215);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = good;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] = uint8_t(rng()); break;
            case 1: b[at] ^= uint8_t(1u << (rng() % 8)); break;
            case 2: b[at] = rng() % 2 ? 0xFF : 0x00; break;
            default: b.insert(b.begin() + long(at), uint8_t(rng())); break;
            }
        }
        if (rng() % 8 == 0) b.resize(rng() % b.size());
        const HRESULT h = load(d.get(), b);
        if (failed(h)) {
            EXPECT_EQ(hresult_facility(h), FACILITY_STORAGE) << round;
            continue;
        }
        ++loaded;
        // What loads saves and loads again to the same bytes.
        const Bytes again = saved(d.get());
        ASSERT_EQ(load(d.get(), again), S_OK) << round;
        EXPECT_EQ(saved(d.get()), again) << round;
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace

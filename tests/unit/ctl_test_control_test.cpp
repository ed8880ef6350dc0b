// The test control, made by its registered library, in a headless test
// container: properties by name and DISPID, events with a by-reference
// argument the container writes, property notifications with a refused
// edit, its state in a stream byte for byte, in-place activation making a
// window under the site's window on the container's window layer, the
// class variants' OLEMISC bits, mnemonics, and aggregation.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "com_test_util.h"
#include "controls/testctl/test_control.h"
#include "ctl_fake_site.h"
#include "platform/com/activation.h"
#include "platform/com/storage.h"
#include "platform/com/view_object.h"
#include "platform/settings.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/ui/qt/qt_backend.h"

using namespace zvk::com;
using namespace ctltest;
namespace tc = zvk::ctl::testctl;
namespace fs = std::filesystem;

namespace {

// Fixture that creates the control through `create_instance` by class id, so `scratch.open` has to
// succeed before a test body runs. The fatal assertion in `SetUp` keeps the body from running
// otherwise. The site is built on the desk's window layer and frame, so any window the control
// makes can be checked through `desk.facade`.
class TestControlHost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(scratch.open("ctlhost", TESTCTL_MODULE), S_OK);
        site = make<FakeSite>(&desk.layer, desk.frame);
    }
    // The site goes before the scratch settings are closed, and so also before `desk`, whose layer
    // it was given.
    void TearDown() override {
        site.reset();
        scratch.close();
    }
    // Uses `EXPECT` because gtest's `ASSERT` macros only work in functions returning void. A
    // failed creation is recorded, but the caller still gets whatever `d` holds.
    Ref<Dispatch> create(const Guid& clsid = tc::kControlClsid) {
        Ref<Dispatch> d;
        EXPECT_EQ(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()), S_OK);
        return d;
    }
    // Sited and shown in place at the site's position.
    Ref<Dispatch> show(const Guid& clsid = tc::kControlClsid) {
        Ref<Dispatch> d = create(clsid);
        Ref<OleObject> o = query<OleObject>(d.get());
        // The site is set before the verb is run, so the control can already ask its container for
        // ambient properties when it shows itself.
        EXPECT_EQ(o->set_client_site(site.get()), S_OK);
        EXPECT_EQ(o->do_verb(OLEIVERB_SHOW, nullptr, site.get(), 0, desk.frame, &site->position), S_OK);
        return d;
    }
    // Answers 0 when the object has no in-place interface or when `get_window` leaves `h`
    // unwritten, so tests can use 0 to mean "no window".
    static uint32_t window_of(Unknown* u) {
        uint32_t h = 0;
        Ref<OleInPlaceObject> ip = query<OleInPlaceObject>(u);
        if (ip) ip->get_window(&h);
        return h;
    }
    // Connects `sink` to the connection point for `iid`. The cookie is the only handle for undoing
    // it, so a test that wants to unadvise has to keep it.
    static uint32_t advise(Unknown* u, const Guid& iid, Unknown* sink) {
        Ref<ConnectionPointContainer> cpc = query<ConnectionPointContainer>(u);
        Ref<ConnectionPoint> cp;
        EXPECT_EQ(cpc->find_connection_point(iid, cp.put()), S_OK);
        uint32_t cookie = 0;
        EXPECT_EQ(cp->advise(sink, &cookie), S_OK);
        return cookie;
    }
    // Reads a property as UTF-8 text, giving "?" if the read or the conversion fails, so a failure
    // shows up as a plain mismatch. The conversion passes no flags, so a true boolean comes back
    // as "-1" and not as "True".
    static std::string get_text(Dispatch* d, const char16_t* name) {
        ScopedVariant r, t;
        if (failed(comtest::call(d, name, DISPATCH_PROPERTYGET, {}, &r))) return "?";
        if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return "?";
        return utf16_to_utf8(bstr_view(t.bstr));
    }

    // Members are destroyed in reverse order: the site first, then the desk it points into, then
    // the scratch settings.
    ScratchSettings scratch;
    Desk desk;
    Ref<FakeSite> site;
};

TEST_F(TestControlHost, PropertiesAnswerByNameAndByDispid) {
    Ref<Dispatch> d = create();
    struct Case {
        const char16_t* name;
        DispId id;
        Variant value;
        const char* read_back;
    };
    // The odd spellings are deliberate: "caption", "VALUE" and "number" must find their properties
    // whatever the case. Two values also arrive in another type than the property's: the integer 1
    // becomes True and the text "-12" becomes a number.
    const Case cases[] = {
        {u"caption", DISPID_CAPTION, variant_bstr(u"&Go on"), "&Go on"},
        {u"VALUE", DISPID_VALUE, variant_i4(1), "True"},
        {u"Text", DISPID_TEXT, variant_bstr(u"caf\u00e9"), "caf\u00e9"},
        {u"number", tc::kDispNumber, variant_bstr(u"-12"), "-12"},
    };
    for (const Case& c : cases) {
        DispId id = 0;
        const char16_t* names[] = {c.name};
        ASSERT_EQ(d->get_ids_of_names(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, c.id);
        ASSERT_EQ(comtest::call(d.get(), c.name, DISPATCH_PROPERTYPUT, {c.value}), S_OK);
        // Read back by DISPID, as a container that kept the id does.
        ScopedVariant r, t;
        DispParams none;
        ASSERT_EQ(d->invoke(c.id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr), S_OK);
        // `VARIANT_ALPHABOOL` makes the boolean read "True" here, where `get_text` would give
        // "-1". The other three cases are not booleans and are unaffected.
        ASSERT_EQ(variant_change_type(&t, &r, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
        EXPECT_EQ(utf16_to_utf8(bstr_view(t.bstr)), c.read_back);
    }
    // Wrong types and names are the table's errors.
    EXPECT_EQ(comtest::call(d.get(), u"Number", DISPATCH_PROPERTYPUT, {variant_bstr(u"many")}), DISP_E_TYPEMISMATCH);
    // An unknown name fails in the lookup, before any value is involved, hence a different error
    // from the text "many", which finds its property but cannot be converted.
    EXPECT_EQ(comtest::call(d.get(), u"Colour", DISPATCH_PROPERTYGET, {}), DISP_E_UNKNOWNNAME);
    uint32_t count = 0;
    EXPECT_EQ(d->get_type_info_count(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // Its class information names the events as the default source.
    Ref<ProvideClassInfo> pci = query<ProvideClassInfo>(d.get());
    const CoClassInfo* ci = nullptr;
    ASSERT_EQ(pci->get_class_info(&ci), S_OK);
    EXPECT_EQ(ci->clsid, tc::kControlClsid);
    ASSERT_EQ(ci->interfaces.size(), 2u);
    // Containers find the outgoing interface by these flags: source marks it as one the control
    // calls, and default picks it out as the event set to connect to.
    EXPECT_EQ(ci->interfaces[1].flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    EXPECT_EQ(ci->interfaces[1].type->iid, tc::kEventsIid);
}

// The log holds "request" when the control asks and "changed" when it tells, each followed by the
// DISPID. A request with no matching "changed" is therefore a refused edit.
TEST_F(TestControlHost, ChangesAskFirstAndTellAfterAndARefusalKeepsTheValue) {
    Ref<Dispatch> d = create();
    Ref<NotifySink> sink = make<NotifySink>();
    advise(d.get(), IID_IPropertyNotifySink, sink->unknown());
    Ref<PersistStreamInit> ps = query<PersistStreamInit>(d.get());
    // `S_FALSE` means unchanged and `S_OK` means dirty. Both are success codes, so they have to be
    // compared exactly and not through `failed`.
    EXPECT_EQ(ps->is_dirty(), S_FALSE);
    sink->refuse = DISPID_CAPTION;
    ASSERT_EQ(comtest::call(d.get(), u"Number", DISPATCH_PROPERTYPUT, {variant_i4(5)}), S_OK);
    // The put still returns `S_OK` although the sink refuses it. The refusal shows only in the log
    // and in the caption keeping its initial "&Test".
    ASSERT_EQ(comtest::call(d.get(), u"Caption", DISPATCH_PROPERTYPUT, {variant_bstr(u"No")}), S_OK);
    // The same value again changes nothing and asks nothing.
    ASSERT_EQ(comtest::call(d.get(), u"Number", DISPATCH_PROPERTYPUT, {variant_i4(5)}), S_OK);
    EXPECT_EQ(sink->log, (std::vector<std::string>{"request 1", "changed 1", "request -518"}));
    EXPECT_EQ(get_text(d.get(), u"Caption"), "&Test");
    EXPECT_EQ(get_text(d.get(), u"Number"), "5");
    EXPECT_EQ(ps->is_dirty(), S_OK);
    // DoClick toggles Value through the same road.
    sink->log.clear();
    ASSERT_EQ(comtest::call(d.get(), u"DoClick", DISPATCH_METHOD, {}), S_OK);
    EXPECT_EQ(sink->log, (std::vector<std::string>{"request 0", "changed 0"}));
}

TEST_F(TestControlHost, EventsReachEverySinkAndByReferenceAnswersComeBack) {
    Ref<Dispatch> d = create();
    Ref<EventSink> first = make<EventSink>(tc::kEventsIid), second = make<EventSink>(tc::kEventsIid);
    advise(d.get(), tc::kEventsIid, first->unknown());
    const uint32_t c2 = advise(d.get(), tc::kEventsIid, second->unknown());
    // The first sink writes 42 into the by-reference argument when this event arrives. The second
    // has no answer set, so it must leave the value alone for 42 to come back.
    first->answer_id = tc::kEventChange;
    first->answer = 42;
    ScopedVariant r;
    ASSERT_EQ(comtest::call(d.get(), u"RaiseChange", DISPATCH_METHOD, {variant_i4(3), variant_bstr(u"abc")}, &r),
              S_OK);
    // `RaiseChange` returns what the sinks left in the by-reference argument. It started at 0, as
    // the first sink's "&0" shows.
    EXPECT_EQ(r.i4, 42);
    // Arguments in call order: Text, Count, then Answer by reference (the
    // second sink sees what the first wrote).
    EXPECT_EQ(first->events, (std::vector<std::string>{"1 abc 3 &0"}));
    EXPECT_EQ(second->events, (std::vector<std::string>{"1 abc 3 &42"}));
    ASSERT_EQ(comtest::call(d.get(), u"DoClick", DISPATCH_METHOD, {}), S_OK);
    EXPECT_EQ(first->events.back(), "-600");
    // Frozen events reach nobody; an unadvised sink hears no more.
    Ref<OleControl> oc = query<OleControl>(d.get());
    // Freezing is undone before the last `DoClick`; otherwise the first sink would miss that one
    // too.
    oc->freeze_events(true);
    comtest::call(d.get(), u"DoClick", DISPATCH_METHOD, {});
    oc->freeze_events(false);
    Ref<ConnectionPointContainer> cpc = query<ConnectionPointContainer>(d.get());
    Ref<ConnectionPoint> cp;
    ASSERT_EQ(cpc->find_connection_point(tc::kEventsIid, cp.put()), S_OK);
    ASSERT_EQ(cp->unadvise(c2), S_OK);
    comtest::call(d.get(), u"DoClick", DISPATCH_METHOD, {});
    // The first sink heard the change, the click before freezing and the click after thawing,
    // which makes three. The second was unadvised before that last click, so it stays at two.
    EXPECT_EQ(first->events.size(), 3u);
    EXPECT_EQ(second->events.size(), 2u);
    std::vector<Guid> points;
    ASSERT_EQ(cpc->enum_connection_points(&points), S_OK);
    EXPECT_EQ(points, (std::vector<Guid>{tc::kEventsIid, IID_IPropertyNotifySink}));
    // The event interface is a dispatch interface, but its connection point answers only to its
    // own id, so asking with plain `IID_IDispatch` finds nothing.
    EXPECT_EQ(cpc->find_connection_point(IID_IDispatch, cp.put()), CONNECT_E_NOCONNECTION);
}

TEST_F(TestControlHost, StateGoesIntoAStreamByteForByteAndBack) {
    Ref<Dispatch> d = create();
    comtest::call(d.get(), u"Caption", DISPATCH_PROPERTYPUT, {variant_bstr(u"&Go")});
    comtest::call(d.get(), u"Value", DISPATCH_PROPERTYPUT, {variant_bool(true)});
    comtest::call(d.get(), u"Number", DISPATCH_PROPERTYPUT, {variant_i4(-2)});
    comtest::call(d.get(), u"Text", DISPATCH_PROPERTYPUT, {variant_bstr(u"\u00e9")});
    Ref<PersistStreamInit> ps = query<PersistStreamInit>(d.get());
    Guid clsid;
    ASSERT_EQ(ps->get_class_id(&clsid), S_OK);
    EXPECT_EQ(clsid, tc::kControlClsid);
    Ref<Stream> s = stream_on_memory();
    // Passing true clears the dirty flag once the state is saved, which the next check relies on.
    ASSERT_EQ(ps->save(s.get(), true), S_OK);
    EXPECT_EQ(ps->is_dirty(), S_FALSE);
    // Traced by field, low byte first: 1,0 is the version; 1,0 is Value as true; FE FF FF FF is
    // Number, -2. Then 3,0,0,0 counts the bytes of "&Go", and 2,0,0,0 counts the two UTF-8 bytes
    // C3 A9 of the one-letter Text. Lengths therefore count bytes and not characters. In all 21
    // bytes, and `get_size_max` must give exactly that. Changing this layout breaks streams
    // already saved.
    const std::vector<uint8_t> golden = {1, 0, 1, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, '&', 'G', 'o',
                                         2, 0, 0, 0, 0xC3, 0xA9};
    uint64_t size = 0;
    ASSERT_EQ(ps->get_size_max(&size), S_OK);
    EXPECT_EQ(size, golden.size());
    std::vector<uint8_t> bytes(64);
    // The read asks for 64 bytes, more than the state needs, so that surplus output would also
    // show up. `got` then trims the buffer to what was really there.
    uint32_t got = 0;
    // Saving left the stream position after the last byte, so without this seek the read would
    // find nothing.
    ASSERT_EQ(s->seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->read(bytes.data(), 64, &got), S_OK);
    bytes.resize(got);
    EXPECT_EQ(bytes, golden);

    // A new control loads it; damaged bytes are refused and change nothing.
    Ref<Dispatch> e = create();
    Ref<PersistStreamInit> pe = query<PersistStreamInit>(e.get());
    ASSERT_EQ(pe->init_new(), S_OK);
    // 9 is neither the saved -2 nor the number in the damaged streams, so any value taken over
    // from one would be noticed.
    comtest::call(e.get(), u"Number", DISPATCH_PROPERTYPUT, {variant_i4(9)});
    // Each entry breaks one thing. The second is well formed apart from its first byte. The last
    // turns the caption length 3,0,0,0 into FF,0,0,7F, which is 0x7F0000FF: still positive as a
    // signed number, so it is the check against the remaining bytes that has to catch it.
    std::vector<std::vector<uint8_t>> damaged = {
        {},
        {2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                      // another version
        std::vector<uint8_t>(golden.begin(), golden.end() - 1),                // cut short
        [&] { auto v = golden; v.push_back(0); return v; }(),                 // bytes after the text
        [&] { auto v = golden; v[8] = 0xFF; v[11] = 0x7F; return v; }(),      // a length past the end
    };
    for (const auto& bad : damaged) {
        Ref<Stream> b = stream_on_memory(bad);
        EXPECT_TRUE(failed(pe->load(b.get()))) << bad.size();
        // In the last three streams Number is intact and comes before the damage. That it stays 9
        // shows that `load` takes nothing over until the whole stream has proved good.
        EXPECT_EQ(get_text(e.get(), u"Number"), "9");
    }
    ASSERT_EQ(s->seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(pe->load(s.get()), S_OK);
    EXPECT_EQ(get_text(e.get(), u"Caption"), "&Go");
    EXPECT_EQ(get_text(e.get(), u"Value"), "-1");
    EXPECT_EQ(get_text(e.get(), u"Number"), "-2");
    EXPECT_EQ(get_text(e.get(), u"Text"), "\u00e9");
}

TEST_F(TestControlHost, ShownInPlaceItMakesAWindowUnderTheSitesWindowAndDrawsItself) {
    Ref<Dispatch> d = show();
    const uint32_t w = window_of(d.get());
    ASSERT_NE(w, 0u);
    EXPECT_EQ(desk.facade.get_parent(w), desk.frame);
    // The site's position rectangle, 120 wide and 24 high, in the coordinates of the parent
    // window.
    EXPECT_EQ(desk.facade.get_window_rect_in_parent(w), (ui::Rect{20, 30, 140, 54}));
    EXPECT_TRUE(desk.facade.is_window_visible(w));
    EXPECT_EQ(site->shown, 1);
    EXPECT_EQ(site->log, (std::vector<std::string>{"inplace"}));
    // Its face: the caption without "&", drawn on the container's back end
    // in the container's ambient colours.
    site->set_ambient(DISPID_AMBIENT_BACKCOLOR, variant_i4(0x00FFEEDD));
    // Changing the site's value alone does not reach a control that is already showing; the
    // container has to announce the change.
    query<OleControl>(d.get())->on_ambient_property_change(DISPID_AMBIENT_BACKCOLOR);
    // Paints at once, so that the recorded drawing is from after the colour change.
    desk.facade.update_window(w);
    const auto& ops = desk.backend.drawing(w);
    bool caption = false, back = false;
    for (const ui::DrawOp& op : ops) {
        caption |= op.kind == ui::DrawOp::kText && op.text == "Test";
        back |= op.kind == ui::DrawOp::kFill && op.foreground == (ui::Colour{0xDD, 0xEE, 0xFF});
    }
    EXPECT_TRUE(caption);
    EXPECT_TRUE(back);
    // A click in it toggles Value and fires Click; it tells its site of
    // the focus.
    Ref<EventSink> events = make<EventSink>(tc::kEventsIid);
    advise(d.get(), tc::kEventsIid, events->unknown());
    const ui::Rect r = desk.facade.get_window_rect(w);
    // The click is given in screen coordinates, hence `get_window_rect` and not the rectangle in
    // the parent. It takes effect once the desk is pumped.
    desk.backend.click(ui::MK_LBUTTON, ui::Point{r.left + 5, r.top + 5});
    desk.pump();
    EXPECT_EQ(events->events, (std::vector<std::string>{"-600"}));
    EXPECT_EQ(get_text(d.get(), u"Value"), "-1");
    EXPECT_EQ(site->log.back(), "focus");
    // Moved by the container; UI-activated it becomes the frame's active
    // object; deactivated its window goes.
    Ref<OleInPlaceObject> ip = query<OleInPlaceObject>(d.get());
    ASSERT_EQ(ip->set_object_rects(RectL{5, 6, 105, 36}, RectL{5, 6, 105, 36}), S_OK);
    EXPECT_EQ(desk.facade.get_window_rect_in_parent(w), (ui::Rect{5, 6, 105, 36}));
    Ref<OleObject> o = query<OleObject>(d.get());
    ASSERT_EQ(o->do_verb(OLEIVERB_UIACTIVATE, nullptr, site.get(), 0, desk.frame, &site->position), S_OK);
    EXPECT_TRUE(site->frame_->active_);
    // The control is still UI-active here, and nobody UI-deactivates it first. It has to do that
    // step itself, which is why "uideactivate" comes before "inplacedeactivate" in the log.
    ASSERT_EQ(ip->in_place_deactivate(), S_OK);
    EXPECT_FALSE(desk.facade.is_window(w));
    EXPECT_FALSE(site->frame_->active_);
    EXPECT_EQ(window_of(d.get()), 0u);
    // Focus entries are left out because only the order of the activation steps matters here.
    std::vector<std::string> steps;
    for (const std::string& s : site->log)
        if (s != "focus" && s != "unfocus") steps.push_back(s);
    EXPECT_EQ(steps, (std::vector<std::string>{"inplace", "uiactivate", "uideactivate", "inplacedeactivate"}));
    ASSERT_EQ(o->set_client_site(nullptr), S_OK);
}

TEST_F(TestControlHost, ClassVariantsSayWhatTheyAreAndShowAccordingly) {
    struct Case {
        Guid clsid;
        uint32_t misc;
        bool window_in_user_mode;
        bool window_in_design_mode;
    };
    // The two flags say whether showing the control yields a window when the container's user mode
    // is true and when it is false. The class that is invisible at run time has one only in design
    // mode; the windowless class has none in either.
    const Case cases[] = {
        {tc::kControlClsid, OLEMISC_SETCLIENTSITEFIRST, true, true},
        {tc::kLabelClsid, OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTSLIKELABEL, true, true},
        {tc::kInvisibleClsid, OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME, false, true},
        {tc::kWindowlessClsid, OLEMISC_SETCLIENTSITEFIRST, false, false},
    };
    for (const Case& c : cases) {
        for (bool user : {true, false}) {
            // Set before `show`, since the mode decides whether a window is made. Each round uses
            // a new control, so nothing carries over from the other mode.
            site->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(user));
            Ref<Dispatch> d = show(c.clsid);
            uint32_t misc = 0;
            ASSERT_EQ(query<OleObject>(d.get())->get_misc_status(DVASPECT_CONTENT, &misc), S_OK);
            EXPECT_EQ(misc, c.misc);
            EXPECT_EQ(window_of(d.get()) != 0, user ? c.window_in_user_mode : c.window_in_design_mode)
                << guid_format(c.clsid) << " user " << user;
            // Deactivated and unsited each round, because all eight controls share the one site.
            query<OleInPlaceObject>(d.get())->in_place_deactivate();
            query<OleObject>(d.get())->set_client_site(nullptr);
        }
    }
    // The windowless one draws itself where its container asks.
    Ref<Dispatch> d = create(tc::kWindowlessClsid);
    ui::RecordingCanvas canvas;
    Ref<ViewObject> view = query<ViewObject>(d.get());
    // This control has neither site nor window: the canvas and the rectangle passed in are all it
    // needs to draw.
    ASSERT_EQ(view->draw(DVASPECT_CONTENT, &canvas, ui::Rect{0, 0, 100, 20}), S_OK);
    bool caption = false;
    for (const ui::DrawOp& op : canvas.ops()) caption |= op.kind == ui::DrawOp::kText && op.text == "Test";
    EXPECT_TRUE(caption);
    // An aspect it does not draw is refused with an error and not drawn as content.
    EXPECT_EQ(view->draw(4, &canvas, ui::Rect{0, 0, 100, 20}), DV_E_DVASPECT);
}

TEST_F(TestControlHost, TheCaptionsMnemonicClicksIt) {
    Ref<Dispatch> d = create();
    Ref<OleControl> oc = query<OleControl>(d.get());
    struct Case {
        const char16_t* caption;
        uint32_t vk;  // 0: none
    };
    // The mnemonic is the character after a single "&", given as an upper-case key, so "Save &as"
    // yields 'A'. A doubled "&&" is a literal ampersand and a trailing "&" has nothing to mark, so
    // neither gives a key.
    const Case cases[] = {{u"&Go", 'G'}, {u"Save &as", 'A'}, {u"A && B", 0}, {u"Plain", 0}, {u"End&", 0}};
    for (const Case& c : cases) {
        // The same control takes each caption in turn, so "A && B" also checks that the key from
        // "Save &as" is dropped.
        comtest::call(d.get(), u"Caption", DISPATCH_PROPERTYPUT, {variant_bstr(c.caption)});
        ControlInfo info;
        ASSERT_EQ(oc->get_control_info(&info), S_OK);
        if (c.vk == 0) {
            EXPECT_TRUE(info.accelerators.empty()) << utf16_to_utf8(c.caption);
        } else {
            ASSERT_EQ(info.accelerators.size(), 1u);
            EXPECT_EQ(info.accelerators[0].vk, c.vk);
            EXPECT_TRUE(info.accelerators[0].alt);
        }
    }
    Ref<EventSink> events = make<EventSink>(tc::kEventsIid);
    advise(d.get(), tc::kEventsIid, events->unknown());
    // The caption is now "End&", which has no mnemonic, and the message is empty, yet the control
    // clicks. Matching the key is the container's task; the control does not check it again.
    ASSERT_EQ(oc->on_mnemonic(ui::Msg{}), S_OK);
    EXPECT_EQ(events->events, (std::vector<std::string>{"-600"}));
    EXPECT_EQ(get_text(d.get(), u"Value"), "-1");
}

TEST_F(TestControlHost, OnTheToolkitItsWindowShowsItsFaceAndTakesClicks) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt picks its platform plugin when the application starts, so the environment variable has to
    // be set before this call. Without a usable toolkit the test is skipped, not failed.
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    ui::Ui facade(*qt);
    ui::FacadeWindowLayer layer(facade, true);
    ui::CreateParams p;
    p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
    p.rect = {100, 100, 100 + 300, 100 + 120};
    p.text = "Container";
    const ui::Hwnd frame = facade.create_window(p);
    auto pump = [&] { settle_toolkit(facade, *qt); };
    {
        // The inner block makes the site and the control let go of the layer and the frame before
        // the frame is destroyed.
        Ref<FakeSite> qsite = make<FakeSite>(&layer, frame);
        Ref<Dispatch> d = create();
        Ref<OleObject> o = query<OleObject>(d.get());
        ASSERT_EQ(o->set_client_site(qsite.get()), S_OK);
        comtest::call(d.get(), u"Caption", DISPATCH_PROPERTYPUT, {variant_bstr(u"&Toolkit face")});
        ASSERT_EQ(o->do_verb(OLEIVERB_SHOW, nullptr, qsite.get(), 0, frame, &qsite->position), S_OK);
        pump();
        const uint32_t w = window_of(d.get());
        ASSERT_NE(w, 0u);
        EXPECT_TRUE(facade.is_window_visible(w));
        const ui::Rect r = facade.get_window_rect(w);
        // Press and release go to the same point inside the control's window; together they make
        // the click that toggles Value.
        facade.input_mouse_button(ui::MK_LBUTTON, true, ui::Point{r.left + 8, r.top + 12});
        facade.input_mouse_button(ui::MK_LBUTTON, false, ui::Point{r.left + 8, r.top + 12});
        pump();
        EXPECT_EQ(get_text(d.get(), u"Value"), "-1");
        // Saves the frame, with the control in it, as a picture in the working directory.
        EXPECT_TRUE(qt->save_window_png(frame, "ctl_test_control_qt.png"));
        query<OleInPlaceObject>(d.get())->in_place_deactivate();
        o->set_client_site(nullptr);
    }
    facade.destroy_window(frame);
}

// An outer object that aggregates the control, as the extended object does.
class Outer final : public Object<OleClientSite> {
  public:
    HRESULT save_object() override { return E_NOTIMPL; }
    HRESULT get_moniker(uint32_t, uint32_t, Unknown**) override { return E_NOTIMPL; }
    HRESULT get_container(OleContainer**) override { return E_NOTIMPL; }
    HRESULT show_object() override { return S_OK; }
    HRESULT on_show_window(bool) override { return S_OK; }
    HRESULT request_new_object_layout() override { return E_NOTIMPL; }
    // The control's own unknown, which keeps it alive and answers for its interfaces without going
    // back through the outer.
    Ref<Unknown> inner;

  protected:
    // Hands requests on to the control, which is how a query on the outer reaches its `Dispatch`.
    // Until `inner` is filled, and after it is reset, there is nothing to ask.
    HRESULT query_more(const Guid& id, void** out) override {
        return inner ? inner->query_interface(id, out) : E_NOINTERFACE;
    }
};

TEST_F(TestControlHost, AggregatedItsInterfacesAnswerTheOutersIdentity) {
    Ref<Outer> outer = make<Outer>();
    void* p = nullptr;
    // When aggregating, COM allows only `IID_IUnknown` to be asked for at creation, since the
    // outer must receive the inner's own unknown. Any other interface would already delegate to
    // the outer.
    EXPECT_EQ(create_instance(tc::kControlClsid, outer->unknown(), CLSCTX_INPROC_SERVER, IID_IDispatch, &p),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(create_instance(tc::kControlClsid, outer->unknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                              outer->inner.put_void()),
              S_OK);
    Ref<Dispatch> d = query<Dispatch>(outer->unknown());
    ASSERT_TRUE(d);
    Ref<Unknown> id;
    // COM identity: asking any interface of the aggregate for `IUnknown` must give the same
    // pointer, here the outer's.
    ASSERT_EQ(d->query_interface(IID_IUnknown, id.put_void()), S_OK);
    EXPECT_EQ(id.get(), outer->unknown());
    // The outer's own interface is reachable from the control's.
    EXPECT_TRUE(query<OleClientSite>(d.get()));
    EXPECT_EQ(get_text(d.get(), u"Caption"), "&Test");
    // `d` points into the control but its references count on the outer, so it does not keep the
    // control alive. It is released first, and `inner`, which does, last.
    d.reset();
    id.reset();
    outer->inner.reset();
}

}  // namespace

// The standard font page, made from its class identifier by a control
// library that serves it, in a headless container that lends its window
// layer: which properties it lists, what it shows of a font, how a
// person's change makes it dirty, and that Apply (and only Apply) writes a
// new font into every object.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "com_test_util.h"
#include "controls/base/font_page.h"
#include "controls/tabstrip/tabstrip_control.h"
#include "ctl_fake_site.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/control.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/font_object.h"
#include "platform/com/property_page.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"

using namespace zvk::com;
using namespace ctltest;
namespace ts = zvk::ctl::tabstrip;
namespace fi = zvk::ctl::font_page_item;
using zvk::ctl::kFontPageClsid;

namespace {

constexpr std::uint32_t BM_GETCHECK = 0x00F0;

// An object with two font properties, an object-typed property that holds
// no font and a text; it notes every put.
class Sheet final : public TableObject<Sheet> {
  public:
    static constexpr DispId kHeaderFont = 10, kPicture = 11, kCaption = 12;
    static constexpr ParamInfo kObj[] = {{"value", VT_DISPATCH}};
    static constexpr ParamInfo kText[] = {{"value", VT_BSTR}};
    static constexpr MemberInfo kMembers[] = {
        {"Font", DISPID_FONT, MemberKind::get, VT_DISPATCH},
        {"Font", DISPID_FONT, MemberKind::putref, VT_EMPTY, kObj},
        {"HeaderFont", kHeaderFont, MemberKind::get, VT_DISPATCH},
        {"HeaderFont", kHeaderFont, MemberKind::put, VT_EMPTY, kObj},
        {"Picture", kPicture, MemberKind::get, VT_DISPATCH},
        {"Picture", kPicture, MemberKind::put, VT_EMPTY, kObj},
        {"Caption", kCaption, MemberKind::get, VT_BSTR},
        {"Caption", kCaption, MemberKind::put, VT_EMPTY, kText},
    };
    static constexpr ClassInfo kClass{guid("{5D0C2E61-93A4-4F7B-8E21-0B6C4A1D3F95}"), "Sheet", kMembers};
    static_assert(class_info_valid(kClass));

    Sheet() {
        FontDesc header;
        header.name = "DejaVu Sans";
        header.size = 120000;
        header.weight = 700;
        font_create(FontDesc(), font.put());
        font_create(header, header_font.put());
        picture = make<Sheet>(0);
    }
    explicit Sheet(int) {}

    HRESULT call(const MemberInfo& m, CallArgs& args, Variant* result, ExcepInfo*) override {
        Ref<Dispatch>* slot = m.dispid == DISPID_FONT   ? &font
                              : m.dispid == kHeaderFont ? &header_font
                                                        : &picture;
        if (m.dispid == kCaption) {
            if (m.kind == MemberKind::get) *result = variant_bstr(u"Sheet");
            return S_OK;
        }
        if (m.kind == MemberKind::get) {
            *result = variant_dispatch(slot->get());
            return S_OK;
        }
        puts.push_back(m.dispid);
        *slot = Ref<Dispatch>(args[0].disp);
        return S_OK;
    }
    FontDesc desc(DispId id) {
        FontDesc d;
        font_desc_of(id == DISPID_FONT ? font.get() : header_font.get(), &d);
        return d;
    }

    Ref<Dispatch> font, header_font, picture;
    std::vector<DispId> puts;
};

// A canvas that notes the texts drawn on it and their fonts, and draws
// them on the canvas it stands for.
class TextRecorder final : public ui::Canvas {
  public:
    ui::Canvas* to = nullptr;
    std::vector<std::pair<std::string, ui::FontSpec>> texts;
    ui::FontMetrics metrics(const ui::FontSpec& f) override { return to->metrics(f); }
    std::int32_t text_width(const std::string& t, const ui::FontSpec& f) override {
        return to->text_width(t, f);
    }
    void fill_rect(const ui::Rect& r, ui::Colour c) override { to->fill_rect(r, c); }
    void frame_rect(const ui::Rect& r, ui::Colour c) override { to->frame_rect(r, c); }
    void line(ui::Point a, ui::Point b, ui::Colour c) override { to->line(a, b, c); }
    void text(ui::Point at, const std::string& t, const ui::FontSpec& f, ui::Colour fg, ui::Colour bg,
              bool opaque) override {
        texts.emplace_back(t, f);
        to->text(at, t, f, fg, bg, opaque);
    }
    void invert_rect(const ui::Rect& r) override { to->invert_rect(r); }

  protected:
    void clip_changed() override { to->set_clip(clip()); }
};

// The container's layer, noting the page window made in the frame and
// what is drawn in the page's sample.
class PageSpy final : public ForwardingLayer {
  public:
    using ForwardingLayer::ForwardingLayer;
    ui::Hwnd create_window(const ui::CreateParams& p) override {
        ui::Hwnd h = in.create_window(p);
        if (p.parent == frame) page = h;
        if (p.parent && p.parent == page && p.id == fi::kSample) sample = h;
        return h;
    }
    ui::Canvas* canvas(ui::Hwnd h) override {
        ui::Canvas* c = in.canvas(h);
        if (h != sample || !c) return c;
        recorder.to = c;
        return &recorder;
    }
    // The sample drawn anew: the font of its text.
    ui::FontSpec sample_font() {
        recorder.texts.clear();
        send_message(sample, ui::WM_PAINT, 0, 0);
        EXPECT_EQ(recorder.texts.size(), 1u);
        if (recorder.texts.empty()) return {};
        EXPECT_EQ(recorder.texts[0].first, zvk::ctl::kFontPageSample);
        return recorder.texts[0].second;
    }
    ui::Hwnd frame = 0, page = 0, sample = 0;
    TextRecorder recorder;
};

// A font of another kind (one of another process): only its members by
// name.
class ForeignFont final : public TableObject<ForeignFont> {
  public:
    static constexpr MemberInfo kMembers[] = {
        {"Name", 0, MemberKind::get, VT_BSTR},
        {"Size", 2, MemberKind::get, VT_R8},
        {"Bold", 3, MemberKind::get, VT_BOOL},
    };
    static constexpr ClassInfo kClass{guid("{0B7E5C2A-64D1-4F38-9A0E-7C1D2B3A4F56}"), "ForeignFont",
                                      kMembers};
    static_assert(class_info_valid(kClass));
    HRESULT call(const MemberInfo& m, CallArgs&, Variant* result, ExcepInfo*) override {
        if (m.dispid == 0)
            *result = variant_bstr(u"Foreign Face");
        else if (m.dispid == 2)
            *result = variant_r8(9.0);
        else
            *result = variant_bool(true);
        return S_OK;
    }
};

// An object without type information: only its stock Font.
class Bare final : public Object<Dispatch> {
  public:
    HRESULT get_type_info_count(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const*, uint32_t, uint32_t, DispId*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT invoke(DispId id, const Guid&, uint32_t, uint16_t flags, DispParams* p, Variant* result,
                   ExcepInfo*, uint32_t*) override {
        if (id != DISPID_FONT) return DISP_E_MEMBERNOTFOUND;
        if (flags & DISPATCH_PROPERTYGET) {
            *result = variant_dispatch(font.get());
            return S_OK;
        }
        if (!p || p->arg_count != 1 || p->args[0].vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        font = Ref<Dispatch>(p->args[0].disp);
        return S_OK;
    }
    Ref<Dispatch> font = make<ForeignFont>();
};

class PlainSite final : public Object<PropertyPageSite> {
  public:
    HRESULT on_status_change(uint32_t) override { return S_OK; }
    HRESULT get_locale_id(uint32_t* lcid) override {
        *lcid = LOCALE_USER_DEFAULT;
        return S_OK;
    }
};

Ref<Dispatch> font_of(Dispatch* d) {
    DispParams none{};
    ScopedVariant r;
    if (failed(d->invoke(DISPID_FONT, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr)) ||
        r.vt != VT_DISPATCH)
        return nullptr;
    return Ref<Dispatch>(r.disp);
}
FontDesc desc_of(Dispatch* d) {
    FontDesc f;
    Ref<Dispatch> font = font_of(d);
    EXPECT_TRUE(font && font_desc_of(font.get(), &f));
    return f;
}
HRESULT put_font(Dispatch* d, const FontDesc& f) {
    Ref<Dispatch> font;
    if (HRESULT h = font_create(f, font.put()); failed(h)) return h;
    Variant v = variant_dispatch(font.get());
    DispId named = DISPID_PROPERTYPUT;
    DispParams p{&v, &named, 1u, 1u};
    HRESULT h = d->invoke(DISPID_FONT, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
    variant_clear(&v);
    return h;
}

class FontPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(scratch.open("fontpage", CTRLS_MODULE), S_OK);
        spy.frame = desk.frame;
        site = make<LendingPageSite>(&spy);
    }
    void TearDown() override {
        page.reset();
        site.reset();
        scratch.close();
    }
    Ref<Dispatch> tabstrip() {
        Ref<Dispatch> d;
        EXPECT_EQ(
            create_instance(ts::kTabstripClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()),
            S_OK);
        return d;
    }
    // The page made by its identifier, editing the objects, activated in
    // the container's frame.
    void open(std::vector<Unknown*> objects) {
        ASSERT_EQ(create_instance(kFontPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  page.put_void()),
                  S_OK);
        ASSERT_EQ(page->set_page_site(site.get()), S_OK);
        ASSERT_EQ(page->set_objects(uint32_t(objects.size()), objects.data()), S_OK);
        activate();
    }
    void activate() {
        spy.page = 0;
        ASSERT_EQ(page->activate(desk.frame, PageRect{0, 0, 500, 220}, false), S_OK);
        window = spy.page;
        ASSERT_TRUE(desk.layer.is_window(window));
    }
    ui::Hwnd item(std::uint32_t id) { return desk.layer.get_dlg_item(window, id); }
    ui::LResult send(std::uint32_t id, std::uint32_t msg, ui::WParam w = 0, ui::LParam l = 0) {
        return desk.layer.send_message(item(id), msg, w, l);
    }
    std::string text(std::uint32_t id) { return desk.layer.get_window_text(item(id)); }
    void type_size(const std::string& t) { send(fi::kSize, ui::WM_SETTEXT, 0, ui::LParam(t.c_str())); }
    // The face list: the display's faces and the fonts' own, in order.
    std::vector<std::string> faces(std::initializer_list<const char*> own) {
        std::vector<std::string> all;
        for (const ui::FaceInfo& f : desk.layer.font_faces()) all.push_back(f.name);
        for (const char* f : own)
            if (std::find(all.begin(), all.end(), f) == all.end()) all.push_back(f);
        std::sort(all.begin(), all.end());
        return all;
    }
    void choose_face(const std::vector<std::string>& list, const std::string& face) {
        const auto at = std::find(list.begin(), list.end(), face);
        ASSERT_NE(at, list.end()) << face;
        send(fi::kFace, ui::CB_SETCURSEL, ui::WParam(at - list.begin()));
        EXPECT_EQ(text(fi::kFace), face);
    }

    ScratchSettings scratch;
    Desk desk;
    PageSpy spy{desk.layer};
    Ref<LendingPageSite> site;
    Ref<PropertyPage> page;
    ui::Hwnd window = 0;
};

TEST_F(FontPage, IsMadeByTheIdentifierTheTabStripNames) {
    Ref<Dispatch> d = tabstrip();
    std::vector<Guid> pages;
    ASSERT_EQ(query<SpecifyPropertyPages>(d.get())->get_pages(&pages), S_OK);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2], kFontPageClsid);
    ClassServers servers;
    ASSERT_EQ(class_servers(kFontPageClsid, &servers), S_OK);
    EXPECT_EQ(servers.inproc, CTRLS_MODULE);

    Ref<PropertyPage> p;
    ASSERT_EQ(create_instance(pages[2], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, p.put_void()),
              S_OK);
    PageInfo info;
    ASSERT_EQ(p->get_page_info(&info), S_OK);
    EXPECT_EQ(info.title, "Font");
    EXPECT_GT(info.width, 0);
    EXPECT_GT(info.height, 0);
    // An object without a dispatch interface is refused; a site that lends
    // no window layer cannot show the page; nothing has changed.
    Ref<PlainSite> plain = make<PlainSite>();
    Unknown* o = plain->unknown();
    EXPECT_EQ(p->set_objects(1, &o), E_NOINTERFACE);
    EXPECT_EQ(p->set_page_site(plain.get()), S_OK);
    EXPECT_EQ(p->activate(desk.frame, PageRect{0, 0, 500, 220}, false), E_FAIL);
    EXPECT_EQ(p->is_page_dirty(), S_FALSE);
    EXPECT_EQ(p->apply(), S_OK);

    // Unregistered with the library, the page is gone too.
    p.reset();
    d.reset();
    EXPECT_EQ(register_server_library(CTRLS_MODULE, true), S_OK);
    Ref<PropertyPage> gone;
    EXPECT_EQ(
        create_instance(kFontPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, gone.put_void()),
        REGDB_E_CLASSNOTREG);
}

// Another library's registration of the page is left alone when a library
// that does not serve it goes.
TEST_F(FontPage, UnregisteringAnotherLibraryKeepsThePage) {
    ASSERT_EQ(zvk::ctl::register_font_page("/elsewhere/libother.so"), S_OK);
    EXPECT_EQ(register_server_library(CTRLS_MODULE, true), S_OK);
    ClassServers servers;
    ASSERT_EQ(class_servers(kFontPageClsid, &servers), S_OK);
    EXPECT_EQ(servers.inproc, "/elsewhere/libother.so");
}

TEST_F(FontPage, ShowsTheFirstObjectsFontAndAppliesTheChangedFieldsToEvery) {
    Ref<Dispatch> first = tabstrip(), second = tabstrip();
    FontDesc other;
    other.name = "DejaVu Sans Mono";
    other.size = 100000;
    other.italic = true;
    other.underline = true;
    ASSERT_EQ(put_font(second.get(), other), S_OK);
    Ref<NotifySink> notes = make<NotifySink>();
    Ref<ConnectionPoint> cp;
    ASSERT_EQ(query<ConnectionPointContainer>(second.get())
                  ->find_connection_point(IID_IPropertyNotifySink, cp.put()),
              S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(cp->advise(notes->unknown(), &cookie), S_OK);

    open({first.get(), second.get()});
    // The tab strip has one font property; its other object-typed ones
    // (Tabs, SelectedItem) are no fonts.
    EXPECT_EQ(send(fi::kProperties, ui::CB_GETCOUNT), 1);
    EXPECT_EQ(text(fi::kProperties), "Font");
    EXPECT_EQ(text(fi::kFace), "MS Sans Serif");
    EXPECT_EQ(text(fi::kSize), "8");
    EXPECT_EQ(spy.sample_font(), (ui::FontSpec{"MS Sans Serif", 8, false, false, false, false}));
    for (std::uint32_t id : {fi::kBold, fi::kItalic, fi::kUnderline, fi::kStrikethrough})
        EXPECT_EQ(send(id, BM_GETCHECK), 0) << id;
    // The display's faces are offered beside the fonts' own.
    const std::vector<std::string> list = faces({"MS Sans Serif", "DejaVu Sans Mono"});
    EXPECT_EQ(send(fi::kFace, ui::CB_GETCOUNT), ui::LResult(list.size()));
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    EXPECT_TRUE(site->flags_.empty());

    choose_face(list, "DejaVu Serif");
    type_size("12.5");
    send(fi::kBold, ui::BM_CLICK);
    send(fi::kStrikethrough, ui::BM_CLICK);
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    EXPECT_EQ(site->flags_, (std::vector<uint32_t>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE}));
    // The sample shows the font as chosen (12.5 points drawn at 13).
    EXPECT_EQ(spy.sample_font(), (ui::FontSpec{"DejaVu Serif", 13, true, false, false, true}));
    // Nothing is written before Apply.
    EXPECT_EQ(desc_of(first.get()), FontDesc());
    EXPECT_EQ(desc_of(second.get()), other);
    EXPECT_TRUE(notes->log.empty());

    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    FontDesc want = FontDesc();
    want.name = "DejaVu Serif";
    want.size = 125000;
    want.weight = 700;
    want.strikethrough = true;
    EXPECT_EQ(desc_of(first.get()), want);
    // The second keeps what the person did not change (italic, underline).
    want.italic = want.underline = true;
    EXPECT_EQ(desc_of(second.get()), want);
    // The control was told, as of any put of its font.
    EXPECT_EQ(notes->log, (std::vector<std::string>{"request -512", "changed -512"}));
    // A second Apply with nothing changed writes nothing.
    notes->log.clear();
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_TRUE(notes->log.empty());
    EXPECT_EQ(cp->unadvise(cookie), S_OK);
}

TEST_F(FontPage, WithoutApplyNothingIsWrittenAndTheNextActivationShowsTheObject) {
    Ref<Dispatch> d = tabstrip();
    open({d.get()});
    send(fi::kBold, ui::BM_CLICK);
    type_size("20");
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    ASSERT_EQ(page->deactivate(), S_OK);
    EXPECT_EQ(desc_of(d.get()), FontDesc());
    activate();
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    EXPECT_EQ(send(fi::kBold, BM_GETCHECK), 0);
    EXPECT_EQ(text(fi::kSize), "8");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(desc_of(d.get()), FontDesc());
}

TEST_F(FontPage, ASizeThatIsNoSizeIsRefusedAndNothingWritten) {
    Ref<Dispatch> d = tabstrip();
    open({d.get()});
    for (const char* bad : {"", "abc", "0", "0.4", "2049", "-8", "1e2", "8..5", "12pt"}) {
        SCOPED_TRACE(bad);
        send(fi::kItalic, ui::BM_CLICK);
        type_size(bad);
        EXPECT_EQ(page->apply(), E_INVALIDARG);
        EXPECT_EQ(page->is_page_dirty(), S_OK);
        EXPECT_EQ(desc_of(d.get()), FontDesc());
        send(fi::kItalic, ui::BM_CLICK);
    }
    type_size(" 9 ");
    ASSERT_EQ(page->apply(), S_OK);
    FontDesc want;
    want.size = 90000;
    EXPECT_EQ(desc_of(d.get()), want);
}

TEST(FontPoints, ReadAndShown) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t size;
        const char* shown;
    } cases[] = {
        {"8", true, 80000, "8"},
        {"10.5", true, 105000, "10.5"},
        {" 12 ", true, 120000, "12"},
        {"8.25", true, 82500, "8.25"},
        {"1", true, 10000, "1"},
        {"2048", true, 20480000, "2048"},
        {"7.0001", true, 70001, "7.0001"},
        {".5", false, 0, ""},
        {"0.99", false, 0, ""},
        {"2048.01", false, 0, ""},
        {"8,5", false, 0, ""},
        {"+8", false, 0, ""},
        {"", false, 0, ""},
        {"   ", false, 0, ""},
        {"99999999999999", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t size = 0;
        EXPECT_EQ(zvk::ctl::parse_font_points(c.text, &size), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(zvk::ctl::format_font_points(size), c.shown);
    }
}

// Only the properties whose value is a font are listed, each edited on its
// own: Apply writes only the one the person changed.
TEST_F(FontPage, ListsTheFontPropertiesOnlyAndWritesTheChangedOne) {
    Ref<Sheet> sheet = make<Sheet>();
    open({sheet->unknown()});
    EXPECT_EQ(send(fi::kProperties, ui::CB_GETCOUNT), 2);
    EXPECT_EQ(text(fi::kProperties), "Font");
    EXPECT_EQ(text(fi::kFace), "MS Sans Serif");
    send(fi::kProperties, ui::CB_SETCURSEL, 1);
    EXPECT_EQ(text(fi::kProperties), "HeaderFont");
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    EXPECT_EQ(text(fi::kFace), "DejaVu Sans");
    EXPECT_EQ(text(fi::kSize), "12");
    EXPECT_EQ(send(fi::kBold, BM_GETCHECK), 1);
    EXPECT_EQ(spy.sample_font(), (ui::FontSpec{"DejaVu Sans", 12, true, false, false, false}));
    send(fi::kUnderline, ui::BM_CLICK);
    // Back to the first and again: each keeps its own fields.
    send(fi::kProperties, ui::CB_SETCURSEL, 0);
    EXPECT_EQ(send(fi::kUnderline, BM_GETCHECK), 0);
    send(fi::kProperties, ui::CB_SETCURSEL, 1);
    EXPECT_EQ(send(fi::kUnderline, BM_GETCHECK), 1);
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(sheet->puts, (std::vector<DispId>{Sheet::kHeaderFont}));
    EXPECT_TRUE(sheet->desc(Sheet::kHeaderFont).underline);
    EXPECT_EQ(sheet->desc(Sheet::kHeaderFont).weight, 700);
    EXPECT_EQ(sheet->desc(DISPID_FONT), FontDesc());
    // A font property written only by reference gets the font that way.
    send(fi::kProperties, ui::CB_SETCURSEL, 0);
    send(fi::kItalic, ui::BM_CLICK);
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(sheet->puts, (std::vector<DispId>{Sheet::kHeaderFont, DISPID_FONT}));
    EXPECT_TRUE(sheet->desc(DISPID_FONT).italic);
    // Other objects while active: the lists are theirs, nothing is dirty.
    send(fi::kBold, ui::BM_CLICK);
    Ref<Dispatch> d = tabstrip();
    Unknown* other[] = {d.get()};
    ASSERT_EQ(page->set_objects(1, other), S_OK);
    window = spy.page;
    ASSERT_TRUE(desk.layer.is_window(window));
    EXPECT_EQ(send(fi::kProperties, ui::CB_GETCOUNT), 1);
    EXPECT_EQ(text(fi::kProperties), "Font");
    EXPECT_EQ(send(fi::kBold, BM_GETCHECK), 0);
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    EXPECT_EQ(desk.layer.get_client_rect(window), (ui::Rect{0, 0, 500, 220}));
}

// An object without type information shows its stock Font, read by its
// members when it is no font of ours, and gets a font of ours on Apply.
TEST_F(FontPage, AnObjectWithoutTypeInformationShowsItsStockFont) {
    Ref<Bare> bare = make<Bare>();
    open({bare->unknown()});
    EXPECT_EQ(send(fi::kProperties, ui::CB_GETCOUNT), 1);
    EXPECT_EQ(text(fi::kProperties), "Font");
    EXPECT_EQ(text(fi::kFace), "Foreign Face");
    EXPECT_EQ(text(fi::kSize), "9");
    EXPECT_EQ(send(fi::kBold, BM_GETCHECK), 1);
    send(fi::kItalic, ui::BM_CLICK);
    ASSERT_EQ(page->apply(), S_OK);
    Ref<FontObject> ours = query<FontObject>(bare->font.get());
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->desc().name, "Foreign Face");
    EXPECT_EQ(ours->desc().size, 90000u);
    EXPECT_EQ(ours->desc().weight, 700);
    EXPECT_TRUE(ours->desc().italic);
}

// On the toolkit the page takes the pointer: a click ticks Bold, a click on
// the face list drops it as the toolkit's menu, and Apply writes both.
TEST_F(FontPage, OnTheToolkitThePageTakesThePointerAndKeys) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    {
        ui::Ui facade(*qt);
        ui::FacadeWindowLayer layer(facade, true);
        ui::CreateParams p;
        p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
        p.rect = {100, 100, 100 + 520, 100 + 250};
        p.text = "Font Properties";
        const ui::Hwnd frame = facade.create_window(p);
        Ref<LendingPageSite> lender = make<LendingPageSite>(&layer);
        Ref<Dispatch> d = tabstrip();
        ASSERT_EQ(create_instance(kFontPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  page.put_void()),
                  S_OK);
        ASSERT_EQ(page->set_page_site(lender.get()), S_OK);
        Unknown* objects[] = {d.get()};
        ASSERT_EQ(page->set_objects(1, objects), S_OK);
        ASSERT_EQ(page->activate(frame, PageRect{8, 8, 8 + 500, 8 + 232}, false), S_OK);
        std::vector<ui::Hwnd> kids = facade.children(frame);
        ASSERT_EQ(kids.size(), 1u);
        auto field = [&](std::uint32_t id) { return facade.get_dlg_item(kids.front(), id); };
        auto settle = [&] { settle_toolkit(facade, *qt); };
        // A click near the control's left edge (a check box's box), or its
        // right (past an edit box's text, where typing adds to it).
        auto click = [&](std::uint32_t id, bool right = false) {
            const ui::Rect r = facade.get_window_rect(field(id));
            const ui::Point at{right ? r.right - 6 : r.left + 6, (r.top + r.bottom) / 2};
            qt->post_click(frame, facade.screen_to_client(frame, at));
            settle();
        };
        settle();
        const std::string face = facade.get_window_text(field(fi::kFace));
        click(fi::kBold);
        EXPECT_EQ(facade.send_message(field(fi::kBold), BM_GETCHECK, 0, 0), 1);
        EXPECT_EQ(page->is_page_dirty(), S_OK);
        // The size typed over: the old text taken back key by key.
        click(fi::kSize, true);
        EXPECT_EQ(facade.get_focus(), field(fi::kSize));
        int delay = 0;
        for (int i = 0; i < 4; ++i) qt->post_key(frame, ui::VK_BACK, 8, delay += 5);
        for (char ch : std::string("12")) qt->post_key(frame, uint32_t(ch), uint32_t(ch), delay += 5);
        for (int i = 0; i < 20 && facade.get_window_text(field(fi::kSize)) != "12"; ++i) settle();
        EXPECT_EQ(facade.get_window_text(field(fi::kSize)), "12");
        EXPECT_TRUE(qt->save_window_png(frame, "font_page_qt.png"));
        ASSERT_EQ(page->apply(), S_OK);
        const FontDesc now = desc_of(d.get());
        EXPECT_EQ(now.name, face);
        EXPECT_EQ(now.weight, 700);
        EXPECT_EQ(now.size, 120000u);
        ASSERT_EQ(page->deactivate(), S_OK);
        page.reset();
    }
}

}  // namespace

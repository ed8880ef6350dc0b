// The tab strip's General and Tabs property pages, made from their class
// identifiers by the registered library, in a headless container that
// lends its window layer: what they show of the controls, how they become
// dirty, what Apply writes, and the Tabs page's walk through the tabs with
// Insert Tab and Remove Tab acting at once.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <gtest/gtest.h>
#include <unistd.h>

#include "com_test_util.h"
#include "controls/tabstrip/tabstrip_control.h"
#include "controls/tabstrip/tabstrip_pages.h"
#include "ctl_fake_site.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/property_page.h"
#include "platform/settings.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/window_layer.h"

using namespace zvk::com;
using namespace ctltest;
namespace ts = zvk::ctl::tabstrip;
namespace td = zvk::ctl::tabstrip::dispid;
namespace pid = zvk::ctl::tabstrip::page_id;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t BM_GETCHECK = 0x00F0, BM_CLICK = 0x00F5, CB_SETCURSEL = 0x014E, CB_GETCURSEL = 0x0147;

// The container's layer, noting the page window made in the frame.
class PageSpy final : public ForwardingLayer {
  public:
    using ForwardingLayer::ForwardingLayer;
    ui::Hwnd create_window(const ui::CreateParams& p) override {
        ui::Hwnd h = in.create_window(p);
        if (p.parent == frame) page = h;
        return h;
    }
    ui::Hwnd frame = 0, page = 0;
};

// A site that lends no window layer.
class PlainSite final : public Object<PropertyPageSite> {
  public:
    HRESULT on_status_change(uint32_t) override { return S_OK; }
    HRESULT get_locale_id(uint32_t* lcid) override {
        *lcid = LOCALE_USER_DEFAULT;
        return S_OK;
    }
};

HRESULT put(Dispatch* d, DispId id, Variant value) {
    ScopedVariant v(value);
    Variant args[1] = {v};
    DispId named = DISPID_PROPERTYPUT;
    DispParams p{args, &named, 1u, 1u};
    return d->invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
}

std::string get(Dispatch* d, DispId id, uint16_t how = DISPATCH_PROPERTYGET, std::vector<Variant> args = {}) {
    std::vector<Variant> rev(args.rbegin(), args.rend());
    DispParams p{rev.data(), nullptr, uint32_t(rev.size()), 0u};
    ScopedVariant r, t;
    HRESULT h = d->invoke(id, IID_NULL, 0, how, &p, &r, nullptr, nullptr);
    for (Variant& v : rev) variant_clear(&v);
    if (failed(h)) return "?";
    if (failed(variant_change_type(&t, &r, VARIANT_ALPHABOOL, VT_BSTR))) return "?";
    return utf16_to_utf8(bstr_view(t.bstr));
}

Ref<Dispatch> tabs_of(Dispatch* d) {
    DispParams p{};
    ScopedVariant r;
    if (failed(d->invoke(td::kTabs, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, &r, nullptr, nullptr)) ||
        r.vt != VT_DISPATCH)
        return nullptr;
    return Ref<Dispatch>(r.disp);
}

// Every caption of the control, joined by '|'.
std::string captions(Dispatch* d) {
    Ref<Dispatch> tabs = tabs_of(d);
    const int n = std::stoi(get(tabs.get(), td::kCount, DISPATCH_METHOD));
    std::string out;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) out += '|';
        ScopedVariant r;
        Variant index = variant_i2(int16_t(i));
        DispParams p{&index, nullptr, 1u, 0u};
        if (failed(tabs->invoke(td::kItem, IID_NULL, 0, DISPATCH_METHOD, &p, &r, nullptr, nullptr)) ||
            r.vt != VT_DISPATCH) {
            out += "?";
            continue;
        }
        out += get(r.disp, td::kCaption);
    }
    return out;
}

// The control's tabs made these (a new control has one of its own).
void add_tabs(Dispatch* d, std::initializer_list<const char16_t*> names) {
    Ref<Dispatch> tabs = tabs_of(d);
    DispParams none{};
    ASSERT_EQ(tabs->invoke(td::kClear, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    int i = 1;
    for (const char16_t* n : names) {
        Variant args[2] = {variant_bstr(n), variant_i2(int16_t(i++))};
        DispParams p{args, nullptr, 2u, 0u};
        ScopedVariant r;
        ASSERT_EQ(tabs->invoke(td::kAdd, IID_NULL, 0, DISPATCH_METHOD, &p, &r, nullptr, nullptr), S_OK);
        variant_clear(&args[0]);
    }
}

class TabPages : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(scratch.open("tabpages", CTRLS_MODULE), S_OK);
        spy.frame = desk.frame;
        site = make<LendingPageSite>(&spy);
    }
    void TearDown() override {
        page.reset();
        site.reset();
        scratch.close();
    }
    Ref<Dispatch> control() {
        Ref<Dispatch> d;
        EXPECT_EQ(create_instance(ts::kTabstripClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()),
                  S_OK);
        return d;
    }
    // The page of clsid, editing the given controls, activated in the frame.
    void open(const Guid& clsid, std::vector<Dispatch*> objects) {
        ASSERT_EQ(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()), S_OK);
        ASSERT_EQ(page->set_page_site(site.get()), S_OK);
        std::vector<Unknown*> u(objects.begin(), objects.end());
        ASSERT_EQ(page->set_objects(uint32_t(u.size()), u.data()), S_OK);
        ASSERT_EQ(page->activate(desk.frame, PageRect{0, 0, 542, 210}, false), S_OK);
        ASSERT_TRUE(desk.layer.is_window(spy.page));
    }
    ui::Hwnd item(std::uint32_t id) { return desk.layer.get_dlg_item(spy.page, id); }
    ui::Hwnd page_window() { return spy.page; }
    ui::LResult send(std::uint32_t id, std::uint32_t msg, ui::WParam w = 0, ui::LParam l = 0) {
        return desk.layer.send_message(item(id), msg, w, l);
    }
    std::string text(std::uint32_t id) { return desk.layer.get_window_text(item(id)); }
    void type(const std::string& t) {
        desk.layer.send_message(item(pid::kCaption), ui::WM_SETTEXT, 0, ui::LParam(t.c_str()));
    }
    void scroll(std::uint32_t code) { desk.layer.send_message(page_window(), ui::WM_HSCROLL, code, 0); }

    ScratchSettings scratch;
    Desk desk;
    PageSpy spy{desk.layer};
    Ref<LendingPageSite> site;
    Ref<PropertyPage> page;
};

TEST_F(TabPages, ThePagesAreRegisteredAndNamedByTheControlInOrder) {
    Ref<Dispatch> d = control();
    std::vector<Guid> pages;
    ASSERT_EQ(query<SpecifyPropertyPages>(d.get())->get_pages(&pages), S_OK);
    ASSERT_EQ(pages.size(), 3u);
    struct Case {
        Guid clsid;
        const char* title;
    } cases[] = {{ts::kGeneralPageClsid, "&General"}, {ts::kTabsPageClsid, "Tabs"}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(pages[i], cases[i].clsid);
        Ref<PropertyPage> p;
        ASSERT_EQ(create_instance(cases[i].clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, p.put_void()),
                  S_OK);
        PageInfo info;
        ASSERT_EQ(p->get_page_info(&info), S_OK);
        EXPECT_EQ(info.title, cases[i].title);
        EXPECT_EQ(info.doc_string, "Your Help String");
        EXPECT_EQ(info.width, 542);
        EXPECT_EQ(info.height, 210);
        // Only the control's interface is edited; a site that lends no
        // window layer cannot show the page.
        Ref<PlainSite> other = make<PlainSite>();
        Unknown* o = other->unknown();
        EXPECT_EQ(p->set_objects(1, &o), E_NOINTERFACE);
        EXPECT_EQ(p->set_page_site(other.get()), S_OK);
        EXPECT_EQ(p->activate(desk.frame, PageRect{0, 0, 542, 210}, false), E_FAIL);
        EXPECT_EQ(p->is_page_dirty(), S_FALSE);
    }
    // Unregistered, the pages are gone with the control.
    EXPECT_EQ(register_server_library(CTRLS_MODULE, true), S_OK);
    Ref<PropertyPage> gone;
    EXPECT_NE(create_instance(ts::kTabsPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, gone.put_void()),
              S_OK);
}

TEST_F(TabPages, GeneralShowsTheFirstControlAndAppliesToEvery) {
    struct Case {
        bool enabled, multirow;
        int16_t style;
    } cases[] = {{true, false, 0}, {false, true, 2}, {true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Ref<Dispatch> first = control(), second = control();
        ASSERT_EQ(put(first.get(), td::kEnabled, variant_bool(c.enabled)), S_OK);
        ASSERT_EQ(put(first.get(), td::kMultiRow, variant_bool(c.multirow)), S_OK);
        ASSERT_EQ(put(first.get(), td::kTabWidthStyle, variant_i2(c.style)), S_OK);
        // The second differs everywhere: Apply makes it the same.
        ASSERT_EQ(put(second.get(), td::kEnabled, variant_bool(!c.enabled)), S_OK);
        ASSERT_EQ(put(second.get(), td::kMultiRow, variant_bool(!c.multirow)), S_OK);
        ASSERT_EQ(put(second.get(), td::kTabWidthStyle, variant_i2(int16_t((c.style + 1) % 3))), S_OK);
        site->flags_.clear();
        open(ts::kGeneralPageClsid, {first.get(), second.get()});
        EXPECT_EQ(send(pid::kEnabled, BM_GETCHECK), c.enabled ? 1 : 0);
        EXPECT_EQ(send(pid::kMultiRow, BM_GETCHECK), c.multirow ? 1 : 0);
        EXPECT_EQ(send(pid::kTabWidthStyle, CB_GETCURSEL), c.style);
        const char* entries[] = {"0 - Justified", "1 - NonJustified", "2 - Fixed"};
        EXPECT_EQ(text(pid::kTabWidthStyle), entries[c.style]);
        EXPECT_EQ(page->is_page_dirty(), S_FALSE);
        EXPECT_TRUE(site->flags_.empty());

        // The first change tells the site; the next ones do not.
        send(pid::kEnabled, BM_CLICK);
        EXPECT_EQ(page->is_page_dirty(), S_OK);
        send(pid::kMultiRow, BM_CLICK);
        send(pid::kTabWidthStyle, CB_SETCURSEL, 2);
        EXPECT_EQ(site->flags_, (std::vector<uint32_t>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE}));
        // Nothing reaches a control before Apply.
        EXPECT_EQ(get(first.get(), td::kEnabled), c.enabled ? "True" : "False");

        ASSERT_EQ(page->apply(), S_OK);
        EXPECT_EQ(page->is_page_dirty(), S_FALSE);
        for (Dispatch* d : {first.get(), second.get()}) {
            EXPECT_EQ(get(d, td::kEnabled), !c.enabled ? "True" : "False");
            EXPECT_EQ(get(d, td::kMultiRow), !c.multirow ? "True" : "False");
            EXPECT_EQ(get(d, td::kTabWidthStyle), "2");
        }
        ASSERT_EQ(page->deactivate(), S_OK);
        page.reset();
    }
}

TEST_F(TabPages, TabsWithNoTabsShowsIndexZeroAndInsertAddsTheFirst) {
    Ref<Dispatch> d = control();
    add_tabs(d.get(), {});
    open(ts::kTabsPageClsid, {d.get()});
    EXPECT_EQ(text(pid::kIndex), "0");
    EXPECT_FALSE(desk.layer.is_window_enabled(item(pid::kRemove)));
    send(pid::kInsert, BM_CLICK);
    EXPECT_EQ(captions(d.get()), "");
    EXPECT_EQ(get(tabs_of(d.get()).get(), td::kCount, DISPATCH_METHOD), "1");
    EXPECT_EQ(text(pid::kIndex), "1");
    EXPECT_TRUE(desk.layer.is_window_enabled(item(pid::kRemove)));
    // Scrolling on the only tab keeps it.
    scroll(ui::SB_LINERIGHT);
    EXPECT_EQ(text(pid::kIndex), "1");
    scroll(ui::SB_LINELEFT);
    EXPECT_EQ(text(pid::kIndex), "1");
}

TEST_F(TabPages, TabsStepsThroughTheTabsKeepingTheTypedCaption) {
    Ref<Dispatch> d = control();
    add_tabs(d.get(), {u"One", u"Two", u"Three"});
    open(ts::kTabsPageClsid, {d.get()});
    EXPECT_EQ(text(pid::kIndex), "1");
    EXPECT_EQ(text(pid::kCaption), "One");
    // Filling the caption is not a change.
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    EXPECT_TRUE(site->flags_.empty());

    type("First");
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    EXPECT_EQ(site->flags_.size(), 1u);
    EXPECT_EQ(captions(d.get()), "One|Two|Three");
    scroll(ui::SB_LINERIGHT);
    EXPECT_EQ(captions(d.get()), "First|Two|Three");
    EXPECT_EQ(text(pid::kIndex), "2");
    EXPECT_EQ(text(pid::kCaption), "Two");
    scroll(ui::SB_LINERIGHT);
    scroll(ui::SB_LINERIGHT);  // past the last: stays on 3
    EXPECT_EQ(text(pid::kIndex), "3");
    EXPECT_EQ(text(pid::kCaption), "Three");
    // Another scroll code only stores the caption.
    type("Third");
    scroll(4 /* SB_THUMBPOSITION */);
    EXPECT_EQ(text(pid::kIndex), "3");
    EXPECT_EQ(captions(d.get()), "First|Two|Third");
    scroll(ui::SB_LINELEFT);
    EXPECT_EQ(text(pid::kCaption), "Two");

    // A caption longer than 127 characters is stored cut at 127.
    type(std::string(200, 'x'));
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    EXPECT_EQ(captions(d.get()), "First|" + std::string(127, 'x') + "|Third");
}

TEST_F(TabPages, InsertAndRemoveActAtOnceAndCancelDropsOnlyTheCaption) {
    Ref<Dispatch> d = control();
    add_tabs(d.get(), {u"A", u"B", u"C"});
    open(ts::kTabsPageClsid, {d.get()});
    scroll(ui::SB_LINERIGHT);  // on B
    type("Bee");
    send(pid::kInsert, BM_CLICK);  // stores "Bee", adds an empty tab after it
    EXPECT_EQ(captions(d.get()), "A|Bee||C");
    EXPECT_EQ(text(pid::kIndex), "3");
    EXPECT_EQ(text(pid::kCaption), "");
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);

    scroll(ui::SB_LINERIGHT);  // on C
    send(pid::kRemove, BM_CLICK);
    EXPECT_EQ(captions(d.get()), "A|Bee|");
    EXPECT_EQ(text(pid::kIndex), "3");  // lowered to the new count
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);

    // Typed and never stored: leaving the page without Apply changes no caption.
    scroll(ui::SB_LINELEFT);
    type("Never");
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    ASSERT_EQ(page->deactivate(), S_OK);
    EXPECT_EQ(captions(d.get()), "A|Bee|");

    // Removing every tab leaves index 0 and Remove Tab disabled.
    page.reset();
    open(ts::kTabsPageClsid, {d.get()});
    for (int i = 0; i < 3; ++i) send(pid::kRemove, BM_CLICK);
    EXPECT_EQ(captions(d.get()), "");
    EXPECT_EQ(text(pid::kIndex), "0");
    EXPECT_FALSE(desk.layer.is_window_enabled(item(pid::kRemove)));
    send(pid::kRemove, BM_CLICK);  // disabled: nothing
    EXPECT_EQ(text(pid::kIndex), "0");
    // The last tab removed takes its caption out of the field.
    send(pid::kInsert, BM_CLICK);
    type("Last");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(captions(d.get()), "Last");
    send(pid::kRemove, BM_CLICK);
    EXPECT_EQ(text(pid::kIndex), "0");
    EXPECT_EQ(text(pid::kCaption), "");
}

// What the page puts into its dialog itself (the index and caption as it
// steps) is no change; a person's typing is, told to the site once.  The
// index takes no typing, and a disabled "Remove Tab" neither the pointer
// nor Tab.
TEST_F(TabPages, OnlyAPersonsChangeMakesThePageDirty) {
    Ref<Dispatch> d = control();
    add_tabs(d.get(), {u"A", u"B"});
    open(ts::kTabsPageClsid, {d.get()});
    scroll(ui::SB_LINERIGHT);
    EXPECT_EQ(text(pid::kCaption), "B");
    scroll(ui::SB_LINELEFT);
    EXPECT_EQ(text(pid::kCaption), "A");
    send(pid::kIndex, ui::WM_CHAR, '2');
    send(pid::kIndex, ui::WM_SETTEXT, 0, ui::LParam("2"));
    EXPECT_EQ(text(pid::kIndex), "1");
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    EXPECT_TRUE(site->flags_.empty());
    send(pid::kCaption, ui::WM_CHAR, 'x');
    send(pid::kCaption, ui::WM_CHAR, 'y');
    desk.pump();
    EXPECT_EQ(text(pid::kCaption), "Axy");
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    EXPECT_EQ(site->flags_, (std::vector<uint32_t>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE}));

    send(pid::kRemove, BM_CLICK);
    send(pid::kRemove, BM_CLICK);
    EXPECT_EQ(text(pid::kIndex), "0");
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    desk.layer.set_focus(item(pid::kInsert));
    send(pid::kInsert, ui::WM_KEYDOWN, ui::VK_TAB);
    EXPECT_EQ(desk.layer.get_focus(), item(pid::kCaption));
    const ui::Rect r = desk.facade.get_window_rect(item(pid::kRemove));
    desk.backend.click(ui::MK_LBUTTON, ui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    desk.pump();
    EXPECT_EQ(desk.layer.get_focus(), item(pid::kCaption));
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    // Insert Tab still works with none left.
    send(pid::kInsert, BM_CLICK);
    EXPECT_EQ(text(pid::kIndex), "1");
}

TEST_F(TabPages, KeysTypeTheCaptionAndStepPressAndChoose) {
    Ref<Dispatch> d = control();
    add_tabs(d.get(), {u"Ab", u"Two"});
    open(ts::kTabsPageClsid, {d.get()});
    // A key goes down and comes up (a button acts as Space comes up).
    auto key = [&](std::uint32_t id, std::uint32_t msg, std::uint32_t code) {
        send(id, msg, code);
        if (msg == ui::WM_KEYDOWN) send(id, ui::WM_KEYUP, code);
        desk.pump();
    };
    key(pid::kCaption, ui::WM_CHAR, ui::VK_BACK);
    key(pid::kCaption, ui::WM_CHAR, 0x00E9);  // é: two bytes
    key(pid::kCaption, ui::WM_CHAR, 'z');
    key(pid::kCaption, ui::WM_CHAR, ui::VK_BACK);
    key(pid::kCaption, ui::WM_CHAR, 0x01);  // a control character types nothing
    EXPECT_EQ(text(pid::kCaption), "A\xC3\xA9");
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    key(pid::kScroll, ui::WM_KEYDOWN, ui::VK_RIGHT);
    EXPECT_EQ(text(pid::kIndex), "2");
    EXPECT_EQ(captions(d.get()), "A\xC3\xA9|Two");
    key(pid::kScroll, ui::WM_KEYDOWN, ui::VK_LEFT);
    EXPECT_EQ(text(pid::kIndex), "1");
    key(pid::kScroll, ui::WM_KEYDOWN, ui::VK_RIGHT);
    EXPECT_EQ(text(pid::kIndex), "2");
    key(pid::kRemove, ui::WM_KEYDOWN, ui::VK_SPACE);
    EXPECT_EQ(captions(d.get()), "A\xC3\xA9");
    // Tab goes on from the caption to the scroll bar, past the read-only index.
    desk.layer.set_focus(item(pid::kCaption));
    key(pid::kCaption, ui::WM_KEYDOWN, ui::VK_TAB);
    EXPECT_EQ(desk.layer.get_focus(), item(pid::kScroll));

    page->deactivate();
    page.reset();
    open(ts::kGeneralPageClsid, {d.get()});
    key(pid::kTabWidthStyle, ui::WM_KEYDOWN, ui::VK_DOWN);
    EXPECT_EQ(send(pid::kTabWidthStyle, CB_GETCURSEL), 1);
    key(pid::kTabWidthStyle, ui::WM_KEYDOWN, ui::VK_UP);
    key(pid::kTabWidthStyle, ui::WM_KEYDOWN, ui::VK_UP);  // already the first
    EXPECT_EQ(send(pid::kTabWidthStyle, CB_GETCURSEL), 0);
    key(pid::kMultiRow, ui::WM_KEYDOWN, ui::VK_SPACE);
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(get(d.get(), td::kMultiRow), "True");
}

// The caption's caret stands at the end of its text, where typing goes,
// whenever the page puts a caption in it; the keys move it.
TEST_F(TabPages, TheCaptionsCaretStandsAtTheEndOfItsText) {
    Ref<Dispatch> d = control();
    add_tabs(d.get(), {u"Ab", u"Two"});
    open(ts::kTabsPageClsid, {d.get()});
    const ui::Hwnd caption = item(pid::kCaption);
    auto press = [&](std::uint32_t vk, std::uint32_t ch = 0) {
        desk.facade.input_key(vk, true, ch);
        desk.facade.input_key(vk, false);
        desk.pump();
    };
    desk.layer.set_focus(caption);
    desk.pump();
    press('C', 'c');
    EXPECT_EQ(text(pid::kCaption), "Abc");
    press(ui::VK_LEFT);
    press(ui::VK_LEFT);
    press('X', 'x');
    EXPECT_EQ(text(pid::kCaption), "Axbc");
    // The next tab's caption, put by the page: the caret at its end.
    scroll(ui::SB_LINERIGHT);
    desk.layer.set_focus(caption);
    desk.pump();
    press('S', 's');
    EXPECT_EQ(text(pid::kCaption), "Twos");
    press(ui::VK_HOME);
    press(ui::VK_DELETE);
    EXPECT_EQ(text(pid::kCaption), "wos");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(captions(d.get()), "Axbc|wos");
}

// On the toolkit (offscreen): the Tabs page is a dialog of the container's
// window, its scroll bar and buttons answer the pointer and the caption
// takes the keys the toolkit delivers.
TEST_F(TabPages, OnTheToolkitTheTabsPageAnswersThePointerAndKeys) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    {
        ui::Ui facade(*qt);
        ui::FacadeWindowLayer layer(facade, true);
        ui::CreateParams p;
        p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
        p.rect = {100, 100, 100 + 560, 100 + 230};
        p.text = "Tabstrip Properties";
        const ui::Hwnd frame = facade.create_window(p);
        Ref<LendingPageSite> lender = make<LendingPageSite>(&layer);
        Ref<Dispatch> d = control();
        add_tabs(d.get(), {u"North", u"South"});
        ASSERT_EQ(create_instance(ts::kTabsPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()),
                  S_OK);
        ASSERT_EQ(page->set_page_site(lender.get()), S_OK);
        Unknown* objects[] = {d.get()};
        ASSERT_EQ(page->set_objects(1, objects), S_OK);
        ASSERT_EQ(page->activate(frame, PageRect{8, 8, 8 + 542, 8 + 210}, false), S_OK);
        std::vector<ui::Hwnd> kids = facade.children(frame);
        ASSERT_EQ(kids.size(), 1u);
        auto field = [&](std::uint32_t id) { return facade.get_dlg_item(kids.front(), id); };
        auto settle = [&] { settle_toolkit(facade, *qt); };
        auto click = [&](std::uint32_t id, bool right_half) {
            const ui::Rect r = facade.get_window_rect(field(id));
            // Near the left edge: on a check box's box, in a button.
            const ui::Point at{right_half ? r.right - 4 : r.left + 6, (r.top + r.bottom) / 2};
            qt->post_click(frame, facade.screen_to_client(frame, at));
            settle();
        };
        settle();
        EXPECT_TRUE(facade.is_window_visible(field(pid::kCaption)));
        click(pid::kScroll, true);
        EXPECT_EQ(facade.get_window_text(field(pid::kIndex)), "2");
        EXPECT_EQ(facade.get_window_text(field(pid::kCaption)), "South");
        // The arrow keys on the index's scroll bar: Left and Up step back,
        // Right and Down on.
        facade.set_focus(field(pid::kScroll));
        settle();
        const struct {
            std::uint32_t vk;
            const char* index;
        } steps[] = {{ui::VK_LEFT, "1"}, {ui::VK_RIGHT, "2"}, {ui::VK_UP, "1"}, {ui::VK_DOWN, "2"}};
        for (const auto& st : steps) {
            qt->post_key(frame, st.vk, 0, 5);
            for (int i = 0; i < 20 && facade.get_window_text(field(pid::kIndex)) != st.index; ++i) settle();
            EXPECT_EQ(facade.get_window_text(field(pid::kIndex)), st.index) << st.vk;
        }
        EXPECT_EQ(facade.get_window_text(field(pid::kCaption)), "South");
        click(pid::kInsert, false);
        EXPECT_EQ(captions(d.get()), "North|South|");
        click(pid::kCaption, false);
        EXPECT_EQ(facade.get_focus(), field(pid::kCaption));
        int delay = 0;
        for (char ch : std::string("West")) qt->post_key(frame, uint32_t(std::toupper(ch)), uint32_t(ch), delay += 5);
        for (int i = 0; i < 20 && facade.get_window_text(field(pid::kCaption)) != "West"; ++i) settle();
        EXPECT_EQ(facade.get_window_text(field(pid::kCaption)), "West");
        EXPECT_TRUE(qt->save_window_png(frame, "tabstrip_tabs_page_qt.png"));
        ASSERT_EQ(page->apply(), S_OK);
        EXPECT_EQ(captions(d.get()), "North|South|West");
        ASSERT_EQ(page->deactivate(), S_OK);
        page.reset();

        // The General page: a click ticks MultiRow.
        ASSERT_EQ(create_instance(ts::kGeneralPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  page.put_void()),
                  S_OK);
        ASSERT_EQ(page->set_page_site(lender.get()), S_OK);
        ASSERT_EQ(page->set_objects(1, objects), S_OK);
        ASSERT_EQ(page->activate(frame, PageRect{8, 8, 8 + 542, 8 + 210}, false), S_OK);
        kids = facade.children(frame);
        ASSERT_EQ(kids.size(), 1u);
        settle();
        click(pid::kMultiRow, false);
        EXPECT_EQ(facade.send_message(field(pid::kMultiRow), BM_GETCHECK, 0, 0), 1);
        // A choice in the combo box (the toolkit's own list takes a
        // person's choice in ui_dialog_window_test).
        facade.send_message(field(pid::kTabWidthStyle), CB_SETCURSEL, 2, 0);
        settle();
        EXPECT_EQ(facade.get_window_text(field(pid::kTabWidthStyle)), "2 - Fixed");
        EXPECT_TRUE(qt->save_window_png(frame, "tabstrip_general_page_qt.png"));
        ASSERT_EQ(page->apply(), S_OK);
        EXPECT_EQ(get(d.get(), td::kMultiRow), "True");
        EXPECT_EQ(get(d.get(), td::kTabWidthStyle), "2");
        ASSERT_EQ(page->deactivate(), S_OK);
        page.reset();
    }
}

// On a desktop (the X platform with a window manager, run by
// run_unit_on_desktop): a container's window shows a tab strip with
// MultiRow beside its Tabs page; a person clicks the caption and types
// into it with the desktop's own input (xdotool), the caption takes the
// text with its caret at the end, and Apply renames the tab.  The screen
// is kept as tabstrip_pages_desktop.png in the working folder.
TEST_F(TabPages, OnADesktopThePageTakesTypingWithItsCaret) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "run on a desktop by run_unit_on_desktop";
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(false);
    ASSERT_TRUE(qt) << "no display";
    ui::Ui facade(*qt);
    ui::FacadeWindowLayer layer(facade, true);
    ui::CreateParams p;
    p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
    p.rect = {100, 100, 100 + 580, 100 + 420};
    p.text = "Tabstrip Properties";
    const ui::Hwnd frame = facade.create_window(p);
    auto settle = [&](int rounds = 5) {
        for (int i = 0; i < rounds; ++i) {
            qt->wait(20);
            ui::Msg m;
            while (facade.peek_message(m, 0, 0, 0, ui::PM_REMOVE)) {
                facade.translate_message(m);
                facade.dispatch_message(m);
            }
        }
    };
    // The control, in place in the window's top part, with rows of tabs.
    Ref<FakeSite> host = make<FakeSite>(&layer, frame);
    host->position = RectL{8, 8, 8 + 330, 8 + 150};
    Ref<Dispatch> d = control();
    add_tabs(d.get(), {u"&North", u"South", u"East", u"West", u"Up above", u"Down below", u"Inside", u"Outside"});
    ASSERT_EQ(put(d.get(), td::kMultiRow, variant_bool(true)), S_OK);
    ASSERT_EQ(query<OleObject>(d.get())->set_client_site(host.get()), S_OK);
    ASSERT_EQ(query<OleObject>(d.get())->do_verb(OLEIVERB_SHOW, nullptr, host.get(), 0, frame, &host->position), S_OK);
    // The Tabs page below it.
    Ref<LendingPageSite> lender = make<LendingPageSite>(&layer);
    ASSERT_EQ(create_instance(ts::kTabsPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()),
              S_OK);
    ASSERT_EQ(page->set_page_site(lender.get()), S_OK);
    Unknown* objects[] = {d.get()};
    ASSERT_EQ(page->set_objects(1, objects), S_OK);
    ASSERT_EQ(page->activate(frame, PageRect{8, 170, 8 + 542, 170 + 210}, false), S_OK);
    ui::Hwnd page_window = 0;
    for (ui::Hwnd k : facade.children(frame))
        if (facade.get_dlg_item(k, pid::kCaption)) page_window = k;
    ASSERT_NE(page_window, 0u);
    const ui::Hwnd caption = facade.get_dlg_item(page_window, pid::kCaption);
    settle(20);
    ASSERT_EQ(facade.get_window_text(caption), "&North");

    // The person's own pointer and keys, through the desktop.
    // Where the caption lies in the window's client area.
    const ui::Rect in_page = facade.get_window_rect_in_parent(caption);
    const ui::Rect page_at = facade.get_window_rect_in_parent(page_window);
    std::string click = "xdotool search --sync --onlyvisible --name 'Tabstrip Properties' windowactivate --sync ";
    click += "mousemove --window %1 ";
    click += std::to_string(page_at.left + in_page.right - 10);
    click += ' ';
    click += std::to_string(page_at.top + (in_page.top + in_page.bottom) / 2);
    click += " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    for (int i = 0; i < 40 && facade.get_focus() != caption; ++i) settle(1);
    EXPECT_EQ(facade.get_focus(), caption);
    ASSERT_EQ(std::system("xdotool key BackSpace BackSpace BackSpace BackSpace BackSpace type --delay 50 ' Pole'"), 0);
    for (int i = 0; i < 60 && facade.get_window_text(caption) != "& Pole"; ++i) settle(1);
    EXPECT_EQ(facade.get_window_text(caption), "& Pole");
    settle(10);
    std::system("scrot -o tabstrip_pages_desktop.png");
    EXPECT_TRUE(qt->save_window_png(frame, "tabstrip_pages_desktop_window.png"));
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(captions(d.get()).substr(0, 7), "& Pole|");
    ASSERT_EQ(page->deactivate(), S_OK);
    page.reset();
    query<OleObject>(d.get())->close(0);
}

}  // namespace

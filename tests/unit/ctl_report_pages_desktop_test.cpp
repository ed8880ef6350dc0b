// The report control's property page and About box on a real desktop (run
// by run_report_pages_desktop under a virtual X server with a window
// manager; skipped elsewhere): the Data-Bound Report page in a frame on the
// toolkit's window layer takes a heading typed with the keyboard and a
// click on its footer box, both through the desktop's own input, and Apply
// gives them to the control; the About box shows over the frame and its
// OK button, clicked, closes it.  Both are kept as pictures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "com_test_util.h"
#include "controls/report/report_control.h"
#include "controls/report/report_pages.h"
#include "ctl_fake_site.h"
#include "platform/com/property_page.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_layer.h"

namespace ui = zvk::ui;
namespace rp = zvk::ctl::report;
namespace pi = zvk::ctl::report::page_item;
using namespace zvk::com;

namespace {

std::string run(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char b[512];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A shot's name with a tag before its extension.
std::string tagged(const std::string& shot, const std::string& tag) {
    const size_t dot = shot.rfind('.');
    std::string name = shot.substr(0, dot);
    name += '_';
    name += tag;
    name += dot == std::string::npos ? std::string(".png") : shot.substr(dot);
    return name;
}

class ReportPagesDesktop : public ::testing::Test {
  public:  // the About box's timer reaches them
    void SetUp() override {
        shot = std::getenv("ZVK_DESKTOP_SHOT") ? std::getenv("ZVK_DESKTOP_SHOT") : "";
        if (shot.empty() || !std::getenv("DISPLAY")) GTEST_SKIP() << "runs on a desktop (run_report_pages_desktop)";
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        qt = ui::QtBackend::connect(false);
        ASSERT_NE(qt, nullptr);
        facade = std::make_unique<ui::Ui>(*qt);
        layer = std::make_unique<ui::FacadeWindowLayer>(*facade, true);
    }
    void TearDown() override {
        page.reset();
        d.reset();
        site.reset();
        layer.reset();
        facade.reset();
        qt.reset();
    }
    bool pump_until(const std::function<bool()>& done, int ms = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            qt->wait(20);
            ui::Msg m;
            while (facade->peek_message(m, 0, 0, 0, ui::PM_REMOVE)) {
                facade->translate_message(m);
                facade->dispatch_message(m);
            }
            if (done()) return true;
        }
        return done();
    }
    std::string read(const char16_t* name) {
        ScopedVariant r, t;
        if (failed(comtest::call(d.get(), name, DISPATCH_PROPERTYGET, {}, &r))) return "!";
        if (r.vt == VT_BOOL) return std::to_string(r.boolean);
        if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return "?";
        return utf16_to_utf8(bstr_view(t.bstr));
    }
    // The desktop's window of a title, and where its client area starts
    // on the screen.
    static std::string window_named(const std::string& title) {
        return run("xdotool search --onlyvisible --name '^" + title + "$' | head -n 1");
    }
    static ui::Point client_origin(const std::string& id) {
        const std::string info = run("xwininfo -id " + id);
        const size_t px = info.find("Absolute upper-left X:"), py = info.find("Absolute upper-left Y:");
        if (px == std::string::npos || py == std::string::npos) return {-1, -1};
        return {std::atoi(info.c_str() + px + 22), std::atoi(info.c_str() + py + 22)};
    }
    // The screen point of a control's window, at a place of its client
    // area, as the desktop shows its top-level window.
    ui::Point on_screen(ui::Hwnd top, const std::string& id, ui::Hwnd control, ui::Point in) {
        const ui::Point b = facade->client_to_screen(control, in);
        const ui::Point c = facade->client_to_screen(top, {0, 0});
        const ui::Point o = client_origin(id);
        return {o.x + b.x - c.x, o.y + b.y - c.y};
    }
    static void click_at(const std::string& id, ui::Point at) {
        run("xdotool windowactivate --sync " + id);
        run("xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    }

    std::string shot;
    std::unique_ptr<ui::QtBackend> qt;
    std::unique_ptr<ui::Ui> facade;
    std::unique_ptr<ui::FacadeWindowLayer> layer;
    Ref<ctltest::FakeSite> site;
    Ref<ctltest::LendingPageSite> lender;
    Ref<Dispatch> d;
    Ref<PropertyPage> page;
};

}  // namespace

TEST_F(ReportPagesDesktop, APersonTypesAndClicksOnAPageAndClosesTheAboutBox) {
    ui::CreateParams p;
    p.style = ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_VISIBLE;
    p.rect = {100, 80, 100 + 540, 80 + 220};
    p.text = "Report Properties";
    const ui::Hwnd frame = facade->create_window(p);
    site = make<ctltest::FakeSite>(layer.get(), frame);
    ASSERT_EQ(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, d.put_void()), S_OK);
    Ref<OleObject> ole;
    ASSERT_EQ(d->query_interface(IID_IOleObject, ole.put_void()), S_OK);
    ASSERT_EQ(ole->set_client_site(site.get()), S_OK);
    ASSERT_EQ(comtest::call(d.get(), u"BoundReportHeading", DISPATCH_PROPERTYPUT, {variant_bstr(u"Sales")}), S_OK);

    lender = make<ctltest::LendingPageSite>(layer.get());
    ASSERT_EQ(rp::make_page_factory(rp::kDataBoundPage)->create_instance(nullptr, IID_IPropertyPage, page.put_void()),
              S_OK);
    ASSERT_EQ(page->set_page_site(lender.get()), S_OK);
    Unknown* objects[] = {d.get()};
    ASSERT_EQ(page->set_objects(1, objects), S_OK);
    ASSERT_EQ(page->activate(frame, PageRect{10, 10, 10 + 510, 10 + 180}, false), S_OK);
    ASSERT_TRUE(pump_until([&] { return !window_named("Report Properties").empty(); }));
    const std::string id = window_named("Report Properties");
    pump_until([] { return false; }, 500);
    const ui::Hwnd dialog = facade->children(frame).front();
    const ui::Hwnd heading = facade->get_dlg_item(dialog, pi::kBoundReportHeading);
    const ui::Hwnd footer = facade->get_dlg_item(dialog, pi::kBoundReportFooter);
    ASSERT_TRUE(heading && footer);

    // A click past the heading's text, then the keyboard types.
    const ui::Rect hr = facade->get_client_rect(heading);
    click_at(id, on_screen(frame, id, heading, {hr.right - 8, hr.bottom / 2}));
    ASSERT_TRUE(pump_until([&] { return facade->get_focus() == heading; }))
        << "focus " << facade->get_focus() << " heading " << heading;
    run("xdotool type --delay 40 ' Q1'");
    EXPECT_TRUE(pump_until([&] { return facade->get_window_text(heading) == "Sales Q1"; }))
        << facade->get_window_text(heading);
    // A click on the footer's box checks it.
    const ui::Rect fr = facade->get_client_rect(footer);
    click_at(id, on_screen(frame, id, footer, {7, fr.bottom / 2}));
    EXPECT_TRUE(pump_until([&] { return facade->send_message(footer, ui::BM_GETCHECK, 0, 0) == 1; }));
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    EXPECT_EQ(lender->flags_.size(), 1u);
    // Tab goes on to the next control, the "Save Report As..." button.
    run("xdotool key --delay 40 Tab");
    EXPECT_TRUE(pump_until([&] { return facade->get_focus() == facade->get_dlg_item(dialog, pi::kSaveReportAs); }));
    run("xdotool mousemove 5 5");
    pump_until([] { return false; }, 300);
    EXPECT_TRUE(qt->save_screen_png(tagged(shot, "page")));
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(u"BoundReportHeading"), "Sales Q1");
    EXPECT_EQ(read(u"BoundReportFooter"), "-1");
    ASSERT_EQ(page->deactivate(), S_OK);
    page.reset();

    // The About box over the frame: seen, kept as a picture, and closed by
    // a click on its OK button, while its loop runs.  The timer looks again
    // until the desktop shows it, clicks again if a click went astray, and
    // closes it itself (a failure) rather than wait for ever.
    static ReportPagesDesktop* self;
    static int ticks, clicks;
    static bool seen, forced;
    self = this;
    ticks = clicks = 0;
    seen = forced = false;
    const std::uintptr_t timer = facade->set_timer(0, 0, 300, [](ui::Hwnd, std::uint32_t, std::uintptr_t, std::uint32_t) {
        ui::Hwnd box = 0;
        for (ui::Hwnd h : self->facade->children(0))
            if (self->facade->get_window_text(h) == rp::kAboutTitle) box = h;
        if (!box) return;
        if (++ticks > 40) {
            forced = true;
            self->facade->post_message(box, ui::WM_CLOSE, 0, 0);
            return;
        }
        const std::string about = window_named(rp::kAboutTitle);
        if (about.empty() || ticks % 4 != 1) return;
        if (!seen) {
            seen = true;
            // Let it paint, then keep it.
            self->qt->wait(300);
            run("xdotool mousemove 5 5");
            EXPECT_TRUE(self->qt->save_screen_png(tagged(self->shot, "about")));
        }
        const ui::Hwnd ok = self->facade->get_dlg_item(box, std::uint32_t(ui::IDOK));
        const ui::Rect r = self->facade->get_client_rect(ok);
        click_at(about, self->on_screen(box, about, ok, {r.right / 2, r.bottom / 2}));
        ++clicks;
    });
    facade->set_active_window(frame);
    EXPECT_TRUE(rp::about_box(layer.get(), frame));
    facade->kill_timer(0, timer);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(forced);
    EXPECT_GE(clicks, 1);
    EXPECT_TRUE(window_named(rp::kAboutTitle).empty());
    EXPECT_TRUE(facade->is_window_enabled(frame));
}

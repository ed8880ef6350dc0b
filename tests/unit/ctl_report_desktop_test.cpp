// The report control's preview window on a real desktop (run by
// run_report_preview_desktop under a virtual X server with a window
// manager; skipped elsewhere): the control, hosted in a container that
// lends the toolkit's window layer, prints to the window; the desktop shows
// it where the control's settings put it, a click of the mouse on the Next
// button turns the page, the page methods move it, and the window
// manager's close takes it away.  The screen is kept as a picture.
#include "prneng_fixture.h"

#include "com_test_util.h"
#include "controls/report/engine/engine_state.h"
#include "controls/report/engine/preview.h"
#include "controls/report/engine_link.h"
#include "controls/report/report_control.h"
#include "ctl_fake_site.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_layer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace prneng_test;
namespace ui = zvk::ui;
namespace rp = zvk::ctl::report;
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

class ReportPreviewDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        shot = std::getenv("ZVK_DESKTOP_SHOT") ? std::getenv("ZVK_DESKTOP_SHOT") : "";
        if (shot.empty() || !std::getenv("DISPLAY")) GTEST_SKIP() << "runs on a desktop (run_report_preview_desktop)";
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        qt = ui::QtBackend::connect(false);
        ASSERT_NE(qt, nullptr);
        facade = std::make_unique<ui::Ui>(*qt);
        layer = std::make_unique<ui::FacadeWindowLayer>(*facade, true);
#define ZVK_TEST_ENTRY(n) entries.n = &zvk::prneng::n;
        ZVK_REPORT_ENGINE_ENTRIES(ZVK_TEST_ENTRY)
#undef ZVK_TEST_ENTRY
        entries.SetWindowLayer = &zvk::prneng::SetWindowLayer;
        rp::use_engine(&entries);
    }
    void TearDown() override {
        d.reset();
        site.reset();
        rp::use_engine(nullptr);
        GetCtrlEnvLink()->withdraw(this);
        layer.reset();
        facade.reset();
        qt.reset();
    }
    // Runs the program's side until `done` holds (or the time is up).
    bool pump_until(const std::function<bool()>& done, int ms = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            qt->wait(20);
            ui::Msg m;
            while (facade->peek_message(m, 0, 0, 0, ui::PM_REMOVE)) facade->dispatch_message(m);
            if (done()) return true;
        }
        return done();
    }
    std::string read(const char16_t* name) {
        ScopedVariant r, t;
        if (failed(comtest::call(d.get(), name, DISPATCH_PROPERTYGET, {}, &r))) return "!";
        if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return "?";
        return utf16_to_utf8(bstr_view(t.bstr));
    }
    int call(const char16_t* name, std::vector<Variant> args = {}) {
        ScopedVariant r;
        EXPECT_EQ(comtest::call(d.get(), name, DISPATCH_METHOD, std::move(args), &r), S_OK);
        return r.vt == VT_I2 ? r.i2 : 0;
    }
    void set(const char16_t* name, Variant v) {
        ASSERT_EQ(comtest::call(d.get(), name, DISPATCH_PROPERTYPUT, {v}), S_OK) << utf16_to_utf8(name);
    }

    std::string shot;
    std::unique_ptr<ui::QtBackend> qt;
    std::unique_ptr<ui::Ui> facade;
    std::unique_ptr<ui::FacadeWindowLayer> layer;
    rp::EngineEntries entries;
    Ref<ctltest::FakeSite> site;
    Ref<Dispatch> d;
    ScratchDir dir;
};

}  // namespace

TEST_F(ReportPreviewDesktop, TheDesktopShowsTurnsAndClosesThePreview) {
    std::string why;
    DefinitionOptions o;
    o.heading = "Desktop sales";
    o.footer = true;
    ASSERT_TRUE(write_report_definition(dir.file("d.rpt"), described(sample_columns()), nullptr, o, &why)) << why;
    std::vector<std::vector<BoundValue>> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({text(cat("Row ", i)), num(i * 1.5), none(), flag(i % 2)});
    ASSERT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(sample_columns(), std::move(rows))));
    site = make<ctltest::FakeSite>(layer.get(), ui::kNoWindow);
    ASSERT_EQ(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, d.put_void()), S_OK);
    Ref<OleObject> ole;
    ASSERT_EQ(d->query_interface(IID_IOleObject, ole.put_void()), S_OK);
    ASSERT_EQ(ole->set_client_site(site.get()), S_OK);
    set(u"ReportFileName", variant_bstr(utf8_to_utf16(dir.file("d.rpt"))));
    set(u"WindowTitle", variant_bstr(u"Desktop preview"));
    set(u"WindowLeft", variant_i2(120));
    set(u"WindowTop", variant_i2(90));
    set(u"WindowWidth", variant_i2(640));
    set(u"WindowHeight", variant_i2(520));
    set(u"WindowShowCloseBtn", variant_bool(true));
    ASSERT_EQ(call(u"PrintReport"), 0) << read(u"LastErrorString");
    zvk::prneng::PreviewWindow* w = nullptr;
    ASSERT_TRUE(pump_until([&] {
        for (int h = 1; h < 50 && !w; ++h) w = zvk::prneng::job_preview(zvk::prneng::pe_job(h));
        return w != nullptr && !run("xdotool search --onlyvisible --name '^Desktop preview$'").empty();
    }));
    const std::string id = run("xdotool search --onlyvisible --name '^Desktop preview$' | head -n 1");
    // The window manager placed and sized it as asked (its frame around).
    const std::string geometry = run("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("Geometry: 640x520"), std::string::npos) << geometry;
    const int pages = call(u"PageCount");
    ASSERT_GE(pages, 3);
    EXPECT_EQ(read(u"ReportDisplayPage"), "1");
    // A click on Next, where the desktop shows the button: its place in
    // the window's client area, from where the desktop shows that.
    const ui::Hwnd next = w->button(zvk::prneng::PreviewWindow::kNextId)->hwnd();
    const ui::Rect nr = facade->get_client_rect(next);
    const ui::Point b = facade->client_to_screen(next, {nr.right / 2, nr.bottom / 2});
    const ui::Point c = facade->client_to_screen(w->hwnd(), {0, 0});
    int cx = 0, cy = 0;
    const std::string info = run("xwininfo -id " + id);
    const size_t px = info.find("Absolute upper-left X:"), py = info.find("Absolute upper-left Y:");
    ASSERT_TRUE(px != std::string::npos && py != std::string::npos) << info;
    cx = std::atoi(info.c_str() + px + 22);
    cy = std::atoi(info.c_str() + py + 22);
    const ui::Point at{cx + b.x - c.x, cy + b.y - c.y};
    run("xdotool windowactivate --sync " + id);
    run("xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    EXPECT_TRUE(pump_until([&] { return read(u"ReportDisplayPage") == "2"; }))
        << read(u"ReportDisplayPage") << " after a click at " << at.x << "," << at.y << " in " << geometry << " "
        << run("xdotool getmouselocation");
    // The page methods move it too.
    call(u"PageLast");
    EXPECT_EQ(read(u"ReportDisplayPage"), std::to_string(pages));
    EXPECT_EQ(w->page_label()->text(), cat("Page ", pages, " of ", pages));
    pump_until([] { return false; }, 500);
    run("xdotool mousemove 5 5");
    EXPECT_TRUE(qt->save_screen_png(shot));
    // The window manager's close.
    const ui::Hwnd top = w->hwnd();
    run("xdotool windowactivate --sync " + id);
    run("xdotool key --window " + id + " alt+F4");
    EXPECT_TRUE(pump_until([&] { return !facade->is_window(top); }, 10000));
    EXPECT_TRUE(run("xdotool search --onlyvisible --name '^Desktop preview$'").empty());
    call(u"PageFirst");  // no window: nothing happens
    EXPECT_EQ(read(u"ReportDisplayPage"), std::to_string(pages));
}

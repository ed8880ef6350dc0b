// The print engine's preview window on the headless back end: the window a
// job printed to the window opens on the layer lent to it, its settings
// (title, place, frame, owner, controls), the page it draws, navigation by
// the entries and by the user's buttons, zoom, and closing; and the same
// road from the report control in a container that lends its layer, with
// the printer dialog's choices reaching the printed file.
#include "prneng_fixture.h"

#include "com_test_util.h"
#include "controls/report/engine/engine_state.h"
#include "controls/report/engine/preview.h"
#include "controls/report/engine/print_engine.h"
#include "controls/report/engine_link.h"
#include "controls/report/report_control.h"
#include "ctl_fake_site.h"
#include "platform/ui/control_look.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/ui/headless/scripted_dialogs.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_layer.h"

#include <cstdio>

using namespace prneng_test;
namespace ui = zvk::ui;

namespace {

constexpr uint32_t kWsMinimize = 0x20000000, kWsMaximize = 0x01000000;
constexpr uint32_t kFramed = ui::WS_VISIBLE | ui::WS_THICKFRAME | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX |
                             ui::WS_MAXIMIZEBOX | ui::WS_CAPTION;

WindowOptions all_controls() {
    WindowOptions o{};
    o.size = kWindowOptionsSize;
    o.show_navigation_ctls = o.show_zoom_ctl = o.show_print_btn = o.show_close_btn = o.show_progress_ctls = 1;
    return o;
}

class PrnengPreview : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(EngineOpen()); }
    void TearDown() override {
        GetCtrlEnvLink()->withdraw(this);
        EngineClose();
    }
    // A job of n rows ("P0" ...) printed to the window on the layer.
    pe_job open(int n, const char* title = "Sales preview") {
        std::vector<std::vector<BoundValue>> rows;
        for (int i = 0; i < n; ++i) rows.push_back({text(cat("P", i)), num(i), none(), flag(false)});
        DefinitionOptions o;
        o.heading = "Sales";
        o.footer = true;
        std::string why;
        EXPECT_TRUE(write_report_definition(dir.file("r.rpt"), described(sample_columns()), nullptr, o, &why)) << why;
        EXPECT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(sample_columns(), std::move(rows))));
        pe_job j = JobOpen(dir.file("r.rpt").c_str());
        EXPECT_NE(j, 0);
        EXPECT_TRUE(OutputToWindow(j, title, 50, 60, 500, 400, kFramed, 0));
        EXPECT_TRUE(SetWindowLayer(j, &layer));
        return j;
    }
    bool start(pe_job j, const WindowOptions& o = all_controls(), bool controls = true) {
        EXPECT_TRUE(ShowPrintControls(j, controls ? 1 : 0));
        EXPECT_TRUE(SetWindowOptions(j, &o));
        return JobStart(j, 1) != 0;
    }
    // Runs what the user's actions queued.
    void pump() {
        ui::Msg m;
        while (facade.peek_message(m, 0, 0, 0, ui::PM_REMOVE)) facade.dispatch_message(m);
    }
    // The texts the view drew for the page it shows now.
    std::vector<std::string> drawn(PreviewWindow* w) {
        auto* c = dynamic_cast<ui::RecordingCanvas*>(backend.canvas(w->view()));
        if (!c) return {};
        c->clear();
        facade.invalidate_rect(w->view(), nullptr, true);
        facade.update_window(w->view());
        std::vector<std::string> out;
        for (const ui::DrawOp& op : c->ops())
            if (op.kind == ui::DrawOp::kText) out.push_back(op.text);
        return out;
    }
    // The largest font the view drew a text in.
    int drawn_points(PreviewWindow* w) {
        drawn(w);
        int most = 0;
        for (const ui::DrawOp& op : dynamic_cast<ui::RecordingCanvas*>(backend.canvas(w->view()))->ops())
            if (op.kind == ui::DrawOp::kText) most = std::max(most, op.font.points);
        return most;
    }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    JobInfo status(pe_job j, int32_t* st = nullptr) {
        JobInfo info{kJobInfoSize, 0, 0, 0, 0, 0, 0, {}};
        int32_t s = JobStatus(j, &info);
        if (st) *st = s;
        return info;
    }

    ScratchDir dir;
    ui::HeadlessBackend backend;
    ui::Ui facade{backend};
    ui::FacadeWindowLayer layer{facade, false};
};

}  // namespace

TEST_F(PrnengPreview, TheWindowShowsThePagesAndFollowsTheNavigation) {
    pe_job j = open(200);
    ASSERT_TRUE(start(j)) << JobErrorCode(j);
    PreviewWindow* w = job_preview(j);
    ASSERT_NE(w, nullptr);
    const int pages = GetPageCount(j);
    ASSERT_GE(pages, 3);
    int32_t st = 0;
    EXPECT_EQ(+status(j, &st).display_page, 1);
    EXPECT_EQ(st, kStatusCompleted);
    // The window as the job asked for it: title, place, size, frame.
    EXPECT_EQ(facade.get_window_text(w->hwnd()), "Sales preview");
    EXPECT_EQ(facade.get_window_rect(w->hwnd()), (ui::Rect{50, 60, 550, 460}));
    EXPECT_TRUE(facade.is_window_visible(w->hwnd()));
    EXPECT_EQ(facade.get_style(w->hwnd()) & (ui::WS_THICKFRAME | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX),
              ui::WS_THICKFRAME | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX);
    // Page 1 carries the heading and the first rows, not the last.
    std::vector<std::string> t = drawn(w);
    EXPECT_TRUE(has(t, "Sales"));
    EXPECT_TRUE(has(t, "P0"));
    EXPECT_FALSE(has(t, "P199"));
    EXPECT_EQ(w->page_label()->text(), cat("Page 1 of ", pages));
    EXPECT_EQ(w->records_label()->text(), "Records: 200");
    EXPECT_FALSE(facade.is_window_enabled(w->button(PreviewWindow::kPreviousId)->hwnd()));
    EXPECT_TRUE(facade.is_window_enabled(w->button(PreviewWindow::kNextId)->hwnd()));

    // The entries move the window's page.
    struct {
        const char* what;
        std::function<pe_bool()> call;
        int page;
    } steps[] = {
        {"next", [&] { return ShowNextPage(j); }, 2},
        {"last", [&] { return ShowLastPage(j); }, pages},
        {"next at the end stays", [&] { return ShowNextPage(j); }, pages},
        {"previous", [&] { return ShowPreviousPage(j); }, pages - 1},
        {"first", [&] { return ShowFirstPage(j); }, 1},
        {"previous at the start stays", [&] { return ShowPreviousPage(j); }, 1},
        {"nth", [&] { return ShowNthPage(j, 2); }, 2},
    };
    for (auto& s : steps) {
        ASSERT_TRUE(s.call()) << s.what;
        EXPECT_EQ(+status(j).display_page, s.page) << s.what;
        EXPECT_EQ(w->page_label()->text(), cat("Page ", s.page, " of ", pages)) << s.what;
    }
    EXPECT_FALSE(ShowNthPage(j, int16_t(pages + 1)));
    EXPECT_EQ(JobErrorCode(j), kErrIndex);
    EXPECT_FALSE(ShowNthPage(j, 0));
    EXPECT_EQ(+status(j).display_page, 2);
    ASSERT_TRUE(ShowLastPage(j));
    t = drawn(w);
    EXPECT_TRUE(has(t, "P199"));
    EXPECT_FALSE(has(t, "P0"));
    EXPECT_TRUE(has(t, std::to_string(pages)));  // the footer's page number
    EXPECT_FALSE(facade.is_window_enabled(w->button(PreviewWindow::kNextId)->hwnd()));

    // The user's buttons move it too, and the job's status follows.
    ASSERT_TRUE(w->button(PreviewWindow::kFirstId)->user_click());
    pump();
    EXPECT_EQ(+status(j).display_page, 1);
    ASSERT_TRUE(w->button(PreviewWindow::kNextId)->user_click());
    pump();
    EXPECT_EQ(+status(j).display_page, 2);
    EXPECT_EQ(w->page_label()->text(), cat("Page 2 of ", pages));

    // Print sends every page to the job's printer (here the file printer).
    ScratchDir prints;
    ::setenv("ZVK_PRINT_DIR", prints.path().c_str(), 1);
    ASSERT_TRUE(SelectPrinter(j, "", "PDF", "", nullptr));
    ASSERT_TRUE(SetReportTitle(j, "From the window"));
    ASSERT_TRUE(w->button(PreviewWindow::kPrintId)->user_click());
    pump();
    ::unsetenv("ZVK_PRINT_DIR");
    ASSERT_EQ(prints.names(), std::vector<std::string>{"From the window.pdf"});
    FILE* info = ::popen(("pdfinfo '" + prints.file("From the window.pdf") + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(info, nullptr);
    char b[2048] = {};
    const size_t n = std::fread(b, 1, sizeof b - 1, info);
    ::pclose(info);
    const std::string text(b, n);
    const size_t at = text.find("Pages:");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(std::atoi(text.c_str() + at + 6), pages);
    EXPECT_TRUE(facade.is_window(w->hwnd()));  // the window stays
}

// The job's texts are UTF-8; the window layer takes a top-level window's
// title in the ANSI code page: the title arrives as its ANSI bytes (a
// character the code page lacks as "?"), whether the job names the window
// or the report's file does.
TEST_F(PrnengPreview, AccentedTitlesReachTheWindowInTheAnsiCodePage) {
    struct {
        const char* title;
        const char* file;
        const char* shown;
    } cases[] = {
        {"Prev \u00E9\u20AC", "r.rpt", "Prev \xE9\x80"},
        {"\u0152uvre \u2013 \u4E2D", "r.rpt", "\x8Cuvre \x96 ?"},
        {"", "K\u00F6ln.rpt", "K\xF6ln.rpt"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.title);
        pe_job j = open(3, c.title);
        if (std::string(c.file) != "r.rpt") {
            JobClose(j);
            ASSERT_EQ(::rename(dir.file("r.rpt").c_str(), dir.file(c.file).c_str()), 0);
            j = JobOpen(dir.file(c.file).c_str());
            ASSERT_NE(j, 0);
            ASSERT_TRUE(OutputToWindow(j, c.title, 50, 60, 500, 400, kFramed, 0));
            ASSERT_TRUE(SetWindowLayer(j, &layer));
        }
        ASSERT_TRUE(start(j)) << JobErrorCode(j);
        PreviewWindow* w = job_preview(j);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(facade.get_window_text(w->hwnd()), c.shown);
        JobClose(j);
        GetCtrlEnvLink()->withdraw(this);
    }
}

// At the control's default size (490 by 300) with every control of the
// bar, the last label still holds its whole text inside the window; the
// others give up room for it, each keeping its own text whole.
TEST_F(PrnengPreview, TheBarKeepsEveryTextWholeAtTheDefaultSize) {
    for (int width : {490, 800}) {
        SCOPED_TRACE(width);
        pe_job j = open(1234 / 10);
        ASSERT_TRUE(OutputToWindow(j, "Bar", 100, 100, width, 300, kFramed, 0));
        ASSERT_TRUE(SetWindowLayer(j, &layer));
        ASSERT_TRUE(start(j)) << JobErrorCode(j);
        PreviewWindow* w = job_preview(j);
        ASSERT_NE(w, nullptr);
        ui::Canvas* c = backend.canvas(w->view());
        ASSERT_NE(c, nullptr);
        const ui::Rect client = facade.get_client_rect(w->hwnd());
        auto rect_of = [&](ui::Hwnd h) {
            const ui::Point at = facade.screen_to_client(w->hwnd(), facade.client_to_screen(h, {0, 0}));
            const ui::Rect r = facade.get_client_rect(h);
            return ui::Rect{at.x, at.y, at.x + r.width(), at.y + r.height()};
        };
        const ui::Rect records = rect_of(w->records_label()->hwnd());
        EXPECT_EQ(w->records_label()->text(), "Records: 123");
        EXPECT_LE(records.right, client.right);
        EXPECT_GE(records.width(), c->text_width("Records: 123", ui::look::font()));
        const ui::Rect page = rect_of(w->page_label()->hwnd());
        EXPECT_GE(page.width(), c->text_width(w->page_label()->text(), ui::look::font()));
        EXPECT_LE(page.right, records.left);
        JobClose(j);
        GetCtrlEnvLink()->withdraw(this);
    }
}

TEST_F(PrnengPreview, ZoomLevelsScaleThePage) {
    pe_job j = open(10);
    ASSERT_TRUE(start(j)) << JobErrorCode(j);
    PreviewWindow* w = job_preview(j);
    ASSERT_NE(w, nullptr);
    ui::ComboPeer* zoom = w->zoom_box();
    ASSERT_NE(zoom, nullptr);
    // Whole page first; the page fits the view.
    EXPECT_EQ(zoom->item_text(zoom->current()), "Whole page");
    const double whole = w->scale();
    EXPECT_GT(whole, 0);
    // 100% is the display's own size: a twip is 1/1440 inch.
    ASSERT_TRUE(ZoomPreview(j, 2));
    EXPECT_EQ(zoom->item_text(zoom->current()), "100%");
    EXPECT_DOUBLE_EQ(w->scale(), layer.pixels_per_inch().cx / 1440.0);
    const int at_100 = drawn_points(w);
    ASSERT_TRUE(ZoomPreview(j, 200));
    EXPECT_EQ(zoom->item_text(zoom->current()), "200%");
    EXPECT_EQ(drawn_points(w), 2 * at_100);
    // The wheel scrolls the large page: down moves the texts up, Shift
    // with it sideways; never past the page's top-left corner.
    auto heading_at = [&] {
        drawn(w);
        for (const ui::DrawOp& op : dynamic_cast<ui::RecordingCanvas*>(backend.canvas(w->view()))->ops())
            if (op.kind == ui::DrawOp::kText && op.text == "Sales") return op.rect;
        return ui::Rect{};
    };
    const ui::Rect top_left = heading_at();
    const ui::WParam down = ui::WParam(uint16_t(int16_t(-120))) << 16;
    facade.send_message(w->view(), ui::WM_MOUSEWHEEL, down, 0);
    EXPECT_EQ(heading_at().top, top_left.top - 48);
    facade.send_message(w->view(), ui::WM_MOUSEWHEEL, down | ui::MK_SHIFT, 0);
    EXPECT_EQ(heading_at().left, top_left.left - 48);
    for (int i = 0; i < 3; ++i) facade.send_message(w->view(), ui::WM_MOUSEWHEEL, ui::WParam(120) << 16, 0);
    EXPECT_EQ(heading_at().top, top_left.top);
    // A level the box does not list joins it.
    ASSERT_TRUE(ZoomPreview(j, 33));
    EXPECT_EQ(zoom->item_text(zoom->current()), "33%");
    EXPECT_DOUBLE_EQ(w->scale(), 0.33 * layer.pixels_per_inch().cx / 1440.0);
    // Page width: the view is wider than the page is tall, so wider than whole page.
    ASSERT_TRUE(ZoomPreview(j, 1));
    EXPECT_GT(w->scale(), whole);
    // Out of range: refused, the level stays.
    for (int16_t bad : {3, 24, 401, -1}) {
        EXPECT_FALSE(ZoomPreview(j, bad)) << bad;
        EXPECT_EQ(JobErrorCode(j), kErrBadValue);
    }
    EXPECT_EQ(zoom->item_text(zoom->current()), "Page width");
    // The next level cycles whole page, page width, 100%.
    ASSERT_TRUE(NextZoomLevel(j));
    EXPECT_EQ(zoom->item_text(zoom->current()), "100%");
    ASSERT_TRUE(NextZoomLevel(j));
    EXPECT_EQ(zoom->item_text(zoom->current()), "Whole page");
    // The user's choice in the box.
    int at = zoom->find("75%", 0, true);
    ASSERT_GE(at, 0);
    ASSERT_TRUE(zoom->user_choose(at));
    pump();
    EXPECT_DOUBLE_EQ(w->scale(), 0.75 * layer.pixels_per_inch().cx / 1440.0);
}

// The view drawn on a canvas whose face is wider than the printer's by
// `percent`, as a desktop's face at some sizes is.
class WideFaceLayer final : public ctltest::ForwardingLayer {
  public:
    class Wide final : public ui::RecordingCanvas {
      public:
        int percent = 100;
        int32_t text_width(const std::string& text, const ui::FontSpec& font) override {
            return RecordingCanvas::text_width(text, font) * percent / 100;
        }
    };
    using ForwardingLayer::ForwardingLayer;
    ui::Canvas* canvas(ui::Hwnd) override { return &wide; }
    Wide wide;
};

TEST_F(PrnengPreview, ThePrintDateIsWholeAtEveryZoom) {
    // The date's column fits the printer's face with room to spare for
    // the headless one; from about 116% of the headless widths on the date
    // would lose its last characters (as on a desktop at some zooms).  A
    // face somewhat too wide draws it a little smaller, whole; a text far
    // wider than its column is still cut, as the printer cuts it.
    WideFaceLayer wide(layer);
    // Every job goes, with its window, before the layer it lives on.
    struct Closer {
        std::vector<pe_job> jobs;
        ~Closer() {
            for (pe_job j : jobs) JobClose(j);
        }
    } closer;
    for (int percent : {100, 116, 120, 124}) {
        SCOPED_TRACE(percent);
        wide.wide.percent = percent;
        pe_job j = open(3);
        closer.jobs.push_back(j);
        ASSERT_TRUE(SetWindowLayer(j, &wide));
        ASSERT_TRUE(SetPrintDate(j, 2026, 12, 16));
        ASSERT_TRUE(start(j)) << JobErrorCode(j);
        PreviewWindow* w = job_preview(j);
        ASSERT_NE(w, nullptr);
        for (int16_t zoom : PreviewWindow::kZoomChoices) {
            SCOPED_TRACE(zoom);
            ASSERT_TRUE(ZoomPreview(j, zoom));
            wide.wide.clear();
            facade.invalidate_rect(w->view(), nullptr, true);
            facade.update_window(w->view());
            std::string date;
            for (const ui::DrawOp& op : wide.wide.ops())
                if (op.kind == ui::DrawOp::kText && op.text.rfind("Dec", 0) == 0) date = op.text;
            // Perhaps too small to draw at the whole page, else the whole date.
            if (!date.empty() || zoom != 0) EXPECT_EQ(date, "December 16, 2026");
        }
        GetCtrlEnvLink()->withdraw(this);
    }
    // Twice as wide: cut, not shrunk to half.
    wide.wide.percent = 200;
    pe_job j = open(3);
    closer.jobs.push_back(j);
    ASSERT_TRUE(SetWindowLayer(j, &wide));
    ASSERT_TRUE(SetPrintDate(j, 2026, 12, 16));
    ASSERT_TRUE(start(j)) << JobErrorCode(j);
    ASSERT_TRUE(ZoomPreview(j, 2));
    wide.wide.clear();
    facade.invalidate_rect(job_preview(j)->view(), nullptr, true);
    facade.update_window(job_preview(j)->view());
    std::string date;
    for (const ui::DrawOp& op : wide.wide.ops())
        if (op.kind == ui::DrawOp::kText && op.text.rfind("Dec", 0) == 0) date = op.text;
    EXPECT_FALSE(date.empty());
    EXPECT_LT(date.size(), std::string("December 16, 2026").size());
}

TEST_F(PrnengPreview, ClosingTheWindowLeavesTheJobWithoutOne) {
    for (bool by_button : {false, true}) {
        pe_job j = open(200);
        ASSERT_TRUE(start(j)) << JobErrorCode(j);
        PreviewWindow* w = job_preview(j);
        ASSERT_NE(w, nullptr);
        const ui::Hwnd h = w->hwnd();
        if (by_button) ASSERT_TRUE(w->button(PreviewWindow::kCloseId)->user_click());
        else facade.post_message(h, ui::WM_CLOSE, 0, 0);  // the desktop's close
        pump();
        EXPECT_FALSE(facade.is_window(h)) << by_button;
        EXPECT_EQ(job_preview(j), nullptr);
        // Navigation needs the window; the job's figures stay.
        EXPECT_FALSE(ShowNextPage(j));
        EXPECT_EQ(JobErrorCode(j), kErrNoWindow);
        EXPECT_GE(GetPageCount(j), 3);
        int32_t st = 0;
        EXPECT_EQ(+status(j, &st).records_printed, 200u);
        EXPECT_EQ(st, kStatusCompleted);
        // Closing the job closes nothing twice.
        EXPECT_TRUE(JobClose(j));
        GetCtrlEnvLink()->withdraw(this);
    }
    // A job closed with its window open takes the window with it.
    pe_job j = open(5);
    ASSERT_TRUE(start(j));
    const ui::Hwnd h = job_preview(j)->hwnd();
    ASSERT_TRUE(JobClose(j));
    EXPECT_FALSE(facade.is_window(h));
}

TEST_F(PrnengPreview, TheWindowFollowsItsSettings) {
    // The parent: the window is owned by it and placed in its client area.
    ui::CreateParams pp;
    pp.style = ui::WS_VISIBLE | ui::WS_CAPTION;
    pp.rect = {200, 100, 800, 600};
    const ui::Hwnd parent = facade.create_window(pp);
    const ui::Point origin = facade.client_to_screen(parent, {0, 0});
    struct Case {
        const char* what;
        uint32_t style;
        uintptr_t parent;
        bool controls;
        bool navigation;
    } cases[] = {
        {"plain", ui::WS_VISIBLE | ui::WS_BORDER, 0, true, true},
        {"minimised", kFramed | kWsMinimize, 0, true, true},
        {"maximised", kFramed | kWsMaximize, 0, true, false},
        {"owned", kFramed, uintptr_t(parent), false, true},
    };
    for (const Case& c : cases) {
        pe_job j = open(30, "");
        ASSERT_TRUE(OutputToWindow(j, "", 10, 20, 300, 200, c.style, c.parent));
        WindowOptions o = all_controls();
        o.show_navigation_ctls = c.navigation ? 1 : 0;
        o.show_close_btn = 0;
        ASSERT_TRUE(start(j, o, c.controls)) << c.what << " " << JobErrorCode(j);
        PreviewWindow* w = job_preview(j);
        ASSERT_NE(w, nullptr) << c.what;
        const ui::Hwnd h = w->hwnd();
        // Without a title of its own the window is named for its report.
        EXPECT_EQ(facade.get_window_text(h), "r.rpt") << c.what;
        EXPECT_EQ(facade.is_iconic(h), (c.style & kWsMinimize) != 0) << c.what;
        EXPECT_EQ(facade.is_zoomed(h), (c.style & kWsMaximize) != 0) << c.what;
        EXPECT_EQ(facade.get_owner(h), c.parent ? parent : ui::kNoWindow) << c.what;
        EXPECT_EQ(facade.get_style(h) & ui::WS_SYSMENU, c.style & ui::WS_SYSMENU) << c.what;
        // A caption when the style asks for one; without, a popup (no title bar).
        const bool caption = (c.style & ui::WS_CAPTION) == ui::WS_CAPTION;
        EXPECT_EQ(facade.get_style(h) & ui::WS_CAPTION, caption ? ui::WS_CAPTION : c.style & ui::WS_BORDER) << c.what;
        EXPECT_EQ((facade.get_style(h) & ui::WS_POPUP) != 0, !caption) << c.what;
        if (c.parent) {
            EXPECT_EQ(facade.get_window_rect(h), (ui::Rect{origin.x + 10, origin.y + 20, origin.x + 310, origin.y + 220}));
        } else if (!(c.style & (kWsMinimize | kWsMaximize))) {
            EXPECT_EQ(facade.get_window_rect(h), (ui::Rect{10, 20, 310, 220})) << c.what;
        }
        // Which controls show.
        const bool nav = c.controls && c.navigation;
        EXPECT_EQ(w->button(PreviewWindow::kNextId) != nullptr, nav) << c.what;
        EXPECT_EQ(w->page_label() != nullptr, nav) << c.what;
        EXPECT_EQ(w->zoom_box() != nullptr, c.controls) << c.what;
        EXPECT_EQ(w->button(PreviewWindow::kPrintId) != nullptr, c.controls) << c.what;
        EXPECT_EQ(w->button(PreviewWindow::kCloseId), nullptr) << c.what;
        // Without controls the page has the whole window.
        if (!c.controls)
            EXPECT_EQ(facade.get_client_rect(w->view()), facade.get_client_rect(h)) << c.what;
        GetCtrlEnvLink()->withdraw(this);
    }
    // A parent that is no window, and no layer at all: no window, the
    // job fails and says why; its pages are counted all the same.
    pe_job j = open(30);
    ASSERT_TRUE(OutputToWindow(j, "x", 0, 0, 300, 200, kFramed, 0x7777));
    EXPECT_FALSE(start(j));
    EXPECT_EQ(JobErrorCode(j), kErrNoWindow);
    EXPECT_GT(GetPageCount(j), 0);
    ASSERT_TRUE(JobClose(j));
    GetCtrlEnvLink()->withdraw(this);
    j = open(30);
    ASSERT_TRUE(SetWindowLayer(j, nullptr));
    EXPECT_FALSE(start(j));
    EXPECT_EQ(JobErrorCode(j), kErrNoWindow);
    EXPECT_EQ(job_preview(j), nullptr);
}

// ---- from the report control ----

namespace {

namespace rp = zvk::ctl::report;
using namespace zvk::com;

class ReportPreview : public PrnengPreview {
  protected:
    void SetUp() override {
#define ZVK_TEST_ENTRY(n) entries.n = &zvk::prneng::n;
        ZVK_REPORT_ENGINE_ENTRIES(ZVK_TEST_ENTRY)
#undef ZVK_TEST_ENTRY
        entries.SetWindowLayer = &zvk::prneng::SetWindowLayer;
        rp::use_engine(&entries);
        std::string why;
        ASSERT_TRUE(write_report_definition(dir.file("c.rpt"), described(sample_columns()), nullptr, {}, &why)) << why;
        ui::CreateParams p;
        p.style = ui::WS_VISIBLE;
        p.rect = {0, 0, 400, 300};
        form = facade.create_window(p);
        site = make<ctltest::FakeSite>(&layer, form);
    }
    void TearDown() override {
        d.reset();
        rp::use_engine(nullptr);
        GetCtrlEnvLink()->withdraw(this);
    }
    void make_control(bool with_site = true) {
        ASSERT_EQ(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, d.put_void()), S_OK);
        if (with_site) {
            Ref<OleObject> o;
            ASSERT_EQ(d->query_interface(IID_IOleObject, o.put_void()), S_OK);
            ASSERT_EQ(o->set_client_site(site.get()), S_OK);
        }
        set(u"ReportFileName", variant_bstr(utf8_to_utf16(dir.file("c.rpt"))));
    }
    void offer(int n) {
        std::vector<std::vector<BoundValue>> rows;
        for (int i = 0; i < n; ++i) rows.push_back({text(cat("R", i)), num(i), none(), flag(true)});
        GetCtrlEnvLink()->withdraw(this);
        ASSERT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(sample_columns(), std::move(rows))));
    }
    void set(const char16_t* name, Variant v) {
        ASSERT_EQ(comtest::call(d.get(), name, DISPATCH_PROPERTYPUT, {v}), S_OK) << utf16_to_utf8(name);
    }
    std::string read(const char16_t* name) {
        ScopedVariant r, t;
        if (failed(comtest::call(d.get(), name, DISPATCH_PROPERTYGET, {}, &r))) return "!";
        if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return "?";
        return utf16_to_utf8(bstr_view(t.bstr));
    }
    int call(const char16_t* name, std::vector<Variant> args = {}) {
        ScopedVariant r;
        EXPECT_EQ(comtest::call(d.get(), name, DISPATCH_METHOD, std::move(args), &r), S_OK) << utf16_to_utf8(name);
        return r.vt == VT_I2 ? r.i2 : 0;
    }
    // The newest job's preview (the control keeps its last job open).
    PreviewWindow* newest() {
        for (int h = 400; h > 0; --h)
            if (PreviewWindow* w = job_preview(pe_job(h))) return w;
        return nullptr;
    }

    rp::EngineEntries entries;
    ui::Hwnd form = ui::kNoWindow;
    Ref<ctltest::FakeSite> site;
    Ref<Dispatch> d;
};

}  // namespace

TEST_F(ReportPreview, PrintingToTheWindowOpensThePreviewOnTheContainersLayer) {
    make_control();
    set(u"WindowTitle", variant_bstr(u"Quarter"));
    set(u"WindowLeft", variant_i2(30));
    set(u"WindowTop", variant_i2(40));
    set(u"WindowWidth", variant_i2(520));
    set(u"WindowHeight", variant_i2(380));
    set(u"WindowShowCloseBtn", variant_bool(true));
    offer(200);
    // The default destination is the window: the print succeeds.
    ASSERT_EQ(call(u"PrintReport"), 0) << read(u"LastErrorString");
    PreviewWindow* w = newest();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(facade.get_window_text(w->hwnd()), "Quarter");
    EXPECT_EQ(facade.get_window_rect(w->hwnd()), (ui::Rect{30, 40, 550, 420}));
    EXPECT_NE(w->button(PreviewWindow::kCloseId), nullptr);
    const int pages = call(u"PageCount");
    ASSERT_GE(pages, 3);
    EXPECT_EQ(read(u"ReportDisplayPage"), "1");
    // The page methods act on the window.
    call(u"PageNext");
    EXPECT_EQ(read(u"ReportDisplayPage"), "2");
    EXPECT_EQ(w->page_label()->text(), cat("Page 2 of ", pages));
    call(u"PageLast");
    EXPECT_EQ(read(u"ReportDisplayPage"), std::to_string(pages));
    call(u"PageShow", {variant_i2(2)});
    EXPECT_EQ(read(u"ReportDisplayPage"), "2");
    call(u"PagePrevious");
    call(u"PageFirst");
    EXPECT_EQ(read(u"ReportDisplayPage"), "1");
    call(u"PageZoom", {variant_i2(150)});
    EXPECT_EQ(w->zoom_box()->item_text(w->zoom_box()->current()), "150%");
    call(u"PageZoomNext");
    EXPECT_EQ(w->zoom_box()->item_text(w->zoom_box()->current()), "Whole page");
    // Closed by the user: the methods do nothing, and fail nothing.
    ASSERT_TRUE(w->button(PreviewWindow::kCloseId)->user_click());
    pump();
    EXPECT_EQ(newest(), nullptr);
    call(u"PageNext");
    EXPECT_EQ(read(u"ReportDisplayPage"), "1");
    EXPECT_EQ(call(u"PageCount"), pages);
    // Printing again closes the old job and opens a new window.
    offer(5);
    ASSERT_EQ(call(u"PrintReport"), 0) << read(u"LastErrorString");
    ASSERT_NE(newest(), nullptr);
    EXPECT_EQ(call(u"PageCount"), 1);
    // The container letting the control go takes the window with it,
    // while its layer is still there.
    const ui::Hwnd last = newest()->hwnd();
    Ref<OleObject> o;
    ASSERT_EQ(d->query_interface(IID_IOleObject, o.put_void()), S_OK);
    ASSERT_EQ(o->set_client_site(nullptr), S_OK);
    EXPECT_FALSE(facade.is_window(last));
    EXPECT_EQ(newest(), nullptr);
}

// The title M gives as text (UTF-16 in the property, UTF-8 in the engine)
// reaches the window as the ANSI bytes of its characters.
TEST_F(ReportPreview, AnAccentedWindowTitleIsShownAsItsCharacters) {
    make_control();
    set(u"WindowTitle", variant_bstr(u"Prev \u00e9\u20ac"));
    offer(3);
    ASSERT_EQ(call(u"PrintReport"), 0) << read(u"LastErrorString");
    ASSERT_NE(newest(), nullptr);
    EXPECT_EQ(facade.get_window_text(newest()->hwnd()), "Prev \xE9\x80");
}

TEST_F(ReportPreview, TheParentMustBeAWindowAndALayerMustBeLent) {
    struct {
        const char* what;
        bool site;
        int32_t parent;
        int want;
        const char* text;
    } cases[] = {
        {"parent is a window", true, -1, 0, ""},
        {"parent is no window", true, 0x6543, 20502, "Invalid Parent Window Handle."},
        {"no layer lent", false, 0, 20000 + kErrNoWindow, "No window layer"},
    };
    for (auto& c : cases) {
        d.reset();
        make_control(c.site);
        set(u"WindowParentHandle", variant_i4(c.parent < 0 ? int32_t(form) : c.parent));
        offer(3);
        EXPECT_EQ(call(u"PrintReport"), c.want) << c.what;
        EXPECT_NE(read(u"LastErrorString").find(c.text), std::string::npos) << c.what << ": " << read(u"LastErrorString");
        if (c.want == 0) {
            PreviewWindow* w = newest();
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(facade.get_owner(w->hwnd()), form);
        }
    }
}

TEST_F(ReportPreview, ThePrinterDialogRunsInsideTheModalBracket) {
    // The dialog notes its showing in the site's log, beside the frame's
    // enable_modeless calls; an answer naming no printer is a dialog whose
    // choice cannot be taken.
    struct Logged : ui::ScriptedDialogs {
        std::vector<std::string>* log = nullptr;
        bool unknown_printer = false;
        ui::PrintDialogAnswer print_dialog(const ui::PrintDialogSpec& spec) override {
            log->push_back("dialog");
            if (!unknown_printer) return ScriptedDialogs::print_dialog(spec);
            ui::PrintDialogAnswer a;
            a.ok = true;
            a.printer = "no such printer";
            return a;
        }
    } dialogs;
    dialogs.log = &site->log;
    ui::Dialogs* before = ui::set_dialogs(&dialogs);
    struct Restore {
        ui::Dialogs* d;
        ~Restore() { ui::set_dialogs(d); }
    } restore{before};
    make_control();
    struct Case {
        const char* answer;  // null: the unknown printer
        const char* printer;
    } cases[] = {{"cancel", ""}, {"printer=PDF,copies=2", "PDF"}, {nullptr, "PDF"}, {"", "PDF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "unknown printer");
        dialogs.unknown_printer = c.answer == nullptr;
        if (c.answer && *c.answer) dialogs.add_answers(c.answer);
        site->log.clear();
        call(u"PrinterSelect");
        EXPECT_EQ(site->log, (std::vector<std::string>{"modeless off", "dialog", "modeless on"}));
        EXPECT_EQ(read(u"PrinterName"), c.printer);
    }
    // At design time there is no dialog, and no bracket.
    d.reset();
    site->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(false));
    make_control();
    site->log.clear();
    call(u"PrinterSelect");
    EXPECT_TRUE(site->log.empty());
}

TEST_F(ReportPreview, ThePrinterDialogsChoicesReachThePrinter) {
    make_control();
    ui::ScriptedDialogs dialogs;
    ui::Dialogs* before = ui::set_dialogs(&dialogs);
    struct Restore {
        ui::Dialogs* d;
        ~Restore() { ui::set_dialogs(d); }
    } restore{before};
    set(u"CopiesToPrinter", variant_i2(2));
    set(u"PrinterStartPage", variant_i2(0));
    // Cancel changes nothing.
    dialogs.add_answers("cancel");
    call(u"PrinterSelect");
    ASSERT_EQ(dialogs.print_dialogs.size(), 1u);
    const ui::PrintDialogSpec& shown = dialogs.print_dialogs[0];
    EXPECT_EQ(shown.copies, 2);
    EXPECT_FALSE(shown.page_range);
    EXPECT_NE(std::find(shown.printers.begin(), shown.printers.end(), "PDF"), shown.printers.end());
    for (const char16_t* p : {u"PrinterName", u"PrinterDriver", u"PrinterPort"}) EXPECT_EQ(read(p), "");
    EXPECT_EQ(read(u"CopiesToPrinter"), "2");
    // OK: the printer, copies and pages become the properties.
    dialogs.add_answers("printer=PDF,copies=3,landscape,pages=1-2");
    call(u"PrinterSelect");
    EXPECT_EQ(read(u"PrinterName"), "PDF");
    EXPECT_NE(read(u"PrinterDriver"), "");
    EXPECT_NE(read(u"PrinterPort"), "");
    EXPECT_EQ(read(u"CopiesToPrinter"), "3");
    EXPECT_EQ(read(u"PrinterStartPage"), "1");
    EXPECT_EQ(read(u"PrinterStopPage"), "2");
    // The next dialog shows what was chosen.
    dialogs.add_answers("cancel");
    call(u"PrinterSelect");
    ASSERT_EQ(dialogs.print_dialogs.size(), 3u);
    EXPECT_EQ(dialogs.print_dialogs[2].printer, "PDF");
    EXPECT_TRUE(dialogs.print_dialogs[2].landscape);
    EXPECT_TRUE(dialogs.print_dialogs[2].page_range);
    EXPECT_EQ(dialogs.print_dialogs[2].to_page, 2);
    // Printed: three copies of pages 1 and 2, turned to landscape.
    ScratchDir prints;
    ::setenv("ZVK_PRINT_DIR", prints.path().c_str(), 1);
    set(u"Destination", variant_i2(1));
    set(u"ReportTitle", variant_bstr(u"Chosen"));
    offer(200);
    const int r = call(u"PrintReport");
    ::unsetenv("ZVK_PRINT_DIR");
    ASSERT_EQ(r, 0) << read(u"LastErrorString");
    ASSERT_EQ(prints.names(), std::vector<std::string>{"Chosen.pdf"});
    FILE* p = ::popen(("pdfinfo '" + prints.file("Chosen.pdf") + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string info;
    char b[512];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, p)) > 0) info.append(b, n);
    ::pclose(p);
    const size_t pages_at = info.find("Pages:");
    ASSERT_NE(pages_at, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pages_at + 6), 6) << info;
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos);
    double wd = 0, ht = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &wd, &ht), 2);
    EXPECT_GT(wd, ht);  // landscape
}

// The print engine's preview window and the printer dialog on the toolkit
// back end under the display-free platform: the bar's controls are the
// toolkit's widgets, the page is painted white on the grey view with its
// text, a click on a button turns the page, and the printer dialog lists
// the printers and returns the user's choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "controls/report/engine/engine_state.h"
#include "controls/report/engine/preview.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_dialogs.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_layer.h"
#include "prneng_fixture.h"

using namespace prneng_test;
namespace ui = zvk::ui;

namespace {

class PrnengPreviewQt : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = ui::QtBackend::connect(true);
        ASSERT_NE(qt, nullptr);
        facade = std::make_unique<ui::Ui>(*qt);
        layer = std::make_unique<ui::FacadeWindowLayer>(*facade, true);
        ASSERT_TRUE(EngineOpen());
    }
    void TearDown() override {
        GetCtrlEnvLink()->withdraw(this);
        EngineClose();
        layer.reset();
        facade.reset();
        qt.reset();
    }
    void pump() {
        for (int i = 0; i < 5; ++i) {
            qt->wait(10);
            ui::Msg m;
            while (facade->peek_message(m, 0, 0, 0, ui::PM_REMOVE)) facade->dispatch_message(m);
        }
    }
    ui::Point in_top(ui::Hwnd top, ui::Hwnd child, ui::Point p) {
        return facade->screen_to_client(top, facade->client_to_screen(child, p));
    }
    std::unique_ptr<ui::QtBackend> qt;
    std::unique_ptr<ui::Ui> facade;
    std::unique_ptr<ui::FacadeWindowLayer> layer;
    ScratchDir dir;
};

}  // namespace

TEST_F(PrnengPreviewQt, TheWindowShowsToolkitControlsAndPaintsThePage) {
    std::vector<std::vector<BoundValue>> rows;
    for (int i = 0; i < 100; ++i) rows.push_back({text(cat("Q", i)), num(i), none(), flag(false)});
    DefinitionOptions o;
    o.heading = "Toolkit";
    std::string why;
    ASSERT_TRUE(write_report_definition(dir.file("q.rpt"), described(sample_columns()), nullptr, o, &why)) << why;
    ASSERT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(sample_columns(), std::move(rows))));
    pe_job j = JobOpen(dir.file("q.rpt").c_str());
    ASSERT_NE(j, 0);
    ASSERT_TRUE(OutputToWindow(j, "Preview on the toolkit", 20, 20, 640, 480,
                               ui::WS_VISIBLE | ui::WS_THICKFRAME | ui::WS_SYSMENU | ui::WS_CAPTION, 0));
    ASSERT_TRUE(SetWindowLayer(j, layer.get()));
    WindowOptions w{};
    w.size = kWindowOptionsSize;
    w.show_navigation_ctls = w.show_zoom_ctl = w.show_close_btn = w.show_progress_ctls = 1;
    ASSERT_TRUE(SetWindowOptions(j, &w));
    ASSERT_TRUE(JobStart(j, 1)) << JobErrorCode(j);
    PreviewWindow* p = job_preview(j);
    ASSERT_NE(p, nullptr);
    pump();
    const ui::Hwnd top = p->hwnd();
    // The bar's controls are the toolkit's own widgets.
    for (uint32_t id : {PreviewWindow::kFirstId, PreviewWindow::kNextId, PreviewWindow::kCloseId})
        EXPECT_NE(p->button(id)->native(), nullptr) << id;
    EXPECT_NE(p->zoom_box()->native(), nullptr);
    const ui::Hwnd next = p->button(PreviewWindow::kNextId)->hwnd();
    const ui::Rect nr = facade->get_client_rect(next);
    const ui::Point next_mid = in_top(top, next, {nr.right / 2, nr.bottom / 2});
    EXPECT_EQ(qt->window_shown_at(top, next_mid), next);
    // The labels' texts stand on the buttons' middle line, in the same
    // font: their capitals ("Page", "Records", "Close") start on the same
    // row, the first with dark (text) pixels inside a control's borders.
    auto ink_top = [&](ui::Hwnd h) {
        const ui::Rect r = facade->get_client_rect(h);
        ui::Colour px;
        for (int y = 3; y < r.bottom - 3; ++y)
            for (int x = 3; x < r.right - 3; ++x)
                if (qt->colour_shown_at(top, in_top(top, h, {x, y}), px) && px.r < 90 && px.g < 90 && px.b < 90)
                    return facade->client_to_screen(h, {0, y}).y;
        return -100;
    };
    const int button_top = ink_top(p->button(PreviewWindow::kCloseId)->hwnd());
    ASSERT_GT(button_top, -100);
    EXPECT_NEAR(ink_top(p->page_label()->hwnd()), button_top, 1);
    EXPECT_NEAR(ink_top(p->records_label()->hwnd()), button_top, 1);
    // The page: white paper on the grey view, with text on it.
    facade->update_window(p->view());
    pump();
    ui::Colour c;
    ASSERT_TRUE(qt->colour_shown_at(top, in_top(top, p->view(), {4, 4}), c));
    EXPECT_EQ(c, (ui::Colour{128, 128, 128}));
    const double s = p->scale();
    ASSERT_GT(s, 0);
    int dark = 0;
    // The heading's row near the top of the page holds dark pixels of text.
    for (int x = 0; x < facade->get_client_rect(p->view()).right; ++x)
        for (int y = 12 + int(360 * s); y < 12 + int(900 * s); ++y)
            if (qt->colour_shown_at(top, in_top(top, p->view(), {x, y}), c) && c.r < 100 && c.g < 100) ++dark;
    EXPECT_GT(dark, 10);
    const char* out = std::getenv("ZVK_TEST_SHOTS");
    if (out) qt->save_window_png(top, std::string(out) + "/preview_qt.png");
    // A click on the Next button turns the page.
    qt->post_click(top, next_mid);
    pump();
    JobInfo info{kJobInfoSize, 0, 0, 0, 0, 0, 0, {}};
    JobStatus(j, &info);
    EXPECT_EQ(+info.display_page, 2);
    EXPECT_EQ(p->page_label()->text(), cat("Page 2 of ", GetPageCount(j)));
    // The Close button closes the window.
    const ui::Hwnd close = p->button(PreviewWindow::kCloseId)->hwnd();
    const ui::Rect cr = facade->get_client_rect(close);
    qt->post_click(top, in_top(top, close, {cr.right / 2, cr.bottom / 2}));
    pump();
    EXPECT_FALSE(facade->is_window(top));
    EXPECT_EQ(job_preview(j), nullptr);
}

// The canvas draws a report's faces as they are, each character its own
// width (a face the display lacks as the one its font configuration gives
// for it), and a fixed-pitch face, the terminal's, in whole cells.
TEST_F(PrnengPreviewQt, TheCanvasKeepsProportionalFacesProportional) {
    ui::Canvas* c = qt->measuring_canvas();
    ASSERT_NE(c, nullptr);
    for (const char* face : {"Arial", "Times New Roman", "DejaVu Sans", "DejaVu Serif"}) {
        SCOPED_TRACE(face);
        const ui::FontSpec f{face, 10, false, false};
        EXPECT_LT(c->text_width("iiiiiiiiii", f) * 3 / 2, c->text_width("MMMMMMMMMM", f));
    }
    const ui::FontSpec mono{"DejaVu Sans Mono", 11, false, false};
    const int cell = c->metrics(mono).char_width;
    EXPECT_EQ(c->text_width("iiiiiiiiii", mono), 10 * cell);
    EXPECT_EQ(c->text_width("MMMMMMMMMM", mono), 10 * cell);
}

TEST_F(PrnengPreviewQt, TheWindowHasATitleBarOnlyWithACaption) {
    std::string why;
    ASSERT_TRUE(write_report_definition(dir.file("t.rpt"), described(sample_columns()), nullptr, {}, &why)) << why;
    struct Case {
        uint32_t style;
        bool title_bar;
    } cases[] = {
        {ui::WS_VISIBLE | ui::WS_THICKFRAME | ui::WS_SYSMENU | ui::WS_CAPTION, true},
        {ui::WS_VISIBLE | ui::WS_THICKFRAME | ui::WS_SYSMENU, false},
        {ui::WS_VISIBLE | ui::WS_BORDER, false},
        {ui::WS_VISIBLE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        GetCtrlEnvLink()->withdraw(this);
        ASSERT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(sample_columns(), {})));
        pe_job j = JobOpen(dir.file("t.rpt").c_str());
        ASSERT_NE(j, 0);
        ASSERT_TRUE(OutputToWindow(j, "", 20, 20, 400, 300, c.style, 0));
        ASSERT_TRUE(SetWindowLayer(j, layer.get()));
        ASSERT_TRUE(JobStart(j, 1)) << JobErrorCode(j);
        ASSERT_NE(job_preview(j), nullptr);
        pump();
        EXPECT_EQ(qt->has_title_bar(job_preview(j)->hwnd()), c.title_bar);
        ASSERT_TRUE(JobClose(j));
    }
}

TEST_F(PrnengPreviewQt, ThePrinterDialogReturnsTheUsersChoices) {
    std::unique_ptr<ui::QtDialogs> dialogs = ui::QtDialogs::create();
    ASSERT_NE(dialogs, nullptr);
    ui::Dialogs* before = ui::set_dialogs(dialogs.get());
    ui::PrintDialogSpec spec;
    spec.printers = {"PDF", "Office"};
    spec.printer = "PDF";
    spec.papers = {"A4", "Letter"};
    spec.paper = "A4";
    spec.copies = 1;
    const char* shots = std::getenv("ZVK_TEST_SHOTS");
    dialogs->answer_print_later("Office", 4, true, true, 200, shots ? std::string(shots) + "/print_dialog_qt.png" : "");
    ui::PrintDialogAnswer a = layer->print_dialog(spec);
    EXPECT_TRUE(dialogs->last_seen().visible);
    EXPECT_EQ(dialogs->last_seen().buttons, (std::vector<std::string>{"PDF", "Office"}));
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.printer, "Office");
    EXPECT_EQ(a.copies, 4);
    EXPECT_TRUE(a.landscape);
    EXPECT_EQ(a.paper, "A4");
    EXPECT_FALSE(a.page_range);
    // Cancelled: nothing holds.
    dialogs->answer_print_later("Office", 9, false, false, 200);
    a = layer->print_dialog(spec);
    EXPECT_FALSE(a.ok);
    ui::set_dialogs(before);
}

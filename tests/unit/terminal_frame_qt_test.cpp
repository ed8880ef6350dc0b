// The terminal frame on the toolkit's display-free platform: the
// display's faces reach the font list, the frame's menus are toolkit
// menus whose choices come back as the frame's commands, and a new font
// lays the frame out again with the toolkit's cells; a resize from the
// display lays the frame out around the new size, with scroll bars when it
// is smaller than the screen.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "platform/ui/menus.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "shell/fonts/face_list.h"
#include "shell/termwin/terminal_frame.h"

namespace zvk {
namespace {

using namespace zvk::ui;

class TerminalFrameQtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        backend = QtBackend::connect(true);
        ASSERT_NE(backend, nullptr);
        ui = std::make_unique<Ui>(*backend);
        menus = std::make_unique<Menus>(*ui);
        frame = std::make_unique<terminal_frame>(*ui, *menus, terminal_host{});
        ASSERT_TRUE(frame->create("qt frame"));
        pump();
    }
    void TearDown() override {
        frame.reset();
        menus.reset();
        ui.reset();
        backend.reset();
    }
    void pump() {
        for (int round = 0; round < 3; ++round) {
            backend->wait(0);
            Msg m;
            while (ui->peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
                if (frame->pre_translate(m)) continue;
                ui->translate_message(m);
                ui->dispatch_message(m);
            }
        }
    }

    std::unique_ptr<QtBackend> backend;
    std::unique_ptr<Ui> ui;
    std::unique_ptr<Menus> menus;
    std::unique_ptr<terminal_frame> frame;
};

TEST_F(TerminalFrameQtTest, TheDisplaysFacesGiveTheTerminalItsFonts) {
    face_list faces;
    faces.rebuild(*backend);
    const face_entry* mono = faces.find_face("DejaVu Sans Mono");
    ASSERT_NE(mono, nullptr);
    EXPECT_TRUE(mono->fixed_pitch);
    EXPECT_EQ(mono->sizes, std::vector<std::uint8_t>{0});
    EXPECT_NE(backend->realised_face("No Such Face Here"), "No Such Face Here") << "a substitute is drawn";
    // The box offers the scalable face's sizes and shows the font in use.
    ComboBox& box = frame->font_box();
    EXPECT_GT(box.count(), 5);
    ASSERT_GE(box.selection(), 0);
    const FontMetrics cell = frame->view().cell();
    EXPECT_EQ(box.item(box.selection())
                  ->text.rfind(std::to_string(cell.char_width) + " x " + std::to_string(cell.height), 0),
              0u);
}

TEST_F(TerminalFrameQtTest, ToolkitMenuChoicesAreTheFramesCommands) {
    const int height = ui->get_client_rect(frame->hwnd()).height();
    backend->answer_next_popup("Toolbar");
    frame->context_menu(Point{50, 50});
    pump();
    EXPECT_TRUE(frame->toolbar_visible());
    EXPECT_EQ(ui->get_client_rect(frame->hwnd()).height(), height + Toolbar::kHeight);

    // The font box's list is a toolkit menu too.
    ComboBox& box = frame->font_box();
    const int chosen = box.selection() == 0 ? 1 : 0;
    const std::string label = box.item(chosen)->text;
    backend->answer_next_popup(label);
    frame->command(ID_MTERM_FONTSIZE);
    pump();
    EXPECT_EQ(box.selection(), chosen);
    const FontMetrics cell = frame->view().cell();
    EXPECT_EQ(label.rfind(std::to_string(cell.char_width) + " x " + std::to_string(cell.height), 0), 0u)
        << label;
    EXPECT_EQ(ui->get_client_rect(frame->hwnd()).height(),
              MenuStrip::kHeight + Toolbar::kHeight + frame->view().screen_size().cy);
    const std::string png = ::testing::TempDir() + "terminal_frame_qt.png";
    EXPECT_TRUE(backend->save_window_png(frame->hwnd(), png));
    std::remove(png.c_str());
}

TEST_F(TerminalFrameQtTest, AResizeFromTheDisplayLaysTheFrameOutWithScrollBarsWhenSmall) {
    const Size most = frame->largest_client();
    struct Case {
        const char* what;
        Size client;
        bool bars;
    };
    const Case cases[] = {
        {"half the size", {most.cx / 2, most.cy / 2}, true},
        {"the whole screen", most, false},
    };
    for (const Case& c : cases) {
        const Rect at = ui->get_window_rect(frame->hwnd());
        ui->input_window_rect(frame->hwnd(),
                              Rect{at.left, at.top, at.left + c.client.cx, at.top + c.client.cy});
        pump();
        ASSERT_EQ(ui->get_client_rect(frame->hwnd()), (Rect{0, 0, c.client.cx, c.client.cy})) << c.what;
        EXPECT_EQ(ui->get_window_rect_in_parent(frame->menu_strip().hwnd()).width(), c.client.cx) << c.what;
        EXPECT_EQ(frame->vertical_bar().visible(), c.bars) << c.what;
        EXPECT_EQ(frame->horizontal_bar().visible(), c.bars) << c.what;
        const Rect view = ui->get_window_rect_in_parent(frame->view().hwnd());
        EXPECT_LE(view.right, c.client.cx) << c.what;
        EXPECT_LE(view.bottom, c.client.cy) << c.what;
        EXPECT_TRUE(frame->view().cursor_in_view()) << c.what;
    }
}

}  // namespace
}  // namespace zvk

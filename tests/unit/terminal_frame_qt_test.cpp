// The terminal frame on the toolkit's display-free platform: the
// display's faces reach the font list, the frame's menu bar, toolbar, font
// box, tips and scroll bars are the toolkit's widgets whose user actions
// come back as the frame's commands, a new font lays the frame out again
// with the toolkit's cells, and a resize from the display lays the frame
// out around the new size, with scroll bars when it is smaller than the
// screen and never past its largest size.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "platform/ui/menus.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "shell/fonts/face_list.h"
#include "shell/fonts/terminal_fonts.h"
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
    ComboPeer& box = frame->font_box();
    EXPECT_GT(box.count(), 5);
    ASSERT_GE(box.current(), 0);
    const FontMetrics cell = frame->view().cell();
    EXPECT_EQ(box.item_text(box.current()).rfind(std::to_string(cell.char_width) + " x " + std::to_string(cell.height), 0),
              0u);
}

// The menu bar, the toolbar with the font box, the scroll bars and the
// tips are the toolkit's own widgets in the frame's window.
TEST_F(TerminalFrameQtTest, TheFramesControlsAreToolkitWidgets) {
    for (ControlPeer* p : std::initializer_list<ControlPeer*>{&frame->menu_bar(), &frame->toolbar(),
                                                              &frame->font_box(), &frame->vertical_bar(),
                                                              &frame->horizontal_bar()})
        EXPECT_NE(p->native(), nullptr) << peer_kind_name(p->kind());
    // The Edit popup's items take the commands' state as it opens.
    MenuBarPeer& bar = frame->menu_bar();
    ASSERT_TRUE(bar.user_open(0));
    pump();
    auto item = [&](std::uint32_t id) {
        const MenuView m = bar.menu();
        for (const MenuView::Item& i : m.items.at(0).popup)
            if (i.id == id && !i.separator) return i;
        return MenuView::Item{};
    };
    EXPECT_FALSE(item(ID_MTERM_COPY).enabled);
    EXPECT_TRUE(item(ID_MTERM_MARK).enabled);
    EXPECT_FALSE(item(ID_MTERM_MARK).checked);
    ASSERT_TRUE(bar.user_choose(ID_MTERM_MARK));
    pump();
    EXPECT_EQ(frame->mode(), terminal_frame::kMark);
    ASSERT_TRUE(bar.user_open(0));
    pump();
    EXPECT_TRUE(item(ID_MTERM_MARK).checked);
    ASSERT_TRUE(bar.user_choose(ID_MTERM_TOOLBAR));
    pump();
    EXPECT_TRUE(frame->toolbar_visible());
    // The toolbar's buttons give their commands and show their tips.
    ToolBarPeer& tools = frame->toolbar();
    EXPECT_TRUE(tools.checked(ID_MTERM_MARK));
    ASSERT_TRUE(tools.user_click(ID_MTERM_MARK));
    pump();
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal);
    EXPECT_FALSE(tools.checked(ID_MTERM_MARK));
    const Rect mark = tools.item_rect(2);
    ASSERT_FALSE(mark.empty());
    frame->tool_tips().user_hover(tools.hwnd(), Point{(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2});
    EXPECT_EQ(frame->tool_tips().shown_text(), "Mark");
    frame->tool_tips().user_hover(frame->view().hwnd(), Point{2, 2});
    EXPECT_EQ(frame->tool_tips().shown_text(), "");
}

TEST_F(TerminalFrameQtTest, ToolkitMenuChoicesAreTheFramesCommands) {
    const int height = ui->get_client_rect(frame->hwnd()).height();
    backend->answer_next_popup("Toolbar");
    frame->context_menu(Point{50, 50});
    pump();
    EXPECT_TRUE(frame->toolbar_visible());
    EXPECT_EQ(ui->get_client_rect(frame->hwnd()).height(), height + terminal_frame::kToolbarHeight);

    // The font box is the toolkit's combo box.
    ComboPeer& box = frame->font_box();
    const int chosen = box.current() == 0 ? 1 : 0;
    const std::string label = box.item_text(chosen);
    frame->command(ID_MTERM_FONTSIZE);
    pump();
    EXPECT_TRUE(box.dropped());
    ASSERT_TRUE(box.user_choose(chosen));
    pump();
    EXPECT_EQ(box.current(), chosen);
    const FontMetrics cell = frame->view().cell();
    EXPECT_EQ(label.rfind(std::to_string(cell.char_width) + " x " + std::to_string(cell.height), 0), 0u)
        << label;
    EXPECT_EQ(ui->get_client_rect(frame->hwnd()).height(),
              terminal_frame::kMenuHeight + terminal_frame::kToolbarHeight + frame->view().screen_size().cy);
    EXPECT_EQ(ui->get_max_track_size(frame->hwnd()), frame->largest_client());
    const std::string png = ::testing::TempDir() + "terminal_frame_qt.png";
    EXPECT_TRUE(backend->save_window_png(frame->hwnd(), png));
    std::remove(png.c_str());
}

// A font chosen in the box, smaller or larger than the one before: the
// frame takes the size that shows the whole screen in the new cells, with
// no scroll bars, and its largest size follows.
TEST_F(TerminalFrameQtTest, ASmallerOrLargerFontResizesTheFrameToShowTheSameCells) {
    frame->command(ID_MTERM_TOOLBAR);
    pump();
    ComboPeer& box = frame->font_box();
    ASSERT_GE(box.count(), 2);
    // The largest font whose screen still fits on the display.
    const terminal_font_list& list = shared_terminal_fonts(*backend);
    const FontMetrics cell = frame->view().cell();
    const int columns = frame->view().screen_size().cx / cell.char_width;
    const int rows = frame->view().screen_size().cy / cell.height;
    const ScreenInfo screen = backend->screen_info();
    int large = 0;
    for (int k = 0; k < box.count(); ++k) {
        const terminal_font& font = list.entries[box.item_data(k)];
        if (columns * font.width + 40 < screen.width &&
            rows * font.height + terminal_frame::kMenuHeight + terminal_frame::kToolbarHeight + 40 < screen.height &&
            font.height > list.entries[box.item_data(large)].height)
            large = k;
    }
    ASSERT_GT(list.entries[box.item_data(large)].height, list.entries[box.item_data(0)].height);
    const struct {
        const char* what;
        int index;
    } cases[] = {{"the smallest", 0}, {"a larger one", large}, {"back to the smallest", 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(box.user_choose(c.index)) << c.what;
        pump();
        const Size most = frame->largest_client();
        EXPECT_EQ(ui->get_client_rect(frame->hwnd()), (Rect{0, 0, most.cx, most.cy})) << c.what;
        EXPECT_EQ(ui->get_max_track_size(frame->hwnd()), most) << c.what;
        EXPECT_FALSE(frame->bar_visible(frame->vertical_bar())) << c.what;
        EXPECT_FALSE(frame->bar_visible(frame->horizontal_bar())) << c.what;
        EXPECT_EQ(ui->get_window_rect_in_parent(frame->view().hwnd()).height(), frame->view().screen_size().cy)
            << c.what;
    }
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
        EXPECT_EQ(ui->get_window_rect_in_parent(frame->menu_bar().hwnd()).width(), c.client.cx) << c.what;
        EXPECT_EQ(frame->bar_visible(frame->vertical_bar()), c.bars) << c.what;
        EXPECT_EQ(frame->bar_visible(frame->horizontal_bar()), c.bars) << c.what;
        const Rect view = ui->get_window_rect_in_parent(frame->view().hwnd());
        EXPECT_LE(view.right, c.client.cx) << c.what;
        EXPECT_LE(view.bottom, c.client.cy) << c.what;
        EXPECT_TRUE(frame->view().cursor_in_view()) << c.what;
        if (!c.bars) continue;
        // The toolkit's bars move the view.
        ScrollBarPeer& vbar = frame->vertical_bar();
        ScrollBarPeer& hbar = frame->horizontal_bar();
        ASSERT_TRUE(vbar.user_scroll(SB_TOP));
        ASSERT_TRUE(hbar.user_scroll(SB_LINEDOWN));
        pump();
        EXPECT_EQ(frame->view().view_top(), 0) << c.what;
        EXPECT_EQ(frame->view().view_left(), 1) << c.what;
        ASSERT_TRUE(vbar.user_drag(2));
        pump();
        EXPECT_EQ(frame->view().view_top(), 2) << c.what;
        EXPECT_EQ(vbar.pos(), 2) << c.what;
    }
    // Larger than its largest size, the user's drag is held to it.
    const Rect at = ui->get_window_rect(frame->hwnd());
    ui->input_window_rect(frame->hwnd(), Rect{at.left, at.top, at.left + most.cx + 200, at.top + most.cy + 100});
    pump();
    EXPECT_EQ(ui->get_client_rect(frame->hwnd()), (Rect{0, 0, most.cx, most.cy}));
    EXPECT_EQ(ui->get_max_track_size(frame->hwnd()), most);
}

// The history scrolled with the toolkit's own bars (an arrow, the trough,
// the thumb dragged, the horizontal bar): the keyboard stays on the
// terminal, so the next key brings the cursor back into view, is typed and
// the cursor shows.  A bar that took the keyboard left the terminal deaf
// to every key from then on.
TEST_F(TerminalFrameQtTest, ScrollingWithTheBarsLeavesTheKeyboardOnTheTerminal) {
    // Half the screen across and down, so both bars show, and a history.
    const Size most = frame->largest_client();
    const Rect at = ui->get_window_rect(frame->hwnd());
    ui->input_window_rect(frame->hwnd(), Rect{at.left, at.top, at.left + most.cx / 2, at.top + most.cy / 2});
    terminal_window& view = frame->view();
    for (int i = 0; i < 60; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        view.write(line.data(), line.size());
    }
    pump();
    ScrollBarPeer& vbar = frame->vertical_bar();
    ScrollBarPeer& hbar = frame->horizontal_bar();
    ASSERT_TRUE(frame->bar_visible(vbar));
    ASSERT_TRUE(frame->bar_visible(hbar));
    const Rect vr = ui->get_client_rect(vbar.hwnd()), hr = ui->get_client_rect(hbar.hwnd());
    const Size v{vr.width(), vr.height()}, h{hr.width(), hr.height()};
    const int arrow = backend->screen_info().scroll_arrow_length;
    struct Case {
        const char* what;
        ScrollBarPeer* bar;
        Point down, up;
    };
    const Case cases[] = {
        {"the up arrow", &vbar, {v.cx / 2, arrow / 2}, {v.cx / 2, arrow / 2}},
        {"the trough above the thumb", &vbar, {v.cx / 2, arrow + 3}, {v.cx / 2, arrow + 3}},
        {"the thumb dragged up", &vbar, {v.cx / 2, v.cy - arrow - 4}, {v.cx / 2, v.cy / 3}},
        {"the horizontal bar's right arrow", &hbar, {h.cx - arrow / 2, h.cy / 2}, {h.cx - arrow / 2, h.cy / 2}},
    };
    using P = QtBackend::Pointer;
    for (const Case& c : cases) {
        ASSERT_EQ(ui->get_focus(), view.hwnd()) << c.what;
        const int top = view.view_top(), left = view.view_left();
        backend->send_pointer(c.bar->hwnd(), c.down, P::press);
        pump();
        backend->send_pointer(c.bar->hwnd(), c.up, P::drag);
        backend->send_pointer(c.bar->hwnd(), c.up, P::release);
        pump();
        EXPECT_TRUE(view.view_top() != top || view.view_left() != left) << c.what << " scrolls";
        EXPECT_TRUE(view.scrolled_back()) << c.what;
        EXPECT_EQ(ui->get_focus(), view.hwnd()) << c.what;
        EXPECT_TRUE(backend->has_keyboard(view.hwnd())) << c.what;
        backend->send_key(view.hwnd(), VK_F1, true, false, false);
        backend->send_key(view.hwnd(), VK_F1, false, false, false);
        pump();
        std::string typed;
        for (int b = view.read_byte(); b >= 0; b = view.read_byte()) typed += char(b);
        EXPECT_EQ(typed, "\x1b[11~") << c.what << ": the key is typed";
        EXPECT_FALSE(view.scrolled_back()) << c.what << ": and returns to the cursor";
        EXPECT_TRUE(view.cursor_in_view()) << c.what;
    }
}

}  // namespace
}  // namespace zvk

// The terminal frame on the headless back end: its Edit popup in the
// system menu and the context menu, the commands' update rules, mark mode
// and scroll mode from the keyboard, the toolbar, the font command with
// the font box, the largest size, and the layout after a resize with the
// view's scroll bars.
#include "shell/termwin/terminal_frame.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/menus.h"
#include "platform/ui/tool_tips.h"
#include "platform/ui/ui.h"

namespace zvk {
namespace {

using namespace zvk::ui;

class TerminalFrameTest : public ::testing::Test {
  protected:
    void SetUp() override { make({}); }
    void make(const terminal_frame_style& style) {
        frame.reset();
        terminal_host host;
        host.wake = [this] { ++wakes; };
        host.close_request = [this] { ++closes; };
        frame = std::make_unique<terminal_frame>(ui, menus, host);
        terminal_geometry g;
        g.columns = 20;
        g.rows = 5;
        g.history = 50;
        ASSERT_TRUE(frame->create("test", g, false, style));
        pump();
    }
    void pump() {
        Msg m;
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
            if (frame->pre_translate(m)) continue;
            ui.translate_message(m);
            ui.dispatch_message(m);
        }
        frame->idle_update();
    }
    void write(const std::string& text) { frame->view().write(text.data(), text.size()); }
    void key(std::uint32_t vk, std::uint32_t character = 0) {
        backend.key_press(vk, character);
        pump();
    }
    void shift_key(std::uint32_t vk) {
        backend.key_down(VK_SHIFT);
        backend.key_press(vk);
        backend.key_up(VK_SHIFT);
        pump();
    }
    std::string ring_text() {
        std::string out;
        for (int c = frame->view().read_byte(); c >= 0; c = frame->view().read_byte()) out += char(c);
        return out;
    }
    std::vector<std::string> item_texts(Hmenu m) {
        std::vector<std::string> out;
        for (int k = 0; k < menus.count(m); ++k) {
            const MenuItem* i = menus.item(m, std::uint32_t(k), MF_BYPOSITION);
            out.push_back((i->flags & MF_SEPARATOR) != 0 ? "-" : i->text);
        }
        return out;
    }
    // The frame's client size, its own position kept.
    void resize(Size size) {
        const Rect at = ui.get_window_rect_in_parent(frame->hwnd());
        ui.move_window(frame->hwnd(), Rect{at.left, at.top, at.left + size.cx, at.top + size.cy});
        pump();
    }
    void for_each_window(Hwnd h, const std::function<void(Hwnd)>& f) {
        f(h);
        for (Hwnd c : ui.children(h)) for_each_window(c, f);
    }
    void clear_drawing() {
        for_each_window(frame->hwnd(), [&](Hwnd h) { backend.clear_drawing(h); });
    }
    // How many pixels of `area` (the frame's client coordinates) no
    // visible window of the frame drew on since clear_drawing(): each
    // window's drawing counts within its own client area at its place.
    int unpainted(const Rect& area) {
        const Rect client = ui.get_client_rect(frame->hwnd());
        const Point origin = ui.client_to_screen(frame->hwnd(), Point{0, 0});
        std::vector<char> seen(std::size_t(client.width()) * std::size_t(client.height()), 0);
        for_each_window(frame->hwnd(), [&](Hwnd h) {
            if (!ui.is_window_visible(h)) return;
            const Point at = ui.client_to_screen(h, Point{0, 0});
            for (const DrawOp& op : backend.drawing(h)) {
                Rect r = op.rect;
                if (op.kind == DrawOp::kLine)
                    r = Rect{std::min(op.from.x, op.to.x), std::min(op.from.y, op.to.y),
                             std::max(op.from.x, op.to.x) + 1, std::max(op.from.y, op.to.y) + 1};
                r = intersect_rect(r, ui.get_client_rect(h)).offset(at.x - origin.x, at.y - origin.y);
                r = intersect_rect(r, client);
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) seen[std::size_t(y * client.width() + x)] = 1;
            }
        });
        const Rect a = intersect_rect(area, client);
        int missing = 0;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x) missing += seen[std::size_t(y * client.width() + x)] == 0;
        return missing;
    }
    Rect rect_of(Hwnd h) { return ui.get_window_rect_in_parent(h); }
    // A click on each part of each bar that shows.
    void click_all_bar_parts() {
        for (CanvasScrollBar* b : {&frame->vertical_bar(), &frame->horizontal_bar()}) {
            if (!b->visible()) continue;
            for (const Rect& part : {b->arrow_before(), b->arrow_after(), b->thumb()}) {
                if (part.empty()) continue;
                backend.click(MK_LBUTTON, centre(b->hwnd(), part));
                pump();
            }
        }
    }
    Point centre(Hwnd h, const Rect& r) {
        return ui.client_to_screen(h, Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    Hmenu edit_of_system_menu() {
        const Hmenu sys = menus.system_menu(frame->hwnd());
        return menus.item(sys, std::uint32_t(menus.count(sys) - 1), MF_BYPOSITION)->popup;
    }

    HeadlessBackend backend;
    Ui ui{backend};
    Menus menus{ui};
    std::unique_ptr<terminal_frame> frame;
    int wakes = 0, closes = 0;
};

TEST_F(TerminalFrameTest, TheEditPopupSitsInTheSystemMenuAndIsTheContextMenu) {
    const std::vector<std::string> edit = {"Mar&k", "Copy\tEnter", "&Paste",  "Scro&ll",
                                           "-",     "&Font",       "&Toolbar"};
    const Hmenu sys = menus.system_menu(frame->hwnd());
    const MenuItem* last = menus.item(sys, std::uint32_t(menus.count(sys) - 1), MF_BYPOSITION);
    ASSERT_TRUE(last != nullptr && (last->flags & MF_POPUP) != 0);
    EXPECT_EQ(last->text, "&Edit");
    EXPECT_EQ(item_texts(last->popup), edit);
    EXPECT_EQ(item_texts(frame->context_popup()), edit);
    EXPECT_EQ(frame->menu_strip().titles().size(), 1u);

    // The style decides which of the system's own items stay.
    struct Case {
        terminal_frame_style style;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {{true, true, false},
         {"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-", "&Close\tAlt+F4", "&Edit"}},
        {{false, true, false}, {"&Restore", "&Move", "Mi&nimize", "-", "&Close\tAlt+F4", "&Edit"}},
        {{false, false, true}, {"&Move", "-", "&Edit"}},
    };
    for (const Case& c : cases) {
        make(c.style);
        EXPECT_EQ(item_texts(menus.system_menu(frame->hwnd())), c.items);
    }
}

TEST_F(TerminalFrameTest, CommandsAreEnabledAndCheckedByTheModeAndTheTerminal) {
    struct Expect {
        std::uint32_t id;
        bool enabled, checked;
    };
    auto check = [&](const char* state, std::initializer_list<Expect> list) {
        for (const Expect& e : list) {
            bool checked = false;
            EXPECT_EQ(frame->command_enabled(e.id, &checked), e.enabled) << state << " " << std::hex << e.id;
            EXPECT_EQ(checked, e.checked) << state << " " << std::hex << e.id;
        }
    };
    check("fresh", {{ID_MTERM_MARK, true, false},
                    {ID_MTERM_COPY, false, false},
                    {ID_MTERM_PASTE, false, false},   // nothing on the clipboard
                    {ID_MTERM_SCROLL, false, false},  // no history yet
                    {ID_MTERM_TOOLBAR, true, false},
                    {ID_MTERM_FONTSIZE, true, false}});
    backend.set_clipboard_text("x");
    for (int i = 0; i < 12; ++i) write("line\r\n");
    check("history", {{ID_MTERM_PASTE, true, false}, {ID_MTERM_SCROLL, true, false}});
    frame->command(ID_MTERM_SCROLL);
    EXPECT_EQ(ui.get_window_text(frame->hwnd()), "Scroll test");
    check("scroll",
          {{ID_MTERM_MARK, false, false}, {ID_MTERM_PASTE, false, false}, {ID_MTERM_SCROLL, true, true}});
    frame->command(ID_MTERM_MARK);
    EXPECT_EQ(frame->mode(), terminal_frame::kScroll) << "a disabled command does nothing";
    frame->command(ID_MTERM_SCROLL);
    frame->command(ID_MTERM_MARK);
    EXPECT_EQ(ui.get_window_text(frame->hwnd()), "Mark test");
    check("mark",
          {{ID_MTERM_MARK, true, true}, {ID_MTERM_SCROLL, false, false}, {ID_MTERM_COPY, false, false}});
    // The toolbar's buttons follow.
    pump();
    EXPECT_TRUE(frame->toolbar().button(ID_MTERM_MARK)->checked);
    EXPECT_FALSE(frame->toolbar().button(ID_MTERM_PASTE)->enabled);
    // The menu shows the same when it opens.
    const Hmenu edit = edit_of_system_menu();
    menus.chooser = [](Hmenu, Point) { return std::uint32_t(0); };
    menus.track_popup(edit, 0, Point{}, frame->hwnd());
    EXPECT_EQ(menus.state(edit, ID_MTERM_MARK, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(menus.state(edit, ID_MTERM_PASTE, MF_BYCOMMAND), MF_GRAYED);
}

TEST_F(TerminalFrameTest, MarkModeSelectsWithTheKeyboardAndEnterCopies) {
    write("hello   \r\nworld wide\r\n");
    pump();
    frame->command(ID_MTERM_MARK);
    pump();
    terminal_window& view = frame->view();
    EXPECT_TRUE(view.core().output_held) << "output waits while marking";
    const auto caret = backend.caret(view.hwnd());
    EXPECT_TRUE(caret.visible);
    EXPECT_EQ(caret.where.height(), view.cell().height) << "a block cursor";
    EXPECT_EQ(caret.where.top, 0) << "at the top-left cell in view";
    key(VK_RIGHT);
    shift_key(VK_DOWN);
    for (int i = 0; i < 5; ++i) shift_key(VK_RIGHT);
    EXPECT_EQ(view.selection(), (term_rect{1, 0, 7, 2}));
    key('A', 'a');
    EXPECT_EQ(backend.beeps(), 1) << "characters do not type in mark mode";
    EXPECT_EQ(ring_text(), "");
    key(VK_RETURN, '\r');
    EXPECT_EQ(backend.clipboard_text(), "ello\r\norld w\r\n");
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal) << "copying ends mark mode";
    EXPECT_FALSE(view.core().output_held) << "and releases the hold";
    EXPECT_EQ(ui.get_window_text(frame->hwnd()), "test");

    // Moving without Shift removes the highlight; Escape ends the mode and
    // a writer waiting for the hold is woken.
    frame->command(ID_MTERM_MARK);
    shift_key(VK_RIGHT);
    EXPECT_TRUE(view.has_selection());
    key(VK_LEFT);
    EXPECT_FALSE(view.has_selection());
    key(VK_END);
    EXPECT_EQ(view.mark_column(), 19);
    view.core().writer_waiting = true;
    const int before = wakes;
    key(VK_ESCAPE);
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal);
    EXPECT_GT(wakes, before);
    EXPECT_EQ(ring_text(), "") << "Escape only ended the mode";
    view.core().writer_waiting = false;

    // A hold that Pause made stays after mark mode.
    view.core().output_held = true;
    frame->command(ID_MTERM_MARK);
    frame->command(ID_MTERM_MARK);
    EXPECT_TRUE(view.core().output_held);
}

TEST_F(TerminalFrameTest, ScrollModeScrollsTheHistoryUntilAnotherKey) {
    frame->command(ID_MTERM_SCROLL);
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal) << "no history: no scroll bar";
    for (int i = 0; i < 30; ++i) write("row " + std::to_string(i) + "\r\n");
    pump();
    terminal_window& view = frame->view();
    const int bottom = view.view_top();
    frame->command(ID_MTERM_SCROLL);
    key(VK_PRIOR);
    EXPECT_EQ(view.view_top(), bottom - 5);
    key(VK_DOWN);
    EXPECT_EQ(view.view_top(), bottom - 4);
    backend.key_down(VK_CONTROL);
    backend.key_press(VK_HOME);
    backend.key_up(VK_CONTROL);
    pump();
    EXPECT_EQ(view.view_top(), 0);
    EXPECT_EQ(ring_text(), "") << "the scrolling keys are not typed";
    key('Q', 'q');
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal);
    EXPECT_EQ(ring_text(), "q") << "another key ends the mode and is typed";
    EXPECT_FALSE(view.scrolled_back());
    frame->command(ID_MTERM_SCROLL);
    key(VK_ESCAPE);
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal);
    EXPECT_EQ(ring_text(), "");
}

TEST_F(TerminalFrameTest, MenuChoicesReachTheFrameAndPasteBeepsOutsideThePrincipalWindow) {
    // The context menu: the right button without a selection opens it.
    backend.set_clipboard_text("pasted");
    menus.chooser = [](Hmenu, Point) { return std::uint32_t(ID_MTERM_PASTE); };
    const Point at = ui.client_to_screen(frame->view().hwnd(), Point{5, 5});
    backend.click(MK_RBUTTON, at);
    pump();
    EXPECT_EQ(ring_text(), "pasted");
    // A system command of the Edit popup is the frame's command.
    ui.send_message(frame->hwnd(), WM_SYSCOMMAND, ID_MTERM_TOOLBAR | 0x3, 0);
    EXPECT_TRUE(frame->toolbar_visible());
    // Paste elsewhere than in device 1's window beeps.
    frame->view().core().principal = false;
    frame->command(ID_MTERM_PASTE);
    EXPECT_EQ(backend.beeps(), 1);
    EXPECT_EQ(ring_text(), "");
    // Close asks the host; the frame stays.
    ui.post_message(frame->hwnd(), WM_CLOSE, 0, 0);
    pump();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(frame->alive());
}

TEST_F(TerminalFrameTest, TheEditPopupIsGrayedWhileIconic) {
    const Hmenu sys = menus.system_menu(frame->hwnd());
    int asked = 0;
    menus.chooser = [&](Hmenu, Point) {
        ++asked;
        return std::uint32_t(0);
    };
    const int edit = menus.count(sys) - 1;
    ui.send_message(frame->hwnd(), WM_SIZE, 1 /* minimized */, 0);
    EXPECT_EQ(frame->menu_strip().open(0), 0u);
    EXPECT_EQ(menus.state(sys, std::uint32_t(edit), MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(asked, 0);
    ui.send_message(frame->hwnd(), WM_SIZE, 0, make_lparam(10, 10));
    frame->menu_strip().open(0);
    EXPECT_EQ(asked, 1);
}

TEST_F(TerminalFrameTest, TheToolbarAddsItsHeightAndTheFrameNeverOutgrowsTheBuffer) {
    const Rect before = ui.get_client_rect(frame->hwnd());
    const Rect view_before = ui.get_window_rect_in_parent(frame->view().hwnd());
    frame->command(ID_MTERM_TOOLBAR);
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()).height(), before.height() + Toolbar::kHeight);
    EXPECT_EQ(ui.get_window_rect_in_parent(frame->view().hwnd()).top, view_before.top + Toolbar::kHeight);
    EXPECT_EQ(ui.get_window_rect_in_parent(frame->view().hwnd()).height(), view_before.height())
        << "the view is kept";
    frame->command(ID_MTERM_TOOLBAR);
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()), before);
    // A size beyond the buffer and its bars shrinks back.
    const Rect at = ui.get_window_rect_in_parent(frame->hwnd());
    ui.move_window(frame->hwnd(), Rect{at.left, at.top, at.left + 2000, at.top + 1500});
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()), before);
    ui.move_window(frame->hwnd(), Rect{at.left, at.top, at.left + 100, at.top + 60});
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()).width(), 100) << "smaller is the user's choice";
}

TEST_F(TerminalFrameTest, TheFontCommandShowsTheToolbarOnlyUntilAFontIsChosen) {
    ComboBox& box = frame->font_box();
    ASSERT_GT(box.count(), 1);
    const int chosen = box.selection() == 0 ? 1 : 0;
    const std::string label = box.item(chosen)->text;
    menus.chooser = [&](Hmenu, Point) { return std::uint32_t(chosen + 1); };
    const Size old_view = frame->view().screen_size();
    frame->command(ID_MTERM_FONTSIZE);
    pump();
    EXPECT_EQ(box.selection(), chosen);
    EXPECT_FALSE(frame->toolbar_visible()) << "hidden again after the choice";
    EXPECT_EQ(ui.get_focus(), frame->view().hwnd());
    const FontMetrics cell = frame->view().cell();
    EXPECT_EQ(std::to_string(cell.char_width) + " x " + std::to_string(cell.height),
              label.substr(0, label.find(' ', 4)));
    EXPECT_NE(frame->view().screen_size(), old_view);
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()).height(), MenuStrip::kHeight + frame->view().screen_size().cy)
        << "the frame is laid out around the new cells";

    // Cancelled, the toolbar stays until the box loses the focus.
    menus.chooser = [](Hmenu, Point) { return std::uint32_t(0); };
    frame->command(ID_MTERM_FONTSIZE);
    pump();
    EXPECT_TRUE(frame->toolbar_visible());
    ui.set_focus(frame->view().hwnd());
    pump();
    EXPECT_FALSE(frame->toolbar_visible());
    // With the toolbar shown by its own command, it stays.
    frame->command(ID_MTERM_TOOLBAR);
    menus.chooser = [&](Hmenu, Point) { return std::uint32_t(1); };
    frame->command(ID_MTERM_FONTSIZE);
    pump();
    EXPECT_TRUE(frame->toolbar_visible());
}

TEST_F(TerminalFrameTest, ToolbarButtonsAndTheFontBoxShowTheirTipsWhenThePointerRests) {
    frame->command(ID_MTERM_TOOLBAR);
    pump();
    ASSERT_TRUE(frame->toolbar_visible());
    const Toolbar& bar = frame->toolbar();
    auto centre_of = [&](Hwnd window, const Rect& client) {
        return ui.client_to_screen(window,
                                   Point{(client.left + client.right) / 2, (client.top + client.bottom) / 2});
    };
    auto rest_on = [&](Point screen) {
        backend.mouse_move(screen);
        pump();
        backend.advance(ToolTips::kDelayMs + 10);
        pump();
    };
    struct Case {
        const char* tip;
        Hwnd window;
        Rect client;
    };
    const Case cases[] = {
        {"Mark", bar.hwnd(), bar.item_rect(2)},
        {"Copy", bar.hwnd(), bar.item_rect(3)},
        {"Paste", bar.hwnd(), bar.item_rect(4)},
        {"Font", frame->font_box().hwnd(), ui.get_client_rect(frame->font_box().hwnd())},
    };
    for (const Case& c : cases) {
        rest_on(centre_of(c.window, c.client));
        EXPECT_TRUE(backend.tool_tip().shown) << c.tip;
        EXPECT_EQ(backend.tool_tip().text, c.tip);
        const Point corner = ui.client_to_screen(c.window, Point{c.client.left, c.client.top});
        EXPECT_EQ(backend.tool_tip().area.left, corner.x)
            << c.tip << ": it stays while the pointer is on the tool";
        EXPECT_EQ(backend.tool_tip().area.top, corner.y) << c.tip;
    }
    // Not before the pointer has rested; gone with a key or a move off the
    // tools.
    backend.mouse_move(centre_of(bar.hwnd(), bar.item_rect(2)));
    pump();
    EXPECT_FALSE(backend.tool_tip().shown) << "moving to another tool takes the old tip away";
    backend.advance(ToolTips::kDelayMs / 2);
    pump();
    EXPECT_FALSE(backend.tool_tip().shown) << "too early";
    backend.advance(ToolTips::kDelayMs);
    pump();
    EXPECT_EQ(backend.tool_tip().text, "Mark");
    key(VK_SHIFT);
    EXPECT_FALSE(backend.tool_tip().shown) << "a key takes it away";
    rest_on(centre_of(frame->view().hwnd(), Rect{0, 0, 8, 8}));
    EXPECT_FALSE(backend.tool_tip().shown) << "the terminal's own cells have no tip";
}

TEST_F(TerminalFrameTest, AReadInTheBackgroundAsksForAttentionOnlyWhenTheDeviceWantsIt) {
    // Another window has the keyboard.
    CreateParams p;
    p.style = WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE;
    p.rect = Rect{300, 300, 400, 400};
    const Hwnd other = ui.create_window(p);
    struct Case {
        bool foreground;
        bool flash;
        bool asks;
        bool activated;
    } cases[] = {
        {false, true, true, false},
        {false, false, false, false},
        {true, true, false, true},
    };
    for (const Case& c : cases) {
        ui.set_active_window(other);
        ui.set_focus(other);
        backend.set_application_active(c.foreground);
        const std::size_t asked = backend.attention_requests().size();
        EXPECT_TRUE(frame->view().prepare_for_input(c.flash));
        EXPECT_EQ(backend.attention_requests().size(), asked + (c.asks ? 1 : 0)) << c.foreground << c.flash;
        if (c.asks) EXPECT_EQ(backend.attention_requests().back(), frame->hwnd());
        EXPECT_EQ(ui.get_active_window() == frame->hwnd(), c.activated) << c.foreground << c.flash;
        // Once for each key awaited.
        frame->view().prepare_for_input(c.flash);
        EXPECT_EQ(backend.attention_requests().size(), asked + (c.asks ? 1 : 0));
        if (c.asks) {
            // The user looked and went away without typing: the next wait
            // asks again.
            ui.set_focus(frame->view().hwnd());
            ui.set_active_window(other);
            ui.set_focus(other);
            frame->view().prepare_for_input(c.flash);
            EXPECT_EQ(backend.attention_requests().size(), asked + 2);
        }
        ui.set_focus(frame->view().hwnd());
        key('A', 'a');
        EXPECT_EQ(ring_text(), "a");
    }
    // A disabled terminal cannot take a key.
    ui.set_focus(other);
    ui.enable_window(frame->view().hwnd(), false);
    EXPECT_FALSE(frame->view().prepare_for_input(true));
    ui.enable_window(frame->view().hwnd(), true);
    backend.set_application_active(true);
    ui.destroy_window(other);
}

TEST_F(TerminalFrameTest, AResizedFrameLaysOutItsStripsAcrossAndPaintsItsNewArea) {
    struct Case {
        const char* what;
        bool toolbar;
        int narrower, lower;  // than the largest size
    };
    const Case cases[] = {
        {"smaller both ways", false, 60, 40},
        {"narrower", false, 45, 0},
        {"lower, with the toolbar", true, 0, 30},
    };
    for (const Case& c : cases) {
        if (frame->toolbar_visible() != c.toolbar) frame->command(ID_MTERM_TOOLBAR);
        pump();
        const Size most = frame->largest_client();
        const Size small{most.cx - c.narrower, most.cy - c.lower};
        resize(small);
        ASSERT_EQ(ui.get_client_rect(frame->hwnd()).width(), small.cx) << c.what;
        EXPECT_EQ(rect_of(frame->menu_strip().hwnd()).width(), small.cx) << c.what;
        EXPECT_EQ(rect_of(frame->toolbar().hwnd()).width(), small.cx) << c.what;
        // The desktop gives the frame its largest size back.
        clear_drawing();
        const Rect at = ui.get_window_rect(frame->hwnd());
        ui.input_window_rect(frame->hwnd(), Rect{at.left, at.top, at.left + most.cx, at.top + most.cy});
        pump();
        ASSERT_EQ(ui.get_client_rect(frame->hwnd()), (Rect{0, 0, most.cx, most.cy})) << c.what;
        EXPECT_EQ(rect_of(frame->menu_strip().hwnd()).width(), most.cx) << c.what;
        EXPECT_EQ(rect_of(frame->toolbar().hwnd()).width(), most.cx) << c.what;
        EXPECT_EQ(unpainted(Rect{small.cx, 0, most.cx, most.cy}), 0) << c.what << ": the new columns";
        EXPECT_EQ(unpainted(Rect{0, small.cy, most.cx, most.cy}), 0) << c.what << ": the new rows";
        EXPECT_EQ(rect_of(frame->view().hwnd()).height(), frame->view().screen_size().cy) << c.what;
        EXPECT_FALSE(frame->vertical_bar().visible() || frame->horizontal_bar().visible()) << c.what;
    }
}

TEST_F(TerminalFrameTest, AFrameSmallerThanTheScreenScrollsWithBarsAndKeepsTheCursorInView) {
    const FontMetrics cell = frame->view().cell();
    constexpr int bar = CanvasScrollBar::kThickness;
    const Size most = frame->largest_client();
    const Size screen = frame->view().screen_size();
    struct Case {
        const char* what;
        Size client;
        bool vertical, horizontal;
    };
    const Case cases[] = {
        {"the whole screen", most, false, false},
        {"three rows", {most.cx, MenuStrip::kHeight + 3 * cell.height}, true, false},
        {"ten columns: the horizontal bar takes a row's room too",
         {10 * cell.char_width, most.cy},
         true,
         true},
        {"ten columns and three rows",
         {10 * cell.char_width + bar, MenuStrip::kHeight + 3 * cell.height + bar},
         true,
         true},
    };
    for (const Case& c : cases) {
        make({});
        resize(c.client);
        terminal_window& view = frame->view();
        const Rect v = rect_of(view.hwnd());
        EXPECT_EQ(frame->vertical_bar().visible(), c.vertical) << c.what;
        EXPECT_EQ(frame->horizontal_bar().visible(), c.horizontal) << c.what;
        EXPECT_EQ(view.has_scroll_bar(), c.vertical || c.horizontal) << c.what;
        if (c.vertical) EXPECT_LE(v.right, rect_of(frame->vertical_bar().hwnd()).left) << c.what;
        if (c.horizontal) EXPECT_LE(v.bottom, rect_of(frame->horizontal_bar().hwnd()).top) << c.what;
        EXPECT_LE(v.right, c.client.cx) << c.what;
        EXPECT_LE(v.bottom, c.client.cy) << c.what;

        // Output past the bottom, then a prompt and a typed line longer
        // than the view is wide: the cursor stays in view.
        for (int i = 0; i < 30; ++i) write("line " + std::to_string(i) + "\r\n");
        write("prompt>abcdefghijkl");
        pump();
        EXPECT_TRUE(view.cursor_in_view()) << c.what;
        EXPECT_TRUE(backend.caret(view.hwnd()).visible) << c.what;
        EXPECT_EQ(view.view_left() > 0, c.horizontal) << c.what;
        // The bars show where the view is.
        EXPECT_TRUE(frame->vertical_bar().visible()) << c.what << ": there is history now";
        EXPECT_EQ(frame->vertical_bar().position(), view.view_top()) << c.what;
        EXPECT_EQ(frame->vertical_bar().total(), view.content_rows()) << c.what;
        EXPECT_EQ(frame->vertical_bar().page(), view.visible_rows()) << c.what;
        EXPECT_EQ(frame->horizontal_bar().position(), view.view_left()) << c.what;
        if (!c.vertical && !c.horizontal) {
            // A frame that showed the whole screen keeps showing it: it
            // grows by the bar that history brings.
            EXPECT_EQ(ui.get_client_rect(frame->hwnd()).width(), most.cx + bar) << c.what;
            EXPECT_FALSE(frame->horizontal_bar().visible()) << c.what;
            EXPECT_EQ(rect_of(view.hwnd()).height(), screen.cy) << c.what;
            EXPECT_EQ(view.view_top(), view.core().screen_top) << c.what;
        }
    }
}

TEST_F(TerminalFrameTest, TheBarsAndTheScrollModeKeysMoveTheView) {
    const FontMetrics cell = frame->view().cell();
    constexpr int bar = CanvasScrollBar::kThickness;
    resize(Size{10 * cell.char_width + bar, MenuStrip::kHeight + 3 * cell.height + bar});
    for (int i = 0; i < 30; ++i) write("line " + std::to_string(i) + "\r\n");
    pump();
    terminal_window& view = frame->view();
    CanvasScrollBar& vbar = frame->vertical_bar();
    CanvasScrollBar& hbar = frame->horizontal_bar();
    ASSERT_TRUE(vbar.visible() && hbar.visible());
    const int bottom = view.view_top(), rows = view.visible_rows(), columns = view.visible_columns();
    const int widest = view.content_columns() - columns;
    ASSERT_EQ(rows, 3);
    ASSERT_EQ(columns, 10);
    auto click = [&](CanvasScrollBar& b, const Rect& part) {
        backend.click(MK_LBUTTON, centre(b.hwnd(), part));
        pump();
    };
    auto track_before_thumb = [](CanvasScrollBar& b) {
        const Rect a = b.arrow_before(), t = b.thumb();
        return b.vertical() ? Rect{a.left, a.bottom, a.right, t.top} : Rect{a.right, a.top, t.left, a.bottom};
    };
    auto track_after_thumb = [](CanvasScrollBar& b) {
        const Rect z = b.arrow_after(), t = b.thumb();
        return b.vertical() ? Rect{z.left, t.bottom, z.right, z.top} : Rect{t.right, z.top, z.left, z.bottom};
    };
    auto with_ctrl = [&](std::uint32_t vk) {
        backend.key_down(VK_CONTROL);
        backend.key_press(vk);
        backend.key_up(VK_CONTROL);
        pump();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        int top, left;
    };
    const Step steps[] = {
        {"the up arrow", [&] { click(vbar, vbar.arrow_before()); }, bottom - 1, 0},
        {"the down arrow", [&] { click(vbar, vbar.arrow_after()); }, bottom, 0},
        {"the track above the thumb", [&] { click(vbar, track_before_thumb(vbar)); }, bottom - rows, 0},
        {"the thumb dragged to the top",
         [&] {
             const Point from = centre(vbar.hwnd(), vbar.thumb());
             // The bar holds the mouse from the press on.
             backend.mouse_down(MK_LBUTTON, from);
             pump();
             backend.mouse_move(Point{from.x, from.y - 1000});
             pump();
             backend.mouse_up(MK_LBUTTON, Point{from.x, from.y - 1000});
             pump();
         },
         0, 0},
        {"the right arrow", [&] { click(hbar, hbar.arrow_after()); }, 0, 1},
        {"the track right of the thumb", [&] { click(hbar, track_after_thumb(hbar)); }, 0,
         std::min(1 + columns, widest)},
        {"the left arrow", [&] { click(hbar, hbar.arrow_before()); }, 0, std::min(1 + columns, widest) - 1},
        {"Home in scroll mode goes to the first column",
         [&] {
             frame->command(ID_MTERM_SCROLL);
             key(VK_HOME);
         },
         0, 0},
        {"Right", [&] { key(VK_RIGHT); }, 0, 1},
        {"Ctrl+Right, a page across", [&] { with_ctrl(VK_RIGHT); }, 0, std::min(1 + columns, widest)},
        {"Ctrl+End, the last line", [&] { with_ctrl(VK_END); }, view.content_rows() - rows,
         std::min(1 + columns, widest)},
        {"Page Up", [&] { key(VK_PRIOR); }, view.content_rows() - 2 * rows, std::min(1 + columns, widest)},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(view.view_top(), s.top) << s.what;
        EXPECT_EQ(view.view_left(), s.left) << s.what;
        EXPECT_EQ(vbar.position(), view.view_top()) << s.what;
        EXPECT_EQ(hbar.position(), view.view_left()) << s.what;
    }
    EXPECT_EQ(frame->mode(), terminal_frame::kScroll);
    EXPECT_EQ(ring_text(), "") << "nothing was typed";
    // A key that types returns the view to the cursor.
    key(VK_ESCAPE);
    key('Z', 'z');
    EXPECT_TRUE(view.cursor_in_view());
    EXPECT_EQ(vbar.position(), view.view_top());
}

TEST_F(TerminalFrameTest, AReadShowsThePromptItWaitsAtOnceForEachKey) {
    const FontMetrics cell = frame->view().cell();
    constexpr int bar = CanvasScrollBar::kThickness;
    resize(Size{10 * cell.char_width + bar, MenuStrip::kHeight + 3 * cell.height + bar});
    for (int i = 0; i < 30; ++i) write("line " + std::to_string(i) + "\r\n");
    write(">");
    pump();
    terminal_window& view = frame->view();
    struct Step {
        const char* what;
        bool key_taken;  // a key was read since the last wait
        bool shown;      // the prompt is in view after the wait began
    };
    const Step steps[] = {
        {"the first wait", false, true},
        {"the same wait again, after the user scrolled away", false, false},
        {"the wait for the next key", true, true},
    };
    for (const Step& s : steps) {
        if (s.key_taken) {
            key('A', 'a');
            EXPECT_EQ(ring_text(), "a");
        }
        view.scroll_to(0, 0);
        ASSERT_FALSE(view.cursor_in_view()) << s.what;
        EXPECT_TRUE(view.prepare_for_input(false)) << s.what;
        EXPECT_EQ(view.cursor_in_view(), s.shown) << s.what;
        EXPECT_EQ(frame->vertical_bar().position(), view.view_top()) << s.what;
    }
}

TEST_F(TerminalFrameTest, SizesOffTheUsualRangeAreHeldOrLaidOutWithoutFault) {
    const Size most = frame->largest_client();
    struct Case {
        const char* what;
        Size asked;
        Size held;
    };
    const Case cases[] = {
        {"past the 16-bit range", {100000, 70000}, most},
        {"just past it", {40000, 33000}, most},
        {"nothing at all", {0, 0}, {0, 0}},
        {"one pixel", {1, 1}, {1, 1}},
        {"only the strip", {most.cx, MenuStrip::kHeight}, {most.cx, MenuStrip::kHeight}},
        {"thinner than a bar", {5, most.cy}, {5, most.cy}},
    };
    for (const Case& c : cases) {
        const Rect at = ui.get_window_rect(frame->hwnd());
        ui.input_window_rect(frame->hwnd(), Rect{at.left, at.top, at.left + c.asked.cx, at.top + c.asked.cy});
        write("more output\r\n");
        pump();
        const Rect client = ui.get_client_rect(frame->hwnd());
        EXPECT_EQ(client, (Rect{0, 0, c.held.cx, c.held.cy})) << c.what;
        EXPECT_EQ(ui.check_invariants(), "") << c.what;
        for (Hwnd h : {frame->view().hwnd(), frame->vertical_bar().hwnd(), frame->horizontal_bar().hwnd()}) {
            const Rect r = rect_of(h);
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= std::max(client.right, r.left) &&
                        r.bottom <= std::max(client.bottom, r.top))
                << c.what;
        }
        // The bars still answer; the view stays within what there is.
        click_all_bar_parts();
        EXPECT_GE(frame->view().view_top(), 0) << c.what;
        EXPECT_LE(frame->view().view_top(), frame->view().content_rows() - 1) << c.what;
    }
    resize(most);
    EXPECT_TRUE(frame->view().cursor_in_view());
}

}  // namespace
}  // namespace zvk

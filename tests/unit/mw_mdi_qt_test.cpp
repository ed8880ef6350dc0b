// An MDI frame on the toolkit back end, under the display-free platform:
// the children are the toolkit's widgets inside the frame's client area,
// stacked with the active one on top, the client area shows ZACOLOR where
// no child covers it, tiling moves the widgets, and a click the toolkit
// delivers on a child makes it the active one; the frame's menu bar is
// the toolkit's, above the client area, and shows the active child's menu
// while that child is active; a scrolling child's bars are the toolkit's
// and move its gadgets' widgets, leaving the keyboard on the gadget.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/host_functions.h"
#include "mwapi/windows/mdi_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/peers.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_window_command.h"

namespace zvk::mw {
namespace {

class MwMdiQt : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        backend = ui::QtBackend::connect(true);
        ASSERT_NE(backend, nullptr);
        facade = std::make_unique<ui::Ui>(*backend);
        RegisterWindowPresentations();
        MwStart(facade.get());
        // Every callback is logged.
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            log.emplace_back(callback);
            return true;
        });
    }
    void TearDown() override {
        MModel::Stop();
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        SetPresentationFactory(etype::ZMDI, nullptr);
        SetPresentationFactory(etype::ZMDICHILD, nullptr);
        SetPresentationFactory(etype::MENU, nullptr);
        SetEntityMaker(etype::MENU, nullptr);
        facade.reset();
        backend.reset();
    }
    static void Set(std::vector<std::string_view> subs, std::string_view value) {
        MwSet(4, subs.data(), int(subs.size()), value);
    }
    // A child made without gadgets is as small as a window can be: these
    // are made with room for what the tests put in them.
    static void MakeChild(const std::string& name) {
        Make(name, {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"SIZE", "380,230"}});
    }
    // A window made in one command with its creation attributes.
    static void Make(const std::string& name, std::vector<std::pair<std::string_view, std::string_view>> values) {
        static const int token = 0;
        for (auto [attr, value] : values) {
            std::string_view subs[] = {name, attr};
            MwHold(&token);
            MwSet(4, subs, 2, value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
    }
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        MwGet(4, subs.data(), int(subs.size()), &out);
        return out;
    }
    static MpWindow* Presentation(const std::string& name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return nullptr;
        return WindowPresentation(MModel::Get().Roots().windows.At(at));
    }
    static ui::Hwnd Window(const std::string& name) {
        MpWindow* p = Presentation(name);
        return p ? p->Hwnd() : ui::kNoWindow;
    }
    std::unique_ptr<ui::QtBackend> backend;
    std::unique_ptr<ui::Ui> facade;
    std::vector<std::string> log;
};

TEST_F(MwMdiQt, ChildrenAreToolkitWidgetsInTheClientAreaWithTheActiveOneOnTop) {
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "POS"}, "20,20");
    Set({"F", "SIZE"}, "600,400");
    Set({"F", "ZACOLOR"}, "0,0,65535");
    MakeChild("A");
    MakeChild("B");
    const ui::Hwnd f = Window("F"), a = Window("A"), b = Window("B");
    const ui::Hwnd client = static_cast<MpMDI*>(Presentation("F"))->Client();
    backend->wait(0);
    // A's frame at 0,0 and B's a step further, two thirds of the area
    // each: B, the active one, covers A where they overlap.
    const ui::Rect ra = facade->get_window_rect_in_parent(a);
    EXPECT_EQ(backend->window_shown_at(f, ui::Point{ra.left + 5, ra.top + 5}), a);
    EXPECT_EQ(backend->window_shown_at(f, ui::Point{100, 100}), b);
    EXPECT_EQ(backend->window_shown_at(f, ui::Point{580, 380}), client);
    facade->update_window(client);
    backend->wait(0);
    ui::Colour c;
    ASSERT_TRUE(backend->colour_shown_at(f, ui::Point{580, 380}, c));
    EXPECT_EQ(c, (ui::Colour{0, 0, 255}));
    // A child in the area's own colour stands out by its frame's title bar.
    std::string_view zacolor[] = {"F", "ZACOLOR"};
    MwKill(4, zacolor, 2);
    facade->update_window(a);
    backend->wait(0);
    ui::Colour title, face;
    ASSERT_TRUE(backend->colour_shown_at(f, ui::Point{ra.left + 5, ra.top / 2}, title));
    ASSERT_TRUE(backend->colour_shown_at(f, ui::Point{ra.left + 5, ra.top + 5}, face));
    EXPECT_NE(title, face);
    // Tiled side by side, the active child first.
    EXPECT_EQ(MwMdiArrange("F", 2, false, false), 0);
    backend->wait(0);
    EXPECT_EQ(backend->window_shown_at(f, ui::Point{100, 100}), b);
    EXPECT_EQ(backend->window_shown_at(f, ui::Point{450, 100}), a);
    // A click the toolkit delivers on A makes it the active child.
    facade->set_active_window(f);
    backend->post_click(f, ui::Point{450, 100});
    const int seconds = 1;
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(facade->check_invariants(), "");
}

// A scrolling child on the toolkit: a gadget past its edge brings the
// toolkit's scroll bars, and what they scroll to (a page, the thumb, the
// end) moves the gadget's widget in the child's area while its POS stays.
TEST_F(MwMdiQt, AScrollingChildsBarsMoveItsGadgetsWidgets) {
    RegisterGadgetTypes();
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "POS"}, "20,20");
    Set({"F", "SIZE"}, "600,400");
    Make("A", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"UNITS", "PIXEL"}});
    Set({"A", "SIZE"}, "200,100");
    {
        static const int token = 0;
        std::string_view type[] = {"A", "G", "B", "TYPE"}, pos[] = {"A", "G", "B", "POS"},
                         size[] = {"A", "G", "B", "SIZE"};
        for (auto [subs, value] :
             {std::pair{type, "BUTTON"}, std::pair{pos, "300,250"}, std::pair{size, "80,30"}}) {
            MwHold(&token);
            MwSet(4, subs, 4, value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
    }
    auto* child = static_cast<MpMDIChild*>(Presentation("A"));
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->ScrollExtent(), (ui::Size{380, 280}));
    ui::ScrollBarPeer* h = child->ScrollBar(false);
    ui::ScrollBarPeer* v = child->ScrollBar(true);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    ui::QtWidgetState state;
    ASSERT_TRUE(ui::qt_peer_state(*v, &state));
    EXPECT_EQ(state.class_name, "QScrollBar");
    EXPECT_TRUE(state.visible);
    const ui::Hwnd f = Window("F"), a = Window("A");
    std::size_t at;
    ASSERT_TRUE(MModel::Get().Roots().windows.Find("A", &at));
    const ui::Hwnd b = WindowPresentation(FindGadget(MModel::Get().Roots().windows.At(at), "B"))->Hwnd();
    // The widget at a point of the child's area, as the toolkit shows it.
    auto shown_at = [&](int x, int y) {
        backend->wait(0);
        return backend->window_shown_at(
            f, facade->screen_to_client(f, facade->client_to_screen(a, ui::Point{x, y})));
    };
    EXPECT_NE(shown_at(110, 60), b);
    // The bars are as thick as the toolkit's: the ends lie the extent
    // less what the view shows beside them.
    const int bar = facade->backend().screen_info().scroll_bar_width;
    const ui::Point end{380 - (200 - bar), 280 - (100 - bar)};
    struct Step {
        const char* what;
        std::function<void()> act;
        ui::Point scroll;
    } const steps[] = {
        {"the vertical bar's page down, a tenth of the extent",
         [&] { v->user_scroll(ui::SB_PAGEDOWN); },
         {0, 28}},
        {"the horizontal thumb dragged", [&] { h->user_drag(150); }, {150, 28}},
        {"both bars to their ends", [&] { h->user_scroll(ui::SB_BOTTOM), v->user_scroll(ui::SB_BOTTOM); },
         end},
    };
    const int seconds = 1;
    for (const Step& step : steps) {
        step.act();
        MwEstart(&seconds, "");
        EXPECT_EQ(child->ScrollPos(), step.scroll) << step.what;
        // The button's top-left corner, where the toolkit shows it now.
        const int x = 300 - step.scroll.x, y = 250 - step.scroll.y;
        if (x + 2 < 200 - bar && y + 2 < 100 - bar) EXPECT_EQ(shown_at(x + 2, y + 2), b) << step.what;
        EXPECT_EQ(Get({"A", "G", "B", "POS"}), "300,250,PIXEL") << step.what;
        EXPECT_EQ(v->pos(), step.scroll.y) << step.what;
    }
    EXPECT_EQ(shown_at(300 - end.x + 2, 250 - end.y + 2), b);
    // The user's press on a bar (its arrow, its thumb) scrolls and leaves
    // the keyboard on the gadget that has it: the bars are the child's
    // own, no control of the keyboard's.
    facade->set_focus(b);
    MwEstart(&seconds, "");
    ASSERT_EQ(facade->get_focus(), b);
    const ui::Rect vr = facade->get_client_rect(v->hwnd());
    for (const ui::Point press : {ui::Point{vr.width() / 2, 3}, ui::Point{vr.width() / 2, vr.height() / 2}}) {
        backend->send_pointer(v->hwnd(), press, ui::QtBackend::Pointer::press);
        backend->send_pointer(v->hwnd(), press, ui::QtBackend::Pointer::release);
        MwEstart(&seconds, "");
        EXPECT_EQ(facade->get_focus(), b) << "pressed at " << press.y;
        EXPECT_TRUE(backend->has_keyboard(b)) << "pressed at " << press.y;
    }
    // A window that holds the extent hides the bars and shows the gadget
    // where it is.
    Set({"A", "SIZE"}, "400,300");
    EXPECT_FALSE(facade->is_window_visible(v->hwnd()));
    EXPECT_EQ(child->ScrollPos(), (ui::Point{0, 0}));
    EXPECT_EQ(shown_at(302, 252), b);
    EXPECT_EQ(facade->check_invariants(), "");
}

TEST_F(MwMdiQt, TheFramesMenuBarIsTheToolkitsAndShowsTheActiveChildsMenu) {
    RegisterMenuPresentations();
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "POS"}, "20,20");
    Set({"F", "SIZE"}, "600,400");
    Set({"F", "M", "FBAR", "CHOICE", "File", "EVENT", "SELECT"}, "file");
    Set({"F", "M", "CBAR", "CHOICE", "Edit", "EVENT", "SELECT"}, "edit");
    Set({"F", "MENUBAR"}, "FBAR");
    MakeChild("A");
    MakeChild("B");
    Set({"A", "MENUBAR"}, "CBAR");
    auto* frame = static_cast<MpMDI*>(Presentation("F"));
    const ui::Hwnd f = Window("F");
    backend->wait(0);
    // B, active, has no menu of its own: the frame's shows, and the client
    // area begins below it.
    ASSERT_NE(frame->MenuBar(), nullptr);
    EXPECT_EQ(frame->MenuBar()->menu().items.at(0).text, "File");
    EXPECT_EQ(backend->window_shown_at(f, ui::Point{300, 5}), frame->MenuBar()->hwnd());
    EXPECT_EQ(backend->window_shown_at(f, ui::Point{580, 380}), frame->Client());
    facade->send_message(frame->Client(), ui::WM_MDIACTIVATE, Window("A"), 0);
    backend->wait(0);
    ASSERT_EQ(frame->MenuBar()->menu().items.at(0).text, "Edit");
    // Its item, chosen in the toolkit's bar, fires through the frame.
    ASSERT_TRUE(frame->MenuBar()->user_choose(frame->MenuBar()->menu().items[0].id));
    const int seconds = 1;
    MwEstart(&seconds, "");
    EXPECT_EQ(log, (std::vector<std::string>{"edit"}));
    facade->send_message(frame->Client(), ui::WM_MDIACTIVATE, Window("B"), 0);
    EXPECT_EQ(frame->MenuBar()->menu().items.at(0).text, "File");
    EXPECT_EQ(facade->check_invariants(), "");
}

// Each child stands in a sub-window of the toolkit's MDI area: the
// toolkit's title bar above the child's window shows TITLE, POS is the
// corner of that frame, and what the user does to the frame (a click on
// its title bar, its close, minimise and maximise buttons) reaches M.
TEST_F(MwMdiQt, EachChildIsASubWindowWithTheToolkitsTitleBarAndTheUsersActionsReachM) {
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "POS"}, "20,20");
    Set({"F", "SIZE"}, "600,400");
    MakeChild("A");
    MakeChild("B");
    Set({"A", "TITLE"}, "Doc A");
    Set({"B", "TITLE"}, "Doc B");
    Set({"A", "EVENT", "CLOSE"}, "A CLOSE");
    Set({"B", "EVENT", "MAX"}, "B MAX");
    Set({"B", "EVENT", "RESTORE"}, "B RESTORE");
    Set({"B", "EVENT", "MIN"}, "B MIN");
    // Maximising and restoring tell by their own events, not RESIZE.
    Set({"B", "EVENT", "RESIZE"}, "B RESIZE");
    const ui::Hwnd f = Window("F"), a = Window("A"), b = Window("B");
    auto* frame = static_cast<MpMDI*>(Presentation("F"));
    ui::MdiAreaPeer* area = frame->Area();
    ASSERT_NE(area, nullptr);
    backend->wait(0);
    const int na = area->number_of(a), nb = area->number_of(b);
    ASSERT_NE(na, 0);
    ASSERT_NE(nb, 0);
    EXPECT_EQ(area->title(na), "Doc A");
    EXPECT_EQ(area->active(), nb);
    // A title bar above the window, a border round it.
    const ui::Rect m = area->frame_margins(na);
    EXPECT_GE(m.top, 16);
    EXPECT_GT(m.top, m.left);
    // The frame stands where the new child goes (A's at the corner); the
    // child's window is inside it, and the title bar is not the window.
    EXPECT_EQ(Get({"A", "POS"}), "0,0,PIXEL");
    const ui::Rect ra = facade->get_window_rect_in_parent(a);
    EXPECT_EQ(ra.left, m.left);
    EXPECT_EQ(ra.top, m.top);
    EXPECT_EQ(backend->window_shown_at(f, ui::Point{ra.left + 5, ra.top + 5}), a);
    EXPECT_NE(backend->window_shown_at(f, ui::Point{ra.left + 5, m.top / 2}), a);
    // POS and SIZE from M move the frames, clear of each other.
    Set({"A", "POS"}, "10,12");
    Set({"A", "SIZE"}, "200,100");
    Set({"B", "POS"}, "100,200");
    backend->wait(0);
    EXPECT_EQ(Get({"A", "POS"}), "10,12,PIXEL");
    EXPECT_EQ(Get({"A", "SIZEWIN"}), std::to_string(200 + m.left + m.right) + "," +
                                         std::to_string(100 + m.top + m.bottom) + ",PIXEL");
    const ui::Rect moved = facade->get_window_rect_in_parent(a);
    EXPECT_EQ(moved, (ui::Rect{10 + m.left, 12 + m.top, 10 + m.left + 200, 12 + m.top + 100}));
    // A click on A's title bar activates A.
    facade->set_active_window(f);
    backend->post_click(f, ui::Point{moved.left + 60, 12 + m.top / 2});
    const int seconds = 1;
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(area->active(), na);
    // A click on its close button asks: A's CLOSE fires and A stays.
    backend->post_click(f, ui::Point{moved.right + m.right - 12, 12 + m.top / 2});
    MwEstart(&seconds, "");
    EXPECT_EQ(log, (std::vector<std::string>{"A CLOSE"}));
    EXPECT_NE(Window("A"), ui::kNoWindow);
    // Maximised by its button, B fills the area inside its frame; restored,
    // it is where it was.
    const ui::Rect rb = facade->get_window_rect_in_parent(b);
    log.clear();
    ASSERT_TRUE(area->user_state(nb, ui::SW_SHOWMAXIMIZED));
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"B", "ZMAX"}), "1");
    const ui::Rect client = facade->get_client_rect(frame->Client());
    const ui::Rect big = facade->get_window_rect_in_parent(b);
    EXPECT_GT(big.width(), rb.width());
    EXPECT_LE(big.right, client.right);
    EXPECT_GT(big.width(), client.width() - 3 * (m.left + m.right + 1));
    ASSERT_TRUE(area->user_state(nb, ui::SW_RESTORE));
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"B", "ZMAX"}), "0");
    EXPECT_EQ(facade->get_window_rect_in_parent(b), rb);
    // Minimised, B's window takes no pointer where it stood; restored, it
    // is back.
    ASSERT_TRUE(area->user_state(nb, ui::SW_SHOWMINIMIZED));
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"B", "MIN"}), "1");
    EXPECT_TRUE(facade->get_window_rect_in_parent(b).empty());
    ASSERT_TRUE(area->user_state(nb, ui::SW_RESTORE));
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"B", "MIN"}), "0");
    EXPECT_EQ(facade->get_window_rect_in_parent(b), rb);
    EXPECT_EQ(log, (std::vector<std::string>{"B MAX", "B RESTORE", "B MIN", "B RESTORE"}));
    // A child that goes takes its sub-window with it.
    std::string_view kill_a[] = {"A"};
    MwKill(4, kill_a, 1);
    backend->wait(0);
    EXPECT_EQ(area->sub_windows(), (std::vector<int>{nb}));
    EXPECT_EQ(facade->check_invariants(), "");
}

// A child closes by the user only through its CLOSE event: without one
// its sub-window's title bar has no close box (the toolkit's style lays
// none out, maximised too) and its system menu no Close, while its title
// and minimise and maximise buttons stay; the close box comes and goes
// with the event.
TEST_F(MwMdiQt, AChildWithoutACloseEventHasNoCloseBoxOnItsTitleBar) {
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "POS"}, "20,20");
    Set({"F", "SIZE"}, "600,400");
    ui::MdiAreaPeer* area = static_cast<MpMDI*>(Presentation("F"))->Area();
    ASSERT_NE(area, nullptr);
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool maximised;
        bool closable;
    } const cases[] = {
        {"made without CLOSE", [](const std::string&) {}, false, false},
        {"made without CLOSE, maximised", [](const std::string&) {}, true, false},
        {"made with CLOSE in its creation command", [](const std::string&) {}, false, true},
        {"given CLOSE later", [](const std::string& name) { Set({name, "EVENT", "CLOSE"}, name + " CLOSE"); },
         false, true},
        {"given CLOSE later, maximised",
         [](const std::string& name) { Set({name, "EVENT", "CLOSE"}, name + " CLOSE"); }, true, true},
        {"CLOSE killed",
         [](const std::string& name) {
             Set({name, "EVENT", "CLOSE"}, name + " CLOSE");
             std::string_view subs[] = {name, "EVENT", "CLOSE"};
             MwKill(4, subs, 3);
         },
         false, false},
        {"CLOSE killed, maximised",
         [](const std::string& name) {
             Set({name, "EVENT", "CLOSE"}, name + " CLOSE");
             std::string_view subs[] = {name, "EVENT", "CLOSE"};
             MwKill(4, subs, 3);
         },
         true, false},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "C" + std::to_string(++k);
        {
            // One command makes the child (with the event, when asked).
            static const int token = 0;
            const bool with_close = std::string_view(c.what).find("creation") != std::string_view::npos;
            const std::string callback = name + " CLOSE";
            std::vector<std::pair<std::vector<std::string_view>, std::string_view>> values = {
                {{name, "TYPE"}, "ZMDICHILD"}, {{name, "PARENT"}, "F"}, {{name, "SIZE"}, "300,150"},
                {{name, "TITLE"}, c.what}};
            if (with_close) values.push_back({{name, "EVENT", "CLOSE"}, callback});
            for (auto& [subs, value] : values) {
                MwHold(&token);
                MwSet(4, subs.data(), int(subs.size()), value);
                MwHold(nullptr);
            }
            MwCommandEnd(&token, true);
        }
        c.make(name);
        const int n = area->number_of(Window(name));
        ASSERT_NE(n, 0);
        if (c.maximised) ASSERT_TRUE(area->user_state(n, ui::SW_SHOWMAXIMIZED));
        backend->wait(0);
        EXPECT_EQ(area->state(n), c.maximised ? ui::SW_SHOWMAXIMIZED : ui::SW_RESTORE);
        EXPECT_EQ(area->close_button(n), c.closable);
        EXPECT_EQ(area->title(n), c.what);
        EXPECT_EQ(area->frame_style(n) & (ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX),
                  ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX);
        EXPECT_TRUE(facade->is_window_visible(Window(name)));
        // The user's close reaches M only through the event.
        log.clear();
        EXPECT_EQ(area->user_close(n), c.closable);
        const int seconds = 0;
        MwEstart(&seconds, "");
        EXPECT_EQ(log, c.closable ? std::vector<std::string>{name + " CLOSE"} : std::vector<std::string>{});
        EXPECT_NE(Window(name), ui::kNoWindow);
        if (c.maximised) area->user_state(n, ui::SW_RESTORE);
    }
    EXPECT_EQ(facade->check_invariants(), "");
}

// A click the toolkit delivers on the empty client area beside the active
// child fires the frame's pointer events and leaves the keyboard in the
// child's TEXT (the toolkit's area takes none): no UNFOCUS, FOCUS or
// CHANGE, and what is typed next lands in the TEXT.  With no child the
// client area has the keyboard and keeps it.
TEST_F(MwMdiQt, AClickOnTheEmptyClientAreaLeavesTheKeyboardInTheActiveChild) {
    RegisterGadgetTypes();
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "POS"}, "20,20");
    Set({"F", "SIZE"}, "600,400");
    Make("A", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"POS", "10,10"}, {"SIZE", "250,150"}});
    {
        static const int token = 0;
        for (auto [attr, value] : {std::pair{"TYPE", "TEXT"}, std::pair{"POS", "10,10"}, std::pair{"SIZE", "120,24"}}) {
            MwHold(&token);
            Set({"A", "G", "T", attr}, value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
    }
    Set({"A", "NEXTG"}, "T");
    for (const char* e : {"FOCUS", "UNFOCUS"}) {
        Set({"F", "EVENT", e}, std::string("F ") + e);
        Set({"A", "EVENT", e}, std::string("A ") + e);
    }
    for (const char* e : {"FOCUS", "UNFOCUS", "CHANGE"}) Set({"A", "G", "T", "EVENT", e}, std::string("T ") + e);
    const ui::Hwnd f = Window("F");
    const ui::Hwnd client = static_cast<MpMDI*>(Presentation("F"))->Client();
    const ui::Hwnd text = WindowPresentation(FindGadget(Presentation("A")->Self(), "T"))->Hwnd();
    facade->set_active_window(f);
    const int seconds = 1;
    MwEstart(&seconds, "");
    ASSERT_TRUE(backend->has_keyboard(text));
    const ui::Point empty{560, 360};
    ASSERT_EQ(backend->window_shown_at(f, empty), client);
    auto type = [&](const char* letters) {
        for (const char* c = letters; *c != 0; ++c) backend->post_key(text, std::uint32_t(*c - 'a' + 'A'), *c, 0);
        MwEstart(&seconds, "");
    };
    struct Case {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> events;  // while the click is handled
        bool child;                       // a child is there to keep the keyboard
    } const cases[] = {
        {"a plain click", [] {}, {}, true},
        {"a click while the TEXT's CHANGE is pending", [&] { type("ab"); }, {}, true},
        {"a click with the frame's pointer events",
         [&] {
             for (const char* e : {"PDOWN", "CLICK", "PUP"}) Set({"F", "EVENT", e}, std::string("F ") + e);
         },
         {"F PDOWN", "F CLICK", "F PUP"},
         true},
        {"a click with no child",
         [&] {
             std::string_view a[] = {"A"};
             MwKill(4, a, 1);
             MwEstart(&seconds, "");
         },
         {"F PDOWN", "F CLICK", "F PUP"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        const std::string typed = c.child ? Get({"A", "G", "T", "VALUE"}) : std::string();
        const ui::Hwnd had = c.child ? text : client;
        ASSERT_TRUE(backend->has_keyboard(had));
        log.clear();
        backend->post_click(f, empty);
        MwEstart(&seconds, "");
        EXPECT_EQ(log, c.events);
        EXPECT_TRUE(backend->has_keyboard(had));
        EXPECT_EQ(facade->get_focus(), had);
        if (!c.child) continue;
        EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
        type("x");
        EXPECT_EQ(Get({"A", "G", "T", "VALUE"}), typed + "x");
    }
    EXPECT_EQ(facade->check_invariants(), "");
}

// On the toolkit a child's RESIZE and ICONIFY reach its sub-window: with
// both 0 the frame has no sizing border (it keeps the size M gives it)
// and no minimise or maximise button; a plain window with ICONIFY 0 has
// no minimise button.
TEST_F(MwMdiQt, ResizeAndIconifyZeroLeaveAChildsFrameWithoutSizingBorderOrButtons) {
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "SIZE"}, "600,400");
    MakeChild("A");
    Make("B", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"RESIZE", "0"}, {"ICONIFY", "0"}});
    backend->wait(0);
    ui::MdiAreaPeer* area = static_cast<MpMDI*>(Presentation("F"))->Area();
    const int na = area->number_of(Window("A")), nb = area->number_of(Window("B"));
    ASSERT_NE(nb, 0);
    EXPECT_EQ(area->frame_style(na), ui::WS_THICKFRAME | ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX);
    EXPECT_EQ(area->frame_style(nb), 0u);
    EXPECT_FALSE(area->user_state(nb, ui::SW_SHOWMINIMIZED));
    EXPECT_EQ(area->state(nb), ui::SW_RESTORE);
    // M's SIZE still sizes the frame, which keeps it.
    Set({"B", "SIZE"}, "180,90");
    backend->wait(0);
    EXPECT_EQ(Get({"B", "SIZE"}), "180,90,PIXEL");
    const ui::Rect m = area->frame_margins(nb);
    EXPECT_EQ(Get({"B", "SIZEWIN"}),
              std::to_string(180 + m.left + m.right) + "," + std::to_string(90 + m.top + m.bottom) + ",PIXEL");
    EXPECT_EQ(area->frame_style(nb), 0u);
    // Minimised and restored, a child with the button but no sizing
    // border comes back at its size.
    Make("C", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"RESIZE", "0"}});
    Set({"C", "SIZE"}, "150,70");
    backend->wait(0);
    const int nc = area->number_of(Window("C"));
    EXPECT_EQ(area->frame_style(nc), ui::WS_MINIMIZEBOX);
    ASSERT_TRUE(area->user_state(nc, ui::SW_SHOWMINIMIZED));
    const int seconds = 1;
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"C", "MIN"}), "1");
    ASSERT_TRUE(area->user_state(nc, ui::SW_RESTORE));
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"C", "SIZE"}), "150,70,PIXEL");
    // Plain windows: the minimise button only with ICONIFY.
    Set({"P1", "TITLE"}, "with");
    Make("P0", {{"TITLE", "without"}, {"ICONIFY", "0"}});
    backend->wait(0);
    EXPECT_NE(backend->frame_buttons(Window("P1")) & ui::WS_MINIMIZEBOX, 0u);
    EXPECT_EQ(backend->frame_buttons(Window("P0")) & ui::WS_MINIMIZEBOX, 0u);
}

// SIZE given in the creation command is the child's client area on the
// toolkit as on the headless layer (the sub-window's frame goes round it,
// measured before the new sub-window is first laid out), with or without
// a sizing border; POS too.
TEST_F(MwMdiQt, TheSizeGivenAtCreationIsTheChildsClientArea) {
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "POS"}, "20,20");
    Set({"F", "SIZE"}, "600,400");
    Make("A", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"UNITS", "PIXEL"}, {"SIZE", "200,100"}, {"POS", "30,40"}});
    // With a sizing border too.
    Make("B", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"RESIZE", "1"}, {"SIZE", "150,90"}});
    backend->wait(0);
    const ui::Rect a = facade->get_client_rect(Window("A")), b = facade->get_client_rect(Window("B"));
    EXPECT_EQ((ui::Size{a.width(), a.height()}), (ui::Size{200, 100}));
    EXPECT_EQ((ui::Size{b.width(), b.height()}), (ui::Size{150, 90}));
    EXPECT_EQ(Get({"A", "SIZE"}), "200,100,PIXEL");
    EXPECT_EQ(Get({"A", "POS"}), "30,40,PIXEL");
    EXPECT_EQ(Get({"B", "SIZE"}), "150,90,PIXEL");
    EXPECT_EQ(facade->check_invariants(), "");
}

// A click on the title bar of the child that is not the active one makes
// it the active one, also when each child holds a TEXT its NEXTG names and
// both have FOCUS and UNFOCUS events, and the frame is not the active
// window before the click (another window of the program, as terminal
// window #1, has the keyboard; the click activates the frame first): the
// focus goes to that child once, into its TEXT, and the toolkit's keyboard
// follows it (it does not take the area back to the child it left).
TEST_F(MwMdiQt, AClickOnTheTitleBarOfAChildWithGadgetsActivatesIt) {
    RegisterGadgetTypes();
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "POS"}, "20,20");
    Set({"F", "SIZE"}, "600,400");
    for (const char* c : {"A", "B"}) {
        MakeChild(c);
        // The TEXT in one command.
        static const int token = 0;
        for (auto [attr, value] : {std::pair{"TYPE", "TEXT"}, std::pair{"POS", "10,10"}, std::pair{"SIZE", "120,24"}}) {
            MwHold(&token);
            Set({c, "G", "T", attr}, value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
        Set({c, "NEXTG"}, "T");
        for (const char* e : {"FOCUS", "UNFOCUS"}) {
            Set({c, "EVENT", e}, std::string(c) + " " + e);
            Set({c, "G", "T", "EVENT", e}, std::string(c) + ".T " + e);
        }
    }
    Set({"A", "POS"}, "10,10");
    Set({"A", "SIZE"}, "250,150");
    Set({"B", "POS"}, "300,200");
    Set({"B", "SIZE"}, "250,150");
    // A window of the program that is no element.
    ui::CreateParams other;
    other.style = ui::WS_OVERLAPPED | ui::WS_CAPTION | ui::WS_VISIBLE;
    other.rect = ui::Rect{700, 20, 900, 200};
    other.text = "other";
    const ui::Hwnd elsewhere = facade->create_window(other);
    ASSERT_NE(elsewhere, ui::kNoWindow);
    const ui::Hwnd f = Window("F");
    auto* frame = static_cast<MpMDI*>(Presentation("F"));
    ui::MdiAreaPeer* area = frame->Area();
    facade->set_active_window(f);
    const int seconds = 1;
    MwEstart(&seconds, "");
    ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "B");
    const ui::Rect m = area->frame_margins(area->number_of(Window("A")));
    for (const auto& [child, other_child] : {std::pair{"A", "B"}, std::pair{"B", "A"}, std::pair{"A", "B"}}) {
        facade->set_active_window(elsewhere);
        MwEstart(&seconds, "");
        log.clear();
        // The desktop activates the frame; then the press lands on the
        // child's title bar.
        const ui::Rect r = facade->get_window_rect_in_parent(Window(child));
        const ui::Point title{r.left + 40, r.top - m.top / 2};
        backend->post_activate(f);
        MwEstart(&seconds, "");
        backend->post_click(f, title);
        for (int i = 0; i < 3; ++i) MwEstart(&seconds, "");
        EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), child);
        EXPECT_EQ(area->active(), area->number_of(Window(child)));
        EXPECT_EQ(log, (std::vector<std::string>{std::string(other_child) + " UNFOCUS", std::string(child) + " FOCUS",
                                                 std::string(child) + ".T FOCUS"}))
            << "clicked " << child;
        const MpWindow* text = WindowPresentation(FindGadget(Presentation(child)->Self(), "T"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(facade->get_focus(), text->Hwnd()) << "clicked " << child;
        EXPECT_TRUE(backend->has_keyboard(text->Hwnd())) << "clicked " << child;
    }
}

// A modal window, plain or an MDI frame, shows no minimise or maximise
// button, as a dialog of the toolkit's own (minimised, it would leave the
// windows it disables out of reach); the same window without MODAL has
// both.
TEST_F(MwMdiQt, AModalWindowHasNoMinimiseOrMaximiseButton) {
    Make("P", {{"TITLE", "plain"}});
    Make("D", {{"TITLE", "dialog"}, {"MODAL", "APPLICATION"}});
    Make("F", {{"TYPE", "ZMDI"}, {"TITLE", "frame"}, {"MODAL", "APPLICATION"}, {"SIZE", "400,300"}});
    backend->wait(0);
    const std::uint32_t both = ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX;
    EXPECT_EQ(backend->frame_buttons(Window("P")) & both, both);
    EXPECT_EQ(backend->frame_buttons(Window("D")) & both, 0u);
    EXPECT_EQ(backend->frame_buttons(Window("F")) & both, 0u);
    // Still sizable with RESIZE.
    EXPECT_NE(facade->get_style(Window("D")) & ui::WS_THICKFRAME, 0u);
}

// The active child minimised by the user and restored by its button takes
// the focus back into its gadget, as at its activation, with no Tab (from
// the frame, where it rested while the child was a strip).
TEST_F(MwMdiQt, ARestoredChildTakesTheFocusBack) {
    RegisterGadgetTypes();
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "SIZE"}, "600,400");
    MakeChild("A");
    static const int token = 0;
    for (auto [attr, value] : {std::pair{"TYPE", "TEXT"}, std::pair{"POS", "10,10"}, std::pair{"SIZE", "120,24"}}) {
        MwHold(&token);
        Set({"A", "G", "T", attr}, value);
        MwHold(nullptr);
    }
    MwCommandEnd(&token, true);
    Set({"A", "NEXTG"}, "T");
    const ui::Hwnd f = Window("F");
    facade->set_active_window(f);
    const int seconds = 1;
    MwEstart(&seconds, "");
    const ui::Hwnd text = WindowPresentation(FindGadget(Presentation("A")->Self(), "T"))->Hwnd();
    ASSERT_EQ(facade->get_focus(), text);
    ui::MdiAreaPeer* area = static_cast<MpMDI*>(Presentation("F"))->Area();
    const int na = area->number_of(Window("A"));
    ASSERT_TRUE(area->user_state(na, ui::SW_SHOWMINIMIZED));
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"A", "MIN"}), "1");
    // The focus on the frame's client area, where a desktop leaves it while
    // the child is a strip.
    facade->set_focus(static_cast<MpMDI*>(Presentation("F"))->Client());
    MwEstart(&seconds, "");
    ASSERT_NE(facade->get_focus(), text);
    ASSERT_TRUE(area->user_state(na, ui::SW_RESTORE));
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"A", "MIN"}), "0");
    EXPECT_EQ(facade->get_focus(), text);
}

// A maximised child stays so, with no RESTORE or MAX of its own, while
// its frame is minimised or maximised and restored; maximised and restored
// by its buttons it stands where it stood, as large as it was, and the
// focus stays on the gadget that had it (not on its default button).  A
// child without a CLOSE event offers no close button until it has one.
TEST_F(MwMdiQt, AMaximisedChildKeepsItsStateThroughTheFramesAndItsRestoreGivesBackPlaceSizeAndFocus) {
    RegisterGadgetTypes();
    Set({"F", "TYPE"}, "ZMDI");
    Set({"F", "POS"}, "20,20");
    Set({"F", "SIZE"}, "600,400");
    MakeChild("A");
    MakeChild("B");
    static const int token = 0;
    for (auto [gadget, type, pos] : {std::tuple{"T", "TEXT", "10,10"}, std::tuple{"OK", "BUTTON", "10,50"}}) {
        for (auto [attr, value] : {std::pair{"TYPE", type}, std::pair{"POS", pos},
                                   std::pair{"SIZE", "100,26"}, std::pair{"TITLE", gadget}}) {
            MwHold(&token);
            Set({"A", "G", gadget, attr}, value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
    }
    Set({"A", "NEXTG"}, "T");
    Set({"A", "DEFBUTTON"}, "OK");
    Set({"A", "POS"}, "30,40");
    Set({"A", "SIZE"}, "300,200");
    for (const char* e : {"MAX", "MIN", "RESTORE"}) Set({"A", "EVENT", e}, std::string("A ") + e);
    for (const char* g : {"T", "OK"})
        for (const char* e : {"FOCUS", "UNFOCUS"}) Set({"A", "G", g, "EVENT", e}, std::string(g) + " " + e);
    const ui::Hwnd f = Window("F"), a = Window("A");
    ui::MdiAreaPeer* area = static_cast<MpMDI*>(Presentation("F"))->Area();
    const int na = area->number_of(a), nb = area->number_of(Window("B"));
    const int seconds = 1;
    // The close button follows CLOSE.
    EXPECT_FALSE(area->close_button(na));
    EXPECT_FALSE(area->user_close(na));
    Set({"B", "EVENT", "CLOSE"}, "B CLOSE");
    EXPECT_TRUE(area->close_button(nb));
    EXPECT_FALSE(area->close_button(na));
    std::string_view close[] = {"B", "EVENT", "CLOSE"};
    MwKill(4, close, 3);
    EXPECT_FALSE(area->close_button(nb));
    facade->set_active_window(f);
    facade->send_message(static_cast<MpMDI*>(Presentation("F"))->Client(), ui::WM_MDIACTIVATE, a, 0);
    MwEstart(&seconds, "");
    const ui::Hwnd text = WindowPresentation(FindGadget(Presentation("A")->Self(), "T"))->Hwnd();
    ASSERT_EQ(facade->get_focus(), text);
    const ui::Rect normal = facade->get_window_rect_in_parent(a);
    log.clear();
    ASSERT_TRUE(area->user_state(na, ui::SW_SHOWMAXIMIZED));
    MwEstart(&seconds, "");
    EXPECT_EQ(Get({"A", "ZMAX"}), "1");
    EXPECT_EQ(log, (std::vector<std::string>{"A MAX"}));
    for (int frame_state : {ui::SW_SHOWMINIMIZED, ui::SW_SHOWMAXIMIZED}) {
        log.clear();
        facade->show_window(f, frame_state);
        MwEstart(&seconds, "");
        facade->show_window(f, ui::SW_RESTORE);
        facade->set_active_window(f);
        MwEstart(&seconds, "");
        EXPECT_TRUE(log.empty()) << frame_state << ": " << (log.empty() ? "" : log.front());
        EXPECT_EQ(Get({"A", "ZMAX"}), "1") << frame_state;
        EXPECT_EQ(area->state(na), ui::SW_SHOWMAXIMIZED) << frame_state;
    }
    facade->set_focus(text);
    MwEstart(&seconds, "");
    log.clear();
    ASSERT_TRUE(area->user_state(na, ui::SW_RESTORE));
    MwEstart(&seconds, "");
    EXPECT_EQ(log, (std::vector<std::string>{"A RESTORE"}));
    EXPECT_EQ(Get({"A", "ZMAX"}), "0");
    EXPECT_EQ(facade->get_window_rect_in_parent(a), normal);
    EXPECT_EQ(Get({"A", "POS"}), "30,40,PIXEL");
    EXPECT_EQ(Get({"A", "SIZE"}), "300,200,PIXEL");
    EXPECT_EQ(facade->get_focus(), text);
    EXPECT_TRUE(backend->has_keyboard(text));
}


// The active child closed by its close box or by Ctrl+F4 on the toolkit:
// the next child takes the keyboard straight away (its FOCUS and its
// text's, once each), the frame's FOCUS and UNFOCUS never fire between;
// with no child left the frame's FOCUS fires once.
TEST_F(MwMdiQt, ClosingTheActiveChildHandsTheKeyboardOnWithoutTheFrame) {
    RegisterGadgetTypes();
    struct Case {
        const char* what;
        bool ctrl_f4;  // else the close box
        bool others;   // A still open
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"close box, A left", false, true, {"KILL C", "A FOCUS", "A NAME FOCUS"}},
        {"Ctrl+F4, A left", true, true, {"KILL C", "A FOCUS", "A NAME FOCUS"}},
        {"close box, none left", false, false, {"KILL C", "F FOCUS"}},
    };
    for (const Case& c : cases) {
        MModel::Get().Loop().SetExec([&](std::string_view callback, const std::string_view*) {
            log.emplace_back(callback);
            if (callback == "KILL C") {
                std::string_view subs[] = {"C"};
                MwKill(4, subs, 1);
            }
            return true;
        });
        Set({"F", "TYPE"}, "ZMDI");
        Set({"F", "POS"}, "20,20");
        Set({"F", "SIZE"}, "600,400");
        Set({"F", "EVENT", "FOCUS"}, "F FOCUS");
        Set({"F", "EVENT", "UNFOCUS"}, "F UNFOCUS");
        if (c.others) {
            Make("A", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"POS", "0,0"}, {"SIZE", "250,150"}});
            EXPECT_EQ(test::WindowCommand({{{"A", "G", "NAME", "TYPE"}, "TEXT"},
                                           {{"A", "G", "NAME", "POS"}, "10,10"},
                                           {{"A", "G", "NAME", "SIZE"}, "150,24"}}),
                      "");
            Set({"A", "G", "NAME", "EVENT", "FOCUS"}, "A NAME FOCUS");
            Set({"A", "NEXTG"}, "NAME");
            Set({"A", "EVENT", "FOCUS"}, "A FOCUS");
        }
        Make("C", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"POS", "280,60"}, {"SIZE", "250,150"}});
        Set({"C", "EVENT", "CLOSE"}, "KILL C");
        const ui::Hwnd f = Window("F");
        auto* frame = static_cast<MpMDI*>(Presentation("F"));
        facade->set_active_window(f);
        const int seconds = 1;
        MwEstart(&seconds, "");
        ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "C") << c.what;
        log.clear();
        if (c.ctrl_f4) {
            backend->post_key_transition(f, ui::VK_CONTROL, true, 0, false, true, false);
            backend->post_key_transition(f, ui::VK_F1 + 3, true, 0, false, true, false);
            backend->post_key_transition(f, ui::VK_F1 + 3, false, 0, false, true, false);
            backend->post_key_transition(f, ui::VK_CONTROL, false, 0, false, false, false);
        } else {
            const ui::Rect r = facade->get_window_rect_in_parent(Window("C"));
            const ui::Rect m = frame->ChildFrame(Window("C"));
            const ui::Point box =
                facade->client_to_screen(frame->Client(), ui::Point{r.right + m.right - 12, r.top - m.top / 2});
            backend->post_click(f, facade->screen_to_client(f, box));
        }
        const std::string last = c.events.back();
        for (int i = 0; i < 3 && std::find(log.begin(), log.end(), last) == log.end(); ++i) MwEstart(&seconds, "");
        MwEstart(&seconds, "");
        EXPECT_EQ(log, c.events) << c.what;
        EXPECT_EQ(Window("C"), ui::kNoWindow) << c.what;
        EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), c.others ? "A" : "") << c.what;
        const MpWindow* text = c.others ? WindowPresentation(FindGadget(Presentation("A")->Self(), "NAME")) : nullptr;
        const ui::Hwnd keyboard = text != nullptr ? text->Hwnd() : frame->Client();
        EXPECT_EQ(facade->get_focus(), keyboard) << c.what;
        if (text != nullptr) EXPECT_TRUE(backend->has_keyboard(text->Hwnd())) << c.what;
        std::string_view frame_name[] = {"F"};
        MwKill(4, frame_name, 1);
        MwEstart(&seconds, "");
        log.clear();
    }
    EXPECT_EQ(facade->check_invariants(), "");
}

// A child killed and made again, or made new, by the callback of the
// frame's menu or of a button in another child, over several commands with
// NEXTG in the last: once the program waits it is the active child, in
// front of the others in the toolkit's area, and the toolkit's keyboard is
// on NEXTG's gadget.
TEST_F(MwMdiQt, AChildMadeByACallbackIsActiveInFrontWithTheKeyboardOnNextg) {
    RegisterGadgetTypes();
    RegisterMenuPresentations();
    struct Case {
        const char* what;
        bool menu;    // else A's button
        bool remade;  // C killed first; else N made new
    };
    for (const Case& c : {Case{"menu, remade", true, true}, Case{"menu, new", true, false},
                          Case{"button of another child, remade", false, true},
                          Case{"button of another child, new", false, false}}) {
        const std::string name = c.remade ? "C" : "N";
        MModel::Get().Loop().SetExec([&](std::string_view callback, const std::string_view*) {
            log.emplace_back(callback);
            if (callback != "REMAKE") return true;
            const std::string_view n = name;
            if (c.remade) {
                std::string_view subs[] = {n};
                MwKill(4, subs, 1);
            }
            Make(name, {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"POS", "200,40"}, {"SIZE", "300,200"}});
            static const int token = 0;
            for (auto [attr, value] :
                 {std::pair{"TYPE", "TEXT"}, std::pair{"POS", "10,40"}, std::pair{"SIZE", "150,24"}}) {
                MwHold(&token);
                Set({n, "G", "NAME", attr}, value);
                MwHold(nullptr);
            }
            MwCommandEnd(&token, true);
            Set({n, "EVENT", "FOCUS"}, "NEW FOCUS");
            Set({n, "NEXTG"}, "NAME");
            return true;
        });
        Set({"F", "TYPE"}, "ZMDI");
        Set({"F", "POS"}, "20,20");
        Set({"F", "SIZE"}, "600,400");
        Set({"F", "M", "BAR", "CHOICE", "New", "EVENT", "SELECT"}, "REMAKE");
        Set({"F", "MENUBAR"}, "BAR");
        Make("A", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"POS", "0,0"}, {"SIZE", "150,100"}});
        EXPECT_EQ(test::WindowCommand({{{"A", "G", "GO", "TYPE"}, "BUTTON"},
                                       {{"A", "G", "GO", "POS"}, "10,10"},
                                       {{"A", "G", "GO", "SIZE"}, "80,30"}}),
                  "");
        Set({"A", "G", "GO", "EVENT", "SELECT"}, "REMAKE");
        MakeChild("B");
        MakeChild("C");
        const ui::Hwnd f = Window("F");
        auto* frame = static_cast<MpMDI*>(Presentation("F"));
        facade->set_active_window(f);
        const int seconds = 1;
        MwEstart(&seconds, "");
        ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "C") << c.what;
        if (c.menu) {
            ASSERT_TRUE(frame->MenuBar()->user_choose(frame->MenuBar()->menu().items[0].id));
        } else {
            const ui::Rect go = facade->get_window_rect(
                WindowPresentation(FindGadget(Presentation("A")->Self(), "GO"))->Hwnd());
            const ui::Point at = facade->screen_to_client(f, ui::Point{go.left + 5, go.top + 5});
            backend->post_click(f, at);
        }
        for (int i = 0; i < 3 && std::find(log.begin(), log.end(), "NEW FOCUS") == log.end(); ++i)
            MwEstart(&seconds, "");
        EXPECT_NE(std::find(log.begin(), log.end(), "REMAKE"), log.end()) << c.what;
        EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), name) << c.what;
        EXPECT_EQ(frame->Area()->active(), frame->Area()->number_of(Window(name))) << c.what;
        const ui::Rect r = facade->get_window_rect_in_parent(Window(name));
        const ui::Point corner = facade->client_to_screen(frame->Client(), ui::Point{r.left + 2, r.top + 2});
        const ui::Hwnd shown = backend->window_shown_at(f, facade->screen_to_client(f, corner));
        EXPECT_TRUE(shown == Window(name) || facade->is_child_of(Window(name), shown)) << c.what;
        const MpWindow* text = WindowPresentation(FindGadget(Presentation(name)->Self(), "NAME"));
        ASSERT_NE(text, nullptr) << c.what;
        EXPECT_EQ(facade->get_focus(), text->Hwnd()) << c.what;
        EXPECT_TRUE(backend->has_keyboard(text->Hwnd())) << c.what;
        EXPECT_EQ(std::count(log.begin(), log.end(), "NEW FOCUS"), 1) << c.what;
        std::string_view frame_name[] = {"F"};
        MwKill(4, frame_name, 1);
        MwEstart(&seconds, "");
        log.clear();
    }
    EXPECT_EQ(facade->check_invariants(), "");
}

// An APPLICATION-modal dialog over an MDI frame, minimised by the desktop
// together with the frame (a window manager takes a dialog and the window
// it stands over along with each other), stays so when the desktop hands
// the activation on to another window the dialog disables (as terminal
// window #1 on the screen beside them): M has each window's MIN once and
// no RESTORE.  A click on that window brings the dialog back; a dialog
// minimised alone, its frame on the screen, comes back at the activation.
TEST_F(MwMdiQt, AModalDialogMinimisedWithItsFrameStaysSoUntilTheUserReachesForIt) {
    struct Case {
        const char* what;
        bool frame_too;  // the desktop minimised the frame with the dialog
        bool click;      // the user clicks the window left on the screen
        std::vector<std::string> log;
        bool dialog_back;
    } const cases[] = {
        {"with its frame, the activation handed on", true, false, {"F MIN", "D MIN"}, false},
        {"with its frame, then a click", true, true, {"F MIN", "D MIN", "D RESTORE"}, true},
        {"alone, the activation handed on", false, false, {"D MIN", "D RESTORE"}, true},
    };
    const int seconds = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make("F", {{"TYPE", "ZMDI"}, {"POS", "20,20"}, {"SIZE", "500,300"}});
        MakeChild("A");
        Make("W", {{"TITLE", "other"}, {"POS", "560,20"}, {"SIZE", "200,150"}});
        const ui::Hwnd f = Window("F"), w = Window("W");
        facade->set_active_window(f);
        MwEstart(&seconds, "");
        Make("D", {{"MODAL", "APPLICATION"}, {"TITLE", "dialog"}, {"POS", "60,60"}, {"SIZE", "200,100"}});
        for (const char* e : {"MIN", "RESTORE"}) {
            Set({"F", "EVENT", e}, std::string("F ") + e);
            Set({"D", "EVENT", e}, std::string("D ") + e);
        }
        MwEstart(&seconds, "");
        const ui::Hwnd d = Window("D");
        ASSERT_EQ(facade->get_owner(d), f);
        ASSERT_FALSE(facade->is_window_enabled(w));
        log.clear();
        if (c.frame_too) backend->act_as_desktop(f, ui::SW_MINIMIZE, ui::Rect{});
        backend->act_as_desktop(d, ui::SW_MINIMIZE, ui::Rect{});
        MwEstart(&seconds, "");
        backend->post_activate(w);
        for (int i = 0; i < 2; ++i) MwEstart(&seconds, "");
        if (c.click) {
            backend->post_click(w, ui::Point{20, 20});
            for (int i = 0; i < 2; ++i) MwEstart(&seconds, "");
        }
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(facade->is_iconic(d), !c.dialog_back);
        EXPECT_EQ(facade->is_iconic(f), c.frame_too);
        EXPECT_EQ(Get({"D", "MIN"}), c.dialog_back ? "0" : "1");
        if (c.dialog_back) EXPECT_EQ(facade->get_active_window(), d);
        EXPECT_EQ(facade->check_invariants(), "");
        for (const char* gone : {"D", "W", "F"}) {
            std::vector<std::string_view> subs = {gone};
            MwKill(4, subs.data(), 1);
        }
    }
}

}  // namespace
}  // namespace zvk::mw

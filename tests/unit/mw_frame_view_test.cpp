// A window's bars and its view, on a plain window and an MDI frame: each
// bar (menu bar, toolbar on each side, status bar at the top or the
// bottom) takes its strip of the frame and the view (the plain window's
// gadget area, the MDI frame's client area) the rest; SIZE reads and sets
// the view, SIZEWIN the whole frame; gadgets keep their POS in the view
// as bars come and go; the window's pointer events count in the view.  On
// the toolkit under the display-free platform, a plain window and an MDI
// frame with all three kinds of bars show each bar and the view where
// they lie, none over another.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/mdi_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/toolbar_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_scripted_backend.h"
#include "tests/unit/mw_test_gadget.h"

namespace zvk::mw {
namespace {

using test::ScriptedBackend;

std::string rect_text(ui::Rect r) {
    std::string s;
    for (int v : {r.left, r.top, r.right, r.bottom}) {
        if (!s.empty()) s += ',';
        s += std::to_string(v);
    }
    return s;
}

bool overlap(ui::Rect a, ui::Rect b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The model on a window layer of the test's choice, with the windows,
// menus, toolbars and the test gadgets registered.
class FrameFixture {
  protected:
    void Start(ui::Ui& ui) {
        RegisterWindowPresentations();
        RegisterMenuPresentations();
        RegisterToolbarPresentations();
        test::register_test_gadgets(true);
        MwStart(&ui);
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            if (e->HasAttr(kw::PPOS)) {
                line += ' ';
                e->GetAttr(kw::PPOS, line);
            }
            log.push_back(line);
            return true;
        });
    }
    static void Stop() {
        MModel::Stop();
        test::register_test_gadgets(false);
        for (int type : {etype::APPLICATION, etype::DISPLAY, etype::ZMDI, etype::ZMDICHILD, etype::MENU, etype::TOOLBAR})
            SetPresentationFactory(type, nullptr);
        SetEntityMaker(etype::MENU, nullptr);
        SetEntityMaker(etype::TOOLBAR, nullptr);
    }
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    // Several SETs as one M command: applied together at its end.
    static std::string SetInOneCommand(std::vector<std::pair<std::vector<std::string_view>, std::string_view>> sets) {
        static const int token = 0;
        std::string out;
        for (auto& [subs, value] : sets) {
            MwHold(&token);
            try {
                MwSet(4, subs.data(), int(subs.size()), value);
            } catch (const MError& e) {
                out += "error;";
            }
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
        return out;
    }
    static void Kill(std::vector<std::string_view> subs) { MwKill(4, subs.data(), int(subs.size())); }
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
    static FrameBars* Host(const std::string& name) { return dynamic_cast<FrameBars*>(Presentation(name)); }
    // The view of a window: the plain window's gadget area, the MDI
    // frame's client area.
    static ui::Hwnd View(const std::string& name) {
        if (auto* mdi = dynamic_cast<MpMDI*>(Presentation(name))) return mdi->Client();
        FrameBars* host = Host(name);
        return host ? host->ViewHwnd() : ui::kNoWindow;
    }
    // A window of `type` at 0,0 whose view is 400 by 300.
    static void MakeWindow(const std::string& name, std::string_view type) {
        ASSERT_EQ(SetInOneCommand({{{name, "TYPE"}, type}, {{name, "POS"}, "0,0"}, {{name, "SIZE"}, "400,300"}}), "");
    }
    std::vector<std::string> log;
};

class MwFrameView : public ::testing::Test, protected FrameFixture {
  protected:
    void SetUp() override { Start(ui); }
    void TearDown() override { Stop(); }
    ScriptedBackend backend;
    ui::Ui ui{backend};
};

// One bar comes and goes; the strip it takes of the frame, from its side.
struct BarCase {
    const char* name;
    std::vector<std::pair<std::vector<std::string_view>, std::string_view>> add;
    std::vector<std::string_view> kill;
    MDockSideValue::Side side;
    int strip;  // its thickness; 0: the status bar's, read from it
};

const BarCase kBarCases[] = {
    {"menu bar",
     {{{"W", "M", "BAR", "CHOICE", "File"}, "&File"}, {{"W", "MENUBAR"}, "BAR"}},
     {"W", "MENUBAR"},
     MDockSideValue::kTop,
     MenuBarHost::kMenuBarHeight},
    // A toolbar is three halves of its button (24 by 22) deep.
    {"toolbar top", {{{"W", "TB", "T", "TBPOS"}, "TOP"}}, {"W", "TB", "T"}, MDockSideValue::kTop, 33},
    {"toolbar left", {{{"W", "TB", "T", "TBPOS"}, "LEFT"}}, {"W", "TB", "T"}, MDockSideValue::kLeft, 36},
    {"toolbar right", {{{"W", "TB", "T", "TBPOS"}, "RIGHT"}}, {"W", "TB", "T"}, MDockSideValue::kRight, 36},
    {"toolbar bottom", {{{"W", "TB", "T", "TBPOS"}, "BOTTOM"}}, {"W", "TB", "T"}, MDockSideValue::kBottom, 33},
    {"status bar top", {{{"W", "ZSTATUSBAR", "SBPOS"}, "TOP"}}, {"W", "ZSTATUSBAR"}, MDockSideValue::kTop, 0},
    {"status bar bottom", {{{"W", "ZSTATUSBAR", "SBPOS"}, "BOTTOM"}}, {"W", "ZSTATUSBAR"}, MDockSideValue::kBottom, 0},
};

// Each bar moves the view of a plain window and of an MDI frame by its
// strip, the frame keeping its size; the view takes it back when the bar
// goes.  A plain window's gadget keeps its POS in the view throughout.
TEST_F(MwFrameView, EachBarMovesTheViewAndTheFrameKeepsItsSize) {
    for (const char* type : {"APPLICATION", "ZMDI"}) {
        for (const BarCase& c : kBarCases) {
            SCOPED_TRACE(std::string(type) + ", " + c.name);
            MakeWindow("W", type);
            const bool plain = std::string_view(type) == "APPLICATION";
            MElementRef gadget;
            if (plain) {
                gadget = test::make_gadget(MModel::Get().Roots().windows.At(0), "G", etype::LABEL);
                ASSERT_EQ(Set({"W", "G", "G", "POS"}, "10,20"), "");
            }
            const ui::Hwnd frame = Presentation("W")->Hwnd();
            ASSERT_EQ(ui.get_window_rect_in_parent(View("W")), (ui::Rect{0, 0, 400, 300}));
            ASSERT_EQ(SetInOneCommand(c.add), "");
            int strip = c.strip;
            if (strip == 0) {
                ASSERT_NE(Host("W")->StatusBarPresentation(), nullptr);
                strip = Host("W")->StatusBarPresentation()->Thickness();
                ASSERT_GT(strip, 0);
            }
            ui::Rect want{0, 0, 400, 300};
            switch (c.side) {
            case MDockSideValue::kTop: want.top = strip; break;
            case MDockSideValue::kBottom: want.bottom -= strip; break;
            case MDockSideValue::kLeft: want.left = strip; break;
            case MDockSideValue::kRight: want.right -= strip; break;
            }
            const ui::Rect view = ui.get_window_rect_in_parent(View("W"));
            EXPECT_EQ(rect_text(view), rect_text(want));
            EXPECT_EQ(Get({"W", "SIZE"}), std::to_string(want.width()) + "," + std::to_string(want.height()) + ",PIXEL");
            EXPECT_EQ(Get({"W", "SIZEWIN"}), "400,300,PIXEL");
            // The bar lies in the frame beside the view, over none of it.
            for (ui::Hwnd child : ui.children(frame)) {
                if (child == View("W") || !ui.is_window_visible(child)) continue;
                EXPECT_FALSE(overlap(ui.get_window_rect_in_parent(child), view))
                    << rect_text(ui.get_window_rect_in_parent(child));
            }
            if (plain) {
                EXPECT_EQ(Get({"W", "G", "G", "POS"}), "10,20,PIXEL");
                const ui::Point at = ui.client_to_screen(WindowPresentation(gadget)->Hwnd(), ui::Point{});
                EXPECT_EQ(at, ui.client_to_screen(frame, ui::Point{want.left + 10, want.top + 20}));
            }
            Kill(c.kill);
            EXPECT_EQ(ui.get_window_rect_in_parent(View("W")), (ui::Rect{0, 0, 400, 300}));
            EXPECT_EQ(Get({"W", "SIZE"}), "400,300,PIXEL");
            if (plain) {
                EXPECT_EQ(Get({"W", "G", "G", "POS"}), "10,20,PIXEL");
                EXPECT_EQ(ui.client_to_screen(WindowPresentation(gadget)->Hwnd(), ui::Point{}),
                          ui.client_to_screen(frame, ui::Point{10, 20}));
            }
            Kill({"W"});
            EXPECT_EQ(ui.check_invariants(), "");
        }
    }
}

// SIZE is the view's: set with bars in the frame, the frame grows by
// them; set in the command that makes the window and its bars, it reads
// back as set.  SIZEWIN is the whole frame's.
TEST_F(MwFrameView, SizeIsTheViewsAndSizewinTheFrames) {
    for (const char* type : {"APPLICATION", "ZMDI"}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(SetInOneCommand({{{"W", "TYPE"}, type},
                                   {{"W", "SIZE"}, "300,200"},
                                   {{"W", "M", "BAR", "CHOICE", "File"}, "&File"},
                                   {{"W", "MENUBAR"}, "BAR"},
                                   {{"W", "ZSTATUSBAR", "VISIBLE"}, "1"},
                                   {{"W", "TB", "L", "TBPOS"}, "LEFT"},
                                   {{"W", "TB", "T", "TBPOS"}, "TOP"}}),
                  "");
        EXPECT_EQ(Get({"W", "SIZE"}), "300,200,PIXEL");
        const int status = Host("W")->StatusBarPresentation()->Thickness();
        const int wide = 300 + 36, high = 200 + MenuBarHost::kMenuBarHeight + status + 33;
        EXPECT_EQ(Get({"W", "SIZEWIN"}), std::to_string(wide) + "," + std::to_string(high) + ",PIXEL");
        EXPECT_EQ(ui.get_window_rect_in_parent(View("W")).width(), 300);
        // One number keeps the other.
        ASSERT_EQ(Set({"W", "SIZE"}, "250"), "");
        EXPECT_EQ(Get({"W", "SIZE"}), "250,200,PIXEL");
        // SIZEWIN sizes the frame; the view is what the bars leave of it.
        ASSERT_EQ(Set({"W", "SIZEWIN"}, "500,400"), "");
        EXPECT_EQ(Get({"W", "SIZEWIN"}), "500,400,PIXEL");
        EXPECT_EQ(Get({"W", "SIZE"}),
                  std::to_string(500 - 36) + "," + std::to_string(400 - MenuBarHost::kMenuBarHeight - status - 33) +
                      ",PIXEL");
        Kill({"W"});
    }
}

// Toolbars on every side of an MDI frame are laid out, in name order,
// inside the menu bar and the status bar; the client area takes what is
// left, and a button's command reaches its toolbar.
TEST_F(MwFrameView, ToolbarsOnEverySideOfAnMdiFrameLeaveTheClientAreaTheRest) {
    MakeWindow("F", "ZMDI");
    ASSERT_EQ(SetInOneCommand({{{"F", "M", "BAR", "CHOICE", "File"}, "&File"},
                               {{"F", "MENUBAR"}, "BAR"},
                               {{"F", "ZSTATUSBAR", "SBPOS"}, "BOTTOM"},
                               {{"F", "TB", "A", "TBPOS"}, "TOP"},
                               {{"F", "TB", "B", "TBPOS"}, "LEFT"},
                               {{"F", "TB", "C", "TBPOS"}, "RIGHT"},
                               {{"F", "TB", "D", "TBPOS"}, "BOTTOM"},
                               {{"F", "TB", "B", "CHOICE", "go"}, "Go"},
                               {{"F", "TB", "B", "CHOICE", "go", "EVENT", "SELECT"}, "GO"}}),
              "");
    auto* frame = static_cast<MpMDI*>(Presentation("F"));
    const ui::Rect client = ui.get_client_rect(frame->Hwnd());
    const int menu = MenuBarHost::kMenuBarHeight, status = frame->StatusBarPresentation()->Thickness();
    MpToolbar* bars[4];
    for (int i = 0; i < 4; ++i) {
        bars[i] = nullptr;
        const std::string name(1, char('A' + i));
        for (ui::Hwnd child : ui.children(frame->Hwnd()))
            if (MpToolbar* bar = MpToolbar::OfBar(frame->Self(), child); bar && bar->Self().GetName() == name)
                bars[i] = bar;
        ASSERT_NE(bars[i], nullptr) << name;
    }
    auto rect = [&](MpToolbar* bar) { return rect_text(ui.get_window_rect_in_parent(bar->Hwnd())); };
    const int bottom = client.bottom - status;
    // A takes the top of what the menu bar and status bar leave, B the
    // left of the rest, C the right, D the bottom.
    EXPECT_EQ(rect(bars[0]), rect_text(ui::Rect{0, menu, client.right, menu + 33}));
    EXPECT_EQ(rect(bars[1]), rect_text(ui::Rect{0, menu + 33, 36, bottom}));
    EXPECT_EQ(rect(bars[2]), rect_text(ui::Rect{client.right - 36, menu + 33, client.right, bottom}));
    EXPECT_EQ(rect(bars[3]), rect_text(ui::Rect{36, bottom - 33, client.right - 36, bottom}));
    EXPECT_EQ(rect_text(ui.get_window_rect_in_parent(frame->Client())),
              rect_text(ui::Rect{36, menu + 33, client.right - 36, bottom - 33}));
    // POS counts from below the menu bar.
    EXPECT_EQ(Get({"F", "TB", "A", "POS"}), "0,0,PIXEL");
    EXPECT_EQ(Get({"F", "TB", "B", "POS"}), "0,33,PIXEL");
    // A frame resized by the user: the bars and the client area follow.
    backend.next = [&] { ui.move_window(frame->Hwnd(), ui::Rect{0, 0, 500, 350}); };
    const int one = 1;
    MwEstart(&one, "");
    EXPECT_EQ(rect_text(ui.get_window_rect_in_parent(frame->Client())),
              rect_text(ui::Rect{36, menu + 33, 500 - 36, 350 - status - 33}));
    // The button on the MDI frame's toolbar fires its SELECT.
    log.clear();
    backend.next = [&] { bars[1]->Peer()->user_click(MCommandTable::CommandId(bars[1]->Slot(), 0)); };
    MwEstart(&one, "");
    EXPECT_EQ(log, std::vector<std::string>{"GO"});
    // F1 with the pointer over the button fires the button's HELP.
    ASSERT_EQ(Set({"F", "TB", "B", "CHOICE", "go", "EVENT", "HELP"}, "GOHELP"), "");
    log.clear();
    ui.set_active_window(frame->Hwnd());
    const ui::Rect go = bars[1]->Peer()->item_rect(0);
    ui.input_mouse_move(ui.client_to_screen(bars[1]->Hwnd(), ui::Point{go.left + 2, go.top + 2}));
    ui.input_key(ui::VK_F1, true);
    ui.input_key(ui::VK_F1, false);
    MwEstart(&one, "");
    EXPECT_EQ(log, std::vector<std::string>{"GOHELP"});
    // Killing the status bar gives its strip to the client area.
    Kill({"F", "ZSTATUSBAR"});
    EXPECT_EQ(ui.get_window_rect_in_parent(frame->Client()).bottom, 350 - 33);
    EXPECT_EQ(ui.check_invariants(), "");
}

// The plain window's focus rests on its view, and a press in the view
// fires the window's PDOWN, CLICK and PUP at the view's coordinates.
TEST_F(MwFrameView, ThePointerInTheViewCountsFromTheViewsCorner) {
    MakeWindow("W", "APPLICATION");
    for (const char* e : {"PDOWN", "CLICK", "PUP"}) ASSERT_EQ(Set({"W", "EVENT", e}, e), "");
    ASSERT_EQ(Set({"W", "TB", "T", "TBPOS"}, "TOP"), "");
    ASSERT_EQ(Set({"W", "TB", "L", "TBPOS"}, "LEFT"), "");
    MpWindow* w = Presentation("W");
    ui.set_active_window(w->Hwnd());
    EXPECT_EQ(ui.get_focus(), View("W"));
    const ui::Point at = ui.client_to_screen(View("W"), ui::Point{5, 7});
    backend.next = [&] { backend.click(ui::MK_LBUTTON, at); };
    const int one = 1;
    MwEstart(&one, "");
    EXPECT_EQ(log, (std::vector<std::string>{"PDOWN 5,7,PIXEL", "CLICK 5,7,PIXEL", "PUP 5,7,PIXEL"}));
}

// ---- on the toolkit ----------------------------------------------------------------------

class MwFrameViewQt : public ::testing::TestWithParam<const char*>, protected FrameFixture {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        backend = ui::QtBackend::connect(true);
        ASSERT_NE(backend, nullptr);
        facade = std::make_unique<ui::Ui>(*backend);
        Start(*facade);
    }
    void TearDown() override {
        Stop();
        facade.reset();
        backend.reset();
    }
    std::unique_ptr<ui::QtBackend> backend;
    std::unique_ptr<ui::Ui> facade;
};

// A window with a menu bar, a status bar at the bottom and toolbars at the
// top and the left: at a point inside each bar the toolkit shows that bar,
// inside the view the view (or what stands in it), and the view is what
// SIZE reads.
TEST_P(MwFrameViewQt, EachBarShowsBesideTheViewAndNoneOverAnother) {
    const std::string type = GetParam();
    MakeWindow("W", type);
    ASSERT_EQ(SetInOneCommand({{{"W", "M", "BAR", "CHOICE", "File"}, "&File"},
                               {{"W", "MENUBAR"}, "BAR"},
                               {{"W", "ZSTATUSBAR", "VISIBLE"}, "1"},
                               {{"W", "TB", "T", "TBPOS"}, "TOP"},
                               {{"W", "TB", "T", "CHOICE", "a"}, "A"},
                               {{"W", "TB", "L", "TBPOS"}, "LEFT"},
                               {{"W", "TB", "L", "CHOICE", "a"}, "A"}}),
              "");
    backend->wait(0);
    FrameBars* host = Host("W");
    ASSERT_NE(host, nullptr);
    ui::Ui& u = *facade;
    const ui::Hwnd frame = Presentation("W")->Hwnd();
    const ui::Hwnd view = View("W");
    std::vector<std::pair<std::string, ui::Hwnd>> parts = {{"menu bar", host->MenuBar()->hwnd()},
                                                           {"status bar", host->StatusBarPresentation()->Hwnd()},
                                                           {"view", view}};
    for (ui::Hwnd child : u.children(frame))
        if (MpToolbar* bar = MpToolbar::OfBar(Presentation("W")->Self(), child))
            parts.emplace_back(std::string("toolbar ") += bar->Self().GetName(), child);
    ASSERT_EQ(parts.size(), 5U);
    const ui::Rect client = u.get_client_rect(frame);
    int area = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].first);
        const ui::Rect r = u.get_window_rect_in_parent(parts[i].second);
        ASSERT_FALSE(r.empty());
        area += r.width() * r.height();
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(overlap(r, u.get_window_rect_in_parent(parts[j].second))) << parts[j].first;
        // What the toolkit shows in the middle of the part is the part (a
        // bar's own widgets count as the bar).
        const ui::Point mid{r.left + r.width() / 2, r.top + r.height() / 2};
        const ui::Hwnd shown = backend->window_shown_at(frame, mid);
        EXPECT_TRUE(shown == parts[i].second || u.is_child_of(parts[i].second, shown))
            << "at " << mid.x << "," << mid.y << ": " << shown;
    }
    // Together they cover the frame's client area.
    EXPECT_EQ(area, client.width() * client.height());
    const ui::Rect v = u.get_window_rect_in_parent(view);
    EXPECT_EQ(Get({"W", "SIZE"}), std::to_string(v.width()) + "," + std::to_string(v.height()) + ",PIXEL");
}

INSTANTIATE_TEST_SUITE_P(WindowTypes, MwFrameViewQt, ::testing::Values("APPLICATION", "ZMDI"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "ZMDI" ? std::string("MdiFrame")
                                                                      : std::string("PlainWindow");
                         });

}  // namespace
}  // namespace zvk::mw

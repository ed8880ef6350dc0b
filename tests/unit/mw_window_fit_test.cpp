// A window or MDI child made without SIZE, on both back ends (the toolkit
// under the display-free platform, and the headless model): the sides of
// its client area that neither SIZE nor SIZEWIN gave take the right and
// bottom edges of the gadgets made with it, in its own UNITS, whatever
// bars surround the client area; without gadgets it is 1 by 1 pixel.  An
// MDI frame has no gadgets: such a side of its client area is empty.  One
// made minimised or maximised is restored to that size.  SIZEWIN, given
// or set later, reads back as it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/windows/mdi_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/toolbar_presentation.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

class MwWindowFit : public ::testing::TestWithParam<bool>, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend(GetParam());
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        RegisterMdiPresentations();
        RegisterMenuPresentations();
        RegisterToolbarPresentations();
        StartModel();
        // The frame the MDI children are made in.
        SetW({"F", "TYPE"}, "ZMDI");
        SetW({"F", "POS"}, "0,0,PIXEL");
        SetW({"F", "SIZE"}, "700,500,PIXEL");
    }
    void TearDown() override {
        Stop({etype::BUTTON});
        for (int type : {etype::ZMDI, etype::ZMDICHILD, etype::MENU, etype::TOOLBAR})
            SetPresentationFactory(type, nullptr);
    }
    // The client area of W (a plain window's view) in pixels.
    ui::Size ClientOf() {
        MpWindow* p = WindowPresentation(Window("W"));
        if (p == nullptr) return ui::Size{};
        auto* plain = dynamic_cast<MpAppWin*>(p);
        const ui::Rect r = facade->get_client_rect(plain ? plain->ViewHwnd() : p->Hwnd());
        return ui::Size{r.width(), r.height()};
    }
    // The right and bottom edges of W's gadgets, in pixels.
    ui::Size GadgetExtent() {
        ui::Size out{0, 0};
        for (const char* name : {"B1", "B2"}) {
            MpGadget* g = GadgetPresentation(Gadget(name, "W"));
            if (g == nullptr) continue;
            const ui::Rect r = facade->get_window_rect_in_parent(g->Hwnd());
            out = ui::Size{std::max(out.cx, r.right), std::max(out.cy, r.bottom)};
        }
        return out;
    }
};

// The width, height and units of a size text ("" for what it leaves out).
std::array<std::string, 3> Sides(std::string_view size) {
    std::array<std::string, 3> out;
    for (std::string& side : out) {
        const std::size_t end = std::min(size.find(','), size.size());
        side = std::string(size.substr(0, end));
        size.remove_prefix(std::min(end + 1, size.size()));
    }
    return out;
}

struct FitCase {
    const char* what;
    // The window's attributes, all set in the command that makes it with
    // its gadgets.
    std::vector<std::pair<std::vector<std::string_view>, std::string_view>> window;
    // Push buttons: POS and SIZE in the window's units.
    std::vector<std::pair<const char*, const char*>> buttons;
    // SIZE read back; null: the client area is the gadgets' extent in
    // pixels (the units round what they read).
    const char* size;
    // SIZE an MDI frame made with the window's attributes reads (it has no
    // gadgets to fit); null: not a case for a frame.
    const char* frame_size;
    // The window's bars lie outside its client area: SIZEWIN is not SIZE.
    bool bars_outside = false;
};

TEST_P(MwWindowFit, AWindowMadeWithoutSizeTakesTheExtentOfItsGadgets) {
    const std::vector<std::pair<const char*, const char*>> two = {{"10,20", "80,30"}, {"150,60", "60,25"}};
    const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> child_of_f = {
        {{"TYPE"}, "ZMDICHILD"}, {{"PARENT"}, "F"}};
    const FitCase cases[] = {
        {"no SIZE", {{{"UNITS"}, "PIXEL"}}, two, "210,85,PIXEL", "0,0,PIXEL"},
        {"SIZE gives the width", {{{"UNITS"}, "PIXEL"}, {{"SIZE"}, "300"}}, two, "300,85,PIXEL", "300,0,PIXEL"},
        {"SIZE gives the height", {{{"UNITS"}, "PIXEL"}, {{"SIZE"}, ",50"}}, two, "210,50,PIXEL", "0,50,PIXEL"},
        {"SIZEWIN gives both", {{{"UNITS"}, "PIXEL"}, {{"SIZEWIN"}, "320,240"}}, two, "320,240,PIXEL", "320,240,PIXEL"},
        {"SIZEWIN gives the width", {{{"UNITS"}, "PIXEL"}, {{"SIZEWIN"}, "320"}}, two, "320,85,PIXEL", "320,0,PIXEL"},
        {"SIZE the width, SIZEWIN the height",
         {{{"UNITS"}, "PIXEL"}, {{"SIZE"}, "300"}, {{"SIZEWIN"}, ",240"}},
         two,
         "300,240,PIXEL",
         "300,240,PIXEL"},
        {"no gadgets", {{{"UNITS"}, "PIXEL"}}, {}, "1,1,PIXEL", nullptr},
        {"gadgets in characters", {{{"UNITS"}, "CHAR"}}, {{"2,1", "10,2"}, {"4,5", "3,1"}}, nullptr, "0,0,CHAR"},
        {"menu bar, toolbar and status bar",
         {{{"UNITS"}, "PIXEL"},
          {{"M", "BAR", "CHOICE", "File"}, "&File"},
          {{"MENUBAR"}, "BAR"},
          {{"TB", "T", "CHOICE", "a"}, "Push"},
          {{"ZSTATUSBAR", "VISIBLE"}, "1"}},
         two,
         "210,85,PIXEL",
         "0,0,PIXEL",
         true},
    };
    enum Kind { plain, child, frame };
    for (Kind kind : {plain, child, frame}) {
        for (const FitCase& c : cases) {
            SCOPED_TRACE(std::string(kind == plain ? "plain window: " : kind == child ? "MDI child: " : "MDI frame: ") +
                         c.what);
            // An MDI child has no bars of its own.
            if (kind == child && c.bars_outside) continue;
            if (kind == frame && c.frame_size == nullptr) continue;
            const char* size = kind == frame ? c.frame_size : c.size;
            Command([&] {
                if (kind == child)
                    for (const auto& [subs, value] : child_of_f) SetW({"W", subs[0]}, value);
                if (kind == frame) SetW({"W", "TYPE"}, "ZMDI");
                for (const auto& [subs, value] : c.window) {
                    std::vector<std::string_view> all{"W"};
                    all.insert(all.end(), subs.begin(), subs.end());
                    SetW(all, value);
                }
                // A frame has no gadgets.
                int n = 0;
                for (const auto& [pos, button_size] : c.buttons) {
                    if (kind == frame) break;
                    const std::string name = "B" + std::to_string(++n);
                    SetW({"W", "G", name, "TYPE"}, "BUTTON");
                    SetW({"W", "G", name, "POS"}, pos);
                    SetW({"W", "G", name, "SIZE"}, button_size);
                }
            });
            ASSERT_TRUE(Window("W").IsValid());
            std::string_view sizewin;
            for (const auto& [subs, value] : c.window)
                if (subs.size() == 1 && subs[0] == "SIZEWIN") sizewin = value;
            const std::array<std::string, 3> given = Sides(sizewin);
            const std::string whole = GetW({"W", "SIZEWIN"});
            if (size != nullptr) {
                // A frame's SIZEWIN counts its caption and borders, an MDI
                // child's the frame its area draws round it: the sides
                // SIZEWIN gave are SIZEWIN's, the others SIZE's.
                const std::array<std::string, 3> read = Sides(GetW({"W", "SIZE"})), want = Sides(size);
                for (int side = 0; side < 3; ++side)
                    if (kind == plain || side == 2 || given[side].empty()) EXPECT_EQ(read[side], want[side]) << side;
            } else {
                EXPECT_EQ(ClientOf(), GadgetExtent());
                EXPECT_NE(GadgetExtent(), (ui::Size{0, 0}));
            }
            const std::array<std::string, 3> read_whole = Sides(whole);
            for (int side = 0; side < 2; ++side)
                if (!given[side].empty()) EXPECT_EQ(read_whole[side], given[side]) << side;
            // A frame without a client area still shows its frame.
            if (kind == frame && qt) EXPECT_TRUE(qt->is_on_display(WindowPresentation(Window("W"))->Hwnd()));
            if (c.bars_outside) {
                EXPECT_NE(whole, size);
            } else if (kind == plain && !sizewin.empty()) {
                // No bars: the whole window is its client area.
                EXPECT_EQ(whole, size);
            }
            MwKill(4, std::vector<std::string_view>{"W"}.data(), 1);
        }
    }
}

// SIZEWIN set on a window that is up reads back as it was set, a side it
// leaves out as it was: an MDI child's counts the frame round it both
// ways.
TEST_P(MwWindowFit, SizewinReadsBackAsSet) {
    const struct {
        const char* sizewin;
        // The width and height read back: "" for the one read before.
        const char* width;
        const char* height;
    } cases[] = {
        {"300,200", "300", "200"},
        {"260", "260", ""},
        {",180", "", "180"},
    };
    for (const char* type : {"APPLICATION", "ZMDICHILD", "ZMDI"}) {
        Command([&] {
            SetW({"W", "TYPE"}, type);
            if (std::string_view(type) == "ZMDICHILD") SetW({"W", "PARENT"}, "F");
            SetW({"W", "UNITS"}, "PIXEL");
            SetW({"W", "SIZE"}, "240,160");
        });
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(type) + " given SIZEWIN " + c.sizewin);
            const std::array<std::string, 3> before = Sides(GetW({"W", "SIZEWIN"}));
            SetW({"W", "SIZEWIN"}, c.sizewin);
            const std::array<std::string, 3> want = {*c.width ? c.width : before[0], *c.height ? c.height : before[1],
                                                     "PIXEL"};
            EXPECT_EQ(Sides(GetW({"W", "SIZEWIN"})), want);
        }
        MwKill(4, std::vector<std::string_view>{"W"}.data(), 1);
    }
}

// Made minimised or maximised, the window is fitted for its normal
// place: restored, it shows its gadgets' extent.
TEST_P(MwWindowFit, AWindowMadeMinimisedOrMaximisedIsRestoredToItsGadgets) {
    for (const char* type : {"APPLICATION", "ZMDICHILD"}) {
        for (const char* state : {"MIN", "ZMAX"}) {
            SCOPED_TRACE(std::string(type) + " made with " + state);
            Command([&] {
                SetW({"W", "TYPE"}, type);
                if (std::string_view(type) == "ZMDICHILD") SetW({"W", "PARENT"}, "F");
                SetW({"W", "UNITS"}, "PIXEL");
                SetW({"W", state}, "1");
                SetW({"W", "G", "B", "TYPE"}, "BUTTON");
                SetW({"W", "G", "B", "POS"}, "30,40");
                SetW({"W", "G", "B", "SIZE"}, "100,50");
            });
            SetW({"W", state}, "0");
            EXPECT_EQ(GetW({"W", "SIZE"}), "130,90,PIXEL");
            MwKill(4, std::vector<std::string_view>{"W"}.data(), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MwWindowFit, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Toolkit" : "Headless");
                         });

}  // namespace
}  // namespace zvk::mw

// Clicks and keys among the children of an MDI frame on the toolkit's back
// end, under the display-free platform: a click on a gadget of a child that
// is not the active one activates the child and acts on the gadget in one
// go, as in a plain window (the child left its UNFOCUS, the child its
// FOCUS, the gadget its FOCUS, then the click's SELECT), and what the
// gadget shows is its VALUE; Ctrl+F6 and Ctrl+Tab step through every child
// in turn, Shift the other way, on both back ends.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/list_box_presentation.h"
#include "mwapi/windows/mdi_presentation.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

using Sets = test::MwQtFixture::Sets;

class MwMdiClickQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        RegisterMdiPresentations();
        StartModel();
    }
    void TearDown() override {
        if (facade)
            Stop({etype::ZMDI, etype::ZMDICHILD, etype::TEXT, etype::BUTTON, etype::LIST, etype::SCROLL,
                  etype::CHECK, etype::RADIO, etype::LISTENTRY});
    }
    // Pumps until `done` or about two seconds have passed.
    void WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            qt->wait(20);
            Pump();
        }
    }
    static ui::Hwnd HwndOf(const std::string& w) { return WindowPresentation(Window(w))->Hwnd(); }
    void MakeFrame() {
        Command([&] {
            SetW({"F", "TYPE"}, "ZMDI");
            SetW({"F", "POS"}, "20,20,PIXEL");
            SetW({"F", "SIZE"}, "760,560,PIXEL");
            SetW({"F", "UNITS"}, "PIXEL");
        });
    }
    // Child `name` at `pos` with its FOCUS and UNFOCUS events ("F"/"U" and
    // its name).
    void MakeChild(const std::string& name, const std::string& pos, const std::string& size) {
        Command([&] {
            SetW({name, "TYPE"}, "ZMDICHILD");
            SetW({name, "PARENT"}, "F");
            SetW({name, "UNITS"}, "PIXEL");
            SetW({name, "POS"}, pos);
            SetW({name, "SIZE"}, size);
            SetW({name, "EVENT", "FOCUS"}, "F" + name);
            SetW({name, "EVENT", "UNFOCUS"}, "U" + name);
        });
    }
    // Gadget `name` of window `w` in one M command.
    void MakeIn(const std::string& w, const std::string& name, const std::string& type, const Sets& sets) {
        Command([&] {
            SetW({w, "G", name, "TYPE"}, type);
            for (const auto& [subs, value] : sets) {
                std::vector<std::string_view> all{w, "G", name};
                all.insert(all.end(), subs.begin(), subs.end());
                SetW(all, value);
            }
        });
    }
};

// A gadget clicked, with where to click it (in the gadget's window, or in
// its first child window: a radio set's first button) and what the click
// logs after the windows' UNFOCUS and FOCUS: the gadget's FOCUS (FG, where
// it has the event) and its SELECT.  A TEXT is then typed into.
struct ClickKind {
    const char* type;
    Sets sets;
    bool in_first_child;
    ui::Point at;
    std::vector<std::string> logs;
    // The VALUE the click leaves (the subscript of a list's choice).
    std::vector<std::string_view> value;
    std::string want;
};

const std::vector<ClickKind>& ClickKinds() {
    static const std::vector<ClickKind> kinds = {
        {"TEXT", {{{"SIZE"}, "150,24"}}, false, {20, 12}, {"FG"}, {"VALUE"}, "x"},
        {"CHECK", {{{"SIZE"}, "120,24"}, {{"TITLE"}, "Paid"}}, false, {6, 12}, {"FG", "SEL"}, {"VALUE"}, "1"},
        {"RADIO",
         {{{"SIZE"}, "200,60"}, {{"CHOICE", "P"}, "Post"}, {{"CHOICE", "Q"}, "Quick"}},
         true,
         {6, 8},
         {"FG", "SEL P"},
         {"VALUE"},
         "P"},
        {"LIST",
         {{{"SIZE"}, "150,90"}, {{"CHOICE", "A"}, "Apples"}, {{"CHOICE", "B"}, "Bread"}},
         false,
         {20, 6},
         {"FG", "SEL A"},
         {"VALUE", ""},
         "A"},
        {"BUTTON", {{{"SIZE"}, "100,28"}, {{"TITLE"}, "Add"}}, false, {50, 14}, {"FG", "SEL"}, {}, ""},
        {"SCROLL",
         {{{"SIZE"}, "150,20"}, {{"SCROLLDIR"}, "H"}, {{"SCROLLRANGE"}, "0,100"}, {{"VALUE"}, "50"}},
         false,
         {5, 10},
         {"SEL"},
         {"VALUE"},
         "49"},
    };
    return kinds;
}

// Children A (gadgets on its left, its focus last on its TEXT T) and B
// (active, to the right, over A's right part).  A click on each kind of
// gadget of A activates A and lands on the gadget: B's UNFOCUS, A's FOCUS,
// the gadget's FOCUS (T gets none), then what the click does; the gadget
// has the facade's focus and the toolkit's keyboard, so what is typed next
// goes there.
TEST_F(MwMdiClickQt, AClickOnAGadgetOfAnInactiveChildActivatesItAndActsOnTheGadget) {
    MakeFrame();
    MakeChild("A", "0,0", "440,400");
    MakeIn("A", "T", "TEXT", {{{"POS"}, "10,10"}, {{"SIZE"}, "150,24"}, {{"EVENT", "FOCUS"}, "FT"}});
    for (std::size_t i = 0; i < ClickKinds().size(); ++i) {
        Sets sets = ClickKinds()[i].sets;
        const std::string pos =
            std::to_string(10 + int(i % 2) * 210) + "," + std::to_string(50 + int(i / 2) * 110);
        sets.push_back({{"POS"}, pos});
        const std::vector<std::string>& logs = ClickKinds()[i].logs;
        if (std::find(logs.begin(), logs.end(), "FG") != logs.end())
            sets.push_back({{"EVENT", "FOCUS"}, "FG"});
        if (logs.size() > 1 || logs.front() != "FG") sets.push_back({{"EVENT", "SELECT"}, "SEL"});
        MakeIn("A", "G" + std::to_string(i), ClickKinds()[i].type, sets);
    }
    MakeChild("B", "420,0", "300,200");
    MakeIn("B", "BT", "TEXT", {{{"POS"}, "10,10"}, {{"SIZE"}, "150,24"}});
    const ui::Hwnd top = HwndOf("F");
    facade->set_active_window(top);
    WaitFor([&] { return qt->is_display_active(top); });
    ASSERT_TRUE(qt->is_display_active(top));
    MpWindow* t = WindowPresentation(Gadget("T", "A"));
    MpWindow* bt = WindowPresentation(Gadget("BT", "B"));
    ASSERT_TRUE(t != nullptr && bt != nullptr);
    for (std::size_t i = 0; i < ClickKinds().size(); ++i) {
        const ClickKind& k = ClickKinds()[i];
        SCOPED_TRACE(k.type);
        const std::string name = "G" + std::to_string(i);
        MpWindow* g = WindowPresentation(Gadget(name, "A"));
        ASSERT_NE(g, nullptr);
        // A's focus on T, then B active with the keyboard.
        ASSERT_TRUE(t->SetFocus());
        (void)Events();
        ASSERT_TRUE(bt->SetFocus());
        Pump();
        (void)Events();
        ASSERT_EQ(GetW({"F", "ZMDIACTIVE"}), "B");
        ui::Hwnd target = g->Hwnd();
        if (k.in_first_child) {
            const std::vector<ui::Hwnd> inside = facade->children(target);
            ASSERT_FALSE(inside.empty());
            target = inside.back();
            for (ui::Hwnd h : inside)
                if (facade->get_window_rect(h).top < facade->get_window_rect(target).top) target = h;
        }
        const ui::Point at = facade->screen_to_client(top, facade->client_to_screen(target, k.at));
        ASSERT_EQ(qt->window_shown_at(top, at) == ui::kNoWindow, false);
        qt->post_button(top, at, true);
        Log events = Events();
        qt->post_button(top, at, false);
        for (const std::string& e : Events()) events.push_back(e);
        Log want{"UB", "FA"};
        want.insert(want.end(), k.logs.begin(), k.logs.end());
        EXPECT_EQ(events, want);
        EXPECT_EQ(GetW({"F", "ZMDIACTIVE"}), "A");
        EXPECT_TRUE(facade->get_focus() == g->Hwnd() || facade->is_child_of(g->Hwnd(), facade->get_focus()));
        EXPECT_TRUE(qt->has_keyboard(facade->get_focus()));
        if (std::string(k.type) == "TEXT") {
            qt->post_key(top, 'X', 'x', 0);
            (void)Events();
        }
        if (!k.value.empty()) {
            std::vector<std::string_view> subs{"A", "G", name};
            subs.insert(subs.end(), k.value.begin(), k.value.end());
            if (k.value.back().empty()) {
                std::string out;
                subs.back() = "";
                MwOrder(4, subs.data(), int(subs.size()), 1, &out);
                EXPECT_EQ(out, k.want);
                // The list shows the row VALUE holds, and only that one.
                if (auto* list = dynamic_cast<MpListBox*>(g))
                    EXPECT_EQ(list->Peer()->selected_items(), std::vector<int>{0});
            } else {
                EXPECT_EQ(GetW(subs), k.want);
            }
        }
    }
}

}  // namespace
}  // namespace zvk::mw

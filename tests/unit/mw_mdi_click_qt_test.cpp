// Clicks and keys among the children of an MDI frame on the toolkit's back
// end, under the display-free platform: a click on a gadget of a child that
// is not the active one activates the child and acts on the gadget in one
// go, as in a plain window (the child left its UNFOCUS, the child its
// FOCUS, the gadget its FOCUS, then the click's SELECT), and what the
// gadget shows is its VALUE, also when the UNFOCUS callback refuses the
// change; a maximised child fires nothing while the desktop maximises and
// restores the frame; Ctrl+F6 and Ctrl+Tab step through every child in
// turn, Shift the other way, on both back ends.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/gadgets/check_box_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/list_box_presentation.h"
#include "mwapi/windows/mdi_presentation.h"
#include "platform/ui/menus.h"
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
    // The frame F made the active window of the display.
    void ActivateFrame() {
        const ui::Hwnd top = HwndOf("F");
        facade->set_active_window(top);
        WaitFor([&] { return qt->is_display_active(top); });
        ASSERT_TRUE(qt->is_display_active(top));
    }
    // Child B beside A with its TEXT BT, the frame active: A's TEXT T and
    // B's BT (both shown).
    std::pair<MpWindow*, MpWindow*> SecondChildAndActiveFrame() {
        MakeChild("B", "420,0", "300,200");
        MakeIn("B", "BT", "TEXT", {{{"POS"}, "10,10"}, {{"SIZE"}, "150,24"}});
        ActivateFrame();
        return {WindowPresentation(Gadget("T", "A")), WindowPresentation(Gadget("BT", "B"))};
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
    const auto [t, bt] = SecondChildAndActiveFrame();
    if (HasFatalFailure()) return;
    const ui::Hwnd top = HwndOf("F");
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

// The same clicks while B's UNFOCUS callback refuses to let the focus go:
// B keeps the focus and stays the active child, and the click is dropped;
// what each gadget shows is still its VALUE (no row of the LIST shown
// selected, the CHECK not checked, no radio button chosen).  Let go, the
// next click lands.
TEST_F(MwMdiClickQt, AClickRefusedByTheUnfocusOfTheActiveChildLeavesTheGadgetAsItsValueSays) {
    MakeFrame();
    MakeChild("A", "0,0", "440,400");
    MakeIn("A", "T", "TEXT", {{{"POS"}, "10,10"}, {{"SIZE"}, "150,24"}});
    const std::vector<std::size_t> kinds{1, 2, 3};  // CHECK, RADIO, LIST
    for (const std::size_t i : kinds) {
        Sets sets = ClickKinds()[i].sets;
        const std::string pos = "10," + std::to_string(50 + int(i) * 100);
        sets.push_back({{"POS"}, pos});
        sets.push_back({{"EVENT", "FOCUS"}, "FG"});
        sets.push_back({{"EVENT", "SELECT"}, "SEL"});
        MakeIn("A", "G" + std::to_string(i), ClickKinds()[i].type, sets);
    }
    const auto [t, bt] = SecondChildAndActiveFrame();
    if (HasFatalFailure()) return;
    const ui::Hwnd top = HwndOf("F");
    ASSERT_TRUE(t != nullptr && bt != nullptr);
    auto* frame = static_cast<MpMDI*>(WindowPresentation(Window("F")));
    bool refuse = true;
    on_callback = [&refuse](MQEvent& e, const std::string& line) {
        if (line == "UB" && refuse) e.ok = 0;
    };
    for (const std::size_t i : kinds) {
        const ClickKind& k = ClickKinds()[i];
        SCOPED_TRACE(k.type);
        const std::string name = "G" + std::to_string(i);
        MpWindow* g = WindowPresentation(Gadget(name, "A"));
        ASSERT_NE(g, nullptr);
        ui::Hwnd target = g->Hwnd();
        if (k.in_first_child) {
            const std::vector<ui::Hwnd> inside = facade->children(target);
            ASSERT_FALSE(inside.empty());
            target = inside.back();
            for (ui::Hwnd h : inside)
                if (facade->get_window_rect(h).top < facade->get_window_rect(target).top) target = h;
        }
        const ui::Point at = facade->screen_to_client(top, facade->client_to_screen(target, k.at));
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(refused ? "refused" : "let go");
            refuse = refused;
            ASSERT_TRUE(t->SetFocus());
            (void)Events();
            ASSERT_TRUE(bt->SetFocus());
            Pump();
            (void)Events();
            ASSERT_EQ(GetW({"F", "ZMDIACTIVE"}), "B");
            qt->post_button(top, at, true);
            Log events = Events();
            qt->post_button(top, at, false);
            for (const std::string& e : Events()) events.push_back(e);
            std::vector<std::string_view> subs{"A", "G", name, "VALUE"};
            std::string value;
            if (std::string(k.type) == "LIST") {
                subs.push_back("");
                MwOrder(4, subs.data(), int(subs.size()), 1, &value);
            } else {
                value = GetW(subs);
            }
            if (refused) {
                EXPECT_EQ(events, (Log{"UB"}));
                EXPECT_EQ(GetW({"F", "ZMDIACTIVE"}), "B");
                EXPECT_TRUE(facade->get_focus() == HwndOf("B") ||
                            facade->is_child_of(HwndOf("B"), facade->get_focus()));
                EXPECT_EQ(frame->Area()->active(), frame->Area()->number_of(HwndOf("B")));
                EXPECT_TRUE(value.empty() || value == "0" || value == "<undefined>") << value;
            } else {
                Log want{"UB", "FA"};
                want.insert(want.end(), k.logs.begin(), k.logs.end());
                EXPECT_EQ(events, want);
                EXPECT_EQ(value, k.want);
            }
            if (auto* list = dynamic_cast<MpListBox*>(g))
                EXPECT_EQ(list->Peer()->selected_items(), refused ? std::vector<int>{} : std::vector<int>{0});
            if (auto* check = dynamic_cast<MpCheckBox*>(g)) EXPECT_EQ(State(check->Peer()).checked, !refused);
            // Taken back for the next round.
            Command([&] { SetW({"A", "G", name, "VALUE"}, ""); });
        }
    }
}

// A click beside the gadgets of a child that is not the active one makes
// it the active one with the keyboard on the gadget it had, with the
// UNFOCUS and FOCUS events Ctrl+F6 gives, then its PDOWN; on the active
// child such a click leaves the keyboard where it is.  Typing goes on in
// the gadget.
TEST_F(MwMdiClickQt, AClickBesideTheGadgetsOfAChildLeavesTheKeyboardOnItsGadget) {
    MakeFrame();
    MakeChild("A", "0,0", "400,300");
    MakeIn("A", "T", "TEXT", {{{"POS"}, "10,10"}, {{"SIZE"}, "150,24"}, {{"EVENT", "FOCUS"}, "FT"}});
    Command([&] { SetW({"A", "EVENT", "PDOWN"}, "PA"); });
    const auto [t, bt] = SecondChildAndActiveFrame();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(t != nullptr && bt != nullptr);
    const ui::Hwnd top = HwndOf("F");
    ASSERT_TRUE(t->SetFocus());
    (void)Events();
    ASSERT_TRUE(bt->SetFocus());
    Pump();
    (void)Events();
    ASSERT_EQ(GetW({"F", "ZMDIACTIVE"}), "B");
    const ui::Point at = facade->screen_to_client(top, facade->client_to_screen(HwndOf("A"), ui::Point{300, 250}));
    const ui::Hwnd under = qt->window_shown_at(top, at);
    ASSERT_TRUE(under == HwndOf("A") || facade->is_child_of(HwndOf("A"), under));
    ASSERT_FALSE(LookupWindowRef(under).IsGadget());
    struct Round {
        const char* what;
        Log events;
        std::uint32_t key;
        const char* typed;  // the TEXT's VALUE after the key
    } const rounds[] = {{"inactive", {"UB", "FA", "FT", "PA"}, 'x', "x"}, {"active", {"PA"}, 'y', "xy"}};
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.what);
        qt->post_button(top, at, true);
        Log events = Events();
        qt->post_button(top, at, false);
        for (const std::string& e : Events()) events.push_back(e);
        EXPECT_EQ(events, r.events);
        EXPECT_EQ(GetW({"F", "ZMDIACTIVE"}), "A");
        EXPECT_EQ(facade->get_focus(), t->Hwnd());
        EXPECT_TRUE(qt->has_keyboard(facade->get_focus()));
        qt->post_key(top, r.key - 'a' + 'A', r.key, 0);
        (void)Events();
        EXPECT_EQ(GetW({"A", "G", "T", "VALUE"}), r.typed);
    }
}

// Child A maximised by the user; the desktop then maximises the frame,
// restores it, and maximises it again: the frame's MAX and RESTORE fire,
// and A, maximised throughout, fires nothing.
TEST_F(MwMdiClickQt, AMaximisedChildFiresNothingWhenTheDesktopMaximisesOrRestoresTheFrame) {
    MakeFrame();
    for (const char* e : {"MAX", "RESTORE", "MIN"}) SetW({"F", "EVENT", e}, std::string("F ") + e);
    MakeChild("A", "10,10", "300,200");
    MakeChild("B", "40,40", "300,200");
    for (const char* e : {"MAX", "RESTORE", "MIN"}) SetW({"A", "EVENT", e}, std::string("A ") + e);
    ActivateFrame();
    const ui::Hwnd top = HwndOf("F");
    auto* frame = static_cast<MpMDI*>(WindowPresentation(Window("F")));
    ui::MdiAreaPeer* area = frame->Area();
    const int na = area->number_of(HwndOf("A"));
    ASSERT_TRUE(area->user_activate(na));
    qt->wait(0);
    (void)Events();
    ASSERT_TRUE(area->user_state(na, ui::SW_SHOWMAXIMIZED));
    EXPECT_EQ(Events(), (Log{"A MAX"}));
    for (const int show : {ui::SW_SHOWMAXIMIZED, ui::SW_RESTORE, ui::SW_SHOWMAXIMIZED}) {
        SCOPED_TRACE(show);
        qt->act_as_desktop(top, show, ui::Rect{});
        Log seen;
        WaitFor([&] {
            for (const std::string& e : Events()) seen.push_back(e);
            return facade->is_zoomed(top) == (show == ui::SW_SHOWMAXIMIZED);
        });
        for (const std::string& e : Events()) seen.push_back(e);
        EXPECT_EQ(seen, (Log{show == ui::SW_SHOWMAXIMIZED ? "F MAX" : "F RESTORE"}));
        EXPECT_EQ(GetW({"A", "ZMAX"}), "1");
        EXPECT_EQ(area->state(na), ui::SW_SHOWMAXIMIZED);
    }
}

// The close or minimise button clicked on the title bar of a child that
// is not the active one, the active child's keyboard in its TEXT or its
// LIST.
struct TitleBoxCase {
    const char* what;
    std::uint32_t button;  // SC_CLOSE or SC_MINIMIZE
    const char* child;     // the child clicked
    const char* gadget;    // B's gadget with the keyboard
};

void PrintTo(const TitleBoxCase& c, std::ostream* os) { *os << c.what; }

class MwMdiTitleBox : public MwMdiClickQt, public ::testing::WithParamInterface<TitleBoxCase> {
  protected:
    // Children A, B and C cascaded (made in that order), each with a TEXT
    // T and a LIST L and its FOCUS, UNFOCUS, MIN and CLOSE events, whose
    // callback kills the child; then B made the active one by the user,
    // in front of the others, with the keyboard in `gadget`.
    void ThreeChildrenBActive(const std::string& gadget) {
        MakeFrame();
        for (const std::string name : {"A", "B", "C"}) {
            // C's title bar buttons stand clear of B.
            MakeChild(name, name == "A" ? "0,0" : name == "B" ? "40,40" : "120,80", "300,200");
            SetW({name, "ICONIFY"}, "1");
            SetW({name, "EVENT", "MIN"}, "MIN " + name);
            SetW({name, "EVENT", "CLOSE"}, "CLOSE " + name);
            MakeIn(name, "T", "TEXT", {{{"POS"}, "10,10"}, {{"SIZE"}, "150,24"}});
            MakeIn(name, "L", "LIST",
                   {{{"POS"}, "10,50"}, {{"SIZE"}, "150,90"}, {{"CHOICE", "A"}, "Apples"}, {{"CHOICE", "B"}, "Bread"}});
        }
        on_callback = [](MQEvent&, const std::string& line) {
            if (line.rfind("CLOSE ", 0) != 0) return;
            std::string_view child[] = {std::string_view(line).substr(6)};
            MwKill(4, child, 1);
        };
        ActivateFrame();
        if (HasFatalFailure()) return;
        ui::MdiAreaPeer* area = Area();
        ASSERT_TRUE(area->user_activate(area->number_of(HwndOf("B"))));
        WaitFor([&] { return GetW({"F", "ZMDIACTIVE"}) == "B"; });
        ASSERT_TRUE(WindowPresentation(Gadget(gadget, "B"))->SetFocus());
        Pump();
        (void)Events();
        ASSERT_EQ(GetW({"F", "ZMDIACTIVE"}), "B");
    }
    ui::MdiAreaPeer* Area() { return static_cast<MpMDI*>(WindowPresentation(Window("F")))->Area(); }
    // The middle of a title bar button of a child, in the frame's client
    // coordinates.
    ui::Point Button(const std::string& child, std::uint32_t button) {
        ui::Rect r;
        EXPECT_TRUE(ui::qt_mdi_title_button(*Area(), Area()->number_of(HwndOf(child)), button, &r));
        return ui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // B is still the active child, in front, and its gadget has the
    // facade's focus and the toolkit's keyboard.
    void BStaysActiveWith(const std::string& gadget) {
        const ui::Hwnd g = WindowPresentation(Gadget(gadget, "B"))->Hwnd();
        EXPECT_EQ(GetW({"F", "ZMDIACTIVE"}), "B");
        EXPECT_EQ(Area()->active(), Area()->number_of(HwndOf("B")));
        EXPECT_EQ(facade->children(static_cast<MpMDI*>(WindowPresentation(Window("F")))->Client()).front(),
                  HwndOf("B"));
        EXPECT_EQ(facade->get_focus(), g);
        EXPECT_TRUE(qt->has_keyboard(g));
    }
};

// B active with the keyboard in a gadget; the user clicks the close or
// the minimise button of A (behind B) or of C (made after B): only that
// child's CLOSE or MIN fires, nothing of B's; B stays the active child in
// front with the keyboard where it was, and what is typed lands there.
TEST_P(MwMdiTitleBox, ClosingOrMinimisingAnInactiveChildLeavesTheActiveOneAlone) {
    const TitleBoxCase& c = GetParam();
    ThreeChildrenBActive(c.gadget);
    if (HasFatalFailure()) return;
    const ui::Hwnd top = HwndOf("F");
    const ui::Point at = Button(c.child, c.button);
    qt->post_button(top, at, true);
    Log events = Events();
    qt->post_button(top, at, false);
    for (const std::string& e : Events()) events.push_back(e);
    const bool close = c.button == ui::SC_CLOSE;
    EXPECT_EQ(events, Log{(close ? "CLOSE " : "MIN ") + std::string(c.child)});
    if (close) EXPECT_EQ(Window(c.child).IsValid(), false);
    else EXPECT_EQ(GetW({c.child, "MIN"}), "1");
    BStaysActiveWith(c.gadget);
    if (std::string(c.gadget) == "T") {
        qt->post_key(top, 'X', 'x', 0);
        EXPECT_EQ(Events(), Log{});
        EXPECT_EQ(GetW({"B", "G", "T", "VALUE"}), "x");
    }
}

INSTANTIATE_TEST_SUITE_P(
    BehindAndMadeLater, MwMdiTitleBox,
    ::testing::Values(TitleBoxCase{"CloseBehindFromText", ui::SC_CLOSE, "A", "T"},
                      TitleBoxCase{"CloseBehindFromList", ui::SC_CLOSE, "A", "L"},
                      TitleBoxCase{"CloseLaterFromText", ui::SC_CLOSE, "C", "T"},
                      TitleBoxCase{"MinimiseBehindFromText", ui::SC_MINIMIZE, "A", "T"},
                      TitleBoxCase{"MinimiseBehindFromList", ui::SC_MINIMIZE, "A", "L"},
                      TitleBoxCase{"MinimiseLaterFromList", ui::SC_MINIMIZE, "C", "L"}),
    [](const ::testing::TestParamInfo<TitleBoxCase>& info) { return info.param.what; });

// A click on a child's title bar makes it the active one; the pointer then
// goes straight to its close button in one move and clicks: the child's
// CLOSE fires at this first click (the move from the title onto the
// button was taken for the end of a move of the title bar, and the
// button was not seen under the pointer until a second move).
TEST_F(MwMdiTitleBox, TheCloseButtonTakesTheFirstClickAfterAClickOnTheTitle) {
    ThreeChildrenBActive("T");
    if (HasFatalFailure()) return;
    const ui::Hwnd top = HwndOf("F");
    const ui::Point close = Button("A", ui::SC_CLOSE);
    const ui::Point title{close.x - 120, close.y};
    for (const auto what : {ui::QtBackend::Pointer::move, ui::QtBackend::Pointer::press,
                            ui::QtBackend::Pointer::release})
        qt->send_pointer(top, title, what);
    EXPECT_EQ(Events(), (Log{"UB", "FA"}));
    ASSERT_EQ(GetW({"F", "ZMDIACTIVE"}), "A");
    for (const auto what : {ui::QtBackend::Pointer::move, ui::QtBackend::Pointer::press,
                            ui::QtBackend::Pointer::release})
        qt->send_pointer(top, close, what);
    const Log events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "CLOSE A");
    EXPECT_FALSE(Window("A").IsValid());
}

// Children A, B, C and D, made in that order; the user activates B, C
// and A with the pointer (A in front, then C, B, D).  Ctrl+F6 steps to the
// child behind the active one and sends the one it leaves to the back, so
// that repeated presses visit every child in turn; Ctrl+Tab does the
// same; Ctrl+Shift+F6 and Ctrl+Shift+Tab bring the hindmost child to the
// front, the other way round.  On both back ends.
class MwMdiNextChild : public MwMdiClickQt, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        StartBackend(GetParam());
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        RegisterMdiPresentations();
        StartModel();
    }
};

TEST_P(MwMdiNextChild, CtrlF6AndCtrlTabVisitEveryChildInTurn) {
    MakeFrame();
    const std::vector<std::string> names{"A", "B", "C", "D"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string pos = std::to_string(int(i) * 30) + "," + std::to_string(int(i) * 30);
        MakeChild(names[i], pos, "300,200");
        MakeIn(names[i], "T", "TEXT",
               {{{"POS"}, "10,10"},
                {{"SIZE"}, "150,24"},
                {{"EVENT", "FOCUS"}, "GF"},
                {{"EVENT", "UNFOCUS"}, "GU"},
                {{"EVENT", "CHANGE"}, "GC"}});
        SetW({names[i], "NEXTG"}, "T");
    }
    const ui::Hwnd top = HwndOf("F");
    facade->set_active_window(top);
    if (qt) WaitFor([&] { return qt->is_display_active(top); });
    auto* frame = static_cast<MpMDI*>(WindowPresentation(Window("F")));
    ui::MdiAreaPeer* area = frame->Area();
    ASSERT_NE(area, nullptr);
    for (const char* c : {"B", "C", "A"}) {
        ASSERT_TRUE(area->user_activate(area->number_of(HwndOf(c))));
        if (qt) qt->wait(0);
        Pump();
        (void)Events();
        ASSERT_EQ(GetW({"F", "ZMDIACTIVE"}), c);
    }
    // One key with Ctrl (and Shift) held: the FOCUS it fires.
    const auto step = [&](std::uint32_t vk, bool shift) {
        if (qt) {
            qt->type_key(top, vk, shift, true, false);
        } else {
            facade->input_key(ui::VK_CONTROL, true, 0, false);
            if (shift) facade->input_key(ui::VK_SHIFT, true, 0, false);
            facade->input_key(vk, true, 0, false);
            facade->input_key(vk, false, 0, false);
            if (shift) facade->input_key(ui::VK_SHIFT, false, 0, false);
            facade->input_key(ui::VK_CONTROL, false, 0, false);
        }
        Log focus;
        for (const std::string& e : Events())
            if (e[0] == 'F') focus.push_back(e.substr(1));
        return focus;
    };
    const std::uint32_t f6 = ui::VK_F1 + 5;
    for (const std::uint32_t vk : {f6, std::uint32_t(ui::VK_TAB)}) {
        SCOPED_TRACE(vk == f6 ? "Ctrl+F6" : "Ctrl+Tab");
        Log seen;
        for (int i = 0; i < 5; ++i)
            for (const std::string& f : step(vk, false)) seen.push_back(f);
        EXPECT_EQ(seen, (Log{"C", "B", "D", "A", "C"}));
        seen.clear();
        for (int i = 0; i < 5; ++i)
            for (const std::string& f : step(vk, true)) seen.push_back(f);
        EXPECT_EQ(seen, (Log{"A", "D", "B", "C", "A"}));
        EXPECT_EQ(GetW({"F", "ZMDIACTIVE"}), "A");
        EXPECT_TRUE(facade->get_focus() == HwndOf("A") ||
                    facade->is_child_of(HwndOf("A"), facade->get_focus()));
        // The active child is the one in front.
        EXPECT_EQ(facade->children(frame->Client()).front(), HwndOf("A"));
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MwMdiNextChild, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Toolkit" : "Headless");
                         });

}  // namespace
}  // namespace zvk::mw

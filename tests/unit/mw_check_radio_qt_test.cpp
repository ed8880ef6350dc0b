// The check box and the radio button set on the toolkit back end, under
// the display-free platform: a CHECK is the toolkit's own check box with
// its title beside the box and VALUE as its check; a RADIO holds the
// toolkit's radio buttons inside its own window, one per choice with the
// choice's text, checked by VALUE, placed in the grid and never cut; the
// toolkit's clicks fire SELECT and DESELECT and the widgets follow.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/gadgets/check_box_presentation.h"
#include "mwapi/gadgets/document_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/list_box_presentation.h"
#include "mwapi/gadgets/list_button_presentation.h"
#include "mwapi/gadgets/list_entry_presentation.h"
#include "mwapi/gadgets/long_list_presentation.h"
#include "mwapi/gadgets/push_button_presentation.h"
#include "mwapi/gadgets/radio_set_presentation.h"
#include "mwapi/gadgets/text_presentation.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/windows/toolbar_presentation.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

class MwCheckRadioQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        if (HasFatalFailure()) return;
        RegisterCheckBox();
        RegisterRadioButtonSet();
        RegisterDocument();
        RegisterText();
        RegisterListBox();
        RegisterListButton();
        RegisterLongList();
        RegisterListEntry();
        RegisterGadgetTypes();
        StartModel();
        SetW({"Q", "POS"}, "30,40,PIXEL");
        SetW({"Q", "SIZE"}, "420,300,PIXEL");
        SetW({"Q", "TITLE"}, "Choices");
    }
    void TearDown() override {
        Stop({etype::CHECK, etype::RADIO, etype::DOCUMENT, etype::TOOLBAR, etype::TEXT, etype::BUTTON,
              etype::LABEL, etype::FRAME, etype::SYMBOL, etype::LIST, etype::LISTBUTTON, etype::LONGLIST,
              etype::LISTENTRY, etype::ZLISTCOMBO});
    }
    void Activate() { facade->set_active_window(WindowPresentation(Gadget("R").IsValid() ? Gadget("R").GetParentRef() : Gadget("C").GetParentRef())->Hwnd()); }
    static void Estart() {
        const int seconds = 1;
        MwEstart(&seconds, "");
    }
};

TEST_F(MwCheckRadioQt, ACheckIsTheToolkitsCheckBox) {
    Make("C", "CHECK", {{{"POS"}, "20,30"}, {{"TITLE"}, "&Bold text"}, {{"VALUE"}, "1"}});
    auto* c = dynamic_cast<MpCheckBox*>(GadgetPresentation(Gadget("C")));
    ASSERT_NE(c, nullptr);
    ui::QtWidgetState s = State(c->Peer());
    EXPECT_EQ(s.class_name, "QCheckBox");
    EXPECT_EQ(s.text, "&Bold text");
    EXPECT_TRUE(s.checked);
    EXPECT_TRUE(s.visible);
    // Fitted to its title: the box, its gap and the text have room.
    const ui::Size box = c->Peer()->indicator_size();
    EXPECT_GT(box.cx, 0);
    const ui::Rect r = facade->get_window_rect_in_parent(c->Hwnd());
    EXPECT_EQ(r.left, 20);
    EXPECT_GE(r.width(), box.cx + qt->text_extent("Bold text", c->Font()));
    EXPECT_GE(r.height(), box.cy);

    SetW({"Q", "G", "C", "EVENT", "DESELECT"}, "DESEL");
    SetW({"Q", "G", "C", "EVENT", "SELECT"}, "SEL");
    Activate();
    // The toolkit's click: the gadget toggles the box, not the toolkit.
    ASSERT_TRUE(c->Peer()->user_click());
    Estart();
    ASSERT_TRUE(c->Peer()->user_click());
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"DESEL", "SEL"}));
    EXPECT_TRUE(State(c->Peer()).checked);
    // With CANCHANGE 0 the toolkit's click leaves the box as it is.
    SetW({"Q", "G", "C", "CANCHANGE"}, "0");
    ASSERT_TRUE(c->Peer()->user_click());
    Estart();
    EXPECT_TRUE(State(c->Peer()).checked);
    EXPECT_EQ(log.size(), 2u);
    // M's VALUE and ACTIVE reach the widget.
    SetW({"Q", "G", "C", "VALUE"}, "0");
    SetW({"Q", "G", "C", "ACTIVE"}, "0");
    s = State(c->Peer());
    EXPECT_FALSE(s.checked);
    EXPECT_FALSE(s.enabled);
}

TEST_F(MwCheckRadioQt, ARadioSetHoldsTheToolkitsRadioButtons) {
    Make("R", "RADIO",
         {{{"POS"}, "20,40"},
          {{"TITLE"}, "Size"},
          {{"ROWCOL"}, "COL,2,H"},
          {{"CHOICE", "1"}, "&Small"},
          {{"CHOICE", "2"}, "Medium"},
          {{"CHOICE", "3"}, "Rather large"},
          {{"VALUE"}, "2"}});
    auto* r = dynamic_cast<MpRadioButtonSet*>(GadgetPresentation(Gadget("R")));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->ButtonCount(), 3u);
    Pump();
    const ui::Rect box = facade->get_client_rect(r->Hwnd());
    const char* texts[] = {"&Small", "Medium", "Rather large"};
    for (std::size_t i = 0; i < 3; ++i) {
        ui::QtWidgetState s = State(r->ButtonAt(i));
        EXPECT_EQ(s.class_name, "QRadioButton");
        EXPECT_EQ(s.text, texts[i]);
        EXPECT_EQ(s.checked, i == 1);
        EXPECT_TRUE(s.visible);
        // Each button inside the set's window, wide enough for its box and
        // its text.
        const ui::Rect b = facade->get_window_rect_in_parent(r->ButtonAt(i)->hwnd());
        EXPECT_EQ(facade->get_parent(r->ButtonAt(i)->hwnd()), r->Hwnd());
        EXPECT_GE(b.left, 0);
        EXPECT_LE(b.right, box.right) << i;
        EXPECT_LE(b.bottom, box.bottom) << i;
        EXPECT_GE(b.width(), r->ButtonAt(i)->indicator_size().cx +
                                 qt->text_extent(MpTitledGadget::ShownTitle(texts[i]), r->Font()))
            << i;
    }
    // Filled across: the first two side by side, the third below.
    const ui::Rect b0 = facade->get_window_rect_in_parent(r->ButtonAt(0)->hwnd());
    const ui::Rect b1 = facade->get_window_rect_in_parent(r->ButtonAt(1)->hwnd());
    const ui::Rect b2 = facade->get_window_rect_in_parent(r->ButtonAt(2)->hwnd());
    EXPECT_EQ(b0.top, b1.top);
    EXPECT_LT(b0.right, b1.left + 1);
    EXPECT_GE(b2.top, b0.bottom);

    // The toolkit's click on another button: DESELECT, then SELECT.
    SetW({"Q", "G", "R", "EVENT", "DESELECT"}, "DESEL");
    SetW({"Q", "G", "R", "EVENT", "SELECT"}, "SEL");
    Activate();
    ASSERT_TRUE(r->ButtonAt(2)->user_click());
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"DESEL 2", "SEL 3"}));
    EXPECT_FALSE(State(r->ButtonAt(1)).checked);
    EXPECT_TRUE(State(r->ButtonAt(2)).checked);
    EXPECT_EQ(facade->get_focus(), r->ButtonAt(2)->hwnd());
    // An inactive choice is a disabled button.
    SetW({"Q", "G", "R", "CHOICE", "1", "ACTIVE"}, "0");
    EXPECT_FALSE(State(r->ButtonAt(0)).enabled);
    EXPECT_TRUE(State(r->ButtonAt(1)).enabled);
}

// The focus shows on the toolkit's check box, radio buttons, list and
// list button: each looks otherwise with the focus the window gives it
// (Tab, a mnemonic) than without.  The focus given to the radio set lands
// on its chosen button.
TEST_F(MwCheckRadioQt, TheFocusShowsOnEachControl) {
    Make("T", "TEXT", {{{"POS"}, "10,250"}, {{"SIZE"}, "100,24"}});
    Make("C", "CHECK", {{{"POS"}, "20,10"}, {{"TITLE"}, "Check"}});
    Make("R", "RADIO", {{{"POS"}, "20,60"}, {{"CHOICE", "1"}, "One"}, {{"CHOICE", "2"}, "Two"}, {{"VALUE"}, "2"}});
    Make("L", "LIST", {{{"POS"}, "200,10"}, {{"SIZE"}, "100,80"}, {{"CHOICE", "1"}, "Apple"}, {{"CHOICE", "2"}, "Pear"}});
    Make("B", "LISTBUTTON",
         {{{"POS"}, "200,120"}, {{"SIZE"}, "100,100"}, {{"CHOICE", "1"}, "Red"}, {{"CHOICE", "2"}, "Blue"}});
    Activate();
    Estart();  // the toolkit makes the window the active one
    auto* radio = dynamic_cast<MpRadioButtonSet*>(GadgetPresentation(Gadget("R")));
    ASSERT_NE(radio, nullptr);
    struct Case {
        const char* gadget;
        ui::ControlPeer* shows;  // the widget that shows the focus
    };
    const Case cases[] = {
        {"C", dynamic_cast<MpCheckBox*>(GadgetPresentation(Gadget("C")))->Peer()},
        {"R", radio->ButtonAt(1)},
        {"L", dynamic_cast<MpListBox*>(GadgetPresentation(Gadget("L")))->Peer()},
        {"B", dynamic_cast<MpListButton*>(GadgetPresentation(Gadget("B")))->Peer()},
    };
    MpGadget* field = GadgetPresentation(Gadget("T"));
    for (const Case& c : cases) {
        ASSERT_NE(c.shows, nullptr) << c.gadget;
        facade->set_focus(field->Hwnd());
        std::vector<std::uint32_t> without, with;
        ASSERT_TRUE(ui::qt_peer_pixels(*c.shows, &without)) << c.gadget;
        ASSERT_TRUE(GadgetPresentation(Gadget(c.gadget))->SetFocus()) << c.gadget;
        EXPECT_EQ(facade->get_focus(), c.shows->hwnd()) << c.gadget;
        ASSERT_TRUE(ui::qt_peer_pixels(*c.shows, &with)) << c.gadget;
        EXPECT_TRUE(with != without) << c.gadget << ": the focus does not show";
    }
}

// The user types into a text field and clicks a button: the press on the
// toolkit's button gives it the keyboard, the window's focus follows, the
// field's CHANGE callback holds the focus up (taking the keyboard from the
// button) and the release comes later, or with the press.  The click is
// the button's once the callback let the focus go, its FOCUS first; one
// refused drops it.  Without a CHANGE the FOCUS comes at the press.  A
// LONGLIST's or a LISTENTRY's row, which the toolkit picks at the press,
// is picked for M (SELECT) after the FOCUS, and a refused focus drops the
// pick.
TEST_F(MwCheckRadioQt, AClickThatComesWhileAFieldsChangeCallbackHoldsTheFocusIsKept) {
    struct Case {
        const char* type;
        bool refused;
        std::vector<std::string> events;
        // The release comes with the press, before the program looks (a
        // quick click).
        bool together = false;
        // The field has no CHANGE event: nothing holds the focus up.
        bool plain = false;
    };
    const Case cases[] = {
        {"CHECK", false, {"CHG", "FOC", "SEL"}},
        {"CHECK", true, {"CHG"}},
        {"BUTTON", false, {"CHG", "FOC", "SEL"}},
        {"RADIO", false, {"CHG", "FOC", "SEL 2"}},
        {"RADIO", true, {"CHG"}},
        {"CHECK", false, {"CHG", "FOC", "SEL"}, true},
        {"RADIO", false, {"CHG", "FOC", "SEL 2"}, true},
        {"BUTTON", false, {"FOC", "SEL"}, true, true},
        {"RADIO", false, {"FOC", "SEL 2"}, true, true},
        {"LONGLIST", false, {"CHG", "FOC", "SEL 2"}},
        {"LONGLIST", true, {"CHG"}},
        {"LONGLIST", false, {"CHG", "FOC", "SEL 2"}, true},
        {"LONGLIST", false, {"FOC", "SEL 2"}, true, true},
        // The row under the box's middle: "SEL" names its choice.
        {"LISTENTRY", false, {"CHG", "FOC", "SEL"}},
        {"LISTENTRY", true, {"CHG"}},
        {"LISTENTRY", false, {"CHG", "FOC", "SEL"}, true},
        {"LISTENTRY", false, {"FOC", "SEL"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.refused ? " refused" : "") + (c.together ? " together" : "") +
                     (c.plain ? " plain" : ""));
        Make("T", "TEXT", {{{"POS"}, "20,20,PIXEL"}, {{"SIZE"}, "120,16,PIXEL"}});
        if (!c.plain) SetW({"Q", "G", "T", "EVENT", "CHANGE"}, "CHG");
        Sets sets{{{"POS"}, "20,80,PIXEL"},
                  {{"TITLE"}, "Click"},
                  {{"EVENT", "SELECT"}, "SEL"},
                  {{"EVENT", "FOCUS"}, "FOC"}};
        if (std::string(c.type) == "RADIO" || std::string(c.type) == "LONGLIST") {
            sets.push_back({{"CHOICE", "1"}, "One"});
            sets.push_back({{"CHOICE", "2"}, "Two"});
            sets.push_back({{"VALUE"}, "1"});
        }
        const bool entry = std::string(c.type) == "LISTENTRY";
        static const char* const kRows[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
        if (entry) {
            sets.push_back({{"SIZE"}, "150,200,PIXEL"});
            for (const char* row : kRows) sets.push_back({{"CHOICE", row}, row});
        }
        Make("B", c.type, sets);
        MpWindow* b = GadgetPresentation(Gadget("B"));
        auto* t = dynamic_cast<MpText*>(GadgetPresentation(Gadget("T")));
        ASSERT_TRUE(b != nullptr && t != nullptr);
        ui::Hwnd button = b->Hwnd();
        if (auto* r = dynamic_cast<MpRadioButtonSet*>(b)) button = r->ButtonAt(1)->hwnd();
        auto* ll = dynamic_cast<MpLongList*>(b);
        if (ll) button = ll->List()->hwnd();
        const ui::Hwnd top = WindowPresentation(Gadget("B").GetParentRef())->Hwnd();
        facade->set_active_window(top);
        // The refusing callback leaves ^$EVENT("OK") 0.
        on_callback = [&c](MQEvent& e, const std::string& line) {
            if (line == "CHG" && c.refused) e.ok = 0;
        };
        ASSERT_TRUE(t->Peer()->take_focus());
        t->Peer()->user_type("abc");
        Events();
        ASSERT_EQ(GetW({"Q", "G", "T", "VALUE"}), "abc");
        // The button's middle; a LONGLIST's second row.
        ui::Rect r = facade->get_client_rect(button);
        if (ll) {
            int y = 0;
            while (y < r.height() && ll->List()->item_at(ui::Point{5, y}) != 1) ++y;
            r = ui::Rect{0, y, 10, y + 4};
        }
        const ui::Point at = facade->screen_to_client(
            top, facade->client_to_screen(button, ui::Point{r.left + r.width() / 2, r.top + r.height() / 2}));
        const int shown = ll ? ll->List()->current() : -1;
        // The press comes while ESTART waits: the field's CHANGE runs at
        // once.  The release comes after it, or with the press, before the
        // program looks (a quick click).
        Log events;
        if (c.together) {
            qt->post_click(top, at);
            events = Events();
        } else {
            qt->post_button(top, at, true);
            events = Events();
            qt->post_button(top, at, false);
        }
        for (const std::string& e : Events()) events.push_back(e);
        std::vector<std::string> wanted = c.events;
        if (entry) {
            auto* le = dynamic_cast<MpListEntry*>(b);
            ASSERT_NE(le, nullptr);
            const int row = le->Peer()->current();
            if (c.refused) {
                // The box shows no pick, its field the text it had.
                EXPECT_EQ(row, -1);
                EXPECT_EQ(le->Peer()->edit_text(), "");
            } else {
                ASSERT_TRUE(row >= 0 && row < 12);
                wanted.back() += std::string(" ") + kRows[row];
                EXPECT_EQ(GetW({"Q", "G", "B", "VALUE"}), kRows[row]);
            }
        }
        EXPECT_EQ(events, wanted);
        EXPECT_EQ(facade->get_focus(), c.refused ? t->Peer()->hwnd() : button);
        // A refused LONGLIST shows its row as before.
        if (ll) EXPECT_EQ(ll->List()->current(), c.refused ? shown : 1);
        // Neither a later pass of the loop nor a second ESTART clicks again.
        qt->wait(0);
        EXPECT_EQ(Events(), std::vector<std::string>{});
        Command([&] {
            MwKill(4, std::vector<std::string_view>{"Q", "G", "B"}.data(), 3);
            MwKill(4, std::vector<std::string_view>{"Q", "G", "T"}.data(), 3);
        });
    }
}

TEST_F(MwCheckRadioQt, TheToolkitShowsZtooltipWhereThePointerRests) {
    RegisterToolbarPresentations();
    SetW({"Q", "TB", "T", "VISIBLE"}, "1");
    Make("C", "CHECK", {{{"SITE"}, "T"}, {{"POS"}, "2,2"}, {{"TITLE"}, "Bold"}, {{"ZTOOLTIP"}, "Make the text bold"}});
    Make("D", "CHECK", {{{"POS"}, "20,30"}, {{"TITLE"}, "Dark"}, {{"ZTOOLTIP"}, "Dark letters"}});
    Make("B", "BUTTON",
         {{{"POS"}, "200,30"}, {{"SIZE"}, "120,30"}, {{"TITLE"}, "Hover me"}, {{"ZTOOLTIP"}, "A tip for the button"}});
    // A tip given by a later command, to a button that had none.
    Make("E", "BUTTON", {{{"POS"}, "200,80"}, {{"SIZE"}, "120,30"}, {{"TITLE"}, "New"}});
    SetW({"Q", "G", "E", "ZTOOLTIP"}, "New entry tip");
    Make("R", "RADIO", {{{"POS"}, "20,80"}, {{"CHOICE", "A"}, "Alpha"}, {{"CHOICE", "B"}, "Beta"}, {{"ZTOOLTIP"}, "Pick one"}});
    // A document's widget holds the one the toolkit finds under the
    // pointer (its text area): the point is taken into the document's.
    Make("N", "DOCUMENT", {{{"POS"}, "20,140"}, {{"SIZE"}, "120,60"}});
    auto* c = dynamic_cast<MpCheckBox*>(GadgetPresentation(Gadget("C")));
    auto* d = dynamic_cast<MpCheckBox*>(GadgetPresentation(Gadget("D")));
    auto* r = dynamic_cast<MpRadioButtonSet*>(GadgetPresentation(Gadget("R")));
    auto* n = dynamic_cast<MpDocument*>(GadgetPresentation(Gadget("N")));
    auto* b = dynamic_cast<MpPushButton*>(GadgetPresentation(Gadget("B")));
    auto* e = dynamic_cast<MpPushButton*>(GadgetPresentation(Gadget("E")));
    ASSERT_TRUE(c && d && r && n && b && e);
    ASSERT_EQ(r->ButtonCount(), 2u);
    Pump();
    struct Case {
        const char* what;
        ui::ControlPeer* peer;
        std::string shown;
    };
    // Each in turn, as the pointer rests on the toolkit's own widget.
    const Case cases[] = {
        {"a check box on the window's toolbar", c->Peer(), "Make the text bold"},
        {"a check box in the view", d->Peer(), "Dark letters"},
        {"a push button given its tip when it was made", b->Peer(), "A tip for the button"},
        {"a push button given its tip later (not its caption)", e->Peer(), "New entry tip"},
        {"a radio button", r->ButtonAt(1), "Pick one"},
        {"a document's text area (a document has no ZTOOLTIP)", n->Peer(), ""},
    };
    for (const Case& k : cases) EXPECT_EQ(ui::qt_rest_pointer(*k.peer, ui::Point{3, 3}), k.shown) << k.what;
    // Without ZTOOLTIP the toolkit shows none there.
    const std::string_view tip[] = {"Q", "G", "C", "ZTOOLTIP"};
    MwKill(4, tip, 4);
    EXPECT_EQ(ui::qt_rest_pointer(*c->Peer(), ui::Point{3, 3}), "");
}

}  // namespace
}  // namespace zvk::mw

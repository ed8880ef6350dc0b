// The date and document gadgets on both back ends (the toolkit under the
// display-free platform, and the headless model): the date box's fields
// as the user types, steps and moves between them (carries into the
// month and year, SELECT for each value changed, the month field taking
// no typing and one step whatever the repeat count, the spin buttons),
// and the document as a desktop multi-line field (Enter, Tab with tab
// stops, the clipboard keys and undo, the scroll bars SCROLL asks for).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/gadgets/date_presentation.h"
#include "mwapi/gadgets/document_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

class MwDateDocument : public ::testing::TestWithParam<bool>, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend(GetParam());
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        StartModel();
        SetW({"Q", "POS"}, "30,40,PIXEL");
        SetW({"Q", "SIZE"}, "400,260,PIXEL");
    }
    void TearDown() override { Stop({etype::ZDATE, etype::DOCUMENT, etype::TEXT}); }
    bool Toolkit() const { return GetParam(); }
    static std::string Attr(const char* gadget, const char* attr) { return GetW({"Q", "G", gadget, attr}); }
    // The date box with its window active.
    MpZDate* MakeDate(const Sets& sets) {
        Make("D", "ZDATE", sets);
        SetW({"Q", "G", "D", "EVENT", "SELECT"}, "SEL");
        auto* d = dynamic_cast<MpZDate*>(GadgetPresentation(Gadget("D")));
        if (d) facade->set_active_window(WindowPresentation(Gadget("D").GetParentRef())->Hwnd());
        return d;
    }
    std::vector<std::string> Texts(MpZDate* d) {
        return {d->FieldPeer(0)->text(), d->FieldPeer(1)->text(), d->FieldPeer(2)->text()};
    }
    // A click into a field, as the window layer gives it.
    void Click(ui::Hwnd h) {
        facade->post_message(h, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::make_lparam(3, 3));
        facade->post_message(h, ui::WM_LBUTTONUP, 0, ui::make_lparam(3, 3));
    }
};

TEST_P(MwDateDocument, TheDateBoxShowsItsFieldsInTheFormatsOrder) {
    MpZDate* d = MakeDate({{{"POS"}, "20,30"}, {{"ZDATEFORMAT"}, "[D]-[O]-[A]"}, {{"VALUE"}, "31/01/1998"}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Texts(d), (std::vector<std::string>{"31", "Jan", "98"}));
    if (Toolkit()) EXPECT_EQ(State(d->FieldPeer(0)).class_name, "QLineEdit");
    // Day, month, year from left to right, the spin buttons after them.
    auto left = [&](ui::Hwnd h) { return facade->get_window_rect_in_parent(h).left; };
    EXPECT_LT(left(d->FieldPeer(0)->hwnd()), left(d->FieldPeer(1)->hwnd()));
    EXPECT_LT(left(d->FieldPeer(1)->hwnd()), left(d->FieldPeer(2)->hwnd()));
    EXPECT_LT(left(d->FieldPeer(2)->hwnd()), left(d->SpinWindow(true)));
    // Year first with full names; the fields not in the format hide.
    SetW({"Q", "G", "D", "ZMONTHS"}, "Jan.#Feb.#Mars#Avril#Mai#Juin#Juil.#Ao\xFBt#Sept.#Oct.#Nov.#D\xE9""c.");
    SetW({"Q", "G", "D", "ZDATEFORMAT"}, "[Y]-[M]-[]");
    EXPECT_EQ(Texts(d), (std::vector<std::string>{"31", "Jan.", "1998"}));
    EXPECT_LT(left(d->FieldPeer(2)->hwnd()), left(d->FieldPeer(1)->hwnd()));
    EXPECT_FALSE(facade->is_window_visible(d->FieldPeer(0)->hwnd()));
    // An empty position between two fields leaves both shown.
    SetW({"Q", "G", "D", "ZDATEFORMAT"}, "[D]-[]-[Y]");
    EXPECT_TRUE(facade->is_window_visible(d->FieldPeer(0)->hwnd()));
    EXPECT_FALSE(facade->is_window_visible(d->FieldPeer(1)->hwnd()));
    EXPECT_TRUE(facade->is_window_visible(d->FieldPeer(2)->hwnd()));
    EXPECT_LT(left(d->FieldPeer(0)->hwnd()), left(d->FieldPeer(2)->hwnd()));
    EXPECT_LT(left(d->FieldPeer(2)->hwnd()), left(d->SpinWindow(true)));
    // The box is never narrower than its fields.
    SetW({"Q", "G", "D", "SIZE"}, "1,1");
    EXPECT_GE(facade->get_window_rect(d->Hwnd()).width(), d->MinWidth());
}

TEST_P(MwDateDocument, StepsCarryIntoTheMonthAndYearAndFireSelect) {
    MpZDate* d = MakeDate({{{"POS"}, "20,30"}, {{"ZDATEFORMAT"}, "[D]-[O]-[Y]"}, {{"VALUE"}, "01/03/2000"}});
    ASSERT_NE(d, nullptr);
    Click(d->FieldPeer(0)->hwnd());
    Events();
    ASSERT_EQ(facade->get_focus(), d->FieldPeer(0)->hwnd());
    // Down from the 1st of March: the 29th of February, month and day.
    d->FieldPeer(0)->user_key(ui::VK_DOWN, false, false);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SEL", "SEL"}));
    EXPECT_EQ(Attr("D", "VALUE"), "29/02/2000");
    EXPECT_EQ(Texts(d), (std::vector<std::string>{"29", "Feb", "2000"}));
    EXPECT_EQ(Attr("D", "CHANGED"), "1");
    // Up from the 31st of December: year, month and day.
    SetW({"Q", "G", "D", "VALUE"}, "31/12/1999");
    d->FieldPeer(0)->user_key(ui::VK_UP, false, false);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SEL", "SEL", "SEL"}));
    EXPECT_EQ(Attr("D", "VALUE"), "01/01/2000");
    // Ctrl+Right goes to the month field, whose step ignores the count.
    d->FieldPeer(0)->user_key(ui::VK_RIGHT, true, false);
    Events();
    ASSERT_EQ(facade->get_focus(), d->FieldPeer(1)->hwnd());
    facade->post_message(d->FieldPeer(1)->hwnd(), ui::WM_KEYDOWN, ui::VK_UP, 5);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SEL"}));
    EXPECT_EQ(Attr("D", "VALUE"), "01/02/2000");
    // The spin buttons step the field that had the focus.
    Click(d->SpinWindow(false));
    EXPECT_EQ(Events(), (std::vector<std::string>{"SEL"}));
    EXPECT_EQ(Attr("D", "VALUE"), "01/01/2000");
    EXPECT_EQ(facade->get_focus(), d->FieldPeer(1)->hwnd());
    // Ctrl+Left wraps round from the first field to the last.
    d->FieldPeer(1)->user_key(ui::VK_LEFT, true, false);
    d->FieldPeer(0)->user_key(ui::VK_LEFT, true, false);
    Events();
    EXPECT_EQ(facade->get_focus(), d->FieldPeer(2)->hwnd());
    // Without CANCHANGE nothing steps and the spin buttons are greyed.
    SetW({"Q", "G", "D", "CANCHANGE"}, "0");
    d->FieldPeer(2)->user_key(ui::VK_UP, false, false);
    EXPECT_EQ(Events(), (std::vector<std::string>{}));
    EXPECT_EQ(Attr("D", "VALUE"), "01/01/2000");
    EXPECT_FALSE(facade->is_window_enabled(d->SpinWindow(true)));
}

TEST_P(MwDateDocument, ASpinButtonHeldDownRepeatsAndTheTipShowsOverEveryPart) {
    MpZDate* d = MakeDate({{{"POS"}, "20,30"}, {{"ZDATEFORMAT"}, "[D]-[O]-[Y]"}, {{"VALUE"}, "01/03/2000"},
                           {{"ZTOOLTIP"}, "The day it starts"}});
    ASSERT_NE(d, nullptr);
    Click(d->FieldPeer(0)->hwnd());
    Events();
    ASSERT_EQ(facade->get_focus(), d->FieldPeer(0)->hwnd());
    // Held down for a second (Events waits one): a step after 500 ms,
    // then one every 100 ms, each a SELECT.
    const ui::Hwnd up = d->SpinWindow(true);
    facade->post_message(up, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::make_lparam(3, 3));
    const std::size_t held = Events().size();
    EXPECT_GE(held, 3u);
    EXPECT_LE(held, 7u);
    EXPECT_EQ(d->FieldPeer(0)->text(), std::to_string(1 + held));
    // Let go over it: one more step for the click, then no more.
    facade->post_message(up, ui::WM_LBUTTONUP, 0, ui::make_lparam(3, 3));
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events().size(), 0u);
    std::string value = held + 2 < 10 ? "0" : "";
    value += std::to_string(held + 2);
    value += "/03/2000";
    EXPECT_EQ(Attr("D", "VALUE"), value);
    EXPECT_EQ(facade->get_focus(), d->FieldPeer(0)->hwnd());
    // Pushed and dragged off before the first delay: nothing steps.
    facade->post_message(up, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::make_lparam(3, 3));
    facade->post_message(up, ui::WM_MOUSEMOVE, ui::MK_LBUTTON, ui::make_lparam(300, 3));
    EXPECT_EQ(Events().size(), 0u);
    facade->post_message(up, ui::WM_LBUTTONUP, 0, ui::make_lparam(300, 3));
    EXPECT_EQ(Events().size(), 0u);
    // ZTOOLTIP shows over the fields and the arrows alike.
    MpWindow* window = WindowPresentation(Gadget("D").GetParentRef());
    ASSERT_TRUE(window && window->ExistingToolTips());
    ui::ToolTipPeer* tips = window->ExistingToolTips();
    for (const ui::Hwnd part : {d->FieldPeer(0)->hwnd(), d->FieldPeer(1)->hwnd(), d->FieldPeer(2)->hwnd(),
                                d->SpinWindow(true), d->SpinWindow(false)}) {
        if (Toolkit() && part == d->FieldPeer(0)->hwnd())
            EXPECT_EQ(ui::qt_rest_pointer(*d->FieldPeer(0), ui::Point{3, 3}), "The day it starts");
        tips->user_hover(part, ui::Point{2, 2});
        EXPECT_EQ(tips->shown_text(), "The day it starts") << part;
    }
    const std::string_view tip[] = {"Q", "G", "D", "ZTOOLTIP"};
    MwKill(4, tip, 4);
    tips->user_hover(d->SpinWindow(false), ui::Point{2, 2});
    EXPECT_EQ(tips->shown_text(), "");
}

// An arrow pressed while another gadget has the focus: the other's
// UNFOCUS and the box's FOCUS run first, then the press is replayed and
// steps the day field the box makes current.  The arrows are as wide as
// the desktop's scroll bars less 2, odd, at least 11.
TEST_P(MwDateDocument, AnArrowPressedWithoutTheFocusStepsAfterTheFocusCame) {
    EXPECT_EQ(MpGadget::SpinButtonWidth(16), 15);
    EXPECT_EQ(MpGadget::SpinButtonWidth(17), 15);
    EXPECT_EQ(MpGadget::SpinButtonWidth(10), 11);
    EXPECT_EQ(MpGadget::SpinButtonWidth(24), 23);
    if (!Toolkit()) {
        ui::ScreenInfo screen;
        screen.scroll_bar_width = 24;
        headless->set_screen_info(screen);
    }
    Make("T", "TEXT", {{{"POS"}, "20,120"}, {{"EVENT", "UNFOCUS"}, "UNF"}});
    MpZDate* d = MakeDate({{{"POS"}, "20,30"}, {{"ZDATEFORMAT"}, "[D]-[O]-[Y]"}, {{"VALUE"}, "01/03/2000"}});
    ASSERT_NE(d, nullptr);
    SetW({"Q", "G", "D", "EVENT", "FOCUS"}, "FOC");
    const int width = MpGadget::SpinButtonWidth(facade->backend().screen_info().scroll_bar_width);
    if (!Toolkit()) EXPECT_EQ(width, 23);
    EXPECT_EQ(facade->get_window_rect(d->SpinWindow(true)).width(), width);
    EXPECT_EQ(facade->get_window_rect(d->SpinWindow(false)).width(), width);
    Click(GadgetPresentation(Gadget("T"))->GetWnd());
    Events();
    ASSERT_EQ(facade->get_focus(), GadgetPresentation(Gadget("T"))->GetWnd());
    Click(d->SpinWindow(true));
    EXPECT_EQ(Events(), (std::vector<std::string>{"UNF", "FOC", "SEL"}));
    EXPECT_EQ(Attr("D", "VALUE"), "02/03/2000");
    EXPECT_EQ(facade->get_focus(), d->FieldPeer(0)->hwnd());
}

// Tab, Enter and Esc in a field do what they do in any field: Tab moves
// the focus on, Enter presses the default button and Esc the cancel
// button; the keys reach the field from the keyboard and, sent to the
// box, through it.
TEST_P(MwDateDocument, TabEnterAndEscInAFieldMoveTheFocusOrPressTheWindowsButtons) {
    MpZDate* d = MakeDate({{{"POS"}, "20,30"}, {{"ZDATEFORMAT"}, "[D]-[O]-[Y]"}, {{"VALUE"}, "01/03/2000"}});
    ASSERT_NE(d, nullptr);
    Make("T", "TEXT", {{{"POS"}, "20,120"}, {{"EVENT", "FOCUS"}, "T-FOC"}});
    Make("OK", "BUTTON", {{{"POS"}, "20,160"}, {{"TITLE"}, "OK"}, {{"EVENT", "SELECT"}, "OK"}});
    Make("NO", "BUTTON", {{{"POS"}, "120,160"}, {{"TITLE"}, "Cancel"}, {{"EVENT", "SELECT"}, "CANCEL"}});
    SetW({"Q", "G", "D", "NEXTG"}, "T");
    SetW({"Q", "DEFBUTTON"}, "OK");
    SetW({"Q", "ZCANCELBUTTON"}, "NO");
    const struct {
        std::uint32_t vk;
        bool to_box;
        std::vector<std::string> events;
    } cases[] = {
        {ui::VK_ESCAPE, false, {"CANCEL"}},
        {ui::VK_RETURN, false, {"OK"}},
        {ui::VK_TAB, false, {"T-FOC"}},
        {ui::VK_ESCAPE, true, {"CANCEL"}},
        {ui::VK_TAB, true, {"T-FOC"}},
    };
    for (const auto& c : cases) {
        // The up arrow clicked: the day field has the focus.
        Click(d->SpinWindow(true));
        Events();
        ASSERT_EQ(facade->get_focus(), d->FieldPeer(0)->hwnd()) << c.vk;
        if (c.to_box) facade->post_message(d->Hwnd(), ui::WM_KEYDOWN, c.vk, 1);
        else d->FieldPeer(0)->user_key(c.vk, false, false);
        EXPECT_EQ(Events(), c.events) << c.vk << (c.to_box ? " sent to the box" : "");
        if (c.vk == ui::VK_TAB) EXPECT_EQ(facade->get_focus(), GadgetPresentation(Gadget("T"))->GetWnd());
    }
}

TEST_P(MwDateDocument, TypedDigitsCountAsTheFieldIsLeft) {
    MpZDate* d = MakeDate({{{"POS"}, "20,30"}, {{"ZDATEFORMAT"}, "[D]-[O]-[A]"}, {{"VALUE"}, "01/02/1999"}});
    ASSERT_NE(d, nullptr);
    Click(d->FieldPeer(0)->hwnd());
    Events();
    ui::EditPeer& day = *d->FieldPeer(0);
    // Letters are not typed; the day is held to the month as it is left.
    day.user_key('A', true, false);
    day.user_type("x30");
    Events();
    EXPECT_EQ(day.text(), "30");
    EXPECT_EQ(Attr("D", "VALUE"), "01/02/1999");
    day.user_key(ui::VK_RIGHT, true, false);
    Events();
    EXPECT_EQ(day.text(), "28");
    EXPECT_EQ(Attr("D", "VALUE"), "28/02/1999");
    EXPECT_EQ(Attr("D", "CHANGED"), "1");
    // The month's name takes no typing.
    d->FieldPeer(1)->user_type("7");
    Events();
    EXPECT_EQ(d->FieldPeer(1)->text(), "Feb");
    // A two-digit year keeps the stored year's century.
    d->FieldPeer(1)->user_key(ui::VK_RIGHT, true, false);
    Events();
    ui::EditPeer& year = *d->FieldPeer(2);
    ASSERT_EQ(facade->get_focus(), year.hwnd());
    year.user_key('A', true, false);
    year.user_type("5");
    year.user_key(ui::VK_RIGHT, true, false);
    Events();
    EXPECT_EQ(Attr("D", "VALUE"), "28/02/1905");
    EXPECT_EQ(year.text(), "05");
}

// A field the keyboard moves into with Ctrl and an arrow comes selected:
// digits typed there replace its value, as in the toolkit's own date
// field.
TEST_P(MwDateDocument, DigitsTypedAfterCtrlAndAnArrowReplaceTheField) {
    MpZDate* d = MakeDate({{{"POS"}, "20,30"}, {{"ZDATEFORMAT"}, "[D]-[O]-[A]"}, {{"VALUE"}, "18/01/1999"}});
    ASSERT_NE(d, nullptr);
    Click(d->FieldPeer(2)->hwnd());
    Events();
    // From the year Ctrl+Right wraps round to the day.
    d->FieldPeer(2)->user_key(ui::VK_RIGHT, true, false);
    Events();
    ui::EditPeer& day = *d->FieldPeer(0);
    ASSERT_EQ(facade->get_focus(), day.hwnd());
    day.user_type("27");
    Events();
    EXPECT_EQ(day.text(), "27");
    day.user_key(ui::VK_LEFT, true, false);
    Events();
    EXPECT_EQ(Attr("D", "VALUE"), "27/01/1999");
    // Back from the year with Ctrl+Left: the year is replaced too.
    ui::EditPeer& year = *d->FieldPeer(2);
    ASSERT_EQ(facade->get_focus(), year.hwnd());
    year.user_type("5");
    year.user_key(ui::VK_LEFT, true, false);
    Events();
    EXPECT_EQ(Attr("D", "VALUE"), "27/01/1905");
}

// What the day and year fields take from the keyboard: two digits for
// the day (a third typed into a full field is refused), four for the
// year in both looks; a three- or four-digit year typed into the
// two-digit look is that year, a shorter one falls in the stored
// century; a day the month lacks is held to its last day.  Each case
// types into a field (over its selection, or after its text) and leaves
// the gadget with Tab, or steps it with Up first.
TEST_P(MwDateDocument, TypedDigitsAreHeldToTheFieldAndAWholeYearIsTaken) {
    enum Entry { kReplace, kAppend };
    const struct {
        const char* format;
        const char* value;
        int field;
        Entry entry;
        const char* typed;
        const char* field_holds;  // what the field shows as typed
        bool step_up;
        std::vector<std::string> shown;
        const char* stored;
        std::vector<std::string> events;
    } cases[] = {
        {"[O]-[D]-[A]", "18/12/2026", 2, kReplace, "2031", "2031", false, {"18", "Dec", "31"}, "18/12/2031", {"CHG"}},
        {"[O]-[D]-[A]", "18/12/2026", 2, kReplace, "31", "31", false, {"18", "Dec", "31"}, "18/12/2031", {"CHG"}},
        {"[D]-[O]-[A]", "18/12/1998", 2, kReplace, "5", "5", false, {"18", "Dec", "05"}, "18/12/1905", {"CHG"}},
        {"[D]-[O]-[A]", "18/12/1998", 2, kReplace, "150", "150", false, {"18", "Dec", "00"}, "18/12/1000", {"CHG"}},
        {"[D]-[O]-[A]", "18/12/2026", 2, kReplace, "20315", "2031", false, {"18", "Dec", "31"}, "18/12/2031", {"CHG"}},
        {"[D]-[O]-[Y]", "18/12/2026", 2, kReplace, "2031", "2031", false, {"18", "Dec", "2031"}, "18/12/2031", {"CHG"}},
        {"[O]-[D]-[A]", "18/12/2026", 2, kReplace, "2031", "2031", true, {"18", "Dec", "32"}, "18/12/2032", {"SEL", "CHG"}},
        {"[O]-[D]-[A]", "18/12/2026", 0, kReplace, "0512", "05", false, {"5", "Dec", "26"}, "05/12/2026", {"CHG"}},
        {"[O]-[D]-[A]", "18/12/2026", 0, kAppend, "25", "18", false, {"18", "Dec", "26"}, "18/12/2026", {}},
        {"[D]-[O]-[A]", "01/02/1999", 0, kReplace, "30", "30", false, {"28", "Feb", "99"}, "28/02/1999", {"CHG"}},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.format) + " " + c.value + " field " + std::to_string(c.field) +
                                 (c.entry == kReplace ? " replaced by " : " after its text ") + c.typed +
                                 (c.step_up ? " then Up" : "");
        MpZDate* d = MakeDate({{{"POS"}, "20,30"}, {{"ZDATEFORMAT"}, c.format}, {{"VALUE"}, c.value}});
        ASSERT_NE(d, nullptr) << what;
        Make("T", "TEXT", {{{"POS"}, "20,120"}});
        SetW({"Q", "G", "D", "NEXTG"}, "T");
        SetW({"Q", "G", "D", "EVENT", "CHANGE"}, "CHG");
        ui::EditPeer& field = *d->FieldPeer(c.field);
        Click(field.hwnd());
        Pump();
        ASSERT_EQ(facade->get_focus(), field.hwnd()) << what;
        if (c.entry == kReplace) field.user_key('A', true, false);
        else field.user_key(ui::VK_END, false, false);
        field.user_type(c.typed);
        EXPECT_EQ(Events(), std::vector<std::string>{}) << what;
        EXPECT_EQ(field.text(), c.field_holds) << what;
        if (c.step_up) field.user_key(ui::VK_UP, false, false);
        field.user_key(ui::VK_TAB, false, false);
        EXPECT_EQ(Events(), c.events) << what;
        EXPECT_EQ(facade->get_focus(), GadgetPresentation(Gadget("T"))->GetWnd()) << what;
        EXPECT_EQ(Texts(d), c.shown) << what;
        EXPECT_EQ(Attr("D", "VALUE"), c.stored) << what;
        for (const char* gadget : {"D", "T"}) {
            const std::string_view subs[] = {"Q", "G", gadget};
            MwKill(4, subs, 3);
        }
    }
}

// A whole year typed into the two-digit look shows whole as it is typed:
// its field widens, digit by digit, to the room a four-digit look gives
// its year (the toolkit's field scrolled, showing "970" of "1970"), and
// narrows to its two digits again once the year is taken.  The spare
// room of a wider box takes the growth, so its spin buttons stay where
// they were.
TEST_P(MwDateDocument, AWholeYearTypedIntoTheTwoDigitLookShowsWhole) {
    Make("W", "ZDATE", {{{"POS"}, "20,90"}, {{"ZDATEFORMAT"}, "[D]-[O]-[Y]"}, {{"VALUE"}, "18/12/2026"}});
    auto* four = dynamic_cast<MpZDate*>(GadgetPresentation(Gadget("W")));
    ASSERT_NE(four, nullptr);
    const int whole = facade->get_window_rect(four->FieldPeer(2)->hwnd()).width();
    for (const bool roomy : {false, true}) {
        SCOPED_TRACE(roomy ? "a wide box" : "the box at its natural size");
        Sets sets{{{"POS"}, "20,30"}, {{"ZDATEFORMAT"}, "[D]-[O]-[A]"}, {{"VALUE"}, "18/12/2026"}};
        if (roomy) sets.push_back({{"SIZE"}, "300,24,PIXEL"});
        MpZDate* d = MakeDate(sets);
        ASSERT_NE(d, nullptr);
        ui::EditPeer& year = *d->FieldPeer(2);
        const auto width = [&] { return facade->get_window_rect(year.hwnd()).width(); };
        const auto spin = [&] { return facade->get_window_rect_in_parent(d->SpinWindow(true)).left; };
        const int two = width(), spin_at = spin();
        if (!roomy) EXPECT_LT(two, whole);
        Click(year.hwnd());
        Events();
        ASSERT_EQ(facade->get_focus(), year.hwnd());
        year.user_key('A', true, false);
        int before = two;
        for (const char* digit : {"1", "9", "7", "0"}) {
            SCOPED_TRACE(digit);
            year.user_type(digit);
            EXPECT_EQ(Events(), std::vector<std::string>{});
            const int now = width();
            EXPECT_GE(now, before);
            before = now;
            if (roomy) EXPECT_EQ(spin(), spin_at);
        }
        EXPECT_EQ(year.text(), "1970");
        EXPECT_GE(width(), whole);
        year.user_key(ui::VK_TAB, false, false);
        Events();
        EXPECT_EQ(Attr("D", "VALUE"), "18/12/1970");
        EXPECT_EQ(year.text(), "70");
        EXPECT_EQ(width(), two);
        EXPECT_EQ(spin(), spin_at);
        const std::string_view subs[] = {"Q", "G", "D"};
        MwKill(4, subs, 3);
    }
}

// Tab or the title's mnemonic brings the focus back to the field that
// had it last, selected: digits typed replace its value (a full day field
// would refuse them after its text).
TEST_P(MwDateDocument, TheKeyboardBringsTheFocusToASelectedField) {
    MpZDate* d = MakeDate({{{"POS"}, "80,30"}, {{"TITLE"}, "&Joined"}, {{"ZDATEFORMAT"}, "[O]-[D]-[A]"},
                           {{"VALUE"}, "18/12/2026"}});
    ASSERT_NE(d, nullptr);
    Make("T", "TEXT", {{{"POS"}, "20,120"}});
    SetW({"Q", "G", "D", "NEXTG"}, "T");
    SetW({"Q", "G", "T", "NEXTG"}, "D");
    const ui::Hwnd text = GadgetPresentation(Gadget("T"))->GetWnd();
    ui::EditPeer& day = *d->FieldPeer(0);
    Click(day.hwnd());
    Events();
    ASSERT_EQ(facade->get_focus(), day.hwnd());
    const struct {
        std::uint32_t message, key;
        const char* typed;
        const char* stored;
    } cases[] = {
        {ui::WM_KEYDOWN, ui::VK_TAB, "25", "25/12/2026"},
        {ui::WM_SYSCHAR, 'j', "7", "07/12/2026"},
    };
    for (const auto& c : cases) {
        day.user_key(ui::VK_TAB, false, false);
        Events();
        ASSERT_EQ(facade->get_focus(), text) << c.typed;
        facade->post_message(text, c.message, c.key, 1);
        Events();
        ASSERT_EQ(facade->get_focus(), day.hwnd()) << c.typed;
        day.user_type(c.typed);
        Events();
        EXPECT_EQ(day.text(), c.typed);
        day.user_key(ui::VK_TAB, false, false);
        Events();
        EXPECT_EQ(Attr("D", "VALUE"), c.stored);
        // Back into the box for the next case.
        facade->post_message(text, ui::WM_KEYDOWN, ui::VK_TAB, 1);
        Events();
    }
}

TEST_P(MwDateDocument, TheDocumentIsADesktopMultiLineField) {
    Make("D", "DOCUMENT", {{{"POS"}, "20,30"}, {{"SIZE"}, "200,80"}, {{"VALUE"}, "abc"}, {{"SCROLL"}, ",0"}});
    auto* doc = dynamic_cast<MpDocument*>(GadgetPresentation(Gadget("D")));
    ASSERT_NE(doc, nullptr);
    ui::EditPeer& field = *doc->Peer();
    if (Toolkit()) {
        EXPECT_EQ(State(&field).class_name, "QPlainTextEdit");
        EXPECT_TRUE(State(&field).scroll_bar);
    }
    EXPECT_TRUE(field.style() & ui::WS_VSCROLL);
    EXPECT_FALSE(field.style() & ui::WS_HSCROLL);
    facade->set_active_window(WindowPresentation(Gadget("D").GetParentRef())->Hwnd());
    Click(doc->Hwnd());
    Events();
    ASSERT_EQ(facade->get_focus(), doc->Hwnd());
    // Enter starts a line.
    field.user_key(ui::VK_END, false, false);
    field.user_key(ui::VK_RETURN, false, false);
    field.user_type("de");
    Events();
    EXPECT_EQ(Attr("D", "VALUE"), "abc\nde");
    EXPECT_EQ(Attr("D", "CHANGED"), "1");
    // Select all, cut, paste twice; undo takes the last paste back.
    facade->backend().set_clipboard_text("");
    field.user_key('A', true, false);
    field.user_key('X', true, false);
    Events();
    EXPECT_EQ(Attr("D", "VALUE"), "");
    EXPECT_EQ(facade->backend().clipboard_text(), "abc\nde");
    field.user_key('V', true, false);
    field.user_key('V', true, false);
    Events();
    EXPECT_EQ(Attr("D", "VALUE"), "abc\ndeabc\nde");
    field.user_key('Z', true, false);
    Events();
    EXPECT_EQ(Attr("D", "VALUE"), "abc\nde");
    // With tab stops, Tab types a tab; the stops are the field's, in
    // eighths of the average character width.
    SetW({"Q", "G", "D", "ZTABSTOPS"}, "16,40");
    const int cw = doc->FontMetrics().char_width;
    EXPECT_EQ(field.tab_stops(), (std::vector<int>{2 * cw, 5 * cw}));
    field.user_key(ui::VK_TAB, false, false);
    Events();
    EXPECT_EQ(Attr("D", "VALUE"), "abc\nde\t");
    EXPECT_EQ(facade->get_focus(), doc->Hwnd());
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MwDateDocument, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Toolkit") : std::string("Headless");
                         });

}  // namespace
}  // namespace zvk::mw

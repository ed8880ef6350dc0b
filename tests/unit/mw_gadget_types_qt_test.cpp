// The gadget types on the toolkit back end, under the display-free
// platform: a push button, a label, a frame and a symbol made from M are
// each the toolkit's own widget, showing their text, enabled state and
// place as the attributes give them; a click on the toolkit's button
// fires SELECT, and the default button shows as the toolkit's default.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/gadgets/date_presentation.h"
#include "mwapi/gadgets/frame_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/label_presentation.h"
#include "mwapi/gadgets/push_button_presentation.h"
#include "mwapi/gadgets/symbol_presentation.h"
#include "mwapi/gadgets/text_presentation.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

class MwGadgetTypesQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        StartModel();
    }
    void TearDown() override {
        Stop({etype::BUTTON, etype::LABEL, etype::FRAME, etype::SYMBOL, etype::TEXT, etype::ZDATE});
    }
    ui::Rect Place(ui::ControlPeer* peer) {
        void* holder = nullptr;
        ui::Rect r;
        EXPECT_TRUE(peer && ui::qt_peer_place(*peer, &holder, &r));
        return r;
    }
};

TEST_F(MwGadgetTypesQt, EachGadgetIsTheToolkitsOwnWidget) {
    SetW({"Q", "POS"}, "30,40,PIXEL");
    SetW({"Q", "SIZE"}, "400,260,PIXEL");
    SetW({"Q", "TITLE"}, "Gadgets");
    Make("OK", "BUTTON", {{{"POS"}, "20,30"}, {{"SIZE"}, "90,28"}, {{"TITLE"}, "&Apply"}});
    Make("L", "LABEL", {{{"POS"}, "20,80"}, {{"TITLE"}, "&Name:"}});
    Make("F", "FRAME", {{{"POS"}, "10,120"}, {{"SIZE"}, "200,100"}, {{"TITLE"}, "Group"}});
    Make("S", "SYMBOL", {{{"POS"}, "300,30"}, {{"RESOURCE"}, "M,WARN"}});
    SetW({"Q", "DEFBUTTON"}, "OK");
    qt->wait(0);

    auto* ok = dynamic_cast<MpPushButton*>(GadgetPresentation(Gadget("OK")));
    auto* label = dynamic_cast<MpLabel*>(GadgetPresentation(Gadget("L")));
    auto* frame = dynamic_cast<MpGroupFrame*>(GadgetPresentation(Gadget("F")));
    auto* symbol = dynamic_cast<MpSymbol*>(GadgetPresentation(Gadget("S")));
    ASSERT_TRUE(ok && label && frame && symbol);

    ui::QtWidgetState b = State(ok->Peer());
    EXPECT_EQ(b.class_name, "QPushButton");
    EXPECT_EQ(b.text, "&Apply");
    EXPECT_TRUE(b.enabled);
    EXPECT_TRUE(b.visible);
    EXPECT_TRUE(b.is_default);
    EXPECT_EQ(Place(ok->Peer()).width(), 90);
    EXPECT_EQ(Place(ok->Peer()).height(), 28);
    EXPECT_EQ(facade->get_window_rect_in_parent(ok->Hwnd()), (ui::Rect{20, 30, 110, 58}));

    ui::QtWidgetState l = State(label->Peer());
    EXPECT_EQ(l.class_name, "QLabel");
    EXPECT_EQ(l.text, "Name:");
    // The mnemonic's letter is underlined, as a button's is; a label one
    // line high (this one fitted to its text) keeps its line unbroken, one
    // two lines high or more wraps its text at word breaks.
    EXPECT_NE(l.markup.find("<u>N</u>"), std::string::npos) << l.markup;
    EXPECT_FALSE(l.word_wrap);
    SetW({"Q", "G", "L", "SIZE"}, "40,60");
    qt->wait(0);
    EXPECT_TRUE(State(label->Peer()).word_wrap);
    SetW({"Q", "G", "L", "SIZE"}, "40,16");
    qt->wait(0);
    EXPECT_FALSE(State(label->Peer()).word_wrap);
    EXPECT_EQ(facade->get_window_rect_in_parent(label->Hwnd()).left, 20);
    EXPECT_EQ(facade->get_window_rect_in_parent(label->Hwnd()).top, 80);

    ui::QtWidgetState f = State(frame->Peer());
    EXPECT_EQ(f.class_name, "QGroupBox");
    EXPECT_EQ(f.text, "Group");
    EXPECT_EQ(facade->get_window_rect_in_parent(frame->Hwnd()), (ui::Rect{10, 120, 210, 220}));

    ui::QtWidgetState s = State(symbol->Peer());
    EXPECT_EQ(s.class_name, "QLabel");
    EXPECT_TRUE(s.picture);
    EXPECT_EQ(facade->get_window_rect_in_parent(symbol->Hwnd()), (ui::Rect{300, 30, 332, 62}));

    // M's changes reach the widgets: an inactive button is disabled, a new
    // caption shows, the default goes.
    SetW({"Q", "G", "OK", "ACTIVE"}, "0");
    SetW({"Q", "G", "OK", "TITLE"}, "Later");
    const std::string_view def[] = {"Q", "DEFBUTTON"};
    MwKill(4, def, 2);
    b = State(ok->Peer());
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.text, "Later");
    EXPECT_FALSE(b.is_default);
    // A CHECK button shows its check as the toolkit's held-down button.
    SetW({"Q", "G", "OK", "ACTIVE"}, "1");
    SetW({"Q", "G", "OK", "ZSTYLE"}, "CHECK");
    SetW({"Q", "G", "OK", "ZVALUE"}, "1");
    EXPECT_TRUE(State(ok->Peer()).checked);
}

TEST_F(MwGadgetTypesQt, TitlesStandOnTheWindowsFaceAndSpinArrowsAreTheToolkits) {
    SetW({"Q", "POS"}, "30,40,PIXEL");
    SetW({"Q", "SIZE"}, "400,200,PIXEL");
    Make("T", "TEXT", {{{"POS"}, "120,20"}, {{"SIZE"}, "120,24"}, {{"TITLE"}, "&Name:"}, {{"TPOS"}, "LEFT"}});
    Make("D", "ZDATE", {{{"POS"}, "120,80"}});
    // The windows of ours paint as the pump dispatches their WM_PAINT.
    for (int i = 0; i < 5; ++i) {
        Pump();
        qt->wait(0);
    }
    // A window's pixels as its top-level window shows them.
    auto shown_at = [&](ui::Hwnd hwnd, ui::Point p, ui::Colour& c) {
        const ui::Hwnd top = facade->get_top_level(hwnd);
        return qt->colour_shown_at(top, facade->screen_to_client(top, facade->client_to_screen(hwnd, p)), c);
    };
    auto pixels = [&](ui::Hwnd hwnd) {
        std::vector<ui::Colour> out;
        const ui::Rect r = facade->get_client_rect(hwnd);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                ui::Colour c;
                if (shown_at(hwnd, ui::Point{x, y}, c)) out.push_back(c);
            }
        return out;
    };
    // The title shows the window's own face (a plain window's colour)
    // around its text: no patch of the button face behind it.
    const ui::Hwnd title = GadgetPresentation(Gadget("T"))->GetTitleWnd();
    ASSERT_NE(title, ui::kNoWindow);
    const std::vector<ui::Colour> shown = pixels(title);
    const ui::Rect room = facade->get_client_rect(title);
    ASSERT_EQ(shown.size(), std::size_t(room.width() * room.height()));
    const ui::Colour white{255, 255, 255};
    // The row above the letters is all the window's colour.
    EXPECT_EQ(std::count(shown.begin(), shown.begin() + room.width(), white), room.width());
    // A framed label fitted to its text shows its box and, inside it, the
    // letters one pixel in from where an unframed label shows them: the
    // whole line, descenders too, inside the box.
    Make("F", "LABEL", {{{"POS"}, "10,140"}, {{"FRAMED"}, "1"}, {{"TITLE"}, "gjpqy"}});
    Make("U", "LABEL", {{{"POS"}, "200,140"}, {{"TITLE"}, "gjpqy"}});
    for (int i = 0; i < 3; ++i) {
        Pump();
        qt->wait(0);
    }
    auto dark = [](const ui::Colour& c) { return c.r < 128 && c.g < 128 && c.b < 128; };
    // The rows of ink between a label's sides (first and last; -1 none).
    auto ink_rows = [&](const std::string& name, int edge) {
        const ui::Hwnd h = GadgetPresentation(Gadget(name))->Hwnd();
        const ui::Rect r = facade->get_client_rect(h);
        std::pair<int, int> rows{-1, -1};
        for (int y = edge; y + edge < r.height(); ++y)
            for (int x = edge; x + edge < r.width(); ++x) {
                ui::Colour c;
                if (!shown_at(h, ui::Point{x, y}, c) || !dark(c)) continue;
                if (rows.first < 0) rows.first = y;
                rows.second = y;
            }
        return rows;
    };
    const ui::Hwnd framed = GadgetPresentation(Gadget("F"))->Hwnd();
    const ui::Rect box = facade->get_client_rect(framed);
    ui::Colour edge;
    ASSERT_TRUE(shown_at(framed, ui::Point{0, box.height() / 2}, edge));
    EXPECT_TRUE(dark(edge)) << "the box's left side";
    const auto plain = ink_rows("U", 0), boxed = ink_rows("F", 1);
    ASSERT_GE(plain.first, 0);
    EXPECT_EQ(boxed.first, plain.first + 1);
    EXPECT_EQ(boxed.second, plain.second + 1);
    EXPECT_LT(boxed.second, box.height() - 1);
    // The date's spin buttons are the toolkit's button face and spin
    // arrows, as the style draws them, not a picture of our own.
    auto* date = dynamic_cast<MpZDate*>(GadgetPresentation(Gadget("D")));
    ASSERT_NE(date, nullptr);
    for (const bool up : {true, false}) {
        const ui::Hwnd spin = date->SpinWindow(up);
        const ui::Rect r = facade->get_client_rect(spin);
        ASSERT_GT(r.width(), 2);
        using Part = ui::Canvas::Part;
        const ui::Image drawn = qt->render(ui::Size{r.width(), r.height()}, [&](ui::Canvas& c) {
            const ui::Rect all{0, 0, r.width(), r.height()};
            EXPECT_TRUE(c.standard_part(all, Part::button_face, true, false));
            EXPECT_TRUE(c.standard_part(all, up ? Part::spin_up : Part::spin_down, true, false));
        });
        ASSERT_FALSE(drawn.empty());
        // Inside the face's rounded corners, which show what is behind.
        int differ = 0;
        for (int y = 1; y + 1 < r.height(); ++y)
            for (int x = 1; x + 1 < r.width(); ++x) {
                ui::Colour c;
                ASSERT_TRUE(shown_at(spin, ui::Point{x, y}, c));
                const std::uint32_t want = drawn.at(x, y);
                if (c != ui::Colour{std::uint8_t(want >> 16), std::uint8_t(want >> 8), std::uint8_t(want)})
                    ++differ;
            }
        EXPECT_EQ(differ, 0) << (up ? "up" : "down");
    }
}

TEST_F(MwGadgetTypesQt, AClickOnTheToolkitsButtonFiresSelect) {
    SetW({"Q", "POS"}, "30,40,PIXEL");
    SetW({"Q", "SIZE"}, "300,160,PIXEL");
    Make("OK", "BUTTON", {{{"POS"}, "20,30"}, {{"TITLE"}, "OK"}});
    SetW({"Q", "G", "OK", "EVENT", "SELECT"}, "SEL");
    auto* ok = dynamic_cast<MpPushButton*>(GadgetPresentation(Gadget("OK")));
    ASSERT_NE(ok, nullptr);
    facade->set_active_window(WindowPresentation(Gadget("OK").GetParentRef())->Hwnd());
    // The toolkit's click gives the button the focus and posts its
    // notification, which the next ESTART takes.
    ASSERT_TRUE(ok->Peer()->user_click());
    const int seconds = 1;
    MwEstart(&seconds, "");
    EXPECT_EQ(log, (std::vector<std::string>{"SEL"}));
    EXPECT_EQ(facade->get_focus(), ok->Hwnd());
}

// A text gadget is the toolkit's edit field, and what a desktop field
// does reaches M: typing, select-all, cut and paste through the toolkit's
// clipboard and its undo each set VALUE and CHANGED, and leaving the field
// fires CHANGE.  A masked field gives nothing to the clipboard.
TEST_F(MwGadgetTypesQt, TheToolkitsEditFieldEditsVALUE) {
    SetW({"Q", "POS"}, "30,40,PIXEL");
    SetW({"Q", "SIZE"}, "300,160,PIXEL");
    Make("T", "TEXT", {{{"POS"}, "20,30"}, {{"SIZE"}, "120,16"}, {{"TITLE"}, "&Name"}, {{"VALUE"}, "abc"}});
    Make("U", "TEXT", {{{"POS"}, "20,90"}});
    SetW({"Q", "G", "T", "EVENT", "CHANGE"}, "CHG");
    SetW({"Q", "G", "T", "EVENT", "UNFOCUS"}, "UNF");
    auto* t = dynamic_cast<MpText*>(GadgetPresentation(Gadget("T")));
    auto* u = dynamic_cast<MpText*>(GadgetPresentation(Gadget("U")));
    ASSERT_TRUE(t && u);
    ui::EditPeer& field = *t->Peer();
    EXPECT_EQ(State(&field).class_name, "QLineEdit");
    EXPECT_EQ(field.text(), "abc");
    // The text area is 120 by 16; the field's frame is around it.
    EXPECT_EQ(facade->get_window_rect_in_parent(t->Hwnd()), (ui::Rect{20, 30, 148, 52}));
    auto value = [](const char* attr) {
        std::string out;
        const std::string_view subs[] = {"Q", "G", "T", attr};
        MwGet(4, subs, 4, &out);
        return out;
    };
    const int seconds = 1;
    auto run = [&] { MwEstart(&seconds, ""); };
    facade->set_active_window(WindowPresentation(Gadget("T").GetParentRef())->Hwnd());
    // A click into a field, as the window layer gives it.
    auto click = [&](MpText* g) {
        facade->post_message(g->Hwnd(), ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::make_lparam(5, 5));
        facade->post_message(g->Hwnd(), ui::WM_LBUTTONUP, 0, ui::make_lparam(5, 5));
    };
    click(t);
    run();
    ASSERT_EQ(facade->get_focus(), t->Hwnd());

    field.user_key(ui::VK_END, false, false);
    field.user_type("de");
    run();
    EXPECT_EQ(value("VALUE"), "abcde");
    EXPECT_EQ(value("CHANGED"), "1");
    qt->set_clipboard_text("");
    field.user_key('A', true, false);
    field.user_key('X', true, false);
    run();
    EXPECT_EQ(value("VALUE"), "");
    EXPECT_EQ(qt->clipboard_text(), "abcde");
    field.user_key('V', true, false);
    field.user_key('V', true, false);
    run();
    EXPECT_EQ(value("VALUE"), "abcdeabcde");
    // A copy of everything, then undo takes the last paste back.
    field.user_key('A', true, false);
    field.user_key('C', true, false);
    run();
    EXPECT_EQ(qt->clipboard_text(), "abcdeabcde");
    EXPECT_EQ(value("SELECTVAL"), "abcdeabcde");
    field.user_key('Z', true, false);
    run();
    EXPECT_EQ(value("VALUE"), "abcde");
    EXPECT_EQ(field.text(), "abcde");
    // Leaving the changed field fires CHANGE rather than UNFOCUS.
    click(u);
    run();
    EXPECT_EQ(log, (std::vector<std::string>{"CHG"}));
    EXPECT_EQ(facade->get_focus(), u->Hwnd());

    // Masked: the field shows the mask, copy and cut give the clipboard
    // nothing, and only VALUE reads the text.
    SetW({"Q", "G", "T", "ZPASSWORDCHAR"}, "*");
    EXPECT_EQ(field.display_text(), "*****");
    click(t);
    run();
    qt->set_clipboard_text("kept");
    field.user_key('A', true, false);
    run();
    EXPECT_EQ(value("INSELECT"), "0,5");
    field.user_key('C', true, false);
    run();
    EXPECT_EQ(qt->clipboard_text(), "kept");
    EXPECT_EQ(value("VALUE"), "abcde");
    EXPECT_EQ(value("SELECTVAL"), "");
    // The toolkit's cut of a masked selection deletes it without copying.
    field.user_key('X', true, false);
    run();
    EXPECT_EQ(qt->clipboard_text(), "kept");
    EXPECT_EQ(value("VALUE"), "");
    const std::string_view mask[] = {"Q", "G", "T", "ZPASSWORDCHAR"};
    MwKill(4, mask, 4);
    SetW({"Q", "G", "T", "VALUE"}, "shown");
    EXPECT_EQ(field.display_text(), "shown");
}

// CHARMAX holds what the user types into the toolkit's field, not M's
// VALUE; CANCHANGE 0 makes it read-only.
TEST_F(MwGadgetTypesQt, TheToolkitsEditFieldKeepsItsLimitAndReadOnly) {
    SetW({"Q", "POS"}, "30,40,PIXEL");
    SetW({"Q", "SIZE"}, "300,160,PIXEL");
    Make("T", "TEXT", {{{"POS"}, "20,30"}, {{"CHARMAX"}, "3"}, {{"VALUE"}, "abcdef"}});
    auto* t = dynamic_cast<MpText*>(GadgetPresentation(Gadget("T")));
    ASSERT_NE(t, nullptr);
    ui::EditPeer& field = *t->Peer();
    EXPECT_EQ(field.text(), "abcdef");
    const int seconds = 1;
    facade->set_active_window(WindowPresentation(Gadget("T").GetParentRef())->Hwnd());
    ASSERT_TRUE(field.take_focus());
    field.user_key(ui::VK_END, false, false);
    field.user_type("g");
    MwEstart(&seconds, "");
    EXPECT_EQ(field.text(), "abcdef");
    field.user_type("\b\b\b\bxyz");
    MwEstart(&seconds, "");
    EXPECT_EQ(field.text(), "abx");
    SetW({"Q", "G", "T", "CANCHANGE"}, "0");
    field.user_type("q");
    MwEstart(&seconds, "");
    EXPECT_EQ(field.text(), "abx");
    EXPECT_TRUE(field.read_only());
}

}  // namespace
}  // namespace zvk::mw

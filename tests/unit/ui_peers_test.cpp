// The control peers' conformance: the same operations and the same
// expected notifications, run against the headless state models and
// against the toolkit's widgets (under the display-free platform).  A
// notification is read from the facade's queue as the owner would get it.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/menus.h"
#include "platform/ui/peers.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/ui.h"

namespace zvk::ui {
namespace {

// Runs one script of control operations twice, over the headless state models and over the
// toolkit's widgets, and expects the same notifications from both. The fixture picks the back end
// and its peer factory by the test parameter and creates one owner window. A test makes peers
// through the factory, acts through their setters as the program or through their user_ calls as
// the user, then takes the owner's queue as text with notes(). That call empties the queue, so a
// check covers what happened since the last one. Messages the owner must answer at once are caught
// by replacing its window procedure.
enum class Side { headless, toolkit };

// The test framework appends this to the test's name, so it has to be unique among the parameters
// and made of letters, digits or underscores. The results then read as
// Both/Peers.ComboFieldTyping/Headless and the same with Toolkit.
std::string side_name(const ::testing::TestParamInfo<Side>& info) {
    return info.param == Side::headless ? "Headless" : "Toolkit";
}

// The expected notes spell this number out, as in "COMMAND 7 EN_CHANGE", so it cannot change
// without those strings.
constexpr std::uint32_t kId = 7;

// A test makes its peers as locals, so they are destroyed at the end of its body, before TearDown
// destroys the owner window. A test that leaves its own procedure on the owner has to put the old
// one back first, since the owner lives longer than the locals that such a lambda refers to.
class Peers : public ::testing::TestWithParam<Side> {
  protected:
    void SetUp() override {
        if (GetParam() == Side::headless) {
            backend_ = std::make_unique<HeadlessBackend>();
            factory_ = &headless_peer_factory();
        } else {
            // The toolkit reads this variable when its application object is made, so it is set
            // before connect(). The last argument replaces a value already in the environment, so
            // a developer's own setting does not bring up real windows here.
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            auto qt = QtBackend::connect(true);
            // A skip returns from SetUp at once with ui_ still null. The framework leaves out the
            // test body then but calls TearDown all the same, which is why TearDown looks at ui_
            // first.
            if (!qt) GTEST_SKIP() << "no toolkit";
            backend_ = std::move(qt);
            factory_ = &qt_peer_factory();
        }
        ui_ = std::make_unique<Ui>(*backend_);
        CreateParams p;
        p.style = WS_OVERLAPPED | WS_VISIBLE;
        p.rect = {100, 100, 500, 400};
        p.text = "owner";
        owner_ = ui_->create_window(p);
        ASSERT_NE(owner_, kNoWindow);
    }
    void TearDown() override {
        // Some tests destroy the owner themselves, so its handle is checked before it is used
        // again.
        if (ui_ && ui_->is_window(owner_)) ui_->destroy_window(owner_);
    }

    // The notifications waiting for the owner, taken, in queue order;
    // anything else waiting (paints) is dispatched.
    // Dispatches what the keyboard gave the windows (keys and the
    // characters they type); the owner's notifications stay for notes().
    void pump_keys() {
        // Messages for the owner are set aside and posted back after the loop. Posted back inside
        // it, they would be taken out again by the next peek and the loop would not end. They
        // return in the order they came, so notes() still reads them in sequence.
        std::vector<Msg> kept;
        Msg m;
        backend_->wait(0);  // the toolkit's input, handed to the facade
        while (ui_->peek_message(m, 0, 0, 0, PM_REMOVE)) {
            if (m.hwnd == owner_ && m.message != WM_PAINT) {
                kept.push_back(m);
                continue;
            }
            // Translating a key press puts the character it types into the queue, and the same
            // loop then finds that character and dispatches it. Without this step the keys from
            // input_key and the typed text would not come out as WM_CHAR.
            ui_->translate_message(m);
            ui_->dispatch_message(m);
        }
        for (const Msg& k : kept) ui_->post_message(k.hwnd, k.message, k.wparam, k.lparam);
    }
    std::vector<std::string> notes() {
        std::vector<std::string> out;
        Msg m;
        while (ui_->peek_message(m, 0, 0, 0, PM_REMOVE)) {
            // Messages for the controls are dispatched on the way, since handling them may post
            // further notifications to the owner. Those are picked up by the same call, because
            // the loop runs until the queue is empty.
            if (m.hwnd != owner_) {
                ui_->dispatch_message(m);
                continue;
            }
            switch (m.message) {
            case WM_COMMAND:
                // The low word of wparam is the control's id and the high word its code: a wparam
                // of 7 has id 7 and code 0 and gives "COMMAND 7 0". A menu or tool bar command
                // comes out the same way, with the item's id in the low word.
                out.push_back("COMMAND " + std::to_string(low_word(m.wparam)) + " " +
                              code_name(high_word(m.wparam)));
                break;
            case WM_HSCROLL:
            case WM_VSCROLL:
                // The low word is the scroll code and the high word the position, so a line down
                // that ends at 1 reads "VSCROLL LINEDOWN 1".
                out.push_back(std::string(m.message == WM_HSCROLL ? "HSCROLL " : "VSCROLL ") +
                              scroll_name(low_word(m.wparam)) + " " + std::to_string(high_word(m.wparam)));
                break;
            case WM_NOTIFY:
                // In these messages lparam is the notification code itself and not a pointer to a
                // structure, so it can be posted and read later without anything having to stay
                // alive.
                out.push_back("NOTIFY " + std::to_string(m.wparam) + " " + notify_name(m.lparam));
                break;
            case WM_MDIACTIVATE: out.push_back("MDIACTIVATE " + std::to_string(m.wparam)); break;
            case WM_MDIDESTROY: out.push_back("MDIDESTROY " + std::to_string(m.wparam)); break;
            default: ui_->dispatch_message(m); break;
            }
        }
        return out;
    }
    // The codes by the names the owner's code uses; the kind of control
    // that sent them is known to each test.
    static std::string code_name(std::uint32_t code) {
        // Different controls use the same number for different things, and a switch cannot hold
        // one value twice. One name therefore serves several controls: SELCHANGE and DBLCLK stand
        // for the list box and the combo box alike. A code without a case comes out as its number.
        switch (code) {
        case 0: return "0";
        case EN_SETFOCUS: return "EN_SETFOCUS";
        case EN_CHANGE: return "EN_CHANGE";
        case EN_MAXTEXT: return "EN_MAXTEXT";
        case LBN_SELCHANGE: return "SELCHANGE";
        case LBN_DBLCLK: return "DBLCLK";
        case CBN_EDITCHANGE: return "CBN_EDITCHANGE";
        case CBN_DROPDOWN: return "CBN_DROPDOWN";
        case CBN_CLOSEUP: return "CBN_CLOSEUP";
        default: return std::to_string(code);
        }
    }
    static std::string scroll_name(std::uint32_t code) {
        // The scroll code is the index, so the names must stay in the order of the SB_ codes from
        // 0 to 8. Larger codes are given as numbers instead of reading past the array.
        static const char* names[] = {"LINEUP", "LINEDOWN", "PAGEUP", "PAGEDOWN", "THUMBPOSITION",
                                      "THUMBTRACK", "TOP", "BOTTOM", "ENDSCROLL"};
        return code < 9 ? names[code] : std::to_string(code);
    }
    static std::string notify_name(LParam code) {
        switch (code) {
        case NM_CLICK: return "NM_CLICK";
        case NM_DBLCLK: return "NM_DBLCLK";
        case NM_SETFOCUS: return "NM_SETFOCUS";
        case NM_KILLFOCUS: return "NM_KILLFOCUS";
        case LVN_ITEMCHANGED: return "LVN_ITEMCHANGED";
        case TTN_SHOW: return "TTN_SHOW";
        case TTN_POP: return "TTN_POP";
        case TCN_SELCHANGE: return "TCN_SELCHANGE";
        case TCN_SELCHANGING: return "TCN_SELCHANGING";
        case DTN_DATETIMECHANGE: return "DTN_DATETIMECHANGE";
        default: return std::to_string(code);
        }
    }
    // Paints a control now: the facade's paint on the headless back end,
    // the widget's own on the toolkit.
    void paint(ControlPeer& peer) {
        // Both ways paint before they return, so a painter's record can be checked on the next
        // line. Headless, invalidating alone would just mark the window, and update_window makes
        // the paint happen.
        if (GetParam() == Side::toolkit) {
            EXPECT_TRUE(qt_paint_peer(peer));
        } else {
            ui_->invalidate_rect(peer.hwnd(), nullptr, false);
            ui_->update_window(peer.hwnd());
        }
    }
    using Notes = std::vector<std::string>;
    // A count of 0 gives an empty list, which lets a table of cases say "no notification" with the
    // same field.
    static Notes repeat(const std::string& note, int n) { return Notes(static_cast<std::size_t>(n), note); }
    // A note as notes() gives it, for codes whose number other controls
    // use for something else (the focus codes).
    static std::string command(std::uint32_t id, std::uint32_t code) {
        // The expected text goes through code_name() like the received one. If a focus code shares
        // its number with another control's code, both sides show the same name and still compare
        // equal.
        return "COMMAND " + std::to_string(id) + " " + code_name(code);
    }
    // The code is a signed number that is widened to LParam with its sign kept, so a negative code
    // matches the case labels in notify_name().
    static std::string notify(std::uint32_t id, std::int32_t code) {
        return "NOTIFY " + std::to_string(id) + " " + notify_name(code);
    }
    // The first list is taken by value, so appending to it leaves the caller's list as it was. The
    // focus cases use `gained` again after joining it with `clicked`.
    static Notes then(Notes a, const Notes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // ui_ refers to the back end, so it is declared after it and destroyed before it. factory_
    // points at an object the factory functions hand out by reference; the fixture does not own
    // it.
    std::unique_ptr<Backend> backend_;
    PeerFactory* factory_ = nullptr;
    std::unique_ptr<Ui> ui_;
    Hwnd owner_ = kNoWindow;
};

const Rect kBox{10, 10, 210, 110};  // 200 by 100: six list rows of 16
constexpr std::uint32_t kShown = WS_VISIBLE;

// --- buttons -------------------------------------------------------------

TEST_P(Peers, ButtonClicksStepTheStateTheStyleGives) {
    // The auto styles change their own state and the plain ones leave that to the owner, though
    // both tell of the click. Two clicks on the three-state box go from unchecked over checked to
    // indeterminate, two on the auto check box return it to unchecked, and a second click on a
    // checked auto radio button keeps it checked. A group box takes no click at all.
    struct Case {
        std::uint32_t style;
        int clicks;
        int check;
        int notes;  // BN_CLICKED, one a click
    } cases[] = {
        {BS_PUSHBUTTON, 1, BST_UNCHECKED, 1},   {BS_DEFPUSHBUTTON, 2, BST_UNCHECKED, 2},
        {BS_AUTOCHECKBOX, 1, BST_CHECKED, 1},    {BS_AUTOCHECKBOX, 2, BST_UNCHECKED, 2},
        {BS_CHECKBOX, 1, BST_UNCHECKED, 1},      {BS_AUTO3STATE, 2, BST_INDETERMINATE, 2},
        {BS_AUTORADIOBUTTON, 2, BST_CHECKED, 2}, {BS_RADIOBUTTON, 1, BST_UNCHECKED, 1},
        {BS_GROUPBOX, 1, BST_UNCHECKED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        auto b = factory_->button(*ui_, owner_, kId, kBox, kShown | c.style, "&Go");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), "&Go");
        for (int i = 0; i < c.clicks; ++i) b->user_click();
        EXPECT_EQ(b->check(), c.check);
        EXPECT_EQ(notes(), repeat("COMMAND 7 0", c.notes));
    }
}

TEST_P(Peers, AutoRadioButtonUnchecksTheOthersOfItsGroupOnly) {
    std::vector<std::unique_ptr<ButtonPeer>> radios;
    // WS_GROUP starts a new group, so buttons 0 to 2 are one group and 3 and 4 another. Clicking 0
    // and then 3 checks both, as they are in different groups. Clicking 2 then unchecks 0 and
    // leaves 3 alone, which gives 0, 0, 1, 1, 0.
    std::uint32_t styles[] = {WS_GROUP | BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON,
                              WS_GROUP | BS_AUTORADIOBUTTON, BS_AUTORADIOBUTTON};
    for (std::uint32_t i = 0; i < 5; ++i)
        radios.push_back(factory_->button(*ui_, owner_, 20 + i, kBox, kShown | styles[i], "r"));
    radios[0]->user_click();
    radios[3]->user_click();
    radios[2]->user_click();
    std::vector<int> checks;
    for (auto& r : radios) checks.push_back(r->check());
    EXPECT_EQ(checks, (std::vector<int>{0, 0, 1, 1, 0}));
    // The window messages have to reach the same state as the peer's own methods. BM_SETCHECK is
    // the program's doing, so it adds nothing to the three clicks that the owner is told of.
    EXPECT_EQ(ui_->send_message(radios[2]->hwnd(), BM_GETCHECK, 0, 0), BST_CHECKED);
    ui_->send_message(radios[2]->hwnd(), BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(radios[2]->check(), BST_UNCHECKED);
    EXPECT_EQ(notes(), (Notes{"COMMAND 20 0", "COMMAND 23 0", "COMMAND 22 0"}));
}

TEST_P(Peers, ButtonStateSetByTheProgramTellsNobodyAndADisabledOneTakesNoClick) {
    auto b = factory_->button(*ui_, owner_, kId, kBox, kShown | BS_AUTOCHECKBOX, "x");
    EXPECT_TRUE(b->set_check(BST_CHECKED));
    // 3 lies beyond the three states a button knows. The refusal must leave the state as it was,
    // which the next line checks.
    EXPECT_FALSE(b->set_check(3));
    EXPECT_EQ(b->check(), BST_CHECKED);
    ui_->enable_window(b->hwnd(), false);
    EXPECT_FALSE(b->user_click());
    EXPECT_EQ(b->check(), BST_CHECKED);
    EXPECT_EQ(notes(), Notes{});
}

TEST_P(Peers, OwnerDrawnButtonPaintsThroughTheCanvas) {
    auto b = factory_->button(*ui_, owner_, kId, kBox, kShown | BS_OWNERDRAW, "");
    ASSERT_NE(b, nullptr);
    // An owner-drawn button has no toolkit widget behind it on either back end; it is drawn
    // through the window's canvas, and its clicks still come through the peer.
    EXPECT_EQ(b->native(), nullptr);
    int painted = 0;
    b->set_painter([&](Canvas&, const Rect& face, bool, bool) {
        // The painter gets the button's face in the button's own coordinates: kBox runs from (10,
        // 10) to (210, 110), so the face is 200 by 100 from the origin.
        EXPECT_EQ(face, (Rect{0, 0, 200, 100}));
        ++painted;
    });
    ui_->invalidate_rect(b->hwnd(), nullptr, false);
    ui_->update_window(b->hwnd());
    // The paint is counted just where the back end gives this window a canvas outside of painting;
    // elsewhere the test goes on to the click.
    if (ui_->canvas(b->hwnd())) EXPECT_EQ(painted, 1);
    EXPECT_TRUE(b->user_click());
    EXPECT_EQ(notes(), Notes{"COMMAND 7 0"});
}

TEST_P(Peers, DefaultLookFontColoursAndFocus) {
    auto ok = factory_->button(*ui_, owner_, 1, kBox, kShown | BS_DEFPUSHBUTTON, "OK");
    auto cancel = factory_->button(*ui_, owner_, 2, kBox, kShown, "Cancel");
    auto check = factory_->button(*ui_, owner_, 3, kBox, kShown | BS_AUTOCHECKBOX, "x");
    EXPECT_TRUE(ok->is_default());
    EXPECT_FALSE(cancel->is_default());
    // Moving the default look takes two calls, since giving it to one button does not take it from
    // another here. A check box cannot carry it and refuses.
    EXPECT_TRUE(ok->set_default(false) && cancel->set_default(true));
    EXPECT_FALSE(ok->is_default());
    EXPECT_TRUE(cancel->is_default());
    EXPECT_FALSE(check->set_default(true));
    EXPECT_EQ(ok->font(), nullptr);
    EXPECT_TRUE(ok->set_font({"DejaVu Sans", 14, true, false}));
    // A size of 0 is refused, and the comparison below shows that the font set before stays in
    // place.
    EXPECT_FALSE(ok->set_font({"DejaVu Sans", 0}));
    ASSERT_NE(ok->font(), nullptr);
    EXPECT_EQ(*ok->font(), (FontSpec{"DejaVu Sans", 14, true, false}));
    Colour fg, bg;
    // Until the program sets colours the call answers false, so a caller cannot take the two
    // variables for real colours.
    EXPECT_FALSE(ok->colours(fg, bg));
    EXPECT_TRUE(ok->set_colours({255, 0, 0}, {0, 0, 255}));
    EXPECT_TRUE(ok->colours(fg, bg));
    EXPECT_EQ(fg, (Colour{255, 0, 0}));
    EXPECT_TRUE(cancel->take_focus());
    EXPECT_EQ(ui_->get_focus(), cancel->hwnd());
    ui_->enable_window(check->hwnd(), false);
    EXPECT_FALSE(check->take_focus());
    // Cancel did get the focus, but without BS_NOTIFY a button does not tell its owner about
    // focus, so the list stays empty.
    EXPECT_EQ(notes(), Notes{});
}

// --- edits ---------------------------------------------------------------

TEST_P(Peers, EditTypingObeysStyleAndLimit) {
    const std::string change = "COMMAND 7 EN_CHANGE", full = "COMMAND 7 EN_MAXTEXT";
    struct Case {
        const char* name;
        std::uint32_t style;
        int limit;
        const char* typed;
        const char* text;
        Notes notes;
    } cases[] = {
        {"plain", 0, 0, "abc", "abc", repeat(change, 3)},
        {"backspace", 0, 0, "abc\b", "ab", repeat(change, 4)},
        {"read-only", ES_READONLY, 0, "abc", "", {}},
        {"limit", 0, 4, "abcdef", "abcd", Notes{change, change, change, change, full, full}},
        {"no line break in one line", 0, 0, "a\nb", "ab", repeat(change, 2)},
        {"lines", ES_MULTILINE, 0, "a\nb", "a\nb", repeat(change, 3)},
        {"lines with a limit", ES_MULTILINE, 2, "a\nb", "a\n", Notes{change, change, full}},
        {"password", ES_PASSWORD, 0, "secret", "secret", repeat(change, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = factory_->edit(*ui_, owner_, kId, kBox, kShown | c.style);
        ASSERT_NE(e, nullptr);
        e->set_limit(c.limit);
        e->user_type(c.typed);
        EXPECT_EQ(e->text(), c.text);
        EXPECT_EQ(notes(), c.notes);
    }
}

TEST_P(Peers, PasswordTextIsNotReadableThroughWhatIsShown) {
    auto e = factory_->edit(*ui_, owner_, kId, kBox, kShown | ES_PASSWORD);
    e->set_text("hunter2");
    EXPECT_EQ(e->text(), "hunter2");
    // The length is compared in characters and not in bytes, since the masking character may take
    // several bytes in UTF-8. The shown text gives away the password's length of 7 and none of its
    // letters.
    std::u32string shown = utf8_to_chars(e->display_text());
    EXPECT_EQ(shown.size(), 7u);
    EXPECT_EQ(e->display_text().find("hunter"), std::string::npos);
    for (char32_t c : std::u32string(U"hunter2")) EXPECT_EQ(shown.find(c), std::u32string::npos);
    EXPECT_EQ(notes(), Notes{});
}

TEST_P(Peers, EditLimitHoldsTheUserNotTheProgram) {
    auto e = factory_->edit(*ui_, owner_, kId, kBox, kShown);
    e->set_text("hello world");
    e->set_limit(5);
    // The program's text stays whole, and the user cannot make it longer.
    EXPECT_EQ(e->text(), "hello world");
    // A selection of -1, -1 puts the caret at the end without selecting anything. Had a selection
    // been left, the typed letter would replace it and the limit would not come into play.
    e->set_selection(-1, -1);
    e->user_type("x");
    EXPECT_EQ(e->text(), "hello world");
    EXPECT_EQ(notes(), Notes{"COMMAND 7 EN_MAXTEXT"});
    // Over a selection the text may shrink, then grow up to the limit.
    e->set_selection(0, 11);
    // The whole text is selected, so the first letter shrinks it from 11 characters to 1. It then
    // grows to "abcde", and the f meets the limit of 5.
    e->user_type("abcdef");
    EXPECT_EQ(e->text(), "abcde");
    e->user_type("\b\b");
    EXPECT_EQ(e->text(), "abc");
    // The notes of that typing are read and dropped here, so the last check covers just what the
    // program does from now on.
    notes();
    e->set_text("goodbye");
    EXPECT_EQ(e->text(), "goodbye");
    // The program's replacement of the selection is held the same way.
    e->set_selection(0, 4);
    // A text may not grow past the limit or past its present length, whichever is more. "goodbye"
    // has 7 characters; without the selected "good" 3 remain, so 4 of "farewell" fit and the
    // result is "farebye". The user meets the same rule above, where nothing could be added to 11
    // characters.
    e->replace_selection("farewell");
    EXPECT_EQ(e->text(), "farebye");
    EXPECT_EQ(e->limit(), 5);
    EXPECT_FALSE(e->set_limit(-1));
    EXPECT_EQ(notes(), Notes{});
}

TEST_P(Peers, EditPasswordCharacterMasksAndUnmasks) {
    auto e = factory_->edit(*ui_, owner_, kId, kBox, kShown);
    e->set_text("hunter2");
    EXPECT_EQ(e->password_char(), U'\0');
    EXPECT_EQ(e->display_text(), "hunter2");
    ASSERT_TRUE(e->set_password_char(U'#'));
    EXPECT_EQ(e->password_char(), U'#');
    EXPECT_EQ(e->display_text(), "#######");
    EXPECT_EQ(e->text(), "hunter2");
    ASSERT_TRUE(e->set_password_char(U'*'));
    EXPECT_EQ(e->display_text(), "*******");
    // Setting the character to 0 takes the mask away. The text itself stays the same through every
    // change of mask; what changes is display_text().
    ASSERT_TRUE(e->set_password_char(0));
    EXPECT_EQ(e->display_text(), "hunter2");
    // ES_PASSWORD starts masked with the desktop's character.
    auto p = factory_->edit(*ui_, owner_, kId + 1, kBox, kShown | ES_PASSWORD);
    EXPECT_NE(p->password_char(), U'\0');
    auto m = factory_->edit(*ui_, owner_, kId + 2, kBox, kShown | ES_MULTILINE);
    // A field of several lines has no mask, so the call is refused instead of being silently
    // ignored.
    EXPECT_FALSE(m->set_password_char(U'*'));
    EXPECT_EQ(notes(), Notes{});
}

// With the keys through the window, what the user types reaches the
// field only through its window's procedure, which may take a character
// first; the field's own keys (Backspace, Home) act as they come.
TEST_P(Peers, EditKeysGoThroughTheWindowFirst) {
    auto e = factory_->edit(*ui_, owner_, kId, kBox, kShown);
    e->set_keys_through_window(true);
    ASSERT_TRUE(e->take_focus());
    std::vector<std::string> seen;
    // set_window_proc() answers the procedure it replaces. The first call takes the field's own
    // procedure out, and the second puts the lambda in its place, which passes on to `field`
    // whatever it does not keep for itself. `field` has to hold the old procedure before a message
    // can reach the lambda.
    WindowProc field = ui_->set_window_proc(e->hwnd(), {});
    ui_->set_window_proc(e->hwnd(), [&](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
        if (m == WM_CHAR) seen.push_back(std::string(1, char(w)));
        if (m == WM_CHAR && w == 'x') return 0;  // taken
        return field(h, m, w, l);
    });
    // With the keys sent through the window nothing has been typed yet when this call returns, so
    // it answers false. The characters wait in the queue until pump_keys() takes them through the
    // window's procedure.
    EXPECT_FALSE(e->user_type("axb"));
    pump_keys();
    EXPECT_EQ(e->text(), "ab");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "x", "b"}));
    e->user_type("\bc");
    pump_keys();
    EXPECT_EQ(e->text(), "ac");
    ui_->input_key(VK_HOME, true);
    ui_->input_key(VK_HOME, false);
    pump_keys();
    e->user_type("z");
    pump_keys();
    EXPECT_EQ(e->text(), "zac");
    // The five changes are a, b, the Backspace, c and z. The x was taken by the procedure, so the
    // field did not see it and has nothing to tell; Home moves the caret without changing the
    // text.
    EXPECT_EQ(notes(), (Notes{"COMMAND 7 EN_SETFOCUS", "COMMAND 7 EN_CHANGE", "COMMAND 7 EN_CHANGE",
                              "COMMAND 7 EN_CHANGE", "COMMAND 7 EN_CHANGE", "COMMAND 7 EN_CHANGE"}));
    // The lambda refers to `seen` and `field`, which are destroyed before `e` at the end of the
    // test. With the old procedure back in place, the messages of the window's destruction do not
    // reach a lambda whose variables are gone.
    ui_->set_window_proc(e->hwnd(), field);
}

TEST_P(Peers, EditSelectionCaretAndTypingOverTheSelection) {
    auto e = factory_->edit(*ui_, owner_, kId, kBox, kShown);
    e->set_text("hello world");
    ASSERT_TRUE(e->set_selection(0, 5));
    int a = -1, b = -1;
    e->selection(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(e->caret(), 5);
    // The letter replaces the selected "hello" and the caret stands behind it, at 1. This is the
    // user's doing and gives the one change that is noted at the end; the program's
    // replace_selection() further down gives none.
    e->user_type("J");
    EXPECT_EQ(e->text(), "J world");
    EXPECT_EQ(e->caret(), 1);
    e->set_selection(-1, -1);  // to the end
    EXPECT_EQ(e->caret(), 7);
    e->replace_selection("!");
    EXPECT_EQ(e->text(), "J world!");
    EXPECT_EQ(notes(), Notes{"COMMAND 7 EN_CHANGE"});
}

TEST_P(Peers, MultiLineEditScrollsByLines) {
    auto e = factory_->edit(*ui_, owner_, kId, Rect{0, 0, 200, 48}, kShown | ES_MULTILINE);
    std::string text;
    // The last line gets no break after it. With one there would be an empty line at the end, and
    // the count would be 51 instead of 50.
    for (int i = 0; i < 50; ++i) text += "line " + std::to_string(i) + (i < 49 ? "\n" : "");
    e->set_text(text);
    EXPECT_EQ(e->line_count(), 50);
    EXPECT_EQ(e->first_visible_line(), 0);
    EXPECT_TRUE(e->scroll_lines(10));
    EXPECT_EQ(e->first_visible_line(), 10);
    EXPECT_TRUE(e->scroll_lines(-4));
    EXPECT_EQ(e->first_visible_line(), 6);
    auto single = factory_->edit(*ui_, owner_, kId + 1, kBox, kShown);
    EXPECT_FALSE(single->scroll_lines(1));
}

// --- list boxes ------------------------------------------------------------

TEST_P(Peers, SortedListPutsEachItemInItsPlace) {
    auto l = factory_->list_box(*ui_, owner_, kId, kBox, kShown | LBS_SORT | LBS_NOTIFY);
    struct Step {
        const char* text;
        int index;
    } steps[] = {{"pear", 0}, {"Apple", 0}, {"banana", 1}, {"apple", 1}, {"zebra", 4}, {"Banana", 2}};
    for (const Step& s : steps) EXPECT_EQ(l->add(s.text, 100), s.index) << s.text;
    std::vector<std::string> order;
    for (int i = 0; i < l->count(); ++i) order.push_back(l->item_text(i));
    EXPECT_EQ(order, (std::vector<std::string>{"Apple", "apple", "Banana", "banana", "pear", "zebra"}));
    // The start of -1 means from the first item. Without the last argument a beginning in either
    // case is enough, so "BAN" finds "Banana" at 2. With it the whole text must match, so "pea"
    // does not find "pear".
    EXPECT_EQ(l->find("BAN", -1, false), 2);
    EXPECT_EQ(l->find("pear", -1, true), 4);
    EXPECT_EQ(l->find("pea", -1, true), -1);
    EXPECT_EQ(notes(), Notes{});
}

TEST_P(Peers, ListSelectionByClicksFollowsTheSelectionStyle) {
    // In the cases below the first of the two modifiers is Shift and the second Ctrl. A plain
    // click sets the row a later range starts from: click 2, then Shift and 5 select rows 2 to 5,
    // and Ctrl with 7 adds that row alone.
    struct Click {
        int index;
        Modifiers keys;
    };
    struct Case {
        const char* name;
        std::uint32_t style;
        std::vector<Click> clicks;
        std::vector<int> selected;
        int notes;  // LBN_SELCHANGE
    } cases[] = {
        {"single", 0, {{1, {}}, {4, {}}}, {4}, 2},
        {"single, same twice", 0, {{2, {}}, {2, {}}}, {2}, 1},
        {"multiple toggles", LBS_MULTIPLESEL, {{1, {}}, {3, {}}, {1, {}}}, {3}, 3},
        {"extended range with shift", LBS_EXTENDEDSEL, {{2, {}}, {5, {true, false}}}, {2, 3, 4, 5}, 2},
        {"extended, ctrl adds", LBS_EXTENDEDSEL, {{2, {}}, {5, {true, false}}, {7, {false, true}}}, {2, 3, 4, 5, 7}, 3},
        {"extended, a plain click starts again", LBS_EXTENDEDSEL, {{2, {}}, {5, {true, false}}, {1, {}}}, {1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = factory_->list_box(*ui_, owner_, kId, kBox, kShown | LBS_NOTIFY | c.style);
        for (int i = 0; i < 10; ++i) l->add("item " + std::to_string(i));
        for (const Click& k : c.clicks) EXPECT_TRUE(l->user_click(k.index, k.keys));
        EXPECT_EQ(l->selected_items(), c.selected);
        // The first click gives it the focus.
        EXPECT_EQ(notes(), then({command(kId, LBN_SETFOCUS)}, repeat("COMMAND 7 SELCHANGE", c.notes)));
    }
}

TEST_P(Peers, ListTellsOnlyWithNotifyAndDoubleClicks) {
    auto quiet = factory_->list_box(*ui_, owner_, kId, kBox, kShown);
    quiet->add("a");
    quiet->user_click(0);
    EXPECT_EQ(quiet->current(), 0);
    // Without LBS_NOTIFY the list still takes the click and selects the row, but tells its owner
    // neither that nor the focus it gained.
    EXPECT_EQ(notes(), Notes{});
    auto l = factory_->list_box(*ui_, owner_, kId, kBox, kShown | LBS_NOTIFY);
    l->add("a");
    l->add("b");
    l->set_current(0);
    EXPECT_EQ(notes(), Notes{});
    // A double click begins with a click, so the row is selected and told first and the double
    // click comes last. An owner that acts on DBLCLK can therefore read the current row as the one
    // meant.
    l->user_double_click(1);
    EXPECT_EQ(notes(), (Notes{command(kId, LBN_SETFOCUS), "COMMAND 7 SELCHANGE", "COMMAND 7 DBLCLK"}));
    EXPECT_EQ(l->current(), 1);
}

TEST_P(Peers, ListOfAHundredThousandEntriesScrolls) {
    auto l = factory_->list_box(*ui_, owner_, kId, kBox, kShown | LBS_NOTIFY);
    std::vector<ItemList::Item> items;
    for (int i = 0; i < 100000; ++i) items.push_back({"entry " + std::to_string(i), static_cast<std::uintptr_t>(i)});
    // assign() takes the whole vector at once, and the items are moved in. The data of each item
    // is its index, so item_data() shows that texts and data stayed together.
    ASSERT_TRUE(l->assign(std::move(items)));
    EXPECT_EQ(l->count(), 100000);
    EXPECT_EQ(l->item_text(54321), "entry 54321");
    EXPECT_EQ(l->item_data(99999), 99999u);
    EXPECT_TRUE(l->set_top_index(50000));
    EXPECT_EQ(l->top_index(), 50000);
    // Scrolling moves the view and not the selection: from 50000 it goes 3 rows down to 50003.
    EXPECT_TRUE(l->user_scroll(3));
    EXPECT_EQ(l->top_index(), 50003);
    EXPECT_TRUE(l->user_click(99999));
    EXPECT_EQ(l->current(), 99999);
    EXPECT_GT(l->top_index(), 99990);  // the clicked entry was brought into view
    EXPECT_EQ(notes(), (Notes{command(kId, LBN_SETFOCUS), "COMMAND 7 SELCHANGE"}));
    // The current row is kept as the same entry and not as the same number. With entry 0 gone,
    // entry 99999 moves up one place, and the current row follows it to 99998.
    EXPECT_TRUE(l->remove(0));
    EXPECT_EQ(l->current(), 99998);
    EXPECT_EQ(l->item_text(0), "entry 1");
}

TEST_P(Peers, ListTabStopsAreKept) {
    auto l = factory_->list_box(*ui_, owner_, kId, kBox, kShown | LBS_USETABSTOPS);
    EXPECT_TRUE(l->set_tab_stops({8, 20}));
    EXPECT_EQ(l->tab_stops(), (std::vector<int>{8, 20}));
    l->add("name\tsize\tdate");
    l->user_click(0);
    // Nothing of the picture is checked. The paint makes the list draw a selected row with two
    // tabs in it, so that code runs on both back ends.
    paint(*l);
}

TEST_P(Peers, OwnerDrawnListItemsPaintThroughTheCanvas) {
    auto l = factory_->list_box(*ui_, owner_, kId, kBox, kShown | LBS_OWNERDRAWFIXED | LBS_NOTIFY);
    for (int i = 0; i < 20; ++i) l->add("item " + std::to_string(i));
    // The painter records which rows it was asked for and which of them were marked as selected.
    // kBox has room for six rows of 16, so of twenty items the last lies well outside the view,
    // while 0, 2 and 3 must have been asked for.
    std::set<int> drawn, selected;
    l->set_item_painter([&](Canvas& c, const Rect& where, int index, bool on) {
        c.fill_rect(where, on ? Colour{0, 0, 128} : Colour{255, 255, 255});
        c.text({where.left + 2, where.top}, l->item_text(index), FontSpec{"DejaVu Sans", 9}, Colour{}, Colour{}, false);
        drawn.insert(index);
        if (on) selected.insert(index);
    });
    l->user_click(2);
    paint(*l);
    EXPECT_TRUE(drawn.count(0) && drawn.count(2) && drawn.count(3));
    EXPECT_FALSE(drawn.count(19));  // only the rows in view
    EXPECT_EQ(selected, std::set<int>{2});
}

// --- combo boxes -----------------------------------------------------------

TEST_P(Peers, ComboChoiceNotifiesAsItsKindDoes) {
    struct Case {
        std::uint32_t style;
        Notes notes;
    } cases[] = {
        {CBS_SIMPLE, {command(kId, CBN_SETFOCUS), "COMMAND 7 SELCHANGE"}},
        {CBS_DROPDOWN,
         {command(kId, CBN_SETFOCUS), "COMMAND 7 CBN_DROPDOWN", "COMMAND 7 SELCHANGE", "COMMAND 7 CBN_CLOSEUP"}},
        {CBS_DROPDOWNLIST,
         {command(kId, CBN_SETFOCUS), "COMMAND 7 CBN_DROPDOWN", "COMMAND 7 SELCHANGE", "COMMAND 7 CBN_CLOSEUP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        auto b = factory_->combo_box(*ui_, owner_, kId, Rect{0, 0, 150, 24}, kShown | CBS_SORT | c.style);
        for (const char* t : {"Courier", "Arial", "Times"}) b->add(t);
        EXPECT_EQ(b->item_text(0), "Arial");
        EXPECT_EQ(b->current(), -1);
        // The box sorts its items, so Times, added last, also stands last: Arial 0, Courier 1,
        // Times 2. The text of the chosen item goes into the field by itself.
        EXPECT_TRUE(b->user_choose(2));
        EXPECT_EQ(b->current(), 2);
        EXPECT_EQ(b->edit_text(), "Times");
        EXPECT_FALSE(b->dropped());
        EXPECT_EQ(notes(), c.notes);
    }
}

TEST_P(Peers, SimpleComboFieldAndListTogether) {
    auto b = factory_->combo_box(*ui_, owner_, kId, Rect{0, 0, 150, 120}, kShown | CBS_SIMPLE);
    for (const char* t : {"red", "green", "blue"}) b->add(t);
    // Typing "gr" does not look up "green": the current item stays at none and each letter tells
    // of an edit. The notes at the end also show that this typing brings no focus note; that one
    // comes with the choice from the list.
    EXPECT_TRUE(b->user_type("gr"));
    EXPECT_EQ(b->edit_text(), "gr");
    EXPECT_EQ(b->current(), -1);
    EXPECT_FALSE(b->user_drop(true));  // its list is always shown
    EXPECT_TRUE(b->user_choose(1));
    EXPECT_EQ(b->edit_text(), "green");
    // The program's change puts the item's text into the field as the user's does, but the owner
    // is not told, so the list at the end stops at the user's choice.
    EXPECT_TRUE(b->set_current(2));
    EXPECT_EQ(b->edit_text(), "blue");
    EXPECT_EQ(notes(), (Notes{"COMMAND 7 CBN_EDITCHANGE", "COMMAND 7 CBN_EDITCHANGE", command(kId, CBN_SETFOCUS),
                              "COMMAND 7 SELCHANGE"}));
}

TEST_P(Peers, OwnerDrawnComboDrawsItsCurrentItem) {
    auto b = factory_->combo_box(*ui_, owner_, kId, Rect{0, 0, 150, 24},
                                 kShown | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
    for (const char* t : {"red", "green", "blue"}) b->add(t);
    std::vector<int> drawn;
    b->set_item_painter([&](Canvas& c, const Rect& where, int index, bool) {
        c.fill_rect(where, Colour{200, 0, 0});
        drawn.push_back(index);
    });
    paint(*b);
    // A closed box paints its current item and nothing else. With none chosen the painter is not
    // called at all, so a painter need not expect an index of -1.
    EXPECT_EQ(drawn, std::vector<int>{});  // nothing chosen yet
    b->set_current(1);
    paint(*b);
    EXPECT_EQ(drawn, std::vector<int>{1});
}

TEST_P(Peers, ComboFieldTyping) {
    auto b = factory_->combo_box(*ui_, owner_, kId, Rect{0, 0, 150, 24}, kShown | CBS_DROPDOWN);
    b->add("one");
    // The Backspace counts as an edit too, so three keys give three notes although one letter
    // remains.
    EXPECT_TRUE(b->user_type("ab\b"));
    EXPECT_EQ(b->edit_text(), "a");
    EXPECT_EQ(notes(), repeat("COMMAND 7 CBN_EDITCHANGE", 3));
    auto list = factory_->combo_box(*ui_, owner_, kId, Rect{0, 0, 150, 24}, kShown | CBS_DROPDOWNLIST);
    // A drop-down list has no field, so it refuses text from the user and from the program alike.
    EXPECT_FALSE(list->user_type("x"));
    EXPECT_FALSE(list->set_edit_text("x"));
    EXPECT_TRUE(b->user_drop(true));
    EXPECT_TRUE(b->dropped());
    EXPECT_TRUE(b->user_drop(false));
    EXPECT_EQ(notes(), (Notes{command(kId, CBN_SETFOCUS), "COMMAND 7 CBN_DROPDOWN", "COMMAND 7 CBN_CLOSEUP"}));
}

// A combo box's field has an edit field's selection: set, read, replaced
// by the program and typed over by the user; a simple box tells a double
// click on a row after the choice; the dropped list is as high as the
// program asks, whatever the number of items.
TEST_P(Peers, ComboFieldSelectionDoubleClickAndDropHeight) {
    for (std::uint32_t kind : {CBS_SIMPLE, CBS_DROPDOWN}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        auto b = factory_->combo_box(*ui_, owner_, kId, Rect{0, 0, 150, 120}, kShown | kind);
        for (const char* t : {"red", "green"}) b->add(t);
        EXPECT_TRUE(b->set_edit_text("Hello world"));
        // The ends are given in reverse and come back in order as 6 and 11, the place of "world".
        // Replacing it leaves nothing selected, with the caret at 11 behind "there".
        EXPECT_TRUE(b->set_selection(11, 6));
        int start = -1, end = -1;
        EXPECT_TRUE(b->selection(start, end));
        EXPECT_EQ(std::pair(start, end), std::pair(6, 11));
        EXPECT_TRUE(b->replace_selection("there"));
        EXPECT_EQ(b->edit_text(), "Hello there");
        EXPECT_TRUE(b->selection(start, end));
        EXPECT_EQ(std::pair(start, end), std::pair(11, 11));
        EXPECT_TRUE(b->set_selection(0, 5));
        // The J replaces the five selected letters of "Hello" in one step, so the owner hears of
        // one edit. The program's changes before it gave no notes.
        EXPECT_TRUE(b->user_type("J"));
        EXPECT_EQ(b->edit_text(), "J there");
        EXPECT_EQ(notes(), (Notes{"COMMAND 7 CBN_EDITCHANGE"}));
        if (kind == CBS_SIMPLE) {
            EXPECT_TRUE(b->user_double_click(1));
            EXPECT_EQ(b->edit_text(), "green");
            EXPECT_EQ(notes(), (Notes{command(kId, CBN_SETFOCUS), "COMMAND 7 SELCHANGE", "COMMAND 7 DBLCLK"}));
            continue;
        }
        // A list that drops closes with the first click's choice, so a double click on a row means
        // something in a simple box alone and is refused here.
        EXPECT_FALSE(b->user_double_click(1));
        // The list drops as high as the height set, with empty room below
        // two rows, and as high again when more rows would pass it.
        EXPECT_TRUE(b->set_drop_height(90));
        EXPECT_TRUE(b->user_drop(true));
        EXPECT_EQ(b->drop_height(), 90) << "two rows";
        EXPECT_TRUE(b->user_drop(false));
        for (int i = 0; i < 20; ++i) b->add("colour " + std::to_string(i));
        EXPECT_TRUE(b->user_drop(true));
        EXPECT_EQ(b->drop_height(), 90) << "the rows that fit";
        EXPECT_TRUE(b->user_drop(false));
        (void)notes();
    }
    // A drop-down list has no field to select in.
    auto list = factory_->combo_box(*ui_, owner_, kId, Rect{0, 0, 150, 24}, kShown | CBS_DROPDOWNLIST);
    int start = 0, end = 0;
    EXPECT_FALSE(list->selection(start, end));
    EXPECT_FALSE(list->replace_selection("x"));
}

// A dropped list shortens the height set to whole rows, none shown cut,
// and shows its scroll bar when items lie beyond them; with no height set
// it is as high as its items.
TEST_P(Peers, ADroppedListShowsWholeRowsAndAScrollBarForTheRest) {
    for (std::uint32_t kind : {CBS_DROPDOWNLIST, CBS_DROPDOWN, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        auto b = factory_->combo_box(*ui_, owner_, kId, Rect{0, 0, 130, 24}, kShown | kind);
        for (const char* t : {"Alice", "Bob", "Carol", "Dave", "Eve"}) b->add(t);
        ComboPeer::DropView view;
        EXPECT_FALSE(b->drop_view(view)) << "not dropped";
        ASSERT_TRUE(b->user_drop(true));
        ASSERT_TRUE(b->drop_view(view));
        b->user_drop(false);
        // What the height has beyond its rows is the frame, which may differ between the back
        // ends. Taking it from the first drop lets the cases below count in rows without knowing
        // either number.
        const int row = view.row, frame = view.height - view.area;
        ASSERT_GT(row, 0);
        EXPECT_EQ(view.area, 5 * row) << "as high as the items";
        EXPECT_FALSE(view.scroll_bar);
        // The room is in half rows so that a cut row can be asked for. 7 halves hold three whole
        // rows and 9 hold four; 8 are exactly four and lose nothing. 11 would hold five and a
        // half, but there are five items, so the list is no higher than they are and needs no
        // scroll bar. 1 is less than a row, and one row is shown all the same.
        struct Case {
            int room;  // the height set, in half rows past the frame
            int rows;
            bool scroll_bar;
        } cases[] = {{7, 3, true}, {9, 4, true}, {8, 4, true}, {11, 5, false}, {1, 1, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE("half rows " + std::to_string(c.room));
            const int set = frame + c.room * row / 2;
            ASSERT_TRUE(b->set_drop_height(set));
            ASSERT_TRUE(b->user_drop(true));
            ASSERT_TRUE(b->drop_view(view));
            EXPECT_EQ(view.area, c.rows * row);
            EXPECT_EQ(view.height, c.rows * row + frame);
            EXPECT_EQ(view.scroll_bar, c.scroll_bar);
            // drop_height() keeps answering the height the program set, though the list on show is
            // shorter. The shortening is worked out anew for each drop and is not stored over the
            // setting.
            EXPECT_EQ(b->drop_height(), set) << "the height set";
            EXPECT_TRUE(b->user_drop(false));
        }
    }
    (void)notes();
}

// --- statics, scroll bars, spin boxes, dates --------------------------------

TEST_P(Peers, StaticTextsAndFrames) {
    struct Case {
        std::uint32_t style;
        // A static tells of a click with code 0, as a button does, but only with SS_NOTIFY; a
        // frame without visible text takes clicks the same way.
        int notes;
    } cases[] = {{SS_LEFT, 0}, {SS_CENTER | SS_NOTIFY, 1}, {SS_ETCHEDFRAME | SS_NOTIFY, 1}};
    for (const Case& c : cases) {
        auto s = factory_->static_text(*ui_, owner_, kId, kBox, kShown | c.style, "Name:");
        EXPECT_EQ(s->text(), "Name:");
        s->set_text("Address:");
        EXPECT_EQ(s->text(), "Address:");
        s->user_click();
        EXPECT_EQ(notes(), repeat("COMMAND 7 0", c.notes));
    }
}

TEST_P(Peers, ScrollBarActionsMoveTheThumbAndTell) {
    auto bar = factory_->scroll_bar(*ui_, owner_, kId, Rect{0, 0, 16, 200}, kShown | SBS_VERT);
    bar->set_range(0, 100);
    bar->set_page(10);
    struct Step {
        std::uint32_t code;
        int pos;
    } steps[] = {{SB_LINEDOWN, 1}, {SB_PAGEDOWN, 11}, {SB_BOTTOM, 91}, {SB_LINEDOWN, 91}, {SB_PAGEUP, 81},
                 {SB_TOP, 0},      {SB_LINEUP, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(scroll_name(s.code));
        EXPECT_TRUE(bar->user_scroll(s.code));
        EXPECT_EQ(bar->pos(), s.pos);
        std::string at(1, ' ');
        at += std::to_string(s.pos);
        // An action is told with the position it led to, and an ENDSCROLL with the same position
        // follows. An owner that redraws at the end of scrolling can rely on that second note.
        EXPECT_EQ(notes(), (Notes{"VSCROLL " + scroll_name(s.code) + at, "VSCROLL ENDSCROLL" + at}));
    }
    // A drag tells where the thumb is on the way, then where it was let go, then that the
    // scrolling is over.
    EXPECT_TRUE(bar->user_drag(50));
    EXPECT_EQ(bar->pos(), 50);
    EXPECT_EQ(notes(), (Notes{"VSCROLL THUMBTRACK 50", "VSCROLL THUMBPOSITION 50", "VSCROLL ENDSCROLL 50"}));
    // The program's position is brought into the range instead of being refused, so 500 becomes
    // 91. A range that ends before it starts is refused, and neither call tells the owner.
    EXPECT_TRUE(bar->set_pos(500));
    EXPECT_EQ(bar->pos(), 91);
    EXPECT_FALSE(bar->set_range(5, 4));
    EXPECT_EQ(notes(), Notes{});
    auto across = factory_->scroll_bar(*ui_, owner_, kId, Rect{0, 0, 200, 16}, kShown | SBS_HORZ);
    across->user_scroll(SB_LINEDOWN);
    EXPECT_EQ(notes(), (Notes{"HSCROLL LINEDOWN 1", "HSCROLL ENDSCROLL 1"}));
}

// A spin field's arrows change nothing themselves: a press, a release and
// a click (released over the arrow) are posted for the owner to step, also
// while they are greyed.  Its keys go through its window: whoever has the
// window's procedure may take a character first.
TEST_P(Peers, SpinFieldPostsItsArrowsAndTypesThroughItsWindow) {
    auto s = factory_->spin_box(*ui_, owner_, kId, Rect{0, 0, 80, 24}, kShown);
    ASSERT_TRUE(s->set_text("12"));
    EXPECT_EQ(s->text(), "12");
    struct Press {
        bool up, over, greyed;
        Notes notes;
    } presses[] = {
        {true, true, false, {"VSCROLL LINEUP 0", "VSCROLL ENDSCROLL 0", "VSCROLL THUMBPOSITION 1"}},
        {false, true, false, {"VSCROLL LINEDOWN 0", "VSCROLL ENDSCROLL 0", "VSCROLL THUMBPOSITION 0"}},
        {true, false, false, {"VSCROLL LINEUP 0", "VSCROLL ENDSCROLL 0"}},
        {false, true, true, {"VSCROLL LINEDOWN 0", "VSCROLL ENDSCROLL 0", "VSCROLL THUMBPOSITION 0"}},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(std::string(p.up ? "up" : "down") + (p.over ? " over" : " off") + (p.greyed ? " greyed" : ""));
        ASSERT_TRUE(s->set_arrows_greyed(p.greyed));
        EXPECT_EQ(s->arrows_greyed(), p.greyed);
        ASSERT_TRUE(s->user_press(p.up));
        // pressed() names the arrow held down, 1 for up and 0 for down, and is -1 when none is. So
        // 0 does not mean that nothing is pressed.
        EXPECT_EQ(s->pressed(), p.up ? 1 : 0);
        ASSERT_TRUE(s->user_release(p.over));
        EXPECT_EQ(s->pressed(), -1);
        EXPECT_EQ(notes(), p.notes);
        // The number is still 12 after the arrow was used: stepping it is the owner's work when
        // the notes arrive.
        EXPECT_EQ(s->text(), "12");
    }
    // There was no press before this release, so it is refused and posts nothing.
    EXPECT_FALSE(s->user_release(true));
    ASSERT_TRUE(s->set_arrows_greyed(false));
    ASSERT_TRUE(s->take_focus());
    (void)notes();
    std::vector<std::string> seen;
    WindowProc field = ui_->set_window_proc(s->hwnd(), {});
    ui_->set_window_proc(s->hwnd(), [&](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
        if (m == WM_CHAR) seen.push_back(std::string(1, char(w)));
        if (m == WM_CHAR && w == 'x') return 0;  // taken
        return field(h, m, w, l);
    });
    // The text starts as 12. The 3 makes it 123, the x is taken by the procedure, the 4 makes
    // 1234, the Backspace returns to 123 and the 5 ends at 1235. That is five characters seen by
    // the window and four changes told.
    s->user_type("3x4\b5");
    pump_keys();
    EXPECT_EQ(s->text(), "1235");
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "x", "4", "\b", "5"}));
    EXPECT_EQ(notes(), (Notes{"COMMAND 7 EN_CHANGE", "COMMAND 7 EN_CHANGE", "COMMAND 7 EN_CHANGE",
                              "COMMAND 7 EN_CHANGE"}));
    // Read-only, typing changes nothing.
    ASSERT_TRUE(s->set_read_only(true));
    EXPECT_TRUE(s->read_only());
    s->user_type("9");
    pump_keys();
    EXPECT_EQ(s->text(), "1235");
    // As in the edit test, the lambda must go before the locals it refers to, because the spin
    // field's window is destroyed after them.
    ui_->set_window_proc(s->hwnd(), field);
}

TEST_P(Peers, DateFieldStepsDaysWithinItsRange) {
    auto d = factory_->date_field(*ui_, owner_, kId, Rect{0, 0, 120, 24}, kShown);
    EXPECT_TRUE(d->set_date({2024, 2, 28}));
    // 2023 has no 29 February, so the date is refused and the field keeps the one before. 2024 is
    // a leap year, which is why a step from 28 February gives the 29th and the next step 1 March.
    EXPECT_FALSE(d->set_date({2023, 2, 29}));
    EXPECT_EQ(d->date(), (Date{2024, 2, 28}));
    d->user_step_days(1);
    EXPECT_EQ(d->date(), (Date{2024, 2, 29}));
    d->user_step_days(1);
    EXPECT_EQ(d->date(), (Date{2024, 3, 1}));
    EXPECT_EQ(notes(), repeat("NOTIFY 7 DTN_DATETIMECHANGE", 2));
    EXPECT_TRUE(d->set_range({2024, 1, 1}, {2024, 3, 10}));
    // Thirty days from 1 March would be 31 March. The step stops at the range's end on the 10th,
    // and the owner is told once, as for a whole step.
    d->user_step_days(30);
    EXPECT_EQ(d->date(), (Date{2024, 3, 10}));
    EXPECT_FALSE(d->set_range({2024, 5, 1}, {2024, 3, 10}));
    EXPECT_EQ(notes(), Notes{"NOTIFY 7 DTN_DATETIMECHANGE"});
}

// --- tabs and tables --------------------------------------------------------

TEST_P(Peers, TabBarChangeWaitsForTheOwnersAnswer) {
    const std::string changing = "NOTIFY 7 TCN_SELCHANGING", changed = "NOTIFY 7 TCN_SELCHANGE";
    auto t = factory_->tab_bar(*ui_, owner_, kId, Rect{0, 0, 300, 30}, kShown);
    EXPECT_EQ(t->insert(-1, "General"), 0);
    EXPECT_EQ(t->insert(-1, "Fonts"), 1);
    EXPECT_EQ(t->insert(0, "Colours"), 0);
    // The first tab put in becomes the current one. When another goes in before it, the current
    // index moves from 0 to 1, so that the same tab stays current.
    EXPECT_EQ(t->current(), 1);  // General moved along
    EXPECT_EQ(t->requested(), -1);
    EXPECT_FALSE(t->allow_change());  // nothing asked
    EXPECT_FALSE(t->refuse_change());

    // Refused: the tab stays, nothing more is told.
    EXPECT_TRUE(t->user_select(2));
    EXPECT_EQ(t->current(), 1);
    EXPECT_EQ(t->requested(), 2);
    EXPECT_EQ(notes(), (Notes{"NOTIFY 7 NM_SETFOCUS", changing}));
    EXPECT_TRUE(t->refuse_change());
    EXPECT_EQ(t->current(), 1);
    EXPECT_EQ(t->requested(), -1);
    EXPECT_EQ(notes(), Notes{});

    // Allowed: the tab changes, then the owner hears that it did.
    EXPECT_TRUE(t->user_select(2));
    EXPECT_EQ(notes(), Notes{changing});
    // Allowing makes the change first and posts the note after it, so an owner that handles
    // TCN_SELCHANGE finds the new tab in current().
    EXPECT_TRUE(t->allow_change());
    EXPECT_EQ(t->current(), 2);
    EXPECT_EQ(t->tab_text(t->current()), "Fonts");
    EXPECT_FALSE(t->allow_change());
    EXPECT_EQ(notes(), Notes{changed});

    // A newer choice replaces the one waiting; the program's own change
    // drops it; choosing the current tab asks nothing.
    EXPECT_TRUE(t->user_select(0) && t->user_select(1));
    EXPECT_EQ(t->requested(), 1);
    EXPECT_EQ(notes(), (Notes{changing, changing}));
    EXPECT_TRUE(t->set_current(0));
    EXPECT_EQ(t->requested(), -1);
    EXPECT_FALSE(t->allow_change());
    EXPECT_EQ(t->current(), 0);
    // Tab 0 is already current, so choosing it succeeds without a question. The next line does
    // ask, and removing a tab then drops that question, because its index may no longer mean the
    // same tab.
    EXPECT_TRUE(t->user_select(0));
    EXPECT_TRUE(t->user_select(2));
    EXPECT_TRUE(t->remove(1));
    EXPECT_EQ(t->requested(), -1);
    EXPECT_EQ(notes(), Notes{changing});

    ui_->enable_window(t->hwnd(), false);  // which takes its focus
    EXPECT_FALSE(t->user_select(1));
    EXPECT_EQ(t->requested(), -1);
    EXPECT_EQ(notes(), Notes{"NOTIFY 7 NM_KILLFOCUS"});
}

// How an owner uses it: it answers from its window procedure as it handles
// TCN_SELCHANGING, while the tab being left is still the current one.
TEST_P(Peers, TabBarOwnerAnswersAsItHandlesTheNotification) {
    auto t = factory_->tab_bar(*ui_, owner_, kId, Rect{0, 0, 300, 30}, kShown);
    for (const char* text : {"One", "Two", "Three"}) t->insert(-1, text);
    std::vector<std::string> heard;
    // The owner's own procedure is kept and put back at the end. The owner is destroyed in
    // TearDown, when `t` and `heard`, to which the lambda refers, no longer exist.
    WindowProc before =
        ui_->set_window_proc(owner_, [&](Hwnd h, std::uint32_t message, WParam w, LParam l) -> LResult {
            if (message != WM_NOTIFY || w != kId) return ui_->def_window_proc(h, message, w, l);
            if (l == TCN_SELCHANGING) {
                heard.push_back("changing " + std::to_string(t->current()) + " to " + std::to_string(t->requested()));
                // Tab "Two" may not be left.
                if (t->current() == 1) t->refuse_change();
                else t->allow_change();
            }
            if (l == TCN_SELCHANGE) heard.push_back("changed to " + std::to_string(t->current()));
            return 0;
        });
    auto pump = [&] {
        // This loop dispatches to the owner, where notes() would take the messages away before the
        // procedure saw them. The note that allow_change() posts from inside the procedure is
        // found by the same loop.
        Msg m;
        while (ui_->peek_message(m, 0, 0, 0, PM_REMOVE)) ui_->dispatch_message(m);
    };
    t->user_select(1);
    pump();
    t->user_select(2);
    pump();
    // The change from 0 to 1 is allowed and told. The one from 1 to 2 is refused, so its question
    // has no "changed" after it and tab 1 stays.
    EXPECT_EQ(heard, (std::vector<std::string>{"changing 0 to 1", "changed to 1", "changing 1 to 2"}));
    EXPECT_EQ(t->current(), 1);
    ui_->set_window_proc(owner_, before);
}

// Texts the program renames tell nobody; the tabs lie left to right, each
// as wide as its text until a width is set for all, and a height set holds
// for every tab.
TEST_P(Peers, TabBarTextsAndSizes) {
    auto t = factory_->tab_bar(*ui_, owner_, kId, Rect{0, 0, 400, 40}, kShown);
    for (const char* text : {"A", "A much longer tab", "&Mid"}) t->insert(-1, text);
    notes();
    EXPECT_TRUE(t->set_text(0, "Renamed"));
    EXPECT_FALSE(t->set_text(3, "none"));
    EXPECT_EQ(t->tab_text(0), "Renamed");
    EXPECT_EQ(notes(), Notes{});
    auto width = [&](int i) { return t->tab_rect(i).right - t->tab_rect(i).left; };
    auto height = [&](int i) { return t->tab_rect(i).bottom - t->tab_rect(i).top; };
    // A tab that does not exist has an empty rectangle, on either side of the valid indexes, so a
    // caller can ask without checking the count first.
    EXPECT_EQ(t->tab_rect(3), Rect{});
    EXPECT_EQ(t->tab_rect(-1), Rect{});
    EXPECT_GT(width(1), width(0));
    EXPECT_GT(height(0), 0);
    EXPECT_LE(t->tab_rect(0).right, t->tab_rect(1).left);
    EXPECT_LE(t->tab_rect(1).right, t->tab_rect(2).left);

    EXPECT_TRUE(t->set_tab_size(60, 28));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(width(i), 60) << i;
        EXPECT_EQ(height(i), 28) << i;
    }
    // With one width for all, the tabs follow each other without a gap, so the second starts
    // exactly 60 to the right of the first.
    EXPECT_EQ(t->tab_rect(1).left, t->tab_rect(0).left + 60);
    // Width 0: as wide as the text again, the height kept.
    EXPECT_TRUE(t->set_tab_size(0, 28));
    EXPECT_GT(width(1), width(0));
    EXPECT_EQ(height(1), 28);
    EXPECT_FALSE(t->set_tab_size(-1, 0));
}

// The bar with the focus takes Left and Right: the tab beside the current
// one is asked for as a click asks, and the owner learns a key asked;
// nothing at either end, and no other key.
TEST_P(Peers, TabBarKeysAskForTheNextTabAndSayAKeyAsked) {
    const std::string changing = "NOTIFY 7 TCN_SELCHANGING";
    auto t = factory_->tab_bar(*ui_, owner_, kId, Rect{0, 0, 300, 30}, kShown);
    for (const char* text : {"One", "Two", "Three"}) t->insert(-1, text);
    ASSERT_TRUE(t->take_focus());
    notes();
    EXPECT_TRUE(t->user_key(VK_RIGHT));
    EXPECT_EQ(t->requested(), 1);
    // requested_by_key() belongs to the question that is waiting. It turns false once the change
    // is allowed, and a later click does not inherit it.
    EXPECT_TRUE(t->requested_by_key());
    EXPECT_EQ(t->current(), 0);
    EXPECT_EQ(notes(), Notes{changing});
    EXPECT_TRUE(t->allow_change());
    EXPECT_EQ(t->current(), 1);
    EXPECT_FALSE(t->requested_by_key());
    notes();
    EXPECT_TRUE(t->user_key(VK_LEFT));
    EXPECT_EQ(t->requested(), 0);
    EXPECT_TRUE(t->refuse_change());
    // A click asks, not a key.
    EXPECT_TRUE(t->user_select(2));
    EXPECT_EQ(t->requested(), 2);
    EXPECT_FALSE(t->requested_by_key());
    EXPECT_TRUE(t->allow_change());
    notes();
    // The third tab is the last, so Right does not wrap round to the first. Down is not a key of
    // the bar, and Left with Ctrl held is left for others. A refused key answers false and leaves
    // no question behind.
    EXPECT_FALSE(t->user_key(VK_RIGHT));
    EXPECT_FALSE(t->user_key(VK_DOWN));
    EXPECT_FALSE(t->user_key(VK_LEFT, Modifiers{false, true}));
    EXPECT_EQ(t->requested(), -1);
    EXPECT_EQ(t->current(), 2);
    EXPECT_EQ(notes(), Notes{});
}

// Rows: several with TCS_MULTILINE, the current tab's row lowest, each
// row filled to the bar's width unless ragged or of one width; one row too
// long for the bar shows the current tab.
TEST_P(Peers, TabBarRowsWrapJustifyAndKeepTheCurrentTabShown) {
    const char* texts[] = {"First tab", "Second tab", "Third tab", "Fourth tab", "Fifth", "Sixth tab here"};
    auto make = [&](std::uint32_t style, int width) {
        auto t = factory_->tab_bar(*ui_, owner_, kId, Rect{0, 0, width, 120}, kShown | style);
        for (const char* text : texts) t->insert(-1, text);
        return t;
    };
    auto w = [](const Rect& r) { return r.right - r.left; };
    // The rows as the tabs' tops give them, each row's tabs left to right.
    auto rows_of = [](TabBarPeer& t) {
        std::map<int, std::vector<Rect>> rows;
        // Tabs with the same top are one row. The map sorts the rows from top to bottom, and the
        // tabs enter a row in the order of their indexes, so neighbours in the list are neighbours
        // on the bar.
        for (int i = 0; i < t.count(); ++i) rows[t.tab_rect(i).top].push_back(t.tab_rect(i));
        return rows;
    };
    for (std::uint32_t style : {TCS_MULTILINE, TCS_MULTILINE | TCS_RAGGEDRIGHT, TCS_MULTILINE | TCS_FIXEDWIDTH}) {
        SCOPED_TRACE(style);
        auto t = make(style, 220);
        const auto rows = rows_of(*t);
        EXPECT_GE(t->rows(), 2);
        EXPECT_EQ(int(rows.size()), t->rows());
        int lowest = 0;
        for (const auto& [top, tabs] : rows) {
            lowest = std::max(lowest, tabs.front().bottom);
            // The rows keep 2 free at each side, so in a bar of 220 they run from 2 to 218. Within
            // a row a tab starts where the one before it ends. Justified rows must reach 218
            // exactly, while ragged ones and those of one width may end sooner.
            EXPECT_EQ(tabs.front().left, 2);
            for (size_t k = 1; k < tabs.size(); ++k) EXPECT_EQ(tabs[k].left, tabs[k - 1].right);
            EXPECT_LE(tabs.back().right, 218);
            if (style == TCS_MULTILINE) EXPECT_EQ(tabs.back().right, 218);
        }
        if (style & TCS_RAGGEDRIGHT) {
            bool short_row = false;
            for (const auto& [top, tabs] : rows) short_row = short_row || tabs.back().right < 218;
            EXPECT_TRUE(short_row);
        }
        if (style & TCS_FIXEDWIDTH)
            for (int i = 1; i < t->count(); ++i) EXPECT_EQ(w(t->tab_rect(i)), w(t->tab_rect(0))) << i;
        // The current tab's row lies next to the page.
        EXPECT_EQ(t->tab_rect(0).bottom, lowest);
        // Choosing the last tab brings its row to the bottom, next to the page, and the row of tab
        // 0 moves up. The rows change places, so a rectangle read before a change of tab is no
        // longer valid after it.
        ASSERT_TRUE(t->set_current(t->count() - 1));
        EXPECT_EQ(t->tab_rect(t->count() - 1).bottom, lowest);
        EXPECT_LT(t->tab_rect(0).bottom, lowest);
        EXPECT_EQ(t->rows(), int(rows_of(*t).size()));
    }
    // Ragged tabs are as wide as their texts; justified ones are wider.
    auto ragged = make(TCS_MULTILINE | TCS_RAGGEDRIGHT, 220);
    auto justified = make(TCS_MULTILINE, 220);
    int ragged_sum = 0, justified_sum = 0;
    for (int i = 0; i < ragged->count(); ++i) {
        // The widths may be equal where a tab has a row to itself or the row was full, so tab by
        // tab the test asks for no less. The sum has to be larger, since at least one row was
        // stretched.
        EXPECT_GE(w(justified->tab_rect(i)), w(ragged->tab_rect(i))) << i;
        ragged_sum += w(ragged->tab_rect(i));
        justified_sum += w(justified->tab_rect(i));
    }
    EXPECT_GT(justified_sum, ragged_sum);

    // One row: all on it, justified to the width when they fit.
    auto one = make(0, 2000);
    EXPECT_EQ(one->rows(), 1);
    EXPECT_EQ(one->tab_rect(5).right, 1998);
    auto loose = make(TCS_RAGGEDRIGHT, 2000);
    EXPECT_LT(loose->tab_rect(5).right, 1998);
    // Too long for the bar: the current tab stays in view.
    auto narrow = make(0, 150);
    EXPECT_EQ(narrow->rows(), 1);
    EXPECT_GT(w(narrow->tab_rect(0)), 0);
    // In a bar of 150 the six tabs do not fit. With the last one current, the first is scrolled
    // out and its rectangle has no width; that is how a caller can tell a hidden tab from a shown
    // one.
    ASSERT_TRUE(narrow->set_current(5));
    EXPECT_GT(w(narrow->tab_rect(5)), 0);
    EXPECT_EQ(w(narrow->tab_rect(0)), 0);
    auto none = factory_->tab_bar(*ui_, owner_, kId, Rect{0, 0, 200, 30}, kShown | TCS_MULTILINE);
    EXPECT_EQ(none->rows(), 0);
}

// On a display the owner sees the pointer over the bar: a click comes as
// the button's press, then the change it asks for, then the release.
TEST_P(Peers, TabBarOwnerSeesThePointerBeforeTheChange) {
    if (GetParam() == Side::headless) return;  // no pointer of its own
    auto t = factory_->tab_bar(*ui_, owner_, kId, Rect{0, 0, 300, 30}, kShown);
    for (const char* text : {"One", "Two"}) t->insert(-1, text);
    notes();
    ASSERT_TRUE(t->user_select(1));
    // The toolkit's mouse events become messages of the facade during this call, so it has to come
    // before the queue is read.
    backend_->wait(0);
    std::vector<std::string> seen;
    Msg m;
    // The queue is read by hand because notes() would dispatch the button messages without listing
    // them, and their place round the question is what this test is about.
    while (ui_->peek_message(m, 0, 0, 0, PM_REMOVE)) {
        if (m.hwnd != owner_) {
            ui_->dispatch_message(m);
            continue;
        }
        if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) {
            // The point can be compared with the tab's rectangle directly, as the bar stands at
            // (0, 0) of the owner.
            const Rect r = t->tab_rect(1);
            const int x = low_word(WParam(m.lparam)), y = high_word(WParam(m.lparam));
            seen.push_back(m.message == WM_LBUTTONDOWN ? "down" : "up");
            EXPECT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom) << x << "," << y;
        } else if (m.message == WM_NOTIFY && m.lparam == TCN_SELCHANGING) {
            seen.push_back("changing");
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "changing", "up"}));
}

// Makes up its texts from the indexes, so a table of a thousand rows needs no stored data. Valid
// rows are 0 to 999 and valid columns 0 to 2. The table is given a pointer to the model, so the
// tests declare the model first and it outlives the table.
class Cells : public TableModel {
  public:
    int rows() const override { return 1000; }
    int columns() const override { return 3; }
    std::string cell(int r, int c) const override { return std::to_string(r) + "," + std::to_string(c); }
    std::string header(int c) const override { return "col " + std::to_string(c); }
};

TEST_P(Peers, TableClicksMoveTheCurrentRow) {
    Cells cells;
    auto t = factory_->table(*ui_, owner_, kId, Rect{0, 0, 300, 200}, kShown);
    ASSERT_TRUE(t->set_model(&cells));
    EXPECT_EQ(t->current_row(), -1);
    EXPECT_TRUE(t->user_click(5, 1));
    EXPECT_EQ(t->current_row(), 5);
    EXPECT_EQ(notes(), (Notes{"NOTIFY 7 NM_SETFOCUS", "NOTIFY 7 LVN_ITEMCHANGED", "NOTIFY 7 NM_CLICK"}));
    // The row is the one already current and just the column differs, so the owner hears of the
    // click and not of a changed item.
    t->user_click(5, 2);
    EXPECT_EQ(notes(), Notes{"NOTIFY 7 NM_CLICK"});
    EXPECT_TRUE(t->set_top_row(500));
    EXPECT_EQ(t->top_row(), 500);
    EXPECT_TRUE(t->user_click(900, 0));
    EXPECT_EQ(t->current_row(), 900);
    // Row 1000 and column 3 are each one past the end. The refused clicks tell nothing, and
    // neither does the program's own change of row, so the last check holds the notes of row 900
    // alone.
    EXPECT_FALSE(t->user_click(1000, 0));
    EXPECT_FALSE(t->user_click(0, 3));
    EXPECT_TRUE(t->set_current_row(10));
    EXPECT_EQ(notes(), (Notes{"NOTIFY 7 LVN_ITEMCHANGED", "NOTIFY 7 NM_CLICK"}));
}

// --- menus and bars ---------------------------------------------------------

MenuView file_menu() {
    MenuView m;
    MenuView::Item file;
    file.text = "&File";
    file.is_popup = true;
    MenuView::Item open;
    open.id = 10;
    open.text = "&Open...\tCtrl+O";
    MenuView::Item save;
    save.id = 11;
    save.text = "&Save";
    save.enabled = false;
    MenuView::Item sep;
    sep.separator = true;
    file.popup = {open, sep, save};
    m.items = {file};
    return m;
}

TEST_P(Peers, MenuBarCommandsGoToTheOwner) {
    auto bar = factory_->menu_bar(*ui_, owner_, 0, Rect{0, 0, 400, 22});
    ASSERT_TRUE(bar->set_menu(file_menu()));
    EXPECT_TRUE(bar->user_choose(10));
    EXPECT_FALSE(bar->user_choose(11));  // grayed
    EXPECT_FALSE(bar->user_choose(99));
    // This turns Save on and checks it. The peer changes its own copy of the menu, which menu()
    // shows and from which the next choice is judged, so the menu need not be set again.
    EXPECT_TRUE(bar->set_item_state(11, true, true));
    EXPECT_TRUE(bar->menu().items[0].popup[2].checked);
    EXPECT_TRUE(bar->user_choose(11));
    EXPECT_EQ(notes(), (Notes{"COMMAND 10 0", "COMMAND 11 0"}));
}

// The owner hears of a popup as it opens, before it shows, and brings its
// items up to date then.
TEST_P(Peers, MenuBarPopupTellsTheOwnerAsItOpens) {
    auto bar = factory_->menu_bar(*ui_, owner_, 0, Rect{0, 0, 400, 22});
    MenuView m = file_menu();
    MenuView::Item edit;
    edit.is_popup = true;
    edit.text = "&Edit";
    MenuView::Item copy;
    copy.id = 20;
    copy.text = "&Copy";
    edit.popup = {copy};
    m.items.push_back(edit);
    ASSERT_TRUE(bar->set_menu(m));
    std::vector<LParam> opened;
    WindowProc before = ui_->set_window_proc(owner_, [&](Hwnd h, std::uint32_t message, WParam w, LParam l) -> LResult {
        if (message != WM_INITMENUPOPUP) return ui_->def_window_proc(h, message, w, l);
        // wparam is 0 for a popup of the bar itself, and lparam is its place in the bar.
        EXPECT_EQ(w, 0u);
        opened.push_back(l);
        // The procedure turns Save on whichever popup opens. This call happens while the peer is
        // opening a popup, so the peer has to bear a change to its menu at that moment.
        bar->set_item_state(11, true, true);
        return 0;
    });
    EXPECT_FALSE(bar->user_choose(11));  // grayed until the popup opens
    EXPECT_TRUE(bar->user_open(1));
    EXPECT_EQ(opened, (std::vector<LParam>{1}));
    EXPECT_TRUE(bar->user_open(0));
    EXPECT_EQ(opened, (std::vector<LParam>{1, 0}));
    EXPECT_TRUE(bar->menu().items[0].popup[2].checked);
    // The bar has two popups, at 0 and 1. A place outside them opens nothing and does not reach
    // the procedure.
    EXPECT_FALSE(bar->user_open(2));
    EXPECT_FALSE(bar->user_open(-1));
    EXPECT_TRUE(bar->user_choose(11));
    EXPECT_EQ(notes(), (Notes{"COMMAND 11 0"}));
    ui_->set_window_proc(owner_, before);
}

TEST_P(Peers, PopupMenuChoiceAndDismissal) {
    auto p = factory_->popup_menu(*ui_, owner_);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->popup({200, 200}));  // nothing in it yet
    p->set_menu(file_menu());
    EXPECT_FALSE(p->user_choose(10));  // not shown
    ASSERT_TRUE(p->popup({200, 200}));
    EXPECT_TRUE(p->shown());
    EXPECT_TRUE(p->user_choose(10));
    EXPECT_FALSE(p->shown());
    ASSERT_TRUE(p->popup({200, 200}));
    // Dismissing closes the menu without a command, so the one note at the end comes from the
    // choice made before.
    EXPECT_TRUE(p->user_dismiss());
    EXPECT_EQ(notes(), Notes{"COMMAND 10 0"});
}

// The menu loop as the owner hears it: its start, the popups opening,
// where the user is (the command, or the popup an item opens), its end.
class MenuLoopLog {
  public:
    MenuLoopLog(Ui& ui, Hwnd owner) : ui_(ui), owner_(owner) {
        before_ = ui.set_window_proc(owner, [this](Hwnd h, std::uint32_t message, WParam w, LParam l) -> LResult {
            switch (message) {
            case WM_INITMENU: lines.push_back("INITMENU"); return 0;
            case WM_HELP:
                // For this message lparam is a pointer to a HelpInfo, which is read at once and
                // not kept. help_answer becomes the message's result, which is how a test makes
                // the owner close the menu.
                lines.push_back(reinterpret_cast<const HelpInfo*>(l)->context_type == HELPINFO_MENUITEM ? "HELP item"
                                                                                                   : "HELP");
                return help_answer;
            case WM_INITMENUPOPUP:
                // A popup of the bar comes with wparam 0 even when it has a handle, while a
                // submenu comes with its handle there. In both cases lparam is the place in the
                // menu above it.
                lines.push_back(w == 0 ? "INITMENUPOPUP " + std::to_string(l)
                                       : "INITMENUPOPUP submenu " + std::to_string(w) + " at " + std::to_string(l));
                return 0;
            case WM_MENUSELECT:
                // The end of the loop comes as a selection message with a special high word and no
                // menu. It is tested before the popup flag, so that the end cannot be written down
                // as a selected popup.
                if (high_word(w) == kMenuClosed && l == 0)
                    lines.push_back("CLOSED");
                else if ((high_word(w) & MF_POPUP) != 0)
                    lines.push_back("SELECT popup " + std::to_string(l));
                else
                    lines.push_back("SELECT " + std::to_string(low_word(w)) +
                                    ((high_word(w) & MF_GRAYED) != 0 ? " grayed" : ""));
                return 0;
            default: return ui_.def_window_proc(h, message, w, l);
            }
        });
    }
    ~MenuLoopLog() { ui_.set_window_proc(owner_, before_); }
    std::vector<std::string> lines;
    LResult help_answer = 0;

  private:
    Ui& ui_;
    Hwnd owner_;
    WindowProc before_;
};

// A menu bar with File (handle 5) and Edit (handle 6) popups.
MenuView two_popups() {
    MenuView m = file_menu();
    m.items[0].handle = 5;
    MenuView::Item edit;
    edit.is_popup = true;
    edit.text = "&Edit";
    edit.handle = 6;
    MenuView::Item copy;
    copy.id = 20;
    copy.text = "&Copy";
    edit.popup = {copy};
    m.items.push_back(edit);
    return m;
}

TEST_P(Peers, MenuBarLoopTellsWhereTheUserIsAndEndsBeforeTheCommand) {
    auto bar = factory_->menu_bar(*ui_, owner_, 0, Rect{0, 0, 400, 22});
    ASSERT_TRUE(bar->set_menu(two_popups()));
    MenuLoopLog log(*ui_, owner_);
    // Without an open popup there is no place for the user to be, so selecting and closing are
    // refused and write no line.
    EXPECT_FALSE(bar->user_select(10));  // no popup open
    EXPECT_FALSE(bar->user_close());
    ASSERT_TRUE(bar->user_open(0));
    EXPECT_TRUE(bar->user_select(10));
    // A grayed item can be selected though it cannot be chosen, and the owner hears of it with the
    // gray flag.
    EXPECT_TRUE(bar->user_select(11));
    EXPECT_FALSE(bar->user_select(99));
    // Handle 6 is Edit in the bar while File is the open popup. The owner is given the place in
    // the bar, 1 here, in the selection message's low word.
    EXPECT_TRUE(bar->user_select_popup(6));
    EXPECT_FALSE(bar->user_select_popup(7));
    EXPECT_TRUE(bar->user_close());
    EXPECT_FALSE(bar->user_close());
    ASSERT_TRUE(bar->user_open(1));
    // A choice ends the loop first and posts its command after that. The log closes with CLOSED,
    // and the command is still waiting for notes(), so an owner handles it with the menu already
    // gone.
    EXPECT_TRUE(bar->user_choose(20));
    backend_->wait(0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"INITMENU", "INITMENUPOPUP 0", "SELECT 10", "SELECT 11 grayed",
                                                   "SELECT popup 6", "CLOSED", "INITMENU", "INITMENUPOPUP 1",
                                                   "CLOSED"}));
    EXPECT_EQ(notes(), Notes{"COMMAND 20 0"});
}

// A submenu inside a popup tells the owner as it opens, by its handle and
// its place in the popup above it, as deep as it lies; a grayed one, a
// bar's own popup or an unknown handle opens nothing.
TEST_P(Peers, MenuBarSubmenusTellTheOwnerAsTheyOpen) {
    MenuView m = two_popups();
    MenuView::Item older;
    older.is_popup = true;
    older.text = "&Older";
    older.handle = 8;
    MenuView::Item old_file;
    old_file.id = 31;
    old_file.text = "&Old";
    older.popup = {old_file};
    MenuView::Item recent;
    recent.is_popup = true;
    recent.text = "&Recent";
    recent.handle = 7;
    MenuView::Item last;
    last.id = 30;
    last.text = "&Last";
    recent.popup = {last, older};
    // Starts as a copy of Recent and is then grayed and emptied, with a handle of its own. It must
    // stay shut because of its state and not because its handle is unknown.
    MenuView::Item locked = recent;
    locked.text = "Loc&ked";
    locked.handle = 9;
    locked.enabled = false;
    locked.popup = {};
    m.items[0].popup.push_back(recent);  // place 3, after Open, a line and Save
    m.items[0].popup.push_back(locked);
    auto bar = factory_->menu_bar(*ui_, owner_, 0, Rect{0, 0, 400, 22});
    ASSERT_TRUE(bar->set_menu(m));
    MenuLoopLog log(*ui_, owner_);
    EXPECT_FALSE(bar->user_open_submenu(7));  // no popup open
    ASSERT_TRUE(bar->user_open(0));
    // Recent is the fourth item of File, place 3, and Older the second of Recent, place 1. The
    // depth does not matter to the message: the place counts within the popup directly above.
    EXPECT_TRUE(bar->user_open_submenu(7));
    EXPECT_TRUE(bar->user_open_submenu(8));
    EXPECT_FALSE(bar->user_open_submenu(9));
    EXPECT_FALSE(bar->user_open_submenu(6));
    EXPECT_FALSE(bar->user_open_submenu(99));
    EXPECT_TRUE(bar->user_choose(31));
    backend_->wait(0);
    // Where the user is on the way (WM_MENUSELECT) is not asked here.
    std::erase_if(log.lines, [](const std::string& line) { return line.starts_with("SELECT"); });
    EXPECT_EQ(log.lines, (std::vector<std::string>{"INITMENU", "INITMENUPOPUP 0", "INITMENUPOPUP submenu 7 at 3",
                                                   "INITMENUPOPUP submenu 8 at 1", "CLOSED"}));
    EXPECT_EQ(notes(), Notes{"COMMAND 31 0"});
}

// F1 in an open popup asks the owner; its nonzero answer closes the menu.
TEST_P(Peers, MenuBarF1AsksTheOwnerWhichMayCloseTheMenu) {
    auto bar = factory_->menu_bar(*ui_, owner_, 0, Rect{0, 0, 400, 22});
    ASSERT_TRUE(bar->set_menu(two_popups()));
    MenuLoopLog log(*ui_, owner_);
    EXPECT_FALSE(bar->user_help());  // no popup open
    ASSERT_TRUE(bar->user_open(0));
    EXPECT_TRUE(bar->user_help());
    // The first answer was 0, so the popup is still open and the selection goes through. After the
    // answer of 1 the same call is refused, which shows the menu closed without any further call.
    EXPECT_TRUE(bar->user_select(10));  // still open
    log.help_answer = 1;
    EXPECT_TRUE(bar->user_help());
    EXPECT_FALSE(bar->user_select(10));  // closed
    backend_->wait(0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"INITMENU", "INITMENUPOPUP 0", "HELP item", "SELECT 10",
                                                   "HELP item", "CLOSED"}));
}

TEST_P(Peers, PopupMenuTellsWhereTheUserIs) {
    auto p = factory_->popup_menu(*ui_, owner_);
    p->set_menu(file_menu());
    MenuLoopLog log(*ui_, owner_);
    EXPECT_FALSE(p->user_select(10));  // not shown
    ASSERT_TRUE(p->popup({200, 200}));
    EXPECT_TRUE(p->user_select(10));
    // No item has command 12, so nothing is selected and the log keeps its single line.
    EXPECT_FALSE(p->user_select(12));
    EXPECT_EQ(log.lines, std::vector<std::string>{"SELECT 10"});
}

// In a bar, the first right-justified item and those after it stand at
// the bar's right end.
TEST_P(Peers, MenuBarRightJustifiedItemsStandAtTheRightEnd) {
    auto bar = factory_->menu_bar(*ui_, owner_, 0, Rect{0, 0, 400, 22});
    MenuView m = two_popups();
    MenuView::Item help;
    help.id = 30;
    help.text = "&Help";
    help.right_justify = true;
    m.items.push_back(help);
    ASSERT_TRUE(bar->set_menu(m));
    EXPECT_TRUE(bar->menu().items[2].right_justify);
    if (GetParam() == Side::headless) return;
    // The toolkit lays the bar out during this call, and the places are asked for after it.
    // Headless there is no layout, so that side ends once the flag is seen in the stored menu.
    backend_->wait(0);
    std::vector<Rect> places;
    ASSERT_TRUE(qt_menu_item_places(*bar, &places));
    ASSERT_EQ(places.size(), 3u);
    EXPECT_LT(places[1].right, 200) << "Edit stays at the left";
    EXPECT_GE(places[2].right, 390) << "Help stands at the right end";
    EXPECT_TRUE(bar->user_choose(30));
    EXPECT_EQ(notes(), Notes{"COMMAND 30 0"});
}

// A popup of more items than a column holds starts a second column; the
// toolkit starts it where the screen's column is full, which is where
// its screen information says.
TEST_P(Peers, PopupMenuColumnBreak) {
    const int per = backend_->screen_info().menu_column_items;
    ASSERT_GT(per, 1);
    MenuView m;
    for (int i = 0; i < per + 2; ++i) {
        MenuView::Item item;
        item.id = static_cast<std::uint32_t>(100 + i);
        item.text = "Item " + std::to_string(i);
        // The break stands on the first item past a full column. With a column of 20 that is the
        // item at 20, and the menu has 22, so two stand in the second column.
        item.column_break = i == per;
        m.items.push_back(item);
    }
    auto p = factory_->popup_menu(*ui_, owner_);
    ASSERT_TRUE(p->set_menu(m));
    ASSERT_TRUE(p->popup({0, 0}));
    if (GetParam() == Side::headless) return;
    std::vector<Rect> places;
    ASSERT_TRUE(qt_menu_item_places(*p, &places));
    ASSERT_EQ(places.size(), m.items.size());
    // The last item of the first column shares its left edge with the first item. The next one
    // stands further right and at the same top, which is where a new column begins.
    EXPECT_EQ(places[static_cast<std::size_t>(per - 1)].left, places[0].left);
    EXPECT_GT(places[static_cast<std::size_t>(per)].left, places[0].left) << "the second column";
    EXPECT_EQ(places[static_cast<std::size_t>(per)].top, places[0].top);
}

// Every item with a column break is the top of a new column, and no
// column starts elsewhere: columns ended early by a break, separator
// lines counted as items (they are thinner than items), columns as long
// as the screen's, and a submenu's own breaks.
TEST_P(Peers, PopupMenuColumnsStartExactlyAtTheirBreaks) {
    const int per = backend_->screen_info().menu_column_items;
    ASSERT_GT(per, 3);
    auto make = [](int count, const std::vector<int>& breaks, int separator_every, std::uint32_t first_id) {
        std::vector<MenuView::Item> items;
        for (int i = 0; i < count; ++i) {
            MenuView::Item item;
            // Every n-th item is a separator: with 3 these are the items 2, 5, 8 and so on, and
            // with 0 there are none. They take up an index like the others, so a break can fall on
            // one.
            if (separator_every > 0 && i % separator_every == separator_every - 1) {
                item.separator = true;
            } else {
                item.id = first_id + static_cast<std::uint32_t>(i);
                item.text = "Item ";
                item.text += std::to_string(i);
                // Some items carry a check mark, so the columns are measured with marked and
                // unmarked items mixed.
                item.checked = i % 5 == 0;
            }
            item.column_break = std::find(breaks.begin(), breaks.end(), i) != breaks.end();
            items.push_back(item);
        }
        return items;
    };
    struct Case {
        const char* name;
        int count;
        std::vector<int> breaks;
        int separator_every;
    };
    const Case cases[] = {
        {"full columns with separators", 2 * per + 3, {per, 2 * per}, 3},
        {"short columns", per + 4, {2, 5, per}, 4},
        {"no separators", per + 1, {per}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuView m;
        m.items = make(c.count, c.breaks, c.separator_every, 100);
        // A submenu in the last column, with breaks of its own.
        MenuView::Item sub;
        sub.is_popup = true;
        sub.handle = 77;
        sub.text = "More";
        // The submenu's ids start at 500 and the popup's at 100. Its eight items break at 3 and 6,
        // which gives columns of 3, 3 and 2.
        sub.popup = make(8, {3, 6}, 4, 500);
        m.items.push_back(sub);
        const std::vector<int>& breaks = c.breaks;
        auto p = factory_->popup_menu(*ui_, owner_);
        ASSERT_TRUE(p->set_menu(m));
        ASSERT_TRUE(p->popup({0, 0}));
        if (GetParam() == Side::headless) continue;
        std::vector<Rect> places;
        ASSERT_TRUE(qt_menu_item_places(*p, &places));
        // The toolkit side may put blanks into a column that ends early. They must not show up
        // among the places, or the indexes would no longer match the items.
        ASSERT_EQ(places.size(), m.items.size()) << "a filler is no item";
        for (std::size_t i = 1; i < places.size(); ++i) {
            const bool starts = std::find(breaks.begin(), breaks.end(), int(i)) != breaks.end();
            // In the short case the breaks at 2 and 5 give columns that start with items 2 and 5.
            // Such an item has the top of item 0 and stands right of the one before it; the others
            // keep the left edge and lie below their neighbour.
            if (starts) {
                EXPECT_EQ(places[i].top, places[0].top) << i << ": the top of a column";
                EXPECT_GT(places[i].left, places[i - 1].left) << i << ": a new column";
            } else {
                EXPECT_EQ(places[i].left, places[i - 1].left) << i << ": the same column";
                EXPECT_GE(places[i].top, places[i - 1].bottom) << i << ": below the item before";
            }
        }
        // The submenu's columns too.
        std::vector<Rect> inner;
        ASSERT_TRUE(qt_popup_item_places(*p, 77, &inner));
        ASSERT_EQ(inner.size(), 8u);
        // Two neighbours share a left edge unless the second starts a column, so the comparison
        // must fail at 3 and 6 and hold at the rest.
        for (std::size_t i = 1; i < inner.size(); ++i)
            EXPECT_EQ(inner[i].left == inner[i - 1].left, i != 3 && i != 6) << "submenu item " << i;
    }
}

// The keys go through a popup whose columns end at breaks as through any
// other: the arrows step over separators and the blanks that end short
// columns, right and left go between the columns, an access key chooses,
// and a submenu opens.
TEST_P(Peers, PopupMenuKeysCrossColumnsEndedByBreaks) {
    if (GetParam() == Side::headless) return;
    MenuView m;
    const char* texts[] = {"&Alpha", "", "&Beta", "&Gamma", "&Delta", "", "&More"};
    for (int i = 0; i < 7; ++i) {
        MenuView::Item item;
        item.separator = *texts[i] == 0;
        item.id = item.separator ? 0u : static_cast<std::uint32_t>(200 + i);
        item.text = texts[i];
        // Items 1 and 5 are separators, and the breaks at 2 and 5 give three columns: Alpha and a
        // line, then Beta, Gamma and Delta, then a line and More. The last column thus starts with
        // a separator, which the arrows have to pass as well.
        item.column_break = i == 2 || i == 5;
        item.checked = i == 3;
        if (i == 6) {
            item.id = 0;
            item.is_popup = true;
            item.handle = 88;
            MenuView::Item inner;
            inner.id = 300;
            inner.text = "&Inner";
            item.popup.push_back(inner);
        }
        m.items.push_back(item);
    }
    auto p = factory_->popup_menu(*ui_, owner_);
    ASSERT_TRUE(p->set_menu(m));
    ASSERT_TRUE(p->popup({0, 0}));
    std::string active;
    // Down goes from Alpha over the line to Beta in the next column, and from Delta over the line
    // to More. Up from More returns to Delta. Right on More opens its submenu, where Inner becomes
    // active.
    const std::pair<std::uint32_t, const char*> steps[] = {
        {VK_DOWN, "&Alpha"}, {VK_DOWN, "&Beta"}, {VK_DOWN, "&Gamma"}, {VK_DOWN, "&Delta"},
        {VK_DOWN, "&More"},  {VK_UP, "&Delta"},  {VK_DOWN, "&More"},  {VK_RIGHT, "&Inner"},
    };
    for (const auto& [vk, expected] : steps) {
        ASSERT_TRUE(qt_menu_key(*p, vk, &active));
        EXPECT_EQ(active, expected) << "after key " << vk;
    }
    // Escape closes the submenu and leaves the popup open; otherwise the access key below would
    // have nothing to act on.
    ASSERT_TRUE(qt_menu_key(*p, VK_ESCAPE, &active));
    // Gamma's access key chooses it.
    notes();
    ASSERT_TRUE(qt_menu_key(*p, 'G', &active));
    // Gamma is item 3 and has the id 200 + 3. The key chooses it at once, which closes the popup
    // and posts the command.
    EXPECT_EQ(notes(), Notes{"COMMAND 203 0"});
    EXPECT_FALSE(p->shown());
}

TEST_P(Peers, ToolBarButtonsAndAHeldControl) {
    auto bar = factory_->tool_bar(*ui_, owner_, 0xE800, Rect{0, 0, 400, 30});
    std::vector<ToolButton> buttons(4);
    buttons[0].id = 100;
    buttons[0].text = "New";
    buttons[1].kind = ToolButton::kCheck;
    buttons[1].id = 101;
    buttons[1].text = "Bold";
    buttons[2].kind = ToolButton::kSeparator;
    buttons[3].id = 102;
    buttons[3].text = "Print";
    buttons[3].enabled = false;
    ASSERT_TRUE(bar->set_buttons(buttons));
    EXPECT_TRUE(bar->user_click(100));
    EXPECT_TRUE(bar->user_click(101));
    EXPECT_TRUE(bar->checked(101));
    EXPECT_FALSE(bar->user_click(102));
    EXPECT_EQ(notes(), (Notes{"COMMAND 100 0", "COMMAND 101 0"}));
    auto font = factory_->combo_box(*ui_, owner_, 200, Rect{0, 0, 120, 24}, kShown | CBS_DROPDOWNLIST);
    // A control can stand just in a separator's place. Item 0 is a button and refuses it, while
    // item 2 is a separator and takes it.
    EXPECT_FALSE(bar->hold(0, *font));  // not a separator
    EXPECT_TRUE(bar->hold(2, *font));
    EXPECT_EQ(bar->held(2), font->hwnd());
    EXPECT_FALSE(ui_->is_window_visible(font->hwnd()));  // the bar shows it
    // The facade counts the held box's own window as hidden, yet its peer goes on working: items
    // can be added and chosen, and the notes carry the box's id 200 and not the bar's.
    EXPECT_TRUE(font->add("Courier") == 0 && font->user_choose(0));
    EXPECT_EQ(notes(), (Notes{command(200, CBN_SETFOCUS), "COMMAND 200 CBN_DROPDOWN", "COMMAND 200 SELCHANGE",
                              "COMMAND 200 CBN_CLOSEUP"}));
    EXPECT_TRUE(bar->set_state(102, true, false));
    EXPECT_TRUE(bar->user_click(102));
    EXPECT_EQ(notes(), Notes{"COMMAND 102 0"});
    // The items stand left to right, the held control in its place.
    backend_->wait(0);
    // Starts with a right edge of 0, so the first item is compared like the others. From then on
    // an item may not begin before the one to its left ends.
    Rect before{};
    for (std::size_t k = 0; k < buttons.size(); ++k) {
        const Rect r = bar->item_rect(k);
        EXPECT_FALSE(r.empty()) << k;
        EXPECT_GE(r.left, before.right) << k;
        before = r;
    }
    EXPECT_GE(bar->item_rect(2).width(), 60) << "the combo box's place";
    // Index 4 is one past the last button and gives an empty rectangle.
    EXPECT_TRUE(bar->item_rect(4).empty());
}

TEST_P(Peers, StatusBarPanes) {
    auto bar = factory_->status_bar(*ui_, owner_, 0xE801, Rect{0, 380, 400, 400});
    EXPECT_EQ(bar->pane_count(), 1);
    ASSERT_TRUE(bar->set_panes({100, 60, -1}));
    EXPECT_EQ(bar->pane_count(), 3);
    EXPECT_TRUE(bar->set_pane_text(2, "Ready"));
    EXPECT_EQ(bar->pane_text(2), "Ready");
    EXPECT_EQ(bar->pane_text(0), "");
    EXPECT_FALSE(bar->set_pane_text(3, "x"));
    // An empty list is refused, and the three panes with their texts stay, as the text of pane 2
    // shows further down.
    EXPECT_FALSE(bar->set_panes({}));
    // Frames: normal, none, standing out; new panes are normal again.
    EXPECT_EQ(bar->pane_style(0), PaneStyle::normal);
    EXPECT_TRUE(bar->set_pane_style(0, PaneStyle::no_borders));
    EXPECT_TRUE(bar->set_pane_style(1, PaneStyle::pop_out));
    EXPECT_FALSE(bar->set_pane_style(3, PaneStyle::pop_out));
    EXPECT_EQ(bar->pane_style(0), PaneStyle::no_borders);
    EXPECT_EQ(bar->pane_style(1), PaneStyle::pop_out);
    EXPECT_EQ(bar->pane_style(2), PaneStyle::normal);
    EXPECT_EQ(bar->pane_text(2), "Ready");
    // Setting the panes anew drops their frames, so a program that wants a frame has to set it
    // after this call.
    ASSERT_TRUE(bar->set_panes({100, -1}));
    EXPECT_EQ(bar->pane_style(0), PaneStyle::normal);
}

TEST_P(Peers, MdiAreaSubWindows) {
    auto mdi = factory_->mdi_area(*ui_, owner_, 0xE900, Rect{0, 0, 400, 300});
    // The numbers start at 1, which leaves 0 free to mean that there is no sub-window. The one
    // added last is the active one.
    int a = mdi->add_sub_window("one"), b = mdi->add_sub_window("two"), c = mdi->add_sub_window("three");
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(mdi->active(), c);
    EXPECT_TRUE(mdi->user_activate(a));
    EXPECT_EQ(mdi->active(), a);
    // The user's close posts a note and changes nothing; the list still has all three. The owner
    // removes the sub-window itself if it agrees, and that removal gives no note, nor do the
    // program's other calls after it.
    EXPECT_TRUE(mdi->user_close(b));  // a request: the owner decides
    EXPECT_EQ(mdi->sub_windows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(notes(), (Notes{"MDIACTIVATE 1", "MDIDESTROY 2"}));
    EXPECT_TRUE(mdi->remove_sub_window(b));
    EXPECT_FALSE(mdi->remove_sub_window(b));
    EXPECT_EQ(mdi->sub_windows(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(mdi->set_title(c, "drei"));
    EXPECT_EQ(mdi->title(c), "drei");
    EXPECT_TRUE(mdi->activate(c));
    EXPECT_EQ(mdi->active(), c);
    EXPECT_TRUE(mdi->tile());
    EXPECT_TRUE(mdi->cascade());
    EXPECT_EQ(notes(), Notes{});
}

// A sub-window hosting a window of the facade: only a child window of the
// area's own, once; the window keeps its place with the frame round it
// (the toolkit's title bar; none headless); the user's state buttons reach
// the window, the program's state changes tell nobody; given up, the
// window lives on as the area's own child.
TEST_P(Peers, MdiAreaHostsAWindowInASubWindow) {
    auto mdi = factory_->mdi_area(*ui_, owner_, 0xE900, Rect{0, 0, 400, 300});
    std::vector<WParam> commands;
    CreateParams p;
    p.parent = mdi->hwnd();
    // The frame's border and buttons come from the hosted window's style, so the same flags are
    // read back from frame_style() below.
    p.style = WS_CHILD | WS_VISIBLE | MdiAreaPeer::kFrameStyles;
    p.rect = {40, 50, 240, 150};
    p.proc = [&](Hwnd h, std::uint32_t m, WParam w, LParam l) {
        if (m == WM_SYSCOMMAND) commands.push_back(w);
        return ui_->def_window_proc(h, m, w, l);
    };
    const Hwnd doc = ui_->create_window(p);
    ASSERT_NE(doc, kNoWindow);
    // The owner is not a child of the area and is refused with 0. So is a window that is hosted
    // already, since it cannot have two frames.
    EXPECT_EQ(mdi->host(owner_, "not a child"), 0);
    const int n = mdi->host(doc, "Doc");
    ASSERT_NE(n, 0);
    EXPECT_EQ(mdi->host(doc, "again"), 0);
    EXPECT_EQ(mdi->hosted(n), doc);
    EXPECT_EQ(mdi->number_of(doc), n);
    EXPECT_EQ(mdi->title(n), "Doc");
    EXPECT_EQ(mdi->frame_style(n), MdiAreaPeer::kFrameStyles);
    EXPECT_EQ(ui_->get_window_rect_in_parent(doc), (Rect{40, 50, 240, 150}));
    // The margins are what the frame adds round the window. Headless there is no frame and they
    // are empty; on the toolkit the title bar makes the top margin larger than the bottom one.
    const Rect m = mdi->frame_margins(n);
    if (GetParam() == Side::headless) {
        EXPECT_EQ(m, Rect{});
        EXPECT_FALSE(mdi->places_states());
    } else {
        EXPECT_GT(m.top, m.bottom);
        EXPECT_TRUE(mdi->places_states());
    }
    EXPECT_TRUE(mdi->set_state(n, SW_SHOWMAXIMIZED));
    EXPECT_EQ(mdi->state(n), SW_SHOWMAXIMIZED);
    EXPECT_TRUE(mdi->set_state(n, SW_RESTORE));
    EXPECT_EQ(notes(), Notes{});
    EXPECT_TRUE(commands.empty());
    // The user's button reaches the hosted window as SC_MINIMIZE in a system command, where the
    // window's own procedure can see it. The owner of the area gets no note, and the program's
    // set_state() calls before this gave neither.
    EXPECT_TRUE(mdi->user_state(n, SW_SHOWMINIMIZED));
    EXPECT_EQ(mdi->state(n), SW_SHOWMINIMIZED);
    EXPECT_EQ(notes(), Notes{});
    EXPECT_EQ(commands, (std::vector<WParam>{SC_MINIMIZE}));
    // Removing ends the hosting and not the window: the handle still names a window, while the
    // number no longer leads to it. The caller still owns the window and destroys it.
    EXPECT_TRUE(mdi->remove_sub_window(n));
    EXPECT_TRUE(ui_->is_window(doc));
    EXPECT_EQ(mdi->number_of(doc), 0);
    EXPECT_EQ(mdi->hosted(n), kNoWindow);
    ui_->destroy_window(doc);
    // A window whose style has no sizing border nor buttons: its frame
    // offers none, and the buttons it lacks do nothing.
    p.style = WS_CHILD | WS_VISIBLE;
    const Hwnd bare = ui_->create_window(p);
    const int nb = mdi->host(bare, "Bare");
    ASSERT_NE(nb, 0);
    EXPECT_EQ(mdi->frame_style(nb), 0u);
    // The style has no buttons, so the user's attempts are refused and the state stays as it was
    // at the start.
    EXPECT_FALSE(mdi->user_state(nb, SW_SHOWMINIMIZED));
    EXPECT_FALSE(mdi->user_state(nb, SW_SHOWMAXIMIZED));
    EXPECT_EQ(mdi->state(nb), SW_RESTORE);
    ui_->destroy_window(bare);
}

// Sub-windows past the area's edges bring its scroll bars.
TEST_P(Peers, MdiAreaScrollsToSubWindowsPastItsEdges) {
    auto mdi = factory_->mdi_area(*ui_, owner_, 0xE900, Rect{0, 0, 400, 300});
    ui_->show_window(owner_, SW_SHOW);
    const struct {
        const char* what;
        Rect at;
        int bars;
    } cases[] = {
        {"inside", {40, 50, 240, 150}, 0},
        {"past the right edge", {300, 50, 500, 150}, MdiAreaPeer::kMdiHorizontal},
        {"past the bottom edge", {40, 250, 240, 350}, MdiAreaPeer::kMdiVertical},
        {"past both", {600, 300, 800, 450}, MdiAreaPeer::kMdiHorizontal | MdiAreaPeer::kMdiVertical},
    };
    for (const auto& c : cases) {
        CreateParams p;
        p.parent = mdi->hwnd();
        p.style = WS_CHILD | WS_VISIBLE | MdiAreaPeer::kFrameStyles;
        p.rect = c.at;
        const Hwnd doc = ui_->create_window(p);
        const int n = mdi->host(doc, "Doc");
        ASSERT_NE(n, 0) << c.what;
        backend_->wait(0);
        EXPECT_EQ(mdi->scroll_bars(), c.bars) << c.what;
        EXPECT_TRUE(mdi->remove_sub_window(n));
        ui_->destroy_window(doc);
        // The toolkit works out its scroll bars when its events run, so the area is given that
        // chance after each change and before the bars are read. The check for 0 also makes sure
        // that one case leaves nothing for the next.
        backend_->wait(0);
        EXPECT_EQ(mdi->scroll_bars(), 0) << c.what << ", gone";
    }
}

// Where the back end lays minimised sub-windows out, they line up along
// the area's bottom edge from the left, and go back where they were.
TEST_P(Peers, MdiAreaLinesMinimisedSubWindowsUpAlongItsBottom) {
    auto mdi = factory_->mdi_area(*ui_, owner_, 0xE900, Rect{0, 0, 400, 300});
    ui_->show_window(owner_, SW_SHOW);
    if (!mdi->places_states()) GTEST_SKIP() << "the program places them (the MDI presentation's tests)";
    std::vector<int> subs;
    std::vector<Rect> normal;
    for (const Rect& at : {Rect{120, 40, 320, 140}, Rect{60, 90, 260, 190}}) {
        CreateParams p;
        p.parent = mdi->hwnd();
        p.style = WS_CHILD | WS_VISIBLE | MdiAreaPeer::kFrameStyles;
        p.rect = at;
        subs.push_back(mdi->host(ui_->create_window(p), "Doc"));
        ASSERT_NE(subs.back(), 0);
        backend_->wait(0);
        // The place is read after the toolkit has put its frame round the window, so it includes
        // the frame. It is what the restored sub-window is compared with at the end.
        normal.push_back(mdi->sub_window_rect(subs.back()));
    }
    // One is minimised as by the user and the other by the program; both have to take part in the
    // same row.
    ASSERT_TRUE(mdi->user_state(subs[0], SW_SHOWMINIMIZED));
    ASSERT_TRUE(mdi->set_state(subs[1], SW_SHOWMINIMIZED));
    backend_->wait(0);
    const Rect first = mdi->sub_window_rect(subs[0]), second = mdi->sub_window_rect(subs[1]);
    EXPECT_EQ(first.left, 0);
    // The bottom edge may stay a little above the area's 300, but by less than 20, so the test
    // does not depend on the exact height of a title bar.
    EXPECT_GT(first.bottom, 280);
    EXPECT_LE(first.bottom, 300);
    EXPECT_LT(first.height(), normal[0].height());
    EXPECT_EQ(second.left, first.right) << "next to the first";
    EXPECT_EQ(second.top, first.top);
    ASSERT_TRUE(mdi->user_state(subs[0], SW_RESTORE));
    backend_->wait(0);
    EXPECT_EQ(mdi->sub_window_rect(subs[0]), normal[0]);
}

TEST_P(Peers, ToolTipShowsOverItsToolOnly) {
    auto button = factory_->button(*ui_, owner_, 1, kBox, kShown, "Go");
    auto tip = factory_->tool_tip(*ui_, owner_);
    ASSERT_TRUE(tip->add_tool(button->hwnd(), Rect{0, 0, 50, 50}, "Start it"));
    EXPECT_FALSE(tip->add_tool(0xDEAD, Rect{}, "none"));
    tip->user_hover(button->hwnd(), {10, 10});
    EXPECT_EQ(tip->shown_text(), "Start it");
    // (20, 20) is in the same rectangle as (10, 10), so the tip stays and tells nothing new. (100,
    // 10) is outside it, and the tip goes.
    tip->user_hover(button->hwnd(), {20, 20});  // still on it: nothing new
    tip->user_hover(button->hwnd(), {100, 10});
    EXPECT_EQ(tip->shown_text(), "");
    EXPECT_EQ(notes(), (Notes{"NOTIFY 0 TTN_SHOW", "NOTIFY 0 TTN_POP"}));
}

// A window with several tools (a tool bar's buttons): each rectangle shows
// its own text, and moving from one to the next changes the tip.
TEST_P(Peers, ToolTipToolsOfOneWindow) {
    auto bar = factory_->button(*ui_, owner_, 1, kBox, kShown, "");
    auto tip = factory_->tool_tip(*ui_, owner_);
    ASSERT_TRUE(tip->add_tool(bar->hwnd(), Rect{0, 0, 30, 30}, "Mark"));
    ASSERT_TRUE(tip->add_tool(bar->hwnd(), Rect{30, 0, 60, 30}, "Copy"));
    // The same window and rectangle name the same tool, so its text is replaced and no second tool
    // is added. Hovering at (40, 10) shows the later text.
    ASSERT_TRUE(tip->add_tool(bar->hwnd(), Rect{30, 0, 60, 30}, "Copy it"));  // the same tool
    tip->user_hover(bar->hwnd(), {10, 10});
    EXPECT_EQ(tip->shown_text(), "Mark");
    tip->user_hover(bar->hwnd(), {40, 10});
    EXPECT_EQ(tip->shown_text(), "Copy it");
    tip->user_hover(bar->hwnd(), {45, 12});  // still on it
    tip->user_hover(bar->hwnd(), {100, 10});
    EXPECT_EQ(tip->shown_text(), "");
    EXPECT_EQ(notes(), (Notes{"NOTIFY 0 TTN_SHOW", "NOTIFY 0 TTN_POP", "NOTIFY 0 TTN_SHOW", "NOTIFY 0 TTN_POP"}));
    // One call removes both tools of the window, so the next hover shows nothing and a second
    // removal finds nothing to do.
    EXPECT_TRUE(tip->remove_tool(bar->hwnd()));
    tip->user_hover(bar->hwnd(), {10, 10});
    EXPECT_EQ(tip->shown_text(), "");
    EXPECT_FALSE(tip->remove_tool(bar->hwnd()));
}

// --- the keyboard focus ----------------------------------------------------

// Each control class tells its owner as its window gains and loses the
// focus, whether the program moved it or the user's click did; the click's
// own notification comes after.  On the toolkit the widget has the
// keyboard exactly while its window has the focus.
TEST_P(Peers, FocusInAndOutTellTheOwner) {
    Cells cells;
    using Make = std::function<std::unique_ptr<ControlPeer>()>;
    using Click = std::function<bool(ControlPeer&)>;
    // `gained` and `lost` are what a move of the focus tells, and they are empty for controls
    // whose style does not ask for it. `clicked` is kept apart because a click on a control
    // without the focus tells both, the focus first.
    struct Case {
        const char* name;
        Make make;
        Click click;
        Notes gained, lost;
        Notes clicked;  // what the click itself tells, after `gained`
    };
    auto button = [&](std::uint32_t style) {
        // The inner lambda runs later, when its case comes up, so it takes a copy of the style. A
        // reference would point at a parameter that is gone by then.
        return [this, style] { return factory_->button(*ui_, owner_, kId, kBox, kShown | style, "Go"); };
    };
    auto list = [&](std::uint32_t style) {
        return [this, style]() -> std::unique_ptr<ControlPeer> {
            auto l = factory_->list_box(*ui_, owner_, kId, kBox, kShown | style);
            l->add("a");
            l->add("b");
            return l;
        };
    };
    auto combo = [&](std::uint32_t style) {
        return [this, style]() -> std::unique_ptr<ControlPeer> {
            auto c = factory_->combo_box(*ui_, owner_, kId, Rect{10, 10, 160, 120}, kShown | style);
            c->add("a");
            return c;
        };
    };
    // The click gets a plain ControlPeer and casts it to the kind its own case made. A case must
    // therefore pair each maker with a click for the same kind.
    Click click_button = [](ControlPeer& p) { return static_cast<ButtonPeer&>(p).user_click(); };
    Click click_list = [](ControlPeer& p) { return static_cast<ListPeer&>(p).user_click(1); };
    Click choose = [](ControlPeer& p) { return static_cast<ComboPeer&>(p).user_choose(0); };
    const Notes dropped_choice = {"COMMAND 7 CBN_DROPDOWN", "COMMAND 7 SELCHANGE", "COMMAND 7 CBN_CLOSEUP"};
    Case cases[] = {
        {"button that tells", button(BS_NOTIFY), click_button, {command(kId, BN_SETFOCUS)},
         {command(kId, BN_KILLFOCUS)}, {"COMMAND 7 0"}},
        {"check box that tells", button(BS_NOTIFY | BS_AUTOCHECKBOX), click_button, {command(kId, BN_SETFOCUS)},
         {command(kId, BN_KILLFOCUS)}, {"COMMAND 7 0"}},
        {"button", button(BS_PUSHBUTTON), click_button, {}, {}, {"COMMAND 7 0"}},
        {"edit",
         [this] { return factory_->edit(*ui_, owner_, kId, kBox, kShown); },
         [](ControlPeer& p) { return static_cast<EditPeer&>(p).user_click(0); },
         {command(kId, EN_SETFOCUS)},
         {command(kId, EN_KILLFOCUS)},
         {}},
        {"list that tells", list(LBS_NOTIFY), click_list, {command(kId, LBN_SETFOCUS)},
         {command(kId, LBN_KILLFOCUS)}, {"COMMAND 7 SELCHANGE"}},
        {"list", list(0), click_list, {}, {}, {}},
        {"drop-down list", combo(CBS_DROPDOWNLIST), choose, {command(kId, CBN_SETFOCUS)},
         {command(kId, CBN_KILLFOCUS)}, dropped_choice},
        {"combo with a field", combo(CBS_DROPDOWN), choose, {command(kId, CBN_SETFOCUS)},
         {command(kId, CBN_KILLFOCUS)}, dropped_choice},
        {"simple combo", combo(CBS_SIMPLE), choose, {command(kId, CBN_SETFOCUS)}, {command(kId, CBN_KILLFOCUS)},
         {"COMMAND 7 SELCHANGE"}},
        {"tab bar",
         [this]() -> std::unique_ptr<ControlPeer> {
             auto t = factory_->tab_bar(*ui_, owner_, kId, Rect{10, 10, 300, 40}, kShown);
             t->insert(-1, "One");
             t->insert(-1, "Two");
             return t;
         },
         [](ControlPeer& p) {
             auto& t = static_cast<TabBarPeer&>(p);
             // The click picks the tab that is not current, so there is a question to ask. It is
             // refused at once, which tells nothing, so the note of the question is the only one
             // left.
             return t.user_select(t.current() == 0 ? 1 : 0) && t.refuse_change();
         },
         {notify(kId, NM_SETFOCUS)},
         {notify(kId, NM_KILLFOCUS)},
         {"NOTIFY 7 TCN_SELCHANGING"}},
        {"table",
         [&]() -> std::unique_ptr<ControlPeer> {
             auto t = factory_->table(*ui_, owner_, kId, Rect{10, 10, 300, 200}, kShown);
             t->set_model(&cells);
             return t;
         },
         [](ControlPeer& p) {
             auto& t = static_cast<TablePeer&>(p);
             // The row after the current one is a different row each time, from -1 to 0 at first,
             // so the click changes the item and both notes come.
             return t.user_click(t.current_row() + 1, 0);
         },
         {notify(kId, NM_SETFOCUS)},
         {notify(kId, NM_KILLFOCUS)},
         {"NOTIFY 7 LVN_ITEMCHANGED", "NOTIFY 7 NM_CLICK"}},
        {"date field",
         [this] { return factory_->date_field(*ui_, owner_, kId, Rect{10, 10, 160, 30}, kShown); },
         [](ControlPeer& p) { return static_cast<DatePeer&>(p).user_click(); },
         {notify(kId, NM_SETFOCUS)},
         {notify(kId, NM_KILLFOCUS)},
         {}},
    };
    const bool toolkit = GetParam() == Side::toolkit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The focus starts on the owner, so taking it below is a real move. What making the
        // control may have posted is dropped by notes() before the checks begin.
        ui_->set_focus(owner_);
        std::unique_ptr<ControlPeer> p = c.make();
        ASSERT_NE(p, nullptr);
        notes();
        // The program moves the focus in and out.
        EXPECT_TRUE(p->take_focus());
        EXPECT_EQ(ui_->get_focus(), p->hwnd());
        if (toolkit) EXPECT_TRUE(qt_peer_has_keyboard(*p));
        EXPECT_EQ(notes(), c.gained);
        EXPECT_TRUE(p->take_focus());  // it has it: nothing new
        EXPECT_EQ(notes(), Notes{});
        ui_->set_focus(owner_);
        if (toolkit) EXPECT_FALSE(qt_peer_has_keyboard(*p)) << "typing would still go into it";
        EXPECT_EQ(notes(), c.lost);
        // The user's click brings it in.
        EXPECT_TRUE(c.click(*p));
        EXPECT_EQ(ui_->get_focus(), p->hwnd());
        if (toolkit) EXPECT_TRUE(qt_peer_has_keyboard(*p));
        EXPECT_EQ(notes(), then(c.gained, c.clicked));
        // Here the focus goes to no window at all, and the control has to tell the loss just as
        // when another window gets it.
        ui_->set_focus(kNoWindow);
        if (toolkit) EXPECT_FALSE(qt_peer_has_keyboard(*p));
        EXPECT_EQ(notes(), c.lost);
    }
}

// The focus going from one control to another tells the one it left
// first, whoever moved it; a window that may not have it keeps nothing.
TEST_P(Peers, FocusMovesTellTheControlLeftFirst) {
    auto name = factory_->edit(*ui_, owner_, 1, kBox, kShown);
    auto ok = factory_->button(*ui_, owner_, 2, kBox, kShown | BS_NOTIFY, "OK");
    auto choices = factory_->list_box(*ui_, owner_, 3, kBox, kShown | LBS_NOTIFY);
    choices->add("a");
    EXPECT_TRUE(name->take_focus());
    EXPECT_EQ(notes(), Notes{command(1, EN_SETFOCUS)});
    EXPECT_TRUE(ok->user_click());
    // The edit is told of its loss before the button of its gain, and the click's own note comes
    // last.
    EXPECT_EQ(notes(), (Notes{command(1, EN_KILLFOCUS), command(2, BN_SETFOCUS), command(2, BN_CLICKED)}));
    // The facade's own move (a dialog's Tab) tells the same.
    ui_->set_focus(choices->hwnd());
    EXPECT_EQ(notes(), (Notes{command(2, BN_KILLFOCUS), command(3, LBN_SETFOCUS)}));
    if (GetParam() == Side::toolkit) {
        EXPECT_TRUE(qt_peer_has_keyboard(*choices));
        EXPECT_FALSE(qt_peer_has_keyboard(*ok));
        EXPECT_FALSE(qt_peer_has_keyboard(*name));
    }
    ui_->enable_window(name->hwnd(), false);
    EXPECT_FALSE(name->take_focus());
    // A click on a disabled field must not move the focus either: the list box keeps it, and no
    // loss is posted.
    EXPECT_FALSE(name->user_click(0));
    EXPECT_EQ(ui_->get_focus(), choices->hwnd());
    EXPECT_EQ(notes(), Notes{});
}

// The toolkit moves its keyboard into a widget by itself while its loop
// runs (the user clicked into it): the facade's focus follows, and the
// owner hears of it as of any other move.
TEST_P(Peers, FocusTheToolkitGivesComesBackToTheFacade) {
    if (GetParam() == Side::headless) GTEST_SKIP() << "only the toolkit moves its keyboard by itself";
    auto name = factory_->edit(*ui_, owner_, 1, kBox, kShown);
    auto city = factory_->edit(*ui_, owner_, 2, Rect{10, 120, 210, 150}, kShown);
    ASSERT_TRUE(name->take_focus());
    // Showing and activating the window moves the toolkit's focus about by itself. That is let run
    // and its notes are dropped, so the check below sees just the move from one field to the
    // other.
    backend_->wait(0);  // the window shows and is activated
    notes();
    // This moves the keyboard on the toolkit's side without the facade's set_focus(), as a real
    // click would. The facade learns of it while the back end runs its events in the wait that
    // follows.
    ASSERT_TRUE(qt_toolkit_focus(*city));
    backend_->wait(0);
    EXPECT_EQ(ui_->get_focus(), city->hwnd());
    EXPECT_EQ(notes(), (Notes{command(1, EN_KILLFOCUS), command(2, EN_SETFOCUS)}));
}

// A control a tool bar holds stands in the bar's widget: the keyboard the
// toolkit gives it still makes it the focus, not the bar.
TEST_P(Peers, FocusTheToolkitGivesAHeldControlIsItsOwn) {
    if (GetParam() == Side::headless) GTEST_SKIP() << "only the toolkit moves its keyboard by itself";
    auto city = factory_->edit(*ui_, owner_, 2, Rect{10, 120, 210, 150}, kShown);
    // The focus first goes to a field outside the bar, so that its loss is part of what is
    // compared. Making the bar and the box happens after the notes were dropped and may not post
    // any of its own.
    ASSERT_TRUE(city->take_focus());
    backend_->wait(0);
    notes();
    auto bar = factory_->tool_bar(*ui_, owner_, 0xE800, Rect{0, 0, 400, 30});
    std::vector<ToolButton> buttons(2);
    buttons[0].id = 100;
    buttons[0].text = "New";
    buttons[1].kind = ToolButton::kSeparator;
    ASSERT_TRUE(bar->set_buttons(buttons));
    auto font = factory_->combo_box(*ui_, owner_, 200, Rect{0, 0, 120, 24}, kShown | CBS_DROPDOWNLIST);
    ASSERT_TRUE(bar->hold(1, *font));
    ASSERT_TRUE(qt_toolkit_focus(*font));
    backend_->wait(0);
    EXPECT_EQ(notes(), (Notes{command(2, EN_KILLFOCUS), command(200, CBN_SETFOCUS)}));
    EXPECT_EQ(ui_->get_focus(), font->hwnd());
    EXPECT_TRUE(qt_peer_has_keyboard(*font));
}

// --- a peer whose window went -----------------------------------------------

TEST_P(Peers, EveryPeerIsHarmlessAfterItsOwnerWent) {
    std::vector<std::unique_ptr<ControlPeer>> peers;
    // The argument is the peer of its own type, and the vector keeps it as a ControlPeer. A failed
    // assertion in here leaves the lambda and not the test, so the count of 16 below makes up for
    // that.
    auto keep = [&](auto p) {
        ASSERT_NE(p, nullptr);
        peers.push_back(std::move(p));
    };
    keep(factory_->button(*ui_, owner_, 1, kBox, kShown, "b"));
    keep(factory_->edit(*ui_, owner_, 2, kBox, kShown));
    keep(factory_->list_box(*ui_, owner_, 3, kBox, kShown | LBS_NOTIFY));
    keep(factory_->combo_box(*ui_, owner_, 4, kBox, kShown | CBS_DROPDOWN));
    keep(factory_->static_text(*ui_, owner_, 5, kBox, kShown | SS_NOTIFY, "s"));
    keep(factory_->scroll_bar(*ui_, owner_, 6, kBox, kShown));
    keep(factory_->spin_box(*ui_, owner_, 7, kBox, kShown));
    keep(factory_->date_field(*ui_, owner_, 8, kBox, kShown));
    keep(factory_->tab_bar(*ui_, owner_, 9, kBox, kShown));
    keep(factory_->table(*ui_, owner_, 10, kBox, kShown));
    keep(factory_->menu_bar(*ui_, owner_, 11, kBox));
    keep(factory_->popup_menu(*ui_, owner_));
    keep(factory_->tool_bar(*ui_, owner_, 12, kBox));
    keep(factory_->status_bar(*ui_, owner_, 13, kBox));
    keep(factory_->mdi_area(*ui_, owner_, 14, kBox));
    keep(factory_->tool_tip(*ui_, owner_));
    ASSERT_EQ(peers.size(), 16u);
    for (auto& p : peers) EXPECT_TRUE(p->alive()) << peer_kind_name(p->kind());
    // Index 8 is the ninth peer kept, the tab bar, so the order of the calls above matters here.
    // So does index 1, the edit, which is given the focus a few lines on.
    auto* tabs = static_cast<TabBarPeer*>(peers[8].get());
    tabs->insert(-1, "a");
    tabs->insert(-1, "b");
    ASSERT_TRUE(tabs->user_select(1));  // a change waiting for an answer
    ASSERT_TRUE(peers[1]->take_focus());
    notes();

    // The owner goes while a tab change waits for its answer and the edit has the focus. Both
    // leave state behind in the peers and the facade that has to be dropped together with the
    // windows.
    ASSERT_TRUE(ui_->destroy_window(owner_));
    Cells cells;
    for (auto& p : peers) {
        SCOPED_TRACE(peer_kind_name(p->kind()));
        EXPECT_FALSE(p->alive());
        EXPECT_EQ(p->hwnd(), kNoWindow);
        EXPECT_EQ(p->native(), nullptr);
        EXPECT_FALSE(p->take_focus());
        // After that a peer is an empty shell: actions answer false, an index or a count is -1, a
        // text is empty and a sub-window number is 0. A caller that keeps a peer too long gets a
        // refusal and not a call on a destroyed widget.
        switch (p->kind()) {
        case PeerKind::button: {
            auto* b = static_cast<ButtonPeer*>(p.get());
            EXPECT_FALSE(b->user_click());
            EXPECT_FALSE(b->set_text("x"));
            EXPECT_EQ(b->check(), -1);
            break;
        }
        case PeerKind::edit: {
            auto* e = static_cast<EditPeer*>(p.get());
            EXPECT_FALSE(e->user_type("x"));
            EXPECT_FALSE(e->set_text("x"));
            EXPECT_EQ(e->text(), "");
            EXPECT_FALSE(e->scroll_lines(1));
            EXPECT_FALSE(e->user_click(0));
            break;
        }
        case PeerKind::list_box: {
            auto* l = static_cast<ListPeer*>(p.get());
            EXPECT_EQ(l->add("x"), -1);
            EXPECT_FALSE(l->user_click(0));
            EXPECT_EQ(l->count(), -1);
            EXPECT_TRUE(l->selected_items().empty());
            break;
        }
        case PeerKind::combo_box: {
            auto* c = static_cast<ComboPeer*>(p.get());
            EXPECT_EQ(c->add("x"), -1);
            EXPECT_FALSE(c->user_choose(0));
            EXPECT_FALSE(c->user_type("x"));
            break;
        }
        case PeerKind::static_text:
            EXPECT_FALSE(static_cast<StaticPeer*>(p.get())->user_click());
            break;
        case PeerKind::scroll_bar:
            EXPECT_FALSE(static_cast<ScrollBarPeer*>(p.get())->user_scroll(SB_LINEDOWN));
            EXPECT_EQ(static_cast<ScrollBarPeer*>(p.get())->pos(), -1);
            break;
        case PeerKind::spin_box:
            EXPECT_FALSE(static_cast<SpinPeer*>(p.get())->user_press(true));
            EXPECT_FALSE(static_cast<SpinPeer*>(p.get())->set_text("1"));
            break;
        case PeerKind::date_field:
            EXPECT_FALSE(static_cast<DatePeer*>(p.get())->user_step_days(1));
            EXPECT_FALSE(static_cast<DatePeer*>(p.get())->user_click());
            break;
        case PeerKind::tab_bar: {
            auto* t = static_cast<TabBarPeer*>(p.get());
            EXPECT_EQ(t->insert(-1, "x"), -1);
            EXPECT_EQ(t->requested(), -1);
            EXPECT_FALSE(t->allow_change());
            EXPECT_FALSE(t->refuse_change());
            EXPECT_FALSE(t->user_select(0));
            break;
        }
        case PeerKind::table: EXPECT_FALSE(static_cast<TablePeer*>(p.get())->set_model(&cells)); break;
        case PeerKind::menu_bar: EXPECT_FALSE(static_cast<MenuBarPeer*>(p.get())->set_menu(file_menu())); break;
        case PeerKind::popup_menu: EXPECT_FALSE(static_cast<PopupMenuPeer*>(p.get())->popup({0, 0})); break;
        case PeerKind::tool_bar: EXPECT_FALSE(static_cast<ToolBarPeer*>(p.get())->user_click(1)); break;
        case PeerKind::status_bar: EXPECT_FALSE(static_cast<StatusBarPeer*>(p.get())->set_pane_text(0, "x")); break;
        case PeerKind::mdi_area: EXPECT_EQ(static_cast<MdiAreaPeer*>(p.get())->add_sub_window("x"), 0); break;
        case PeerKind::tool_tip: EXPECT_FALSE(static_cast<ToolTipPeer*>(p.get())->user_hover(1, {0, 0})); break;
        }
    }
    // notes() compares with the old owner's handle, so a late notification sent to the dead window
    // would show up here.
    EXPECT_EQ(notes(), Notes{});
    // The peers are destroyed after their windows, the reverse of the usual order, and must not
    // try to destroy those windows a second time.
    peers.clear();  // and they go quietly
    EXPECT_EQ(ui_->check_invariants(), "");
}

TEST_P(Peers, NoPeerWithoutAParentWindow) {
    Hwnd gone = owner_;
    ui_->destroy_window(owner_);
    // Both a missing handle and one whose window was destroyed are tried: a factory has to ask
    // whether the window exists and not just whether the handle is set.
    for (Hwnd parent : {kNoWindow, gone}) {
        EXPECT_EQ(factory_->button(*ui_, parent, 1, kBox, 0, "b"), nullptr);
        EXPECT_EQ(factory_->edit(*ui_, parent, 1, kBox, 0), nullptr);
        EXPECT_EQ(factory_->list_box(*ui_, parent, 1, kBox, 0), nullptr);
        EXPECT_EQ(factory_->combo_box(*ui_, parent, 1, kBox, 0), nullptr);
        EXPECT_EQ(factory_->table(*ui_, parent, 1, kBox, 0), nullptr);
        EXPECT_EQ(factory_->popup_menu(*ui_, parent), nullptr);
        EXPECT_EQ(factory_->tool_tip(*ui_, parent), nullptr);
    }
}

TEST_P(Peers, APeerDestroyedFirstTakesItsWindowAlong) {
    auto e = factory_->edit(*ui_, owner_, kId, kBox, kShown);
    Hwnd h = e->hwnd();
    ASSERT_TRUE(ui_->is_window(h));
    EXPECT_EQ(ui_->get_dlg_item(owner_, kId), h);
    // The peer owns its window. Destroying the peer destroys the window too, so the owner is left
    // without a child that has no peer.
    e.reset();
    EXPECT_FALSE(ui_->is_window(h));
    EXPECT_EQ(ui_->check_invariants(), "");
}

// On the toolkit the back end hands out its own factory; the control's
// window has a widget of its own inside its parent's, at the control's
// place, and the control's widget fills it, so it shows where the window
// is and moves with it.
TEST_P(Peers, TheBackEndsFactoryPlacesTheWidgetInItsWindow) {
    if (GetParam() == Side::headless) {
        // The headless back end offers no factory of its own, which is why SetUp takes that one
        // from headless_peer_factory().
        EXPECT_EQ(backend_->peer_factory(), nullptr);
        EXPECT_EQ(backend_->native_widget(owner_), nullptr);
        return;
    }
    ASSERT_EQ(backend_->peer_factory(), factory_);
    ASSERT_NE(backend_->native_widget(owner_), nullptr);
    auto b = factory_->button(*ui_, owner_, kId, kBox, kShown | BS_PUSHBUTTON, "Go");
    void* own = backend_->native_widget(b->hwnd());
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, backend_->native_widget(owner_));
    void* holder = nullptr;
    Rect at{};
    ASSERT_TRUE(qt_peer_place(*b, &holder, &at));
    EXPECT_EQ(holder, own);
    // The place is relative to the control's own widget and not to the owner, so it starts at 0, 0
    // with kBox's size of 200 by 100. After the move to (30, 40)-(130, 90) it is 100 by 50, again
    // from 0, 0.
    EXPECT_EQ(at, (Rect{0, 0, kBox.width(), kBox.height()}));
    // The window moves and grows; the widget keeps filling it.
    ASSERT_TRUE(ui_->move_window(b->hwnd(), Rect{30, 40, 130, 90}));
    ASSERT_TRUE(qt_peer_place(*b, &holder, &at));
    EXPECT_EQ(at, (Rect{0, 0, 100, 50}));
}

// Without this line the tests above would not run at all. It makes two of each, one for each side.
INSTANTIATE_TEST_SUITE_P(Both, Peers, ::testing::Values(Side::headless, Side::toolkit), side_name);

// Accelerators are matched in the pump on both back ends, from the keys
// the facade already has.
TEST(PeerAccelerators, KeyDownsGiveTheirCommands) {
    // An entry gives the key, then Ctrl and Shift, and last the command. The modifiers have to
    // match exactly: S with Ctrl gives 57603, with Ctrl and Shift 57604, and S alone nothing. A
    // key release and a system key press match no entry.
    std::vector<Accelerator> table = {{'S', true, false, false, 57603}, {VK_F1 + 4, false, false, false, 32771},
                                      {'S', true, true, false, 57604}};
    struct Case {
        std::uint32_t message;
        std::uint32_t vk;
        bool ctrl, shift;
        std::uint32_t id;
    } cases[] = {
        {WM_KEYDOWN, 'S', true, false, 57603}, {WM_KEYDOWN, 'S', true, true, 57604},
        {WM_KEYDOWN, 'S', false, false, 0},    {WM_KEYUP, 'S', true, false, 0},
        {WM_KEYDOWN, VK_F1 + 4, false, false, 32771}, {WM_SYSKEYDOWN, VK_F1 + 4, false, false, 0},
    };
    for (const Case& c : cases) {
        Msg m;
        m.message = c.message;
        m.wparam = c.vk;
        EXPECT_EQ(match_accelerator(table, m, c.ctrl, c.shift), c.id) << c.vk;
    }
    HeadlessBackend backend;
    Ui ui(backend);
    CreateParams p;
    p.rect = {0, 0, 100, 100};
    Hwnd w = ui.create_window(p);
    Msg key;
    key.message = WM_KEYDOWN;
    key.wparam = VK_F1 + 4;
    EXPECT_TRUE(translate_accelerator(ui, w, table, key));
    Msg out;
    // The command is posted and not sent, so it is taken from the queue. Its low word is the
    // command and its high word kAcceleratorCode, by which the owner can tell it from a menu
    // choice.
    ASSERT_TRUE(ui.peek_message(out, w, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(out.wparam, 32771u | (kAcceleratorCode << 16));
    ui.destroy_window(w);
    // With the window gone there is nobody to post to, so the key is not used up, and the caller
    // can go on handling it.
    EXPECT_FALSE(translate_accelerator(ui, w, table, key));
}

// The item list of list and combo boxes: sorted places, finding, and
// assignment with equal texts kept in the order given.
TEST(PeerItemList, SortedPlacesAndFinding) {
    ItemList list(true);
    list.assign({{"b", 1}, {"A", 2}, {"a", 3}, {"B", 4}});
    std::string order;
    for (int i = 0; i < list.count(); ++i) order += list.at(i)->text;
    EXPECT_EQ(order, "AaBb");
    // The list is now A, a, ab, B, b: "ab" goes behind both forms of "a", which it begins with. An
    // index of 99 is refused even in a sorted list, where the place does not come from the index.
    EXPECT_EQ(list.insert(-1, {"ab", 5}), 2);
    EXPECT_EQ(list.insert(99, {"x", 6}), -1);
    // The search starts after the index given and wraps round at the end. From 0 it meets "a" at
    // 1, and from the last item it comes back to "A" at 0. From 3 the exact search for "b" finds
    // 4, since the "B" at 3 is where it starts from.
    EXPECT_EQ(list.find("A", 0, false), 1);  // from after 0
    EXPECT_EQ(list.find("A", 4, false), 0);  // wrapping
    EXPECT_EQ(list.find("b", 3, true), 4);
    EXPECT_EQ(list.at(5), nullptr);
    EXPECT_FALSE(list.remove(-1));
}

TEST(PeerCharacters, Utf8RoundTripAndStrayBytes) {
    EXPECT_EQ(utf8_to_chars("a\xC3\xA9\xE2\x82\xAC"), U"a\u00E9\u20AC");
    EXPECT_EQ(chars_to_utf8(U"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The first two bytes of a three-byte character with its last one cut off give two replacement
    // characters, one for each byte that cannot be read. So damaged text still comes out as
    // characters and does not stop the conversion.
    EXPECT_EQ(utf8_to_chars("x\xE2\x82"), U"x\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_chars("\xFF"), U"\uFFFD");
}

}  // namespace
}  // namespace zvk::ui

// The controls' dialog windows on the headless back end: typing at an edit
// box's caret (password boxes show stars, read-only boxes take nothing),
// disabled controls that take no person's action and that Tab passes over,
// and the scroll bar's messages to the dialog.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog_window.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_layer.h"

namespace ui = zvk::ui;
using ui::DialogItem;
using K = DialogItem::Kind;

namespace {

class DialogWindowTest : public ::testing::Test {
  protected:
    // Makes `items` a dialog in a frame, noting what it tells.
    void open(std::vector<DialogItem> items) {
        ui::CreateParams p;
        p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
        p.rect = {50, 50, 650, 350};
        frame = facade.create_window(p);
        dialog = std::make_unique<ui::DialogWindow>(std::move(items));
        dialog->on_change = [this](std::uint32_t id) { changes.push_back(id); };
        dialog->on_message = [this](std::uint32_t msg, ui::WParam w, ui::LParam) {
            if (msg != ui::WM_HSCROLL) return false;
            scrolls.push_back(std::uint32_t(w));
            return true;
        };
        ui::CreateParams d;
        d.parent = frame;
        d.style = ui::WS_CHILD | ui::WS_VISIBLE;
        d.rect = {0, 0, 560, 260};
        ASSERT_TRUE(dialog->create(&layer, d));
    }
    ui::Hwnd item(std::uint32_t id) { return layer.get_dlg_item(dialog->hwnd(), id); }
    ui::LResult send(std::uint32_t id, std::uint32_t msg, ui::WParam w = 0, ui::LParam l = 0) {
        return layer.send_message(item(id), msg, w, l);
    }
    void pump() {
        ui::Msg m;
        while (facade.peek_message(m, 0, 0, 0, ui::PM_REMOVE)) {
            facade.translate_message(m);
            facade.dispatch_message(m);
        }
    }
    ui::Point point_in(std::uint32_t id, bool right_half = false) {
        const ui::Rect r = facade.get_window_rect(item(id));
        return {right_half ? r.right - 3 : r.left + 3, (r.top + r.bottom) / 2};
    }

    ui::HeadlessBackend backend;
    ui::Ui facade{backend};
    ui::FacadeWindowLayer layer{facade, false};
    ui::Hwnd frame = 0;
    std::unique_ptr<ui::DialogWindow> dialog;
    std::vector<std::uint32_t> changes, scrolls;
};

// Keys as the window gets them: a key down, or a character.
struct Key {
    std::uint32_t msg, code;
};
constexpr Key left{ui::WM_KEYDOWN, ui::VK_LEFT}, right{ui::WM_KEYDOWN, ui::VK_RIGHT}, home{ui::WM_KEYDOWN, ui::VK_HOME},
    end{ui::WM_KEYDOWN, ui::VK_END}, del{ui::WM_KEYDOWN, ui::VK_DELETE}, back{ui::WM_CHAR, ui::VK_BACK},
    enter{ui::WM_CHAR, ui::VK_RETURN};
constexpr Key ch(std::uint32_t c) { return Key{ui::WM_CHAR, c}; }

TEST_F(DialogWindowTest, EditBoxesTypeAtTheCaret) {
    struct Case {
        K kind;
        const char* start;
        std::vector<Key> keys;
        const char* text;   // the box's text after the keys
        const char* shown;  // its window's text
    } cases[] = {
        {K::edit, "abc", {left, left, ch('X')}, "aXbc", "aXbc"},
        {K::edit, "a\xC3\xA9", {left, back}, "\xC3\xA9", "\xC3\xA9"},  // é stays whole
        {K::edit, "a\xC3\xA9z", {home, del, del}, "z", "z"},
        {K::edit, "abc", {home, right, end, ch('Z')}, "abcZ", "abcZ"},
        {K::edit, "ab", {home, back, left, right, right, right, del}, "ab", "ab"},  // nothing past either end
        {K::edit, "ab", {enter}, "ab", "ab"},                                      // one line only
        // A line's end is one character; Home and End keep to the line.
        {K::multiline, "ab\r\ncd", {left, left, left, ch('X')}, "abX\r\ncd", "abX\r\ncd"},
        {K::multiline, "ab\r\ncd", {home, back}, "abcd", "abcd"},
        {K::multiline, "ab\r\ncd", {home, left, home, ch('>'), end, enter}, ">ab\r\n\r\ncd", ">ab\r\n\r\ncd"},
        // A password box keeps the text and shows a star a character.
        {K::password, "p\xC3\xA9", {left, ch('w')}, "pw\xC3\xA9", "***"},
        {K::password, "pw", {back}, "p", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        open({{K::label, 0, "Field", ui::Rect{5, 5, 40, 10}}, {c.kind, 10, c.start, ui::Rect{50, 5, 150, 40}}});
        EXPECT_EQ(dialog->item(10)->caret, std::string(c.start).size());
        for (const Key& k : c.keys) send(10, k.msg, k.code);
        EXPECT_EQ(dialog->item(10)->text, c.text);
        EXPECT_EQ(layer.get_window_text(item(10)), c.shown);
        // Every change is told, once; moving the caret is none.
        for (std::uint32_t id : changes) EXPECT_EQ(id, 10u);
        // The dialog's own filling is not a change and puts the caret at the end.
        changes.clear();
        dialog->item(10)->text = "new";
        dialog->show_item(*dialog->item(10));
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(dialog->item(10)->caret, 3u);
        dialog->destroy();
        facade.destroy_window(frame);
    }
}

TEST_F(DialogWindowTest, ChangesAreToldOncePerKeyThatChangesTheText) {
    open({{K::edit, 10, "ab", ui::Rect{5, 5, 100, 12}}});
    for (const Key& k : {left, home, end, right}) send(10, k.msg, k.code);
    EXPECT_TRUE(changes.empty());
    for (const Key& k : {ch('c'), back, left, del}) send(10, k.msg, k.code);
    EXPECT_EQ(changes, (std::vector<std::uint32_t>{10, 10, 10}));
    EXPECT_EQ(dialog->item(10)->text, "a");
}

// A click places the caret in the text, typing goes there and the caret
// shows while the box has the focus.
TEST_F(DialogWindowTest, AClickPlacesTheCaretWhichShowsWhileFocused) {
    open({{K::edit, 10, "abcdef", ui::Rect{5, 5, 150, 12}}, {K::check, 11, "Check", ui::Rect{5, 30, 60, 10}}});
    pump();
    EXPECT_FALSE(backend.caret(item(10)).visible);
    backend.click(ui::MK_LBUTTON, point_in(10));  // before the first character
    pump();
    EXPECT_EQ(facade.get_focus(), item(10));
    EXPECT_EQ(dialog->item(10)->caret, 0u);
    const auto first = backend.caret(item(10));
    EXPECT_TRUE(first.visible);
    backend.type_text("X");
    pump();
    EXPECT_EQ(layer.get_window_text(item(10)), "Xabcdef");
    EXPECT_GT(backend.caret(item(10)).where.left, first.where.left);
    backend.click(ui::MK_LBUTTON, point_in(10, true));  // past the last
    backend.type_text("Y");
    pump();
    EXPECT_EQ(layer.get_window_text(item(10)), "XabcdefY");
    backend.key_press(ui::VK_TAB, '\t');
    pump();
    EXPECT_EQ(facade.get_focus(), item(11));
    EXPECT_FALSE(backend.caret(item(10)).visible);
}

// A disabled control takes none of a person's actions, by message, key or
// pointer, and Tab passes over it as over a read-only edit box; enabled
// again, it takes them.
TEST_F(DialogWindowTest, DisabledControlsTakeNothingAndTabPassesThem) {
    struct Case {
        K kind;
        std::vector<Key> acts;  // messages and keys a person's action sends
        bool click;             // and a click
    } cases[] = {
        {K::check, {{ui::BM_CLICK, 0}, {ui::WM_KEYDOWN, ui::VK_SPACE}}, true},
        {K::radio, {{ui::BM_CLICK, 0}}, true},
        {K::button, {{ui::BM_CLICK, 0}, {ui::WM_KEYDOWN, ui::VK_RETURN}}, true},
        {K::combo, {{ui::CB_SETCURSEL, 1}, {ui::WM_KEYDOWN, ui::VK_DOWN}}, false},
        {K::edit, {{ui::WM_CHAR, 'x'}, {ui::WM_CHAR, ui::VK_BACK}, {ui::WM_KEYDOWN, ui::VK_DELETE}}, true},
        {K::password, {{ui::WM_CHAR, 'x'}}, true},
        {K::hscroll, {{ui::WM_KEYDOWN, ui::VK_RIGHT}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        DialogItem it{c.kind, 11, "ab", ui::Rect{5, 20, 100, 12}};
        it.entries = {"one", "two"};
        it.selection = 0;
        DialogItem shown{K::edit, 12, "5", ui::Rect{5, 40, 40, 12}};
        shown.read_only = true;
        open({{K::check, 10, "First", ui::Rect{5, 5, 60, 10}}, it, shown, {K::check, 13, "Last", ui::Rect{5, 60, 60, 10}}});
        dialog->enable(11, false);
        EXPECT_FALSE(layer.is_window_enabled(item(11)));
        auto act = [&] {
            for (const Key& k : c.acts) send(11, k.msg, k.code);
            send(11, ui::WM_SETTEXT, 0, ui::LParam("typed"));
            if (c.click) {
                backend.click(ui::MK_LBUTTON, point_in(11, true));
                pump();
            }
        };
        act();
        EXPECT_TRUE(changes.empty());
        EXPECT_TRUE(scrolls.empty());
        EXPECT_EQ(dialog->item(11)->text, "ab");
        EXPECT_EQ(send(11, ui::CB_GETCURSEL), 0);
        EXPECT_EQ(send(11, ui::BM_GETCHECK), 0);
        // Tab from the first goes past the disabled control and the
        // read-only box to the last.
        facade.set_focus(item(10));
        send(10, ui::WM_KEYDOWN, ui::VK_TAB);
        EXPECT_EQ(facade.get_focus(), item(13));
        // The read-only box takes no typing either.
        send(12, ui::WM_CHAR, '7');
        send(12, ui::WM_SETTEXT, 0, ui::LParam("9"));
        EXPECT_EQ(layer.get_window_text(item(12)), "5");
        EXPECT_TRUE(changes.empty());

        dialog->enable(11, true);
        EXPECT_TRUE(layer.is_window_enabled(item(11)));
        act();
        EXPECT_FALSE(changes.empty() && scrolls.empty());
        send(10, ui::WM_KEYDOWN, ui::VK_TAB);
        EXPECT_EQ(facade.get_focus(), item(11));
        changes.clear();
        scrolls.clear();
        dialog->destroy();
        facade.destroy_window(frame);
    }
}

// A scroll bar tells the dialog: its left half and Left step back, its
// right half and Right step on; it takes no focus from a click.
TEST_F(DialogWindowTest, TheScrollBarTellsTheDialog) {
    open({{K::edit, 10, "", ui::Rect{5, 5, 60, 12}}, {K::hscroll, 11, "", ui::Rect{70, 5, 40, 12}}});
    facade.set_focus(item(10));
    backend.click(ui::MK_LBUTTON, point_in(11));
    backend.click(ui::MK_LBUTTON, point_in(11, true));
    pump();
    send(11, ui::WM_KEYDOWN, ui::VK_LEFT);
    send(11, ui::WM_KEYDOWN, ui::VK_RIGHT);
    send(11, ui::WM_KEYDOWN, ui::VK_UP);
    EXPECT_EQ(scrolls, (std::vector<std::uint32_t>{ui::SB_LINELEFT, ui::SB_LINERIGHT, ui::SB_LINELEFT, ui::SB_LINERIGHT}));
    EXPECT_EQ(facade.get_focus(), item(10));
    EXPECT_TRUE(changes.empty());
}

}  // namespace

// The controls' dialog windows on both back ends: each item is the
// layer's peer of its kind (on the toolkit its own widget of the right
// class), a person's change through the peer reaches on_change while the
// dialog's own filling does not, radio buttons of a run exclude each other,
// Tab and Shift+Tab go through the controls in item order, Escape goes to
// the dialog, and the messages of a desktop dialog's controls still act.
// Typing goes at an edit box's caret (password boxes keep the text behind
// their mask, read-only boxes take nothing), disabled controls take none
// of a person's actions and Tab passes them over, and the scroll bar's
// steps reach the dialog.
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ctl_fake_site.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/peers.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/window_layer.h"

namespace zvk::ui {
namespace {

enum : std::uint32_t {
    kName = 10, kNotes = 11, kBold = 12, kLeft = 13, kCentre = 14, kRight = 15, kSize = 16, kApply = 17,
    kPicture = 18, kCaption = 19
};

std::vector<DialogItem> sample_items() {
    using K = DialogItem::Kind;
    DialogItem size{K::combo, kSize, "", Rect{100, 60, 80, 13}};
    size.entries = {"Small", "Medium", "Large"};
    size.selection = 1;
    return {DialogItem{K::label, 0, "&Name", Rect{7, 7, 40, 10}},
            DialogItem{K::edit, kName, "first", Rect{50, 5, 120, 13}},
            DialogItem{K::label, kCaption, "N&otes", Rect{7, 22, 40, 10}},
            DialogItem{K::multiline, kNotes, "one\r\ntwo", Rect{50, 22, 120, 30}},
            DialogItem{K::check, kBold, "&Bold", Rect{7, 60, 60, 10}},
            DialogItem{K::radio, kLeft, "&Left", Rect{7, 74, 60, 10}},
            DialogItem{K::radio, kCentre, "&Centre", Rect{7, 86, 60, 10}},
            DialogItem{K::radio, kRight, "&Right", Rect{7, 98, 60, 10}},
            size,
            DialogItem{K::button, kApply, "&Apply", Rect{100, 90, 50, 14}},
            DialogItem{K::icon, kPicture, "", Rect{180, 7, 24, 24}}};
}

// What a test needs of one back end: its facade, and the input a person
// gives (a key, with Shift held or not), and running the queue.
struct Bench {
    Ui& facade;
    Hwnd frame = 0;
    std::function<void()> settle;
    std::function<void(std::uint32_t vk, std::uint32_t ch, bool shift)> key;
};

void pump(Ui& facade) {
    Msg m;
    while (facade.peek_message(m, 0, 0, 0, PM_REMOVE)) {
        facade.translate_message(m);
        facade.dispatch_message(m);
    }
}

class Checks {
  public:
    explicit Checks(Bench& b, std::vector<DialogItem> items = sample_items())
        : b_(b), layer_(b.facade, true), dialog_(std::move(items)) {
        dialog_.on_change = [this](std::uint32_t id) { told_.push_back(id); };
        dialog_.on_message = [this](std::uint32_t msg, WParam w, LParam) {
            if (msg == WM_KEYDOWN) keys_.push_back(std::uint32_t(w));
            if (msg != WM_HSCROLL) return false;
            scrolls_.push_back(std::uint32_t(w & 0xFFFF));
            return true;
        };
        CreateParams p;
        p.parent = b.frame;
        p.style = WS_CHILD | WS_VISIBLE;
        p.rect = {0, 0, 440, 260};
        created_ = dialog_.create(&layer_, p);
        b_.settle();
    }
    Hwnd item(std::uint32_t id) { return b_.facade.get_dlg_item(dialog_.hwnd(), id); }
    LResult send(std::uint32_t id, std::uint32_t msg, WParam w = 0, LParam l = 0) {
        return b_.facade.send_message(item(id), msg, w, l);
    }
    template <class P>
    P* peer(std::uint32_t id) {
        return static_cast<P*>(dialog_.peer(id));
    }

    // Each item a peer of its kind, in its window, with its state.
    void kinds() {
        ASSERT_TRUE(created_);
        struct Case {
            std::uint32_t id;
            PeerKind kind;
            std::uint32_t type;  // the style's type bits
            std::uint32_t mask;
        } cases[] = {{kName, PeerKind::edit, WS_BORDER, ES_MULTILINE | WS_BORDER},
                     {kNotes, PeerKind::edit, ES_MULTILINE | WS_BORDER, ES_MULTILINE | WS_BORDER},
                     {kBold, PeerKind::button, BS_AUTOCHECKBOX, BS_TYPEMASK},
                     {kLeft, PeerKind::button, BS_AUTORADIOBUTTON, BS_TYPEMASK},
                     {kSize, PeerKind::combo_box, CBS_DROPDOWNLIST, CBS_TYPEMASK},
                     {kApply, PeerKind::button, BS_PUSHBUTTON, BS_TYPEMASK},
                     {kCaption, PeerKind::static_text, SS_LEFT, SS_TYPEMASK},
                     {kPicture, PeerKind::static_text, SS_ICON, SS_TYPEMASK}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            ControlPeer* p = dialog_.peer(c.id);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->kind(), c.kind);
            EXPECT_EQ(p->style() & c.mask, c.type);
            EXPECT_EQ(p->hwnd(), item(c.id));
            EXPECT_TRUE(b_.facade.is_window_visible(p->hwnd()));
        }
        // The first radio button of the run starts the group, the others
        // follow it; the control after the run starts another.
        EXPECT_NE(dialog_.peer(kLeft)->style() & WS_GROUP, 0u);
        EXPECT_EQ(dialog_.peer(kCentre)->style() & WS_GROUP, 0u);
        EXPECT_EQ(dialog_.peer(kRight)->style() & WS_GROUP, 0u);
        EXPECT_NE(dialog_.peer(kSize)->style() & WS_GROUP, 0u);
        // The texts as given; a label's mark of its mnemonic is the peer's
        // to show (underlined), a multi-line box shows its lines.
        EXPECT_EQ(peer<EditPeer>(kName)->text(), "first");
        EXPECT_EQ(peer<EditPeer>(kNotes)->text(), "one\ntwo");
        EXPECT_EQ(dialog_.item(kNotes)->text, "one\r\ntwo");
        EXPECT_EQ(peer<StaticPeer>(kCaption)->text(), "N&otes");
        EXPECT_NE(peer<StaticPeer>(kCaption)->style() & SS_MNEMONIC, 0u);
        EXPECT_EQ(peer<ButtonPeer>(kBold)->text(), "&Bold");
        EXPECT_EQ(peer<ComboPeer>(kSize)->count(), 3);
        EXPECT_EQ(peer<ComboPeer>(kSize)->current(), 1);
        EXPECT_EQ(b_.facade.get_window_text(item(kSize)), "Medium");
        EXPECT_EQ(b_.facade.get_window_text(item(kName)), "first");
        EXPECT_EQ(peer<StaticPeer>(kPicture)->picture(nullptr), StaticPeer::Icon::none);
        SharedImage picture;
        peer<StaticPeer>(kPicture)->picture(&picture);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 48);
        EXPECT_TRUE(told_.empty());
    }

    // The dialog's filling tells nobody, now or once the queue runs; a
    // person's typing, click and choice are told, once each, and the
    // items and windows follow them.
    void changes() {
        ASSERT_TRUE(created_);
        dialog_.item(kName)->text = "filled";
        dialog_.show_item(*dialog_.item(kName));
        dialog_.item(kBold)->checked = true;
        dialog_.show_item(*dialog_.item(kBold));
        dialog_.item(kSize)->selection = 2;
        dialog_.show_item(*dialog_.item(kSize));
        dialog_.check_radio(kRight);
        b_.settle();
        EXPECT_TRUE(told_.empty());
        EXPECT_EQ(peer<EditPeer>(kName)->text(), "filled");
        EXPECT_EQ(peer<ButtonPeer>(kBold)->check(), BST_CHECKED);
        EXPECT_EQ(send(kSize, CB_GETCURSEL), 2);
        EXPECT_EQ(b_.facade.get_window_text(item(kSize)), "Large");
        EXPECT_EQ(send(kRight, BM_GETCHECK), 1);

        ASSERT_TRUE(peer<EditPeer>(kName)->user_click(6));
        peer<EditPeer>(kName)->user_type("!x\b?");
        b_.settle();
        EXPECT_EQ(dialog_.item(kName)->text, "filled!?");
        EXPECT_EQ(b_.facade.get_window_text(item(kName)), "filled!?");
        ASSERT_FALSE(told_.empty());
        EXPECT_EQ(told_.back(), kName);
        told_.clear();

        ASSERT_TRUE(peer<EditPeer>(kNotes)->user_click(7));
        peer<EditPeer>(kNotes)->user_type("\nthree");
        b_.settle();
        EXPECT_EQ(dialog_.item(kNotes)->text, "one\r\ntwo\r\nthree");
        EXPECT_EQ(std::vector<std::uint32_t>(told_.begin(), told_.begin() + 1), std::vector<std::uint32_t>{kNotes});
        told_.clear();

        ASSERT_TRUE(peer<ButtonPeer>(kBold)->user_click());
        b_.settle();
        EXPECT_FALSE(dialog_.item(kBold)->checked);
        EXPECT_EQ(told_, std::vector<std::uint32_t>{kBold});
        told_.clear();

        ASSERT_TRUE(peer<ComboPeer>(kSize)->user_choose(0));
        b_.settle();
        EXPECT_EQ(dialog_.item(kSize)->selection, 0);
        EXPECT_EQ(b_.facade.get_window_text(item(kSize)), "Small");
        EXPECT_EQ(told_, std::vector<std::uint32_t>{kSize});
        told_.clear();

        // A person's click on a radio button unchecks the others of its
        // run, through the peers and in the items.
        ASSERT_TRUE(peer<ButtonPeer>(kLeft)->user_click());
        b_.settle();
        EXPECT_EQ(told_, std::vector<std::uint32_t>{kLeft});
        for (std::uint32_t id : {kLeft, kCentre, kRight}) {
            EXPECT_EQ(dialog_.item(id)->checked, id == kLeft) << id;
            EXPECT_EQ(send(id, BM_GETCHECK), id == kLeft ? 1 : 0) << id;
        }
        told_.clear();

        // The messages act at once: BM_CLICK and WM_SETTEXT are a
        // person's, BM_SETCHECK is not.
        send(kCentre, BM_CLICK);
        EXPECT_EQ(told_, std::vector<std::uint32_t>{kCentre});
        EXPECT_EQ(peer<ButtonPeer>(kLeft)->check(), BST_UNCHECKED);
        EXPECT_EQ(peer<ButtonPeer>(kCentre)->check(), BST_CHECKED);
        send(kName, WM_SETTEXT, 0, LParam("typed"));
        EXPECT_EQ(peer<EditPeer>(kName)->text(), "typed");
        send(kBold, BM_SETCHECK, 1);
        EXPECT_EQ(peer<ButtonPeer>(kBold)->check(), BST_CHECKED);
        send(kSize, CB_SETCURSEL, 7);  // no such entry: nothing
        EXPECT_EQ(send(kSize, CB_GETCOUNT), 3);
        EXPECT_EQ(send(kSize, CB_GETCURSEL), 0);
        b_.settle();
        EXPECT_EQ(told_, (std::vector<std::uint32_t>{kCentre, kName}));
    }

    // Tab goes to the next control that takes the keyboard (labels and
    // the icon left out, a disabled one skipped), Shift+Tab back, both
    // round; Escape reaches the dialog.
    void tabs() {
        ASSERT_TRUE(created_);
        b_.facade.enable_window(item(kCentre), false);
        b_.facade.set_focus(item(kName));
        b_.settle();
        const std::uint32_t forward[] = {kNotes, kBold, kLeft, kRight, kSize, kApply, kName};
        for (std::uint32_t id : forward) {
            b_.key(VK_TAB, '\t', false);
            b_.settle();
            EXPECT_EQ(b_.facade.get_focus(), item(id)) << id;
        }
        const std::uint32_t back[] = {kApply, kSize};
        for (std::uint32_t id : back) {
            b_.key(VK_TAB, '\t', true);
            b_.settle();
            EXPECT_EQ(b_.facade.get_focus(), item(id)) << id;
        }
        // Tab typed nothing into the fields on the way.
        EXPECT_EQ(peer<EditPeer>(kNotes)->text(), "one\ntwo");
        EXPECT_TRUE(told_.empty());
        b_.key(VK_ESCAPE, 0x1B, false);
        b_.settle();
        EXPECT_EQ(keys_, std::vector<std::uint32_t>{VK_ESCAPE});
    }

    // Typing and the caret: keys as a person gives them to the focused
    // box, through its peer (on the toolkit: its widget's keys).
    void caret_editing();
    // A disabled control of each kind, and a read-only box beside it.
    static void disabled(Bench& b);
    // The scroll bar's steps, by the pointer's stand-in and by keys.
    void scroll_bar();
    // A password box, a read-only box, a disabled control and a scroll bar.
    void states() {
        using K = DialogItem::Kind;
        DialogItem shown{K::edit, 31, "5", Rect{7, 20, 40, 13}};
        shown.read_only = true;
        DialogItem off{K::check, 32, "Off", Rect{7, 36, 60, 10}};
        off.enabled = false;
        DialogWindow d({DialogItem{K::password, 30, "p\xC3\xA9", Rect{7, 5, 80, 13}}, shown, off,
                        DialogItem{K::hscroll, 33, "", Rect{7, 50, 30, 12}},
                        DialogItem{K::button, 34, "Last", Rect{7, 66, 40, 14}}});
        std::vector<std::uint32_t> told, steps;
        d.on_change = [&](std::uint32_t id) { told.push_back(id); };
        d.on_message = [&](std::uint32_t msg, WParam w, LParam) {
            if (msg == WM_HSCROLL) steps.push_back(std::uint32_t(w) & 0xFFFF);
            return msg == WM_HSCROLL;
        };
        CreateParams p;
        p.parent = b_.frame;
        p.style = WS_CHILD | WS_VISIBLE;
        p.rect = {0, 0, 300, 200};
        ASSERT_TRUE(d.create(&layer_, p));
        auto window = [&](std::uint32_t id) { return b_.facade.get_dlg_item(d.hwnd(), id); };
        b_.settle();
        // The password box keeps its text, masks it, and its window holds a
        // star a character; the fill puts the caret at the end.
        auto* pw = static_cast<EditPeer*>(d.peer(30));
        EXPECT_NE(pw->style() & ES_PASSWORD, 0u);
        EXPECT_EQ(pw->text(), "p\xC3\xA9");
        EXPECT_NE(pw->display_text(), pw->text());
        EXPECT_EQ(b_.facade.get_window_text(window(30)), "**");
        EXPECT_EQ(pw->caret(), 2);
        ASSERT_TRUE(pw->user_click(1));
        pw->user_type("w");
        b_.settle();
        EXPECT_EQ(d.item(30)->text, "pw\xC3\xA9");
        EXPECT_EQ(pw->caret(), 2);
        EXPECT_EQ(b_.facade.get_window_text(window(30)), "***");
        EXPECT_EQ(told, std::vector<std::uint32_t>{30});
        told.clear();
        // The read-only box and the disabled box take nothing a person does.
        EXPECT_NE(d.peer(31)->style() & ES_READONLY, 0u);
        b_.facade.send_message(window(31), WM_SETTEXT, 0, LParam("9"));
        static_cast<EditPeer*>(d.peer(31))->user_type("7");
        EXPECT_FALSE(b_.facade.is_window_enabled(window(32)));
        b_.facade.send_message(window(32), BM_CLICK, 0, 0);
        static_cast<ButtonPeer*>(d.peer(32))->user_click();
        b_.settle();
        EXPECT_EQ(d.item(31)->text, "5");
        EXPECT_FALSE(d.item(32)->checked);
        EXPECT_TRUE(told.empty());
        // Tab from the password box passes over both to the scroll bar.
        b_.facade.set_focus(window(30));
        b_.key(VK_TAB, '\t', false);
        b_.settle();
        EXPECT_EQ(b_.facade.get_focus(), window(33));
        // The scroll bar's steps, by its arrows and by Left and Right, reach
        // the dialog, and only they; it can always step again.
        auto* bar = static_cast<ScrollBarPeer*>(d.peer(33));
        for (std::uint32_t code : {SB_LINERIGHT, SB_LINERIGHT, SB_LINELEFT}) {
            bar->user_scroll(code);
            b_.settle();
        }
        b_.facade.send_message(window(33), WM_KEYDOWN, VK_LEFT, 0);
        EXPECT_EQ(steps, (std::vector<std::uint32_t>{SB_LINERIGHT, SB_LINERIGHT, SB_LINELEFT, SB_LINELEFT}));
        EXPECT_EQ(bar->pos(), 1);
        // Enabled again, the box takes a click.
        d.enable(32, true);
        EXPECT_TRUE(b_.facade.is_window_enabled(window(32)));
        ASSERT_TRUE(static_cast<ButtonPeer*>(d.peer(32))->user_click());
        b_.settle();
        EXPECT_TRUE(d.item(32)->checked);
        EXPECT_EQ(told, std::vector<std::uint32_t>{32});
    }

    DialogWindow& dialog() { return dialog_; }
    std::vector<std::uint32_t>& told() { return told_; }
    std::vector<std::uint32_t>& scrolls() { return scrolls_; }

  private:
    Bench& b_;
    FacadeWindowLayer layer_;
    DialogWindow dialog_;
    bool created_ = false;
    std::vector<std::uint32_t> told_;
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint32_t> scrolls_;
};

// Keys as a person presses them: a key, or characters typed.
struct Key {
    std::uint32_t vk;
    const char* typed;
};
constexpr Key left{VK_LEFT, nullptr}, right{VK_RIGHT, nullptr}, home{VK_HOME, nullptr}, end{VK_END, nullptr},
    del{VK_DELETE, nullptr}, enter{VK_RETURN, nullptr}, back{0, "\b"};
constexpr Key type(const char* t) { return Key{0, t}; }

enum : std::uint32_t { kLine = 30, kLines = 31, kSecret = 32, kShown = 33, kStep = 34, kLast = 35 };

std::vector<DialogItem> editing_items() {
    using K = DialogItem::Kind;
    DialogItem shown{K::edit, kShown, "5", Rect{7, 70, 40, 13}};
    shown.read_only = true;
    return {DialogItem{K::edit, kLine, "", Rect{7, 5, 150, 13}},
            DialogItem{K::multiline, kLines, "", Rect{7, 22, 150, 30}},
            DialogItem{K::password, kSecret, "", Rect{7, 55, 150, 13}},
            shown,
            DialogItem{K::hscroll, kStep, "", Rect{60, 70, 30, 13}},
            DialogItem{K::button, kLast, "Last", Rect{100, 70, 50, 14}}};
}

void Checks::caret_editing() {
    ASSERT_TRUE(created_);
    struct Case {
        std::uint32_t id;
        const char* start;
        std::vector<Key> keys;
        const char* text;  // the box's text after the keys
        int changes;       // told for them
    } cases[] = {
        {kLine, "abc", {left, left, type("X")}, "aXbc", 1},
        {kLine, "a\xC3\xA9", {left, back}, "\xC3\xA9", 1},  // é stays whole
        {kLine, "a\xC3\xA9z", {home, del, del}, "z", 2},
        {kLine, "abc", {home, right, end, type("Z")}, "abcZ", 1},
        {kLine, "ab", {home, back, left, right, right, right, del}, "ab", 0},  // nothing past either end
        {kLine, "ab", {enter}, "ab", 0},                                       // one line only
        {kLine, "ab", {left, home, end, right, type("c"), back, left, del}, "a", 3},
        // A line's end is one character; Home and End keep to the line.
        {kLines, "ab\r\ncd", {left, left, left, type("X")}, "abX\r\ncd", 1},
        {kLines, "ab\r\ncd", {home, back}, "abcd", 1},
        {kLines, "ab\r\ncd", {home, left, home, type(">"), end, enter}, ">ab\r\n\r\ncd", 2},
        // A password box keeps the text behind its mask.
        {kSecret, "p\xC3\xA9", {left, type("w")}, "pw\xC3\xA9", 1},
        {kSecret, "pw", {back}, "p", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        DialogItem& it = *dialog_.item(c.id);
        it.text = c.start;
        dialog_.show_item(it);
        auto* e = peer<EditPeer>(c.id);
        // The dialog's own filling puts the caret at the end.
        EXPECT_EQ(e->caret(), int(utf8_to_chars(peer<EditPeer>(c.id)->text()).size()));
        b_.facade.set_focus(item(c.id));
        b_.settle();
        told_.clear();
        for (const Key& k : c.keys) {
            if (k.typed) e->user_type(k.typed);
            else e->user_key(k.vk, false, false);
            b_.settle();
        }
        EXPECT_EQ(it.text, c.text);
        // A password box's window holds a star a character.
        const std::size_t n = utf8_to_chars(c.text).size();
        EXPECT_EQ(b_.facade.get_window_text(item(c.id)), c.id == kSecret ? std::string(n, '*') : std::string(c.text));
        // Every change is told, once; moving the caret is none.
        EXPECT_EQ(told_, std::vector<std::uint32_t>(std::size_t(c.changes), c.id));
    }
    // The mask shows for each character, never the text.
    const std::string shown = peer<EditPeer>(kSecret)->display_text();
    EXPECT_EQ(utf8_to_chars(shown).size(), 1u);
    EXPECT_EQ(shown.find('p'), std::string::npos);
    EXPECT_NE(peer<EditPeer>(kSecret)->password_char(), 0u);
    EXPECT_NE(peer<EditPeer>(kSecret)->style() & ES_PASSWORD, 0u);

    // A click places the caret (held to the text) and typing goes there;
    // Tab passes the read-only box.
    told_.clear();
    dialog_.item(kLine)->text = "abcdef";
    dialog_.show_item(*dialog_.item(kLine));
    ASSERT_TRUE(peer<EditPeer>(kLine)->user_click(0));
    EXPECT_EQ(b_.facade.get_focus(), item(kLine));
    EXPECT_EQ(peer<EditPeer>(kLine)->caret(), 0);
    peer<EditPeer>(kLine)->user_type("X");
    b_.settle();
    ASSERT_TRUE(peer<EditPeer>(kLine)->user_click(99));
    peer<EditPeer>(kLine)->user_type("Y");
    b_.settle();
    EXPECT_EQ(b_.facade.get_window_text(item(kLine)), "XabcdefY");
    b_.facade.set_focus(item(kSecret));
    b_.key(VK_TAB, '\t', false);
    b_.settle();
    EXPECT_EQ(b_.facade.get_focus(), item(kStep));
}

void Checks::disabled(Bench& b) {
    using K = DialogItem::Kind;
    // What a person does to the control (through its peer) and the
    // messages that stand for it.
    struct Case {
        K kind;
        std::function<void(ControlPeer*)> act;
        std::vector<std::pair<std::uint32_t, WParam>> messages;
    } cases[] = {
        {K::check, [](ControlPeer* p) { static_cast<ButtonPeer*>(p)->user_click(); }, {{BM_CLICK, 0}}},
        {K::radio, [](ControlPeer* p) { static_cast<ButtonPeer*>(p)->user_click(); }, {{BM_CLICK, 0}}},
        {K::button, [](ControlPeer* p) { static_cast<ButtonPeer*>(p)->user_click(); },
         {{BM_CLICK, 0}, {WM_KEYDOWN, VK_RETURN}}},
        {K::combo, [](ControlPeer* p) { static_cast<ComboPeer*>(p)->user_choose(1); }, {{CB_SETCURSEL, 1}}},
        {K::edit, [](ControlPeer* p) { static_cast<EditPeer*>(p)->user_type("x"); },
         {{WM_CHAR, 'y'}, {WM_KEYDOWN, VK_DELETE}, {WM_SETTEXT, 0}}},
        {K::password, [](ControlPeer* p) { static_cast<EditPeer*>(p)->user_type("x"); },
         {{WM_CHAR, 'y'}, {WM_SETTEXT, 0}}},
        {K::hscroll, [](ControlPeer* p) { static_cast<ScrollBarPeer*>(p)->user_scroll(SB_LINERIGHT); },
         {{WM_KEYDOWN, VK_RIGHT}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        DialogItem it{c.kind, 11, "ab", Rect{5, 20, 100, 13}};
        it.entries = {"one", "two"};
        it.selection = 0;
        it.enabled = false;
        DialogItem shown{K::edit, 12, "5", Rect{5, 40, 40, 13}};
        shown.read_only = true;
        Checks k(b, {DialogItem{K::check, 10, "First", Rect{5, 5, 60, 10}}, it, shown,
                     DialogItem{K::check, 13, "Last", Rect{5, 60, 60, 10}}});
        ASSERT_TRUE(k.created_);
        EXPECT_FALSE(b.facade.is_window_enabled(k.item(11)));
        auto act = [&] {
            b.facade.set_focus(k.item(11));
            c.act(k.dialog_.peer(11));
            // WM_SETTEXT stands for typing into an edit box.
            for (auto [msg, w] : c.messages) k.send(11, msg, w, msg == WM_SETTEXT ? LParam("typed") : 0);
            b.settle();
        };
        act();
        EXPECT_TRUE(k.told_.empty());
        EXPECT_TRUE(k.scrolls_.empty());
        EXPECT_EQ(k.dialog_.item(11)->text, "ab");
        EXPECT_EQ(k.dialog_.item(11)->selection, 0);
        EXPECT_FALSE(k.dialog_.item(11)->checked);
        // Tab from the first goes past the disabled control and the
        // read-only box to the last.
        b.facade.set_focus(k.item(10));
        b.key(VK_TAB, '\t', false);
        b.settle();
        EXPECT_EQ(b.facade.get_focus(), k.item(13));
        // The read-only box takes no typing either, but shows what the
        // dialog puts in it.
        EXPECT_TRUE(k.peer<EditPeer>(12)->read_only());
        k.peer<EditPeer>(12)->user_type("7");
        k.send(12, WM_CHAR, '8');
        k.send(12, WM_SETTEXT, 0, LParam("9"));
        b.settle();
        EXPECT_EQ(b.facade.get_window_text(k.item(12)), "5");
        k.dialog_.item(12)->text = "6";
        k.dialog_.show_item(*k.dialog_.item(12));
        EXPECT_EQ(b.facade.get_window_text(k.item(12)), "6");
        EXPECT_TRUE(k.told_.empty());

        k.dialog_.enable(11, true);
        EXPECT_TRUE(b.facade.is_window_enabled(k.item(11)));
        act();
        EXPECT_FALSE(k.told_.empty() && k.scrolls_.empty());
        b.facade.set_focus(k.item(10));
        b.key(VK_TAB, '\t', false);
        b.settle();
        EXPECT_EQ(b.facade.get_focus(), k.item(11));
        // The dialog's filling keeps what it enables.
        k.dialog_.enable(11, false);
        k.dialog_.show_item(*k.dialog_.item(11));
        EXPECT_FALSE(b.facade.is_window_enabled(k.item(11)));
    }
}

void Checks::scroll_bar() {
    ASSERT_TRUE(created_);
    EXPECT_EQ(dialog_.peer(kStep)->kind(), PeerKind::scroll_bar);
    EXPECT_EQ(dialog_.peer(kStep)->style() & SBS_VERT, 0u);
    b_.facade.set_focus(item(kLine));
    auto* bar = peer<ScrollBarPeer>(kStep);
    bar->user_scroll(SB_LINELEFT);
    bar->user_scroll(SB_LINERIGHT);
    b_.settle();
    send(kStep, WM_KEYDOWN, VK_LEFT);
    send(kStep, WM_KEYDOWN, VK_RIGHT);
    send(kStep, WM_KEYDOWN, VK_UP);
    b_.settle();
    // Only the steps reach the dialog, and the bar can always step again;
    // Up steps back as on the toolkit's own bars.
    const std::uint32_t L = SB_LINELEFT, R = SB_LINERIGHT;
    EXPECT_EQ(scrolls_, (std::vector<std::uint32_t>{L, R, L, R, L}));
    EXPECT_EQ(bar->pos(), 1);
    EXPECT_EQ(b_.facade.get_focus(), item(kLine));
    EXPECT_TRUE(told_.empty());
}

class DialogWindowHeadless : public ::testing::Test {
  protected:
    void SetUp() override {
        CreateParams p;
        p.style = WS_CAPTION | WS_VISIBLE;
        p.rect = {40, 40, 40 + 460, 40 + 300};
        p.text = "Frame";
        bench.frame = facade.create_window(p);
        facade.set_active_window(bench.frame);
    }
    HeadlessBackend backend;
    Ui facade{backend};
    Bench bench{facade, 0, [this] { pump(facade); },
                [this](std::uint32_t vk, std::uint32_t ch, bool shift) {
                    if (shift) facade.input_key(VK_SHIFT, true);
                    facade.input_key(vk, true, ch);
                    facade.input_key(vk, false);
                    if (shift) facade.input_key(VK_SHIFT, false);
                }};
};

TEST_F(DialogWindowHeadless, EachItemIsAPeerOfItsKind) { Checks(bench).kinds(); }
TEST_F(DialogWindowHeadless, OnlyAPersonsChangesAreTold) { Checks(bench).changes(); }
TEST_F(DialogWindowHeadless, TabGoesThroughTheControlsInItemOrder) { Checks(bench).tabs(); }
TEST_F(DialogWindowHeadless, EditBoxesTypeAtTheCaret) { Checks(bench, editing_items()).caret_editing(); }
TEST_F(DialogWindowHeadless, DisabledControlsTakeNothingAndTabPassesThem) { Checks::disabled(bench); }
TEST_F(DialogWindowHeadless, TheScrollBarTellsTheDialog) { Checks(bench, editing_items()).scroll_bar(); }
TEST_F(DialogWindowHeadless, PasswordReadOnlyDisabledAndScrollBar) { Checks(bench).states(); }

TEST_F(DialogWindowHeadless, ALayerThatCannotMakeAControlMakesNoDialog) {
    // A layer that makes windows but not every control cannot show the
    // dialog: nothing of it stays.
    class NoStatics final : public ctltest::ForwardingLayer {
      public:
        using ForwardingLayer::ForwardingLayer;
        std::unique_ptr<StaticPeer> make_static_text(Hwnd, std::uint32_t, Rect, std::uint32_t,
                                                     const std::string&) override {
            return nullptr;
        }
    };
    FacadeWindowLayer layer(facade, false);
    NoStatics bare(layer);
    const std::size_t before = facade.children(bench.frame).size();
    DialogWindow dialog(sample_items());
    CreateParams p;
    p.parent = bench.frame;
    p.style = WS_CHILD | WS_VISIBLE;
    EXPECT_FALSE(dialog.create(&bare, p));
    EXPECT_EQ(dialog.hwnd(), kNoWindow);
    EXPECT_EQ(facade.children(bench.frame).size(), before);
    EXPECT_EQ(dialog.item(kName)->text, "first");
}

TEST_F(DialogWindowHeadless, APageInAFrameDialogJoinsItsTabOrderAndEscape) {
    // A frame dialog (OK, Cancel) holding a page dialog (two fields), as a
    // property frame does: Tab leaves the page's last field for OK, goes
    // on to Cancel and, past the frame's last control, back into the page;
    // Shift+Tab from the page's first field goes to the frame's last one.
    // Escape in the page reaches the frame.
    using K = DialogItem::Kind;
    enum : std::uint32_t { kOk = 1, kCancel = 2, kFirst = 30, kSecond = 31 };
    FacadeWindowLayer layer(facade, false);
    DialogWindow frame({DialogItem{K::button, kOk, "OK", Rect{100, 120, 40, 12}},
                        DialogItem{K::button, kCancel, "Cancel", Rect{150, 120, 40, 12}}});
    CreateParams fp;
    fp.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    fp.rect = {60, 60, 60 + 400, 60 + 280};
    ASSERT_TRUE(frame.create(&layer, fp));
    DialogWindow page({DialogItem{K::edit, kFirst, "", Rect{7, 7, 80, 13}},
                       DialogItem{K::edit, kSecond, "", Rect{7, 27, 80, 13}}});
    CreateParams pp;
    pp.parent = frame.hwnd();
    pp.style = WS_CHILD | WS_VISIBLE;
    pp.rect = {10, 10, 390, 200};
    ASSERT_TRUE(page.create(&layer, pp));
    std::vector<std::uint32_t> frame_keys;
    frame.on_message = [&](std::uint32_t msg, WParam w, LParam l) {
        if (msg == WM_KEYDOWN) frame_keys.push_back(std::uint32_t(w));
        if (msg == WM_NEXTDLGCTL && l) return frame.focus_first(w != 0);
        return false;
    };
    frame.on_tab_out = [&](bool back) {
        return layer.send_message(page.hwnd(), WM_NEXTDLGCTL, back ? 1 : 0, 0) != 0;
    };
    auto id_of_focus = [&] { return facade.get_id(facade.get_focus()); };
    ASSERT_EQ(layer.send_message(page.hwnd(), WM_NEXTDLGCTL, 0, 0), 1);
    pump(facade);
    EXPECT_EQ(id_of_focus(), kFirst);
    for (std::uint32_t id : {kSecond, kOk, kCancel, kFirst}) {
        bench.key(VK_TAB, '\t', false);
        pump(facade);
        EXPECT_EQ(id_of_focus(), id);
    }
    for (std::uint32_t id : {kCancel, kOk, kSecond}) {
        bench.key(VK_TAB, '\t', true);
        pump(facade);
        EXPECT_EQ(id_of_focus(), id);
    }
    bench.key(VK_ESCAPE, 0x1B, false);
    pump(facade);
    EXPECT_EQ(frame_keys, std::vector<std::uint32_t>{VK_ESCAPE});
    page.destroy();
    frame.destroy();
}

TEST_F(DialogWindowHeadless, TheItemsKeepTheirStateWhenTheWindowGoes) {
    // A person's click and choice whose notifications are still queued.
    Checks c(bench);
    ASSERT_TRUE(c.peer<ButtonPeer>(kBold)->user_click());
    ASSERT_TRUE(c.peer<ComboPeer>(kSize)->user_choose(2));
    c.dialog().destroy();
    EXPECT_EQ(c.dialog().peer(kBold), nullptr);
    EXPECT_TRUE(c.dialog().item(kBold)->checked);
    EXPECT_EQ(c.dialog().item(kSize)->selection, 2);
    pump(facade);  // the notifications of windows that went tell nobody
}

// ---- the toolkit ----

class DialogWindowQt : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = QtBackend::connect(true);
        if (!qt) GTEST_SKIP() << "no toolkit";
        facade = std::make_unique<Ui>(*qt);
        CreateParams p;
        p.style = WS_CAPTION | WS_VISIBLE;
        p.rect = {40, 40, 40 + 460, 40 + 300};
        p.text = "Frame";
        bench = std::make_unique<Bench>(Bench{*facade, facade->create_window(p),
                                              [this] {
                                                  for (int i = 0; i < 6; ++i) {
                                                      qt->wait(5);
                                                      pump(*facade);
                                                  }
                                              },
                                              [this](std::uint32_t vk, std::uint32_t ch, bool shift) {
                                                  const Hwnd f = bench->frame;
                                                  if (shift) qt->post_key_transition(f, VK_SHIFT, true, 0, true, false, false);
                                                  qt->post_key_transition(f, vk, true, ch, shift, false, false);
                                                  qt->post_key_transition(f, vk, false, ch, shift, false, false);
                                                  if (shift) qt->post_key_transition(f, VK_SHIFT, false, 0, false, false, false);
                                              }});
        facade->set_active_window(bench->frame);
    }
    void TearDown() override {
        bench.reset();
        facade.reset();
        qt.reset();
    }
    std::unique_ptr<QtBackend> qt;
    std::unique_ptr<Ui> facade;
    std::unique_ptr<Bench> bench;
};

TEST_F(DialogWindowQt, EachItemIsTheToolkitsWidgetOfItsClass) {
    Checks c(*bench);
    c.kinds();
    struct Case {
        std::uint32_t id;
        const char* widget;
        const char* text;
    } cases[] = {{kName, "QLineEdit", nullptr},      {kNotes, "QPlainTextEdit", nullptr}, {kBold, "QCheckBox", "&Bold"},
                 {kLeft, "QRadioButton", "&Left"}, {kSize, "QComboBox", nullptr},       {kApply, "QPushButton", "&Apply"},
                 {kCaption, "QLabel", "N&otes"}};
    for (const Case& k : cases) {
        QtWidgetState s;
        ASSERT_TRUE(qt_peer_state(*c.dialog().peer(k.id), &s)) << k.id;
        EXPECT_EQ(s.class_name, k.widget) << k.id;
        if (k.text) EXPECT_EQ(s.text, k.text) << k.id;
        EXPECT_TRUE(s.visible) << k.id;
    }
    QtWidgetState icon;
    ASSERT_TRUE(qt_peer_state(*c.dialog().peer(kPicture), &icon));
    EXPECT_EQ(icon.class_name, "QLabel");
    EXPECT_TRUE(icon.picture);
    EXPECT_TRUE(qt->save_window_png(bench->frame, "dialog_window_qt.png"));
}
TEST_F(DialogWindowQt, OnlyAPersonsChangesAreTold) { Checks(*bench).changes(); }
TEST_F(DialogWindowQt, TabGoesThroughTheControlsInItemOrder) { Checks(*bench).tabs(); }
TEST_F(DialogWindowQt, EditBoxesTypeAtTheCaret) { Checks(*bench, editing_items()).caret_editing(); }
TEST_F(DialogWindowQt, DisabledControlsTakeNothingAndTabPassesThem) { Checks::disabled(*bench); }
TEST_F(DialogWindowQt, TheScrollBarTellsTheDialog) { Checks(*bench, editing_items()).scroll_bar(); }

// The new kinds are the toolkit's: a masked line edit, a read-only one,
// a horizontal scroll bar, each disabled as the dialog says; a click on
// the scroll bar's right arrow steps it on.
TEST_F(DialogWindowQt, PasswordReadOnlyAndScrollBarAreTheToolkitsWidgets) {
    std::vector<DialogItem> items = editing_items();
    items.back().enabled = false;
    Checks c(*bench, std::move(items));
    c.dialog().item(kSecret)->text = "hidden";
    c.dialog().show_item(*c.dialog().item(kSecret));
    struct Case {
        std::uint32_t id;
        const char* widget;
        bool enabled;
    } cases[] = {{kSecret, "QLineEdit", true}, {kShown, "QLineEdit", true}, {kStep, "QScrollBar", true},
                 {kLast, "QPushButton", false}};
    for (const Case& k : cases) {
        QtWidgetState s;
        ASSERT_TRUE(qt_peer_state(*c.dialog().peer(k.id), &s)) << k.id;
        EXPECT_EQ(s.class_name, k.widget) << k.id;
        EXPECT_EQ(s.enabled, k.enabled) << k.id;
    }
    EXPECT_EQ(c.peer<EditPeer>(kSecret)->display_text().find("hidden"), std::string::npos);
    EXPECT_EQ(c.peer<EditPeer>(kSecret)->text(), "hidden");
    EXPECT_TRUE(c.peer<EditPeer>(kShown)->read_only());
    const Rect r = facade->get_window_rect(c.item(kStep));
    qt->post_click(bench->frame, facade->screen_to_client(bench->frame, Point{r.right - 4, (r.top + r.bottom) / 2}));
    for (int i = 0; i < 10 && c.scrolls().empty(); ++i) bench->settle();
    ASSERT_FALSE(c.scrolls().empty());
    EXPECT_EQ(c.scrolls().front(), SB_LINERIGHT);
    EXPECT_TRUE(qt->save_window_png(bench->frame, "dialog_window_kinds_qt.png"));
}
TEST_F(DialogWindowQt, PasswordReadOnlyDisabledAndScrollBar) { Checks(*bench).states(); }

// A label's letter gives the keyboard to the control after it, from
// wherever it is in the dialog, as a desktop dialog's label does; a new
// text brings its new letter and the old one goes.
TEST_F(DialogWindowQt, ALabelsLetterGivesTheKeyboardToTheControlAfterIt) {
    Checks c(*bench);
    auto alt = [this](char letter) {
        const Hwnd f = bench->frame;
        const auto vk = std::uint32_t(std::toupper(std::uint8_t(letter)));
        qt->post_key_transition(f, VK_MENU, true, 0, false, false, true);
        qt->post_key_transition(f, vk, true, std::uint32_t(letter), false, false, true);
        qt->post_key_transition(f, vk, false, 0, false, false, true);
        qt->post_key_transition(f, VK_MENU, false, 0, false, false, false);
    };
    auto focus_comes = [&](Hwnd h) {
        for (int i = 0; i < 100 && facade->get_focus() != h; ++i) bench->settle();
        return facade->get_focus() == h;
    };
    QtWidgetState shown;
    ASSERT_TRUE(qt_peer_state(*c.dialog().peer(kCaption), &shown));
    EXPECT_EQ(shown.markup, "") << "the label underlines its letter itself";
    facade->set_focus(c.item(kSize));
    alt('n');
    EXPECT_TRUE(focus_comes(c.item(kName))) << "Alt+N";
    alt('o');
    EXPECT_TRUE(focus_comes(c.item(kNotes))) << "Alt+O";
    // Only a person's change is told: the keyboard moved, nothing changed.
    EXPECT_TRUE(c.told().empty());
    c.send(kCaption, WM_SETTEXT, 0, LParam("No&tes"));
    facade->set_focus(c.item(kSize));
    alt('o');
    for (int i = 0; i < 10; ++i) bench->settle();
    EXPECT_EQ(facade->get_focus(), c.item(kSize)) << "Alt+O after the new text";
    alt('t');
    EXPECT_TRUE(focus_comes(c.item(kNotes))) << "Alt+T";
    EXPECT_TRUE(qt->save_window_png(bench->frame, "dialog_window_letters_qt.png"));
}

}  // namespace
}  // namespace zvk::ui

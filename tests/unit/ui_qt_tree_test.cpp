// The toolkit back end's tree of widgets, under the display-free platform:
// every window of the facade has a widget, a child window's inside its
// parent's at its place and in its parent's z-order, drawing stays inside
// the window that draws, a click on a child window reaches it at its own
// point, and the keyboard follows the user into a control and the
// program's focus out of it, also when the click activates its window.
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/peers.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"

namespace zvk::ui {
namespace {

constexpr Colour kRed{200, 0, 0};
constexpr Colour kBlue{0, 0, 200};

class UiQtTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // The display-free platform unless a desktop run names another.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        backend_ = QtBackend::connect(true);
        ASSERT_NE(backend_, nullptr);
        ui_ = std::make_unique<Ui>(*backend_);
        top_ = window(kNoWindow, Rect{40, 30, 240, 180}, kRed);
        ASSERT_NE(top_, kNoWindow);
        // On a desktop the window manager maps and activates it in its
        // own time; a user's click comes to an active window.
        for (int round = 0; round < 100 && !backend_->is_display_active(top_); ++round) backend_->wait(20);
    }
    void TearDown() override {
        // The windows' procedures use the facade: they go before it.
        for (Hwnd h : ui_->children(kNoWindow)) ui_->destroy_window(h);
        ui_.reset();
        backend_.reset();
    }
    // A visible window that fills itself with a colour when painted (none:
    // it draws nothing), and keeps the clicks it gets.
    Hwnd window(Hwnd parent, Rect rect, const Colour* fill) {
        CreateParams p;
        p.parent = parent;
        p.style = WS_VISIBLE | (parent != kNoWindow ? WS_CHILD : WS_CAPTION | WS_THICKFRAME);
        p.rect = rect;
        p.proc = [this, fill](Hwnd h, std::uint32_t message, WParam w, LParam l) -> LResult {
            if (message == WM_PAINT) {
                ui_->begin_paint(h);
                if (fill != nullptr) {
                    // Past the window's edges on purpose: only the window shows it.
                    if (Canvas* c = ui_->canvas(h)) c->fill_rect(Rect{-50, -50, 1000, 1000}, *fill);
                }
                ui_->end_paint(h);
                return 0;
            }
            if (message == WM_LBUTTONDOWN) clicks_.push_back({h, Point{lparam_x(l), lparam_y(l)}});
            if (message == WM_COMMAND) commands_.push_back(w);
            return ui_->def_window_proc(h, message, w, l);
        };
        return ui_->create_window(p);
    }
    Hwnd window(Hwnd parent, Rect rect, const Colour& fill) { return window(parent, rect, &fill); }
    static std::int32_t lparam_x(LParam l) { return static_cast<std::int16_t>(l & 0xFFFF); }
    static std::int32_t lparam_y(LParam l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }
    // The toolkit's events handed over, and every message dispatched.
    void pump() {
        for (int round = 0; round < 3; ++round) {
            backend_->wait(0);
            Msg m;
            while (ui_->peek_message(m, 0, 0, 0, PM_REMOVE)) ui_->dispatch_message(m);
        }
    }
    // Pumps until `done` holds, or two seconds went by: a window manager
    // answers in its own time, and the facade takes what the desktop did
    // only once it settled after the program's own requests.
    template <class Done>
    void pump_until(Done done) {
        for (int round = 0; round < 100 && !done(); ++round) {
            backend_->wait(20);
            Msg m;
            while (ui_->peek_message(m, 0, 0, 0, PM_REMOVE)) ui_->dispatch_message(m);
        }
    }
    Colour shown(Point client) {
        Colour c{1, 2, 3};
        EXPECT_TRUE(backend_->colour_shown_at(top_, client, c));
        return c;
    }

    struct Click {
        Hwnd hwnd;
        Point at;
    };
    std::unique_ptr<QtBackend> backend_;
    std::unique_ptr<Ui> ui_;
    Hwnd top_ = kNoWindow;
    std::vector<Click> clicks_;
    std::vector<WParam> commands_;
};

TEST_F(UiQtTree, ChildWindowsStandInTheirParentsInTheFacadesOrder) {
    const Hwnd a = window(top_, Rect{10, 10, 110, 60}, nullptr);
    const Hwnd b = window(top_, Rect{50, 30, 150, 100}, nullptr);
    const Hwnd c = window(a, Rect{5, 5, 25, 25}, nullptr);
    ASSERT_TRUE(a && b && c);
    ASSERT_NE(backend_->native_widget(a), backend_->native_widget(top_));
    // Where they overlap the first made is on top, as the facade finds it.
    EXPECT_EQ(backend_->window_shown_at(top_, Point{60, 40}), a);
    EXPECT_EQ(ui_->window_from_point(ui_->client_to_screen(top_, Point{60, 40})), a);
    EXPECT_EQ(backend_->window_shown_at(top_, Point{120, 90}), b);
    EXPECT_EQ(backend_->window_shown_at(top_, Point{16, 16}), c);
    EXPECT_EQ(backend_->window_shown_at(top_, Point{5, 5}), top_);
    // Brought to the top, hidden, moved: the toolkit follows the facade.
    ASSERT_TRUE(ui_->set_window_pos(b, HWND_TOP, Rect{}, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(backend_->window_shown_at(top_, Point{60, 40}), b);
    ui_->show_window(b, SW_HIDE);
    EXPECT_EQ(backend_->window_shown_at(top_, Point{60, 40}), a);
    ASSERT_TRUE(ui_->move_window(a, Rect{100, 100, 180, 140}));
    EXPECT_EQ(backend_->window_shown_at(top_, Point{60, 40}), top_);
    EXPECT_EQ(backend_->window_shown_at(top_, Point{106, 106}), c);
    // A window going takes its children's widgets along.
    ASSERT_TRUE(ui_->destroy_window(a));
    EXPECT_FALSE(ui_->is_window(c));
    EXPECT_EQ(backend_->window_shown_at(top_, Point{106, 106}), top_);
    EXPECT_EQ(backend_->native_widget(c), nullptr);
    EXPECT_EQ(ui_->check_invariants(), "");
    ASSERT_TRUE(ui_->destroy_window(top_));
    EXPECT_EQ(backend_->native_widget(b), nullptr);
}

TEST_F(UiQtTree, WhatAWindowDrawsStaysInsideIt) {
    const Hwnd drawn = window(top_, Rect{20, 20, 80, 70}, kBlue);
    const Hwnd blank = window(top_, Rect{100, 20, 160, 70}, nullptr);
    ASSERT_TRUE(drawn && blank);
    pump();
    EXPECT_EQ(shown(Point{50, 40}), kBlue);
    EXPECT_EQ(shown(Point{19, 40}), kRed);
    EXPECT_EQ(shown(Point{80, 40}), kRed);
    // A child that draws nothing shows its parent beneath it.
    EXPECT_EQ(shown(Point{130, 40}), kRed);
    // The parent painting again does not cover its child.
    ui_->invalidate_rect(top_, nullptr, true);
    pump();
    EXPECT_EQ(shown(Point{50, 40}), kBlue);
}

TEST_F(UiQtTree, AClickOnAChildWindowReachesItAtItsOwnPoint) {
    const Hwnd child = window(top_, Rect{60, 50, 160, 120}, kBlue);
    ASSERT_NE(child, kNoWindow);
    pump();
    backend_->post_click(top_, Point{67, 59});
    pump();
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].hwnd, child);
    EXPECT_EQ(clicks_[0].at, (Point{7, 9}));
}

TEST_F(UiQtTree, TheKeyboardFollowsTheUserIntoAControlAndTheProgramOutOfIt) {
    const Hwnd view = window(top_, Rect{0, 60, 200, 150}, kBlue);
    auto edit = peer_factory_of(*ui_).edit(*ui_, top_, 7, Rect{10, 10, 110, 34}, WS_VISIBLE);
    ASSERT_TRUE(view && edit);
    ui_->set_focus(view);
    pump();
    EXPECT_TRUE(backend_->has_keyboard(view));
    // The user clicks into the edit field: the facade's focus goes there.
    backend_->post_click(top_, Point{40, 20});
    pump();
    EXPECT_EQ(ui_->get_focus(), edit->hwnd());
    EXPECT_TRUE(backend_->has_keyboard(edit->hwnd()));
    EXPECT_FALSE(backend_->has_keyboard(view));
    // The program moves it back: the edit field's widget gives it up.
    ui_->set_focus(view);
    EXPECT_TRUE(backend_->has_keyboard(view));
    EXPECT_FALSE(backend_->has_keyboard(edit->hwnd()));
    // A click on the window's own background leaves the focus where the
    // facade has it, in the toolkit too.
    backend_->post_click(top_, Point{150, 20});
    pump();
    EXPECT_EQ(ui_->get_focus(), view);
    EXPECT_TRUE(backend_->has_keyboard(view));
    // A disabled control does not take the keyboard from a click.
    ui_->enable_window(edit->hwnd(), false);
    backend_->post_click(top_, Point{40, 20});
    pump();
    EXPECT_EQ(ui_->get_focus(), view);
}

// A click on a push button of an inactive window, whose press the toolkit
// gets before the desktop's activation of the window: the activation
// leaves the keyboard on the button (not on the window's last control),
// the facade's focus goes there, and the release clicks it.
TEST_F(UiQtTree, AClickThatActivatesAWindowLandsOnTheButtonItWasMadeOn) {
    auto edit = peer_factory_of(*ui_).edit(*ui_, top_, 7, Rect{10, 10, 110, 34}, WS_VISIBLE);
    auto button = peer_factory_of(*ui_).button(*ui_, top_, 8, Rect{10, 60, 110, 90}, WS_VISIBLE | BS_PUSHBUTTON, "OK");
    ASSERT_TRUE(edit && button);
    ui_->set_focus(edit->hwnd());
    pump();
    const Hwnd other = window(kNoWindow, Rect{300, 30, 500, 180}, kBlue);
    ASSERT_NE(other, kNoWindow);
    ui_->set_active_window(other);
    pump_until([&] { return backend_->is_display_active(other) && ui_->get_active_window() == other; });
    ASSERT_EQ(ui_->get_active_window(), other);
    backend_->post_button(top_, Point{40, 75}, true);
    pump();
    ASSERT_EQ(ui_->get_active_window(), other);
    backend_->post_activate(top_);
    pump_until([&] { return ui_->get_active_window() == top_; });
    ASSERT_EQ(ui_->get_active_window(), top_);
    EXPECT_EQ(ui_->get_focus(), button->hwnd());
    EXPECT_TRUE(backend_->has_keyboard(button->hwnd()));
    backend_->post_button(top_, Point{40, 75}, false);
    pump();
    int clicked = 0;
    for (WParam w : commands_) clicked += (w & 0xFFFF) == 8 && (w >> 16) == BN_CLICKED;
    EXPECT_EQ(clicked, 1);
}

// A modifier the keyboard released while the keys went elsewhere (the
// Alt of Alt+E comes up in the menu it opened, a menu of the toolkit's)
// is up for the key that follows: that key types a character instead of
// coming as a system key.  A modifier still held keeps its meaning.
TEST_F(UiQtTree, AModifierReleasedWhereTheKeysWentIsUpForTheNextKey) {
    struct Keys {
        std::uint32_t message;
        WParam w;
    };
    std::vector<Keys> got;
    CreateParams p;
    p.parent = top_;
    p.style = WS_VISIBLE | WS_CHILD;
    p.rect = Rect{0, 0, 200, 150};
    p.proc = [&](Hwnd h, std::uint32_t message, WParam w, LParam l) -> LResult {
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR || message == WM_SYSCHAR)
            got.push_back({message, w});
        return ui_->def_window_proc(h, message, w, l);
    };
    const Hwnd view = ui_->create_window(p);
    ASSERT_NE(view, kNoWindow);
    ui_->set_focus(view);
    pump();
    auto pump_translated = [&] {
        for (int round = 0; round < 3; ++round) {
            backend_->wait(0);
            Msg m;
            while (ui_->peek_message(m, 0, 0, 0, PM_REMOVE)) {
                ui_->translate_message(m);
                ui_->dispatch_message(m);
            }
        }
    };
    struct Case {
        const char* what;
        std::uint32_t stuck;  // pressed here, its release gone elsewhere
        bool alt_held;        // the keyboard holds Alt at the next key
        std::uint32_t key_message, char_message;
    } cases[] = {
        {"Alt released in a menu", VK_MENU, false, WM_KEYDOWN, WM_CHAR},
        {"Alt still held", VK_MENU, true, WM_SYSKEYDOWN, WM_SYSCHAR},
    };
    for (const Case& c : cases) {
        got.clear();
        backend_->post_key_transition(view, c.stuck, true, 0, false, false, false);
        backend_->post_key_transition(view, 'H', true, 'h', false, false, c.alt_held);
        backend_->post_key_transition(view, 'H', false, 0, false, false, c.alt_held);
        pump_translated();
        std::vector<std::uint32_t> seen;
        for (const Keys& k : got)
            if (k.w == 'H' || k.w == 'h') seen.push_back(k.message);
        EXPECT_EQ(seen, (std::vector<std::uint32_t>{c.key_message, c.char_message})) << c.what;
        // The keys come up here too before the next case.
        backend_->post_key_transition(view, c.stuck, false, 0, false, false, false);
        pump_translated();
    }
}

// The desktop may not make a window larger than its largest size, nor
// smaller than its smallest: the toolkit window holds to both.
TEST_F(UiQtTree, TheDesktopKeepsAWindowBetweenItsTrackSizes) {
    ASSERT_TRUE(ui_->set_min_track_size(top_, Size{120, 80}));
    ASSERT_TRUE(ui_->set_max_track_size(top_, Size{150, 100}));
    backend_->act_as_desktop(top_, -1, Rect{40, 30, 340, 230});
    pump_until([&] { return ui_->get_window_rect(top_).width() == 150; });
    Colour c;
    EXPECT_TRUE(backend_->colour_shown_at(top_, Point{140, 90}, c));
    EXPECT_FALSE(backend_->colour_shown_at(top_, Point{160, 90}, c));
    EXPECT_FALSE(backend_->colour_shown_at(top_, Point{140, 110}, c));
    EXPECT_EQ(ui_->get_window_rect(top_).width(), 150);
    backend_->act_as_desktop(top_, -1, Rect{40, 30, 60, 50});
    pump_until([&] { return ui_->get_window_rect(top_).height() == 80; });
    EXPECT_TRUE(backend_->colour_shown_at(top_, Point{119, 79}, c));
    EXPECT_EQ(ui_->get_window_rect(top_).height(), 80);
    // No largest size: the desktop may make it as large as the screen.
    ASSERT_TRUE(ui_->set_max_track_size(top_, Size{0, 0}));
    backend_->act_as_desktop(top_, -1, Rect{40, 30, 340, 230});
    pump_until([&] { return ui_->get_window_rect(top_).width() == 300; });
    EXPECT_TRUE(backend_->colour_shown_at(top_, Point{299, 199}, c));
}


// Each kind of top-level window is the desktop's kind: a window of the
// program's with the buttons its style names, a modal window a dialog
// over its owner as its style says, and an owned popup with a caption and
// neither box (a control's property frame, an about box) a dialog over
// its owner with a close button only, of its own size unless it has a
// sizing border; a window that names its boxes stays a window of its own,
// owned or not.  Only a window with a sizing border may be resized by the
// user: any other keeps the size the program gives it.
TEST_F(UiQtTree, EachKindOfTopLevelWindowIsTheDesktopsKind) {
    constexpr std::uint32_t kCaption = WS_CAPTION | WS_SYSMENU;
    constexpr std::uint32_t kBoxes = WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    struct Case {
        const char* what;
        std::uint32_t style;
        std::uint32_t ex_style;
        bool owned;
        bool made_modal;  // as M makes a window modal to another
        bool dialog, modal, over_owner, resizable;
    };
    const Case cases[] = {
        {"a window with both boxes", kCaption | WS_THICKFRAME | kBoxes, 0, false, false, false, false, false, true},
        {"a window without boxes", kCaption, 0, false, false, false, false, false, false},
        {"an owned window with both boxes", kCaption | WS_THICKFRAME | kBoxes, 0, true, false, false, false, false,
         true},
        {"a modal window", kCaption | WS_THICKFRAME | WS_MAXIMIZEBOX, 0, true, true, true, true, true, true},
        {"an owned popup", WS_POPUP | kCaption, 0, true, false, true, false, true, false},
        {"a modal owned popup", WS_POPUP | kCaption, WS_EX_DLGMODALFRAME, true, false, true, true, true, false},
        {"an owned popup with a sizing border", WS_POPUP | kCaption | WS_THICKFRAME, 0, true, false, true, false,
         true, true},
        {"an owned popup with a minimise box", WS_POPUP | kCaption | WS_MINIMIZEBOX, 0, true, false, false, false,
         false, false},
        {"a popup without an owner", WS_POPUP | kCaption, 0, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateParams p;
        p.owner = c.owned && !c.made_modal ? top_ : kNoWindow;
        p.style = c.style;
        p.ex_style = c.ex_style;
        p.rect = Rect{300, 200, 500, 320};
        p.text = c.what;
        const Hwnd h = ui_->create_window(p);
        ASSERT_NE(h, kNoWindow);
        if (c.made_modal) ASSERT_TRUE(ui_->set_owner(h, top_, true));
        ui_->show_window(h, SW_SHOW);
        pump();
        const QtBackend::DesktopKind kind = backend_->desktop_kind(h);
        EXPECT_EQ(kind.dialog, c.dialog);
        EXPECT_EQ(kind.modal, c.modal);
        EXPECT_EQ(kind.owner, c.over_owner ? top_ : kNoWindow);
        EXPECT_EQ(kind.resizable, c.resizable);
        EXPECT_EQ(backend_->frame_buttons(h), c.style & kBoxes);
        if (!c.resizable) {
            // The program still sizes it: its one size follows.
            ASSERT_TRUE(ui_->move_window(h, Rect{300, 200, 560, 360}));
            pump();
            EXPECT_FALSE(backend_->desktop_kind(h).resizable);
            EXPECT_EQ(ui_->get_window_rect(h).width(), 260);
            Colour shown;
            EXPECT_TRUE(backend_->colour_shown_at(h, Point{250, 150}, shown));
        }
        ASSERT_TRUE(ui_->destroy_window(h));
    }
}

}  // namespace
}  // namespace zvk::ui

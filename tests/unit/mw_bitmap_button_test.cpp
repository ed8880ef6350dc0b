// The owner-drawn button window on the headless back end: its own pushed,
// checked and default state, the click hook, and the pixels of its frame
// in the two looks, the checker of a latched face and the caption.
#include "mwapi/gadgets/bitmap_button.h"

#include "platform/ui/control_look.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/ui/peers.h"
#include "tests/unit/ui_fixture.h"

namespace zvk::mw {
namespace {

using ui::Colour;
namespace look = ui::look;

std::uint32_t argb(Colour c) { return 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }

class CountingButton : public CMBitmapButton {
  public:
    int clicks = 0;

  protected:
    void OnClicked() override { ++clicks; }
};

class BitmapButtonTest : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        CMBitmapButton::SetLook(CMBitmapButton::Look::three_d);
        parent = top("P", {0, 0, 200, 100});
    }
    void TearDown() override {
        CMBitmapButton::SetLook(CMBitmapButton::Look::three_d);
        UiTest::TearDown();
    }
    // A visible button at (10, 10), 60 by 24.
    void make(std::uint32_t style, const std::string& text = "") {
        ASSERT_TRUE(button.Create(ui, text, style | ui::WS_CHILD | ui::WS_VISIBLE, {10, 10, 70, 34}, parent, 7));
        pump();
    }
    // What the button shows now: its drawing replayed.
    ui::Image shown() {
        pump();
        auto* c = dynamic_cast<ui::RecordingCanvas*>(backend.canvas(button.hwnd()));
        return c ? c->raster(ui::Size{60, 24}) : ui::Image{};
    }
    ui::Point screen(int x, int y) { return ui.client_to_screen(button.hwnd(), ui::Point{x, y}); }
    ui::Hwnd parent = ui::kNoWindow;
    CountingButton button;
};

TEST_F(BitmapButtonTest, CheckStateFollowsTheKind) {
    make(0);
    // A plain push button keeps no check, but the message repaints it.
    backend.clear_drawing(button.hwnd());
    EXPECT_EQ(ui.send_message(button.hwnd(), ui::BM_SETCHECK, 1, 0), 0);
    EXPECT_EQ(ui.send_message(button.hwnd(), ui::BM_GETCHECK, 0, 0), 0);
    pump();
    EXPECT_FALSE(backend.drawing(button.hwnd()).empty());
    // A latching kind keeps it, and its state word shows it.
    button.SetKind(1);
    ui.send_message(button.hwnd(), ui::BM_SETCHECK, 1, 0);
    EXPECT_EQ(ui.send_message(button.hwnd(), ui::BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(ui.send_message(button.hwnd(), BM_GETSTATE, 0, 0) & 1, 1);
    ui.send_message(button.hwnd(), ui::BM_SETCHECK, 0, 0);
    EXPECT_FALSE(button.Checked());
    ui.send_message(button.hwnd(), ui::BM_SETCHECK, 1, 0);
    // Back to a plain button: the check goes.
    button.SetKind(0);
    EXPECT_FALSE(button.Checked());
    EXPECT_EQ(ui.send_message(button.hwnd(), ui::BM_GETCHECK, 0, 0), 0);
}

TEST_F(BitmapButtonTest, KindAndCornerBitsStayWithTheButton) {
    make(2 | CMBitmapButton::kSquareCorners);
    EXPECT_EQ(button.Kind(), 2);
    EXPECT_EQ(ui.get_style(button.hwnd()) & 0x800F, 0u);
    EXPECT_EQ(button.Style() & 0x800F, 0x8002u);
}

TEST_F(BitmapButtonTest, DefaultAndPushedStateAndDialogCode) {
    make(0);
    EXPECT_EQ(ui.send_message(button.hwnd(), ui::WM_GETDLGCODE, 0, 0), ui::LResult(DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON));
    ui.send_message(button.hwnd(), BM_SETSTYLE, 1, 1);
    EXPECT_TRUE(button.IsDefault());
    EXPECT_EQ(ui.send_message(button.hwnd(), ui::WM_GETDLGCODE, 0, 0), ui::LResult(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
    ui.send_message(button.hwnd(), BM_SETSTATE, 1, 0);
    EXPECT_EQ(ui.send_message(button.hwnd(), BM_GETSTATE, 0, 0) & ui::LResult(BST_PUSHED), ui::LResult(BST_PUSHED));
    ui.send_message(button.hwnd(), BM_SETSTATE, 0, 0);
    EXPECT_FALSE(button.Pushed());
    // Other kinds are no push buttons to the dialog logic.
    button.SetKind(1);
    EXPECT_EQ(ui.send_message(button.hwnd(), ui::WM_GETDLGCODE, 0, 0), ui::LResult(DLGC_BUTTON));
}

TEST_F(BitmapButtonTest, ReleaseOverTheButtonClicksOnce) {
    make(0, "OK");
    backend.mouse_down(1, screen(5, 5));
    pump();
    EXPECT_TRUE(button.Pushed());
    EXPECT_EQ(ui.get_focus(), button.hwnd());
    backend.mouse_up(1, screen(5, 5));
    pump();
    EXPECT_FALSE(button.Pushed());
    EXPECT_EQ(button.clicks, 1);
    // Dragged off before the release: no click, and it pops out as it leaves.
    backend.mouse_down(1, screen(5, 5));
    pump();
    backend.mouse_move(screen(100, 5));
    pump();
    EXPECT_FALSE(button.Pushed());
    backend.mouse_up(1, screen(100, 5));
    pump();
    EXPECT_EQ(button.clicks, 1);
    // The space bar clicks too.
    backend.key_down(ui::VK_SPACE, ' ');
    pump();
    EXPECT_TRUE(button.Pushed());
    backend.key_up(ui::VK_SPACE);
    pump();
    EXPECT_EQ(button.clicks, 2);
}

TEST_F(BitmapButtonTest, ThreeDFrameRaisedPushedAndDefault) {
    make(0);
    ui::Image img = shown();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(img.at(0, 0), argb(Colour{227, 227, 227}));  // outer light edge
    EXPECT_EQ(img.at(59, 23), argb(look::kDarkShadow));
    EXPECT_EQ(img.at(1, 1), argb(look::kHighlight));
    EXPECT_EQ(img.at(58, 22), argb(look::kShadow));
    EXPECT_EQ(img.at(30, 2), argb(look::kFace));
    // Pushed: the flat look, a shadow outline.
    ui.send_message(button.hwnd(), BM_SETSTATE, 1, 0);
    img = shown();
    EXPECT_EQ(img.at(0, 0), argb(look::kShadow));
    EXPECT_EQ(img.at(59, 23), argb(look::kShadow));
    EXPECT_EQ(img.at(1, 1), argb(look::kFace));
    ui.send_message(button.hwnd(), BM_SETSTATE, 0, 0);
    // Default: a dark outline around the raised edges.
    ui.send_message(button.hwnd(), BM_SETSTYLE, 1, 1);
    img = shown();
    EXPECT_EQ(img.at(0, 0), argb(look::kDarkShadow));
    EXPECT_EQ(img.at(1, 1), argb(Colour{227, 227, 227}));
}

TEST_F(BitmapButtonTest, CheckedFaceIsACheckerOnTheClientGrid) {
    make(1);
    ui.send_message(button.hwnd(), ui::BM_SETCHECK, 1, 0);
    ui::Image img = shown();
    ASSERT_FALSE(img.empty());
    // Sunk: dark above and left.
    EXPECT_EQ(img.at(0, 0), argb(look::kDarkShadow));
    for (int y = 3; y < 6; ++y)
        for (int x = 20; x < 24; ++x)
            EXPECT_EQ(img.at(x, y), argb((x + y) % 2 == 0 ? look::kFace : look::kHighlight)) << x << "," << y;
    // Unchecked, the face is plain again.
    ui.send_message(button.hwnd(), ui::BM_SETCHECK, 0, 0);
    img = shown();
    EXPECT_EQ(img.at(21, 3), argb(look::kFace));
    EXPECT_EQ(img.at(22, 3), argb(look::kFace));
}

TEST_F(BitmapButtonTest, ClassicCornersAreLeftOutUnlessSquare) {
    CMBitmapButton::SetLook(CMBitmapButton::Look::classic);
    make(0);
    ui::Image img = shown();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(img.at(0, 0), 0xFFFFFFFFu);  // the corner is not drawn
    EXPECT_EQ(img.at(1, 0), 0xFF000000u);
    EXPECT_EQ(img.at(0, 1), 0xFF000000u);
    CountingButton square;
    ASSERT_TRUE(square.Create(ui, "", ui::WS_CHILD | ui::WS_VISIBLE | CMBitmapButton::kSquareCorners,
                              {100, 10, 160, 34}, parent, 8));
    pump();
    auto* c = dynamic_cast<ui::RecordingCanvas*>(backend.canvas(square.hwnd()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->raster(ui::Size{60, 24}).at(0, 0), 0xFF000000u);
}

TEST_F(BitmapButtonTest, CaptionCentredAndFocusRectangle) {
    make(0, "&Go");
    ui::Image img = shown();
    // The caption (mnemonic mark taken out) centred in the 52 by 16
    // content rectangle at (4, 4): 2 cells of the fixed metrics.
    const ui::FontMetrics m = ui::fixed_metrics(button.Font());
    const int left = 4 + (52 - 2 * m.char_width) / 2, top = 4 + (16 - m.height) / 2;
    const ui::Rect text{left, top, left + 2 * m.char_width, top + m.height};
    EXPECT_EQ(button.FocusRect(), (ui::Rect{text.left - 4, text.top - 2, text.right + 4, text.bottom + 2}));
    bool dark = false;
    for (int y = text.top; y < text.bottom; ++y)
        for (int x = text.left; x < text.right; ++x) dark = dark || ((img.at(x, y) >> 16) & 0xFF) < 100;
    EXPECT_TRUE(dark);
    // A button under 9 pixels has no room for a caption.
    CountingButton small;
    ASSERT_TRUE(small.Create(ui, "Go", ui::WS_CHILD | ui::WS_VISIBLE, {100, 10, 108, 34}, parent, 9));
    pump();
    EXPECT_TRUE(small.FocusRect().empty());
}

TEST_F(BitmapButtonTest, FocusOnlyDrawTogglesTheLastFocusRectangle) {
    make(0, "Go");
    ui::Image before = shown();
    const ui::Rect f = button.FocusRect();
    ASSERT_FALSE(f.empty());
    ui.set_focus(button.hwnd());
    ui::Image focused = shown();
    EXPECT_NE(focused.at(f.left, f.top + 1), before.at(f.left, f.top + 1));
    ui.set_focus(parent);
    ui::Image after = shown();
    EXPECT_EQ(after.at(f.left, f.top + 1), before.at(f.left, f.top + 1));
}

}  // namespace
}  // namespace zvk::mw

// The owner-drawn button window on the toolkit back end under the
// display-free platform: what the toolkit shows of it in its states (the
// raised and the pressed 3D frame, the checker of a latched face, the
// default outline), read back as colours.
#include <gtest/gtest.h>
#include <memory>

#include "mwapi/gadgets/bitmap_button.h"
#include "platform/ui/control_look.h"
#include "platform/ui/peers.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

namespace look = ui::look;

class BitmapButtonQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        if (HasFatalFailure()) return;
        CMBitmapButton::SetLook(CMBitmapButton::Look::three_d);
        ui::CreateParams p;
        p.style = ui::WS_VISIBLE;
        p.rect = ui::Rect{40, 40, 240, 140};
        top = facade->create_window(p);
        ASSERT_NE(top, ui::kNoWindow);
    }
    void TearDown() override {
        button.reset();
        StopBackend();
    }
    void Make(std::uint32_t kind) {
        button = std::make_unique<CMBitmapButton>();
        ASSERT_TRUE(button->Create(*facade, "", ui::WS_CHILD | ui::WS_VISIBLE | kind, ui::Rect{20, 20, 80, 44}, top, 5));
    }
    // The colour the toolkit shows at a point of the button.
    ui::Colour At(int x, int y) {
        facade->update_window(button->hwnd());
        qt->wait(0);
        ui::Colour c;
        EXPECT_TRUE(qt->colour_shown_at(top, ui::Point{20 + x, 20 + y}, c));
        return c;
    }
    std::unique_ptr<CMBitmapButton> button;
    ui::Hwnd top = ui::kNoWindow;
};

TEST_F(BitmapButtonQt, TheToolkitShowsTheDrawnStates) {
    Make(0);
    // Raised: light outside above, dark outside below, the face inside.
    EXPECT_EQ(At(0, 0), (ui::Colour{227, 227, 227}));
    EXPECT_EQ(At(59, 23), look::kDarkShadow);
    EXPECT_EQ(At(1, 1), look::kHighlight);
    EXPECT_EQ(At(30, 12), look::kFace);
    // Pressed: the flat shadow outline.
    facade->send_message(button->hwnd(), BM_SETSTATE, 1, 0);
    EXPECT_EQ(At(0, 0), look::kShadow);
    EXPECT_EQ(At(1, 1), look::kFace);
    facade->send_message(button->hwnd(), BM_SETSTATE, 0, 0);
    // The default button's dark outline.
    facade->send_message(button->hwnd(), BM_SETSTYLE, 1, 1);
    EXPECT_EQ(At(0, 0), look::kDarkShadow);
    EXPECT_EQ(At(1, 1), (ui::Colour{227, 227, 227}));
}

TEST_F(BitmapButtonQt, ALatchedFaceIsACheckerboard) {
    Make(1);
    facade->send_message(button->hwnd(), ui::BM_SETCHECK, 1, 0);
    EXPECT_EQ(At(0, 0), look::kDarkShadow);  // sunk
    for (int y = 3; y < 5; ++y)
        for (int x = 20; x < 23; ++x)
            EXPECT_EQ(At(x, y), (x + y) % 2 == 0 ? look::kFace : look::kHighlight) << x << "," << y;
}

}  // namespace
}  // namespace zvk::mw

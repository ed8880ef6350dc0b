// Build mode's geometry without windows: where a frame's handles lie and
// which of them size, what the pointer hits, the snap grid, and the size
// and move trackers under pointer and keys (snapping, Ctrl and Shift
// steps, Esc, never flipping or leaving the window).
#include <gtest/gtest.h>

#include "mwapi/values/scalars.h"
#include "mwapi/windows/build_tracker.h"
#include "platform/ui/messages.h"

namespace zvk::mw {
namespace {

constexpr std::uint8_t kMoveSize = kBuildOn | kBuildMove | kBuildSize;

TEST(MwBuildTracker, HandlesLieInTheRingAndSizeByWhatTheGadgetAllows) {
    // A 40x20 gadget: frame 52x32.
    const BuildHandles h(ui::Size{52, 32}, kMoveSize);
    EXPECT_EQ(h.gadget, (ui::Rect{6, 6, 46, 26}));
    const ui::Point want[8] = {{0, 0}, {46, 26}, {46, 0}, {0, 26}, {23, 0}, {23, 26}, {0, 13}, {46, 13}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h.at[i], want[i]) << i;
    EXPECT_EQ(h.visible, 0xFFu);
    // Too small for middles: only the corners.
    EXPECT_EQ(BuildHandles(ui::Size{17, 17}, kMoveSize).visible, 0x0Fu);
    EXPECT_EQ(BuildHandles(ui::Size{52, 17}, kMoveSize).visible, 0x3Fu);

    EXPECT_EQ(BuildHandles::HollowMask(kBuildOn | kBuildMove), 0xFFu);
    EXPECT_EQ(BuildHandles::HollowMask(kMoveSize), 0u);
    EXPECT_EQ(BuildHandles::HollowMask(kBuildOn | kBuildSize), 93u);

    struct Case {
        const char* what;
        std::uint8_t bits;
        bool selected, primary;
        ui::Point p;
        int hit;
    } cases[] = {
        {"inside the gadget", kMoveSize, false, false, {10, 10}, kHitClient},
        {"ring of an unselected gadget", kMoveSize, false, false, {1, 1}, kHitTransparent},
        {"handle of a selected, not primary gadget", kMoveSize, true, false, {1, 1}, kHitClient},
        {"top-left handle of the primary", kMoveSize, true, true, {1, 1}, kHitTopLeft},
        {"bottom-right handle", kMoveSize, true, true, {50, 30}, kHitBottomRight},
        {"right middle", kMoveSize, true, true, {47, 14}, kHitRight},
        {"ring between handles", kMoveSize, true, true, {12, 2}, kHitClient},
        {"SIZE without MOVE: top-left is hollow", kBuildOn | kBuildSize, true, true, {1, 1}, kHitClient},
        {"SIZE without MOVE: right middle sizes", kBuildOn | kBuildSize, true, true, {47, 14}, kHitRight},
        {"SIZE without MOVE: bottom sizes", kBuildOn | kBuildSize, true, true, {24, 27}, kHitBottom},
        {"no SIZE: nothing sizes", kBuildOn | kBuildMove, true, true, {50, 30}, kHitClient},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildHandles(ui::Size{52, 32}, c.bits).HitTest(c.p, c.selected, c.primary), c.hit)
            << c.what;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(BuildHandles::HandleOf(BuildHandles::HitCodeOf(i)), i);
}

TEST(MwBuildTracker, SnapRoundsToTheNearestGridLine) {
    EXPECT_EQ(SnapToGrid(25, 0, 8), 24);
    EXPECT_EQ(SnapToGrid(28, 0, 8), 32);
    EXPECT_EQ(SnapToGrid(27, 3, 8), 29);  // lines at 5, 13, 21, 29 ...
    EXPECT_EQ(SnapToGrid(27, 0, 0), 27);
}

TEST(MwBuildTracker, SizingByAHandleSnapsAndNeverFlips) {
    const ui::Rect clip{0, 0, 400, 300};
    // The left edge dragged from 20 to 25 on an 8 grid lands on 24.
    BuildSizeTracker left(ui::Rect{20, 20, 100, 60}, kHitTopLeft, clip, ui::Size{8, 8});
    left.TrackTo(ui::Point{25, 19});
    EXPECT_EQ(left.Rect(), (ui::Rect{24, 16, 100, 60}));
    // Past the right edge: the left edge stays where it was.
    left.TrackTo(ui::Point{150, 19});
    EXPECT_EQ(left.Rect().left, 24);
    EXPECT_LT(left.Rect().left, left.Rect().right);
    EXPECT_TRUE(left.Changed());

    // Past the window's edge: the size stops at the client area.
    BuildSizeTracker out(ui::Rect{300, 200, 350, 250}, kHitBottomRight, clip, ui::Size{});
    out.TrackTo(ui::Point{900, -50});
    EXPECT_EQ(out.Rect(), (ui::Rect{300, 200, 400, 250}));
    out.TrackTo(ui::Point{900, 900});
    EXPECT_EQ(out.Rect(), (ui::Rect{300, 200, 400, 300}));
    // A middle handle changes one direction only.
    BuildSizeTracker top(ui::Rect{20, 20, 100, 60}, kHitTop, clip, ui::Size{});
    top.TrackTo(ui::Point{0, 10});
    EXPECT_EQ(top.Rect(), (ui::Rect{20, 10, 100, 60}));
    // Not moved: unchanged.
    BuildSizeTracker still(ui::Rect{20, 20, 100, 60}, kHitRight, clip, ui::Size{});
    still.TrackTo(ui::Point{100, 40});
    EXPECT_FALSE(still.Changed());
}

TEST(MwBuildTracker, ArrowKeysSizeByGridStepsOnePixelWithCtrlFiveStepsWithShift) {
    const ui::Rect clip{0, 0, 400, 300};
    struct Case {
        const char* what;
        ui::Rect before;
        std::uint32_t key;
        bool ctrl, shift;
        ui::Rect after;
    } cases[] = {
        {"Right: one grid step", {24, 24, 104, 64}, ui::VK_RIGHT, false, false, {24, 24, 112, 64}},
        {"Right off the grid: both moved edges snap",
         {21, 21, 101, 61},
         ui::VK_RIGHT,
         false,
         false,
         {21, 21, 112, 64}},
        {"Ctrl+Right: one pixel, not snapped",
         {21, 21, 101, 61},
         ui::VK_RIGHT,
         true,
         false,
         {21, 21, 102, 61}},
        {"Shift+Down: five steps", {24, 24, 104, 64}, ui::VK_DOWN, false, true, {24, 24, 104, 104}},
        {"Ctrl+Shift+Left: five pixels", {24, 24, 104, 64}, ui::VK_LEFT, true, true, {24, 24, 99, 64}},
        {"Up shrinks from the bottom", {24, 24, 104, 64}, ui::VK_UP, false, false, {24, 24, 104, 56}},
    };
    for (const Case& c : cases) {
        BuildSizeTracker t(c.before, kHitBottomRight, clip, ui::Size{8, 8});
        EXPECT_TRUE(t.OnKey(c.key, c.ctrl, c.shift));
        EXPECT_EQ(t.Rect(), c.after) << c.what;
    }
    // Esc cancels; nothing tracks after it; other keys are not taken.
    BuildSizeTracker t(ui::Rect{21, 21, 101, 61}, kHitBottomRight, clip, ui::Size{});
    EXPECT_FALSE(t.OnKey('A', false, false));
    EXPECT_TRUE(t.OnKey(ui::VK_ESCAPE, false, false));
    EXPECT_TRUE(t.Cancelled());
    t.OnKey(ui::VK_RIGHT, false, false);
    EXPECT_EQ(t.Rect(), (ui::Rect{21, 21, 101, 61}));
    // Shrinking stops at one pixel.
    BuildSizeTracker small(ui::Rect{21, 21, 23, 61}, kHitBottomRight, clip, ui::Size{});
    small.OnKey(ui::VK_LEFT, false, true);
    EXPECT_EQ(small.Rect().width(), 2);
}

TEST(MwBuildTracker, TheGroupMovesOnTheGridAndStaysInsideTheWindow) {
    BuildMoveTracker keys(ui::Point{21, 13}, ui::Size{8, 8});
    keys.OnKey(ui::VK_RIGHT, false, false);
    EXPECT_EQ(keys.Delta(), (ui::Point{11, 3}));  // to (32, 16)
    keys.OnKey(ui::VK_LEFT, true, false);
    EXPECT_EQ(keys.Delta(), (ui::Point{10, 3}));
    // Past the left or top edge: the corner stops at the origin.
    BuildMoveTracker drag(ui::Point{20, 20}, ui::Size{}, ui::Point{-5, -5});
    drag.TrackTo(ui::Point{-100, 40});
    EXPECT_EQ(drag.Delta(), (ui::Point{-20, 15}));
    drag.OnKey(ui::VK_ESCAPE, false, false);
    EXPECT_TRUE(drag.Cancelled());
}

}  // namespace
}  // namespace zvk::mw

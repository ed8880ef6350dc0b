// Build mode's handles, grid and trackers.
#include "mwapi/windows/build_tracker.h"

#include <algorithm>

#include "mwapi/values/scalars.h"
#include "platform/ui/messages.h"

namespace zvk::mw {

namespace {

// Computes, from plain points and key codes, where a frame's handles lie, which one the pointer
// hits, and what a sizing, a group move or a rubber band has reached. Pointer positions enter
// through TrackTo; an arrow key becomes a position too and takes the same path, so both inputs
// follow the same snapping rules. Each tracker has a no-snap flag that its next TrackTo uses up,
// and a cancelled flag that makes TrackTo do nothing. This table is indexed by handle number, the
// same order as the handle positions and the bits of the masks, so the three must change together.
constexpr int kHitCodes[9] = {kHitTopLeft, kHitBottomRight, kHitTopRight, kHitBottomLeft, kHitTop,
                              kHitBottom,  kHitLeft,        kHitRight,    kHitClient};

bool right_side(int hit) { return hit == kHitRight || hit == kHitTopRight || hit == kHitBottomRight; }
bool left_side(int hit) { return hit == kHitLeft || hit == kHitTopLeft || hit == kHitBottomLeft; }
bool bottom_side(int hit) { return hit == kHitBottom || hit == kHitBottomLeft || hit == kHitBottomRight; }
bool top_side(int hit) { return hit == kHitTop || hit == kHitTopLeft || hit == kHitTopRight; }

// The keys of a drag: Esc cancels it; an arrow steps it by the grid's step
// (`step` gets the distance), and with Ctrl the position it reaches does
// not snap.  False for other keys.
template <class Step>
bool drag_key(std::uint32_t key, bool ctrl, bool shift, ui::Size grid, bool& cancelled, bool& no_snap_once,
              Step step) {
    if (key == ui::VK_ESCAPE) {
        cancelled = true;
        return true;
    }
    int dx, dy;
    if (!ArrowStep(key, ctrl, shift, grid, &dx, &dy)) return false;
    // Set before the step runs, because the step ends in TrackTo, which reads the flag and clears
    // it.
    no_snap_once = ctrl;
    step(dx, dy);
    return true;
}

ui::Point clamp_into(ui::Point p, const ui::Rect& clip) {
    // An empty clip means no limit, and std::clamp must not get a lower bound above its upper one.
    // Right and bottom themselves are allowed, since the result serves as an edge, not as a pixel.
    if (clip.empty()) return p;
    return ui::Point{std::clamp(p.x, clip.left, clip.right), std::clamp(p.y, clip.top, clip.bottom)};
}

}  // namespace

BuildHandles::BuildHandles(ui::Size frame, std::uint8_t bits) {
    const int m = kBuildMargin;
    gadget = ui::Rect{m, m, frame.cx - m, frame.cy - m};
    const int r = gadget.right, b = gadget.bottom, w = gadget.width(), h = gadget.height();
    // Centres a handle on each side: a frame 112 wide gives w = 100 and x = 53, so the handle
    // spans 53 to 59 around the middle, 56.
    const int x = (w + m) / 2, y = (h + m) / 2;
    const ui::Point places[8] = {{0, 0}, {r, b}, {r, 0}, {0, b}, {x, 0}, {x, b}, {0, y}, {r, y}};
    std::copy(std::begin(places), std::end(places), at);
    visible = 0x0F;
    // At w = 6 the middle handle spans 6 to 12 and just fits between the corner ones; at 5 it
    // would overlap one, so it is not shown.
    if (w > 5) visible |= 0x30;
    if (h > 5) visible |= 0xC0;
    hollow = HollowMask(bits);
}

std::uint32_t BuildHandles::HollowMask(std::uint8_t bits) {
    if ((bits & kBuildSize) == 0) return 0xFF;
    if ((bits & kBuildMove) == 0) return 0x5D;  // handles 0, 2, 3, 4 and 6
    return 0;
}

int BuildHandles::HitCodeOf(int handle) { return handle >= 0 && handle < 9 ? kHitCodes[handle] : kHitClient; }

int BuildHandles::HandleOf(int hit) {
    for (int i = 0; i < 8; ++i)
        if (kHitCodes[i] == hit) return i;
    return 8;
}

// Tests run from the gadget outward: the gadget answers even when unselected, its margin only when
// selected, and the handles only on the primary frame. A point on a hidden or hollow handle counts
// as the body.
int BuildHandles::HitTest(ui::Point p, bool selected, bool primary) const {
    if (gadget.contains(p)) return kHitClient;
    if (!selected) return kHitTransparent;
    if (!primary || hollow == 0xFF) return kHitClient;
    for (int i = 0; i < 8; ++i) {
        const ui::Rect handle{at[i].x, at[i].y, at[i].x + kBuildMargin, at[i].y + kBuildMargin};
        if (!handle.contains(p)) continue;
        const std::uint32_t bit = 1u << i;
        return (visible & bit) && !(hollow & bit) ? kHitCodes[i] : kHitClient;
    }
    return kHitClient;
}

int SnapToGrid(int v, int origin, int step) {
    if (step <= 0) return v;
    // For non-negative sums the half step makes the division round to the nearest line: with step
    // 8 and origin 0, 11 gives 15 / 8 = 1, so 8, and 13 gives 17 / 8 = 2, so 16.
    return step * ((v + origin + step / 2) / step) - origin;
}

bool ArrowStep(std::uint32_t key, bool ctrl, bool shift, ui::Size grid, int* dx, int* dy) {
    // Ctrl wins over the grid but not over Shift: on a grid of 8, Shift steps by 40 and Ctrl with
    // Shift by 5.
    int sx = ctrl || grid.cx <= 0 ? 1 : grid.cx, sy = ctrl || grid.cy <= 0 ? 1 : grid.cy;
    if (shift) {
        sx *= 5;
        sy *= 5;
    }
    *dx = *dy = 0;
    switch (key) {
    case ui::VK_LEFT: *dx = -sx; return true;
    case ui::VK_RIGHT: *dx = sx; return true;
    case ui::VK_UP: *dy = -sy; return true;
    case ui::VK_DOWN: *dy = sy; return true;
    default: return false;
    }
}

// ---- sizing --------------------------------------------------------------------------------

BuildSizeTracker::BuildSizeTracker(ui::Rect gadget, int hit, ui::Rect clip, ui::Size grid, ui::Point origin)
    : rect_(gadget), hit_(hit), clip_(clip), grid_(grid), origin_(origin) {
    anchor_.x = left_side(hit) ? gadget.right : gadget.left;
    anchor_.y = top_side(hit) ? gadget.bottom : gadget.top;
}

void BuildSizeTracker::TrackTo(ui::Point p) {
    if (cancelled_) return;
    p = clamp_into(p, clip_);
    const int dx = p.x - anchor_.x, dy = p.y - anchor_.y;
    const bool snap = !no_snap_once_;
    no_snap_once_ = false;
    ui::Rect r = rect_;
    // A snapped edge never reaches the one that stays.
    auto snapped = [&](int v, int origin, int step, int floor_edge, bool above) {
        if (!snap) return v;
        // With the left edge at 10, step 8 and the pointer at 11, the snap gives 8, which lies
        // beyond the fixed edge, so the unsnapped 11 is kept.
        const int s = SnapToGrid(v, origin, step);
        return (above ? s > floor_edge : s < floor_edge) ? s : v;
    };
    // A pointer at or past the anchor leaves that axis as the last call set it, so a moved edge
    // stays at least one unit from the fixed one.
    if (right_side(hit_) && dx >= 1) r.right = snapped(r.left + dx, origin_.x, grid_.cx, r.left, true);
    if (left_side(hit_) && dx < 0) r.left = snapped(r.right + dx, origin_.x, grid_.cx, r.right, false);
    if (bottom_side(hit_) && dy >= 1) r.bottom = snapped(r.top + dy, origin_.y, grid_.cy, r.top, true);
    if (top_side(hit_) && dy < 0) r.top = snapped(r.bottom + dy, origin_.y, grid_.cy, r.bottom, false);
    if (r == rect_) return;
    rect_ = r;
    // Stays true even if a later call brings the rectangle back to where it began.
    changed_ = true;
}

// Goes through TrackTo, so the result snaps as well: a right edge at 50 stepped by 8 aims at 58
// and lands on 56.
void BuildSizeTracker::MoveBy(int dx, int dy) { TrackTo(ui::Point{rect_.right + dx, rect_.bottom + dy}); }

bool BuildSizeTracker::OnKey(std::uint32_t key, bool ctrl, bool shift) {
    return drag_key(key, ctrl, shift, grid_, cancelled_, no_snap_once_, [this](int dx, int dy) { MoveBy(dx, dy); });
}

// Returned by reference so callers can assign it. It does not own the drag, so it must be cleared
// before the drag is destroyed.
BuildDrag*& CurrentBuildDrag() {
    static BuildDrag* current = nullptr;
    return current;
}

BuildMoveCause& CurrentMoveCause() {
    static BuildMoveCause cause;
    return cause;
}

// ---- moving --------------------------------------------------------------------------------

BuildMoveTracker::BuildMoveTracker(ui::Point corner, ui::Size grid, ui::Point offset)
    : start_(corner), corner_(corner), offset_(offset), grid_(grid) {}

void BuildMoveTracker::TrackTo(ui::Point p) {
    if (cancelled_) return;
    // If the corner was 40 and the press came at 52, the offset is -12; a pointer at 75 then gives
    // 63, which a grid of 8 turns into 64.
    ui::Point c{std::max(0, p.x + offset_.x), std::max(0, p.y + offset_.y)};
    if (!no_snap_once_) {
        c.x = std::max(0, SnapToGrid(c.x, 0, grid_.cx));
        c.y = std::max(0, SnapToGrid(c.y, 0, grid_.cy));
    }
    no_snap_once_ = false;
    corner_ = c;
}

bool BuildMoveTracker::OnKey(std::uint32_t key, bool ctrl, bool shift) {
    return drag_key(key, ctrl, shift, grid_, cancelled_, no_snap_once_, [this](int dx, int dy) {
        // The offset is taken off here because TrackTo adds it again; the sum is the present
        // corner plus the step.
        TrackTo(ui::Point{corner_.x + dx - offset_.x, corner_.y + dy - offset_.y});
    });
}

// ---- the band -------------------------------------------------------------------------------

BuildBandTracker::BuildBandTracker(ui::Point start, ui::Size pos_grid, ui::Size size_grid)
    : anchor_{SnapToGrid(start.x, 0, pos_grid.cx), SnapToGrid(start.y, 0, pos_grid.cy)},
      pointer_(anchor_),
      size_grid_(size_grid) {}

void BuildBandTracker::TrackTo(ui::Point p) {
    if (cancelled_) return;
    if (!no_snap_once_) p = ui::Point{SnapToGrid(p.x, 0, size_grid_.cx), SnapToGrid(p.y, 0, size_grid_.cy)};
    no_snap_once_ = false;
    // The snapped point is what is kept, so the next arrow starts from it: from 16 on a grid of 8,
    // right leads to 24, or to 17 with Ctrl.
    pointer_ = p;
}

bool BuildBandTracker::OnKey(std::uint32_t key, bool ctrl, bool shift) {
    return drag_key(key, ctrl, shift, size_grid_, cancelled_, no_snap_once_,
                    [this](int dx, int dy) { TrackTo(ui::Point{pointer_.x + dx, pointer_.y + dy}); });
}

ui::Rect BuildBandTracker::Rect() const {
    return ui::Rect{std::min(anchor_.x, pointer_.x), std::min(anchor_.y, pointer_.y), std::max(anchor_.x, pointer_.x),
                    std::max(anchor_.y, pointer_.y)};
}

}  // namespace zvk::mw

// The geometry of build mode: the handles of a gadget's build frame and
// where the pointer hits them, the snap grid, and the trackers that size
// one gadget (by a handle or the arrow keys) or move the selected group.
// Everything here is in the client coordinates of the window that holds
// the gadgets (the view); the frames and views only feed it points and
// keys and apply its result.
#pragma once
#include <cstdint>

#include "platform/ui/ui_types.h"

namespace zvk::mw {

// The margin of a build frame around its gadget, and a handle's side.
inline constexpr int kBuildMargin = 6;

// The hit codes a build frame answers: a handle's, the body, nothing.
enum BuildHit : int {
    kHitNowhere = 0,
    kHitClient = 1,
    kHitLeft = 10,
    kHitRight = 11,
    kHitTop = 12,
    kHitTopLeft = 13,
    kHitTopRight = 14,
    kHitBottom = 15,
    kHitBottomLeft = 16,
    kHitBottomRight = 17,
    kHitTransparent = -1,
};

// The eight handles of a frame, in handle order: top-left, bottom-right,
// top-right, bottom-left, top, bottom, left, right (index 8 is the body).
struct BuildHandles {
    // For a frame whose client area is `frame` wide and high and a gadget
    // with the ZBLDMODE bits `bits`.
    BuildHandles(ui::Size frame, std::uint8_t bits);
    ui::Rect gadget;            // the frame's client area less the margin
    ui::Point at[8];            // each handle's top-left corner
    std::uint32_t visible = 0;  // one bit per handle shown
    std::uint32_t hollow = 0;   // one bit per handle that does not size
    // The hit code of a point of the frame's client area; `selected` and
    // `primary` are the frame's state.
    int HitTest(ui::Point p, bool selected, bool primary) const;
    static int HitCodeOf(int handle);
    // The handle (0-8) of a hit code.
    static int HandleOf(int hit);
    // Handles that do not size: all without SIZE; top and left ones with
    // SIZE but not MOVE, so that the top-left corner stays.
    static std::uint32_t HollowMask(std::uint8_t bits);
};

// An edge or corner `v` snapped to the grid of step `step` whose origin is
// `origin` (no step: unchanged).
int SnapToGrid(int v, int origin, int step);

// The steps the arrow keys take: the grid's (1 with Ctrl or without a
// grid), five times that with Shift.  False for keys that are no arrows.
bool ArrowStep(std::uint32_t key, bool ctrl, bool shift, ui::Size grid, int* dx, int* dy);

// A build-mode drag: while one runs the view's keys go to it and no other
// drag starts.
class BuildDrag {
  public:
    virtual ~BuildDrag() = default;
    // Esc cancels, an arrow steps; false for other keys.
    virtual bool OnKey(std::uint32_t key, bool ctrl, bool shift) = 0;
};

// Sizes one gadget: the anchor is the corner or edge the handle leaves in
// place; edges never cross it, and a step that came with Ctrl does not
// snap.
class BuildSizeTracker : public BuildDrag {
  public:
    // `gadget` is the gadget's rectangle, `clip` the view's client area,
    // `grid` the step when the window snaps sizes (0: none).
    BuildSizeTracker(ui::Rect gadget, int hit, ui::Rect clip, ui::Size grid, ui::Point origin = {});
    // The pointer at `p`.
    void TrackTo(ui::Point p);
    // The bottom-right corner moved by (dx, dy), kept inside the clip.
    void MoveBy(int dx, int dy);
    bool OnKey(std::uint32_t key, bool ctrl, bool shift) override;
    bool Changed() const { return changed_; }
    bool Cancelled() const { return cancelled_; }
    ui::Rect Rect() const { return rect_; }

  private:
    ui::Rect rect_;
    int hit_;
    ui::Rect clip_;
    ui::Size grid_;
    ui::Point origin_;
    ui::Point anchor_;
    bool changed_ = false;
    bool cancelled_ = false;
    bool no_snap_once_ = false;
};

// Moves the selected group: its corner is the smallest left and top of
// the gadgets; it never goes left of or above the view's origin and, when
// the window snaps positions, lands on the grid.
class BuildMoveTracker : public BuildDrag {
  public:
    BuildMoveTracker(ui::Point corner, ui::Size grid, ui::Point offset = {});
    // The pointer at `p` (the corner is the pointer plus the offset taken
    // at the start).
    void TrackTo(ui::Point p);
    // An arrow moves the corner by a step, as the pointer would.
    bool OnKey(std::uint32_t key, bool ctrl, bool shift) override;
    bool Cancelled() const { return cancelled_; }
    ui::Point Corner() const { return corner_; }
    // How far the group moved.
    ui::Point Delta() const { return ui::Point{corner_.x - start_.x, corner_.y - start_.y}; }

  private:
    ui::Point start_, corner_, offset_;
    ui::Size grid_;
    bool cancelled_ = false;
    bool no_snap_once_ = false;
};

// The rubber band the pointer draws on the empty view: from the anchor
// (on the grid when positions snap) to the pointer (on the grid when sizes
// snap, unless the step came with Ctrl), always with left <= right and
// top <= bottom.
class BuildBandTracker : public BuildDrag {
  public:
    BuildBandTracker(ui::Point start, ui::Size pos_grid, ui::Size size_grid);
    void TrackTo(ui::Point p);
    // An arrow moves the pointer's corner by a step of the size grid.
    bool OnKey(std::uint32_t key, bool ctrl, bool shift) override;
    bool Cancelled() const { return cancelled_; }
    ui::Rect Rect() const;

  private:
    ui::Point anchor_, pointer_;
    ui::Size size_grid_;
    bool cancelled_ = false;
    bool no_snap_once_ = false;
};

// What moved the group whose gadgets are being repositioned now: the key
// code of the button with the modifiers, and the buttons held (key -1:
// no pointer did); ZGMOVE carries them as PBUTTON and PSTATE.
struct BuildMoveCause {
    int key = -1;
    unsigned buttons = 0;
};
BuildMoveCause& CurrentMoveCause();

// The build-mode drag that runs now, at most one in the process (null:
// none); the view's keys go to it while it runs.
BuildDrag*& CurrentBuildDrag();

}  // namespace zvk::mw

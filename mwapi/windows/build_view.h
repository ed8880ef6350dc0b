// The view side of build mode, for any window whose client area holds
// gadgets (the plain window; an MDI child's view the same way): the keys
// that deselect, size the primary gadget and move the selected group; the
// pointer on the empty view (deselecting, the rubber band and ZTRACK); the
// group move a build frame starts with the pointer; the outlines a drag
// shows and the grid points.
#pragma once
#include <cstdint>
#include <vector>

#include "mwapi/model/element.h"
#include "platform/ui/ui_types.h"

namespace zvk::ui {
class Canvas;
}

namespace zvk::mw {

class MGadgetSelection;

struct BuildView {
    MElementRef window;           // the element whose gadgets these are
    MGadgetSelection* selection;  // its G collection's selection
    ui::Size grid;                // the snap grid's cell in pixels (none: 0)
    std::uint8_t grid_flags = 0;  // MeAppWin's kSnapPos and kSnapSize
    ui::Hwnd hwnd = ui::kNoWindow;  // the view: the window's client area
};

// The pointer as build mode reads it, for the view and the gadgets'
// frames alike.  The button of a button message: 0 left, 1 middle, 2
// right (-1 for other messages).
int BuildButtonNumber(std::uint32_t message);
// A double click is a second down: the drags count it as the down.
std::uint32_t BuildButtonDown(std::uint32_t message);
// Whether a key is held now.
bool BuildKeyDown(std::uint32_t vk);
// The key code of a button (its number) with the Alt, Ctrl and Shift
// held now, as PBUTTON gives it.
int BuildButtonKey(int number);

// A key pressed in the view of a window in build mode (`alt`: with Alt,
// WM_SYSKEYDOWN).  While a drag runs every key goes to it.  Esc deselects every gadget; an arrow key with a
// selection sizes the primary gadget from its bottom-right corner with Alt
// (on the grid when the window snaps sizes) and moves every selected
// movable gadget without (on the grid when it snaps positions).  True
// when the key was build mode's.
bool BuildViewKey(const BuildView& view, std::uint32_t key, bool alt);

// A button down on the empty view (`down`: WM_LBUTTONDOWN, WM_RBUTTONDOWN
// or WM_MBUTTONDOWN; `p` in the view's client coordinates): every gadget
// is deselected and, when no drag runs and the window has a ZTRACK event
// that may fire, a rubber band starts there.  The band follows the pointer
// (BuildDragMove) and ends at the same button's up (BuildDragButtonUp):
// the gadgets wholly inside it are selected (the first in name order the
// primary one) and ZTRACK fires with its place and size.
void BuildViewButtonDown(const BuildView& view, std::uint32_t down, ui::Point p);

// A build frame's button down at `p` (view coordinates) on a selected
// movable gadget: the selected group starts moving with the pointer, which
// `capture` holds until the same button's up.  Moves that come within
// half the double-click time of the press only count when it has passed
// (a click moves nothing); the corner of the group stays at or right of
// and below the view's origin, on the grid when positions snap, and the
// outlines of the gadgets follow.  At the up every gadget moves by as far
// as the corner did (ZGMOVE with the button); Esc cancels.
void StartGroupMove(const BuildView& view, std::uint32_t down, ui::Point p, ui::Hwnd capture);

// Target mode: a button down at `p` (view coordinates) on a TARGET
// gadget whose control lies at `target` (view coordinates), in a window
// with a ZTRACK event that may fire, starts a band held inside the
// target, `capture` holding the pointer; at the same button's up ZTRACK
// fires with the band's place and size (the selection stays as it is).
// False when no band started.
bool StartTargetTrack(const BuildView& view, std::uint32_t down, ui::Point p, ui::Rect target, ui::Hwnd capture);

// The pointer at `p` (view coordinates) while a drag of the view runs;
// false when none does.
bool BuildDragMove(ui::Point p);
// A button's up (WM_LBUTTONUP, ...) while a drag of the view runs: the
// drag started by that button ends.  False when no drag of the view took
// it.
bool BuildDragButtonUp(std::uint32_t up);
// Ends a drag of the view without applying it: the view, or the window
// that holds its pointer (a gadget's frame), goes.
void CancelBuildViewDrag(ui::Hwnd hwnd);

// The outlines a build-mode drag shows over the view: a window of its own
// on top of the gadgets, transparent but for the outlines, made with the
// first outline and gone with this object.
class BuildFeedback {
  public:
    explicit BuildFeedback(ui::Hwnd view) : view_(view) {}
    ~BuildFeedback();
    BuildFeedback(const BuildFeedback&) = delete;
    BuildFeedback& operator=(const BuildFeedback&) = delete;
    // The rectangles outlined now (view coordinates); none hides them.
    void Show(std::vector<ui::Rect> rects);

  private:
    ui::Hwnd view_;
    ui::Hwnd overlay_ = ui::kNoWindow;
    std::vector<ui::Rect> rects_;
};

// The grid points of a view in build mode: every point a whole number of
// steps from the view's corner inside `client` is inverted.
void PaintBuildGrid(ui::Canvas& canvas, ui::Rect client, ui::Size grid);

}  // namespace zvk::mw

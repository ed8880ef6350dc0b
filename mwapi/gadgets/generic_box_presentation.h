// The GENERIC gadget on the window layer: a window the system paints
// itself, showing the draw objects (drawing_window.h) that the DRAW list
// is replayed into from the lowest changed command on.  Commands appended
// are drawn at the end of the M command that set them; a change that cuts
// the drawing (a command set before others, replaced or killed, a new
// font or colour) is replayed when the window's messages are next pumped,
// so that a loop of such changes costs one replay, not one per change.
// With DRAWTYPE "ZBITMAP," and a file name the window is never shown and
// each M command's replay writes the drawing to that bitmap file.
// Pointer, key and focus events are the gadget's; the drawing is not
// hit-tested.
#pragma once
#include <cstdint>
#include <memory>

#include "mwapi/gadgets/drawing_window.h"
#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/generic_box.h"

namespace zvk::mw {

class MpGenericBox : public MpUntitledGadget {
  public:
    explicit MpGenericBox(MEntity& entity);
    ~MpGenericBox() override;

    MeGenericBox& Box() { return static_cast<MeGenericBox&>(Entity()); }
    // The drawing, with any replay that waits done first.
    CGBBase& Drawing() {
        if (replay_due_) ReplayNow();
        return drawing_;
    }

    bool Realize(bool create) override;
    void FitToContent() override;
    bool RedrawIfDirtyGadget(bool first) override;
    // How many commands the replays have read so far (tests measure what
    // a sequence of edits costs by it).
    std::uint64_t ReplayedCommands() const { return replayed_commands_; }
    void SetSize(ui::Size size) override;

  protected:
    bool CreateWnd() override;
    void Paint(ui::Canvas& canvas, ui::Rect client) override;
    // WM_PAINT paints only the part that waits.
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    // Restarts the drawing: clears it and sets the gadget's FCOLOR.
    void Restart();
    // Brings the drawing up to the DRAW list: cuts it where the list
    // changed (or restarts it) and replays from there; true when the
    // bitmap file was written.
    bool ReplayNow();
    // Replays commands e to n - 1 of the DRAW list.
    void Replay(std::size_t e);
    // Writes the drawing to the bitmap file of DRAWTYPE.
    void Save();
    bool Framed() { return Table().Truth(kw_framed_); }
    const int kw_framed_;
    CGBBase drawing_;
    int width_ = 0, height_ = 0;  // the drawing area at the first apply
    bool bcolor_changed_ = false, fcolor_changed_ = false, font_changed_ = false;
    // A replay waits (and must restart the drawing); its message is posted.
    bool replay_due_ = false, restart_due_ = false, replay_posted_ = false;
    std::uint64_t replayed_commands_ = 0;
};

void RegisterGenericBox();

}  // namespace zvk::mw

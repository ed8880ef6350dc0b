// The GENERIC gadget on the window layer: a window the system paints
// itself, showing the draw objects (drawing_window.h) that the DRAW list
// is replayed into after each M command that changed it, from the lowest
// changed command on; with DRAWTYPE "ZBITMAP," and a file name the window
// is never shown and each replay writes the drawing to that bitmap file.
// Pointer, key and focus events are the gadget's; the drawing is not
// hit-tested.
#pragma once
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
    CGBBase& Drawing() { return drawing_; }

    bool Realize(bool create) override;
    void FitToContent() override;
    bool RedrawIfDirtyGadget(bool first) override;
    void SetSize(ui::Size size) override;

  protected:
    bool CreateWnd() override;
    void Paint(ui::Canvas& canvas, ui::Rect client) override;
    // WM_PAINT paints only the part that waits.
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    // Restarts the drawing: clears it and sets the gadget's FCOLOR.
    void Restart();
    // Replays commands e to n - 1 of the DRAW list.
    void Replay(std::size_t e);
    // Writes the drawing to the bitmap file of DRAWTYPE.
    void Save();
    bool Framed() { return Table().Truth(kw_framed_); }
    const int kw_framed_;
    CGBBase drawing_;
    int width_ = 0, height_ = 0;  // the drawing area at the first apply
    bool bcolor_changed_ = false, fcolor_changed_ = false, font_changed_ = false;
};

void RegisterGenericBox();

}  // namespace zvk::mw

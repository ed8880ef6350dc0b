// The window of a push button that shows an image (RESOURCE placed by
// ZIMAGE): the owner-drawn button with the image on its face beside the
// caption (FACE) or as the whole button (FULL), a frame of the image strip
// for each state.  A push button without an image is the back end's own.
#pragma once
#include <functional>

#include "mwapi/gadgets/bitmap_button.h"
#include "mwapi/values/images.h"
#include "mwapi/windows/graphic_cache.h"

namespace zvk::mw {

class CMPushButton : public CMBitmapButton {
  public:
    explicit CMPushButton(std::function<void()> on_click) : on_click_(std::move(on_click)) {}

    // The image (held by the presentation; null: none), its placement and
    // the button's ZSTYLE (0 PUSH, 1 RADIO, 2 CHECK).  Repaints.
    void SetImage(const MGraphic* image, const ImagePlacement& placement, int style);
    // Whether the last full paint drew a frame that shows the focus.
    bool ImageShowsFocus() const { return image_focus_; }

    // Which frame of an image strip of `count` frames shows the state.
    struct Frame {
        int index = 0;
        bool dithered = false;
        bool shows_focus = false;
    };
    struct FrameState {
        bool full = false;  // ZIMAGE FULL
        int style = 0;      // ZSTYLE
        int count = 1;
        bool enabled = true, pushed = false, checked = false, is_default = false, focused = false;
    };
    static Frame ChooseFrame(const FrameState& s);

  protected:
    void DrawItem(ui::Canvas& canvas, const DrawRequest& request) override;
    void DrawContent(ui::Canvas& canvas, const ui::Rect& content, ui::Rect* focus) override;
    void OnClicked() override {
        if (on_click_) on_click_();
    }

  private:
    // The frame for the current state into `rect`; whether it shows the focus.
    bool DrawImageFrame(ui::Canvas& canvas, const ui::Rect& rect, bool stretch);
    FrameState CurrentState() const;

    std::function<void()> on_click_;
    const MGraphic* image_ = nullptr;
    ImagePlacement placement_;
    int style_ = 0;
    bool image_focus_ = false;
    ui::Rect image_rect_;
};

}  // namespace zvk::mw

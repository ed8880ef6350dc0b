// The push button's owner-drawn window with its image.
#include "mwapi/gadgets/push_button_window.h"

#include <algorithm>

#include "platform/ui/control_look.h"

namespace zvk::mw {

namespace {

// A null image is no bitmap either. Both callers of DrawImageFrame ask this first, because it
// casts image_ without a check.
bool is_bitmap(const MGraphic* g) { return dynamic_cast<const MBitGraphic*>(g) != nullptr; }

}  // namespace

void CMPushButton::SetImage(const MGraphic* image, const ImagePlacement& placement, int style) {
    // Only the pointer is kept; the graphic stays the caller's and must outlive its use here or be
    // replaced by another call.
    image_ = image;
    placement_ = placement;
    style_ = style;
    Repaint();
}

// Picks the frame, counted from 0, from the state alone. Where a strip is too short to have a
// disabled frame, dithered asks for the disabled look on an ordinary one.
CMPushButton::Frame CMPushButton::ChooseFrame(const FrameState& s) {
    Frame f;
    const int n = s.count, checked = s.checked ? 1 : 0;
    const bool push = s.style == 0;
    if (n <= 1) {
        f.dithered = !s.enabled;
        return f;
    }
    if (!s.full) {
        if (push) {
            // Frames are normal, disabled, pushed. Disabled wins over pushed, and a strip of two
            // shows frame 0 while pushed.
            f.index = !s.enabled ? 1 : s.pushed && n >= 3 ? 2 : 0;
        } else {
            // Frames go in pairs, unchecked then checked, with the disabled pair second. Disabled
            // and checked gives frame 3 of 4, but with 3 frames it is frame 1, dithered.
            f.index = checked + (!s.enabled && n >= 4 ? 2 : 0);
            f.dithered = !s.enabled && n < 4;
        }
        return f;
    }
    // Frames are normal, default, pushed, disabled, focused. The pushed and focused ones are
    // reached only by a default button: pushed it shows 2, focused it shows 4 of 5 frames, but 1
    // when there are only 4.
    if (push) {
        if (!s.enabled) {
            f.index = n >= 4 ? 3 : 0;
            f.dithered = n < 4;
        } else if (!s.is_default || n < 3) {
            f.index = 0;
        } else if (s.pushed) {
            f.index = 2;
        } else if (s.focused && n >= 5) {
            f.index = 4;
        } else {
            f.index = 1;
        }
        f.shows_focus = s.enabled && s.is_default && n >= 5;
        return f;
    }
    // Pairs again, unchecked then checked: plain, pushed, disabled, focused. Checked and focused
    // gives frame 7 of 8, but frame 1 of 6. An enabled button with 2 or 3 frames stays on frame 0.
    if (!s.enabled) {
        f.index = n >= 6 ? 4 + checked : checked;
        f.dithered = n < 6;
    } else if (n <= 3) {
        f.index = 0;
    } else if (s.pushed) {
        f.index = 2 + checked;
    } else if (s.focused && n >= 8) {
        f.index = 6 + checked;
    } else {
        f.index = checked;
    }
    f.shows_focus = s.enabled && n >= 6;
    return f;
}

CMPushButton::FrameState CMPushButton::CurrentState() const {
    FrameState s;
    s.full = (placement_.bits & ImagePlacement::kFull) != 0;
    s.style = style_;
    s.count = std::max<int>(placement_.count, 1);
    s.enabled = ui()->is_window_enabled(hwnd());
    s.pushed = Pushed();
    s.checked = Checked();
    s.is_default = IsDefault();
    s.focused = ui()->get_focus() == hwnd();
    return s;
}

bool CMPushButton::DrawImageFrame(ui::Canvas& canvas, const ui::Rect& rect, bool stretch) {
    const Frame f = ChooseFrame(CurrentState());
    static_cast<const MBitGraphic*>(image_)->DrawPart(canvas, rect, f.dithered, stretch, f.index,
                                                       std::max<int>(placement_.count, 1));
    // True tells the caller that the image itself stands for the focus, so no focus rectangle is
    // drawn over it.
    return f.shows_focus;
}

void CMPushButton::DrawItem(ui::Canvas& canvas, const DrawRequest& request) {
    const bool full = image_ != nullptr && (placement_.bits & ImagePlacement::kFull) != 0;
    if ((request.action & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
        ui::Rect content = request.item;
        if (!full)
            DrawFrame(canvas, request.item, &content);
        else
            canvas.fill_rect(request.item, ui::look::kFace);
        ui::Rect focus;
        image_focus_ = false;
        DrawContent(canvas, content, &focus);
        // Kept for later focus changes, which draw the rectangle again at the same place to remove
        // it.
        focus_rect_ = focus;
        if ((request.state & ODS_FOCUS) != 0 && !image_focus_) ToggleFocusRect(canvas, focus_rect_);
        return;
    }
    // Only the focus changed. Toggling suffices, as the last full draw left the rectangle in step
    // with the focus.
    if (!image_focus_) {
        ToggleFocusRect(canvas, focus_rect_);
        return;
    }
    // The frame shows the focus: drawn again for the new state.
    if (is_bitmap(image_))
        DrawImageFrame(canvas, image_rect_, (placement_.bits & 0xF) == ImagePlacement::stretch);
    else
        image_->Draw(canvas, image_rect_, false);
}

void CMPushButton::DrawContent(ui::Canvas& canvas, const ui::Rect& content, ui::Rect* focus) {
    *focus = ui::Rect{};
    image_focus_ = false;
    if (image_ == nullptr) {
        CMBitmapButton::DrawContent(canvas, content, focus);
        return;
    }
    ui::Size size;
    if (!image_->GetSize(&size)) size = ui::Size{};
    const int n = std::max<int>(placement_.count, 1);
    // One frame's width: a strip of 64 in 4 frames gives 16. An image that reports no size counts
    // as 0 by 0.
    const int w = size.cx / n, h = size.cy;
    const int align = placement_.bits & 0xF;
    const bool has_text = !ui()->get_window_text(hwnd()).empty();
    ui::Rect text = content;
    ui::Rect r{content.left, content.top, content.left + w, content.top + h};
    if ((placement_.bits & ImagePlacement::kFull) != 0) {
        r = content;
        if (!has_text) *focus = r;
    } else {
        const int middle_y = content.top + (content.height() - h) / 2;
        switch (align) {
        case ImagePlacement::stretch:
            // Only a bitmap is stretched, to the client area less 8 each way; another image keeps
            // its own size at the top left.
            if (is_bitmap(image_)) {
                const ui::Rect client = ui()->get_client_rect(hwnd());
                r = ui::Rect{content.left, content.top, content.left + client.width() - 8,
                             content.top + client.height() - 8};
            }
            break;
        case ImagePlacement::left:
            r = ui::Rect{content.left, middle_y, content.left + w, middle_y + h};
            // The caption gets what the image leaves free.
            text.left += w;
            break;
        case ImagePlacement::right:
            r = ui::Rect{content.right - w, middle_y, content.right, middle_y + h};
            text.right -= w;
            break;
        case ImagePlacement::middle: {
            const int x = content.left + (content.width() - w) / 2;
            r = ui::Rect{x, middle_y, x + w, middle_y + h};
            if (!has_text) *focus = ui::Rect{r.left - 4, r.top - 4, r.right + 4, r.bottom + 4};
            break;
        }
        default: break;
        }
    }
    // What the content rectangle holds of the image.
    image_rect_ = ui::Rect{r.left, r.top, std::min(r.right, content.right), std::min(r.bottom, content.bottom)};
    if (is_bitmap(image_))
        image_focus_ = DrawImageFrame(canvas, image_rect_, align == ImagePlacement::stretch);
    else
        image_->Draw(canvas, image_rect_, false);
    // A focus rectangle set above means that the image stands alone without a caption. Otherwise
    // the base draws the caption in the remaining room and sets the rectangle.
    if (focus->empty()) CMBitmapButton::DrawContent(canvas, text, focus);
}

}  // namespace zvk::mw

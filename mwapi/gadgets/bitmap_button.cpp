// The owner-drawn button window: state, frames in two looks, caption and
// the click.
#include "mwapi/gadgets/bitmap_button.h"

#include "platform/ui/control_look.h"
#include "platform/ui/messages.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

namespace {

namespace look = ui::look;

// The frame colours beyond the layer's control look: the window frame of
// the classic look and the light edge of the 3D look.
constexpr ui::Colour kWindowFrame{0, 0, 0};
constexpr ui::Colour kLight{227, 227, 227};

// The click comes back to the button as a posted message, after the
// button's own handling of the release (the road a button's notification
// takes back to it from its parent).
constexpr std::uint32_t kReflectedCommand = 0x2000 + ui::WM_COMMAND;

// One look is shared by all buttons. Changing it repaints nothing, so a window on screen keeps its
// old frame until its next full paint.
CMBitmapButton::Look g_look = CMBitmapButton::Look::three_d;

// The end coordinate is exclusive, and an empty or reversed span draws nothing, so callers may
// pass spans shrunk past zero.
void hline(ui::Canvas& c, int x0, int x1, int y, ui::Colour colour) {
    if (x1 > x0) c.fill_rect(ui::Rect{x0, y, x1, y + 1}, colour);
}
void vline(ui::Canvas& c, int x, int y0, int y1, ui::Colour colour) {
    if (y1 > y0) c.fill_rect(ui::Rect{x, y0, x + 1, y1}, colour);
}
// A closed outline with the right and bottom edges one pixel inside.
void outline(ui::Canvas& c, const ui::Rect& r, ui::Colour colour) {
    if (r.width() <= 0 || r.height() <= 0) return;
    c.frame_rect(r, colour);
}
// Nothing is clamped: a rectangle narrower than twice the inset comes back reversed, which is why
// the drawing helpers test width and height first.
ui::Rect inset(const ui::Rect& r, int by) { return ui::Rect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }
// Two edges light (top, left) and two dark (bottom, right) of `r`.
void ring(ui::Canvas& c, const ui::Rect& r, ui::Colour light, ui::Colour dark) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // The light lines stop one pixel short, so the top right and bottom left corners belong to the
    // dark edges. For a 10 by 10 rectangle at 0,0 the top line covers x 0 to 8 and the dark right
    // column takes x 9.
    hline(c, r.left, r.right - 1, r.top, light);
    vline(c, r.left, r.top, r.bottom - 1, light);
    hline(c, r.left, r.right, r.bottom - 1, dark);
    vline(c, r.right - 1, r.top, r.bottom - 1, dark);
}

}  // namespace

void DrawGadgetText(ui::Canvas& canvas, const ui::Rect& rect, const std::string& text, const ui::FontSpec& font,
                    bool enabled, ui::Rect* focus) {
    *focus = ui::Rect{};
    // The focus rectangle is already cleared here, so an early return hands back an empty one and
    // ToggleFocusRect then inverts nothing.
    const std::string shown = look::plain_text(text);
    if (rect.width() <= 0 || rect.height() <= 0 || shown.empty()) return;
    const int width = canvas.text_width(shown, font), height = canvas.metrics(font).height;
    // Text larger than the rectangle gets a negative offset and sticks out on both sides. In a 60
    // by 20 rectangle at 0,0, text of 40 by 14 starts at 10,3 and its focus rectangle runs from
    // 6,1 to 54,19.
    const ui::Point at{rect.left + (rect.width() - width) / 2, rect.top + (rect.height() - height) / 2};
    if (enabled) {
        canvas.text(at, shown, font, look::kText, look::kFace, false);
    } else if (CMBitmapButton::CurrentLook() == CMBitmapButton::Look::three_d) {
        // Embossed: the highlight one pixel down and right under the shadow.
        canvas.text(ui::Point{at.x + 1, at.y + 1}, shown, font, look::kHighlight, look::kFace, false);
        // Drawn second, so the shadow covers the highlight wherever the two copies overlap.
        canvas.text(at, shown, font, look::kShadow, look::kFace, false);
    } else {
        canvas.text(at, shown, font, look::kGrayText, look::kFace, false);
    }
    *focus = ui::Rect{at.x - 4, at.y - 2, at.x + width + 4, at.y + height + 2};
}

void CMBitmapButton::SetLook(Look look) { g_look = look; }
CMBitmapButton::Look CMBitmapButton::CurrentLook() { return g_look; }

CMBitmapButton::CMBitmapButton() : font_(look::font()) {}

CMBitmapButton::~CMBitmapButton() {
    // The handle is not reset when the window goes away by another road, so the layer is asked
    // whether it still exists.
    if (ui_ != nullptr && hwnd_ != ui::kNoWindow && ui_->is_window(hwnd_)) {
        // The window outlives nothing of the button: its procedure goes first.
        ui_->set_window_proc(hwnd_, [u = ui_](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
            // Captures only the window layer, not the button: messages sent while the window is
            // being destroyed must not reach an object whose destructor is running.
            return u->def_window_proc(h, m, w, l);
        });
        ui_->destroy_window(hwnd_);
    }
}

bool CMBitmapButton::Create(ui::Ui& ui, const std::string& text, std::uint32_t style, const ui::Rect& rect,
                            ui::Hwnd parent, std::uint32_t id) {
    ui::CreateParams p;
    p.parent = parent;
    // The kind and corner bits are the button's own and are kept from the window; style_ and kind_
    // hold them for drawing.
    p.style = style & ~(kKindMask | kSquareCorners);
    // With this class style the second press of a quick pair arrives as WM_LBUTTONDBLCLK, which
    // Proc treats like a first press, so fast clicking loses no click.
    p.class_style = ui::CS_DBLCLKS;
    p.text = text;
    p.id = id;
    p.rect = rect;
    // The procedure holds the button's address, so the button must not move while its window
    // lives.
    p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) { return Proc(h, m, w, l); };
    // These fields are set before the window is made because Proc uses ui_ from its first line,
    // and a message may arrive during creation. They also replace a kind set earlier through
    // SetKind.
    style_ = style;
    kind_ = int(style & kKindMask);
    state_ = 0;
    ui_ = &ui;
    hwnd_ = ui.create_window(p);
    return hwnd_ != ui::kNoWindow;
}

void CMBitmapButton::Repaint() {
    // Without a window this does nothing, so the setters that end here can be called before
    // Create.
    if (ui_ != nullptr && hwnd_ != ui::kNoWindow) ui_->invalidate_rect(hwnd_, nullptr, true);
}

void CMBitmapButton::SetKind(int kind) {
    kind_ = kind & int(kKindMask);
    // Kind 0 has no latched state: the check is dropped here, and BM_SETCHECK leaves the state of
    // such a button alone.
    if (kind_ == 0) state_ &= std::uint8_t(~kChecked);
    Repaint();
}

void CMBitmapButton::SetFont(const ui::FontSpec& font) {
    font_ = font;
    Repaint();
}

void CMBitmapButton::SetPushed(bool on) {
    // Repeated requests stop here, so mouse moves and key repeats during a press cause neither a
    // repaint nor another OnPushedChange.
    if (Pushed() == on) return;
    state_ = on ? std::uint8_t(state_ | kPushed) : std::uint8_t(state_ & ~kPushed);
    Repaint();
    OnPushedChange(on);
}

void CMBitmapButton::Clicked() {
    // Packed as a command notification, the control id in the low word and BN_CLICKED in the high
    // word. It is posted, so OnClicked runs only after the release message has been dealt with;
    // Proc checks the high word alone.
    ui_->post_message(hwnd_, kReflectedCommand, ui::WParam(ui::make_lparam(std::int32_t(ui_->get_id(hwnd_)), std::int32_t(ui::BN_CLICKED))),
                      ui::LParam(hwnd_));
}

ui::LResult CMBitmapButton::Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::Ui& u = *ui_;
    switch (message) {
    case ui::WM_PAINT: {
        u.begin_paint(hwnd);
        if (ui::Canvas* c = u.canvas(hwnd)) {
            DrawRequest r;
            r.item = u.get_client_rect(hwnd);
            r.state = (Pushed() ? ODS_SELECTED : 0) | (u.is_window_enabled(hwnd) ? 0 : ODS_DISABLED) |
                      (u.get_focus() == hwnd ? ODS_FOCUS : 0);
            DrawItem(*c, r);
        }
        u.end_paint(hwnd);
        return 0;
    }
    // Reports the background as already erased, so no separate fill flashes up before WM_PAINT
    // draws the frame and face.
    case ui::WM_ERASEBKGND: return 1;
    case ui::BM_GETCHECK: return Checked() ? 1 : 0;
    case ui::BM_SETCHECK:
        if (kind_ != 0) state_ = w != 0 ? std::uint8_t(state_ | kChecked) : std::uint8_t(state_ & ~kChecked);
        Repaint();
        return 0;
    case BM_GETSTATE:
        return (Pushed() ? BST_PUSHED : 0u) | (u.get_focus() == hwnd ? BST_FOCUS : 0u) | (Checked() ? 1u : 0u);
    // Goes through SetPushed, so OnPushedChange is told, but no click follows from it.
    case BM_SETSTATE: SetPushed(w != 0); return 0;
    case BM_SETSTYLE:
        // Any nonzero w makes this the default button; the kind stays as it is. The low word of l
        // says whether to repaint at once.
        state_ = w != 0 ? std::uint8_t(state_ | kDefault) : std::uint8_t(state_ & ~kDefault);
        if ((l & 0xFFFF) != 0) Repaint();
        return 0;
    case ui::WM_GETDLGCODE:
        return DLGC_BUTTON | (kind_ != 0 ? 0u : IsDefault() ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case ui::WM_SETFOCUS:
    case ui::WM_KILLFOCUS: {
        if (message == ui::WM_KILLFOCUS) {
            // Forgetting the key means that a space bar released after the focus has gone makes no
            // click. A press held by the mouse is left to the capture.
            key_down_ = false;
            if (!tracking_) SetPushed(false);
        }
        // Only the focus rectangle changes.
        if (ui::Canvas* c = u.canvas(hwnd)) {
            DrawRequest r;
            // With this action alone DrawItem inverts the stored focus rectangle, so the same
            // request draws it when the focus comes and removes it when the focus goes.
            r.action = ODA_FOCUS;
            r.item = u.get_client_rect(hwnd);
            r.state = message == ui::WM_SETFOCUS ? ODS_FOCUS : 0;
            DrawItem(*c, r);
        }
        return 0;
    }
    case ui::WM_ENABLE: Repaint(); return 0;
    case ui::WM_SETTEXT: {
        // The default procedure stores the new text first, because the repaint reads the caption
        // back from the window.
        const ui::LResult result = u.def_window_proc(hwnd, message, w, l);
        Repaint();
        return result;
    }
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK:
        if (!u.is_window_enabled(hwnd)) return 0;
        if (u.get_focus() != hwnd) u.set_focus(hwnd);
        // The capture brings moves and the release here even when the pointer has left the window.
        u.set_capture(hwnd);
        tracking_ = true;
        SetPushed(true);
        return 0;
    case ui::WM_MOUSEMOVE:
        // Dragging off the button lifts it and dragging back presses it again. The coordinates are
        // read as signed, since a captured pointer left of or above the window gives negative
        // ones.
        if (tracking_)
            SetPushed(u.get_client_rect(hwnd).contains(ui::Point{ui::low_word_signed(l), ui::high_word_signed(l)}));
        return 0;
    case ui::WM_LBUTTONUP: {
        if (!tracking_) return 0;
        // Cleared before the capture is released, so that the WM_CAPTURECHANGED this causes finds
        // no press to cancel. The pushed state must be read before SetPushed(false) wipes it: a
        // release outside the button is no click.
        tracking_ = false;
        const bool click = Pushed();
        SetPushed(false);
        if (u.get_capture() == hwnd) u.release_capture();
        if (click) Clicked();
        return 0;
    }
    case ui::WM_CANCELMODE:
    case ui::WM_CAPTURECHANGED:
        // Losing the capture ends the press without a click.
        if (tracking_) {
            tracking_ = false;
            SetPushed(false);
        }
        return message == ui::WM_CANCELMODE ? u.def_window_proc(hwnd, message, w, l) : 0;
    case ui::WM_KEYDOWN:
        if (w == ui::VK_SPACE && !tracking_) {
            key_down_ = true;
            SetPushed(true);
            return 0;
        }
        break;
    case ui::WM_KEYUP:
        if (w == ui::VK_SPACE && key_down_) {
            key_down_ = false;
            // The click needs the button to be still down. If a mouse click was completed while
            // the space bar was held, its release has already lifted the button, and the key adds
            // no second click.
            const bool click = Pushed();
            SetPushed(false);
            if (click) Clicked();
            return 0;
        }
        break;
    case kReflectedCommand:
        if (ui::high_word(w) == ui::BN_CLICKED) OnClicked();
        return 0;
    default: break;
    }
    return u.def_window_proc(hwnd, message, w, l);
}

// ---- drawing ------------------------------------------------------------------------------

ui::Rect CMBitmapButton::ContentRect(const ui::Rect& item) const {
    // Four pixels go on each side, so 9 is the smallest size that leaves any content.
    if (item.width() < 9 || item.height() < 9) return ui::Rect{};
    ui::Rect r = inset(item, 4);
    // The content moves without shrinking, and pressed wins over latched. An item of 60 by 20 at
    // 0,0 gives 4,4 to 56,16 at rest, 5,5 to 57,17 latched and 6,6 to 58,18 pressed.
    const int shift = Pushed() ? 2 : Checked() ? 1 : 0;
    return ui::Rect{r.left + shift, r.top + shift, r.right + shift, r.bottom + shift};
}

void CMBitmapButton::ToggleFocusRect(ui::Canvas& canvas, const ui::Rect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    canvas.invert_rect(ui::Rect{r.left, r.top, r.right, r.top + 1});
    // Each pixel must be inverted exactly once, as a second inversion would restore it. The size
    // tests and the shortened sides keep the edges from overlapping, and a repeated call with the
    // same rectangle removes it.
    if (r.height() > 1) canvas.invert_rect(ui::Rect{r.left, r.bottom - 1, r.right, r.bottom});
    if (r.height() > 2) {
        canvas.invert_rect(ui::Rect{r.left, r.top + 1, r.left + 1, r.bottom - 1});
        if (r.width() > 1) canvas.invert_rect(ui::Rect{r.right - 1, r.top + 1, r.right, r.bottom - 1});
    }
}

void CMBitmapButton::DrawFace(ui::Canvas& canvas, const ui::Rect& r, bool checker) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // A latched button's face: the face colour and white in turn.
    if (checker)
        canvas.checker_rect(r, look::kFace, look::kHighlight);
    else
        canvas.fill_rect(r, look::kFace);
}

void CMBitmapButton::DrawItem(ui::Canvas& canvas, const DrawRequest& request) {
    if ((request.action & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
        ui::Rect content, focus;
        // The frame comes first because it paints the face under the caption and yields the
        // content rectangle. The full redraw also wipes any earlier inversion, so the focus
        // rectangle is inverted afresh and remembered for later focus changes.
        DrawFrame(canvas, request.item, &content);
        DrawContent(canvas, content, &focus);
        focus_rect_ = focus;
        if ((request.state & ODS_FOCUS) != 0) ToggleFocusRect(canvas, focus_rect_);
        return;
    }
    ToggleFocusRect(canvas, focus_rect_);
}

void CMBitmapButton::DrawFrame(ui::Canvas& canvas, const ui::Rect& item, ui::Rect* content) {
    if (g_look == Look::three_d)
        Draw3DFrame(canvas, item, content);
    else
        DrawClassicFrame(canvas, item, content);
}

void CMBitmapButton::DrawClassicFrame(ui::Canvas& canvas, const ui::Rect& item, ui::Rect* content) {
    ui::Rect r = item;
    if (r.width() > 0 && r.height() > 0) {
        if ((style_ & kSquareCorners) != 0) {
            outline(canvas, r, kWindowFrame);
        } else {
            // The corner pixels left out: a rounded look.
            hline(canvas, r.left + 1, r.right - 1, r.top, kWindowFrame);
            hline(canvas, r.left + 1, r.right - 1, r.bottom - 1, kWindowFrame);
            vline(canvas, r.left, r.top + 1, r.bottom - 1, kWindowFrame);
            vline(canvas, r.right - 1, r.top + 1, r.bottom - 1, kWindowFrame);
        }
    }
    r = inset(r, 1);
    const bool enabled = ui_ == nullptr || ui_->is_window_enabled(hwnd_);
    // The extra outline moves the bevel in by one pixel, but the content is worked out from the
    // whole item, so the caption stays put when the default state changes.
    if (enabled && kind_ == 0 && IsDefault()) {
        outline(canvas, r, kWindowFrame);
        r = inset(r, 1);
    }
    if (r.width() > 0 && r.height() > 0) {
        if (Pushed() || Checked()) {
            // Shadow along the top and left; the face one pixel in.
            hline(canvas, r.left, r.right, r.top, look::kShadow);
            vline(canvas, r.left, r.top, r.bottom, look::kShadow);
            // The checkered face marks a latched button at rest; while it is held down it is
            // plain.
            DrawFace(canvas, ui::Rect{r.left + 1, r.top + 1, r.right, r.bottom}, Checked() && !Pushed());
        } else {
            // Raised: two shadow lines below and right, highlight above and left.
            hline(canvas, r.left, r.right, r.bottom - 1, look::kShadow);
            hline(canvas, r.left + 1, r.right, r.bottom - 2, look::kShadow);
            vline(canvas, r.right - 1, r.top, r.bottom, look::kShadow);
            vline(canvas, r.right - 2, r.top + 1, r.bottom, look::kShadow);
            hline(canvas, r.left, r.right - 2, r.top, look::kHighlight);
            vline(canvas, r.left, r.top, r.bottom - 2, look::kHighlight);
            // The face leaves one pixel for the highlight and two for the shadow: in a 20 by 20
            // rectangle at 0,0 it fills 1 to 17 both ways.
            DrawFace(canvas, ui::Rect{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2}, false);
        }
    }
    *content = ContentRect(item);
}

void CMBitmapButton::Draw3DFrame(ui::Canvas& canvas, const ui::Rect& item, ui::Rect* content) {
    ui::Rect r = item;
    const bool enabled = ui_ == nullptr || ui_->is_window_enabled(hwnd_);
    if (enabled && kind_ == 0 && IsDefault()) {
        outline(canvas, r, look::kDarkShadow);
        r = inset(r, 1);
    }
    if (kind_ == 0 && Pushed()) {
        // The flat pressed look.
        outline(canvas, r, look::kShadow);
        DrawFace(canvas, inset(r, 1), false);
    } else {
        const bool sunk = Pushed() || Checked();
        // A sunk frame is the raised one with light and dark swapped in both rings.
        ring(canvas, r, sunk ? look::kDarkShadow : kLight, sunk ? kLight : look::kDarkShadow);
        const ui::Rect inner = inset(r, 1);
        ring(canvas, inner, sunk ? look::kShadow : look::kHighlight, sunk ? look::kHighlight : look::kShadow);
        DrawFace(canvas, inset(inner, 1), Checked() && !Pushed());
    }
    *content = ContentRect(item);
}

void CMBitmapButton::DrawContent(ui::Canvas& canvas, const ui::Rect& content, ui::Rect* focus) {
    // Asked afresh at each drawing, as is the caption, so WM_ENABLE and WM_SETTEXT need only a
    // repaint.
    const bool enabled = ui_->is_window_enabled(hwnd_);
    DrawGadgetText(canvas, content, ui_->get_window_text(hwnd_), font_, enabled, focus);
}

}  // namespace zvk::mw

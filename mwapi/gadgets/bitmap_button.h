// CMBitmapButton: a button window that draws itself through the canvas and
// keeps its own pressed, checked and default state.  Gadgets whose face
// the system draws (a push button with an image, the long list's drop
// button) use it or derive from it; a plain push button stays the back
// end's own control.
//
// A subclass changes what is drawn by overriding DrawContent (or DrawItem
// for all of it) and learns of clicks through OnClicked.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/draw.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

// Button messages beyond BM_GETCHECK and BM_SETCHECK (platform/ui/peers.h).
inline constexpr std::uint32_t BM_GETSTATE = 0x00F2;
inline constexpr std::uint32_t BM_SETSTATE = 0x00F3;  // w: pushed or not
inline constexpr std::uint32_t BM_SETSTYLE = 0x00F4;  // w: default or not; low word of l: repaint
inline constexpr std::uint32_t BST_PUSHED = 0x0004;
inline constexpr std::uint32_t BST_FOCUS = 0x0008;
inline constexpr std::uint32_t DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr std::uint32_t DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr std::uint32_t DLGC_BUTTON = 0x2000;

// The caption of a gadget: one line centred in `rect` in the font, with
// the mnemonic marks taken out; a disabled one embossed (3D look) or grey.
// `focus` gets the text's bounds grown by 4 and 2 pixels (empty when
// nothing was drawn).
void DrawGadgetText(ui::Canvas& canvas, const ui::Rect& rect, const std::string& text, const ui::FontSpec& font,
                    bool enabled, ui::Rect* focus);

class CMBitmapButton {
  public:
    // Style bits kept by the button and not given to the window.
    enum : std::uint32_t {
        kKindMask = 0x000F,       // 0 a plain push button; any other kind stays checked
        kSquareCorners = 0x8000,  // square corners in the classic look
    };
    enum StateBits : std::uint8_t { kChecked = 1, kPushed = 2, kDefault = 4 };
    // The two looks, chosen once for the process (3D unless told).
    enum class Look { classic, three_d };
    static void SetLook(Look look);
    static Look CurrentLook();

    // What a draw request asks for (owner draw's action and state bits).
    static constexpr std::uint32_t ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
    static constexpr std::uint32_t ODS_SELECTED = 1, ODS_DISABLED = 4, ODS_FOCUS = 0x10;
    struct DrawRequest {
        std::uint32_t action = ODA_DRAWENTIRE;
        std::uint32_t state = 0;
        ui::Rect item;
    };

    CMBitmapButton();
    virtual ~CMBitmapButton();
    CMBitmapButton(const CMBitmapButton&) = delete;
    CMBitmapButton& operator=(const CMBitmapButton&) = delete;

    // Makes the window (a child of `parent`); the kind nibble and
    // kSquareCorners stay with the button.  False when no window was made.
    bool Create(ui::Ui& ui, const std::string& text, std::uint32_t style, const ui::Rect& rect, ui::Hwnd parent,
                std::uint32_t id);
    ui::Hwnd hwnd() const { return hwnd_; }
    ui::Ui* ui() const { return ui_; }

    // A kind of 0 clears the check.  Repaints.
    void SetKind(int kind);
    int Kind() const { return kind_; }
    std::uint32_t Style() const { return style_; }
    std::uint8_t State() const { return state_; }
    bool Checked() const { return (state_ & kChecked) != 0; }
    bool Pushed() const { return (state_ & kPushed) != 0; }
    bool IsDefault() const { return (state_ & kDefault) != 0; }
    // The caption's font.  Repaints.
    void SetFont(const ui::FontSpec& font);
    const ui::FontSpec& Font() const { return font_; }
    // Where the last full paint put the focus rectangle.
    const ui::Rect& FocusRect() const { return focus_rect_; }

    // The window's messages (a gadget that takes the window over passes
    // on to this what it does not handle itself).
    ui::LResult Proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);

  protected:
    // The whole owner draw: a full paint draws frame, content and the
    // focus rectangle when focused; a focus-only request toggles the
    // focus rectangle of the last full paint.
    virtual void DrawItem(ui::Canvas& canvas, const DrawRequest& request);
    // The frame by the look; `content` gets the rectangle inside it.
    virtual void DrawFrame(ui::Canvas& canvas, const ui::Rect& item, ui::Rect* content);
    virtual void DrawClassicFrame(ui::Canvas& canvas, const ui::Rect& item, ui::Rect* content);
    virtual void Draw3DFrame(ui::Canvas& canvas, const ui::Rect& item, ui::Rect* content);
    // The caption (DrawGadgetText); `focus` gets the focus rectangle.
    virtual void DrawContent(ui::Canvas& canvas, const ui::Rect& content, ui::Rect* focus);
    // Every click, after the button has been released over itself.
    virtual void OnClicked() {}
    // The button went down (the pointer or Space on it) or came up.
    virtual void OnPushedChange(bool pushed) { (void)pushed; }

    // The rectangle inside the frame: the item inset by 4, moved 2 right
    // and down when pushed, else 1 when checked; empty under 9 pixels.
    ui::Rect ContentRect(const ui::Rect& item) const;
    // The inverted outline that marks the focus (drawn twice it is gone).
    static void ToggleFocusRect(ui::Canvas& canvas, const ui::Rect& r);
    void Repaint();

    ui::Rect focus_rect_;

  private:
    void SetPushed(bool on);
    void Clicked();
    void DrawFace(ui::Canvas& canvas, const ui::Rect& r, bool checker);

    ui::Ui* ui_ = nullptr;
    ui::Hwnd hwnd_ = ui::kNoWindow;
    std::uint32_t style_ = 0;
    std::uint8_t state_ = 0;
    int kind_ = 0;
    ui::FontSpec font_;
    bool tracking_ = false;  // the left button went down on the button
    bool key_down_ = false;  // the space bar went down on it
};

}  // namespace zvk::mw

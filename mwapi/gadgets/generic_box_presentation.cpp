// The GENERIC gadget's window and the replay of its DRAW list.
#include "mwapi/gadgets/generic_box_presentation.h"

#include <cmath>

#include "mwapi/model/keywords.h"
#include "mwapi/windows/graphic_cache.h"
#include "platform/host_codepage.h"
#include "platform/ui/bmp_file.h"
#include "platform/ui/control_look.h"

namespace zvk::mw {

namespace {

// Turns a list of draw commands into objects of a kept drawing, which is painted to the window or
// rendered into a bitmap file. Realize gathers attribute changes in flags, RedrawIfDirtyGadget
// decides whether to replay at once or through a posted message, and ReplayNow finds the first
// command to redo, cuts the drawing there and lets Replay make the objects. Replay writes each
// object's number and the state after each command back into the list, and the next partial replay
// starts from both. Paint works from the drawing and does not run the commands.
const SystemColors kDrawSystemColors = {0x000000, 0xFFFFFF, 0xF0F0F0, 0xC8C8C8};

// The low byte of the packed value comes first: 0x00C08040 becomes Colour{0x40, 0x80, 0xC0}.
ui::Colour colour_of(const Color& c, ColorRole role) {
    const std::uint32_t bgr = color_to_rgb(c, role, kDrawSystemColors);
    return ui::Colour{std::uint8_t(bgr), std::uint8_t(bgr >> 8), std::uint8_t(bgr >> 16)};
}

std::unique_ptr<MPresentation> make_generic_box(MEntity& entity) {
    if (dynamic_cast<MeGenericBox*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpGenericBox>(entity);
}

// Image commands hold their images through the application's graphic
// cache.
void* acquire_image(const ImageSource& source, int* width, int* height) {
    // On success the caller holds one use of the image and gives it back through release_image.
    // Without an image or a size the use is given back here, the result is null, and width and
    // height stay untouched.
    MGraphic* g = AppGraphicCache().Acquire(source);
    ui::Size size;
    if (g == nullptr || !g->GetSize(&size)) {
        AppGraphicCache().Release(g);
        return nullptr;
    }
    *width = size.cx;
    *height = size.cy;
    return g;
}
void add_image_use(void* image) { (void)AppGraphicCache().Acquire(static_cast<MGraphic*>(image)->Source()); }
void release_image(void* image) {
    MGraphic* g = static_cast<MGraphic*>(image);
    AppGraphicCache().Release(g);
}

// Posted to the gadget's window when a replay waits for the pump.
constexpr std::uint32_t kReplayDue = ui::WM_USER + 0x200;

// Rounded to the nearest integer, halves away from zero.
float round_away(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

// The font rows a font made of command values is read through.
const MAttrRule kFontRules[] = {
    {kw::FFACE, AttrForm::FontFace, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::FSIZE, AttrForm::FontSize, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
    {kw::FSTYLE, AttrForm::FontStyle, nullptr, SetRule::Any, KillRule::Absent, DataRule::One},
};

}  // namespace

// The image loader is installed together with the type, so that draw commands can take and release
// images through three plain functions without knowing the graphic cache.
void RegisterGenericBox() {
    SetEntityMaker(etype::GENERIC, MakeGenericBoxEntity);
    SetPresentationFactory(etype::GENERIC, make_generic_box);
    SetDrawImageLoader(DrawImageLoader{acquire_image, add_image_use, release_image});
}

MpGenericBox::MpGenericBox(MEntity& entity) : MpUntitledGadget(entity), kw_framed_(kw::FRAMED) {}

// drawing_ is destroyed only after this body has run, so it is detached from the window first.
MpGenericBox::~MpGenericBox() { drawing_.Attach(nullptr, ui::kNoWindow, ui::Point{}); }

bool MpGenericBox::CreateWnd() {
    if (!CreateControl(0, "")) return false;
    // The drawing starts at 1,1 inside a frame, which takes one pixel on each side, and at 0,0
    // without one. SetSize and Paint attach with the same rule.
    drawing_.Attach(&Ui(), hwnd_, Framed() ? ui::Point{1, 1} : ui::Point{});
    return true;
}

bool MpGenericBox::Realize(bool create) {
    MAttrTbl& t = Table();
    MAttrValue& visible = t.Value(kw::VISIBLE);
    // A gadget that draws into a file is never shown.
    if (Box().GetDrawType().kind == 1 && (visible.changed || create) && t.Truth(kw::VISIBLE)) {
        // The value is forced to 0 before the base Realize reads it. The change mark stays set
        // only on creation; a later request to show the gadget is dropped here.
        visible.present = true;
        visible.text.assign(1, '0');  // assign: GCC 12 warns falsely on = "0" here
        visible.changed = create;
    }
    // The flags are ORed, not assigned: a change seen in one Realize must last through further
    // calls until RedrawIfDirtyGadget acts on it.
    bcolor_changed_ = bcolor_changed_ || t.Value(kw::BCOLOR).changed;
    fcolor_changed_ = fcolor_changed_ || t.Value(kw::FCOLOR).changed;
    font_changed_ = font_changed_ || t.Value(kw::FFACE).changed || t.Value(kw::FSIZE).changed ||
                    t.Value(kw::FSTYLE).changed;
    if (t.Value(kw::FRAMED).TakeChanged()) MarkDirty();
    return MpUntitledGadget::Realize(create);
}

void MpGenericBox::FitToContent() {
    // Eight characters wide and eight lines high in the gadget's font.
    const ui::FontMetrics m = FontMetrics();
    SetSize(ui::Size{8 * m.char_width, 8 * m.height});
}

void MpGenericBox::SetSize(ui::Size size) {
    // The base sizes the window first, so that the drawing is attached to it at its new size.
    MpUntitledGadget::SetSize(size);
    drawing_.Attach(&Ui(), hwnd_, Framed() ? ui::Point{1, 1} : ui::Point{});
}

void MpGenericBox::Paint(ui::Canvas& canvas, ui::Rect area) {
    const bool framed = Framed();
    // Attached again on every paint because FRAMED may have changed since the last one, and with
    // it the drawing's origin.
    drawing_.Attach(&Ui(), hwnd_, framed ? ui::Point{1, 1} : ui::Point{});
    drawing_.Paint(canvas, area, true, BackgroundColour());
    // The focus shows as the toolkit's own views show it: the frame (or,
    // without one, the edge over the drawing) in the selection colour.
    const bool focused = Ui().get_focus() == hwnd_;
    if (framed || focused) {
        // The frame is drawn around the whole client area but clipped to the part being painted,
        // so a partial repaint adds just its piece of the edge.
        ui::ClipScope clip(canvas, area);
        canvas.frame_rect(Ui().get_client_rect(hwnd_), focused ? ui::look::kSelection : ui::Colour{0, 0, 0});
    }
}

bool MpGenericBox::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    if (message == kReplayDue) {
        // Cleared first, so that a later change can post again. If a direct ReplayNow has done the
        // work since the message was posted, replay_due_ is false and the message does nothing.
        replay_posted_ = false;
        if (replay_due_) ReplayNow();
        *result = 0;
        return true;
    }
    if (message == ui::WM_KEYDOWN && (w == ui::VK_RETURN || w == ui::VK_ESCAPE)) {
        // The drawing area takes every key itself: Enter and Esc are its
        // KEYDOWN, not the window's default or cancel button.
        if (!HandleInput(hwnd_, message, w, l, result)) *result = Ui().def_window_proc(hwnd_, message, w, l);
        return true;
    }
    if (message == ui::WM_SETFOCUS || message == ui::WM_KILLFOCUS) {
        // The focus frame comes and goes; the gadget's own handling follows.
        Ui().invalidate_rect(hwnd_, nullptr, false);
        return false;
    }
    if (message != ui::WM_PAINT) return false;
    // begin_paint and end_paint stay paired even when there is no canvas or the area is empty;
    // without them the window would keep asking for WM_PAINT. Returning true keeps the gadget's
    // general handling from painting again.
    const ui::Rect area = Ui().begin_paint(hwnd_);
    if (ui::Canvas* c = Ui().canvas(hwnd_); c != nullptr && !area.empty()) Paint(*c, area);
    Ui().end_paint(hwnd_);
    *result = 0;
    return true;
}

// Empties the drawing and puts the gadget's own text colour in slot 0, the slot the FCOLOR command
// sets, so that commands before the first FCOLOR are drawn in it.
void MpGenericBox::Restart() {
    drawing_.Clear();
    drawing_.SetColor(0, TextColour());
}

bool MpGenericBox::RedrawIfDirtyGadget(bool first) {
    MAttrTbl& t = Table();
    const bool viewport = t.Value(kw::ZVIEWPORT).TakeChanged();
    if (!RedrawIfDirty()) return false;
    if (first) {
        const ui::Rect r = Ui().get_client_rect(hwnd_);
        const int border = Framed() ? 2 : 0;
        // Measured on the first redraw, less one pixel of frame on each side: a framed client area
        // of 200 by 100 gives 198 by 98. Replay uses this as the reference size when it converts
        // units.
        width_ = std::max(r.width() - border, 0);
        height_ = std::max(r.height() - border, 0);
        drawing_.Clear();
    }
    const DrawType type = Box().GetDrawType();
    IntPair scroll;
    (void)parse_pair(t.Text(kw::ZVIEWPORT), scroll);
    // Scrolling moves only a drawing shown in the window; one that goes to a file has ZVIEWPORT
    // read in Save.
    if (viewport && type.kind == 0) drawing_.SetScroll(scroll.first, scroll.second);
    MDrawList& list = Box().Draw();
    bool saved = false;
    if (list.TakeChanged()) replay_due_ = true;
    if (font_changed_ || fcolor_changed_) {
        // The gadget's font and text colour underlie commands anywhere in the list, so a change of
        // either replays it from the start.
        replay_due_ = restart_due_ = true;
        font_changed_ = fcolor_changed_ = false;
    }
    if (replay_due_) {
        // Commands only appended are drawn at once, each drawing only
        // itself; so is a bitmap file written at once.  A cut waits.
        const bool appended = !restart_due_ && list.LowestChanged() > 0 && list.Pending() == nullptr;
        if (appended || first || type.kind == 1) {
            saved = ReplayNow();
        } else if (!replay_posted_) {
            // One message serves all changes made before the pump runs, since replay_posted_ stops
            // a second post. If posting fails, the replay is done at once and not lost.
            replay_posted_ = Ui().post_message(hwnd_, kReplayDue, 0, 0);
            if (!replay_posted_) saved = ReplayNow();
        }
    }
    // A changed viewport alone also alters the file, but when ReplayNow has just saved, it is not
    // written twice.
    if (viewport && !saved && type.kind == 1) Save();
    if (bcolor_changed_) {
        // BCOLOR needs no replay: Paint passes the background colour in each time, so a repaint is
        // enough.
        Ui().invalidate_rect(hwnd_, nullptr, false);
        bcolor_changed_ = false;
    }
    return true;
}

// Brings the drawing in line with the list from the lowest changed command on and returns whether
// a file was saved. An index of 0 or less, or a due restart, rebuilds everything.
bool MpGenericBox::ReplayNow() {
    MDrawList& list = Box().Draw();
    bool saved = false;
    long e = std::max(list.LowestChanged(), 0L);
    const std::size_t n = list.Count();
    if (restart_due_ || e == 0) {
        Restart();
        e = 0;
    } else if (list.Pending() != nullptr) {
        std::uint64_t cut = list.Pending()->window_object;
        // A number of 0 means that the pending command made no object, as with UNITS, so the list
        // is searched from e for one to cut at. Without the cut, commands from e on would be in
        // the drawing twice.
        if (cut == 0) cut = list.FindWindowObject(std::size_t(e));
        if (cut != 0)
            drawing_.Truncate(cut);
        else if (n == 0)
            Restart();
    }
    // When only the tail was removed, e equals the count and nothing is left to replay: a list cut
    // from 5 commands to 3 has e = 3 and n = 3.
    if (n > 0 && std::size_t(e) < n) {
        Replay(std::size_t(e));
        if (Box().GetDrawType().kind == 1) {
            Save();
            saved = true;
        }
    }
    // Reset only now, because the lowest change and the pending command were needed above.
    list.ResetTracking();
    replay_due_ = restart_due_ = false;
    return saved;
}

// Runs the commands from e to the end; e must be below the count. Objects are added in list order,
// so the drawing must already end where command e begins.
void MpGenericBox::Replay(std::size_t e) {
    MDrawList& list = Box().Draw();
    MAttrTbl& t = Table();
    // The units and font parts in force at e, as the replay that last
    // passed the command before it left them: no walk back over the list.
    MDrawCommand::ReplayState state = e > 0 ? list.At(e - 1)->after : MDrawCommand::ReplayState{};
    // Counts the commands run, plus the one whose stored state was read: 10 commands replayed from
    // 7 add 3 + 1 = 4.
    replayed_commands_ += list.Count() - e + (e > 0 ? 1 : 0);
    const MDrawCommand* sender = state.sender;
    bool font_dirty = state.font_waits;
    Units units = state.units ? state.units->units : ElementUnits();
    // The font sources as attribute texts.
    MAttrTbl sources(kFontRules, int(std::size(kFontRules)), MElementRef(), MElementRef(), 0);
    auto take = [&](int id, const MDrawCommand* c) {
        std::string text;
        if (c != nullptr) {
            c->Format(text);
            // Keeps what follows the first comma, so "A,12" leaves "12". Without a comma, npos + 1
            // wraps to 0 and the text stays whole.
            text.erase(0, text.find(',') + 1);
            sources.Store(id, text);
        } else if (t.Present(id)) {
            sources.Store(id, t.Text(id));
        }
    };
    take(kw::FFACE, state.face);
    take(kw::FSIZE, state.size);
    take(kw::FSTYLE, state.style);

    // font_ is replaced while the loop runs, because Metrics measures with it; the gadget's own
    // font is put back at the end.
    const ui::FontSpec own_font = font_;
    UnitMetrics metrics = Metrics(nullptr);
    metrics.reference_width = width_;
    metrics.reference_height = height_;
    // Device points are held in the drawing's range before any sum is
    // made of them (an image's corner, a text's extent).
    auto to_px = [&](float x, float y) {
        const DevicePoint d =
            to_device(units, UnitValue::kFirst | UnitValue::kSecond, x, y, metrics, DevicePoint{});
        return DevicePoint{HeldCoordinate(d.x), HeldCoordinate(d.y)};
    };
    for (std::size_t i = e; i < list.Count(); ++i) {
        MDrawCommand& c = *list.At(i);
        // The number from an earlier replay may name an object that has been cut, so it is cleared
        // before the command runs.
        c.window_object = 0;
        switch (c.Kind()) {
        case DrawKind::FFACE:
        case DrawKind::FSIZE:
        case DrawKind::FSTYLE:
            take(c.Kind() == DrawKind::FFACE ? kw::FFACE : c.Kind() == DrawKind::FSIZE ? kw::FSIZE : kw::FSTYLE, &c);
            if (c.Kind() == DrawKind::FFACE)
                state.face = &c;
            else if (c.Kind() == DrawKind::FSIZE)
                state.size = &c;
            else
                state.style = &c;
            // Font commands make no object themselves. With FFACE, FSIZE, FSTYLE and then
            // DRAWTEXT, one font is made just before the text, and its number goes to FSTYLE, the
            // last sender.
            sender = &c;
            font_dirty = true;
            state.sender = sender;
            state.font_waits = true;
            c.after = state;
            continue;
        case DrawKind::UNITS:
            units = c.units;
            state.units = &c;
            c.after = state;
            continue;
        default: break;
        }
        // Cleared before the state is stored, since a waiting font is made just below; a replay
        // starting after this command must not make it again.
        state.font_waits = false;
        c.after = state;
        if (font_dirty) {
            // CHAR units are measured in the drawing's font from here on.
            font_ = FontFrom(sources, kw::FFACE, kw::FSTYLE, kw::FSIZE);
            metrics = Metrics(nullptr);
            metrics.reference_width = width_;
            metrics.reference_height = height_;
            std::uint8_t style = (font_.bold ? kStyleBold : 0) | (font_.italic ? kStyleItalic : 0);
            // The bits taken from font_ cover only bold and italic, so the style text, when there
            // is one, is parsed for the full set.
            if (sources.Present(kw::FSTYLE)) (void)parse_font_style(sources.Text(kw::FSTYLE), style);
            const std::uint64_t made = drawing_.SetFont(font_.face, style, font_.points);
            if (sender != nullptr) const_cast<MDrawCommand*>(sender)->window_object = made;
            font_dirty = false;
        }
        std::uint64_t made = 0;
        switch (c.Kind()) {
        case DrawKind::ARC:
        case DrawKind::PIE: {
            const float x = c.number[0], y = c.number[1], r = c.number[2];
            auto offsets = [&](float degrees, float* dx, float* dy) {
                // Angles are rounded to whole degrees and brought within one turn: 450.4 becomes
                // 450, then 90. With r = 50 that gives dx = 0 and dy = 50, and y - dy puts the
                // point above the centre where y grows downward.
                const float a = std::fmod(round_away(degrees), 360.0f);
                const float radians = a * 0.0055555557f * 3.1415927f;
                *dx = round_away(r * std::cos(radians));
                *dy = round_away(r * std::sin(radians));
            };
            float dx1, dy1, dx2, dy2;
            offsets(c.number[3], &dx1, &dy1);
            offsets(c.number[4], &dx2, &dy2);
            const DevicePoint s = to_px(x + dx1, y - dy1), f = to_px(x + dx2, y - dy2);
            // The box around the full circle: centre 100,100 and radius 50 give 50,50 to 150,150
            // before conversion to device points.
            const DevicePoint tl = to_px(x - r, y - r), br = to_px(x + r, y + r);
            const int points[4] = {s.x, s.y, f.x, f.y};
            made = drawing_.AddObject(c.Kind() == DrawKind::ARC ? kGbArc : kGbPie, ui::Rect{tl.x, tl.y, br.x, br.y},
                                      points, {}, nullptr);
            break;
        }
        case DrawKind::BOX:
        case DrawKind::LINE:
        case DrawKind::OVAL: {
            const DevicePoint a = to_px(c.number[0], c.number[1]), b = to_px(c.number[2], c.number[3]);
            const int kind = c.Kind() == DrawKind::BOX ? kGbRectangle : c.Kind() == DrawKind::LINE ? kGbLine : kGbEllipse;
            made = drawing_.AddObject(kind, ui::Rect{a.x, a.y, b.x, b.y}, nullptr, {}, nullptr);
            break;
        }
        case DrawKind::POINT: {
            const DevicePoint a = to_px(c.number[0], c.number[1]);
            made = drawing_.AddPoint(a.x, a.y);
            break;
        }
        case DrawKind::DRAWTEXT: {
            const DevicePoint a = to_px(c.number[0], c.number[1]);
            // The window layer draws UTF-8; M's text is the system's ANSI.
            made = drawing_.AddObject(kGbText, ui::Rect{a.x, a.y, a.x, a.y}, nullptr, host_ansi_to_utf8(c.text),
                                      nullptr);
            break;
        }
        case DrawKind::BITMAP:
        case DrawKind::ICON:
        case DrawKind::PICTURE: {
            // A command without an image makes no object and keeps the number 0.
            if (c.image == nullptr) break;
            // A further use is taken for the drawing's object, beside the one the command got
            // through the loader.
            add_image_use(c.image);
            const DevicePoint a = to_px(c.number[0], c.number[1]);
            const int kind = c.Kind() == DrawKind::BITMAP ? kGbBitmap : c.Kind() == DrawKind::ICON ? kGbIcon : kGbPicture;
            // The sum is made in 64 bits, so that a corner near the limit plus the image's width
            // cannot overflow before it is held in range.
            const ui::Rect r{a.x, a.y, HeldCoordinate(1LL * a.x + c.image_width),
                             HeldCoordinate(1LL * a.y + c.image_height)};
            made = drawing_.AddObject(kind, r, nullptr, {}, static_cast<MGraphic*>(c.image));
            break;
        }
        case DrawKind::FCOLOR: made = drawing_.SetColor(0, colour_of(c.colour, ColorRole::text)); break;
        case DrawKind::BCOLOR:
            made = drawing_.SetColor(c.flag ? 1 : 2, colour_of(c.colour, ColorRole::background));
            break;
        case DrawKind::PENSIZE:
            // The pen width goes in the high 16 bits: a width of 3 gives 0x00037D00. FILLPAT puts
            // its code in the low half instead, and both leave 0x7D00 in the half they do not set.
            made = drawing_.SetMode(0, std::uint32_t(std::uint16_t(c.pen_width)) << 16 | 32000u);
            break;
        case DrawKind::DMODE: made = drawing_.SetMode(c.flag ? kGbSolid : kGbXor, 0x7D007D00u); break;
        case DrawKind::FILLPAT:
            made = drawing_.SetMode(0, 0x7D000000u + std::uint32_t(FillPatternCode(c.pattern)));
            break;
        default: break;
        }
        c.window_object = made;
    }
    font_ = own_font;
}

// Does nothing unless the draw type is a file with a name. The image is rendered from the drawing
// at the window's full size, not copied from the screen, since such a gadget is kept hidden.
void MpGenericBox::Save() {
    const DrawType type = Box().GetDrawType();
    if (type.kind != 1 || type.file.empty()) return;
    const ui::Rect r = Ui().get_window_rect(hwnd_);
    IntPair scroll;
    (void)parse_pair(Table().Text(kw::ZVIEWPORT), scroll);
    const ui::Image image = drawing_.Render(ui::Size{r.width(), r.height()}, Framed(), BackgroundColour(),
                                            scroll.first, scroll.second);
    // The file takes the display's depth (a display of 256 colours gives
    // 8 bits and its palette).  A file that cannot be written is left
    // unwritten; the drawing stays.
    const int bits = ui::bitmap_file_depth(Ui().backend().screen_info().bits_per_pixel);
    (void)ui::write_bitmap_file(type.file, image, bits);
}

}  // namespace zvk::mw

// The gadget presentation bases: creation, attribute updates, geometry,
// the title window, brushes and the build frame.
#include "mwapi/gadgets/gadget_presentation.h"

#include <algorithm>
#include <new>

#include "mwapi/model/display.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/build_tracker.h"
#include "mwapi/windows/build_view.h"
#include "mwapi/windows/frame_bars.h"
#include "mwapi/windows/window_events.h"
#include "platform/host_codepage.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

namespace {

// The table passed with each colour lookup in this file, for text, faces and brushes alike, so a
// colour computed directly matches the one a cached brush holds.
const SystemColors kSystemColors = {0x000000, 0xFFFFFF, 0xF0F0F0, 0xC8C8C8};

// Raised before use, so the first id given out is 101. Controls, titles and build frames share
// this one count, which never goes back, so the id of a destroyed window is not handed out again.
std::uint32_t control_counter = 100;

// The lowest byte comes first: 0xC8A010 becomes {0x10, 0xA0, 0xC8}.
ui::Colour to_colour(std::uint32_t bgr) {
    return ui::Colour{std::uint8_t(bgr & 0xFF), std::uint8_t((bgr >> 8) & 0xFF),
                      std::uint8_t((bgr >> 16) & 0xFF)};
}

// The colour is reset when parsing fails, as the parser may already have written part of it. An
// absent attribute and an unreadable one therefore give the same default-constructed colour.
Color color_of(const MAttrTbl& t, int id) {
    Color c;
    if (!t.Present(id) || parse_color(t.Text(id), c) != status::ok) c = Color{};
    return c;
}

// The width and height of a text in a font on the window layer.
ui::Size measure(ui::Ui& u, const ui::FontSpec& font, std::string_view text) {
    // Real metrics need a measuring canvas. A back end without one falls back to fixed metrics,
    // where a text of 5 bytes at a character width of 8 counts as 40 wide.
    if (ui::Canvas* c = u.backend().measuring_canvas()) {
        const ui::FontMetrics m = c->metrics(font);
        return ui::Size{c->text_width(std::string(text), font), m.height};
    }
    const ui::FontMetrics m = ui::fixed_metrics(font);
    return ui::Size{std::int32_t(text.size()) * m.char_width, m.height};
}

// The toolbar of a window with a name; null when none.
MElementRef find_toolbar(MElementRef window, std::string_view name) {
    // Walks the whole element table, passing over slots with no serial or no entity. The name
    // alone is not enough, as another window may have an element of that name, so category and
    // parent are checked too; the first match wins.
    MElementTable& table = MElementTable::Get();
    for (std::size_t i = 0; i < table.Count(); ++i) {
        MElementSlot* s = table.Slot(std::uint16_t(i));
        if (s->serial == 0 || !s->entity || s->name != name) continue;
        const MElementRef ref(s->serial, std::uint16_t(i));
        if (ref.GetCategory() == Category::Toolbar && s->entity->Table().parent == window) return ref;
    }
    return MElementRef();
}

// Pixels by which the build frame stands out beyond the control on each side: a control of 100 by
// 20 gets a frame of 112 by 32.
constexpr int kFrameMargin = 6;

}  // namespace

BrushCache& GadgetBrushes() {
    // A brush of the window layer is its screen colour: the handle only
    // tells the brushes apart.
    // The cache outlives every gadget: it is never destroyed, as gadgets
    // of windows still open go with the element table at the program's
    // end, after the statics made later than it.
    static std::uint32_t next_handle = 0;
    // Handles start at 1, which leaves 0 unused. The second function has nothing to do because no
    // system object stands behind a handle. Whoever acquires a brush here must release it once.
    static BrushCache& cache = *new BrushCache([](std::uint32_t) { return ++next_handle; }, [](std::uint32_t) {});
    return cache;
}

// Null both for a reference that is not a gadget and for a gadget whose presentation is missing or
// of another kind, so callers must test the result.
MpGadget* GadgetPresentation(MElementRef ref) {
    if (!ref.IsGadget()) return nullptr;
    return dynamic_cast<MpGadget*>(ref.GetEntity()->Presentation());
}

std::uint32_t MpGadget::NextControlId() { return ++control_counter; }

// A new gadget counts as moved, so the first TakeMoved reports it even if no position was ever
// set.
MpGadget::MpGadget(MEntity& entity) : MpWindow(entity) { flags_ |= kMovedFlag; }

// The window procedures capture this object, so each is cleared before its window is destroyed or
// left behind; otherwise a late message would run on a gadget already gone. Drags are ended first,
// while the frame and control handles are still usable.
MpGadget::~MpGadget() {
    ui::Ui& u = Ui();
    EndSizeDrag(false);
    if (frame_ != ui::kNoWindow) CancelBuildViewDrag(frame_);
    if (frame_ != ui::kNoWindow) {
        UnmapWindow(frame_);
        if (u.is_window(frame_)) {
            u.set_window_proc(frame_, {});
            u.destroy_window(frame_);
        }
    }
    if (title_ != ui::kNoWindow && u.is_window(title_)) {
        u.set_window_proc(title_, {});
        u.destroy_window(title_);
    }
    if (brush_) GadgetBrushes().release(brush_);
    if (MpWindow* window = WindowPresentation(); window && window->ExistingToolTips())
        window->ExistingToolTips()->remove_tool(hwnd_);
    // The control is only detached here, not destroyed: it may outlive this object, and from now
    // on its messages no longer come to ControlProc.
    if (hwnd_ != ui::kNoWindow && u.is_window(hwnd_)) u.set_window_proc(hwnd_, {});
}

std::string MpGadget::ToolTipShown(const std::string& text) {
    // M's texts are ANSI, a character a byte; the back end takes UTF-8.
    constexpr std::size_t kMost = 79;
    // The cut is made before the conversion, while a character is still one byte, so it cannot
    // split a UTF-8 sequence. The result may be longer than 79 bytes.
    return host_ansi_to_utf8(std::string_view(text).substr(0, kMost));
}

void MpGadget::ShowToolTip() {
    MpWindow* window = WindowPresentation();
    const MAttrTbl& t = Table();
    const bool shown = t.Present(kw::ZTOOLTIP);
    // Only a gadget that has a tip asks for ToolTips(). One without a tip asks for the peer that
    // exists already, and if there is none there is nothing to remove.
    ui::ToolTipPeer* tips = window == nullptr ? nullptr : shown ? window->ToolTips() : window->ExistingToolTips();
    if (tips == nullptr || hwnd_ == ui::kNoWindow) return;
    if (!shown) {
        tips->remove_tool(hwnd_);
        return;
    }
    const std::string text = ToolTipShown(t.Text(kw::ZTOOLTIP));
    // A control that is already a tool just gets the new text; it is added only when that reports
    // failure, so repeated calls do not add it twice.
    if (!tips->set_tool_text(hwnd_, text)) tips->add_tool(hwnd_, ui::Rect{}, text);
}

// ---- creation ----------------------------------------------------------------------------

ui::Hwnd MpGadget::ControlParent() {
    // A gadget placed on a toolbar is a child of the toolbar's window, any other a child of the
    // window's view. GetPos and SetPos work in the coordinates of whichever parent was chosen
    // here.
    if (MpWindow* bar = mw::WindowPresentation(site_)) return bar->Hwnd();
    MpWindow* window = WindowPresentation();
    return window ? ViewOf(*window) : ui::kNoWindow;
}

// Makes a plain window whose messages come to ControlProc. hwnd_ is set only once create_window
// has succeeded, so code reached by a message during creation must not count on it. WS_VISIBLE is
// not added: Realize shows the control later, from the VISIBLE attribute.
bool MpGadget::CreateControl(std::uint32_t style, const std::string& text) {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::CreateParams p;
    p.parent = parent;
    p.style = style | ui::WS_CHILD | ui::WS_CLIPSIBLINGS;
    p.class_style = ui::CS_DBLCLKS;
    p.text = text;
    p.id = NextControlId();
    p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
        return ControlProc(h, m, w, l);
    };
    const ui::Hwnd hwnd = Ui().create_window(p);
    if (hwnd == ui::kNoWindow) return false;
    hwnd_ = hwnd;
    return true;
}

// Puts ControlProc in front of the procedure of a ready-made peer and keeps the old one for
// PassOn. It must run once per window: a second call would store ControlProc's own wrapper as the
// old procedure, and PassOn would then call itself without end.
void MpGadget::AdoptPeerWindow(ui::Hwnd hwnd) {
    hwnd_ = hwnd;
    peer_proc_ = Ui().set_window_proc(hwnd, [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
        return ControlProc(h, m, w, l);
    });
}

// The end of the line for messages no one here took: the peer's own procedure when there is one,
// else the window layer's default.
ui::LResult MpGadget::PassOn(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    return peer_proc_ ? peer_proc_(hwnd, message, w, l) : Ui().def_window_proc(hwnd, message, w, l);
}

// Needs the control to exist already, since PlaceBuildFrame takes the frame's position from it and
// does nothing without it.
bool MpGadget::CreateBuildFrame() {
    MpWindow* window = WindowPresentation();
    if (window == nullptr) return false;
    ui::CreateParams p;
    p.parent = ViewOf(*window);
    p.style = ui::WS_CHILD | ui::WS_CLIPSIBLINGS | ui::WS_VISIBLE;
    // Laid over the control: what it does not draw shows the control.
    p.ex_style = ui::WS_EX_TRANSPARENT | ui::WS_EX_NOPARENTNOTIFY;
    p.id = NextControlId();
    p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
        return FrameProc(h, m, w, l);
    };
    frame_ = Ui().create_window(p);
    if (frame_ == ui::kNoWindow) return false;
    PlaceBuildFrame();
    return true;
}

// Must follow each change of the control's place or size, as the frame is a sibling and does not
// move along by itself. A control at 10,20 to 110,44 gets a frame at 4,14 to 116,50. The stacking
// order is left alone.
void MpGadget::PlaceBuildFrame() {
    if (frame_ == ui::kNoWindow || hwnd_ == ui::kNoWindow) return;
    const ui::Rect r = Ui().get_window_rect_in_parent(hwnd_);
    Ui().set_window_pos(frame_, ui::kNoWindow,
                        ui::Rect{r.left - kFrameMargin, r.top - kFrameMargin, r.right + kFrameMargin,
                                 r.bottom + kFrameMargin},
                        ui::SWP_NOZORDER | ui::SWP_NOACTIVATE);
}

// Trades the held brush for one of the present BCOLOR. When memory runs out the gadget goes on
// with no brush, and BackgroundColour works the colour out from the attribute instead.
void MpGadget::TakeBrush() {
    BrushCache& cache = GadgetBrushes();
    if (brush_) cache.release(brush_);
    try {
        brush_ = cache.acquire(color_of(Table(), kw::BCOLOR), brush_role_, kSystemColors);
    } catch (const std::bad_alloc&) {
        brush_ = nullptr;
    }
}

// Runs once with create set, to make the control, and again after attribute changes. TakeChanged
// uses up an attribute's change mark, so each later run acts only on what is new. A false return
// means the gadget could not be made, with the error recorded.
bool MpGadget::Realize(bool create) {
    MAttrTbl& t = Table();
    MeGadget& g = Gadget();
    MErrorState& errors = MModel::Get().Errors();
    if (create) {
        // A gadget may stand on a toolbar of its window; a gadget of an MDI
        // frame must.
        if (t.Value(kw::SITE).TakeChanged() && t.Present(kw::SITE)) {
            // The toolbar must belong to the gadget's own window; one of the same name in another
            // window is not found, and creation fails on the SITE attribute.
            site_ = find_toolbar(t.parent, t.Text(kw::SITE));
            if (!site_.IsValid()) {
                Entity().SetAttrError(kw::SITE, 47);
                return false;
            }
        }
        if (t.parent.GetType() == etype::ZMDI && !t.Present(kw::SITE)) {
            Entity().SetAttrError(kw::SITE, 47);
            return false;
        }
        // In a window under build mode the gadget is under build mode too:
        // movable and sizeable unless M said otherwise.
        BuildModeValue v{std::uint8_t(t.Present(kw::ZBLDMODE) ? kValuePresent : 0), g.BuildBits()};
        // It is the presence of the parent's ZBLDMODE that counts here, not its value. Gadgets on
        // a toolbar are left out.
        const bool build =
            !site_.IsValid() && t.parent.IsValid() && t.parent.GetEntity()->Table().Present(kw::ZBLDMODE);
        update_build_mode(v, build);
        g.SetBuildBits(v.bits);
        // The attribute's stored text is rewritten from the resulting bits, so that ZBLDMODE reads
        // back what is in force even where M set nothing.
        if (build) {
            MAttrValue& value = t.Value(kw::ZBLDMODE);
            value.present = true;
            value.text = format_move_size_target(v.bits);
        }
        if (WindowPresentation() == nullptr || !CreateWnd()) {
            errors.SetElement(-1, Self());
            return false;
        }
        Adopt(hwnd_);
        // The toolbar case is tested first, so a gadget on a toolbar takes the focus on its own
        // control and gets no build frame.
        if (site_.IsValid()) {
            focus_hwnd_ = hwnd_;
        } else if (g.UnderBuildMode()) {
            // Clicks on the frame find the gadget; the gadget takes no focus.
            bool framed = false;
            try {
                framed = CreateBuildFrame();
            } catch (const std::bad_alloc&) {
                // A frame that cannot be made does not fail the gadget: it is still created, only
                // without the frame.
                framed = false;
            }
            focus_hwnd_ = ui::kNoWindow;
            if (framed) MapWindow(frame_, Self());
        } else {
            focus_hwnd_ = hwnd_;
        }
        TakeFont();
    }
    // Buttons take no brush here, so their brush_ stays null and their BCOLOR and FCOLOR change
    // marks are left untouched.
    if (t.type != etype::BUTTON) {
        // TakeChanged stands before create on purpose: the other way round, creation would skip
        // it, leave the mark set, and the next update would take the brush a second time.
        if (t.Value(kw::BCOLOR).TakeChanged() || create) {
            TakeBrush();
            MarkDirty();
        }
        if (t.Value(kw::FCOLOR).TakeChanged()) MarkDirty();
    }
    if (t.Value(kw::ACTIVE).TakeChanged()) SetEnabled(t.Truth(kw::ACTIVE));
    // The tip's text is the window's from now on.
    if (t.Value(kw::ZTOOLTIP).TakeChanged() || create) ShowToolTip();
    // The single bar makes all three calls run. With a short-circuit, a changed FFACE would leave
    // the marks of FSTYLE and FSIZE standing, and the font would be taken again on the next
    // update.
    if (t.Value(kw::FFACE).TakeChanged() | t.Value(kw::FSTYLE).TakeChanged() |
        t.Value(kw::FSIZE).TakeChanged()) {
        TakeFont();
        MarkDirty();
    }
    // The window's status bar shows ZMESSAGE while the gadget has the
    // focus: a new one shows at once.
    if (t.Value(kw::ZMESSAGE).TakeChanged() && FocusPair().gadget == Self())
        if (MpWindow* window = WindowPresentation()) window->ShowStatusMessage();
    if (t.Value(kw::VISIBLE).TakeChanged()) {
        SetVisible(t.Truth(kw::VISIBLE));
        flags_ |= kPlaceTitle;
    }
    (void)t.Value(kw::PTYPE).TakeChanged();
    return true;
}

bool MpUntitledGadget::Realize(bool create) {
    if (!MpGadget::Realize(create)) return false;
    MAttrTbl& t = Table();
    // With no title window beside it, the gadget carries TITLE as the text of its own control,
    // which is also the text FitToContent measures.
    if (t.Value(kw::TITLE).TakeChanged()) Ui().set_window_text(hwnd_, MpTitledGadget::TitleText(t));
    return true;
}

// ---- geometry ----------------------------------------------------------------------------

ui::Point MpGadget::GetPos() {
    const ui::Rect r = Ui().get_window_rect_in_parent(hwnd_);
    return ui::Point{r.left, r.top};
}

// A place or size far out (a huge POS or SIZE) is held to the window
// layer's range before the corners are summed.
void MpGadget::SetPos(ui::Point at) {
    const ui::Rect r = Ui().get_window_rect_in_parent(hwnd_);
    Ui().move_window(hwnd_, ui::Ui::held_rect(at.x, at.y, r.width(), r.height()));
    PlaceBuildFrame();
    // The frame follows at once, but the title is only marked here; RedrawIfDirtyGadget places it
    // later, so several changes in a row cost one placing.
    flags_ |= kPlaceTitle | kMovedFlag;
}

void MpGadget::SetSize(ui::Size size) {
    const ui::Rect r = Ui().get_window_rect_in_parent(hwnd_);
    Ui().move_window(hwnd_, ui::Ui::held_rect(r.left, r.top, size.cx, size.cy));
    PlaceBuildFrame();
    flags_ |= kPlaceTitle | kMovedFlag;
}

// Showing does not activate the control. In build mode it is then put straight behind its frame,
// so that the frame stays on top and keeps getting the clicks.
bool MpGadget::SetVisible(bool show) {
    Ui().show_window(hwnd_, show ? ui::SW_SHOWNA : ui::SW_HIDE);
    if (show && frame_ != ui::kNoWindow)
        Ui().set_window_pos(hwnd_, frame_, ui::Rect{}, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
    flags_ |= kPlaceTitle | kMovedFlag;
    return true;
}

bool MpGadget::SetEnabled(bool enable) { return MpWindow::SetEnabled(enable); }

// Title and frame are both put straight behind the same window, the title first, so the frame,
// coming second, ends up above the title.
void MpGadget::OnPlacedBehind(std::uint32_t window) {
    for (ui::Hwnd h : {title_, frame_})
        if (h != ui::kNoWindow)
            Ui().set_window_pos(h, window, ui::Rect{}, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
}

// The result matters to TabToNext, which goes on to the next gadget in the chain when this one
// answers false.
bool MpGadget::SetFocus() {
    if (!CanTakeFocus()) return false;
    Ui().set_focus(focus_hwnd_);
    return true;
}

void MpGadget::MoveInUnits(const UnitValue& pos) {
    const ui::Point now = GetPos();
    const DevicePoint d = to_device(effective_units(pos, ElementUnits()), pos.parts, pos.first, pos.second,
                                    Metrics(WindowPresentation()), DevicePoint{now.x, now.y});
    SetPos(ui::Point{d.x, d.y});
}

void MpGadget::SizeInUnits(const UnitValue& size) {
    const ui::Size now = GetSize();
    const DevicePoint d = to_device(effective_units(size, ElementUnits()), size.parts, size.first,
                                    size.second, Metrics(WindowPresentation()), DevicePoint{now.cx, now.cy});
    // A negative size is raised to zero, so -5 by 20 becomes 0 by 20; the upper end is held in
    // SetSize.
    SetSize(ui::Size{std::max(d.x, 0), std::max(d.y, 0)});
}

void MpGadget::FitToContent() {
    // One line of the control's text with a character's room on each
    // side; the types that show more fit themselves.
    const ui::Size text = MeasureText(Ui().get_window_text(hwnd_));
    const ui::FontMetrics m = FontMetrics();
    // A text 40 wide in a font 8 wide and 16 high gives a control of 56 by 24.
    SetSize(ui::Size{text.cx + 2 * m.char_width, m.height + 8});
}

void MpGadget::DeviceSize(int* width, int* height) {
    const ui::Size s = GetSize();
    *width = s.cx;
    *height = s.cy;
}

// The base has nothing to place and ignores the argument; MpTitledGadget overrides this to settle
// its title first.
bool MpGadget::RedrawIfDirtyGadget(bool first) {
    (void)first;
    return RedrawIfDirty();
}

// Reading clears the flag, so a second call answers false until something moves, resizes, shows or
// hides the gadget or its title again.
bool MpGadget::TakeMoved() {
    const bool moved = (flags_ & kMovedFlag) != 0;
    flags_ &= std::uint8_t(~kMovedFlag);
    return moved;
}

bool MpGadget::QueryAttribute(int id, std::string& out) {
    // Without its control (its window is gone) the stored value answers.
    if (hwnd_ == ui::kNoWindow || !Ui().is_window(hwnd_)) return false;
    if (id == kw::POS) {
        const ui::Point p = GetPos();
        // The value is appended to what out already holds, not assigned. POS and SIZE are read
        // from the live control, so they also reflect moves that M did not make.
        out += format_in_units(p.x, p.y, ElementUnits(), Metrics(WindowPresentation()));
        return true;
    }
    if (id == kw::SIZE) {
        const ui::Size s = GetSize();
        out += format_in_units(s.cx, s.cy, ElementUnits(), Metrics(WindowPresentation()));
        return true;
    }
    return false;
}

// The smallest rectangle around control and visible title; as siblings they share one coordinate
// system. A control at 50,20 to 150,40 with a title at 50,4 to 90,16 gives 50,4 to 150,40. A title
// of no area is passed over, or its position would stretch the result for nothing.
MGadgetRect MpGadget::RectWithTitle() {
    ui::Rect r = Ui().get_window_rect_in_parent(hwnd_);
    if (title_ != ui::kNoWindow && Ui().is_window_visible(title_)) {
        const ui::Rect t = Ui().get_window_rect_in_parent(title_);
        if (t.width() > 0 && t.height() > 0)
            r = ui::Rect{std::min(r.left, t.left), std::min(r.top, t.top), std::max(r.right, t.right),
                         std::max(r.bottom, t.bottom)};
    }
    return MGadgetRect{r.left, r.top, r.right, r.bottom};
}

// The caret goes to start and the anchor to start plus count, so a negative count selects
// backwards. With length 10, start 8 and count 5 the count is cut to 2, giving caret 8 and anchor
// 10; start 3 and count -5 give caret 3 and anchor 0.
void MpGadget::ClampSelRange(int length, int start, int count, int* anchor, int* caret) {
    start = std::clamp(start, 0, std::max(length, 0));
    if (count < 0 && start + count < 0) count = -start;
    if (count > 0 && start + count > length) count = length - start;
    *anchor = start + count;
    *caret = start;
}

// False means INSELECT has not changed and the outputs are untouched. A removed or unreadable
// value counts as an empty selection at 0. The ends come back in rising order, whichever way the
// range was given.
bool MpGadget::TakeInselect(int length, int* from, int* to) {
    MAttrTbl& t = Table();
    if (!t.Value(kw::INSELECT).TakeChanged()) return false;
    int start = 0, count = 0;
    SelRange r;
    if (t.Present(kw::INSELECT) && parse_range(t.Text(kw::INSELECT), r) == status::ok) {
        start = r.first;
        count = r.second;
    }
    int anchor = 0, caret = 0;
    ClampSelRange(length, start, count, &anchor, &caret);
    *from = std::min(anchor, caret);
    *to = std::max(anchor, caret);
    return true;
}

// ---- colours and brushes -----------------------------------------------------------------

ui::Colour MpGadget::TextColour() {
    return to_colour(color_to_rgb(color_of(Table(), kw::FCOLOR), ColorRole::text, kSystemColors));
}

ui::Colour MpGadget::BackgroundColour() {
    // The brush is null for buttons and after a failed TakeBrush; the same inputs then give the
    // colour directly.
    if (brush_) return to_colour(brush_->rgb);
    return to_colour(color_to_rgb(color_of(Table(), kw::BCOLOR), brush_role_, kSystemColors));
}

// The colour behind the gadget, which a title without a colour of its own takes on: the window's
// face, or the button face on a toolbar or when there is no window presentation.
ui::Colour MpGadget::StandingColour() {
    if (!site_.IsValid())
        if (MpWindow* window = WindowPresentation()) return window->FaceColour();
    return to_colour(color_to_rgb(Color{}, ColorRole::button_face, kSystemColors));
}

bool MpGadget::OwnColour(int id) { return Table().Present(id) && !color_of(Table(), id).is_default; }

void MpGadget::RefreshBrushes() {
    // Only a default colour follows the system's.
    if (Table().Present(kw::BCOLOR) && color_of(Table(), kw::BCOLOR).is_default) {
        TakeBrush();
        MarkDirty();
    }
}

// ---- focus leave, build frame -------------------------------------------------------------

bool MpGadget::QueueFocusLeave(const MESpec& spec, MElementRef next, int context) {
    auto event = NewWindowEvent(spec, EventClass(), Self());
    // M sees the next gadget by name, an empty string when there is none, while the event also
    // carries the reference itself, so the target does not have to be looked up by name again.
    event->SetAttr(kw::NEXTFOCUS, next.IsValid() ? next.GetName() : std::string());
    event->next_focus = next;
    event->press_in_place = context == kChangeInPlace;
    return QueueEvent(std::move(event));
}

void MpGadget::ShowBuildFrame(bool selected, bool primary) {
    const bool was_selected = frame_selected_, was_primary = frame_primary_;
    frame_selected_ = selected;
    // A gadget that is not selected is never primary, whatever the caller passes. Both states are
    // stored before the frame is looked at, so they hold even for a gadget without one, though
    // such a gadget fires no event.
    frame_primary_ = selected && primary;
    if (frame_ == ui::kNoWindow) return;
    // Repeating the present state does nothing, which keeps ZGSELECT and ZGDESELECT to one event
    // for each real change.
    if (was_selected == frame_selected_ && was_primary == frame_primary_) return;
    // A change of the frame's state is the gadget's ZGSELECT or ZGDESELECT,
    // whatever made it, with the button of the click that made it (none:
    // 0xFFFF).  A deselected gadget tells whether it was the primary one.
    FireSelectEvent(selected, selected ? frame_primary_ : was_primary, select_key_);
    PlaceFrameInZOrder();
    Ui().invalidate_rect(frame_, nullptr, false);
}

// Only a gadget both selected and movable takes part. It adds exactly three handles, in the order
// frame, control, title, and the title's entry is there even when it is kNoWindow, so the list
// must be read in threes.
void MpGadget::AddToMoveList(std::vector<std::uint32_t>& list) {
    const std::uint8_t bits = Gadget().BuildBits();
    if ((bits & kBuildSelected) == 0 || (bits & kBuildMove) == 0) return;
    list.push_back(frame_);
    list.push_back(hwnd_);
    list.push_back(title_);
}

// ---- painting and messages ----------------------------------------------------------------

void MpGadget::Paint(ui::Canvas& canvas, ui::Rect client) { canvas.fill_rect(client, BackgroundColour()); }

// Two less than the scroll bar, made odd and at least 11: a bar of 17 gives 15, one of 16 gives 14
// and then 15, one of 10 gives 9 and then 11.
int MpGadget::SpinButtonWidth(int scroll_bar_width) {
    int width = scroll_bar_width - 2;
    if (width % 2 == 0) ++width;
    return std::max(width, 11);
}

int MpGadget::SpinWidth() const { return SpinButtonWidth(Ui().backend().screen_info().scroll_bar_width); }

// Returns true for every button press, double click and release, meaning the message is dealt with
// even if the control never saw it. The caller then answers with the result, which stays 0 when
// the message was held back.
bool MpGadget::PointerAfterFocus(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    *result = 0;
    // The coordinates are signed, as a release outside the control on its left or upper side has
    // negative ones.
    const int x = ui::low_word_signed(l), y = ui::high_word_signed(l);
    int kind = 0;
    bool down = true;
    switch (message) {
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK: kind = 1; break;
    case ui::WM_MBUTTONDOWN:
    case ui::WM_MBUTTONDBLCLK: kind = 2; break;
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONDBLCLK: kind = 3; break;
    case ui::WM_LBUTTONUP: kind = 1, down = false; break;
    case ui::WM_MBUTTONUP: kind = 2, down = false; break;
    case ui::WM_RBUTTONUP: kind = 3, down = false; break;
    default: return false;
    }
    // A press must first win the focus and a release goes through DeferAction; the control gets
    // the message only when that call answers non-zero.
    const bool passes = down ? RequestFocus(hwnd_, kind, w, x, y) != 0 : DeferAction(hwnd_, kind, w, x, y) != 0;
    if (passes) *result = PassOn(hwnd_, message, w, l);
    return true;
}

ui::LResult MpGadget::ControlProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    // The gadget type has the first say; what it does not take goes to the handling common to
    // gadgets.
    if (OnControlMessage(message, w, l, &result)) return result;
    return GadgetProc(hwnd, message, w, l);
}

ui::LResult MpGadget::GadgetProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    // A peer paints itself.  It takes the keyboard before the focus
    // events run, which may move the focus on at once.
    if (peer_proc_ && (message == ui::WM_PAINT || message == ui::WM_ERASEBKGND))
        return PassOn(hwnd, message, w, l);
    if (peer_proc_ && message == ui::WM_SETFOCUS) PassOn(hwnd, message, w, l);
    switch (message) {
    case ui::WM_PAINT:
        Ui().begin_paint(hwnd);
        // Without a canvas nothing is drawn, but begin_paint and end_paint still run as a pair, so
        // the paint request is settled.
        if (ui::Canvas* c = Ui().canvas(hwnd)) Paint(*c, Ui().get_client_rect(hwnd));
        Ui().end_paint(hwnd);
        return 0;
    // Says the background is erased already, as Paint fills the whole client area itself; erasing
    // first would only flicker.
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_KEYDOWN:
        // Build mode comes first, so that an arrow key it takes does not reach the window's keys
        // or the control.
        if (TakeBuildKey(std::uint32_t(w), false) || TakeGadgetKey(std::uint32_t(w))) return 0;
        break;
    case ui::WM_SYSKEYDOWN:
        if (TakeBuildKey(std::uint32_t(w), true)) return 0;
        break;
    case ui::WM_CHAR:
        // Tab was acted on at WM_KEYDOWN; its character is swallowed here so that the control does
        // not take it as typed input.
        if (w == '\t') return 0;
        break;
    case ui::WM_SYSCHAR:
        if (OnSysChar(unsigned(w))) return 0;
        break;
    default: break;
    }
    if (HandleInput(hwnd, message, w, l, &result)) return result;
    return PassOn(hwnd, message, w, l);
}

ui::LResult MpGadget::FrameProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    switch (message) {
    case ui::WM_PAINT:
        Ui().begin_paint(hwnd);
        if (ui::Canvas* c = Ui().canvas(hwnd)) PaintFrame(*c);
        Ui().end_paint(hwnd);
        return 0;
    // The frame lies over the control, so its background is left as it is; filling it would cover
    // the control.
    case ui::WM_ERASEBKGND: return 1;
    default:
        if (OnFrameMouse(message, w, l)) return 0;
        return Ui().def_window_proc(hwnd, message, w, l);
    }
}

// ---- titled gadgets ------------------------------------------------------------------------

MpTitledGadget::MpTitledGadget(MEntity& entity) : MpGadget(entity) {
    // Set here so that a font is there before the first Realize, which reads it again on creation.
    title_font_ = FontFrom(Table(), kw::TFFACE, kw::TFSTYLE, kw::TFSIZE);
}

// Only the brush goes here; the title window is taken down in ~MpGadget, which runs after this.
MpTitledGadget::~MpTitledGadget() {
    if (title_brush_) GadgetBrushes().release(title_brush_);
}

// Drops a mark and keeps the character after it: "&File" shows as "File" and "A&&B" as "A&B". A
// mark at the very end has nothing to mark and is shown itself.
std::string MpTitledGadget::ShownTitle(std::string_view title) {
    std::string out;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '&' && i + 1 < title.size()) ++i;
        out += title[i];
    }
    return out;
}

// Gives the byte position in ShownTitle's result, not in the raw title, so the two must skip marks
// by the same rules. "Save &As" gives 5; in "A&&B&C" the doubled mark counts as one shown
// character and the answer is 3. Without a mnemonic it is npos.
std::size_t MpTitledGadget::MnemonicAt(std::string_view title) {
    std::size_t shown = 0;
    for (std::size_t i = 0; i < title.size(); ++i, ++shown) {
        if (title[i] != '&' || i + 1 >= title.size()) continue;
        ++i;
        if (title[i] != '&') return shown;
    }
    return std::string::npos;
}

std::string MpTitledGadget::TitleText(const MAttrTbl& t) { return host_ansi_to_utf8(t.Text(kw::TITLE)); }

ui::Colour MpTitledGadget::TitleTextColour() {
    return to_colour(color_to_rgb(color_of(Table(), kw::TFCOLOR), ColorRole::text, kSystemColors));
}

ui::Colour MpTitledGadget::TitleBackgroundColour() {
    // Tested before the brush, because Realize takes a title brush even when TBCOLOR is absent,
    // and that brush must not hide the colour the title stands on.
    if (!OwnColour(kw::TBCOLOR)) return StandingColour();
    if (title_brush_) return to_colour(title_brush_->rgb);
    return to_colour(color_to_rgb(color_of(Table(), kw::TBCOLOR), ColorRole::button_face, kSystemColors));
}

bool MpTitledGadget::SetEnabled(bool enable) {
    const bool changed = MpGadget::SetEnabled(enable);
    // TitleProc picks grey or the title's colour from the title window's own enabled state, so it
    // has to follow the control's.
    if (title_ != ui::kNoWindow) Ui().enable_window(title_, enable);
    return changed;
}

void MpTitledGadget::RefreshBrushes() {
    MpGadget::RefreshBrushes();
    BrushCache& cache = GadgetBrushes();
    // The title's brush is taken again whatever its colour, and the place mark also gets the title
    // repainted at the next RedrawIfDirtyGadget.
    if (title_brush_) cache.release(title_brush_);
    try {
        title_brush_ = cache.acquire(color_of(Table(), kw::TBCOLOR), ColorRole::button_face, kSystemColors);
    } catch (const std::bad_alloc&) {
        title_brush_ = nullptr;
    }
    flags_ |= kPlaceTitle;
}

bool MpTitledGadget::Realize(bool create) {
    // The base goes first, since the title window needs the control it creates: the title's parent
    // and enabled state are read from hwnd_.
    if (!MpGadget::Realize(create)) return false;
    MAttrTbl& t = Table();
    if (t.Value(kw::TBCOLOR).TakeChanged() || create) {
        BrushCache& cache = GadgetBrushes();
        if (title_brush_) cache.release(title_brush_);
        try {
            title_brush_ = cache.acquire(color_of(t, kw::TBCOLOR), ColorRole::button_face, kSystemColors);
        } catch (const std::bad_alloc&) {
            title_brush_ = nullptr;
        }
        flags_ |= kPlaceTitle;
    }
    if (t.Value(kw::TFCOLOR).TakeChanged()) flags_ |= kPlaceTitle;
    // The single bars bind tighter than the double one, so all three change marks are used up
    // before create is looked at.
    if (t.Value(kw::TFFACE).TakeChanged() | t.Value(kw::TFSTYLE).TakeChanged() |
            t.Value(kw::TFSIZE).TakeChanged() ||
        create) {
        title_font_ = FontFrom(t, kw::TFFACE, kw::TFSTYLE, kw::TFSIZE);
        flags_ |= kPlaceTitle;
    }
    if (t.Value(kw::TPOS).TakeChanged()) flags_ |= kPlaceTitle;
    if (!t.Value(kw::TITLE).TakeChanged()) return true;
    // Removing TITLE removes its window, procedure first so that no message reaches this object
    // during the destroying. The gadget counts as moved because RectWithTitle may shrink.
    if (!t.Present(kw::TITLE)) {
        if (title_ != ui::kNoWindow) {
            Ui().set_window_proc(title_, {});
            Ui().destroy_window(title_);
        }
        title_ = ui::kNoWindow;
        flags_ |= kMovedFlag;
        return true;
    }
    if (title_ == ui::kNoWindow) {
        // A sibling of the control; without one the gadget goes on untitled.
        ui::CreateParams p;
        p.parent = Ui().get_parent(hwnd_);
        p.style = ui::WS_CHILD | ui::WS_CLIPSIBLINGS;
        p.id = NextControlId();
        p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
            return TitleProc(h, m, w, l);
        };
        try {
            title_ = Ui().create_window(p);
        } catch (const std::bad_alloc&) {
            title_ = ui::kNoWindow;
        }
    }
    if (title_ != ui::kNoWindow) {
        // A title made after the control was disabled must start out disabled too, as SetEnabled
        // could not reach it before.
        Ui().enable_window(title_, Ui().is_window_enabled(hwnd_));
        Ui().set_window_text(title_, TitleText(t));
        Ui().invalidate_rect(title_, nullptr, true);
    }
    flags_ |= kPlaceTitle | kMovedFlag;
    return true;
}

// Measures the title as shown, without its marks, and sets it against the control in the parent's
// coordinates. It must run after the control has its final place.
void MpTitledGadget::PlaceTitle() {
    if (title_ == ui::kNoWindow) return;
    ui::Ui& u = Ui();
    const ui::Size text = measure(u, title_font_, ShownTitle(u.get_window_text(title_)));
    const ui::Rect c = u.get_window_rect_in_parent(hwnd_);
    // Dialog base units of the system font.
    const ui::FontMetrics base = ui::fixed_metrics(ui::FontSpec{});
    ui::Rect r;
    const std::string& tpos = Table().Text(kw::TPOS);
    // With the control's left at 100, a base character 8 wide and a text 30 wide, the title runs
    // from 66 to 96. RIGHT mirrors this on the other side; both line up with the control's top.
    if (tpos == "LEFT") {
        const int right = c.left - base.char_width / 2;
        r = ui::Rect{right - text.cx, c.top, right, c.top + text.cy};
    } else if (tpos == "RIGHT") {
        const int left = c.right + base.char_width / 2;
        r = ui::Rect{left, c.top, left + text.cx, c.top + text.cy};
    } else {
        // Any other TPOS, or none, puts the title above: with the control's top at 50 and a base
        // height of 16 its bottom is at 46, flush with the control's left edge.
        const int bottom = c.top - base.height / 4;
        r = ui::Rect{c.left, bottom - text.cy, c.left + text.cx, bottom};
    }
    u.set_window_pos(title_, ui::kNoWindow, r, ui::SWP_NOZORDER | ui::SWP_NOACTIVATE);
}

// All pending title work is done here in one go, and this is where a new title, created hidden,
// first appears. The moved flag is set because the title's rectangle counts in RectWithTitle.
bool MpTitledGadget::RedrawIfDirtyGadget(bool first) {
    if ((flags_ & kPlaceTitle) != 0) {
        flags_ &= std::uint8_t(~kPlaceTitle);
        if (title_ != ui::kNoWindow) {
            if (Table().Truth(kw::VISIBLE)) {
                PlaceTitle();
                Ui().show_window(title_, ui::SW_SHOWNA);
                Ui().invalidate_rect(title_, nullptr, true);
            } else {
                Ui().show_window(title_, ui::SW_HIDE);
            }
        }
        flags_ |= kMovedFlag;
    }
    return MpGadget::RedrawIfDirtyGadget(first);
}

ui::LResult MpTitledGadget::TitleProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    if (message == ui::WM_ERASEBKGND) return 1;
    if (message != ui::WM_PAINT) return Ui().def_window_proc(hwnd, message, w, l);
    Ui().begin_paint(hwnd);
    if (ui::Canvas* c = Ui().canvas(hwnd)) {
        const ui::Rect r = Ui().get_client_rect(hwnd);
        const ui::Colour back = TitleBackgroundColour();
        c->fill_rect(r, back);
        // A disabled title is drawn grey.
        const ui::Colour ink = Ui().is_window_enabled(hwnd) ? TitleTextColour() : ui::Colour{128, 128, 128};
        const std::string title = Ui().get_window_text(hwnd);
        const std::string shown = ShownTitle(title);
        c->text(ui::Point{0, 0}, shown, title_font_, ink, back, false);
        // The mnemonic's letter is underlined, as on buttons and check
        // boxes.
        const std::size_t at = MnemonicAt(title);
        // A title without a mnemonic gives npos, which fails this test, so nothing is underlined.
        if (at < shown.size()) {
            // Moves past UTF-8 continuation bytes, so that a letter of two or more bytes is
            // underlined and measured whole and the substring is never cut inside it.
            std::size_t end = at + 1;
            while (end < shown.size() && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) ++end;
            // The widths of the text before the letter and up to its end give the line's two ends.
            const int left = c->text_width(shown.substr(0, at), title_font_);
            const int right = c->text_width(shown.substr(0, end), title_font_);
            // One pixel below the baseline, but never beyond the window's last row: an ascent of
            // 12 in a window 12 high gives row 11 instead of 13.
            const int y = std::min(c->metrics(title_font_).ascent + 1, r.bottom - 1);
            c->line(ui::Point{left, y}, ui::Point{right, y}, ink);
        }
    }
    Ui().end_paint(hwnd);
    return 0;
}

}  // namespace zvk::mw

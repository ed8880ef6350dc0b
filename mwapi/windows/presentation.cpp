// The presentation bases: fonts, units, the window, visibility, enabled
// state, focus and repainting.
#include "mwapi/windows/presentation.h"

#include <algorithm>
#include <utility>

#include "mwapi/model/collections.h"
#include "mwapi/model/display.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/windows/control_container.h"
#include "mwapi/windows/ui_layer.h"
#include "mwapi/windows/window_events.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

namespace {

// The faces the generic font names stand for.
const FaceSettings& face_settings() {
    static const FaceSettings s{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Sans", "DejaVu Serif"};
    return s;
}

}  // namespace

// The layer in use at construction is kept in ui_, while CurrentUi asks for it anew at each call.
// The font is taken here already, so the text can be measured before any window exists.
MpSized::MpSized(MEntity& entity) : entity_(entity), ui_(MwUi()) { TakeFont(); }

ui::Ui& MpSized::CurrentUi() { return MwUi(); }

// The three attributes fall back separately: a face that is absent or does not parse becomes the
// default face, an absent size means 12 points, and an absent style means neither bold nor italic.
ui::FontSpec MpSized::FontFrom(const MAttrTbl& t, int face_id, int style_id, int size_id) {
    ui::FontSpec font;
    FontFace face;
    if (t.Present(face_id) && parse_font_face(t.Text(face_id), face) == status::ok)
        font.face = face_to_request(face, face_settings());
    else
        font.face = face_settings().default_face;
    std::uint8_t size = 12;
    if (t.Present(size_id)) (void)parse_font_size(t.Text(size_id), size);
    font.points = size;
    std::uint8_t style = 0;
    if (t.Present(style_id)) (void)parse_font_style(t.Text(style_id), style);
    font.bold = (style & kStyleBold) != 0;
    font.italic = (style & kStyleItalic) != 0;
    return font;
}

// The chain is searched in the order given, with the display added last as the fallback. Presence
// decides, not content: an element whose ZMESSAGE is present but empty ends the search with an
// empty string, which hides the messages of those after it.
std::string MpWindow::FirstZMessage(std::vector<MElementRef> chain) {
    chain.push_back(MModel::Get().DisplayRef());
    for (MElementRef r : chain) {
        MEntity* e = r.IsValid() ? r.GetEntity() : nullptr;
        if (e && e->Table().Present(kw::ZMESSAGE)) return e->Table().Text(kw::ZMESSAGE);
    }
    return std::string();
}

// font_ is a copy, so a change to FFACE, FSTYLE or FSIZE reaches FontMetrics and MeasureText only
// once this has run again.
void MpSized::TakeFont() { font_ = FontFrom(Table(), kw::FFACE, kw::FSTYLE, kw::FSIZE); }

ui::FontMetrics MpSized::FontMetrics() const {
    if (ui::Canvas* c = Ui().backend().measuring_canvas()) return c->metrics(font_);
    return ui::fixed_metrics(font_);
}

ui::Size MpSized::MeasureText(std::string_view text) const {
    const ui::FontMetrics m = FontMetrics();
    std::int32_t width;
    // With no canvas to measure on, the width is the byte count times the fixed character width:
    // 10 bytes at 8 pixels give 80.
    if (ui::Canvas* c = Ui().backend().measuring_canvas())
        width = c->text_width(std::string(text), font_);
    else
        width = std::int32_t(text.size()) * m.char_width;
    return ui::Size{width, m.height};
}

Units MpSized::ElementUnits() {
    Units u;
    if (!Table().Present(kw::UNITS) ||
        parse_units(Table().Text(kw::UNITS), u, MeDisplay::OemMode()) != status::ok)
        u.kind = UnitsKind::pixel;
    return u;
}

ui::Size MpSized::ReferenceSize() {
    const ui::ScreenInfo s = Ui().backend().screen_info();
    return ui::Size{s.width, s.height};
}

UnitMetrics MpSized::Metrics(MpSized* reference) {
    UnitMetrics m;
    const ui::FontMetrics f = FontMetrics();
    m.char_width = f.char_width;
    m.char_height = f.height;
    // The function holds this presentation, so the metrics must not be used after it is gone.
    m.measure_text = [this](std::string_view text) { return MeasureText(text).cx; };
    const ui::ScreenInfo s = Ui().backend().screen_info();
    m.pixels_per_inch_x = s.dpi_x;
    m.pixels_per_inch_y = s.dpi_y;
    // The dialog base units of the system font: its average character
    // width and its height.
    const ui::FontMetrics sys = ui::fixed_metrics(ui::FontSpec{});
    m.dialog_base_x = sys.char_width;
    m.dialog_base_y = sys.height;
    // Without a reference, relative units are measured against the whole screen.
    const ui::Size ref = reference ? reference->ReferenceSize() : ui::Size{s.width, s.height};
    m.reference_width = ref.cx;
    m.reference_height = ref.cy;
    return m;
}

// ---- the window ------------------------------------------------------------------------

MpWindow::MpWindow(MEntity& entity) : MpSized(entity) {}

ui::Colour MpWindow::FaceColour() {
    const SystemColors colours = {0x000000, 0xFFFFFF, 0xF0F0F0, 0xC8C8C8};
    const std::uint32_t bgr = color_to_rgb(Color{}, ColorRole::button_face, colours);
    // The packed value has its first component in the low byte: 0x332211 becomes 0x11, 0x22, 0x33.
    return ui::Colour{std::uint8_t(bgr & 0xFF), std::uint8_t((bgr >> 8) & 0xFF),
                      std::uint8_t((bgr >> 16) & 0xFF)};
}

// Made at the first request and kept. The result is null as long as no window has been adopted, so
// callers must test it.
ui::ToolTipPeer* MpWindow::ToolTips() {
    if (!tool_tips_ && hwnd_ != ui::kNoWindow) tool_tips_ = ui::peer_factory_of(Ui()).tool_tip(Ui(), hwnd_);
    return tool_tips_.get();
}

MpWindow::~MpWindow() {
    tool_tips_.reset();
    // The member is cleared before the container is let go, so code that runs during Detach finds
    // no container here.
    if (ControlContainer* c = std::exchange(controls_, nullptr)) {
        c->Detach();
        c->release();
    }
    if (hwnd_ == ui::kNoWindow) return;
    // The handles leave the window map before the window is destroyed, so a lookup during the
    // destruction does not lead back to this element.
    UnmapWindow(hwnd_);
    if (focus_hwnd_ != hwnd_) UnmapWindow(focus_hwnd_);
    // The window may be gone already, in which case only the map entries had to be removed.
    if (Ui().is_window(hwnd_)) {
        // The window's procedure must not reach this presentation any more.
        Ui().set_window_proc(hwnd_, {});
        Ui().destroy_window(hwnd_);
    }
}

// Until a derived class names another window for the focus, the window itself takes it. The
// mapping made here is what LookupWindowRef answers from, and the destructor takes it back.
void MpWindow::Adopt(ui::Hwnd hwnd) {
    hwnd_ = hwnd;
    focus_hwnd_ = hwnd;
    MapWindow(hwnd, Self());
}

ui::Point MpWindow::GetPos() {
    const ui::Rect r = Ui().get_window_rect_in_parent(hwnd_);
    return ui::Point{r.left, r.top};
}

void MpWindow::SetPos(ui::Point at) {
    const ui::Rect r = Ui().get_window_rect_in_parent(hwnd_);
    Ui().move_window(hwnd_, ui::Ui::held_rect(at.x, at.y, r.width(), r.height()));
}

ui::Size MpWindow::GetSize() {
    const ui::Rect r = Ui().get_window_rect(hwnd_);
    return ui::Size{r.width(), r.height()};
}

void MpWindow::SetSize(ui::Size size) {
    const ui::Rect r = Ui().get_window_rect_in_parent(hwnd_);
    Ui().move_window(hwnd_, ui::Ui::held_rect(r.left, r.top, size.cx, size.cy));
}

// The window's own style bit is compared, whatever its parents show. True means the state changed;
// showing does not activate the window.
bool MpWindow::SetVisible(bool show) {
    const bool visible = (Ui().get_style(hwnd_) & ui::WS_VISIBLE) != 0;
    if (visible == show) return false;
    Ui().show_window(hwnd_, show ? ui::SW_SHOWNA : ui::SW_HIDE);
    return true;
}

bool MpWindow::SetEnabled(bool enable) {
    const bool enabled = (Ui().get_style(hwnd_) & ui::WS_DISABLED) == 0;
    if (enabled == enable) return false;
    Ui().enable_window(hwnd_, enable);
    return true;
}

bool MpWindow::RedrawIfDirty() {
    if ((flags_ & kRepaint) != 0) {
        if (Ui().is_window_visible(hwnd_)) Ui().invalidate_rect(hwnd_, nullptr, true);
        // The flag is cleared for a hidden window too, without invalidating anything.
        flags_ &= std::uint8_t(~kRepaint);
    }
    return true;
}

bool MpWindow::SetFocus() {
    if (!CanTakeFocus()) return false;
    Ui().set_focus(focus_hwnd_);
    return true;
}

bool MpWindow::CanTakeFocus() {
    if (focus_hwnd_ == ui::kNoWindow || !Ui().is_window(focus_hwnd_)) return false;
    // Visible through its enclosing elements, and active.
    for (MElementRef r = Self(); r.IsValid() && !r.IsDisplay(); r = r.GetParentRef()) {
        MAttrTbl& t = r.GetEntity()->Table();
        if (t.Present(kw::VISIBLE) && !t.Truth(kw::VISIBLE)) return false;
    }
    return Entity().IsActive();
}

MpWindow* WindowPresentation(MElementRef ref) {
    // An element whose entity is being deleted (its slot still stands
    // while it goes) has none.
    MEntity* entity = ref.IsValid() ? ref.GetEntity() : nullptr;
    return entity ? dynamic_cast<MpWindow*>(entity->Presentation()) : nullptr;
}

namespace {
// The window to activate at the next wait, its window layer, and the
// window that was active when it showed.
ui::Ui* shown_ui = nullptr;
ui::Hwnd shown_window = ui::kNoWindow;
ui::Hwnd active_then = ui::kNoWindow;
}  // namespace

// Only records the request; ActivateShownWindow carries it out. There is one slot, so a later call
// replaces a window still waiting.
void ActivateWhenWaiting(ui::Ui& ui, ui::Hwnd top) {
    shown_ui = &ui;
    shown_window = top;
    active_then = ui.get_active_window();
}

// active_then may stay stale, since it is not read while shown_ui is null.
void KeepActivation() {
    shown_ui = nullptr;
    shown_window = ui::kNoWindow;
}

// shown_ui is a plain pointer, so a layer that goes must have its request dropped here; a request
// on another layer stays.
void ForgetActivationOn(const ui::Ui& ui) {
    if (shown_ui == &ui) KeepActivation();
}

void ActivateShownWindow() {
    // The request is taken out before the tests, so it is used up even when the window turns out
    // to be hidden, disabled or minimised.
    ui::Ui* const u = std::exchange(shown_ui, nullptr);
    const ui::Hwnd top = std::exchange(shown_window, ui::kNoWindow);
    if (u == nullptr || !u->is_window(top) || !u->is_window_visible(top) || !u->is_window_enabled(top) ||
        u->is_iconic(top))
        return;
    // Another window activated since (by M code or the user) keeps it,
    // unless a modal window shown since has disabled it (or the desktop
    // took the activation from it for that).
    const ui::Hwnd active = u->get_active_window();
    // Say A was active when the window showed. If B is active now and enabled, B stays; if B is
    // disabled, or A is still active, or nothing is, the shown window is activated.
    if (active != active_then && active != ui::kNoWindow && u->is_window_enabled(active)) return;
    u->set_active_window(top);
}

MElementRef ElementAbout(ui::Ui& ui, ui::Hwnd item) {
    // The first window up from the one the request is about that shows an
    // element: a gadget's control, a window's view or the window itself.
    MElementRef found;
    for (ui::Hwnd h = item; h != ui::kNoWindow && !found.IsValid(); h = ui.get_parent(h)) found = LookupWindowRef(h);
    return found;
}

void FireHelpAbout(ui::Ui& ui, ui::Hwnd item) {
    const MElementRef found = ElementAbout(ui, item);
    MElementRef owner = found;
    if (found.IsGadget()) {
        MpWindow* gadget = WindowPresentation(found);
        if (gadget && gadget->FireHelp(found)) return;
        // A gadget without a HELP event of its own leaves the request to
        // its window, which names the gadget.
        owner = found.GetParentRef();
    }
    // A request about no element, or about one whose owner is not a window, ends here without an
    // event.
    if (!owner.IsWindow()) return;
    if (MpWindow* window = WindowPresentation(owner)) window->FireHelp(found);
}

ui::Hwnd WindowToActivate() {
    return shown_ui != nullptr && shown_ui->is_window(shown_window) ? shown_window : ui::kNoWindow;
}

void ShowDefaultButton(MElementRef was, MElementRef now) {
    if (was == now) return;
    // The old button loses the mark before the new one gets it, so the two do not hold it
    // together. A reference that is not a gadget is passed over.
    for (auto [ref, on] : {std::pair{was, false}, std::pair{now, true}})
        if (auto* g = ref.IsGadget() ? dynamic_cast<MeGadget*>(ref.GetEntity()) : nullptr) g->SetDefault(on);
}

// MIN and ZMAX on a shown window, without taking the activation from the
// window that has it.  ZMAX set while minimised waits for the restore.
void MpWindow::ApplyPlacement(bool zmax_changed) {
    MAttrTbl& t = Table();
    const bool want_min = t.Truth(kw::MIN), want_max = t.Truth(kw::ZMAX);
    const ui::Hwnd active = Ui().get_active_window();
    // MIN wins over ZMAX. With MIN off, a minimised window comes back maximised or normal as ZMAX
    // says. A window that is maximised while ZMAX is 0 goes back to normal only when zmax_changed
    // is set.
    if (want_min) {
        if (!Ui().is_iconic(hwnd_)) Ui().show_window(hwnd_, ui::SW_SHOWMINNOACTIVE);
    } else if (Ui().is_iconic(hwnd_) || (zmax_changed && want_max != Ui().is_zoomed(hwnd_)) ||
               (want_max && !Ui().is_zoomed(hwnd_))) {
        Ui().show_window(hwnd_, want_max ? ui::SW_SHOWMAXIMIZED : ui::SW_SHOWNORMAL);
    }
    // Showing may have moved the activation, so it is handed back if the earlier window still
    // exists.
    if (active != ui::kNoWindow && active != Ui().get_active_window() && Ui().is_window(active))
        Ui().set_active_window(active);
}

bool MpWindow::PressDialogButton(std::uint32_t vk) {
    MElementRef button;
    if (vk == ui::VK_ESCAPE) button = cancel_button_;
    if (vk == ui::VK_RETURN) {
        const MElementRef focus = LookupWindowRef(Ui().get_focus());
        // Enter is left alone while the focus is on another gadget that could itself be the
        // default button. Escape presses the cancel button wherever the focus is.
        const bool other = focus.IsGadget() && focus != default_button_ && focus.GetEntity()->CanBeDefault();
        if (!other) button = default_button_;
    }
    if (!button.IsValid() || !button.GetEntity()->CanPressAsButton()) return false;
    // The focus stays where it is; a changed field's CHANGE runs first and
    // may keep the button from being pressed.
    return PressInPlace(button);
}

// Stores the state as "1" or "0" without setting the changed mark. A value that already carries
// the mark is kept, and an attribute without a rule is ignored.
void ReportTruth(MAttrTbl& t, int id, bool value) {
    if (!t.Rule(id)) return;
    MAttrValue& v = t.Value(id);
    if (v.changed) return;
    v.present = true;
    v.text.assign(1, value ? '1' : '0');
}

// The parts of both attributes are combined: SIZE giving only the first side and SIZEWIN only the
// second count as both given.
int SidesSizeGives(MAttrTbl& t) {
    int given = 0;
    for (int id : {kw::SIZE, kw::SIZEWIN}) {
        UnitValue v;
        if (t.Present(id) && parse_size(t.Text(id), v, MeDisplay::OemMode()) == status::ok) given |= v.parts;
    }
    return given & (UnitValue::kFirst | UnitValue::kSecond);
}

// The gadgets are realized before they are asked for their extent, and a failure does not stop the
// measuring. ok is only ever set to false, so the caller must start it as true.
ui::Size RealizeGadgetsToFit(MpWindow& window, ui::Size client, bool* ok) {
    MWindowCollections* members = CollectionsOf(window.Self());
    if (members == nullptr) return client;
    if (!MWindowCollections::Realize(members->Gadgets())) *ok = false;
    const int given = SidesSizeGives(window.Table());
    const bool width = (given & UnitValue::kFirst) == 0, height = (given & UnitValue::kSecond) == 0;
    if (!width && !height) return client;
    MEncloseNotification all;
    NotifyAll(members->Gadgets(), all);
    // Only a side left open is fitted, and to at least 1 pixel. With a client of 300 by 200, a
    // given width and a lowest gadget edge at 140, the result is 300 by 140. The far edge itself
    // is used, so the space before the first gadget counts too.
    if (width) client.cx = all.empty ? 1 : std::max(all.right, 1);
    if (height) client.cy = all.empty ? 1 : std::max(all.bottom, 1);
    return client;
}

}  // namespace zvk::mw

// The terminal elements' frames, and the hooks through which devices
// 31-37 reach their elements.
#include "mwapi/windows/terminal_presentation.h"

#include <algorithm>
#include <cmath>

#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/values/images.h"
#include "mwapi/values/scalars.h"
#include "mwapi/windows/presentation.h"
#include "mwapi/windows/window_events.h"
#include "mwapi/windows/window_images.h"
#include "shell/terminal_windows.h"

namespace zvk::mw {

namespace {

// What a terminal shows when nothing else is asked: the screen of a
// terminal and history above it.
constexpr int kDefaultHistory = 500;

// The presentation showing window #1's frame (the console's, adopted).
MpMTerm* window_one = nullptr;

int cells_of(float pixels, int cell) {
    if (cell <= 0 || pixels <= 0) return 0;
    // A part of a cell counts as a whole one.
    return int(std::ceil(double(pixels) / cell - 1e-6));
}

}  // namespace

MpMTerm::MpMTerm(MeMTermBase& entity) : entity_(entity) {}

MpMTerm::~MpMTerm() {
    if (window_one == this) window_one = nullptr;
    if (frame_) {
        terminal_windows_frame_gone(frame_);
        Detach();
    }
}

std::uint32_t MpMTerm::GetWnd() const { return frame_ ? frame_->hwnd() : 0; }

ui::Ui& MpMTerm::FontUi() const { return ui_ ? *ui_ : MpSized::CurrentUi(); }

void MpMTerm::ChooseFont() {
    MAttrTbl& t = entity_.Table();
    const terminal_font_list& list = shared_terminal_fonts(FontUi().backend());
    FontCell cell;
    if (t.Present(kw::ZMTFONT) && parse_stored_font_cell(t.Text(kw::ZMTFONT), cell) == status::ok) {
        bool truetype = false;
        font_ = find_terminal_font(list, cell.width, cell.height, cell.kind, truetype);
    } else {
        font_ = list.stock;
    }
    // ZMTFONT names the font found, without asking for another apply.
    FontCell found{std::uint8_t(std::clamp(font_.width, 0, 99)), std::uint8_t(std::clamp(font_.height, 0, 99)),
                   font_.truetype ? 'T' : 'R'};
    MAttrValue& v = t.Value(kw::ZMTFONT);
    v.present = true;
    v.text = format_font_cell(found);
}

Units MpMTerm::ElementUnits() const {
    Units u;
    MAttrTbl& t = entity_.Table();
    if (!t.Present(kw::UNITS) || parse_units(t.Text(kw::UNITS), u, MeDisplay::OemMode()) != status::ok)
        u.kind = UnitsKind::chars;
    return u;
}

terminal_font MpMTerm::CurrentFont() const {
    if (!frame_) return font_;
    const ui::FontSpec spec = frame_->view().font();
    if (spec == font_.spec) return font_;
    const terminal_font_list& list = shared_terminal_fonts(ui_->backend());
    for (const terminal_font& f : list.entries)
        if (f.spec == spec) return f;
    return list.stock;
}

// CHAR counts in cells of the terminal's font.
UnitMetrics MpMTerm::Metrics() const {
    UnitMetrics m;
    const terminal_font font = CurrentFont();
    m.char_width = font.width;
    m.char_height = font.height;
    const int width = font.width;
    m.measure_text = [width](std::string_view text) { return width * int(text.size()); };
    const ui::ScreenInfo s = FontUi().backend().screen_info();
    m.pixels_per_inch_x = s.dpi_x;
    m.pixels_per_inch_y = s.dpi_y;
    const ui::FontMetrics sys = ui::fixed_metrics(ui::FontSpec{});
    m.dialog_base_x = sys.char_width;
    m.dialog_base_y = sys.height;
    m.reference_width = s.width;
    m.reference_height = s.height;
    return m;
}

bool MpMTerm::CellsOf(int id, int* columns, int* rows) const {
    MAttrTbl& t = entity_.Table();
    UnitValue v;
    if (!t.Present(id) || parse_size(t.Text(id), v, MeDisplay::OemMode()) != status::ok) return false;
    const Units units = ElementUnits();
    const UnitMetrics m = Metrics();
    const DevicePoint px = to_device(effective_units(v, units), v.parts, v.first, v.second, m, DevicePoint{});
    *columns = (v.parts & UnitValue::kFirst) ? std::max(1, cells_of(float(px.x), m.char_width)) : 0;
    *rows = (v.parts & UnitValue::kSecond) ? std::max(1, cells_of(float(px.y), m.char_height)) : 0;
    return true;
}

bool MpMTerm::ApplyIcon() {
    MAttrTbl& t = entity_.Table();
    if (!t.Rule(kw::ICON)) return true;
    ui::SharedImage icon;
    bool ok = true;
    if (!t.Present(kw::ICON)) {
        icon_image_.Drop();
    } else {
        ImageSource source;
        if (parse_icon(t.Text(kw::ICON), {}, source) != status::ok || !icon_for(source, icon_image_, &icon)) {
            // The frame keeps the program's icon.
            entity_.SetAttrError(kw::ICON, 47);
            icon_image_.Drop();
            icon = nullptr;
            ok = false;
        }
    }
    if (frame_) ui_->set_window_icon(frame_->hwnd(), icon);
    return ok;
}

// The frame's top left corner where POS says.  A display places a window
// where it is told only while it is hidden: a shown frame is hidden for
// the move.
void MpMTerm::ApplyPos() {
    MAttrTbl& t = entity_.Table();
    UnitValue v;
    if (!frame_ || !t.Present(kw::POS) || parse_position(t.Text(kw::POS), v, MeDisplay::OemMode()) != status::ok)
        return;
    const ui::Hwnd hwnd = frame_->hwnd();
    const ui::Rect at = ui_->get_window_rect(hwnd);
    const DevicePoint p =
        to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second, Metrics(), DevicePoint{at.left, at.top});
    if (p.x == at.left && p.y == at.top) return;
    const bool shown = ui_->is_window_visible(hwnd);
    if (shown) ui_->show_window(hwnd, ui::SW_HIDE);
    ui_->move_window(hwnd, ui::Rect{p.x, p.y, p.x + at.right - at.left, p.y + at.bottom - at.top});
    if (shown) ui_->show_window(hwnd, ui::SW_SHOWNOACTIVATE);
}

void MpMTerm::ApplyMinMax() {
    MAttrTbl& t = entity_.Table();
    if (!frame_) return;
    const ui::Hwnd hwnd = frame_->hwnd();
    const bool want_min = t.Rule(kw::MIN) && t.Truth(kw::MIN), want_max = t.Truth(kw::ZMAX);
    if (want_min) {
        if (!ui_->is_iconic(hwnd)) ui_->show_window(hwnd, ui::SW_SHOWMINNOACTIVE);
    } else if (want_max) {
        if (!ui_->is_zoomed(hwnd)) ui_->show_window(hwnd, ui::SW_SHOWMAXIMIZED);
    } else if (ui_->is_iconic(hwnd) || ui_->is_zoomed(hwnd)) {
        ui_->show_window(hwnd, ui::SW_RESTORE);
    }
    // The frame shows ITITLE while it is minimised.
    if (frame_->title() != t.Text(kw::TITLE)) frame_->set_title(t.Text(kw::TITLE));
    frame_->set_icon_title(t.Rule(kw::ITITLE) && t.Present(kw::ITITLE) ? t.Text(kw::ITITLE) : std::string());
}

terminal_geometry MpMTerm::Geometry() const {
    MAttrTbl& t = entity_.Table();
    // The screen: ZVTAREA when M code gave it, else the size the device
    // asked for before its window showed, else 80 by 24.
    terminal_geometry g;
    IntPair screen{80, 24};
    parse_positive_pair(t.Text(kw::ZVTAREA), screen);
    g.columns = screen.first;
    g.rows = screen.second;
    int columns = 0, rows = 0;
    if (!entity_.ScreenGiven() && CellsOf(kw::SIZE, &columns, &rows)) {
        if (columns > 0) g.columns = columns;
        if (rows > 0) g.rows = rows;
    }
    g.history = kDefaultHistory;
    // A buffer smaller than the screen is as large as the screen.
    if (CellsOf(kw::ZSCROLLAREA, &columns, &rows)) {
        g.history = std::max(0, rows - g.rows);
        g.buffer_columns = std::max(columns, g.columns);
    }
    return g;
}

bool MpMTerm::ApplyScreen(bool screen_changed) {
    MAttrTbl& t = entity_.Table();
    terminal_window& view = frame_->view();
    const term_core& core = view.core();
    // The screen: ZVTAREA when M changed it now, else as it is (the size a
    // device gave before the window showed counts no longer).
    IntPair screen{core.screen_columns, core.screen_rows};
    if (screen_changed) parse_positive_pair(t.Text(kw::ZVTAREA), screen);
    // The buffer: ZSCROLLAREA, at least the screen; without it the history
    // is kept as it is.
    int buffer_columns = screen.first;
    int buffer_rows = screen.second + std::max(0, core.buffer_rows - core.screen_rows);
    int columns = 0, rows = 0;
    if (CellsOf(kw::ZSCROLLAREA, &columns, &rows)) {
        buffer_columns = std::max(columns, screen.first);
        buffer_rows = std::max(rows, screen.second);
    }
    if (buffer_columns == core.buffer_columns && buffer_rows == core.buffer_rows &&
        screen.first == core.screen_columns && screen.second == core.screen_rows)
        return true;
    if (view.resize_screen(screen.first, screen.second, buffer_columns, buffer_rows)) return true;
    // Sizes no buffer can have: the screen stays as it was.
    entity_.SetAttrError(screen_changed ? kw::ZVTAREA : kw::ZSCROLLAREA, 47);
    return false;
}

bool MpMTerm::Realize(bool create) {
    MAttrTbl& t = entity_.Table();
    bool ok = true;
    if (create && !frame_ && (entity_.State() & MeMTermBase::kBound) == 0) {
        // Made by M: its place is known from now on, and a device that
        // opens it later shows it there.
        static int cascade = 0;
        planned_ = true;
        planned_left_ = planned_top_ = 40 + 30 * (cascade++ % 8);
    }
    if (t.Value(kw::ZMTFONT).TakeChanged() || create) {
        ChooseFont();
        // The window shows as many cells in the new font as before.
        if (frame_ && !(frame_->view().font() == font_.spec)) {
            const int rows = frame_->view().visible_rows(), columns = frame_->view().visible_columns();
            frame_->set_font(font_);
            frame_->show_cells(rows, columns);
        }
    }
    // A change of UNITS changes how POS and SIZE read, not the window.
    t.Value(kw::UNITS).changed = false;
    if (t.Rule(kw::ICON) && (t.Value(kw::ICON).TakeChanged() || create)) ok = ApplyIcon() && ok;
    const bool title_changed = t.Value(kw::TITLE).TakeChanged();
    const bool ititle_changed = t.Rule(kw::ITITLE) && t.Value(kw::ITITLE).TakeChanged();
    const bool size_changed = t.Value(kw::SIZE).TakeChanged();
    const bool pos_changed = t.Value(kw::POS).TakeChanged();
    const bool toolbar_changed = t.Value(kw::ZTBVISIBLE).TakeChanged();
    const bool min_changed = t.Rule(kw::MIN) && t.Value(kw::MIN).TakeChanged();
    const bool max_changed = t.Value(kw::ZMAX).TakeChanged();
    // Before a frame shows, the screen and its buffer wait for it.
    const bool screen_changed = t.Value(kw::ZVTAREA).TakeChanged();
    const bool area_changed = t.Value(kw::ZSCROLLAREA).TakeChanged();
    if (!frame_) return ok;
    if ((screen_changed || area_changed) && !ApplyScreen(screen_changed)) ok = false;
    if (toolbar_changed && frame_->toolbar_visible() != t.Truth(kw::ZTBVISIBLE))
        frame_->command(ID_MTERM_TOOLBAR);
    int columns = 0, rows = 0;
    if (size_changed && CellsOf(kw::SIZE, &columns, &rows)) {
        const term_core& core = frame_->view().core();
        frame_->show_cells(rows > 0 ? std::min(rows, core.screen_rows) : frame_->view().visible_rows(),
                           columns > 0 ? std::min(columns, core.buffer_columns) : frame_->view().visible_columns());
    }
    if (pos_changed) ApplyPos();
    if (title_changed || ititle_changed || min_changed || max_changed) ApplyMinMax();
    return ok;
}

bool MpMTerm::QueryUnopened(int id, std::string& out) const {
    if (id != kw::POS && id != kw::SIZE && id != kw::ZSCROLLAREA) return false;
    MAttrTbl& t = entity_.Table();
    const Units units = ElementUnits();
    const UnitMetrics m = Metrics();
    if (id == kw::POS) {
        UnitValue v;
        DevicePoint at{planned_left_, planned_top_};
        if (t.Present(kw::POS) && parse_position(t.Text(kw::POS), v, MeDisplay::OemMode()) == status::ok)
            at = to_device(effective_units(v, units), v.parts, v.first, v.second, m, at);
        else if (!planned_)
            return false;
        out += format_in_units(at.x, at.y, units, m, false, MeDisplay::OemMode());
        return true;
    }
    // The screen and buffer Attach makes, and the cells it shows of them.
    const terminal_geometry g = Geometry();
    const int buffer_columns = std::max(g.buffer_columns, g.columns);
    if (id == kw::ZSCROLLAREA) {
        out += format_in_units(buffer_columns * m.char_width, (g.rows + g.history) * m.char_height, units, m, false,
                               MeDisplay::OemMode());
        return true;
    }
    int columns = g.columns, rows = g.rows, asked_columns = 0, asked_rows = 0;
    if (t.Present(kw::SIZE) && entity_.ScreenGiven() && CellsOf(kw::SIZE, &asked_columns, &asked_rows)) {
        if (asked_columns > 0) columns = std::min(asked_columns, buffer_columns);
        if (asked_rows > 0) rows = std::min(asked_rows, g.rows);
    }
    out += format_in_units(columns * m.char_width, rows * m.char_height, units, m, false, MeDisplay::OemMode());
    return true;
}

bool MpMTerm::QueryAttribute(int id, std::string& out) {
    if (!frame_) return QueryUnopened(id, out);
    const Units units = ElementUnits();
    const UnitMetrics m = Metrics();
    switch (id) {
    case kw::POS: {
        const ui::Rect at = ui_->get_window_rect(frame_->hwnd());
        out += format_in_units(at.left, at.top, units, m, false, MeDisplay::OemMode());
        return true;
    }
    case kw::SIZE: {
        const ui::Rect c = ui_->get_client_rect(frame_->view().hwnd());
        out += format_in_units(c.right - c.left, c.bottom - c.top, units, m, false, MeDisplay::OemMode());
        return true;
    }
    case kw::ZSCROLLAREA: {
        const term_core& core = frame_->view().core();
        out += format_in_units(core.buffer_columns * m.char_width, core.buffer_rows * m.char_height, units, m, false,
                               MeDisplay::OemMode());
        return true;
    }
    case kw::ZMTFONT: {
        // The font the frame draws with, the user's choice in its font box
        // included.
        const terminal_font_list& list = shared_terminal_fonts(ui_->backend());
        const ui::FontSpec spec = frame_->view().font();
        terminal_font in_use = list.stock;
        for (const terminal_font& f : list.entries)
            if (f.spec == spec) in_use = f;
        out += format_font_cell(FontCell{std::uint8_t(std::clamp(in_use.width, 0, 99)),
                                         std::uint8_t(std::clamp(in_use.height, 0, 99)), in_use.truetype ? 'T' : 'R'});
        return true;
    }
    default: return false;
    }
}

terminal_frame* MpMTerm::Attach(ui::Ui& ui, const terminal_host& host, int left, int top) {
    if (frame_) return nullptr;
    MAttrTbl& t = entity_.Table();
    ui_ = &ui;
    ChooseFont();
    terminal_geometry g = Geometry();
    g.left = planned_ ? planned_left_ : left;
    g.top = planned_ ? planned_top_ : top;
    UnitValue v;
    if (t.Present(kw::POS) && parse_position(t.Text(kw::POS), v, MeDisplay::OemMode()) == status::ok) {
        const DevicePoint p = to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second, Metrics(),
                                        DevicePoint{g.left, g.top});
        g.left = p.x;
        g.top = p.y;
    }
    terminal_frame_style style;
    style.resize = t.Truth(kw::RESIZE);
    const bool zmterm = t.type == etype::ZMTERM;
    style.iconify = zmterm && t.Truth(kw::ICONIFY);
    style.no_close = !zmterm || t.Truth(kw::ZNOCLOSE);
    auto menus = std::make_unique<ui::Menus>(ui);
    auto frame = std::make_unique<terminal_frame>(ui, *menus, host);
    if (!frame->create(t.Text(kw::TITLE), g, t.Truth(kw::ZTBVISIBLE), style)) {
        ui_ = nullptr;
        return nullptr;
    }
    menus_ = std::move(menus);
    owned_ = std::move(frame);
    frame_ = owned_.get();
    if (!(frame_->view().font() == font_.spec)) frame_->set_font(font_);
    int columns = 0, rows = 0;
    if (t.Present(kw::SIZE) && entity_.ScreenGiven() && CellsOf(kw::SIZE, &columns, &rows))
        frame_->show_cells(rows > 0 ? std::min(rows, g.rows) : g.rows,
                           columns > 0 ? std::min(columns, frame_->view().core().buffer_columns) : g.columns);
    ApplyIcon();
    ApplyMinMax();
    Connect();
    return frame_;
}

bool MpMTerm::Adopt(terminal_frame& frame, ui::Ui& ui) {
    if (frame_) return false;
    ui_ = &ui;
    frame_ = &frame;
    // ZMTFONT names the font the frame draws with.
    const terminal_font_list& list = shared_terminal_fonts(ui.backend());
    font_ = list.stock;
    for (const terminal_font& f : list.entries)
        if (f.spec == frame.view().font()) font_ = f;
    MAttrTbl& t = entity_.Table();
    const term_core& core = frame.view().core();
    MAttrValue& font = t.Value(kw::ZMTFONT);
    font.present = true;
    font.text = format_font_cell(FontCell{std::uint8_t(std::clamp(font_.width, 0, 99)),
                                          std::uint8_t(std::clamp(font_.height, 0, 99)), font_.truetype ? 'T' : 'R'});
    MAttrValue& screen = t.Value(kw::ZVTAREA);
    screen.present = true;
    screen.text = format_pair(IntPair{core.screen_columns, core.screen_rows});
    t.Value(kw::ZTBVISIBLE).text.assign(1, frame.toolbar_visible() ? '1' : '0');
    window_one = this;
    ApplyMinMax();
    Connect();
    return true;
}

void MpMTerm::Connect() {
    mapped_frame_ = frame_->hwnd();
    mapped_view_ = frame_->view().hwnd();
    if (entity_.Self().IsValid()) {
        MapWindow(mapped_frame_, entity_.Self());
        MapWindow(mapped_view_, entity_.Self());
    }
    frame_->set_placement_listener([this](std::uint32_t kind) { OnPlacement(kind); });
    // The keyboard coming to the frame moves the focus pair to the element,
    // after the UNFOCUS of the window it leaves.
    frame_->set_focus_listener([this] { return NoteWindowFocus(entity_.Self()) != 0; });
    OnPlacement(ui_->is_iconic(frame_->hwnd()) ? std::uint32_t(ui::SIZE_MINIMIZED)
                                              : ui_->is_zoomed(frame_->hwnd()) ? std::uint32_t(ui::SIZE_MAXIMIZED)
                                                                               : std::uint32_t(ui::SIZE_RESTORED));
    // Shown: a modal one disables the other windows, and a window shown
    // under a modal one starts disabled.
    SetModalShown(true);
    SetEnabled(WantsEnabled());
    if (IsAppModal() && MModel::Running()) ReevaluateAll();
}

void MpMTerm::Disconnect() {
    const bool was_modal = modal_shown_ && IsAppModal();
    SetModalShown(false);
    if (mapped_frame_ != ui::kNoWindow) UnmapWindow(mapped_frame_);
    if (mapped_view_ != ui::kNoWindow) UnmapWindow(mapped_view_);
    mapped_frame_ = mapped_view_ = ui::kNoWindow;
    if (frame_) {
        frame_->set_placement_listener(nullptr);
        frame_->set_focus_listener(nullptr);
        frame_->set_icon_title(std::string());
        if (!owned_ && frame_->alive()) ui_->enable_window(frame_->hwnd(), true);
    }
    // The windows it disabled are enabled again (not when the whole model
    // is going).
    if (was_modal && MModel::Running()) ReevaluateAll();
}

void MpMTerm::Detach() {
    if (window_one == this) window_one = nullptr;
    Disconnect();
    frame_ = nullptr;
    owned_.reset();
    menus_.reset();
    ui_ = nullptr;
}

// What the user (or the desktop) did with the frame shows in MIN and ZMAX.
void MpMTerm::OnPlacement(std::uint32_t kind) {
    MAttrTbl& t = entity_.Table();
    if (kind == ui::SIZE_MINIMIZED) {
        ReportTruth(t, kw::MIN, true);
        return;
    }
    ReportTruth(t, kw::MIN, false);
    ReportTruth(t, kw::ZMAX, kind == ui::SIZE_MAXIMIZED);
}

void MpMTerm::SetEnabled(bool enabled) {
    if (frame_ && frame_->alive() && ui_->is_window_enabled(frame_->hwnd()) != enabled)
        ui_->enable_window(frame_->hwnd(), enabled);
}

void MpMTerm::Notify(MNotification& n) {
    bool on = false;
    if (frame_ && EnabledFor(n, true, false, &on)) SetEnabled(on && !HeldByEstart());
}

bool MpMTerm::HeldByEstart() const {
    if (this != window_one || frame_ == nullptr || !MModel::Running()) return false;
    if (MModel::Get().Loop().Depth() == 0) return false;
    if ((frame_->view().core().modes & TM_READ_WAITING) != 0) return false;
    return AppModalCount() > 0;
}

bool MpMTerm::WantsEnabled() { return DisableCount() == 0 && !HeldByEstart(); }

void MpMTerm::SettleWindowOne() {
    MpMTerm* one = window_one;
    if (one == nullptr || one->frame_ == nullptr || !one->frame_->alive()) return;
    one->SetEnabled(one->WantsEnabled());
    // Held while it was the active window (ESTART typed in it while a
    // modal window showed): the activation goes where input is taken, as
    // a click on window #1 gives it back there.
    ui::Ui& u = *one->ui_;
    if (!one->HeldByEstart() || u.get_active_window() != one->frame_->hwnd()) return;
    const MElementRef modal = NewestAppModal();
    MPresentation* p = modal.IsValid() && modal.GetEntity() ? modal.GetEntity()->Presentation() : nullptr;
    const ui::Hwnd top = p != nullptr ? u.get_top_level(p->GetWnd()) : ui::kNoWindow;
    if (top != ui::kNoWindow && u.is_window_visible(top) && !u.is_iconic(top)) u.set_active_window(top);
}

// ---- the hooks of the shell ------------------------------------------------------------

namespace {

std::unique_ptr<MPresentation> make_terminal(MEntity& entity) {
    return std::make_unique<MpMTerm>(static_cast<MeMTermBase&>(entity));
}

// The device's operations record no MWAPI error that M code would meet
// at its next window operation: what they cannot do they answer.
struct QuietErrors {
    QuietErrors() : pending(MModel::Get().Errors().Code()) {}
    ~QuietErrors() {
        MErrorState& errors = MModel::Get().Errors();
        if (pending == 0 && errors.Code() != 0) errors.Reset(0);
    }
    int pending;
};

MeMTermBase* entity_of(std::uint32_t element) {
    if (!MModel::Running()) return nullptr;
    return MeMTermBase::FromRef(MElementRef::FromEngine(element));
}

// Finds or makes the element and binds it; a new one takes `title` when
// given.
std::uint32_t open_element(const char* name, int type, bool modal, const std::string* title) {
    MModel& model = MModel::Get();
    QuietErrors quiet;
    const std::string key(name);
    MElementList& windows = model.Roots().windows;
    std::size_t at = 0;
    MElementRef ref;
    bool created = false;
    if (windows.Find(key, &at)) {
        ref = windows.At(at);
        const int t = ref.GetType();
        const bool fits = type == 0   ? t == etype::MTERM
                          : type == 2 ? t == etype::MTERM || t == etype::ZMTERM
                                      : t == etype::ZMTERM;
        if (!fits) return 0;
    } else {
        if (CreateEntity(&ref, type == 0 ? etype::MTERM : etype::ZMTERM, model.DisplayRef(), &key) != 0) return 0;
        if (!windows.InsertAt(at, ref)) {
            MElementRef::Delete(ref, false);
            return 0;
        }
        created = true;
        MAttrTbl& t = ref.GetEntity()->Table();
        if (modal || type == 3) t.Store(kw::MODAL, type == 3 ? "ZSUPER" : "APPLICATION");
        if (type == 3) t.Store(kw::ZPROTECT, "1");
        if (title) t.Store(kw::TITLE, *title);
    }
    MeMTermBase* e = MeMTermBase::FromRef(ref);
    if (!e || !e->Bind(created)) return 0;
    // A first apply that failed took the element away.
    return ref.IsValid() ? ref.ToEngine() : 0;
}

std::uint32_t hook_open(const char* name, int type, bool modal) { return open_element(name, type, modal, nullptr); }

terminal_frame* hook_attach(std::uint32_t element, ui::Ui& ui, const terminal_host& host, int left, int top) {
    MeMTermBase* e = entity_of(element);
    if (!e) return nullptr;
    auto* p = static_cast<MpMTerm*>(e->Presentation());
    if (!p) return nullptr;
    QuietErrors quiet;
    terminal_frame* frame = p->Attach(ui, host, left, top);
    if (frame) e->SetAttached(true);
    return frame;
}

void hook_detach(std::uint32_t element) {
    MeMTermBase* e = entity_of(element);
    if (!e) return;
    if (auto* p = static_cast<MpMTerm*>(e->Presentation())) p->Detach();
    e->SetAttached(false);
    if (e->Unbind()) return;
    MElementRef ref = MElementRef::FromEngine(element);
    MElementRef::Delete(ref, true);
}

// Window #1: the element "1" (the first terminal's kind) shows the frame
// the console made, with its title.
std::uint32_t hook_adopt(const char* name, terminal_frame* frame, ui::Ui& ui) {
    const std::string title = frame->title();
    const std::uint32_t element = open_element(name, 3, false, &title);
    MeMTermBase* e = entity_of(element);
    if (!e) return 0;
    auto* p = static_cast<MpMTerm*>(e->Presentation());
    QuietErrors quiet;
    if (!p || !p->Adopt(*frame, ui)) {
        hook_detach(element);
        return 0;
    }
    e->SetAttached(true);
    return element;
}

void hook_set_pos(std::uint32_t element, int row, int column) {
    if (MeMTermBase* e = entity_of(element)) {
        QuietErrors quiet;
        e->SetPos(row, column);
    }
}

void hook_set_size(std::uint32_t element, int rows, int columns) {
    if (MeMTermBase* e = entity_of(element)) {
        QuietErrors quiet;
        e->SetSize(rows, columns);
    }
}

void hook_set_scroll_area(std::uint32_t element, int rows, int columns) {
    if (MeMTermBase* e = entity_of(element)) {
        QuietErrors quiet;
        e->SetScrollArea(rows, columns);
    }
}

void hook_set_title(std::uint32_t element, const std::string& text) {
    if (MeMTermBase* e = entity_of(element)) {
        QuietErrors quiet;
        e->SetTitle(text);
    }
}

bool hook_app_modal(std::uint32_t element) {
    MeMTermBase* e = entity_of(element);
    if (!e) return false;
    const MAttrTbl& t = e->Table();
    return t.Present(kw::MODAL) && t.Text(kw::MODAL) == "APPLICATION";
}

constexpr terminal_element_hooks kHooks = {
    hook_open,     hook_attach,          hook_detach,    hook_set_pos,  hook_set_size,
    hook_set_scroll_area, hook_set_title, hook_adopt, hook_app_modal,
};

}  // namespace

void RegisterTerminalPresentations() {
    SetPresentationFactory(etype::MTERM, make_terminal);
    SetPresentationFactory(etype::ZMTERM, make_terminal);
    terminal_windows_set_element_hooks(&kHooks);
    // A model started again (its end took the element away) shows window
    // #1 as its element "1" again.
    MModel::SetStartHook([] { terminal_windows_set_element_hooks(&kHooks); });
}

}  // namespace zvk::mw

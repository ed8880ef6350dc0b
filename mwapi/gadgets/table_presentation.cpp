// The TABLE gadget's presentation: the grid control and what it tells.
#include "mwapi/gadgets/table_presentation.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/window_events.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/host_dl.h"

namespace zvk::mw {

using namespace zvk::com;

namespace {

constexpr char kGridProgId[] = "M.Grid";
constexpr char kGridLibrary[] = "libzvkgrid.so";

// The grid's class in the registry: registered from the library beside the
// program the first time a table needs it and the registry lacks it, or
// names a library that is no longer there (a build moved or removed).
void EnsureGridRegistered() {
    Guid clsid{};
    ClassServers servers;
    std::error_code ignored;
    if (succeeded(clsid_from_progid(utf8_to_utf16(kGridProgId), &clsid)) &&
        succeeded(class_servers(clsid, &servers)) && !servers.inproc.empty() &&
        std::filesystem::is_regular_file(servers.inproc, ignored))
        return;
    std::string path = host_program_dir();
    if (path.empty()) return;
    path += '/';
    path += kGridLibrary;
    (void)register_server_library(path.c_str(), false);
}

// One measure in the element's units: "40,PIXEL", "5,CHAR".
std::string format_measure(std::int32_t pixels, bool vertical, const Units& units, const UnitMetrics& m) {
    std::string s = vertical ? format_in_units(std::nullopt, pixels, units, m)
                             : format_in_units(pixels, std::nullopt, units, m);
    // The other number is absent: its place goes.
    if (vertical)
        s.erase(0, 1);
    else if (const auto at = s.find(",,"); at != std::string::npos)
        s.erase(at, 1);
    return s;
}

std::uint32_t to_rgb(ui::Colour c) { return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16; }

}  // namespace

MpTable::MpTable(MEntity& entity) : MpTitledGadget(entity) {}

MpTable::~MpTable() {
    ReleaseCells();
    TableEntity().SetView(nullptr);
    sync_.reset();
    grid_.reset();
    if (ControlSite* site = std::exchange(site_, nullptr)) {
        // The grid's window goes with the grid.
        if (hwnd_ != ui::kNoWindow) UnmapWindow(hwnd_);
        if (ControlContainer* container = site->Container()) container->DestroySite(site);
        if (!Ui().is_window(hwnd_)) hwnd_ = ui::kNoWindow;
    }
    // The grid's library stays loaded: the gadget base still holds the
    // window procedure it took from the grid's window until its own
    // destructor has run.
}

std::unique_ptr<MPresentation> MakeTablePresentation(MEntity& entity) { return std::make_unique<MpTable>(entity); }

void RegisterTable() {
    SetEntityMaker(etype::TABLE, MakeTableEntity);
    SetPresentationFactory(etype::TABLE, MakeTablePresentation);
}

bool MpTable::CreateWnd() {
    MpWindow* window = WindowPresentation();
    ControlContainer* container = window ? EnsureControlContainer(*window) : nullptr;
    if (!container) return false;
    EnsureGridRegistered();
    HRESULT hr = S_OK;
    ControlSite* site = container->CreateControl(this, kGridProgId, NextControlId(), ui::Rect{0, 0, 0, 0}, &hr);
    if (!site || failed(hr) || !site->ControlDispatch() || site->ControlHwnd() == ui::kNoWindow) {
        if (site) container->DestroySite(site);
        return false;
    }
    site_ = site;
    grid_ = std::make_unique<CGridCtrl>(site->ControlDispatch());
    sync_ = std::make_unique<MTableSync>(TableEntity(), *grid_, *this);
    AdoptPeerWindow(site->ControlHwnd());
    // The grid may show its cells in a window of its own inside its
    // window: the pointer and the keys land there, so the gadget takes
    // that window's messages first, as it does the grid's.
    if (const std::vector<ui::Hwnd> inner = Ui().children(hwnd_); !inner.empty()) {
        cells_ = inner.front();
        cells_proc_ = Ui().set_window_proc(cells_, [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
            return CellsProc(h, m, w, l);
        });
        MapWindow(cells_, Self());
    }
    // FRAMED counts as the grid is made.
    if (!Table().Truth(kw::FRAMED)) {
        sync_->SuspendSelectionEvents(true);
        (void)grid_->SetBorderStyle(0);
        sync_->SuspendSelectionEvents(false);
    }
    TableEntity().SetView(this);
    return true;
}

void MpTable::SendFont(bool face, bool size, bool style) {
    if (!grid_ || !(face || size || style)) return;
    MAttrTbl& t = Table();
    if (face) {
        FontFace f;
        if (t.Present(kw::FFACE) && parse_font_face(t.Text(kw::FFACE), f) == status::ok)
            (void)grid_->SetFontName(f.name);
    }
    if (size) {
        std::uint8_t points = 12;
        if (t.Present(kw::FSIZE)) (void)parse_font_size(t.Text(kw::FSIZE), points);
        (void)grid_->SetFontSize(float(points));
    }
    if (style) {
        std::uint8_t bits = 0;
        if (t.Present(kw::FSTYLE)) (void)parse_font_style(t.Text(kw::FSTYLE), bits);
        (void)grid_->SetFontBold(bits & kStyleBold);
        (void)grid_->SetFontItalic(bits & kStyleItalic);
        (void)grid_->SetFontUnderline(bits & kStyleUnderline);
    }
    // What the grid kept is what M reads back.
    const std::string name = grid_->GetFontName();
    if (!grid_->LastFailed() && !name.empty()) t.Store(kw::FFACE, name);
    const float points = grid_->GetFontSize();
    if (!grid_->LastFailed() && points >= 1 && points < 256)
        t.Store(kw::FSIZE, format_font_size(std::uint8_t(std::floor(points))));
    std::uint8_t bits = 0;
    if (grid_->GetFontBold()) bits |= kStyleBold;
    if (grid_->GetFontItalic()) bits |= kStyleItalic;
    if (grid_->GetFontUnderline()) bits |= kStyleUnderline;
    t.Store(kw::FSTYLE, format_font_style(bits));
    for (int id : {kw::FFACE, kw::FSIZE, kw::FSTYLE}) (void)t.Value(id).TakeChanged();
    TakeFont();
}

void MpTable::ReleaseCells() {
    const ui::Hwnd cells = std::exchange(cells_, ui::kNoWindow);
    if (cells == ui::kNoWindow || !Ui().is_window(cells)) return;
    UnmapWindow(cells);
    Ui().set_window_proc(cells, std::move(cells_proc_));
}

bool MpTable::OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) {
    (void)w;
    (void)l;
    *result = 0;
    if (message != ui::WM_SETFOCUS || cells_ == ui::kNoWindow) return false;
    // The focus given to the gadget is the grid's cells'.
    Ui().set_focus(cells_);
    return true;
}

int MpTable::PressedIndex(std::uint32_t message, bool down) {
    switch (message) {
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONDBLCLK: return down ? 0 : -1;
    case ui::WM_MBUTTONDOWN:
    case ui::WM_MBUTTONDBLCLK: return down ? 1 : -1;
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONDBLCLK: return down ? 2 : -1;
    case ui::WM_LBUTTONUP: return down ? -1 : 0;
    case ui::WM_MBUTTONUP: return down ? -1 : 1;
    case ui::WM_RBUTTONUP: return down ? -1 : 2;
    default: return -1;
    }
}

ui::LResult MpTable::CellsProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    ui::LResult result = 0;
    const auto pass_on = [&] {
        return cells_proc_ ? cells_proc_(hwnd, message, w, l) : Ui().def_window_proc(hwnd, message, w, l);
    };
    const MElementRef self = Self();
    switch (message) {
    case ui::WM_SETFOCUS:
    case ui::WM_KILLFOCUS:
        // The grid takes (or gives up) the keyboard first; the focus events
        // may move the focus on at once.
        pass_on();
        HandleInput(hwnd, message, w, l, &result);
        return 0;
    case ui::WM_KEYDOWN:
        if (TakeGadgetKey(std::uint32_t(w))) return 0;
        [[fallthrough]];
    case ui::WM_KEYUP:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_SYSKEYUP:
        HandleInput(hwnd, message, w, l, &result);
        if (!self.IsValid()) return 0;
        return pass_on();
    case ui::WM_SYSCHAR:
        // Alt and a letter: the window's gadget with that mnemonic.
        if (OnSysChar(unsigned(w))) return 0;
        return pass_on();
    case ui::WM_CHAR:
        if (w == '\t') return 0;
        // A character a CHAR event takes does not reach the grid.
        if (HandleInput(hwnd, message, w, l, &result)) return result;
        return pass_on();
    default: {
        // The pointer's events with the focus first: a press that waits for
        // another element's leave callback is held (and replayed here), and
        // the grid sees none of it until then.
        // A press notes the cell under it as the grid shows it before the
        // press (the grid scrolls a cell it shows in part into view at the
        // press): the click that the release completes names that cell.
        const int down = PressedIndex(message, true), up = PressedIndex(message, false);
        if (down >= 0 && sync_) {
            PressedCell& cell = pressed_[std::size_t(down)];
            sync_->HitTest(ui::low_word_signed(l), ui::high_word_signed(l), &cell.row, &cell.col);
            cell.set = true;
        }
        // (Messages the release sends on the way, the capture's end, leave
        // the release's button alone.)
        if (up >= 0) releasing_ = up;
        const int pointer = PointerInput(hwnd, message, w, l);
        if (pointer >= 0 && !self.IsValid()) return 0;
        if (up >= 0) {
            releasing_ = -1;
            if (pointer > 0) pressed_[std::size_t(up)].set = false;
        }
        if (pointer == 0) return 0;
        return pass_on();
    }
    }
}

void MpTable::AddPointerAttrs(int event_id, int x, int y, MQEventWindow& event) {
    if (!sync_ || event_id == kw::PMOVE || event_id == kw::PDRAG) return;
    std::int32_t row = 0, col = 0;
    const bool click = event_id == kw::CLICK || event_id == kw::DBLCLICK;
    if (click && releasing_ >= 0 && pressed_[std::size_t(releasing_)].set) {
        row = pressed_[std::size_t(releasing_)].row;
        col = pressed_[std::size_t(releasing_)].col;
    } else {
        sync_->HitTest(x, y, &row, &col);
    }
    event.SetAttr(kw::ROW, TableEntity().Rows().KeyAt(row));
    event.SetAttr(kw::COL, TableEntity().Cols().KeyAt(col));
}

bool MpTable::Realize(bool create) {
    MAttrTbl& t = Table();
    const bool face = t.Value(kw::FFACE).changed, size = t.Value(kw::FSIZE).changed,
               style = t.Value(kw::FSTYLE).changed, fore = t.Value(kw::FCOLOR).changed,
               back = t.Value(kw::BCOLOR).changed;
    if (!MpTitledGadget::Realize(create)) return false;
    // The keyboard goes to the grid's cells, not to the window round them.
    if (create && cells_ != ui::kNoWindow && focus_hwnd_ == hwnd_) focus_hwnd_ = cells_;
    if (!grid_) return true;
    // What M sends is no change of the user's.
    sync_->SuspendSelectionEvents(true);
    SendFont(face || create, size || create, style || create);
    if (fore || create) (void)grid_->SetForeColor(to_rgb(TextColour()));
    if (back || create) (void)grid_->SetBackColor(to_rgb(BackgroundColour()));
    if (t.Value(kw::GRID).TakeChanged() || create) (void)grid_->SetGridLines(t.Truth(kw::GRID));
    sync_->SuspendSelectionEvents(false);
    // CANCHANGE goes to the grid at every apply.
    (void)t.Value(kw::CANCHANGE).TakeChanged();
    return true;
}

bool MpTable::RedrawIfDirtyGadget(bool first) {
    const bool ok = MpTitledGadget::RedrawIfDirtyGadget(first);
    if (!sync_) return ok;
    if (!sync_->Apply(first)) {
        // An implied row or column could not be made.
        MModel::Get().Errors().SetElement(-1, Self());
        return false;
    }
    return ok;
}

bool MpTable::QueryAttribute(int id, std::string& out) {
    if ((id != kw::COLWIDTH && id != kw::ROWHEIGHT) || !sync_) return MpTitledGadget::QueryAttribute(id, out);
    const bool row = id == kw::ROWHEIGHT;
    out += format_measure(row ? sync_->DefaultRowPixels() : sync_->DefaultColPixels(), row, ElementUnits(),
                          Metrics(WindowPresentation()));
    return true;
}

void MpTable::FitToContent() {
    const ui::FontMetrics m = FontMetrics();
    SetSize(ui::Size{15 * m.char_width, 5 * m.height});
}

void MpTable::PlaceSite() {
    if (!site_ || hwnd_ == ui::kNoWindow) return;
    sync_->SuspendSelectionEvents(true);
    site_->SetRect(Ui().get_window_rect_in_parent(hwnd_));
    sync_->SuspendSelectionEvents(false);
}

void MpTable::SetPos(ui::Point at) {
    MpTitledGadget::SetPos(at);
    PlaceSite();
}

void MpTable::SetSize(ui::Size size) {
    MpTitledGadget::SetSize(size);
    PlaceSite();
}

bool MpTable::SetVisible(bool show) {
    if (show && !IsVisibleChain(Table().parent, true)) {
        // Shown with its window.
        pending_show_ = true;
        return MpTitledGadget::SetVisible(false);
    }
    pending_show_ = false;
    return MpTitledGadget::SetVisible(show);
}

void MpTable::ShowIfPending() {
    if (pending_show_ && Table().Truth(kw::VISIBLE)) SetVisible(true);
}

std::int32_t MpTable::GetRowHeightAt(std::int32_t row) {
    if (!grid_ || row < 0 || row >= grid_->GetRows()) return 0;
    return sync_->TwipsToPixels(grid_->GetRowHeight(row), true);
}

std::int32_t MpTable::GetColWidthAt(std::int32_t col) {
    if (!grid_ || col < 0 || col >= grid_->GetCols()) return 0;
    return sync_->TwipsToPixels(grid_->GetColWidth(col), false);
}

void MpTable::ApplyRowHeight(std::int32_t pixels, std::int32_t row) {
    if (!grid_) return;
    (void)grid_->SetRowHeight(row, sync_->PixelsToTwips(std::max(pixels, 1), true));
}

void MpTable::ApplyColWidth(std::int32_t pixels, std::int32_t col) {
    if (!grid_) return;
    (void)grid_->SetColWidth(col, sync_->PixelsToTwips(std::max(pixels, 1), false));
}

int MpTable::OnControlEvent(int kind, DispId id, DispParams* params) {
    (void)id;
    (void)params;
    if (kind == kControlPropRequest) return 1;
    if (kind != kControlPropChanged || !sync_) return 0;
    // The user's selection on the grid: VALUE and the selection events.
    sync_->SyncSelection();
    return 1;
}

std::string MpTable::ControlDisplayName() { return Self().GetName(); }

int MpTable::PixelsPerInch(bool vertical) {
    const ui::ScreenInfo s = Ui().backend().screen_info();
    const int dpi = vertical ? s.dpi_y : s.dpi_x;
    return dpi > 0 ? dpi : 96;
}

std::int32_t MpTable::MeasurePixels(std::string_view text, bool vertical) {
    UnitValue v;
    if (parse_unit_number(text, vertical, v, MeDisplay::OemMode()) != status::ok) return 0;
    return measure_to_device(v, ElementUnits(), Metrics(WindowPresentation()), 0);
}

void MpTable::QueueSelectEvent(const MESpec& spec, int id, const int* attr_ids, const std::string* values,
                               int count) {
    (void)id;
    auto event = NewWindowEvent(spec, EventClass(), Self());
    if (!event) return;
    for (int i = 0; i < count; ++i) event->SetAttr(attr_ids[i], values[i]);
    QueueEvent(std::move(event));
}

std::int32_t MpTable::TopRow() { return grid_ ? grid_->GetTopRow() : -1; }

std::int32_t MpTable::LeftCol() { return grid_ ? grid_->GetLeftCol() : -1; }

bool MpTable::SizeText(bool row, std::int32_t index, std::string& out) {
    if (!sync_ || !sync_->Shown()) return false;
    const std::int32_t px = row ? GetRowHeightAt(index) : GetColWidthAt(index);
    if (px <= 0) return false;
    out += format_measure(px, row, ElementUnits(), Metrics(WindowPresentation()));
    return true;
}

bool MpTable::DefaultSizeText(bool row, std::string& out) {
    return sync_ && QueryAttribute(row ? kw::ROWHEIGHT : kw::COLWIDTH, out);
}

}  // namespace zvk::mw

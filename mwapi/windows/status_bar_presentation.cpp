// The status bar peer kept in line with a window's ZSTATUSBAR.
#include "mwapi/windows/status_bar_presentation.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/windows/presentation.h"

namespace zvk::mw {

namespace {

// The bar's control identifier.
constexpr std::uint32_t kStatusBarId = 59393;
// Room around the font's height.
constexpr int kBarPadding = 8;

// What an indicator pane shows while its key is on.
const char* indicator_text(std::uint32_t type) {
    switch (type) {
    case MStatusPane::kCaps: return "CAP";
    case MStatusPane::kNum: return "NUM";
    case MStatusPane::kScroll: return "SCRL";
    case MStatusPane::kOverwrite: return "OVR";
    default: return "";
    }
}

std::uint32_t indicator_key(std::uint32_t type) {
    switch (type) {
    case MStatusPane::kCaps: return ui::VK_CAPITAL;
    case MStatusPane::kNum: return ui::VK_NUMLOCK;
    case MStatusPane::kScroll: return ui::VK_SCROLL;
    case MStatusPane::kOverwrite: return ui::VK_INSERT;
    default: return 0;
    }
}

ui::PaneStyle pane_style(std::uint32_t style) {
    switch (style) {
    case MStatusPane::kNoBorders: return ui::PaneStyle::no_borders;
    case MStatusPane::kPopOut: return ui::PaneStyle::pop_out;
    default: return ui::PaneStyle::normal;
    }
}

// The bars that are made, for the keys their key panes follow.
std::vector<MpStatusBar*>& live_bars() {
    static std::vector<MpStatusBar*> bars;
    return bars;
}

Units bar_units(MStatusBarValue& value) {
    Units u;
    if (parse_units(value.Attrs().Text(kw::UNITS), u) != status::ok) u.kind = UnitsKind::pixel;
    return u;
}

}  // namespace

MpStatusBar::MpStatusBar(MpWindow& window, MStatusBarValue& value) : window_(window), value_(value) {
    live_bars().push_back(this);
}

// The description may have gone before it (its window's entity is being
// deleted): Forget, not the destructor, tells it the bar went.
MpStatusBar::~MpStatusBar() {
    std::erase(live_bars(), this);
    StopClock();
}

bool MpStatusBar::OnKeyMessage(const ui::Msg& msg) {
    if (msg.message != ui::WM_KEYDOWN && msg.message != ui::WM_KEYUP && msg.message != ui::WM_SYSKEYDOWN &&
        msg.message != ui::WM_SYSKEYUP)
        return false;
    const std::uint32_t vk = std::uint32_t(msg.wparam & 0xFF);
    if (vk != ui::VK_CAPITAL && vk != ui::VK_NUMLOCK && vk != ui::VK_SCROLL && vk != ui::VK_INSERT) return false;
    // A bar may go while the others are shown (none does now, but the
    // list is walked by copy all the same).
    const std::vector<MpStatusBar*> bars = live_bars();
    for (MpStatusBar* bar : bars)
        if (bar->peer_) bar->UpdateIndicators();
    return false;
}

void MpStatusBar::Forget() {
    value_.format_width = nullptr;
    value_.created = false;
}

std::string MpStatusBar::TimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[33];
    const std::size_t n = std::strftime(text, sizeof text, "%H:%M", &local);
    return std::string(text, n);
}

int MpStatusBar::Thickness() const {
    if (!peer_ || !peer_->alive()) return 0;
    if (!(window_.Ui().get_style(peer_->hwnd()) & ui::WS_VISIBLE)) return 0;
    ui::FontMetrics m;
    if (ui::Canvas* c = window_.Ui().backend().measuring_canvas())
        m = c->metrics(font_);
    else
        m = ui::fixed_metrics(font_);
    return m.height + kBarPadding;
}

int MpStatusBar::TextWidth(const std::string& text) {
    if (ui::Canvas* c = window_.Ui().backend().measuring_canvas()) return c->text_width(text, font_);
    return int(ui::utf8_to_chars(text).size()) * ui::fixed_metrics(font_).char_width;
}

bool MpStatusBar::Make() {
    ui::Ui& u = window_.Ui();
    top_ = value_.Attrs().Text(kw::SBPOS) == "TOP";
    const ui::Rect client = u.get_client_rect(window_.Hwnd());
    peer_ = ui::peer_factory_of(u).status_bar(u, window_.Hwnd(), kStatusBarId, ui::Rect{0, 0, client.right, 1});
    if (!peer_) return false;
    value_.created = true;
    // Widths read back in the bar's units, converted for the window.
    value_.format_width = [this](int pixels) {
        return format_in_units(pixels, std::nullopt, bar_units(value_), window_.Metrics(&window_));
    };
    StopClock();
    panes_shown_ = false;
    shown_ids_ = {MStatusPane::kMessage};
    peer_->set_panes({-1});
    return true;
}

bool MpStatusBar::Update() {
    MAttrTbl& t = value_.Attrs();
    const bool first = !peer_;
    const bool structure = value_.TakeStructureChanged();
    const bool changed = value_.TakeChanged();
    if (first && !Make()) return false;
    if (t.Value(kw::FFACE).TakeChanged() | t.Value(kw::FSIZE).TakeChanged() | t.Value(kw::FSTYLE).TakeChanged() ||
        first) {
        // The parts the bar leaves out come from the window's font.
        MAttrTbl merged = t;
        MAttrTbl& w = window_.Table();
        for (int id : {kw::FFACE, kw::FSIZE, kw::FSTYLE})
            if (!merged.Present(id) && w.Present(id)) merged.Store(id, w.Text(id));
        font_ = MpSized::FontFrom(merged, kw::FFACE, kw::FSTYLE, kw::FSIZE);
        peer_->set_font(font_);
        // Widths measured in the old font are measured again.
        for (std::size_t i = 0; i < value_.Panes().size(); ++i) {
            value_.Panes()[i].width_px = -1;
            value_.Panes()[i].pane_changed = true;
        }
    }
    const bool message_changed = t.Value(kw::MESSAGE).TakeChanged();
    const bool stretch_changed = t.Value(kw::STRETCH).TakeChanged();
    t.Value(kw::UNITS).TakeChanged();
    t.Value(kw::SBPOS).TakeChanged();
    if (t.Present(kw::MESSAGE)) {
        // MESSAGE stands in for every pane.
        message_added_ = false;
        if (message_changed || panes_shown_ || first) ShowSinglePane(t.Text(kw::MESSAGE));
    } else if (message_added_) {
        // A menu is open: the panes come back, as they are then, when it
        // closes.
    } else if (value_.PanesPresent() && !value_.Panes().empty()) {
        if (structure || changed || stretch_changed || message_changed || !panes_shown_) ShowPanes(!panes_shown_);
    } else if (panes_shown_ || message_changed || first) {
        // Neither: one message pane, which menu help fills.
        ShowSinglePane({});
    }
    if (t.Value(kw::VISIBLE).TakeChanged() || first)
        window_.Ui().show_window(peer_->hwnd(), t.Truth(kw::VISIBLE) ? ui::SW_SHOWNA : ui::SW_HIDE);
    return true;
}

void MpStatusBar::ShowSinglePane(const std::string& text) {
    StopClock();
    panes_shown_ = false;
    shown_ids_ = {MStatusPane::kMessage};
    peer_->set_panes({-1});
    peer_->set_pane_text(0, text);
    // The panes are set again when they come back.
    for (std::size_t i = 0; i < value_.Panes().size(); ++i) {
        value_.Panes()[i].pane_changed = true;
        value_.Panes()[i].text_changed = true;
    }
}

int MpStatusBar::MeasurePane(const MStatusPane& pane) {
    if (pane.width_present) {
        const Units units = bar_units(value_);
        return measure_to_device(pane.width, units, window_.Metrics(&window_), 0);
    }
    switch (pane.type) {
    case MStatusPane::kText: return TextWidth(pane.text) + kBarPadding;
    case MStatusPane::kTime: return TextWidth(TimeText() + "2") + kBarPadding;
    case MStatusPane::kMessage: return TextWidth(pane.text) + kBarPadding;
    default: return TextWidth(indicator_text(pane.type)) + kBarPadding;
    }
}

void MpStatusBar::ShowPanes(bool forced) {
    KeyedList<MStatusPane>& panes = value_.Panes();
    const std::string& stretch = value_.Attrs().Text(kw::STRETCH);
    const bool has_stretch = value_.Attrs().Present(kw::STRETCH);
    const std::vector<std::uint32_t> ids = value_.GetIndicators();
    bool rebuild = forced || ids != shown_ids_;
    std::vector<int> widths;
    bool any_time = false;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        MStatusPane& p = panes[i];
        p.is_new = false;
        const bool is_stretch = has_stretch && p.key.text() == stretch;
        if (is_stretch != p.stretch) rebuild = true;
        p.stretch = is_stretch;
        if (p.pane_changed || forced) rebuild = true;
        // A pane without WIDTH is as wide as its text.
        if (p.text_changed && p.type == MStatusPane::kText && !p.width_present) p.width_px = -1;
        if (p.width_px < 0) {
            const int width = MeasurePane(p);
            if (width != p.width_px) rebuild = true;
            p.width_px = width;
        }
        widths.push_back(p.stretch ? -1 : p.width_px);
        any_time = any_time || p.type == MStatusPane::kTime;
    }
    if (rebuild) {
        peer_->set_panes(widths);
        for (std::size_t i = 0; i < panes.size(); ++i) peer_->set_pane_style(int(i), pane_style(panes[i].style));
        shown_ids_ = ids;
    }
    panes_shown_ = true;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        MStatusPane& p = panes[i];
        if (p.type == MStatusPane::kText && (p.text_changed || rebuild)) peer_->set_pane_text(int(i), p.text);
        if (p.type == MStatusPane::kMessage && rebuild) peer_->set_pane_text(int(i), message_text_);
        p.pane_changed = false;
        p.text_changed = false;
    }
    UpdateIndicators();
    if (any_time) {
        UpdateTimePane();
        StartClock();
    } else {
        StopClock();
    }
}

void MpStatusBar::UpdateIndicators() {
    if (!panes_shown_) return;
    KeyedList<MStatusPane>& panes = value_.Panes();
    for (std::size_t i = 0; i < panes.size(); ++i) {
        const std::uint32_t key = indicator_key(panes[i].type);
        if (!key) continue;
        const bool on = (window_.Ui().get_key_state(key) & 1) != 0;
        peer_->set_pane_text(int(i), on ? indicator_text(panes[i].type) : "");
    }
}

void MpStatusBar::UpdateTimePane() {
    if (!peer_ || !panes_shown_) return;
    KeyedList<MStatusPane>& panes = value_.Panes();
    for (std::size_t i = 0; i < panes.size(); ++i)
        if (panes[i].type == MStatusPane::kTime) peer_->set_pane_text(int(i), TimeText());
    UpdateIndicators();
}

void MpStatusBar::SetMessageText(const std::string& text) {
    if (!peer_ || value_.Attrs().Present(kw::MESSAGE)) return;
    if (!panes_shown_) {
        peer_->set_pane_text(0, text);
        return;
    }
    // Among the bar's own panes a MESSAGE pane shows the texts, and shows
    // the last again whenever the panes are set anew.
    message_text_ = text;
    KeyedList<MStatusPane>& panes = value_.Panes();
    for (std::size_t i = 0; i < panes.size(); ++i)
        if (panes[i].type == MStatusPane::kMessage) peer_->set_pane_text(int(i), text);
}

void MpStatusBar::EnterMenuMode() {
    if (!peer_ || menu_mode_ || !window_.Ui().is_window_visible(peer_->hwnd())) return;
    menu_mode_ = true;
    if (panes_shown_) {
        // The bar's own panes make way for the message pane.
        ShowSinglePane({});
        message_added_ = true;
    } else if (!value_.Attrs().Present(kw::MESSAGE)) {
        message_before_ = peer_->pane_text(0);
    }
}

void MpStatusBar::LeaveMenuMode() {
    if (!std::exchange(menu_mode_, false)) return;
    if (!peer_) {
        message_added_ = false;
        return;
    }
    if (std::exchange(message_added_, false)) {
        // What changed meanwhile shows now too.
        if (!value_.Attrs().Present(kw::MESSAGE) && value_.PanesPresent() && !value_.Panes().empty()) ShowPanes(true);
    } else {
        SetMessageText(message_before_);
    }
    message_before_.clear();
}

void MpStatusBar::StartClock() {
    MTimerList& timers = MModel::Get().Timers();
    if (!timers.Listed(&clock_)) timers.Add(&clock_);
}

void MpStatusBar::StopClock() {
    // A bar deleted with its model takes its clock out of the model's
    // timers too, which outlive it.
    MModel* model = MModel::Alive();
    if (!model) return;
    MTimerList& timers = model->Timers();
    if (timers.Listed(&clock_)) timers.Remove(&clock_);
}

}  // namespace zvk::mw

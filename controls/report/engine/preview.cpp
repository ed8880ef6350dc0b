// The preview window: made on the lent window layer, its controls the
// layer's peers, its page drawn on the view's canvas from the placed texts
// of the laid-out report.
#include "controls/report/engine/preview.h"

#include "platform/host_codepage.h"
#include "platform/print.h"
#include "platform/ui/control_look.h"
#include "platform/ui/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace zvk::prneng {

namespace {

// Styles the job may carry that the layer takes as show commands.
constexpr uint32_t kWsMinimize = 0x20000000, kWsMaximize = 0x01000000;

constexpr int kBarHeight = 32;  // the bar of controls at the bottom
constexpr int kGap = 4;
constexpr int kMargin = 12;  // grey around the page in the view

std::string zoom_text(int16_t level) {
    switch (level) {
    case 0: return "Whole page";
    case 1: return "Page width";
    case 2: return "100%";
    default: return std::to_string(level) + "%";
    }
}

// The font the view draws a report font in, at `scale` pixels per twip on
// a display of `dpi` pixels per inch (the canvas takes points at its own
// resolution): 0 points when too small to draw.
ui::FontSpec view_font(const FontRecord& f, double scale, int dpi) {
    ui::FontSpec spec;
    spec.face = f.face;
    const double size = f.size > 0 ? f.size : 10;
    // Rounded down: a face drawn larger than the printer's would not fit
    // the columns the report was laid out in.
    spec.points = int(size * scale * 1440.0 / dpi + 1e-6);
    spec.bold = f.weight >= 600;
    spec.italic = f.flags & 1;
    spec.underline = f.flags & 2;
    spec.strikeout = f.flags & 4;
    return spec;
}

// How the view draws a text in a column `room` pixels wide: the text is
// cut, or the font made a little smaller, so that it fits; the width drawn.
int fit_view_text(ui::Canvas& canvas, std::string* text, ui::FontSpec* font, int room) {
    int w = canvas.text_width(*text, *font);
    if (w <= room) return w;
    // The display's face for a report font is not the printer's, and at a
    // size it may be a few percent wider: a text the printer's face fits
    // into its column (the print date, a number as wide as its column) is
    // drawn a little smaller rather than lose its last characters.  A text
    // that overflows by more is cut as the printer cuts it.
    const int normal = font->points;
    const int least = std::max(1, std::min(normal - 1, (normal * 7 + 7) / 8));  // an eighth less, or a point
    ui::FontSpec smaller = *font;
    for (smaller.points = normal - 1; smaller.points >= least; --smaller.points) {
        const int sw = canvas.text_width(*text, smaller);
        if (sw <= room) {
            *font = smaller;
            return sw;
        }
    }
    while (!text->empty() && w > room) {
        text->pop_back();
        while (!text->empty() && (static_cast<unsigned char>(text->back()) & 0xC0) == 0x80) text->pop_back();
        w = canvas.text_width(*text, *font);
    }
    return w;
}

}  // namespace

std::shared_ptr<PreviewWindow> PreviewWindow::open(Job& job, ui::WindowLayer& layer, std::string* why) {
    std::shared_ptr<PreviewWindow> w(new PreviewWindow(job, layer));
    if (!w->make(why)) return nullptr;
    return w;
}

PreviewWindow::~PreviewWindow() {
    job_ = nullptr;
    const ui::Hwnd h = hwnd_;
    hwnd_ = view_ = ui::kNoWindow;
    if (h && ui_.is_window(h)) ui_.destroy_window(h);
}

bool PreviewWindow::make(std::string* why) {
    Job& j = *job_;
    const ui::Hwnd owner = ui::Hwnd(j.window_parent);
    if (owner && !ui_.is_window(owner)) {
        *why = "The preview window's parent is no window.";
        return false;
    }
    ui::CreateParams p;
    p.owner = owner;
    // The style as the job gives it; the layer shows the window (and
    // minimises or maximises it) once its controls stand.
    p.style = j.window_style & ~(ui::WS_VISIBLE | ui::WS_CHILD | ui::WS_POPUP | kWsMinimize | kWsMaximize);
    // Without a caption it is a popup, which has no title bar (a top-level
    // window of another kind always gets one).
    if ((p.style & ui::WS_CAPTION) != ui::WS_CAPTION) p.style |= ui::WS_POPUP;
    ui::Point at{j.window_rect[0], j.window_rect[1]};
    if (owner) at = ui_.client_to_screen(owner, at);  // the place is in the parent's client area
    p.rect = {at.x, at.y, at.x + std::max(j.window_rect[2], 120), at.y + std::max(j.window_rect[3], 80)};
    p.text = j.window_title;
    if (p.text.empty()) {
        // A window without a title of its own is named for its report.
        const size_t slash = j.path.rfind('/');
        p.text = slash == std::string::npos ? j.path : j.path.substr(slash + 1);
    }
    // The job's texts are UTF-8; a top-level window's title on the window
    // layer is the system's ANSI code page.
    p.text = host_utf8_to_ansi(p.text);
    p.proc = [this](ui::Hwnd h, uint32_t m, ui::WParam w, ui::LParam l) { return frame_proc(h, m, w, l); };
    hwnd_ = ui_.create_window(p);
    if (!hwnd_) {
        *why = "The preview window cannot be made.";
        return false;
    }
    ui::CreateParams v;
    v.parent = hwnd_;
    v.style = ui::WS_CHILD | ui::WS_VISIBLE;
    v.id = kViewId;
    v.proc = [this](ui::Hwnd h, uint32_t m, ui::WParam w, ui::LParam l) { return view_proc(h, m, w, l); };
    view_ = ui_.create_window(v);
    const WindowOptions& o = j.window_options;
    if (j.print_controls) {
        const uint32_t button = ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_PUSHBUTTON;
        auto make_button = [&](uint32_t id, const char* text, bool shown) -> std::unique_ptr<ui::ButtonPeer> {
            if (!shown) return nullptr;
            return ui_.make_button(hwnd_, id, {}, button, text);
        };
        const bool nav = o.show_navigation_ctls != 0;
        first_ = make_button(kFirstId, "|<", nav);
        previous_ = make_button(kPreviousId, "<", nav);
        // The labels' texts stand on the buttons' middle line.
        const uint32_t label = ui::WS_CHILD | ui::WS_VISIBLE | ui::SS_CENTERIMAGE;
        if (nav) page_ = ui_.make_static_text(hwnd_, kPageId, {}, label | ui::SS_CENTER, "");
        next_ = make_button(kNextId, ">", nav);
        last_ = make_button(kLastId, ">|", nav);
        if (o.show_zoom_ctl) {
            zoom_ = ui_.make_combo_box(hwnd_, kZoomId, {}, ui::WS_CHILD | ui::WS_VISIBLE | ui::CBS_DROPDOWNLIST);
            if (zoom_)
                for (int16_t z : kZoomChoices) zoom_->add(zoom_text(z));
        }
        print_ = make_button(kPrintId, "Print", o.show_print_btn != 0);
        close_ = make_button(kCloseId, "Close", o.show_close_btn != 0);
        if (o.show_progress_ctls)
            records_ = ui_.make_static_text(hwnd_, kRecordsId, {}, label | ui::SS_LEFT, "");
    }
    place_controls();
    refresh();
    int show = ui::SW_SHOWNORMAL;
    if (j.window_style & kWsMinimize) show = ui::SW_SHOWMINIMIZED;
    else if (j.window_style & kWsMaximize) show = ui::SW_SHOWMAXIMIZED;
    ui_.show_window(hwnd_, show);
    return true;
}

void PreviewWindow::place_controls() {
    if (!hwnd_) return;
    const ui::Rect c = ui_.get_client_rect(hwnd_);
    const bool bar = job_ && job_->print_controls;
    const int bar_top = bar ? std::max(0, c.bottom - kBarHeight) : c.bottom;
    if (view_) ui_.move_window(view_, {0, 0, c.right, bar_top});
    // Each control of the bar at the width it likes, or less down to the
    // least it needs when the bar is short of room; the records label last,
    // wide enough for its text whatever is left.  Texts are measured in
    // the face the window layer's controls use.
    ui::Canvas* measure = view_ ? ui_.canvas(view_) : nullptr;
    auto text_width = [&](const std::string& t) {
        return measure ? measure->text_width(t, ui::look::font()) : int(t.size()) * 7;
    };
    struct Slot {
        ui::ControlPeer* peer;
        int want, least;
    };
    const int pages = job_ ? std::max<int>(job_->pages, 1) : 1;
    const std::string page_text = "Page " + std::to_string(pages) + " of " + std::to_string(pages);
    const std::string records_text = "Records: " + std::to_string(job_ ? job_->records_printed : 0u);
    auto button = [&](ui::ControlPeer* p, const char* t, int want) {
        return Slot{p, want, std::min(want, text_width(t) + 12)};
    };
    std::vector<Slot> slots = {
        button(first_.get(), "|<", 32),
        button(previous_.get(), "<", 32),
        Slot{page_.get(), 110, std::min(110, text_width(page_text) + 8)},
        button(next_.get(), ">", 32),
        button(last_.get(), ">|", 32),
        Slot{zoom_.get(), 120, std::min(120, text_width("Whole page") + 28)},
        button(print_.get(), "Print", 64),
        button(close_.get(), "Close", 64),
    };
    const int records_least = records_ ? text_width(records_text) + 8 : 0;
    int used = kGap, slack = 0;
    for (const Slot& s : slots)
        if (s.peer && s.peer->hwnd()) {
            used += s.want + kGap;
            slack += s.want - s.least;
        }
    // What the others give up so that the records label has its room, in
    // proportion to what each can give.
    const int short_by = std::max(0, used + records_least + kGap - c.right);
    const int give = std::min(short_by, slack);
    int x = kGap;
    const int top = bar_top + kGap, bottom = c.bottom - kGap;
    int given = 0, slack_seen = 0;
    for (const Slot& s : slots) {
        if (!s.peer || !s.peer->hwnd()) continue;
        slack_seen += s.want - s.least;
        const int upto = slack ? int(int64_t(give) * slack_seen / slack) : 0;
        const int width = s.want - (upto - given);
        given = upto;
        ui_.move_window(s.peer->hwnd(), {x, top, x + width, bottom});
        x += width + kGap;
    }
    if (records_ && records_->hwnd())
        ui_.move_window(records_->hwnd(), {x, top, x + std::max(records_least, c.right - x - kGap), bottom});
}

ui::ButtonPeer* PreviewWindow::button(uint32_t id) const {
    switch (id) {
    case kFirstId: return first_.get();
    case kPreviousId: return previous_.get();
    case kNextId: return next_.get();
    case kLastId: return last_.get();
    case kPrintId: return print_.get();
    case kCloseId: return close_.get();
    default: return nullptr;
    }
}

double PreviewWindow::scale() const {
    if (!job_ || !job_->laid_out || !view_) return 0;
    const PageGeometry g = page_geometry(*job_->laid_out);
    const ui::Rect r = const_cast<ui::WindowLayer&>(ui_).get_client_rect(view_);
    const double room_x = std::max(1, r.right - 2 * kMargin), room_y = std::max(1, r.bottom - 2 * kMargin);
    const int dpi = const_cast<ui::WindowLayer&>(ui_).pixels_per_inch().cx;
    const double actual = dpi / 1440.0;
    switch (job_->zoom) {
    case 0: return std::min(room_x / std::max(1, g.width), room_y / std::max(1, g.height));
    case 1: return room_x / std::max(1, g.width);
    case 2: return actual;
    default: return actual * job_->zoom / 100.0;
    }
}

void PreviewWindow::refresh() {
    if (!hwnd_ || !job_) return;
    const Job& j = *job_;
    const int page = j.display_page, pages = j.pages;
    if (page_) {
        std::string t = "Page ";
        t += std::to_string(page);
        t += " of ";
        t += std::to_string(pages);
        page_->set_text(t);
    }
    auto enable = [&](ui::ButtonPeer* b, bool on) {
        if (b && b->hwnd()) ui_.enable_window(b->hwnd(), on);
    };
    enable(first_.get(), page > 1);
    enable(previous_.get(), page > 1);
    enable(next_.get(), page < pages);
    enable(last_.get(), page < pages);
    if (zoom_) {
        int at = -1;
        for (size_t i = 0; i < std::size(kZoomChoices); ++i)
            if (kZoomChoices[i] == j.zoom) at = int(i);
        if (at < 0) {
            // A level the box does not list joins it, in its place among the percentages.
            zoom_->add(zoom_text(j.zoom));
            at = zoom_->count() - 1;
        }
        zoom_->set_current(at);
    }
    if (records_) {
        std::string t = "Records: ";
        t += std::to_string(j.records_printed);
        records_->set_text(t);
    }
    scroll_x_ = scroll_y_ = 0;
    if (view_) ui_.invalidate_rect(view_, nullptr, true);
}

void PreviewWindow::paint_view() {
    ui_.begin_paint(view_);
    ui::Canvas* c = ui_.canvas(view_);
    if (c && job_) {
        const ui::Rect r = ui_.get_client_rect(view_);
        c->fill_rect(r, ui::Colour{128, 128, 128});
        if (job_->laid_out && job_->display_page >= 1) {
            const double s = scale();
            const PageGeometry g = page_geometry(*job_->laid_out);
            const int dpi = ui_.pixels_per_inch().cx;
            const int paper_width = int(std::lround(g.width * s));
            // A page narrower than the view stands in its middle.
            const int ox = std::max(kMargin, (r.right - paper_width) / 2) - scroll_x_, oy = kMargin - scroll_y_;
            const ui::Rect paper{ox, oy, ox + paper_width, oy + int(std::lround(g.height * s))};
            c->fill_rect(paper, ui::Colour{255, 255, 255});
            c->frame_rect(paper, ui::Colour{0, 0, 0});
            ui::ClipScope inside(*c, paper);
            for (const PlacedText& t : place_page(*job_, *job_->laid_out, job_->display_page)) {
                // As much of the text as its column holds, placed as the printer places it.
                const int room = int(std::lround(t.room * s));
                ui::FontSpec f = view_font(t.font, s, dpi);
                if (f.points < 1) continue;
                std::string shown = t.text;
                int w = fit_view_text(*c, &shown, &f, room);
                int x = ox + int(std::lround(t.x * s));
                if (t.align == 3) x += room - w;
                else if (t.align == 2) x += (room - w) / 2;
                c->text({x, oy + int(std::lround(t.y * s))}, shown, f, ui::Colour{0, 0, 0},
                        ui::Colour{255, 255, 255}, false);
            }
        }
    }
    ui_.end_paint(view_);
}

void PreviewWindow::command(uint32_t id, uint32_t code) {
    if (!job_) return;
    Job& j = *job_;
    switch (id) {
    case kFirstId: j.display_page = j.pages ? 1 : 0; break;
    case kPreviousId:
        if (j.display_page > 1) --j.display_page;
        break;
    case kNextId:
        if (j.display_page < j.pages) ++j.display_page;
        break;
    case kLastId: j.display_page = j.pages; break;
    case kZoomId: {
        if (code != ui::CBN_SELCHANGE || !zoom_) return;
        const int at = zoom_->current();
        if (at < 0) return;
        if (size_t(at) < std::size(kZoomChoices)) j.zoom = kZoomChoices[at];
        else j.zoom = int16_t(std::atoi(zoom_->item_text(at).c_str()));  // a level that joined the box
        break;
    }
    case kPrintId: {
        if (!j.laid_out) return;
        // The report goes to the job's printer (the default one when none
        // was chosen); a failure is the job's error, as a print's would be.
        const std::string printer = !j.printer_name.empty() ? j.printer_name : print_default_printer();
        const std::shared_ptr<const LaidOut> keep = j.laid_out;
        print_laid_out(j, *keep, printer, {}, std::max<int16_t>(1, j.printer_copies));
        return;
    }
    case kCloseId: ui_.post_message(hwnd_, ui::WM_CLOSE, 0, 0); return;
    default: return;
    }
    refresh();
}

ui::LResult PreviewWindow::frame_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l) {
    std::lock_guard<std::recursive_mutex> guard(engine_mutex());
    switch (msg) {
    case ui::WM_SIZE:
        if (h == hwnd_) {
            place_controls();
            // The bar's ground is drawn anew at the new size (a maximised
            // window's size is the desktop's, known only once it is shown).
            ui_.invalidate_rect(hwnd_, nullptr, true);
        }
        break;
    case ui::WM_ERASEBKGND:
        if (h == hwnd_) return 1;
        break;
    case ui::WM_PAINT:
        if (h == hwnd_) {
            const ui::Rect part = ui_.begin_paint(h);
            if (ui::Canvas* c = ui_.canvas(h)) c->fill_rect(part, ui::look::kFace);
            ui_.end_paint(h);
            return 0;
        }
        break;
    case ui::WM_COMMAND:
        if (h == hwnd_) command(uint32_t(w & 0xFFFF), uint32_t((w >> 16) & 0xFFFF));
        return 0;
    case ui::WM_DESTROY:
        if (h == hwnd_) {
            // Closed by the user (or the desktop): the job has no window any more.
            hwnd_ = view_ = ui::kNoWindow;
        }
        break;
    default: break;
    }
    return ui_.def_window_proc(h, msg, w, l);
}

ui::LResult PreviewWindow::view_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l) {
    std::lock_guard<std::recursive_mutex> guard(engine_mutex());
    switch (msg) {
    case ui::WM_PAINT:
        if (h == view_) {
            paint_view();
            return 0;
        }
        break;
    case ui::WM_MOUSEWHEEL:
        if (h == view_ && job_ && job_->laid_out) {
            // The wheel scrolls a page larger than the view (with Shift,
            // sideways).
            const int delta = int16_t((w >> 16) & 0xFFFF);
            const bool sideways = (w & ui::MK_SHIFT) != 0;
            const PageGeometry g = page_geometry(*job_->laid_out);
            const ui::Rect r = ui_.get_client_rect(view_);
            const double s = scale();
            const int content = int(std::lround((sideways ? g.width : g.height) * s)) + 2 * kMargin;
            const int most = std::max(0, content - (sideways ? r.right : r.bottom));
            int& scroll = sideways ? scroll_x_ : scroll_y_;
            scroll = std::clamp(scroll - delta / 120 * 48, 0, most);
            ui_.invalidate_rect(view_, nullptr, true);
            return 0;
        }
        break;
    default: break;
    }
    return ui_.def_window_proc(h, msg, w, l);
}

namespace {
bool fail_job(Job& j, int16_t code, std::string text) {
    j.error_code = code;
    j.error_text = std::move(text);
    return false;
}
}  // namespace

bool open_preview(Job& j) {
    j.preview.reset();
    if (!j.layer)
        return fail_job(j, kErrNoWindow, "No window layer was lent to show the preview window on.");
    std::string why;
    j.preview = PreviewWindow::open(j, *j.layer, &why);
    if (!j.preview) return fail_job(j, kErrNoWindow, why);
    return true;
}

}  // namespace zvk::prneng

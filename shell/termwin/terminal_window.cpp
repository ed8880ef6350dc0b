// The terminal window: painting the core's buffer, the caret, keys and
// characters into the core, the mouse selection, copy and paste, history.
#include "shell/termwin/terminal_window.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/host_codepage.h"
#include "shell/term/term_tables.h"

namespace zvk {

namespace {

using namespace zvk::ui;

// Code page 437 as UTF-8, one entry per byte; the control codes show as
// blanks (the core never stores them, but a video write may).
struct utf8_char {
    char bytes[4];
    std::uint8_t length;
};

const std::array<utf8_char, 256>& oem_table() {
    static const std::array<utf8_char, 256> table = [] {
        std::array<utf8_char, 256> t{};
        iconv_t cd = iconv_open("UTF-8", "CP437");
        for (int b = 0; b < 256; ++b) {
            utf8_char& u = t[size_t(b)];
            u.bytes[0] = ' ';
            u.length = 1;
            if (b < 0x20 || b == 0x7F) continue;
            if (b < 0x80) {
                u.bytes[0] = char(b);
                continue;
            }
            u.bytes[0] = '?';
            if (cd == iconv_t(-1)) continue;
            char in[1] = {char(b)};
            char out[4];
            char* ip = in;
            char* op = out;
            size_t il = 1, ol = sizeof out;
            if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1)) {
                u.length = std::uint8_t(op - out);
                std::memcpy(u.bytes, out, u.length);
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        if (cd != iconv_t(-1)) iconv_close(cd);
        return t;
    }();
    return table;
}

Colour palette(int index) {
    const term_rgb& c = kTermPalette[size_t(index & 15)];
    return Colour{c.red, c.green, c.blue};
}

struct KeyOf {
    std::uint32_t vk;
    term_key key;
};
constexpr KeyOf kSpecialKeys[] = {
    {VK_INSERT, term_key::insert},     {VK_HOME, term_key::home},
    {VK_PRIOR, term_key::page_up},     {VK_DELETE, term_key::del},
    {VK_END, term_key::end},           {VK_NEXT, term_key::page_down},
    {VK_UP, term_key::up},             {VK_DOWN, term_key::down},
    {VK_RIGHT, term_key::right},       {VK_LEFT, term_key::left},
    {VK_CLEAR, term_key::clear},       {VK_RETURN, term_key::enter},
    {VK_NUMLOCK, term_key::num_lock},  {VK_PAUSE, term_key::pause},
    {VK_MULTIPLY, term_key::kp_multiply}, {VK_ADD, term_key::kp_add},
    {VK_SUBTRACT, term_key::kp_subtract}, {VK_DECIMAL, term_key::kp_decimal},
    {VK_DIVIDE, term_key::kp_divide},
};

bool special_key(std::uint32_t vk, term_key& key) {
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        key = term_key(int(term_key::kp0) + int(vk - VK_NUMPAD0));
        return true;
    }
    if (vk >= VK_F1 && vk <= VK_F12) {
        key = term_key(int(term_key::f1) + int(vk - VK_F1));
        return true;
    }
    for (const KeyOf& k : kSpecialKeys) {
        if (k.vk != vk) continue;
        key = k.key;
        return true;
    }
    return false;
}

// With Alt held only these keys reach the terminal; the rest are the
// window system's.
bool system_key_for_terminal(std::uint32_t vk) {
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE ||
           (vk >= VK_F1 && vk <= VK_F12);
}

}  // namespace

std::string oem_to_utf8(const std::uint8_t* bytes, std::size_t count) {
    const auto& table = oem_table();
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // Line ends of copied text stay as they are.
        if (b == '\r' || b == '\n') out += char(b);
        else out.append(table[b].bytes, table[b].length);
    }
    return out;
}

std::string utf8_to_ansi(const std::string& text) { return host_utf8_to_ansi(text); }

terminal_window::terminal_window(ui::Ui& ui, terminal_host host) : ui_(ui), host_(std::move(host)) {}

terminal_window::~terminal_window() {
    if (alive()) {
        stop_read_timer();
        ui_.set_window_proc(hwnd_, {});
        ui_.destroy_window(hwnd_);
    }
}

bool terminal_window::create(const std::string& title, const terminal_geometry& g, Hwnd parent, Point origin) {
    core_ = std::make_unique<term_core>(*this, *this);
    if (!core_->create(std::max(g.columns, g.buffer_columns), g.rows + g.history, g.columns, g.rows)) return false;
    // Output lands where a console user expects it: wrapped at the right
    // edge, the characters in the system's ANSI code page.
    core_->modes |= TM_AUTOWRAP;
    core_->ansi_to_oem = host_ansi_to_oem();
    font_ = FontSpec{kFontFace, g.font_points, false, false};
    CreateParams p;
    p.style = parent != kNoWindow ? WS_CHILD | WS_VISIBLE
                                  : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    p.parent = parent;
    p.class_style = CS_DBLCLKS;
    p.text = title;
    const Point at = parent != kNoWindow ? origin : Point{g.left, g.top};
    p.rect = Rect{at.x, at.y, at.x + 1, at.y + 1};
    p.proc = [this](Hwnd h, std::uint32_t m, WParam w, LParam l) { return proc(h, m, w, l); };
    hwnd_ = ui_.create_window(p);
    if (hwnd_ == kNoWindow) return false;
    view_top_ = core_->screen_top;
    set_font(font_);
    if (parent == kNoWindow) {
        ui_.show_window(hwnd_, SW_SHOW);
        ui_.set_focus(hwnd_);
    }
    invalidate_all();
    return true;
}

void terminal_window::set_font(const ui::FontSpec& font) {
    font_ = font;
    Canvas* c = ui_.canvas(hwnd_);
    cell_ = c != nullptr ? c->metrics(font_) : ui_.backend().font_metrics(font_);
    if (cell_.char_width < 1) cell_.char_width = 1;
    if (cell_.height < 1) cell_.height = 1;
    screen_resized();
}

void terminal_window::screen_resized() {
    if (frame_ == nullptr) {
        const Rect r = ui_.get_window_rect_in_parent(hwnd_);
        const Size size = screen_size();
        ui_.move_window(hwnd_, Rect{r.left, r.top, r.left + size.cx, r.top + size.cy});
    }
    invalidate_all();
    place_caret();
    if (frame_ != nullptr) frame_->view_resized();
}

bool terminal_window::resize_screen(int columns, int rows, int buffer_columns, int buffer_rows) {
    if (marking_) end_mark();
    selecting_ = dragging_ = false;
    if (!core_->resize(std::max(columns, buffer_columns), buffer_rows, columns, rows)) return false;
    view_top_ = core_->screen_top;
    view_left_ = 0;
    following_ = true;
    screen_resized();
    sync_frame();
    return true;
}

ui::Size terminal_window::screen_size() const {
    return Size{core_->screen_columns * cell_.char_width, core_->screen_rows * cell_.height};
}

int terminal_window::content_rows() const {
    return std::min(core_->screen_top + core_->screen_rows, core_->buffer_rows);
}

int terminal_window::content_columns() const {
    return std::clamp(std::max(core_->screen_columns, core_->extent_columns), 1, core_->buffer_columns);
}

ui::Size terminal_window::content_size() const {
    return Size{content_columns() * cell_.char_width, content_rows() * cell_.height};
}

int terminal_window::visible_rows() const {
    return std::max(1, ui_.get_client_rect(hwnd_).height() / std::max(1, cell_.height));
}

int terminal_window::visible_columns() const {
    return std::max(1, ui_.get_client_rect(hwnd_).width() / std::max(1, cell_.char_width));
}

void terminal_window::write(const char* bytes, std::size_t count) {
    core_->write(reinterpret_cast<const std::uint8_t*>(bytes), count);
    // The cursor stays in view as output moves it, unless the user
    // scrolled away from it.
    if (following_) reveal_cursor();
    sync_frame();
}

void terminal_window::drop_input() {
    core_->ring.clear();
    core_->paste_buffer.clear();
    core_->paste_index = 0;
    core_->paste_mark = -1;
}

// ---- view -----------------------------------------------------------------

void terminal_window::invalidate(const term_rect& cells) {
    if (!alive()) return;
    Rect r{(cells.left - view_left_) * cell_.char_width, (cells.top - view_top_) * cell_.height,
           (cells.right - view_left_) * cell_.char_width, (cells.bottom - view_top_) * cell_.height};
    r = intersect_rect(r, ui_.get_client_rect(hwnd_));
    if (!r.empty()) ui_.invalidate_rect(hwnd_, &r, false);
}

void terminal_window::invalidate_all() {
    if (alive()) ui_.invalidate_rect(hwnd_, nullptr, false);
}

void terminal_window::extent_changed(int, int) { sync_frame(); }

void terminal_window::scroll_lines(int top, int bottom, bool) {
    invalidate(term_rect{0, top, core_->buffer_columns, bottom + 1});
}

void terminal_window::scroll_all_up() {
    // Every buffer line moved up one: a view scrolled back keeps showing
    // the same text, and so does a selection.
    if (!following_ && view_top_ > 0) {
        --view_top_;
        sync_frame();
    }
    if (selecting_) {
        anchor_line_ = std::max(0, anchor_line_ - 1);
        end_line_ = std::max(0, end_line_ - 1);
    }
    invalidate_all();
}

void terminal_window::show_cursor() {
    if (following_) reveal_cursor();
}

// Painting waits for the pump: the next WM_PAINT draws whatever was
// invalidated meanwhile, so a long output is painted once per pump step
// instead of once per line.
void terminal_window::update_now() {}

void terminal_window::beep() { ui_.backend().beep(); }

void terminal_window::suppress_caret(bool suppressed) {
    caret_suppressed_ = suppressed;
    place_caret();
}

void terminal_window::wake() {
    if (host_.wake) host_.wake();
}

int terminal_window::request_interrupt() { return host_.request_interrupt ? host_.request_interrupt() : 1; }

void terminal_window::place_caret() {
    if (!alive()) return;
    // Mark mode's cursor is a block over the whole cell.
    const int row = marking_ ? mark_line_ : core_->row;
    const int column = marking_ ? mark_column_ : core_->column;
    const int height = marking_ ? cell_.height : std::max(1, cell_.height / 3);
    const int y = (row - view_top_ + 1) * cell_.height - height;
    const int x = (column - view_left_) * cell_.char_width;
    const Rect where{x, y, x + cell_.char_width, y + height};
    const bool on_view = row >= view_top_ && row < view_top_ + visible_rows() && column >= view_left_ &&
                         column < view_left_ + visible_columns();
    ui_.backend().set_caret(hwnd_, where, focused_ && (marking_ || !caret_suppressed_) && on_view);
}

bool terminal_window::cursor_in_view() const {
    return core_->row >= view_top_ && core_->row < view_top_ + visible_rows() &&
           core_->column >= view_left_ && core_->column < view_left_ + visible_columns();
}

void terminal_window::cursor_view(int& top, int& left) const {
    const int rows = visible_rows(), columns = visible_columns();
    top = view_top_;
    left = view_left_;
    if (rows >= core_->screen_rows) {
        top = core_->screen_top;
    } else {
        if (core_->row < top) top = core_->row;
        if (core_->row >= top + rows) top = core_->row - rows + 1;
    }
    const int column = std::clamp(core_->column, 0, core_->buffer_columns - 1);
    if (column < left) left = column;
    if (column >= left + columns) left = column - columns + 1;
    // Near the left edge the view goes back to the first column.
    if (column < columns) left = 0;
    top = std::clamp(top, 0, std::max(0, content_rows() - rows));
    left = std::clamp(left, 0, std::max(0, content_columns() - columns));
}

void terminal_window::reveal_cursor() {
    int top, left;
    cursor_view(top, left);
    following_ = true;
    if (top == view_top_ && left == view_left_) return;
    view_top_ = top;
    view_left_ = left;
    invalidate_all();
    place_caret();
    sync_frame();
}

void terminal_window::follow() { reveal_cursor(); }

void terminal_window::clamp_view() {
    const int top = std::clamp(view_top_, 0, std::max(0, content_rows() - visible_rows()));
    const int left = std::clamp(view_left_, 0, std::max(0, content_columns() - visible_columns()));
    if (top == view_top_ && left == view_left_) return;
    view_top_ = top;
    view_left_ = left;
    invalidate_all();
}

void terminal_window::sync_frame() {
    if (frame_ == nullptr || !alive()) return;
    const int rows = content_rows(), columns = content_columns();
    if (view_top_ == told_top_ && view_left_ == told_left_ && rows == told_rows_ && columns == told_columns_)
        return;
    told_top_ = view_top_;
    told_left_ = view_left_;
    told_rows_ = rows;
    told_columns_ = columns;
    frame_->view_scrolled();
}

void terminal_window::scroll_by(int lines) { scroll_to(view_top_ + lines, view_left_); }

void terminal_window::scroll_to(int top, int left) {
    top = std::clamp(top, 0, std::max(0, content_rows() - visible_rows()));
    left = std::clamp(left, 0, std::max(0, content_columns() - visible_columns()));
    if (top == view_top_ && left == view_left_) return;
    view_top_ = top;
    view_left_ = left;
    // Still following when the view is where showing the cursor puts it.
    int want_top, want_left;
    cursor_view(want_top, want_left);
    following_ = want_top == top && want_left == left;
    invalidate_all();
    place_caret();
    sync_frame();
}

void terminal_window::scroll_request(bool vertical, std::uint32_t code, int position) {
    const int page = vertical ? visible_rows() : visible_columns();
    const int at = vertical ? view_top_ : view_left_;
    const int most = vertical ? content_rows() : content_columns();
    int to = at;
    switch (code) {
    case SB_LINEUP: to = at - 1; break;
    case SB_LINEDOWN: to = at + 1; break;
    case SB_PAGEUP: to = at - page; break;
    case SB_PAGEDOWN: to = at + page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = position; break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = most; break;
    default: return;  // SB_ENDSCROLL and anything unknown
    }
    if (vertical)
        scroll_to(to, view_left_);
    else
        scroll_to(view_top_, to);
}

std::string terminal_window::screen_text() const {
    std::string out;
    for (int i = 0; i < core_->screen_rows; ++i) {
        out += core_->line_text(view_top_ + i);
        out += '\n';
    }
    return out;
}

// ---- painting ---------------------------------------------------------------

void terminal_window::paint() {
    const Rect dirty = ui_.begin_paint(hwnd_);
    Canvas* c = ui_.canvas(hwnd_);
    if (c != nullptr && !dirty.empty()) {
        const int cw = cell_.char_width, ch = cell_.height;
        const int first_row = std::max(0, dirty.top / ch);
        const int last_row = std::min((dirty.bottom + ch - 1) / ch, content_rows() - view_top_) - 1;
        const int first_col = view_left_ + std::max(0, dirty.left / cw);
        const int end_col = std::min(view_left_ + (dirty.right + cw - 1) / cw, core_->buffer_columns);
        const term_rect sel = selection();
        for (int row = first_row; row <= last_row; ++row) {
            const int line = view_top_ + row;
            if (line >= core_->buffer_rows) break;
            // One text call per run of cells with the same attribute.
            int col = first_col;
            while (col < end_col) {
                const std::uint8_t a = core_->attr_at(line, col);
                int end = col + 1;
                while (end < end_col && core_->attr_at(line, end) == a) ++end;
                std::uint8_t run[512];
                std::string text;
                for (int k = col; k < end;) {
                    int n = std::min(end - k, int(sizeof run));
                    for (int j = 0; j < n; ++j) run[j] = core_->char_at(line, k + j);
                    text += oem_to_utf8(run, size_t(n));
                    k += n;
                }
                c->text(Point{(col - view_left_) * cw, row * ch}, text, font_, palette(a & 15),
                        palette(a >> 4), true);
                col = end;
            }
            core_->clear_changed(line);
            if (sel.right > sel.left && line >= sel.top && line < sel.bottom) {
                const int l = std::max(sel.left, first_col), r = std::min(sel.right, end_col);
                if (r > l)
                    c->invert_rect(
                        Rect{(l - view_left_) * cw, row * ch, (r - view_left_) * cw, (row + 1) * ch});
            }
        }
    }
    ui_.end_paint(hwnd_);
    place_caret();
}

// ---- selection, copy and paste ----------------------------------------------

term_rect terminal_window::selection() const {
    if (!selecting_) return term_rect{0, 0, 0, 0};
    return term_rect{std::min(anchor_column_, end_column_), std::min(anchor_line_, end_line_),
                     std::max(anchor_column_, end_column_) + 1, std::max(anchor_line_, end_line_) + 1};
}

bool terminal_window::cell_at(ui::LParam l, int& column, int& line) const {
    const int x = low_word_signed(l), y = high_word_signed(l);
    column = std::clamp(view_left_ + (x < 0 ? -1 : x / cell_.char_width), 0, core_->buffer_columns - 1);
    line = std::clamp(view_top_ + (y < 0 ? -1 : y / cell_.height), 0, core_->buffer_rows - 1);
    return true;
}

// With stretch, the selection runs from the mark cursor (where none is
// shown yet) to the cell; without, the selection shown is dropped.
void terminal_window::stretch_or_drop_selection(bool stretch, int column, int line) {
    if (stretch) {
        if (!selecting_) {
            selecting_ = true;
            anchor_column_ = end_column_ = mark_column_;
            anchor_line_ = end_line_ = mark_line_;
        }
        set_selection_end(column, line);
    } else if (selecting_) {
        invalidate(selection());
        selecting_ = false;
    }
}

void terminal_window::set_selection_end(int column, int line) {
    const term_rect before = selection();
    end_column_ = column;
    end_line_ = line;
    const term_rect after = selection();
    if (before == after) return;
    // Repaint both rectangles: the difference is redrawn, the rest the same.
    invalidate(before);
    invalidate(after);
}

bool terminal_window::copy() {
    if (!selecting_) return false;
    const term_rect r = selection();
    const std::string text = core_->selection_text(r);
    ui_.backend().set_clipboard_text(oem_to_utf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    selecting_ = false;
    invalidate(r);
    return true;
}

bool terminal_window::paste() {
    const std::string text = utf8_to_ansi(ui_.backend().clipboard_text());
    if (text.empty()) return false;
    if (!core_->paste(text)) {
        beep();
        return false;
    }
    wake();
    return true;
}

// ---- mark mode and scroll mode ---------------------------------------------------

void terminal_window::begin_mark() {
    if (marking_) return;
    marking_ = true;
    // Output waits while the user marks, unless a key holds it already.
    held_by_mark_ = !core_->output_held;
    if (held_by_mark_) {
        core_->output_held = true;
        core_->modes |= TM_HELD_BY_KEY;
    }
    if (selecting_) invalidate(selection());
    selecting_ = false;
    // The mark cursor starts at the top-left cell in view.
    mark_column_ = 0;
    mark_column_ = view_left_;
    mark_line_ = view_top_;
    place_caret();
}

void terminal_window::end_mark() {
    if (!marking_) return;
    marking_ = false;
    if (selecting_) invalidate(selection());
    selecting_ = false;
    if (dragging_) {
        dragging_ = false;
        ui_.release_capture();
    }
    // Releasing the hold wakes a writer that waits for it.
    if (held_by_mark_) core_->release_hold();
    held_by_mark_ = false;
    place_caret();
}

void terminal_window::bring_into_view(int column, int line) {
    const int rows = visible_rows(), columns = visible_columns();
    int top = view_top_, left = view_left_;
    if (line < top) top = line;
    if (line >= top + rows) top = line - rows + 1;
    if (column < left) left = column;
    if (column >= left + columns) left = column - columns + 1;
    scroll_to(top, left);
}

bool terminal_window::mark_key(std::uint32_t vk, bool shift, bool ctrl) {
    int column = mark_column_, line = mark_line_;
    const int last_line = std::min(core_->screen_top + core_->screen_rows, core_->buffer_rows) - 1;
    const int last_column = core_->buffer_columns - 1;
    switch (vk) {
    case VK_LEFT: --column; break;
    case VK_RIGHT: ++column; break;
    case VK_UP: --line; break;
    case VK_DOWN: ++line; break;
    case VK_PRIOR: line -= core_->screen_rows; break;
    case VK_NEXT: line += core_->screen_rows; break;
    case VK_HOME:
        column = 0;
        if (ctrl) line = 0;
        break;
    case VK_END:
        column = last_column;
        if (ctrl) line = last_line;
        break;
    default: return false;
    }
    // The mouse owns the selection while it is captured.
    if (dragging_) {
        beep();
        return true;
    }
    column = std::clamp(column, 0, last_column);
    line = std::clamp(line, 0, last_line);
    stretch_or_drop_selection(shift, column, line);
    mark_column_ = column;
    mark_line_ = line;
    bring_into_view(column, line);
    place_caret();
    return true;
}

bool terminal_window::scroll_key(std::uint32_t vk, bool ctrl) {
    // Each key is the scroll bar request it stands for: up and down the
    // history, and across a view narrower than the buffer.
    struct key_scroll {
        std::uint32_t vk;
        bool vertical_plain, vertical_ctrl;
        std::uint32_t plain, with_ctrl;
    };
    static constexpr key_scroll kKeys[] = {
        {VK_PRIOR, true, true, SB_PAGEUP, SB_PAGEUP},
        {VK_NEXT, true, true, SB_PAGEDOWN, SB_PAGEDOWN},
        {VK_UP, true, true, SB_LINEUP, SB_LINEUP},
        {VK_DOWN, true, true, SB_LINEDOWN, SB_LINEDOWN},
        {VK_HOME, false, true, SB_TOP, SB_TOP},
        {VK_END, false, true, SB_BOTTOM, SB_BOTTOM},
        {VK_LEFT, false, false, SB_LINELEFT, SB_PAGELEFT},
        {VK_RIGHT, false, false, SB_LINERIGHT, SB_PAGERIGHT},
    };
    for (const key_scroll& k : kKeys) {
        if (k.vk != vk) continue;
        scroll_request(ctrl ? k.vertical_ctrl : k.vertical_plain, ctrl ? k.with_ctrl : k.plain, 0);
        return true;
    }
    return false;
}

// ---- messages -----------------------------------------------------------------

bool terminal_window::prepare_for_input(bool flash) {
    if (!alive()) return false;
    if (!revealed_for_read_ && ui_.is_window_enabled(hwnd_)) {
        // The prompt the read waits at is shown.
        revealed_for_read_ = true;
        reveal_cursor();
    }
    const ui::Hwnd top = ui_.get_top_level(hwnd_);
    if (ui_.get_focus() == hwnd_) {
        // The read polls in slices: once the window had the keyboard in
        // this wait, a window the user goes to next keeps the activation.
        if (!input_prepared_) ui_.bring_window_to_top(top);
        input_prepared_ = true;
        return true;
    }
    if (!ui_.is_window_enabled(hwnd_)) return false;
    if (input_prepared_) return true;
    input_prepared_ = true;
    if (ui_.backend().application_active()) {
        ui_.bring_window_to_top(top);
        ui_.set_active_window(top);
    } else if (flash) {
        ui_.backend().request_attention(top);
    }
    return true;
}

bool terminal_window::pre_translate(const ui::Msg& msg) {
    if (msg.hwnd != hwnd_ || !alive()) return false;
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    const auto vk = std::uint32_t(msg.wparam);
    const bool alt = (msg.lparam & kKeyContext) != 0;
    if (msg.message == WM_SYSKEYDOWN && !system_key_for_terminal(vk)) return false;
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) return false;
    const bool shift = ui_.get_key_state(VK_SHIFT) < 0, ctrl = ui_.get_key_state(VK_CONTROL) < 0;
    const int mode = frame_ != nullptr ? frame_->mode() : 0;
    if (mode != 0 && vk == VK_ESCAPE) {
        frame_->leave_mode();
        return true;
    }
    if (mode == 2) {
        // Mark mode takes the moving keys; characters come as WM_CHAR.
        return mark_key(vk, shift, ctrl);
    }
    if (mode == 1) {
        if (scroll_key(vk, ctrl)) return true;
        if (vk != VK_PAUSE) frame_->leave_mode();
    }
    if (frame_ != nullptr && vk == VK_APPS) {
        frame_->context_menu(ui_.client_to_screen(hwnd_, Point{0, 0}));
        return true;
    }
    // A key while the history is scrolled back shows the cursor again.
    follow();
    term_key key;
    if (!special_key(vk, key)) return false;
    const term_key_event e{key, shift, ctrl, alt, (msg.lparam & kKeyExtended) != 0};
    if (!core_->press_key(e)) return false;
    wake();
    return true;
}

namespace {
// The identifier of the read time-out's timer.
constexpr std::uintptr_t kReadTimer = 2;
}  // namespace

void terminal_window::start_read_timer(std::uint32_t ms) {
    if (!alive()) return;
    read_timed_out_ = false;
    read_due_ = ui_.tick_count() + ms;
    // The tick count is whole milliseconds, so a timer of ms ticks can run
    // out up to a millisecond before ms have passed; a READ waits at least
    // its time-out, so the timer is given one tick more.
    read_timer_ = ui_.set_timer(hwnd_, kReadTimer, ms + 1) != 0;
}

void terminal_window::stop_read_timer() {
    if (read_timer_ && alive()) ui_.kill_timer(hwnd_, kReadTimer);
    read_timer_ = false;
}

std::int32_t terminal_window::read_time_left() const {
    const std::int32_t left = std::int32_t(read_due_ - ui_.tick_count());
    return left > 0 ? left : 1;
}

bool terminal_window::take_read_timed_out() {
    const bool was = read_timed_out_;
    read_timed_out_ = false;
    return was;
}

ui::LResult terminal_window::proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) {
    switch (message) {
    case WM_PAINT: paint(); return 0;
    case WM_TIMER:
        if (w != kReadTimer) return ui_.def_window_proc(hwnd, message, w, l);
        // The read's time-out ran out: the waiting READ ends.
        stop_read_timer();
        read_timed_out_ = true;
        host_.wake();
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_CHAR: {
        if (marking_) {
            // Enter copies the selection; nothing else types in mark mode.
            if (w == '\r' && selecting_ && frame_ != nullptr) frame_->frame_command(kCopyCommand);
            else beep();
            return 0;
        }
        // Outside mark mode every character types, Enter too: a selection
        // the mouse left is copied by the right button or the Copy command.
        follow();
        const bool shift = ui_.get_key_state(VK_SHIFT) < 0;
        core_->type_char(std::uint8_t(w), std::uint8_t((l >> 16) & 0xFF), shift);
        // A waiting READ looks at the ring again; so does one that missed
        // the waiting mark.
        wake();
        return 0;
    }
    case WM_SETFOCUS:
        // The frame's owner hears of it first: a focus change that waits
        // for a callback takes the keyboard away again.
        if (frame_ != nullptr && !frame_->view_focused() && ui_.get_focus() != hwnd_) return 0;
        focused_ = true;
        // The user has come: a later wait in the background asks again.
        input_prepared_ = false;
        place_caret();
        return 0;
    case WM_KILLFOCUS:
        focused_ = false;
        place_caret();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A click into the terminal gives it the keyboard, as a click into
        // a view does: after a control of the frame had it, the next key
        // is typed here.  A double click's second press is a press too.
        if (ui_.get_focus() != hwnd_) ui_.set_focus(hwnd_);
        int column, line;
        cell_at(l, column, line);
        // Shift stretches the selection from the mark cursor.
        stretch_or_drop_selection(marking_ && (w & MK_SHIFT) != 0, column, line);
        // A selection starts only once the pointer leaves the press's
        // drag rectangle: a plain click selects nothing.
        const int x = low_word_signed(l), y = high_word_signed(l);
        drag_rect_ = Rect{x - Ui::kDoubleClickWidth / 2, y - Ui::kDoubleClickHeight / 2,
                          x + Ui::kDoubleClickWidth / 2 + 1, y + Ui::kDoubleClickHeight / 2 + 1};
        press_column_ = column;
        press_line_ = line;
        dragging_ = true;
        drag_moved_ = false;
        ui_.set_capture(hwnd);
        if (marking_) {
            mark_column_ = column;
            mark_line_ = line;
            place_caret();
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (dragging_) {
            if (!drag_moved_) {
                if (drag_rect_.contains(Point{low_word_signed(l), high_word_signed(l)})) return 0;
                drag_moved_ = true;
                if (selecting_) invalidate(selection());
                selecting_ = true;
                anchor_column_ = end_column_ = press_column_;
                anchor_line_ = end_line_ = press_line_;
                invalidate(selection());
            }
            int column, line;
            cell_at(l, column, line);
            set_selection_end(column, line);
            if (marking_) {
                mark_column_ = column;
                mark_line_ = line;
                place_caret();
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (dragging_) {
            dragging_ = false;
            ui_.release_capture();
        }
        return 0;
    case WM_CAPTURECHANGED: dragging_ = false; return 0;
    case WM_RBUTTONUP:
        // With a selection the right button copies it; without one it
        // opens the frame's menu (a window without a frame pastes).
        if (frame_ != nullptr) {
            if (selecting_) frame_->frame_command(kCopyCommand);
            else frame_->context_menu(ui_.client_to_screen(hwnd, Point{low_word_signed(l), high_word_signed(l)}));
        } else if (selecting_) {
            copy();
        } else {
            paste();
        }
        return 0;
    case WM_SIZE:
        // A window resized by its frame shows as much as before from the
        // same place, the cursor kept in view while it follows.
        if (core_ && cell_.height > 0 && cell_.char_width > 0) {
            if (following_)
                reveal_cursor();
            else
                clamp_view();
            place_caret();
            sync_frame();
        }
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: scroll_request(message == WM_VSCROLL, low_word(w), int(high_word(w))); return 0;
    case WM_MOUSEWHEEL: {
        const int notches = high_word_signed(LParam(w)) / 120;
        scroll_by(-3 * notches);
        return 0;
    }
    case WM_CLOSE:
        if (host_.close_request) host_.close_request();
        return 0;
    default: return ui_.def_window_proc(hwnd, message, w, l);
    }
}

}  // namespace zvk
